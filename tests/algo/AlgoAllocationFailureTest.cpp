// Out-of-memory paths: the handle, the trackers, and an allocation inside a
// tracker update, after which nothing of the failed frame may linger.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "ZwMotV2.h"
#include "algo/MotAlgo.h"
#include "common/FailingAllocator.h"
#include "common/LogCapture.h"
#include "common/MotTestSupport.h"

namespace zwtest {
namespace {

class AllocationFailureTest : public ::testing::Test {
protected:
    void TearDown() override { CancelAllocationFailure(); }
};

// Init with the next allocation of `size` bytes failing.
MotResult InitFailing(size_t size, MotHandle& handle, std::string& out) {
    MotInitParam init{};
    handle = reinterpret_cast<MotHandle>(static_cast<uintptr_t>(0x77));
    StderrCapture capture;
    FailAllocation(size);
    const MotResult result = MotAlgoInit(&handle, &init, sizeof init);
    const bool unused = CancelAllocationFailure();
    out = capture.Stop();
    EXPECT_FALSE(unused) << "the armed allocation was never made";
    return result;
}

TEST_F(AllocationFailureTest, HandleAllocation) {
    MotHandle handle;
    std::string out;
    EXPECT_EQ(InitFailing(sizeof(zw::MotAlgo), handle, out), RC_NullPointer);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(CountLogLines(out, 'E', "MOTInterface", "MotAlgoInit", "new handle failed!"), 1) << out;
}

TEST_F(AllocationFailureTest, TrackerAllocation) {
    MotHandle handle;
    std::string out;
    EXPECT_EQ(InitFailing(sizeof(zw::MotAlgo::TrackerArray), handle, out), RC_InitFailed);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(CountLogLines(out, 'E', "CMotAlgo", "HandleInit", "create object failed"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'E', "CMotAlgo", "MotInit", "MotInit failed"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'E', "MOTInterface", "MotAlgoInit", "algo Init failed! ret = RC_Error"), 1) << out;
}

Frame Humans(uint64_t number) {
    Frame frame(number);
    frame.Add(MOT_CLASS_HUMAN, {0, 0, 40, 100}).Add(MOT_CLASS_HUMAN, {100, 0, 140, 100});
    return frame;
}

TEST_F(AllocationFailureTest, FailedUpdateFailsTheFrameAndLeavesNothingBehind) {
    // Two handles in the same state; the first measures how many allocations
    // the human update makes, so that on the second the first allocation of
    // the dog update fails after the humans have been tracked.
    Handle probe;
    Handle handle;
    ASSERT_EQ(probe.InitResult(), RC_OK);
    ASSERT_EQ(handle.InitResult(), RC_OK);
    Frame first = Humans(1);
    Frame firstAgain = Humans(1);
    ASSERT_EQ(probe.Process(first), RC_OK);
    ASSERT_EQ(handle.Process(firstAgain), RC_OK);
    ASSERT_EQ(first.Count(), 2);

    Frame measured = Humans(2);
    const size_t before = AllocationCount();
    ASSERT_EQ(probe.Process(measured), RC_OK);
    const size_t humanAllocations = AllocationCount() - before;
    ASSERT_GT(humanAllocations, 0u);

    Frame failed = Humans(2);
    failed.Add(MOT_CLASS_DOG, {300, 300, 350, 350}).Add(MOT_CLASS_DOG, {400, 300, 450, 350});
    StderrCapture capture;
    FailAllocation(0, humanAllocations);
    const MotResult result = handle.Process(failed);
    const bool unused = CancelAllocationFailure();
    const std::string out = capture.Stop();
    ASSERT_FALSE(unused);
    EXPECT_EQ(result, RC_InvalidArgument) << out;
    EXPECT_EQ(CountLogLines(out, 'E', "CMotAlgo", "HandleProcess", "mot process class:3 update failed: std::bad_alloc"),
              1)
        << out;
    EXPECT_EQ(CountLogLines(out, 'E', "CMotAlgo", "MotProcess", "HandleProcess failed"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'E', "MOTInterface", "MotAlgoProcess", "CheckInit Failed! ret = RC_Error"), 1) << out;

    // Nothing of the failed frame comes back: not its humans' outputs, nor
    // its stored inputs.
    Frame other(3);
    other.Add(MOT_CLASS_OTHER, {0, 0, 10, 10});
    ASSERT_EQ(handle.Process(other), RC_OK);
    EXPECT_EQ(other.Count(), 0);

    Frame next(4);
    next.Add(MOT_CLASS_CAT, {500, 0, 540, 40});
    ASSERT_EQ(handle.Process(next), RC_OK);
    ASSERT_EQ(next.Count(), 1);
    EXPECT_EQ(next.Out(0).label, MOT_CLASS_CAT);

    // Every tracker was reset: the humans come back with new tracks from id 1.
    Frame again = Humans(5);
    ASSERT_EQ(handle.Process(again), RC_OK);
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.Out(0).id, 1);
    EXPECT_EQ(again.Out(1).id, 2);
}

}  // namespace
}  // namespace zwtest
