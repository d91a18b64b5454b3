// Track record: box conventions, Kalman state and lifecycle transitions.
#include "estimation/STrack.h"

#include <cstring>
#include <limits>

#include "diagnostics/Log.h"

namespace ZWCF {

namespace {

constexpr const char* kTag = "STrack";

// Line values of the detection lines of the constructor.
constexpr int kOutDetSizeLine = 30;
constexpr int kOutDetLine = 31;

CMatrix MeasurementOf(const Box4f& xyah) {
    CMatrix z(1, 4, 0.0f);
    float* dst = z.MutableData();
    if (dst != nullptr) {
        for (size_t k = 0; k < xyah.size(); ++k) dst[k] = xyah[k];
    }
    return z;
}

}  // namespace

STrack::STrack(const Box4f& tlwhIn, const uint8_t (&objInfoIn)[kObjInfoSize], const Box4i& outDetIn, float scoreIn)
    : rawTlwh(tlwhIn), outDet(outDetIn), score(scoreIn) {
    RefreshTlwh();
    RefreshTlbr();
    std::memcpy(objInfo, objInfoIn, kObjInfoSize);
    if (!QLX::DebugLogEnabled()) return;  // every detection passes here: skip the argument work
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "outDet: %d", "STrack", kOutDetSizeLine, static_cast<int>(outDet.size()));
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "outDet: %d, %d, %d, %d", "STrack", kOutDetLine, outDet[0], outDet[1], outDet[2],
                  outDet[3]);
}

void STrack::Activate(const KalmanFilter& filter, int frame, int32_t& idCounter) {
    kalmanFilter = filter;
    trackId = NextId(idCounter);
    std::pair<CMatrix, CMatrix> init = kalmanFilter.Initiate(MeasurementOf(TlwhToXyah(rawTlwh)));
    mean = std::move(init.first);
    covariance = std::move(init.second);
    covarianceInPattern = true;  // a diagonal, +0 elsewhere
    // Still in state New here, so the boxes are the raw detection box.
    RefreshTlwh();
    RefreshTlbr();
    state = Tracked;
    if (frame == 1) is_activated = true;
    lastFrame = frame;
    startFrame = frame;
}

void STrack::Update(const STrack& newTrack, int frame, const Box4i& outDetIn) {
    TakeOver(newTrack, frame, outDetIn);
}

void STrack::Reactivate(const STrack& newTrack, int frame, const Box4i& outDetIn, int32_t& idCounter, bool newId) {
    TakeOver(newTrack, frame, outDetIn);
    if (newId) trackId = NextId(idCounter);
}

void STrack::TakeOver(const STrack& newTrack, int frame, const Box4i& outDetIn) {
    covarianceInPattern = kalmanFilter.UpdateInPlace(mean, covariance, TlwhToXyah(newTrack.tlwh), covarianceInPattern);
    RefreshTlwh();
    RefreshTlbr();
    state = Tracked;
    is_activated = true;
    lastFrame = frame;
    score = newTrack.score;
    if (&newTrack != this) std::memcpy(objInfo, newTrack.objInfo, kObjInfoSize);
    outDet = outDetIn;
}

void STrack::MarkLost() {
    state = Lost;
}

void STrack::MarkRemoved() {
    state = Removed;
}

int32_t STrack::NextId(int32_t& idCounter) {
    // Wraps to 1 instead of overflowing, so ids stay positive.
    if (idCounter == std::numeric_limits<int32_t>::max()) idCounter = 0;
    idCounter += 1;
    return idCounter;
}

Box4f STrack::TlwhToXyah(const Box4f& box) {
    const float x = box[0];
    const float y = box[1];
    const float w = box[2];
    const float h = box[3];
    return {x + w * 0.5f, y + h * 0.5f, w / h, h};
}

Box4f STrack::ToXyah() const {
    return TlwhToXyah(tlwh);
}

void STrack::RefreshTlwh() {
    if (state == New) {
        tlwh = rawTlwh;
        return;
    }
    // get() checks every index; a mean holding a row of four is read directly.
    const float* values = mean.GetRow() >= 1 && mean.GetCol() >= 4 ? mean.Data() : nullptr;
    const float cx = values != nullptr ? values[0] : mean.get(0, 0);
    const float cy = values != nullptr ? values[1] : mean.get(0, 1);
    const float a = values != nullptr ? values[2] : mean.get(0, 2);
    const float h = values != nullptr ? values[3] : mean.get(0, 3);
    const float w = a * h;
    tlwh = {cx + w * -0.5f, cy + h * -0.5f, w, h};
}

void STrack::RefreshTlbr() {
    tlbr = tlwh;
    tlbr[2] = tlbr[0] + tlbr[2];
    tlbr[3] = tlbr[1] + tlbr[3];
}

void STrack::PredictAll(const std::vector<STrack*>& tracks, const KalmanFilter& filter) {
    for (STrack* track : tracks) {
        if (track == nullptr) continue;
        // A track that is not being followed keeps its size. at() checks
        // every index and reports a bad one; a mean that holds column 7 of
        // row 0 takes the value directly, as at() would store it.
        if (track->state != Tracked) {
            CMatrix& m = track->mean;
            if (!m.null() && m.GetCol() > 7) {
                m.MutableData()[7] = 0.0f;
            } else {
                m.at(0, 7) = 0.0f;
            }
        }
        track->covarianceInPattern = filter.Predict(track->mean, track->covariance, track->covarianceInPattern);
    }
}

}  // namespace ZWCF
