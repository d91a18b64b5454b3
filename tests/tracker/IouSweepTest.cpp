// The library's IoU matrices (a sweep over the boxes that can overlap)
// against the reference that computes every cell: same shape, same bits in
// every cell, same warnings in the same order. Box sets: scenes of integer
// boxes with duplicates, small grids full of shared edges and ties,
// fractional boxes whose IoU exceeds 1, identical boxes, and odd ones
// (negative extents, huge and non-finite coordinates, signed zeros).
//
// ZWMOT_DIFF_BOXSETS=<count> sets the number of box-set pairs (default
// 50000, a few seconds); the long run is
//   ZWMOT_DIFF_BOXSETS=10000000 ./tracker_iou_sweep_test
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ReferenceIou.h"
#include "common/LogCapture.h"
#include "estimation/Lcg.h"
#include "tracker/TrackSet.h"
#include "tracker/TrackerTestUtil.h"

namespace zwtest {
namespace {

using ZWCF::Box4f;
using ZWCF::CostMatrix;

long SetCount() {
    const char* text = std::getenv("ZWMOT_DIFF_BOXSETS");
    const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? n : 50000;
}

enum Kind { kScene, kGrid, kFractional, kOdd, kIdentical, kKinds };

float OddValue(Lcg& rng) {
    switch (rng.Below(12)) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return -0.0f;
        case 4: return std::numeric_limits<float>::denorm_min();
        case 5: return 3e38f;
        case 6: return -3e38f;
        case 7: return 2147483648.0f;
        case 8: return -2147483648.0f;
        case 9: return 1e9f;
        default: return rng.Range(-50.0f, 50.0f);
    }
}

Box4f RandomBox(Lcg& rng, int kind) {
    switch (kind) {
        case kScene: {
            const float x = static_cast<float>(rng.Below(1900)), y = static_cast<float>(rng.Below(1060));
            return {x, y, x + static_cast<float>(20 + rng.Below(280)), y + static_cast<float>(20 + rng.Below(380))};
        }
        case kGrid: {
            const float x = static_cast<float>(rng.Below(10) * 5), y = static_cast<float>(rng.Below(4) * 5);
            return {x, y, x + static_cast<float>(5 * (1 + rng.Below(3))),
                    y + static_cast<float>(5 * (1 + rng.Below(2)))};
        }
        case kFractional: {
            // Kalman-like boxes with fractional corners; some a pixel or two wide.
            const float x = rng.Range(0.0f, 60.0f), y = rng.Range(0.0f, 30.0f);
            const float w = rng.Below(3) == 0 ? rng.Range(0.0f, 2.0f) : rng.Range(2.0f, 40.0f);
            return {x, y, x + w, y + rng.Range(0.0f, 1.0f) * w + 0.5f};
        }
        case kOdd: {
            Box4f b = RandomBox(rng, kGrid);
            for (float& v : b) {
                if (rng.Below(3) == 0) v = OddValue(rng);
            }
            if (rng.Below(4) == 0) std::swap(b[0], b[2]);  // negative width
            if (rng.Below(4) == 0) std::swap(b[1], b[3]);  // negative height
            return b;
        }
        default: return {10.0f, 10.0f, 30.0f, 50.0f};
    }
}

std::vector<Box4f> RandomBoxes(Lcg& rng, int kind, const std::vector<Box4f>* copyFrom) {
    // Now and then more than 64 boxes, so that both the per-column scan and the
    // sorted sweep of the rows are compared.
    const int pick = rng.Below(16);
    const int count = rng.Below(10) == 0 ? 0 : 1 + rng.Below(pick == 0 ? 150 : pick < 5 ? 40 : 12);
    std::vector<Box4f> boxes;
    for (int k = 0; k < count; ++k) {
        if (copyFrom != nullptr && !copyFrom->empty() && rng.Below(4) == 0) {
            boxes.push_back((*copyFrom)[static_cast<size_t>(rng.Below(static_cast<int>(copyFrom->size())))]);
        } else {
            boxes.push_back(RandomBox(rng, kind));
        }
    }
    return boxes;
}

::testing::AssertionResult SameCells(const CostMatrix& expected, const CostMatrix& actual) {
    if (expected.size() != actual.size()) return ::testing::AssertionFailure() << "row counts differ";
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].size() != actual[i].size()) return ::testing::AssertionFailure() << "row " << i << " width";
        if (std::memcmp(expected[i].data(), actual[i].data(), expected[i].size() * sizeof(float)) != 0) {
            for (size_t j = 0; j < expected[i].size(); ++j) {
                if (std::memcmp(&expected[i][j], &actual[i][j], sizeof(float)) != 0) {
                    return ::testing::AssertionFailure()
                           << "cell " << i << "," << j << ": " << expected[i][j] << " vs " << actual[i][j];
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Track records whose tlbr boxes are set per case, for the association form.
class TrackBoxes {
public:
    TrackBoxes() : records_(160, Track(1)) {}
    const ZWCF::TrackRefs& Refs(const std::vector<Box4f>& boxes) {
        refs_.clear();
        for (size_t k = 0; k < boxes.size(); ++k) {
            records_[k].tlbr = boxes[k];
            refs_.push_back(&records_[k]);
        }
        return refs_;
    }

private:
    std::vector<ZWCF::STrack> records_;
    ZWCF::TrackRefs refs_;
};

TEST(IouSweep, SameCellsAndWarningsAsEveryCellComputed) {
    const long count = SetCount();
    const long batch = 500;
    Lcg rng(4242u);
    TrackBoxes rowTracks;
    TrackBoxes colTracks;
    CostMatrix dists;  // kept across cases like the tracker keeps it
    ZWCF::IouScratch scratch;
    long warned = 0;
    long overlapping = 0;
    for (long done = 0; done < count; done += batch) {
        const long n = std::min(batch, count - done);
        std::vector<std::vector<Box4f>> as;
        std::vector<std::vector<Box4f>> bs;
        for (long k = 0; k < n; ++k) {
            const int kind = rng.Below(kKinds);
            as.push_back(RandomBoxes(rng, kind, nullptr));
            bs.push_back(RandomBoxes(rng, rng.Below(5) == 0 ? rng.Below(kKinds) : kind, &as.back()));
        }
        std::vector<CostMatrix> refIous(static_cast<size_t>(n)), refCosts(static_cast<size_t>(n));
        const std::string expected = StderrOf([&] {
            for (long k = 0; k < n; ++k) {
                refIous[static_cast<size_t>(k)] =
                    referenceiou::Matrix(as[static_cast<size_t>(k)], bs[static_cast<size_t>(k)], false);
                refCosts[static_cast<size_t>(k)] =
                    referenceiou::Matrix(as[static_cast<size_t>(k)], bs[static_cast<size_t>(k)], true);
            }
        });
        std::vector<CostMatrix> ious(static_cast<size_t>(n)), costs(static_cast<size_t>(n));
        std::vector<int32_t> rowsSeen(static_cast<size_t>(n)), colsSeen(static_cast<size_t>(n));
        const std::string actual = StderrOf([&] {
            for (long k = 0; k < n; ++k) {
                const size_t s = static_cast<size_t>(k);
                ious[s] = ZWCF::Ious(as[s], bs[s]);
                ZWCF::IouDistance(rowTracks.Refs(as[s]), colTracks.Refs(bs[s]), dists, rowsSeen[s], colsSeen[s],
                                  scratch);
                costs[s] = dists;
            }
        });
        ASSERT_TRUE(expected == actual) << "warnings differ in the batch from case " << done;
        for (long k = 0; k < n; ++k) {
            const size_t s = static_cast<size_t>(k);
            ASSERT_TRUE(SameCells(refIous[s], ious[s])) << "Ious, case " << done + k;
            ASSERT_TRUE(SameCells(refCosts[s], costs[s])) << "IouDistance, case " << done + k;
            ASSERT_EQ(rowsSeen[s], static_cast<int32_t>(as[s].size()));
            ASSERT_EQ(colsSeen[s], static_cast<int32_t>(bs[s].size()));
            for (const auto& row : refIous[s]) {
                for (float v : row) overlapping += v > 0.0f ? 1 : 0;
            }
        }
        warned += CountLinesStartingWith(expected, "W/");
    }
    // The cases reach the interesting paths.
    EXPECT_GT(warned, 0);
    EXPECT_GT(overlapping, count);
}

TEST(IouSweep, DuplicatesAsMarkedFromTheFullCostMatrix) {
    // Tracked and lost lists with random ages; the reference walks every
    // cell of the full cost matrix row by row.
    Lcg rng(99u);
    ZWCF::IouScratch scratch;
    std::vector<uint8_t> dupA;
    std::vector<uint8_t> dupB;
    long marked = 0;
    for (int k = 0; k < 3000; ++k) {
        const int kind = rng.Below(kKinds);
        const std::vector<Box4f> boxesA = RandomBoxes(rng, kind, nullptr);
        const std::vector<Box4f> boxesB = RandomBoxes(rng, kind, &boxesA);
        std::vector<ZWCF::STrack> a;
        std::vector<ZWCF::STrack> b;
        for (const auto* boxes : {&boxesA, &boxesB}) {
            for (const Box4f& box : *boxes) {
                ZWCF::STrack t = Track(static_cast<int32_t>(k), box);
                t.startFrame = rng.Below(6);
                t.lastFrame = t.startFrame + rng.Below(4);
                (boxes == &boxesA ? a : b).push_back(t);
            }
        }
        std::vector<uint8_t> expectedA(a.size(), 0);
        std::vector<uint8_t> expectedB(b.size(), 0);
        const std::string expectedLog = StderrOf([&] {
            const CostMatrix cost = referenceiou::Matrix(boxesA, boxesB, true);
            for (size_t i = 0; i < cost.size(); ++i) {
                for (size_t j = 0; j < cost[i].size(); ++j) {
                    if (!(cost[i][j] < 0.15f)) continue;
                    if (a[i].lastFrame - a[i].startFrame <= b[j].lastFrame - b[j].startFrame) {
                        expectedA[i] = 1;
                    } else {
                        expectedB[j] = 1;
                    }
                }
            }
        });
        const std::string actualLog = StderrOf([&] { ZWCF::FindDuplicateTracks(a, b, dupA, dupB, scratch); });
        ASSERT_EQ(expectedA, dupA) << "case " << k;
        ASSERT_EQ(expectedB, dupB) << "case " << k;
        ASSERT_TRUE(expectedLog == actualLog) << "case " << k;
        for (uint8_t m : dupA) marked += m;
        for (uint8_t m : dupB) marked += m;
    }
    EXPECT_GT(marked, 100);
}

TEST(IouSweep, WarningsKeepColumnThenRowOrder) {
    // Fractional boxes clamped from above 1, in several rows of two columns
    // and more than the few rows filled cell by cell.
    std::vector<Box4f> rows;
    for (int k = 0; k < 6; ++k) {
        const float x = 0.5f + static_cast<float>(5 - k) * 0.01f;  // left edges descending: sorted order differs
        rows.push_back({x, 0.5f, 1.4f, 1.4f});
    }
    const std::vector<Box4f> cols = {{0.5f, 0.5f, 1.4f, 1.4f}, {0.6f, 0.5f, 1.3f, 1.4f}};
    const Lines expected = SplitLines(StderrOf([&] { referenceiou::Matrix(rows, cols, false); }));
    const Lines actual = SplitLines(StderrOf([&] { ZWCF::Ious(rows, cols); }));
    ASSERT_EQ(expected.size(), 12u);
    EXPECT_EQ(expected, actual);
}

}  // namespace
}  // namespace zwtest
