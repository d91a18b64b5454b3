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

    // measurement: 1x4 (cx, cy, a, h). Returns (mean 1x8, covariance 8x8).
    std::pair<CMatrix, CMatrix> Initiate(const CMatrix& measurement) const;
    void Predict(CMatrix& mean, CMatrix& covariance) const;
    // Returns (projected mean 1x4, projected covariance 4x4).
    std::pair<CMatrix, CMatrix> Project(const CMatrix& mean, const CMatrix& covariance) const;
    // Returns (corrected mean 1x8, corrected covariance 8x8).
    std::pair<CMatrix, CMatrix> Update(const CMatrix& mean, const CMatrix& covariance,
                                       const CMatrix& measurement) const;

private:
    float stdWeightPosition;
    float stdWeightVelocity;
    CMatrix motionMat;  // F, 8x8
    CMatrix updateMat;  // H, 4x8
};

}  // namespace ZWCF
