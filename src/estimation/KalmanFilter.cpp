// Constant-velocity Kalman filter over an xyah box. Position, height and
// velocity noise scale with the box height; the aspect-ratio noise is fixed.
//
// Every step is a composition of matrix products, transposes, sums and
// differences, written out with the matrix operations in the general path at
// the end of this file. For the shapes the tracker uses (mean 1x8, covariance
// 8x8, measurement 1x4) the same composition runs on fixed-size arrays with
// kernels that sum in the order of the matrix operations, so every element
// comes from the same float operations and the results are the same bits;
// the noise covariances are built directly as the diagonal of the squared
// deviations. Any other shape takes the general path, with the matrix
// operations' reactions to misuse.
#include "estimation/KalmanFilter.h"

#include <cstring>

#include "estimation/MatrixKernels.h"

namespace ZWCF {

namespace {

constexpr int kStateDim = 8;
constexpr int kMeasureDim = 4;
constexpr int kStateCells = kStateDim * kStateDim;
constexpr int kMeasureCells = kMeasureDim * kMeasureDim;
constexpr int kModelCells = kMeasureDim * kStateDim;

// Covariance with the squared deviations on its diagonal.
CMatrix DiagonalCovariance(const CMatrix& deviations) { return diagonal(square(deviations)); }

CMatrix RowOf(const float* values, int n) {
    CMatrix row(1, n, 0.0f);
    float* dst = row.MutableData();
    if (dst != nullptr) {
        for (int k = 0; k < n; ++k) dst[k] = values[k];
    }
    return row;
}

bool HasShape(const CMatrix& m, int rows, int cols) {
    return !m.null() && m.GetRow() == rows && m.GetCol() == cols;
}

// out = a + diag(squares): the noise matrix is +0 off its diagonal, and
// those zeros are still added (x + 0 turns -0 into +0).
template <int N>
void AddDiagonal(const float* __restrict a, const float* squares, float* __restrict out) {
    for (int k = 0; k < N * N; ++k) out[k] = a[k] + 0.0f;
    for (int i = 0; i < N; ++i) out[i * N + i] = a[i * N + i] + squares[i];
}

template <int N>
void Squares(const float* deviations, float* out) {
    for (int k = 0; k < N; ++k) out[k] = deviations[k] * deviations[k];
}

}  // namespace

KalmanFilter::KalmanFilter()
    : stdWeightPosition(1.0f / 20.0f),
      stdWeightVelocity(1.0f / 160.0f),
      motionMat(kStateDim, kStateDim, 0.0f),
      updateMat(kMeasureDim, kStateDim, 0.0f) {
    // F: identity plus each box value's velocity; H: identity on the box values.
    // Every record builds a filter, so this avoids the checked element access.
    float* F = motionMat.MutableData();
    float* H = updateMat.MutableData();
    if (F == nullptr || H == nullptr) return;
    for (int i = 0; i < kStateDim; ++i) F[i * kStateDim + i] = 1.0f;
    for (int i = 0; i < kMeasureDim; ++i) F[i * kStateDim + kMeasureDim + i] = 1.0f;
    for (int i = 0; i < kMeasureDim; ++i) H[i * kStateDim + i] = 1.0f;
}

bool KalmanFilter::FixedShapes() const {
    return HasShape(motionMat, kStateDim, kStateDim) && HasShape(updateMat, kMeasureDim, kStateDim);
}

inline void KalmanFilter::PredictDeviations(float h, float* deviations) const {
    const float position = stdWeightPosition * h;
    const float velocity = stdWeightVelocity * h;
    deviations[0] = position;
    deviations[1] = position;
    deviations[2] = 0.01f;
    deviations[3] = position;
    deviations[4] = velocity;
    deviations[5] = velocity;
    deviations[6] = 0.00001f;
    deviations[7] = velocity;
}

inline void KalmanFilter::ProjectDeviations(float h, float* deviations) const {
    const float position = stdWeightPosition * h;
    deviations[0] = position;
    deviations[1] = position;
    deviations[2] = 0.1f;
    deviations[3] = position;
}

std::pair<CMatrix, CMatrix> KalmanFilter::Initiate(const CMatrix& measurement) const {
    CMatrix mean(1, kStateDim, 0.0f);
    float* m = mean.MutableData();
    for (int k = 0; k < kMeasureDim; ++k) m[k] = measurement.get(0, k);

    const float h = measurement.get(0, 3);
    const float position = (stdWeightPosition + stdWeightPosition) * h;
    const float velocity = (stdWeightVelocity * 10.0f) * h;
    const float deviations[kStateDim] = {position, position, 0.01f,    position,
                                         velocity, velocity, 0.00001f, velocity};
    CMatrix covariance(kStateDim, kStateDim, 0.0f);
    float* p = covariance.MutableData();
    for (int k = 0; k < kStateDim; ++k) p[k * kStateDim + k] = deviations[k] * deviations[k];
    return {std::move(mean), std::move(covariance)};
}

void KalmanFilter::Predict(CMatrix& mean, CMatrix& covariance) const {
    if (!FixedShapes() || !HasShape(mean, 1, kStateDim) || !HasShape(covariance, kStateDim, kStateDim)) {
        PredictGeneral(mean, covariance);
        return;
    }
    float deviations[kStateDim];
    PredictDeviations(mean.get(0, 3), deviations);
    float noise[kStateDim];
    Squares<kStateDim>(deviations, noise);

    const float* F = motionMat.Data();
    float* m = mean.MutableData();
    float* P = covariance.MutableData();

    // mean := (F mean^T)^T; a 1x8 row and an 8x1 column hold the same sequence.
    float predicted[kStateDim];
    kernels::MulFixed<kStateDim, kStateDim, 1>(F, m, predicted);
    for (int k = 0; k < kStateDim; ++k) m[k] = predicted[k];

    // P := (F P) F^T + Q
    float FP[kStateCells];
    float Ft[kStateCells];
    float FPFt[kStateCells];
    kernels::MulFixed<kStateDim, kStateDim, kStateDim>(F, P, FP);
    kernels::Transpose(F, Ft, kStateDim, kStateDim);
    kernels::MulFixed<kStateDim, kStateDim, kStateDim>(FP, Ft, FPFt);
    AddDiagonal<kStateDim>(FPFt, noise, P);
}

std::pair<CMatrix, CMatrix> KalmanFilter::Project(const CMatrix& mean, const CMatrix& covariance) const {
    if (!FixedShapes() || !HasShape(mean, 1, kStateDim) || !HasShape(covariance, kStateDim, kStateDim)) {
        return ProjectGeneral(mean, covariance);
    }
    CMatrix projectedMean(1, kMeasureDim, 0.0f);
    CMatrix projectedCov(kMeasureDim, kMeasureDim, 0.0f);
    ProjectFixed(mean.Data(), covariance.Data(), projectedMean.MutableData(), projectedCov.MutableData());
    return {std::move(projectedMean), std::move(projectedCov)};
}

void KalmanFilter::ProjectFixed(const float* m, const float* P, float* pm, float* S) const {
    float deviations[kMeasureDim];
    ProjectDeviations(m[3], deviations);
    float noise[kMeasureDim];
    Squares<kMeasureDim>(deviations, noise);

    const float* H = updateMat.Data();
    // pm = (H mean^T)^T; S = (H P) H^T + R
    kernels::MulFixed<kMeasureDim, kStateDim, 1>(H, m, pm);
    float HP[kModelCells];
    float Ht[kModelCells];
    float HPHt[kMeasureCells];
    kernels::MulFixed<kMeasureDim, kStateDim, kStateDim>(H, P, HP);
    kernels::Transpose(H, Ht, kMeasureDim, kStateDim);
    kernels::MulFixed<kMeasureDim, kStateDim, kMeasureDim>(HP, Ht, HPHt);
    AddDiagonal<kMeasureDim>(HPHt, noise, S);
}

bool KalmanFilter::UpdateApplies(const CMatrix& mean, const CMatrix& covariance, const CMatrix& measurement) const {
    return FixedShapes() && HasShape(mean, 1, kStateDim) && HasShape(covariance, kStateDim, kStateDim) &&
           HasShape(measurement, 1, kMeasureDim);
}

std::pair<CMatrix, CMatrix> KalmanFilter::Update(const CMatrix& mean, const CMatrix& covariance,
                                                 const CMatrix& measurement) const {
    if (!UpdateApplies(mean, covariance, measurement)) return UpdateGeneral(mean, covariance, measurement);
    CMatrix newMean(1, kStateDim, 0.0f);
    CMatrix newCovariance(kStateDim, kStateDim, 0.0f);
    UpdateFixed(mean.Data(), covariance.Data(), measurement.Data(), newMean.MutableData(),
                newCovariance.MutableData());
    return {std::move(newMean), std::move(newCovariance)};
}

void KalmanFilter::UpdateInPlace(CMatrix& mean, CMatrix& covariance, const CMatrix& measurement) const {
    if (!UpdateApplies(mean, covariance, measurement)) {
        std::pair<CMatrix, CMatrix> corrected = UpdateGeneral(mean, covariance, measurement);
        mean = std::move(corrected.first);
        covariance = std::move(corrected.second);
        return;
    }
    float newMean[kStateDim];
    float newCovariance[kStateCells];
    UpdateFixed(mean.Data(), covariance.Data(), measurement.Data(), newMean, newCovariance);
    std::memcpy(mean.MutableData(), newMean, sizeof newMean);
    std::memcpy(covariance.MutableData(), newCovariance, sizeof newCovariance);
}

void KalmanFilter::UpdateFixed(const float* m, const float* P, const float* z, float* newMean,
                               float* newCovariance) const {
    const float* H = updateMat.Data();

    float pm[kMeasureDim];
    float S[kMeasureCells];
    ProjectFixed(m, P, pm, S);

    float Sinv[kMeasureCells];
    float work[kernels::InvertWorkFloats(kMeasureDim)];
    kernels::InvertLu(S, Sinv, work, kernels::Dim<kMeasureDim>{});

    // X = S^-1 (P H^T)^T (4x8) is K^T; the gain K (8x4) is its transpose.
    float Ht[kModelCells];
    float PHt[kModelCells];
    float PHtT[kModelCells];
    float X[kModelCells];
    float K[kModelCells];
    kernels::Transpose(H, Ht, kMeasureDim, kStateDim);
    kernels::MulFixed<kStateDim, kStateDim, kMeasureDim>(P, Ht, PHt);
    kernels::Transpose(PHt, PHtT, kStateDim, kMeasureDim);
    kernels::MulFixed<kMeasureDim, kMeasureDim, kStateDim>(Sinv, PHtT, X);
    kernels::Transpose(X, K, kMeasureDim, kStateDim);

    float innovation[kMeasureDim];
    kernels::Sub(z, pm, innovation, kMeasureDim);

    // mean' = mean + y K^T
    float correction[kStateDim];
    kernels::MulFixed<1, kMeasureDim, kStateDim>(innovation, X, correction);
    kernels::Add(m, correction, newMean, kStateDim);

    // P' = P - (K S) K^T
    float KS[kModelCells];
    float KSKt[kStateCells];
    kernels::MulFixed<kStateDim, kMeasureDim, kMeasureDim>(K, S, KS);
    kernels::MulFixed<kStateDim, kMeasureDim, kStateDim>(KS, X, KSKt);
    kernels::Sub(P, KSKt, newCovariance, kStateCells);
}

// ---- the general path: the formulas as matrix operations

void KalmanFilter::PredictGeneral(CMatrix& mean, CMatrix& covariance) const {
    float deviations[kStateDim];
    PredictDeviations(mean.get(0, 3), deviations);
    const CMatrix motionCov = DiagonalCovariance(RowOf(deviations, kStateDim));

    mean = transpose(mul(motionMat, transpose(mean)));
    covariance = add(mul(mul(motionMat, covariance), transpose(motionMat)), motionCov);
}

std::pair<CMatrix, CMatrix> KalmanFilter::ProjectGeneral(const CMatrix& mean, const CMatrix& covariance) const {
    float deviations[kMeasureDim];
    ProjectDeviations(mean.get(0, 3), deviations);
    const CMatrix innovationCov = DiagonalCovariance(RowOf(deviations, kMeasureDim));

    CMatrix projectedMean = transpose(mul(updateMat, transpose(mean)));
    CMatrix projectedCov = add(mul(mul(updateMat, covariance), transpose(updateMat)), innovationCov);
    return {std::move(projectedMean), std::move(projectedCov)};
}

std::pair<CMatrix, CMatrix> KalmanFilter::UpdateGeneral(const CMatrix& mean, const CMatrix& covariance,
                                                        const CMatrix& measurement) const {
    const std::pair<CMatrix, CMatrix> projected = Project(mean, covariance);
    const CMatrix& projectedMean = projected.first;
    const CMatrix& projectedCov = projected.second;

    const CMatrix projectedCovInv = invert(projectedCov);
    // K = (S^-1 (P H^T)^T)^T, i.e. P H^T S^-1 for the symmetric S.
    const CMatrix gain =
        transpose(mul(projectedCovInv, transpose(mul(covariance, transpose(updateMat)))));
    const CMatrix innovation = sub(measurement, projectedMean);

    CMatrix newMean = add(mean, mul(innovation, transpose(gain)));
    CMatrix newCovariance = sub(covariance, mul(mul(gain, projectedCov), transpose(gain)));
    return {std::move(newMean), std::move(newCovariance)};
}

}  // namespace ZWCF
