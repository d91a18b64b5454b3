// The estimation maths must give the same bits on every architecture: a fixed
// sequence of filter steps, track updates, inversions and solves on fixed
// pseudo-random inputs is hashed and compared with a constant recorded on
// x86-64. CI runs the same test on aarch64.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Lcg.h"
#include "estimation/CMatrix.h"
#include "estimation/HungarianAlgorithm.h"
#include "estimation/KalmanFilter.h"
#include "estimation/STrack.h"

namespace zwtest {
namespace {

using ZWCF::CMatrix;

// FNV-1a over bit patterns. NaN payloads differ between architectures, so
// every NaN is hashed as one canonical value.
class Fnv1a {
public:
    // Each byte is mixed in by xor and then multiplication, so order matters; the unsigned product
    // wraps modulo 2^64 by definition. Values are hashed in memory byte order, so equal hashes
    // also need equal endianness, as x86-64 and little-endian aarch64 have.
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t k = 0; k < n; ++k) {
            hash_ ^= b[k];
            hash_ *= 1099511628211ull;
        }
    }
    void Float(float v) {
        // Preset to the canonical NaN and overwritten for any other value. Zeros keep their sign,
        // so -0 and +0 hash differently.
        uint32_t bits = 0x7FC00000u;
        if (!std::isnan(v)) std::memcpy(&bits, &v, sizeof bits);
        Bytes(&bits, sizeof bits);
    }
    void Double(double v) {
        uint64_t bits = 0x7FF8000000000000ull;
        if (!std::isnan(v)) std::memcpy(&bits, &v, sizeof bits);
        Bytes(&bits, sizeof bits);
    }
    void Int(int32_t v) { Bytes(&v, sizeof v); }
    // The shape goes in first, so a 2 x 3 and a 3 x 2 matrix with the same elements in sequence
    // give different hashes.
    void Matrix(const CMatrix& m) {
        Int(m.GetRow());
        Int(m.GetCol());
        for (int i = 0; i < m.GetRow(); ++i) {
            for (int j = 0; j < m.GetCol(); ++j) Float(m.get(i, j));
        }
    }
    void Box(const ZWCF::Box4f& b) {
        for (float v : b) Float(v);
    }
    uint64_t Value() const { return hash_; }

private:
    // All three recorded hashes depend on this start value.
    uint64_t hash_ = 1469598103934665603ull;
};

ZWCF::STrack RandomDetection(Lcg& rng, const ZWCF::Box4f& around, float jitter) {
    const uint8_t info[ZWCF::kObjInfoSize] = {};
    // The elements of a braced list are evaluated left to right, which fixes the order of the
    // random draws. As plain function arguments they could be drawn in another order by another
    // compiler, and the hash would change.
    const ZWCF::Box4f tlwh = {around[0] + rng.Range(-jitter, jitter), around[1] + rng.Range(-jitter, jitter),
                              around[2] * rng.Range(0.9f, 1.1f), around[3] * rng.Range(0.9f, 1.1f)};
    return ZWCF::STrack(tlwh, info, {0, 0, 0, 0}, rng.Unit());
}

// Results feed back into the input, since each detection is placed around the track's current box.
// One differing bit therefore carries on into later frames.
uint64_t HashTracking(Fnv1a& h) {
    Lcg rng(1u);
    ZWCF::KalmanFilter filter;
    int32_t ids = 0;
    std::vector<ZWCF::STrack> tracks;
    for (int k = 0; k < 40; ++k) {
        const ZWCF::Box4f box = {rng.Range(0, 1000), rng.Range(0, 700), rng.Range(10, 200), rng.Range(10, 300)};
        tracks.push_back(RandomDetection(rng, box, 0.0f));
        tracks.back().Activate(filter, 1 + k % 2, ids);
    }
    for (int frame = 2; frame < 30; ++frame) {
        // The pointers stay valid because tracks no longer grows once the first loop is done.
        std::vector<ZWCF::STrack*> refs;
        for (auto& t : tracks) refs.push_back(&t);
        ZWCF::STrack::PredictAll(refs, filter);
        for (auto& t : tracks) {
            const uint32_t roll = rng.Next() % 8;
            // Drawn even when no branch below uses it, so a track's state does not shift the
            // random sequence for the tracks after it.
            const ZWCF::STrack det = RandomDetection(rng, t.tlwh, 6.0f);
            // Of the eight rolls, 0 to 5 update a tracked track and 6 or 7 lose it. Otherwise 0 to
            // 3 bring it back, with the last argument true for 0 and 1, and 4 to 7 leave it as it
            // is.
            if (t.state == ZWCF::Tracked && roll < 6) {
                t.Update(det, frame, {1, 2, 3, 4});
            } else if (t.state == ZWCF::Tracked) {
                t.MarkLost();
            } else if (roll < 4) {
                t.Reactivate(det, frame, {5, 6, 7, 8}, ids, roll < 2);
            }
            // NaNs all hash alike, so a filter that broke down could still give a stable hash;
            // this check rules that out for the mean.
            for (int k = 0; k < 8; ++k) EXPECT_TRUE(std::isfinite(t.kalmanState.Mean(k)));
            h.Matrix(t.kalmanState.MeanMatrix());
            h.Matrix(t.kalmanState.CovarianceMatrix());
            h.Box(t.tlwh);
            h.Box(t.tlbr);
            h.Int(t.trackId);
        }
    }
    return h.Value();
}

uint64_t HashInversions(Fnv1a& h) {
    Lcg rng(2u);
    for (int k = 0; k < 300; ++k) {
        const int n = 1 + static_cast<int>(rng.Next() % 8);
        const bool dominant = k % 2 == 0;
        CMatrix a(n, n, 0.0f);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                // Even rounds lift the diagonal to between 30 and 50, while odd rounds leave it in
                // the same -10 to 10 range as the other elements.
                a.at(i, j) = rng.Range(-10, 10) + (dominant && i == j ? 40.0f : 0.0f);
            }
        }
        h.Matrix(ZWCF::invert(a));
        h.Matrix(ZWCF::mul(a, ZWCF::transpose(a)));
    }
    return h.Value();
}

uint64_t HashSolves(Fnv1a& h) {
    Lcg rng(3u);
    ZWCF::HungarianAlgorithm solver;
    for (int k = 0; k < 300; ++k) {
        const size_t rows = 1 + rng.Next() % 8;
        const size_t cols = 1 + rng.Next() % 8;
        std::vector<std::vector<double>> costs(rows, std::vector<double>(cols));
        for (auto& row : costs) {
            for (double& v : row) {
                const double u = static_cast<double>(rng.Next()) / 16777216.0;
                // Every third matrix is rounded down to quarters, so ties are common: u = 0.6
                // gives floor(2.4) / 4 = 0.5. The others use 1 - u * u, where 0.5 gives 0.75.
                v = k % 3 == 0 ? std::floor(u * 4.0) / 4.0 : 1.0 - u * u;
            }
        }
        std::vector<int> assignment;
        h.Double(solver.Solve(costs, assignment));
        for (int col : assignment) h.Int(col);
    }
    return h.Value();
}

// Each part has its own hasher and seed, so a mismatch names the part that differs. Changing a
// seed, a loop count or the order of draws changes the hash and needs a new recorded constant.
TEST(EstimationDeterminism, SameBitsAsRecorded) {
    Fnv1a tracking;
    Fnv1a inversions;
    Fnv1a solves;
    EXPECT_EQ(HashTracking(tracking), 0x703a6b2ceb80c5d9ull);
    EXPECT_EQ(HashInversions(inversions), 0x67cd7999a4d93ba9ull);
    EXPECT_EQ(HashSolves(solves), 0xaf007cd206bd5b81ull);
}

}  // namespace
}  // namespace zwtest
