// The bounded line reader: line limits at their edge, final lines, offsets
// and repositioning.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LineReader.h"
#include "Nv21FrameImage.h"
#include "ToolProcess.h"

namespace zwtest {
namespace {

using zwtools::LineReader;

// Copies each view into a string of its own, so the result does not depend on the reader's buffer.
// The loop ends at the end of the file as well as on an error; the caller tells them apart by the
// error text, which must be empty beforehand.
std::vector<std::string> ReadAll(LineReader* reader, std::string* error) {
    std::vector<std::string> lines;
    std::string_view line;
    while (reader->Next(&line, error)) lines.emplace_back(line);
    return lines;
}

TEST(LineReader, AcceptsLinesUpToTheLimitAndNamesTheFirstLongerOne) {
    zwtest::TempDir dir;
    const std::string atLimit(LineReader::kMaxLineBytes, 'a');
    struct Case {
        std::string text;
        size_t lines;       // read before the end or the error
        long long badLine;  // 0: no error
    };
    const Case cases[] = {
        {atLimit + "\nb\n", 2, 0},
        {"b\n" + atLimit, 2, 0},  // final line without a newline
        {"b\n" + atLimit + "a\nc\n", 1, 2},
        {"b\n\n" + atLimit + "aaaa", 2, 3},
        {"", 0, 0},
        {"\n", 1, 0},
    };
    for (const Case& c : cases) {
        zwtest::WriteText(dir.File("in"), c.text);
        LineReader reader;
        std::string error;
        ASSERT_TRUE(reader.Open(dir.File("in"), &error)) << error;
        const std::vector<std::string> lines = ReadAll(&reader, &error);
        EXPECT_EQ(lines.size(), c.lines);
        if (c.badLine == 0) {
            EXPECT_EQ(error, "");
            size_t longest = 0;
            for (const std::string& l : lines) longest = std::max(longest, l.size());
            // Among the rows without an error, only those longer than three characters contain the
            // line at the limit. The other two are "" and "\n", whose longest line is 0 bytes.
            EXPECT_EQ(longest, c.text.size() > 3 ? LineReader::kMaxLineBytes : 0);
        } else {
            EXPECT_EQ(error, dir.File("in") + ":" + std::to_string(c.badLine) + ": line longer than 1048576 bytes");
        }
    }
}

TEST(LineReader, ReturnsToALineSeenEarlier) {
    zwtest::TempDir dir;
    std::string text;
    // The text comes to 208890 bytes: 120000 for the word, the space and the newline, and 88890
    // for the digits.
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";  // several read chunks
    zwtest::WriteText(dir.File("in"), text);
    LineReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(dir.File("in"), &error)) << error;
    ASSERT_TRUE(reader.Seekable());
    std::string_view line;
    int64_t offsets[3] = {};
    for (int i = 0; i < 20000 && reader.Next(&line, &error); ++i) {
        if (i == 3) offsets[0] = reader.LineOffset();
        if (i == 12345) offsets[1] = reader.LineOffset();
        if (i == 19999) offsets[2] = reader.LineOffset();
    }
    EXPECT_EQ(offsets[1], static_cast<int64_t>(text.find("line 12345\n")));
    const int lineIndex[3] = {3, 12345, 19999};
    // Starts with the last line, then jumps back to near the start and forward to the middle, so
    // both directions are covered.
    for (int k : {2, 0, 1}) {
        // The caller supplies the line number with the offset, counted from 1 while the index
        // counts from 0. The next line read must then report that same number.
        ASSERT_TRUE(reader.Seek(offsets[k], lineIndex[k] + 1, &error)) << error;
        ASSERT_TRUE(reader.Next(&line, &error));
        EXPECT_EQ(line, "line " + std::to_string(lineIndex[k]));
        EXPECT_EQ(reader.LineNumber(), lineIndex[k] + 1);
    }
}

TEST(UndrawnFrameImage, IsNeverPainted) {
    zwtools::Nv21FrameImage image;
    std::string error;
    // With false as the third argument the buffer still exists at full size, 64 * 48 * 3 / 2 =
    // 4608 bytes, but neither the background nor a box is painted into it. The box itself is an
    // ordinary visible one, so zeros everywhere mean that Draw did nothing.
    ASSERT_TRUE(image.Create(64, 48, false, &error)) << error;
    MotObject box{};
    box.xmax = 30;
    box.ymax = 30;
    box.label = 1;
    image.Draw(&box, 1);
    ASSERT_EQ(image.ByteSize(), size_t{64} * 48 * 3 / 2);
    EXPECT_EQ(image.Info()->data, image.Pixels());
    EXPECT_EQ(image.Info()->width, 64u);
    size_t nonZero = 0;
    for (size_t i = 0; i < image.ByteSize(); ++i) nonZero += image.Pixels()[i] != 0;
    EXPECT_EQ(nonZero, 0u);
}

}  // namespace

}  // namespace zwtest
