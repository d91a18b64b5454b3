// Runs with the debug-log switch on. DebugLogEnabled() is the cheap gate the
// per-frame code asks before it builds debug arguments: it must say exactly
// whether LogDebug prints, also after the level mask changes.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/LogCapture.h"
#include "diagnostics/Log.h"
#include "diagnostics/LogManager.h"

namespace zwtest {
namespace {

using QLX::LogManager;

TEST(DebugGate, FollowsTheLevelMask) {
    struct Restore {
        ~Restore() { LogManager::Instance().SetLogLevelMask(15); }
    } restore;
    struct Case {
        uint32_t mask;
        bool printsDebug;
    };
    const Case cases[] = {{15, true}, {14, false}, {1, true}, {0, false}, {8 | 1, true}, {15, true}};
    for (const Case& c : cases) {
        LogManager::Instance().SetLogLevelMask(c.mask);
        EXPECT_EQ(QLX::DebugLogEnabled(), c.printsDebug) << "mask " << c.mask;
        const Lines lines = StderrLinesOf([] { QLX::LogDebug("Gate", "debug"); });
        EXPECT_EQ(lines, c.printsDebug ? Lines{"D/QLX.ZwMotV2.Gate: debug"} : Lines{}) << "mask " << c.mask;
    }
}

}  // namespace
}  // namespace zwtest
