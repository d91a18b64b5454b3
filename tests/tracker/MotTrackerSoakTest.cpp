// A camera service runs for days: a scene with constant churn must not make
// the tracker's state grow with the number of tracks given up so far.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/MotTestSupport.h"
#include "tracker/MotTracker.h"
#include "tracker/TrackerTestUtil.h"

namespace zwtest {
namespace {

using ZWCF::MotTracker;

struct Footprint {
    size_t tracked = 0;
    size_t lost = 0;
    size_t removedIds = 0;
    size_t trackedCapacity = 0;
    size_t lostCapacity = 0;

    void Merge(const MotTracker& t) {
        tracked = std::max(tracked, t.TrackedStracks().size());
        lost = std::max(lost, t.LostStracks().size());
        removedIds = std::max(removedIds, t.RemovedTrackIds().size());
        trackedCapacity = std::max(trackedCapacity, t.TrackedStracks().capacity());
        lostCapacity = std::max(lostCapacity, t.LostStracks().capacity());
    }
};

// Every call: one stable object and, from the second call on, a false
// detection that starts a track which is removed unconfirmed in the next
// call. Every 8th call a short-lived object appears for two calls (confirmed
// in its second), is then lost and given up. Positions cycle slowly enough
// that nothing is ever re-found.
TEST(MotTrackerSoak, StateStaysBoundedUnderConstantChurn) {
    constexpr int kCalls = 1000000;
    constexpr int kWindow = 10000;
    constexpr int kBirthEvery = 8;
    MotTracker tracker(30, 15);
    ASSERT_EQ(tracker.Init(), 0);

    auto blinker = [](int call) {
        const int x = 100 + 100 * (call % 8);
        return Detection(0, {x, 600, x + 40, 640}, 0.9f);
    };
    auto shortLived = [](int born) {
        const int cell = (born / kBirthEvery) % 64;
        const int x = 100 * (cell % 16);
        const int y = 150 + 100 * (cell / 16);
        return Detection(0, {x, y, x + 40, y + 40}, 0.9f);
    };

    Footprint early;
    Footprint late;
    std::vector<MotObject> dets;
    for (int call = 1; call <= kCalls; ++call) {
        dets.clear();
        dets.push_back(Detection(0, {1800, 100, 1900, 300}, 0.9f));
        if (call > 1) dets.push_back(blinker(call));
        if (call % kBirthEvery == 0) dets.push_back(shortLived(call));
        if (call % kBirthEvery == 1 && call > 1) dets.push_back(shortLived(call - 1));
        const auto out = tracker.Update(dets, 0, &tracker.idCounter);

        // The stable object keeps id 1 and is reported first; the short-lived
        // one is reported in its second call only.
        ASSERT_FALSE(out.empty()) << "call " << call;
        ASSERT_EQ(out[0].trackId, 1) << "call " << call;
        ASSERT_EQ(out.size(), call % kBirthEvery == 1 && call > 1 ? 2u : 1u) << "call " << call;
        if (call > kWindow && call <= 2 * kWindow) early.Merge(tracker);
        if (call > kCalls - kWindow) late.Merge(tracker);
    }
    // One new track per call but the first, one per birth, none re-found.
    EXPECT_EQ(tracker.idCounter, kCalls + kCalls / kBirthEvery);

    // Steady state: the same sizes at the end as after the first calls.
    EXPECT_EQ(late.tracked, early.tracked);
    EXPECT_EQ(late.lost, early.lost);
    EXPECT_EQ(late.removedIds, early.removedIds);
    EXPECT_EQ(late.trackedCapacity, early.trackedCapacity);
    EXPECT_EQ(late.lostCapacity, early.lostCapacity);
    // Tracked: stable, blinker and a short-lived one. A short-lived object
    // born in call k is last matched in k + 1 and stays in the lost pool from
    // k + 2 to k + 17 (given up in that call), so two overlap at most, and
    // only the given-up one's id is kept.
    EXPECT_EQ(late.tracked, 3u);
    EXPECT_EQ(late.lost, 2u);
    EXPECT_EQ(late.removedIds, 1u);
    EXPECT_EQ(tracker.Deinit(), 0);
}

}  // namespace
}  // namespace zwtest
