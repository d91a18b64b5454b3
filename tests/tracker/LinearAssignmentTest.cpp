#include "tracker/LinearAssignment.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zwtest
