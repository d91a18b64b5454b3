// Constant-velocity Kalman filter over one box in xyah form
// (centre x, centre y, aspect w/h, height) plus the four velocities.
#pragma once

#include <array>
#include <utility>

#include "estimation/CMatrix.h"
#include "estimation/FilterState.h"
#include "estimation/MatrixKernels.h"

namespace ZWCF {

class KalmanFilter {
public:
    KalmanFilter() : stdWeightPosition_(1.0f / 20.0f), stdWeightVelocity_(1.0f / 160.0f) {}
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
    // The same with the measurement (cx, cy, a, h) as plain values.
    void UpdateInPlace(CMatrix& mean, CMatrix& covariance, const std::array<float, 4>& measurement) const;
    // The same two steps for a covariance known to be 8x8 with +0 wherever
    // i % 4 != j % 4 (inPattern; what initiation gives and both steps keep),
    // which spares the check of that pattern and changes only the sixteen
    // values inside it. Each returns whether the result is again known to be
    // so; with inPattern false they are the steps above and return false.
    bool Predict(CMatrix& mean, CMatrix& covariance, bool inPattern) const;
    bool UpdateInPlace(CMatrix& mean, CMatrix& covariance, const std::array<float, 4>& measurement,
                       bool inPattern) const;

    // The same on a track's state (FilterState): Initiate gives the packed
    // form, which the steps keep while the pattern holds and leave for the
    // dense one, for good, where the full products must run. A state
    // without values is left as it is.
    void Initiate(const std::array<float, 4>& measurement, FilterState& state) const;
    void Predict(FilterState& state) const;
    void UpdateInPlace(FilterState& state, const std::array<float, 4>& measurement) const;

    // The model: F (8x8), identity plus each box value's velocity, and H
    // (4x8), identity on the box values. Every filter uses the same two
    // constant matrices, so a filter holds only its two noise weights.
    static const CMatrix& MotionMat();
    static const CMatrix& UpdateMat();

private:
    // Squared standard deviations of the process noise (8) and of the
    // measurement noise (4): the diagonals of Q and R.
    void PredictNoise(float h, float* squares) const;
    void ProjectNoise(float h, float* squares) const;
    // Predict on raw 1x8 / 8x8 state.
    void PredictFixed(float* mean, float* covariance) const;
    // The steps on a state the packed kernels do not take (dense, packed
    // with values they refuse, or without values).
    void PredictOtherForms(FilterState& state) const;
    void UpdateOtherForms(FilterState& state, const std::array<float, 4>& measurement) const;
    // Project on raw 1x8 / 8x8 state into a 1x4 mean and a 4x4 covariance.
    void ProjectFixed(const float* mean, const float* covariance, float* projectedMean, float* projectedCov) const;
    // The steps as full products on raw state: what runs where the model's
    // structure does not give the same bits (non-finite values, a covariance
    // outside its pattern).
    void PredictDense(float* mean, float* covariance) const;
    void ProjectDense(const float* mean, const float* covariance, float* projectedMean, float* projectedCov) const;
    // UpdateDense over the given state, for the in-place steps.
    void UpdateDenseInPlace(float* mean, float* covariance, const float* measurement) const;
    // Whether Update's operands have the fixed shapes (mean 1x8, covariance
    // 8x8, measurement 1x4).
    bool UpdateApplies(const CMatrix& mean, const CMatrix& covariance, const CMatrix& measurement) const;
    // Update on raw 1x8 / 8x8 state in place; the measurement holds 4 values.
    void UpdateFixed(float* mean, float* covariance, const float* measurement) const;
    // The update as full products; the outputs overlap no input.
    void UpdateDense(const float* mean, const float* covariance, const float* measurement, float* newMean,
                     float* newCovariance) const;
    // The formulas through the matrix operations, for any other shapes.
    void PredictGeneral(CMatrix& mean, CMatrix& covariance) const;
    std::pair<CMatrix, CMatrix> ProjectGeneral(const CMatrix& mean, const CMatrix& covariance) const;
    std::pair<CMatrix, CMatrix> UpdateGeneral(const CMatrix& mean, const CMatrix& covariance,
                                              const CMatrix& measurement) const;

    float stdWeightPosition_;
    float stdWeightVelocity_;
};

// Inline, as the tracker runs them on every track: on a state in the
// pattern each step is a few dozen instructions, hardly more than a call.
// A matrix of these sizes always holds its elements (see CMatrix), so the
// shapes alone tell that the kernels may run.
__attribute__((always_inline)) inline bool KalmanFilter::Predict(CMatrix& mean, CMatrix& covariance,
                                                                 bool inPattern) const {
    if (!inPattern || mean.GetRow() != 1 || mean.GetCol() != kernels::kModelState ||
        covariance.GetRow() != kernels::kModelState || covariance.GetCol() != kernels::kModelState) {
        Predict(mean, covariance);
        return false;
    }
    float* m = mean.MutableData();
    float* P = covariance.MutableData();
    // PredictNoise by its parts.
    const kernels::PredictNoiseModel noise = {stdWeightPosition_, stdWeightVelocity_, 0.01f * 0.01f,
                                              0.00001f * 0.00001f};
    // Non-finite values: the structured kernel refuses them.
    if (kernels::PredictInPattern(m, P, noise)) return true;
    PredictDense(m, P);
    return false;
}

__attribute__((always_inline)) inline bool KalmanFilter::UpdateInPlace(CMatrix& mean, CMatrix& covariance,
                                                                       const std::array<float, 4>& measurement,
                                                                       bool inPattern) const {
    if (!inPattern || mean.GetRow() != 1 || mean.GetCol() != kernels::kModelState ||
        covariance.GetRow() != kernels::kModelState || covariance.GetCol() != kernels::kModelState) {
        UpdateInPlace(mean, covariance, measurement);
        return false;
    }
    float* m = mean.MutableData();
    float* P = covariance.MutableData();
    // The squares of ProjectNoise, lane by lane.
    const kernels::Lane4 noise = kernels::HeightScaledSquares(m + 3, stdWeightPosition_, 0.1f * 0.1f);
    if (kernels::UpdatePatternBlocks<true>(m, P, measurement.data(), noise)) return true;
    UpdateDenseInPlace(m, P, measurement.data());
    return false;
}

__attribute__((always_inline)) inline void KalmanFilter::Predict(FilterState& state) const {
    if (state.form_ == FilterState::Form::kPacked) {
        const kernels::PredictNoiseModel noise = {stdWeightPosition_, stdWeightVelocity_, 0.01f * 0.01f,
                                                  0.00001f * 0.00001f};
        if (kernels::PredictPacked(state.mean_, state.covariance_, noise)) return;
    }
    PredictOtherForms(state);
}

__attribute__((always_inline)) inline void KalmanFilter::UpdateInPlace(FilterState& state,
                                                                       const std::array<float, 4>& measurement) const {
    if (state.form_ == FilterState::Form::kPacked) {
        const kernels::Lane4 noise = kernels::HeightScaledSquares(state.mean_ + 3, stdWeightPosition_, 0.1f * 0.1f);
        if (kernels::UpdatePacked(state.mean_, state.covariance_, kernels::Load4(measurement.data()), noise)) return;
    }
    UpdateOtherForms(state, measurement);
}

}  // namespace ZWCF
