// The library's solver against the reference solver (ReferenceHungarian) on
// random matrices: same return value bits, same assignment, the caller's
// array left alone on the same failures, and the same log lines. The
// matrices lean on what makes the steps branch: ties, exact and near zeros,
// NaN and infinities, negative values, saturating sums.
//
// ZWMOT_DIFF_MATRICES=<count> sets the number of matrices per test (default
// 50000, a few seconds); the long run is
//   ZWMOT_DIFF_MATRICES=10000000 ./estimation_hungarian_fast_path_test
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Lcg.h"
#include "ReferenceHungarian.h"
#include "common/LogCapture.h"
#include "estimation/HungarianAlgorithm.h"

namespace zwtest {
namespace {

using Costs = std::vector<std::vector<double>>;

long MatrixCount(long fallback) {
    const char* text = std::getenv("ZWMOT_DIFF_MATRICES");
    if (text == nullptr || text[0] == '\0') return fallback;
    const long n = std::strtol(text, nullptr, 10);
    return n > 0 ? n : fallback;
}

bool SameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

enum Kind { kUniform, kTies, kIouLike, kSpecial, kSmallIntegers, kFails, kConstant, kBoxes, kKinds };

double SpecialValue(Lcg& rng) {
    switch (rng.Below(10)) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -0.0;
        case 3: return std::numeric_limits<double>::denorm_min();
        case 4: return DBL_MAX;
        case 5: return std::ldexp(1.0, -60);  // below the zero tolerance
        case 6: return 1e300;
        case 7: return std::ldexp(1.0, -52);  // exactly the tolerance
        default: return 0.0;
    }
}

// Costs 1 - IoU of random integer boxes on a small grid (duplicates and
// shared edges are common), as the tracker produces them.
Costs BoxCosts(Lcg& rng, int rows, int cols) {
    struct B {
        int x1, y1, x2, y2;
    };
    auto box = [&rng] {
        const int x = rng.Below(12) * 4, y = rng.Below(6) * 4;
        return B{x, y, x + 4 + rng.Below(3) * 4, y + 4 + rng.Below(2) * 4};
    };
    std::vector<B> a(static_cast<size_t>(rows)), b(static_cast<size_t>(cols));
    for (auto& v : a) v = box();
    for (auto& v : b) v = rng.Below(3) == 0 && !a.empty() ? a[static_cast<size_t>(rng.Below(rows))] : box();
    Costs costs(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(cols)));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const B& p = a[static_cast<size_t>(r)];
            const B& q = b[static_cast<size_t>(c)];
            const int iw = std::min(p.x2, q.x2) - std::max(p.x1, q.x1);
            const int ih = std::min(p.y2, q.y2) - std::max(p.y1, q.y1);
            float iou = 0.0f;
            if (iw >= 0 && ih >= 0) {
                const float inter = static_cast<float>((iw + 1) * (ih + 1));
                const float areaP = static_cast<float>((p.x2 - p.x1 + 1) * (p.y2 - p.y1 + 1));
                const float areaQ = static_cast<float>((q.x2 - q.x1 + 1) * (q.y2 - q.y1 + 1));
                iou = inter / (areaP + areaQ - inter);
            }
            costs[static_cast<size_t>(r)][static_cast<size_t>(c)] = static_cast<double>(1.0f - iou);
        }
    }
    return costs;
}

Costs RandomCosts(Lcg& rng, int kind, int rows, int cols) {
    if (kind == kBoxes) return BoxCosts(rng, rows, cols);
    Costs costs(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(cols)));
    const double level = static_cast<double>(rng.Below(4) + 1);
    for (auto& row : costs) {
        for (double& v : row) {
            switch (kind) {
                case kUniform: v = static_cast<double>(rng.Unit()); break;
                case kTies: v = static_cast<double>(rng.Below(4)) / 3.0; break;
                case kIouLike: v = rng.Below(3) != 0 ? 1.0 : static_cast<double>(rng.Below(16)) / 16.0; break;
                case kSpecial: v = rng.Below(3) == 0 ? SpecialValue(rng) : static_cast<double>(rng.Unit()); break;
                case kSmallIntegers: v = static_cast<double>(rng.Below(6)); break;
                case kFails: v = static_cast<double>(rng.Unit()); break;
                default: v = level; break;
            }
        }
    }
    if (kind == kFails) {
        const double bad = rng.Below(2) == 0 ? -0.5 : -std::numeric_limits<double>::infinity();
        costs[static_cast<size_t>(rng.Below(rows))][static_cast<size_t>(rng.Below(cols))] = bad;
    }
    return costs;
}

// Mostly tracker-sized matrices, now and then larger ones, rarely wider than
// 64 columns (a bookkeeping limit of the fast path).
void RandomShape(Lcg& rng, int& rows, int& cols) {
    const int pick = rng.Below(64);
    const int limit = pick == 0 ? 90 : pick < 8 ? 40 : 12;
    rows = 1 + rng.Below(limit);
    cols = 1 + rng.Below(limit);
}

Costs Transposed(const Costs& costs) {
    Costs t(costs[0].size(), std::vector<double>(costs.size()));
    for (size_t r = 0; r < costs.size(); ++r) {
        for (size_t c = 0; c < costs[0].size(); ++c) t[c][r] = costs[r][c];
    }
    return t;
}

// One matrix through every entry point of both solvers; reused solvers on
// both sides, so leftovers of earlier sizes would show.
class Pair {
public:
    ::testing::AssertionResult Check(const Costs& costs) {
        std::vector<int> expected = {42, 7};
        std::vector<int> actual = expected;
        const double expectedCost = ref_.Solve(costs, expected);
        const double actualCost = fast_.Solve(costs, actual);
        if (!SameBits(expectedCost, actualCost) || expected != actual) {
            return ::testing::AssertionFailure() << "Solve differs: cost " << expectedCost << " vs " << actualCost;
        }

        // Column-major entry point.
        const int rows = static_cast<int>(costs.size());
        const int cols = static_cast<int>(costs[0].size());
        std::vector<double> flat(costs.size() * costs[0].size());
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) flat[static_cast<size_t>(r + rows * c)] = costs[r][c];
        }
        std::vector<int> flatExpected(static_cast<size_t>(rows), 9);
        std::vector<int> flatActual(static_cast<size_t>(rows), 9);
        double flatExpectedCost = 3.0;
        double flatActualCost = 3.0;
        const int retExpected = ref_.AssignmentOptimal(flatExpected.data(), &flatExpectedCost, flat.data(), rows, cols);
        const int retActual = fast_.AssignmentOptimal(flatActual.data(), &flatActualCost, flat.data(), rows, cols);
        if (retExpected != retActual || flatExpected != flatActual || !SameBits(flatExpectedCost, flatActualCost)) {
            return ::testing::AssertionFailure() << "AssignmentOptimal differs";
        }
        return ::testing::AssertionSuccess();
    }

    // columns[c][r] as floats against the reference on the doubles of the
    // same matrix; only float-exact costs come here.
    ::testing::AssertionResult CheckColumns(const std::vector<std::vector<float>>& columns) {
        Costs asRows(columns[0].size(), std::vector<double>(columns.size()));
        for (size_t c = 0; c < columns.size(); ++c) {
            for (size_t r = 0; r < columns[0].size(); ++r) asRows[r][c] = static_cast<double>(columns[c][r]);
        }
        std::vector<int> expected = {5};
        std::vector<int> actual = expected;
        const double expectedCost = ref_.Solve(asRows, expected);
        const double actualCost = fast_.SolveColumns(columns, actual);
        if (!SameBits(expectedCost, actualCost) || expected != actual) {
            return ::testing::AssertionFailure() << "SolveColumns differs";
        }
        return ::testing::AssertionSuccess();
    }

    ReferenceHungarian ref_;
    ZWCF::HungarianAlgorithm fast_;
};

std::vector<std::vector<float>> AsFloatColumns(const Costs& costs) {
    const Costs t = Transposed(costs);  // rows of t are the columns of costs
    std::vector<std::vector<float>> columns(t.size(), std::vector<float>(t[0].size()));
    for (size_t c = 0; c < t.size(); ++c) {
        for (size_t r = 0; r < t[0].size(); ++r) columns[c][r] = static_cast<float>(t[c][r]);
    }
    return columns;
}

TEST(HungarianFastPath, SameAssignmentsAndCostsAsTheReference) {
    const long count = MatrixCount(50000);
    Lcg rng(20261224u);
    Pair pair;
    long kinds[kKinds] = {};
    for (long k = 0; k < count; ++k) {
        const int kind = rng.Below(kKinds);
        int rows = 0, cols = 0;
        RandomShape(rng, rows, cols);
        const Costs costs = RandomCosts(rng, kind, rows, cols);
        ++kinds[kind];
        ASSERT_TRUE(pair.Check(costs)) << "matrix " << k << ", kind " << kind << ", " << rows << "x" << cols;
    }
    for (long n : kinds) EXPECT_GT(n, 0);
}

// Matrices large enough that the minimum step meets more covered rows than
// it lists (it then tests every cell), in both shapes.
TEST(HungarianFastPath, LargeMatricesSolveAsTheReference) {
    const long count = MatrixCount(50000) / 2500 + 1;
    Lcg rng(5150u);
    Pair pair;
    for (long k = 0; k < count; ++k) {
        const int kind = k % 2 == 0 ? kUniform : kIouLike;
        const int rows = 100 + rng.Below(60);
        const int cols = 100 + rng.Below(60);
        const Costs costs = RandomCosts(rng, kind, rows, cols);
        ASSERT_TRUE(pair.Check(costs)) << "matrix " << k << ", kind " << kind << ", " << rows << "x" << cols;
    }
}

TEST(HungarianFastPath, FloatColumnsSolveAsTheTransposedDoubles) {
    const long count = MatrixCount(50000);
    Lcg rng(77u);
    Pair pair;
    for (long k = 0; k < count; ++k) {
        const int kind = rng.Below(kKinds);
        int rows = 0, cols = 0;
        RandomShape(rng, rows, cols);
        // Floats of the costs: NaN, infinities and signed zeros survive, the
        // rest rounds; both sides see the same floats.
        const auto columns = AsFloatColumns(RandomCosts(rng, kind, rows, cols));
        ASSERT_TRUE(pair.CheckColumns(columns)) << "matrix " << k << ", kind " << kind;
    }
}

// Float costs at the zero tolerance: tiny row minima, neighbours that differ
// from them by less than the tolerance (zeros after the reduction) or by just
// more, and exact ties; in every shape, so both reductions are taken. Row
// minima around 2^-28, where one float step above the minimum stops being
// below the tolerance, are among them.
TEST(HungarianFastPath, FloatColumnsAroundTheZeroTolerance) {
    const float values[] = {0.0f,
                            std::ldexp(1.0f, -60),
                            std::nextafter(std::ldexp(1.0f, -60), 1.0f),
                            std::ldexp(1.0f, -53),
                            std::ldexp(1.0f, -52),
                            std::nextafter(std::ldexp(1.0f, -52), 1.0f),
                            std::ldexp(1.0f, -51) + std::ldexp(1.0f, -60),
                            std::ldexp(1.0f, -30),
                            std::nextafter(std::ldexp(1.0f, -30), 1.0f),
                            std::nextafter(std::ldexp(1.0f, -28), 0.0f),
                            std::ldexp(1.0f, -28),
                            std::nextafter(std::ldexp(1.0f, -28), 1.0f),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::min(),
                            0.5f,
                            1.0f,
                            std::nextafter(1.0f, 2.0f)};
    const int valueCount = static_cast<int>(sizeof values / sizeof values[0]);
    const long count = MatrixCount(50000);
    Lcg rng(4242u);
    Pair pair;
    for (long k = 0; k < count; ++k) {
        int rows = 0, cols = 0;
        RandomShape(rng, rows, cols);
        // A few values per matrix, so that ties and near-ties are common.
        const int base = rng.Below(valueCount);
        const int spread = 1 + rng.Below(4);
        std::vector<std::vector<float>> columns(static_cast<size_t>(cols),
                                                std::vector<float>(static_cast<size_t>(rows)));
        for (auto& column : columns) {
            for (float& v : column) v = values[(base + rng.Below(spread)) % valueCount];
        }
        ASSERT_TRUE(pair.CheckColumns(columns)) << "matrix " << k << ", " << rows << "x" << cols;
    }
}

// A matrix with one value in most cells and its description for the
// solver: per row, the columns whose cell may differ, ascending. Values
// lean on ties with the common value, on listed cells that hold it, on rows
// listing nothing or every column, on tiny minima and on costs the
// shortcut refuses (NaN, negative, -0), so every branch of the listed
// reduction and every way back to the full one is taken.
struct ListedMatrix {
    std::vector<std::vector<float>> columns;
    ZWCF::ListedCells listed;
};

ListedMatrix RandomListedMatrix(Lcg& rng) {
    int rows = 0, cols = 0;
    RandomShape(rng, rows, cols);
    const float common[] = {1.0f, 0.5f, 2.0f, std::ldexp(1.0f, -29)};
    const float others = common[rng.Below(rng.Below(8) == 0 ? 4 : 3)];
    const float values[] = {others,
                            0.25f,
                            0.5f,
                            0.75f,
                            std::nextafter(others, 0.0f),
                            0.0f,
                            std::ldexp(1.0f, -30),
                            std::numeric_limits<float>::quiet_NaN(),
                            -0.0f,
                            -1.0f};
    const int special = rng.Below(16) == 0 ? 10 : 7;  // now and then a refused value
    ListedMatrix m;
    m.listed.others = others;
    m.columns.assign(static_cast<size_t>(cols), std::vector<float>(static_cast<size_t>(rows), others));
    const int density = rng.Below(4);  // 0: nothing listed .. 3: most cells
    for (int r = 0; r < rows; ++r) {
        m.listed.begin.push_back(static_cast<uint32_t>(m.listed.columns.size()));
        const bool all = rng.Below(10) == 0;
        for (int c = 0; c < cols; ++c) {
            if (!all && static_cast<int>(rng.Below(4)) >= density) continue;
            m.listed.columns.push_back(static_cast<uint32_t>(c));
            m.columns[static_cast<size_t>(c)][static_cast<size_t>(r)] = values[rng.Below(special)];
        }
    }
    m.listed.begin.push_back(static_cast<uint32_t>(m.listed.columns.size()));
    // Storage beyond the listed entries, as a reused description holds.
    m.listed.columns.resize(m.listed.columns.size() + rng.Below(3), 0xFFFFFFFFu);
    return m;
}

TEST(HungarianFastPath, ListedCellsSolveAsTheFullMatrix) {
    const long count = MatrixCount(50000);
    Lcg rng(1225u);
    Pair pair;
    for (long k = 0; k < count; ++k) {
        const ListedMatrix m = RandomListedMatrix(rng);
        ASSERT_TRUE(pair.CheckColumns(m.columns)) << "matrix " << k;
        std::vector<int> expected = {5};
        std::vector<int> actual = expected;
        const double expectedCost = pair.fast_.SolveColumns(m.columns, expected);
        const double actualCost = pair.fast_.SolveColumns(m.columns, actual, &m.listed);
        ASSERT_TRUE(SameBits(expectedCost, actualCost) && expected == actual) << "matrix " << k;
    }
}

// The shape of the tracker's matrices: few rows (detections), more columns
// (tracks), many columns that no row lists (tracks overlapping nothing),
// rows competing for the same few columns so that the first stars do not
// finish, and row minima of every size down to 0 and the subnormals.
ListedMatrix CompetingListedMatrix(Lcg& rng) {
    const int rows = 1 + static_cast<int>(rng.Below(rng.Below(8) == 0 ? 30 : 8));
    const int cols = rows + static_cast<int>(rng.Below(rng.Below(4) == 0 ? 60 : 12));
    const float others = rng.Below(6) == 0 ? 0.5f : 1.0f;
    const float values[] = {others,
                            std::nextafter(others, 0.0f),
                            0.9f,
                            0.6f,
                            0.3f,
                            0.3f + std::ldexp(1.0f, -20),
                            0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            std::ldexp(1.0f, -40),
                            std::ldexp(1.0f, -29)};
    const int kinds = rng.Below(3) == 0 ? 10 : 6;  // now and then tiny minima
    // The columns rows may list: a few, so that rows compete for them.
    std::vector<int> touched;
    const int wanted = 1 + static_cast<int>(rng.Below(static_cast<uint32_t>(rows) + 2));
    for (int c = 0; c < cols; ++c) {
        if (static_cast<int>(rng.Below(static_cast<uint32_t>(cols))) < wanted) touched.push_back(c);
    }
    ListedMatrix m;
    m.listed.others = others;
    m.columns.assign(static_cast<size_t>(cols), std::vector<float>(static_cast<size_t>(rows), others));
    for (int r = 0; r < rows; ++r) {
        m.listed.begin.push_back(static_cast<uint32_t>(m.listed.columns.size()));
        for (const int c : touched) {
            if (rng.Below(3) == 0) continue;
            m.listed.columns.push_back(static_cast<uint32_t>(c));
            m.columns[static_cast<size_t>(c)][static_cast<size_t>(r)] = values[rng.Below(kinds)];
        }
    }
    m.listed.begin.push_back(static_cast<uint32_t>(m.listed.columns.size()));
    return m;
}

TEST(HungarianFastPath, CompetingListedCellsSolveAsTheReference) {
    const long count = MatrixCount(50000);
    Lcg rng(4711u);
    Pair pair;
    for (long k = 0; k < count; ++k) {
        const ListedMatrix m = CompetingListedMatrix(rng);
        ASSERT_TRUE(pair.CheckColumns(m.columns)) << "matrix " << k;
        std::vector<int> expected = {5};
        std::vector<int> actual = expected;
        const double expectedCost = pair.fast_.SolveColumns(m.columns, expected);
        const double actualCost = pair.fast_.SolveColumns(m.columns, actual, &m.listed);
        ASSERT_TRUE(SameBits(expectedCost, actualCost) && expected == actual) << "matrix " << k;
    }
}

// A description that does not fit the matrix is not used: the result is the
// full matrix's, however the description is wrong.
TEST(HungarianFastPath, ListedCellsThatDoNotFitAreIgnored) {
    // Rows are detections, columns tracks: row 0 overlaps column 1 only.
    const std::vector<std::vector<float>> columns = {{1.0f, 1.0f}, {0.2f, 1.0f}, {1.0f, 0.3f}};
    auto listed = [](std::vector<uint32_t> begin, std::vector<uint32_t> members) {
        ZWCF::ListedCells l;
        l.others = 1.0f;
        l.begin = std::move(begin);
        l.columns = std::move(members);
        return l;
    };
    const ZWCF::ListedCells wrong[] = {
        listed({0, 1}, {1}),           // one row short
        listed({0, 1, 2, 2}, {1, 2}),  // one row too many
        listed({1, 1, 2}, {1, 2}),     // not starting at 0
        listed({0, 2, 1}, {1, 2}),     // offsets descending
        listed({0, 1, 3}, {1, 2}),     // past the entries
        listed({0, 1, 2}, {1, 3}),     // a column outside the matrix
        listed({0, 2, 2}, {1, 1}),     // a column twice
        listed({0, 2, 2}, {2, 1}),     // columns descending
    };
    Pair pair;
    std::vector<int> expected;
    const double expectedCost = pair.fast_.SolveColumns(columns, expected);
    ASSERT_EQ(expected, (std::vector<int>{1, 2}));
    for (size_t k = 0; k < sizeof wrong / sizeof wrong[0]; ++k) {
        std::vector<int> actual;
        const double actualCost = pair.fast_.SolveColumns(columns, actual, &wrong[k]);
        EXPECT_EQ(actual, expected) << "description " << k;
        EXPECT_TRUE(SameBits(actualCost, expectedCost)) << "description " << k;
    }
    // A description that fits is believed (only its author can vouch for
    // the values): told that row 0 holds no smaller cell, the solver stars
    // its first column. This also shows that the listed cells are used.
    const ZWCF::ListedCells lies[] = {listed({0, 0, 0}, {}), listed({0, 1, 2}, {0, 2})};
    const std::vector<int> believed[] = {{0, 1}, {0, 2}};
    for (size_t k = 0; k < 2; ++k) {
        std::vector<int> actual;
        pair.fast_.SolveColumns(columns, actual, &lies[k]);
        EXPECT_EQ(actual, believed[k]) << "lie " << k;
    }
}

// The description of m with the values of its listed cells, as a solve from
// the description alone needs it; the entries past the listed ones (kept
// storage) get values too.
ZWCF::ListedCells WithValues(const ListedMatrix& m) {
    ZWCF::ListedCells cells = m.listed;
    cells.values.assign(cells.columns.size(), -7.0f);
    const size_t rows = cells.begin.size() - 1;
    for (size_t r = 0; r < rows; ++r) {
        for (uint32_t k = cells.begin[r]; k < cells.begin[r + 1]; ++k) cells.values[k] = m.columns[cells.columns[k]][r];
    }
    return cells;
}

// A solve from the listed values alone against the full matrix: every shape
// (more rows than columns writes the whole matrix out), refused values (the
// full reduction), and competing rows (the augmenting steps on columns
// written from the values). Reused solvers on both sides.
TEST(HungarianFastPath, ListedValuesSolveAsTheFullMatrix) {
    const long count = MatrixCount(50000);
    const struct {
        const char* name;
        ListedMatrix (*make)(Lcg&);
        uint32_t seed;
    } generators[] = {{"random", RandomListedMatrix, 3141u}, {"competing", CompetingListedMatrix, 2718u}};
    for (const auto& g : generators) {
        Lcg rng(g.seed);
        ZWCF::HungarianAlgorithm full;
        ZWCF::HungarianAlgorithm fromValues;
        long wider = 0;
        for (long k = 0; k < count; ++k) {
            const ListedMatrix m = g.make(rng);
            const ZWCF::ListedCells cells = WithValues(m);
            const int rows = static_cast<int>(m.columns[0].size());
            const int cols = static_cast<int>(m.columns.size());
            wider += rows > cols ? 1 : 0;
            std::vector<int> expected = {5};
            std::vector<int> actual = expected;
            const double expectedCost = full.SolveColumns(m.columns, expected);
            std::vector<float> rowCosts = {9.0f};
            const double actualCost = fromValues.SolveListed(rows, cols, cells, actual, &rowCosts);
            ASSERT_TRUE(SameBits(expectedCost, actualCost) && expected == actual)
                << g.name << " matrix " << k << ", " << rows << "x" << cols;
            if (actualCost < 0) continue;
            // Each row's cost is its assigned cell, others without one.
            ASSERT_EQ(rowCosts.size(), static_cast<size_t>(rows));
            for (size_t r = 0; r < rowCosts.size(); ++r) {
                const float cell = actual[r] < 0 ? m.listed.others : m.columns[static_cast<size_t>(actual[r])][r];
                ASSERT_EQ(std::memcmp(&cell, &rowCosts[r], sizeof cell), 0)
                    << g.name << " matrix " << k << ", row " << r;
            }
        }
        if (std::string(g.name) == "random") {
            EXPECT_GT(wider, 0) << "no matrix had more rows than columns";
        }
    }
}

// The value of the cells not listed counts only where a cell holds it: a
// refused one (negative) fails the solve when some cell is not listed and
// does not matter when every cell is; NaN and infinity count as the largest
// cost. Both shapes, against the full matrix.
TEST(HungarianFastPath, ListedValuesWithOddOthersSolveAsTheFullMatrix) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int rows, cols;
        float others;
        bool everyCell;  // every cell listed, or the diagonal left out
    };
    const Case cases[] = {{3, 2, -1.0f, true},  {3, 2, -1.0f, false}, {3, 2, nan, false}, {3, 2, inf, false},
                          {2, 3, -1.0f, true},  {2, 3, -1.0f, false}, {2, 3, nan, false}, {2, 3, inf, false},
                          {3, 2, -0.0f, false}, {2, 3, -0.0f, false}};
    ZWCF::HungarianAlgorithm full;
    ZWCF::HungarianAlgorithm fromValues;
    int solved = 0;
    for (const Case& c : cases) {
        ListedMatrix m;
        m.listed.others = c.others;
        m.columns.assign(static_cast<size_t>(c.cols), std::vector<float>(static_cast<size_t>(c.rows), c.others));
        for (int r = 0; r < c.rows; ++r) {
            m.listed.begin.push_back(static_cast<uint32_t>(m.listed.columns.size()));
            for (int col = 0; col < c.cols; ++col) {
                if (!c.everyCell && r == col) continue;
                m.listed.columns.push_back(static_cast<uint32_t>(col));
                m.columns[static_cast<size_t>(col)][static_cast<size_t>(r)] = static_cast<float>(1 + r * c.cols + col);
            }
        }
        m.listed.begin.push_back(static_cast<uint32_t>(m.listed.columns.size()));
        const ZWCF::ListedCells cells = WithValues(m);
        std::vector<int> expected = {5};
        std::vector<int> actual = expected;
        const double expectedCost = full.SolveColumns(m.columns, expected);
        const double actualCost = fromValues.SolveListed(c.rows, c.cols, cells, actual);
        EXPECT_TRUE(SameBits(expectedCost, actualCost) && expected == actual)
            << c.rows << "x" << c.cols << ", others " << c.others << (c.everyCell ? ", every cell" : "");
        solved += expectedCost >= 0 ? 1 : 0;
    }
    EXPECT_GT(solved, 4);  // not only failures
}

// A description that does not fit the shape, or lacks values, is refused
// with an error line, and the caller's assignment is left alone.
TEST(HungarianFastPath, ListedValuesThatDoNotFitAreRefused) {
    auto listed = [](std::vector<uint32_t> begin, std::vector<uint32_t> members, size_t values) {
        ZWCF::ListedCells l;
        l.others = 1.0f;
        l.begin = std::move(begin);
        l.columns = std::move(members);
        l.values.assign(values, 0.5f);
        return l;
    };
    // For a 2 x 3 matrix.
    const ZWCF::ListedCells wrong[] = {
        listed({0, 1}, {1}, 1),           // one row short
        listed({0, 1, 2, 2}, {1, 2}, 2),  // one row too many
        listed({1, 1, 2}, {1, 2}, 2),     // not starting at 0
        listed({0, 2, 1}, {1, 2}, 2),     // offsets descending
        listed({0, 1, 3}, {1, 2}, 3),     // past the entries
        listed({0, 1, 2}, {1, 3}, 2),     // a column outside the matrix
        listed({0, 2, 2}, {1, 1}, 2),     // a column twice
        listed({0, 2, 2}, {2, 1}, 2),     // columns descending
        listed({0, 1, 2}, {1, 2}, 1),     // one value short
        listed({}, {}, 0),                // nothing at all
    };
    ZWCF::HungarianAlgorithm solver;
    for (size_t k = 0; k < sizeof wrong / sizeof wrong[0]; ++k) {
        std::vector<int> untouched = {3, 4};
        double cost = 0.0;
        const std::string log = zwtest::StderrOf([&] { cost = solver.SolveListed(2, 3, wrong[k], untouched); });
        EXPECT_EQ(cost, -1) << "description " << k;
        EXPECT_EQ(untouched, (std::vector<int>{3, 4})) << "description " << k;
        EXPECT_NE(log.find("listed cells do not fit a 2 x 3 matrix"), std::string::npos) << "description " << k;
    }
    // The same description fits, and is solved, once the values are there.
    std::vector<int> assignment;
    EXPECT_EQ(solver.SolveListed(2, 3, listed({0, 1, 2}, {1, 2}, 2), assignment), 1.0);
    EXPECT_EQ(assignment, (std::vector<int>{1, 2}));
    // No rows or no columns: nothing to solve.
    std::vector<int> untouched = {3};
    EXPECT_EQ(solver.SolveListed(0, 3, listed({0}, {}, 0), untouched), -1);
    EXPECT_EQ(solver.SolveListed(1, 0, listed({0, 0}, {}, 0), untouched), -1);
    EXPECT_EQ(untouched, std::vector<int>{3});
}

TEST(HungarianFastPath, FailuresAndDegenerateInputsMatch) {
    Pair pair;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Costs cases[] = {
        {{5}},         {{-0.5}},         {{nan}},        {{inf, inf}, {inf, inf}}, {{nan, nan, nan}},
        {{-0.0, 0.0}}, {{0, 0}, {0, 0}}, {{DBL_MAX, 1}}, {{1, 2}, {2, 4}, {3, 6}}, {{0, -inf}},
    };
    for (const Costs& c : cases) EXPECT_TRUE(pair.Check(c));
    // Empty and ragged inputs: both refuse them and leave the array alone.
    for (const Costs& c : {Costs{}, Costs{{}}, Costs{{1, 2}, {3}}}) {
        std::vector<int> expected = {3};
        std::vector<int> actual = {3};
        EXPECT_TRUE(SameBits(pair.ref_.Solve(c, expected), pair.fast_.Solve(c, actual)));
        EXPECT_EQ(expected, actual);
    }
    std::vector<int> untouched = {3};
    EXPECT_EQ(pair.fast_.SolveColumns({}, untouched), -1);
    EXPECT_EQ(pair.fast_.SolveColumns({{1.0f, 2.0f}, {3.0f}}, untouched), -1);
    EXPECT_EQ(untouched, std::vector<int>{3});
}

// The same log lines in the same order: with the debug log on (the second
// run of this file) every step's entry line, so the two solvers take the
// same steps; otherwise the error lines of the failing inputs.
TEST(HungarianFastPath, SameLogLines) {
    const long count = MatrixCount(50000) / 50 + 1;  // logging each step is slow
    Lcg seq(5u);
    std::vector<Costs> matrices;
    for (long k = 0; k < count; ++k) {
        const int kind = seq.Below(kKinds);
        int rows = 0, cols = 0;
        RandomShape(seq, rows, cols);
        matrices.push_back(RandomCosts(seq, kind, rows, cols));
    }
    matrices.push_back({{1, 2}, {3}});  // ragged: refused with an error line
    ReferenceHungarian ref;
    ZWCF::HungarianAlgorithm fast;
    const std::string expected = StderrOf([&] {
        for (const Costs& c : matrices) {
            std::vector<int> a;
            ref.Solve(c, a);
        }
    });
    const std::string actual = StderrOf([&] {
        for (const Costs& c : matrices) {
            std::vector<int> a;
            fast.Solve(c, a);
        }
    });
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(expected == actual) << "log lines differ";

    // The listed reduction takes the same steps as the full one.
    std::vector<ListedMatrix> listed;
    for (long k = 0; k < count; ++k) listed.push_back(RandomListedMatrix(seq));
    const std::string full = StderrOf([&] {
        for (const ListedMatrix& m : listed) {
            std::vector<int> a;
            fast.SolveColumns(m.columns, a);
        }
    });
    const std::string shortcut = StderrOf([&] {
        for (const ListedMatrix& m : listed) {
            std::vector<int> a;
            fast.SolveColumns(m.columns, a, &m.listed);
        }
    });
    EXPECT_FALSE(full.empty());
    EXPECT_TRUE(full == shortcut) << "log lines differ with listed cells";

    // The same for the competing rows, which take the augmenting steps.
    std::vector<ListedMatrix> competing;
    for (long k = 0; k < count; ++k) competing.push_back(CompetingListedMatrix(seq));
    const auto logOf = [&fast, &competing](bool useListed) {
        return StderrOf([&] {
            for (const ListedMatrix& m : competing) {
                std::vector<int> a;
                fast.SolveColumns(m.columns, a, useListed ? &m.listed : nullptr);
            }
        });
    };
    const std::string competingFull = logOf(false);
    EXPECT_TRUE(competingFull == logOf(true)) << "log lines differ with competing listed cells";
    // And from the listed values alone, for both kinds of matrices.
    const auto valuesLogOf = [&fast](const std::vector<ListedMatrix>& described) {
        return StderrOf([&] {
            for (const ListedMatrix& m : described) {
                const ZWCF::ListedCells cells = WithValues(m);
                std::vector<int> a;
                fast.SolveListed(static_cast<int>(m.columns[0].size()), static_cast<int>(m.columns.size()), cells, a);
            }
        });
    };
    EXPECT_TRUE(full == valuesLogOf(listed)) << "log lines differ with listed values";
    EXPECT_TRUE(competingFull == valuesLogOf(competing)) << "log lines differ with competing listed values";
    // With the step lines on (the debug-log run), some matrices must have
    // taken the augmenting steps.
    if (competingFull.find("Step2b") != std::string::npos) {
        EXPECT_NE(competingFull.find("Step5"), std::string::npos) << "no matrix took the augmenting steps";
    }
}

}  // namespace
}  // namespace zwtest
