#include "diagnostics/Log.h"

#include <cstdarg>

#include "diagnostics/DebugSwitches.h"
#include "diagnostics/LogManager.h"

namespace QLX {

void LogDebug(const char* tag, const char* fmt, ...) {
    if (!GetDebugSwitches().debugLogEnable) return;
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

bool DebugLogEnabled() { return GetDebugSwitches().debugLogEnable && LogManager::Instance().LevelEnabled(Debug); }

}  // namespace QLX
