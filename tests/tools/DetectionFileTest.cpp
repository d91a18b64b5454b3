/*
 * Checks how detection rows in two formats become records, and how a whole file is read through
 * the same rules. Tables of good and bad rows drive the line parser: good rows compare the integer
 * fields, bad rows look for a piece of the error message. The file tests then add what a single
 * line cannot show, namely row order, line numbers and unreadable paths.
 */
#include "DetectionFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ToolProcess.h"

namespace zwtest {
namespace {

using zwtools::Detection;
using zwtools::DetectionFormat;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct ParseCase {
    const char* line;
    DetectionFormat format;
    int32_t frame, label, xmin, ymin, xmax, ymax, id;
};

class ParseRow : public testing::TestWithParam<ParseCase> {};

// Passes 3 as the caller's label for every row, so MOT rows must come out with 3 while zwmot rows
// keep the label of their own second field.
TEST_P(ParseRow, GivesTheRecord) {
    const ParseCase& c = GetParam();
    Detection d{};
    std::string why;
    ASSERT_TRUE(zwtools::ParseDetectionLine(c.line, c.format, 3, &d, &why)) << why;
    EXPECT_EQ(d.frame, c.frame);
    EXPECT_EQ(d.label, c.label);
    EXPECT_EQ(d.xmin, c.xmin);
    EXPECT_EQ(d.ymin, c.ymin);
    EXPECT_EQ(d.xmax, c.xmax);
    EXPECT_EQ(d.ymax, c.ymax);
    EXPECT_EQ(d.id, c.id);
}

constexpr DetectionFormat kMot = DetectionFormat::Mot;
constexpr DetectionFormat kZw = DetectionFormat::Zwmot;

// In MOT rows the edges are added before rounding: 281.931 + 79.93 = 361.861 gives 361, where
// flooring each part first would give 360. Clamping also follows the sum: left -3.5 with width 10
// gives xmin 0 and xmax 6, not 10.
INSTANTIATE_TEST_SUITE_P(
    Formats, ParseRow,
    testing::Values(
        // MOT: floor of left, top, left+width, top+height; label from the caller.
        ParseCase{"7,-1,281.931,187.466,79.93,209.537,0.99,-1,-1,-1", kMot, 7, 3, 281, 187, 361, 397, -1},
        ParseCase{"1, 4 , 10.5 , 20 , 0.4 , 0.9 , 0.5", kMot, 1, 3, 10, 20, 10, 20, 4},
        // Negative coordinates clamp to 0 after flooring; id truncates toward zero.
        ParseCase{"2,7.9,-3.5,-0.25,10,10,0.5", kMot, 2, 3, 0, 0, 6, 9, 7},
        ParseCase{"2,-7.9,-100,-100,50,50,0.5", kMot, 2, 3, 0, 0, 0, 0, -7},
        // Saturation at int32, also for infinities and ids.
        ParseCase{"3,1e12,1e10,0,1e300,inf,0.5", kMot, 3, 3, kMax, 0, kMax, kMax, kMax},
        ParseCase{"3,-1e12,2147483646.5,-inf,1,1e9,0.5", kMot, 3, 3, 2147483646, 0, kMax, 0, kMin},
        ParseCase{"4,-1,inf,0,-inf,1,0.5", kMot, 4, 3, kMax, 0, 0, 1, -1},  // inf + -inf: 0
        // zwmot: integers as they stand, negative and inverted included.
        ParseCase{"5,2,-10,20,5,-30,0.9", kZw, 5, 2, -10, 20, 5, -30, -1},
        ParseCase{"10000000,9,-2147483648,2147483647,0,0,0.1,extra", kZw, 10000000, 9, kMin, kMax, 0, 0, -1},
        ParseCase{"6,1,1,2,3,4,0.5\r", kZw, 6, 1, 1, 2, 3, 4, -1}));

TEST(ParseRowConf, AcceptsWhatStrtofAccepts) {
    struct {
        // 1e50 is too large for a float and becomes infinity; 0x1p-2 is hexadecimal notation for
        // 2^-2 = 0.25.
        const char* text;
        float expected;
    } const cases[] = {{"0.25", 0.25f}, {"inf", INFINITY}, {"-INF", -INFINITY}, {"1e50", INFINITY}, {"0x1p-2", 0.25f}};
    for (const auto& c : cases) {
        for (DetectionFormat format : {kMot, kZw}) {
            Detection d{};
            std::string why;
            const std::string line = std::string("1,1,1,1,5,5,") + c.text;
            ASSERT_TRUE(zwtools::ParseDetectionLine(line, format, 1, &d, &why)) << line << ": " << why;
            EXPECT_EQ(d.conf, c.expected) << line;
        }
    }
    Detection d{};
    std::string why;
    // NaN gets a check of its own because it compares unequal even to itself, so the table's
    // EXPECT_EQ could not pass.
    ASSERT_TRUE(zwtools::ParseDetectionLine("1,1,1,1,5,5,nan", kZw, 1, &d, &why));
    EXPECT_TRUE(std::isnan(d.conf));
}

struct BadCase {
    const char* line;
    DetectionFormat format;
    const char* reason;  // part of the message
};

class BadRow : public testing::TestWithParam<BadCase> {};

// Looks for the reason anywhere in the message, so a row may state just the part that matters to
// it.
TEST_P(BadRow, IsRejectedWithReason) {
    const BadCase& c = GetParam();
    Detection d{};
    std::string why;
    EXPECT_FALSE(zwtools::ParseDetectionLine(c.line, c.format, 1, &d, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
}

// Fields are counted from 1 in the messages. The frame limits are inclusive, and 10000000 is
// accepted in the table of good rows. Coordinates one step beyond int32, 2147483648 and
// -2147483649, are errors in zwmot rows, whereas MOT rows saturate. MOT likewise takes inf as a
// number but not nan.
INSTANTIATE_TEST_SUITE_P(
    Formats, BadRow,
    testing::Values(BadCase{"1,-1,10,20,30,40", kMot, "at least 7 comma-separated fields, found 6"},
                    BadCase{"1 -1 10 20 30 40", kZw, "at least 7 blank-separated fields, found 6"},
                    BadCase{"1,-1,abc,20,30,40,0.9", kMot, "field 3 (left) 'abc' is not a number"},
                    BadCase{"1,-1,10,,30,40,0.9", kMot, "field 4 (top) '' is not a number"},
                    BadCase{"1,-1,10,20,nan,40,0.9", kMot, "field 5 (width) 'nan' is not a number"},
                    BadCase{"1,-1,10,20,30,40,high", kMot, "field 7 (conf) 'high' is not a number"},
                    BadCase{"1,-1,10,20,30,40,0.9x", kMot, "field 7 (conf)"},
                    BadCase{"0,-1,10,20,30,40,0.9", kMot, "frame number 0 is outside 1..10000000"},
                    BadCase{"10000001,1,1,1,2,2,0.9", kZw, "frame number 10000001 is outside"},
                    BadCase{"-5,1,1,1,2,2,0.9", kZw, "frame number -5 is outside"},
                    BadCase{"1.5,1,1,1,2,2,0.9", kZw, "field 1 (frame) '1.5' is not an integer"},
                    BadCase{"x,1,1,1,2,2,0.9", kMot, "field 1 (frame) 'x' is not a number"},
                    BadCase{"1,1,2147483648,1,2,2,0.9", kZw, "field 3 (xmin) '2147483648' is outside int32"},
                    BadCase{"1,1,1,-2147483649,2,2,0.9", kZw, "field 4 (ymin) '-2147483649' is outside int32"},
                    BadCase{"1,1,1,1,99999999999999999999,2,0.9", kZw, "field 5 (xmax)"},
                    BadCase{"1,1,1,1,2,2.5,0.9", kZw, "field 6 (ymax) '2.5' is not an integer"},
                    BadCase{"1,one,1,1,2,2,0.9", kZw, "field 2 (label) 'one' is not a number"}));

// A carriage return counts as blank, so an empty line from a file with CRLF endings is skipped
// too. Blanks may precede the comment sign.
TEST(SkippedLines, AreBlankOrComments) {
    EXPECT_TRUE(zwtools::IsSkippedLine(""));
    EXPECT_TRUE(zwtools::IsSkippedLine(" \t\r"));
    EXPECT_TRUE(zwtools::IsSkippedLine("# frame,label"));
    EXPECT_TRUE(zwtools::IsSkippedLine("  #x"));
    EXPECT_FALSE(zwtools::IsSkippedLine("1,1,1,1,2,2,0.5"));
}

TEST(ReadDetectionFile, KeepsFileOrderAndLineNumbers) {
    zwtest::TempDir dir;
    const std::string path = dir.File("det.txt");
    zwtest::WriteText(path, "# header\n3,1,0,0,5,5,0.5\n\n1,2,0,0,6,6,0.6\r\n3,1,1,1,7,7,0.7");
    std::vector<Detection> rows;
    std::string error;
    ASSERT_TRUE(zwtools::ReadDetectionFile(path, kZw, 1, &rows, &error)) << error;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line, 2);
    EXPECT_EQ(rows[1].line, 4);
    EXPECT_EQ(rows[1].label, 2);
    EXPECT_EQ(rows[2].line, 5);
    EXPECT_EQ(rows[2].xmax, 7);
}

TEST(ReadDetectionFile, NamesFileAndLineOfABadRow) {
    zwtest::TempDir dir;
    const std::string path = dir.File("det.txt");
    zwtest::WriteText(path, "1,1,0,0,5,5,0.5\n# note\n2,1,0,0,5\n");
    std::vector<Detection> rows;
    std::string error;
    EXPECT_FALSE(zwtools::ReadDetectionFile(path, kZw, 1, &rows, &error));
    EXPECT_EQ(error.rfind(path + ":3: ", 0), 0u) << error;
}

TEST(ReadDetectionFile, ReportsUnreadableFiles) {
    zwtest::TempDir dir;
    std::vector<Detection> rows;
    std::string error;
    // The directory is the harder case: opening one for reading can succeed on Linux, with the
    // error coming only from the first read.
    for (const std::string& path : {dir.File("missing.txt"), dir.Path()}) {
        EXPECT_FALSE(zwtools::ReadDetectionFile(path, kMot, 1, &rows, &error)) << path;
        EXPECT_NE(error.find("cannot read '" + path + "'"), std::string::npos) << error;
    }
}

}  // namespace

}  // namespace zwtest
