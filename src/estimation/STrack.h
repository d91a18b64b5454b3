// One tracked object, and the form in which a detection enters association.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ZwMotV2.h"
#include "estimation/FilterState.h"
#include "estimation/KalmanFilter.h"
#include "estimation/ObjInfo.h"

namespace ZWCF {

enum TrackState : int32_t {
    New = 0,
    Tracked = 1,
    Lost = 2,
    Removed = 3,
};

using Box4f = std::array<float, 4>;    // tlwh, tlbr or xyah
using Box4i = std::array<int32_t, 4>;  // xmin, ymin, xmax, ymax

class STrack {
public:
    STrack(const Box4f& tlwh, const uint8_t (&objInfo)[kObjInfoSize], const Box4i& outDet, float score);
    // A detection as a candidate: its box (tlwh from the corners), score and
    // attribute block, built in place. The human key points are taken only
    // with withKypts; otherwise those bytes are zero.
    STrack(const MotObject& detection, bool withKypts);
    // Overwrites the record with what that constructor builds, except
    // objInfo, which keeps whatever it held: a candidate record reused for a
    // later frame, whose block is taken from its detection only if it
    // becomes a track (TakeObjInfo, or the form of Update taking the
    // detection).
    void ReuseExceptObjInfo(const MotObject& detection);
    // objInfo from the detection, as the detection constructor fills it.
    void TakeObjInfo(const MotObject& detection, bool withKypts);
    virtual ~STrack() = default;
    STrack(const STrack&) = default;
    STrack& operator=(const STrack&) = default;
    STrack(STrack&&) noexcept = default;
    // Spelled out: the pools move records when they drop or take one, and the
    // defaulted form copies the attribute block byte by byte. Every member
    // is listed there.
    STrack& operator=(STrack&& other) noexcept;

    void Activate(const KalmanFilter& filter, int frame, int32_t& idCounter);
    void Reactivate(const STrack& newTrack, int frame, const Box4i& outDet, int32_t& idCounter, bool newId);
    void Update(const STrack& newTrack, int frame, const Box4i& outDetIn) {
        TakeOver(newTrack, frame, outDetIn);
        if (&newTrack != this) TakeObjInfoOf(newTrack);
    }
    // Update (or Reactivate keeping the id, the same step) by a candidate
    // built with ReuseExceptObjInfo from detection: the block comes from the
    // detection instead of the candidate.
    void Update(const STrack& newTrack, const MotObject& detection, bool withKypts, int frame);
    void MarkLost();
    void MarkRemoved();
    int EndFrame() const { return lastFrame; }

    static int32_t NextId(int32_t& idCounter);
    static Box4f TlwhToXyah(const Box4f& tlwh);
    Box4f ToXyah() const;
    void RefreshTlwh();
    void RefreshTlbr();

    // One prediction step with the tracker's filter for each record.
    static void PredictAll(const std::vector<STrack*>& tracks, const KalmanFilter& filter);

    bool is_activated = false;
    int32_t trackId = 0;
    int32_t state = New;
    // Filled by the constructors and Reuse; left as it was by ReuseExceptObjInfo.
    uint8_t objInfo[kObjInfoSize];
    Box4f rawTlwh{};
    Box4f tlwh{};
    Box4f tlbr{};
    Box4i outDet{};
    int lastFrame = 0;
    int startFrame = 0;
    // The filter's mean and covariance; without values until Activate.
    FilterState kalmanState;
    float score = 0.0f;
    // Holds only the noise weights: the model matrices are shared constants.
    KalmanFilter kalmanFilter;

private:
    // What Update and Reactivate share: the matched detection's box corrects
    // the state, and the record takes over the detection's score and box.
    void TakeOver(const STrack& newTrack, int frame, const Box4i& outDet);
    // ... and its attribute block.
    void TakeObjInfoOf(const STrack& newTrack);
};

}  // namespace ZWCF
