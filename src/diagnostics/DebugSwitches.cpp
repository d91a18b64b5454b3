#include "diagnostics/DebugSwitches.h"

#include <strings.h>

#include "PlatformApi.h"
#include "bounded/SecureFunctions.h"
#include "diagnostics/Log.h"

namespace QLX {

const char BypassPropertyName[] = "vendor.camera.qlx.MotAlgo.bypass";

namespace {

constexpr size_t kPropertyValueSize = 256;

// Line value of the clearing failure: fixed, so that editing the file leaves
// the line as it is.
constexpr int kClearFailedLine = 35;

DebugSwitches ReadSwitches() {
    DebugSwitches switches{};
    switches.systraceEnable = GetProperty("vendor.camera.qlx.mot.systrace.enable");
    switches.timeEnable = GetProperty("vendor.camera.qlx.mot.time.enable");
    switches.debugLogEnable = GetProperty("vendor.camera.qlx.mot.debuglog.enable");
    switches.logiDisable = GetProperty("vendor.camera.qlx.mot.logi.disable");
    switches.memoryDebugEnable = GetProperty("vendor.camera.qlx.mot.memorydebug.enable");
    switches.dumpFileEnable = GetProperty("vendor.camera.qlx.mot.dumpfile.enable");
    switches.accKernelVersionShowEnable = GetProperty("vendor.camera.qlx.mot.acckernelversionshow.enable");
    return switches;
}

}  // namespace

bool GetProperty(const char* name) {
    char value[kPropertyValueSize];
    const int ret = memset_s(value, sizeof value, 0, sizeof value);
    if (ret != EOK) {
        LogError("PropertyParse", ZW_LOG_PREFIX "memset_s failed! err = %d", "GetProperty", kClearFailedLine, ret);
        return false;
    }
    if (name == nullptr) return false;
    if (__system_property_get(name, value) <= 0) return false;
    return strncasecmp(value, "1", 1) == 0 || strncasecmp(value, "true", 4) == 0;
}

const DebugSwitches& GetDebugSwitches() {
    // Filled by the first caller (concurrent first callers wait for it),
    // read-only afterwards.
    static const DebugSwitches switches = ReadSwitches();
    return switches;
}

}  // namespace QLX
