#pragma once
// The hourglass for the length of a scope: set on construction, restored on
// every exit, an exception included.
class TBusyCursor {
public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// True while a TBusyCursor is alive (for tests and the paint box).
bool IsBusyCursorShown();
