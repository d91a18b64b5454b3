// Reference solver (see ReferenceHungarian.h); the code below is unchanged
// apart from its names and the line values of its own error lines, pinned
// to those it printed.
#include "ReferenceHungarian.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diagnostics/Log.h"

namespace zwtest {

namespace {

constexpr const char* kTag = "Hungarian";

// Working costs this close to 0 count as zeros (2^-52).
constexpr double kZeroTolerance = 2.220446049250313e-16;

// The line value comes from the caller as a literal, so moving code around does not change the
// logged text.
void LogEnter(const char* step, int line) {
    if (QLX::DebugLogEnabled()) QLX::LogDebug(kTag, ZW_LOG_PREFIX "enter", step, line);
}

// Storage of one solve, column-major like the costs, in a caller's block: costs, then zeroed flags.
class Work {
public:
    static size_t Bytes(int nRows, int nCols);      // the whole block
    static size_t FlagBytes(int nRows, int nCols);  // its zeroed tail

    // Lays the arrays out back to back, doubles first so that they get the block's own alignment.
    // For 2 x 3 there are 6 cells: dist takes bytes 0-47, star starts at 48, prime at 54, newStar
    // at 60, coveredCols at 66 and coveredRows at 69, ending at 71. The int product in n must not
    // overflow, so the caller checks the cell count first.
    Work(int nRows, int nCols, void* block) : rows(nRows), cols(nCols), n(nRows * nCols), block_(block) {
        if (block_ == nullptr) return;
        const size_t cells = static_cast<size_t>(n);
        dist = static_cast<double*>(block_);
        uint8_t* flags = reinterpret_cast<uint8_t*>(dist + cells);
        star = flags;
        prime = star + cells;
        newStar = prime + cells;
        coveredCols = newStar + cells;
        coveredRows = coveredCols + cols;
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

    bool Ok() const { return block_ != nullptr; }
    int Idx(int r, int c) const { return r + rows * c; }
    // The magnitude is compared, so a tiny negative left by rounding counts as a zero too.
    bool IsZero(int r, int c) const { return std::fabs(dist[Idx(r, c)]) < kZeroTolerance; }

    // A row holds at most one star, so the first hit is the only one; -1 means the row is
    // unassigned.
    int StarInRow(int r) const {
        for (int c = 0; c < cols; ++c) {
            if (star[Idx(r, c)]) return c;
        }
        return -1;
    }
    int StarInColumn(int c) const {
        for (int r = 0; r < rows; ++r) {
            if (star[Idx(r, c)]) return r;
        }
        return -1;
    }
    // A row gets at most one prime between two calls of Step4: Step3 covers the row right after
    // priming it, and only Step4 uncovers rows, clearing the primes as it does.
    int PrimeInRow(int r) const {
        for (int c = 0; c < cols; ++c) {
            if (prime[Idx(r, c)]) return c;
        }
        return -1;
    }

    const int rows;
    const int cols;
    const int n;
    // Number of stars in a finished assignment, set by Reduce; Step2b compares against it.
    int minDim = 0;
    double* dist = nullptr;
    uint8_t* star = nullptr;
    uint8_t* prime = nullptr;
    // Scratch copy for Step4, which must still look up the old stars while it sets the new ones.
    uint8_t* newStar = nullptr;
    uint8_t* coveredCols = nullptr;
    uint8_t* coveredRows = nullptr;

private:
    // Not owned: the block belongs to the solver's buffer and outlives this object.
    void* block_;
};

// Row (or column) reduction and the first stars.
void Reduce(Work& w) {
    // Reducing along the smaller dimension leaves a zero in each of its lines, since the minimum
    // minus itself is exactly 0, even for DBL_MAX. The costs {1, 2}, {1, 3} become {0, 1}, {0, 2}.
    if (w.rows <= w.cols) {
        w.minDim = w.rows;
        for (int r = 0; r < w.rows; ++r) {
            double minValue = w.dist[w.Idx(r, 0)];
            for (int c = 1; c < w.cols; ++c) {
                if (w.dist[w.Idx(r, c)] < minValue) minValue = w.dist[w.Idx(r, c)];
            }
            for (int c = 0; c < w.cols; ++c) w.dist[w.Idx(r, c)] -= minValue;
        }
        for (int r = 0; r < w.rows; ++r) {
            for (int c = 0; c < w.cols; ++c) {
                // A zero is starred only if its column is still free, and the break keeps it to
                // one star per row. In {0, 1}, {0, 2} row 0 takes column 0 and row 1 gets nothing,
                // so one of two columns is covered and the search goes on.
                if (w.IsZero(r, c) && !w.coveredCols[c]) {
                    w.star[w.Idx(r, c)] = 1;
                    w.coveredCols[c] = 1;
                    break;
                }
            }
        }
    } else {
        w.minDim = w.cols;
        for (int c = 0; c < w.cols; ++c) {
            double minValue = w.dist[w.Idx(0, c)];
            for (int r = 1; r < w.rows; ++r) {
                if (w.dist[w.Idx(r, c)] < minValue) minValue = w.dist[w.Idx(r, c)];
            }
            for (int r = 0; r < w.rows; ++r) w.dist[w.Idx(r, c)] -= minValue;
        }
        for (int c = 0; c < w.cols; ++c) {
            for (int r = 0; r < w.rows; ++r) {
                if (w.IsZero(r, c) && !w.coveredRows[r]) {
                    w.star[w.Idx(r, c)] = 1;
                    w.coveredCols[c] = 1;
                    w.coveredRows[r] = 1;
                    break;
                }
            }
        }
        // The row flags only marked rows that already had a star. Step3 must start with all rows
        // uncovered, or it would skip their zeros.
        std::memset(w.coveredRows, 0, static_cast<size_t>(w.rows));
    }
}

// Restores the column covers that Step3 removed. Setting flags is enough: flipping a path moves
// the star within a column but never empties the column, so one that is still covered still holds
// a star.
void Step2a(Work& w) {
    LogEnter("Step2a", 248);
    for (int c = 0; c < w.cols; ++c) {
        if (w.StarInColumn(c) >= 0) w.coveredCols[c] = 1;
    }
}

// True when every line of the smaller dimension is covered.
bool Step2b(const Work& w) {
    LogEnter("Step2b", 276);
    int covered = 0;
    for (int c = 0; c < w.cols; ++c) covered += w.coveredCols[c] ? 1 : 0;
    // This runs right after Reduce or Step2a, when the covered columns are exactly the starred
    // ones, so the count is the number of stars.
    return covered == w.minDim;
}

// Primes uncovered zeros pass by pass. Returns true with (primeRow, primeCol)
// set when a prime without a star in its row starts an augmenting path;
// false when no uncovered zero is left.
bool Step3(Work& w, int& primeRow, int& primeCol) {
    LogEnter("Step3", 307);
    for (;;) {
        bool found = false;
        for (int c = 0; c < w.cols; ++c) {
            if (w.coveredCols[c]) continue;
            for (int r = 0; r < w.rows; ++r) {
                if (w.coveredRows[r] || !w.IsZero(r, c)) continue;
                w.prime[w.Idx(r, c)] = 1;
                const int starCol = w.StarInRow(r);
                if (starCol < 0) {
                    primeRow = r;
                    primeCol = c;
                    return true;
                }
                // Trading the star's column for this row keeps the star covered but exposes the
                // other zeros of that column. If the column lies to the left of c, only the next
                // pass sees them, hence the outer loop. Each such trade covers one more row, so
                // the passes come to an end.
                w.coveredRows[r] = 1;
                w.coveredCols[starCol] = 0;
                found = true;
                break;  // on with the next column of this pass
            }
        }
        if (!found) return false;
    }
}

// Flips the alternating path of primes and stars that starts at (r, c).
void Step4(Work& w, int r, int c) {
    LogEnter("Step4", 360);
    const size_t cells = static_cast<size_t>(w.n);
    std::memcpy(w.newStar, w.star, cells);
    w.newStar[w.Idx(r, c)] = 1;
    int col = c;
    int starRow = w.StarInColumn(col);
    // Each old star on the path is replaced by the prime in its row, which leads to the next
    // column, until a column without a star ends the path with one star more than before. With a
    // star at (0, 0) and primes at (0, 1) and (1, 0), starting at (1, 0) leaves stars at (1, 0)
    // and (0, 1).
    while (starRow >= 0) {
        w.newStar[w.Idx(starRow, col)] = 0;
        const int primeCol = w.PrimeInRow(starRow);
        if (primeCol < 0) break;  // a starred row on the path always holds a prime
        w.newStar[w.Idx(starRow, primeCol)] = 1;
        col = primeCol;
        starRow = w.StarInColumn(col);
    }
    std::memcpy(w.star, w.newStar, cells);
    std::memset(w.prime, 0, cells);
    // Column covers are left alone here; Step2a must follow to bring them in line with the new
    // stars.
    std::memset(w.coveredRows, 0, static_cast<size_t>(w.rows));
}

// Moves the smallest uncovered cost into the covered lines, making at least
// one uncovered zero.
void Step5(Work& w) {
    LogEnter("Step5", 427);
    double h = DBL_MAX;
    for (int r = 0; r < w.rows; ++r) {
        if (w.coveredRows[r]) continue;
        for (int c = 0; c < w.cols; ++c) {
            if (!w.coveredCols[c] && w.dist[w.Idx(r, c)] < h) h = w.dist[w.Idx(r, c)];
        }
    }
    // Adding h to covered rows and then subtracting it from uncovered columns lowers cells with no
    // cover by h, raises doubly covered ones by h and leaves the rest as they were. A star or
    // prime in a covered row goes 0 + h - h and stays exactly 0. In {0, 1}, {0, 2} with column 0
    // covered, h is 1 and the result is {0, 0}, {0, 1}.
    for (int r = 0; r < w.rows; ++r) {
        if (!w.coveredRows[r]) continue;
        for (int c = 0; c < w.cols; ++c) {
            const double raised = w.dist[w.Idx(r, c)] + h;
            // A cell at DBL_MAX can overflow to infinity here; pinning it keeps the working costs
            // finite.
            w.dist[w.Idx(r, c)] = raised > DBL_MAX ? DBL_MAX : raised;
        }
    }
    for (int c = 0; c < w.cols; ++c) {
        if (w.coveredCols[c]) continue;
        for (int r = 0; r < w.rows; ++r) w.dist[w.Idx(r, c)] -= h;
    }
}

// With more rows than columns some rows have no star, and their entry is -1.
void BuildAssignmentVector(const Work& w, int* assignment) {
    LogEnter("BuildAssignmentVector", 215);
    for (int r = 0; r < w.rows; ++r) assignment[r] = w.StarInRow(r);
}

// Sums the caller's costs, not the reduced ones, and adds to *cost, which must therefore start at
// 0. For {1, 2}, {1, 3} the assignment {1, 0} gives 2 + 1 = 3.
void ComputeAssignmentCost(const int* assignment, double* cost, const double* costs, int rows) {
    LogEnter("ComputeAssignmentCost", 234);
    for (int r = 0; r < rows; ++r) {
        if (assignment[r] >= 0) *cost += costs[r + rows * assignment[r]];
    }
}

// Makes a 64-bit cell count fit the %d of the error line; two large negative dimensions can give a
// product above INT_MAX.
int ClampToInt(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

double ReferenceHungarian::Solve(const std::vector<std::vector<double>>& costs, std::vector<int>& assignment) {
    // Since negative costs are rejected, -1 cannot be mistaken for a real total.
    if (costs.empty() || costs[0].empty()) return -1;
    const size_t nRows = costs.size();
    const size_t nCols = costs[0].size();
    // Each side is checked before the product, which with a 64-bit size_t then stays below 2^62
    // and cannot wrap.
    if (nRows > static_cast<size_t>(INT_MAX) || nCols > static_cast<size_t>(INT_MAX) ||
        nRows * nCols > static_cast<size_t>(INT_MAX)) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "cost matrix too large: %zu x %zu", "Solve", 250, nRows, nCols);
        return -1;
    }
    for (size_t r = 0; r < nRows; ++r) {
        // Longer rows pass; their extra costs are never read.
        if (costs[r].size() < nCols) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "row %d has %d costs, fewer than %d", "Solve", 256, static_cast<int>(r),
                          static_cast<int>(costs[r].size()), static_cast<int>(nCols));
            return -1;
        }
    }
    const int rows = static_cast<int>(nRows);
    const int cols = static_cast<int>(nCols);

    // Column-major costs followed by the per-row result.
    const size_t cells = nRows * nCols;
    void* block = Reserve(costBuffer_, cells * sizeof(double) + nRows * sizeof(int), 0);
    if (block == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "calloc fail", "Solve", 268);
        return -1;
    }
    // The block is the solver's own and stays for the next solve; every
    // value in it is written below before it is read.
    double* flat = static_cast<double*>(block);
    int* result = reinterpret_cast<int*>(flat + cells);
    for (int r = 0; r < rows; ++r) {
        const double* src = costs[static_cast<size_t>(r)].data();
        for (int c = 0; c < cols; ++c) flat[r + rows * c] = src[c];
    }

    double cost = 0.0;
    // Costs and result live in costBuffer_ while the call reserves only workBuffer_, so growing
    // that one cannot free what these pointers refer to.
    const int ret = AssignmentOptimal(result, &cost, flat, rows, cols);
    if (ret != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX " func[AssignmentOptimal] failed. ret[%d]", "Solve", 45, ret);
        return -1;
    }
    assignment.assign(result, result + rows);
    return cost;
}

int ReferenceHungarian::AssignmentOptimal(int* assignment, double* cost, const double* costs, int rows, int cols) {
    LogEnter("AssignmentOptimal", 61);
    if (assignment == nullptr || cost == nullptr || costs == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "assignment %p, cost %p, costs %p", "AssignmentOptimal", 295,
                      static_cast<void*>(assignment), static_cast<void*>(cost), static_cast<const void*>(costs));
        return -1;
    }
    *cost = 0;
    // Done before the checks below, so a failure from here on leaves -1 in each entry and a cost
    // of 0.
    for (int r = 0; r < rows; ++r) assignment[r] = -1;

    // Widened before multiplying, so that the product itself cannot overflow int.
    const long long elements = static_cast<long long>(rows) * cols;
    if (rows < 1 || cols < 1) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "nOfElements[%d] not Valid. nOfRows[%d] nOfColumns[%d]", "AssignmentOptimal",
                      89, ClampToInt(elements), rows, cols);
        return -1;
    }
    if (elements > INT_MAX) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "nOfElements[%lld] too large. nOfRows[%d] nOfColumns[%d]",
                      "AssignmentOptimal", 310, elements, rows, cols);
        return -1;
    }

    Work w(rows, cols, Reserve(workBuffer_, Work::Bytes(rows, cols), Work::FlagBytes(rows, cols)));
    if (!w.Ok()) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "calloc fail", "AssignmentOptimal", 316);
        return -1;
    }
    for (int k = 0; k < w.n; ++k) {
        const double v = costs[k];
        if (v < 0) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "All matrix elements have to be non-negative.", "AssignmentOptimal", 114);
            return -1;
        }
        // NaN passes the test above because it compares false with 0, so it is caught here and,
        // like infinity, becomes the dearest finite cost.
        w.dist[k] = (std::isnan(v) || v > DBL_MAX) ? DBL_MAX : v;
    }

    Reduce(w);
    // Each round adds one star, so at most minDim rounds run. Step5 is repeated until Step3 finds
    // a path, and Step4 must come before Step2a, which covers columns by the new stars.
    for (;;) {
        if (Step2b(w)) break;
        int primeRow = -1;
        int primeCol = -1;
        while (!Step3(w, primeRow, primeCol)) Step5(w);
        Step4(w, primeRow, primeCol);
        Step2a(w);
    }
    BuildAssignmentVector(w, assignment);
    ComputeAssignmentCost(assignment, cost, costs, rows);
    return 0;
}

// ---- working storage

namespace {

// Three flags per cell plus one per line: 3 * 6 + 2 + 3 = 23 for 2 x 3. Must match the layout in
// the constructor.
size_t Work::FlagBytes(int nRows, int nCols) {
    const size_t cells = static_cast<size_t>(nRows) * static_cast<size_t>(nCols);
    return 3 * cells + static_cast<size_t>(nRows) + static_cast<size_t>(nCols);
}

// The working costs are all written (AssignmentOptimal) before they are read.
size_t Work::Bytes(int nRows, int nCols) {
    const size_t cells = static_cast<size_t>(nRows) * static_cast<size_t>(nCols);
    return cells * sizeof(double) + FlagBytes(nRows, nCols);
}

}  // namespace

ReferenceHungarian::~ReferenceHungarian() {
    std::free(costBuffer_.data);
    std::free(workBuffer_.data);
}

void* ReferenceHungarian::Reserve(Buffer& b, size_t bytes, size_t zeroTail) {
    // A buffer only grows. The old block is freed before the new one is allocated, so its contents
    // are lost, and a failed allocation records 0 bytes so that the next call tries again.
    if (bytes > b.bytes || b.data == nullptr) {
        std::free(b.data);
        b.data = std::calloc(bytes, 1);
        b.bytes = b.data != nullptr ? bytes : 0;
        return b.data;
    }
    // The tail is counted from the end of the request, not of the buffer: 71 bytes with a tail of
    // 23 clears bytes 48-70 even in a larger block.
    std::memset(static_cast<uint8_t*>(b.data) + (bytes - zeroTail), 0, zeroTail);
    return b.data;
}

}  // namespace zwtest
