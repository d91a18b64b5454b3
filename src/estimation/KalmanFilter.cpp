// Constant-velocity Kalman filter over an xyah box. Position, height and
// velocity noise scale with the box height; the aspect-ratio noise is fixed.
//
// Every step is a composition of matrix products, transposes, sums and
// differences, written out with the matrix operations in the general path at
// the end of this file. For the shapes the tracker uses (mean 1x8, covariance
// 8x8, measurement 1x4) the steps first try the kernels that use the
// structure of F and H (see MatrixKernels.h), which give the same bits as the
// full products; where those do not apply (non-finite values, a covariance
// outside its usual pattern) the same composition runs as full products on
// fixed-size arrays, summed in the order of the matrix operations, so every
// element again comes from the same float operations. Any other shape takes
// the general path, with the matrix operations' reactions to misuse.
#include "estimation/KalmanFilter.h"

#include <cstring>

#include "estimation/MatrixKernels.h"

namespace ZWCF {

namespace {

constexpr int kStateDim = kernels::kModelState;
constexpr int kMeasureDim = kernels::kModelMeasure;
constexpr int kStateCells = kStateDim * kStateDim;
constexpr int kMeasureCells = kMeasureDim * kMeasureDim;
constexpr int kModelCells = kMeasureDim * kStateDim;

struct Model {
    float F[kStateCells];
    float H[kModelCells];
};

constexpr Model BuildModel() {
    Model model{};
    for (int i = 0; i < kStateDim; ++i) model.F[i * kStateDim + i] = 1.0f;
    for (int i = 0; i < kMeasureDim; ++i) model.F[i * kStateDim + kMeasureDim + i] = 1.0f;
    for (int i = 0; i < kMeasureDim; ++i) model.H[i * kStateDim + i] = 1.0f;
    return model;
}

constexpr Model kModel = BuildModel();
// Where two different NaNs meet in one addition, which of them comes out
// depends on the operand order the compiler picks for that instruction. So
// that the full products keep giving the NaNs they gave before, they take F
// and H from the shared matrices, as data (with the constants in view the
// compiler folds the products by 1 and reorders the sums), each full step
// is a function of its own, as it was, and the shared product sequence is
// inlined into it.
#define ZW_DENSE_STEP __attribute__((noinline))

CMatrix MatrixOf(const float* values, int rows, int cols) {
    CMatrix m(rows, cols, 0.0f);
    float* dst = m.MutableData();
    if (dst != nullptr) std::memcpy(dst, values, sizeof(float) * static_cast<size_t>(rows * cols));
    return m;
}

// Covariance with the squared deviations on its diagonal.
CMatrix DiagonalCovariance(const CMatrix& deviations) {
    return diagonal(square(deviations));
}

// A matrix of this size always holds its elements (see CMatrix), so the
// shape alone says that they are there.
bool HasShape(const CMatrix& m, int rows, int cols) {
    static_assert(kStateCells <= CMatrix::kInlineElements, "the filter's matrices are held inline");
    return m.GetRow() == rows && m.GetCol() == cols;
}

// out = a + diag(squares): the noise matrix is +0 off its diagonal, and
// those zeros are still added (x + 0 turns -0 into +0).
template <int N>
void AddDiagonal(const float* __restrict a, const float* squares, float* __restrict out) {
    for (int k = 0; k < N * N; ++k) out[k] = a[k] + 0.0f;
    for (int i = 0; i < N; ++i) out[i * N + i] = a[i * N + i] + squares[i];
}

// out (Rows x Rows) = (A P) A^T + diag(noise) for A (Rows x 8) and P (8x8),
// as full products: the predicted covariance with F, the projected one with H.
// out may be P. Always inlined (see ZW_DENSE_STEP).
template <int Rows>
__attribute__((always_inline)) inline void NoisyTransformDense(const float* A, const float* P, const float* noise,
                                                               float* out) {
    float AP[Rows * kStateDim];
    float At[kStateDim * Rows];
    float APAt[Rows * Rows];
    kernels::MulFixed<Rows, kStateDim, kStateDim>(A, P, AP);
    kernels::Transpose(A, At, Rows, kStateDim);
    kernels::MulFixed<Rows, kStateDim, Rows>(AP, At, APAt);
    AddDiagonal<Rows>(APAt, noise, out);
}

// The same through the matrix operations.
CMatrix NoisyTransform(const CMatrix& A, const CMatrix& P, const CMatrix& noise) {
    return add(mul(mul(A, P), transpose(A)), noise);
}

template <int N>
void Squares(const float* deviations, float* out) {
    for (int k = 0; k < N; ++k) out[k] = deviations[k] * deviations[k];
}

}  // namespace

const CMatrix& KalmanFilter::MotionMat() {
    static const CMatrix motion = MatrixOf(kModel.F, kStateDim, kStateDim);
    return motion;
}

const CMatrix& KalmanFilter::UpdateMat() {
    static const CMatrix update = MatrixOf(kModel.H, kMeasureDim, kStateDim);
    return update;
}

inline void KalmanFilter::PredictNoise(float h, float* squares) const {
    const float position = stdWeightPosition_ * h;
    const float velocity = stdWeightVelocity_ * h;
    const float deviations[kStateDim] = {position, position, 0.01f, position, velocity, velocity, 0.00001f, velocity};
    Squares<kStateDim>(deviations, squares);
}

inline void KalmanFilter::ProjectNoise(float h, float* squares) const {
    const float position = stdWeightPosition_ * h;
    const float deviations[kMeasureDim] = {position, position, 0.1f, position};
    Squares<kMeasureDim>(deviations, squares);
}

std::pair<CMatrix, CMatrix> KalmanFilter::Initiate(const CMatrix& measurement) const {
    CMatrix mean(1, kStateDim, 0.0f);
    float* m = mean.MutableData();
    for (int k = 0; k < kMeasureDim; ++k) m[k] = measurement.get(0, k);

    const float h = measurement.get(0, 3);
    const float position = (stdWeightPosition_ + stdWeightPosition_) * h;
    const float velocity = (stdWeightVelocity_ * 10.0f) * h;
    const float deviations[kStateDim] = {position, position, 0.01f, position, velocity, velocity, 0.00001f, velocity};
    CMatrix covariance(kStateDim, kStateDim, 0.0f);
    float* p = covariance.MutableData();
    for (int k = 0; k < kStateDim; ++k) p[k * kStateDim + k] = deviations[k] * deviations[k];
    return {std::move(mean), std::move(covariance)};
}

void KalmanFilter::Initiate(const std::array<float, 4>& measurement, FilterState& state) const {
    // Initiate above, for the packed form: the same values.
    const float h = measurement[3];
    const float position = (stdWeightPosition_ + stdWeightPosition_) * h;
    const float velocity = (stdWeightVelocity_ * 10.0f) * h;
    const float positionSquare = position * position;
    const float velocitySquare = velocity * velocity;
    const kernels::Lane4 zero = kernels::Splat4(0.0f);
    kernels::Store4(state.mean_, kernels::Load4(measurement.data()));
    kernels::Store4(state.mean_ + kMeasureDim, zero);
    const kernels::PatternBlocks blocks = {
        zw::simd::SetF32x4(positionSquare, positionSquare, 0.01f * 0.01f, positionSquare), zero, zero,
        zw::simd::SetF32x4(velocitySquare, velocitySquare, 0.00001f * 0.00001f, velocitySquare)};
    kernels::StorePacked(state.covariance_, blocks);
    state.form_ = FilterState::Form::kPacked;
}

void KalmanFilter::Predict(CMatrix& mean, CMatrix& covariance) const {
    if (!HasShape(mean, 1, kStateDim) || !HasShape(covariance, kStateDim, kStateDim)) {
        PredictGeneral(mean, covariance);
        return;
    }
    PredictFixed(mean.MutableData(), covariance.MutableData());
}

void KalmanFilter::PredictFixed(float* m, float* P) const {
    float noise[kStateDim];
    PredictNoise(m[3], noise);  // the height before the prediction
    if (!kernels::PredictByModel(m, P, noise)) PredictDense(m, P);
}

// Out of line: the tracker's states are packed and take the kernels.
__attribute__((noinline)) void KalmanFilter::PredictOtherForms(FilterState& state) const {
    if (state.form_ == FilterState::Form::kPacked) {
        // What the kernel refused runs as the full products, as for a
        // covariance known to be in the pattern.
        state.Unpack();
        PredictDense(state.mean_, state.covariance_);
    } else if (state.form_ == FilterState::Form::kDense) {
        PredictFixed(state.mean_, state.covariance_);
    }
}

__attribute__((noinline)) void KalmanFilter::UpdateOtherForms(FilterState& state,
                                                              const std::array<float, 4>& measurement) const {
    if (state.form_ == FilterState::Form::kPacked) {
        state.Unpack();
        UpdateDenseInPlace(state.mean_, state.covariance_, measurement.data());
    } else if (state.form_ == FilterState::Form::kDense) {
        UpdateFixed(state.mean_, state.covariance_, measurement.data());
    }
}

ZW_DENSE_STEP void KalmanFilter::PredictDense(float* m, float* P) const {
    float noise[kStateDim];
    PredictNoise(m[3], noise);
    const float* F = MotionMat().Data();

    // mean := (F mean^T)^T; a 1x8 row and an 8x1 column hold the same sequence.
    float predicted[kStateDim];
    kernels::MulFixed<kStateDim, kStateDim, 1>(F, m, predicted);
    for (int k = 0; k < kStateDim; ++k) m[k] = predicted[k];

    // P := (F P) F^T + Q
    NoisyTransformDense<kStateDim>(F, P, noise, P);
}

std::pair<CMatrix, CMatrix> KalmanFilter::Project(const CMatrix& mean, const CMatrix& covariance) const {
    if (!HasShape(mean, 1, kStateDim) || !HasShape(covariance, kStateDim, kStateDim)) {
        return ProjectGeneral(mean, covariance);
    }
    CMatrix projectedMean(1, kMeasureDim, 0.0f);
    CMatrix projectedCov(kMeasureDim, kMeasureDim, 0.0f);
    ProjectFixed(mean.Data(), covariance.Data(), projectedMean.MutableData(), projectedCov.MutableData());
    return {std::move(projectedMean), std::move(projectedCov)};
}

void KalmanFilter::ProjectFixed(const float* m, const float* P, float* pm, float* S) const {
    float noise[kMeasureDim];
    ProjectNoise(m[3], noise);
    if (!kernels::ProjectByModel(m, P, noise, pm, S)) ProjectDense(m, P, pm, S);
}

ZW_DENSE_STEP void KalmanFilter::ProjectDense(const float* m, const float* P, float* pm, float* S) const {
    float noise[kMeasureDim];
    ProjectNoise(m[3], noise);
    const float* H = UpdateMat().Data();
    // pm = (H mean^T)^T; S = (H P) H^T + R
    kernels::MulFixed<kMeasureDim, kStateDim, 1>(H, m, pm);
    NoisyTransformDense<kMeasureDim>(H, P, noise, S);
}

bool KalmanFilter::UpdateApplies(const CMatrix& mean, const CMatrix& covariance, const CMatrix& measurement) const {
    return HasShape(mean, 1, kStateDim) && HasShape(covariance, kStateDim, kStateDim) &&
           HasShape(measurement, 1, kMeasureDim);
}

std::pair<CMatrix, CMatrix> KalmanFilter::Update(const CMatrix& mean, const CMatrix& covariance,
                                                 const CMatrix& measurement) const {
    if (!UpdateApplies(mean, covariance, measurement)) return UpdateGeneral(mean, covariance, measurement);
    CMatrix newMean(mean);
    CMatrix newCovariance(covariance);
    if (newMean.null() || newCovariance.null()) return UpdateGeneral(mean, covariance, measurement);
    UpdateFixed(newMean.MutableData(), newCovariance.MutableData(), measurement.Data());
    return {std::move(newMean), std::move(newCovariance)};
}

void KalmanFilter::UpdateInPlace(CMatrix& mean, CMatrix& covariance, const CMatrix& measurement) const {
    if (!UpdateApplies(mean, covariance, measurement)) {
        std::pair<CMatrix, CMatrix> corrected = UpdateGeneral(mean, covariance, measurement);
        mean = std::move(corrected.first);
        covariance = std::move(corrected.second);
        return;
    }
    UpdateFixed(mean.MutableData(), covariance.MutableData(), measurement.Data());
}

void KalmanFilter::UpdateInPlace(CMatrix& mean, CMatrix& covariance, const std::array<float, 4>& measurement) const {
    if (!HasShape(mean, 1, kStateDim) || !HasShape(covariance, kStateDim, kStateDim)) {
        UpdateInPlace(mean, covariance, MatrixOf(measurement.data(), 1, kMeasureDim));
        return;
    }
    UpdateFixed(mean.MutableData(), covariance.MutableData(), measurement.data());
}

void KalmanFilter::UpdateFixed(float* m, float* P, const float* z) const {
    float noise[kMeasureDim];
    ProjectNoise(m[3], noise);
    if (kernels::UpdateByModel(m, P, z, noise)) return;
    UpdateDenseInPlace(m, P, z);
}

// Apart, so that the steps that seldom need it do not set up its arrays.
__attribute__((noinline)) void KalmanFilter::UpdateDenseInPlace(float* m, float* P, const float* z) const {
    float newMean[kStateDim];
    float newCovariance[kStateCells];
    UpdateDense(m, P, z, newMean, newCovariance);
    std::memcpy(m, newMean, sizeof newMean);
    std::memcpy(P, newCovariance, sizeof newCovariance);
}

ZW_DENSE_STEP void KalmanFilter::UpdateDense(const float* m, const float* P, const float* z, float* newMean,
                                             float* newCovariance) const {
    const float* H = UpdateMat().Data();
    float pm[kMeasureDim];
    float S[kMeasureCells];
    ProjectDense(m, P, pm, S);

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
    const float h = mean.get(0, 3);
    const float position = stdWeightPosition_ * h;
    const float velocity = stdWeightVelocity_ * h;
    const float deviations[kStateDim] = {position, position, 0.01f, position, velocity, velocity, 0.00001f, velocity};
    const CMatrix motionCov = DiagonalCovariance(MatrixOf(deviations, 1, kStateDim));

    mean = transpose(mul(MotionMat(), transpose(mean)));
    covariance = NoisyTransform(MotionMat(), covariance, motionCov);
}

std::pair<CMatrix, CMatrix> KalmanFilter::ProjectGeneral(const CMatrix& mean, const CMatrix& covariance) const {
    const float position = stdWeightPosition_ * mean.get(0, 3);
    const float deviations[kMeasureDim] = {position, position, 0.1f, position};
    const CMatrix innovationCov = DiagonalCovariance(MatrixOf(deviations, 1, kMeasureDim));

    CMatrix projectedMean = transpose(mul(UpdateMat(), transpose(mean)));
    CMatrix projectedCov = NoisyTransform(UpdateMat(), covariance, innovationCov);
    return {std::move(projectedMean), std::move(projectedCov)};
}

std::pair<CMatrix, CMatrix> KalmanFilter::UpdateGeneral(const CMatrix& mean, const CMatrix& covariance,
                                                        const CMatrix& measurement) const {
    const std::pair<CMatrix, CMatrix> projected = Project(mean, covariance);
    const CMatrix& projectedMean = projected.first;
    const CMatrix& projectedCov = projected.second;

    const CMatrix projectedCovInv = invert(projectedCov);
    // K = (S^-1 (P H^T)^T)^T, i.e. P H^T S^-1 for the symmetric S.
    const CMatrix gain = transpose(mul(projectedCovInv, transpose(mul(covariance, transpose(UpdateMat())))));
    const CMatrix innovation = sub(measurement, projectedMean);

    CMatrix newMean = add(mean, mul(innovation, transpose(gain)));
    CMatrix newCovariance = sub(covariance, mul(mul(gain, projectedCov), transpose(gain)));
    return {std::move(newMean), std::move(newCovariance)};
}

}  // namespace ZWCF
