// The tracker's association from the overlapping cells alone (IouListed,
// LinearAssignmentListed) against the dense matrix (IouDistance,
// LinearAssignment): the same matches, unmatched lists and log lines. Built
// into the plain unit run and into the debug-log run, where the log lines
// hold every step of the solver and every decision.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/LogCapture.h"
#include "estimation/Lcg.h"
#include "tracker/LinearAssignment.h"
#include "tracker/TrackSet.h"
#include "tracker/TrackerTestUtil.h"

namespace zwtest {
namespace {

using ZWCF::Box4f;

// Boxes on a coarse grid: shared edges, identical boxes, chains of boxes
// that overlap two neighbours, so that detections compete for tracks.
std::vector<ZWCF::STrack> GridTracks(Lcg& rng, size_t n, int32_t firstId) {
    std::vector<ZWCF::STrack> out;
    for (size_t k = 0; k < n; ++k) {
        const float x = static_cast<float>(rng.Below(10) * 8);
        const float y = static_cast<float>(rng.Below(4) * 8);
        const float w = static_cast<float>(8 + rng.Below(3) * 4);
        const float h = static_cast<float>(8 + rng.Below(2) * 8);
        out.push_back(Track(firstId + static_cast<int32_t>(k), Box4f{x, y, x + w, y + h}));
    }
    return out;
}

struct Outcome {
    ZWCF::Matches matches;
    std::vector<int32_t> unmatchedTracks;
    std::vector<int32_t> unmatchedDetections;
    std::string log;
    bool operator==(const Outcome& o) const {
        return matches == o.matches && unmatchedTracks == o.unmatchedTracks &&
               unmatchedDetections == o.unmatchedDetections && log == o.log;
    }
};

// Both forms keep their storage across cases, as the tracker does, so that
// leftovers of an earlier shape would show.
class Forms {
public:
    Outcome Dense(const ZWCF::TrackRefs& tracks, const ZWCF::TrackRefs& dets) {
        Outcome o;
        o.log = StderrOf([&] {
            int32_t rows = 0, cols = 0;
            ZWCF::IouDistance(tracks, dets, dists_, rows, cols, denseIou_, &denseCells_);
            ZWCF::LinearAssignment(&denseSolver_, dists_, rows, cols, o.matches, o.unmatchedTracks,
                                   o.unmatchedDetections, denseAssign_, &denseCells_);
        });
        return o;
    }
    Outcome Listed(const ZWCF::TrackRefs& tracks, const ZWCF::TrackRefs& dets) {
        Outcome o;
        o.log = StderrOf([&] {
            int32_t rows = 0, cols = 0;
            ZWCF::IouListed(tracks, dets, rows, cols, listedIou_, cells_);
            ZWCF::LinearAssignmentListed(&listedSolver_, cells_, rows, cols, o.matches, o.unmatchedTracks,
                                         o.unmatchedDetections, listedAssign_);
        });
        return o;
    }

private:
    ZWCF::CostMatrix dists_;
    ZWCF::IouScratch denseIou_, listedIou_;
    ZWCF::ListedCells denseCells_, cells_;
    ZWCF::HungarianAlgorithm denseSolver_, listedSolver_;
    ZWCF::AssignmentScratch denseAssign_, listedAssign_;
};

TEST(ListedAssignment, SameOutcomeAsTheDenseMatrix) {
    Lcg rng(8128u);
    Forms forms;
    long matched = 0, contested = 0, wider = 0;
    bool stepLines = false, augmented = false;
    for (int k = 0; k < 4000; ++k) {
        // Mostly tracker-sized lists, now and then empty ones or more
        // detections than tracks (the solver then reads the whole matrix).
        const size_t nTracks = rng.Below(12) == 0 ? 0 : 1 + rng.Below(rng.Below(4) == 0 ? 70 : 16);
        const size_t nDets = rng.Below(12) == 0 ? 0 : 1 + rng.Below(rng.Below(4) == 0 ? 70 : 16);
        std::vector<ZWCF::STrack> tracks = GridTracks(rng, nTracks, 1);
        std::vector<ZWCF::STrack> dets = GridTracks(rng, nDets, 1000);
        // A third of the detections repeat a track's box: exact matches.
        for (ZWCF::STrack& d : dets) {
            if (!tracks.empty() && rng.Below(3) == 0) d.tlbr = tracks[rng.Below(static_cast<uint32_t>(nTracks))].tlbr;
        }
        ZWCF::TrackRefs trackRefs, detRefs;
        for (ZWCF::STrack& t : tracks) trackRefs.push_back(&t);
        for (ZWCF::STrack& d : dets) detRefs.push_back(&d);
        const Outcome dense = forms.Dense(trackRefs, detRefs);
        const Outcome listed = forms.Listed(trackRefs, detRefs);
        ASSERT_TRUE(dense == listed) << "case " << k << ": " << nTracks << " tracks, " << nDets << " detections";
        matched += static_cast<long>(dense.matches.size());
        contested += dense.matches.size() < std::min(nTracks, nDets) ? 1 : 0;
        wider += nDets > nTracks && nTracks > 0 ? 1 : 0;
        stepLines |= dense.log.find("Step2b") != std::string::npos;
        augmented |= dense.log.find("Step5") != std::string::npos;
    }
    // With the step lines on (the debug-log run), some solves took the augmenting steps.
    if (stepLines) {
        EXPECT_TRUE(augmented);
    }
    // The cases reach matches, contested detections and wide matrices.
    EXPECT_GT(matched, 4000);
    EXPECT_GT(contested, 400);
    EXPECT_GT(wider, 400);
}

// A description that does not fit the shape is a failed solve: nothing
// matches, every track and detection is unmatched, and the solver says why.
TEST(ListedAssignment, MisfitDescriptionLeavesEverythingUnmatched) {
    ZWCF::ListedCells cells;
    cells.others = 1.0f;
    cells.begin = {0, 1, 1};  // two detections
    cells.columns = {0};
    cells.values = {0.25f};
    ZWCF::HungarianAlgorithm solver;
    ZWCF::AssignmentScratch scratch;
    ZWCF::Matches matches;
    std::vector<int32_t> uTrack, uDet;
    const std::string log = StderrOf([&] {
        ZWCF::LinearAssignmentListed(&solver, cells, 2, 3, matches, uTrack, uDet, scratch);  // three detections
    });
    EXPECT_TRUE(matches.empty());
    EXPECT_EQ(uTrack, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(uDet, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_NE(log.find("listed cells do not fit a 3 x 2 matrix"), std::string::npos) << log;
    // The same description for its own shape matches track 0 to detection 0.
    uTrack.clear();
    uDet.clear();
    ZWCF::LinearAssignmentListed(&solver, cells, 2, 2, matches, uTrack, uDet, scratch);
    EXPECT_EQ(matches, (ZWCF::Matches{{0, 0}}));
    EXPECT_EQ(uTrack, (std::vector<int32_t>{1}));
    EXPECT_EQ(uDet, (std::vector<int32_t>{1}));
}

}  // namespace
}  // namespace zwtest
