#include "filters/AddBorder.hpp"

void AddBorder(TBitmap&) {}
