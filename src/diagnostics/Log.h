// Levelled logging. Every message of the library goes through these four
// functions; the format starts with ZW_LOG_PREFIX and its first two arguments
// are the calling function's name and the source line of the call.
#pragma once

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

// True when LogDebug would print. Lets hot loops skip building the
// arguments of debug lines altogether.
bool DebugLogEnabled();

}  // namespace QLX
