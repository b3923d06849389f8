#include "platform/Cpu.hpp"

#include <cstdlib>

namespace {

bool Decide() {
  const char* off = std::getenv("LINEFINDER_NO_AVX2");
  if (off != nullptr && *off != '\0') return false;
  __builtin_cpu_init();  // also right when called before the constructors ran
  return __builtin_cpu_supports("avx2");
}

}  // namespace

bool CpuHasAvx2() {
  static const bool avx2 = Decide();
  return avx2;
}
