// Debug switches read from system properties.
#pragma once

namespace QLX {

// Read together once per process, on first use; read-only afterwards.
struct DebugSwitches {
    bool timeEnable;
    bool systraceEnable;
    bool debugLogEnable;
    bool logiDisable;
    bool memoryDebugEnable;
    bool dumpFileEnable;
    bool accKernelVersionShowEnable;
};

const DebugSwitches& GetDebugSwitches();

// Reads one property now: on when its value starts with "1" or, ignoring
// case, "true". Caches nothing.
bool GetProperty(const char* name);

// Read afresh on every exported call.
extern const char BypassPropertyName[];

}  // namespace QLX
