// The vector primitives on SSE2 (every x86-64). Each gives the bits of its
// plain form in SimdPortable.h.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "simd/SimdPortable.h"

namespace zw {
namespace simd_sse2 {

// ---- float lanes (the compiler's vector types: + - * / and [] lane-wise)

typedef float F32x4 __attribute__((vector_size(16)));
typedef uint32_t U32x4 __attribute__((vector_size(16)));

inline F32x4 LoadF32x4(const float* p) {
    return static_cast<F32x4>(_mm_loadu_ps(p));
}
inline void StoreF32x4(float* p, F32x4 v) {
    _mm_storeu_ps(p, static_cast<__m128>(v));
}
inline F32x4 SplatF32x4(float x) {
    return F32x4{x, x, x, x};
}
inline F32x4 SetF32x4(float a, float b, float c, float d) {
    return F32x4{a, b, c, d};
}
inline F32x4 LoadF32Halves(const float* lo, const float* hi) {
    const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lo)));
    return static_cast<F32x4>(_mm_loadh_pi(low, reinterpret_cast<const __m64*>(hi)));
}
inline void StoreF32Halves(float* lo, float* hi, F32x4 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(lo), static_cast<__m128>(v));
    _mm_storeh_pi(reinterpret_cast<__m64*>(hi), static_cast<__m128>(v));
}
inline U32x4 BitsOf(F32x4 v) {
    U32x4 r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}
inline F32x4 FloatsOf(U32x4 v) {
    F32x4 r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}
inline U32x4 SetU32x4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return U32x4{a, b, c, d};
}
inline bool AllZero(U32x4 v) {
    __m128i x;
    std::memcpy(&x, &v, sizeof x);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(x, _mm_setzero_si128())) == 0xFFFF;
}
inline bool AllOrdered(F32x4 v) {
    const __m128 x = static_cast<__m128>(v);
    return _mm_movemask_ps(_mm_cmpunord_ps(x, x)) == 0;
}
inline unsigned EqualLanes(F32x4 a, F32x4 b) {
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(static_cast<__m128>(a), static_cast<__m128>(b))));
}

// ---- double lanes

typedef double F64x2 __attribute__((vector_size(16)));

inline F64x2 LoadF64x2(const double* p) {
    return static_cast<F64x2>(_mm_loadu_pd(p));
}
inline void StoreF64x2(double* p, F64x2 v) {
    _mm_storeu_pd(p, static_cast<__m128d>(v));
}
inline F64x2 SplatF64x2(double x) {
    return F64x2{x, x};
}
inline F64x2 WidenTwo(const float* p) {
    return static_cast<F64x2>(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))));
}
inline unsigned LessLanes(F64x2 a, F64x2 b) {
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(static_cast<__m128d>(a), static_cast<__m128d>(b))));
}

// ---- int32 corners of boxes

typedef __m128i I32x4;

// The saturating lanes one by one: a corner out of the int32 range or NaN,
// which the conversion instruction turns into 0x80000000.
__attribute__((noinline)) inline I32x4 TruncSaturateLanes(F32x4 v) {
    return _mm_setr_epi32(simd_portable::TruncSaturate(v[0]), simd_portable::TruncSaturate(v[1]),
                          simd_portable::TruncSaturate(v[2]), simd_portable::TruncSaturate(v[3]));
}
inline I32x4 TruncToI32x4(const float* p, bool& fits16) {
    const __m128 v = _mm_loadu_ps(p);
    const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    fits16 = _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(32768.0f))) == 0xF;
    // Inside the int32 range (NaN is not) the conversion truncates in one step.
    if (fits16 || _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(2147483648.0f))) == 0xF) {
        return _mm_cvttps_epi32(v);
    }
    return TruncSaturateLanes(static_cast<F32x4>(v));
}
inline void StoreI32x4(int32_t* p, I32x4 v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline I32x4 LoadI32x4(const int32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline bool NegativeExtent(I32x4 c) {
    return (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(c, _mm_shuffle_epi32(c, 0x0E)))) & 3) != 0;
}
inline float InclusiveArea(const float* p) {
    const __m128 v = _mm_loadu_ps(p);
    const __m128 side = _mm_add_ps(_mm_sub_ps(_mm_movehl_ps(v, v), v), _mm_set1_ps(1.0f));
    return _mm_cvtss_f32(_mm_mul_ss(side, _mm_shuffle_ps(side, side, 1)));
}

// ---- rows of boxes against one box (see SimdPortable.h)

constexpr int kRowBits = 1;
constexpr bool kWideLanes = true;

typedef __m128i I16x8;

inline I16x8 LoadI16x8(const int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void StoreI16x8(int16_t* p, I16x8 v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Eight rows of int16 corners, two to a register (a0 b0 c0 d0 a1 b1 c1 d1:
// a = x1, b = y1, c = x2, d = y2, digits are rows), as one lane of each corner.
inline void DeinterleaveRows16(__m128i p0, __m128i p1, __m128i p2, __m128i p3, I16x8 lanes[4]) {
    const __m128i q0 = _mm_unpacklo_epi16(p0, p1);  // a0 a2 b0 b2 c0 c2 d0 d2
    const __m128i q1 = _mm_unpackhi_epi16(p0, p1);  // a1 a3 b1 b3 c1 c3 d1 d3
    const __m128i q2 = _mm_unpacklo_epi16(p2, p3);
    const __m128i q3 = _mm_unpackhi_epi16(p2, p3);
    const __m128i s0 = _mm_unpacklo_epi16(q0, q1);  // a0 a1 a2 a3 b0 b1 b2 b3
    const __m128i s1 = _mm_unpackhi_epi16(q0, q1);  // c0 c1 c2 c3 d0 d1 d2 d3
    const __m128i s2 = _mm_unpacklo_epi16(q2, q3);  // a4 .. a7 b4 .. b7
    const __m128i s3 = _mm_unpackhi_epi16(q2, q3);  // c4 .. c7 d4 .. d7
    lanes[0] = _mm_unpacklo_epi64(s0, s2);
    lanes[1] = _mm_unpackhi_epi64(s0, s2);
    lanes[2] = _mm_unpacklo_epi64(s1, s3);
    lanes[3] = _mm_unpackhi_epi64(s1, s3);
}

inline I16x8 LoadCornerLanes16(const int32_t* p, size_t stride, I16x8 lanes[4]) {
    const auto load = [p, stride](int k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + static_cast<size_t>(k) * stride));
    };
    // a = x1, b = y1, c = x2, d = y2; digits are rows.
    DeinterleaveRows16(_mm_packs_epi32(load(0), load(1)), _mm_packs_epi32(load(2), load(3)),
                       _mm_packs_epi32(load(4), load(5)), _mm_packs_epi32(load(6), load(7)), lanes);
    return _mm_or_si128(_mm_cmpgt_epi16(lanes[0], lanes[2]), _mm_cmpgt_epi16(lanes[1], lanes[3]));
}
inline void LoadRowLanes16(const int16_t* p, I16x8 lanes[4]) {
    const auto load = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * k)); };
    DeinterleaveRows16(load(0), load(1), load(2), load(3), lanes);
}
inline I32x4 LoadCornerLanes32(const int32_t* p, size_t stride, I32x4 lanes[4]) {
    const auto load = [p, stride](int k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + static_cast<size_t>(k) * stride));
    };
    const __m128i t0 = _mm_unpacklo_epi32(load(0), load(1));  // a0 a1 b0 b1
    const __m128i t1 = _mm_unpacklo_epi32(load(2), load(3));  // a2 a3 b2 b3
    const __m128i t2 = _mm_unpackhi_epi32(load(0), load(1));  // c0 c1 d0 d1
    const __m128i t3 = _mm_unpackhi_epi32(load(2), load(3));  // c2 c3 d2 d3
    lanes[0] = _mm_unpacklo_epi64(t0, t1);
    lanes[1] = _mm_unpackhi_epi64(t0, t1);
    lanes[2] = _mm_unpacklo_epi64(t2, t3);
    lanes[3] = _mm_unpackhi_epi64(t2, t3);
    return _mm_or_si128(_mm_cmpgt_epi32(lanes[0], lanes[2]), _mm_cmpgt_epi32(lanes[1], lanes[3]));
}
inline void BroadcastCorners16(I32x4 c, I16x8 b[4]) {
    const __m128i p = _mm_packs_epi32(c, c);
    const __m128i d = _mm_unpacklo_epi16(p, p);  // x1 x1 y1 y1 x2 x2 y2 y2
    b[0] = _mm_shuffle_epi32(d, 0x00);
    b[1] = _mm_shuffle_epi32(d, 0x55);
    b[2] = _mm_shuffle_epi32(d, 0xAA);
    b[3] = _mm_shuffle_epi32(d, 0xFF);
}
inline void BroadcastCorners32(I32x4 c, I32x4 b[4]) {
    b[0] = _mm_shuffle_epi32(c, 0x00);
    b[1] = _mm_shuffle_epi32(c, 0x55);
    b[2] = _mm_shuffle_epi32(c, 0xAA);
    b[3] = _mm_shuffle_epi32(c, 0xFF);
}
inline I16x8 Miss16(const I16x8 r[4], const I16x8 b[4]) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(b[0], r[2]), _mm_cmpgt_epi16(r[0], b[2])),
                        _mm_or_si128(_mm_cmpgt_epi16(b[1], r[3]), _mm_cmpgt_epi16(r[1], b[3])));
}
inline I32x4 Miss32(const I32x4 r[4], const I32x4 b[4]) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(b[0], r[2]), _mm_cmpgt_epi32(r[0], b[2])),
                        _mm_or_si128(_mm_cmpgt_epi32(b[1], r[3]), _mm_cmpgt_epi32(r[1], b[3])));
}
inline uint64_t RowBits16(I16x8 lo, I16x8 hi) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
}
inline uint64_t RowBits32(I32x4 m0, I32x4 m1, I32x4 m2, I32x4 m3) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(m0, m1), _mm_packs_epi32(m2, m3))));
}

}  // namespace simd_sse2
}  // namespace zw
