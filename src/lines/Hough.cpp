/*
 * Defines four Hough entry points, each with fewer parameters than the header's; every body
 * returns at once without touching its arguments.
 */
#include "lines/Hough.hpp"

void MakeTrigTables(TTrigTable&, TTrigTable&) {}
void InitHough(THoughCounter&, TTrigTable&, TTrigTable&) {}
void HoughVote(const TBitmap&, THoughCounter&, const TTrigTable&, const TTrigTable&) {}
void DrawHoughLines(TBitmap&, TBitmap&, THoughCounter&, const TTrigTable&, const TTrigTable&,
                    std::int32_t, std::vector<THoughLine>*) {}
