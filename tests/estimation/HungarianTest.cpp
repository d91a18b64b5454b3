/*
 * Checks the Hungarian solver from three sides: fixed matrices with known answers, input it must
 * refuse, and random matrices of up to 6x6 set against an exhaustive search. Solve takes the costs
 * as rows and gives one column per row, -1 for a row left without one; AssignmentOptimal takes
 * them as a flat array. For random costs no answers are stored: ValidAssignment judges the form of
 * a result, SumInRowOrder its total and BruteForceOptimum whether it is minimal. Each test passes
 * all its cases through one solver object, and fixed seeds tie a reported trial number to its
 * matrix.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Lcg.h"
#include "common/LogCapture.h"
#include "estimation/HungarianAlgorithm.h"

namespace zwtest {
namespace {

using ZWCF::HungarianAlgorithm;
using Costs = std::vector<std::vector<double>>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Adds from the first row down, because the result is compared with the solver's total by exact
// equality and floating-point sums depend on the order of addition. Rows marked -1 add nothing.
double SumInRowOrder(const Costs& c, const std::vector<int>& assignment) {
    double total = 0;
    for (size_t r = 0; r < assignment.size(); ++r) {
        if (assignment[r] >= 0) total += c[r][static_cast<size_t>(assignment[r])];
    }
    return total;
}

// Every row at most one column, every column at most one row, and
// min(rows, cols) pairs.
::testing::AssertionResult ValidAssignment(const Costs& c, const std::vector<int>& assignment) {
    const int rows = static_cast<int>(c.size());
    const int cols = static_cast<int>(c[0].size());
    if (static_cast<int>(assignment.size()) != rows) return ::testing::AssertionFailure() << "size";
    std::vector<bool> used(static_cast<size_t>(cols), false);
    int pairs = 0;
    for (int col : assignment) {
        // -1 is the one negative value allowed; the bounds are checked before the column is used
        // as an index below.
        if (col < -1 || col >= cols) return ::testing::AssertionFailure() << "column " << col;
        if (col < 0) continue;
        if (used[static_cast<size_t>(col)]) return ::testing::AssertionFailure() << "column twice " << col;
        used[static_cast<size_t>(col)] = true;
        ++pairs;
    }
    // With repeated columns already ruled out, this can only catch too few pairs: a 3x2 result
    // must hold exactly two columns and one -1.
    if (pairs != std::min(rows, cols)) return ::testing::AssertionFailure() << "pairs " << pairs;
    return ::testing::AssertionSuccess();
}

// Smallest total over all complete assignments, counting only those whose
// cells are all finite; +inf when there is none.
void BruteForce(const Costs& c, size_t row, std::vector<bool>& used, int pairsLeft, double sum, double& best) {
    const size_t rows = c.size();
    // Must come before the row check: a pair made in the last row arrives here with row == rows
    // and still counts.
    if (pairsLeft == 0) {
        if (sum < best) best = sum;
        return;
    }
    // Stops when too few rows remain. In a 2x3 matrix both rows are needed, so leaving out row 0
    // ends here at once (2 - 1 < 2); only tall matrices can really skip rows.
    if (row == rows || static_cast<int>(rows - row) < pairsLeft) return;
    BruteForce(c, row + 1, used, pairsLeft, sum, best);  // row left out
    for (size_t col = 0; col < c[0].size(); ++col) {
        if (used[col] || !std::isfinite(c[row][col])) continue;
        used[col] = true;
        BruteForce(c, row + 1, used, pairsLeft - 1, sum + c[row][col], best);
        // Frees the column again, so the next choice for this row starts from the same state.
        used[col] = false;
    }
}

double BruteForceOptimum(const Costs& c) {
    std::vector<bool> used(c[0].size(), false);
    double best = kInf;
    BruteForce(c, 0, used, static_cast<int>(std::min(c.size(), c[0].size())), 0.0, best);
    return best;
}

// The expected text includes function name and source line, so moving a log statement in the
// solver means changing the numbers passed here.
std::string SolverError(const char* func, int line, const char* text) {
    return LogLine('E', "Hungarian", func, line, text);
}

TEST(Hungarian, Examples) {
    // Far below the rounding step of 1.0. The case using it expects the diagonal, 2^-60 + 2^-60 =
    // 2^-59, although the other diagonal costs 0: differences this small count as ties, while the
    // returned cost still comes from the given entries.
    const double tiny = std::ldexp(1.0, -60);
    struct Case {
        Costs costs;
        std::vector<int> assignment;
        double cost;
    };
    // Some cases defeat a greedy choice: for {1, 2, 3}, {2, 4, 6}, taking the 1 first leads to 1 +
    // 4 = 5, while 2 + 2 = 4 is best. The all-zero case pins down which of several equal optima is
    // returned.
    const Case cases[] = {
        {{{5}}, {0}, 5},
        {{{1, 2}, {2, 1}}, {0, 1}, 2},
        {{{0, 0}, {0, 0}}, {0, 1}, 0},
        {{{1, 2, 3}, {2, 4, 6}}, {1, 0}, 4},
        {{{1, 2}, {2, 4}, {3, 6}}, {1, 0, -1}, 4},
        // Reduced costs below the zero tolerance count as zeros.
        {{{tiny, 0}, {0, tiny}}, {0, 1}, std::ldexp(1.0, -59)},
        {{{3, 1, 2}, {1, 3, 2}, {2, 2, 0}}, {1, 0, 2}, 2},
    };
    HungarianAlgorithm solver;
    for (const Case& c : cases) {
        // Longer than any expected answer, so leftover entries would show up in the comparison.
        std::vector<int> assignment = {7, 7, 7, 7};
        EXPECT_EQ(solver.Solve(c.costs, assignment), c.cost);
        EXPECT_EQ(assignment, c.assignment);
    }
}

TEST(Hungarian, NegativeCostFailsAndKeepsTheCallersAssignment) {
    HungarianAlgorithm solver;
    std::vector<int> assignment = {4, 5};
    StderrCapture capture;
    EXPECT_EQ(solver.Solve({{1, 2}, {-0.5, 1}}, assignment), -1);
    // Two lines in this order: the inner check reports first, then Solve reports the code it got
    // back.
    EXPECT_EQ(capture.Stop(), SolverError("AssignmentOptimal", 114, "All matrix elements have to be non-negative.") +
                                  SolverError("Solve", 45, " func[AssignmentOptimal] failed. ret[-1]"));
    EXPECT_EQ(assignment, (std::vector<int>{4, 5}));
}

TEST(Hungarian, EmptyOrRaggedMatrixFails) {
    HungarianAlgorithm solver;
    std::vector<int> assignment = {3};
    {
        StderrCapture capture;
        EXPECT_EQ(solver.Solve({}, assignment), -1);
        EXPECT_EQ(solver.Solve({{}}, assignment), -1);
        // The first row sets the column count, so this matrix counts as having no columns despite
        // its second row. These three refusals are silent.
        EXPECT_EQ(solver.Solve({{}, {1, 2}}, assignment), -1);
        EXPECT_EQ(capture.Stop(), "");
    }
    {
        // A row shorter than the first would be read past its end.
        StderrCapture capture;
        EXPECT_EQ(solver.Solve({{1, 2, 3}, {1, 2}}, assignment), -1);
        EXPECT_NE(capture.Stop().find("E/QLX.ZwMotV2.Hungarian: [Solve"), std::string::npos);
    }
    EXPECT_EQ(assignment, (std::vector<int>{3}));
    // Longer rows are fine: only the first row's length counts.
    EXPECT_EQ(solver.Solve({{1, 2}, {2, 1, 0}}, assignment), 2);
    EXPECT_EQ(assignment, (std::vector<int>{0, 1}));
}

TEST(Hungarian, AssignmentOptimalRejectsBadArguments) {
    HungarianAlgorithm solver;
    // Read as 3x2 by columns, the rows are {1, 4}, {2, 9} and {3, 6}. The cheapest pairs are row 0
    // with column 1 and row 1 with column 0, 4 + 2 = 6; the next best total is 7.
    const double costs[6] = {1, 2, 3, 4, 9, 6};
    int assignment[3] = {9, 9, 9};
    double cost = 7;
    {
        StderrCapture capture;
        EXPECT_EQ(solver.AssignmentOptimal(assignment, &cost, costs, 3, 0), -1);
        EXPECT_EQ(capture.Stop(),
                  SolverError("AssignmentOptimal", 89, "nOfElements[0] not Valid. nOfRows[3] nOfColumns[0]"));
    }
    // Unlike Solve, which keeps the caller's vector on failure, this call has already reset the
    // cost and the row entries when it refuses the zero column count.
    EXPECT_EQ(cost, 0);
    EXPECT_EQ(assignment[0], -1);
    EXPECT_EQ(assignment[2], -1);
    // Two negative counts must not pass as a positive element count.
    EXPECT_EQ(solver.AssignmentOptimal(assignment, &cost, costs, -2, -3), -1);
    EXPECT_EQ(solver.AssignmentOptimal(nullptr, &cost, costs, 3, 2), -1);
    EXPECT_EQ(solver.AssignmentOptimal(assignment, nullptr, costs, 3, 2), -1);
    EXPECT_EQ(solver.AssignmentOptimal(assignment, &cost, nullptr, 3, 2), -1);
    // Column-major input: (r, c) at r + rows * c.
    EXPECT_EQ(solver.AssignmentOptimal(assignment, &cost, costs, 3, 2), 0);
    EXPECT_EQ(cost, 4 + 2);
    EXPECT_EQ(assignment[0], 1);
    EXPECT_EQ(assignment[1], 0);
    EXPECT_EQ(assignment[2], -1);
}

TEST(Hungarian, MatchesBruteForceOnRandomRectangles) {
    HungarianAlgorithm solver;
    Lcg rng(2024u);
    for (int trial = 0; trial < 600; ++trial) {
        const int rows = 1 + rng.Below(6);
        const int cols = 1 + rng.Below(6);
        const bool integral = trial % 2 == 0;  // many ties
        Costs c(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(cols)));
        for (auto& row : c) {
            for (double& v : row) v = integral ? static_cast<double>(rng.Below(4)) : rng.Unit();
        }
        std::vector<int> assignment;
        const double total = solver.Solve(c, assignment);
        ASSERT_TRUE(ValidAssignment(c, assignment)) << "trial " << trial;
        // Exact here, but only near the optimum below: the zero tolerance may let the solver
        // settle on an assignment dearer by a rounding error.
        ASSERT_EQ(total, SumInRowOrder(c, assignment)) << "trial " << trial;
        ASSERT_NEAR(total, BruteForceOptimum(c), 1e-12) << "trial " << trial << " " << rows << "x" << cols;
    }
}

TEST(Hungarian, NonFiniteCostsTerminate) {
    HungarianAlgorithm solver;
    struct Case {
        Costs costs;
        std::vector<int> assignment;
    };
    // Rows without a usable cell are still paired: in the fifth case row 0 takes the 4 and row 1
    // gets column 0, though its cost is NaN. In the last case the other diagonal overflows to
    // infinity, so the one with the 1 wins.
    const Case cases[] = {
        {{{kNaN, 1}, {1, kNaN}}, {1, 0}},
        {{{kInf, 1}, {2, kInf}}, {1, 0}},
        {{{kNaN, kNaN}, {kNaN, kNaN}}, {0, 1}},
        {{{kInf, kInf}, {kInf, kInf}}, {0, 1}},
        {{{kInf, kNaN, 4}, {kNaN, kInf, kInf}}, {2, 0}},
        {{{DBL_MAX, DBL_MAX}, {DBL_MAX, 1}}, {0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<int> assignment;
        // The returned total is not compared, since it may be NaN, which equals nothing.
        solver.Solve(c.costs, assignment);
        EXPECT_EQ(assignment, c.assignment);
    }
}

TEST(Hungarian, NonFiniteAndHugeCostsOnRandomRectangles) {
    HungarianAlgorithm solver;
    Lcg rng(77u);
    // The order matters: the first four values are the small finite ones, and the branch for
    // ordinary cells draws from those alone.
    const double palette[] = {0, 1, 2, 0.5, 1e308, DBL_MAX, kInf, kNaN};
    for (int trial = 0; trial < 600; ++trial) {
        const int rows = 1 + rng.Below(6);
        const int cols = 1 + rng.Below(6);
        // Either huge values whose sums overflow, or small finite costs with
        // a few NaN/inf cells, where the best all-finite assignment must
        // still be found.
        const bool huge = trial % 3 == 0;
        Costs c(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(cols)));
        for (auto& row : c) {
            for (double& v : row) {
                if (huge) {
                    v = palette[rng.Below(8)];
                } else if (rng.Below(5) == 0) {
                    v = rng.Below(2) ? kInf : kNaN;
                } else {
                    v = palette[rng.Below(4)];
                }
            }
        }
        std::vector<int> assignment;
        const double total = solver.Solve(c, assignment);
        ASSERT_TRUE(ValidAssignment(c, assignment)) << "trial " << trial;
        // Huge cases are checked for form only, as their sums can overflow: 1e308 + 1e308 is
        // already infinite.
        if (!huge) {
            const double best = BruteForceOptimum(c);
            if (std::isfinite(best)) {
                // Exact equality works because sums of 0, 0.5, 1 and 2 have no rounding error. If
                // no all-finite assignment exists, best is infinite and the total is left
                // unchecked.
                ASSERT_EQ(total, best) << "trial " << trial;
            }
        }
    }
}

}  // namespace
}  // namespace zwtest
