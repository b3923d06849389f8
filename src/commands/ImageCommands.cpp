#include "commands/ImageCommands.hpp"

#include <algorithm>

#include "filters/AddBorder.hpp"
#include "filters/Binarize.hpp"
#include "filters/DetectEdges.hpp"

TBitmap BinarizeCommand(const TBitmap& source, std::int32_t threshold) {
  TBitmap result;
  Binarize(source, result, threshold);
  return result;
}

TBitmap EdgesCommand(const TBitmap& source) {
  TBitmap result;
  result.Assign(source);
  AddBorder(result);
  DetectEdges(result, result, EdgeKernel);
  return result;
}

TBitmap LinesCommand(const TBitmap& shown, std::vector<THoughLine>* drawn, std::int32_t count,
                     THoughCounter* votes) {
  TBitmap result;
  result.Assign(shown);
  THoughCounter counter;  // released however this ends
  TTrigTable sinTable, cosTable;
  InitHough(counter, sinTable, cosTable);
  HoughVote(result, counter, sinTable, cosTable);
  if (votes) {
    votes->Resize(counter.Rows(), counter.Cells());  // EOutOfMemory, not bad_alloc, when short
    for (int a = 0; a < counter.Rows(); ++a)
      std::copy(counter.Row(a).begin(), counter.Row(a).end(), votes->Row(a).begin());
  }
  DrawHoughLines(result, result, counter, sinTable, cosTable, count, drawn);
  return result;
}
