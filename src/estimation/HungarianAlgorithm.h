// Optimal assignment of rows to columns for a non-negative cost matrix
// (starred/primed zeros with covered lines). No result depends on an earlier
// call; only the working storage is kept for reuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZWCF {

// Where a matrix given column by column can differ from one value: every cell
// (r, c) holds `others` except, possibly, the listed ones, row by row with
// their columns ascending: row r's are columns[begin[r]] .. columns[begin[r + 1] - 1].
// Whoever fills a matrix knowing this (the IoU costs: cells of boxes that
// share no pixel all hold one value) lets the solver skip reading the rest.
// columns may hold more entries than are listed (storage kept for reuse).
// values, where the one who listed the cells gives them, holds the value of
// each listed cell (values[k] for columns[k]): the description then is the
// whole matrix, and SolveListed needs nothing else.
struct ListedCells {
    float others = 0.0f;
    std::vector<uint32_t> begin;  // one entry per row, then the end of the last row
    std::vector<uint32_t> columns;
    std::vector<float> values;

    // No row (the storage is kept).
    void Clear() { begin.clear(); }
};

class HungarianAlgorithm {
public:
    HungarianAlgorithm() = default;
    ~HungarianAlgorithm();
    // A copy starts with working storage of its own.
    HungarianAlgorithm(const HungarianAlgorithm&) {}
    HungarianAlgorithm& operator=(const HungarianAlgorithm&) { return *this; }

    // costs: rows of doubles (columns = length of the first row). On success
    // assignment holds one entry per row (column or -1) and the total input
    // cost is returned; on failure -1 is returned and assignment is untouched.
    double Solve(const std::vector<std::vector<double>>& costs, std::vector<int>& assignment);

    // The same for the matrix given column by column: element (r, c) is
    // columns[c][r], rows = length of the first column. Solving a float
    // matrix's transpose this way needs no transposed copy; the floats are
    // widened to double exactly, so the result is that of Solve on the
    // transposed doubles, log lines included.
    double SolveColumns(const std::vector<std::vector<float>>& columns, std::vector<int>& assignment);
    // The same with what the caller knows of the cells (null: nothing). The
    // result, log lines included, is the same as without; a description that
    // does not fit the matrix's shape is not used.
    double SolveColumns(const std::vector<std::vector<float>>& columns, std::vector<int>& assignment,
                        const ListedCells* listed);

    // The same for the rows x cols matrix that cells describes with its
    // values: the result, log lines included, is that of SolveColumns on
    // that matrix given column by column, with cells. A description that
    // does not fit the shape, or gives too few values, is refused: an error
    // line, -1, assignment untouched. rowCosts, when given, gets on success
    // the cost of each row's cell (cells.others for a row left without a
    // column); on failure its content is unspecified.
    double SolveListed(int rows, int cols, const ListedCells& cells, std::vector<int>& assignment,
                       std::vector<float>* rowCosts = nullptr);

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
    // bytes bytes of b, growing b when needed (content unspecified); null
    // when memory runs out.
    static void* Reserve(Buffer& b, size_t bytes);

    template <typename Source>
    int Optimal(const Source& source, int* assignment, double* cost, int rows, int cols);
    template <typename Source>
    double SolveFrom(const Source& source, int rows, int cols, std::vector<int>& assignment);

    Buffer resultBuffer_;  // the per-row result of Solve
    Buffer workBuffer_;    // working costs and the line bookkeeping
    Buffer denseBuffer_;   // SolveListed's matrix, written out where a step needs every cell
};

}  // namespace ZWCF
