// The few platform calls the library makes: the Android log, system
// properties and the system trace. The Android flavour takes them from
// liblog, the C library and libcutils (platform/android adds what their
// headers leave out); the host flavour links the stand-ins in platform/host.
// Every platform call has C linkage, so host and device objects reference
// the same names.
#pragma once

#include <cstdarg>
#include <cstdint>

// ZWMOT_PLATFORM_ANDROID is set by the build for the Android flavour; a
// compiler that targets Android selects it by itself.
#if defined(__ANDROID__) && !defined(ZWMOT_PLATFORM_ANDROID)
#define ZWMOT_PLATFORM_ANDROID 1
#endif

#if defined(ZWMOT_PLATFORM_ANDROID)

#include "android/AndroidPlatform.h"

#else  // host

#include <atomic>

// Android log priorities used by the library.
enum {
    ANDROID_LOG_DEBUG = 3,
    ANDROID_LOG_INFO = 4,
    ANDROID_LOG_WARN = 5,
    ANDROID_LOG_ERROR = 6,
};

#define ATRACE_TAG_CAMERA (1ULL << 10)

extern "C" {
// Writes "<L>/<tag>: <text>" to standard error (one trailing newline of the
// text dropped), L being D, I, W or E.
#if defined(__GNUC__)
__attribute__((format(printf, 3, 0)))
#endif
int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap);
// The same line for a text given whole (a null text logs an empty one).
int __android_log_write(int prio, const char* tag, const char* text);

// Reads the environment variable named like the property into value (at most
// 255 characters and a NUL); returns the length, 0 when unset.
int __system_property_get(const char* name, char* value);

// Trace state: the camera tag is on when "debug.atrace.tags.enableflags"
// (decimal or 0x-hex) has bit 1024 set. Records go to the trace marker file,
// or to the file named by ZWMOT_TRACE_FILE when that is set.
extern std::atomic<bool> atrace_is_ready;
extern uint64_t atrace_enabled_tags;
void atrace_setup();
void atrace_begin_body(const char* name);
void atrace_end_body();
}

#endif

#include <string>

namespace zw {
// Where an absolute vendor path lives on this machine. On the device it is
// the path itself; on a host, ZWMOT_VENDOR_ROOT (when set) re-roots it, so
// tests and users can dump frames without writing to /data.
std::string ResolveVendorPath(const char* path);
}  // namespace zw

namespace zw {
// One exported call on the calling thread, as far as the platform log is
// concerned: between the outermost begin and its end the log may hold the
// thread's lines back, and that end writes them out; a line logged while no
// call is open is written at once. On a host the lines of a call are
// collected and written together; on the device liblog writes each line
// itself, and both do nothing.
void BeginPlatformLogBatch();
void EndPlatformLogBatch();
}  // namespace zw
