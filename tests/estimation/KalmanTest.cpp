/*
 * Checks the filter against numbers worked out by hand for one starting state, then over a longer
 * run and on copies. The fixture builds that state from the measurement (100, 200, 0.5, 80), and
 * its tests go on through Predict, Project and Update, each using the result of the step before. A
 * height of 80 gives noise terms that come out as exact floats, which is why many expectations
 * compare with equality. A shared helper checks after the steps that the covariance stays zero
 * outside its coupled pairs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "MatrixRow.h"
#include "estimation/CMatrix.h"
#include "estimation/KalmanFilter.h"

namespace zwtest {
namespace {

using ZWCF::CMatrix;
using ZWCF::KalmanFilter;

// True on the diagonal and where an element meets its own velocity: (1, 5) is in the pattern since
// 5 % 4 is 1, (1, 4) is not.
bool InPattern(int i, int j) {
    return i % 4 == j % 4;
}

// A failed ASSERT returns from this helper only, so a caller that must stop has to check for
// failure itself.
void ExpectCovariancePattern(const CMatrix& p) {
    ASSERT_EQ(p.GetRow(), 8);
    ASSERT_EQ(p.GetCol(), 8);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            if (!InPattern(i, j)) {
                EXPECT_EQ(p.get(i, j), 0.0f) << i << "," << j;
            }
        }
    }
}

class KalmanExample : public ::testing::Test {
protected:
    void SetUp() override {
        auto init = kf.Initiate(Row({100, 200, 0.5f, 80}));
        mean = init.first;
        cov = init.second;
    }
    KalmanFilter kf;
    CMatrix mean;
    CMatrix cov;
};

TEST_F(KalmanExample, Initiate) {
    ASSERT_EQ(mean.GetRow(), 1);
    ASSERT_EQ(mean.GetCol(), 8);
    const float expectedMean[8] = {100, 200, 0.5f, 80, 0, 0, 0, 0};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(mean.get(0, k), expectedMean[k]);
    // From height 80: (2 * 80 / 20) squared is 64 and (10 * 80 / 160) squared is 25. The small
    // entries are written as products so that they round as the squared deviations do; a literal
    // 0.0001f might not match.
    const float diag[8] = {64, 64, 0.01f * 0.01f, 64, 25, 25, 0.00001f * 0.00001f, 25};
    ExpectCovariancePattern(cov);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) EXPECT_EQ(cov.get(i, j), i == j ? diag[i] : 0.0f) << i << "," << j;
    }
}

TEST_F(KalmanExample, PredictWithZeroVelocity) {
    const CMatrix before = mean;
    kf.Predict(mean, cov);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(mean.get(0, k), before.get(0, k));
    ExpectCovariancePattern(cov);
    // 64 + 25 from the velocity variance + 16 of noise is 105. The cross terms take on the
    // velocity variance 25, and 25.25 is 25 plus 0.5 squared.
    EXPECT_EQ(cov.get(0, 0), 105.0f);
    EXPECT_EQ(cov.get(0, 4), 25.0f);
    EXPECT_EQ(cov.get(4, 0), 25.0f);
    EXPECT_EQ(cov.get(4, 4), 25.25f);
    const float a2 = 0.01f * 0.01f;
    // The sum keeps the filter's order, with the noise added last, because float addition is not
    // associative and the comparison is exact.
    EXPECT_EQ(cov.get(2, 2), (a2 + 0.00001f * 0.00001f) + a2);
}

TEST_F(KalmanExample, PredictMovesByVelocity) {
    // Element k moves by element k + 4, so index 0 goes from 100 to 103 and index 3 from 80 to 78,
    // while the velocities stay.
    mean.at(0, 4) = 3.0f;
    mean.at(0, 7) = -2.0f;
    kf.Predict(mean, cov);
    EXPECT_EQ(mean.get(0, 0), 103.0f);
    EXPECT_EQ(mean.get(0, 3), 78.0f);
    EXPECT_EQ(mean.get(0, 4), 3.0f);
    EXPECT_EQ(mean.get(0, 7), -2.0f);
}

TEST_F(KalmanExample, Project) {
    kf.Predict(mean, cov);
    const auto proj = kf.Project(mean, cov);
    ASSERT_EQ(proj.first.GetCol(), 4);
    ASSERT_EQ(proj.second.GetRow(), 4);
    ASSERT_EQ(proj.second.GetCol(), 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(proj.first.get(0, k), mean.get(0, k));
    // The predicted 105 plus measurement noise of (80 / 20) squared = 16.
    EXPECT_EQ(proj.second.get(0, 0), 121.0f);
    EXPECT_EQ(proj.second.get(2, 2), cov.get(2, 2) + 0.1f * 0.1f);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (i != j) {
                EXPECT_EQ(proj.second.get(i, j), 0.0f);
            }
        }
    }
}

TEST_F(KalmanExample, UpdateTowardsMeasurement) {
    kf.Predict(mean, cov);
    const CMatrix meanBefore = mean;
    const CMatrix covBefore = cov;
    const auto upd = kf.Update(mean, cov, Row({111, 200, 0.5f, 80}));
    // Inputs untouched.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(mean.get(0, k), meanBefore.get(0, k));
    EXPECT_EQ(cov.get(0, 0), covBefore.get(0, 0));

    const CMatrix& m = upd.first;
    // The measurement lies 11 above the prediction, and the gains are 105 / 121 for the value and
    // 25 / 121 for its velocity. These quotients are not exact in binary, hence the tolerances.
    EXPECT_NEAR(m.get(0, 0), 100.0f + 11.0f * 105.0f / 121.0f, 1e-4f);
    EXPECT_NEAR(m.get(0, 4), 11.0f * 25.0f / 121.0f, 1e-5f);
    const int unchanged[] = {1, 2, 3, 5, 6, 7};
    // The other measured values equal their predictions, so their correction is zero and the
    // elements must stay exactly equal.
    for (int k : unchanged) EXPECT_EQ(m.get(0, k), meanBefore.get(0, k)) << k;
    EXPECT_NEAR(upd.second.get(0, 0), 105.0f - 105.0f * 105.0f / 121.0f, 1e-4f);
    ExpectCovariancePattern(upd.second);
}

TEST_F(KalmanExample, MeasurementAtProjectionKeepsMeanAndShrinksCovariance) {
    kf.Predict(mean, cov);
    const auto proj = kf.Project(mean, cov);
    // A zero difference leaves the mean alone, but the covariance reduction does not depend on the
    // measured values and still happens.
    const auto upd = kf.Update(mean, cov, proj.first);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(upd.first.get(0, k), mean.get(0, k));
    for (int k = 0; k < 8; ++k) {
        // The aspect velocity is coupled too weakly to move in single precision.
        if (k == 6) {
            // The reduction is about 1e-10 squared over 0.0102, near 1e-18, while floats near the
            // variance of 2e-10 lie about 1.4e-17 apart.
            EXPECT_LE(upd.second.get(k, k), cov.get(k, k));
        } else {
            EXPECT_LT(upd.second.get(k, k), cov.get(k, k)) << k;
        }
    }
}

TEST(Kalman, PatternHoldsOverLongSequences) {
    const KalmanFilter kf;
    uint32_t seed = 99u;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    auto init = kf.Initiate(Row({320, 240, 0.4f, 120}));
    CMatrix mean = init.first;
    CMatrix cov = init.second;
    for (int step = 0; step < 60; ++step) {
        kf.Predict(mean, cov);
        // Steps 2, 5, 8 and so on only predict, so the pattern is also checked without a
        // correcting measurement.
        if (step % 3 != 2) {
            auto upd = kf.Update(mean, cov,
                                 Row({320 + 20 * next(), 240 + 20 * next(), 0.4f + 0.1f * next(), 120 + 10 * next()}));
            mean = upd.first;
            cov = upd.second;
        }
        ExpectCovariancePattern(cov);
        // Stops at the first bad step; otherwise the same broken covariance would be reported
        // again for the remaining steps.
        if (HasFailure()) return;
    }
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(std::isfinite(mean.get(0, k)));
        EXPECT_GT(cov.get(k, k), 0.0f);
    }
}

TEST(Kalman, CopiesBehaveAlike) {
    const KalmanFilter original;
    KalmanFilter copy(original);
    KalmanFilter assigned;
    assigned = original;
    auto a = original.Initiate(Row({10, 20, 1.5f, 40}));
    auto b = copy.Initiate(Row({10, 20, 1.5f, 40}));
    auto c = assigned.Initiate(Row({10, 20, 1.5f, 40}));
    original.Predict(a.first, a.second);
    copy.Predict(b.first, b.second);
    assigned.Predict(c.first, c.second);
    // Compares the whole 8x8 covariance through its 64 contiguous elements.
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(a.second.Data()[k], b.second.Data()[k]);
        EXPECT_EQ(a.second.Data()[k], c.second.Data()[k]);
    }
}

}  // namespace
}  // namespace zwtest
