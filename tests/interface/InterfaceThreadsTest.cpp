// Several handles used at once from different threads: each tracks exactly
// as it would alone, sharing only the logging lock and the switches.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/MotTestSupport.h"

namespace zwtest {
namespace {

constexpr int kFrames = 200;
constexpr int kHandles = 4;

// A person walking right, a dog standing, a moving thing crossing, and a
// short-lived false detection every third frame; shifted per scene.
Frame SceneFrame(int scene, int f) {
    Frame frame(static_cast<uint64_t>(f));
    const int32_t s = scene * 37;
    frame.Add(MOT_CLASS_HUMAN, Box{10 + 3 * f + s, 40, 70 + 3 * f + s, 200}, 0.9f, 1);
    frame.Add(MOT_CLASS_DOG, Box{400 + s, 300, 480 + s, 360}, f % 5 == 0 ? 0.3f : 0.8f, 2);
    frame.Add(MOT_CLASS_MOVING, Box{900 - 4 * f, 100 + s, 940 - 4 * f, 140 + s}, 0.7f, 3);
    if (f % 3 == 0) frame.Add(MOT_CLASS_HUMAN, Box{1200 + f, 500, 1230 + f, 560}, 0.6f, 4);
    return frame;
}

// Everything a frame returns that tracking decides.
std::vector<int32_t> Track(int scene) {
    std::vector<int32_t> trace;
    Handle handle;
    if (handle.InitResult() != RC_OK) return {-1};
    for (int f = 1; f <= kFrames; ++f) {
        Frame frame = SceneFrame(scene, f);
        trace.push_back(handle.Process(frame));
        trace.push_back(frame.Count());
        for (int k = 0; k < frame.Count(); ++k) {
            const MotObject& o = frame.Out(k);
            trace.insert(trace.end(), {o.label, o.id, o.xmin, o.ymin, o.xmax, o.ymax, o.userData});
        }
        if (f == kFrames / 2) trace.push_back(handle.Reset());
    }
    return trace;
}

TEST(InterfaceThreads, HandlesOnSeveralThreadsTrackAsTheyWouldAlone) {
    std::vector<std::vector<int32_t>> alone(kHandles);
    for (int s = 0; s < kHandles; ++s) alone[s] = Track(s);

    std::vector<std::vector<int32_t>> together(kHandles);
    std::vector<std::thread> threads;
    for (int s = 0; s < kHandles; ++s) {
        threads.emplace_back([s, &together] { together[s] = Track(s); });
    }
    for (std::thread& t : threads) t.join();

    for (int s = 0; s < kHandles; ++s) {
        ASSERT_GT(alone[s].size(), static_cast<size_t>(kFrames * 2)) << "scene " << s << " tracked nothing";
        EXPECT_EQ(together[s], alone[s]) << "scene " << s;
    }
}

}  // namespace
}  // namespace zwtest
