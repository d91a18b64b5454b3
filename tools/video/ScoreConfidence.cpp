#include "ScoreConfidence.h"

#include <cmath>

namespace zwtools {

namespace {

// Fitted slope and intercept of the logistic curve over the margin.
constexpr double kPeopleSlope = 1.6635;
constexpr double kPeopleIntercept = -0.9900;
constexpr int kCascadeHalfNeighbours = 4;

}  // namespace

float PeopleScoreConfidence(double margin) {
    if (std::isnan(margin)) return 0.0f;
    const double z = kPeopleSlope * margin + kPeopleIntercept;
    return static_cast<float>(1.0 / (1.0 + std::exp(-z)));
}

float CascadeNeighbourConfidence(int neighbours) {
    if (neighbours <= 0) return 0.0f;
    const double n = neighbours;  // n + 4 in int would overflow near INT_MAX
    return static_cast<float>(n / (n + kCascadeHalfNeighbours));
}

}  // namespace zwtools
