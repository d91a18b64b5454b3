// The Android flavour of the platform calls: the platform's own headers,
// plus the declarations they leave out. Included through PlatformApi.h only.
#pragma once

#include <android/log.h>

// The system trace, chosen by the build (ZWMOT_SYSTEM_TRACE): libcutils'
// tagged trace (a platform build), the NDK's <android/trace.h> (an NDK build
// at API level 23 or later, linked with libandroid), or none.
#if defined(ZWMOT_NO_SYSTEM_TRACE)
#elif defined(ZWMOT_NDK_TRACE)
#include <android/trace.h>
#if !defined(__ANDROID_API__) || __ANDROID_API__ < 23
#error "the NDK's trace (ZWMOT_NDK_TRACE) needs API level 23 or later"
#endif
#else
#include <cutils/trace.h>

// cutils/trace.h declares these two only inside its inline atrace_begin()
// and atrace_end(); the library calls them itself, behind its own switch.
extern "C" {
void atrace_begin_body(const char* name);
void atrace_end_body();
}
#endif

// Bionic declares __system_property_get in <sys/system_properties.h>. A C
// library without that header (glibc, running the Android flavour against
// Debian's liblog and libcutils) gets the same declaration here; the program
// then provides the function.
#if __has_include(<sys/system_properties.h>)
#include <sys/system_properties.h>
#else
#define PROP_VALUE_MAX 92
extern "C" int __system_property_get(const char* name, char* value);
#endif
