// Runs with the systrace switch on and ZWMOT_TRACE_FILE set; built twice:
// with the camera bit in the enabled trace tags and without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/LogCapture.h"
#include "diagnostics/Timer.h"

namespace zwtest {
namespace {

TEST(TraceSections, RecordsFollowTheCameraTag) {
    const char* file = std::getenv("ZWMOT_TRACE_FILE");
    ASSERT_NE(file, nullptr);
    std::remove(file);  // before the first section opens it

    QLX::TraceBegin("MotAlgoProcess");
    QLX::TraceBegin("Update");
    QLX::TraceEnd();
    QLX::TraceEnd();
    QLX::TraceBegin(nullptr);
    QLX::TraceEnd();

    const std::string pid = std::to_string(::getpid());
#if ZW_EXPECT_CAMERA_TRACE
    const std::string expected = "B|" + pid + "|MotAlgoProcess\nB|" + pid + "|Update\nE|" + pid + "\nE|" + pid +
                                 "\nB|" + pid + "|\nE|" + pid + "\n";
#else
    const std::string expected;
#endif
    EXPECT_EQ(zwtest::ReadText(file), expected);
}

}  // namespace
}  // namespace zwtest
