// Small deterministic random source for the synthetic scene. The standard
// library's distributions differ between implementations, so the scene
// draws its numbers from a splitmix64 sequence with exact conversions only:
// the same seed gives the same file on every platform.
#pragma once

#include <cstdint>

namespace zwtools {

class SceneRandom {
public:
    explicit SceneRandom(uint64_t seed) : mState(seed) {}

    // Independent streams for (seed, a, b): one per episode, one per frame.
    static SceneRandom Stream(uint64_t seed, uint64_t a, uint64_t b) {
        SceneRandom mix(seed ^ (a * 0x9E3779B97F4A7C15ULL) ^ (b * 0xC2B2AE3D27D4EB4FULL));
        return SceneRandom(mix.Next());
    }

    uint64_t Next() {
        uint64_t z = (mState += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1), 53 random bits.
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

    // Uniform in [low, high).
    double Range(double low, double high) { return low + (high - low) * Unit(); }

    // Uniform integer in [low, high].
    int Integer(int low, int high) {
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
        return static_cast<int>(low + static_cast<int64_t>(Next() % span));
    }

    bool Chance(double probability) { return Unit() < probability; }

private:
    uint64_t mState;
};

}  // namespace zwtools
