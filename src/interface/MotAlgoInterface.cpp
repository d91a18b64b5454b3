// The exported functions: thin shells that log, honour the bypass switch,
// check arguments, time and trace the call, and turn failures into codes.
// No exception leaves them: each body runs inside a catch-all that logs once
// and returns the function's failure code.
#include <exception>
#include <memory>
#include <new>

#include "BuildInfo.h"
#include "ZwMotV2.h"
#include "algo/LogValue.h"
#include "algo/MotAlgo.h"
#include "common/ResultCode.h"
#include "diagnostics/DebugSwitches.h"
#include "diagnostics/Log.h"
#include "diagnostics/LogBatchScope.h"
#include "diagnostics/Timer.h"

namespace {

constexpr const char kTag[] = "MOTInterface";

// The line numbers this file's messages report (fixed values, see Log.h).
constexpr int kBypassLine = 20;
constexpr int kCheckParamLine = 44;
constexpr int kInitEnterLine = 56;
constexpr int kInitArgumentsLine = 62;
constexpr int kInitAllocLine = 75;
constexpr int kInitFailedLine = 80;
constexpr int kInitSuccessLine = 89;
constexpr int kInitExceptionLine = 90;
constexpr int kProcessEnterLine = 95;
constexpr int kProcessArgumentsLine = 100;
constexpr int kProcessFailedLine = 112;
constexpr int kProcessSuccessLine = 118;
constexpr int kProcessExceptionLine = 119;
constexpr int kResetEnterLine = 124;
constexpr int kResetDebugEnterLine = 126;
constexpr int kResetNullLine = 129;
constexpr int kResetFailedLine = 138;
constexpr int kResetSuccessLine = 144;
constexpr int kResetExceptionLine = 145;
constexpr int kDeinitEnterLine = 150;
constexpr int kDeinitNullLine = 154;
constexpr int kDeinitSuccessLine = 169;
constexpr int kDeinitExceptionLine = 170;

bool Bypassed(const char* function) {
    if (!QLX::GetProperty(QLX::BypassPropertyName)) return false;
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "property = %s has set", function, kBypassLine, QLX::BypassPropertyName);
    return true;
}

// The timer and the trace section of one call, opened once its arguments are
// checked. The trace section ends on every return path; the timer reports
// only through Succeed.
class TimedCall {
public:
    explicit TimedCall(const char* function) : timer_(kTag, QLX::Milliseconds, false) {
        timer_.Start(function);
        QLX::TraceBegin(function);
    }
    ~TimedCall() {
        if (traceOpen_) QLX::TraceEnd();
    }
    TimedCall(const TimedCall&) = delete;
    TimedCall& operator=(const TimedCall&) = delete;

    // The success epilogue: end the trace section, stop the timer (its one
    // line), then log the success message.
    void Succeed(QLX::LogLevel level, const char* fmt, ...) ZW_PRINTF_LIKE(3, 4) {
        QLX::TraceEnd();
        traceOpen_ = false;
        timer_.Stop();
        va_list args;
        va_start(args, fmt);
        QLX::LogWithLevel(level, kTag, fmt, args);
        va_end(args);
    }

private:
    QLX::Timer timer_;
    bool traceOpen_ = true;
};

// Called from a catch-all handler: one error line naming the exception.
void LogEscapedException(const char* function, int line) {
    const char* what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    QLX::LogError(kTag, ZW_LOG_PREFIX "stopped by an exception: %s", function, line, what);
}

MotResult CheckProcessParam(const MotProcessParam* param) {
    if (param->ibuf == nullptr || param->objects == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "ibuf = %p", "CheckProcessParam", kCheckParamLine,
                      static_cast<void*>(param->ibuf));
        return RC_NullPointer;
    }
    return RC_OK;
}

MotResult InitHandle(MotHandle* handle, const MotInitParam* param, uint64_t sizeofParam) {
    constexpr const char* kFunc = "MotAlgoInit";
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "Enter MotAlgoInit", kFunc, kInitEnterLine);
    if (Bypassed(kFunc)) return RC_OK;

    if (handle != nullptr) *handle = nullptr;
    if (handle == nullptr || param == nullptr || sizeofParam != sizeof(MotInitParam)) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "algoPtr = %p, param = %p, sizeofParam = %d, sizeof(MotInitParam) = %d",
                      kFunc, kInitArgumentsLine, static_cast<void*>(handle), static_cast<const void*>(param),
                      zw::Low32AsInt(sizeofParam), static_cast<int>(sizeof(MotInitParam)));
        return RC_InvalidArgument;
    }

    zw::CBaseAlgo::ShowVersion();
    TimedCall call(kFunc);

    zw::MotAlgo* algo = new (std::nothrow) zw::MotAlgo();
    if (algo == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "new handle failed!", kFunc, kInitAllocLine);
        return RC_NullPointer;
    }
    // Destroyed through its virtual destructor unless it becomes the handle.
    std::unique_ptr<zw::IAlgo> owner(algo);
    const int32_t ret = algo->MotInit(param);
    if (ret != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "algo Init failed! ret = %s", kFunc, kInitFailedLine,
                      zw::ResultCodeName(ret));
        return RC_InitFailed;
    }

    call.Succeed(QLX::Info, ZW_LOG_PREFIX "MotAlgoInit success. handle address [%p], MotAlgo address [%p]", kFunc,
                 kInitSuccessLine, static_cast<void*>(handle), static_cast<void*>(algo));
    // Handed over last: whatever fails before this leaves *handle null.
    *handle = owner.release();
    return RC_OK;
}

MotResult ProcessFrame(MotHandle handle, MotProcessParam* param, uint64_t sizeofParam) {
    constexpr const char* kFunc = "MotAlgoProcess";
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "enter", kFunc, kProcessEnterLine);
    if (Bypassed(kFunc)) return RC_OK;

    if (handle == nullptr || param == nullptr || sizeofParam != sizeof(MotProcessParam)) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "algo = %p, param = %p, sizeofParam = %d, sizeof(MotProcessParam) = %d",
                      kFunc, kProcessArgumentsLine, handle, static_cast<void*>(param), zw::Low32AsInt(sizeofParam),
                      static_cast<int>(sizeof(MotProcessParam)));
        return RC_InvalidArgument;
    }

    TimedCall call(kFunc);
    int32_t ret = CheckProcessParam(param);
    if (ret == RC_OK) ret = static_cast<zw::MotAlgo*>(handle)->MotProcess(param);
    if (ret != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "CheckInit Failed! ret = %s", kFunc, kProcessFailedLine,
                      zw::ResultCodeName(ret));
        return RC_InvalidArgument;
    }

    call.Succeed(QLX::Debug, ZW_LOG_PREFIX "MotAlgoProcess success", kFunc, kProcessSuccessLine);
    return RC_OK;
}

MotResult ResetHandle(MotHandle handle) {
    constexpr const char* kFunc = "MotAlgoReset";
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "Enter MotAlgoReset", kFunc, kResetEnterLine);
    if (Bypassed(kFunc)) return RC_OK;
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "enter", kFunc, kResetDebugEnterLine);

    if (handle == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "algo is nullptr", kFunc, kResetNullLine);
        return -1;
    }

    TimedCall call(kFunc);
    if (static_cast<zw::MotAlgo*>(handle)->MotReset() != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "Reset failed", kFunc, kResetFailedLine);
        return RC_InvalidArgument;
    }

    call.Succeed(QLX::Info, ZW_LOG_PREFIX "MotAlgoReset success", kFunc, kResetSuccessLine);
    return RC_OK;
}

void DeinitHandle(MotHandle* handle) {
    constexpr const char* kFunc = "MotAlgoDeinit";
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "Enter MotAlgoDeinit", kFunc, kDeinitEnterLine);
    if (Bypassed(kFunc)) return;

    if (handle == nullptr || *handle == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "algo is nullptr", kFunc, kDeinitNullLine);
        return;
    }

    TimedCall call(kFunc);
    zw::MotAlgo* algo = static_cast<zw::MotAlgo*>(*handle);
    // Owned from here: even if the release below is cut short, the object is
    // destroyed and the caller is not left holding its address.
    std::unique_ptr<zw::IAlgo> owner(algo);
    *handle = nullptr;
    algo->MotDeinit();
    owner.reset();

    call.Succeed(QLX::Info, ZW_LOG_PREFIX "MotAlgoDeinit success", kFunc, kDeinitSuccessLine);
}

}  // namespace

// Each function's log lines form one batch, written when it returns (see
// LogBatchScope); the scope encloses the handler, so its line is in it.
extern "C" {

ZWMOT_API MotResult MotAlgoInit(MotHandle* handle, const MotInitParam* param, uint64_t sizeofParam) {
    const zw::LogBatchScope batch;
    try {
        return InitHandle(handle, param, sizeofParam);
    } catch (...) {
        // The object, if one was made, has been destroyed; *handle is null.
        LogEscapedException("MotAlgoInit", kInitExceptionLine);
        return RC_InitFailed;
    }
}

ZWMOT_API MotResult MotAlgoProcess(MotHandle handle, MotProcessParam* param, uint64_t sizeofParam) {
    const zw::LogBatchScope batch;
    try {
        return ProcessFrame(handle, param, sizeofParam);
    } catch (...) {
        LogEscapedException("MotAlgoProcess", kProcessExceptionLine);
    }
    // As after any failed frame, tracking starts afresh on the next one.
    try {
        if (handle != nullptr) static_cast<zw::MotAlgo*>(handle)->MotReset();
    } catch (...) {
    }
    return RC_InvalidArgument;
}

ZWMOT_API MotResult MotAlgoReset(MotHandle handle) {
    const zw::LogBatchScope batch;
    try {
        return ResetHandle(handle);
    } catch (...) {
        LogEscapedException("MotAlgoReset", kResetExceptionLine);
        return RC_InvalidArgument;
    }
}

ZWMOT_API void MotAlgoDeinit(MotHandle* handle) {
    const zw::LogBatchScope batch;
    try {
        DeinitHandle(handle);
    } catch (...) {
        LogEscapedException("MotAlgoDeinit", kDeinitExceptionLine);
    }
}

ZWMOT_API const char* GetVersion(void) {
    return ZWMOT_VERSION_INFO;
}

}  // extern "C"
