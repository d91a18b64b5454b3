// Inputs and comparisons for tests that require identical bits: random
// values with zeros of both signs, infinities, NaNs, subnormals and extremes
// mixed in, and an equality that tells -0 from +0 and treats every NaN alike
// (payloads differ between architectures).
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Lcg.h"
#include "estimation/CMatrix.h"

namespace zwtest {

inline bool SameBits(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    uint32_t x = 0;
    uint32_t y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// With probability specialPercent / 100 one of the special values, else a
// value in [lo, hi).
inline float MixedValue(Lcg& rng, int specialPercent, float lo, float hi) {
    static const float kSpecial[] = {
        0.0f,
        -0.0f,
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(),
        1e-40f,
        -1e-40f,
        FLT_MAX,
        -FLT_MAX,
        1e-30f,
    };
    if (rng.Below(100) < specialPercent) return kSpecial[rng.Below(sizeof kSpecial / sizeof kSpecial[0])];
    return rng.Range(lo, hi);
}

inline ZWCF::CMatrix MixedMatrix(Lcg& rng, int rows, int cols, int specialPercent, float lo = -100.0f,
                                 float hi = 100.0f) {
    ZWCF::CMatrix m(rows, cols, 0.0f);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) m.at(i, j) = MixedValue(rng, specialPercent, lo, hi);
    }
    return m;
}

// Same shape and the same bits in every element.
inline ::testing::AssertionResult SameMatrix(const ZWCF::CMatrix& expected, const ZWCF::CMatrix& actual) {
    if (expected.GetRow() != actual.GetRow() || expected.GetCol() != actual.GetCol()) {
        return ::testing::AssertionFailure() << "shape " << actual.GetRow() << "x" << actual.GetCol() << ", expected "
                                             << expected.GetRow() << "x" << expected.GetCol();
    }
    for (int i = 0; i < expected.GetRow(); ++i) {
        for (int j = 0; j < expected.GetCol(); ++j) {
            if (!SameBits(expected.get(i, j), actual.get(i, j))) {
                return ::testing::AssertionFailure() << "element (" << i << ", " << j << ") is " << actual.get(i, j)
                                                     << ", expected " << expected.get(i, j);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zwtest
