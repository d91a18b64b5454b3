// The solver as it was before its bookkeeping became index arrays: a flag
// matrix per star, prime and star copy, three copies of the costs and plain
// line scans. Kept unchanged as the reference that the differential tests
// compare the library's solver with, bit for bit and log line for log line.
#pragma once

#include <cstddef>
#include <vector>

namespace zwtest {

class ReferenceHungarian {
public:
    ReferenceHungarian() = default;
    ~ReferenceHungarian();
    // A copy starts with working storage of its own.
    ReferenceHungarian(const ReferenceHungarian&) {}
    ReferenceHungarian& operator=(const ReferenceHungarian&) { return *this; }

    // costs: rows of doubles (columns = length of the first row). On success
    // assignment holds one entry per row (column or -1) and the total input
    // cost is returned; on failure -1 is returned and assignment is untouched.
    double Solve(const std::vector<std::vector<double>>& costs, std::vector<int>& assignment);

    // costs column-major: element (r, c) at r + rows * c. 0 or -1.
    int AssignmentOptimal(int* assignment, double* cost, const double* costs, int rows, int cols);

private:
    // Working storage kept from solve to solve so that steady frames do not
    // allocate. A solve reads nothing it has not written or zeroed itself, so
    // no result depends on an earlier solve.
    struct Buffer {
        void* data = nullptr;
        size_t bytes = 0;
    };
    // bytes bytes of b, the last zeroTail of them zero, growing b when needed;
    // null when memory runs out.
    static void* Reserve(Buffer& b, size_t bytes, size_t zeroTail);

    Buffer costBuffer_;  // Solve: column-major costs and the per-row result
    Buffer workBuffer_;  // AssignmentOptimal: working costs and the line flags
};

}  // namespace zwtest
