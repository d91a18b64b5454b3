// Frame pipeline lines that need the debug-log switch: the per-record input
// line, the per-class count line and the wide frame numbers in them.
#include <string>

#include <gtest/gtest.h>

#include "ZwMotV2.h"
#include "common/LogCapture.h"
#include "common/MotTestSupport.h"

namespace zwtest {
namespace {

constexpr const char kTag[] = "CMotAlgo";

// The per-class counts cover the records stored from the input, while "all" covers the records
// returned. Here 3 humans, 1 dog and 2 others are stored, yet "all" is 3: the two confirmed humans
// and the dog.
TEST(PipelineLogTest, CountLineReportsStoredInputsPerClass) {
    Handle handle;
    ASSERT_EQ(handle.InitResult(), RC_OK);

    Frame first(1);
    first.Add(MOT_CLASS_HUMAN, {0, 0, 40, 100}).Add(MOT_CLASS_HUMAN, {100, 0, 140, 100});
    // This call confirms both humans at once. Without it the second frame would be the first for
    // that class and would return all three humans.
    ASSERT_EQ(handle.Process(first), RC_OK);

    // The third human starts an unconfirmed track: three stored, two returned.
    Frame second(0x1FFFFFFFFULL);  // low 32 bits: -1
    second.Add(MOT_CLASS_HUMAN, {0, 0, 40, 100}).Add(MOT_CLASS_OTHER, {0, 0, 9, 9});
    second.Add(MOT_CLASS_HUMAN, {100, 0, 140, 100}).Add(MOT_CLASS_HUMAN, {300, 0, 340, 100});
    second.Add(MOT_CLASS_DOG, {400, 400, 450, 450}).Add(MOT_CLASS_OTHER, {20, 20, 29, 29});
    // objs[1] is the first OTHER record. Its own id tells its input line from the others, and 0.5
    // prints exactly as 0.500000.
    second.List().objs[1].id = 55;
    second.List().objs[1].conf = 0.5f;
    StderrCapture capture;
    ASSERT_EQ(handle.Process(second), RC_OK);
    const std::string out = capture.Stop();
    ASSERT_EQ(second.Count(), 3);

    EXPECT_EQ(CountLogLines(out, 'D', kTag, "FillOutputResult",
                            "mot filloutput result:[frameNumber: -1][humanCount: 3][catCount: 0][dogCount: 1]"
                            "[catFaceCount: 0][dogFaceCount: 0][moving: 0][other: 2][all: 3]"),
              1)
        << out;
    // The last bracket, although labelled index like the earlier one, holds the box corners
    // 0,0,9,9.
    EXPECT_EQ(CountLogLines(out, 'D', kTag, "FillInputInfo",
                            "mot input [id:55] [class:0], [frameNumber: -1], [index: 1], [label: 0], "
                            "[conf: 0.500000], [index: 0,0,9,9]"),
              1)
        << out;
    EXPECT_EQ(CountLogLines(out, 'D', kTag, "HandleProcess", "mot process class:1 update"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'D', kTag, "HandleProcess", "mot process class:3 update"), 1) << out;
    // The frame holds no cat, so class 2 gets no update.
    EXPECT_EQ(CountLogLines(out, 'D', kTag, "HandleProcess", "mot process class:2 update"), 0) << out;
}

// With only OTHER records no tracker runs, and the frame is listed record by record instead. The
// low 32 bits of 0x200000003 give the logged number 3.
TEST(PipelineLogTest, OtherOnlyFrameListsItsRecords) {
    Handle handle;
    ASSERT_EQ(handle.InitResult(), RC_OK);
    Frame frame(0x200000003ULL);
    frame.Add(MOT_CLASS_OTHER, {1, 2, 3, 4}, 0.25f);
    StderrCapture capture;
    ASSERT_EQ(handle.Process(frame), RC_OK);
    const std::string out = capture.Stop();
    EXPECT_EQ(CountLogLines(out, 'W', kTag, "HandleProcess", "mot process input:[frameNumber: 3], valid count: 1"), 1)
        << out;
    EXPECT_EQ(CountLogLines(out, 'D', kTag, "HandleProcess", "cur [cls: 0]"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'D', kTag, "HandleProcess", "box other [conf: 0.250000], [index: 1, 2, 3, 4]"), 1)
        << out;
    EXPECT_EQ(CountLogLines(out, 'D', kTag, "HandleProcess", "mot process class:1 update"), 0) << out;
}

}  // namespace
}  // namespace zwtest
