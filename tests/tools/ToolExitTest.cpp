#include "ToolExit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zwtest {
namespace {

// A message is one whole line: a NUL or other control byte in a field or a
// file name is shown, not acted on or cut at.
TEST(ToolExit, ControlBytesAreShownEscaped) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain 'a.txt'", "plain 'a.txt'"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"line\nbreak\r\t", "line\\x0abreak\\x0d\\x09"},
        {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(zwtools::EscapeControlBytes(c.text), c.shown);
}

TEST(ToolExit, FailAndUsageErrorPrintTheWholeMessage) {
    testing::internal::CaptureStderr();
    const int fail = zwtools::Fail("tool", std::string("field 'a\0b' is bad", 18));
    const int usage = zwtools::UsageError("tool", std::string("bad \0 option", 12));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fail, zwtools::kExitFailure);
    EXPECT_EQ(usage, zwtools::kExitUsage);
    EXPECT_EQ(err, "tool: error: field 'a\\x00b' is bad\ntool: bad \\x00 option (see tool --help)\n");
}

}  // namespace
}  // namespace zwtest
