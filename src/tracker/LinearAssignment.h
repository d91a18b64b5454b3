// Turns one IoU cost matrix (rows: tracks, columns: detections) into matches,
// unmatched tracks and unmatched detections. The solver runs on the transposed
// matrix so every detection receives at most one track; the only gate is
// overlap: a pair whose cost is exactly 1 (no common pixel) is no match.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "estimation/HungarianAlgorithm.h"
#include "tracker/TrackSet.h"

namespace ZWCF {

using Matches = std::vector<std::pair<int32_t, int32_t>>;  // (track, detection)

// Working storage kept by the caller across frames.
struct AssignmentScratch {
    std::vector<int> assignment;
    std::vector<uint8_t> trackAssigned;
    std::vector<float> assignedCosts;  // per detection, the cost of its track's cell
};

// Appends to the three outputs (the caller empties them):
// - matches in ascending detection index;
// - unmatchedDetections in ascending index;
// - unmatchedTracks: first the tracks refused by the gate, in the order of the
//   detection they were assigned to, then the tracks without a detection.
// A failed solve, or no solver, leaves every row and column unmatched.
// overlaps, when given, describes cost as IouDistance does (per detection,
// the tracks whose cell can differ from the no-overlap cost), which spares
// the solver reading the other cells; the result is the same.
void LinearAssignment(HungarianAlgorithm* solver, const CostMatrix& cost, int32_t rows, int32_t cols, Matches& matches,
                      std::vector<int32_t>& unmatchedTracks, std::vector<int32_t>& unmatchedDetections,
                      AssignmentScratch& scratch, const ListedCells* overlaps = nullptr);

void LinearAssignment(HungarianAlgorithm* solver, const CostMatrix& cost, int32_t rows, int32_t cols, Matches& matches,
                      std::vector<int32_t>& unmatchedTracks, std::vector<int32_t>& unmatchedDetections);

// The same for the rows x cols matrix known only from its listed cells with
// their values (IouListed's form: per detection, the tracks whose cell can
// differ from cells.others); outputs and log lines are those of the dense
// form on that matrix. A description that does not fit the shape is a
// failed solve.
void LinearAssignmentListed(HungarianAlgorithm* solver, const ListedCells& cells, int32_t rows, int32_t cols,
                            Matches& matches, std::vector<int32_t>& unmatchedTracks,
                            std::vector<int32_t>& unmatchedDetections, AssignmentScratch& scratch);

}  // namespace ZWCF
