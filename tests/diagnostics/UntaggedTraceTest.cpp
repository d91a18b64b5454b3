// The library's trace sections as an NDK build makes them (no tags: sections
// while the process is traced), against recording stand-ins of the NDK's
// calls. Built twice: with the systrace switch on and off.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "diagnostics/Timer.h"
#include "diagnostics/TraceBalanceCases.h"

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

std::vector<std::string> RecordsOf(const std::vector<std::string>& steps) {
    g_records.clear();
    RunTraceSteps(steps, [](bool on) { g_traced = on; });
    return g_records;
}

TEST(UntaggedTrace, SectionsBalancedWhileTracingStartsAndStops) {
    for (const TraceBalanceCase& c : TraceBalanceCases()) {
#if ZW_SYSTRACE_SWITCH
        EXPECT_EQ(RecordsOf(c.steps), c.records) << c.what;
#else
        EXPECT_EQ(RecordsOf(c.steps), std::vector<std::string>{}) << c.what;
#endif
    }
}

TEST(UntaggedTrace, SectionsBeyondTheTrackedDepthAreNeverBegun) {
    std::vector<std::string> steps = {"on"};
    for (int i = 0; i < 70; ++i) steps.push_back("B S" + std::to_string(i));
    for (int i = 0; i < 70; ++i) steps.push_back("E");
    steps.push_back("B After");
    steps.push_back("E");
    const std::vector<std::string> records = RecordsOf(steps);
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
