// The exported functions: thin shells that log, honour the bypass switch,
// check arguments, time and trace the call, and turn failures into codes.
#include <new>

#include "BuildInfo.h"
#include "ZwMotV2.h"
#include "algo/LogValue.h"
#include "algo/MotAlgo.h"
#include "diagnostics/DebugSwitches.h"
#include "diagnostics/Log.h"
#include "diagnostics/Timer.h"
#include "common/ResultCode.h"

namespace {

constexpr const char kTag[] = "MOTInterface";

bool Bypassed(const char* function) {
    if (!QLX::GetProperty(QLX::BypassPropertyName)) return false;
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "property = %s has set", function, __LINE__, QLX::BypassPropertyName);
    return true;
}

// A trace section that is ended on every return path; End() on the success
// path ends it before the timer stops.
class TraceSection {
public:
    explicit TraceSection(const char* name) { QLX::TraceBegin(name); }
    ~TraceSection() { End(); }
    TraceSection(const TraceSection&) = delete;
    TraceSection& operator=(const TraceSection&) = delete;

    void End() {
        if (open_) QLX::TraceEnd();
        open_ = false;
    }

private:
    bool open_ = true;
};

MotResult CheckProcessParam(const MotProcessParam* param) {
    if (param->ibuf == nullptr || param->objects == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "ibuf = %p", "CheckProcessParam", __LINE__, static_cast<void*>(param->ibuf));
        return RC_NullPointer;
    }
    return RC_OK;
}

}  // namespace

extern "C" {

ZWMOT_API MotResult MotAlgoInit(MotHandle* handle, const MotInitParam* param, uint64_t sizeofParam) {
    constexpr const char* kFunc = "MotAlgoInit";
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "Enter MotAlgoInit", kFunc, __LINE__);
    if (Bypassed(kFunc)) return RC_OK;

    if (handle != nullptr) *handle = nullptr;
    if (handle == nullptr || param == nullptr || sizeofParam != sizeof(MotInitParam)) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "algoPtr = %p, param = %p, sizeofParam = %d, sizeof(MotInitParam) = %d",
                      kFunc, __LINE__, static_cast<void*>(handle), static_cast<const void*>(param),
                      zw::Low32AsInt(sizeofParam), static_cast<int>(sizeof(MotInitParam)));
        return RC_InvalidArgument;
    }

    zw::CBaseAlgo::ShowVersion();

    QLX::Timer timer(kTag, QLX::Milliseconds, false);
    timer.Start(kFunc);
    TraceSection trace(kFunc);

    zw::MotAlgo* algo = new (std::nothrow) zw::MotAlgo();
    if (algo == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "new handle failed!", kFunc, __LINE__);
        return RC_NullPointer;
    }
    const int32_t ret = algo->MotInit(param);
    if (ret != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "algo Init failed! ret = %s", kFunc, __LINE__, zw::ResultCodeName(ret));
        delete static_cast<zw::IAlgo*>(algo);
        return RC_InitFailed;
    }

    *handle = algo;
    trace.End();
    timer.Stop();
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "MotAlgoInit success. handle address [%p], MotAlgo address [%p]", kFunc,
                 __LINE__, static_cast<void*>(handle), static_cast<void*>(algo));
    return RC_OK;
}

ZWMOT_API MotResult MotAlgoProcess(MotHandle handle, MotProcessParam* param, uint64_t sizeofParam) {
    constexpr const char* kFunc = "MotAlgoProcess";
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "enter", kFunc, __LINE__);
    if (Bypassed(kFunc)) return RC_OK;

    if (handle == nullptr || param == nullptr || sizeofParam != sizeof(MotProcessParam)) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "algo = %p, param = %p, sizeofParam = %d, sizeof(MotProcessParam) = %d",
                      kFunc, __LINE__, handle, static_cast<void*>(param), zw::Low32AsInt(sizeofParam),
                      static_cast<int>(sizeof(MotProcessParam)));
        return RC_InvalidArgument;
    }

    QLX::Timer timer(kTag, QLX::Milliseconds, false);
    timer.Start(kFunc);
    TraceSection trace(kFunc);

    int32_t ret = CheckProcessParam(param);
    if (ret == RC_OK) ret = static_cast<zw::MotAlgo*>(handle)->MotProcess(param);
    if (ret != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "CheckInit Failed! ret = %s", kFunc, __LINE__, zw::ResultCodeName(ret));
        return RC_InvalidArgument;
    }

    trace.End();
    timer.Stop();
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "MotAlgoProcess success", kFunc, __LINE__);
    return RC_OK;
}

ZWMOT_API MotResult MotAlgoReset(MotHandle handle) {
    constexpr const char* kFunc = "MotAlgoReset";
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "Enter MotAlgoReset", kFunc, __LINE__);
    if (Bypassed(kFunc)) return RC_OK;
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "enter", kFunc, __LINE__);

    if (handle == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "algo is nullptr", kFunc, __LINE__);
        return -1;
    }

    QLX::Timer timer(kTag, QLX::Milliseconds, false);
    timer.Start(kFunc);
    TraceSection trace(kFunc);

    if (static_cast<zw::MotAlgo*>(handle)->MotReset() != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "Reset failed", kFunc, __LINE__);
        return RC_InvalidArgument;
    }

    trace.End();
    timer.Stop();
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "MotAlgoReset success", kFunc, __LINE__);
    return RC_OK;
}

ZWMOT_API void MotAlgoDeinit(MotHandle* handle) {
    constexpr const char* kFunc = "MotAlgoDeinit";
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "Enter MotAlgoDeinit", kFunc, __LINE__);
    if (Bypassed(kFunc)) return;

    if (handle == nullptr || *handle == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "algo is nullptr", kFunc, __LINE__);
        return;
    }

    QLX::Timer timer(kTag, QLX::Milliseconds, false);
    timer.Start(kFunc);
    TraceSection trace(kFunc);

    zw::MotAlgo* algo = static_cast<zw::MotAlgo*>(*handle);
    algo->MotDeinit();
    delete static_cast<zw::IAlgo*>(algo);
    *handle = nullptr;

    trace.End();
    timer.Stop();
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "MotAlgoDeinit success", kFunc, __LINE__);
}

ZWMOT_API const char* GetVersion(void) { return ZWMOT_VERSION_INFO; }

}  // extern "C"
