/*
 * Exercises one track record through its life: built from a detection, activated, predicted,
 * corrected, lost, revived, moved, copied and reused. Helpers make detections with known bytes and
 * compare whole records, so a test can set a record beside a fresh or untouched one. The Kalman
 * state starts empty and is filled by Activate, so the tests that correct a box activate and
 * predict first. Track ids come from a counter that the caller owns and passes in, which is why
 * several records in a test share one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "estimation/KalmanFilter.h"
#include "estimation/STrack.h"

namespace zwtest {
namespace {

using ZWCF::Box4f;
using ZWCF::Box4i;
using ZWCF::KalmanFilter;
using ZWCF::STrack;

// A detection as the frame update wraps it: integer box to tlwh in float.
STrack Detection(const Box4i& box, float score, uint8_t fill) {
    uint8_t info[ZWCF::kObjInfoSize];
    // The cast wraps modulo 256, so neighbouring bytes differ and a shifted or partly copied block
    // shows up. Another fill value gives a block that differs from this one at its first byte.
    for (size_t k = 0; k < sizeof info; ++k) info[k] = static_cast<uint8_t>(fill + k);
    const float x = static_cast<float>(box[0]);
    const float y = static_cast<float>(box[1]);
    // The box holds two corners, so width and height are differences: {10, 20, 40, 80} becomes
    // {10, 20, 30, 60}.
    const Box4f tlwh = {x, y, static_cast<float>(box[2]) - x, static_cast<float>(box[3]) - y};
    return STrack(tlwh, info, box, score);
}

// Same shape and the same bits in every element.
bool SameMatrix(const ZWCF::CMatrix& a, const ZWCF::CMatrix& b) {
    // Null state is compared along with the shape, so the return below may test only a: past this
    // line both are null or neither is, and null matrices never reach memcmp.
    if (a.GetRow() != b.GetRow() || a.GetCol() != b.GetCol() || a.null() != b.null()) return false;
    return a.null() ||
           std::memcmp(a.Data(), b.Data(), sizeof(float) * static_cast<size_t>(a.GetRow() * a.GetCol())) == 0;
}

// One row of four values, the measurement shape handed to the filter's Initiate below.
ZWCF::CMatrix MatrixOf(const Box4f& values) {
    ZWCF::CMatrix m(1, 4, 0.0f);
    for (int k = 0; k < 4; ++k) m.at(0, k) = values[static_cast<size_t>(k)];
    return m;
}

// GoogleTest builds a new fixture for each test, so ids starts at 0 every time and the first
// record activated gets id 1.
class TrackTest : public ::testing::Test {
protected:
    KalmanFilter filter;
    int32_t ids = 0;
};

TEST(TrackBoxes, TlwhToXyah) {
    // Centre x is 10 + 30 / 2 = 25, centre y is 20 + 60 / 2 = 50, and the aspect is 30 / 60 = 0.5.
    // These values are exact in float, so plain equality works.
    const Box4f xyah = STrack::TlwhToXyah({10, 20, 30, 60});
    EXPECT_EQ(xyah, (Box4f{25, 50, 0.5f, 60}));
}

TEST(TrackBoxes, ConstructionWrapsTheDetection) {
    const STrack det = Detection({10, 20, 40, 80}, 0.75f, 3);
    EXPECT_EQ(det.rawTlwh, (Box4f{10, 20, 30, 60}));
    EXPECT_EQ(det.tlwh, (Box4f{10, 20, 30, 60}));
    EXPECT_EQ(det.tlbr, (Box4f{10, 20, 40, 80}));
    EXPECT_EQ(det.ToXyah(), (Box4f{25, 50, 0.5f, 60}));
    EXPECT_EQ(det.outDet, (Box4i{10, 20, 40, 80}));
    EXPECT_EQ(det.state, ZWCF::New);
    EXPECT_FALSE(det.is_activated);
    EXPECT_EQ(det.trackId, 0);
    EXPECT_EQ(det.score, 0.75f);
    EXPECT_EQ(det.lastFrame, 0);
    EXPECT_EQ(det.startFrame, 0);
    // A detection holds no filter state until it is activated, and both matrices read as null
    // rather than as zeros.
    EXPECT_TRUE(det.kalmanState.Empty());
    EXPECT_TRUE(det.kalmanState.MeanMatrix().null());
    EXPECT_TRUE(det.kalmanState.CovarianceMatrix().null());
    // ASSERT stops at the first wrong byte instead of reporting each one in the block.
    for (size_t k = 0; k < ZWCF::kObjInfoSize; ++k) ASSERT_EQ(det.objInfo[k], static_cast<uint8_t>(3 + k));
}

// The attribute block as the tracker's documented layout gives it.
void ExpectedBlock(const MotObject& o, bool withKypts, uint8_t (&block)[ZWCF::kObjInfoSize]) {
    // Zeroing first makes the expectation cover the whole block: bytes that no field below writes
    // must be 0, and so must the keypoints when withKypts is false.
    std::memset(block, 0, sizeof block);
    std::memcpy(block + ZWCF::kObjInfoLabel, &o.label, 4);
    std::memcpy(block + ZWCF::kObjInfoId, &o.id, 4);
    std::memcpy(block + ZWCF::kObjInfoMass, &o.mass, 12);
    std::memcpy(block + ZWCF::kObjInfoHeadcenter, &o.headcenter, 12);
    if (withKypts) std::memcpy(block + ZWCF::kObjInfoHumanKypts, o.humanKypts, MOT_HUMAN_KYPTS_SIZE);
    block[ZWCF::kObjInfoUserFlag] = o.userFlag;
    std::memcpy(block + ZWCF::kObjInfoVelocity, &o.velocity, 16);
    std::memcpy(block + ZWCF::kObjInfoReserved, o.reserved0, 16);
}

// A detection whose every byte is set (byte k = step * k + first), with a
// usable box and score.
MotObject FilledDetection(unsigned step, unsigned first, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax,
                          float conf) {
    MotObject o;
    unsigned char* raw = reinterpret_cast<unsigned char*>(&o);
    // The raw fill has to come before the named fields, or it would overwrite the box and score.
    // With step 7 and first 1 the bytes run 1, 8, 15 and so on modulo 256; an odd step repeats
    // only after 256 bytes.
    for (size_t k = 0; k < sizeof o; ++k) raw[k] = static_cast<unsigned char>(step * k + first);
    o.xmin = xmin;
    o.ymin = ymin;
    o.xmax = xmax;
    o.ymax = ymax;
    o.conf = conf;
    return o;
}

TEST(TrackBoxes, ConstructionFromADetectionWritesEveryByteOfTheBlock) {
    const MotObject o = FilledDetection(7, 1, 10, 20, 41, 83, 0.625f);
    for (bool withKypts : {true, false}) {
        SCOPED_TRACE(withKypts);
        // Storage holding junk, as a record reused from an earlier frame would.
        alignas(STrack) unsigned char storage[sizeof(STrack)];
        // Any byte of the block that the constructor leaves unwritten keeps 0xCD and fails the
        // comparison with the expected block.
        std::memset(storage, 0xCD, sizeof storage);
        const STrack* det = new (storage) STrack(o, withKypts);
        uint8_t expected[ZWCF::kObjInfoSize];
        ExpectedBlock(o, withKypts, expected);
        EXPECT_EQ(std::memcmp(det->objInfo, expected, sizeof expected), 0);
        EXPECT_EQ(det->rawTlwh, (Box4f{10, 20, 31, 63}));
        EXPECT_EQ(det->tlwh, (Box4f{10, 20, 31, 63}));
        EXPECT_EQ(det->tlbr, (Box4f{10, 20, 41, 83}));
        EXPECT_EQ(det->outDet, (Box4i{10, 20, 41, 83}));
        EXPECT_EQ(det->score, 0.625f);
        EXPECT_EQ(det->state, ZWCF::New);
        EXPECT_FALSE(det->is_activated);
        EXPECT_EQ(det->trackId, 0);
        EXPECT_EQ(det->lastFrame, 0);
        EXPECT_EQ(det->startFrame, 0);
        EXPECT_TRUE(det->kalmanState.Empty());
        EXPECT_FALSE(det->kalmanState.InPattern());
        EXPECT_TRUE(det->kalmanState.MeanMatrix().null());
        EXPECT_TRUE(det->kalmanState.CovarianceMatrix().null());
        // Placement new does not own the storage, so the destructor is called by hand before the
        // array is filled again or goes out of scope.
        det->~STrack();
    }
}

TEST(TrackBoxes, RefreshFromMeanOutsideStateNew) {
    STrack t = Detection({0, 0, 1, 1}, 0.5f, 0);
    // The record is built with a 1 x 1 box at the origin, so the expected box can come only from
    // the mean: width 0.5 * 60 = 30, left 25 - 15 = 10, top 50 - 30 = 20, then right 40 and bottom
    // 80.
    t.state = ZWCF::Lost;
    ZWCF::CMatrix mean(1, 8, 0.0f);
    const float state[4] = {25, 50, 0.5f, 60};
    for (int k = 0; k < 4; ++k) mean.at(0, k) = state[k];
    ASSERT_TRUE(t.kalmanState.Set(mean, ZWCF::CMatrix(8, 8, 0.0f)));
    t.RefreshTlwh();
    t.RefreshTlbr();
    EXPECT_EQ(t.tlwh, (Box4f{10, 20, 30, 60}));
    EXPECT_EQ(t.tlbr, (Box4f{10, 20, 40, 80}));
}

TEST_F(TrackTest, ActivateStartsFromTheRawBox) {
    STrack a = Detection({10, 20, 40, 80}, 0.9f, 1);
    STrack b = Detection({100, 100, 150, 200}, 0.8f, 2);
    // The frame number matters: a record started in frame 1 counts as activated at once, while one
    // started in frame 2 is Tracked but not yet activated. Ids follow the order of the calls.
    a.Activate(filter, 1, ids);
    b.Activate(filter, 2, ids);

    EXPECT_EQ(a.trackId, 1);
    EXPECT_EQ(b.trackId, 2);
    EXPECT_EQ(ids, 2);
    EXPECT_TRUE(a.is_activated);
    EXPECT_FALSE(b.is_activated);
    EXPECT_EQ(a.state, ZWCF::Tracked);
    EXPECT_EQ(b.state, ZWCF::Tracked);
    EXPECT_EQ(b.lastFrame, 2);
    EXPECT_EQ(b.startFrame, 2);
    EXPECT_EQ(a.tlwh, a.rawTlwh);
    EXPECT_EQ(a.tlbr, (Box4f{10, 20, 40, 80}));
    // The state is the filter's initiation from the raw box, bit for bit,
    // held in the pattern.
    const std::pair<ZWCF::CMatrix, ZWCF::CMatrix> expected = filter.Initiate(MatrixOf({25, 50, 0.5f, 60}));
    EXPECT_TRUE(a.kalmanState.InPattern());
    EXPECT_TRUE(SameMatrix(a.kalmanState.MeanMatrix(), expected.first));
    EXPECT_TRUE(SameMatrix(a.kalmanState.CovarianceMatrix(), expected.second));
    // Reading the mean element by element must agree with the matrix form checked above.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(a.kalmanState.Mean(k), expected.first.get(0, k));
    // Attributes stay as constructed.
    EXPECT_EQ(a.score, 0.9f);
    EXPECT_EQ(a.outDet, (Box4i{10, 20, 40, 80}));
    EXPECT_EQ(a.objInfo[0], 1);
}

// Every member a reader can see, compared by value and bits.
void ExpectSameRecord(const STrack& a, const STrack& b) {
    EXPECT_EQ(a.is_activated, b.is_activated);
    EXPECT_EQ(a.trackId, b.trackId);
    EXPECT_EQ(a.state, b.state);
    // The block and the float members are compared by their bytes, so -0 differs from +0 and a NaN
    // equals itself, unlike with ==.
    EXPECT_EQ(std::memcmp(a.objInfo, b.objInfo, ZWCF::kObjInfoSize), 0);
    EXPECT_EQ(std::memcmp(a.rawTlwh.data(), b.rawTlwh.data(), sizeof a.rawTlwh), 0);
    EXPECT_EQ(std::memcmp(a.tlwh.data(), b.tlwh.data(), sizeof a.tlwh), 0);
    EXPECT_EQ(std::memcmp(a.tlbr.data(), b.tlbr.data(), sizeof a.tlbr), 0);
    EXPECT_EQ(a.outDet, b.outDet);
    EXPECT_EQ(a.lastFrame, b.lastFrame);
    EXPECT_EQ(a.startFrame, b.startFrame);
    EXPECT_EQ(a.kalmanState.Empty(), b.kalmanState.Empty());
    EXPECT_EQ(a.kalmanState.InPattern(), b.kalmanState.InPattern());
    EXPECT_TRUE(SameMatrix(a.kalmanState.MeanMatrix(), b.kalmanState.MeanMatrix()));
    EXPECT_TRUE(SameMatrix(a.kalmanState.CovarianceMatrix(), b.kalmanState.CovarianceMatrix()));
    EXPECT_EQ(std::memcmp(&a.score, &b.score, sizeof a.score), 0);
}

TEST_F(TrackTest, AReusedRecordKeepsNothingOfWhatItWas) {
    const MotObject o = FilledDetection(5, 3, 12, 22, 52, 102, 0.55f);
    // The earlier detection differs in box, score and flag, so a value left over from it cannot
    // pass for one of o.
    MotObject earlier = o;
    earlier.xmin = 200;
    earlier.xmax = 260;
    earlier.conf = 0.95f;
    earlier.userFlag = 0x7E;
    struct Row {
        const char* name;
        void (*before)(STrack&, const KalmanFilter&, int32_t&);
    };
    // Each row leaves the record in a different condition before reuse. The lambdas capture
    // nothing, which lets them convert to the plain function pointer in Row.
    const Row rows[] = {
        {"candidate", [](STrack&, const KalmanFilter&, int32_t&) {}},
        {"activated", [](STrack& t, const KalmanFilter& f, int32_t& n) { t.Activate(f, 1, n); }},
        {"movedOut",
         [](STrack& t, const KalmanFilter& f, int32_t& n) {
             t.Activate(f, 1, n);
             // The new owner dies with this call, so the record goes into reuse in its moved-from
             // condition.
             STrack taken = std::move(t);
             (void)taken;
         }},
        {"updatedThenLost",
         [](STrack& t, const KalmanFilter& f, int32_t& n) {
             t.Activate(f, 1, n);
             STrack::PredictAll({&t}, f);
             // Update receives a temporary copy, so the detection it reads is not the record it is
             // changing. The box {1, 2, 3, 4} differs from the one in o, so a stale outDet would
             // show.
             t.Update(STrack(t), 2, {1, 2, 3, 4});
             t.MarkLost();
         }},
    };
    for (bool withKypts : {true, false}) {
        const STrack fresh(o, withKypts);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (withKypts ? " withKypts" : ""));
            // The record was built with the opposite keypoint setting, so reuse must clear old
            // keypoints in one pass and write missing ones in the other.
            STrack record(earlier, !withKypts);
            row.before(record, filter, ids);
            // The two calls share the work of the constructor: this one resets all but the
            // attribute block, the next fills the block. Together they must equal STrack(o,
            // withKypts).
            record.ReuseExceptObjInfo(o);
            record.TakeObjInfo(o, withKypts);
            ExpectSameRecord(record, fresh);
        }
    }
}

TEST_F(TrackTest, UpdateTakesOverTheMatchedDetection) {
    STrack track = Detection({10, 20, 40, 80}, 0.9f, 1);
    // Starting in frame 2 leaves is_activated false, so the check below proves that Update turns
    // it on.
    track.Activate(filter, 2, ids);
    // The correction in Update works on a predicted state, so the prediction comes first, as it
    // would between two frames.
    filter.Predict(track.kalmanState);
    const STrack det = Detection({14, 20, 44, 80}, 0.6f, 50);
    track.Update(det, 3, {14, 20, 44, 80});

    EXPECT_EQ(track.trackId, 1);
    EXPECT_EQ(track.startFrame, 2);
    EXPECT_EQ(track.lastFrame, 3);
    EXPECT_EQ(track.EndFrame(), 3);
    EXPECT_TRUE(track.is_activated);
    EXPECT_EQ(track.state, ZWCF::Tracked);
    EXPECT_EQ(track.score, 0.6f);
    EXPECT_EQ(track.outDet, (Box4i{14, 20, 44, 80}));
    EXPECT_EQ(std::memcmp(track.objInfo, det.objInfo, ZWCF::kObjInfoSize), 0);
    // The box now comes from the corrected mean, between old and new.
    EXPECT_GT(track.tlwh[0], 10.0f);
    EXPECT_LT(track.tlwh[0], 14.0f);
    EXPECT_EQ(track.tlbr[2], track.tlwh[0] + track.tlwh[2]);
}

TEST_F(TrackTest, ReactivateKeepsOrRenewsTheId) {
    for (bool newId : {false, true}) {
        ids = 0;
        STrack track = Detection({10, 20, 40, 80}, 0.9f, 1);
        track.Activate(filter, 2, ids);
        // The second record takes id 2. A renewed id must therefore be 3, the next value of the
        // shared counter, and not just the old id plus one.
        STrack other = Detection({0, 0, 5, 5}, 0.9f, 1);
        other.Activate(filter, 2, ids);
        track.MarkLost();
        EXPECT_EQ(track.state, ZWCF::Lost);
        filter.Predict(track.kalmanState);
        const STrack det = Detection({12, 20, 42, 80}, 0.55f, 9);
        track.Reactivate(det, 7, {12, 20, 42, 80}, ids, newId);

        EXPECT_EQ(track.trackId, newId ? 3 : 1);
        EXPECT_EQ(ids, newId ? 3 : 2);
        EXPECT_EQ(track.state, ZWCF::Tracked);
        EXPECT_TRUE(track.is_activated);
        EXPECT_EQ(track.lastFrame, 7);
        // Reactivation moves lastFrame to 7 but keeps the frame in which the track began, even
        // when the id is new.
        EXPECT_EQ(track.startFrame, 2);
        EXPECT_EQ(track.score, 0.55f);
        EXPECT_EQ(track.outDet, (Box4i{12, 20, 42, 80}));
        EXPECT_EQ(std::memcmp(track.objInfo, det.objInfo, ZWCF::kObjInfoSize), 0);
    }
}

TEST_F(TrackTest, PredictAllFreezesTheHeightOfUntrackedRecords) {
    STrack tracked = Detection({10, 20, 40, 80}, 0.9f, 1);
    tracked.Activate(filter, 1, ids);
    // Element 7 is the rate of change of the height in element 3. It is set before the copies are
    // made, so all three records start with a height of 60 and a rate of 2.
    tracked.kalmanState.SetMean(7, 2.0f);
    STrack lost = tracked;
    lost.MarkLost();
    STrack removed = tracked;
    removed.MarkRemoved();
    EXPECT_EQ(removed.state, ZWCF::Removed);
    const Box4f boxBefore = tracked.tlwh;

    // A null entry in the list must be skipped. The tracked record steps to 60 + 2 = 62, while for
    // the other two the rate is zeroed before the step, so their height stays 60.
    STrack::PredictAll({&tracked, nullptr, &lost, &removed}, filter);
    EXPECT_EQ(tracked.kalmanState.Mean(7), 2.0f);
    EXPECT_EQ(tracked.kalmanState.Mean(3), 62.0f);
    for (const STrack* t : {&lost, &removed}) {
        EXPECT_EQ(t->kalmanState.Mean(7), 0.0f);
        EXPECT_EQ(t->kalmanState.Mean(3), 60.0f);
    }
    EXPECT_EQ(tracked.tlwh, boxBefore);  // boxes are not refreshed by prediction
}

// A record that was never activated has no filter state: prediction leaves
// it as it is, in any state, rather than stepping matrices it does not hold.
TEST_F(TrackTest, PredictAllLeavesARecordWithoutStateAlone) {
    const MotObject o = FilledDetection(5, 3, 12, 22, 52, 102, 0.55f);
    for (int32_t state : {ZWCF::New, ZWCF::Tracked, ZWCF::Lost}) {
        SCOPED_TRACE(state);
        STrack candidate(o, true);
        // Setting the state by hand gives combinations such as Lost without a filter state, so the
        // result shows that the empty state alone decides, not the track state.
        candidate.state = state;
        const STrack before = candidate;
        STrack::PredictAll({&candidate}, filter);
        ExpectSameRecord(candidate, before);
        EXPECT_TRUE(candidate.kalmanState.Empty());
    }
}

// Moving a record, into a new one or over an old one, carries every member:
// the pools move records whenever they drop or take one.
TEST_F(TrackTest, MovesCarryEveryMember) {
    const MotObject o = FilledDetection(5, 3, 12, 22, 52, 102, 0.55f);
    STrack original(o, true);
    // These steps give the members values unlike those of a new record: id 1, start frame 3, last
    // frame 4, state Lost and an outDet unlike the box. A member forgotten by a move would then
    // differ.
    original.Activate(filter, 3, ids);
    STrack::PredictAll({&original}, filter);
    original.Update(STrack(original), 4, {1, 2, 3, 4});
    original.MarkLost();
    struct Row {
        const char* name;
        STrack (*move)(STrack&&, const MotObject&);
    };
    const Row rows[] = {
        {"constructed", [](STrack&& from, const MotObject&) { return STrack(std::move(from)); }},
        {"assignedOverACandidate",
         [](STrack&& from, const MotObject& d) {
             STrack to(d, false);
             to = std::move(from);
             return to;
         }},
        {"assignedOverATrack",
         [](STrack&& from, const MotObject& d) {
             STrack to(d, false);
             // The target gets id 41 and start frame 9, so anything it keeps from its own past
             // differs from the original.
             int32_t n = 40;
             to.Activate(KalmanFilter(), 9, n);
             to = std::move(from);
             return to;
         }},
    };
    MotObject other = o;
    other.xmin = 300;
    other.xmax = 340;
    other.conf = 0.2f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row moves from its own copy, because a move may empty its source and the original
        // is still needed for comparison.
        STrack from = original;
        const STrack to = row.move(std::move(from), other);
        ExpectSameRecord(to, original);
    }
    STrack self = original;
    STrack& alias = self;
    // Both names refer to one object, so the assignment must survive self-move and not clear the
    // state it is about to read.
    self = std::move(alias);
    ExpectSameRecord(self, original);
}

TEST_F(TrackTest, CopiesAreIndependentValues) {
    STrack original = Detection({10, 20, 40, 80}, 0.9f, 1);
    original.Activate(filter, 1, ids);
    std::vector<STrack> list;
    list.push_back(original);
    list.push_back(original);  // may reallocate: copies of copies
    // The original is changed only after both copies exist. They must still show the centre 10 +
    // 30 / 2 = 25 and first byte 1, which fails if a copy shares storage with it.
    original.kalmanState.SetMean(0, -1.0f);
    original.objInfo[0] = 200;
    original.kalmanFilter = KalmanFilter();
    for (const STrack& t : list) {
        EXPECT_EQ(t.kalmanState.Mean(0), 25.0f);
        EXPECT_EQ(t.objInfo[0], 1);
    }
    STrack assigned = Detection({0, 0, 1, 1}, 0.1f, 0);
    // The target has never been activated, so assignment must also bring in a filter state where
    // there was none.
    assigned = list[1];
    EXPECT_EQ(assigned.trackId, 1);
    EXPECT_TRUE(SameMatrix(assigned.kalmanState.CovarianceMatrix(), list[1].kalmanState.CovarianceMatrix()));
}

TEST(TrackIds, NextIdCountsFromOneAndWrapsInsteadOfOverflowing) {
    struct Case {
        int32_t counter;
        int32_t expected;
    };
    // The counter holds the last id given: 41 yields 42. At the int32_t maximum it restarts at 1,
    // since adding one would be signed overflow, and 0 stays the id of records never activated.
    const Case cases[] = {{0, 1},
                          {41, 42},
                          {std::numeric_limits<int32_t>::max() - 1, std::numeric_limits<int32_t>::max()},
                          {std::numeric_limits<int32_t>::max(), 1}};
    for (const Case& c : cases) {
        int32_t counter = c.counter;
        EXPECT_EQ(STrack::NextId(counter), c.expected);
        // The counter must be left at the id just returned, because the next call continues from
        // it.
        EXPECT_EQ(counter, c.expected);
    }
}

}  // namespace
}  // namespace zwtest
