#include "tracker/LinearAssignment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zwtest {
namespace {

using ZWCF::AssignmentScratch;
using ZWCF::CostMatrix;
using ZWCF::HungarianAlgorithm;
using ZWCF::LinearAssignment;
using ZWCF::Matches;

struct AssignmentCase {
    const char* name;
    CostMatrix cost;  // rows: tracks, columns: detections
    int32_t rows;
    int32_t cols;
    Matches matches;
    std::vector<int32_t> unmatchedTracks;
    std::vector<int32_t> unmatchedDetections;
};

class LinearAssignmentOrders : public ::testing::TestWithParam<AssignmentCase> {
protected:
    HungarianAlgorithm solver;
};

TEST_P(LinearAssignmentOrders, GatesOnlyNoOverlapAndKeepsTheDocumentedOrders) {
    const AssignmentCase& c = GetParam();
    // Outputs are appended to; the caller empties them.
    Matches matches{{9, 9}};
    std::vector<int32_t> uTrack{99};
    std::vector<int32_t> uDet{99};
    LinearAssignment(&solver, c.cost, c.rows, c.cols, matches, uTrack, uDet);

    Matches expectedMatches{{9, 9}};
    expectedMatches.insert(expectedMatches.end(), c.matches.begin(), c.matches.end());
    std::vector<int32_t> expectedTracks{99};
    expectedTracks.insert(expectedTracks.end(), c.unmatchedTracks.begin(), c.unmatchedTracks.end());
    std::vector<int32_t> expectedDets{99};
    expectedDets.insert(expectedDets.end(), c.unmatchedDetections.begin(), c.unmatchedDetections.end());
    EXPECT_EQ(matches, expectedMatches);
    EXPECT_EQ(uTrack, expectedTracks);
    EXPECT_EQ(uDet, expectedDets);

    // A matrix of the given shape, described by its cells that are not 1
    // (per detection, the tracks ascending), gives the same from the
    // description alone.
    bool shaped = c.rows > 0 && c.cols > 0 && c.cost.size() == static_cast<size_t>(c.rows);
    for (const auto& row : c.cost) shaped &= row.size() == static_cast<size_t>(c.cols);
    if (!shaped) return;
    ZWCF::ListedCells cells;
    cells.others = 1.0f;
    for (size_t j = 0; j < static_cast<size_t>(c.cols); ++j) {
        cells.begin.push_back(static_cast<uint32_t>(cells.columns.size()));
        for (size_t t = 0; t < static_cast<size_t>(c.rows); ++t) {
            if (c.cost[t][j] == 1.0f) continue;
            cells.columns.push_back(static_cast<uint32_t>(t));
            cells.values.push_back(c.cost[t][j]);
        }
    }
    cells.begin.push_back(static_cast<uint32_t>(cells.columns.size()));
    Matches listedMatches{{9, 9}};
    std::vector<int32_t> listedTracks{99};
    std::vector<int32_t> listedDets{99};
    AssignmentScratch scratch;
    ZWCF::LinearAssignmentListed(&solver, cells, c.rows, c.cols, listedMatches, listedTracks, listedDets, scratch);
    EXPECT_EQ(listedMatches, expectedMatches);
    EXPECT_EQ(listedTracks, expectedTracks);
    EXPECT_EQ(listedDets, expectedDets);
}

// 1 - 1/241.000001: one shared corner pixel of two 11x11 boxes.
const float kOnePixel = 1.0f - static_cast<float>(1.0 / 241.000001);

INSTANTIATE_TEST_SUITE_P(
    Cases, LinearAssignmentOrders,
    ::testing::Values(
        AssignmentCase{"SinglePixelOverlapMatches", {{kOnePixel}}, 1, 1, {{0, 0}}, {}, {}},
        AssignmentCase{"NoOverlapIsRefused", {{1.0f}}, 1, 1, {}, {0}, {0}},
        AssignmentCase{"LowIouStillMatches", {{0.99f}}, 1, 1, {{0, 0}}, {}, {}},
        AssignmentCase{"EmptyMatrixWithTracks", {}, 3, 0, {}, {0, 1, 2}, {}},
        AssignmentCase{"EmptyMatrixWithDetections", {}, 0, 2, {}, {}, {0, 1}},
        // Detections 0 and 2 take the two tracks; detection 1 is left over.
        AssignmentCase{
            "MoreDetectionsThanTracks", {{0.2f, 0.9f, 1.0f}, {1.0f, 0.8f, 0.1f}}, 2, 3, {{0, 0}, {1, 2}}, {}, {1}},
        // Detection 1 is assigned track 2 at cost 1 (refused), track 0 gets
        // nothing: the refused track comes first.
        AssignmentCase{"RefusedTracksPrecedeLeftOverTracks",
                       {{2.0f, 2.0f}, {0.3f, 2.0f}, {2.0f, 1.0f}},
                       3,
                       2,
                       {{1, 0}},
                       {2, 0},
                       {1}},
        // Matches come in ascending detection order, whatever the track order.
        AssignmentCase{"MatchesByDetection", {{1.0f, 0.0f}, {0.0f, 1.0f}}, 2, 2, {{1, 0}, {0, 1}}, {}, {}},
        // A failing solve (negative cost) leaves everything unmatched.
        AssignmentCase{"SolverFailure", {{0.5f, -0.5f}}, 1, 2, {}, {0}, {0, 1}},
        // Ragged rows cannot be solved; nothing is read past a row's end.
        AssignmentCase{"RaggedRows", {{0.5f, 0.5f}, {0.5f}}, 2, 2, {}, {0, 1}, {0, 1}},
        // Counts larger than the matrix: the extra indices are unmatched.
        AssignmentCase{"CountsBeyondMatrix", {{0.5f}}, 2, 3, {{0, 0}}, {1}, {1, 2}}),
    [](const ::testing::TestParamInfo<AssignmentCase>& p) { return std::string(p.param.name); });

TEST(LinearAssignment, WithoutSolverEverythingIsUnmatched) {
    Matches matches;
    std::vector<int32_t> uTrack;
    std::vector<int32_t> uDet;
    LinearAssignment(nullptr, {{0.0f, 0.5f}, {0.5f, 0.0f}}, 2, 2, matches, uTrack, uDet);
    EXPECT_TRUE(matches.empty());
    EXPECT_EQ(uTrack, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(uDet, (std::vector<int32_t>{0, 1}));
}

TEST(LinearAssignment, ScratchIsReusableAcrossShapes) {
    HungarianAlgorithm solver;
    AssignmentScratch scratch;
    Matches matches;
    std::vector<int32_t> uTrack;
    std::vector<int32_t> uDet;
    LinearAssignment(&solver, {{0.1f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.1f}, {0.9f, 0.1f, 0.9f}}, 3, 3, matches, uTrack, uDet,
                     scratch);
    EXPECT_EQ(matches, (Matches{{0, 0}, {2, 1}, {1, 2}}));
    matches.clear();
    uTrack.clear();
    uDet.clear();
    LinearAssignment(&solver, {{0.9f}, {0.2f}}, 2, 1, matches, uTrack, uDet, scratch);
    EXPECT_EQ(matches, (Matches{{1, 0}}));
    EXPECT_EQ(uTrack, (std::vector<int32_t>{0}));
    EXPECT_TRUE(uDet.empty());
}

// Large pools: the unmatched tracks are read from the assignment flags a
// word at a time. Each detection j overlaps only track matched[j], so the
// matches are those pairs and every other track is unmatched, ascending:
// words with no match, words all matched, words with a few, and the flags
// past the last whole word, with scratch kept from case to case.
TEST(LinearAssignment, UnmatchedTracksOfLargePoolsInOrder) {
    struct PoolCase {
        int32_t rows;
        std::vector<int32_t> matched;
    };
    const PoolCase cases[] = {
        {70, {3}},
        {64, {0, 1, 2, 3, 4, 5, 6, 7, 40}},
        {20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {33, {32}},
        {17, {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16}},
        {24, {7, 15, 23}},
        {40, {17, 2, 30, 9}},
        {9, {8}},
        {16, {0, 8}},
    };
    HungarianAlgorithm solver;
    AssignmentScratch scratch;
    for (const PoolCase& c : cases) {
        const int32_t cols = static_cast<int32_t>(c.matched.size());
        CostMatrix cost(static_cast<size_t>(c.rows), std::vector<float>(static_cast<size_t>(cols), 1.0f));
        Matches expectedMatches;
        std::vector<uint8_t> isMatched(static_cast<size_t>(c.rows), 0);
        for (int32_t j = 0; j < cols; ++j) {
            cost[static_cast<size_t>(c.matched[static_cast<size_t>(j)])][static_cast<size_t>(j)] = 0.25f;
            expectedMatches.emplace_back(c.matched[static_cast<size_t>(j)], j);
            isMatched[static_cast<size_t>(c.matched[static_cast<size_t>(j)])] = 1;
        }
        std::vector<int32_t> expectedTracks;
        for (int32_t t = 0; t < c.rows; ++t) {
            if (!isMatched[static_cast<size_t>(t)]) expectedTracks.push_back(t);
        }
        Matches matches;
        std::vector<int32_t> uTrack;
        std::vector<int32_t> uDet;
        LinearAssignment(&solver, cost, c.rows, cols, matches, uTrack, uDet, scratch);
        EXPECT_EQ(matches, expectedMatches) << c.rows << " tracks";
        EXPECT_EQ(uTrack, expectedTracks) << c.rows << " tracks";
        EXPECT_TRUE(uDet.empty()) << c.rows << " tracks";
    }
}

}  // namespace
}  // namespace zwtest
