// The per-class tracking step: each class's detections go to its tracker, and
// the returned tracks become output records.
#include <cstring>
#include <exception>

#include "algo/LogValue.h"
#include "algo/MotAlgo.h"
#include "bounded/SecureFunctions.h"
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
constexpr int kKeypointsFailedLine = 88;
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
        std::vector<MotObject>& outputs = mClassOutputs[c];
        ZWCF::TrackRefs& tracks = mClassTracks;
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
            const int n = IntMin(IntMin(static_cast<int>(tracks.size()), MOT_MAX_CLASS_OUTPUT_NUM), count);
            outputs.clear();  // every record is written whole, from zero bytes
            outputs.resize(static_cast<size_t>(n));
        } catch (const std::exception& e) {
            // Out of memory inside the tracker: the frame fails like any other
            // failed step instead of unwinding through the exported function.
            QLX::LogError(kTag, ZW_LOG_PREFIX "mot process class:%d update failed: %s", kFunc, kClassUpdateFailedLine,
                          c, e.what());
            HandleReset();
            return RC_Error;
        }

        for (size_t k = 0; k < outputs.size(); ++k) {
            const ZWCF::STrack& t = *tracks[k];
            const MotObject& d = *stored[k];
            MotObject& out = outputs[k];
            if (c == MOT_CLASS_MOVING) {
                ReadObjInfo(t, ZWCF::kObjInfoVelocity, out.velocity);
                if (debug)
                    QLX::LogDebug(
                        kTag, ZW_LOG_PREFIX "mot velocity Update: [velocity: vx:%f, vy:%f, norm:%f, anglurV:%f]", kFunc,
                        kVelocityLine, static_cast<double>(out.velocity.vx), static_cast<double>(out.velocity.vy),
                        static_cast<double>(out.velocity.norm), static_cast<double>(out.velocity.anglurV));
            }
            if (c == MOT_CLASS_HUMAN) {
                ReadObjInfo(t, ZWCF::kObjInfoHeadcenter, out.headcenter);
                const int ret = memcpy_s(out.humanKypts, sizeof(out.humanKypts), t.objInfo + ZWCF::kObjInfoHumanKypts,
                                         sizeof(out.humanKypts));
                if (ret != 0) {
                    QLX::LogError(kTag, ZW_LOG_PREFIX "memcpy humanKypts fail !!!", kFunc, kKeypointsFailedLine);
                    HandleReset();
                    return RC_Error;
                }
                if (debug)
                    QLX::LogDebug(kTag, ZW_LOG_PREFIX "mot kf Update: [headcenter: %d, %d, %f]", kFunc, kHeadcenterLine,
                                  out.headcenter.x, out.headcenter.y, static_cast<double>(out.headcenter.conf));
            }
            ReadObjInfo(t, ZWCF::kObjInfoUserFlag, out.userFlag);
            ReadObjInfo(t, ZWCF::kObjInfoMass, out.mass);
            ReadObjInfo(t, ZWCF::kObjInfoLabel, out.label);
            out.id = t.trackId;
            out.userData = d.userData;
            out.conf = t.score;
            out.xmin = t.outDet[0];
            out.ymin = t.outDet[1];
            out.xmax = t.outDet[2];
            out.ymax = t.outDet[3];
            if (debug) {
                QLX::LogDebug(kTag, ZW_LOG_PREFIX "mot kf obj update: [id: %d], [score: %f], [cord: %d, %d, %d, %d]\n",
                              kFunc, kTrackOutputLine, out.id, static_cast<double>(out.conf), out.xmin, out.ymin,
                              out.xmax, out.ymax);
                QLX::LogDebug(kTag, ZW_LOG_PREFIX "mot update class: %d, Count: %d", kFunc, kClassCountLine, c,
                              static_cast<int>(outputs.size()));
            }
        }
    }
    return 0;
}

}  // namespace zw
