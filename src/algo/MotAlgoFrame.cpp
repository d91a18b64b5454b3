// The frame pipeline: snapshot for the dump, sort the inputs by class, track,
// write the results back, dump.
#include <algorithm>

#include "algo/MotAlgo.h"
#include "bounded/SecureFunctions.h"
#include "diagnostics/DebugSwitches.h"
#include "diagnostics/Log.h"

namespace zw {

namespace {
// Runs one frame from the caller's list back into the same list. MotProcess checks the pointers,
// snapshots the input if dumping is on, then calls FillInputInfo, HandleProcess and
// FillOutputResult in that order, and finally dumps the snapshot beside the results. The steps
// share the per-class members of the object, which are empty between frames; an early exit goes
// through FailFrame to restore that.
constexpr const char kTag[] = "CMotAlgo";
constexpr const char kFunc[] = "MotProcess";

// Line values of this file's log lines; fixed, so that editing the file
// leaves its log lines as they are.
constexpr int kEnterLine = 27;
constexpr int kNoParamLine = 30;
constexpr int kNoObjectsLine = 34;
constexpr int kNoDumpCopyLine = 41;
constexpr int kCopyInputFailedLine = 47;
constexpr int kCopyObjectsFailedLine = 53;
constexpr int kFillInputFailedLine = 59;
constexpr int kHandleProcessFailedLine = 63;
constexpr int kFillOutputFailedLine = 67;
constexpr int kDumpStartLine = 72;
constexpr int kDumpFailedLine = 74;
}  // namespace

// Returns RC_Error so that a caller can leave with it directly. The result of HandleReset is
// dropped, since the frame has failed either way.
int32_t MotAlgo::FailFrame() {
    HandleReset();
    mValidCount = 0;
    ClearAllStoredInputs();
    ClearOutputs();
    return RC_Error;
}

int32_t MotAlgo::MotProcess(MotProcessParam* param) {
    CBaseAlgo::Process();
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "enter", kFunc, kEnterLine);

    if (param == nullptr) {
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "processParams %p is nullptr", kFunc, kNoParamLine,
                      static_cast<void*>(param));
        // Even a call without a frame resets the trackers, so existing tracks do not carry over
        // it.
        return FailFrame();
    }
    if (param->objects == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "processParams->objects is nullptr", kFunc, kNoObjectsLine);
        return FailFrame();
    }

    // Read once, so the snapshot here and the dump at the end follow the same setting within a
    // frame.
    const bool dump = QLX::GetDebugSwitches().dumpFileEnable;
    if (dump) {
        // mDumpData is left out of this test: MotDump rejects a null one itself, which loses the
        // dump but not the frame.
        if (!mDumpParam || !mDumpObjects) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "input or objects is nullptr, malloc size: %lld", kFunc, kNoDumpCopyLine,
                          static_cast<long long>(sizeof(MotProcessParam)));
            return FailFrame();
        }
        int ret = memcpy_s(mDumpParam.get(), sizeof(MotProcessParam), param, sizeof(MotProcessParam));
        if (ret != 0) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "memcpy_s input failed eRet[%d]", kFunc, kCopyInputFailedLine, ret);
            return FailFrame();
        }
        // The copied struct still points at the caller's list, which FillOutputResult overwrites.
        // Redirecting it to a private list keeps the inputs for the dump; the image is not
        // duplicated here, so ibuf must stay valid until MotDump has read it.
        mDumpParam->objects = mDumpObjects.get();
        ret = memcpy_s(mDumpObjects.get(), sizeof(MotObjectList), param->objects, sizeof(MotObjectList));
        if (ret != 0) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "memcpy_s objects failed eRet[%d]", kFunc, kCopyObjectsFailedLine, ret);
            return FailFrame();
        }
    }

    // Stores pointers into param->objects, so nothing may write to that list until HandleProcess
    // is done. An empty list is no failure: it returns 0 and the later steps still run.
    if (FillInputInfo(param) != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "FillInputInfo failed", kFunc, kFillInputFailedLine);
        return FailFrame();
    }
    if (HandleProcess(param) != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "HandleProcess failed", kFunc, kHandleProcessFailedLine);
        return FailFrame();
    }
    if (FillOutputResult(param) != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "FillOutputResult failed", kFunc, kFillOutputFailedLine);
        return FailFrame();
    }

    if (dump) {
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "Dump starting ...", kFunc, kDumpStartLine);
        // By now param->objects holds the results and the snapshot the inputs. A failed dump is
        // logged and the frame still returns 0.
        if (MotDump(mDumpData.get(), mDumpParam.get(), param) != 0) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "MotDump failed!!!!!!!!!!!!!", kFunc, kDumpFailedLine);
        }
    }

    CBaseAlgo::PostProcess();
    return 0;
}

// Wiping the whole array restores the rule ClearStoredRecords relies on, that entries beyond a
// class's count are null, and drops pointers into the failed frame's list.
void MotAlgo::ClearAllStoredInputs() {
    std::fill(std::begin(mClassCounts), std::end(mClassCounts), 0);
    // Cannot fail: destination and size are the array's own.
    (void)memset_s(mEachMotObjectInfoArray, sizeof(mEachMotObjectInfoArray), 0, sizeof(mEachMotObjectInfoArray));
}

}  // namespace zw
