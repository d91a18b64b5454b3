// Gathering the library's log lines by message: the key rule on the table
// the Python package is tested on too, and the counting around it.
#include "LibraryLogTally.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ToolProcess.h"

namespace zwtest {
namespace {

// Each row of the table is a log line, a tab and the key expected for it. The path of the table
// comes from the build as a macro.
TEST(LibraryLogTally, MasksTheNumbersOfTheTextAsTheTableSays) {
    std::ifstream table(ZWMOT_LOG_KEY_TABLE);
    ASSERT_TRUE(table) << ZWMOT_LOG_KEY_TABLE;
    int rows = 0;
    for (std::string row; std::getline(table, row);) {
        if (row.empty() || row[0] == '#') continue;
        const size_t tab = row.find('\t');
        ASSERT_NE(tab, std::string::npos) << row;
        // The split is at the first tab, so any later tab would belong to the expected key.
        EXPECT_EQ(zwtools::LibraryLogTally::MessageKey(row.substr(0, tab)), row.substr(tab + 1)) << row;
        ++rows;
    }
    // Without a lower bound, an emptied table would pass with nothing checked.
    EXPECT_GE(rows, 10);
}

TEST(LibraryLogTally, CountsEachMessageAndShowsItsFirstLineInOrder) {
    zwtools::LibraryLogTally tally;
    const std::vector<std::string> lines = {
        "I/QLX.ZwMotV2.MOTInterface: [MotAlgoInit  ,  56] Enter MotAlgoInit",
        "E/QLX.ZwMotV2.CMotAlgo: [FillInputInfo,  45] mot class:1 count >= 30",
        "W/QLX.ZwMotV2.MotTracker: [Ious         , 820] iou larger 1: 1.000684",
        "E/QLX.ZwMotV2.CMotAlgo: [FillInputInfo,  45] mot class:3 count >= 30",
        "E/QLX.ZwMotV2.CMotAlgo: [FillInputInfo,  45] mot class:1 count >= 30",
    };
    for (const std::string& line : lines) tally.Add(line);
    EXPECT_EQ(tally.Lines(), 5);
    EXPECT_EQ(tally.Messages(), 3u);
    EXPECT_EQ(tally.CountOf(lines[3]), 3);
    const std::string shown = StderrOf([&] { tally.Print(stderr, "tool"); });
    EXPECT_EQ(shown,
              "tool: library log: 5 lines, 3 distinct messages, each counted with its first line (--log FILE or "
              "--verbose shows every line):\n"
              "tool:        1 x I/QLX.ZwMotV2.MOTInterface: [MotAlgoInit  ,  56] Enter MotAlgoInit\n"
              "tool:        3 x E/QLX.ZwMotV2.CMotAlgo: [FillInputInfo,  45] mot class:1 count >= 30\n"
              "tool:        1 x W/QLX.ZwMotV2.MotTracker: [Ious         , 820] iou larger 1: 1.000684\n");
}

TEST(LibraryLogTally, KeepsABoundedNumberOfMessagesAndCountsTheRest) {
    zwtools::LibraryLogTally tally;
    EXPECT_EQ(StderrOf([&] { tally.Print(stderr, "tool"); }), "");  // nothing logged, nothing said
    const size_t limit = zwtools::LibraryLogTally::kMaxMessages;
    // The messages differ in their number of letters, because numbers are masked and would make
    // them all one message. Five more are added than the table keeps.
    for (size_t i = 0; i < limit + 5; ++i) tally.Add("E/QLX.ZwMotV2.x: [f, 1] message " + std::string(i + 1, 'a'));
    // The table is full by now, but this message was the first one in, so its own count goes up to
    // 2 and not the count of the rest.
    tally.Add("E/QLX.ZwMotV2.x: [f, 1] message a");
    EXPECT_EQ(tally.Messages(), limit);
    EXPECT_EQ(tally.Lines(), static_cast<int64_t>(limit + 6));
    const std::vector<std::string> shown = SplitLines(StderrOf([&] { tally.Print(stderr, "tool"); }));
    // One heading, one line for each message kept and one closing line for the rest. With a limit
    // of 200, 206 lines were added: 201 fall to kept messages and 5 to the closing line.
    ASSERT_EQ(shown.size(), limit + 2);
    EXPECT_NE(shown.front().find("more than 200 distinct messages"), std::string::npos) << shown.front();
    EXPECT_EQ(shown[1], "tool:        2 x E/QLX.ZwMotV2.x: [f, 1] message a");
    EXPECT_EQ(shown.back(), "tool:        5 x (lines of other messages)");
}

}  // namespace
}  // namespace zwtest
