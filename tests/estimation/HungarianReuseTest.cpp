// A tracker keeps one solver for its whole life and solves problems of every
// size with it: no result may depend on the problems solved before.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Lcg.h"
#include "estimation/HungarianAlgorithm.h"

namespace zwtest {
namespace {

using ZWCF::HungarianAlgorithm;

using Costs = std::vector<std::vector<double>>;

struct Problem {
    int rows;
    int cols;
    int kind;  // 0: distinct costs, 1: many ties, 2: some NaN and +inf, 3: one negative cost (fails)
};

Costs Make(Lcg& rng, const Problem& p) {
    Costs costs(static_cast<size_t>(p.rows), std::vector<double>(static_cast<size_t>(p.cols)));
    for (auto& row : costs) {
        for (double& v : row) {
            const double u = static_cast<double>(rng.Next()) / 16777216.0;
            v = p.kind == 1 ? std::floor(u * 3.0) / 3.0 : u;
            if (p.kind == 2 && rng.Below(6) == 0) {
                v = rng.Below(2) == 0 ? std::numeric_limits<double>::quiet_NaN()
                                      : std::numeric_limits<double>::infinity();
            }
        }
    }
    if (p.kind == 3) costs.back().back() = -0.5;
    return costs;
}

TEST(HungarianReuse, ResultsDoNotDependOnEarlierSolves) {
    // Growing, shrinking, wide, tall, failing and degenerate problems in turn.
    const Problem problems[] = {{3, 5, 0}, {9, 2, 0},   {1, 1, 0}, {6, 6, 1}, {2, 9, 2},   {12, 30, 0}, {4, 4, 3},
                                {5, 3, 2}, {30, 12, 1}, {1, 7, 0}, {7, 1, 0}, {12, 30, 3}, {8, 8, 2},   {2, 2, 0}};
    Lcg rng(31u);
    HungarianAlgorithm shared;
    for (int pass = 0; pass < 3; ++pass) {
        for (const Problem& p : problems) {
            SCOPED_TRACE(testing::Message()
                         << "pass " << pass << ", " << p.rows << "x" << p.cols << ", kind " << p.kind);
            const Costs costs = Make(rng, p);
            std::vector<int> reused = {42};
            std::vector<int> fresh = {42};
            HungarianAlgorithm once;
            const double reusedCost = shared.Solve(costs, reused);
            const double freshCost = once.Solve(costs, fresh);
            EXPECT_EQ(reused, fresh);
            if (std::isnan(freshCost)) {
                EXPECT_TRUE(std::isnan(reusedCost));
            } else {
                EXPECT_EQ(reusedCost, freshCost);
            }
            if (p.kind == 3) {
                EXPECT_EQ(freshCost, -1.0);
                EXPECT_EQ(fresh, std::vector<int>{42});  // untouched on failure
            } else {
                EXPECT_EQ(fresh.size(), static_cast<size_t>(p.rows));
            }
        }
    }
}

// Copies get storage of their own: solving with one never disturbs another
// (and destroying all of them frees each buffer once).
TEST(HungarianReuse, CopiesSolveAlike) {
    Lcg rng(32u);
    HungarianAlgorithm original;
    std::vector<int> warmUp;
    original.Solve(Make(rng, {10, 10, 0}), warmUp);
    HungarianAlgorithm copy(original);
    HungarianAlgorithm assigned;
    assigned = original;

    const Costs costs = Make(rng, {6, 9, 1});
    std::vector<int> a;
    std::vector<int> b;
    std::vector<int> c;
    const double cost = original.Solve(costs, a);
    EXPECT_EQ(copy.Solve(costs, b), cost);
    EXPECT_EQ(assigned.Solve(costs, c), cost);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

}  // namespace
}  // namespace zwtest
