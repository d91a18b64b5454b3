// An exception inside an exported call (here: memory running out while the
// frame dump, switched on for this process, builds its file name) does not
// leave the library: the call logs it once and fails with its failure code,
// tracking restarts on the next frame, and the handle stays usable.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZwMotV2.h"
#include "common/FailingAllocator.h"
#include "common/LogCapture.h"
#include "common/MotTestSupport.h"

namespace zwtest {
namespace {

Frame People(uint64_t number) {
    static std::vector<unsigned char> pixels(64 * 48 * 3 / 2, 0x80);  // the dump copies them
    Frame frame(number);
    frame.Image().data = pixels.data();
    frame.Add(MOT_CLASS_HUMAN, {10, 10, 50, 90}, 0.9f, 1);
    frame.Add(MOT_CLASS_HUMAN, {200, 20, 260, 140}, 0.8f, 2);
    frame.Add(MOT_CLASS_DOG, {300, 200, 380, 260}, 0.95f, 3);
    return frame;
}

std::string Rows(const Frame& frame) {
    std::string rows;
    for (int k = 0; k < frame.Count(); ++k) {
        const MotObject& o = frame.Out(k);
        rows += Format("%d:%d %d %d %d %d|", o.label, o.id, o.xmin, o.ymin, o.xmax, o.ymax);
    }
    return rows;
}

TEST(InterfaceException, ProcessLogsItOnceFailsAndTrackingRestarts) {
    Handle handle;
    ASSERT_EQ(handle.InitResult(), RC_OK);
    // Settle the handle so that the dump is the first thing to allocate.
    for (uint64_t n = 1; n <= 5; ++n) {
        Frame frame = People(n);
        ASSERT_EQ(handle.Process(frame), RC_OK);
    }

    Frame failing = People(6);
    StderrCapture capture;
    FailAllocation(0);
    const MotResult result = handle.Process(failing);
    const bool unused = CancelAllocationFailure();
    const std::string out = capture.Stop();
    ASSERT_FALSE(unused) << "nothing allocated: " << out;
    EXPECT_EQ(result, RC_InvalidArgument);
    // One line, with its fixed line number.
    const std::string line = LogHead('E', "MOTInterface") + Format("[%-13.13s, %3d] ", "MotAlgoProcess", 119) +
                             "stopped by an exception: std::bad_alloc";
    EXPECT_EQ(CountLinesStartingWith(out, line), 1)
        << out;
    EXPECT_EQ(CountLinesStartingWith(out, "E/"), 1) << out;

    // The next frame is tracked as the first frame of a fresh handle.
    Frame next = People(7);
    ASSERT_EQ(handle.Process(next), RC_OK);
    Handle fresh;
    Frame first = People(7);
    ASSERT_EQ(fresh.Process(first), RC_OK);
    EXPECT_GT(first.Count(), 0);
    EXPECT_EQ(Rows(next), Rows(first));
}

}  // namespace
}  // namespace zwtest
