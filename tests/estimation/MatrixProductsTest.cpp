// The arithmetic must give the bits of the plain element loops: every product
// summed from +0 in increasing k, each term multiplied and then added, zero
// terms included (they decide signed zeros and turn inf * 0 into NaN).
#include <gtest/gtest.h>

#include <cmath>

#include "EdgeFloats.h"
#include "Lcg.h"
#include "estimation/CMatrix.h"
#include "estimation/MatrixKernels.h"

namespace zwtest {
namespace {

using ZWCF::CMatrix;

CMatrix PlainProduct(const CMatrix& a, const CMatrix& b) {
    CMatrix r(a.GetRow(), b.GetCol(), 0.0f);
    for (int i = 0; i < a.GetRow(); ++i) {
        for (int j = 0; j < b.GetCol(); ++j) {
            float sum = 0.0f;
            for (int k = 0; k < a.GetCol(); ++k) {
                const float product = a.get(i, k) * b.get(k, j);
                sum = sum + product;
            }
            r.at(i, j) = sum;
        }
    }
    return r;
}

template <typename Op>
CMatrix PlainElementwise(const CMatrix& a, const CMatrix& b, Op op) {
    CMatrix r(a.GetRow(), a.GetCol(), 0.0f);
    for (int i = 0; i < a.GetRow(); ++i) {
        for (int j = 0; j < a.GetCol(); ++j) r.at(i, j) = op(a.get(i, j), b.get(i, j));
    }
    return r;
}

struct Shape {
    int n;
    int inner;
    int m;
};

// The filter's shapes, odd ones, and sizes beyond the inline storage.
const Shape kShapes[] = {{1, 1, 1}, {1, 4, 8}, {1, 8, 8}, {4, 8, 8}, {4, 8, 4}, {8, 8, 8},   {8, 4, 4},
                         {8, 4, 8}, {4, 4, 8}, {3, 5, 7}, {7, 2, 9}, {9, 9, 9}, {12, 10, 11}};

TEST(MatrixProducts, SameBitsAsThePlainLoops) {
    Lcg rng(11u);
    for (const Shape& s : kShapes) {
        for (int specialPercent : {0, 10, 40}) {
            for (int round = 0; round < 20; ++round) {
                const CMatrix a = MixedMatrix(rng, s.n, s.inner, specialPercent);
                const CMatrix b = MixedMatrix(rng, s.inner, s.m, specialPercent);
                const CMatrix c = MixedMatrix(rng, s.n, s.inner, specialPercent);
                SCOPED_TRACE(testing::Message() << s.n << "x" << s.inner << " * " << s.inner << "x" << s.m
                                                << ", special " << specialPercent << "%, round " << round);
                EXPECT_TRUE(SameMatrix(PlainProduct(a, b), ZWCF::mul(a, b)));
                EXPECT_TRUE(
                    SameMatrix(PlainElementwise(a, c, [](float x, float y) { return x + y; }), ZWCF::add(a, c)));
                EXPECT_TRUE(
                    SameMatrix(PlainElementwise(a, c, [](float x, float y) { return x - y; }), ZWCF::sub(a, c)));
                EXPECT_TRUE(SameMatrix(a, ZWCF::transpose(ZWCF::transpose(a))));
            }
        }
    }
}

// The fixed-shape kernels of the filter against the plain loops, also on
// operands made entirely of one special value (all -0: only the +0 start
// of each sum makes the result +0).
template <int N, int Inner, int M>
void ExpectFixedKernelMatches(Lcg& rng) {
    const float uniform[] = {-0.0f, 0.0f, INFINITY, -INFINITY, NAN, 1e-40f};
    for (int round = 0; round < 60; ++round) {
        CMatrix a = MixedMatrix(rng, N, Inner, round % 3 == 0 ? 0 : 30);
        CMatrix b = MixedMatrix(rng, Inner, M, round % 3 == 0 ? 0 : 30);
        if (round < 12) a = CMatrix(N, Inner, uniform[round % 6]);
        if (round >= 6 && round < 18) b = CMatrix(Inner, M, uniform[round % 6]);
        CMatrix r(N, M, 1.0f);
        ZWCF::kernels::MulFixed<N, Inner, M>(a.Data(), b.Data(), r.MutableData());
        EXPECT_TRUE(SameMatrix(PlainProduct(a, b), r))
            << N << "x" << Inner << " * " << Inner << "x" << M << ", round " << round;
    }
}

TEST(MatrixProducts, FixedShapeKernelsGiveTheSameBits) {
    Lcg rng(13u);
    ExpectFixedKernelMatches<8, 8, 8>(rng);
    ExpectFixedKernelMatches<8, 8, 4>(rng);
    ExpectFixedKernelMatches<8, 8, 1>(rng);
    ExpectFixedKernelMatches<4, 8, 8>(rng);
    ExpectFixedKernelMatches<4, 8, 4>(rng);
    ExpectFixedKernelMatches<4, 8, 1>(rng);
    ExpectFixedKernelMatches<4, 4, 8>(rng);
    ExpectFixedKernelMatches<8, 4, 4>(rng);
    ExpectFixedKernelMatches<8, 4, 8>(rng);
    ExpectFixedKernelMatches<1, 4, 8>(rng);
}

TEST(MatrixProducts, ZeroTermsStillCount) {
    // [-0, -0] * [[1], [1]]: 0 + (-0) + (-0) is +0, not the -0 of the terms.
    CMatrix a(1, 2, -0.0f);
    CMatrix b(2, 1, 1.0f);
    const float sum = ZWCF::mul(a, b).get(0, 0);
    EXPECT_EQ(sum, 0.0f);
    EXPECT_FALSE(std::signbit(sum));

    // inf * 0 in a term makes the sum NaN even when another term is finite.
    CMatrix c(1, 2, 0.0f);
    c.at(0, 1) = 2.0f;
    CMatrix d(2, 1, 0.0f);
    d.at(0, 0) = INFINITY;
    EXPECT_TRUE(std::isnan(ZWCF::mul(c, d).get(0, 0)));
}

// Beyond 8x8 the working matrices of the inversion live on the heap.
TEST(MatrixInverse, LargerThanEightByEight) {
    Lcg rng(12u);
    for (int n : {9, 10, 13}) {
        CMatrix a(n, n, 0.0f);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) a.at(i, j) = rng.Range(-1, 1) + (i == j ? 2.0f * static_cast<float>(n) : 0.0f);
        }
        const CMatrix product = ZWCF::mul(a, ZWCF::invert(a));
        ASSERT_EQ(product.GetRow(), n);
        ASSERT_EQ(product.GetCol(), n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(product.get(i, j), i == j ? 1.0f : 0.0f, 1e-5f) << n << ": " << i << "," << j;
        }
    }

    CMatrix diag(10, 10, 0.0f);
    for (int k = 0; k < 10; ++k) diag.at(k, k) = static_cast<float>(1 << (k % 4));
    const CMatrix inverse = ZWCF::invert(diag);
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j)
            EXPECT_EQ(inverse.get(i, j), i == j ? 1.0f / static_cast<float>(1 << (i % 4)) : 0.0f);
    }
}

}  // namespace
}  // namespace zwtest
