// The frame pipeline through the exported functions: input sorting and its
// limits, per-class tracking, result assembly and what carries over between
// frames.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZwMotV2.h"
#include "algo/MotAlgo.h"
#include "common/LogCapture.h"
#include "common/MotTestSupport.h"

namespace zwtest {
namespace {

// Log tag that the CountLogLines checks match on. The tests that compare raw text spell out the
// full line prefix instead.
constexpr const char kTag[] = "CMotAlgo";

// Boxes far enough apart never to overlap one another.
Box Slot(int i) {
    // Ten columns 60 apart and rows 120 apart, each box 40 by 100, which leaves a gap of 20 pixels
    // both ways. Slot(13) is {180, 120, 220, 220}. The gap matters because one shared pixel is
    // already enough to match a detection to a track.
    return Box{(i % 10) * 60, (i / 10) * 120, (i % 10) * 60 + 40, (i / 10) * 120 + 100};
}

// Exact comparison without tolerance: an output is expected to carry the box of its matched
// detection, not a smoothed estimate.
bool SameBox(const MotObject& obj, Box box) {
    return obj.xmin == box.xmin && obj.ymin == box.ymin && obj.xmax == box.xmax && obj.ymax == box.ymax;
}

// Looks at raw bytes, so padding inside a struct must be zero as well, and a float of -0.0 would
// not count as zero.
bool IsZero(const void* bytes, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        if (p[i] != 0) return false;
    }
    return true;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own handle and with
// ids from 1. Loops inside a test share that handle, and call Reset where a row needs a fresh
// tracker.
class PipelineTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a handle that
    // did not initialise.
    void SetUp() override { ASSERT_EQ(handle_.InitResult(), RC_OK); }

    // Runs a frame and expects it to succeed.
    void Run(Frame& frame) { ASSERT_EQ(handle_.Process(frame), RC_OK); }
    // Runs a frame, expects it to succeed and returns what it logged.
    std::string RunLogged(Frame& frame) {
        // The ASSERT inside Run only leaves Run, so after a failed frame the log is still returned
        // and the test goes on.
        return zwtest::StderrOf([&] { Run(frame); });
    }

    // Runs a frame holding one detection of each given box and class.
    std::vector<MotObject> Track(int32_t label, const std::vector<Box>& boxes, float conf = 0.9f) {
        // Incremented before use, so the first call is frame 1. The number keeps rising over a
        // Reset, and tests that build a Frame by hand between Track calls increment it themselves.
        Frame frame(++frameNumber_);
        for (const Box& box : boxes) frame.Add(label, box, conf);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(handle_.Process(frame), RC_OK);
        // The results stand in the same list as the inputs and die with the local frame, hence the
        // copy of the first Count() records.
        return std::vector<MotObject>(frame.List().objs, frame.List().objs + frame.Count());
    }

    Handle handle_;
    uint64_t frameNumber_ = 0;
};

// Builds the process parameter byte by byte to pin its layout: 8-byte values at 0, 8 and 16, then
// the list pointer at 28. Bytes 24 to 27 and 36 to 55 stay 0xEE, so reading the list from offset
// 24 or 32 would yield a junk pointer.
TEST_F(PipelineTest, ObjectListIsReadFromOffset28) {
    Frame frame;
    frame.Add(MOT_CLASS_CAT, {5, 5, 25, 25});
    unsigned char raw[56];
    std::memset(raw, 0xEE, sizeof raw);  // reserved bytes and padding hold junk
    const uint64_t number = 3;
    MotImageInfo* image = &frame.Image();
    MotObjectList* list = &frame.List();
    std::memcpy(raw + 0, &number, 8);
    std::memcpy(raw + 8, &number, 8);
    std::memcpy(raw + 16, &image, 8);
    // Offset 28 is not a multiple of 8, so the pointer is copied in bytewise; storing it through a
    // typed pointer would be a misaligned access.
    std::memcpy(raw + 28, &list, 8);

    ASSERT_EQ(MotAlgoProcess(handle_.Get(), reinterpret_cast<MotProcessParam*>(raw), sizeof raw), RC_OK);
    ASSERT_EQ(frame.Count(), 1);
    EXPECT_EQ(frame.Out(0).id, 1);
    EXPECT_EQ(frame.Out(0).label, MOT_CLASS_CAT);
}

// One record under test, with whether input sorting should accept it. The name becomes the suffix
// of the test name, so it must be unique and made of letters, digits or underscores.
struct UsabilityRow {
    const char* name;
    MotObject rec;
    bool usable;
};

class UsabilityTest : public PipelineTest, public ::testing::WithParamInterface<UsabilityRow> {};

// The record sits behind a dog that is good in each row, which shows that the logged index is the
// position in the list and that a bad record does not spoil its neighbours.
TEST_P(UsabilityTest, OnlyProperBoxesAndLabelsAreTracked) {
    const UsabilityRow& row = GetParam();
    Frame frame;
    frame.Add(MOT_CLASS_DOG, {200, 200, 260, 260});  // index 0, always usable
    frame.Add(row.rec);                              // index 1
    const std::string out = RunLogged(frame);

    EXPECT_EQ(CountLogLines(out, 'E', kTag, "FillInputInfo", "mot input objs[1] is invalid"), row.usable ? 0 : 1)
        << out;
    EXPECT_EQ(CountLogLines(out, 'E', kTag, "FillInputInfo", "mot input objs[0] is invalid"), 0) << out;
    // Searches by box instead of by position, since outputs are ordered by class and the row may
    // come before or after the dog. The dog's box differs from each row's, so it can't be counted
    // by mistake.
    int trackedRow = 0;
    for (int k = 0; k < frame.Count(); ++k)
        trackedRow += SameBox(frame.Out(k), {row.rec.xmin, row.rec.ymin, row.rec.xmax, row.rec.ymax}) ? 1 : 0;
    // Being accepted and being returned differ: the "otherClass" row logs no error, yet its label
    // lies outside this range and gives no output.
    const bool returnable = row.rec.label >= MOT_CLASS_HUMAN && row.rec.label < MOT_CLASS_NUM;
    EXPECT_EQ(trackedRow, row.usable && returnable ? 1 : 0);
}

// Equal edges are refused while a difference of 1 is accepted. In "hugeCoordinates" the inclusive
// width would be INT_MAX + 1, which does not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Rows, UsabilityTest,
    ::testing::Values(UsabilityRow{"plain", Detection(MOT_CLASS_HUMAN, {10, 10, 50, 90}), true},
                      UsabilityRow{"xminEqualsXmax", Detection(MOT_CLASS_HUMAN, {10, 10, 10, 90}), false},
                      UsabilityRow{"yminEqualsYmax", Detection(MOT_CLASS_HUMAN, {10, 90, 50, 90}), false},
                      UsabilityRow{"xminAboveXmax", Detection(MOT_CLASS_HUMAN, {60, 10, 50, 90}), false},
                      UsabilityRow{"xminNegative", Detection(MOT_CLASS_HUMAN, {-1, 10, 50, 90}), false},
                      UsabilityRow{"yminNegative", Detection(MOT_CLASS_HUMAN, {10, -1, 50, 90}), false},
                      UsabilityRow{"label7", Detection(7, {10, 10, 50, 90}), false},
                      UsabilityRow{"labelMinus1", Detection(-1, {10, 10, 50, 90}), false},
                      UsabilityRow{"labelIntMin", Detection(INT_MIN, {10, 10, 50, 90}), false},
                      UsabilityRow{"onePixelWide", Detection(MOT_CLASS_MOVING, {0, 0, 1, 1}), true},
                      UsabilityRow{"hugeCoordinates", Detection(MOT_CLASS_CAT, {0, 0, INT_MAX, INT_MAX}), true},
                      UsabilityRow{"otherClass", Detection(MOT_CLASS_OTHER, {10, 10, 50, 90}), true}),
    [](const ::testing::TestParamInfo<UsabilityRow>& p) { return p.param.name; });

// Runs with a count inside the array and one above it; the warning must show the caller's count
// unchanged, so 250 is logged as 250.
TEST_F(PipelineTest, OnlyOtherClassReturnsNothingAndWarns) {
    for (int32_t count : {3, 250}) {
        SCOPED_TRACE(count);
        Frame frame(0x100000007ULL);  // logged by its low 32 bits
        for (int i = 0; i < MOT_MAX_OBJECT_NUM; ++i) frame.Add(MOT_CLASS_OTHER, Slot(i % 40));
        // Replaces the count that the Add calls built up, while the records behind it stay filled.
        frame.List().count = count;
        const MotObjectList before = frame.List();
        const std::string out = RunLogged(frame);
        EXPECT_EQ(frame.Count(), 0);
        EXPECT_EQ(std::memcmp(before.objs, frame.List().objs, sizeof before.objs), 0) << "records left as they were";
        EXPECT_EQ(CountLogLines(out, 'W', kTag, "HandleProcess",
                                Format("mot process input:[frameNumber: 7], valid count: %d", count)),
                  1)
            << out;
    }
}

// A negative count must come back as 0, while the warning still shows the value that was passed
// in.
TEST_F(PipelineTest, NonPositiveCountReadsNoRecord) {
    for (int32_t count : {0, -1, INT_MIN}) {
        SCOPED_TRACE(count);
        Frame frame;
        for (int i = 0; i < 5; ++i) frame.Add(9, {-5, -5, -10, -10});  // would each log as invalid
        frame.List().count = count;
        const std::string out = RunLogged(frame);
        EXPECT_EQ(frame.Count(), 0);
        EXPECT_EQ(out.find("is invalid"), std::string::npos) << out;
        EXPECT_EQ(CountLogLines(out, 'W', kTag, "HandleProcess",
                                Format("mot process input:[frameNumber: 1], valid count: %d", count)),
                  1)
            << out;
    }
}

// Puts the only good record at index 209, the last one examined. Indices 0 to 208 are bad and give
// 209 error lines, so both an early stop and a read past the limit would show.
TEST_F(PipelineTest, CountAbove210ExaminesOnly210Records) {
    Frame frame;
    for (int i = 0; i < MOT_MAX_OBJECT_NUM; ++i) frame.Add(7, {1, 1, 2, 2});  // all invalid
    frame.List().objs[209] = Detection(MOT_CLASS_HUMAN, {10, 10, 50, 90});
    frame.List().count = 250;
    const std::string out = RunLogged(frame);
    EXPECT_EQ(CountLogLines(out, 'E', kTag, "FillInputInfo", "mot input objs[208] is invalid"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'E', kTag, "FillInputInfo", "mot input objs[209] is invalid"), 0);
    EXPECT_EQ(out.find("objs[210]"), std::string::npos);
    EXPECT_EQ(zwtest::CountLinesStartingWith(out, "E/QLX.ZwMotV2.CMotAlgo: [FillInputInfo"), 209);
    ASSERT_EQ(frame.Count(), 1);
    EXPECT_TRUE(SameBox(frame.Out(0), {10, 10, 50, 90}));
}

// Rows expect 35 - 30 = 5 lines, 40 - 30 = 10 lines and none. The third has 34 records of which 4
// are invalid, proving that invalid records don't use up the limit of 30.
TEST_F(PipelineTest, ThirtyInputsPerClassAndFifteenOutputs) {
    struct Row {
        int32_t label;
        int usable;
        int invalidFirst;
    };
    for (const Row& row : {Row{MOT_CLASS_DOG, 35, 0}, Row{MOT_CLASS_HUMAN, 40, 0}, Row{MOT_CLASS_DOG_FACE, 30, 4}}) {
        SCOPED_TRACE(row.label);
        // Without the reset the next row would meet tracks of the previous one, and ids would not
        // have to start at 1 if a class came twice.
        ASSERT_EQ(handle_.Reset(), RC_OK);
        Frame frame;
        for (int i = 0; i < row.invalidFirst; ++i) frame.Add(row.label, {5, 5, 5, 9});
        for (int i = 0; i < row.usable; ++i) frame.Add(row.label, Slot(i), 0.9f, 1000 + i);
        const std::string out = RunLogged(frame);
        const int over = row.usable > 30 ? row.usable - 30 : 0;
        EXPECT_EQ(CountLogLines(out, 'E', kTag, "FillInputInfo", Format("mot class:%d count >= 30", row.label)), over)
            << out;
        // The first 15 accepted records come back in input order. In the row with invalid records,
        // output 0 therefore belongs to list index 4 and carries userData 1000.
        ASSERT_EQ(frame.Count(), MOT_MAX_CLASS_OUTPUT_NUM);
        for (int k = 0; k < MOT_MAX_CLASS_OUTPUT_NUM; ++k) {
            EXPECT_EQ(frame.Out(k).id, k + 1);
            EXPECT_TRUE(SameBox(frame.Out(k), Slot(k))) << k;
            EXPECT_EQ(frame.Out(k).userData, 1000 + k);
        }
    }
}

// The line for the records past a class's limit, for every label: its exact
// text, once per record past the limit, among the frame's lines in input
// order, and nothing for the records within the limit.
TEST_F(PipelineTest, ClassFullLineOfEveryLabel) {
    for (int32_t label = 0; label < MOT_CLASS_NUM; ++label) {
        SCOPED_TRACE(label);
        // Must differ from the label under test, or the extra records would count against the same
        // limit and log further lines.
        Frame frame;
        // The other label's records sit between this label's past its limit.
        const int32_t other = label == MOT_CLASS_HUMAN ? MOT_CLASS_CAT : MOT_CLASS_HUMAN;
        // Indices 30 and 31 go past the limit, each followed by a record of the other label, which
        // makes 34 records in all.
        for (int i = 0; i < MOT_MAX_CLASS_OBJECT_NUM + 2; ++i) {
            frame.Add(label, Slot(i), 0.9f);
            if (i >= MOT_MAX_CLASS_OBJECT_NUM) frame.Add(other, Slot(i), 0.9f);
        }
        const int last = frame.List().count - 1;
        // The last record is the other label's Slot(31), whose xmin is 60, so an xmax of 0 turns
        // the box inside out.
        frame.List().objs[last].xmax = 0;  // the last record is invalid
        const std::string out = RunLogged(frame);
        // The number after the function name is part of the compared text, so a change to it in
        // the log output fails this test.
        const std::string full = Format("E/QLX.ZwMotV2.CMotAlgo: [FillInputInfo,  45] mot class:%d count >= 30", label);
        const std::string invalid =
            Format("E/QLX.ZwMotV2.CMotAlgo: [FillInputInfo,  39] mot input objs[%d] is invalid", last);
        std::vector<std::string> lines;
        for (const std::string& line : SplitLines(out)) {
            // The literal is exactly 37 characters long. The length and the literal must be
            // changed together, or no line would ever compare equal.
            if (line.compare(0, 37, "E/QLX.ZwMotV2.CMotAlgo: [FillInputInf") == 0) lines.push_back(line);
        }
        // Comparing whole vectors checks text, number and order at once: the two limit lines
        // first, then the invalid record.
        EXPECT_EQ(lines, (std::vector<std::string>{full, full, invalid})) << out;
    }
}

// Expected per-class extras; the other fields are checked alike for each class.
struct AttributeRow {
    int32_t label;
    bool head;      // headcenter and key points returned
    bool velocity;  // velocity returned
};

class AttributeTest : public PipelineTest, public ::testing::WithParamInterface<AttributeRow> {};

// Gives each checked input field a nonzero value, so that a field dropped for a class shows up as
// zeros and one wrongly passed on shows up as data.
TEST_P(AttributeTest, OutputCarriesOnlyTheFieldsOfItsClass) {
    const AttributeRow& row = GetParam();
    MotObject in = Detection(row.label, {10, 20, 40, 80}, 0.75f, 4242);
    // Must not survive: the output carries the track's id, which is 1 for the first track.
    in.id = 77;
    in.mass = MotPoint{25, 50, 0.5f};
    in.headcenter = MotPoint{24, 30, 0.25f};
    for (int i = 0; i < MOT_HUMAN_KYPTS_SIZE; ++i) in.humanKypts[i] = static_cast<uint8_t>(i + 1);
    in.velocity = MotVelocity{1.5f, -2.5f, 3.0f, 0.125f};
    std::memset(in.reserved0, 0x11, sizeof in.reserved0);
    in.userFlag = 0x5C;
    std::memset(in.reserved1, 0x22, sizeof in.reserved1);

    Frame frame;
    frame.Add(in);
    // Lies just past the single counted record, so a result written too far would change the
    // pattern.
    std::memset(&frame.List().objs[1], 0xAB, sizeof(MotObject));  // caller bytes after the result
    Run(frame);
    ASSERT_EQ(frame.Count(), 1);
    const MotObject& out = frame.Out(0);

    EXPECT_TRUE(SameBox(out, {10, 20, 40, 80}));
    EXPECT_EQ(out.conf, 0.75f);
    EXPECT_EQ(out.label, row.label);
    EXPECT_EQ(out.id, 1);
    EXPECT_EQ(out.userData, 4242);
    EXPECT_EQ(out.mass.x, 25);
    EXPECT_EQ(out.mass.y, 50);
    EXPECT_EQ(out.mass.conf, 0.5f);
    EXPECT_EQ(out.userFlag, 0x5C);
    if (row.head) {
        EXPECT_EQ(out.headcenter.x, 24);
        EXPECT_EQ(out.headcenter.y, 30);
        EXPECT_EQ(out.headcenter.conf, 0.25f);
        EXPECT_EQ(std::memcmp(out.humanKypts, in.humanKypts, sizeof in.humanKypts), 0);
    } else {
        EXPECT_TRUE(IsZero(&out.headcenter, sizeof out.headcenter));
        EXPECT_TRUE(IsZero(out.humanKypts, sizeof out.humanKypts));
    }
    if (row.velocity) {
        EXPECT_EQ(std::memcmp(&out.velocity, &in.velocity, sizeof in.velocity), 0);
    } else {
        EXPECT_TRUE(IsZero(&out.velocity, sizeof out.velocity));
    }
    // The reserved bytes were filled with 0x11 and 0x22 on input; zeros here show that the output
    // record is not a plain copy of the input.
    EXPECT_TRUE(IsZero(out.reserved0, sizeof out.reserved0));
    EXPECT_TRUE(IsZero(out.reserved1, sizeof out.reserved1));

    const unsigned char* after = reinterpret_cast<const unsigned char*>(&frame.List().objs[1]);
    for (size_t i = 0; i < sizeof(MotObject); ++i) ASSERT_EQ(after[i], 0xAB) << i;
}

// MOT_CLASS_OTHER has no row, since it gives no output whose fields could be checked.
INSTANTIATE_TEST_SUITE_P(
    Classes, AttributeTest,
    ::testing::Values(AttributeRow{MOT_CLASS_HUMAN, true, false}, AttributeRow{MOT_CLASS_CAT, false, false},
                      AttributeRow{MOT_CLASS_DOG, false, false}, AttributeRow{MOT_CLASS_CAT_FACE, false, false},
                      AttributeRow{MOT_CLASS_DOG_FACE, false, false}, AttributeRow{MOT_CLASS_MOVING, false, true}),
    [](const ::testing::TestParamInfo<AttributeRow>& p) { return "class" + std::to_string(p.param.label); });

// Humans at list positions 1 and 4 come out first, then the dogs from 0, 2 and 5, each class in
// input order and with its own ids from 1.
TEST_F(PipelineTest, OutputsGoInClassOrderAndLeaveTheRestOfTheList) {
    Frame frame;
    frame.Add(MOT_CLASS_DOG, Slot(0)).Add(MOT_CLASS_HUMAN, Slot(1)).Add(MOT_CLASS_DOG, Slot(2));
    frame.Add(MOT_CLASS_OTHER, Slot(3)).Add(MOT_CLASS_HUMAN, Slot(4)).Add(MOT_CLASS_DOG, Slot(5));
    frame.Add(MOT_CLASS_MOVING, {5, 5, 4, 9});  // invalid, stays in place
    const MotObjectList before = frame.List();
    Run(frame);

    ASSERT_EQ(frame.Count(), 5);
    const int32_t labels[] = {MOT_CLASS_HUMAN, MOT_CLASS_HUMAN, MOT_CLASS_DOG, MOT_CLASS_DOG, MOT_CLASS_DOG};
    const int slots[] = {1, 4, 0, 2, 5};
    const int32_t ids[] = {1, 2, 1, 2, 3};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(frame.Out(k).label, labels[k]) << k;
        EXPECT_TRUE(SameBox(frame.Out(k), Slot(slots[k]))) << k;
        EXPECT_EQ(frame.Out(k).id, ids[k]) << k;
    }
    // Five outputs replace records 0 to 4 only. Record 5 is still the dog input in Slot(5),
    // although the same dog was also returned as output 4.
    EXPECT_EQ(std::memcmp(&before.objs[5], &frame.List().objs[5], sizeof(MotObject) * (MOT_MAX_OBJECT_NUM - 5)), 0);
    EXPECT_EQ(std::memcmp(before.reserved, frame.List().reserved, sizeof before.reserved), 0);
}

TEST_F(PipelineTest, UserDataFollowsThePositionNotTheTrack) {
    const Box a{10, 10, 50, 90};
    const Box b{200, 10, 240, 90};
    Frame first(1);
    first.Add(MOT_CLASS_HUMAN, a, 0.9f, 100).Add(MOT_CLASS_HUMAN, b, 0.9f, 200);
    Run(first);
    ASSERT_EQ(first.Count(), 2);

    // Listed the other way round: the tracks keep their order.
    Frame second(2);
    // Both boxes moved by 2 pixels, so each still overlaps its own track: the first input belongs
    // to id 2, the second to id 1.
    second.Add(MOT_CLASS_HUMAN, {202, 12, 242, 92}, 0.8f, 300).Add(MOT_CLASS_HUMAN, {12, 12, 52, 92}, 0.7f, 400);
    Run(second);
    ASSERT_EQ(second.Count(), 2);
    // Everything but userData comes from the matched detection.
    EXPECT_EQ(second.Out(0).id, 1);
    EXPECT_TRUE(SameBox(second.Out(0), {12, 12, 52, 92}));
    EXPECT_EQ(second.Out(0).conf, 0.7f);
    // Output 0 is track 1, matched by the second input, yet it gets 300 from the first. The k-th
    // output of a class takes the userData of that class's k-th input.
    EXPECT_EQ(second.Out(0).userData, 300);
    EXPECT_EQ(second.Out(1).id, 2);
    EXPECT_TRUE(SameBox(second.Out(1), {202, 12, 242, 92}));
    EXPECT_EQ(second.Out(1).conf, 0.8f);
    EXPECT_EQ(second.Out(1).userData, 400);
}

// Human outputs land on positions 0 to 2, over both dog inputs at 0 and 1. Reading the dogs'
// userData only when their outputs are written would give 20 and 21 instead of 10 and 11.
TEST_F(PipelineTest, UserDataOfALaterClassIsReadBeforeEarlierOutputsOverwriteIt) {
    // The dog inputs sit where the human outputs go: the dog outputs must
    // still carry the dogs' own userData and boxes.
    Frame frame;
    frame.Add(MOT_CLASS_DOG, Slot(0), 0.9f, 10).Add(MOT_CLASS_DOG, Slot(1), 0.9f, 11);
    frame.Add(MOT_CLASS_HUMAN, Slot(2), 0.9f, 20).Add(MOT_CLASS_HUMAN, Slot(3), 0.9f, 21);
    frame.Add(MOT_CLASS_HUMAN, Slot(4), 0.9f, 22);
    Run(frame);
    ASSERT_EQ(frame.Count(), 5);
    const int32_t labels[] = {MOT_CLASS_HUMAN, MOT_CLASS_HUMAN, MOT_CLASS_HUMAN, MOT_CLASS_DOG, MOT_CLASS_DOG};
    const int slots[] = {2, 3, 4, 0, 1};
    const int32_t userData[] = {20, 21, 22, 10, 11};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(frame.Out(k).label, labels[k]) << k;
        EXPECT_TRUE(SameBox(frame.Out(k), Slot(slots[k]))) << k;
        EXPECT_EQ(frame.Out(k).userData, userData[k]) << k;
    }
}

// The two cat tracks are live and were returned one frame earlier; neither they nor the earlier
// results may leak into a frame without trackable input.
TEST_F(PipelineTest, AFrameWithNothingToTrackAfterTrackedFramesReturnsNothing) {
    Track(MOT_CLASS_CAT, {Slot(0), Slot(1)});
    ASSERT_EQ(Track(MOT_CLASS_CAT, {Slot(0), Slot(1)}).size(), 2u);
    Frame frame(++frameNumber_);
    frame.Add(MOT_CLASS_OTHER, Slot(0)).Add(MOT_CLASS_OTHER, Slot(1));
    const MotObjectList before = frame.List();
    Run(frame);
    EXPECT_EQ(frame.Count(), 0);
    EXPECT_EQ(std::memcmp(before.objs, frame.List().objs, sizeof before.objs), 0) << "records left as they were";
}

TEST_F(PipelineTest, AClassWithoutDetectionsDoesNotAge) {
    const Box person{10, 10, 50, 90};
    ASSERT_EQ(Track(MOT_CLASS_HUMAN, {person}).size(), 1u);
    // Forty frames are well beyond the fifteen-call life of a lost track, so the human would be
    // gone if its tracker were updated on frames without humans.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(Track(MOT_CLASS_DOG, {{300, 300, 340, 340}}).size(), 1u);
    const std::vector<MotObject> back = Track(MOT_CLASS_HUMAN, {person});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].id, 1) << "the human track was never lost";
}

// Only tracks started in a tracker's first update are returned at once. Three new cats coming back
// in one frame therefore prove that the reset restored that first-update state as well as the ids.
TEST_F(PipelineTest, ResetRestartsIdsAndConfirmsAtOnce) {
    ASSERT_EQ(Track(MOT_CLASS_CAT, {Slot(0), Slot(1)}).size(), 2u);
    ASSERT_EQ(Track(MOT_CLASS_CAT, {Slot(0), Slot(1), Slot(2)}).size(), 2u) << "the new cat is not yet confirmed";
    ASSERT_EQ(handle_.Reset(), RC_OK);
    const std::vector<MotObject> out = Track(MOT_CLASS_CAT, {Slot(5), Slot(6), Slot(7)});
    ASSERT_EQ(out.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(out[k].id, k + 1);
        EXPECT_TRUE(SameBox(out[k], Slot(5 + k)));
    }
}

// Frame 2 starts id 2, frame 3 misses it, frame 4 starts id 3 in the same place and frame 5
// confirms that one.
TEST_F(PipelineTest, TracksStartedLaterNeedASecondMatch) {
    ASSERT_EQ(Track(MOT_CLASS_HUMAN, {Slot(0)}).size(), 1u);
    std::vector<MotObject> out = Track(MOT_CLASS_HUMAN, {Slot(0), Slot(1)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id, 1);
    out = Track(MOT_CLASS_HUMAN, {Slot(0)});  // the unconfirmed id 2 is removed
    ASSERT_EQ(out.size(), 1u);
    out = Track(MOT_CLASS_HUMAN, {Slot(0), Slot(1)});
    ASSERT_EQ(out.size(), 1u);
    out = Track(MOT_CLASS_HUMAN, {Slot(0), Slot(1)});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].id, 3) << "id 2 is never reused";
    EXPECT_TRUE(SameBox(out[1], Slot(1)));
}

// The first three calls would return a track at once if the score were high enough, as the tracker
// has none yet. An empty result thus means that no track was started.
TEST_F(PipelineTest, ScoreThresholds) {
    // Below 0.45 nothing starts; NaN counts as a low score.
    EXPECT_TRUE(Track(MOT_CLASS_HUMAN, {Slot(0)}, 0.42f).empty());
    EXPECT_TRUE(Track(MOT_CLASS_HUMAN, {Slot(0)}, 0.2f).empty());
    EXPECT_TRUE(Track(MOT_CLASS_HUMAN, {Slot(0)}, std::nanf("")).empty());

    ASSERT_EQ(handle_.Reset(), RC_OK);
    ASSERT_EQ(Track(MOT_CLASS_HUMAN, {Slot(0)}).size(), 1u);
    // The scores run in sequence on one track without a reset: 0.42 continues it and 0.2 continues
    // it again on the next frame.
    for (float conf : {0.42f, 0.2f}) {
        SCOPED_TRACE(conf);
        const std::vector<MotObject> out = Track(MOT_CLASS_HUMAN, {Slot(0)}, conf);
        ASSERT_EQ(out.size(), 1u) << "a weak detection continues a tracked track";
        EXPECT_EQ(out[0].id, 1);
        EXPECT_EQ(out[0].conf, conf);
    }
}

// Both scores are below the 0.45 needed to start a track, so any change in the output for Slot(0)
// can only come from re-finding id 1.
TEST_F(PipelineTest, OnlyAHighScoreDetectionRefindsALostTrack) {
    struct Row {
        float conf;
        bool refound;
    };
    for (const Row& row : {Row{0.42f, true}, Row{0.2f, false}}) {
        SCOPED_TRACE(row.conf);
        ASSERT_EQ(handle_.Reset(), RC_OK);
        ASSERT_EQ(Track(MOT_CLASS_HUMAN, {Slot(0), Slot(1)}).size(), 2u);
        // Slot(1) keeps the tracker updating; with no human at all the class would not age and id
        // 1 would stay tracked.
        ASSERT_EQ(Track(MOT_CLASS_HUMAN, {Slot(1)}).size(), 1u);  // id 1 lost
        // Built by hand because the two detections need different scores, while Track gives one
        // score to all its boxes.
        Frame frame(++frameNumber_);
        frame.Add(MOT_CLASS_HUMAN, Slot(1)).Add(MOT_CLASS_HUMAN, Slot(0), row.conf);
        Run(frame);
        bool sawId1 = false;
        for (int k = 0; k < frame.Count(); ++k) sawId1 = sawId1 || frame.Out(k).id == 1;
        EXPECT_EQ(sawId1, row.refound);
    }
}

TEST_F(PipelineTest, LostTracksExpireAfterFifteenCalls) {
    // Track 1 is last updated in call 1; a far-away human keeps the tracker
    // running. It is set removed in call 17 and leaves the lost pool in 18,
    // so a match in call 17 or 18 still re-finds it, and one in 19 does not.
    struct Row {
        int call;
        bool refound;
    };
    for (const Row& row : {Row{16, true}, Row{17, true}, Row{18, true}, Row{19, false}}) {
        SCOPED_TRACE(row.call);
        ASSERT_EQ(handle_.Reset(), RC_OK);
        ASSERT_EQ(Track(MOT_CLASS_HUMAN, {Slot(0)}).size(), 1u);
        // Covers calls 2 to row.call - 1, so the check below is call number row.call. For 16 that
        // is 14 calls in the loop.
        for (int call = 2; call < row.call; ++call) Track(MOT_CLASS_HUMAN, {Slot(9)});
        const std::vector<MotObject> out = Track(MOT_CLASS_HUMAN, {Slot(9), Slot(0)});
        bool sawId1 = false;
        // Id and box are both required. In call 19 the detection in Slot(0) starts a new,
        // unconfirmed track, which is not returned.
        for (const MotObject& obj : out) sawId1 = sawId1 || (obj.id == 1 && SameBox(obj, Slot(0)));
        EXPECT_EQ(sawId1, row.refound);
    }
}

TEST_F(PipelineTest, ASinglePixelOfOverlapIsEnoughToMatch) {
    struct Row {
        Box next;
        bool matched;
    };
    // Extents are inclusive, so {0, 0, 10, 10} covers 11 by 11 pixels. The first row shares only
    // pixel (10, 10), an IoU of 1 / (121 + 121 - 1), about 0.004. The other two start at 11 on one
    // axis and share nothing.
    for (const Row& row : {Row{{10, 10, 20, 20}, true}, Row{{11, 0, 20, 10}, false}, Row{{0, 11, 10, 20}, false}}) {
        SCOPED_TRACE(row.next.xmin);
        ASSERT_EQ(handle_.Reset(), RC_OK);
        ASSERT_EQ(Track(MOT_CLASS_CAT_FACE, {{0, 0, 10, 10}}).size(), 1u);
        const std::vector<MotObject> out = Track(MOT_CLASS_CAT_FACE, {row.next});
        ASSERT_EQ(out.size(), row.matched ? 1u : 0u) << "an unmatched detection starts an unconfirmed track";
        if (row.matched) {
            EXPECT_EQ(out[0].id, 1);
            EXPECT_TRUE(SameBox(out[0], row.next));
        }
    }
}

// Checked after init and again after a tracked frame and a reset, since either step could allocate
// the buffers. The cast relies on the handle pointing to a zw::MotAlgo.
TEST_F(PipelineTest, DumpBuffersStayAbsentWithTheSwitchOff) {
    const auto* algo = static_cast<const zw::MotAlgo*>(handle_.Get());
    EXPECT_FALSE(algo->DumpBuffersAllocated());
    ASSERT_EQ(Track(MOT_CLASS_HUMAN, {Slot(0)}).size(), 1u);
    ASSERT_EQ(handle_.Reset(), RC_OK);
    EXPECT_FALSE(algo->DumpBuffersAllocated());
}

}  // namespace
}  // namespace zwtest
