// The filter's steps must give exactly the bits of their formulas written with
// the matrix operations (F, H, diagonal(square(deviations)), mul, transpose,
// add, sub, invert), for the tracker's states and for arbitrary ones with
// signed zeros, infinities and NaNs; other shapes keep the operations'
// reactions to misuse.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "EdgeFloats.h"
#include "Lcg.h"
#include "MatrixRow.h"
#include "estimation/CMatrix.h"
#include "estimation/KalmanFilter.h"

namespace zwtest {
namespace {

using ZWCF::CMatrix;
using ZWCF::KalmanFilter;

// The filter written out with the matrix operations.
class Formulas {
public:
    // F keeps the identity and adds element 4 + i to element i, so a mean with 100 at index 0 and
    // 3 at index 4 predicts 103. H keeps its plain 4x8 identity and picks out the first four
    // elements.
    Formulas() : F(8, 8, "identity"), H(4, 8, "identity") {
        for (int i = 0; i < 4; ++i) F.at(i, 4 + i) = 1.0f;
    }

    // The last four mean elements start at zero, and the spread grows with the fourth measurement
    // value. For h = 80, p is 0.1 * 80 = 8 and v is 0.0625 * 80 = 5, giving variances 64 and 25.
    std::pair<CMatrix, CMatrix> Initiate(const CMatrix& z) const {
        CMatrix mean(1, 8, "zero");
        for (int k = 0; k < 4; ++k) mean.at(0, k) = z.get(0, k);
        const float h = z.get(0, 3);
        const float p = (wp + wp) * h;
        const float v = (wv * 10.0f) * h;
        return {mean, ZWCF::diagonal(ZWCF::square(Row({p, p, 0.01f, p, v, v, 0.00001f, v})))};
    }

    void Predict(CMatrix& mean, CMatrix& P) const {
        // The noise comes from the height before the step, so it has to be read before mean is
        // overwritten below. For h = 80, p = 4 and v = 0.5 add 16 and 0.25 to the variances.
        const float h = mean.get(0, 3);
        const float p = wp * h;
        const float v = wv * h;
        const CMatrix Q = ZWCF::diagonal(ZWCF::square(Row({p, p, 0.01f, p, v, v, 0.00001f, v})));
        mean = ZWCF::transpose(ZWCF::mul(F, ZWCF::transpose(mean)));
        // The grouping (F P) F^T, with Q added last, is part of the expected result: another order
        // rounds differently and would break the bit comparison.
        P = ZWCF::add(ZWCF::mul(ZWCF::mul(F, P), ZWCF::transpose(F)), Q);
    }

    // Works on whatever state it is given and changes neither argument. With h = 80 the added
    // noise is 4 * 4 = 16, so a predicted variance of 105 projects to 121; index 2 gets a fixed
    // 0.1 squared instead.
    std::pair<CMatrix, CMatrix> Project(const CMatrix& mean, const CMatrix& P) const {
        const float p = wp * mean.get(0, 3);
        const CMatrix R = ZWCF::diagonal(ZWCF::square(Row({p, p, 0.1f, p})));
        return {ZWCF::transpose(ZWCF::mul(H, ZWCF::transpose(mean))),
                ZWCF::add(ZWCF::mul(ZWCF::mul(H, P), ZWCF::transpose(H)), R)};
    }

    std::pair<CMatrix, CMatrix> Update(const CMatrix& mean, const CMatrix& P, const CMatrix& z) const {
        const std::pair<CMatrix, CMatrix> projected = Project(mean, P);
        const CMatrix& S = projected.second;
        // P H^T is 8x4, so it is transposed to fit behind the 4x4 inverse and the 4x8 product is
        // turned back. This equals P H^T S^-1 when S is symmetric; for other S the two differ, so
        // the transposes cannot be simplified away.
        const CMatrix K =
            ZWCF::transpose(ZWCF::mul(ZWCF::invert(S), ZWCF::transpose(ZWCF::mul(P, ZWCF::transpose(H)))));
        const CMatrix y = ZWCF::sub(z, projected.first);
        // States are row vectors, so the 1x4 difference y multiplies K^T from the left to give a
        // 1x8 correction. The covariance loses (K S) K^T, again in this grouping.
        return {ZWCF::add(mean, ZWCF::mul(y, ZWCF::transpose(K))),
                ZWCF::sub(P, ZWCF::mul(ZWCF::mul(K, S), ZWCF::transpose(K)))};
    }

private:
    // Both weights are rounded to float here, before any multiplication by the height; dividing
    // the height by 20 or 160 instead could round differently.
    const float wp = 1.0f / 20.0f;
    const float wv = 1.0f / 160.0f;
    CMatrix F;
    CMatrix H;
};

// One state and measurement and the filter's steps on it, each compared
// with its formula.
void ExpectStepsMatch(const KalmanFilter& kf, const Formulas& f, const CMatrix& mean, const CMatrix& cov,
                      const CMatrix& z) {
    {
        // Predict overwrites its arguments, so each side gets its own copies. The steps further
        // down start again from the untouched inputs, and a mismatch in one step does not carry
        // over into the next.
        CMatrix m1 = mean, p1 = cov, m2 = mean, p2 = cov;
        kf.Predict(m1, p1);
        f.Predict(m2, p2);
        EXPECT_TRUE(SameMatrix(m2, m1)) << "Predict mean";
        EXPECT_TRUE(SameMatrix(p2, p1)) << "Predict covariance";
    }
    const auto projected = kf.Project(mean, cov);
    const auto projectedRef = f.Project(mean, cov);
    EXPECT_TRUE(SameMatrix(projectedRef.first, projected.first)) << "Project mean";
    EXPECT_TRUE(SameMatrix(projectedRef.second, projected.second)) << "Project covariance";
    const auto updated = kf.Update(mean, cov, z);
    const auto updatedRef = f.Update(mean, cov, z);
    EXPECT_TRUE(SameMatrix(updatedRef.first, updated.first)) << "Update mean";
    EXPECT_TRUE(SameMatrix(updatedRef.second, updated.second)) << "Update covariance";
    // The in-place variant is held to the same reference as Update, which also ties the two
    // variants to each other.
    CMatrix m3 = mean, p3 = cov;
    kf.UpdateInPlace(m3, p3, z);
    EXPECT_TRUE(SameMatrix(updatedRef.first, m3)) << "UpdateInPlace mean";
    EXPECT_TRUE(SameMatrix(updatedRef.second, p3)) << "UpdateInPlace covariance";
}

TEST(KalmanFormulas, TrackerSequencesGiveTheSameBits) {
    Lcg rng(21u);
    const KalmanFilter kf;
    const Formulas f;
    for (int track = 0; track < 30; ++track) {
        // Values in a braced list are evaluated left to right, so the draws land in the same
        // places with each compiler.
        const CMatrix z0 = Row({rng.Range(0, 1920), rng.Range(0, 1080), rng.Range(0.2f, 2.0f), rng.Range(5, 400)});
        auto state = kf.Initiate(z0);
        const auto stateRef = f.Initiate(z0);
        ASSERT_TRUE(SameMatrix(stateRef.first, state.first));
        ASSERT_TRUE(SameMatrix(stateRef.second, state.second));
        for (int frame = 0; frame < 25; ++frame) {
            SCOPED_TRACE(testing::Message() << "track " << track << ", frame " << frame);
            // The measurement stays near the state before prediction: up to 8 units away in the
            // first two values and within about 10 percent in the others.
            const CMatrix z =
                Row({state.first.get(0, 0) + rng.Range(-8, 8), state.first.get(0, 1) + rng.Range(-8, 8),
                     state.first.get(0, 2) * rng.Range(0.9f, 1.1f), state.first.get(0, 3) * rng.Range(0.9f, 1.1f)});
            ExpectStepsMatch(kf, f, state.first, state.second, z);
            kf.Predict(state.first, state.second);
            // A draw of 0 out of 0 to 3 skips the update, so some frames predict repeatedly and
            // the covariance grows in between. The filter's own results drive the sequence, not
            // the formulas'.
            if (rng.Below(4) != 0) state = kf.Update(state.first, state.second, z);
        }
    }
}

TEST(KalmanFormulas, ArbitraryStatesWithSpecialValuesGiveTheSameBits) {
    Lcg rng(22u);
    const KalmanFilter kf;
    const Formulas f;
    for (int specialPercent : {0, 5, 30}) {
        for (int round = 0; round < 200; ++round) {
            SCOPED_TRACE(testing::Message() << "special " << specialPercent << "%, round " << round);
            // Full covariances: every term of every product matters here.
            const CMatrix mean = MixedMatrix(rng, 1, 8, specialPercent, -500.0f, 500.0f);
            const CMatrix cov = MixedMatrix(rng, 8, 8, specialPercent, -50.0f, 50.0f);
            const CMatrix z = MixedMatrix(rng, 1, 4, specialPercent, -500.0f, 500.0f);
            ExpectStepsMatch(kf, f, mean, cov, z);
        }
    }
}

TEST(KalmanFormulas, InitiateReadsOnlyTheFirstFourMeasurementValues) {
    const KalmanFilter kf;
    const Formulas f;
    // The trailing 7 and 9 must not leak into the last four mean elements, which stay zero.
    const CMatrix wide = Row({100, 200, 0.5f, 80, 7, 9});
    const auto state = kf.Initiate(wide);
    const auto stateRef = f.Initiate(wide);
    EXPECT_TRUE(SameMatrix(stateRef.first, state.first));
    EXPECT_TRUE(SameMatrix(stateRef.second, state.second));
}

// Shapes other than mean 1x8, covariance 8x8 and measurement 1x4 go through
// the matrix operations, which end the process on unusable operands.
TEST(KalmanFormulasDeathTest, OtherShapesKeepTheOperationsReactions) {
    const KalmanFilter kf;
    const CMatrix cov(8, 8, 1.0f);
    struct Case {
        const char* what;
        // A plain function pointer holds only lambdas without captures, so the filter and the
        // covariance are passed in as arguments.
        void (*step)(const KalmanFilter&, const CMatrix&);
        int status;
    };
    const Case cases[] = {
        {"Predict with a 1x9 mean",
         [](const KalmanFilter& k, const CMatrix& p) {
             CMatrix mean(1, 9, 1.0f);
             CMatrix covariance = p;
             k.Predict(mean, covariance);
         },
         ZWCF::kExitMulOperand},
        {"Predict with an empty covariance",
         [](const KalmanFilter& k, const CMatrix&) {
             // This mean fits, so in the formulas the product of F with the empty covariance is
             // the one that fails.
             CMatrix mean(1, 8, 1.0f);
             CMatrix covariance;
             k.Predict(mean, covariance);
         },
         ZWCF::kExitMulOperand},
        {"Update with a 1x5 measurement",
         [](const KalmanFilter& k, const CMatrix& p) { k.Update(CMatrix(1, 8, 1.0f), p, CMatrix(1, 5, 1.0f)); },
         ZWCF::kExitSubOperand},
        {"UpdateInPlace with a 1x5 measurement",
         [](const KalmanFilter& k, const CMatrix& p) {
             CMatrix mean(1, 8, 1.0f);
             CMatrix covariance = p;
             k.UpdateInPlace(mean, covariance, CMatrix(1, 5, 1.0f));
         },
         ZWCF::kExitSubOperand},
        {"Update with a 4x8 covariance",
         [](const KalmanFilter& k, const CMatrix&) {
             // H is 4x8, so a covariance with 4 rows cannot stand to its right, and the projection
             // fails before any inversion or subtraction.
             k.Update(CMatrix(1, 8, 1.0f), CMatrix(4, 8, 1.0f), CMatrix(1, 4, 1.0f));
         },
         ZWCF::kExitMulOperand},
    };
    // Each step runs in a child process, so its exit ends only that child and the loop goes on to
    // the next case.
    for (const Case& c : cases) {
        // A process exit status keeps only its low 8 bits.
        EXPECT_EXIT(c.step(kf, cov), testing::ExitedWithCode(c.status & 0xFF), "") << c.what;
    }
}

}  // namespace
}  // namespace zwtest
