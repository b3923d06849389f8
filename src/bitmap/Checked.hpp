#pragma once
// Overflow-tested integer arithmetic. Results that leave the 32-bit range
// raise EIntOverflow instead of wrapping.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "bitmap/Errors.hpp"

inline std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}

inline std::int32_t CheckedSub(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}

inline std::int32_t CheckedMul(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}

inline std::int32_t CheckedAbs(std::int32_t a) {
  if (a == INT32_MIN) throw EIntOverflow();
  return a < 0 ? -a : a;
}

// Sizes of allocations: an overflowing size must never reach the allocator.
inline std::size_t CheckedSizeMul(std::size_t a, std::size_t b) {
  std::size_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EOutOfMemory();
  return r;
}

// Resizes a vector, reporting a failed allocation as EOutOfMemory.
template <typename T, typename A>
void ResizeOrThrow(std::vector<T, A>& v, std::size_t n) {
  try {
    v.resize(n);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  } catch (const std::length_error&) {
    throw EOutOfMemory();
  }
}
