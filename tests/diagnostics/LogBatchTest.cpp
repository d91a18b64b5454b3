// Lines logged inside an exported call are held until the call ends and then
// written together; outside a call each goes out at once. Either way every
// line arrives whole, once, and in order, also around the caller's own
// output, long lines and full buffers, and exit() inside a call.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "PlatformApi.h"
#include "common/LogCapture.h"
#include "diagnostics/Log.h"
#include "diagnostics/LogBatchScope.h"
#include "diagnostics/LogConstants.h"

namespace zwtest {
namespace {

constexpr const char kTag[] = "Batch";

const QLX::PreparedTag& PreparedBatchTag() {
    static const QLX::PreparedTag tag(kTag);
    return tag;
}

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
            // The same lengths as texts given whole.
            if (i == 200 || i == 400) {
                const std::string& text = i == 200 ? longText : hugeText;
                QLX::LogErrorText(PreparedBatchTag(), text.c_str());
                expected += LogHead('E', kTag) + text + "\n";
            }
            QLX::LogWarning(kTag, ZW_LOG_PREFIX "line %d of many, value %f", "Test", 9, i, 0.25 * i);
            expected += Line('W', 9, Format("line %d of many, value %f", i, 0.25 * i));
        }
    }
    const std::string out = capture.Stop();
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
}

// A line that ends the host's buffer exactly, misses its end by a byte or
// straddles it, formatted by the quick path or by the C library or given as
// a whole text, after filler lines that leave the given room: every line
// whole, once, in order.
TEST(LogBatch, LinesAtTheEndOfTheBufferStayWhole) {
    constexpr size_t kBatchBytes = 8192;  // the host log's buffer
    const std::string head = LogHead('E', kTag);
    for (size_t room : {0, 1, 2, 40, 41, 42, 43, 300, 1023, 1024, 1025}) {
        for (int delta : {-1, 0, 1}) {
            for (const char* way : {"quick", "C library", "whole text"}) {
                const bool quick = way[0] != 'C';
                SCOPED_TRACE(Format("room %zu, line %+d, %s", room, delta, way));
                std::string expected;
                StderrCapture capture;
                {
                    const zw::LogBatchScope call;
                    const size_t fill = kBatchBytes - room;
                    const size_t fillers = (fill + 899) / 900;
                    for (size_t i = 0; i < fillers; ++i) {
                        const size_t size = fill / fillers + (i < fill % fillers ? 1 : 0);
                        const std::string text(size - head.size() - 1, 'f');
                        QLX::LogError(kTag, "%s", text.c_str());
                        expected += head + text + "\n";
                    }
                    // Head, "1000" or "10.0", x and the newline: room + delta
                    // bytes, where the room allows.
                    const long size = static_cast<long>(room) - static_cast<long>(head.size()) - 5 + delta;
                    const std::string text(size > 0 ? static_cast<size_t>(size) : 0, 'x');
                    if (way[0] == 'w') {
                        QLX::LogErrorText(PreparedBatchTag(), ("1000" + text).c_str());
                    } else if (quick) {
                        QLX::LogError(kTag, "%d%s", 1000, text.c_str());
                    } else {
                        QLX::LogError(kTag, "%.1f%s", 10.0, text.c_str());
                    }
                    expected += head + (quick ? "1000" : "10.0") + text + "\n";
                }
                EXPECT_EQ(capture.Stop(), expected);
                if (HasFailure()) return;
            }
        }
    }
}

// A line handed to the platform log itself, not through the library's log,
// outside any call: it does not wait for a later call to end.
void PlatformLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void PlatformLine(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    __android_log_vprint(ANDROID_LOG_WARN, "QLX.ZwMotV2.Batch", fmt, args);
    va_end(args);
}

TEST(LogBatch, PlatformLineOutsideACallGoesOutAtOnce) {
    StderrCapture capture;
    PlatformLine("straight %d", 5);
    std::fputs("caller\n", stderr);
    {
        const zw::LogBatchScope call;
        QLX::LogError(kTag, ZW_LOG_PREFIX "in a call", "Test", 13);
    }
    EXPECT_EQ(capture.Stop(), LogHead('W', kTag) + "straight 5\ncaller\n" + Line('E', 13, "in a call"));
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

TEST(LogBatch, WholeTextsDropOneTrailingNewlineToo) {
    StderrCapture capture;
    {
        const zw::LogBatchScope call;
        QLX::LogErrorText(PreparedBatchTag(), "ends in newline\n");
        QLX::LogErrorText(PreparedBatchTag(), "two\n\n");
        QLX::LogErrorText(PreparedBatchTag(), "");
        __android_log_write(ANDROID_LOG_WARN, nullptr, nullptr);
    }
    const std::string head = LogHead('E', kTag);
    EXPECT_EQ(capture.Stop(), head + "ends in newline\n" + head + "two\n\n" + head + "\nW/: \n");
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
