// Runs with the debug-log switch "TRUE" and the info-off switch "1".
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/LogCapture.h"
#include "diagnostics/DebugSwitches.h"
#include "diagnostics/Log.h"
#include "diagnostics/Timer.h"

namespace zwtest {
namespace {

// The two switches act on one level each: debug lines appear, info lines vanish, and warnings and
// errors pass as usual.
TEST(SwitchesOn, DebugWritesInfoSilentOthersWrite) {
    EXPECT_TRUE(QLX::DebugLogEnabled());
    const Lines lines = StderrLinesOf([] {
        QLX::LogDebug("MotTracker", ZW_LOG_PREFIX "n=%d", "Update", 12, 3);
        QLX::LogInfo("MotTracker", ZW_LOG_PREFIX "hidden", "Update", 13);
        QLX::LogWarning("MotTracker", "warning");
        QLX::LogError("MotTracker", "error");
    });
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments. Comparing the whole list also proves that the info line is absent.
    EXPECT_EQ(lines, (Lines{"D/QLX.ZwMotV2.MotTracker: [Update       ,  12] n=3", "W/QLX.ZwMotV2.MotTracker: warning",
                            "E/QLX.ZwMotV2.MotTracker: error"}));
}

TEST(SwitchesOn, ClearingPropertiesLaterChangesNothing) {
    // The switches are fetched once per process, so these values must arrive after that fetch to
    // show that they are ignored.
    ASSERT_EQ(::setenv("vendor.camera.qlx.mot.debuglog.enable", "0", 1), 0);
    ASSERT_EQ(::setenv("vendor.camera.qlx.mot.logi.disable", "0", 1), 0);
    const Lines lines = StderrLinesOf([] {
        QLX::LogDebug("CMotAlgo", "debug");
        QLX::LogInfo("CMotAlgo", "info");
    });
    // Had the new values counted, the result would be reversed: no debug line and one info line.
    EXPECT_EQ(lines, Lines{"D/QLX.ZwMotV2.CMotAlgo: debug"});
}

// Runs the timer with both values of its last argument, since the debug-log switch alone must not
// make either kind write.
TEST(SwitchesOn, TimerSilentWithoutTimeSwitch) {
    const Lines lines = StderrLinesOf([] {
        QLX::Timer once("MOTInterface", QLX::Milliseconds, false);
        once.Start("MotAlgoProcess");
        once.Stop();
        QLX::Timer accumulating("MotTracker", QLX::Milliseconds, true);
        accumulating.Start("Update");
        accumulating.Stop();
        // A failure here is reported on standard output, so it does not mix with the captured
        // standard error.
        EXPECT_TRUE(accumulating.Records().empty());
    });
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace zwtest
