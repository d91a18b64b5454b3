// The filter's steps against the full dense products they replace
// (DenseKalmanReference.h), compared bit for bit with memcmp: the sign of
// every zero and the sign and payload of every NaN count (see SameBits for
// the one freedom where the inputs already hold NaNs). The inputs mix
// realistic tracker states with signed zeros, subnormals, values near
// overflow, infinities and NaNs, in and out of the covariance pattern that
// the structured kernels need, so both those kernels and their fallback are
// compared. ZWMOT_KALMAN_DIFF_CASES sets the number of random cases of the
// long comparison (default 100000, well under a second natively; run
// 10000000 or more after touching the filter or its kernels).
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DenseKalmanReference.h"
#include "Lcg.h"
#include "estimation/CMatrix.h"
#include "estimation/FilterState.h"
#include "estimation/KalmanFilter.h"
#include "estimation/MatrixKernels.h"

using ZWCF::CMatrix;
using ZWCF::FilterState;
using ZWCF::KalmanFilter;

namespace zwtest {
namespace {

constexpr int kState = 8;
constexpr int kCells = kState * kState;

float FromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool InPattern(int i, int j) {
    return i % 4 == j % 4;
}

// Values that make the arithmetic take its odd turns: both zeros,
// subnormals, the extremes and their neighbourhood, both infinities, quiet
// and signalling NaNs of both signs with payloads.
const float kOddValues[] = {
    0.0f,
    -0.0f,
    FromBits(0x00000001u),  // smallest subnormal
    FromBits(0x80000001u),
    1e-40f,
    -1e-40f,
    FLT_MIN,
    -FLT_MIN,
    2.9e-39f,  // 1 / x overflows
    -2.9e-39f,
    1e-30f,
    FLT_MAX,
    -FLT_MAX,
    3e38f,
    -2e38f,
    1e20f,
    -1e19f,
    FromBits(0x7F800000u),  // +inf
    FromBits(0xFF800000u),  // -inf
    FromBits(0x7FC00000u),  // quiet NaN
    FromBits(0xFFC00000u),  // quiet NaN, sign set
    FromBits(0x7FC01234u),
    FromBits(0xFFC00321u),
    FromBits(0x7F800001u),  // signalling NaN
    FromBits(0xFFA00005u),
    1.0f,
    -1.0f,
};
constexpr int kOddCount = static_cast<int>(sizeof kOddValues / sizeof kOddValues[0]);

// One filter state and measurement.
struct Case {
    float mean[kState];
    float cov[kCells];
    float z[4];
};

float Mixed(Lcg& rng, int oddPercent, float lo, float hi) {
    if (rng.Below(100) < oddPercent) return kOddValues[rng.Below(kOddCount)];
    return rng.Range(lo, hi);
}

// A state the tracker could hold: a box, small velocities, a covariance in
// the pattern with positive variances and cross terms.
Case Realistic(Lcg& rng) {
    Case c{};
    const float h = rng.Range(2.0f, 900.0f);
    const float box[4] = {rng.Range(-50, 2000), rng.Range(-50, 1200), rng.Range(0.05f, 4.0f), h};
    for (int k = 0; k < 4; ++k) {
        c.mean[k] = box[k];
        c.mean[k + 4] = rng.Range(-0.05f, 0.05f) * (k == 2 ? 0.01f : h);
        const float var = rng.Range(0.001f, 2.0f) * (k == 2 ? 1e-4f : h * h * 0.01f);
        const float velVar = var * rng.Range(0.01f, 0.5f);
        const float cross = velVar * rng.Range(0.0f, 0.9f);
        c.cov[k * kState + k] = var;
        c.cov[(k + 4) * kState + k + 4] = velVar;
        c.cov[k * kState + k + 4] = cross;
        c.cov[(k + 4) * kState + k] = cross;
        c.z[k] = box[k] + rng.Range(-0.1f, 0.1f) * (k == 2 ? box[2] : h);
    }
    if (rng.Below(8) == 0) c.mean[7] = 0.0f;  // lost tracks stop their height velocity
    return c;
}

// Anything: a realistic state with odd values mixed in, and sometimes
// non-zero values or -0 outside the pattern, or a covariance of any content.
Case Random(Lcg& rng) {
    Case c = Realistic(rng);
    const int odd = rng.Below(4) == 0 ? 0 : 1 + rng.Below(30);
    const int outside = rng.Below(4);  // 0: +0, 1: +-0, 2: some non-zero, 3: dense
    for (int k = 0; k < kState; ++k) {
        if (rng.Below(100) < odd) c.mean[k] = kOddValues[rng.Below(kOddCount)];
    }
    for (int k = 0; k < 4; ++k) {
        if (rng.Below(100) < odd) c.z[k] = kOddValues[rng.Below(kOddCount)];
    }
    for (int i = 0; i < kState; ++i) {
        for (int j = 0; j < kState; ++j) {
            float& v = c.cov[i * kState + j];
            if (InPattern(i, j)) {
                if (rng.Below(100) < odd) v = kOddValues[rng.Below(kOddCount)];
                if (rng.Below(16) == 0) v = -v;  // negative variances too
            } else if (outside == 1) {
                v = rng.Below(2) == 0 ? -0.0f : 0.0f;
            } else if (outside == 2) {
                if (rng.Below(40) == 0) v = Mixed(rng, odd, -10.0f, 10.0f);
            } else if (outside == 3) {
                v = Mixed(rng, odd, -100.0f, 100.0f);
            }
        }
    }
    return c;
}

std::string Dump(const float* v, int n) {
    std::string out;
    char buffer[32];
    for (int k = 0; k < n; ++k) {
        uint32_t bits;
        std::memcpy(&bits, &v[k], sizeof bits);
        std::snprintf(buffer, sizeof buffer, "%s%08x", k == 0 ? "" : " ", bits);
        out += buffer;
    }
    return out;
}

bool IsNaN(float v) {
    return v != v;
}

bool HoldsNaN(const float* v, int n) {
    for (int k = 0; k < n; ++k) {
        if (IsNaN(v[k])) return true;
    }
    return false;
}

// memcmp equality. Where the inputs hold NaNs, an addition or product can
// meet two different NaNs; which of them comes out depends on the operand
// order the compiler picked for that instruction (it may swap the operands
// of a commutative operation), not on the arithmetic, and differs between
// two compilations of the same source. There a NaN must meet a NaN, with any
// payload; every other element must still have the same bits.
::testing::AssertionResult SameBits(const char* what, const float* expected, const float* actual, int n,
                                    bool inputsHoldNaN) {
    bool same = std::memcmp(expected, actual, sizeof(float) * static_cast<size_t>(n)) == 0;
    if (!same && inputsHoldNaN) {
        same = true;
        for (int k = 0; k < n; ++k) {
            if (IsNaN(expected[k]) && IsNaN(actual[k])) continue;
            if (std::memcmp(&expected[k], &actual[k], sizeof(float)) != 0) same = false;
        }
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << "\n  expected " << Dump(expected, n) << "\n  actual   "
                                         << Dump(actual, n);
}

CMatrix Matrix(const float* values, int rows, int cols) {
    CMatrix m(rows, cols, 0.0f);
    std::memcpy(m.MutableData(), values, sizeof(float) * static_cast<size_t>(rows * cols));
    return m;
}

bool PositiveZeroOutsidePattern(const float* cov) {
    for (int k = 0; k < kCells; ++k) {
        uint32_t bits;
        std::memcpy(&bits, &cov[k], sizeof bits);
        if (!InPattern(k / kState, k % kState) && bits != 0u) return false;
    }
    return true;
}

// The sixteen pattern values of a covariance, packed as a track's state
// holds them (four blocks of four lanes: (k, k), (k, k + 4), (k + 4, k),
// (k + 4, k + 4)), and back into a covariance with +0 outside the pattern.
// Written out here rather than taken from the library, so that a wrong
// layout there cannot agree with itself.
void Pack(const float* cov, float* packed) {
    for (int k = 0; k < 4; ++k) {
        packed[k] = cov[k * kState + k];
        packed[4 + k] = cov[k * kState + k + 4];
        packed[8 + k] = cov[(k + 4) * kState + k];
        packed[12 + k] = cov[(k + 4) * kState + k + 4];
    }
}
void Unpack(const float* packed, float* cov) {
    for (int k = 0; k < kCells; ++k) cov[k] = 0.0f;
    for (int k = 0; k < 4; ++k) {
        cov[k * kState + k] = packed[k];
        cov[k * kState + k + 4] = packed[4 + k];
        cov[(k + 4) * kState + k] = packed[8 + k];
        cov[(k + 4) * kState + k + 4] = packed[12 + k];
    }
}

const ZWCF::kernels::PredictNoiseModel kPredictNoise = {dense::kWeightPosition, dense::kWeightVelocity, 0.01f * 0.01f,
                                                        0.00001f * 0.00001f};

ZWCF::kernels::Lane4 UpdateNoise(float h);

// The packed kernels on one case in the pattern: each must decide as the
// in-pattern kernel on the 8x8 covariance does (taken), give the reference's
// bits when it applies and leave its state alone when it does not.
::testing::AssertionResult PackedStepsMatch(const Case& c, const float* predictedMean, const float* predictedCov,
                                            bool predictTaken, const float* updatedMean, const float* updatedCov,
                                            bool updateTaken) {
    float packedIn[16];
    Pack(c.cov, packedIn);
    for (int step = 0; step < 2; ++step) {
        const bool predict = step == 0;
        float m[kState];
        float packed[16];
        std::memcpy(m, c.mean, sizeof m);
        std::memcpy(packed, packedIn, sizeof packed);
        const bool taken =
            predict ? ZWCF::kernels::PredictPacked(m, packed, kPredictNoise)
                    : ZWCF::kernels::UpdatePacked(m, packed, ZWCF::kernels::Load4(c.z), UpdateNoise(c.mean[3]));
        const char* what = predict ? "PredictPacked" : "UpdatePacked";
        if (taken != (predict ? predictTaken : updateTaken)) {
            return ::testing::AssertionFailure() << what << " decided " << taken << " against the in-pattern kernel";
        }
        if (!taken) {
            if (std::memcmp(m, c.mean, sizeof m) != 0 || std::memcmp(packed, packedIn, sizeof packed) != 0) {
                return ::testing::AssertionFailure() << what << " refused but changed the state";
            }
            continue;
        }
        float cov[kCells];
        Unpack(packed, cov);
        ::testing::AssertionResult ok = SameBits(what, predict ? predictedMean : updatedMean, m, kState, false);
        if (ok) ok = SameBits(what, predict ? predictedCov : updatedCov, cov, kCells, false);
        if (!ok) return ok;
    }
    return ::testing::AssertionSuccess();
}

// A track's state set from outside (the dense form) through both steps.
::testing::AssertionResult DenseStateStepsMatch(const KalmanFilter& kf, const Case& c, const float* predictedMean,
                                                const float* predictedCov, const float* updatedMean,
                                                const float* updatedCov, bool nan) {
    for (int step = 0; step < 2; ++step) {
        FilterState state;
        if (!state.Set(Matrix(c.mean, 1, kState), Matrix(c.cov, kState, kState))) {
            return ::testing::AssertionFailure() << "Set refused a 1x8 mean and an 8x8 covariance";
        }
        if (step == 0) {
            kf.Predict(state);
        } else {
            kf.UpdateInPlace(state, {c.z[0], c.z[1], c.z[2], c.z[3]});
        }
        if (state.InPattern()) return ::testing::AssertionFailure() << "a state set from outside became packed";
        const char* what = step == 0 ? "Predict (dense state)" : "UpdateInPlace (dense state)";
        ::testing::AssertionResult ok =
            SameBits(what, step == 0 ? predictedMean : updatedMean, state.MeanMatrix().Data(), kState, nan);
        if (ok)
            ok = SameBits(what, step == 0 ? predictedCov : updatedCov, state.CovarianceMatrix().Data(), kCells, nan);
        if (!ok) return ok;
    }
    return ::testing::AssertionSuccess();
}

// Every step of the filter on one case against the reference.
::testing::AssertionResult StepsMatch(const KalmanFilter& kf, const Case& c) {
    ::testing::AssertionResult ok = ::testing::AssertionSuccess();
    const bool nan = HoldsNaN(c.mean, kState) || HoldsNaN(c.cov, kCells) || HoldsNaN(c.z, 4);
    const CMatrix mean = Matrix(c.mean, 1, kState);
    const CMatrix cov = Matrix(c.cov, kState, kState);
    const CMatrix z = Matrix(c.z, 1, 4);
    {
        Case ref = c;
        dense::Predict(ref.mean, ref.cov);
        CMatrix m = mean;
        CMatrix p = cov;
        kf.Predict(m, p);
        if (!(ok = SameBits("Predict mean", ref.mean, m.Data(), kState, nan))) return ok;
        if (!(ok = SameBits("Predict covariance", ref.cov, p.Data(), kCells, nan))) return ok;
    }
    {
        float pm[4];
        float S[16];
        dense::Project(c.mean, c.cov, pm, S);
        const auto projected = kf.Project(mean, cov);
        if (!(ok = SameBits("Project mean", pm, projected.first.Data(), 4, nan))) return ok;
        if (!(ok = SameBits("Project covariance", S, projected.second.Data(), 16, nan))) return ok;
    }
    float newMean[kState];
    float newCov[kCells];
    dense::Update(c.mean, c.cov, c.z, newMean, newCov);
    {
        const auto updated = kf.Update(mean, cov, z);
        if (!(ok = SameBits("Update mean", newMean, updated.first.Data(), kState, nan))) return ok;
        if (!(ok = SameBits("Update covariance", newCov, updated.second.Data(), kCells, nan))) return ok;
    }
    {
        CMatrix m = mean;
        CMatrix p = cov;
        kf.UpdateInPlace(m, p, z);
        if (!(ok = SameBits("UpdateInPlace mean", newMean, m.Data(), kState, nan))) return ok;
        if (!(ok = SameBits("UpdateInPlace covariance", newCov, p.Data(), kCells, nan))) return ok;
    }
    {
        CMatrix m = mean;
        CMatrix p = cov;
        kf.UpdateInPlace(m, p, std::array<float, 4>{c.z[0], c.z[1], c.z[2], c.z[3]});
        if (!(ok = SameBits("UpdateInPlace (values) mean", newMean, m.Data(), kState, nan))) return ok;
        if (!(ok = SameBits("UpdateInPlace (values) covariance", newCov, p.Data(), kCells, nan))) return ok;
    }
    Case predicted = c;
    dense::Predict(predicted.mean, predicted.cov);
    if (!(ok = DenseStateStepsMatch(kf, c, predicted.mean, predicted.cov, newMean, newCov, nan))) return ok;
    if (PositiveZeroOutsidePattern(c.cov)) {
        // The steps told that the pattern holds; what they report back must be true.
        Case ref = c;
        dense::Predict(ref.mean, ref.cov);
        CMatrix m = mean;
        CMatrix p = cov;
        const bool keptPredict = kf.Predict(m, p, true);
        if (!(ok = SameBits("Predict (in pattern) mean", ref.mean, m.Data(), kState, nan))) return ok;
        if (!(ok = SameBits("Predict (in pattern) covariance", ref.cov, p.Data(), kCells, nan))) return ok;
        if (keptPredict && !PositiveZeroOutsidePattern(p.Data())) {
            return ::testing::AssertionFailure() << "Predict (in pattern) left the pattern";
        }
        m = mean;
        p = cov;
        const bool keptUpdate = kf.UpdateInPlace(m, p, std::array<float, 4>{c.z[0], c.z[1], c.z[2], c.z[3]}, true);
        if (!(ok = SameBits("UpdateInPlace (in pattern) mean", newMean, m.Data(), kState, nan))) return ok;
        if (!(ok = SameBits("UpdateInPlace (in pattern) covariance", newCov, p.Data(), kCells, nan))) return ok;
        if (keptUpdate && !PositiveZeroOutsidePattern(p.Data())) {
            return ::testing::AssertionFailure() << "UpdateInPlace (in pattern) left the pattern";
        }
        if (!(ok = PackedStepsMatch(c, ref.mean, ref.cov, keptPredict, newMean, newCov, keptUpdate))) return ok;
    }
    return ok;
}

float Noise(float h, int k, bool predict) {
    const float position = dense::kWeightPosition * h;
    const float velocity = dense::kWeightVelocity * h;
    const float deviations[kState] = {position, position, predict ? 0.01f : 0.1f, position, velocity, velocity,
                                      0.00001f, velocity};
    return deviations[k] * deviations[k];
}

ZWCF::kernels::Lane4 UpdateNoise(float h) {
    return ZWCF::kernels::Lane4{Noise(h, 0, false), Noise(h, 1, false), Noise(h, 2, false), Noise(h, 3, false)};
}

// Which structured kernels accept the case (each on its own copy).
struct Taken {
    bool predict;
    bool project;
    bool update;
    bool nanOut;  // a kernel that applied gave a NaN (it never may: its values are all checked)
};

Taken KernelsTaken(const Case& c) {
    float predictNoise[kState];
    float projectNoise[4];
    for (int k = 0; k < kState; ++k) predictNoise[k] = Noise(c.mean[3], k, true);
    for (int k = 0; k < 4; ++k) projectNoise[k] = Noise(c.mean[3], k, false);
    Case p = c;
    Case u = c;
    float pm[4];
    float S[16];
    Taken taken{ZWCF::kernels::PredictByModel(p.mean, p.cov, predictNoise),
                ZWCF::kernels::ProjectByModel(c.mean, c.cov, projectNoise, pm, S),
                ZWCF::kernels::UpdateByModel(u.mean, u.cov, u.z, projectNoise), false};
    taken.nanOut = (taken.predict && (HoldsNaN(p.mean, kState) || HoldsNaN(p.cov, kCells))) ||
                   (taken.project && (HoldsNaN(pm, 4) || HoldsNaN(S, 16))) ||
                   (taken.update && (HoldsNaN(u.mean, kState) || HoldsNaN(u.cov, kCells)));
    return taken;
}

long CasesFromEnvironment(long fallback) {
    const char* text = std::getenv("ZWMOT_KALMAN_DIFF_CASES");
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end != text && n > 0 ? n : fallback;
}

TEST(KalmanFastPath, TrackerSequencesTakeTheStructuredKernelsAndKeepTheBits) {
    Lcg rng(31u);
    const KalmanFilter kf;
    for (int track = 0; track < 200; ++track) {
        const float h = rng.Range(2.0f, 900.0f);
        auto state = kf.Initiate(Matrix(
            std::array<float, 4>{rng.Range(0, 1920), rng.Range(0, 1080), rng.Range(0.1f, 3.0f), h}.data(), 1, 4));
        for (int frame = 0; frame < 60; ++frame) {
            SCOPED_TRACE(testing::Message() << "track " << track << ", frame " << frame);
            Case c{};
            std::memcpy(c.mean, state.first.Data(), sizeof c.mean);
            std::memcpy(c.cov, state.second.Data(), sizeof c.cov);
            for (int k = 0; k < 4; ++k) c.z[k] = c.mean[k] + rng.Range(-0.05f, 0.05f) * c.mean[3];
            const Taken taken = KernelsTaken(c);
            ASSERT_TRUE(taken.predict && taken.project && taken.update)
                << taken.predict << taken.project << taken.update;
            ASSERT_TRUE(StepsMatch(kf, c));
            if (rng.Below(5) == 0) state.first.at(0, 7) = 0.0f;  // lost for a while
            // As a track runs the steps: the pattern, once known, stays known.
            ASSERT_TRUE(kf.Predict(state.first, state.second, true));
            if (rng.Below(4) != 0) {
                ASSERT_TRUE(kf.UpdateInPlace(state.first, state.second, {c.z[0], c.z[1], c.z[2], c.z[3]}, true));
            }
        }
    }
}

// A track's state (FilterState) as the tracker runs it, against the same
// steps on matrices with the pattern flag: the same bits after every step,
// the packed form exactly while the flag holds, the dense form for good
// once a step meets values the kernels refuse, and copies that carry
// either form.
TEST(KalmanFastPath, TrackStatesFollowTheMatrixSteps) {
    struct Scenario {
        const char* what;
        int oddEvery;      // every n-th measurement holds an odd value (0: never)
        bool fromOutside;  // the state starts as set from outside, not initiated
        bool copyEach;     // the state is copied into a fresh one after each step
    };
    const Scenario scenarios[] = {
        {"realistic", 0, false, false},
        {"odd measurements", 5, false, false},
        {"set from outside", 0, true, false},
        {"copied, odd measurements", 7, false, true},
    };
    for (const Scenario& sc : scenarios) {
        Lcg rng(35u);
        const KalmanFilter kf;
        int densePaths = 0;
        for (int track = 0; track < 100; ++track) {
            const float h = rng.Range(2.0f, 900.0f);
            const std::array<float, 4> start = {rng.Range(0, 1920), rng.Range(0, 1080), rng.Range(0.1f, 3.0f), h};
            auto matrices = kf.Initiate(Matrix(start.data(), 1, 4));
            bool inPattern = !sc.fromOutside;
            FilterState state;
            if (sc.fromOutside) {
                ASSERT_TRUE(state.Set(matrices.first, matrices.second));
            } else {
                kf.Initiate(start, state);
            }
            for (int frame = 0; frame < 40; ++frame) {
                SCOPED_TRACE(testing::Message() << sc.what << ", track " << track << ", frame " << frame);
                const auto same = [&](const char* step) {
                    EXPECT_EQ(state.InPattern(), inPattern) << step;
                    const CMatrix m = state.MeanMatrix();
                    const CMatrix p = state.CovarianceMatrix();
                    ASSERT_EQ(m.GetCol(), kState);
                    ASSERT_EQ(p.GetRow(), kState);
                    ASSERT_TRUE(SameBits(step, matrices.first.Data(), m.Data(), kState, false));
                    ASSERT_TRUE(SameBits(step, matrices.second.Data(), p.Data(), kCells, false));
                };
                if (rng.Below(5) == 0) {  // lost for a while
                    matrices.first.at(0, 7) = 0.0f;
                    state.SetMean(7, 0.0f);
                }
                inPattern = kf.Predict(matrices.first, matrices.second, inPattern);
                kf.Predict(state);
                same("predict");
                if (sc.copyEach) state = FilterState(state);
                std::array<float, 4> z;
                for (size_t k = 0; k < 4; ++k) {
                    z[k] = matrices.first.get(0, static_cast<int>(k)) +
                           rng.Range(-0.05f, 0.05f) * matrices.first.get(0, 3);
                }
                if (sc.oddEvery > 0 && rng.Below(sc.oddEvery) == 0) {
                    z[static_cast<size_t>(rng.Below(4))] = kOddValues[rng.Below(kOddCount)];
                }
                inPattern = kf.UpdateInPlace(matrices.first, matrices.second, z, inPattern);
                kf.UpdateInPlace(state, z);
                same("update");
                if (sc.copyEach) {
                    FilterState copy;
                    copy = state;
                    state = copy;
                }
                if (!inPattern) ++densePaths;
            }
        }
        // The odd values drive states out of the pattern, and only they do.
        EXPECT_EQ(densePaths > 0, sc.oddEvery > 0 || sc.fromOutside) << sc.what;
    }
}

// A state without values (a record never activated) has nothing to step:
// both steps leave it so.
TEST(KalmanFastPath, StepsLeaveAStateWithoutValuesAlone) {
    const KalmanFilter kf;
    FilterState state;
    kf.Predict(state);
    kf.UpdateInPlace(state, {1.0f, 2.0f, 0.5f, 40.0f});
    EXPECT_TRUE(state.Empty());
    EXPECT_TRUE(state.MeanMatrix().null());
    EXPECT_TRUE(state.CovarianceMatrix().null());
    state.SetMean(3, 5.0f);
    EXPECT_EQ(state.Mean(3), 0.0f);
    // Shapes other than 1x8 and 8x8 are refused and change nothing.
    EXPECT_FALSE(state.Set(CMatrix(1, 4, 1.0f), CMatrix(8, 8, 0.0f)));
    EXPECT_FALSE(state.Set(CMatrix(1, 8, 1.0f), CMatrix(4, 4, 0.0f)));
    EXPECT_FALSE(state.Set(CMatrix(), CMatrix()));
    EXPECT_TRUE(state.Empty());
}

// Cases built to hit each reason for the fallback, one at a time, on top of
// a realistic state.
TEST(KalmanFastPath, EachReasonForTheFullProductsKeepsTheBits) {
    // Whether each kernel (predict, project, update) must apply: 1 yes, 0 no,
    // -1 either (rounding decides).
    struct Expected {
        int predict;
        int project;
        int update;
    };
    struct Edit {
        const char* what;
        void (*apply)(Case&);
        Expected expected;
    };
    const Edit edits[] = {
        {"nothing", [](Case&) {}, {1, 1, 1}},
        {"-0 outside the pattern",
         [](Case& c) {
             c.cov[1] = -0.0f;
             c.cov[8 * 5 + 2] = -0.0f;
         },
         {1, 1, 1}},
        {"non-zero outside the pattern", [](Case& c) { c.cov[1] = 0.5f; }, {1, 1, 0}},
        {"subnormal outside the pattern", [](Case& c) { c.cov[8 * 6 + 1] = 1e-42f; }, {1, 1, 0}},
        {"NaN variance", [](Case& c) { c.cov[0] = FromBits(0xFFC00007u); }, {0, 0, 0}},
        {"infinite cross term", [](Case& c) { c.cov[8 * 4] = FromBits(0x7F800000u); }, {0, 0, 0}},
        {"NaN outside the pattern", [](Case& c) { c.cov[2] = FromBits(0x7FC00009u); }, {0, 0, 0}},
        {"F P overflows",
         [](Case& c) {
             c.cov[0] = FLT_MAX;
             c.cov[8 * 4] = FLT_MAX;
         },
         {0, 1, -1}},
        {"NaN velocity", [](Case& c) { c.mean[5] = FromBits(0xFFC00000u); }, {0, 0, 0}},
        {"infinite measurement", [](Case& c) { c.z[1] = FromBits(0xFF800000u); }, {1, 1, 0}},
        {"zero innovation variance", [](Case& c) { c.cov[9 * 2] = -Noise(c.mean[3], 2, false); }, {1, 1, 0}},
        {"reciprocal overflows",
         [](Case& c) {
             c.mean[3] = 0.0f;
             c.cov[0] = 1e-40f;
         },
         {1, 1, 0}},
        {"negative innovation variance", [](Case& c) { c.cov[9] = -5000.0f; }, {1, 1, 1}},
        {"infinite process noise", [](Case& c) { c.mean[3] = 3e38f; }, {1, 1, 0}},
    };
    Lcg rng(32u);
    const KalmanFilter kf;
    for (const Edit& edit : edits) {
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(testing::Message() << edit.what << ", round " << round);
            Case c = Realistic(rng);
            edit.apply(c);
            const Taken taken = KernelsTaken(c);
            EXPECT_FALSE(taken.nanOut);
            if (edit.expected.predict >= 0) {
                EXPECT_EQ(edit.expected.predict == 1, taken.predict);
            }
            if (edit.expected.project >= 0) {
                EXPECT_EQ(edit.expected.project == 1, taken.project);
            }
            if (edit.expected.update >= 0) {
                EXPECT_EQ(edit.expected.update == 1, taken.update);
            }
            ASSERT_TRUE(StepsMatch(kf, c));
        }
    }
}

// The in-pattern kernels read and write the covariance in 8-byte pieces
// that take a +0 neighbour of each pattern element along. On a state with
// guard values on both sides of the mean and of the covariance they must
// leave the guards alone, keep +0 outside the pattern and give the bits
// of the full products.
TEST(KalmanFastPath, InPatternKernelsStayInsideTheState) {
    const float guard = FromBits(0x7FC0BEEFu);
    Lcg rng(34u);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const Case c = Realistic(rng);
        float mean[kState + 2];
        float cov[kCells + 2];
        for (float& v : mean) v = guard;
        for (float& v : cov) v = guard;
        std::memcpy(mean + 1, c.mean, sizeof c.mean);
        std::memcpy(cov + 1, c.cov, sizeof c.cov);
        const bool predict = round % 2 == 0;
        Case ref = c;
        float newMean[kState];
        float newCov[kCells];
        bool taken;
        if (predict) {
            dense::Predict(ref.mean, ref.cov);
            std::memcpy(newMean, ref.mean, sizeof newMean);
            std::memcpy(newCov, ref.cov, sizeof newCov);
            taken = ZWCF::kernels::PredictInPattern(
                mean + 1, cov + 1,
                {dense::kWeightPosition, dense::kWeightVelocity, 0.01f * 0.01f, 0.00001f * 0.00001f});
        } else {
            dense::Update(c.mean, c.cov, c.z, newMean, newCov);
            const ZWCF::kernels::Lane4 noise = {Noise(c.mean[3], 0, false), Noise(c.mean[3], 1, false),
                                                Noise(c.mean[3], 2, false), Noise(c.mean[3], 3, false)};
            taken = ZWCF::kernels::UpdatePatternBlocks<true>(mean + 1, cov + 1, c.z, noise);
        }
        ASSERT_TRUE(taken) << (predict ? "predict" : "update");
        for (const float* v : {&mean[0], &mean[kState + 1], &cov[0], &cov[kCells + 1]}) {
            EXPECT_TRUE(SameBits("guard", &guard, v, 1, false));
        }
        EXPECT_TRUE(PositiveZeroOutsidePattern(cov + 1));
        EXPECT_TRUE(SameBits("mean", newMean, mean + 1, kState, false));
        EXPECT_TRUE(SameBits("covariance", newCov, cov + 1, kCells, false));

        // The same step on the packed values, with guards around them.
        float packedMean[kState + 2];
        float packed[16 + 2];
        for (float& v : packedMean) v = guard;
        for (float& v : packed) v = guard;
        std::memcpy(packedMean + 1, c.mean, sizeof c.mean);
        Pack(c.cov, packed + 1);
        const bool packedTaken = predict
                                     ? ZWCF::kernels::PredictPacked(packedMean + 1, packed + 1, kPredictNoise)
                                     : ZWCF::kernels::UpdatePacked(packedMean + 1, packed + 1,
                                                                   ZWCF::kernels::Load4(c.z), UpdateNoise(c.mean[3]));
        ASSERT_TRUE(packedTaken) << (predict ? "predict" : "update");
        for (const float* v : {&packedMean[0], &packedMean[kState + 1], &packed[0], &packed[17]}) {
            EXPECT_TRUE(SameBits("guard", &guard, v, 1, false));
        }
        float unpacked[kCells];
        Unpack(packed + 1, unpacked);
        EXPECT_TRUE(SameBits("packed mean", newMean, packedMean + 1, kState, false));
        EXPECT_TRUE(SameBits("packed covariance", newCov, unpacked, kCells, false));
    }
}

// A record moved from keeps its flag but not its matrices: told that the
// pattern holds, the steps must still look at the shapes and take the
// general path, which ends the process as the one for a wrong shape does,
// rather than read through a missing matrix.
TEST(KalmanFastPathDeathTest, InPatternStepsOnOtherShapesTakeTheGeneralPath) {
    const KalmanFilter kf;
    struct Shapes {
        const char* what;
        int meanRows, meanCols, covRows, covCols;
    };
    const Shapes shapes[] = {
        {"moved from", 0, 0, 0, 0},     {"mean of four", 1, 4, 8, 8},   {"mean as a column", 8, 1, 8, 8},
        {"covariance 4x4", 1, 8, 4, 4}, {"covariance 8x4", 1, 8, 8, 4},
    };
    const std::array<float, 4> z = {1.0f, 2.0f, 0.5f, 40.0f};
    for (const Shapes& s : shapes) {
        SCOPED_TRACE(s.what);
        CMatrix mean = s.meanRows > 0 ? CMatrix(s.meanRows, s.meanCols, 1.0f) : CMatrix();
        CMatrix cov = s.covRows > 0 ? CMatrix(s.covRows, s.covCols, 0.0f) : CMatrix();
        EXPECT_EXIT(kf.Predict(mean, cov, true), ::testing::ExitedWithCode(ZWCF::kExitMulOperand & 0xFF), "");
        EXPECT_EXIT(kf.UpdateInPlace(mean, cov, z, true), ::testing::ExitedWithCode(ZWCF::kExitMulOperand & 0xFF), "");
    }
}

TEST(KalmanFastPath, RandomStatesWithOddValuesKeepTheBits) {
    const long cases = CasesFromEnvironment(100000);
    Lcg rng(33u);
    const KalmanFilter kf;
    long structured = 0;
    long full = 0;
    long knownPattern = 0;  // also run with the pattern known
    for (long n = 0; n < cases; ++n) {
        const Case c = n % 4 == 0 ? Realistic(rng) : Random(rng);
        const ::testing::AssertionResult same = StepsMatch(kf, c);
        if (!same) {
            ADD_FAILURE() << "case " << n << ": " << same.message() << "\n  mean " << Dump(c.mean, kState)
                          << "\n  cov  " << Dump(c.cov, kCells) << "\n  z    " << Dump(c.z, 4);
            return;
        }
        const Taken taken = KernelsTaken(c);
        ASSERT_FALSE(taken.nanOut) << "case " << n;
        (taken.update ? structured : full) += 1;
        if (PositiveZeroOutsidePattern(c.cov)) ++knownPattern;
    }
    EXPECT_GT(knownPattern, cases / 10);
    // Both the kernels and their fallback were compared, each many times.
    EXPECT_GT(structured, cases / 5);
    EXPECT_GT(full, cases / 5);
    std::printf("%ld cases: update by the structure %ld, by the full products %ld, pattern known %ld\n", cases,
                structured, full, knownPattern);
}

}  // namespace
}  // namespace zwtest
