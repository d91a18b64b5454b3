// The state behind one library handle: one tracker per object class, the
// per-frame working storage through which a frame's detections flow, and the
// frame dump buffers (only while the dump switch is on).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZwMotV2.h"
#include "algo/CBaseAlgo.h"
#include "common/MotDumpData.h"
#include "tracker/MotTracker.h"

namespace zw {

class MotAlgo : public CBaseAlgo {
public:
    // Trackers are built with these; their lost tracks live 15 frames.
    static constexpr int32_t kTrackerFrameRate = 30;
    static constexpr int32_t kTrackerBuffer = 15;

    // Tracker of class c at index c; index 0 is never given a frame.
    struct TrackerArray {
        TrackerArray();
        ZWCF::MotTracker trackers[MOT_CLASS_NUM];
    };

    MotAlgo() = default;
    ~MotAlgo() override;
    MotAlgo(const MotAlgo&) = delete;
    MotAlgo& operator=(const MotAlgo&) = delete;

    int32_t MotInit(const MotInitParam* param);  // 0 or RC_Error
    int32_t MotReset();                          // 0 or RC_Error
    int32_t MotDeinit();                         // 0
    // One frame: param->objects is read, then rewritten with the tracks.
    // 0 or RC_Error; on failure every tracker has been reset.
    int32_t MotProcess(MotProcessParam* param);

    bool DumpBuffersAllocated() const { return mDumpParam || mDumpObjects || mDumpData; }

private:
    int32_t HandleInit();
    int32_t HandleDeinit();
    int32_t HandleReset();

    int32_t FillInputInfo(const MotProcessParam* param);
    // Stores the list's usable records by class (FillInputInfo's loop).
    template <bool kDebug>
    void SortInputs(const MotObjectList& list, int frameNumber);
    int32_t HandleProcess(const MotProcessParam* param);
    // The debug lines of class c's n outputs (debug log only).
    void LogClassOutputs(int c, int n) const;
    int32_t FillOutputResult(MotProcessParam* param);
    int32_t ClearInfo();
    // Clears the entries stored in this frame (the first mClassCounts[c] of
    // each class); 0 or the failing memset_s code.
    int32_t ClearStoredRecords();
    // Zeroes every count and every stored entry: after a failed frame the
    // counts no longer say which entries were written.
    void ClearAllStoredInputs();
    int32_t MotDump(MotDumpData* data, const MotProcessParam* input, const MotProcessParam* output);

    // Resets the trackers and drops what the failed frame had stored, so the
    // next frame starts from empty per-frame state.
    int32_t FailFrame();
    // Forgets the outputs of the frame (the references included).
    void ClearOutputs();

    std::unique_ptr<TrackerArray> objectPtr;
    std::unique_ptr<MotProcessParam> mDumpParam;
    std::unique_ptr<MotObjectList> mDumpObjects;
    std::unique_ptr<MotDumpData> mDumpData;
    int32_t mValidCount = 0;
    int32_t mClassCounts[MOT_CLASS_NUM] = {};
    // The usable records of the frame by class, in list order: they point into
    // the caller's list, which is read only until the trackers have run, so
    // the records are not copied. Entries at and beyond a class's count are
    // always null.
    const MotObject* mEachMotObjectInfoArray[MOT_CLASS_NUM][MOT_MAX_CLASS_OBJECT_NUM] = {};
    // What the frame returns of each class: the first mOutputCounts[c] tracks
    // of mClassTracks[c] (the tracker's own records, valid until its next
    // update) with the userData of the class's first inputs, taken before the
    // caller's list is written over. The records are written straight into
    // the list once every tracker has run.
    ZWCF::TrackRefs mClassTracks[MOT_CLASS_NUM];
    int32_t mOutputCounts[MOT_CLASS_NUM] = {};
    int32_t mOutputUserData[MOT_CLASS_NUM][MOT_MAX_CLASS_OUTPUT_NUM] = {};
};

}  // namespace zw
