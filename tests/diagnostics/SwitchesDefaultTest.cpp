// Debug switches with no switch property set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/LogCapture.h"
#include "diagnostics/DebugSwitches.h"
#include "diagnostics/Log.h"
#include "diagnostics/Timer.h"

namespace zwtest {
namespace {
// Property names serve as environment variable names in these tests: setenv on a name changes what
// GetProperty returns for it.
constexpr char kScratch[] = "vendor.camera.qlx.mot.test.scratch";
constexpr char kDebugLog[] = "vendor.camera.qlx.mot.debuglog.enable";
}  // namespace

TEST(DebugSwitches, AllOffWithoutProperties) {
    const QLX::DebugSwitches& s = QLX::GetDebugSwitches();
    EXPECT_FALSE(s.timeEnable || s.systraceEnable || s.debugLogEnable || s.logiDisable || s.memoryDebugEnable ||
                 s.dumpFileEnable || s.accKernelVersionShowEnable);
    // Equal addresses show that every caller shares one record instead of getting a copy.
    EXPECT_EQ(&s, &QLX::GetDebugSwitches());
    EXPECT_FALSE(QLX::GetProperty(QLX::BypassPropertyName));
}

TEST(GetProperty, OnlyOneOrTrueSwitchesOn) {
    struct Case {
        std::string value;
        bool on;
    };
    // Only the start of the value decides: a leading "1" or "true", in the letter cases tried
    // here. So "10" and "trueness" switch on, while " 1" fails on its leading space and "t" is too
    // short.
    const Case cases[] = {
        {"1", true},        {"10", true},   {"1abc", true},
        {"true", true},     {"TRUE", true}, {"True", true},
        {"trueness", true}, {"0", false},   {"false", false},
        {"yes", false},     {"on", false},  {"t", false},
        {"", false},        {" 1", false},  {"true" + std::string(400, 'x'), true},  // longer than the value buffer
    };
    // Each round overwrites the same variable, so no value carries over into the next case.
    for (const Case& c : cases) {
        ASSERT_EQ(::setenv(kScratch, c.value.c_str(), 1), 0);
        EXPECT_EQ(QLX::GetProperty(kScratch), c.on) << '"' << c.value << '"';
    }
    ASSERT_EQ(::unsetenv(kScratch), 0);
    EXPECT_FALSE(QLX::GetProperty(kScratch));
    EXPECT_FALSE(QLX::GetProperty(nullptr));
}

TEST(GetDebugSwitches, PropertySetAfterFirstFetchHasNoEffect) {
    (void)QLX::GetDebugSwitches();
    // The record was fetched just above, so this value comes too late for it, and the debug line
    // below must stay silent.
    ASSERT_EQ(::setenv(kDebugLog, "1", 1), 0);
    const zwtest::Lines lines =
        zwtest::StderrLinesOf([] { QLX::LogDebug("CMotAlgo", ZW_LOG_PREFIX "late", "MotInit", 1); });
    // Has to be read before the variable is removed again, or it would be false.
    const bool freshRead = QLX::GetProperty(kDebugLog);
    ::unsetenv(kDebugLog);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(QLX::GetDebugSwitches().debugLogEnable);
    EXPECT_FALSE(QLX::DebugLogEnabled());
    EXPECT_TRUE(freshRead);  // the property itself is visible; only the record is cached
}

TEST(TimerSwitchedOff, RecordsNothing) {
    QLX::Timer timer("MOTInterface", QLX::Milliseconds, true);
    timer.Start("MotAlgoProcess");
    timer.Stop();
    EXPECT_TRUE(timer.Records().empty());
}

TEST(TraceSwitchedOff, NeverTouchesTheTraceLayer) {
    // The camera tag is enabled in this test's environment; only the switch is off.
    const char* file = std::getenv("ZWMOT_TRACE_FILE");
    // Both remove and access below need a real path, so the test stops here if the environment
    // gives none.
    ASSERT_NE(file, nullptr);
    // A file left by an earlier run would look like fresh trace output to the access check.
    std::remove(file);
    QLX::TraceBegin("MotAlgoProcess");
    QLX::TraceEnd();
    EXPECT_NE(::access(file, F_OK), 0) << "trace output was opened";
}

}  // namespace zwtest
