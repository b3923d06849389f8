#include "commands/ImageCommands.hpp"

#include <algorithm>
#include <cstring>

#include "filters/AddBorder.hpp"
#include "filters/Binarize.hpp"
#include "filters/DetectEdges.hpp"

void BinarizeCommand(const TBitmap& source, TBitmap& result, std::int32_t threshold) {
  // Binarize writes every pixel of a target of the right size.
  result.SetSizeUninitialised(source.Width(), source.Height());
  Binarize(source, result, threshold);
}

void EdgesCommand(int width, int height, TBitmap& result,
                  const std::function<void(TBitmap& picture)>& fill) {
  // The buffer is sized for the bordered picture first, so that AddBorder
  // grows it in place instead of allocating and clearing twice.
  if (width < INT32_MAX - 2 && height < INT32_MAX - 2)
    result.SetSizeUninitialised(width + 2, height + 2);
  result.SetSizeUninitialised(width, height);
  fill(result);
  AddBorder(result);
  DetectEdges(result, result, EdgeKernel);
}

void EdgesCommand(const TBitmap& source, TBitmap& result) {
  EdgesCommand(source.Width(), source.Height(), result, [&](TBitmap& picture) {
    for (int y = 0; y < source.Height(); ++y)
      std::memcpy(picture.ScanLine(y).data(), source.ScanLine(y).data(), source.ScanLine(y).size());
  });
}

void LinesCommand(const TBitmap& shown, TBitmap& result, std::vector<THoughLine>* drawn,
                  std::int32_t count, THoughCounter* votes) {
  result.Assign(shown);
  LinesCommandInPlace(result, drawn, count, votes);
}

void LinesCommandInPlace(TBitmap& picture, std::vector<THoughLine>* drawn, std::int32_t count,
                         THoughCounter* votes) {
  THoughCounter counter;  // released however this ends
  TTrigTable sinTable, cosTable;
  InitHough(counter, sinTable, cosTable);
  HoughVote(picture, counter, sinTable, cosTable);
  if (votes) {
    // Every cell is overwritten below, so a buffer kept from the last run is
    // reused as it is: fresh memory would cost more than the copy.
    if (votes->Rows() != counter.Rows() || votes->Cells() != counter.Cells())
      votes->Resize(counter.Rows(), counter.Cells());  // EOutOfMemory, not bad_alloc, when short
    for (int a = 0; a < counter.Rows(); ++a)
      std::copy(counter.Row(a).begin(), counter.Row(a).end(), votes->Row(a).begin());
  }
  DrawHoughLines(picture, picture, counter, sinTable, cosTable, count, drawn);
}

TBitmap BinarizeCommand(const TBitmap& source, std::int32_t threshold) {
  TBitmap result;
  BinarizeCommand(source, result, threshold);
  return result;
}

TBitmap EdgesCommand(const TBitmap& source) {
  TBitmap result;
  EdgesCommand(source, result);
  return result;
}

TBitmap LinesCommand(const TBitmap& shown, std::vector<THoughLine>* drawn, std::int32_t count,
                     THoughCounter* votes) {
  TBitmap result;
  LinesCommand(shown, result, drawn, count, votes);
  return result;
}
