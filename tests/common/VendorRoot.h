// Frame-dump tests re-root the library's vendor folders with ZWMOT_VENDOR_ROOT,
// which only the host flavour honours: the Android flavour writes to the
// device's own folders, which a test off the device must not touch.
#pragma once

#include <gtest/gtest.h>

#if defined(ZWMOT_PLATFORM_ANDROID)
#define ZWTEST_REQUIRE_VENDOR_ROOT() \
    GTEST_SKIP() << "host flavour only: the Android flavour dumps to the device's fixed folder"
#else
#define ZWTEST_REQUIRE_VENDOR_ROOT() static_cast<void>(0)
#endif
