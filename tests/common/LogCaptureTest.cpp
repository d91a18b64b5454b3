/*
 * Checks the capture and log-matching helpers against output written on the spot and against
 * literal log lines, so that other tests can rely on them. The capture tests write through the raw
 * descriptor, stdio and iostreams and compare what comes back, including the nested case. The line
 * tests feed hand-written text to the matchers and vary one part at a time, to show which
 * differences count as a miss.
 */
#include "common/LogCapture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace zwtest {
namespace {

// Writes text straight to the descriptor, past any stdio buffer.
void WriteFd(int fd, const std::string& text) {
    // write() may take just part of the buffer, so the loop goes on from the first unwritten byte.
    // A result of zero or below ends the helper with a fatal failure instead of looping forever.
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
}

TEST(OutputCapture, TakesMoreThanAPipeHoldsAndRestoresTheDescriptor) {
    const std::string big(1 << 20, 'x');  // far beyond a 64 KiB pipe buffer
    // The outer capture must exist first: the inner one saves the descriptor as it finds it, here
    // the outer file, and puts that back.
    zwtest::OutputCapture outer(STDERR_FILENO);
    std::string inner;
    {
        zwtest::StderrCapture capture;
        WriteFd(STDERR_FILENO, big);
        std::fputs("buffered\n", stderr);
        std::cerr << "stream";
        inner = capture.Stop();
        EXPECT_EQ(capture.Stop(), inner) << "a second Stop gives the same text";
        // Written after Stop but before the inner scope ends, so it belongs to the outer capture;
        // the inner destructor's further Stop must not disturb that.
        WriteFd(STDERR_FILENO, "after inner\n");
    }
    const std::string rest = outer.Stop();
    // 15 is the 9 bytes of "buffered" with its newline plus the 6 of "stream". Checking the size
    // first gives a short message if bytes are lost.
    EXPECT_EQ(inner.size(), big.size() + 15);
    EXPECT_EQ(inner, big + "buffered\nstream");
    EXPECT_EQ(rest, "after inner\n") << "the inner capture gave the descriptor back to the outer one";
}

TEST(OutputCapture, KeepsStandardOutputAndErrorApart) {
    const zwtest::Captured both = zwtest::OutputOf([] {
        std::printf("to out\n");
        std::fprintf(stderr, "to err\n");
        std::cout << "out again\n";
    });
    EXPECT_EQ(both.out, (zwtest::Lines{"to out", "out again"}));
    EXPECT_EQ(both.err, zwtest::Lines{"to err"});
    // A block that writes nothing gives no lines at all, not one empty line.
    EXPECT_EQ(zwtest::StderrLinesOf([] {}), zwtest::Lines{});
}

TEST(LogLines, ExactLineAndFormat) {
    // The function name is cut to its first 13 characters and the line number is padded to width
    // 3; 1234 below shows that a longer number is not cut.
    EXPECT_EQ(zwtest::LogLine('E', "IMatrixLib", "ComputeAssignmentCost", 7, "x"),
              "E/QLX.ZwMotV2.IMatrixLib: [ComputeAssign,   7] x\n");
    EXPECT_EQ(zwtest::LogLine('D', "T", "f", 1234, ""), "D/QLX.ZwMotV2.T: [f            , 1234] \n");
    const std::string longText(3000, 'a');
    // The result is 3002 characters long, which shows that Format sizes its buffer from the text.
    EXPECT_EQ(zwtest::Format("%d-%s", 5, longText.c_str()), "5-" + longText);
}

// Only the source line number is free; everything else must match.
TEST(LogLines, MatchIgnoresOnlyTheSourceLine) {
    const std::string line = "W/QLX.ZwMotV2.CMotAlgo: [HandleProcess,  35] valid count: 0";
    EXPECT_TRUE(zwtest::IsLogLine(line, 'W', "CMotAlgo", "HandleProcess", "valid count: 0"));
    EXPECT_TRUE(zwtest::IsLogLine("W/QLX.ZwMotV2.CMotAlgo: [HandleProcess, 1035] valid count: 0", 'W', "CMotAlgo",
                                  "HandleProcessAndMore", "valid count: 0"))
        << "function cut to 13";
    // A message may be empty: the line then ends with the blank after the bracket.
    EXPECT_TRUE(zwtest::IsLogLine("I/QLX.ZwMotV2.X: [Run          ,   9] ", 'I', "X", "Run", ""));
    const struct {
        const char* line;
        const char* why;
    } misses[] = {
        {"E/QLX.ZwMotV2.CMotAlgo: [HandleProcess,  35] valid count: 0", "level"},
        {"W/QLX.ZwMotV2.CMotAlgoX: [HandleProcess,  35] valid count: 0", "tag"},
        {"W/QLX.ZwMotV2.CMotAlgo: [HandleProces ,  35] valid count: 0", "function"},
        {"W/QLX.ZwMotV2.CMotAlgo: [HandleProcess,    ] valid count: 0", "no line number"},
        {"W/QLX.ZwMotV2.CMotAlgo: [HandleProcess,  3x] valid count: 0", "not a number"},
        {"W/QLX.ZwMotV2.CMotAlgo: [HandleProcess,  35] valid count: 01", "longer text"},
        {"W/QLX.ZwMotV2.CMotAlgo: [HandleProcess,  35] valid count:", "shorter text"},
        {"W/QLX.ZwMotV2.CMotAlgo: [HandleProcess,  35]valid count: 0", "no blank after ]"},
        {"xW/QLX.ZwMotV2.CMotAlgo: [HandleProcess,  35] valid count: 0", "not at the start"},
    };
    for (const auto& m : misses) {
        EXPECT_FALSE(zwtest::IsLogLine(m.line, 'W', "CMotAlgo", "HandleProcess", "valid count: 0")) << m.why;
    }
}

TEST(LogLines, CountsAndTextsOverWholeOutput) {
    const std::string out =
        "E/QLX.ZwMotV2.T: [Solve        ,  45] failed\n"
        "zwmot-track: 1 frames\n"
        "E/QLX.ZwMotV2.T: [Solve        , 145] failed\n"
        "E/QLX.ZwMotV2.T: [Solve        ,  46] size=3\n"
        "D/QLX.ZwMotV2.T.Timer: [Time] Solve                                   : 12 ms\n"
        "D/QLX.ZwMotV2.T.Timer: [Time] Solve                                   : 12 us\n"
        "D/QLX.ZwMotV2.T.Timer: [Time] Solve                                   :  ms\n";
    EXPECT_EQ(zwtest::CountLogLines(out, 'E', "T", "Solve", "failed"), 2);
    EXPECT_TRUE(zwtest::HasLogLine(out, 'E', "T", "Solve", "size=3"));
    EXPECT_FALSE(zwtest::HasLogLine(out, 'E', "T", "Solve", "size="));
    EXPECT_EQ(zwtest::LogTexts(out, 'E', "T", "Solve"), (zwtest::Lines{"failed", "failed", "size=3"}));
    EXPECT_EQ(zwtest::CountLinesStartingWith(out, "E/QLX.ZwMotV2.T: "), 3);
    // One match out of three timer lines: the second has another unit and the third has no digits
    // before its unit.
    EXPECT_EQ(zwtest::CountTimerLines(out, "T.Timer", "Solve", "ms"), 1);
    EXPECT_EQ(zwtest::CountTimerLines(out, "T.Timer", "Solve", "us"), 1);
    // The section is padded to 40 characters before comparing, so a shorter name cannot match as a
    // prefix of "Solve".
    EXPECT_EQ(zwtest::CountTimerLines(out, "T.Timer", "Solv", "ms"), 0);
}

}  // namespace
}  // namespace zwtest
