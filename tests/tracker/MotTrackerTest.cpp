/*
 * Feeds synthetic detections to a tracker one Update call at a time and checks the returned
 * tracks, the tracked and lost pools, the removed ids and the id counter. Each call is one frame,
 * even with no detections, so empty calls are how the tests let time pass. Frame count, ids and
 * pools carry over from call to call, which makes the order of the steps in a test part of its
 * meaning. A track started in frame 1 is confirmed at once, a later one needs a match in the next
 * call, and many tests begin with an empty call to get the second kind. The last test replaces
 * hand-made scenes with a long random one and checks general rules after every call.
 */
#include "tracker/MotTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/LogCapture.h"
#include "common/MotTestSupport.h"
#include "tracker/TrackerTestUtil.h"

namespace zwtest {
namespace {

using ZWCF::Box4i;
using ZWCF::HungarianAlgorithm;
using ZWCF::kObjInfoHeadcenter;
using ZWCF::kObjInfoHumanKypts;
using ZWCF::kObjInfoId;
using ZWCF::kObjInfoLabel;
using ZWCF::kObjInfoMass;
using ZWCF::kObjInfoReserved;
using ZWCF::kObjInfoSize;
using ZWCF::kObjInfoUserFlag;
using ZWCF::kObjInfoVelocity;
using ZWCF::Lost;
using ZWCF::MotTracker;
using ZWCF::Removed;
using ZWCF::STrack;
using ZWCF::Tracked;
using ZWCF::TrackState;

// Three far-apart boxes.
MotObject A(float conf) {
    // The three boxes share no pixel, so a detection can match only a track last seen at the same
    // box. Which track gets which detection then follows from the letters used.
    return Detection(0, {100, 100, 150, 200}, conf);
}
MotObject B(float conf) {
    return Detection(0, {400, 100, 450, 200}, conf);
}
MotObject E(float conf) {
    return Detection(0, {700, 300, 750, 400}, conf);
}

// Supplies an initialised tracker and short forms for calling and inspecting it. A test may call
// Deinit or Reset itself, because a repeated Deinit also returns 0.
class Tracker : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(tracker.Init(), 0); }
    void TearDown() override { EXPECT_EQ(tracker.Deinit(), 0); }

    // Advances the tracker by one frame and returns the confirmed tracks reported for it.
    std::vector<STrack> Step(const std::vector<MotObject>& objects, int32_t isHuman = 0) {
        return tracker.Update(objects, isHuman, &tracker.idCounter);
    }
    // Ages lost tracks by the given number of calls. It also checks that a call without detections
    // reports nothing, even in the call where a track has just been lost.
    void Idle(int calls) {
        for (int i = 0; i < calls; ++i) EXPECT_TRUE(Step({}).empty());
    }
    // The result points into the lost pool and is null when the id is not there. Look it up again
    // after each Step, since a call can change the pool.
    const STrack* FindLost(int32_t id) const {
        for (const STrack& t : tracker.LostStracks()) {
            if (t.trackId == id) return &t;
        }
        return nullptr;
    }
    std::vector<int32_t> TrackedIds() const { return IdsOf(tracker.TrackedStracks()); }
    std::vector<int32_t> LostIds() const { return IdsOf(tracker.LostStracks()); }

    // These arguments give a limit of 15 lost frames, on which the offsets in the expiry tests are
    // built.
    MotTracker tracker{30, 15};
};

// ---- lifecycle

TEST(MotTrackerLifecycle, MaxLostFramesIsComputedInSinglePrecisionAndTruncated) {
    struct Case {
        int32_t frameRate, trackBuffer, expected;
    };
    // The results follow frameRate / 30 * trackBuffer: 15 / 30 * 15 is 7.5 and is cut to 7. In the
    // last two cases the product is far outside the int32_t range and the result stays at the
    // nearer end of it.
    for (const Case& c : {Case{30, 15, 15}, Case{15, 15, 7}, Case{60, 15, 30}, Case{-30, 15, -15},
                          Case{INT_MAX, INT_MAX, INT_MAX}, Case{INT_MIN, INT_MAX, INT_MIN}}) {
        EXPECT_EQ(MotTracker(c.frameRate, c.trackBuffer).MaxLostFrames(), c.expected)
            << c.frameRate << " " << c.trackBuffer;
    }
}

TEST(MotTrackerLifecycle, InitCreatesOneSolverAndDeinitReleasesIt) {
    MotTracker tracker(30, 15);
    EXPECT_EQ(tracker.Solver(), nullptr);
    EXPECT_EQ(tracker.Reset(), 0);  // harmless on a fresh tracker
    EXPECT_EQ(tracker.FrameId(), 0);
    EXPECT_TRUE(tracker.TrackedStracks().empty());
    ASSERT_EQ(tracker.Init(), 0);
    // Kept for comparing addresses: a second Init has to leave the existing solver in place rather
    // than create another.
    const HungarianAlgorithm* solver = tracker.Solver();
    ASSERT_NE(solver, nullptr);
    EXPECT_EQ(tracker.Init(), 0);
    EXPECT_EQ(tracker.Solver(), solver);
    EXPECT_EQ(tracker.Deinit(), 0);
    EXPECT_EQ(tracker.Solver(), nullptr);
    EXPECT_EQ(tracker.Deinit(), 0);
}

TEST_F(Tracker, ResetRestartsFrameAndIdCounting) {
    // A and B draw ids 1 and 2, E draws 3. By then E is tracked while A and B are lost, so Reset
    // has something to empty in both pools.
    Step({A(0.9f), B(0.9f)});
    Step({A(0.9f)});
    Step({E(0.9f)});
    ASSERT_EQ(tracker.idCounter, 3);
    EXPECT_EQ(tracker.Reset(), 0);
    EXPECT_EQ(tracker.FrameId(), 0);
    EXPECT_EQ(tracker.idCounter, 0);
    EXPECT_TRUE(tracker.TrackedStracks().empty());
    EXPECT_TRUE(tracker.LostStracks().empty());
    EXPECT_TRUE(tracker.RemovedTrackIds().empty());
    // Reset keeps the solver, so the tracker can go on without another Init.
    EXPECT_NE(tracker.Solver(), nullptr);

    // The next call is frame 1 again: its new tracks are confirmed at once.
    const auto out = Step({E(0.9f)});
    EXPECT_EQ(tracker.FrameId(), 1);
    EXPECT_EQ(IdsOf(out), (std::vector<int32_t>{1}));
}

TEST_F(Tracker, DeinitKeepsCountersSoIdsContinueAfterInit) {
    Step({A(0.9f), B(0.9f)});
    EXPECT_EQ(tracker.Deinit(), 0);
    EXPECT_TRUE(tracker.TrackedStracks().empty());
    EXPECT_EQ(tracker.idCounter, 2);
    // Unlike Reset, Deinit leaves the frame count at 1. The call after Init is therefore frame 2,
    // where a new track stays unconfirmed and draws id 3.
    EXPECT_EQ(tracker.FrameId(), 1);
    ASSERT_EQ(tracker.Init(), 0);
    EXPECT_TRUE(Step({A(0.9f)}).empty());  // frame 2: started, not confirmed
    EXPECT_EQ(TrackedIds(), (std::vector<int32_t>{3}));
}

// ---- starting, continuing and confirming

TEST_F(Tracker, FirstCallStartsConfirmedTracksFromConfidentDetectionsOnly) {
    // B's 0.3 is too low to start a track and uses up no id, so E gets 2 and not 3.
    const auto out = Step({A(0.9f), B(0.3f), E(0.5f)});
    ASSERT_EQ(IdsOf(out), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(out[0].outDet, (Box4i{100, 100, 150, 200}));
    EXPECT_EQ(out[1].outDet, (Box4i{700, 300, 750, 400}));
    EXPECT_EQ(out[0].score, 0.9f);
    EXPECT_EQ(out[1].score, 0.5f);
    EXPECT_TRUE(out[0].is_activated);
    EXPECT_EQ(tracker.idCounter, 2);
    EXPECT_EQ(TrackedIds(), (std::vector<int32_t>{1, 2}));
}

TEST_F(Tracker, NullIdSourceDrawsFromTheTrackersOwnCounter) {
    const auto out = tracker.Update({A(0.9f)}, 0, nullptr);
    EXPECT_EQ(IdsOf(out), (std::vector<int32_t>{1}));
    EXPECT_EQ(tracker.idCounter, 1);
}

TEST_F(Tracker, ScoreBelowStartThresholdContinuesAndRefindsButNeverStarts) {
    Step({A(0.9f)});
    // 0.42 lies between the matching threshold of 0.4 and the starting threshold of 0.45.
    auto out = Step({A(0.42f), B(0.42f)});  // B matches nothing and may not start
    ASSERT_EQ(IdsOf(out), (std::vector<int32_t>{1}));
    EXPECT_EQ(out[0].score, 0.42f);
    EXPECT_EQ(tracker.idCounter, 1);
    EXPECT_EQ(TrackedIds(), (std::vector<int32_t>{1}));

    Idle(1);
    EXPECT_EQ(LostIds(), (std::vector<int32_t>{1}));
    // The first association also searches the lost pool, so a score of 0.42 is enough to bring
    // track 1 back under its old id.
    out = Step({A(0.42f)});
    EXPECT_EQ(IdsOf(out), (std::vector<int32_t>{1}));
    EXPECT_TRUE(tracker.LostStracks().empty());

    // It also confirms a track started in the call before.
    Step({A(0.9f), E(0.9f)});
    EXPECT_EQ(TrackedIds(), (std::vector<int32_t>{1, 2}));
    out = Step({A(0.9f), E(0.42f)});
    EXPECT_EQ(IdsOf(out), (std::vector<int32_t>{1, 2}));
}

// A case can confirm without starting, as the two limits differ: 0.4499999 is below 0.45 but above
// 0.4.
struct ThresholdCase {
    float conf;
    bool starts;    // in the first call
    bool confirms;  // a track started in the call before (final association: high scores only)
};

class Thresholds : public Tracker, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(Thresholds, AreInclusive) {
    const ThresholdCase& c = GetParam();
    EXPECT_EQ(Step({A(c.conf)}).size(), c.starts ? 1u : 0u);
    // Going back to frame 0 and spending frame 1 on an empty call makes A start unconfirmed in
    // frame 2. Without the empty call it would be confirmed at once, and the next result would not
    // show whether the final association took the score.
    tracker.Reset();
    Idle(1);
    Step({A(0.9f)});
    EXPECT_EQ(Step({A(c.conf)}).size(), c.confirms ? 1u : 0u);
}

// The pairs sit on each limit and just below it. NaN compares false with everything, so it must
// end up on the refusing side of both limits.
INSTANTIATE_TEST_SUITE_P(Scores, Thresholds,
                         ::testing::Values(ThresholdCase{0.45f, true, true}, ThresholdCase{0.4499999f, false, true},
                                           ThresholdCase{0.4f, false, true}, ThresholdCase{0.3999999f, false, false},
                                           ThresholdCase{std::nanf(""), false, false}));

struct LowScoreCase {
    const char* name;
    std::vector<std::vector<MotObject>> before;  // calls before the low-score one
    std::vector<int32_t> output;                 // of the low-score call
    std::vector<int32_t> tracked;
    std::vector<int32_t> lost;
};

class LowScore : public Tracker, public ::testing::WithParamInterface<LowScoreCase> {};

TEST_P(LowScore, OnlyContinuesATrackedConfirmedTrack) {
    const LowScoreCase& c = GetParam();
    for (const auto& objects : c.before) Step(objects);
    // 0.2 is below 0.4, so this detection takes part in the second association alone, which is
    // open to confirmed tracks that are not lost.
    const auto out = Step({A(0.2f)});
    EXPECT_EQ(IdsOf(out), c.output);
    EXPECT_EQ(TrackedIds(), c.tracked);
    EXPECT_EQ(LostIds(), c.lost);
    EXPECT_EQ(tracker.idCounter, 1);  // never starts one either
    if (!out.empty()) {
        EXPECT_EQ(out[0].score, 0.2f);
    }
}

// In the second case the empty call has already moved track 1 to the lost pool. In the third it
// uses up frame 1, so the track is unconfirmed and is removed without passing through the lost
// pool.
INSTANTIATE_TEST_SUITE_P(Situations, LowScore,
                         ::testing::Values(LowScoreCase{"ContinuesConfirmed", {{A(0.9f)}}, {1}, {1}, {}},
                                           LowScoreCase{"DoesNotRefindLost", {{A(0.9f)}, {}}, {}, {}, {1}},
                                           LowScoreCase{"DoesNotConfirmUnconfirmed", {{}, {A(0.9f)}}, {}, {}, {}}),
                         [](const ::testing::TestParamInfo<LowScoreCase>& p) { return std::string(p.param.name); });

TEST_F(Tracker, TrackStartedLaterIsConfirmedByAMatchInTheNextCall) {
    Idle(1);
    EXPECT_TRUE(Step({A(0.9f)}).empty());
    ASSERT_EQ(tracker.TrackedStracks().size(), 1u);
    // An unconfirmed track already sits in the tracked pool with state Tracked. The is_activated
    // flag alone keeps it out of the result.
    EXPECT_FALSE(tracker.TrackedStracks()[0].is_activated);
    EXPECT_EQ(tracker.TrackedStracks()[0].state, Tracked);
    const auto out = Step({A(0.9f)});
    EXPECT_EQ(IdsOf(out), (std::vector<int32_t>{1}));
    EXPECT_TRUE(out[0].is_activated);
}

TEST_F(Tracker, UnconfirmedTrackWithoutMatchIsRemovedAndItsIdNeverReused) {
    Idle(1);
    Step({A(0.9f)});
    EXPECT_TRUE(Step({B(0.9f)}).empty());  // A's track is removed, B starts id 2
    EXPECT_EQ(TrackedIds(), (std::vector<int32_t>{2}));
    EXPECT_TRUE(tracker.LostStracks().empty());
    // B's unconfirmed track 2 goes the same way, and A comes back as 3 although ids 1 and 2 are no
    // longer in use.
    Step({A(0.9f)});
    EXPECT_EQ(TrackedIds(), (std::vector<int32_t>{3}));
    EXPECT_TRUE(tracker.RemovedTrackIds().empty());  // nothing given up can return
}

TEST_F(Tracker, ResultKeepsOldTracksThenNewThenRefound) {
    Step({A(0.9f), B(0.9f)});
    Step({A(0.9f)});  // B's track 2 is lost
    const auto out = Step({A(0.9f), B(0.9f), E(0.9f)});
    // The pool keeps track 1, appends the newly started 3 and puts the re-found 2 last, so its
    // order is not the order of ids.
    EXPECT_EQ(TrackedIds(), (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(IdsOf(out), (std::vector<int32_t>{1, 2}));  // 3 is not confirmed yet
}

TEST_F(Tracker, LostTwinOfATrackedTrackIsDroppedAsDuplicate) {
    // Identical boxes may coexist while both are tracked. Duplicates are looked for between the
    // tracked and the lost pool.
    ASSERT_EQ(IdsOf(Step({A(0.9f), A(0.8f)})), (std::vector<int32_t>{1, 2}));
    // One detection: track 1 takes it, twin 2 is lost, younger and identical.
    EXPECT_EQ(IdsOf(Step({A(0.9f)})), (std::vector<int32_t>{1}));
    EXPECT_EQ(TrackedIds(), (std::vector<int32_t>{1}));
    EXPECT_TRUE(tracker.LostStracks().empty());
    // Age is the last matched frame minus the first: 2 - 1 = 1 for track 1 and 1 - 1 = 0 for its
    // twin. The twin leaves as a duplicate, which does not record its id as removed.
    EXPECT_TRUE(tracker.RemovedTrackIds().empty());
}

TEST_F(Tracker, TrackedTwinYoungerThanItsLostTwinIsDropped) {
    for (int i = 0; i < 5; ++i) Step({A(0.9f)});  // track 1, age 4
    Idle(2);
    Step({A(0.9f), A(0.9f)});  // call 8: 1 is re-found, twin 2 starts
    Step({A(0.9f), A(0.9f)});  // call 9: both matched, 2 confirmed
    // In call 8 the new track was placed ahead of the re-found one, and the matches of call 9 keep
    // that order. The tie in the next call depends on it.
    EXPECT_EQ(TrackedIds(), (std::vector<int32_t>{2, 1}));
    // Call 10: one detection; the tie goes to the first pool track, 2, and 1
    // is lost. 2 (age 2) is no older than 1 (age 8), so 2 is the one dropped.
    EXPECT_TRUE(Step({A(0.9f)}).empty());
    // Track 2 took the only detection and was then dropped, so this call reports nothing although
    // something was detected.
    EXPECT_TRUE(tracker.TrackedStracks().empty());
    EXPECT_EQ(LostIds(), (std::vector<int32_t>{1}));
}

// ---- overlap gate

TEST_F(Tracker, SinglePixelOverlapMatchesAndNoOverlapNever) {
    // Corners are inclusive, so each box is 11 by 11 pixels. Sharing pixel (110, 110) gives an
    // overlap of 1 / (121 + 121 - 1) = 1 / 241, a cost just under 1, and that still matches.
    Step({Detection(0, {100, 100, 110, 110}, 0.9f)});
    auto out = Step({Detection(0, {110, 110, 120, 120}, 0.9f)});
    ASSERT_EQ(IdsOf(out), (std::vector<int32_t>{1}));
    EXPECT_EQ(out[0].outDet, (Box4i{110, 110, 120, 120}));

    tracker.Reset();
    Step({Detection(0, {100, 100, 110, 110}, 0.9f)});
    // Starting at x = 111, one pixel past the old right edge, leaves no shared pixel. The cost is
    // exactly 1 and is refused, so a new track starts and the old one is lost.
    out = Step({Detection(0, {111, 100, 121, 110}, 0.9f)});
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(TrackedIds(), (std::vector<int32_t>{2}));
    EXPECT_EQ(LostIds(), (std::vector<int32_t>{1}));
}

// ---- expiry and re-finding

TEST_F(Tracker, LostTrackIsGivenUpAfterMaxLostFramesAndLeavesTheNextCall) {
    Step({A(0.9f)});  // call u = 1
    Idle(14);         // u + 14
    ASSERT_NE(FindLost(1), nullptr);
    Idle(1);  // u + 15
    ASSERT_NE(FindLost(1), nullptr);
    // In call 16 the track has gone 16 - 1 = 15 frames without a match. The limit itself is still
    // allowed.
    EXPECT_EQ(FindLost(1)->state, TrackState::Lost);
    Idle(1);  // u + 16: given up but still in the lost pool
    ASSERT_NE(FindLost(1), nullptr);
    // Call 17 makes it 16 frames, which is over the limit. The state changes now, but the record
    // stays for one more call and its id is listed for that time.
    EXPECT_EQ(FindLost(1)->state, TrackState::Removed);
    EXPECT_EQ(tracker.RemovedTrackIds(), (std::vector<int32_t>{1}));
    Idle(1);  // u + 17
    EXPECT_EQ(FindLost(1), nullptr);
    EXPECT_TRUE(tracker.RemovedTrackIds().empty());
}

class Refind : public Tracker, public ::testing::WithParamInterface<int> {};

TEST_P(Refind, AMatchUpToTheCallAfterGivingUpKeepsTheOldId) {
    const int offset = GetParam();
    Step({A(0.9f)});  // call u = 1
    // Offset 17 means 16 empty calls, frames 2 to 17, with the match in frame 18.
    Idle(offset - 1);
    const auto out = Step({A(0.9f)});  // call u + offset
    // At offset 17 the track was marked Removed in the call before but is still in the lost pool
    // when matching begins. At offset 18 that pool is already empty, so the detection starts track
    // 2, unconfirmed and not reported.
    if (offset <= 17) {
        EXPECT_EQ(IdsOf(out), (std::vector<int32_t>{1}));
        EXPECT_EQ(TrackedIds(), (std::vector<int32_t>{1}));
    } else {
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(TrackedIds(), (std::vector<int32_t>{2}));
    }
    EXPECT_TRUE(tracker.LostStracks().empty());
}

INSTANTIATE_TEST_SUITE_P(Offsets, Refind, ::testing::Values(2, 15, 16, 17, 18));

// Offsets 16 and 17 lie on either side of the moment a track is given up, 16 calls after its last
// match.
struct LostAgainCase {
    int refindOffset;  // call after u of the re-finding match
    bool keptAsLost;   // after it is lost again
};

class LostAgain : public Tracker, public ::testing::WithParamInterface<LostAgainCase> {};

TEST_P(LostAgain, ATrackOnceGivenUpIsDroppedWhenLostAgain) {
    const LostAgainCase& c = GetParam();
    Step({A(0.9f)});
    Idle(c.refindOffset - 1);
    ASSERT_EQ(IdsOf(Step({A(0.9f)})), (std::vector<int32_t>{1}));
    // Loses the track a second time. With offset 17 its id was recorded as removed before it was
    // re-found, and that record now keeps it out of the lost pool. With offset 16 the match came
    // first, so nothing was recorded.
    Idle(1);
    EXPECT_TRUE(tracker.TrackedStracks().empty());
    EXPECT_EQ(LostIds(), (c.keptAsLost ? std::vector<int32_t>{1} : std::vector<int32_t>{}));
    // Either way it cannot be re-found under its id any more once dropped.
    const auto out = Step({A(0.9f)});
    // In the dropped case the detection starts a new track, which is unconfirmed and therefore
    // missing from the result.
    EXPECT_EQ(IdsOf(out), (c.keptAsLost ? std::vector<int32_t>{1} : std::vector<int32_t>{}));
}

INSTANTIATE_TEST_SUITE_P(Offsets, LostAgain,
                         ::testing::Values(LostAgainCase{5, true}, LostAgainCase{16, true}, LostAgainCase{17, false}));

// ---- attributes

TEST_F(Tracker, TracksCarryTheAttributesOfTheirLastDetection) {
    // Nearly every field depends on label or fill, so a block left over from another detection
    // would differ from the expected one.
    auto make = [](int32_t label, uint8_t fill) {
        MotObject o = A(0.9f);
        o.label = label;
        o.id = 70 + label;
        o.mass = {1 + label, 2, 0.25f};
        o.headcenter = {3, 4 + label, 0.5f};
        std::memset(o.humanKypts, fill, sizeof o.humanKypts);
        o.velocity = {1.5f, -2.5f, 3.0f, 0.125f};
        std::memset(o.reserved0, fill + 1, sizeof o.reserved0);
        o.userFlag = fill;
        o.userData = 1234;
        return o;
    };
    auto expectInfo = [](const STrack& t, const MotObject& o, bool human) {
        // Starting from zeros makes the comparison cover the whole block: any byte not copied
        // below has to be zero in the track too. This includes the key points when human is false,
        // even though the detection carries some.
        uint8_t expected[kObjInfoSize] = {};
        std::memcpy(expected + kObjInfoLabel, &o.label, 4);
        std::memcpy(expected + kObjInfoId, &o.id, 4);
        std::memcpy(expected + kObjInfoMass, &o.mass, 12);
        std::memcpy(expected + kObjInfoHeadcenter, &o.headcenter, 12);
        if (human) std::memcpy(expected + kObjInfoHumanKypts, o.humanKypts, 168);
        expected[kObjInfoUserFlag] = o.userFlag;
        std::memcpy(expected + kObjInfoVelocity, &o.velocity, 16);
        std::memcpy(expected + kObjInfoReserved, o.reserved0, 16);
        EXPECT_EQ(std::memcmp(t.objInfo, expected, kObjInfoSize), 0);
    };
    const MotObject first = make(1, 0x11);
    auto out = Step({first}, 1);
    ASSERT_EQ(out.size(), 1u);
    expectInfo(out[0], first, true);

    MotObject second = make(2, 0x22);
    // The box is only slightly wider, so the same track continues. Its reported box must then be
    // the detection's own, with 152 as the right edge.
    second.xmax = 152;
    second.conf = 0.7f;
    // Without the human flag the key points stored by the first call have to be cleared, not
    // merely left alone.
    out = Step({second}, 0);
    ASSERT_EQ(out.size(), 1u);
    expectInfo(out[0], second, false);
    EXPECT_EQ(out[0].outDet, (Box4i{100, 100, 152, 200}));
    EXPECT_EQ(out[0].score, 0.7f);
}

// Every way a detection reaches a track (started, first, second and final
// association) gives the track that detection's attribute block, while the
// candidate records are reused from frame to frame for other detections.
TEST_F(Tracker, EachAssociationTakesTheBlockOfItsOwnDetection) {
    // Gives each detection its own byte pattern, so a block taken from the wrong detection can be
    // told apart.
    auto with = [](MotObject o, uint8_t fill) {
        o.label = fill;
        o.id = 1000 + fill;
        o.mass = {fill, fill + 1, 0.25f};
        o.headcenter = {fill + 2, fill + 3, 0.5f};
        std::memset(o.humanKypts, fill, sizeof o.humanKypts);
        o.velocity = {fill * 0.5f, -1.0f, 2.0f, 0.125f};
        std::memset(o.reserved0, fill + 4, sizeof o.reserved0);
        o.userFlag = static_cast<uint8_t>(fill + 5);
        return o;
    };
    // Taking the array by reference keeps its size in the type. With a plain pointer, sizeof would
    // yield the pointer's size and most of the block would stay uncleared.
    auto blockOf = [](const MotObject& o, bool human, uint8_t(&block)[kObjInfoSize]) {
        std::memset(block, 0, sizeof block);
        std::memcpy(block + kObjInfoLabel, &o.label, 4);
        std::memcpy(block + kObjInfoId, &o.id, 4);
        std::memcpy(block + kObjInfoMass, &o.mass, 12);
        std::memcpy(block + kObjInfoHeadcenter, &o.headcenter, 12);
        if (human) std::memcpy(block + kObjInfoHumanKypts, o.humanKypts, 168);
        block[kObjInfoUserFlag] = o.userFlag;
        std::memcpy(block + kObjInfoVelocity, &o.velocity, 16);
        std::memcpy(block + kObjInfoReserved, o.reserved0, 16);
    };
    auto expectBlock = [&](const char* step, const MotObject& o, bool human) {
        SCOPED_TRACE(step);
        const STrack* found = nullptr;
        for (const STrack& t : tracker.TrackedStracks()) {
            // The track is identified by its box, which works because the detections of one call
            // have different boxes and a matched track reports its detection's box.
            if (t.outDet == Box4i{o.xmin, o.ymin, o.xmax, o.ymax}) found = &t;
        }
        ASSERT_NE(found, nullptr);
        uint8_t expected[kObjInfoSize];
        blockOf(o, human, expected);
        EXPECT_EQ(std::memcmp(found->objInfo, expected, kObjInfoSize), 0);
    };
    // The pass without key points comes second, so bytes remaining from the first pass would show
    // up in its blocks. The Reset makes a1 and b1 confirmed at once in both passes.
    for (int32_t isHuman : {1, 0}) {
        SCOPED_TRACE(isHuman);
        ASSERT_EQ(tracker.Reset(), 0);
        const bool human = isHuman != 0;
        const MotObject a1 = with(A(0.9f), 0x11);
        const MotObject b1 = with(B(0.9f), 0x12);
        Step({a1, b1}, isHuman);
        expectBlock("started", a1, human);
        expectBlock("started", b1, human);

        const MotObject e2 = with(E(0.9f), 0x23);
        const MotObject a2 = with(A(0.9f), 0x21);
        const MotObject b2 = with(B(0.3f), 0x22);
        // E is put in front, so A and B have other positions in the list than in the call before.
        // B's 0.3 sends it to the second association, and E has no track yet and starts one.
        Step({e2, a2, b2}, isHuman);
        expectBlock("first association", a2, human);
        expectBlock("second association", b2, human);
        expectBlock("started unconfirmed", e2, human);

        const MotObject b3 = with(B(0.9f), 0x32);
        const MotObject a3 = with(A(0.9f), 0x31);
        const MotObject e3 = with(E(0.9f), 0x33);
        // The order changes again. E's track is still unconfirmed, so it is matched in the final
        // association, after A and B have been handled in the first.
        Step({b3, a3, e3}, isHuman);
        expectBlock("first association", a3, human);
        expectBlock("first association", b3, human);
        expectBlock("final association", e3, human);
    }
}

TEST_F(Tracker, QuietWhileDebugLoggingIsOff) {
    // Capturing starts after the fixture's Init, so the three calls are what is judged. They cover
    // starting, matching, losing and removing a track.
    StderrCapture capture;
    Step({A(0.9f), B(0.3f)});
    Step({A(0.9f), B(0.3f), E(0.9f)});
    Step({});
    EXPECT_EQ(capture.Stop(), "");
}

// ---- invariants over a long random scene

// Objects that wander, vanish for up to 20 calls and come back, with mixed
// confidences, plus clutter. Checks after every call what must always hold.
TEST_F(Tracker, InvariantsHoldOverARandomScene) {
    std::mt19937 rng(20240611u);
    // Both ends are included: uniform(0, 4) takes the remainder by 5. The generator's sequence is
    // fixed by the standard, while the standard distributions may differ between libraries, so the
    // range is reduced by hand.
    auto uniform = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    // 0.2 can only continue a track, 0.42 can match but not start one, and the others can do both.
    // 0.9 is listed twice to be drawn twice as often.
    const float confs[] = {0.2f, 0.42f, 0.5f, 0.9f, 0.9f};
    struct Obj {
        int x, y, hiddenFor;
    };
    std::vector<Obj> objs;
    // Two rows of four boxes, 60 wide and 150 apart, so the objects start without touching.
    for (int i = 0; i < 8; ++i) objs.push_back({100 + 150 * (i % 4), 100 + 250 * (i / 4), 0});

    std::set<int32_t> everSeen;
    std::set<int32_t> goneForGood;  // left both pools
    std::set<int32_t> givenUp;      // seen in the lost pool as Removed
    int32_t maxId = 0;
    int expiredAndRefound = 0;
    for (int call = 1; call <= 3000; ++call) {
        std::vector<MotObject> dets;
        for (Obj& o : objs) {
            // Hidden objects keep moving, so they come back at a slightly different place.
            o.x += uniform(-3, 3);
            o.y += uniform(-3, 3);
            if (o.hiddenFor > 0) {
                --o.hiddenFor;
                continue;
            }
            // The object is still detected in this call and disappears from the next one on. A gap
            // of 16 calls brings it back in the one call where a given-up track can still be
            // matched; longer gaps come too late.
            if (uniform(0, 40) == 0) o.hiddenFor = uniform(1, 20);
            dets.push_back(Detection(0, {o.x, o.y, o.x + 60, o.y + 120}, confs[uniform(0, 4)]));
        }
        if (uniform(0, 3) == 0) {
            const int x = uniform(0, 1200);
            const int y = uniform(0, 700);
            // Drawn one by one so the order of the draws is fixed.
            const float conf = confs[uniform(0, 4)];
            const int h = uniform(5, 80);
            const int w = uniform(5, 80);
            dets.push_back(Detection(0, {x, y, x + w, y + h}, conf));
        }
        std::shuffle(dets.begin(), dets.end(), rng);
        // Copied before the call because the loop over the lost pool adds to givenUp. A track
        // given up in this very call may be in that pool once, and the copy keeps the check below
        // from rejecting it.
        const std::set<int32_t> givenUpBefore = givenUp;
        const auto out = Step(dets);

        const auto& tracked = tracker.TrackedStracks();
        const auto& lost = tracker.LostStracks();
        std::set<int32_t> trackedIds;
        for (const STrack& t : tracked) {
            ASSERT_EQ(t.state, Tracked) << "call " << call;
            ASSERT_TRUE(trackedIds.insert(t.trackId).second) << "duplicate tracked id, call " << call;
        }
        for (size_t i = 0; i < lost.size(); ++i) {
            const STrack& t = lost[i];
            // Strictly ascending ids also rule out duplicates in the lost pool.
            if (i > 0) {
                ASSERT_LT(lost[i - 1].trackId, t.trackId) << "call " << call;
            }
            ASSERT_EQ(trackedIds.count(t.trackId), 0u) << "id in both pools, call " << call;
            ASSERT_EQ(givenUpBefore.count(t.trackId), 0u) << "given-up id back in the lost pool, call " << call;
            // Calls since the last match: at 15 the track has to be Lost still, from 16 on it has
            // to be Removed.
            const int32_t age = tracker.FrameId() - t.EndFrame();
            if (t.state == Lost) {
                ASSERT_LE(age, 15) << "call " << call;
            } else {
                ASSERT_EQ(t.state, Removed) << "call " << call;
                ASSERT_GT(age, 15) << "call " << call;
                givenUp.insert(t.trackId);
            }
        }
        // A reported track was matched or started by a detection of this call, so there cannot be
        // more of them than detections.
        ASSERT_LE(out.size(), dets.size()) << "call " << call;
        for (const STrack& t : out) {
            ASSERT_TRUE(t.is_activated);
            ASSERT_EQ(trackedIds.count(t.trackId), 1u);
        }
        std::set<int32_t> present(trackedIds);
        for (const STrack& t : lost) present.insert(t.trackId);
        for (int32_t id : present) {
            ASSERT_EQ(goneForGood.count(id), 0u) << "id " << id << " reused, call " << call;
            // A new id must be higher than all earlier ones. Several may appear in one call; the
            // set yields them in ascending order, so raising maxId along the way does not reject
            // the later ones.
            if (everSeen.insert(id).second) {
                ASSERT_GT(id, maxId) << "call " << call;
                maxId = id;
            }
            // Counts every call in which a once given-up id is tracked, not every re-finding. The
            // check at the end needs only one.
            if (givenUpBefore.count(id) != 0 && trackedIds.count(id) != 0) ++expiredAndRefound;
        }
        // Done after the reuse check, so an id that disappears now is caught if it returns in a
        // later call.
        for (int32_t id : everSeen) {
            if (present.count(id) == 0) goneForGood.insert(id);
        }
        const auto& removedIds = tracker.RemovedTrackIds();
        ASSERT_TRUE(std::is_sorted(removedIds.begin(), removedIds.end()));
        // A removed id may be listed only while its track is still in one of the pools, which
        // keeps the list from growing with the number of tracks given up.
        for (int32_t id : removedIds) ASSERT_EQ(present.count(id), 1u) << "call " << call;
    }
    // The scene must exercise expiry and re-finding, or the checks above prove little.
    EXPECT_GT(givenUp.size(), 10u);
    EXPECT_GT(expiredAndRefound, 0);
    EXPECT_GT(maxId, 40);
}

}  // namespace
}  // namespace zwtest
