// Out-of-memory paths: the handle, the trackers, the dump buffers (the dump
// switch is on for this process) and an allocation inside a tracker update.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ZwMotV2.h"
#include "algo/FailingAllocator.h"
#include "algo/MotAlgo.h"
#include "interface/MotTestSupport.h"

namespace {

using mottest::CountLogLines;
using mottest::Frame;
using mottest::StderrCapture;

class AllocationFailureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Dumps go nowhere: the directory does not exist.
        ::setenv("ZWMOT_VENDOR_ROOT", "/nonexistent-zwmot-root", 1);
    }
    void TearDown() override { mottest::CancelAllocationFailure(); }

    // Init with the next allocation of `size` bytes failing.
    static MotResult InitFailing(size_t size, MotHandle& handle, std::string& out) {
        MotInitParam init{};
        handle = reinterpret_cast<MotHandle>(static_cast<uintptr_t>(0x77));
        StderrCapture capture;
        mottest::FailNextAllocation(size);
        const MotResult result = MotAlgoInit(&handle, &init, sizeof init);
        const bool unused = mottest::CancelAllocationFailure();
        out = capture.Stop();
        EXPECT_FALSE(unused) << "the armed allocation was never made";
        return result;
    }
};

TEST_F(AllocationFailureTest, HandleAllocation) {
    MotHandle handle;
    std::string out;
    EXPECT_EQ(InitFailing(sizeof(zw::MotAlgo), handle, out), RC_NullPointer);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(CountLogLines(out, 'E', "MOTInterface", "MotAlgoInit", "new handle failed!"), 1) << out;
}

TEST_F(AllocationFailureTest, InitFailuresLeaveNoHandle) {
    struct Row {
        const char* name;
        size_t size;
        const char* function;
        const char* message;
    };
    const Row rows[] = {
        {"trackers", sizeof(zw::MotAlgo::TrackerArray), "HandleInit", "create object failed"},
        {"dump list", sizeof(MotObjectList), "HandleInit", "HandleInit malloc dump failed"},
        {"dump image", sizeof(zw::MotDumpData), "HandleInit", "HandleInit malloc dump failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MotHandle handle;
        std::string out;
        EXPECT_EQ(InitFailing(row.size, handle, out), RC_InitFailed);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(CountLogLines(out, 'E', "CMotAlgo", row.function, row.message), 1) << out;
        EXPECT_EQ(CountLogLines(out, 'E', "CMotAlgo", "MotInit", "MotInit failed"), 1) << out;
        EXPECT_EQ(CountLogLines(out, 'E', "MOTInterface", "MotAlgoInit", "algo Init failed! ret = RC_Error"), 1)
            << out;
    }
}

TEST_F(AllocationFailureTest, FailedUpdateFailsTheFrameAndLeavesNothingBehind) {
    mottest::Handle handle;
    ASSERT_EQ(handle.InitResult(), RC_OK);

    Frame first(1);
    first.Add(MOT_CLASS_HUMAN, {0, 0, 40, 100}).Add(MOT_CLASS_HUMAN, {100, 0, 140, 100});
    ASSERT_EQ(handle.Process(first), RC_OK);
    ASSERT_EQ(first.Count(), 2);

    Frame failed(2);
    failed.Add(MOT_CLASS_DOG, {300, 300, 350, 350}).Add(MOT_CLASS_DOG, {400, 300, 450, 350});
    StderrCapture capture;
    mottest::FailNextAllocation(0);
    const MotResult result = handle.Process(failed);
    mottest::CancelAllocationFailure();
    const std::string out = capture.Stop();
    EXPECT_EQ(result, RC_InvalidArgument) << out;
    EXPECT_EQ(CountLogLines(out, 'E', "CMotAlgo", "MotProcess", "HandleProcess failed"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'E', "MOTInterface", "MotAlgoProcess", "CheckInit Failed! ret = RC_Error"), 1)
        << out;

    // Nothing of the failed frame is tracked again, and every tracker was
    // reset: the humans come back with new tracks from id 1.
    Frame next(3);
    next.Add(MOT_CLASS_CAT, {500, 0, 540, 40}).Add(MOT_CLASS_HUMAN, {100, 0, 140, 100});
    ASSERT_EQ(handle.Process(next), RC_OK);
    ASSERT_EQ(next.Count(), 2);
    EXPECT_EQ(next.Out(0).label, MOT_CLASS_HUMAN);
    EXPECT_EQ(next.Out(0).id, 1);
    EXPECT_EQ(next.Out(1).label, MOT_CLASS_CAT);
    EXPECT_EQ(next.Out(1).id, 1);
}

}  // namespace
