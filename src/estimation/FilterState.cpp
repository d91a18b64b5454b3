// A track's Kalman state: the conversions between its forms and matrices.
#include "estimation/FilterState.h"

#include <cstring>

namespace ZWCF {

namespace {

constexpr int kStateDim = kernels::kModelState;
constexpr size_t kMeanBytes = sizeof(float) * kStateDim;
constexpr size_t kPackedBytes = sizeof(float) * kernels::kPackedFloats;
constexpr size_t kDenseBytes = sizeof(float) * kStateDim * kStateDim;

}  // namespace

// Requires the packed form, which is not checked: from a dense state the first sixteen floats
// would be taken for packed values.
void FilterState::Unpack() {
    float packed[kernels::kPackedFloats];
    // The expansion writes over the array it would read from, so the packed values are copied out
    // first.
    std::memcpy(packed, covariance_, kPackedBytes);
    kernels::UnpackCovariance(packed, covariance_);
    form_ = Form::kDense;
}

CMatrix FilterState::MeanMatrix() const {
    if (Empty()) return CMatrix();
    CMatrix m(1, kStateDim, 0.0f);
    std::memcpy(m.MutableData(), mean_, kMeanBytes);
    return m;
}

CMatrix FilterState::CovarianceMatrix() const {
    if (Empty()) return CMatrix();
    CMatrix m(kStateDim, kStateDim, 0.0f);
    // Unpacks straight into the result; the state itself stays packed.
    if (form_ == Form::kPacked) {
        kernels::UnpackCovariance(covariance_, m.MutableData());
    } else {
        std::memcpy(m.MutableData(), covariance_, kDenseBytes);
    }
    return m;
}

bool FilterState::Set(const CMatrix& mean, const CMatrix& covariance) {
    // 8 x 8 = 64 elements just fill the inline storage, so once the shapes match, Data() is not
    // null and the copies need no check.
    static_assert(kStateDim * kStateDim <= CMatrix::kInlineElements, "matrices of these shapes hold their elements");
    if (mean.GetRow() != 1 || mean.GetCol() != kStateDim || covariance.GetRow() != kStateDim ||
        covariance.GetCol() != kStateDim) {
        return false;
    }
    std::memcpy(mean_, mean.Data(), kMeanBytes);
    std::memcpy(covariance_, covariance.Data(), kDenseBytes);
    // Dense even if the values happen to fit the pattern, since nothing here examines them.
    form_ = Form::kDense;
    return true;
}

}  // namespace ZWCF
