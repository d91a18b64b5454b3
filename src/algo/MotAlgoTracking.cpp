// The per-class tracking step: each class's detections go to its tracker, and
// the returned tracks become output records.
#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>

#include "algo/LogValue.h"
#include "algo/MotAlgo.h"
#include "common/IntMath.h"
#include "diagnostics/Log.h"
#include "estimation/ObjInfo.h"

namespace zw {

namespace {

constexpr const char kTag[] = "CMotAlgo";
constexpr const char kFunc[] = "HandleProcess";

// Line values of this file's log lines; fixed, so that editing the file
// leaves its log lines as they are.
constexpr int kNothingTrackedLine = 35;
constexpr int kUntrackedClassLine = 40;
constexpr int kUntrackedBoxLine = 41;
constexpr int kClassUpdateLine = 55;
constexpr int kClassUpdateFailedLine = 65;
constexpr int kVelocityLine = 79;
constexpr int kHeadcenterLine = 92;
constexpr int kTrackOutputLine = 107;
constexpr int kClassCountLine = 109;

// objInfo fields sit unaligned: read them with byte copies.
template <typename T>
void ReadObjInfo(const ZWCF::STrack& track, size_t offset, T& field) {
    static_assert(sizeof(T) <= ZWCF::kObjInfoSize, "field fits the block");
    std::memcpy(&field, track.objInfo + offset, sizeof(T));
}

}  // namespace

int32_t MotAlgo::HandleProcess(const MotProcessParam* param) {
    const bool debug = QLX::DebugLogEnabled();
    std::fill(std::begin(mOutputCounts), std::end(mOutputCounts), 0);

    bool anyTracked = false;
    for (int c = MOT_CLASS_HUMAN; c < MOT_CLASS_NUM; ++c) anyTracked = anyTracked || mClassCounts[c] != 0;
    if (!anyTracked) {
        QLX::LogWarning(kTag, ZW_LOG_PREFIX "mot process input:[frameNumber: %d], valid count: %d", kFunc,
                        kNothingTrackedLine, Low32AsInt(param->frameNumber), param->objects->count);
        if (debug) {
            for (int i = 0; i < mValidCount; ++i) {
                const MotObject& rec = param->objects->objs[i];
                QLX::LogDebug(kTag, ZW_LOG_PREFIX "cur [cls: %d]", kFunc, kUntrackedClassLine, rec.label);
                QLX::LogDebug(kTag, ZW_LOG_PREFIX "box other [conf: %f], [index: %d, %d, %d, %d]", kFunc,
                              kUntrackedBoxLine, static_cast<double>(rec.conf), rec.xmin, rec.ymin, rec.xmax, rec.ymax);
            }
        }
        return 0;
    }

    for (int c = MOT_CLASS_HUMAN; c < MOT_CLASS_NUM; ++c) {
        const int count = mClassCounts[c];
        ZWCF::TrackRefs& tracks = mClassTracks[c];
        tracks.clear();
        // The tracker reads the stored records in place; the tracks it returns
        // are its own confirmed records, read before its next update.
        const MotObject* const* stored = mEachMotObjectInfoArray[c];
        try {
            if (count > 0) {
                if (debug) QLX::LogDebug(kTag, ZW_LOG_PREFIX "mot process class:%d update", kFunc, kClassUpdateLine, c);
                ZWCF::MotTracker& tracker = objectPtr->trackers[c];
                tracker.Update(stored, static_cast<size_t>(count), c == MOT_CLASS_HUMAN ? 1 : 0, &tracker.idCounter,
                               tracks);
            }
        } catch (const std::exception& e) {
            // Out of memory inside the tracker: the frame fails like any other
            // failed step instead of unwinding through the exported function.
            QLX::LogError(kTag, ZW_LOG_PREFIX "mot process class:%d update failed: %s", kFunc, kClassUpdateFailedLine,
                          c, e.what());
            HandleReset();
            return RC_Error;
        }
        const int n = IntMin(IntMin(static_cast<int>(tracks.size()), MOT_MAX_CLASS_OUTPUT_NUM), count);
        mOutputCounts[c] = n;
        // Output k carries the userData of input k: read now, while the
        // inputs are still in the caller's list.
        for (int k = 0; k < n; ++k) mOutputUserData[c][k] = stored[k]->userData;
        if (debug) LogClassOutputs(c, n);
    }
    return 0;
}

void MotAlgo::LogClassOutputs(int c, int n) const {
    const ZWCF::TrackRefs& tracks = mClassTracks[c];
    for (int k = 0; k < n; ++k) {
        const ZWCF::STrack& t = *tracks[static_cast<size_t>(k)];
        if (c == MOT_CLASS_MOVING) {
            MotVelocity velocity;
            ReadObjInfo(t, ZWCF::kObjInfoVelocity, velocity);
            QLX::LogDebug(kTag, ZW_LOG_PREFIX "mot velocity Update: [velocity: vx:%f, vy:%f, norm:%f, anglurV:%f]",
                          kFunc, kVelocityLine, static_cast<double>(velocity.vx), static_cast<double>(velocity.vy),
                          static_cast<double>(velocity.norm), static_cast<double>(velocity.anglurV));
        }
        if (c == MOT_CLASS_HUMAN) {
            MotPoint headcenter;
            ReadObjInfo(t, ZWCF::kObjInfoHeadcenter, headcenter);
            QLX::LogDebug(kTag, ZW_LOG_PREFIX "mot kf Update: [headcenter: %d, %d, %f]", kFunc, kHeadcenterLine,
                          headcenter.x, headcenter.y, static_cast<double>(headcenter.conf));
        }
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "mot kf obj update: [id: %d], [score: %f], [cord: %d, %d, %d, %d]\n", kFunc,
                      kTrackOutputLine, t.trackId, static_cast<double>(t.score), t.outDet[0], t.outDet[1], t.outDet[2],
                      t.outDet[3]);
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "mot update class: %d, Count: %d", kFunc, kClassCountLine, c, n);
    }
}

}  // namespace zw
