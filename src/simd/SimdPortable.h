// The vector primitives in plain C++: the reference form of every
// primitive, the one that runs where no vector unit is known or where the
// build forces it (ZWMOT_SIMD=portable), and the one the tests compare the
// vector forms with. Every lane computes what the scalar code computes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zw {
namespace simd_portable {

// ---- float lanes

// The compiler's generic vectors (GCC and clang, any target): lane-wise
// + - * / & | and [] with the scalar operations' results, which each
// compiler maps onto whatever vector unit it may use, or onto scalar code.
typedef float F32x4 __attribute__((vector_size(16)));
typedef uint32_t U32x4 __attribute__((vector_size(16)));

inline F32x4 LoadF32x4(const float* p) {
    F32x4 r;
    std::memcpy(&r, p, sizeof r);
    return r;
}
inline void StoreF32x4(float* p, F32x4 v) {
    std::memcpy(p, &v, sizeof v);
}
inline F32x4 SplatF32x4(float x) {
    return F32x4{x, x, x, x};
}
inline F32x4 SetF32x4(float a, float b, float c, float d) {
    return F32x4{a, b, c, d};
}
// Lanes lo[0], lo[1], hi[0], hi[1]: two 8-byte pieces.
// Copied as 8-byte pieces, which compilers turn into one load or store
// per piece where the target can.
inline F32x4 LoadF32Halves(const float* lo, const float* hi) {
    float lanes[4];
    std::memcpy(lanes, lo, 2 * sizeof(float));
    std::memcpy(lanes + 2, hi, 2 * sizeof(float));
    return LoadF32x4(lanes);
}
inline void StoreF32Halves(float* lo, float* hi, F32x4 v) {
    float lanes[4];
    StoreF32x4(lanes, v);
    std::memcpy(lo, lanes, 2 * sizeof(float));
    std::memcpy(hi, lanes + 2, 2 * sizeof(float));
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
    return ((v[0] | v[1]) | (v[2] | v[3])) == 0;
}
// Whether no lane is a NaN.
inline bool AllOrdered(F32x4 v) {
    return v[0] == v[0] && v[1] == v[1] && v[2] == v[2] && v[3] == v[3];
}
// Bit k set where a[k] == b[k].
inline unsigned EqualLanes(F32x4 a, F32x4 b) {
    unsigned bits = 0;
    for (int k = 0; k < 4; ++k) bits |= static_cast<unsigned>(a[k] == b[k]) << k;
    return bits;
}

// ---- double lanes

struct F64x2 {
    double v[2];
};
inline F64x2 LoadF64x2(const double* p) {
    return F64x2{{p[0], p[1]}};
}
inline void StoreF64x2(double* p, const F64x2& v) {
    p[0] = v.v[0];
    p[1] = v.v[1];
}
inline F64x2 SplatF64x2(double x) {
    return F64x2{{x, x}};
}
inline F64x2 operator-(const F64x2& a, const F64x2& b) {
    return F64x2{{a.v[0] - b.v[0], a.v[1] - b.v[1]}};
}
// The two floats at p widened (exact).
inline F64x2 WidenTwo(const float* p) {
    return F64x2{{static_cast<double>(p[0]), static_cast<double>(p[1])}};
}
// Bit k set where a[k] < b[k].
inline unsigned LessLanes(const F64x2& a, const F64x2& b) {
    return static_cast<unsigned>(a.v[0] < b.v[0]) | static_cast<unsigned>(a.v[1] < b.v[1]) << 1;
}

// ---- int32 corners of boxes

struct I32x4 {
    int32_t v[4];
};

// float -> int32 toward zero, saturating at the int32 limits, NaN to 0.
inline int32_t TruncSaturate(float x) {
    if (!(x == x)) return 0;
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// The four floats at v through TruncSaturate. fits16: every one lies
// strictly between -32768 and 32768, so that it truncates into int16.
inline I32x4 TruncToI32x4(const float* v, bool& fits16) {
    I32x4 r;
    fits16 = true;
    for (int k = 0; k < 4; ++k) {
        r.v[k] = TruncSaturate(v[k]);
        fits16 &= v[k] > -32768.0f && v[k] < 32768.0f;
    }
    return r;
}
inline void StoreI32x4(int32_t* p, const I32x4& v) {
    std::memcpy(p, v.v, sizeof v.v);
}
inline I32x4 LoadI32x4(const int32_t* p) {
    I32x4 v;
    std::memcpy(v.v, p, sizeof v.v);
    return v;
}
// For corners x1, y1, x2, y2: x1 > x2 or y1 > y2.
inline bool NegativeExtent(const I32x4& c) {
    return c.v[0] > c.v[2] || c.v[1] > c.v[3];
}
// (x2 - x1 + 1) * (y2 - y1 + 1) of the float corners at v, in float.
inline float InclusiveArea(const float* v) {
    return (v[2] - v[0] + 1.0f) * (v[3] - v[1] + 1.0f);
}

// ---- rows of boxes against one box, many rows at a time
//
// A box's corners are x1, y1, x2, y2 (inclusive pixels). A group holds one
// corner of several rows per register: lanes[0] the x1, lanes[1] the y1,
// lanes[2] the x2, lanes[3] the y2. Masks have every bit of a lane set or
// none. A row word holds the masks of up to RowsPerWord() rows,
// kRowBits bits per row, row 0 lowest; every bit of a row's field is set
// or none is.

constexpr int kRowBits = 1;
// Whether these primitives are worth a scan of every row: not in plain C++,
// where the sorted sweep does less work.
constexpr bool kWideLanes = false;

struct I16x8 {
    int16_t v[8];
};

// Eight int16 from p (any alignment).
inline I16x8 LoadI16x8(const int16_t* p) {
    I16x8 v;
    std::memcpy(v.v, p, sizeof v.v);
    return v;
}

// Eight int16 to p (any alignment).
inline void StoreI16x8(int16_t* p, const I16x8& v) {
    std::memcpy(p, v.v, sizeof v.v);
}

inline int16_t Saturate16(int32_t x) {
    return static_cast<int16_t>(x < -32768 ? -32768 : x > 32767 ? 32767 : x);
}

// The corners of eight rows, the first at p and each stride int32 after
// the one before, into int16 lanes (saturating); returns the mask of the
// rows with x1 > x2 or y1 > y2.
inline I16x8 LoadCornerLanes16(const int32_t* p, size_t stride, I16x8 lanes[4]) {
    I16x8 negative;
    for (int r = 0; r < 8; ++r) {
        const int32_t* c = p + static_cast<size_t>(r) * stride;
        for (int k = 0; k < 4; ++k) lanes[k].v[r] = Saturate16(c[k]);
        negative.v[r] =
            static_cast<int16_t>(-static_cast<int>(lanes[0].v[r] > lanes[2].v[r] || lanes[1].v[r] > lanes[3].v[r]));
    }
    return negative;
}
// The corners of eight rows stored one after the other, x1 y1 x2 y2 as
// int16 from p, into int16 lanes.
inline void LoadRowLanes16(const int16_t* p, I16x8 lanes[4]) {
    for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < 4; ++k) lanes[k].v[r] = p[4 * r + k];
    }
}
// The same for four rows in int32 lanes.
inline I32x4 LoadCornerLanes32(const int32_t* p, size_t stride, I32x4 lanes[4]) {
    I32x4 negative;
    for (int r = 0; r < 4; ++r) {
        const int32_t* c = p + static_cast<size_t>(r) * stride;
        for (int k = 0; k < 4; ++k) lanes[k].v[r] = c[k];
        negative.v[r] = -static_cast<int32_t>(c[0] > c[2] || c[1] > c[3]);
    }
    return negative;
}
// Corner k of c in every lane of b[k]; for the int16 form c must fit int16.
inline void BroadcastCorners16(const I32x4& c, I16x8 b[4]) {
    for (int k = 0; k < 4; ++k) {
        for (int r = 0; r < 8; ++r) b[k].v[r] = static_cast<int16_t>(c.v[k]);
    }
}
inline void BroadcastCorners32(const I32x4& c, I32x4 b[4]) {
    for (int k = 0; k < 4; ++k) {
        for (int r = 0; r < 4; ++r) b[k].v[r] = c.v[k];
    }
}
// Lanes where a row with non-negative extents misses the box b (corners
// broadcast): a row and a box that both have non-negative extents share a
// pixel exactly when each one's far edges reach the other's near edges.
inline I16x8 Miss16(const I16x8 r[4], const I16x8 b[4]) {
    I16x8 m;
    for (int k = 0; k < 8; ++k) {
        const bool miss =
            b[0].v[k] > r[2].v[k] || r[0].v[k] > b[2].v[k] || b[1].v[k] > r[3].v[k] || r[1].v[k] > b[3].v[k];
        m.v[k] = static_cast<int16_t>(-static_cast<int>(miss));
    }
    return m;
}
inline I32x4 Miss32(const I32x4 r[4], const I32x4 b[4]) {
    I32x4 m;
    for (int k = 0; k < 4; ++k) {
        const bool miss =
            b[0].v[k] > r[2].v[k] || r[0].v[k] > b[2].v[k] || b[1].v[k] > r[3].v[k] || r[1].v[k] > b[3].v[k];
        m.v[k] = -static_cast<int32_t>(miss);
    }
    return m;
}
// The row word of sixteen rows: rows 0..7 from lo, 8..15 from hi.
inline uint64_t RowBits16(const I16x8& lo, const I16x8& hi) {
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) {
        bits |= static_cast<uint64_t>(lo.v[k] != 0) << k;
        bits |= static_cast<uint64_t>(hi.v[k] != 0) << (k + 8);
    }
    return bits;
}
// The row word of sixteen rows in four groups of four.
inline uint64_t RowBits32(const I32x4& m0, const I32x4& m1, const I32x4& m2, const I32x4& m3) {
    const I32x4* m[4] = {&m0, &m1, &m2, &m3};
    uint64_t bits = 0;
    for (int g = 0; g < 4; ++g) {
        for (int k = 0; k < 4; ++k) bits |= static_cast<uint64_t>(m[g]->v[k] != 0) << (4 * g + k);
    }
    return bits;
}

}  // namespace simd_portable
}  // namespace zw
