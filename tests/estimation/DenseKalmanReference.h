// The filter's steps as full dense products on raw arrays, exactly as the
// library computed them before it used the model's structure: every product
// term is formed and summed from +0 in increasing index, the 4x4 inverse is
// the LU inversion without pivoting. The fast paths must give these bits,
// NaN signs included; the reference lives here, apart from the library, so
// that a change there cannot change it too.
#pragma once

#include <cstring>

namespace zwtest {
namespace dense {

constexpr int kState = 8;
constexpr int kMeasure = 4;
constexpr float kWeightPosition = 1.0f / 20.0f;
constexpr float kWeightVelocity = 1.0f / 160.0f;

typedef float Lane4 __attribute__((vector_size(16)));

inline Lane4 Load4(const float* p) {
    Lane4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store4(float* p, Lane4 v) { std::memcpy(p, &v, sizeof v); }
inline Lane4 Splat4(float x) { return Lane4{x, x, x, x}; }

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

template <int Inner, int M>
inline void MulFourRowsVec(const float* a, const float* b, float* r) {
    const Lane4 zero = Splat4(0.0f);
    Lane4 s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    Lane4 t0 = zero, t1 = zero, t2 = zero, t3 = zero;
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

template <int N, int Inner, int M>
inline void MulFixed(const float* a, const float* b, float* r) {
    if constexpr ((M == 4 || M == 8) && N % 4 == 0) {
        for (int i = 0; i < N; i += 4) MulFourRowsVec<Inner, M>(a + i * Inner, b, r + i * M);
    } else {
        for (int i = 0; i < N; ++i) MulOneRow<Inner, M>(a + i * Inner, b, r + i * M);
    }
}

inline void Transpose(const float* a, float* r, int rows, int cols) {
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) r[j * rows + i] = a[i * cols + j];
    }
}

inline void Add(const float* __restrict a, const float* __restrict b, float* __restrict r, int count) {
    for (int k = 0; k < count; ++k) r[k] = a[k] + b[k];
}
inline void Sub(const float* __restrict a, const float* __restrict b, float* __restrict r, int count) {
    for (int k = 0; k < count; ++k) r[k] = a[k] - b[k];
}

inline void InvertLu4(const float* a, float* r) {
    constexpr int n = 4;
    constexpr int cells = n * n;
    float work[(4 * n + 2) * n];
    float* L = work;
    float* U = L + cells;
    float* Linv = U + cells;
    float* Uinv = Linv + cells;
    float* negRecipL = Uinv + cells;
    float* negRecipU = negRecipL + n;
    for (float& w : work) w = 0.0f;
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
inline void AddDiagonal(const float* __restrict a, const float* squares, float* __restrict out) {
    for (int k = 0; k < N * N; ++k) out[k] = a[k] + 0.0f;
    for (int i = 0; i < N; ++i) out[i * N + i] = a[i * N + i] + squares[i];
}

// F (8x8): identity with F(i, i+4) = 1; H (4x8): identity on the box values.
struct Model {
    float F[kState * kState] = {};
    float H[kMeasure * kState] = {};
    Model() {
        for (int i = 0; i < kState; ++i) F[i * kState + i] = 1.0f;
        for (int i = 0; i < kMeasure; ++i) F[i * kState + kMeasure + i] = 1.0f;
        for (int i = 0; i < kMeasure; ++i) H[i * kState + i] = 1.0f;
    }
};

inline const Model& TheModel() {
    static const Model model;
    return model;
}

// mean (8) and P (8x8) in place.
inline void Predict(float* m, float* P) {
    const float h = m[3];
    const float position = kWeightPosition * h;
    const float velocity = kWeightVelocity * h;
    const float deviations[kState] = {position, position, 0.01f, position, velocity, velocity, 0.00001f, velocity};
    float noise[kState];
    for (int k = 0; k < kState; ++k) noise[k] = deviations[k] * deviations[k];
    const float* F = TheModel().F;

    float predicted[kState];
    MulFixed<kState, kState, 1>(F, m, predicted);
    for (int k = 0; k < kState; ++k) m[k] = predicted[k];

    float FP[64];
    float Ft[64];
    float FPFt[64];
    MulFixed<kState, kState, kState>(F, P, FP);
    Transpose(F, Ft, kState, kState);
    MulFixed<kState, kState, kState>(FP, Ft, FPFt);
    AddDiagonal<kState>(FPFt, noise, P);
}

inline void Project(const float* m, const float* P, float* pm, float* S) {
    const float position = kWeightPosition * m[3];
    const float deviations[kMeasure] = {position, position, 0.1f, position};
    float noise[kMeasure];
    for (int k = 0; k < kMeasure; ++k) noise[k] = deviations[k] * deviations[k];
    const float* H = TheModel().H;
    MulFixed<kMeasure, kState, 1>(H, m, pm);
    float HP[32];
    float Ht[32];
    float HPHt[16];
    MulFixed<kMeasure, kState, kState>(H, P, HP);
    Transpose(H, Ht, kMeasure, kState);
    MulFixed<kMeasure, kState, kMeasure>(HP, Ht, HPHt);
    AddDiagonal<kMeasure>(HPHt, noise, S);
}

inline void Update(const float* m, const float* P, const float* z, float* newMean, float* newCovariance) {
    const float* H = TheModel().H;
    float pm[kMeasure];
    float S[16];
    Project(m, P, pm, S);
    float Sinv[16];
    InvertLu4(S, Sinv);

    float Ht[32];
    float PHt[32];
    float PHtT[32];
    float X[32];
    float K[32];
    Transpose(H, Ht, kMeasure, kState);
    MulFixed<kState, kState, kMeasure>(P, Ht, PHt);
    Transpose(PHt, PHtT, kState, kMeasure);
    MulFixed<kMeasure, kMeasure, kState>(Sinv, PHtT, X);
    Transpose(X, K, kMeasure, kState);

    float innovation[kMeasure];
    Sub(z, pm, innovation, kMeasure);
    float correction[kState];
    MulFixed<1, kMeasure, kState>(innovation, X, correction);
    Add(m, correction, newMean, kState);

    float KS[32];
    float KSKt[64];
    MulFixed<kState, kMeasure, kMeasure>(K, S, KS);
    MulFixed<kState, kMeasure, kState>(KS, X, KSKt);
    Sub(P, KSKt, newCovariance, 64);
}

}  // namespace dense
}  // namespace zwtest
