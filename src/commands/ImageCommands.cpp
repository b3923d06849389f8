#include "commands/ImageCommands.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "filters/AddBorder.hpp"
#include "filters/Binarize.hpp"
#include "filters/DetectEdges.hpp"
#include "filters/Rotate.hpp"
#include "machine/Memory.hpp"

namespace {

std::string Megabytes(double bytes) {
  char text[32];
  if (bytes >= 1e9)
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  else
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

}  // namespace

THoughReach ReachFor(TDistances distances, int width, int height) {
  return ReachFor(distances, width, height, PhysicalMemory());
}

THoughReach ReachFor(TDistances distances, int width, int height, std::uint64_t memoryBytes) {
  if (distances == TDistances::Designed) return kDesignedReach;
  const THoughReach reach = WholePictureReach(width, height);
  const double bytes = double(kAngleSteps) * reach.Bins * sizeof(std::uint16_t);
  const double memory = double(memoryBytes);
  if (bytes > memory)
    throw EOutOfMemory("every distance of a " + std::to_string(width) + " x " +
                       std::to_string(height) + " picture needs " + Megabytes(bytes) +
                       " for its votes (1024 x " + std::to_string(reach.Bins) +
                       " counts), more than the " + Megabytes(memory) + " this machine has");
  return reach;
}

std::uint64_t LinesPeakBytes(TDistances distances, int width, int height, std::int32_t count,
                             TVotesKept kept) {
  const THoughReach reach =
      distances == TDistances::Designed ? kDesignedReach : WholePictureReach(width, height);
  // In doubles, as no product of a picture's sizes passes 2^53.
  const double cells = double(kAngleSteps) * reach.Bins;
  const double counts = cells * sizeof(std::uint16_t);
  const double picture = 3.0 * std::max(0, width) * std::max(0, height);
  // What the voting frees the allocator may keep for the rest of the run.
  const double voting = counts + double(HoughVoteMemory(width, height, kAngleSteps, reach));
  const double copy = kept != TVotesKept::Nothing && count > 0 ? counts : 0;
  // The votes picture, 3 bytes a cell, and its file's bytes, at most as many,
  // beside the kept counts once the counter is gone.
  const double votesPicture = kept == TVotesKept::Picture ? 2 * 3 * cells : 0;
  // The voting threads' stacks and the allocator's own, a few megabytes.
  const double threads = double(std::uint64_t(4) << 20);
  const double bytes = 4 * picture + voting + std::max(copy, votesPicture) + threads;
  return bytes >= 0x1p64 ? UINT64_MAX : std::uint64_t(bytes);
}

void CheckLinesMemory(TDistances distances, int width, int height, std::int32_t count,
                      TVotesKept kept, std::uint64_t memoryBytes) {
  if (distances == TDistances::Designed) return;
  const std::uint64_t need = LinesPeakBytes(distances, width, height, count, kept);
  if (need <= memoryBytes) return;
  const THoughReach reach = WholePictureReach(width, height);
  throw EOutOfMemory(
      "every distance of a " + std::to_string(width) + " x " + std::to_string(height) +
      " picture needs " + Megabytes(double(need)) + " at its peak (" +
      Megabytes(double(kAngleSteps) * reach.Bins * sizeof(std::uint16_t)) +
      " for its votes, 1024 x " + std::to_string(reach.Bins) + " counts), more than the " +
      Megabytes(double(memoryBytes)) + " this machine has");
}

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
    BitBlt(picture, 0, 0, source.Width(), source.Height(), source, 0, 0);
  });
}

void LinesCommand(const TBitmap& shown, TBitmap& result, std::vector<THoughLine>* drawn,
                  std::int32_t count, THoughCounter* votes, TDistances distances) {
  result.Assign(shown);
  LinesCommandInPlace(result, drawn, count, votes, distances);
}

namespace {

// Hands the counts over to *votes (when wanted) before any cell is taken:
// when nothing will be taken (`untouched`), the counter itself, with no copy;
// `counter` is then the caller's old buffer of any size and must not be read.
void KeepVotes(THoughCounter& counter, THoughCounter* votes, bool untouched) {
  if (votes == nullptr) return;
  if (untouched) return std::swap(*votes, counter);
  // Every cell is overwritten below, so a buffer kept from the last run is
  // reused as it is: fresh memory would cost more than the copy.
  if (votes->Rows() != counter.Rows() || votes->Cells() != counter.Cells())
    votes->Resize(counter.Rows(), counter.Cells());  // EOutOfMemory, not bad_alloc, when short
  for (int a = 0; a < counter.Rows(); ++a)
    std::copy(counter.Row(a).begin(), counter.Row(a).end(), votes->Row(a).begin());
}

}  // namespace

std::uint64_t DroppedVotes(const THoughCounter& counter, std::uint64_t dark,
                           const THoughBand& band) {
  std::uint64_t counted = 0;
  for (int a = 0; a < counter.Rows(); ++a)
    for (const std::uint16_t c : counter.Row(a)) counted += c;
  return dark * std::uint64_t(band.Steps()) - counted;
}

void LinesCommandInPlace(TBitmap& picture, std::vector<THoughLine>* drawn, std::int32_t count,
                         THoughCounter* votes, TDistances distances, const THoughBand& band,
                         std::int32_t minVotes, const THoughClearing& clearing, bool* cornerOnly) {
  const THoughReach reach = ReachFor(distances, picture.Width(), picture.Height());
  CheckLinesMemory(distances, picture.Width(), picture.Height(), count,
                   votes ? TVotesKept::Counts : TVotesKept::Nothing, PhysicalMemory());
  THoughCounter counter;  // released however this ends
  TTrigTable sinTable, cosTable;
  InitHough(counter, sinTable, cosTable, reach);
  const std::uint64_t dark = HoughVote(picture, counter, sinTable, cosTable, reach, band);
  if (cornerOnly) *cornerOnly = DroppedVotes(counter, dark, band) > 0;
  // DrawHoughLines reads no cell for a count of 0.
  KeepVotes(counter, votes, count <= 0);
  DrawHoughLines(picture, picture, counter, sinTable, cosTable, count, drawn, reach, clearing,
                 minVotes, band);
}

void SegmentsCommandInPlace(TBitmap& picture, std::vector<THoughSegment>* found,
                            THoughCounter* votes, TDistances distances, THoughSegmentSearch search,
                            bool* cornerOnly) {
  search.Reach = ReachFor(distances, picture.Width(), picture.Height());
  // A search of any count works on its own copy of the counts, which is
  // the copy lines needs for a count above 0.
  CheckLinesMemory(distances, picture.Width(), picture.Height(), search.Count == 0 ? 0 : 1,
                   votes ? TVotesKept::Counts : TVotesKept::Nothing, PhysicalMemory());
  THoughCounter counter;
  TTrigTable sinTable, cosTable;
  InitHough(counter, sinTable, cosTable, search.Reach);
  const std::uint64_t dark =
      HoughVote(picture, counter, sinTable, cosTable, search.Reach, search.Band);
  if (cornerOnly) *cornerOnly = DroppedVotes(counter, dark, search.Band) > 0;
  // The search leaves the counts as they are, so they are handed over after.
  std::vector<THoughSegment> segments;
  if (search.Count != 0) segments = FindHoughSegments(picture, counter, sinTable, cosTable, search);
  DrawHoughSegments(picture, segments);
  if (found) found->insert(found->end(), segments.begin(), segments.end());
  KeepVotes(counter, votes, true);
}

void DeskewCommand(const TBitmap& source, TBitmap& result, TSkew* found) {
  const TSkew skew = FindSkew(source);
  Rotate(source, result, -skew.Degrees);
  if (found) *found = skew;
}

TBitmap DeskewCommand(const TBitmap& source, TSkew* found) {
  TBitmap result;
  DeskewCommand(source, result, found);
  return result;
}

TBitmap StraightenBy(const TBitmap& source, double degrees) {
  TBitmap result;
  Rotate(source, result, -degrees);
  return result;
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
                     THoughCounter* votes, TDistances distances) {
  TBitmap result;
  LinesCommand(shown, result, drawn, count, votes, distances);
  return result;
}
