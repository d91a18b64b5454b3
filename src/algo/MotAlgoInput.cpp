// Sorting a frame's detections into per-class input rows.
#include <cstdio>

#include "algo/LogValue.h"
#include "algo/MotAlgo.h"
#include "common/IntMath.h"
#include "diagnostics/Log.h"

namespace zw {

namespace {

constexpr const char kTag[] = "CMotAlgo";
constexpr const char kFunc[] = "FillInputInfo";

// Line values of this file's log lines; fixed, so that editing the file
// leaves its log lines as they are.
constexpr int kInputRecordLine = 35;
constexpr int kInvalidRecordLine = 39;
constexpr int kClassFullLine = 45;

// A frame with more than MOT_MAX_CLASS_OBJECT_NUM usable records of a class
// writes this line for each record past the limit (every frame of a crowded
// scene, several times), and its text depends on the label alone: each
// label's text is formatted once, by the C library, and then logged as it is,
// under a tag prepared once too.
class ClassFullTexts {
public:
    ClassFullTexts() {
        for (int label = 0; label < MOT_CLASS_NUM; ++label) {
            std::snprintf(texts_[label], sizeof texts_[label], ZW_LOG_PREFIX "mot class:%d count >= %d", kFunc,
                          kClassFullLine, label, MOT_MAX_CLASS_OBJECT_NUM);
        }
    }
    const char* Of(int label) const { return texts_[label]; }

private:
    char texts_[MOT_CLASS_NUM][64];  // 45 bytes used
};

// label: 0 <= label < MOT_CLASS_NUM.
const char* ClassFullText(int label) {
    static const ClassFullTexts texts;
    return texts.Of(label);
}

const QLX::PreparedTag& ClassFullTag() {
    static const QLX::PreparedTag tag(kTag);
    return tag;
}

bool IsUsable(const MotObject& rec) {
    return rec.xmin < rec.xmax && rec.ymin >= 0 && rec.xmin >= 0 && rec.ymin < rec.ymax && rec.label >= 0 &&
           rec.label < MOT_CLASS_NUM;
}

}  // namespace

int32_t MotAlgo::FillInputInfo(const MotProcessParam* param) {
    const MotObjectList& list = *param->objects;
    mValidCount = IntMin(list.count, MOT_MAX_OBJECT_NUM);
    if (mValidCount < 1) return 0;

    if (QLX::DebugLogEnabled()) {
        SortInputs<true>(list, Low32AsInt(param->frameNumber));
    } else {
        SortInputs<false>(list, 0);
    }
    return 0;
}

// One loop per setting of the debug log, so that the loop without it tests
// no switch per record.
template <bool kDebug>
void MotAlgo::SortInputs(const MotObjectList& list, int frameNumber) {
    for (int i = 0; i < mValidCount; ++i) {
        const MotObject& rec = list.objs[i];
        if (kDebug) {
            QLX::LogDebug(kTag,
                          ZW_LOG_PREFIX
                          "mot input [id:%d] [class:%d], [frameNumber: %d], [index: %d], [label: %d], [conf: %f], "
                          "[index: %d,%d,%d,%d]",
                          kFunc, kInputRecordLine, rec.id, rec.label, frameNumber, i, rec.label,
                          static_cast<double>(rec.conf), rec.xmin, rec.ymin, rec.xmax, rec.ymax);
        }
        if (!IsUsable(rec)) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "mot input objs[%d] is invalid", kFunc, kInvalidRecordLine, i);
            continue;
        }
        const int label = rec.label;
        int32_t& stored = mClassCounts[label];
        if (stored >= MOT_MAX_CLASS_OBJECT_NUM) {
            QLX::LogErrorText(ClassFullTag(), ClassFullText(label));
            continue;
        }
        mEachMotObjectInfoArray[label][stored] = &rec;
        ++stored;
    }
}

}  // namespace zw
