// The Kalman state a track carries: the mean (cx, cy, a, h and their four
// velocities) and its 8x8 covariance, held in the form the filter's steps
// read with whole-vector loads.
#pragma once

#include <cstdint>
#include <cstring>

#include "estimation/CMatrix.h"
#include "estimation/MatrixKernels.h"

namespace ZWCF {

class KalmanFilter;

class FilterState {
public:
    // Without values: what a detection that has not become a track holds.
    FilterState() = default;
    // A copy takes only the values the form uses: the pools copy and move
    // whole records, most of them in the packed form.
    FilterState(const FilterState& other) { CopyFrom(other); }
    FilterState& operator=(const FilterState& other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }
    ~FilterState() = default;

    bool Empty() const { return form_ == Form::kNone; }
    // Whether the covariance is known to hold +0 wherever i % 4 != j % 4 (as
    // initiation gives it and both steps keep it): the form the steps take
    // without looking at the other 48 values.
    bool InPattern() const { return form_ == Form::kPacked; }
    // Value k of the mean; 0 without values or for k outside 0..7.
    float Mean(int k) const { return Empty() || k < 0 || k >= kernels::kModelState ? 0.0f : mean_[k]; }
    // Sets value k of the mean; ignored without values or for k outside 0..7.
    void SetMean(int k, float value) {
        if (!Empty() && k >= 0 && k < kernels::kModelState) mean_[k] = value;
    }
    // The state as matrices (1x8 and 8x8, +0 outside the pattern in the
    // packed form); both are empty (0 x 0) without values.
    CMatrix MeanMatrix() const;
    CMatrix CovarianceMatrix() const;
    // A state from outside: a 1x8 mean and an 8x8 covariance, taken as they
    // are (the steps then make no assumption about the covariance's pattern).
    // Other shapes are refused (false), leaving the state as it was.
    bool Set(const CMatrix& mean, const CMatrix& covariance);
    // Forgets the values.
    void Clear() { form_ = Form::kNone; }

private:
    friend class KalmanFilter;

    enum class Form : uint8_t {
        kNone,    // no values
        kPacked,  // covariance_ holds the sixteen values of the pattern, packed (kernels::kPackedFloats)
        kDense,   // covariance_ holds the whole 8x8 covariance, row-major
    };

    void CopyFrom(const FilterState& other) {
        form_ = other.form_;
        if (other.form_ == Form::kNone) return;
        std::memcpy(mean_, other.mean_, sizeof mean_);
        if (other.form_ == Form::kPacked) {
            std::memcpy(covariance_, other.covariance_, sizeof(float) * kernels::kPackedFloats);
        } else {
            std::memcpy(covariance_, other.covariance_, sizeof covariance_);
        }
    }
    // The packed form turned into the dense one, for the full products.
    void Unpack();

    alignas(16) float mean_[kernels::kModelState];
    alignas(16) float covariance_[kernels::kModelState * kernels::kModelState];
    Form form_ = Form::kNone;
};

}  // namespace ZWCF
