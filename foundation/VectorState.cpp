#include "VectorState.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

namespace {

struct TVectorFeatures {
  bool Avx = false;
  bool XInUse = false;  // XGETBV with ECX=1 reports which state components are in use
};

const TVectorFeatures& Features() {
  static const TVectorFeatures features = [] {
    TVectorFeatures f;
    __builtin_cpu_init();
    f.Avx = __builtin_cpu_supports("avx");
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (f.Avx && __get_cpuid_count(0xD, 1, &a, &b, &c, &d)) f.XInUse = (a & (1u << 2)) != 0;
    return f;
  }();
  return features;
}

// Compiled for AVX so that the intrinsic is available; called only where the processor has it.
__attribute__((target("avx"))) void ZeroUpper() { _mm256_zeroupper(); }

}  // namespace

void ClearVectorUpperState() noexcept {
  if (Features().Avx) ZeroUpper();
}

bool VectorUpperStateInUse() noexcept {
  if (!Features().XInUse) return false;
  unsigned int lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  (void)hi;
  return (lo & (1u << 2)) != 0;  // component 2: the upper halves of YMM0-15
}

#else

void ClearVectorUpperState() noexcept {}
bool VectorUpperStateInUse() noexcept { return false; }

#endif
