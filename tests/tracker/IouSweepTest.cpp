// The library's IoU matrices (a sweep over the boxes that can overlap)
// against the reference that computes every cell: same shape, same bits in
// every cell, same warnings in the same order. Box sets: scenes of integer
// boxes with duplicates, small grids full of shared edges and ties,
// fractional boxes whose IoU exceeds 1, identical boxes, and odd ones
// (negative extents, huge and non-finite coordinates, signed zeros).
//
// ZWMOT_DIFF_BOXSETS=<count> sets the number of box-set pairs (default
// 50000, a few seconds; the kept lost index's changing pools follow in
// proportion); the long run is
//   ZWMOT_DIFF_BOXSETS=10000000 ./tracker_iou_sweep_test
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ReferenceIou.h"
#include "common/LogCapture.h"
#include "estimation/Lcg.h"
#include "tracker/BoxExtent.h"
#include "tracker/LostBoxIndex.h"
#include "tracker/LostPool.h"
#include "tracker/TrackSet.h"
#include "tracker/TrackerTestUtil.h"

namespace zwtest {
namespace {

using ZWCF::Box4f;
using ZWCF::CostMatrix;

long SetCount() {
    const char* text = std::getenv("ZWMOT_DIFF_BOXSETS");
    // Text without leading digits parses to 0, so an unset, unreadable, zero or negative setting
    // all end up at the default.
    const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? n : 50000;
}

// kKinds is the number of kinds and the bound for random draws, so it has to stay last. A new kind
// also needs a case in RandomBox, or it gets the identical box of the default branch.
enum Kind { kScene, kGrid, kFractional, kOdd, kIdentical, kKinds };

// Ten of the twelve draws give a special value, the other two an ordinary coordinate. 3e38 is
// finite, but the distance from -3e38 to it overflows to infinity; 2147483648 is one past the
// int32 maximum, while its negative is exactly the minimum.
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
            // A braced list is evaluated left to right, so the draws happen in a fixed order and a
            // seed gives the same boxes with every compiler. Plain function arguments would not
            // promise that.
            return {x, y, x + static_cast<float>(20 + rng.Below(280)), y + static_cast<float>(20 + rng.Below(380))};
        }
        case kGrid: {
            // Only 40 positions and 6 sizes exist, 240 boxes in all, so equal boxes, shared edges
            // and tied left edges are frequent.
            const float x = static_cast<float>(rng.Below(10) * 5), y = static_cast<float>(rng.Below(4) * 5);
            return {x, y, x + static_cast<float>(5 * (1 + rng.Below(3))),
                    y + static_cast<float>(5 * (1 + rng.Below(2)))};
        }
        case kFractional: {
            // Kalman-like boxes with fractional corners; some a pixel or two wide.
            const float x = rng.Range(0.0f, 60.0f), y = rng.Range(0.0f, 30.0f);
            // A third of the boxes are at most 2 wide. The 0.5 added to the height below keeps
            // even a box of width 0 from losing its height as well.
            const float w = rng.Below(3) == 0 ? rng.Range(0.0f, 2.0f) : rng.Range(2.0f, 40.0f);
            return {x, y, x + w, y + rng.Range(0.0f, 1.0f) * w + 0.5f};
        }
        case kOdd: {
            // Starts from a grid box and replaces about a third of its coordinates, so odd and
            // plain values meet within one box. The swaps come afterwards and can therefore turn
            // around special values too.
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

// With copyFrom set, about a quarter of the boxes are exact copies from the other set, which gives
// pairs that coincide completely. The largest possible count, 150, has to stay within the 160
// records of TrackBoxes.
std::vector<Box4f> RandomBoxes(Lcg& rng, int kind, const std::vector<Box4f>* copyFrom) {
    // Now and then more than 64 boxes, so that both the per-column scan and the
    // sorted sweep of the rows are compared.
    const int pick = rng.Below(16);
    // One set in ten is empty. Otherwise a pick of 0 allows up to 150 boxes, 1 to 4 up to 40, and
    // the remaining eleven values up to 12.
    const int count = rng.Below(10) == 0 ? 0 : 1 + rng.Below(pick == 0 ? 150 : pick < 5 ? 40 : 12);
    std::vector<Box4f> boxes;
    for (int k = 0; k < count; ++k) {
        // The test for an empty set comes before the draw, so an index is never drawn from a range
        // of zero.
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
        // Bytes are compared instead of values: == would accept -0.0 for 0.0 and refuse a NaN that
        // has the same bits. The loop below runs only after a mismatch, to name the first
        // differing cell.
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
    // The returned list and its pointers hold until the next call on the same object, which
    // overwrites the records. Rows and columns therefore need an object each. records_ is never
    // resized, so its elements do not move, and boxes must not hold more than 160 entries.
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

// The matrix that the listed form describes: rows x cols cells of
// cells.others but the listed ones, which are listed per column.
CostMatrix DenseOf(const ZWCF::ListedCells& cells, int32_t rows, int32_t cols) {
    if (rows <= 0 || cols <= 0) return {};
    CostMatrix out(static_cast<size_t>(rows), std::vector<float>(static_cast<size_t>(cols), cells.others));
    if (cells.begin.size() != static_cast<size_t>(cols) + 1) return {};  // no description: no matrix
    for (size_t j = 0; j < static_cast<size_t>(cols); ++j) {
        for (uint32_t k = cells.begin[j]; k < cells.begin[j + 1]; ++k) out[cells.columns[k]][j] = cells.values[k];
    }
    return out;
}

TEST(IouSweep, SameCellsAndWarningsAsEveryCellComputed) {
    const long count = SetCount();
    const long batch = 500;
    Lcg rng(4242u);
    TrackBoxes rowTracks;
    TrackBoxes colTracks;
    CostMatrix dists;  // kept across cases like the tracker keeps it
    ZWCF::IouScratch scratch;
    ZWCF::ListedCells cells;  // the same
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
                referenceiou::Matrix(as[static_cast<size_t>(k)], bs[static_cast<size_t>(k)], true);  // IouListed's
            }
        });
        std::vector<CostMatrix> ious(static_cast<size_t>(n)), costs(static_cast<size_t>(n)),
            listed(static_cast<size_t>(n));
        std::vector<int32_t> rowsSeen(static_cast<size_t>(n)), colsSeen(static_cast<size_t>(n));
        std::vector<int32_t> listedRows(static_cast<size_t>(n)), listedCols(static_cast<size_t>(n));
        const std::string actual = StderrOf([&] {
            for (long k = 0; k < n; ++k) {
                const size_t s = static_cast<size_t>(k);
                ious[s] = ZWCF::Ious(as[s], bs[s]);
                ZWCF::IouDistance(rowTracks.Refs(as[s]), colTracks.Refs(bs[s]), dists, rowsSeen[s], colsSeen[s],
                                  scratch);
                costs[s] = dists;
                ZWCF::IouListed(rowTracks.Refs(as[s]), colTracks.Refs(bs[s]), listedRows[s], listedCols[s], scratch,
                                cells);
                listed[s] = DenseOf(cells, listedRows[s], listedCols[s]);
            }
        });
        ASSERT_TRUE(expected == actual) << "warnings differ in the batch from case " << done;
        for (long k = 0; k < n; ++k) {
            const size_t s = static_cast<size_t>(k);
            ASSERT_TRUE(SameCells(refIous[s], ious[s])) << "Ious, case " << done + k;
            ASSERT_TRUE(SameCells(refCosts[s], costs[s])) << "IouDistance, case " << done + k;
            ASSERT_TRUE(SameCells(refCosts[s], listed[s])) << "IouListed, case " << done + k;
            ASSERT_EQ(listedRows[s], static_cast<int32_t>(as[s].size()));
            ASSERT_EQ(listedCols[s], static_cast<int32_t>(bs[s].size()));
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
                // Ages run from 0 to 3, so ties are common. Start frames differ too: a track from
                // 5 to 5 is younger than one from 0 to 3 although it was seen later, so comparing
                // lastFrame alone would give wrong marks.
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
                    // Written as a negated comparison so that a NaN cost is skipped; testing for
                    // >= 0.15 would let it through and mark a track.
                    if (!(cost[i][j] < 0.15f)) continue;
                    // The younger track of a pair is marked, and on equal age the one in a. Ages 2
                    // and 2 mark row i, ages 3 and 1 mark column j.
                    if (a[i].lastFrame - a[i].startFrame <= b[j].lastFrame - b[j].startFrame) {
                        expectedA[i] = 1;
                    } else {
                        expectedB[j] = 1;
                    }
                }
            }
        });
        // dupA and dupB still hold the marks of the previous case. The comparisons below succeed
        // only if the call sets their size and clears old marks itself.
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
        // x falls from 0.55 for k = 0 to 0.50 for k = 5, so going through the rows by left edge
        // would report them in exactly the reverse order.
        const float x = 0.5f + static_cast<float>(5 - k) * 0.01f;  // left edges descending: sorted order differs
        rows.push_back({x, 0.5f, 1.4f, 1.4f});
    }
    const std::vector<Box4f> cols = {{0.5f, 0.5f, 1.4f, 1.4f}, {0.6f, 0.5f, 1.3f, 1.4f}};
    const Lines expected = SplitLines(StderrOf([&] { referenceiou::Matrix(rows, cols, false); }));
    const Lines actual = SplitLines(StderrOf([&] { ZWCF::Ious(rows, cols); }));
    // Six rows times two columns, one warning for each pair. Fixing the number keeps two empty
    // logs from passing as equal.
    ASSERT_EQ(expected.size(), 12u);
    EXPECT_EQ(expected, actual);
}

// Every form of the library's IoU matrices for rows a and columns b against
// the reference: same cells, same warnings in the same order, and the marks
// of FindDuplicateTracks (all tracks of one age, so a pair marks its row).
::testing::AssertionResult SameAsReference(const std::vector<Box4f>& a, const std::vector<Box4f>& b,
                                           ZWCF::IouScratch& scratch) {
    CostMatrix refIou, refCost;
    const std::string expected = StderrOf([&] {
        refIou = referenceiou::Matrix(a, b, false);
        refCost = referenceiou::Matrix(a, b, true);
    });
    std::vector<uint8_t> expectedA(a.size(), 0), expectedB(b.size(), 0);
    for (size_t i = 0; i < refCost.size(); ++i) {
        for (size_t j = 0; j < refCost[i].size(); ++j) expectedA[i] |= refCost[i][j] < 0.15f ? 1 : 0;
    }
    std::vector<ZWCF::STrack> recordsA, recordsB;
    for (const Box4f& box : a) recordsA.push_back(Track(1, box));
    for (const Box4f& box : b) recordsB.push_back(Track(2, box));
    ZWCF::TrackRefs refsA, refsB;
    for (ZWCF::STrack& t : recordsA) refsA.push_back(&t);
    for (ZWCF::STrack& t : recordsB) refsB.push_back(&t);
    const std::string expectedCostLog = StderrOf([&] { referenceiou::Matrix(a, b, true); });

    CostMatrix iou, costRefs, costRecords;
    int32_t rows = -1, cols = -1;
    std::vector<uint8_t> dupA, dupB;
    const std::string actualIou = StderrOf([&] { iou = ZWCF::Ious(a, b); });
    const std::string actualRefs = StderrOf([&] { ZWCF::IouDistance(refsA, refsB, costRefs, rows, cols, scratch); });
    const std::string actualRecords = StderrOf([&] { ZWCF::IouDistance(recordsA, recordsB, costRecords, scratch); });
    const std::string actualDup = StderrOf([&] { ZWCF::FindDuplicateTracks(recordsA, recordsB, dupA, dupB, scratch); });
    ZWCF::ListedCells cells;
    int32_t listedRows = -1, listedCols = -1;
    const std::string actualListed =
        StderrOf([&] { ZWCF::IouListed(refsA, refsB, listedRows, listedCols, scratch, cells); });
    if (expectedCostLog != actualListed) return ::testing::AssertionFailure() << "warnings of IouListed";
    if (listedRows != static_cast<int32_t>(a.size()) || listedCols != static_cast<int32_t>(b.size())) {
        return ::testing::AssertionFailure() << "listed sizes " << listedRows << " x " << listedCols;
    }
    if (expected != actualIou + actualRefs) return ::testing::AssertionFailure() << "warnings of Ious, IouDistance";
    if (expectedCostLog != actualRecords) return ::testing::AssertionFailure() << "warnings of the records form";
    if (expectedCostLog != actualDup) return ::testing::AssertionFailure() << "warnings of FindDuplicateTracks";
    if (rows != static_cast<int32_t>(a.size()) || cols != static_cast<int32_t>(b.size())) {
        return ::testing::AssertionFailure() << "sizes " << rows << " x " << cols;
    }
    ::testing::AssertionResult same = SameCells(refIou, iou);
    if (!same) return same << " (Ious)";
    same = SameCells(refCost, costRefs);
    if (!same) return same << " (IouDistance)";
    same = SameCells(refCost, costRecords);
    if (!same) return same << " (IouDistance, records)";
    same = SameCells(refCost, DenseOf(cells, listedRows, listedCols));
    if (!same) return same << " (IouListed)";
    if (dupA != expectedA || dupB != expectedB) return ::testing::AssertionFailure() << "duplicate marks";
    return ::testing::AssertionSuccess();
}

// n copies of box, the k-th moved right by k * step.
std::vector<Box4f> Row(size_t n, Box4f box, float step) {
    std::vector<Box4f> out;
    for (size_t k = 0; k < n; ++k) {
        // Multiplied out from k instead of added up, so rounding does not build up along the row.
        // A step of 0 gives n equal boxes.
        const float dx = static_cast<float>(k) * step;
        out.push_back({box[0] + dx, box[1], box[2] + dx, box[3]});
    }
    return out;
}

// b goes behind a, so in the cases that start with the eight plain boxes the special ones begin at
// index 8.
std::vector<Box4f> Joined(std::vector<Box4f> a, const std::vector<Box4f>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pairs the duplicate check must still compute after its quick test on the
// intersection: IoUs either side of the mark, and the cells that warn.
struct NearMarkCase {
    const char* name;
    std::vector<Box4f> rows;
    std::vector<Box4f> cols;
    bool marked;  // some row is a duplicate
    bool warns;
};

TEST(IouSweep, DuplicateCheckKeepsCellsNearTheMarkAndEveryWarning) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    const Box4f square{0, 0, 99, 99};
    const std::vector<NearMarkCase> cases = {
        {"IouJustAboveTheMark", {square}, {{0, 0, 99, 86}}, true, false},   // 0.87
        {"IouJustBelowTheMark", {square}, {{0, 0, 99, 83}}, false, false},  // 0.84
        {"SlidingAcrossTheMark", Row(24, square, 1.0f), {{6, 0, 105, 99}}, true, false},
        {"SlidingNarrowRows", Row(70, {0, 0, 9, 9}, 0.25f), {{3.5f, 0, 12.5f, 9}}, true, false},
        {"FractionalAboveOne", {{0.5f, 0.5f, 1.4f, 1.4f}}, {{0.5f, 0.5f, 1.4f, 1.4f}}, true, true},
        {"NegativeAreaNoUnion", {{0.5f, 0.5f, -0.9f, 1.4f}}, {{0.5f, 0.5f, -0.9f, 1.4f}}, false, true},
        {"NanArea", {{kNan, 0, 10, 10}}, {{0, 0, 10, 10}}, false, true},
        {"InfiniteArea", {{-3e38f, 0, 10, 10}}, {{0, 0, 10, 10}}, false, false},
    };
    ZWCF::IouScratch scratch;
    for (const NearMarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SameAsReference(c.rows, c.cols, scratch));
        std::vector<ZWCF::STrack> a, b;
        for (const Box4f& box : c.rows) a.push_back(Track(1, box));
        for (const Box4f& box : c.cols) b.push_back(Track(2, box));
        std::vector<uint8_t> dupA, dupB;
        const std::string log = StderrOf([&] { ZWCF::FindDuplicateTracks(a, b, dupA, dupB, scratch); });
        EXPECT_EQ(std::count(dupA.begin(), dupA.end(), 1) > 0, c.marked);
        EXPECT_EQ(!log.empty(), c.warns) << log;
    }
}

TEST(IouSweep, CornersAtTheLimitsOfTheNarrowLanes) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Box4f corner = {32767.0f, 32767.0f, 32767.0f, 32767.0f};  // the last int16 pixel
    const Box4f past = {32768.0f, 32768.0f, 32768.0f, 32768.0f};    // one beyond: must not meet corner
    const Box4f low = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
    const Box4f below = {-32769.0f, -32769.0f, -32769.0f, -32769.0f};
    // Its width of 65535 no longer fits a signed 16-bit value although all four corners do.
    const Box4f span = {-32768.0f, -32768.0f, 32767.0f, 32767.0f};
    // Boxes 20 wide at a spacing of 10, so neighbours overlap. All corners are small, so only the
    // boxes joined to them decide whether a case leaves the int16 range.
    const std::vector<Box4f> eight = Row(8, {0.0f, 0.0f, 20.0f, 20.0f}, 10.0f);
    struct Case {
        const char* name;
        std::vector<Box4f> rows;
        std::vector<Box4f> cols;
    };
    // Each case sits on one boundary: the int16 and int32 limits, truncation (-32768.9 becomes
    // -32768 and still fits), NaN and infinity, or row counts of 63, 64 and 65 around the limit of
    // the scan. In the case of a last row alone, row 63 starts at 630, and the column from 630 to
    // 640 meets no other row.
    const std::vector<Case> cases = {
        {"last int16 pixel against itself and one past it", Joined(eight, {corner, past}), {corner, past}},
        {"first int16 pixel against itself and one below it", Joined(eight, {low, below}), {low, below}},
        {"a column one past the int16 range beside int16 rows",
         Joined(eight, {corner, span}),
         {{32767.0f, 0.0f, 32768.0f, 10.0f}, {32768.0f, 0.0f, 32769.0f, 10.0f}, past}},
        {"int16 columns beside a row past the range",
         Joined(eight, {past, {32766.5f, 1.0f, 32768.5f, 2.0f}}),
         {corner, {32766.0f, 0.0f, 32767.0f, 3.0f}, span}},
        {"fractional corners truncating onto the int16 limits",
         Joined(eight, {{-32768.9f, -32768.5f, -32767.5f, 32767.9f}, {32767.5f, -1.0f, 32767.9f, 1.0f}}),
         {{-32768.0f, 0.0f, -32767.0f, 1.0f}, {32767.0f, 0.0f, 32767.0f, 0.0f}, below}},
        {"saturated corners",
         Joined(eight, {{-3e38f, -3e38f, 3e38f, 3e38f}, {-inf, 0.0f, inf, 5.0f}}),
         {{2147483648.0f, 0.0f, 2147483648.0f, 10.0f}, {-2147483648.0f, -1.0f, 5.0f, 5.0f}, span, corner}},
        {"NaN corners",
         Joined(eight, {{nan, 0.0f, 10.0f, 10.0f}, {0.0f, 0.0f, nan, 10.0f}}),
         {{0.0f, 0.0f, 10.0f, 10.0f}, {nan, nan, nan, nan}}},
        {"negative extents in the lanes",
         Joined(Row(7, {30.0f, 0.0f, 10.0f, 20.0f}, 5.0f), Row(9, {0.0f, 20.0f, 50.0f, 5.0f}, 3.0f)),
         {{0.0f, 0.0f, 100.0f, 100.0f}, {40.0f, 10.0f, 20.0f, 30.0f}}},
        {"negative extents with int32 lanes",
         Joined(Row(7, {30.0f, 0.0f, 10.0f, 20.0f}, 5.0f), {past, {0.0f, 0.0f, 90.0f, 90.0f}}),
         {{0.0f, 0.0f, 100.0f, 100.0f}, {-3e38f, -3e38f, 3e38f, 3e38f}}},
        {"63 rows all over one column", Row(63, {0.0f, 0.0f, 40.0f, 40.0f}, 0.5f), {{10.0f, 10.0f, 30.0f, 30.0f}}},
        {"64 rows all over one column", Row(64, {0.0f, 0.0f, 40.0f, 40.0f}, 0.5f), {{10.0f, 10.0f, 30.0f, 30.0f}}},
        {"65 rows all over one column", Row(65, {0.0f, 0.0f, 40.0f, 40.0f}, 0.5f), {{10.0f, 10.0f, 30.0f, 30.0f}}},
        {"64 rows, the last one alone under a column",
         Row(64, {0.0f, 0.0f, 4.0f, 4.0f}, 10.0f),
         {{630.0f, 0.0f, 640.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}}},
        {"64 int32 rows all over one column",
         Joined(Row(63, {0.0f, 0.0f, 40.0f, 40.0f}, 0.5f), {{-1e6f, 0.0f, 1e6f, 40.0f}}),
         {{10.0f, 10.0f, 30.0f, 30.0f}, past}},
        {"17 rows: two groups and a lone one",
         Row(17, {0.0f, 0.0f, 40.0f, 40.0f}, 3.0f),
         {{45.0f, 0.0f, 50.0f, 5.0f}, {0.0f, 0.0f, 100.0f, 100.0f}}},
        {"duplicate rows and columns",
         Joined(Row(5, {1.5f, 1.5f, 9.5f, 9.5f}, 0.0f), Row(5, {1.5f, 1.5f, 9.5f, 9.5f}, 0.0f)),
         Row(3, {1.5f, 1.5f, 9.5f, 9.5f}, 0.0f)},
        {"no rows", {}, Row(3, {0.0f, 0.0f, 5.0f, 5.0f}, 1.0f)},
        {"no columns", Row(20, {0.0f, 0.0f, 5.0f, 5.0f}, 1.0f), {}},
    };
    ZWCF::IouScratch scratch;  // shared, as the tracker shares it
    long overlapping = 0;
    for (const Case& c : cases) {
        // A failing case does not stop the loop, so one run names every case that differs.
        EXPECT_TRUE(SameAsReference(c.rows, c.cols, scratch)) << c.name;
        CostMatrix ref;
        // The capture only keeps the warnings of this extra reference run out of the test output;
        // its text is dropped.
        StderrOf([&] { ref = referenceiou::Matrix(c.rows, c.cols, false); });
        for (const auto& row : ref) {
            for (float v : row) overlapping += v > 0.0f ? 1 : 0;
        }
    }
    EXPECT_GT(overlapping, 64 + 65);  // the full cases overlap
}

TEST(IouSweep, RandomBoxesAroundTheLaneLimits) {
    // Corners drawn near the int16 and int32 limits, in row counts around
    // the group sizes and the scan limit.
    const float values[] = {-2147483648.0f, -32769.0f, -32768.5f, -32768.0f,    -32767.5f, -32767.0f,
                            -1.0f,          0.0f,      1.0f,      32766.0f,     32766.5f,  32767.0f,
                            32767.5f,       32768.0f,  32769.0f,  2147483520.0f};
    const size_t counts[] = {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65};
    const int nValues = static_cast<int>(sizeof(values) / sizeof(values[0]));
    const int nCounts = static_cast<int>(sizeof(counts) / sizeof(counts[0]));
    Lcg rng(31337u);
    ZWCF::IouScratch scratch;
    const auto boxes = [&](size_t n) {
        std::vector<Box4f> out;
        for (size_t k = 0; k < n; ++k) {
            Box4f b;
            // Drawing from so few values makes equal corners and touching edges frequent.
            // 2147483520 is the largest float below 2147483648, so it is the last one that
            // converts to int32 without leaving the range.
            for (float& v : b) v = values[rng.Below(nValues)];
            // The remaining third stays as drawn, so boxes with their corners reversed keep
            // turning up.
            if (rng.Below(3) != 0) {  // mostly non-negative extents
                if (b[0] > b[2]) std::swap(b[0], b[2]);
                if (b[1] > b[3]) std::swap(b[1], b[3]);
            }
            out.push_back(b);
        }
        return out;
    };
    for (int k = 0; k < 2000; ++k) {
        const std::vector<Box4f> a = boxes(counts[rng.Below(nCounts)]);
        // Integer division gives 0 to 16 columns: 65 becomes 16, while 0, 1 and 3 become 0 and
        // cover the case without columns.
        const std::vector<Box4f> b = boxes(counts[rng.Below(nCounts)] / 4);
        ASSERT_TRUE(SameAsReference(a, b, scratch)) << "case " << k;
    }
}

TEST(IouSweep, SortedSweepOverLeftEdgeSpans) {
    // More rows than the scan takes, their left edges spread over spans
    // around one and two bytes and up to the whole int32 range (saturated
    // corners past it); each row is wide enough to meet its neighbours, and
    // columns fall at the ends and in between.
    ZWCF::IouScratch scratch;
    for (const int64_t span :
         {0LL, 1LL, 2LL, 3LL, 255LL, 256LL, 4095LL, 4096LL, 65535LL, 65536LL, 70000LL, 2147483648LL, 4294967295LL}) {
        for (const int32_t origin : {-40000, -32768, 0, 1000, std::numeric_limits<int32_t>::min()}) {
            std::vector<Box4f> rows;
            for (int32_t k = 0; k < 70; ++k) {
                const int64_t left = origin + static_cast<int64_t>(span) * ((k * 37) % 70) / 69;
                const float x = static_cast<float>(left);
                rows.push_back({x, static_cast<float>(k % 3), x + static_cast<float>(span) / 40.0f + 2.0f, 12.0f});
            }
            rows.push_back({5.0f, 5.0f, 1.0f, 1.0f});  // negative width: sorted out
            const float o = static_cast<float>(origin);
            const float s = static_cast<float>(span);
            const std::vector<Box4f> cols = {{o, 0.0f, o + 1.0f, 1.0f},
                                             {o + s, 2.0f, o + s + 3.0f, 4.0f},
                                             {o + s / 2.0f, 0.0f, o + s / 2.0f + 20.0f, 12.0f},
                                             {o - 10.0f, 0.0f, o + s + 10.0f, 1.0f},
                                             {o + s + 500.0f, 0.0f, o + s + 501.0f, 12.0f}};
            EXPECT_TRUE(SameAsReference(rows, cols, scratch)) << "span " << span << " from " << origin;
            CostMatrix ref;
            StderrOf([&] { ref = referenceiou::Matrix(rows, cols, false); });
            long overlapping = 0;
            for (const auto& row : ref) {
                for (float v : row) overlapping += v > 0.0f ? 1 : 0;
            }
            EXPECT_GT(overlapping, 10) << "span " << span << " from " << origin;
        }
    }
}

// A box near one of boxes (a pixel or so off), else a new one of kind.
Box4f NearOrNew(Lcg& rng, const std::vector<Box4f>& boxes, int kind) {
    if (boxes.empty() || rng.Below(3) == 0) return RandomBox(rng, kind);
    Box4f b = boxes[static_cast<size_t>(rng.Below(static_cast<int>(boxes.size())))];
    if (rng.Below(2) == 0) {
        for (float& v : b) v += rng.Range(-1.5f, 1.5f);
    }
    return b;
}

// Whether the index can serve the pool: no box that overlaps anything has a
// corner beyond the int16 lanes.
bool EveryListedBoxFits16(const ZWCF::LostPool& pool) {
    for (const ZWCF::STrack& t : pool) {
        ZWCF::BoxExtent e;
        const bool fits16 = ZWCF::overlap::ExtentOf(t.tlbr, e);
        if (e.x1 <= e.x2 && e.y1 <= e.y2 && !fits16) return false;
    }
    return true;
}

TEST(IouSweep, KeptLostIndexFindsWhatASearchOfThePoolFinds) {
    // A lost pool changing from step to step as the tracker changes it:
    // records leave, new ones are staged into the freed slots (now and then
    // with the very box the slot held before), a box changes in place; some
    // steps change nothing, or only one box in place. After each step the
    // index is brought up to date (once or twice, as the duplicate check and
    // the next association do), and the association and the duplicate check
    // through it are held against the same searches of the pool as a plain
    // list: same cells, marks and warnings. It serves exactly when no box
    // that overlaps anything lies beyond the int16 lanes.
    if (!ZWCF::LostBoxIndex::kAvailable) GTEST_SKIP() << "this build has no vector lanes: the index is never used";
    Lcg rng(2718u);
    ZWCF::IouScratch scratch;
    ZWCF::ListedCells cells;
    long compared = 0;
    long refused = 0;
    long recovered = 0;  // served again after the boxes beyond the lanes left
    long hits = 0;
    // 240 pools by default, more in proportion for a long run.
    const long runs = std::max(240L, SetCount() / 50000 * 240);
    for (long run = 0; run < runs; ++run) {
        ZWCF::LostPool pool;
        ZWCF::LostBoxIndex index;
        const int kind = rng.Below(10) == 0 ? kOdd : kScene + rng.Below(3);  // else kScene, kGrid or kFractional
        int32_t nextId = 1;
        std::vector<Box4f> gone;  // boxes of records that left
        bool wasRefused = false;
        for (int step = 0; step < 30; ++step) {
            // 0: nothing changes; 1: one box changes in place; 2: records
            // only leave; else churn.
            const int change = step == 0 ? 3 : rng.Below(7);
            std::vector<Box4f> leftNow;  // the boxes of the records that left in this step
            if (change >= 2) {
                size_t k = 0;
                std::vector<uint8_t> keep;
                for (size_t q = 0; q < pool.size(); ++q) keep.push_back(rng.Below(6) != 0);
                for (size_t q = 0; q < pool.size(); ++q) {
                    if (!keep[q]) leftNow.push_back(pool[q].tlbr);
                }
                gone.insert(gone.end(), leftNow.begin(), leftNow.end());
                pool.Filter([&keep, &k](const ZWCF::STrack&) { return keep[k++] != 0; });
                const int joining = change == 2 ? 0 : rng.Below(step == 0 ? 90 : 20);
                std::vector<uint32_t> picked;
                for (int q = 0; q < joining; ++q) {
                    const Box4f box = !gone.empty() && rng.Below(3) == 0
                                          ? gone[static_cast<size_t>(rng.Below(static_cast<int>(gone.size())))]
                                          : RandomBox(rng, rng.Below(40) == 0 ? kOdd : kind);
                    pool.Stage(Track(nextId++, box));
                    picked.push_back(static_cast<uint32_t>(q));
                }
                pool.MergeStaged(picked);
            }
            if (!pool.empty() && (change == 1 || (change >= 2 && rng.Below(4) == 0))) {
                pool[static_cast<size_t>(rng.Below(static_cast<int>(pool.size())))].tlbr =
                    RandomBox(rng, rng.Below(40) == 0 ? kOdd : kind);
            }
            const bool served = index.Refresh(pool);
            ASSERT_EQ(served, EveryListedBoxFits16(pool)) << "run " << run << ", step " << step;
            if (rng.Below(2) == 0) {
                ASSERT_EQ(index.Refresh(pool), served) << "run " << run << ", step " << step;
            }
            if (!served) {
                ++refused;  // a box beyond the lanes: the tracker searches the pool as a list
                wasRefused = true;
                continue;
            }
            recovered += wasRefused;
            wasRefused = false;
            ASSERT_EQ(index.size(), pool.size());
            std::vector<Box4f> poolBoxes;
            for (const ZWCF::STrack& t : pool) poolBoxes.push_back(t.tlbr);
            // Some queries near the boxes that just left: the index must not find them.
            const auto nearPoolOrLeft = [&] {
                return NearOrNew(rng, !leftNow.empty() && rng.Below(4) == 0 ? leftNow : poolBoxes, kind);
            };

            // The association: confirmed tracks, then the pool.
            std::vector<ZWCF::STrack> head;
            const int headCount = rng.Below(40);
            for (int q = 0; q < headCount; ++q) head.push_back(Track(-1 - q, RandomBox(rng, kind)));
            ZWCF::TrackRefs rows;
            for (ZWCF::STrack& t : head) rows.push_back(&t);
            for (ZWCF::STrack& t : pool) rows.push_back(&t);
            std::vector<ZWCF::STrack> dets;
            const int detCount = rng.Below(35);
            for (int q = 0; q < detCount; ++q) dets.push_back(Track(0, nearPoolOrLeft()));
            ZWCF::TrackRefs cols;
            for (ZWCF::STrack& t : dets) cols.push_back(&t);
            // Each query's rows, ascending, and in any order: those whose boxes
            // share a pixel with it.
            std::vector<uint32_t> found(index.Usable() + 1);
            for (const ZWCF::STrack& d : dets) {
                ZWCF::BoxExtent e;
                const bool fits16 = ZWCF::overlap::ExtentOf(d.tlbr, e);
                std::vector<uint32_t> want;
                for (size_t r = 0; r < pool.size(); ++r) {
                    if (ZWCF::overlap::Overlap(ZWCF::overlap::ExtentOf(pool[r].tlbr), e)) {
                        want.push_back(static_cast<uint32_t>(r));
                    }
                }
                const size_t count = index.Query(e, fits16, found.data());
                ASSERT_EQ(std::vector<uint32_t>(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count)),
                          want)
                    << "run " << run << ", step " << step;
                const size_t any = index.QueryAnyOrder(e, fits16, found.data());
                std::sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(any));
                ASSERT_EQ(std::vector<uint32_t>(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(any)), want)
                    << "run " << run << ", step " << step;
                // By slot: each the slot of its row, with that row's extents.
                const size_t slots = index.QuerySlots(e, fits16, found.data());
                std::vector<uint32_t> slotRows;
                for (size_t k = 0; k < slots; ++k) {
                    const uint32_t row = index.RowOf(found[k]);
                    ASSERT_LT(row, pool.size());
                    ASSERT_EQ(pool.SlotOrder()[row], found[k]) << "run " << run << ", step " << step;
                    ASSERT_EQ(std::memcmp(&index.SlotExtent(found[k]), &index.Extent(row), sizeof(ZWCF::BoxExtent)), 0);
                    slotRows.push_back(row);
                }
                std::sort(slotRows.begin(), slotRows.end());
                ASSERT_EQ(slotRows, want) << "run " << run << ", step " << step;
            }
            int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
            CostMatrix expected;
            CostMatrix actual;
            const std::string expectedLog = StderrOf([&] {
                ZWCF::IouListed(rows, cols, r1, c1, scratch, cells);
                expected = DenseOf(cells, r1, c1);
            });
            const std::string actualLog = StderrOf([&] {
                ZWCF::IouListed(rows, head.size(), index, cols, r2, c2, scratch, cells);
                actual = DenseOf(cells, r2, c2);
            });
            ASSERT_EQ(r1, r2);
            ASSERT_EQ(c1, c2);
            ASSERT_TRUE(SameCells(expected, actual)) << "run " << run << ", step " << step;
            ASSERT_TRUE(expectedLog == actualLog) << "run " << run << ", step " << step;
            hits += static_cast<long>(cells.begin.empty() ? 0 : cells.begin.back());

            // The duplicate check: tracked records, some nearly on lost ones.
            std::vector<ZWCF::STrack> tracked;
            const int trackedCount = rng.Below(40);
            for (int q = 0; q < trackedCount; ++q) {
                ZWCF::STrack t = Track(0, nearPoolOrLeft());
                t.startFrame = rng.Below(6);
                t.lastFrame = t.startFrame + rng.Below(4);
                tracked.push_back(t);
            }
            for (ZWCF::STrack& t : pool) {
                t.startFrame = rng.Below(6);
                t.lastFrame = t.startFrame + rng.Below(4);
            }
            std::vector<uint8_t> dupA1, dupB1, dupA2, dupB2;
            const std::string dupExpected =
                StderrOf([&] { ZWCF::FindDuplicateTracks(tracked, pool, dupA1, dupB1, scratch); });
            const std::string dupActual =
                StderrOf([&] { ZWCF::FindDuplicateTracks(tracked, pool, index, dupA2, dupB2, scratch); });
            ASSERT_EQ(dupA1, dupA2) << "run " << run << ", step " << step;
            ASSERT_EQ(dupB1, dupB2) << "run " << run << ", step " << step;
            ASSERT_TRUE(dupExpected == dupActual) << "run " << run << ", step " << step;
            ++compared;
        }
    }
    // The cases reach the index, its refusals, its recovery and many overlaps.
    EXPECT_GT(compared, 4000);
    EXPECT_GT(refused, 0);
    EXPECT_GT(recovered, 0);
    EXPECT_GT(hits, 20000);
}

TEST(IouSweep, KeptLostIndexForgetsARecordThatLeftWhenItsSlotComesBack) {
    // A record that overlaps nothing leaves; later another listed one leaves
    // in the same step as a new record, with the first one's very box, takes
    // the freed slot back: as many rows as before, none of them new by slot
    // and box. The one that left must still be gone from the index.
    if (!ZWCF::LostBoxIndex::kAvailable) GTEST_SKIP() << "this build has no vector lanes: the index is never used";
    const Box4f a = {0, 0, 10, 10};
    const Box4f b = {100, 100, 110, 110};
    const Box4f none = {50, 50, 40, 40};  // x1 > x2: overlaps nothing
    ZWCF::LostPool pool;
    ZWCF::LostBoxIndex index;
    std::vector<uint32_t> picked = {0, 1, 2};
    for (int32_t id = 1; id <= 3; ++id) {
        ZWCF::STrack t = Track(id);
        t.tlbr = id == 1 ? a : id == 2 ? b : none;
        pool.Stage(std::move(t));
    }
    pool.MergeStaged(picked);
    ASSERT_TRUE(index.Refresh(pool));
    pool.Filter([](const ZWCF::STrack& t) { return t.trackId != 3; });
    ASSERT_TRUE(index.Refresh(pool));
    ZWCF::STrack back = Track(4);
    back.tlbr = none;
    pool.Stage(std::move(back));  // into the slot record 3 left
    pool.Filter([](const ZWCF::STrack& t) { return t.trackId != 2; });
    picked = {0};
    pool.MergeStaged(picked);
    ASSERT_EQ(pool.size(), 2u);
    ASSERT_TRUE(index.Refresh(pool));
    ASSERT_EQ(index.size(), 2u);
    std::vector<uint32_t> hits(index.Usable() + 1);
    for (const Box4f& q : {a, b}) {
        ZWCF::BoxExtent e;
        const bool fits16 = ZWCF::overlap::ExtentOf(q, e);
        const size_t found = index.Query(e, fits16, hits.data());
        const std::vector<uint32_t> rows(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(found));
        EXPECT_EQ(rows, (q == a ? std::vector<uint32_t>{0} : std::vector<uint32_t>{})) << "query " << q[0];
    }
}

}  // namespace
}  // namespace zwtest
