// The row rule of the detection files on the table of lines the Python
// package is tested on too: one rule for the tool and the package.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "DetectionFile.h"

namespace zwtest {
namespace {

// \t \v \f \r \\ and \xHH to their bytes.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case 'f': out += '\f'; break;
            case 'r': out += '\r'; break;
            case 'x':
                // The two characters after the x are read as hexadecimal, so \x0b gives the byte
                // 11. The index then skips both digits, and std::stoi throws if there is no digit
                // to read.
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
                break;
            default: out += c;
        }
    }
    return out;
}

std::vector<std::string> SplitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (size_t at; (at = text.find(separator, begin)) != std::string::npos; begin = at + 1) {
        parts.push_back(text.substr(begin, at - begin));
    }
    // The rest after the last separator is always added, even when empty: "a||" gives "a", "" and
    // "", and an empty text gives one empty part. Expected empty fields depend on this.
    parts.push_back(text.substr(begin));
    return parts;
}

TEST(MotRowTable, TheToolSplitsAndReadsEachLineAsTheTableSays) {
    std::ifstream table(ZWMOT_MOT_ROW_TABLE);
    ASSERT_TRUE(table) << ZWMOT_MOT_ROW_TABLE;
    int rows = 0;
    for (std::string row; std::getline(table, row);) {
        if (row.empty() || row[0] == '#') continue;
        // The first column is the escaped line, the second its fields joined by '|' or the word
        // SKIP, and the third tells whether the line parses.
        const std::vector<std::string> columns = SplitOn(row, '\t');
        ASSERT_EQ(columns.size(), 4u) << row;
        SCOPED_TRACE(row);
        const std::string line = Unescape(columns[0]);
        ++rows;
        if (columns[1] == "SKIP") {
            EXPECT_TRUE(zwtools::IsSkippedLine(line));
            continue;
        }
        EXPECT_FALSE(zwtools::IsSkippedLine(line));
        std::vector<std::string> expected;
        // Splitting comes before unescaping, so \x7c can put a '|' inside a field without ending
        // it.
        for (const std::string& field : SplitOn(columns[1], '|')) expected.push_back(Unescape(field));
        std::string_view fields[16];
        const int count = zwtools::SplitRow(line, fields, 16);
        // The views point into line, which must outlive them. The bound keeps the range inside the
        // array if the count is above 16.
        EXPECT_EQ(std::vector<std::string>(fields, fields + std::min(count, 16)), expected);
        zwtools::Detection detection{};
        std::string why;
        EXPECT_EQ(zwtools::ParseDetectionLine(line, zwtools::DetectionFormat::Mot, 1, &detection, &why),
                  columns[2] == "ok")
            << why;
        if (columns[2] == "ok") {
            int32_t frame = 0;
            EXPECT_TRUE(zwtools::ParseFrameField(line, &frame));
            // The frame read on its own must agree with the one from the full parse.
            EXPECT_EQ(frame, detection.frame);
        }
    }
    EXPECT_GE(rows, 20);
}

}  // namespace
}  // namespace zwtest
