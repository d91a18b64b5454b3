// Lines logged inside an exported call are held until the call ends and then
// written together; outside a call each goes out at once. Either way every
// line arrives whole, once, and in order, also around the caller's own
// output, long lines and full buffers, and exit() inside a call.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "common/LogCapture.h"
#include "diagnostics/Log.h"
#include "diagnostics/LogBatchScope.h"
#include "diagnostics/LogConstants.h"

namespace zwtest {
namespace {

constexpr const char kTag[] = "Batch";

std::string Line(char level, int number, const std::string& text) {
    return LogLine(level, kTag, "Test", number, text);
}

TEST(LogBatch, LinesOfAnOpenCallWaitForItsEnd) {
    StderrCapture capture;
    {
        const zw::LogBatchScope call;
        QLX::LogError(kTag, ZW_LOG_PREFIX "first", "Test", 1);
        std::fputs("caller inside\n", stderr);
        QLX::LogWarning(kTag, ZW_LOG_PREFIX "second %d", "Test", 2, 22);
    }
    std::fputs("caller after\n", stderr);
    EXPECT_EQ(capture.Stop(), "caller inside\n" + Line('E', 1, "first") + Line('W', 2, "second 22") + "caller after\n");
}

TEST(LogBatch, OutsideACallEachLineGoesOutAtOnce) {
    StderrCapture capture;
    QLX::LogError(kTag, ZW_LOG_PREFIX "alone", "Test", 3);
    std::fputs("caller\n", stderr);
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "again", "Test", 4);
    EXPECT_EQ(capture.Stop(), Line('E', 3, "alone") + "caller\n" + Line('I', 4, "again"));
}

TEST(LogBatch, NestedCallsWriteWhenTheOutermostEnds) {
    StderrCapture capture;
    {
        const zw::LogBatchScope outer;
        {
            const zw::LogBatchScope inner;
            QLX::LogError(kTag, ZW_LOG_PREFIX "inner", "Test", 5);
        }
        std::fputs("between\n", stderr);
        QLX::LogError(kTag, ZW_LOG_PREFIX "outer", "Test", 6);
    }
    EXPECT_EQ(capture.Stop(), "between\n" + Line('E', 5, "inner") + Line('E', 6, "outer"));
}

// Far more than the host's buffer holds, with lines longer than its stack
// line and than the whole buffer among them.
TEST(LogBatch, AnyAmountAndLengthKeepsEveryLineInOrder) {
    const std::string longText(5000, 'L');
    const std::string hugeText(20000, 'H');
    std::string expected;
    StderrCapture capture;
    {
        const zw::LogBatchScope call;
        for (int i = 0; i < 600; ++i) {
            if (i == 100) {
                QLX::LogError(kTag, ZW_LOG_PREFIX "%s", "Test", 7, longText.c_str());
                expected += Line('E', 7, longText);
            }
            if (i == 300) {
                QLX::LogError(kTag, ZW_LOG_PREFIX "%s", "Test", 8, hugeText.c_str());
                expected += Line('E', 8, hugeText);
            }
            QLX::LogWarning(kTag, ZW_LOG_PREFIX "line %d of many, value %f", "Test", 9, i, 0.25 * i);
            expected += Line('W', 9, Format("line %d of many, value %f", i, 0.25 * i));
        }
    }
    const std::string out = capture.Stop();
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
}

TEST(LogBatch, OneTrailingNewlineOfTheTextIsDropped) {
    StderrCapture capture;
    {
        const zw::LogBatchScope call;
        QLX::LogError(kTag, ZW_LOG_PREFIX "ends in newline\n", "Test", 10);
        QLX::LogError(kTag, ZW_LOG_PREFIX "two\n\n", "Test", 11);
        QLX::LogError(kTag, "%s", "");
    }
    EXPECT_EQ(capture.Stop(), Line('E', 10, "ends in newline") + Line('E', 11, "two\n") + LogHead('E', kTag) + "\n");
}

TEST(LogBatchDeathTest, ExitInsideACallStillWritesItsLines) {
    EXPECT_EXIT(
        {
            const zw::LogBatchScope call;
            QLX::LogError(kTag, ZW_LOG_PREFIX "pending when exit is called", "Test", 12);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "pending when exit is called");
}

// The per-line priority agrees with the level table built at load.
TEST(LevelTable, PriorityOfEveryLevelComesFromTheTable) {
    const auto& table = QLX::LevelToAndroidPriority();
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(table.at(QLX::Debug), 3);
    EXPECT_EQ(table.at(QLX::Info), 4);
    EXPECT_EQ(table.at(QLX::Warning), 5);
    EXPECT_EQ(table.at(QLX::Error), 6);
    for (const auto& entry : table) EXPECT_EQ(QLX::AndroidPriorityForLevel(entry.first), entry.second);
    EXPECT_EQ(QLX::AndroidPriorityForLevel(3), 4);  // outside the table: info
    EXPECT_EQ(QLX::AndroidPriorityForLevel(0), 4);
}

}  // namespace
}  // namespace zwtest
