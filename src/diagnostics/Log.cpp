#include "diagnostics/Log.h"

#include <cstdarg>

#include "diagnostics/DebugSwitches.h"
#include "diagnostics/LogManager.h"

namespace QLX {

namespace logstate {

std::atomic<uint32_t> levelMask{Debug | Info | Warning | Error};
std::atomic<int> debugSwitch{-1};

bool ReadDebugSwitch() {
    const bool on = GetDebugSwitches().debugLogEnable;
    debugSwitch.store(on ? 1 : 0, std::memory_order_relaxed);
    return on;
}

}  // namespace logstate

void LogDebug(const char* tag, const char* fmt, ...) {
    if (!DebugLogEnabled()) return;
    va_list args;
    va_start(args, fmt);
    LogManager::Instance().Print(Debug, "D ", tag, fmt, args);
    va_end(args);
}

void LogInfo(const char* tag, const char* fmt, ...) {
    if (GetDebugSwitches().logiDisable) return;
    va_list args;
    va_start(args, fmt);
    LogManager::Instance().Print(Info, "I ", tag, fmt, args);
    va_end(args);
}

// Warnings and errors skip the switches: the switch fill itself reports
// through LogError, so it must not fetch them.
void LogWarning(const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    LogManager::Instance().Print(Warning, "W ", tag, fmt, args);
    va_end(args);
}

void LogError(const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    LogManager::Instance().Print(Error, "E ", tag, fmt, args);
    va_end(args);
}

}  // namespace QLX
