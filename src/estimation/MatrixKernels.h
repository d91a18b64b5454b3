// Raw row-major kernels behind the matrix arithmetic and the Kalman filter.
// Each element of a product is summed from +0 in increasing k, multiply then
// add, with every term (zero terms included, so infinities, NaNs and signed
// zeros come out as in the plain triple loop). The loops run i, k, j so that
// the independent sums of one row advance side by side and vectorise; the
// order of the additions inside each sum is the same as in i, j, k.
#pragma once

#include <cstring>
#include <type_traits>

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

// Four floats with lane-wise IEEE arithmetic (SSE on x86-64, NEON on ARM64):
// each lane computes exactly what the scalar code computes.
typedef float Lane4 __attribute__((vector_size(16)));

inline Lane4 Load4(const float* p) {
    Lane4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store4(float* p, Lane4 v) { std::memcpy(p, &v, sizeof v); }
inline Lane4 Splat4(float x) { return Lane4{x, x, x, x}; }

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
constexpr int InvertWorkFloats(int n) { return (4 * n + 2) * n; }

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

}  // namespace kernels
}  // namespace ZWCF
