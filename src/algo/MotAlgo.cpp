// Lifecycle of the algorithm object: trackers and dump buffers.
#include "algo/MotAlgo.h"

#include <exception>
#include <new>

#include "diagnostics/DebugSwitches.h"
#include "diagnostics/Log.h"

namespace zw {

namespace {
// Creates, resets and shuts down the trackers and the optional dump buffers owned by one algorithm
// object. MotInit, MotReset and MotDeinit are the outer calls: they trace through the CBaseAlgo
// hooks and leave the work to the Handle methods; a failed init or reset comes back as RC_Error.
// HandleInit fills objectPtr, which HandleReset and HandleDeinit test before touching a tracker,
// so both also run on an object that was never set up.
constexpr const char kTag[] = "CMotAlgo";

// Line values of this file's log lines; fixed, so that editing the file
// leaves its log lines as they are.
constexpr int kInitFailedLine = 31;
constexpr int kInitSuccessLine = 35;
constexpr int kCreateTrackersFailedLine = 53;
constexpr int kTrackerInitFailedLine = 60;
constexpr int kDumpBuffersFailedLine = 74;
constexpr int kTrackerDeinitFailedLine = 84;
constexpr int kTrackerResetFailedLine = 100;
constexpr int kResetEnterLine = 108;
constexpr int kResetFailedLine = 111;
}  // namespace

// One initialiser is needed per class: an element past the end of this list would be initialised
// from empty braces, not with the frame rate and buffer.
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
        QLX::LogError(kTag, ZW_LOG_PREFIX "MotInit failed", "MotInit", kInitFailedLine);
        // HandleInit may have run HandleDeinit already, so a tracker's Deinit can be called twice
        // on this road. The call still matters when reserving the class lists threw: that leaves
        // objectPtr set with no Deinit done.
        HandleDeinit();
        return RC_Error;
    }
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "mot init success!", "MotInit", kInitSuccessLine);
    return 0;
}

int32_t MotAlgo::HandleInit() {
    bool created = false;
    try {
        // The nothrow form turns a failed allocation of the array into null, while an exception
        // from a constructor or from reserve ends in the catch. created becomes true after the
        // last reserve, so both kinds of failure meet in one check.
        objectPtr.reset(new (std::nothrow) TrackerArray());
        if (objectPtr) {
            // Sized for the worst frame now, so frames never grow them.
            for (ZWCF::TrackRefs& tracks : mClassTracks) tracks.reserve(2 * MOT_MAX_CLASS_OBJECT_NUM);
            created = true;
        }
    } catch (const std::exception&) {
        created = false;
    }
    if (!created) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "create object failed", "HandleInit", kCreateTrackersFailedLine);
        CBaseAlgo::Deinit();
        return -1;
    }

    for (int i = 0; i < MOT_CLASS_NUM; ++i) {
        if (objectPtr->trackers[i].Init() != 0) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "HandleInit objectPtr[%d] failed", "HandleInit", kTrackerInitFailedLine,
                          i);
            // If i = 2 fails, trackers 3 and up were never initialised, yet HandleDeinit calls
            // Deinit on them too; Deinit has to cope with that.
            HandleDeinit();
            return -1;
        }
    }

    if (!QLX::GetDebugSwitches().dumpFileEnable) return 0;

    // Value-initialised: zero-filled.
    mDumpParam.reset(new (std::nothrow) MotProcessParam());
    mDumpObjects.reset(new (std::nothrow) MotObjectList());
    mDumpData.reset(new (std::nothrow) MotDumpData());
    // Tested together, because HandleDeinit releases whichever were obtained: resetting an empty
    // unique_ptr does nothing.
    if (!mDumpParam || !mDumpObjects || !mDumpData) {
        HandleDeinit();
        QLX::LogError(kTag, ZW_LOG_PREFIX "HandleInit malloc dump failed", "HandleInit", kDumpBuffersFailedLine);
        return -1;
    }
    return 0;
}

// A tracker that fails is logged and the loop goes on, so the others are still shut down and the
// result is 0. objectPtr keeps the array itself.
int32_t MotAlgo::HandleDeinit() {
    if (objectPtr) {
        for (int i = 0; i < MOT_CLASS_NUM; ++i) {
            if (objectPtr->trackers[i].Deinit() != 0) {
                QLX::LogError(kTag, ZW_LOG_PREFIX "HandleDeinit objectPtr[%d] failed", "HandleDeinit",
                              kTrackerDeinitFailedLine, i);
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

// Having no trackers counts as success, which lets FailFrame call this before any init. The first
// tracker that fails ends the loop.
int32_t MotAlgo::HandleReset() {
    if (!objectPtr) return 0;
    for (int i = 0; i < MOT_CLASS_NUM; ++i) {
        if (objectPtr->trackers[i].Reset() != 0) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "HandleReset objectPtr[%d] failed", "HandleReset",
                          kTrackerResetFailedLine, i);
            return -1;
        }
    }
    return 0;
}

// Per-frame state needs no clearing here: ClearInfo after a good frame, or FailFrame after a bad
// one, has already emptied it.
int32_t MotAlgo::MotReset() {
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "enter", "MotReset", kResetEnterLine);
    CBaseAlgo::Reset();
    if (HandleReset() != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "MotReset failed", "MotReset", kResetFailedLine);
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
