// Writing the tracked objects over the caller's list, and clearing the
// per-frame state for the next frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "algo/LogValue.h"
#include "algo/MotAlgo.h"
#include "bounded/SecureFunctions.h"
#include "common/ZeroBytes.h"
#include "diagnostics/Log.h"
#include "estimation/ObjInfo.h"

namespace zw {

namespace {
constexpr const char kTag[] = "CMotAlgo";
constexpr const char kFunc[] = "FillOutputResult";

// Line values of this file's log lines; fixed, so that editing the file
// leaves its log lines as they are.
constexpr int kOutputRecordLine = 39;
constexpr int kHumanRecordLine = 46;
constexpr int kFrameSummaryLine = 59;
constexpr int kClearFailedLine = 64;
constexpr int kClearCountsFailedLine = 75;
constexpr int kClearRecordsFailedLine = 81;

// The attribute block keeps mass, headcenter and humanKypts in the record's
// order, and so does the record: one copy moves the three.
static_assert(offsetof(MotObject, headcenter) == offsetof(MotObject, mass) + sizeof(MotPoint), "record layout");
static_assert(offsetof(MotObject, humanKypts) == offsetof(MotObject, headcenter) + sizeof(MotPoint), "record layout");
static_assert(offsetof(MotObject, velocity) == offsetof(MotObject, humanKypts) + MOT_HUMAN_KYPTS_SIZE, "record layout");
static_assert(ZWCF::kObjInfoHeadcenter == ZWCF::kObjInfoMass + sizeof(MotPoint), "block layout");
static_assert(ZWCF::kObjInfoHumanKypts == ZWCF::kObjInfoHeadcenter + sizeof(MotPoint), "block layout");
static_assert(ZWCF::kObjInfoUserFlag == ZWCF::kObjInfoHumanKypts + MOT_HUMAN_KYPTS_SIZE, "block layout");
constexpr size_t kPointsAndKypts = offsetof(MotObject, velocity) - offsetof(MotObject, mass);
// velocity, reserved0, userFlag and reserved1 close the record.
constexpr size_t kTailOffset = offsetof(MotObject, velocity);
// The eight 4-byte head fields fill the bytes before mass; no padding anywhere.
static_assert(offsetof(MotObject, mass) == 8 * sizeof(int32_t), "record layout");
static_assert(sizeof(MotObject) == offsetof(MotObject, reserved1) + sizeof(MotObject::reserved1), "record layout");

// Writes every byte of one output record of class c: the box, score, label,
// mass and userFlag of the track's last detection, its id, the given
// userData, headcenter and humanKypts for the human class, velocity for the
// moving class, and zero everywhere else. Each byte is written once, in
// pieces of fixed size that compile to plain moves.
void WriteRecord(MotObject& dst, const ZWCF::STrack& t, int32_t userData, int c) {
    uint8_t* const base = reinterpret_cast<uint8_t*>(&dst);
    const uint8_t* const info = t.objInfo;
    dst.xmin = t.outDet[0];
    dst.ymin = t.outDet[1];
    dst.xmax = t.outDet[2];
    dst.ymax = t.outDet[3];
    dst.conf = t.score;
    std::memcpy(&dst.label, info + ZWCF::kObjInfoLabel, sizeof(dst.label));
    dst.id = t.trackId;
    dst.userData = userData;
    if (c == MOT_CLASS_HUMAN) {
        std::memcpy(base + offsetof(MotObject, mass), info + ZWCF::kObjInfoMass, kPointsAndKypts);
    } else {
        std::memcpy(&dst.mass, info + ZWCF::kObjInfoMass, sizeof(dst.mass));
        ZeroBytes<kPointsAndKypts - sizeof(dst.mass)>(base + offsetof(MotObject, headcenter));
    }
    ZeroBytes<sizeof(MotObject) - kTailOffset>(base + kTailOffset);
    if (c == MOT_CLASS_MOVING) std::memcpy(&dst.velocity, info + ZWCF::kObjInfoVelocity, sizeof(dst.velocity));
    dst.userFlag = info[ZWCF::kObjInfoUserFlag];
}
}  // namespace

int32_t MotAlgo::FillOutputResult(MotProcessParam* param) {
    MotObjectList& list = *param->objects;
    const int frameNumber = Low32AsInt(param->frameNumber);
    const bool debug = QLX::DebugLogEnabled();

    // At most 6 x 15 records: always inside the 210 of the list. The inputs
    // they overwrite have been read completely by now.
    int a = 0;
    for (int c = MOT_CLASS_HUMAN; c < MOT_CLASS_NUM; ++c) {
        const int n = mOutputCounts[c];
        const ZWCF::TrackRefs& tracks = mClassTracks[c];
        for (int k = 0; k < n; ++k) {
            const int index = a + k;
            MotObject& dst = list.objs[index];
            WriteRecord(dst, *tracks[static_cast<size_t>(k)], mOutputUserData[c][k], c);
            if (!debug) continue;
            QLX::LogDebug(kTag,
                          ZW_LOG_PREFIX
                          "mot filloutput result:[class:%d], [frameNumber: %d],[index: %d], [id: %d], [conf: %f],"
                          "[index: %d,%d,%d,%d]\n",
                          kFunc, kOutputRecordLine, c, frameNumber, index, dst.id, static_cast<double>(dst.conf),
                          dst.xmin, dst.ymin, dst.xmax, dst.ymax);
            if (c == MOT_CLASS_HUMAN) {
                QLX::LogDebug(kTag,
                              ZW_LOG_PREFIX
                              "mot filloutput human result:[frameNumber: %d], [index: %d], [id: %d], "
                              "[mass: %d, %d, %f], [headcenter: %d, %d, %f]",
                              kFunc, kHumanRecordLine, frameNumber, index, dst.id, dst.mass.x, dst.mass.y,
                              static_cast<double>(dst.mass.conf), dst.headcenter.x, dst.headcenter.y,
                              static_cast<double>(dst.headcenter.conf));
            }
        }
        a += n;
    }
    list.count = a;

    QLX::LogDebug(kTag,
                  ZW_LOG_PREFIX
                  "mot filloutput result:[frameNumber: %d][humanCount: %d][catCount: %d][dogCount: %d]"
                  "[catFaceCount: %d][dogFaceCount: %d][moving: %d][other: %d][all: %d]",
                  kFunc, kFrameSummaryLine, frameNumber, mClassCounts[MOT_CLASS_HUMAN], mClassCounts[MOT_CLASS_CAT],
                  mClassCounts[MOT_CLASS_DOG], mClassCounts[MOT_CLASS_CAT_FACE], mClassCounts[MOT_CLASS_DOG_FACE],
                  mClassCounts[MOT_CLASS_MOVING], mClassCounts[MOT_CLASS_OTHER], a);

    if (ClearInfo() != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "ClearInfo failed", kFunc, kClearFailedLine);
        HandleReset();
        return RC_Error;
    }
    return 0;
}

int32_t MotAlgo::ClearInfo() {
    const int recordsRet = ClearStoredRecords();  // reads the counts: before they are zeroed
    int ret = memset_s(mClassCounts, sizeof(mClassCounts), 0, sizeof(mClassCounts));
    if (ret != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "memset_s mClassCounts failed eRet[%d]", "ClearInfo", kClearCountsFailedLine,
                      ret);
        HandleReset();
        return -1;
    }
    ret = recordsRet;
    if (ret != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "memset_s mEachMotObjectInfoArray failed eRet[%d]", "ClearInfo",
                      kClearRecordsFailedLine, ret);
        HandleReset();
        return -1;
    }
    mValidCount = 0;
    ClearOutputs();
    return 0;
}

void MotAlgo::ClearOutputs() {
    std::fill(std::begin(mOutputCounts), std::end(mOutputCounts), 0);
    // Emptied, capacity kept: the next frame refills them without allocating.
    for (ZWCF::TrackRefs& tracks : mClassTracks) tracks.clear();
}

int32_t MotAlgo::ClearStoredRecords() {
    // The entries beyond each class's count are null already, so clearing the
    // stored ones clears the whole array.
    for (int c = 0; c < MOT_CLASS_NUM; ++c) {
        const int count = mClassCounts[c];
        const int stored = count < 0 ? 0 : (count > MOT_MAX_CLASS_OBJECT_NUM ? MOT_MAX_CLASS_OBJECT_NUM : count);
        if (stored == 0) continue;  // nothing stored: the fill would clear no byte and succeed
        const int ret = memset_s(mEachMotObjectInfoArray[c], sizeof(mEachMotObjectInfoArray[c]), 0,
                                 static_cast<size_t>(stored) * sizeof(mEachMotObjectInfoArray[c][0]));
        if (ret != 0) return ret;
    }
    return 0;
}

}  // namespace zw
