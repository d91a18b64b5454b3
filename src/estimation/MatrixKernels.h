// Raw row-major kernels behind the matrix arithmetic and the Kalman filter.
// Each element of a product is summed from +0 in increasing k, multiply then
// add, with every term (zero terms included, so infinities, NaNs and signed
// zeros come out as in the plain triple loop). The loops run i, k, j so that
// the independent sums of one row advance side by side and vectorise; the
// order of the additions inside each sum is the same as in i, j, k.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "simd/Simd.h"

namespace ZWCF {
namespace kernels {

// r (n x m) = a (n x inner) * b (inner x m); r must not overlap a or b.
inline void Mul(const float* __restrict a, const float* __restrict b, float* __restrict r, int n, int inner, int m) {
    for (int i = 0; i < n; ++i) {
        float* ri = r + i * m;
        for (int j = 0; j < m; ++j) ri[j] = 0.0f;
        const float* ai = a + i * inner;
        for (int k = 0; k < inner; ++k) {
            const float aik = ai[k];
            const float* bk = b + k * m;
            for (int j = 0; j < m; ++j) {
                const float product = aik * bk[j];
                ri[j] = ri[j] + product;
            }
        }
    }
}

// Four floats with lane-wise IEEE arithmetic (the build's vector form):
// each lane computes exactly what the scalar code computes.
using Lane4 = zw::simd::F32x4;

inline Lane4 Load4(const float* p) {
    return zw::simd::LoadF32x4(p);
}
inline void Store4(float* p, Lane4 v) {
    zw::simd::StoreF32x4(p, v);
}
inline Lane4 Splat4(float x) {
    return zw::simd::SplatF32x4(x);
}

// Rows 0..3 of a (4 x Inner) times b (Inner x M) for M = 4 or 8, the sums of
// each row held in registers. The four rows are independent chains, so the
// additions of one row do not wait for those of the others.
template <int Inner, int M>
inline void MulFourRowsVec(const float* a, const float* b, float* r) {
    static_assert(M == 4 || M == 8, "rows of one or two lanes");
    const Lane4 zero = Splat4(0.0f);
    Lane4 s0 = zero, s1 = zero, s2 = zero, s3 = zero;  // columns 0..3
    Lane4 t0 = zero, t1 = zero, t2 = zero, t3 = zero;  // columns 4..7 (M = 8)
    for (int k = 0; k < Inner; ++k) {
        const Lane4 a0 = Splat4(a[k]);
        const Lane4 a1 = Splat4(a[Inner + k]);
        const Lane4 a2 = Splat4(a[2 * Inner + k]);
        const Lane4 a3 = Splat4(a[3 * Inner + k]);
        const Lane4 lo = Load4(b + k * M);
        const Lane4 p0 = a0 * lo;
        const Lane4 p1 = a1 * lo;
        const Lane4 p2 = a2 * lo;
        const Lane4 p3 = a3 * lo;
        s0 = s0 + p0;
        s1 = s1 + p1;
        s2 = s2 + p2;
        s3 = s3 + p3;
        if constexpr (M == 8) {
            const Lane4 hi = Load4(b + k * M + 4);
            const Lane4 q0 = a0 * hi;
            const Lane4 q1 = a1 * hi;
            const Lane4 q2 = a2 * hi;
            const Lane4 q3 = a3 * hi;
            t0 = t0 + q0;
            t1 = t1 + q1;
            t2 = t2 + q2;
            t3 = t3 + q3;
        }
    }
    Store4(r, s0);
    Store4(r + M, s1);
    Store4(r + 2 * M, s2);
    Store4(r + 3 * M, s3);
    if constexpr (M == 8) {
        Store4(r + 4, t0);
        Store4(r + M + 4, t1);
        Store4(r + 2 * M + 4, t2);
        Store4(r + 3 * M + 4, t3);
    }
}

// One row of a (1 x Inner) times b (Inner x M), plain.
template <int Inner, int M>
inline void MulOneRow(const float* a, const float* b, float* r) {
    float s[M];
    for (int j = 0; j < M; ++j) s[j] = 0.0f;
    for (int k = 0; k < Inner; ++k) {
        const float aik = a[k];
        const float* bk = b + k * M;
        for (int j = 0; j < M; ++j) {
            const float product = aik * bk[j];
            s[j] = s[j] + product;
        }
    }
    for (int j = 0; j < M; ++j) r[j] = s[j];
}

// The same as Mul with the shape known at compile time (the filter's 8x8 and
// 4x8 products), which lets the compiler unroll and vectorise it fully.
template <int N, int Inner, int M>
inline void MulFixed(const float* a, const float* b, float* r) {
    if constexpr ((M == 4 || M == 8) && N % 4 == 0) {
        for (int i = 0; i < N; i += 4) MulFourRowsVec<Inner, M>(a + i * Inner, b, r + i * M);
    } else {
        for (int i = 0; i < N; ++i) MulOneRow<Inner, M>(a + i * Inner, b, r + i * M);
    }
}

// r (cols x rows) = transpose of a (rows x cols).
inline void Transpose(const float* a, float* r, int rows, int cols) {
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) r[j * rows + i] = a[i * cols + j];
    }
}

// r = a + b, r = a - b over count elements; r must not overlap a or b.
inline void Add(const float* __restrict a, const float* __restrict b, float* __restrict r, int count) {
    for (int k = 0; k < count; ++k) r[k] = a[k] + b[k];
}
inline void Sub(const float* __restrict a, const float* __restrict b, float* __restrict r, int count) {
    for (int k = 0; k < count; ++k) r[k] = a[k] - b[k];
}

// Inverse of the n x n matrix a by LU decomposition without pivoting
// (Doolittle), then the inverses of the triangular factors and their product.
// Products are single precision; the sums, the subtractions and the divisions
// of the decomposition and of the triangular inverses run in double and are
// rounded once when stored. A zero pivot yields non-finite values, unreported.
// work holds InvertWorkFloats(n) floats; r (n x n) must not overlap it or a.
// Dim is int, or std::integral_constant<int, n> for a size known at compile
// time (the filter's 4x4), which lets the compiler unroll every loop.
constexpr int InvertWorkFloats(int n) {
    return (4 * n + 2) * n;
}

template <typename Dim>
inline void InvertLu(const float* a, float* r, float* work, Dim dim) {
    const int n = dim;
    const int cells = n * n;
    float* L = work;
    float* U = L + cells;
    float* Linv = U + cells;
    float* Uinv = Linv + cells;
    float* negRecipL = Uinv + cells;
    float* negRecipU = negRecipL + n;
    for (int k = 0; k < InvertWorkFloats(n); ++k) work[k] = 0.0f;
    for (int k = 0; k < n; ++k) L[k * n + k] = 1.0f;

    for (int j = 0; j < n; ++j) U[j] = a[j];
    for (int j = 1; j < n; ++j) L[j * n] = a[j * n] / U[0];
    for (int i = 1; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < i; ++k) s += static_cast<double>(L[i * n + k] * U[k * n + j]);
            U[i * n + j] = static_cast<float>(static_cast<double>(a[i * n + j]) - s);
        }
        for (int j = i; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < i; ++k) s += static_cast<double>(L[j * n + k] * U[k * n + i]);
            L[j * n + i] =
                static_cast<float>((static_cast<double>(a[j * n + i]) - s) / static_cast<double>(U[i * n + i]));
        }
    }

    // -1 / L(j, j) and -1 / U(j, j) depend on j only (the factors are final
    // here), so each quotient is formed once and reused: the same bits.
    for (int j = 0; j < n; ++j) {
        negRecipL[j] = -1.0f / L[j * n + j];
        negRecipU[j] = -1.0f / U[j * n + j];
    }

    for (int i = 0; i < n; ++i) {
        Linv[i * n + i] = 1.0f / L[i * n + i];
        for (int j = i + 1; j < n; ++j) {
            double s = 0.0;
            for (int k = i; k < j; ++k) s += static_cast<double>(L[j * n + k] * Linv[k * n + i]);
            Linv[j * n + i] = static_cast<float>(s * static_cast<double>(negRecipL[j]));
        }
    }

    for (int i = 0; i < n; ++i) {
        Uinv[i * n + i] = 1.0f / U[i * n + i];
        for (int j = i - 1; j >= 0; --j) {
            double s = 0.0;
            for (int k = j + 1; k <= i; ++k) s += static_cast<double>(U[j * n + k] * Uinv[k * n + i]);
            Uinv[j * n + i] = static_cast<float>(s * static_cast<double>(negRecipU[j]));
        }
    }

    Mul(Uinv, Linv, r, n, n, n);
}

template <int N>
using Dim = std::integral_constant<int, N>;

// ---- The filter's model matrices, by their structure
//
// F (8x8) is the identity plus F(i, i+4) = 1 for i < 4; H (4x8) is the
// identity on the first four values. In a product with F or H a term with a
// factor 0 is an exact +0 or -0 as long as the other factor is finite, and
// adding +0 or -0 to a sum that started at +0 changes nothing: such a sum is
// never -0 (x + y is -0 only when both are -0), and s + (+-0) == s for every
// other s. So with finite operands each element of these products is the sum
// of its one or two terms with a factor 1, taken in the same order, and
// 1 * x == x: the kernels below give the bits of the full products above
// with a small part of the work. Each returns false, leaving the state it
// would change untouched, where that reasoning does not hold (a non-finite
// operand or intermediate; for the update also a covariance outside the
// pattern described there); the caller then runs the full products, which
// keep every infinity and NaN as it is.

constexpr int kModelState = 8;
constexpr int kModelMeasure = 4;

using Bits4 = zw::simd::U32x4;

inline Bits4 LoadBits4(const float* p) {
    return zw::simd::BitsOf(Load4(p));
}

// v - v is +0 for a finite lane and NaN otherwise; the sum of such terms is
// +-0 exactly when every lane it took was finite.
inline Lane4 AddFiniteProbe(Lane4 probe, Lane4 v) {
    return probe + (v - v);
}
inline bool ProbeFinite(Lane4 probe) {
    // Each lane is +0 or a NaN: no lane may be unordered.
    return zw::simd::AllOrdered(probe);
}
// Whether the six vectors are all finite, from their total: a total is
// finite only when its terms are. (Finite terms whose total overflows give
// false, which sends them to the full products: merely slower.)
inline bool AllFinite(Lane4 a, Lane4 b, Lane4 c, Lane4 d, Lane4 e, Lane4 f) {
    const Lane4 total = ((a + b) + (c + d)) + (e + f);
    return ProbeFinite(total - total);
}
inline bool AllFinite(Lane4 a, Lane4 b, Lane4 c) {
    const Lane4 total = (a + b) + c;
    return ProbeFinite(total - total);
}

// The lanes of v where mask has its bits set, +0 in the others.
inline Lane4 KeepLanes(Lane4 v, Bits4 mask) {
    return zw::simd::FloatsOf(zw::simd::BitsOf(v) & mask);
}
// Every bit set in lane k exactly when Keep(k).
template <typename Keep>
inline Bits4 LaneMask(Keep keep) {
    const auto bits = [keep](int k) { return keep(k) ? 0xFFFFFFFFu : 0u; };
    return zw::simd::SetU32x4(bits(0), bits(1), bits(2), bits(3));
}

// v with every lane but lane K set to +0.
template <int K>
inline Lane4 OnlyLane(Lane4 v) {
    return KeepLanes(v, LaneMask([](int k) { return k == K; }));
}

// Calls f(std::integral_constant<int, i>) for i = 0 .. N-1, unrolled: the
// loops over the filter's rows and blocks are short and their bodies small.
template <typename F, int... I>
inline void UnrollEach(F&& f, std::integer_sequence<int, I...>) {
    (f(std::integral_constant<int, I>{}), ...);
}
template <int N, typename F>
inline void Unroll(F&& f) {
    UnrollEach(f, std::make_integer_sequence<int, N>{});
}

// One prediction step in place: mean := F mean, P := (F P) F^T + diag(noise).
//
// F mean is (+0 + m(i)) + m(i + 4) for the box values and +0 + m(i) for the
// velocities. Row i of F P is (+0 + P(i)) + P(i + 4) for i < 4 and +0 + P(i)
// below; its elements are sums from +0, so never -0, which makes the +0 that
// starts each element of the second product and the +0 that the noise matrix
// adds off its diagonal exact no-ops. Element (i, j) of the result is then
// FP(i, j) + FP(i, j + 4) for j < 4 and FP(i, j) for j >= 4, plus noise(i) on
// the diagonal.
inline bool PredictByModel(float* m, float* P, const float* noise) {
    const Lane4 zero = Splat4(0.0f);
    const Lane4 box = Load4(m);
    const Lane4 velocity = Load4(m + 4);
    const Lane4 newBox = (zero + box) + velocity;
    const Lane4 newVelocity = zero + velocity;
    // A sum is finite only when its terms are: newBox covers the whole mean,
    // the left halves below all of F P and with it all of P. (Their total
    // can overflow for finite values near the float limit; the full
    // products then run, which is merely slower.)
    Lane4 total = newBox;
    Lane4 left[kModelState];   // columns 0..3 of the result
    Lane4 right[kModelState];  // columns 4..7, the right half of F P
    Unroll<kModelState>([&](auto row) {
        constexpr int i = decltype(row)::value;
        // The left half of F P needs no +0 in front: it is only ever added
        // to the right half, which is never -0.
        Lane4 lo = Load4(P + i * kModelState);
        Lane4 hi = zero + Load4(P + i * kModelState + 4);
        if constexpr (i < kModelMeasure) {
            lo = lo + Load4(P + (i + kModelMeasure) * kModelState);
            hi = hi + Load4(P + (i + kModelMeasure) * kModelState + 4);
        }
        left[i] = lo + hi;
        right[i] = hi;
        total = total + left[i];
    });
    if (!ProbeFinite(AddFiniteProbe(zero, total))) return false;
    Store4(m, newBox);
    Store4(m + 4, newVelocity);
    // The noise joins the diagonal; the other lanes add +0 to values that
    // are never -0.
    const Lane4 noiseBox = Load4(noise);
    const Lane4 noiseVelocity = Load4(noise + 4);
    Unroll<kModelState>([&](auto row) {
        constexpr int i = decltype(row)::value;
        if constexpr (i < kModelMeasure) {
            left[i] = left[i] + OnlyLane<i>(noiseBox);
        } else {
            right[i] = right[i] + OnlyLane<i - kModelMeasure>(noiseVelocity);
        }
        Store4(P + i * kModelState, left[i]);
        Store4(P + i * kModelState + 4, right[i]);
    });
    return true;
}

// pm = H mean (4), S = (H P) H^T + diag(noise) (4x4): +0 + m(i) and
// +0 + P(i, j), plus noise(i) on the diagonal. Every element of the mean and
// of P meets a zero of H, so all must be finite.
inline bool ProjectByModel(const float* m, const float* P, const float* noise, float* pm, float* S) {
    const Lane4 zero = Splat4(0.0f);
    Lane4 probe = AddFiniteProbe(zero, Load4(m));
    probe = AddFiniteProbe(probe, Load4(m + 4));
    Unroll<kModelState * 2>([&](auto part) { probe = AddFiniteProbe(probe, Load4(P + 4 * decltype(part)::value)); });
    if (!ProbeFinite(probe)) return false;
    Store4(pm, zero + Load4(m));
    Unroll<kModelMeasure>([&](auto row) {
        constexpr int i = decltype(row)::value;
        Lane4 r = zero + Load4(P + i * kModelState);
        r[i] = r[i] + noise[i];
        Store4(S + i * kModelMeasure, r);
    });
    return true;
}

// Whether the covariance holds +-0 everywhere except at (i, j) with
// i % 4 == j % 4, the pattern that initiation, prediction and correction
// keep: each box value coupled only with its own velocity.
inline bool CovarianceInPattern(const float* P) {
    Bits4 seen = zw::simd::SetU32x4(0, 0, 0, 0);
    Unroll<kModelMeasure>([&](auto block) {
        constexpr int k = decltype(block)::value;
        const float* top = P + k * kModelState;
        const float* bottom = P + (k + kModelMeasure) * kModelState;
        const Bits4 rows = (LoadBits4(top) | LoadBits4(top + 4)) | (LoadBits4(bottom) | LoadBits4(bottom + 4));
        // The lanes other than lane k, without the sign bit.
        const Bits4 outside = LaneMask([](int lane) { return lane != k; }) &
                              zw::simd::SetU32x4(0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu);
        seen = seen | (rows & outside);
    });
    return zw::simd::AllZero(seen);
}

// ---- The covariance pattern, block by block
//
// Lane k of each vector below holds one element of block k, the 2x2 block
// (k, k), (k, k + 4), (k + 4, k), (k + 4, k + 4) of P: the four blocks are
// independent under both steps, so one vector operation advances all four.
struct PatternBlocks {
    Lane4 boxVar;  // (k, k)
    Lane4 boxVel;  // (k, k + 4)
    Lane4 velBox;  // (k + 4, k)
    Lane4 velVar;  // (k + 4, k + 4)
};

// Where lane 0 of each vector sits in P; lane k is kBlockStep further on per
// k, from (k, k) to (k + 1, k + 1).
constexpr int kBlockStep = kModelState + 1;
constexpr int kBoxVarAt = 0;
constexpr int kBoxVelAt = kModelMeasure;
constexpr int kVelBoxAt = kModelMeasure * kModelState;
constexpr int kVelVarAt = kVelBoxAt + kModelMeasure;

// Reads the sixteen elements one by one: for a covariance that may hold -0
// outside the pattern.
inline PatternBlocks GatherBlocks(const float* P) {
    auto lanes = [P](int at) {
        return zw::simd::SetF32x4(P[at], P[at + kBlockStep], P[at + 2 * kBlockStep], P[at + 3 * kBlockStep]);
    };
    return {lanes(kBoxVarAt), lanes(kBoxVelAt), lanes(kVelBoxAt), lanes(kVelVarAt)};
}

// For a covariance known to hold +0, all bits clear, outside the pattern,
// the blocks are read and written in 8-byte pieces, never lane by lane: for
// blocks 0 and 2 the element after each pattern element lies outside the
// pattern, for blocks 1 and 3 the element before it, so each vector is the
// bitwise or of two vectors of two 8-byte halves, (block 0, +0, block 2, +0)
// and (+0, block 1, +0, block 3).
template <int At>
inline void LoadBlockHalves(const float* P, Lane4& even, Lane4& odd) {
    even = zw::simd::LoadF32Halves(P + At, P + At + 2 * kBlockStep);
    odd = zw::simd::LoadF32Halves(P + At + kBlockStep - 1, P + At + 3 * kBlockStep - 1);
}
// The halves back, +0 beside each element as it was.
template <int At>
inline void StoreBlockHalves(float* P, Lane4 even, Lane4 odd) {
    zw::simd::StoreF32Halves(P + At, P + At + 2 * kBlockStep, even);
    zw::simd::StoreF32Halves(P + At + kBlockStep - 1, P + At + 3 * kBlockStep - 1, odd);
}
template <int At>
inline Lane4 LoadBlockLanes(const float* P) {
    Lane4 even;
    Lane4 odd;
    LoadBlockHalves<At>(P, even, odd);
    return zw::simd::FloatsOf(zw::simd::BitsOf(even) | zw::simd::BitsOf(odd));
}
inline PatternBlocks LoadBlocks(const float* P) {
    return {LoadBlockLanes<kBoxVarAt>(P), LoadBlockLanes<kBoxVelAt>(P), LoadBlockLanes<kVelBoxAt>(P),
            LoadBlockLanes<kVelVarAt>(P)};
}

// Writes the sixteen elements and nothing else.
template <int At>
inline void StoreBlockLanes(float* P, Lane4 v) {
    Unroll<kModelMeasure>([&](auto lane) {
        constexpr int k = decltype(lane)::value;
        P[At + k * kBlockStep] = v[k];
    });
}
// The same for a covariance holding +0 outside the pattern, which the
// halves write back: the even lanes of v with +0 beside them, the odd ones
// likewise.
template <int At>
inline void StoreBlockLanesBesidePlusZero(float* P, Lane4 v) {
    StoreBlockHalves<At>(P, KeepLanes(v, LaneMask([](int k) { return k % 2 == 0; })),
                         KeepLanes(v, LaneMask([](int k) { return k % 2 == 1; })));
}
template <bool PlusZeroOutside>
inline void StoreBlocks(float* P, const PatternBlocks& b) {
    if constexpr (PlusZeroOutside) {
        StoreBlockLanesBesidePlusZero<kBoxVarAt>(P, b.boxVar);
        StoreBlockLanesBesidePlusZero<kBoxVelAt>(P, b.boxVel);
        StoreBlockLanesBesidePlusZero<kVelBoxAt>(P, b.velBox);
        StoreBlockLanesBesidePlusZero<kVelVarAt>(P, b.velVar);
    } else {
        StoreBlockLanes<kBoxVarAt>(P, b.boxVar);
        StoreBlockLanes<kBoxVelAt>(P, b.boxVel);
        StoreBlockLanes<kVelBoxAt>(P, b.velBox);
        StoreBlockLanes<kVelVarAt>(P, b.velVar);
    }
}

// (h w)^2 in lanes 0, 1 and 3 and lane2 in lane 2, with h read at height:
// the noise diagonals of the filter, which scale with the box height but
// for the aspect ratio's value in lane 2.
inline Lane4 HeightScaledSquares(const float* height, float weight, float lane2) {
    const float scaled = *height * weight;
    const float square = scaled * scaled;
    return zw::simd::SetF32x4(square, square, lane2, square);
}

// The filter's update in place, for a covariance in the pattern above:
// S = (H P) H^T + diag(noise) is diagonal with +0 off its diagonal, and the
// LU inversion of such a matrix (InvertLu) yields exactly 1 / S(k, k) on its
// diagonal and +0 elsewhere as long as S(k, k) and 1 / S(k, k) are finite and
// not 0. Each element of the gain, of y K^T and of (K S) K^T is then one
// product after +0, and P - (K S) K^T subtracts +0 outside the pattern,
// which leaves those elements as they are. PlusZeroOutside: the covariance
// holds +0 outside the pattern, not -0 (LoadBlocks may then be used).
template <bool PlusZeroOutside>
inline bool UpdatePatternBlocks(float* m, float* P, const float* z, Lane4 noise);

inline bool UpdateByModel(float* m, float* P, const float* z, const float* noise) {
    return CovarianceInPattern(P) && UpdatePatternBlocks<false>(m, P, z, Load4(noise));
}

// The noise comes as a vector: built in registers, it needs no trip through
// memory.
//
// Some of the +0 additions of the products are left out where they cannot
// change a result: S(k, k) is P(k, k) + noise(k) (the +0 in front would
// only turn a -0 into +0, and noise(k), a square, is never -0, so the sum
// is the same), and the gain and K S enter only products that are added to
// +0 before they are used, where the sign of a zero factor no longer shows.
//
// UpdateBlocks is the arithmetic on the blocks, apart from where they are
// kept: it gives the new box values, velocities and blocks, and whether
// they may be stored.
__attribute__((always_inline)) inline bool UpdateBlocks(const PatternBlocks& b, Lane4 box, Lane4 velocity,
                                                        Lane4 measurement, Lane4 noise, Lane4& newBox,
                                                        Lane4& newVelocity, PatternBlocks& r) {
    const Lane4 zero = Splat4(0.0f);
    const Lane4 s = b.boxVar + noise;       // S(k, k)
    const Lane4 sInv = Splat4(1.0f) / s;    // S^-1(k, k)
    const Lane4 gainBox = sInv * b.boxVar;  // K(k, k), but for the sign of a zero
    const Lane4 gainVel = sInv * b.velBox;  // K(k + 4, k), the same
    const Lane4 innovation = measurement - (zero + box);
    newBox = box + (zero + innovation * gainBox);
    newVelocity = velocity + (zero + innovation * gainVel);
    const Lane4 ksBox = gainBox * s;  // (K S)(k, k), the same
    const Lane4 ksVel = gainVel * s;  // (K S)(k + 4, k), the same
    r.boxVar = b.boxVar - (zero + ksBox * gainBox);
    r.boxVel = b.boxVel - (zero + ksBox * gainVel);
    r.velBox = b.velBox - (zero + ksVel * gainBox);
    r.velVar = b.velVar - (zero + ksVel * gainVel);

    // A finite result needs finite factors: these cover the state, the
    // innovation, the gain, K S and with them S and its inverse.
    return AllFinite(newBox, newVelocity, r.boxVar, r.boxVel, r.velBox, r.velVar);
}

template <bool PlusZeroOutside>
__attribute__((always_inline)) inline bool UpdatePatternBlocks(float* m, float* P, const float* z, Lane4 noise) {
    const PatternBlocks b = PlusZeroOutside ? LoadBlocks(P) : GatherBlocks(P);
    Lane4 newBox;
    Lane4 newVelocity;
    PatternBlocks r;
    if (!UpdateBlocks(b, Load4(m), Load4(m + kModelMeasure), Load4(z), noise, newBox, newVelocity, r)) return false;
    Store4(m, newBox);
    Store4(m + kModelMeasure, newVelocity);
    StoreBlocks<PlusZeroOutside>(P, r);
    return true;
}

// (F P) F^T + diag(noise) on blocks side by side, for PredictInPattern.
// Lane k of each sum is the element PredictByModel forms at that place,
// from the same operands in the same order. A lane that holds +0 in every
// operand, noise included, gives +0 in every result.
inline PatternBlocks PredictBlocks(const PatternBlocks& b, Lane4 noiseBox, Lane4 noiseVelocity) {
    const Lane4 zero = Splat4(0.0f);
    const Lane4 boxLeft = b.boxVar + b.velBox;  // F P (k, k)
    const Lane4 velRight = zero + b.velVar;     // F P (k + 4, k + 4)
    // F P (k, k + 4), also the result there: (+0 + P(k, k + 4)) + P(k + 4,
    // k + 4), where the left term is never -0, so that adding velRight
    // instead of P(k + 4, k + 4) gives the same sum.
    const Lane4 boxRight = (zero + b.boxVel) + velRight;
    // velBox is F P (k + 4, k); outside the pattern F P is +0.
    PatternBlocks r;
    r.boxVar = (boxLeft + boxRight) + noiseBox;
    r.boxVel = boxRight;
    r.velBox = b.velBox + velRight;
    r.velVar = velRight + noiseVelocity;
    return r;
}

// The process noise of PredictNoise by its parts: the position and velocity
// weights, which the height scales, and the fixed squared deviations of the
// aspect ratio and of its velocity.
struct PredictNoiseModel {
    float positionWeight;
    float velocityWeight;
    float aspectSquare;
    float aspectVelocitySquare;
};

// PredictByModel for a covariance known to hold +0 outside the pattern, on
// the four blocks side by side (PredictBlocks); outside the pattern it
// would form +0 from +0 operands, which the elements hold already. As
// there, the mean and F P must be finite (a zero of F meets each of them);
// a sum is finite only when its terms are, so the new box values and the
// new covariance cover both.
//
// The blocks stay in the two halves they are read in, (block 0, +0, block
// 2, +0) and (+0, block 1, +0, block 3) (see LoadBlockHalves), the noise is
// built the same way, and each half goes back with two 8-byte stores: twice
// the arithmetic, but no or, no mask and no shuffle per element.
__attribute__((always_inline)) inline bool PredictInPattern(float* m, float* P, const PredictNoiseModel& model) {
    const Lane4 zero = Splat4(0.0f);
    const Lane4 box = Load4(m);
    const Lane4 velocity = Load4(m + kModelMeasure);
    const Lane4 newBox = (zero + box) + velocity;
    const float position = m[3] * model.positionWeight;
    const float speed = m[3] * model.velocityWeight;
    const float positionSquare = position * position;
    const float speedSquare = speed * speed;
    const Lane4 boxNoiseEven = zw::simd::SetF32x4(positionSquare, 0.0f, model.aspectSquare, 0.0f);
    const Lane4 velNoiseEven = zw::simd::SetF32x4(speedSquare, 0.0f, model.aspectVelocitySquare, 0.0f);
    const Lane4 boxNoiseOdd = zw::simd::SetF32x4(0.0f, positionSquare, 0.0f, positionSquare);
    const Lane4 velNoiseOdd = zw::simd::SetF32x4(0.0f, speedSquare, 0.0f, speedSquare);
    PatternBlocks even;
    PatternBlocks odd;
    LoadBlockHalves<kBoxVarAt>(P, even.boxVar, odd.boxVar);
    LoadBlockHalves<kBoxVelAt>(P, even.boxVel, odd.boxVel);
    LoadBlockHalves<kVelBoxAt>(P, even.velBox, odd.velBox);
    LoadBlockHalves<kVelVarAt>(P, even.velVar, odd.velVar);
    const PatternBlocks re = PredictBlocks(even, boxNoiseEven, velNoiseEven);
    const PatternBlocks ro = PredictBlocks(odd, boxNoiseOdd, velNoiseOdd);
    const Lane4 total = ((newBox + re.boxVar) + (ro.boxVar + re.velBox)) + ro.velBox;
    if (!ProbeFinite(total - total)) return false;
    StoreBlockHalves<kBoxVarAt>(P, re.boxVar, ro.boxVar);
    StoreBlockHalves<kBoxVelAt>(P, re.boxVel, ro.boxVel);
    StoreBlockHalves<kVelBoxAt>(P, re.velBox, ro.velBox);
    StoreBlockHalves<kVelVarAt>(P, re.velVar, ro.velVar);
    Store4(m, newBox);
    Store4(m + kModelMeasure, zero + velocity);
    return true;
}

// ---- The pattern's sixteen values packed
//
// A state known to hold +0 outside the pattern needs only the sixteen
// values inside it. Packed, they are the four vectors of PatternBlocks one
// after another, 16 floats from kPackedBoxVar on: whole-vector loads and
// stores on every form, no halves, no or, no mask.
constexpr int kPackedBoxVar = 0;
constexpr int kPackedBoxVel = 4;
constexpr int kPackedVelBox = 8;
constexpr int kPackedVelVar = 12;
constexpr int kPackedFloats = 16;

inline PatternBlocks LoadPacked(const float* packed) {
    return {Load4(packed + kPackedBoxVar), Load4(packed + kPackedBoxVel), Load4(packed + kPackedVelBox),
            Load4(packed + kPackedVelVar)};
}
inline void StorePacked(float* packed, const PatternBlocks& b) {
    Store4(packed + kPackedBoxVar, b.boxVar);
    Store4(packed + kPackedBoxVel, b.boxVel);
    Store4(packed + kPackedVelBox, b.velBox);
    Store4(packed + kPackedVelVar, b.velVar);
}

// The 8x8 row-major covariance of packed values: +0 outside the pattern.
// P must not overlap packed.
inline void UnpackCovariance(const float* __restrict packed, float* __restrict P) {
    for (int k = 0; k < kModelState * kModelState; ++k) P[k] = 0.0f;
    for (int k = 0; k < kModelMeasure; ++k) {
        P[kBoxVarAt + k * kBlockStep] = packed[kPackedBoxVar + k];
        P[kBoxVelAt + k * kBlockStep] = packed[kPackedBoxVel + k];
        P[kVelBoxAt + k * kBlockStep] = packed[kPackedVelBox + k];
        P[kVelVarAt + k * kBlockStep] = packed[kPackedVelVar + k];
    }
}

// PredictInPattern on packed values. The halves there run the arithmetic
// of each block lane in one of two vectors and +0 in the other, whose
// lanes stay +0; here each lane runs once, the same operations on the same
// operands. The finiteness total takes the same values lane by lane but
// for the +0 terms, which change the sign of a zero at most.
__attribute__((always_inline)) inline bool PredictPacked(float* m, float* packed, const PredictNoiseModel& model) {
    const Lane4 zero = Splat4(0.0f);
    const Lane4 box = Load4(m);
    const Lane4 velocity = Load4(m + kModelMeasure);
    const Lane4 newBox = (zero + box) + velocity;
    const float position = m[3] * model.positionWeight;
    const float speed = m[3] * model.velocityWeight;
    const float positionSquare = position * position;
    const float speedSquare = speed * speed;
    const Lane4 boxNoise = zw::simd::SetF32x4(positionSquare, positionSquare, model.aspectSquare, positionSquare);
    const Lane4 velNoise = zw::simd::SetF32x4(speedSquare, speedSquare, model.aspectVelocitySquare, speedSquare);
    const PatternBlocks r = PredictBlocks(LoadPacked(packed), boxNoise, velNoise);
    const Lane4 total = (newBox + r.boxVar) + r.velBox;
    if (!ProbeFinite(total - total)) return false;
    StorePacked(packed, r);
    Store4(m, newBox);
    Store4(m + kModelMeasure, zero + velocity);
    return true;
}

// UpdatePatternBlocks<true> on packed values, the measurement as a vector.
__attribute__((always_inline)) inline bool UpdatePacked(float* m, float* packed, Lane4 measurement, Lane4 noise) {
    Lane4 newBox;
    Lane4 newVelocity;
    PatternBlocks r;
    if (!UpdateBlocks(LoadPacked(packed), Load4(m), Load4(m + kModelMeasure), measurement, noise, newBox, newVelocity,
                      r)) {
        return false;
    }
    Store4(m, newBox);
    Store4(m + kModelMeasure, newVelocity);
    StorePacked(packed, r);
    return true;
}

}  // namespace kernels
}  // namespace ZWCF
