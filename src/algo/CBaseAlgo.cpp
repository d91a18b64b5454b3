#include "algo/CBaseAlgo.h"

#include "BuildInfo.h"
#include "diagnostics/Log.h"

namespace zw {

namespace {
constexpr const char kTag[] = "CBaseAlgo";
}

int32_t CBaseAlgo::Init() {
    QLX::LogDebug(kTag, "Enter Func: %s line: %d", "Init", __LINE__);
    return 0;
}

int32_t CBaseAlgo::Process() {
    QLX::LogDebug(kTag, "Enter Func: %s line: %d", "Process", __LINE__);
    return 0;
}

int32_t CBaseAlgo::Deinit() {
    QLX::LogDebug(kTag, "Enter Func: %s line: %d", "Deinit", __LINE__);
    return 0;
}

int32_t CBaseAlgo::Reset() {
    QLX::LogDebug(kTag, "Enter Func: %s line: %d", "Reset", __LINE__);
    return 0;
}

int32_t CBaseAlgo::PostProcess() { return 0; }

void CBaseAlgo::ShowVersion() {
    QLX::LogInfo(kTag,
                 ZW_LOG_PREFIX "QLXCompute.%s , Version Info: %s. Last Commit: %s Compiled at %s %s From branch %s",
                 "ShowVersion", __LINE__, ZWMOT_LIBRARY_NAME, ZWMOT_VERSION_INFO, ZWMOT_GIT_COMMIT, __TIME__,
                 __DATE__, ZWMOT_GIT_BRANCH);
}

}  // namespace zw
