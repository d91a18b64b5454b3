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
    return static_cast<float>(neighbours) / static_cast<float>(neighbours + kCascadeHalfNeighbours);
}

}  // namespace zwtools
