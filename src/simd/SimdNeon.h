// The vector primitives on NEON (every AArch64). Each gives the bits of its
// plain form in SimdPortable.h.
#pragma once

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zw {
namespace simd_neon {

// ---- float lanes (the compiler's vector types: + - * / and [] lane-wise)

typedef float32x4_t F32x4;
typedef uint32x4_t U32x4;

inline F32x4 LoadF32x4(const float* p) {
    return vld1q_f32(p);
}
inline void StoreF32x4(float* p, F32x4 v) {
    vst1q_f32(p, v);
}
inline F32x4 SplatF32x4(float x) {
    return vdupq_n_f32(x);
}
inline F32x4 SetF32x4(float a, float b, float c, float d) {
    return F32x4{a, b, c, d};
}
inline F32x4 LoadF32Halves(const float* lo, const float* hi) {
    return vcombine_f32(vld1_f32(lo), vld1_f32(hi));
}
inline void StoreF32Halves(float* lo, float* hi, F32x4 v) {
    vst1_f32(lo, vget_low_f32(v));
    vst1_f32(hi, vget_high_f32(v));
}
inline U32x4 BitsOf(F32x4 v) {
    return vreinterpretq_u32_f32(v);
}
inline F32x4 FloatsOf(U32x4 v) {
    return vreinterpretq_f32_u32(v);
}
inline U32x4 SetU32x4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return U32x4{a, b, c, d};
}
inline bool AllZero(U32x4 v) {
    return vmaxvq_u32(v) == 0;
}
inline bool AllOrdered(F32x4 v) {
    return vminvq_u32(vceqq_f32(v, v)) != 0;
}
inline unsigned EqualLanes(F32x4 a, F32x4 b) {
    const uint32x4_t weights = {1, 2, 4, 8};
    return vaddvq_u32(vandq_u32(vceqq_f32(a, b), weights));
}

// ---- double lanes

typedef float64x2_t F64x2;

inline F64x2 LoadF64x2(const double* p) {
    return vld1q_f64(p);
}
inline void StoreF64x2(double* p, F64x2 v) {
    vst1q_f64(p, v);
}
inline F64x2 SplatF64x2(double x) {
    return vdupq_n_f64(x);
}
inline F64x2 WidenTwo(const float* p) {
    return vcvt_f64_f32(vld1_f32(p));
}
inline unsigned LessLanes(F64x2 a, F64x2 b) {
    const uint64x2_t weights = {1, 2};
    return static_cast<unsigned>(vaddvq_u64(vandq_u64(vcltq_f64(a, b), weights)));
}

// ---- int32 corners of boxes

typedef int32x4_t I32x4;

// The conversion instruction itself truncates, saturates and turns NaN
// into 0.
inline I32x4 TruncToI32x4(const float* p, bool& fits16) {
    const float32x4_t v = vld1q_f32(p);
    fits16 = vminvq_u32(vcaltq_f32(v, vdupq_n_f32(32768.0f))) != 0;
    return vcvtq_s32_f32(v);
}
inline void StoreI32x4(int32_t* p, I32x4 v) {
    vst1q_s32(p, v);
}
inline I32x4 LoadI32x4(const int32_t* p) {
    return vld1q_s32(p);
}
inline bool NegativeExtent(I32x4 c) {
    // x1 > x2 and y1 > y2 side by side in the low half.
    const uint32x2_t far = vget_low_u32(vcgtq_s32(c, vextq_s32(c, c, 2)));
    return vget_lane_u64(vreinterpret_u64_u32(far), 0) != 0;
}
inline float InclusiveArea(const float* p) {
    const float32x4_t v = vld1q_f32(p);
    const float32x4_t side = (vextq_f32(v, v, 2) - v) + vdupq_n_f32(1.0f);
    return vgetq_lane_f32(side, 0) * vgetq_lane_f32(side, 1);
}

// ---- rows of boxes against one box (see SimdPortable.h)
//
// NEON has no move-mask: a row word takes four bits per row, the top and
// bottom halves of a byte mask narrowed by a shift (one instruction for
// sixteen rows).

constexpr int kRowBits = 4;
constexpr bool kWideLanes = true;

typedef int16x8_t I16x8;

inline I16x8 LoadI16x8(const int16_t* p) {
    return vld1q_s16(p);
}
inline void StoreI16x8(int16_t* p, I16x8 v) {
    vst1q_s16(p, v);
}

// The corners x1 y1 x2 y2 of four rows as four vectors x1s, y1s, x2s, y2s.
inline void TransposeCorners(const int32_t* p, size_t stride, int32x4_t out[4]) {
    const int32x4_t r0 = vld1q_s32(p);
    const int32x4_t r1 = vld1q_s32(p + stride);
    const int32x4_t r2 = vld1q_s32(p + 2 * stride);
    const int32x4_t r3 = vld1q_s32(p + 3 * stride);
    const int32x4_t t0 = vtrn1q_s32(r0, r1);  // a0 a1 c0 c1
    const int32x4_t t1 = vtrn2q_s32(r0, r1);  // b0 b1 d0 d1
    const int32x4_t t2 = vtrn1q_s32(r2, r3);  // a2 a3 c2 c3
    const int32x4_t t3 = vtrn2q_s32(r2, r3);  // b2 b3 d2 d3
    out[0] = vreinterpretq_s32_s64(vtrn1q_s64(vreinterpretq_s64_s32(t0), vreinterpretq_s64_s32(t2)));
    out[1] = vreinterpretq_s32_s64(vtrn1q_s64(vreinterpretq_s64_s32(t1), vreinterpretq_s64_s32(t3)));
    out[2] = vreinterpretq_s32_s64(vtrn2q_s64(vreinterpretq_s64_s32(t0), vreinterpretq_s64_s32(t2)));
    out[3] = vreinterpretq_s32_s64(vtrn2q_s64(vreinterpretq_s64_s32(t1), vreinterpretq_s64_s32(t3)));
}

inline void LoadRowLanes16(const int16_t* p, I16x8 lanes[4]) {
    const int16x8x4_t v = vld4q_s16(p);  // de-interleaves the four corners
    lanes[0] = v.val[0];
    lanes[1] = v.val[1];
    lanes[2] = v.val[2];
    lanes[3] = v.val[3];
}
inline I16x8 LoadCornerLanes16(const int32_t* p, size_t stride, I16x8 lanes[4]) {
    int32x4_t lo[4];
    int32x4_t hi[4];
    TransposeCorners(p, stride, lo);
    TransposeCorners(p + 4 * stride, stride, hi);
    for (int k = 0; k < 4; ++k) lanes[k] = vqmovn_high_s32(vqmovn_s32(lo[k]), hi[k]);
    return vreinterpretq_s16_u16(vorrq_u16(vcgtq_s16(lanes[0], lanes[2]), vcgtq_s16(lanes[1], lanes[3])));
}
inline I32x4 LoadCornerLanes32(const int32_t* p, size_t stride, I32x4 lanes[4]) {
    TransposeCorners(p, stride, lanes);
    return vreinterpretq_s32_u32(vorrq_u32(vcgtq_s32(lanes[0], lanes[2]), vcgtq_s32(lanes[1], lanes[3])));
}
inline void BroadcastCorners16(I32x4 c, I16x8 b[4]) {
    const int16x4_t n = vqmovn_s32(c);
    b[0] = vdupq_lane_s16(n, 0);
    b[1] = vdupq_lane_s16(n, 1);
    b[2] = vdupq_lane_s16(n, 2);
    b[3] = vdupq_lane_s16(n, 3);
}
inline void BroadcastCorners32(I32x4 c, I32x4 b[4]) {
    b[0] = vdupq_laneq_s32(c, 0);
    b[1] = vdupq_laneq_s32(c, 1);
    b[2] = vdupq_laneq_s32(c, 2);
    b[3] = vdupq_laneq_s32(c, 3);
}
inline I16x8 Miss16(const I16x8 r[4], const I16x8 b[4]) {
    const uint16x8_t x = vorrq_u16(vcgtq_s16(b[0], r[2]), vcgtq_s16(r[0], b[2]));
    const uint16x8_t y = vorrq_u16(vcgtq_s16(b[1], r[3]), vcgtq_s16(r[1], b[3]));
    return vreinterpretq_s16_u16(vorrq_u16(x, y));
}
inline I32x4 Miss32(const I32x4 r[4], const I32x4 b[4]) {
    const uint32x4_t x = vorrq_u32(vcgtq_s32(b[0], r[2]), vcgtq_s32(r[0], b[2]));
    const uint32x4_t y = vorrq_u32(vcgtq_s32(b[1], r[3]), vcgtq_s32(r[1], b[3]));
    return vreinterpretq_s32_u32(vorrq_u32(x, y));
}
// Sixteen byte masks, row 0 first, into four bits per row.
inline uint64_t NibblesOf(uint8x16_t bytes) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(bytes), 4)), 0);
}
inline uint64_t RowBits16(I16x8 lo, I16x8 hi) {
    return NibblesOf(vuzp1q_u8(vreinterpretq_u8_s16(lo), vreinterpretq_u8_s16(hi)));
}
inline uint64_t RowBits32(I32x4 m0, I32x4 m1, I32x4 m2, I32x4 m3) {
    const uint16x8_t lo = vuzp1q_u16(vreinterpretq_u16_s32(m0), vreinterpretq_u16_s32(m1));
    const uint16x8_t hi = vuzp1q_u16(vreinterpretq_u16_s32(m2), vreinterpretq_u16_s32(m3));
    return NibblesOf(vuzp1q_u8(vreinterpretq_u8_u16(lo), vreinterpretq_u8_u16(hi)));
}

}  // namespace simd_neon
}  // namespace zw
