// Constant-velocity Kalman filter over an xyah box. Position, height and
// velocity noise scale with the box height; the aspect-ratio noise is fixed.
#include "estimation/KalmanFilter.h"

namespace ZWCF {

namespace {

constexpr int kStateDim = 8;
constexpr int kMeasureDim = 4;

// Covariance with the squared deviations on its diagonal.
CMatrix DiagonalCovariance(const CMatrix& deviations) { return diagonal(square(deviations)); }

}  // namespace

KalmanFilter::KalmanFilter()
    : stdWeightPosition(1.0f / 20.0f),
      stdWeightVelocity(1.0f / 160.0f),
      motionMat(kStateDim, kStateDim, "identity"),
      updateMat(kMeasureDim, kStateDim, "identity") {
    for (int i = 0; i < kMeasureDim; ++i) motionMat.at(i, kMeasureDim + i) = 1.0f;
}

std::pair<CMatrix, CMatrix> KalmanFilter::Initiate(const CMatrix& measurement) const {
    CMatrix mean(1, kStateDim, "zero");
    for (int k = 0; k < kMeasureDim; ++k) mean.at(0, k) = measurement.get(0, k);

    const float h = measurement.get(0, 3);
    const float position = (stdWeightPosition + stdWeightPosition) * h;
    const float velocity = (stdWeightVelocity * 10.0f) * h;
    const float deviations[kStateDim] = {position, position, 0.01f,    position,
                                         velocity, velocity, 0.00001f, velocity};
    CMatrix stds(1, kStateDim, "zero");
    for (int k = 0; k < kStateDim; ++k) stds.at(0, k) = deviations[k];
    return {std::move(mean), DiagonalCovariance(stds)};
}

void KalmanFilter::Predict(CMatrix& mean, CMatrix& covariance) const {
    const float h = mean.get(0, 3);
    const float position = stdWeightPosition * h;
    const float velocity = stdWeightVelocity * h;
    const float deviations[kStateDim] = {position, position, 0.01f,    position,
                                         velocity, velocity, 0.00001f, velocity};
    CMatrix stds(1, kStateDim, "zero");
    for (int k = 0; k < kStateDim; ++k) stds.at(0, k) = deviations[k];
    const CMatrix motionCov = DiagonalCovariance(stds);

    mean = transpose(mul(motionMat, transpose(mean)));
    covariance = add(mul(mul(motionMat, covariance), transpose(motionMat)), motionCov);
}

std::pair<CMatrix, CMatrix> KalmanFilter::Project(const CMatrix& mean, const CMatrix& covariance) const {
    const float h = mean.get(0, 3);
    const float position = stdWeightPosition * h;
    const float deviations[kMeasureDim] = {position, position, 0.1f, position};
    CMatrix stds(1, kMeasureDim, "zero");
    for (int k = 0; k < kMeasureDim; ++k) stds.at(0, k) = deviations[k];
    const CMatrix innovationCov = DiagonalCovariance(stds);

    CMatrix projectedMean = transpose(mul(updateMat, transpose(mean)));
    CMatrix projectedCov = add(mul(mul(updateMat, covariance), transpose(updateMat)), innovationCov);
    return {std::move(projectedMean), std::move(projectedCov)};
}

std::pair<CMatrix, CMatrix> KalmanFilter::Update(const CMatrix& mean, const CMatrix& covariance,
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
