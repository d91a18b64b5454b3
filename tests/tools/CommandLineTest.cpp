/*
 * Checks integer option parsing and the error helpers of the command-line tools. A table feeds the
 * parser, with a fresh option map and a preset value in each row, so an unwanted write to the
 * result shows up. The helpers run with stderr captured, and both exit code and exact text are
 * compared.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ToolExit.h"
#include "common/LogCapture.h"

namespace zwtest {
namespace {

TEST(ParseIntOption, AcceptsTheWholeRangeAndNothingElse) {
    struct Case {
        const char* text;  // null: option not given
        int64_t low;
        int64_t high;
        bool ok;
        int64_t value;  // after the call; 42 before it
    };
    // Both limits are inclusive: in 1..10, 1 and 10 pass while 0 and 11 fail. An absent option
    // succeeds and keeps 42, but an empty one fails. 9223372036854775808 is INT64_MAX + 1 and must
    // be rejected, not wrapped.
    const Case cases[] = {
        {nullptr, 1, 10, true, 42}, {"1", 1, 10, true, 1},    {"10", 1, 10, true, 10},
        {" 7\t", 1, 10, true, 7},   {"-3", -5, 0, true, -3},  {"9223372036854775807", 0, INT64_MAX, true, INT64_MAX},
        {"0", 1, 10, false, 42},    {"11", 1, 10, false, 42}, {"ten", 1, 10, false, 42},
        {"", 1, 10, false, 42},     {"5x", 1, 10, false, 42}, {"9223372036854775808", 0, INT64_MAX, false, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(absent)");
        zwtools::CommandLine cl;
        if (c.text != nullptr) cl.values["frames"] = c.text;
        int64_t value = 42;
        std::string error;
        EXPECT_EQ(zwtools::ParseIntOption(cl, "frames", c.low, c.high, &value, &error), c.ok);
        EXPECT_EQ(value, c.value);
        if (c.ok) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error, "--frames '" + std::string(c.text) + "' must be an integer from " + std::to_string(c.low) +
                                 " to " + std::to_string(c.high));
        }
    }
}

TEST(ToolExit, MessagesNameTheToolAndAUsageErrorIsOneLine) {
    int code = 0;
    std::string err = zwtest::StderrOf([&] { code = zwtools::UsageError("zwmot-x", "bad"); });
    EXPECT_EQ(code, zwtools::kExitUsage);
    EXPECT_EQ(err, "zwmot-x: bad (see zwmot-x --help)\n");

    err = zwtest::StderrOf([&] { code = zwtools::Fail("zwmot-x", "cannot read 'f'"); });
    EXPECT_EQ(code, zwtools::kExitFailure);
    EXPECT_EQ(err, "zwmot-x: error: cannot read 'f'\n");
}

}  // namespace

}  // namespace zwtest
