// Memory running out inside an exported call where the library can go on
// without it (here: while the frame dump, switched on for this process,
// builds its file name) does not leave the call as an exception: the dump
// alone fails, the frame succeeds and tracking carries on as if nothing had
// happened.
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

TEST(InterfaceException, OutOfMemoryInTheDumpFailsOnlyTheDump) {
    Handle handle;
    Handle undisturbed;
    ASSERT_EQ(handle.InitResult(), RC_OK);
    ASSERT_EQ(undisturbed.InitResult(), RC_OK);
    // Settle the handle so that the dump is the first thing to allocate.
    for (uint64_t n = 1; n <= 5; ++n) {
        Frame frame = People(n);
        Frame same = People(n);
        ASSERT_EQ(handle.Process(frame), RC_OK);
        ASSERT_EQ(undisturbed.Process(same), RC_OK);
    }

    Frame failing = People(6);
    StderrCapture capture;
    FailAllocation(0);
    const MotResult result = handle.Process(failing);
    const bool unused = CancelAllocationFailure();
    const std::string out = capture.Stop();
    ASSERT_FALSE(unused) << "nothing allocated: " << out;
    EXPECT_EQ(result, RC_OK) << out;
    EXPECT_EQ(CountLinesStartingWith(out, LogHead('E', "MOTInterface")), 0) << out;
    EXPECT_EQ(out.find("exception"), std::string::npos) << out;
    const std::string line =
        LogHead('E', "CMotAlgo") + Format("[%-13.13s, %3d] ", "MotDump", 132) + "MotDump() Can't build file name";
    EXPECT_EQ(CountLinesStartingWith(out, line), 1) << out;

    // The frame's results and the next frame's are those of a handle whose
    // dump never failed: no track was dropped.
    Frame same = People(6);
    ASSERT_EQ(undisturbed.Process(same), RC_OK);
    EXPECT_GT(failing.Count(), 0);
    EXPECT_EQ(Rows(failing), Rows(same));
    Frame next = People(7);
    Frame sameNext = People(7);
    ASSERT_EQ(handle.Process(next), RC_OK);
    ASSERT_EQ(undisturbed.Process(sameNext), RC_OK);
    EXPECT_EQ(Rows(next), Rows(sameNext));
}

}  // namespace
}  // namespace zwtest
