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

// The base steps only say that they were entered.
int32_t LogEntered(const char* function, int line) {
    QLX::LogDebug(kTag, "Enter Func: %s line: %d", function, line);
    return 0;
}
}  // namespace

int32_t CBaseAlgo::Init() {
    return LogEntered("Init", kInitEnterLine);
}

int32_t CBaseAlgo::Process() {
    return LogEntered("Process", kProcessEnterLine);
}

int32_t CBaseAlgo::Deinit() {
    return LogEntered("Deinit", kDeinitEnterLine);
}

int32_t CBaseAlgo::Reset() {
    return LogEntered("Reset", kResetEnterLine);
}

int32_t CBaseAlgo::PostProcess() {
    return 0;
}

void CBaseAlgo::ShowVersion() {
    QLX::LogInfo(kTag,
                 ZW_LOG_PREFIX "QLXCompute.%s , Version Info: %s. Last Commit: %s Compiled at %s %s From branch %s",
                 "ShowVersion", kVersionLine, ZWMOT_LIBRARY_NAME, ZWMOT_VERSION_INFO, ZWMOT_GIT_COMMIT, __TIME__,
                 __DATE__, ZWMOT_GIT_BRANCH);
}

}  // namespace zw
