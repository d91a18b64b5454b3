// Optimal assignment of rows to columns for a non-negative cost matrix
// (starred/primed zeros with covered lines). Keeps nothing between calls.
#pragma once

#include <vector>

namespace ZWCF {

class HungarianAlgorithm {
public:
    HungarianAlgorithm() = default;
    ~HungarianAlgorithm() = default;

    // costs: rows of doubles (columns = length of the first row). On success
    // assignment holds one entry per row (column or -1) and the total input
    // cost is returned; on failure -1 is returned and assignment is untouched.
    double Solve(const std::vector<std::vector<double>>& costs, std::vector<int>& assignment);

    // costs column-major: element (r, c) at r + rows * c. 0 or -1.
    int AssignmentOptimal(int* assignment, double* cost, const double* costs, int rows, int cols);
};

}  // namespace ZWCF
