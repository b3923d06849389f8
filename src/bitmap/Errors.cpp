/*
 * Turns any exception into its user text; std::bad_alloc reads as EOutOfMemory's.
 */
#include "bitmap/Errors.hpp"

#include <new>

std::string UserMessage(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return EOutOfMemory().what();
  return e.what();
}
