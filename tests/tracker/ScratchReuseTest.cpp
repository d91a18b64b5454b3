// The tracker keeps its working storage (cost matrices, solver input, result
// list) from call to call: results must be those of fresh storage, whatever
// sizes earlier calls left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/MotTestSupport.h"
#include "tracker/LinearAssignment.h"
#include "tracker/MotTracker.h"
#include "tracker/TrackSet.h"
#include "tracker/TrackerTestUtil.h"

namespace zwtest {
namespace {

using ZWCF::AssignmentScratch;
using ZWCF::CostMatrix;
using ZWCF::FindDuplicateTracks;
using ZWCF::HungarianAlgorithm;
using ZWCF::IouDistance;
using ZWCF::IouScratch;
using ZWCF::LinearAssignment;
using ZWCF::Matches;
using ZWCF::MotTracker;
using ZWCF::RemoveDuplicateTracks;
using ZWCF::STrack;
using ZWCF::TrackRefs;

// Compares bit patterns rather than values, so a NaN equals the same NaN and 0.0f differs from
// -0.0f. With == a NaN in a state would fail against itself and a flipped zero sign would pass.
bool SameFloatBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameTracks(const std::vector<STrack>& expected, const std::vector<STrack>& actual) {
    // The assertion leaves only this helper on a mismatch, which keeps the loop below from
    // indexing past the shorter list; the calling test goes on to its next frame.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(expected[k].trackId, actual[k].trackId) << k;
        EXPECT_EQ(expected[k].outDet, actual[k].outDet) << k;
        EXPECT_TRUE(SameFloatBits(expected[k].score, actual[k].score)) << k;
        for (size_t c = 0; c < 4; ++c) EXPECT_TRUE(SameFloatBits(expected[k].tlbr[c], actual[k].tlbr[c])) << k;
        for (int c = 0; c < 8; ++c)
            EXPECT_TRUE(SameFloatBits(expected[k].kalmanState.Mean(c), actual[k].kalmanState.Mean(c)));
    }
}

// Frame f of a scene whose object count swings between 0 and 7: objects
// enter, cross, leave and come back, so pools and matrices grow and shrink.
std::vector<MotObject> SceneFrame(int f) {
    std::vector<MotObject> dets;
    // Each count lasts three frames: frames 1 and 2 have none, 3 to 5 have one, 21 to 23 have
    // seven, and frame 24 drops from seven straight to none.
    const int count = (f / 3) % 8;
    for (int k = 0; k < count; ++k) {
        // Objects move 4 pixels a frame, then jump back together by 156 when f reaches a multiple
        // of 40.
        const int x = 60 + 150 * k + 4 * (f % 40);
        const int y = 100 + 90 * (k % 3);
        // Objects 2 and 5 score 0.3 and the others 0.8, so that both low and high scores reach the
        // tracker.
        dets.push_back(Detection(0, {x, y, x + 50 + 5 * k, y + 120}, k % 3 == 2 ? 0.3f : 0.8f));
    }
    return dets;
}

TEST(ScratchReuse, UpdateIntoAKeptListEqualsUpdateByValue) {
    MotTracker byValue(30, 15);
    MotTracker intoList(30, 15);
    ASSERT_EQ(byValue.Init(), 0);
    ASSERT_EQ(intoList.Init(), 0);
    // Left over from "an earlier frame": Update must replace it, not append.
    std::vector<STrack> kept = {Track(77, {1, 2, 3, 4}), Track(78)};
    for (int f = 1; f <= 120; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const std::vector<MotObject> dets = SceneFrame(f);
        // Each tracker counts ids in its own counter; sharing one would make the ids of the two
        // lists differ even with equal results.
        const std::vector<STrack> expected = byValue.Update(dets, 0, &byValue.idCounter);
        intoList.Update(dets, 0, &intoList.idCounter, kept);
        ExpectSameTracks(expected, kept);
    }
    EXPECT_EQ(byValue.idCounter, intoList.idCounter);
}

// Positions depend only on k and seed, so equal seeds give equal boxes whatever n is, and the
// shorter list is a prefix of the longer. Seed 1, k 0 gives x = 37 and y = 106, hence the box (37,
// 106, 77, 166).
std::vector<STrack> Boxes(int n, int seed) {
    std::vector<STrack> tracks;
    for (int k = 0; k < n; ++k) {
        const float x = static_cast<float>((37 * (k + seed)) % 400);
        const float y = static_cast<float>((53 * (k + 2 * seed)) % 300);
        tracks.push_back(Track(k + 1, {x, y, x + 40.0f + static_cast<float>(k % 5), y + 60.0f}));
    }
    return tracks;
}

// The pointers go into the caller's vector, which must outlive them and must not grow meanwhile.
TrackRefs RefsOf(std::vector<STrack>& tracks) {
    TrackRefs refs;
    for (STrack& t : tracks) refs.push_back(&t);
    return refs;
}

TEST(ScratchReuse, CostMatricesAndAssignmentsIgnoreEarlierSizes) {
    // (rows, cols) in turn: growing, shrinking, empty on either side.
    const int sizes[][2] = {{3, 4}, {9, 2}, {0, 5}, {12, 12}, {1, 1}, {6, 0}, {2, 9}, {12, 3}, {5, 5}};
    // These four live outside both loops, so each size meets what the size before it left behind.
    CostMatrix dists;
    IouScratch iouScratch;
    AssignmentScratch assignScratch;
    HungarianAlgorithm solver;
    int seed = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << ", pass " << pass);
            std::vector<STrack> a = Boxes(size[0], ++seed);
            // The second pass repeats a's boxes in b: exact matches and duplicates.
            std::vector<STrack> b = Boxes(size[1], pass == 0 ? ++seed : seed);
            const TrackRefs ra = RefsOf(a);
            const TrackRefs rb = RefsOf(b);

            int32_t rows = -1;
            int32_t cols = -1;
            // The -1 start values show that both sizes are written, also when a side is empty and
            // the matrix has no rows to count.
            IouDistance(ra, rb, dists, rows, cols, iouScratch);
            CostMatrix fresh;
            int32_t freshRows = -1;
            int32_t freshCols = -1;
            IouDistance(ra, rb, fresh, freshRows, freshCols);
            EXPECT_EQ(rows, freshRows);
            EXPECT_EQ(cols, freshCols);
            EXPECT_EQ(dists, fresh);  // same height, same row lengths, same costs

            Matches matches;
            std::vector<int32_t> uTrack;
            std::vector<int32_t> uDet;
            LinearAssignment(&solver, dists, rows, cols, matches, uTrack, uDet, assignScratch);
            Matches freshMatches;
            std::vector<int32_t> freshUTrack;
            std::vector<int32_t> freshUDet;
            HungarianAlgorithm freshSolver;
            LinearAssignment(&freshSolver, fresh, rows, cols, freshMatches, freshUTrack, freshUDet);
            EXPECT_EQ(matches, freshMatches);
            EXPECT_EQ(uTrack, freshUTrack);
            EXPECT_EQ(uDet, freshUDet);

            std::vector<uint8_t> dupA;
            std::vector<uint8_t> dupB;
            // The same scratch has just served IouDistance, so leftovers from another kind of call
            // are covered too.
            FindDuplicateTracks(a, b, dupA, dupB, iouScratch);
            std::vector<STrack> keptA;
            std::vector<STrack> keptB;
            RemoveDuplicateTracks(a, b, keptA, keptB);
            size_t droppedA = 0;
            size_t droppedB = 0;
            // Summing the marks counts the dropped tracks only because a mark is exactly 0 or 1.
            // The removal takes no scratch from here, so its list lengths serve as the check on
            // the marks.
            for (uint8_t d : dupA) droppedA += d;
            for (uint8_t d : dupB) droppedB += d;
            EXPECT_EQ(a.size() - droppedA, keptA.size());
            EXPECT_EQ(b.size() - droppedB, keptB.size());
        }
    }
}

}  // namespace
}  // namespace zwtest
