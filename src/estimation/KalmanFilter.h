// Constant-velocity Kalman filter over one box in xyah form
// (centre x, centre y, aspect w/h, height) plus the four velocities.
#pragma once

#include <utility>

#include "estimation/CMatrix.h"

namespace ZWCF {

class KalmanFilter {
public:
    KalmanFilter();
    virtual ~KalmanFilter() = default;
    KalmanFilter(const KalmanFilter&) = default;
    KalmanFilter& operator=(const KalmanFilter&) = default;
    KalmanFilter(KalmanFilter&&) noexcept = default;
    KalmanFilter& operator=(KalmanFilter&&) noexcept = default;

    // measurement: 1x4 (cx, cy, a, h). Returns (mean 1x8, covariance 8x8).
    std::pair<CMatrix, CMatrix> Initiate(const CMatrix& measurement) const;
    void Predict(CMatrix& mean, CMatrix& covariance) const;
    // Returns (projected mean 1x4, projected covariance 4x4).
    std::pair<CMatrix, CMatrix> Project(const CMatrix& mean, const CMatrix& covariance) const;
    // Returns (corrected mean 1x8, corrected covariance 8x8).
    std::pair<CMatrix, CMatrix> Update(const CMatrix& mean, const CMatrix& covariance,
                                       const CMatrix& measurement) const;
    // The same, storing the corrected state over the given one: what a track
    // does with its own state, without building the result matrices.
    void UpdateInPlace(CMatrix& mean, CMatrix& covariance, const CMatrix& measurement) const;

private:
    // True when F and H hold their 8x8 and 4x8 storage (always, unless
    // storage ran out), so the fixed-size path applies.
    bool FixedShapes() const;
    // Standard deviations of the process noise (8) and the measurement noise (4).
    void PredictDeviations(float h, float* deviations) const;
    void ProjectDeviations(float h, float* deviations) const;
    // Project on raw 1x8 / 8x8 state into a 1x4 mean and a 4x4 covariance.
    void ProjectFixed(const float* mean, const float* covariance, float* projectedMean,
                      float* projectedCov) const;
    // Whether Update's operands have the fixed shapes (mean 1x8, covariance
    // 8x8, measurement 1x4); the outputs of UpdateFixed overlap no input.
    bool UpdateApplies(const CMatrix& mean, const CMatrix& covariance, const CMatrix& measurement) const;
    void UpdateFixed(const float* mean, const float* covariance, const float* measurement, float* newMean,
                     float* newCovariance) const;
    // The formulas through the matrix operations, for any other shapes.
    void PredictGeneral(CMatrix& mean, CMatrix& covariance) const;
    std::pair<CMatrix, CMatrix> ProjectGeneral(const CMatrix& mean, const CMatrix& covariance) const;
    std::pair<CMatrix, CMatrix> UpdateGeneral(const CMatrix& mean, const CMatrix& covariance,
                                              const CMatrix& measurement) const;

    float stdWeightPosition;
    float stdWeightVelocity;
    CMatrix motionMat;  // F, 8x8
    CMatrix updateMat;  // H, 4x8
};

}  // namespace ZWCF
