// Exported functions with the debug-log and time switches on: entry lines,
// hook lines, success lines and one timing line per successful call.
#include <string>

#include <gtest/gtest.h>

#include "ZwMotV2.h"
#include "common/LogCapture.h"
#include "common/MotTestSupport.h"

namespace zwtest {
namespace {

// Each test captures stderr around one or more exported calls and counts the lines the calls leave
// there, so the log text itself is what is checked. A capture is started just before the call and
// stopped before its text is read, which keeps lines from setup or an earlier step out of the
// counts. The helpers count timing lines under one tag and find where a text first occurs, so that
// the order of two lines can be compared. The tests rely on the debug and time switches being on
// already; nothing here sets them.
constexpr const char kTag[] = "MOTInterface";

// "[Time] <function padded to 40>: <n> ms" under "MOTInterface.Timer".
int CountTimingLines(const std::string& out, const std::string& function) {
    return zwtest::CountTimerLines(out, "MOTInterface.Timer", function, "ms");
}

// Gives npos, the largest size_t, for an absent text. In an EXPECT_LT a missing left-hand text
// therefore fails the check.
size_t Position(const std::string& out, const std::string& text) {
    return out.find(text);
}

TEST(InterfaceDebugLogTest, FullLifecycleLogsEachStepOnce) {
    MotInitParam init{};
    // A raw handle instead of the Handle helper, so that init and deinit can each run inside a
    // capture of their own.
    MotHandle handle = nullptr;
    StderrCapture initCapture;
    ASSERT_EQ(MotAlgoInit(&handle, &init, sizeof init), RC_OK);
    std::string out = initCapture.Stop();
    // The prefix stops after "line: ", so whatever follows it is free to change.
    EXPECT_EQ(zwtest::CountLinesStartingWith(out, "D/QLX.ZwMotV2.CBaseAlgo: Enter Func: Init line: "), 1) << out;
    EXPECT_EQ(CountTimingLines(out, "MotAlgoInit"), 1) << out;

    Frame frame;
    frame.Add(MOT_CLASS_HUMAN, {10, 10, 50, 90});
    StderrCapture processCapture;
    ASSERT_EQ(MotAlgoProcess(handle, frame.Param(), sizeof(MotProcessParam)), RC_OK);
    out = processCapture.Stop();
    EXPECT_EQ(CountLogLines(out, 'D', kTag, "MotAlgoProcess", "enter"), 1) << out;
    EXPECT_EQ(zwtest::CountLinesStartingWith(out, "D/QLX.ZwMotV2.CBaseAlgo: Enter Func: Process line: "), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'D', "CMotAlgo", "MotProcess", "enter"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'D', kTag, "MotAlgoProcess", "MotAlgoProcess success"), 1) << out;
    EXPECT_EQ(CountTimingLines(out, "MotAlgoProcess"), 1) << out;
    // Both lines were counted as exactly one above, so comparing first positions settles their
    // order.
    EXPECT_LT(Position(out, "MOTInterface.Timer: [Time] MotAlgoProcess"), Position(out, "MotAlgoProcess success"))
        << "the timer stops before the success line";

    StderrCapture resetCapture;
    ASSERT_EQ(MotAlgoReset(handle), RC_OK);
    out = resetCapture.Stop();
    EXPECT_EQ(CountLogLines(out, 'I', kTag, "MotAlgoReset", "Enter MotAlgoReset"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'D', kTag, "MotAlgoReset", "enter"), 1) << out;
    EXPECT_EQ(zwtest::CountLinesStartingWith(out, "D/QLX.ZwMotV2.CBaseAlgo: Enter Func: Reset line: "), 1) << out;
    EXPECT_EQ(CountTimingLines(out, "MotAlgoReset"), 1) << out;

    StderrCapture deinitCapture;
    MotAlgoDeinit(&handle);
    out = deinitCapture.Stop();
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(zwtest::CountLinesStartingWith(out, "D/QLX.ZwMotV2.CBaseAlgo: Enter Func: Deinit line: "), 1) << out;
    EXPECT_EQ(CountTimingLines(out, "MotAlgoDeinit"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'I', kTag, "MotAlgoDeinit", "MotAlgoDeinit success"), 1) << out;
}

// Each class tracker that runs times its update: one line per class with
// detections, none for the classes without, all inside the frame's call.
TEST(InterfaceDebugLogTest, EachTrackerUpdateWritesOneTimingLine) {
    Handle handle;
    ASSERT_EQ(handle.InitResult(), RC_OK);
    Frame frame;
    frame.Add(MOT_CLASS_HUMAN, {10, 10, 50, 90});
    frame.Add(MOT_CLASS_DOG, {200, 10, 260, 60});
    frame.Add(MOT_CLASS_HUMAN, {400, 10, 440, 90});
    StderrCapture capture;
    ASSERT_EQ(handle.Process(frame), RC_OK);
    const std::string out = capture.Stop();
    // Three detections but two classes: the two humans share one tracker update and the dog takes
    // the other, which makes 2.
    EXPECT_EQ(zwtest::CountTimerLines(out, "MotTracker.Timer", "Update", "ms"), 2) << out;
    // Counts by tag alone, so a timing line for a function other than Update would raise this
    // above 2.
    EXPECT_EQ(zwtest::CountLinesStartingWith(out, "D/QLX.ZwMotV2.MotTracker.Timer: "), 2) << out;
    EXPECT_LT(Position(out, "MotTracker.Timer: [Time] Update"), Position(out, "MotAlgoProcess success")) << out;
}

TEST(InterfaceDebugLogTest, FailedCallsWriteNoTimingLine) {
    Handle handle;
    ASSERT_EQ(handle.InitResult(), RC_OK);
    Frame frame;
    // This call has a valid handle and record size and fails on the record's content; the next
    // fails on its null handle. Both still write "enter", hence the 2 below.
    frame.Param()->ibuf = nullptr;

    StderrCapture capture;
    EXPECT_EQ(handle.Process(frame), RC_InvalidArgument);
    EXPECT_EQ(MotAlgoProcess(nullptr, frame.Param(), sizeof(MotProcessParam)), RC_InvalidArgument);
    EXPECT_EQ(MotAlgoReset(nullptr), -1);
    const std::string out = capture.Stop();
    EXPECT_EQ(CountLogLines(out, 'D', kTag, "MotAlgoProcess", "enter"), 2) << out;
    EXPECT_EQ(CountLogLines(out, 'D', kTag, "MotAlgoProcess", "MotAlgoProcess success"), 0) << out;
    // The prefix names no function, so it covers the failed reset as well. The successful init ran
    // before the capture and does not count.
    EXPECT_EQ(zwtest::CountLinesStartingWith(out, "D/QLX.ZwMotV2.MOTInterface.Timer: "), 0) << out;
}

}  // namespace
}  // namespace zwtest
