// Where the library meets its vector primitives: zw::simd names the form
// this build uses, chosen once here.
//
//   SSE2 (SimdSse2.h)      x86-64
//   NEON (SimdNeon.h)      AArch64
//   plain (SimdPortable.h) anything else, and every machine built with
//                          ZWMOT_SIMD=portable (ZWMOT_SIMD_PORTABLE)
//
// Each form offers the same names with the same results, bit for bit; the
// kernels are written once on them, and where an architecture wants a
// different shape the form says so through its constants (kRowBits,
// kWideLanes). The plain form is always compiled, so that tests can hold
// the active form against it.
#pragma once

#include "simd/SimdPortable.h"

#if !defined(ZWMOT_SIMD_PORTABLE) && defined(__SSE2__)
#define ZWMOT_SIMD_SSE2 1
#include "simd/SimdSse2.h"
#elif !defined(ZWMOT_SIMD_PORTABLE) && defined(__aarch64__) && defined(__ARM_NEON)
#define ZWMOT_SIMD_NEON 1
#include "simd/SimdNeon.h"
#endif

namespace zw {
#if defined(ZWMOT_SIMD_SSE2)
namespace simd = simd_sse2;
#elif defined(ZWMOT_SIMD_NEON)
namespace simd = simd_neon;
#else
namespace simd = simd_portable;
#endif

}  // namespace zw
