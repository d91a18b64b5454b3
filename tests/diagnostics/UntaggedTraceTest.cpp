// The library's trace sections as an NDK build makes them (no tags: sections
// while the process is traced), against recording stand-ins of the NDK's
// calls. Built twice: with the systrace switch on and off.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "diagnostics/Timer.h"

namespace {
bool g_traced = false;
std::vector<std::string> g_records;
}  // namespace

extern "C" bool ATrace_isEnabled() {
    return g_traced;
}
extern "C" void ATrace_beginSection(const char* name) {
    g_records.push_back(std::string("B ") + name);
}
extern "C" void ATrace_endSection() {
    g_records.push_back("E");
}

namespace zwtest {
namespace {

// Steps: "on" / "off" start or stop tracing, "B <name>" begins a section,
// "E" ends one. Expected: what the NDK's calls record, switch on.
struct TraceCase {
    const char* what;
    std::vector<std::string> steps;
    std::vector<std::string> expected;
};

std::vector<std::string> RunSteps(const std::vector<std::string>& steps) {
    g_traced = false;
    g_records.clear();
    for (const std::string& step : steps) {
        if (step == "on") {
            g_traced = true;
        } else if (step == "off") {
            g_traced = false;
        } else if (step == "E") {
            QLX::TraceEnd();
        } else {
            QLX::TraceBegin(step.size() > 2 ? step.c_str() + 2 : nullptr);
        }
    }
    return g_records;
}

TEST(UntaggedTrace, SectionsBalancedWhileTracingStartsAndStops) {
    const std::vector<TraceCase> cases = {
        {"traced throughout", {"on", "B MotAlgoProcess", "E"}, {"B MotAlgoProcess", "E"}},
        {"nested, traced throughout", {"on", "B MotAlgoProcess", "B Update", "E", "E"},
         {"B MotAlgoProcess", "B Update", "E", "E"}},
        {"a null name is an empty one", {"on", "B", "E"}, {"B ", "E"}},
        {"not traced", {"B MotAlgoProcess", "E"}, {}},
        // The end of a section begun untraced would close one of the caller's.
        {"tracing starts inside a section", {"B MotAlgoProcess", "on", "E"}, {}},
        {"tracing starts between nested begins", {"B MotAlgoProcess", "on", "B Update", "E", "E"},
         {"B Update", "E"}},
        // An open section is ended even when tracing has stopped.
        {"tracing stops inside a section", {"on", "B MotAlgoProcess", "off", "E"}, {"B MotAlgoProcess", "E"}},
        {"tracing stops between nested begins", {"on", "B MotAlgoProcess", "off", "B Update", "E", "E"},
         {"B MotAlgoProcess", "E"}},
        {"an end without any begin", {"on", "E", "B MotAlgoProcess", "E"}, {"B MotAlgoProcess", "E"}},
    };
    for (const TraceCase& c : cases) {
#if ZW_SYSTRACE_SWITCH
        EXPECT_EQ(RunSteps(c.steps), c.expected) << c.what;
#else
        EXPECT_EQ(RunSteps(c.steps), std::vector<std::string>{}) << c.what;
#endif
    }
}

TEST(UntaggedTrace, SectionsBeyondTheTrackedDepthAreNeverBegun) {
    std::vector<std::string> steps = {"on"};
    for (int i = 0; i < 70; ++i) steps.push_back("B S" + std::to_string(i));
    for (int i = 0; i < 70; ++i) steps.push_back("E");
    steps.push_back("B After");
    steps.push_back("E");
    const std::vector<std::string> records = RunSteps(steps);
#if ZW_SYSTRACE_SWITCH
    size_t begins = 0, ends = 0;
    for (const std::string& r : records) (r == "E" ? ends : begins)++;
    EXPECT_EQ(begins, 65u);  // 64 tracked depths, then "After" at depth 0
    EXPECT_EQ(ends, begins);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[records.size() - 2], "B After");
#else
    EXPECT_TRUE(records.empty());
#endif
}

}  // namespace
}  // namespace zwtest
