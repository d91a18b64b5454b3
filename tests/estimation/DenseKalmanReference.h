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

// Computes one prediction or measurement update of an eight-value state, with matrices stored row
// by row in plain float arrays. Predict works in place; Update first calls Project for the
// expected measurement and its covariance, inverts that covariance and writes a new mean and
// covariance. The products run through MulFixed, which picks a four-row vector kernel or a plain
// row loop by shape, both adding terms in the same order. Since results are meant to match bit for
// bit, the order of operations and the places where values are rounded are part of the contract.
constexpr int kState = 8;
constexpr int kMeasure = 4;
constexpr float kWeightPosition = 1.0f / 20.0f;
constexpr float kWeightVelocity = 1.0f / 160.0f;

typedef float Lane4 __attribute__((vector_size(16)));

inline Lane4 Load4(const float* p) {
    // Copied with memcpy, so p needs no 16-byte alignment.
    Lane4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store4(float* p, Lane4 v) {
    std::memcpy(p, &v, sizeof v);
}
inline Lane4 Splat4(float x) {
    return Lane4{x, x, x, x};
}

inline void Mul(const float* __restrict a, const float* __restrict b, float* __restrict r, int n, int inner, int m) {
    for (int i = 0; i < n; ++i) {
        float* ri = r + i * m;
        for (int j = 0; j < m; ++j) ri[j] = 0.0f;
        const float* ai = a + i * inner;
        for (int k = 0; k < inner; ++k) {
            const float aik = ai[k];
            const float* bk = b + k * m;
            for (int j = 0; j < m; ++j) {
                // Product and sum are separate steps with a rounding each; a fused multiply-add
                // would round once and could change the last bit. The result must not overlap
                // either input.
                const float product = aik * bk[j];
                ri[j] = ri[j] + product;
            }
        }
    }
}

// sums[i] += a[i] * lane for four rows' a[i]: one rounding per product and
// one per sum.
inline void AddProducts4(const Lane4 (&a)[4], Lane4 lane, Lane4 (&sums)[4]) {
    for (int i = 0; i < 4; ++i) {
        const Lane4 product = a[i] * lane;
        sums[i] = sums[i] + product;
    }
}

// Handles four rows of a at once: s gathers result columns 0 to 3 and t, used only when M is 8,
// columns 4 to 7. Each lane still adds its terms from k = 0 upwards, as the scalar loop does.
template <int Inner, int M>
inline void MulFourRowsVec(const float* a, const float* b, float* r) {
    const Lane4 zero = Splat4(0.0f);
    Lane4 s[4] = {zero, zero, zero, zero};
    Lane4 t[4] = {zero, zero, zero, zero};
    for (int k = 0; k < Inner; ++k) {
        const Lane4 ak[4] = {Splat4(a[k]), Splat4(a[Inner + k]), Splat4(a[2 * Inner + k]), Splat4(a[3 * Inner + k])};
        AddProducts4(ak, Load4(b + k * M), s);
        if constexpr (M == 8) AddProducts4(ak, Load4(b + k * M + 4), t);
    }
    for (int i = 0; i < 4; ++i) {
        Store4(r + i * M, s[i]);
        if constexpr (M == 8) Store4(r + i * M + 4, t[i]);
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
    // An 8x8 by 8x4 product runs as two blocks of four rows. A matrix times a vector (M = 1) or a
    // single row (N = 1) takes the scalar path. Blocks are stored as they finish, so r must not
    // overlap a or b.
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

// Factors a into L times U, inverts both triangles and multiplies them as Uinv * Linv. Rows are
// never swapped, so a zero on U's diagonal leads to infinities or NaNs instead of an error.
inline void InvertLu4(const float* a, float* r) {
    constexpr int n = 4;
    constexpr int cells = n * n;
    // Four 4x4 matrices and two vectors of four: (4 * 4 + 2) * 4 = 72 floats.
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
            // The product is rounded to float before it is widened, and only the sum runs in
            // double. Widening the factors first would give other bits.
            for (int k = 0; k < i; ++k) s += static_cast<double>(L[i * n + k] * U[k * n + j]);
            U[i * n + j] = static_cast<float>(static_cast<double>(a[i * n + j]) - s);
        }
        // Starts at j = i and so replaces the 1 on L's diagonal with a computed quotient. As U's
        // entry was rounded to float, that quotient can differ slightly from 1, which is why later
        // steps divide by it. Row i of U must be done first.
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
        // Goes down the column, because each entry needs those above it; the loop for Uinv goes up
        // for the same reason.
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
    // Adding 0.0f is not idle: it turns -0 into +0, as adding a full matrix with zeros off its
    // diagonal would. The diagonal is then written again from a, so nothing is added twice.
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

// out (R x R) = A P A^T + diag(noise) for A (R x 8) and P (8 x 8); out may be P.
template <int R>
inline void MapCovariance(const float* A, const float* P, const float* noise, float* out) {
    float AP[R * kState];
    float At[kState * R];
    float APAt[R * R];
    // P is read only here, and out is written only in the last step, which is what lets both be
    // the same array.
    MulFixed<R, kState, kState>(A, P, AP);
    Transpose(A, At, R, kState);
    MulFixed<R, kState, R>(AP, At, APAt);
    AddDiagonal<R>(APAt, noise, out);
}

// mean (8) and P (8x8) in place.
inline void Predict(float* m, float* P) {
    // Read before the mean is overwritten, so the noise depends on the old value. With h = 160 the
    // position deviation is about 8 and the velocity deviation about 1, giving variances near 64
    // and 1.
    const float h = m[3];
    const float position = kWeightPosition * h;
    const float velocity = kWeightVelocity * h;
    const float deviations[kState] = {position, position, 0.01f, position, velocity, velocity, 0.00001f, velocity};
    float noise[kState];
    for (int k = 0; k < kState; ++k) noise[k] = deviations[k] * deviations[k];
    const float* F = TheModel().F;

    // A separate array, because the product still reads m while it writes its result.
    float predicted[kState];
    MulFixed<kState, kState, 1>(F, m, predicted);
    for (int k = 0; k < kState; ++k) m[k] = predicted[k];

    MapCovariance<kState>(F, P, noise, P);
}

inline void Project(const float* m, const float* P, float* pm, float* S) {
    const float position = kWeightPosition * m[3];
    const float deviations[kMeasure] = {position, position, 0.1f, position};
    float noise[kMeasure];
    for (int k = 0; k < kMeasure; ++k) noise[k] = deviations[k] * deviations[k];
    const float* H = TheModel().H;
    MulFixed<kMeasure, kState, 1>(H, m, pm);
    MapCovariance<kMeasure>(H, P, noise, S);
}

// The gain is P * H^T * S^-1. Unlike in Predict, newMean must not overlap m, nor newCovariance
// overlap P, since Add and Sub promise the compiler separate arrays.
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
    // X is S^-1 * (P * H^T)^T, which stands for the gain's transpose because S is symmetric apart
    // from rounding. It is used directly below wherever K^T is needed.
    MulFixed<kMeasure, kMeasure, kState>(Sinv, PHtT, X);
    Transpose(X, K, kMeasure, kState);

    float innovation[kMeasure];
    Sub(z, pm, innovation, kMeasure);
    float correction[kState];
    // The innovation is taken as a row: 1x4 times the 4x8 X gives the eight corrections without
    // transposing.
    MulFixed<1, kMeasure, kState>(innovation, X, correction);
    Add(m, correction, newMean, kState);

    float KS[32];
    float KSKt[64];
    MulFixed<kState, kMeasure, kMeasure>(K, S, KS);
    MulFixed<kState, kMeasure, kState>(KS, X, KSKt);
    // The covariance shrinks by K * S * K^T, with S already holding the measurement noise that
    // Project added.
    Sub(P, KSKt, newCovariance, 64);
}

}  // namespace dense
}  // namespace zwtest
