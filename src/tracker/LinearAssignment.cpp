#include "tracker/LinearAssignment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "diagnostics/Log.h"

namespace ZWCF {
namespace {

const char kTag[] = "MotTracker";
const char kFunc[] = "LinearAssignment";

// Line values of the debug lines.
constexpr int kShapeLine = 688;
constexpr int kCostSizeLine = 689;
constexpr int kTransposeSizeLine = 700;
constexpr int kAssignmentSizeLine = 703;
constexpr int kAssignmentLine = 706;
constexpr int kNoOverlapDetectionLine = 710;
constexpr int kUnassignedDetectionLine = 719;
constexpr int kUnmatchedTrackLine = 732;

// 2^-52, compared in single precision: only a cost of exactly 1 (no overlap) is refused.
constexpr float kNoOverlapTolerance = 2.220446049250313e-16f;

// The solver runs on the transpose of cost, which it reads column by column
// straight from cost's rows; the rows must all be as long as the first and
// not empty, otherwise nothing can be solved.
bool Solvable(const CostMatrix& cost) {
    const size_t width = cost[0].size();
    if (width == 0) return false;
    for (const auto& row : cost) {
        if (row.size() < width) return false;
    }
    return true;
}

// Everything after the solve, for both forms: cost(t, j) reads a cell; the
// solver answered for answered detections, its indices below trackLimit are
// tracks.
template <typename Cost>
void Collect(const std::vector<int>& assignment, size_t answered, size_t trackLimit, int32_t trackCount, int32_t cols,
             Cost cost, bool debug, Matches& matches, std::vector<int32_t>& unmatchedTracks,
             std::vector<int32_t>& unmatchedDetections, std::vector<uint8_t>& assigned) {
    if (debug)
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "matchRes_size: %d", kFunc, kAssignmentSizeLine,
                      static_cast<int>(assignment.size()));
    assigned.assign(static_cast<size_t>(trackCount), 0);
    size_t marked = 0;  // tracks answered for
    for (int32_t j = 0; j < cols; ++j) {
        int32_t t = static_cast<size_t>(j) < answered ? assignment[static_cast<size_t>(j)] : -1;
        if (static_cast<size_t>(t) >= trackLimit) t = -1;  // also every negative t
        if (t < 0) {
            unmatchedDetections.push_back(j);
            if (debug) QLX::LogDebug(kTag, ZW_LOG_PREFIX "unmatched_b_track: %d", kFunc, kUnassignedDetectionLine, j);
            continue;
        }
        if (debug) QLX::LogDebug(kTag, ZW_LOG_PREFIX "matchRes[%d]: %d", kFunc, kAssignmentLine, j, t);
        marked += assigned[static_cast<size_t>(t)] == 0 ? 1 : 0;
        assigned[static_cast<size_t>(t)] = 1;
        const float c = cost(static_cast<size_t>(t), static_cast<size_t>(j));
        if (std::fabs(c - 1.0f) < kNoOverlapTolerance) {
            unmatchedDetections.push_back(j);
            unmatchedTracks.push_back(t);
            if (debug) QLX::LogDebug(kTag, ZW_LOG_PREFIX "unmatched_b_track: %d", kFunc, kNoOverlapDetectionLine, j);
        } else {
            matches.emplace_back(t, j);
        }
    }
    // The others in order, written without a branch per track: each index
    // is stored and kept when unassigned, until all of them are.
    const size_t count = static_cast<size_t>(trackCount) - marked;
    if (count == 0) return;
    const size_t first = unmatchedTracks.size();
    unmatchedTracks.resize(first + count);
    int32_t* out = unmatchedTracks.data() + first;
    // Eight flags at a time: a word of unassigned tracks (most are, in a
    // large pool) gives eight indices at once, one of assigned tracks (most
    // are, in a small one) none.
    const uint8_t* flags = assigned.data();
    constexpr uint64_t kAllAssigned = 0x0101010101010101u;
    size_t n = 0;
    int32_t i = 0;
    for (; n < count && trackCount - i >= 8; i += 8) {
        uint64_t word;
        std::memcpy(&word, flags + i, sizeof word);
        if (word == kAllAssigned) continue;
        if (word == 0) {
            for (int32_t k = 0; k < 8; ++k) out[n + static_cast<size_t>(k)] = i + k;
            n += 8;
            continue;
        }
        for (int32_t k = 0; k < 8; ++k) {
            if (flags[i + k] == 0) out[n++] = i + k;
        }
    }
    for (; n < count; ++i) {
        out[n] = i;
        n += flags[i] == 0 ? 1 : 0;
    }
    if (debug) {
        for (size_t k = 0; k < count; ++k) {
            QLX::LogDebug(kTag, ZW_LOG_PREFIX "unmatched_a_track: %d", kFunc, kUnmatchedTrackLine, out[k]);
        }
    }
}

void AllUnmatched(int32_t rows, int32_t cols, std::vector<int32_t>& unmatchedTracks,
                  std::vector<int32_t>& unmatchedDetections) {
    for (int32_t i = 0; i < rows; ++i) unmatchedTracks.push_back(i);
    for (int32_t j = 0; j < cols; ++j) unmatchedDetections.push_back(j);
}

}  // namespace

void LinearAssignment(HungarianAlgorithm* solver, const CostMatrix& cost, int32_t rows, int32_t cols, Matches& matches,
                      std::vector<int32_t>& unmatchedTracks, std::vector<int32_t>& unmatchedDetections,
                      AssignmentScratch& scratch, const ListedCells* overlaps) {
    if (cost.empty()) {
        AllUnmatched(rows, cols, unmatchedTracks, unmatchedDetections);
        return;
    }
    // Read once: the loops below must not build log arguments while debug lines are off.
    const bool debug = QLX::DebugLogEnabled();
    if (debug) {
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "%d, %d", kFunc, kShapeLine, rows, cols);
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "%d, %d", kFunc, kCostSizeLine, static_cast<int>(cost.size()),
                      static_cast<int>(cost[0].size()));
    }

    // The transpose has one row per detection, each as long as cost has rows.
    const bool solvable = Solvable(cost);
    if (debug) {
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "%d, %d", kFunc, kTransposeSizeLine,
                      solvable ? static_cast<int>(cost[0].size()) : 0, solvable ? static_cast<int>(cost.size()) : 0);
    }

    // On failure the solver leaves the assignment as given: empty, so every
    // detection counts as unassigned.
    std::vector<int>& assignment = scratch.assignment;
    assignment.clear();
    if (solvable && solver != nullptr) solver->SolveColumns(cost, assignment, overlaps);

    const int32_t trackCount = rows < 0 ? 0 : rows;
    // An index outside the matrix or the caller's track range is no track.
    // The solver answers only for a solvable matrix, one entry per column
    // of cost, and then every row holds all those columns.
    const size_t answered = solvable ? assignment.size() : 0;
    const size_t trackLimit = std::min(static_cast<size_t>(trackCount), cost.size());
    Collect(
        assignment, answered, trackLimit, trackCount, cols, [&cost](size_t t, size_t j) { return cost[t][j]; }, debug,
        matches, unmatchedTracks, unmatchedDetections, scratch.trackAssigned);
}

void LinearAssignmentListed(HungarianAlgorithm* solver, const ListedCells& cells, int32_t rows, int32_t cols,
                            Matches& matches, std::vector<int32_t>& unmatchedTracks,
                            std::vector<int32_t>& unmatchedDetections, AssignmentScratch& scratch) {
    if (rows <= 0 || cols <= 0) {
        AllUnmatched(rows, cols, unmatchedTracks, unmatchedDetections);
        return;
    }
    // The lines of the dense form, whose matrix has rows rows of cols cells.
    const bool debug = QLX::DebugLogEnabled();
    if (debug) {
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "%d, %d", kFunc, kShapeLine, rows, cols);
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "%d, %d", kFunc, kCostSizeLine, rows, cols);
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "%d, %d", kFunc, kTransposeSizeLine, cols, rows);
    }
    std::vector<int>& assignment = scratch.assignment;
    assignment.clear();
    std::vector<float>& costs = scratch.assignedCosts;
    if (solver != nullptr) solver->SolveListed(cols, rows, cells, assignment, &costs);
    // The solver answers one entry per detection or nothing; its track
    // indices are below rows, and costs holds the cells it assigned.
    Collect(
        assignment, assignment.size(), static_cast<size_t>(rows), rows, cols,
        [&costs](size_t, size_t j) { return costs[j]; }, debug, matches, unmatchedTracks, unmatchedDetections,
        scratch.trackAssigned);
}

void LinearAssignment(HungarianAlgorithm* solver, const CostMatrix& cost, int32_t rows, int32_t cols, Matches& matches,
                      std::vector<int32_t>& unmatchedTracks, std::vector<int32_t>& unmatchedDetections) {
    AssignmentScratch scratch;
    LinearAssignment(solver, cost, rows, cols, matches, unmatchedTracks, unmatchedDetections, scratch);
}

}  // namespace ZWCF
