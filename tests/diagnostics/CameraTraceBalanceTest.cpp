// libcutils' tagged trace (the stand-ins' recording trace here) while the
// camera tag is switched on and off between sections: runs with the systrace
// switch on and ZWMOT_TRACE_FILE set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformApi.h"
#include "common/LogCapture.h"
#include "diagnostics/TraceBalanceCases.h"

namespace zwtest {
namespace {

// "B|<pid>|<name>" and "E|<pid>" lines as "B <name>" and "E".
std::vector<std::string> Records(const std::string& text) {
    std::vector<std::string> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("B|", 0) == 0) {
            const size_t bar = line.find('|', 2);
            records.push_back("B " + (bar == std::string::npos ? std::string("?") : line.substr(bar + 1)));
        } else {
            records.push_back(line.rfind("E|", 0) == 0 ? "E" : "? " + line);
        }
    }
    return records;
}

TEST(CameraTrace, SectionsBalancedWhileTheCameraTagComesAndGoes) {
    const char* file = std::getenv("ZWMOT_TRACE_FILE");
    ASSERT_NE(file, nullptr);
    std::remove(file);  // before the set-up opens it
    atrace_setup();
    for (const TraceBalanceCase& c : TraceBalanceCases()) {
        const size_t before = ReadText(file).size();
        // Off: every tag but the camera's.
        RunTraceSteps(c.steps, [](bool on) { atrace_enabled_tags = on ? ATRACE_TAG_CAMERA : ~ATRACE_TAG_CAMERA; });
        EXPECT_EQ(Records(ReadText(file).substr(before)), c.records) << c.what;
    }
}

}  // namespace
}  // namespace zwtest
