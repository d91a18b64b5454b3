// Levelled logging. Every message of the library goes through these four
// functions; the format starts with ZW_LOG_PREFIX and its first two arguments
// are the calling function's name and a line number. The number is part of
// the message: a call passes a named constant holding the line the message
// has always reported, so that editing a file leaves its lines as they are.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#if defined(__GNUC__)
#define ZW_PRINTF_LIKE(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define ZW_PRINTF_LIKE(fmtIndex, firstArg)
#endif

// "[function     , line] " -- name cut or padded to 13, line right-aligned in 3.
#define ZW_LOG_PREFIX "[%-13.13s, %3d] "

namespace QLX {

enum LogLevel : int {
    Debug = 1,
    Info = 2,
    Warning = 4,
    Error = 8,
};

// Debug lines print only while the debug-log switch is on; info lines vanish
// while the info-off switch is on. Warnings and errors always print.
void LogDebug(const char* tag, const char* fmt, ...) ZW_PRINTF_LIKE(2, 3);
void LogInfo(const char* tag, const char* fmt, ...) ZW_PRINTF_LIKE(2, 3);
void LogWarning(const char* tag, const char* fmt, ...) ZW_PRINTF_LIKE(2, 3);
void LogError(const char* tag, const char* fmt, ...) ZW_PRINTF_LIKE(2, 3);
// The same for a level chosen at run time, with the arguments as a list.
void LogWithLevel(LogLevel level, const char* tag, const char* fmt, va_list args) ZW_PRINTF_LIKE(3, 0);

// A tag with its platform-log form (the prefix and the tag, cut as every
// line's) made once, for a line logged over and over.
class PreparedTag {
public:
    explicit PreparedTag(const char* tag);
    const char* Own() const { return own_; }
    const char* Full() const { return full_; }

private:
    const char* own_;  // never null; not owned
    char full_[41];    // AndroidTagMaxLength + 1
};

// The line LogError(tag.Own(), "%s", text) writes, for a text formatted in
// full beforehand: no format is walked and no tag assembled per line.
void LogErrorText(const PreparedTag& tag, const char* text);

namespace logstate {
// Levels that print (LogManager::SetLogLevelMask); all four by default.
extern std::atomic<uint32_t> levelMask;
// The debug-log switch as read once per process: -1 until then, else 0 or 1.
extern std::atomic<int> debugSwitch;
// Reads the debug switches (on their first use) and caches the debug-log one.
bool ReadDebugSwitch();
}  // namespace logstate

// True when LogDebug would print. Lets hot loops skip building the
// arguments of debug lines altogether; after the first call it is two
// relaxed loads, cheap enough for every per-frame path.
inline bool DebugLogEnabled() {
    int on = logstate::debugSwitch.load(std::memory_order_relaxed);
    if (on < 0) on = logstate::ReadDebugSwitch() ? 1 : 0;
    return on != 0 && (logstate::levelMask.load(std::memory_order_relaxed) & static_cast<uint32_t>(Debug)) != 0;
}

}  // namespace QLX
