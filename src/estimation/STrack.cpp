// Track record: box conventions, Kalman state and lifecycle transitions.
#include "estimation/STrack.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "common/ZeroBytes.h"
#include "diagnostics/Log.h"

namespace ZWCF {

namespace {

constexpr const char* kTag = "STrack";

// Line values of the detection lines of the constructor.
constexpr int kOutDetSizeLine = 30;
constexpr int kOutDetLine = 31;

// The block keeps the record's order within each of its three runs: label
// and id; mass, headcenter and humanKypts; velocity and reserved0.
static_assert(offsetof(MotObject, id) == offsetof(MotObject, label) + sizeof(int32_t), "record layout");
static_assert(kObjInfoId == kObjInfoLabel + sizeof(int32_t), "block layout");
static_assert(offsetof(MotObject, headcenter) == offsetof(MotObject, mass) + sizeof(MotPoint), "record layout");
static_assert(offsetof(MotObject, humanKypts) == offsetof(MotObject, headcenter) + sizeof(MotPoint), "record layout");
static_assert(kObjInfoHeadcenter == kObjInfoMass + sizeof(MotPoint), "block layout");
static_assert(kObjInfoHumanKypts == kObjInfoHeadcenter + sizeof(MotPoint), "block layout");
static_assert(kObjInfoUserFlag == kObjInfoHumanKypts + MOT_HUMAN_KYPTS_SIZE, "block layout");
static_assert(offsetof(MotObject, reserved0) == offsetof(MotObject, velocity) + sizeof(MotVelocity), "record layout");
static_assert(kObjInfoReserved == kObjInfoVelocity + sizeof(MotVelocity), "block layout");
static_assert(kObjInfoSize == kObjInfoReserved + sizeof(MotObject::reserved0), "block layout");

constexpr size_t kLabelAndId = 2 * sizeof(int32_t);
constexpr size_t kPoints = 2 * sizeof(MotPoint);
constexpr size_t kPointsAndKypts = kPoints + MOT_HUMAN_KYPTS_SIZE;
constexpr size_t kVelocityAndReserved = sizeof(MotVelocity) + sizeof(MotObject::reserved0);

// Every byte of the block, from the detection.
void FillObjInfo(uint8_t (&block)[kObjInfoSize], const MotObject& obj, bool withKypts) {
    std::memcpy(block + kObjInfoLabel, &obj.label, kLabelAndId);
    if (withKypts) {
        std::memcpy(block + kObjInfoMass, &obj.mass, kPointsAndKypts);
    } else {
        std::memcpy(block + kObjInfoMass, &obj.mass, kPoints);
        zw::ZeroBytes<MOT_HUMAN_KYPTS_SIZE>(block + kObjInfoHumanKypts);
    }
    block[kObjInfoUserFlag] = obj.userFlag;
    std::memcpy(block + kObjInfoVelocity, &obj.velocity, kVelocityAndReserved);
}

// TlwhOf and RefreshTlbr of it in vector lanes, the same operations:
// (x1, y1, x2, y2) less (-, -, x1, y1) gives the size, and the corner
// plus the size the far corner.
inline void CandidateBoxes(const MotObject& obj, Box4f& tlwh, Box4f& tlbr) {
    static_assert(offsetof(MotObject, ymax) == offsetof(MotObject, xmin) + 3 * sizeof(int32_t), "record layout");
    typedef int32_t Ints4 __attribute__((vector_size(16)));
    using kernels::Lane4;
    Ints4 corners;
    std::memcpy(&corners, &obj.xmin, sizeof corners);
    const Lane4 c = __builtin_convertvector(corners, Lane4);  // x1, y1, x2, y2
    const Lane4 near = {c[0], c[1], c[0], c[1]};
    const Lane4 size = c - near;
    const Lane4 box = {c[0], c[1], size[2], size[3]};
    const Lane4 far = near + box;
    kernels::Store4(tlwh.data(), box);
    kernels::Store4(tlbr.data(), Lane4{c[0], c[1], far[2], far[3]});
}

// The box of a state outside New: from the mean's (cx, cy, a, h).
inline Box4f TlwhOfMean(const FilterState& state) {
    const float cx = state.Mean(0);
    const float cy = state.Mean(1);
    const float a = state.Mean(2);
    const float h = state.Mean(3);
    const float w = a * h;
    return {cx + w * -0.5f, cy + h * -0.5f, w, h};
}

// STrack::TakeOver's body, inlined into the per-match Update: a call of its
// own there costs a frame of 180 matches a few thousand instructions where
// the compiler keeps it out of line (clang -O2 does).
__attribute__((always_inline)) inline void TakeOverInto(STrack& track, const STrack& newTrack, int frame,
                                                        const Box4i& outDet) {
    track.kalmanFilter.UpdateInPlace(track.kalmanState, STrack::TlwhToXyah(newTrack.tlwh));
    // RefreshTlwh, inline on this path
    track.tlwh = track.state == New ? track.rawTlwh : TlwhOfMean(track.kalmanState);
    track.RefreshTlbr();
    track.state = Tracked;
    track.is_activated = true;
    track.lastFrame = frame;
    track.score = newTrack.score;
    track.outDet = outDet;
}

void LogOutDet(const Box4i& outDet) {
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "outDet: %d", "STrack", kOutDetSizeLine, static_cast<int>(outDet.size()));
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "outDet: %d, %d, %d, %d", "STrack", kOutDetLine, outDet[0], outDet[1], outDet[2],
                  outDet[3]);
}

}  // namespace

STrack::STrack(const MotObject& detection, bool withKypts) {
    ReuseExceptObjInfo(detection);
    TakeObjInfo(detection, withKypts);
}

void STrack::TakeObjInfo(const MotObject& detection, bool withKypts) {
    FillObjInfo(objInfo, detection, withKypts);
}

void STrack::ReuseExceptObjInfo(const MotObject& detection) {
    is_activated = false;
    trackId = 0;
    state = New;
    CandidateBoxes(detection, rawTlwh, tlbr);
    tlwh = rawTlwh;
    outDet = {detection.xmin, detection.ymin, detection.xmax, detection.ymax};
    lastFrame = 0;
    startFrame = 0;
    kalmanState.Clear();
    score = detection.conf;
    // kalmanFilter stays: every filter holds the same weights, and Activate
    // sets it before anything reads it.
    if (QLX::DebugLogEnabled()) LogOutDet(outDet);  // every detection passes here: skip the argument work
}

STrack::STrack(const Box4f& tlwhIn, const uint8_t (&objInfoIn)[kObjInfoSize], const Box4i& outDetIn, float scoreIn)
    : rawTlwh(tlwhIn), outDet(outDetIn), score(scoreIn) {
    RefreshTlwh();
    RefreshTlbr();
    std::memcpy(objInfo, objInfoIn, kObjInfoSize);
    if (QLX::DebugLogEnabled()) LogOutDet(outDet);  // every detection passes here: skip the argument work
}

STrack& STrack::operator=(STrack&& other) noexcept {
    if (this == &other) return *this;
    is_activated = other.is_activated;
    trackId = other.trackId;
    state = other.state;
    std::memcpy(objInfo, other.objInfo, sizeof objInfo);
    rawTlwh = other.rawTlwh;
    tlwh = other.tlwh;
    tlbr = other.tlbr;
    outDet = other.outDet;
    lastFrame = other.lastFrame;
    startFrame = other.startFrame;
    kalmanState = other.kalmanState;
    score = other.score;
    kalmanFilter = std::move(other.kalmanFilter);
    return *this;
}

void STrack::Activate(const KalmanFilter& filter, int frame, int32_t& idCounter) {
    kalmanFilter = filter;
    trackId = NextId(idCounter);
    kalmanFilter.Initiate(TlwhToXyah(rawTlwh), kalmanState);
    // Still in state New here, so the boxes are the raw detection box.
    RefreshTlwh();
    RefreshTlbr();
    state = Tracked;
    if (frame == 1) is_activated = true;
    lastFrame = frame;
    startFrame = frame;
}

void STrack::Reactivate(const STrack& newTrack, int frame, const Box4i& outDetIn, int32_t& idCounter, bool newId) {
    TakeOver(newTrack, frame, outDetIn);
    if (&newTrack != this) TakeObjInfoOf(newTrack);
    if (newId) trackId = NextId(idCounter);
}

void STrack::TakeOver(const STrack& newTrack, int frame, const Box4i& outDetIn) {
    TakeOverInto(*this, newTrack, frame, outDetIn);
}

void STrack::Update(const STrack& newTrack, const MotObject& detection, bool withKypts, int frame) {
    TakeOverInto(*this, newTrack, frame, newTrack.outDet);
    FillObjInfo(objInfo, detection, withKypts);
}

void STrack::TakeObjInfoOf(const STrack& newTrack) {
    std::memcpy(objInfo, newTrack.objInfo, kObjInfoSize);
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
    tlwh = state == New ? rawTlwh : TlwhOfMean(kalmanState);
}

void STrack::RefreshTlbr() {
    tlbr = tlwh;
    tlbr[2] = tlbr[0] + tlbr[2];
    tlbr[3] = tlbr[1] + tlbr[3];
}

void STrack::PredictAll(const std::vector<STrack*>& tracks, const KalmanFilter& filter) {
    for (STrack* track : tracks) {
        if (track == nullptr) continue;
        // A track that is not being followed keeps its size. A record
        // without a state (never activated) has nothing to predict.
        FilterState& s = track->kalmanState;
        if (track->state != Tracked) s.SetMean(7, 0.0f);
        filter.Predict(s);
    }
}

}  // namespace ZWCF
