#include "diagnostics/Log.h"

#include <cstdarg>
#include <cstring>

#include "diagnostics/DebugSwitches.h"
#include "diagnostics/LogConstants.h"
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

PreparedTag::PreparedTag(const char* tag) : own_(tag != nullptr ? tag : "") {
    static_assert(sizeof full_ == AndroidTagMaxLength + 1, "room for the longest platform tag");
    std::memcpy(full_, LogTagPrefix, LogTagPrefixLength);
    const size_t ownLength = strnlen(own_, AndroidTagMaxLength - LogTagPrefixLength);
    std::memcpy(full_ + LogTagPrefixLength, own_, ownLength);
    full_[LogTagPrefixLength + ownLength] = '\0';
}

void LogErrorText(const PreparedTag& tag, const char* text) {
    LogManager::Instance().PrintText(Error, "E ", tag, text);
}

// Warnings and errors skip the switches: the switch fill itself reports
// through LogError, so it must not fetch them.
void LogWithLevel(LogLevel level, const char* tag, const char* fmt, va_list args) {
    switch (level) {
        case Debug:
            if (!DebugLogEnabled()) return;
            LogManager::Instance().Print(Debug, "D ", tag, fmt, args);
            return;
        case Info:
            if (GetDebugSwitches().logiDisable) return;
            LogManager::Instance().Print(Info, "I ", tag, fmt, args);
            return;
        case Warning: LogManager::Instance().Print(Warning, "W ", tag, fmt, args); return;
        case Error: LogManager::Instance().Print(Error, "E ", tag, fmt, args); return;
    }
}

// The four entry points repeat one another on purpose: a variadic function
// can hand its arguments on only as a va_list it opens itself.
void LogDebug(const char* tag, const char* fmt, ...) {
    if (!DebugLogEnabled()) return;
    va_list args;
    va_start(args, fmt);
    LogManager::Instance().Print(Debug, "D ", tag, fmt, args);
    va_end(args);
}

void LogInfo(const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    LogWithLevel(Info, tag, fmt, args);
    va_end(args);
}

void LogWarning(const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    LogWithLevel(Warning, tag, fmt, args);
    va_end(args);
}

void LogError(const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    LogWithLevel(Error, tag, fmt, args);
    va_end(args);
}

}  // namespace QLX
