// A small fixed pseudo-random sequence for the estimation tests: the same
// numbers on every platform and standard library, so that recorded results
// stay valid.
#pragma once

#include <cstdint>

namespace zwtest {

class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    // The next 24-bit value.
    uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    float Unit() { return static_cast<float>(Next()) / 16777216.0f; }  // [0, 1), exact in float
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

private:
    uint32_t state_;
};

}  // namespace zwtest
