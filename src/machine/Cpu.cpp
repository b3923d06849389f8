/*
 * Both answers are fixed on the first call in function-local statics; CpuHasAvx512 needs
 * CpuHasAvx2 first, so LINEFINDER_NO_AVX2 alone also turns off the AVX-512 loops.
 */
#include "machine/Cpu.hpp"

#include <cstdlib>

namespace {

bool Unset(const char* variable) {
  const char* value = std::getenv(variable);
  return value == nullptr || *value == '\0';
}

bool Supports(bool avx512) {
  __builtin_cpu_init();  // also right when called before the constructors ran
  return avx512 ? __builtin_cpu_supports("avx512f") : __builtin_cpu_supports("avx2");
}

}  // namespace

bool CpuHasAvx2() {
  static const bool avx2 = Unset("LINEFINDER_NO_AVX2") && Supports(false);
  return avx2;
}

bool CpuHasAvx512() {
  static const bool avx512 = CpuHasAvx2() && Unset("LINEFINDER_NO_AVX512") && Supports(true);
  return avx512;
}
