#include "algo/CBaseAlgo.h"

#include "BuildInfo.h"
#include "diagnostics/Log.h"

namespace zw {

namespace {
constexpr const char kTag[] = "CBaseAlgo";

// Line values of this file's log lines; fixed, so that editing the file
// leaves its log lines as they are.
constexpr int kInitEnterLine = 13;
constexpr int kProcessEnterLine = 18;
constexpr int kDeinitEnterLine = 23;
constexpr int kResetEnterLine = 28;
constexpr int kVersionLine = 37;
}

int32_t CBaseAlgo::Init() {
    QLX::LogDebug(kTag, "Enter Func: %s line: %d", "Init", kInitEnterLine);
    return 0;
}

int32_t CBaseAlgo::Process() {
    QLX::LogDebug(kTag, "Enter Func: %s line: %d", "Process", kProcessEnterLine);
    return 0;
}

int32_t CBaseAlgo::Deinit() {
    QLX::LogDebug(kTag, "Enter Func: %s line: %d", "Deinit", kDeinitEnterLine);
    return 0;
}

int32_t CBaseAlgo::Reset() {
    QLX::LogDebug(kTag, "Enter Func: %s line: %d", "Reset", kResetEnterLine);
    return 0;
}

int32_t CBaseAlgo::PostProcess() { return 0; }

void CBaseAlgo::ShowVersion() {
    QLX::LogInfo(kTag,
                 ZW_LOG_PREFIX "QLXCompute.%s , Version Info: %s. Last Commit: %s Compiled at %s %s From branch %s",
                 "ShowVersion", kVersionLine, ZWMOT_LIBRARY_NAME, ZWMOT_VERSION_INFO, ZWMOT_GIT_COMMIT, __TIME__,
                 __DATE__, ZWMOT_GIT_BRANCH);
}

}  // namespace zw
