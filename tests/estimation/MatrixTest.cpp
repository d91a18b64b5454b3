/*
 * Pins down how the matrix type behaves as a value and what its operations return, log or refuse.
 * Small helpers build matrices from row-major lists and compare them element by element, and many
 * cases run on both sides of the 8x8 limit, where storage moves from inside the object to the
 * heap. Tests of refused input capture stderr around the call and compare it with the complete
 * expected log line. Those lines contain a function name and a fixed line number, so a change to
 * either in the library's messages has to be matched here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "Lcg.h"
#include "common/LogCapture.h"
#include "estimation/CMatrix.h"

namespace zwtest {
namespace {

using ZWCF::CMatrix;

// Fills row by row. The list must hold at least rows * cols values, as the iterator is not
// compared with its end.
CMatrix Make(int rows, int cols, std::initializer_list<float> values) {
    CMatrix m(rows, cols, 0.0f);
    auto it = values.begin();
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) m.at(i, j) = *it++;
    }
    return m;
}

// Row-major element k of m.
float Elem(const CMatrix& m, int k) {
    // In a 2x3 matrix k = 4 is row 1, column 1. The matrix must have columns, since their number
    // is the divisor.
    return m.get(k / m.GetCol(), k % m.GetCol());
}

// The shape is asserted first because Elem divides by the column count. The loop follows the list,
// so a full check needs rows * cols values; equality does not tell -0 from +0.
void ExpectElements(const CMatrix& m, int rows, int cols, std::initializer_list<float> values) {
    ASSERT_FALSE(m.null());
    ASSERT_EQ(m.GetRow(), rows);
    ASSERT_EQ(m.GetCol(), cols);
    int k = 0;
    for (float v : values) {
        EXPECT_EQ(Elem(m, k), v) << "element " << k;
        ++k;
    }
}

// LogLine pads the function name to 13 characters and ends the text with a newline, so a captured
// message must match it as a whole.
std::string MatrixError(const char* func, int line, const char* text) {
    return LogLine('E', "IMatrixLib", func, line, text);
}

TEST(MatrixConstruct, KindsAreWholeCaseSensitiveWords) {
    struct Case {
        int rows, cols;
        const char* kind;
        bool identity;
    };
    // Words other than the exact "identity" in this table give zeros, with no error. In a
    // non-square matrix the ones stop at the shorter side: 3x5 and 5x3 both have three.
    const Case cases[] = {
        {3, 5, "identity", true},   {5, 3, "identity", true}, {4, 4, "identity", true}, {3, 5, "Identity", false},
        {3, 5, "identityx", false}, {3, 5, "zero", false},    {3, 5, "ZERO", false},    {3, 5, "", false},
    };
    for (const Case& c : cases) {
        const CMatrix m(c.rows, c.cols, c.kind);
        ASSERT_FALSE(m.null()) << c.kind;
        for (int i = 0; i < c.rows; ++i) {
            for (int j = 0; j < c.cols; ++j) {
                EXPECT_EQ(m.get(i, j), c.identity && i == j ? 1.0f : 0.0f)
                    << c.kind << " " << c.rows << "x" << c.cols << " at " << i << "," << j;
            }
        }
    }
}

TEST(MatrixConstruct, RandKindDrawsRowByRowDividedBy100) {
    std::srand(12345);
    const CMatrix m(2, 3, "rand");
    // Seeding again replays the same sequence, so the loop expects the constructor to have drawn
    // once per element, row by row. A column-wise fill would put the second draw at (1, 0) instead
    // of (0, 1).
    std::srand(12345);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(m.get(i, j), static_cast<float>(std::rand()) / 100.0f);
    }
}

TEST(MatrixConstruct, DimensionsBelowOneGiveNoStorage) {
    // One bad dimension is enough. The pair {0, 0} checks that both constructors agree with the
    // default one, which has no storage either.
    const int shapes[][2] = {{0, 3}, {3, 0}, {-1, 2}, {2, -5}, {0, 0}};
    for (const auto& s : shapes) {
        const CMatrix byKind(s[0], s[1], "identity");
        const CMatrix byValue(s[0], s[1], 2.0f);
        EXPECT_TRUE(byKind.null());
        EXPECT_TRUE(byValue.null());
        EXPECT_EQ(byKind.Data(), nullptr);
        EXPECT_EQ(byValue.Data(), nullptr);
    }
    const CMatrix def;
    EXPECT_TRUE(def.null());
    EXPECT_EQ(def.GetRow(), 0);
    EXPECT_EQ(def.GetCol(), 0);
}

TEST(MatrixConstruct, FillValueReachesEveryElementInlineAndOnHeap) {
    const float values[] = {1.5f, -0.0f, 0.0f};
    // 64 elements still fit inline, while 81 and 100 need the heap; the 1x100 shape shows that the
    // element count matters and not the longer side alone.
    const int shapes[][2] = {{8, 8}, {9, 9}, {1, 100}};
    for (float v : values) {
        for (const auto& s : shapes) {
            const CMatrix m(s[0], s[1], v);
            ASSERT_FALSE(m.null());
            for (int k = 0; k < s[0] * s[1]; ++k) {
                ASSERT_EQ(Elem(m, k), v);
                // -0.0f == 0.0f holds, so only the sign bit shows whether a fill with -0 was kept
                // or replaced by plain zeroing.
                ASSERT_EQ(std::signbit(Elem(m, k)), std::signbit(v));
            }
        }
    }
}

TEST(MatrixConstruct, TooManyElementsFailCleanly) {
    // 2^32 elements: refused like a failed calloc, never a wrapped size.
    const CMatrix byValue(65536, 65536, 1.0f);
    // In 32 bits 65536 * 65536 wraps to 0, which would look like a tiny request. Both constructors
    // have to notice this before they allocate or fill.
    const CMatrix byKind(65536, 65536, "identity");
    EXPECT_TRUE(byValue.null());
    EXPECT_TRUE(byKind.null());
    EXPECT_EQ(byValue.Data(), nullptr);
}

// Small (inline) and large (heap) matrices must behave the same as values.
class MatrixValueSemantics : public ::testing::TestWithParam<int> {
protected:
    // Each element gets its own value, exact in float (up to 143.5 for n = 12), so a lost, shifted
    // or swapped element shows up.
    CMatrix Numbered() const {
        const int n = GetParam();
        CMatrix m(n, n, 0.0f);
        for (int k = 0; k < n * n; ++k) m.at(k / n, k % n) = static_cast<float>(k) + 0.5f;
        return m;
    }
    void ExpectNumbered(const CMatrix& m) const {
        const int n = GetParam();
        ASSERT_EQ(m.GetRow(), n);
        ASSERT_EQ(m.GetCol(), n);
        for (int k = 0; k < n * n; ++k) ASSERT_EQ(Elem(m, k), static_cast<float>(k) + 0.5f);
    }
};

TEST_P(MatrixValueSemantics, CopyIsDeep) {
    CMatrix src = Numbered();
    CMatrix copy(src);
    ExpectNumbered(copy);
    // Holds for inline storage too, where the elements sit inside each object and a copied pointer
    // would still refer to the source.
    EXPECT_NE(copy.Data(), src.Data());
    copy.at(0, 0) = -7.0f;
    EXPECT_EQ(src.get(0, 0), 0.5f);
}

TEST_P(MatrixValueSemantics, AssignmentReplacesShapeAndElements) {
    const CMatrix src = Numbered();
    // The target starts small and inline, so for n = 9 and 12 the assignment also has to switch it
    // to heap storage, and assigning the empty matrix later has to give that up again.
    CMatrix target(2, 3, 9.0f);
    target = src;
    ExpectNumbered(target);
    target.at(0, 0) = -1.0f;
    EXPECT_EQ(src.get(0, 0), 0.5f);

    CMatrix& self = target;
    // Source and target are one object here, so an assignment that released its storage before
    // copying would lose the -1 written above.
    target = self;
    EXPECT_EQ(target.get(0, 0), -1.0f);

    target = CMatrix();
    EXPECT_TRUE(target.null());
    EXPECT_EQ(target.Data(), nullptr);
}

TEST_P(MatrixValueSemantics, MoveLeavesSourceEmpty) {
    CMatrix src = Numbered();
    CMatrix moved(std::move(src));
    ExpectNumbered(moved);
    // The source must be empty for inline sizes as well, where a move has to copy the elements and
    // then clear the source explicitly.
    EXPECT_TRUE(src.null());  // NOLINT(bugprone-use-after-move): documented state

    CMatrix target(1, 1, 3.0f);
    target = std::move(moved);
    ExpectNumbered(target);
    EXPECT_TRUE(moved.null());  // NOLINT(bugprone-use-after-move)
    // The moved-into matrix owns its storage: it survives the source.
    CMatrix again = Numbered();
    {
        CMatrix tmp(std::move(again));
        // tmp has a name, so this copies rather than moves. It is destroyed at the closing brace,
        // and a shared buffer would be gone before the check below.
        target = tmp;
    }
    ExpectNumbered(target);
}

// 1 and 8 use inline storage, 9 and 12 the heap.
INSTANTIATE_TEST_SUITE_P(InlineAndHeap, MatrixValueSemantics, ::testing::Values(1, 8, 9, 12));

TEST(MatrixAccess, RejectedIndexLogsAndNeverTouchesStorage) {
    struct Case {
        int rows, cols, i, j;
        bool lowerCheck;  // negative index or empty matrix
    };
    const Case cases[] = {
        {2, 2, -1, 0, true}, {2, 2, 0, -1, true}, {0, 0, 0, 0, true},
        {2, 2, 2, 0, false}, {2, 2, 0, 2, false}, {9, 9, 9, 0, false},
    };
    for (const Case& c : cases) {
        CMatrix m(c.rows, c.cols, 1.0f);
        StderrCapture capture;
        // A rejected index still has to return a usable reference, so it refers to a dummy that
        // reads 0 and not to an element.
        float& ref = m.at(c.i, c.j);
        EXPECT_EQ(ref, 0.0f);
        ref = 42.0f;
        // The second call must reset the 42 written through the first reference. It also logs
        // again, which is why the exact comparison below expects the line twice.
        EXPECT_EQ(m.at(c.i, c.j), 0.0f) << "the dummy is reset on each use";
        const std::string log = capture.Stop();
        // Negative indices and empty matrices share one check with a fixed message; for an index
        // that is too large only the start of the log line is compared.
        if (c.lowerCheck) {
            const std::string line = MatrixError("at", 348, "(i < 0) || (j < 0) || this->null()");
            EXPECT_EQ(log, line + line);
        } else {
            EXPECT_NE(log.find("E/QLX.ZwMotV2.IMatrixLib: [at"), std::string::npos) << log;
        }
        // Neither write may have reached the matrix. For the 0x0 case the loop does not run, so
        // Elem never divides by zero.
        for (int k = 0; k < c.rows * c.cols; ++k) EXPECT_EQ(Elem(m, k), 1.0f);
    }
}

TEST(MatrixAccess, GetOutsideTheMatrixIsZero) {
    const CMatrix m = Make(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(m.get(1, 0), 3.0f);
    EXPECT_EQ(m.get(-1, 0), 0.0f);
    // Row-major position 0 * 2 + 2 exists and holds 3, so a check of the flat position alone would
    // wrongly return it.
    EXPECT_EQ(m.get(0, 2), 0.0f);
    EXPECT_EQ(m.get(2, 0), 0.0f);
    EXPECT_EQ(CMatrix().get(0, 0), 0.0f);
}

TEST(MatrixResize, ReshapeKeepsTheElementSequence) {
    CMatrix m(4, 8, 0.0f);
    for (int k = 0; k < 32; ++k) m.at(k / 8, k % 8) = static_cast<float>(k);
    // Only the shape changes while the elements keep their order in memory, so this is not a
    // transpose: the old (1, 0), value 8, ends up at (2, 0).
    m.resize(8, 4);
    ASSERT_EQ(m.GetRow(), 8);
    ASSERT_EQ(m.GetCol(), 4);
    EXPECT_EQ(m.get(1, 0), 4.0f);  // old (0, 4)
    for (int k = 0; k < 32; ++k) EXPECT_EQ(Elem(m, k), static_cast<float>(k));
}

TEST(MatrixResize, RefusalsLogAndChangeNothing) {
    struct Case {
        CMatrix m;
        int i, j;
        std::string args;
    };
    // -2 * -4 is 8, the current element count, and 0 * 0 matches the empty matrix, yet both are
    // refused: an equal product is not enough. The message prints the null() flag like a pointer,
    // (nil) for false and 0x1 for true.
    Case cases[] = {
        {CMatrix(2, 4, 1.0f), 3, 3, "(nil) || this->GetCol() 4 * this->GetRow()2 != i 3 * j 3"},
        {CMatrix(2, 4, 1.0f), -2, -4, "(nil) || this->GetCol() 4 * this->GetRow()2 != i -2 * j -4"},
        {CMatrix(), 0, 0, "0x1 || this->GetCol() 0 * this->GetRow()0 != i 0 * j 0"},
    };
    for (Case& c : cases) {
        const int rows = c.m.GetRow();
        const int cols = c.m.GetCol();
        StderrCapture capture;
        c.m.resize(c.i, c.j);
        EXPECT_EQ(capture.Stop(), MatrixError("resize", 488, ("this->null() " + c.args).c_str()));
        EXPECT_EQ(c.m.GetRow(), rows);
        EXPECT_EQ(c.m.GetCol(), cols);
    }
}

TEST(MatrixSetBlock, CopiesWhenItFitsElseSilentlyNothing) {
    const CMatrix block = Make(2, 2, {1, 2, 3, 4});
    CMatrix m(3, 4, 0.0f);
    // A 2x2 block at (1, 2) ends exactly at the last row and column of the 3x4 matrix, the
    // furthest position that still fits.
    m.setBlock(1, 2, block);
    ExpectElements(m, 3, 4, {0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4});

    // The first two origins overhang by one row or one column, the next two are negative. The last
    // one would overflow int if the block height were added to it, so the fit has to be tested
    // without that sum.
    const int origins[][2] = {{2, 0}, {0, 3}, {-1, 0}, {0, -1}, {2147483647, 0}};
    for (const auto& o : origins) {
        CMatrix target(3, 4, 5.0f);
        StderrCapture capture;
        target.setBlock(o[0], o[1], block);
        target.setBlock(0, 0, CMatrix());
        EXPECT_EQ(capture.Stop(), "");
        for (int k = 0; k < 12; ++k) EXPECT_EQ(Elem(target, k), 5.0f);
    }
}

TEST(MatrixUnary, EmptyOperandLogsAndGivesEmptyResult) {
    struct Case {
        const char* func;
        int line;
        // The four operations share this signature and only log on an empty operand, unlike the
        // arithmetic on two operands, which ends the process.
        CMatrix (*op)(const CMatrix&);
    };
    const Case cases[] = {
        {"transpose", 254, ZWCF::transpose},
        {"diagonal", 283, ZWCF::diagonal},
        {"square", 297, ZWCF::square},
        {"identity", 269, ZWCF::identity},
    };
    for (const Case& c : cases) {
        StderrCapture capture;
        const CMatrix r = c.op(CMatrix());
        EXPECT_EQ(capture.Stop(), MatrixError(c.func, c.line, "this->null()"));
        EXPECT_TRUE(r.null()) << c.func;
    }
}

TEST(MatrixUnary, Values) {
    const CMatrix a = Make(2, 3, {1, -2, 3, 4, 5, -6});
    ExpectElements(ZWCF::transpose(a), 3, 2, {1, 4, -2, 5, 3, -6});
    ExpectElements(ZWCF::square(a), 2, 3, {1, 4, 9, 16, 25, 36});
    ExpectElements(ZWCF::identity(a), 2, 3, {1, 0, 0, 0, 1, 0});
    // diagonal takes the elements in row-major order, so a matrix of n elements becomes n x n:
    // here 2x2 turns into 4x4.
    ExpectElements(ZWCF::diagonal(Make(2, 2, {1, 2, 3, 4})), 4, 4, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4});
    ExpectElements(ZWCF::zerosLike(a), 2, 3, {0, 0, 0, 0, 0, 0});
    ExpectElements(ZWCF::onesLike(a), 2, 3, {1, 1, 1, 1, 1, 1});
    ExpectElements(ZWCF::scale(a, -0.5f), 2, 3, {-0.5f, 1, -1.5f, -2, -2.5f, 3});
    // The empty result comes from the size limit: 50000 * 50000 is 2.5e9, above 2^31, although the
    // operand itself is valid.
    EXPECT_TRUE(ZWCF::zerosLike(CMatrix()).null());
    // The diagonal of a long row vector would need more than 2^31 elements.
    EXPECT_TRUE(ZWCF::diagonal(CMatrix(1, 50000, 1.0f)).null());
}

TEST(MatrixBinary, AddSubMul) {
    const CMatrix a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    const CMatrix b = Make(2, 3, {0.5f, -1, 2, 8, 0, -6});
    ExpectElements(ZWCF::add(a, b), 2, 3, {1.5f, 1, 5, 12, 5, 0});
    ExpectElements(ZWCF::sub(a, b), 2, 3, {0.5f, 3, 1, -4, 5, 12});
    const CMatrix c = Make(3, 2, {1, 0, -1, 2, 0.5f, 1});
    // The first element is 1 * 1 + 2 * -1 + 3 * 0.5 = 0.5, the last 4 * 0 + 5 * 2 + 6 * 1 = 16.
    ExpectElements(ZWCF::mul(a, c), 2, 2, {0.5f, 7, 2, 16});
}

TEST(MatrixBinary, MulSumsInIncreasingIndexFromZero) {
    // 1e8 + 1 rounds back to 1e8 in single precision, so only the order
    // 0 + 1e8 + 1 - 1e8 gives exactly 0.
    const CMatrix a = Make(1, 3, {1e8f, 1.0f, -1e8f});
    const CMatrix ones(3, 1, 1.0f);
    ExpectElements(ZWCF::mul(a, ones), 1, 1, {0.0f});
    const CMatrix reversed = Make(1, 3, {-1e8f, 1.0f, 1e8f});
    ExpectElements(ZWCF::mul(reversed, ones), 1, 1, {0.0f});
    // The large terms cancel before the 1 is added, so it survives; summing from the other end
    // would lose it.
    const CMatrix late = Make(1, 3, {1e8f, -1e8f, 1.0f});
    ExpectElements(ZWCF::mul(late, ones), 1, 1, {1.0f});
}

TEST(MatrixBinary, HeapSizedOperands) {
    const CMatrix eye(12, 12, "identity");
    CMatrix m(12, 12, 0.0f);
    // The elements are whole numbers from -3 to 3, so doubling and subtracting are exact and
    // equality can be required.
    for (int k = 0; k < 144; ++k) m.at(k / 12, k % 12) = static_cast<float>(k % 7) - 3.0f;
    const CMatrix p = ZWCF::mul(eye, m);
    const CMatrix s = ZWCF::sub(ZWCF::add(m, m), m);
    for (int k = 0; k < 144; ++k) {
        ASSERT_EQ(Elem(p, k), Elem(m, k));
        ASSERT_EQ(Elem(s, k), Elem(m, k));
    }
}

TEST(MatrixInvert, KnownInverses) {
    // Reciprocals of powers of two are exact, so this result and the 1x1 one are compared without
    // tolerance. The next matrix has determinant -6 and needs -2/3, which is rounded.
    ExpectElements(ZWCF::invert(Make(2, 2, {2, 0, 0, 4})), 2, 2, {0.5f, 0, 0, 0.25f});
    const CMatrix inv = ZWCF::invert(Make(2, 2, {4, 3, 6, 3}));
    ASSERT_EQ(inv.GetRow(), 2);
    ASSERT_EQ(inv.GetCol(), 2);
    EXPECT_FLOAT_EQ(inv.get(0, 0), -0.5f);
    EXPECT_FLOAT_EQ(inv.get(0, 1), 0.5f);
    EXPECT_FLOAT_EQ(inv.get(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(inv.get(1, 1), -2.0f / 3.0f);
    ExpectElements(ZWCF::invert(Make(1, 1, {-8})), 1, 1, {-0.125f});
}

TEST(MatrixInvert, ZeroPivotGivesNonFiniteValuesSilently) {
    StderrCapture capture;
    // This matrix is its own inverse, but its first pivot is 0. The expected non-finite result
    // means the elimination does not exchange rows, and callers have to check for it because
    // nothing is logged.
    const CMatrix inv = ZWCF::invert(Make(2, 2, {0, 1, 1, 0}));
    EXPECT_EQ(capture.Stop(), "");
    ASSERT_FALSE(inv.null());
    bool nonFinite = false;
    for (int k = 0; k < 4; ++k) nonFinite = nonFinite || !std::isfinite(Elem(inv, k));
    EXPECT_TRUE(nonFinite);
}

TEST(MatrixInvert, ProductWithInverseIsIdentity) {
    Lcg rng(7u);
    for (int n = 1; n <= 8; ++n) {
        CMatrix a(n, n, 0.0f);
        for (int i = 0; i < n; ++i) {
            // Adding n to the diagonal keeps it at n - 0.5 or more, while the rest of a row sums
            // to at most (n - 1) / 2 in magnitude. Such a matrix is invertible without row
            // exchanges, so the small tolerance is reachable.
            for (int j = 0; j < n; ++j) a.at(i, j) = rng.Unit() - 0.5f + (i == j ? static_cast<float>(n) : 0.0f);
        }
        const CMatrix p = ZWCF::mul(a, ZWCF::invert(a));
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) EXPECT_NEAR(p.get(i, j), i == j ? 1.0f : 0.0f, 1e-5f) << n;
        }
    }
}

TEST(MatrixInvert, ShapeFailures) {
    struct Case {
        CMatrix m;
        std::string log;
    };
    // A 2x3 matrix with storage and a 0x3 one without it are reported by different messages.
    // Matrices without storage whose two dimensions are equal give an empty result silently.
    const Case cases[] = {
        {CMatrix(2, 3, 1.0f), MatrixError("invert", 401, "this->row != this->col.")},
        {CMatrix(0, 3, 1.0f), MatrixError("invert", 396, "Error when using inv: matrix is not square.")},
        {CMatrix(), ""},
        {CMatrix(-2, -2, 1.0f), ""},
    };
    for (const Case& c : cases) {
        StderrCapture capture;
        EXPECT_TRUE(ZWCF::invert(c.m).null());
        EXPECT_EQ(capture.Stop(), c.log);
    }
}

TEST(MatrixDisplay, EmptyMatrixIsReported) {
    StderrCapture capture;
    CMatrix().display("P");
    // The label "P" is not part of the expected line, so an empty matrix is reported without its
    // name.
    EXPECT_EQ(capture.Stop(), MatrixError("display", 381, " THIS IS AN EMPTY MATRIX !!! "));
}

}  // namespace
}  // namespace zwtest
