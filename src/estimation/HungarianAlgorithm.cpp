// Optimal assignment with starred and primed zeros and covered lines. The
// steps hand control to each other in a loop until every line of the smaller
// dimension holds a star.
//
// Bookkeeping: a row holds at most one star and, between two augmenting
// paths, at most one prime (a primed row is covered or ends the search), and
// a column holds at most one star. The stars and primes are therefore kept as
// index arrays (star column of each row, star row of each column, prime
// column of each row), which answer every "first star/prime in this line"
// question the steps ask in one read. An augmenting path visits distinct
// columns, so flipping it in place reads the same stars as flipping a copy.
//
// Non-finite costs: in the working copy a NaN or +inf cost counts as the
// largest finite double, and the additions of Step5 saturate there. Every
// working value therefore stays finite and non-negative, each Step5 makes an
// exact zero, and the solve ends after at most minDim augmenting paths. The
// reported total still sums the caller's own values.
#include "estimation/HungarianAlgorithm.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "diagnostics/Log.h"
#include "simd/Simd.h"

namespace ZWCF {

namespace {

constexpr const char* kTag = "Hungarian";

// Line values of the solver's own error lines (fixed, so that moving code
// does not change what they print).
constexpr int kLineSolveFailed = 45;
constexpr int kLineInvalidElements = 89;
constexpr int kLineNegativeCost = 114;
constexpr int kLineTooLarge = 250;
constexpr int kLineRagged = 256;
constexpr int kLineResultAlloc = 268;
constexpr int kLineNullArgument = 295;
constexpr int kLineTooManyElements = 310;
constexpr int kLineWorkAlloc = 316;
constexpr int kLineListedMisfit = 262;

// Line values of the step entry lines, printed while debug logging is on.
constexpr int kLineComputeCostEnter = 234;
constexpr int kLineBuildAssignmentEnter = 215;
constexpr int kLineAssignmentOptimalEnter = 61;
constexpr int kLineStep2aEnter = 248;
constexpr int kLineStep2bEnter = 276;
constexpr int kLineStep3Enter = 307;
constexpr int kLineStep4Enter = 360;
constexpr int kLineStep5Enter = 427;

// Working costs this close to 0 count as zeros (2^-52).
constexpr double kZeroTolerance = 2.220446049250313e-16;

void LogEnter(const char* step, int line) {
    if (QLX::DebugLogEnabled()) QLX::LogDebug(kTag, ZW_LOG_PREFIX "enter", step, line);
}

// How a column fill also keeps the row minima of the working copy: not at
// all, starting them (first column), or lowering them (later columns; a
// later equal value does not replace an earlier one).
enum class RowMinima { kNone, kStart, kLower };

// Writes one column of the working copy (n values) from load(r); false when
// a cost is negative. Ordinary costs (finite, not negative) take one test.
template <RowMinima kMinima, typename Load>
bool FillColumn(double* dst, double* rowMin, int n, Load load) {
    for (int r = 0; r < n; ++r) {
        double v = load(r);
        if (!(v >= 0.0 && v <= DBL_MAX)) {
            if (v < 0) return false;
            v = DBL_MAX;  // NaN or +inf
        }
        dst[r] = v;
        if (kMinima == RowMinima::kStart) rowMin[r] = v;
        if (kMinima == RowMinima::kLower) rowMin[r] = v < rowMin[r] ? v : rowMin[r];
    }
    return true;
}

template <typename Load>
bool FillColumn(RowMinima minima, double* dst, double* rowMin, int n, Load load) {
    switch (minima) {
        case RowMinima::kStart: return FillColumn<RowMinima::kStart>(dst, rowMin, n, load);
        case RowMinima::kLower: return FillColumn<RowMinima::kLower>(dst, rowMin, n, load);
        default: return FillColumn<RowMinima::kNone>(dst, rowMin, n, load);
    }
}

// The caller's costs, read through one accessor so that every input form
// shares the steps below; Column fills one column of the working copy.
struct RowSource {  // rows of doubles
    const std::vector<std::vector<double>>& rows;
    double At(int r, int c) const { return rows[static_cast<size_t>(r)][static_cast<size_t>(c)]; }
    bool Column(int c, RowMinima minima, double* dst, double* rowMin, int n) const {
        return FillColumn(minima, dst, rowMin, n, [this, c](int r) { return At(r, c); });
    }
};
struct ColumnSource {  // columns of floats
    const std::vector<std::vector<float>>& columns;
    const ListedCells* listed;  // what the caller knows of the cells, or null
    double At(int r, int c) const {
        return static_cast<double>(columns[static_cast<size_t>(c)][static_cast<size_t>(r)]);
    }
    bool Column(int c, RowMinima minima, double* dst, double* rowMin, int n) const {
        const float* src = columns[static_cast<size_t>(c)].data();
        return FillColumn(minima, dst, rowMin, n, [src](int r) { return static_cast<double>(src[r]); });
    }
};
// A matrix known from its listed cells and their values alone. The full
// reduction, taken only for a cost the shortcut refuses, reads image, the
// whole matrix column-major, which Optimal writes out for it.
struct ListedSource {
    const ListedCells& cells;
    float* rowCosts;  // where At keeps the cell it read, per row; or null
    mutable const float* image = nullptr;
    double At(int r, int c) const {
        const uint32_t* first = cells.columns.data() + cells.begin[static_cast<size_t>(r)];
        const uint32_t* last = cells.columns.data() + cells.begin[static_cast<size_t>(r) + 1];
        float v = cells.others;
        for (const uint32_t* k = first; k != last; ++k) {
            if (*k == static_cast<uint32_t>(c)) {
                v = cells.values[k - cells.columns.data()];
                break;
            }
        }
        if (rowCosts != nullptr) rowCosts[r] = v;
        return static_cast<double>(v);
    }
    bool Column(int c, RowMinima minima, double* dst, double* rowMin, int n) const {
        const float* src = image + static_cast<size_t>(n) * static_cast<size_t>(c);
        return FillColumn(minima, dst, rowMin, n, [src](int r) { return static_cast<double>(src[r]); });
    }
};
// True when the offsets of cells frame rows rows: one per row and the end,
// the first 0, the end not past the entries (nor past the values when
// valued). Whoever reads the rows checks each row's own offsets and columns
// (RowFits) as it reads them.
bool FramesRows(const ListedCells& cells, int rows, bool valued) {
    const size_t n = static_cast<size_t>(rows);
    if (cells.begin.size() != n + 1 || cells.begin[0] != 0 || cells.begin[n] > cells.columns.size()) return false;
    return !valued || cells.begin[n] <= cells.values.size();
}
// True when the row's entries first .. last of columns name columns
// strictly ascending inside cols columns.
inline bool RowFits(const uint32_t* columns, uint32_t first, uint32_t last, int cols) {
    if (last < first) return false;
    uint32_t next = 0;  // the smallest column the next entry may name
    for (uint32_t k = first; k < last; ++k) {
        if (columns[k] < next || columns[k] >= static_cast<uint32_t>(cols)) return false;
        next = columns[k] + 1;
    }
    return true;
}
// The matrix of cells (rows x cols, its rows framed) into image,
// column-major; false, image partly written, when a row does not fit.
bool WriteImage(const ListedCells& cells, int rows, int cols, float* image) {
    std::fill(image, image + static_cast<size_t>(rows) * static_cast<size_t>(cols), cells.others);
    const uint32_t* columns = cells.columns.data();
    const float* values = cells.values.data();
    for (int r = 0; r < rows; ++r) {
        const uint32_t first = cells.begin[static_cast<size_t>(r)];
        const uint32_t last = cells.begin[static_cast<size_t>(r) + 1];
        if (!RowFits(columns, first, last, cols)) return false;
        for (uint32_t k = first; k < last; ++k) {
            image[static_cast<size_t>(r) + static_cast<size_t>(rows) * columns[k]] = values[k];
        }
    }
    return true;
}
struct FlatSource {  // column-major doubles
    const double* costs;
    int rows;
    double At(int r, int c) const { return costs[r + rows * c]; }
    bool Column(int c, RowMinima minima, double* dst, double* rowMin, int n) const {
        const double* src = costs + static_cast<size_t>(rows) * static_cast<size_t>(c);
        return FillColumn(minima, dst, rowMin, n, [src](int r) { return src[r]; });
    }
};

// Storage of one solve in a caller's block: the working costs (column-major
// like the flat input), then the star/prime indices and the line covers.
//
// Shared columns: a column whose cells all hold one listed value (ListedCells)
// and that holds no star is never covered (only starred columns are), so
// every step does the same to all such columns, which therefore keep equal
// working values. Their values are kept once, in shared; the column's own
// storage is written only when it gets a star.
class Work {
public:
    static size_t Bytes(int nRows, int nCols) {
        const size_t r = static_cast<size_t>(nRows);
        const size_t c = static_cast<size_t>(nCols);
        const size_t n = r * c;
        return n * sizeof(double) + 2 * r * sizeof(double) + r * sizeof(float) + (2 * r + c) * sizeof(int) +
               (2 * r + 2 * n) * sizeof(int) + r + 2 * c;
    }

    Work(int nRows, int nCols, void* block) : rows(nRows), cols(nCols), n(nRows * nCols) {
        if (block == nullptr) return;
        const size_t r = static_cast<size_t>(nRows);
        const size_t c = static_cast<size_t>(nCols);
        dist = static_cast<double*>(block);
        rowMin = dist + static_cast<size_t>(n);
        shared = rowMin + r;
        rowMinF = reinterpret_cast<float*>(shared + r);
        starInRow = reinterpret_cast<int*>(rowMinF + r);
        primeInRow = starInRow + r;
        starInCol = primeInRow + r;
        zeroHead = starInCol + c;
        zeroTail = zeroHead + r;
        zeroNext = zeroTail + r;
        zeroCol = zeroNext + static_cast<size_t>(n);
        coveredRows = reinterpret_cast<uint8_t*>(zeroCol + static_cast<size_t>(n));
        coveredCols = coveredRows + r;
        isShared = coveredCols + c;
        // The index arrays are adjacent ints (all bytes 0xFF is -1), the
        // cover and sharing arrays adjacent bytes: two fills. The zero lists
        // start empty.
        std::memset(starInRow, 0xFF, (4 * r + c) * sizeof(int));
        std::memset(coveredRows, 0, r + 2 * c);
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

    bool Ok() const { return dist != nullptr; }
    double& At(int r, int c) { return dist[r + rows * c]; }
    double* Column(int c) { return dist + static_cast<size_t>(rows) * static_cast<size_t>(c); }
    bool IsZero(int r, int c) const { return std::fabs(dist[r + rows * c]) < kZeroTolerance; }
    void Star(int r, int c) {
        if (isShared[c]) Unshare(c);
        starInRow[r] = c;
        starInCol[c] = r;
    }
    // Gives shared column c its own copy of the shared values.
    void Unshare(int c) {
        std::memcpy(Column(c), shared, static_cast<size_t>(rows) * sizeof(double));
        isShared[c] = 0;
        --sharedCount;
    }
    // Appends column c to row r's list of zeros (columns met in increasing order).
    void NoteZero(int r, int c) {
        const int k = zeroCount++;
        zeroCol[k] = c;
        if (zeroTail[r] < 0) {
            zeroHead[r] = k;
        } else {
            zeroNext[zeroTail[r]] = k;
        }
        zeroTail[r] = k;
    }

    const int rows;
    const int cols;
    const int n;
    int minDim = 0;
    bool zerosListed = false;    // the reduction listed every zero of each row
    bool starsPlaced = false;    // the first stars are placed already (StarFromListedCells)
    int firstStars = 0;          // ... and their number, which is that of the covered columns
    bool starsAtMinima = false;  // ... and each costs its row's minimum (rowMinF)
    bool costsPending = false;   // dist not written yet (WriteReducedColumns)
    bool listedPending = false;  // ... and the listed cells describe it (WriteListedColumns)
    int zeroCount = 0;
    int sharedCount = 0;  // columns whose values are those of shared
    double* dist = nullptr;
    double* rowMin = nullptr;   // the minimum of each row (rows <= cols)
    double* shared = nullptr;   // the working values of every shared column
    float* rowMinF = nullptr;   // the same, while float columns are read
    int* starInRow = nullptr;   // column of the row's star, or -1
    int* primeInRow = nullptr;  // column of the row's prime, or -1
    int* starInCol = nullptr;   // row of the column's star, or -1
    int* zeroHead = nullptr;    // first entry of the row's zero list, or -1
    int* zeroTail = nullptr;    // last entry of the row's zero list, or -1
    int* zeroNext = nullptr;    // next entry of the same row (valid below zeroCount)
    int* zeroCol = nullptr;     // column of the entry
    uint8_t* coveredRows = nullptr;
    uint8_t* coveredCols = nullptr;
    uint8_t* isShared = nullptr;  // 1: the column's values are in shared, not in dist
};

// Float columns whose costs are all ordinary (finite, not negative, not -0)
// in the shape rows <= cols: the row minima come from the floats (widening is
// exact and keeps the order, so they are the minima of the doubles), then
// each cell is written once, already reduced, and the zeros are listed per
// row for the first stars. The values are those of the copy-then-reduce
// path; any other input takes that path. False: not taken, nothing written
// but scratch.
typedef float Float4 __attribute__((vector_size(16)));
typedef uint32_t Bits4 __attribute__((vector_size(16)));

void WriteReducedColumns(const std::vector<std::vector<float>>& columns, Work& w, bool noteZeros);
void WriteListedColumns(const std::vector<std::vector<float>>& columns, const ListedCells& listed, Work& w);

bool ReduceOrdinaryColumns(const std::vector<std::vector<float>>& columns, Work& w) {
    const int rows = w.rows;
    float* minF = w.rowMinF;
    for (int r = 0; r < rows; ++r) minF[r] = std::numeric_limits<float>::infinity();
    // Largest finite float: bit patterns above it are infinities, NaNs and
    // every negative value (-0 included).
    const Bits4 limit = {0x7F7FFFFFu, 0x7F7FFFFFu, 0x7F7FFFFFu, 0x7F7FFFFFu};
    typedef int32_t Mask4 __attribute__((vector_size(16)));
    Mask4 bad = {0, 0, 0, 0};
    uint32_t badTail = 0;
    for (int c = 0; c < w.cols; ++c) {
        const float* src = columns[static_cast<size_t>(c)].data();
        int r = 0;
        for (; r + 4 <= rows; r += 4) {
            Float4 v;
            Float4 m;
            std::memcpy(&v, src + r, sizeof v);
            std::memcpy(&m, minF + r, sizeof m);
            Bits4 bits;
            std::memcpy(&bits, &v, sizeof bits);
            bad |= bits > limit;
            m = v < m ? v : m;
            std::memcpy(minF + r, &m, sizeof m);
        }
        for (; r < rows; ++r) {
            uint32_t bits;
            std::memcpy(&bits, src + r, sizeof bits);
            badTail |= bits > 0x7F7FFFFFu ? 1u : 0u;
            minF[r] = src[r] < minF[r] ? src[r] : minF[r];
        }
    }
    if ((bad[0] | bad[1] | bad[2] | bad[3] | badTail) != 0) return false;

    // With every row minimum at least 2^-28, a cell above its row's minimum
    // is at least one float step (>= 2^-51) above it, so its reduced value is
    // not below the tolerance: the zeros are the cells equal to their row's minimum. The
    // working copy is then written only when the first stars do not finish.
    bool minimaNormal = true;
    for (int r = 0; r < rows; ++r) minimaNormal &= minF[r] >= 0x1p-28f;
    if (minimaNormal) {
        for (int c = 0; c < w.cols; ++c) {
            const float* src = columns[static_cast<size_t>(c)].data();
            int r = 0;
            for (; r + 4 <= rows; r += 4) {
                unsigned zeros = zw::simd::EqualLanes(zw::simd::LoadF32x4(src + r), zw::simd::LoadF32x4(minF + r));
                while (zeros != 0) {
                    w.NoteZero(r + __builtin_ctz(zeros), c);
                    zeros &= zeros - 1;
                }
            }
            for (; r < rows; ++r) {
                if (src[r] == minF[r]) w.NoteZero(r, c);
            }
        }
        w.zerosListed = true;
        w.costsPending = true;
        return true;
    }
    WriteReducedColumns(columns, w, true);
    w.zerosListed = true;
    return true;
}

// Column c of the reduced working copy from its floats src and the row
// minima in rowMin; noteZeros also lists the column's zeros in their rows.
void WriteReducedColumn(const float* src, int c, Work& w, bool noteZeros) {
    const int rows = w.rows;
    const double* minD = w.rowMin;
    double* dst = w.Column(c);
    int r = 0;
    const zw::simd::F64x2 tol = zw::simd::SplatF64x2(kZeroTolerance);
    for (; r + 4 <= rows; r += 4) {
        // Not negative: every value is at least its row's minimum.
        const zw::simd::F64x2 lo = zw::simd::WidenTwo(src + r) - zw::simd::LoadF64x2(minD + r);
        const zw::simd::F64x2 hi = zw::simd::WidenTwo(src + r + 2) - zw::simd::LoadF64x2(minD + r + 2);
        zw::simd::StoreF64x2(dst + r, lo);
        zw::simd::StoreF64x2(dst + r + 2, hi);
        if (!noteZeros) continue;
        unsigned zeros = zw::simd::LessLanes(lo, tol) | zw::simd::LessLanes(hi, tol) << 2;
        while (zeros != 0) {
            w.NoteZero(r + __builtin_ctz(zeros), c);
            zeros &= zeros - 1;
        }
    }
    for (; r < rows; ++r) {
        const double v = static_cast<double>(src[r]) - minD[r];
        dst[r] = v;
        if (noteZeros && v < kZeroTolerance) w.NoteZero(r, c);
    }
}

// The reduced working copy of ordinary float columns (rows <= cols), from
// the row minima in rowMinF (widened into rowMin); noteZeros also lists each
// row's zeros.
void WriteReducedColumns(const std::vector<std::vector<float>>& columns, Work& w, bool noteZeros) {
    double* minD = w.rowMin;
    for (int r = 0; r < w.rows; ++r) minD[r] = static_cast<double>(w.rowMinF[r]);
    for (int c = 0; c < w.cols; ++c) WriteReducedColumn(columns[static_cast<size_t>(c)].data(), c, w, noteZeros);
}

// WriteReducedColumns for the matrix StarFromListedCells has taken: the
// columns no row lists and no star holds become shared columns, their
// reduced values (others minus the row minima, as the full write gives them)
// written once.
// What both writes share: the row minima widened, shared's values (others
// minus each row's minimum), and the columns no row lists and no star holds
// marked shared; every other column is handed to ownColumn(c).
template <typename OwnColumn>
void ShareUnlistedColumns(const ListedCells& listed, Work& w, OwnColumn ownColumn) {
    double* minD = w.rowMin;
    const double others = static_cast<double>(listed.others);
    for (int r = 0; r < w.rows; ++r) {
        minD[r] = static_cast<double>(w.rowMinF[r]);
        w.shared[r] = others - minD[r];
    }
    uint8_t* isShared = w.isShared;
    std::memset(isShared, 1, static_cast<size_t>(w.cols));
    const uint32_t* listedColumn = listed.columns.data();
    const uint32_t end = listed.begin[static_cast<size_t>(w.rows)];
    for (uint32_t k = 0; k < end; ++k) isShared[listedColumn[k]] = 0;
    w.sharedCount = 0;
    for (int c = 0; c < w.cols; ++c) {
        if (isShared[c] && w.starInCol[c] < 0) {
            ++w.sharedCount;
            continue;
        }
        isShared[c] = 0;
        ownColumn(c);
    }
}

void WriteListedColumns(const std::vector<std::vector<float>>& columns, const ListedCells& listed, Work& w) {
    ShareUnlistedColumns(listed, w,
                         [&](int c) { WriteReducedColumn(columns[static_cast<size_t>(c)].data(), c, w, false); });
}

// WriteListedColumns for a matrix known from its listed values: a column
// that is not shared starts as shared's values (what every cell not listed
// reduces to) and takes its listed cells' reduced values.
void WriteListedValues(const ListedCells& cells, Work& w) {
    ShareUnlistedColumns(
        cells, w, [&w](int c) { std::memcpy(w.Column(c), w.shared, static_cast<size_t>(w.rows) * sizeof(double)); });
    const double* minD = w.rowMin;
    const uint32_t* columns = cells.columns.data();
    const float* values = cells.values.data();
    // Every listed column has its own storage now.
    for (int r = 0; r < w.rows; ++r) {
        for (uint32_t k = cells.begin[static_cast<size_t>(r)]; k < cells.begin[static_cast<size_t>(r) + 1]; ++k) {
            w.At(r, static_cast<int>(columns[k])) = static_cast<double>(values[k]) - minD[r];
        }
    }
}

bool Ordinary(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits <= 0x7F7FFFFFu;  // finite, not negative, not -0
}

// The first uncovered zero of row r for StarFromCells, with its cost in
// cell: its listed columns are first .. last, value(k) the value of entry k;
// othersZero: the cells not listed are zeros, of cost others. Every column
// below firstUncovered is covered (and columns are only ever covered while
// the first stars are placed), which spares rows of others-zeros the walk
// over the covered columns.
template <typename Value, typename Zero>
int FirstListedZero(const uint32_t* first, const uint32_t* last, Value value, int cols, const uint8_t* coveredCols,
                    bool othersZero, float others, Zero zero, int& firstUncovered, float& cell) {
    if (!othersZero) {
        for (const uint32_t* k = first; k != last; ++k) {
            if (coveredCols[*k]) continue;
            const float v = value(k);
            if (!zero(v)) continue;
            cell = v;
            return static_cast<int>(*k);
        }
        return -1;
    }
    // The first uncovered column not listed with a value that is no zero.
    int c = firstUncovered;
    while (c < cols && coveredCols[c]) ++c;
    firstUncovered = c;
    const uint32_t* k = first;
    for (; c < cols; ++c) {
        while (k != last && *k < static_cast<uint32_t>(c)) ++k;
        if (coveredCols[c]) continue;
        if (k != last && *k == static_cast<uint32_t>(c)) {
            const float v = value(k);
            if (!zero(v)) continue;
            cell = v;
            return c;
        }
        cell = others;
        return c;
    }
    return -1;
}

// What StarFromCells made of a description.
enum class Listing {
    kTaken,    // the first stars are placed
    kRefused,  // a cost that is not ordinary: nothing written but scratch
    kMisfit,   // a row that does not fit the matrix: the same
};

// ReduceOrdinaryColumns and the first stars of Reduce for a matrix of the
// shape rows <= cols whose cells all hold listed.others except the listed
// ones (rows framed, FramesRows), reading only those (value(k): the value of
// entry k): a row's minimum is the smallest listed value, or others when
// that is smaller or the row leaves a column out; its zeros are the cells
// whose reduced value (the double difference the working copy holds) is
// below the tolerance: listed cells, and when others is such a value also
// every cell not listed. With the same minima, the same zeros met row by row
// in increasing column order give the same stars. A row's star depends only
// on its own minimum and the stars above it, so one pass over the rows
// checks, reduces and stars each. Only for ordinary costs (finite, not
// negative, not -0).
template <typename Value>
Listing StarFromCells(const ListedCells& listed, Value value, Work& w) {
    const int rows = w.rows;
    const int cols = w.cols;
    if (!Ordinary(listed.others)) return Listing::kRefused;
    const float others = listed.others;
    const uint32_t* begin = listed.begin.data();
    const uint32_t* columns = listed.columns.data();
    float* minF = w.rowMinF;
    uint8_t* coveredCols = w.coveredCols;
    w.minDim = rows;
    int firstUncovered = 0;
    int stars = 0;
    bool atMinima = true;
    for (int r = 0; r < rows; ++r) {
        const uint32_t first = begin[r];
        const uint32_t last = begin[r + 1];
        if (last == first + 1 && columns[first] < static_cast<uint32_t>(cols)) {
            // The common row: one listed cell below others (and so ordinary)
            // and not tiny. It is the minimum and the row's only zero, as
            // the general walk below finds.
            const uint32_t c = columns[first];
            const float v = value(columns + first, r);
            if (v >= 0x1p-28f && v < others) {
                minF[r] = v;
                if (!coveredCols[c]) {
                    w.starInRow[r] = static_cast<int>(c);
                    w.starInCol[c] = r;
                    coveredCols[c] = 1;
                    ++stars;
                }
                continue;
            }
        }
        Listing refusal = last < first ? Listing::kMisfit : Listing::kTaken;
        float m = last - first < static_cast<uint32_t>(cols) ? others : std::numeric_limits<float>::infinity();
        uint32_t next = 0;  // the smallest column the next entry may name
        for (uint32_t k = first; k < last && refusal == Listing::kTaken; ++k) {
            const uint32_t c = columns[k];
            if (c < next || c >= static_cast<uint32_t>(cols)) {
                refusal = Listing::kMisfit;  // and no value read for it
                break;
            }
            next = c + 1;
            const float v = value(columns + k, r);
            if (!Ordinary(v)) refusal = Listing::kRefused;
            m = v < m ? v : m;
        }
        if (refusal != Listing::kTaken) {
            // Back to the state of a fresh Work: no star, no covered column.
            for (int above = 0; above < r; ++above) {
                const int c = w.starInRow[above];
                if (c < 0) continue;
                w.starInRow[above] = -1;
                w.starInCol[c] = -1;
                coveredCols[c] = 0;
            }
            return refusal;
        }
        minF[r] = m;
        const uint32_t* firstColumn = columns + first;
        const uint32_t* lastColumn = columns + last;
        const auto rowValue = [value, r](const uint32_t* k) { return value(k, r); };
        int star;
        float cell = others;
        if (m >= 0x1p-28f) {
            // A cell above such a minimum is at least one float step (>=
            // 2^-51) above it: the zeros are the cells equal to it.
            star = FirstListedZero(
                firstColumn, lastColumn, rowValue, cols, coveredCols, others == m, others,
                [m](float v) { return v == m; }, firstUncovered, cell);
        } else {
            const double md = static_cast<double>(m);
            const auto zero = [md](float v) { return static_cast<double>(v) - md < kZeroTolerance; };
            star = FirstListedZero(firstColumn, lastColumn, rowValue, cols, coveredCols, zero(others), others, zero,
                                   firstUncovered, cell);
            // A zero above a tiny minimum need not equal it.
            atMinima &= star < 0 || cell == m;
        }
        if (star >= 0) {
            // No column is shared yet.
            w.starInRow[r] = star;
            w.starInCol[star] = r;
            coveredCols[star] = 1;
            ++stars;
        }
    }
    w.firstStars = stars;
    w.starsPlaced = true;
    w.starsAtMinima = atMinima;
    w.costsPending = true;
    w.listedPending = true;
    return Listing::kTaken;
}

// For float columns with a description; one that does not fit is not used.
bool StarFromListedCells(const ColumnSource& source, Work& w) {
    if (source.listed == nullptr || !FramesRows(*source.listed, w.rows, false)) return false;
    const std::vector<float>* costs = source.columns.data();
    return StarFromCells(
               *source.listed, [costs](const uint32_t* k, int r) { return costs[*k][static_cast<size_t>(r)]; }, w) ==
           Listing::kTaken;
}

// The working copy of a matrix with more rows than columns (rows framed;
// no row minima in this shape) straight from its listed cells, each value as
// the column fill gives it: NaN and +inf as the largest double, a negative
// cost refused (kRefused: the matrix cannot be solved).
Listing WriteListedCopy(const ListedCells& cells, Work& w) {
    const auto working = [](float f, double& out) {
        double v = static_cast<double>(f);
        if (!(v >= 0.0 && v <= DBL_MAX)) {
            if (v < 0) return false;
            v = DBL_MAX;  // NaN or +inf
        }
        out = v;
        return true;
    };
    double others = 0.0;
    const bool othersTaken = working(cells.others, others);
    std::fill(w.dist, w.dist + w.n, others);
    const uint32_t* columns = cells.columns.data();
    const float* values = cells.values.data();
    for (int r = 0; r < w.rows; ++r) {
        const uint32_t first = cells.begin[static_cast<size_t>(r)];
        const uint32_t last = cells.begin[static_cast<size_t>(r) + 1];
        if (!RowFits(columns, first, last, w.cols)) return Listing::kMisfit;
        for (uint32_t k = first; k < last; ++k) {
            double v;
            if (!working(values[k], v)) return Listing::kRefused;
            w.At(r, static_cast<int>(columns[k])) = v;
        }
    }
    // A refused others matters only where a cell holds it.
    const bool everyCellListed = cells.begin[static_cast<size_t>(w.rows)] == static_cast<uint32_t>(w.n);
    return othersTaken || everyCellListed ? Listing::kTaken : Listing::kRefused;
}

// For SolveListed, whose rows are framed.
Listing StarFromListedValues(const ListedCells& cells, Work& w) {
    const uint32_t* columns = cells.columns.data();
    const float* values = cells.values.data();
    return StarFromCells(
        cells, [columns, values](const uint32_t* k, int) { return values[k - columns]; }, w);
}

// Row (or column) reduction and the first stars.
void Reduce(Work& w) {
    if (w.rows <= w.cols) {
        w.minDim = w.rows;
        if (w.starsPlaced) return;
        // The row minima were kept while the costs were copied, column by
        // column: each row still met its columns in increasing order, so its
        // minimum is the same value (the first of equal ones).
        if (w.zerosListed) {
            for (int r = 0; r < w.rows; ++r) {
                for (int k = w.zeroHead[r]; k >= 0; k = k == w.zeroTail[r] ? -1 : w.zeroNext[k]) {
                    const int c = w.zeroCol[k];
                    if (!w.coveredCols[c]) {
                        w.Star(r, c);
                        w.coveredCols[c] = 1;
                        break;
                    }
                }
            }
            return;
        }
        for (int c = 0; c < w.cols; ++c) {
            double* column = w.Column(c);
            for (int r = 0; r < w.rows; ++r) column[r] -= w.rowMin[r];
        }
        for (int r = 0; r < w.rows; ++r) {
            for (int c = 0; c < w.cols; ++c) {
                if (w.IsZero(r, c) && !w.coveredCols[c]) {
                    w.Star(r, c);
                    w.coveredCols[c] = 1;
                    break;
                }
            }
        }
    } else {
        w.minDim = w.cols;
        for (int c = 0; c < w.cols; ++c) {
            double* column = w.dist + static_cast<size_t>(w.rows) * static_cast<size_t>(c);
            double minValue = column[0];
            for (int r = 1; r < w.rows; ++r) {
                if (column[r] < minValue) minValue = column[r];
            }
            for (int r = 0; r < w.rows; ++r) column[r] -= minValue;
        }
        for (int c = 0; c < w.cols; ++c) {
            for (int r = 0; r < w.rows; ++r) {
                if (w.IsZero(r, c) && !w.coveredRows[r]) {
                    w.Star(r, c);
                    w.coveredCols[c] = 1;
                    w.coveredRows[r] = 1;
                    break;
                }
            }
        }
        std::memset(w.coveredRows, 0, static_cast<size_t>(w.rows));
    }
}

void Step2a(Work& w) {
    LogEnter("Step2a", kLineStep2aEnter);
    for (int c = 0; c < w.cols; ++c) {
        if (w.starInCol[c] >= 0) w.coveredCols[c] = 1;
    }
}

// True when every line of the smaller dimension is covered.
bool Step2b(const Work& w) {
    LogEnter("Step2b", kLineStep2bEnter);
    if (w.starsPlaced && w.firstStars >= 0) return w.firstStars == w.minDim;  // only the first stars cover columns
    int covered = 0;
    for (int c = 0; c < w.cols; ++c) covered += w.coveredCols[c] ? 1 : 0;
    return covered == w.minDim;
}

// Primes uncovered zeros pass by pass. Returns true with (primeRow, primeCol)
// set when a prime without a star in its row starts an augmenting path;
// false when no uncovered zero is left.
//
// The shared columns all find the first uncovered zero of shared. Rows are
// only ever covered here and shared does not change, so a row that is not
// that zero for one shared column is not for any later one: the search
// resumes where the last one stopped.
bool Step3(Work& w, int& primeRow, int& primeCol) {
    LogEnter("Step3", kLineStep3Enter);
    const int rows = w.rows;
    const uint8_t* coveredRows = w.coveredRows;
    int sharedFrom = 0;  // rows before it hold no uncovered zero of shared
    for (;;) {
        bool found = false;
        for (int c = 0; c < w.cols; ++c) {
            if (w.coveredCols[c]) continue;
            int r = 0;
            if (w.isShared[c]) {
                const double* column = w.shared;
                while (sharedFrom < rows &&
                       (coveredRows[sharedFrom] || !(std::fabs(column[sharedFrom]) < kZeroTolerance))) {
                    ++sharedFrom;
                }
                r = sharedFrom;
            } else {
                // Most cells are no zero: their value decides before the cover is read.
                const double* column = w.Column(c);
                while (r < rows && (!(std::fabs(column[r]) < kZeroTolerance) || coveredRows[r])) ++r;
            }
            if (r == rows) continue;
            w.primeInRow[r] = c;
            const int starCol = w.starInRow[r];
            if (starCol < 0) {
                primeRow = r;
                primeCol = c;
                return true;
            }
            w.coveredRows[r] = 1;
            w.coveredCols[starCol] = 0;
            found = true;  // on with the next column of this pass
        }
        if (!found) return false;
    }
}

// Flips the alternating path of primes and stars that starts at (r, c).
// Each column's star is read before the path overwrites it.
void Step4(Work& w, int r, int c) {
    LogEnter("Step4", kLineStep4Enter);
    int starRow = w.starInCol[c];
    w.Star(r, c);
    while (starRow >= 0) {
        const int primeCol = w.primeInRow[starRow];
        if (primeCol < 0) {  // a starred row on the path always holds a prime
            w.starInRow[starRow] = -1;
            break;
        }
        const int nextStarRow = w.starInCol[primeCol];
        w.Star(starRow, primeCol);  // also unstars the row's old star
        starRow = nextStarRow;
    }
    std::fill(w.primeInRow, w.primeInRow + w.rows, -1);
    std::memset(w.coveredRows, 0, static_cast<size_t>(w.rows));
}

// Moves the smallest uncovered cost into the covered lines, making at least
// one uncovered zero.
// The working values are finite and not negative, with no -0, so the
// smallest one does not depend on the order in which cells are read. The
// shared columns are uncovered: they take shared's values for the minimum
// and are cut like shared.
// Covered rows Step5 lists on the stack; with more it tests every cell.
constexpr int kListedCoveredRows = 64;

void Step5(Work& w) {
    LogEnter("Step5", kLineStep5Enter);
    const int rows = w.rows;
    const uint8_t* coveredRows = w.coveredRows;
    double h = DBL_MAX;
    for (int c = 0; c < w.cols; ++c) {
        if (w.coveredCols[c] || w.isShared[c]) continue;
        const double* column = w.Column(c);
        for (int r = 0; r < rows; ++r) {
            if (column[r] < h && !coveredRows[r]) h = column[r];  // rarely below: the value first
        }
    }
    if (w.sharedCount > 0) {
        for (int r = 0; r < rows; ++r) {
            if (!coveredRows[r] && w.shared[r] < h) h = w.shared[r];
        }
    }
    // Per cell: first the raise of a covered row, then the cut of an uncovered column.
    const auto raise = [h](double& value) {
        const double raised = value + h;
        value = raised > DBL_MAX ? DBL_MAX : raised;
    };
    // Few rows are covered: listed, their cells are raised first, and then
    // the cut runs along whole columns without a test per cell. Each cell
    // still sees the raise before the cut.
    int coveredList[kListedCoveredRows];
    int covered = 0;
    for (int r = 0; r < rows && covered <= kListedCoveredRows; ++r) {
        if (!coveredRows[r]) continue;
        if (covered < kListedCoveredRows) coveredList[covered] = r;
        ++covered;
    }
    if (covered <= kListedCoveredRows) {
        const auto update = [rows, raise, &coveredList, covered, h](double* column, bool cut) {
            for (int k = 0; k < covered; ++k) raise(column[coveredList[k]]);
            if (!cut) return;
            for (int r = 0; r < rows; ++r) column[r] -= h;
        };
        for (int c = 0; c < w.cols; ++c) {
            if (!w.isShared[c]) update(w.Column(c), !w.coveredCols[c]);
        }
        if (w.sharedCount > 0) update(w.shared, true);
        return;
    }
    const auto update = [rows, coveredRows, raise, h](double* column, bool cut) {
        for (int r = 0; r < rows; ++r) {
            if (coveredRows[r]) raise(column[r]);
            if (cut) column[r] -= h;
        }
    };
    for (int c = 0; c < w.cols; ++c) {
        if (!w.isShared[c]) update(w.Column(c), !w.coveredCols[c]);
    }
    if (w.sharedCount > 0) update(w.shared, true);
}

void BuildAssignmentVector(const Work& w, int* assignment) {
    LogEnter("BuildAssignmentVector", kLineBuildAssignmentEnter);
    std::memcpy(assignment, w.starInRow, static_cast<size_t>(w.rows) * sizeof(int));
}

template <typename Source>
void ComputeAssignmentCost(const int* assignment, double* cost, const Source& source, int rows) {
    LogEnter("ComputeAssignmentCost", kLineComputeCostEnter);
    for (int r = 0; r < rows; ++r) {
        if (assignment[r] >= 0) *cost += source.At(r, assignment[r]);
    }
}

// ComputeAssignmentCost of a listed matrix whose first stars are the
// assignment and each cost their row's minimum: the minima are the costs,
// so no row's cells are searched again. rowCosts (or null) as ListedSource
// keeps them.
void ComputeFirstStarsCost(const Work& w, const int* assignment, double* cost, float* rowCosts) {
    LogEnter("ComputeAssignmentCost", kLineComputeCostEnter);
    for (int r = 0; r < w.rows; ++r) {
        if (assignment[r] < 0) continue;
        const float v = w.rowMinF[r];
        if (rowCosts != nullptr) rowCosts[r] = v;
        *cost += static_cast<double>(v);
    }
}

void LogMisfit(int rows, int cols) {
    QLX::LogError(kTag, ZW_LOG_PREFIX "listed cells do not fit a %d x %d matrix", "Solve", kLineListedMisfit, rows,
                  cols);
}

int ClampToInt(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool TooLarge(size_t nRows, size_t nCols) {
    return nRows > static_cast<size_t>(INT_MAX) || nCols > static_cast<size_t>(INT_MAX) ||
           nRows * nCols > static_cast<size_t>(INT_MAX);
}

}  // namespace

double HungarianAlgorithm::Solve(const std::vector<std::vector<double>>& costs, std::vector<int>& assignment) {
    if (costs.empty() || costs[0].empty()) return -1;
    const size_t nRows = costs.size();
    const size_t nCols = costs[0].size();
    if (TooLarge(nRows, nCols)) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "cost matrix too large: %zu x %zu", "Solve", kLineTooLarge, nRows, nCols);
        return -1;
    }
    for (size_t r = 0; r < nRows; ++r) {
        if (costs[r].size() < nCols) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "row %d has %d costs, fewer than %d", "Solve", kLineRagged,
                          static_cast<int>(r), static_cast<int>(costs[r].size()), static_cast<int>(nCols));
            return -1;
        }
    }
    return SolveFrom(RowSource{costs}, static_cast<int>(nRows), static_cast<int>(nCols), assignment);
}

double HungarianAlgorithm::SolveColumns(const std::vector<std::vector<float>>& columns, std::vector<int>& assignment) {
    return SolveColumns(columns, assignment, nullptr);
}

double HungarianAlgorithm::SolveColumns(const std::vector<std::vector<float>>& columns, std::vector<int>& assignment,
                                        const ListedCells* listed) {
    if (columns.empty() || columns[0].empty()) return -1;
    const size_t nCols = columns.size();
    const size_t nRows = columns[0].size();
    if (TooLarge(nRows, nCols)) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "cost matrix too large: %zu x %zu", "Solve", kLineTooLarge, nRows, nCols);
        return -1;
    }
    for (size_t c = 0; c < nCols; ++c) {
        if (columns[c].size() < nRows) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "column %d has %d costs, fewer than %d", "Solve", kLineRagged,
                          static_cast<int>(c), static_cast<int>(columns[c].size()), static_cast<int>(nRows));
            return -1;
        }
    }
    return SolveFrom(ColumnSource{columns, listed}, static_cast<int>(nRows), static_cast<int>(nCols), assignment);
}

double HungarianAlgorithm::SolveListed(int rows, int cols, const ListedCells& cells, std::vector<int>& assignment,
                                       std::vector<float>* rowCosts) {
    if (rows < 1 || cols < 1) return -1;
    if (TooLarge(static_cast<size_t>(rows), static_cast<size_t>(cols))) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "cost matrix too large: %d x %d", "Solve", kLineTooLarge, rows, cols);
        return -1;
    }
    if (!FramesRows(cells, rows, true)) {
        LogMisfit(rows, cols);
        return -1;
    }
    float* costs = nullptr;
    if (rowCosts != nullptr) {
        rowCosts->assign(static_cast<size_t>(rows), cells.others);  // the rows left without a column keep it
        costs = rowCosts->data();
    }
    return SolveFrom(ListedSource{cells, costs}, rows, cols, assignment);
}

template <typename Source>
double HungarianAlgorithm::SolveFrom(const Source& source, int rows, int cols, std::vector<int>& assignment) {
    int* result = static_cast<int*>(Reserve(resultBuffer_, static_cast<size_t>(rows) * sizeof(int)));
    if (result == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "calloc fail", "Solve", kLineResultAlloc);
        return -1;
    }
    double cost = 0.0;
    const int ret = Optimal(source, result, &cost, rows, cols);
    if (ret != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX " func[AssignmentOptimal] failed. ret[%d]", "Solve", kLineSolveFailed, ret);
        return -1;
    }
    assignment.assign(result, result + rows);
    return cost;
}

int HungarianAlgorithm::AssignmentOptimal(int* assignment, double* cost, const double* costs, int rows, int cols) {
    if (assignment == nullptr || cost == nullptr || costs == nullptr) {
        LogEnter("AssignmentOptimal", kLineAssignmentOptimalEnter);
        QLX::LogError(kTag, ZW_LOG_PREFIX "assignment %p, cost %p, costs %p", "AssignmentOptimal", kLineNullArgument,
                      static_cast<void*>(assignment), static_cast<void*>(cost), static_cast<const void*>(costs));
        return -1;
    }
    return Optimal(FlatSource{costs, rows}, assignment, cost, rows, cols);
}

template <typename Source>
int HungarianAlgorithm::Optimal(const Source& source, int* assignment, double* cost, int rows, int cols) {
    LogEnter("AssignmentOptimal", kLineAssignmentOptimalEnter);
    *cost = 0;
    for (int r = 0; r < rows; ++r) assignment[r] = -1;

    const long long elements = static_cast<long long>(rows) * cols;
    if (rows < 1 || cols < 1) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "nOfElements[%d] not Valid. nOfRows[%d] nOfColumns[%d]", "AssignmentOptimal",
                      kLineInvalidElements, ClampToInt(elements), rows, cols);
        return -1;
    }
    if (elements > INT_MAX) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "nOfElements[%lld] too large. nOfRows[%d] nOfColumns[%d]",
                      "AssignmentOptimal", kLineTooManyElements, elements, rows, cols);
        return -1;
    }

    Work w(rows, cols, Reserve(workBuffer_, Work::Bytes(rows, cols)));
    if (!w.Ok()) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "calloc fail", "AssignmentOptimal", kLineWorkAlloc);
        return -1;
    }
    // The one working copy of the costs, column by column, with the row
    // minima of the reduction when rows are reduced.
    bool copied = false;
    if constexpr (std::is_same<Source, ColumnSource>::value) {
        copied = rows <= cols && (StarFromListedCells(source, w) || ReduceOrdinaryColumns(source.columns, w));
    }
    if constexpr (std::is_same<Source, ListedSource>::value) {
        Listing listing = rows <= cols ? StarFromListedValues(source.cells, w) : WriteListedCopy(source.cells, w);
        copied = listing == Listing::kTaken;
        if (listing == Listing::kRefused && rows > cols) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "All matrix elements have to be non-negative.", "AssignmentOptimal",
                          kLineNegativeCost);
            return -1;
        }
        if (listing == Listing::kRefused) {
            const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(cols);
            float* image = static_cast<float*>(Reserve(denseBuffer_, cells * sizeof(float)));
            if (image == nullptr) {
                QLX::LogError(kTag, ZW_LOG_PREFIX "calloc fail", "AssignmentOptimal", kLineWorkAlloc);
                return -1;
            }
            if (WriteImage(source.cells, rows, cols, image)) {
                source.image = image;
            } else {
                listing = Listing::kMisfit;
            }
        }
        if (listing == Listing::kMisfit) {
            LogMisfit(rows, cols);
            return -1;
        }
    }
    for (int c = 0; c < cols && !copied; ++c) {
        const RowMinima minima = rows > cols ? RowMinima::kNone : c == 0 ? RowMinima::kStart : RowMinima::kLower;
        if (!source.Column(c, minima, w.Column(c), w.rowMin, rows)) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "All matrix elements have to be non-negative.", "AssignmentOptimal",
                          kLineNegativeCost);
            return -1;
        }
    }

    Reduce(w);
    bool done = Step2b(w);
    // The first stars of StarFromCells are the assignment exactly when they
    // finish; their costs are then the row minima when each sits on its minimum.
    const bool firstStarsAssign = done && w.starsPlaced && w.starsAtMinima;
    w.firstStars = -1;  // the steps below cover and uncover columns
    // The working copy is needed only when the first stars do not finish.
    if constexpr (std::is_same<Source, ColumnSource>::value) {
        if (w.costsPending && !done) {
            if (w.listedPending) {
                WriteListedColumns(source.columns, *source.listed, w);
            } else {
                WriteReducedColumns(source.columns, w, false);
            }
        }
    }
    if constexpr (std::is_same<Source, ListedSource>::value) {
        if (w.costsPending && !done) WriteListedValues(source.cells, w);
    }
    while (!done) {
        int primeRow = -1;
        int primeCol = -1;
        while (!Step3(w, primeRow, primeCol)) Step5(w);
        Step4(w, primeRow, primeCol);
        Step2a(w);
        done = Step2b(w);
    }
    BuildAssignmentVector(w, assignment);
    if constexpr (std::is_same<Source, ListedSource>::value) {
        if (firstStarsAssign) {
            ComputeFirstStarsCost(w, assignment, cost, source.rowCosts);
            return 0;
        }
    }
    ComputeAssignmentCost(assignment, cost, source, rows);
    return 0;
}

HungarianAlgorithm::~HungarianAlgorithm() {
    std::free(resultBuffer_.data);
    std::free(workBuffer_.data);
    std::free(denseBuffer_.data);
}

void* HungarianAlgorithm::Reserve(Buffer& b, size_t bytes) {
    if (bytes > b.bytes || b.data == nullptr) {
        // A growing pool raises the sizes a row at a time: an eighth more
        // than before keeps the reallocations few.
        const size_t room = b.data == nullptr ? bytes : std::max(bytes, b.bytes + b.bytes / 8);
        std::free(b.data);
        b.data = std::malloc(room == 0 ? 1 : room);
        b.bytes = b.data != nullptr ? room : 0;
    }
    return b.data;
}

}  // namespace ZWCF
