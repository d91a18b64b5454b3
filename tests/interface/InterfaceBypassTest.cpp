// The bypass switch is read on every call: while it is set, every exported
// handle function returns at once and touches nothing.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ZwMotV2.h"
#include "common/LogCapture.h"
#include "common/MotTestSupport.h"

namespace zwtest {
namespace {

// Exercises the exported functions with the bypass switch on, then flips it between calls on one
// handle. The tests control the switch through an environment variable with the property's name,
// which must already be set when the program starts. While it is on, calls must return RC_OK, log
// one debug line each and leave the handle and the detection list unchanged.
constexpr const char kBypass[] = "vendor.camera.qlx.MotAlgo.bypass";
constexpr const char kSetLine[] = "property = vendor.camera.qlx.MotAlgo.bypass has set";
// Neither null nor a real object: a bypassed call has to leave the value as it is, and one that
// followed it would probably crash.
MotHandle const kStale = reinterpret_cast<MotHandle>(static_cast<uintptr_t>(0x5a5a5a5a));

class BypassTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so a start without the property is
    // reported as such and not as a string of odd mismatches.
    void SetUp() override { ASSERT_NE(std::getenv(kBypass), nullptr) << "run with the bypass property set"; }
    // Undoes the changes of a test that clears the switch, so that the next SetUp in the same
    // process still finds it.
    void TearDown() override { setenv(kBypass, "1", 1); }
};

TEST_F(BypassTest, EveryFunctionReturnsAtOnce) {
    MotInitParam init{};
    MotHandle handle = kStale;
    Frame frame;
    frame.Add(MOT_CLASS_HUMAN, {10, 10, 50, 90});
    // A copy taken before the calls, for the byte comparison afterwards.
    const MotObjectList before = frame.List();

    StderrCapture capture;
    EXPECT_EQ(MotAlgoInit(&handle, &init, sizeof init), RC_OK);
    // The second init call is why two MotAlgoInit lines are expected below.
    EXPECT_EQ(MotAlgoInit(&handle, &init, 63), RC_OK) << "not even the size is checked";
    EXPECT_EQ(handle, kStale) << "a stale handle value is kept";
    EXPECT_EQ(MotAlgoProcess(handle, frame.Param(), sizeof(MotProcessParam)), RC_OK);
    // Without the bypass a null handle is refused with an error line; the count of zero for that
    // line below shows the check was not reached.
    EXPECT_EQ(MotAlgoReset(nullptr), RC_OK);
    MotAlgoDeinit(&handle);
    EXPECT_EQ(handle, kStale);
    const std::string out = capture.Stop();

    EXPECT_EQ(std::memcmp(&before, &frame.List(), sizeof before), 0) << "the list keeps the caller's detections";
    EXPECT_EQ(CountLogLines(out, 'D', "MOTInterface", "MotAlgoInit", kSetLine), 2) << out;
    EXPECT_EQ(CountLogLines(out, 'D', "MOTInterface", "MotAlgoProcess", kSetLine), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'D', "MOTInterface", "MotAlgoReset", kSetLine), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'D', "MOTInterface", "MotAlgoDeinit", kSetLine), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'E', "MOTInterface", "MotAlgoReset", "algo is nullptr"), 0) << out;
    EXPECT_EQ(out.find("QLXCompute."), std::string::npos) << out;
}

TEST_F(BypassTest, FollowsThePropertyFromCallToCall) {
    // The switch must be off here: a bypassed init also returns RC_OK but stores no handle, which
    // is why the handle itself is checked too.
    unsetenv(kBypass);
    Handle handle;
    ASSERT_EQ(handle.InitResult(), RC_OK);
    ASSERT_NE(handle.Get(), nullptr);

    // The word in capitals counts as on, and "0" further down counts as off although the variable
    // is still set.
    setenv(kBypass, "TRUE", 1);
    Frame bypassed;
    bypassed.Add(MOT_CLASS_HUMAN, {10, 10, 50, 90}, 0.9f, 7).Add(MOT_CLASS_OTHER, {0, 0, 5, 5});
    const MotObjectList before = bypassed.List();
    EXPECT_EQ(handle.Process(bypassed), RC_OK);
    EXPECT_EQ(std::memcmp(&before, &bypassed.List(), sizeof before), 0);

    setenv(kBypass, "0", 1);
    Frame tracked;
    // The same two detections as in the bypassed frame. There the list came back unchanged; here
    // one entry remains, with id 1.
    tracked.Add(MOT_CLASS_HUMAN, {10, 10, 50, 90}, 0.9f, 7).Add(MOT_CLASS_OTHER, {0, 0, 5, 5});
    EXPECT_EQ(handle.Process(tracked), RC_OK);
    ASSERT_EQ(tracked.Count(), 1) << "the bypassed frame reached no tracker, this one does";
    EXPECT_EQ(tracked.Out(0).id, 1);
    // The handle is released with the switch off (TearDown sets it again).
}

}  // namespace
}  // namespace zwtest
