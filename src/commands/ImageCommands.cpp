#include "commands/ImageCommands.hpp"

#include "filters/AddBorder.hpp"
#include "filters/Binarize.hpp"
#include "filters/DetectEdges.hpp"

TBitmap BinarizeCommand(const TBitmap& source) {
  TBitmap result;
  Binarize(source, result, kBinarizeThreshold);
  return result;
}

TBitmap EdgesCommand(const TBitmap& source) {
  TBitmap result;
  result.Assign(source);
  AddBorder(result);
  DetectEdges(result, result, EdgeKernel);
  return result;
}

TBitmap LinesCommand(const TBitmap& shown, std::vector<THoughLine>* drawn) {
  TBitmap result;
  result.Assign(shown);
  THoughCounter counter;  // released however this ends
  TTrigTable sinTable, cosTable;
  InitHough(counter, sinTable, cosTable);
  HoughVote(result, counter, sinTable, cosTable);
  DrawHoughLines(result, result, counter, sinTable, cosTable, kLinesToDraw, drawn);
  return result;
}
