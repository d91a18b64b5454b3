// Runs with the time and debug-log switches on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/LogCapture.h"
#include "diagnostics/Timer.h"

namespace zwtest {
namespace {

// Covers the timer from its unit conversion up to the lines it prints. A timer built with false as
// its last argument writes a line at each Stop; one built with true keeps name and duration
// records and prints them when destroyed. The printing tests therefore capture standard error
// around exactly the step that should write, and compare the fixed head of a line apart from its
// measured value, which changes from run to run.
TEST(NanosecondsToUnit, TruncatesTowardZero) {
    struct Case {
        int64_t ns;
        QLX::TimeUnit unit;
        int64_t expected;
    };
    // 1999999 ns is 1.999999 ms: truncation gives 1 where rounding would give 2. The negative case
    // gives -1, while rounding down would give -2. Unit 7 is no listed unit and counts as seconds,
    // so 2999999999 gives 2.
    const Case cases[] = {
        {1999999, QLX::Milliseconds, 1},      {1999999, QLX::Microseconds, 1999},
        {1999999, QLX::Nanoseconds, 1999999}, {1999999999, QLX::Seconds, 1},
        {-1999999, QLX::Milliseconds, -1},    {2999999999, static_cast<QLX::TimeUnit>(7), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(QLX::NanosecondsToUnit(c.ns, c.unit), c.expected) << c.ns << " " << c.unit;
}

TEST(TimerUnits, TextPerUnit) {
    // The plain numbers also pin the order of the units. Values outside 0 to 3, on either side,
    // read as seconds.
    const std::pair<int32_t, const char*> cases[] = {{0, "s"}, {1, "ms"}, {2, "us"}, {3, "ns"}, {-1, "s"}, {9, "s"}};
    for (const auto& c : cases) {
        const QLX::Timer timer("T", static_cast<QLX::TimeUnit>(c.first), false);
        EXPECT_EQ(timer.GetUnitString(), c.second) << c.first;
    }
}

TEST(Timer, StopWritesOneLine) {
    const Lines lines = StderrLinesOf([] {
        QLX::Timer timer("MOTInterface", QLX::Milliseconds, false);
        timer.Start("MotAlgoProcess");
        timer.Stop();
    });
    ASSERT_EQ(lines.size(), 1u);
    const std::string head = TimerLineHead("MOTInterface.Timer", "MotAlgoProcess");
    ASSERT_EQ(lines[0].compare(0, head.size(), head), 0) << lines[0];
    EXPECT_TRUE(IsValueAndUnit(lines[0].substr(head.size()), "ms")) << lines[0];
}

TEST(Timer, LongSectionNamePrintedWhole) {
    // Fifty characters, so a fixed-width name field that cuts its text would make the head
    // comparison fail.
    const std::string section(50, 's');
    const Lines lines = StderrLinesOf([&] {
        QLX::Timer timer("MotTracker", QLX::Nanoseconds, false);
        timer.Start(section);
        timer.Stop();
    });
    ASSERT_EQ(lines.size(), 1u);
    const std::string head = TimerLineHead("MotTracker.Timer", section);
    ASSERT_EQ(lines[0].compare(0, head.size(), head), 0) << lines[0];
    EXPECT_TRUE(IsValueAndUnit(lines[0].substr(head.size()), "ns")) << lines[0];
}

TEST(Timer, AccumulatedRecordsPrintInOrderAtDestruction) {
    const std::vector<std::string> sections = {"first", "second", "third"};
    // Held by pointer so that the destructor can be run inside a capture of its own, apart from
    // the Start and Stop calls.
    auto timer = std::make_unique<QLX::Timer>("MotTracker", QLX::Microseconds, true);
    const Lines whileAlive = StderrLinesOf([&] {
        for (const std::string& s : sections) {
            timer->Start(s);
            timer->Stop();
        }
    });
    EXPECT_TRUE(whileAlive.empty());
    ASSERT_EQ(timer->Records().size(), sections.size());
    for (size_t i = 0; i < sections.size(); ++i) EXPECT_EQ(timer->Records()[i].first, sections[i]);

    const Lines atDestruction = StderrLinesOf([&] { timer.reset(); });
    ASSERT_EQ(atDestruction.size(), sections.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        const std::string head = TimerLineHead("MotTracker.Timer", sections[i]);
        ASSERT_EQ(atDestruction[i].compare(0, head.size(), head), 0) << atDestruction[i];
        EXPECT_TRUE(IsValueAndUnit(atDestruction[i].substr(head.size()), "us")) << atDestruction[i];
    }
}

TEST(Timer, SortAndKeepRecords) {
    // The captured lines are not looked at; the capture only takes in what the timer prints when
    // it dies at the end of the lambda.
    StderrLinesOf([] {
        QLX::Timer timer("T", QLX::Nanoseconds, true);
        for (const char* s : {"a", "b", "c", "d", "e"}) {
            timer.Start(s);
            timer.Stop();
        }
        // A copy, because SortRecords reorders the timer's own list.
        auto before = timer.Records();
        timer.SortRecords();
        auto sorted = timer.Records();
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                                   [](const auto& x, const auto& y) { return x.second < y.second; }));
        // Equal durations may land in either order, so both lists are fully sorted before
        // comparing: this shows that sorting neither lost nor changed a record.
        std::sort(before.begin(), before.end());
        std::vector<std::pair<std::string, int64_t>> sortedCopy(sorted.begin(), sorted.end());
        std::sort(sortedCopy.begin(), sortedCopy.end());
        EXPECT_EQ(before, sortedCopy);

        // A limit above the five records leaves them alone; a limit of 2 keeps the first two,
        // which after the sort are the shortest.
        timer.KeepRecords(9);
        EXPECT_EQ(timer.Records().size(), 5u);
        timer.KeepRecords(2);
        ASSERT_EQ(timer.Records().size(), 2u);
        EXPECT_EQ(timer.Records()[0], sorted[0]);
        EXPECT_EQ(timer.Records()[1], sorted[1]);
    });
}

}  // namespace
}  // namespace zwtest
