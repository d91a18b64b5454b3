// Lifecycle of the algorithm object: trackers and dump buffers.
#include "algo/MotAlgo.h"

#include <exception>
#include <new>

#include "diagnostics/DebugSwitches.h"
#include "diagnostics/Log.h"

namespace zw {

namespace {
constexpr const char kTag[] = "CMotAlgo";
}

MotAlgo::TrackerArray::TrackerArray()
    : trackers{ZWCF::MotTracker{kTrackerFrameRate, kTrackerBuffer}, ZWCF::MotTracker{kTrackerFrameRate, kTrackerBuffer},
               ZWCF::MotTracker{kTrackerFrameRate, kTrackerBuffer}, ZWCF::MotTracker{kTrackerFrameRate, kTrackerBuffer},
               ZWCF::MotTracker{kTrackerFrameRate, kTrackerBuffer}, ZWCF::MotTracker{kTrackerFrameRate, kTrackerBuffer},
               ZWCF::MotTracker{kTrackerFrameRate, kTrackerBuffer}} {}

// Members go in reverse order: the output arrays first, then the trackers
// (last to first). The dump buffers were already released by HandleDeinit on
// every road that leads here.
MotAlgo::~MotAlgo() = default;

int32_t MotAlgo::MotInit(const MotInitParam* param) {
    (void)param;  // reserved for the caller
    CBaseAlgo::Init();
    if (HandleInit() != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "MotInit failed", "MotInit", __LINE__);
        HandleDeinit();
        return RC_Error;
    }
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "mot init success!", "MotInit", __LINE__);
    return 0;
}

int32_t MotAlgo::HandleInit() {
    bool created = false;
    try {
        objectPtr.reset(new (std::nothrow) TrackerArray());
        if (objectPtr) {
            // Sized for the worst frame now, so frames never grow them.
            mClassDetections.reserve(MOT_MAX_CLASS_OBJECT_NUM);
            for (std::vector<MotObject>& outputs : mClassOutputs) outputs.reserve(MOT_MAX_CLASS_OUTPUT_NUM);
            created = true;
        }
    } catch (const std::exception&) {
        created = false;
    }
    if (!created) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "create object failed", "HandleInit", __LINE__);
        CBaseAlgo::Deinit();
        return -1;
    }

    for (int i = 0; i < MOT_CLASS_NUM; ++i) {
        if (objectPtr->trackers[i].Init() != 0) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "HandleInit objectPtr[%d] failed", "HandleInit", __LINE__, i);
            HandleDeinit();
            return -1;
        }
    }

    if (!QLX::GetDebugSwitches().dumpFileEnable) return 0;

    // Value-initialised: zero-filled.
    mDumpParam.reset(new (std::nothrow) MotProcessParam());
    mDumpObjects.reset(new (std::nothrow) MotObjectList());
    mDumpData.reset(new (std::nothrow) MotDumpData());
    if (!mDumpParam || !mDumpObjects || !mDumpData) {
        HandleDeinit();
        QLX::LogError(kTag, ZW_LOG_PREFIX "HandleInit malloc dump failed", "HandleInit", __LINE__);
        return -1;
    }
    return 0;
}

int32_t MotAlgo::HandleDeinit() {
    if (objectPtr) {
        for (int i = 0; i < MOT_CLASS_NUM; ++i) {
            if (objectPtr->trackers[i].Deinit() != 0) {
                QLX::LogError(kTag, ZW_LOG_PREFIX "HandleDeinit objectPtr[%d] failed", "HandleDeinit", __LINE__, i);
            }
        }
    }
    if (QLX::GetDebugSwitches().dumpFileEnable) {
        mDumpObjects.reset();
        mDumpParam.reset();
        mDumpData.reset();
    }
    return 0;
}

int32_t MotAlgo::HandleReset() {
    if (!objectPtr) return 0;
    for (int i = 0; i < MOT_CLASS_NUM; ++i) {
        if (objectPtr->trackers[i].Reset() != 0) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "HandleReset objectPtr[%d] failed", "HandleReset", __LINE__, i);
            return -1;
        }
    }
    return 0;
}

int32_t MotAlgo::MotReset() {
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "enter", "MotReset", __LINE__);
    CBaseAlgo::Reset();
    if (HandleReset() != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "MotReset failed", "MotReset", __LINE__);
        return RC_Error;
    }
    return 0;
}

int32_t MotAlgo::MotDeinit() {
    CBaseAlgo::Deinit();
    HandleDeinit();
    return 0;
}

}  // namespace zw
