// Writing the tracked objects over the caller's list, and clearing the
// per-frame state for the next frame.
#include <cstdint>
#include <cstring>

#include "algo/LogValue.h"
#include "algo/MotAlgo.h"
#include "bounded/SecureFunctions.h"
#include "diagnostics/Log.h"

namespace zw {

namespace {
constexpr const char kTag[] = "CMotAlgo";
constexpr const char kFunc[] = "FillOutputResult";

// Line values of this file's log lines; fixed, so that editing the file
// leaves its log lines as they are.
constexpr int kCopyOutputFailedLine = 29;
constexpr int kOutputRecordLine = 39;
constexpr int kHumanRecordLine = 46;
constexpr int kFrameSummaryLine = 59;
constexpr int kClearFailedLine = 64;
constexpr int kClearCountsFailedLine = 75;
constexpr int kClearRecordsFailedLine = 81;
// Whether count records at a and at b share no byte.
bool BlocksApart(const MotObject* a, const MotObject* b, size_t count) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = count * sizeof(MotObject);
    return x <= y ? y - x >= bytes : x - y >= bytes;
}
}  // namespace

int32_t MotAlgo::FillOutputResult(MotProcessParam* param) {
    MotObjectList& list = *param->objects;
    const int frameNumber = Low32AsInt(param->frameNumber);
    const bool debug = QLX::DebugLogEnabled();

    // At most 6 x 15 records: always inside the 210 of the list.
    int a = 0;
    for (int c = MOT_CLASS_HUMAN; c < MOT_CLASS_NUM; ++c) {
        const std::vector<MotObject>& outputs = mClassOutputs[c];
        // Each record's memcpy_s succeeds exactly when it does not overlap its
        // source; with the blocks apart, one copy of the class does them all.
        const bool copied = !outputs.empty() && BlocksApart(&list.objs[a], outputs.data(), outputs.size());
        if (copied) std::memcpy(&list.objs[a], outputs.data(), outputs.size() * sizeof(MotObject));
        if (copied && !debug) {
            a += static_cast<int>(outputs.size());
            continue;
        }
        for (size_t k = 0; k < outputs.size(); ++k) {
            const int index = a + static_cast<int>(k);
            MotObject& dst = list.objs[index];
            const int ret = copied ? 0 : memcpy_s(&dst, sizeof(MotObject), &outputs[k], sizeof(MotObject));
            if (ret != 0) {
                QLX::LogError(kTag, ZW_LOG_PREFIX "memcpy processParams->objects->objs[%d] fail!!", kFunc,
                              kCopyOutputFailedLine, index);
                HandleReset();
                return -1;
            }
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
        a += static_cast<int>(outputs.size());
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
    // Emptied, capacity kept: the next frame refills them without allocating.
    for (std::vector<MotObject>& outputs : mClassOutputs) outputs.clear();
    return 0;
}

int32_t MotAlgo::ClearStoredRecords() {
    // The entries beyond each class's count are null already, so clearing the
    // stored ones clears the whole array.
    for (int c = 0; c < MOT_CLASS_NUM; ++c) {
        const int count = mClassCounts[c];
        const int stored = count < 0 ? 0 : (count > MOT_MAX_CLASS_OBJECT_NUM ? MOT_MAX_CLASS_OBJECT_NUM : count);
        const int ret = memset_s(mEachMotObjectInfoArray[c], sizeof(mEachMotObjectInfoArray[c]), 0,
                                 static_cast<size_t>(stored) * sizeof(mEachMotObjectInfoArray[c][0]));
        if (ret != 0) return ret;
    }
    return 0;
}

}  // namespace zw
