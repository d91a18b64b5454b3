/*
 * Checks the operations on lists of tracks and ids: joining, subtracting, dropping near-identical
 * pairs, computing overlap costs, and merging and sorting ids. Small hand-made lists pin down
 * order and which of several equal ids survives, with the score serving as a tag that tells such
 * records apart. Overlap values are compared exactly, together with the warnings written to
 * stderr. Where an operation has several internal paths, generated input is run through it and
 * compared with a plain rule or a simpler algorithm. Output and scratch objects are often reused
 * between calls on purpose, so that stale content would show.
 */
#include "tracker/TrackSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/LogCapture.h"
#include "tracker/TrackerTestUtil.h"

namespace zwtest {
namespace {

using ZWCF::Box4f;
using ZWCF::CostMatrix;
using ZWCF::IouDistance;
using ZWCF::Ious;
using ZWCF::JoinTracks;
using ZWCF::RemoveDuplicateTracks;
using ZWCF::STrack;
using ZWCF::SubtractTracks;
using ZWCF::TrackRefs;

// All records share one box, so only the id and the tag, stored as the score, tell them apart.
std::vector<STrack> Tracks(const std::vector<std::pair<int32_t, float>>& idsAndTags) {
    std::vector<STrack> out;
    for (const auto& p : idsAndTags) out.push_back(Track(p.first, {0, 0, 10, 10}, p.second));
    return out;
}

std::vector<float> TagsOf(const std::vector<STrack>& tracks) {
    std::vector<float> tags;
    for (const STrack& t : tracks) tags.push_back(t.score);
    return tags;
}

// ---- JoinTracks / SubtractTracks

TEST(JoinTracks, RecordsKeepDuplicatesOfFirstListAndFirstMetOfSecond) {
    const auto a = Tracks({{3, 0.1f}, {5, 0.2f}});
    const auto b = Tracks({{5, 0.3f}, {7, 0.4f}, {7, 0.5f}});
    const auto joined = JoinTracks(a, b);
    // Id 5 of b is left out because a already has it, and of the two 7s the first is taken. The
    // ids alone would not show which record was used, hence the tags: 0.2 is a's 5 and 0.4 is b's
    // first 7.
    EXPECT_EQ(IdsOf(joined), (std::vector<int32_t>{3, 5, 7}));
    EXPECT_EQ(TagsOf(joined), (std::vector<float>{0.1f, 0.2f, 0.4f}));

    // Duplicates within the first list stay; only members of the second list are filtered.
    const auto dup = Tracks({{3, 0.1f}, {3, 0.2f}});
    EXPECT_EQ(TagsOf(JoinTracks(dup, {})), (std::vector<float>{0.1f, 0.2f}));
}

TEST(JoinTracks, ReferencesPointIntoBothListsWithoutCopying) {
    auto a = Tracks({{3, 0.1f}, {5, 0.2f}});
    auto b = Tracks({{5, 0.3f}, {7, 0.4f}, {7, 0.5f}});
    TrackRefs refsA{&a[0], &a[1]};
    // Starting with the second 7 of b makes the last check sharper: the result must hold b[1], the
    // first 7, so a leftover pointer cannot pass for it.
    TrackRefs out{&b[2]};  // overwritten, not appended to
    JoinTracks(refsA, b, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], &a[0]);
    EXPECT_EQ(out[1], &a[1]);
    EXPECT_EQ(out[2], &b[1]);
}

TEST(SubtractTracks, OrdersByIdAndFirstMemberWins) {
    // Id 5 is removed, and 42 has no effect because a lacks it. Of the two 2s the one tagged 0.2
    // comes first in a and stays, and 9 moves behind it since the output is ordered by id.
    const auto a = Tracks({{9, 0.1f}, {2, 0.2f}, {5, 0.3f}, {2, 0.4f}});
    const auto b = Tracks({{5, 0.0f}, {42, 0.0f}});
    const auto out = SubtractTracks(a, b);
    EXPECT_EQ(IdsOf(out), (std::vector<int32_t>{2, 9}));
    EXPECT_EQ(TagsOf(out), (std::vector<float>{0.2f, 0.1f}));
    EXPECT_TRUE(SubtractTracks({}, b).empty());
    // Subtracting nothing is not a plain copy: the list is still sorted and its second 2 still
    // goes.
    EXPECT_EQ(IdsOf(SubtractTracks(a, {})), (std::vector<int32_t>{2, 5, 9}));
}

// ---- RemoveDuplicateTracks

struct DuplicateCase {
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores and must be unique within the suite.
    const char* name;
    Box4f lostBox;  // the tracked box is (0, 0, 99, 99)
    // Ages are spans from startFrame to lastFrame, not frame numbers.
    int ageTracked;
    int ageLost;
    bool trackedDropped;
    bool lostDropped;
};

class RemoveDuplicates : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(RemoveDuplicates, DropsTheYoungerOfANearIdenticalPair) {
    const DuplicateCase& c = GetParam();
    // The pair under test sits at index 0 of one list and index 1 of the other, with a distant box
    // beside each, so that mixing up the two indices would drop the wrong track.
    std::vector<STrack> tracked{Track(1, {0, 0, 99, 99}), Track(2, {500, 500, 540, 540})};
    std::vector<STrack> lost{Track(3, {900, 900, 950, 950}), Track(4, c.lostBox)};
    // The tracked one starts at 100 and the lost one at 50, so the decision has to come from the
    // span. In LostYounger the lost track covers 50 to 53 and goes, against 100 to 110. With equal
    // spans it is the tracked one that goes.
    tracked[0].startFrame = 100;
    tracked[0].lastFrame = 100 + c.ageTracked;
    lost[1].startFrame = 50;
    lost[1].lastFrame = 50 + c.ageLost;

    std::vector<STrack> resA;
    std::vector<STrack> resB;
    RemoveDuplicateTracks(tracked, lost, resA, resB);
    EXPECT_EQ(IdsOf(resA), (c.trackedDropped ? std::vector<int32_t>{2} : std::vector<int32_t>{1, 2}));
    EXPECT_EQ(IdsOf(resB), (c.lostDropped ? std::vector<int32_t>{3} : std::vector<int32_t>{3, 4}));
}

// The marks and the lists the check reports as marked, for every form of
// the lost list: records, the pool, the pool with its boxes indexed (far
// records fill it up to the size the index serves).
TEST_P(RemoveDuplicates, TheCheckSaysWhichListsItMarked) {
    const DuplicateCase& c = GetParam();
    std::vector<STrack> tracked{Track(1, {0, 0, 99, 99}), Track(2, {500, 500, 540, 540})};
    tracked[0].startFrame = 100;
    tracked[0].lastFrame = 100 + c.ageTracked;
    std::vector<STrack> lost{Track(3, {900, 900, 950, 950}), Track(4, c.lostBox)};
    lost[1].startFrame = 50;
    lost[1].lastFrame = 50 + c.ageLost;
    // Forty boxes 10 wide at steps of 20, from x = 1200 on, overlap neither tracked box nor each
    // other. They make the list 42 long without adding a mark.
    for (int32_t k = 0; k < 40; ++k) lost.push_back(Track(10 + k, {1200.0f + 20 * k, 0, 1210.0f + 20 * k, 10}));
    // The pool is filled from a copy, as the plain list is still needed for form 0.
    std::vector<STrack> from(lost);
    std::vector<uint32_t> picked;
    // All positions are picked in order. The marks are compared by position below, so the pool has
    // to hold the records in the order of the list.
    for (uint32_t q = 0; q < from.size(); ++q) picked.push_back(q);
    ZWCF::LostPool pool;
    pool.Merge(from, picked);
    ZWCF::LostBoxIndex index;
    // Where the index is not available, Refresh is not called and form 2 is skipped, while the
    // other two forms still run.
    const bool indexed = ZWCF::LostBoxIndex::kAvailable && index.Refresh(pool);
    EXPECT_EQ(indexed, ZWCF::LostBoxIndex::kAvailable);  // the boxes fit the lanes

    ZWCF::IouScratch scratch;
    for (int form = 0; form < 3; ++form) {
        if (form == 2 && !indexed) continue;
        std::vector<uint8_t> dupA;
        std::vector<uint8_t> dupB;
        const ZWCF::DuplicatesMarked marked =
            form == 0   ? ZWCF::FindDuplicateTracks(tracked, lost, dupA, dupB, scratch)
            : form == 1 ? ZWCF::FindDuplicateTracks(tracked, pool, dupA, dupB, scratch)
                        : ZWCF::FindDuplicateTracks(tracked, pool, index, dupA, dupB, scratch);
        // The typed uint8_t{1} and uint8_t{0} are needed: a plain 1 or 0 chosen at run time would
        // be an int, and narrowing it inside braces does not compile.
        EXPECT_EQ(dupA, (std::vector<uint8_t>{c.trackedDropped ? uint8_t{1} : uint8_t{0}, 0})) << "form " << form;
        std::vector<uint8_t> expectedB(lost.size(), 0);
        expectedB[1] = c.lostDropped ? 1 : 0;
        EXPECT_EQ(dupB, expectedB) << "form " << form;
        // The two flags have to agree with the marks, so that a caller can go by them without
        // scanning the mark lists.
        EXPECT_EQ(marked.inA, c.trackedDropped) << "form " << form;
        EXPECT_EQ(marked.inB, c.lostDropped) << "form " << form;
    }
}

// (0,0,99,89) against (0,0,99,99): IoU 9000 / 10000 = 0.9; (0,0,99,83): 0.84.
INSTANTIATE_TEST_SUITE_P(Ages, RemoveDuplicates,
                         ::testing::Values(DuplicateCase{"TrackedYounger", {0, 0, 99, 89}, 3, 10, true, false},
                                           DuplicateCase{"LostYounger", {0, 0, 99, 89}, 10, 3, false, true},
                                           DuplicateCase{"EqualAgesDropTracked", {0, 0, 99, 89}, 4, 4, true, false},
                                           DuplicateCase{"IouBelowThreshold", {0, 0, 99, 83}, 4, 4, false, false}),
                         [](const ::testing::TestParamInfo<DuplicateCase>& p) { return std::string(p.param.name); });

TEST(RemoveDuplicateTracksMarks, AMemberMarkedTwiceIsDroppedOnce) {
    // A young lost track duplicates two older tracked ones.
    std::vector<STrack> tracked{Track(1, {0, 0, 99, 99}), Track(2, {0, 0, 99, 98})};
    // Lost track 3 overlaps the first tracked box fully and the second by 9900 / 10000 = 0.99, so
    // both pairs mark it. It must leave the list once, without taking its neighbour 4 along.
    std::vector<STrack> lost{Track(3, {0, 0, 99, 99}), Track(4, {300, 300, 399, 399})};
    tracked[0].lastFrame = 40;
    tracked[1].lastFrame = 40;
    std::vector<STrack> resA;
    std::vector<STrack> resB;
    RemoveDuplicateTracks(tracked, lost, resA, resB);
    EXPECT_EQ(IdsOf(resA), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(IdsOf(resB), (std::vector<int32_t>{4}));
    // The result lists still hold the previous answer here, so this also shows that they are
    // replaced. With no tracked records nothing can be a duplicate, and both lost ones stay.
    RemoveDuplicateTracks({}, lost, resA, resB);
    EXPECT_TRUE(resA.empty());
    EXPECT_EQ(IdsOf(resB), (std::vector<int32_t>{3, 4}));
}

// ---- Ious / IouDistance

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct IouCase {
    const char* name;
    Box4f a;
    Box4f b;
    // Compared with ==, so it must be written with the same rounding steps as the computation.
    float expected;
    const char* warning;  // nullptr: no warning at all
};

class IouCell : public ::testing::TestWithParam<IouCase> {};

TEST_P(IouCell, MatchesTheInclusivePixelDefinition) {
    const IouCase& c = GetParam();
    // The capture spans just the one call, so err holds what Ious wrote and nothing from the
    // checks.
    StderrCapture capture;
    const CostMatrix m = Ious({c.a}, {c.b});
    const std::string err = capture.Stop();
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].size(), 1u);
    EXPECT_EQ(m[0][0], c.expected);
    if (c.warning == nullptr) {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_NE(err.find(std::string("W/")), std::string::npos) << err;
        EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    }
}

// Independent evaluation of inter / (union + 1e-6) for the saturated cases.
float Ratio(float inter, float areaA, float areaB) {
    // The order of the float operations matters: both areas are added first and the intersection
    // is taken off after. With areas near 1e11 another grouping could round differently and break
    // the exact comparison.
    const float ua = (areaB + areaA) - inter;
    return static_cast<float>(static_cast<double>(inter) / (static_cast<double>(ua) + 0.000001));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, IouCell,
    ::testing::Values(
        IouCase{"IdenticalIsExactlyOne", {0, 0, 9, 9}, {0, 0, 9, 9}, 1.0f, nullptr},
        IouCase{
            "CornerTouchIsOnePixel", {0, 0, 10, 10}, {10, 10, 20, 20}, static_cast<float>(1.0 / 241.000001), nullptr},
        IouCase{"GapOfOnePixelIsZero", {0, 0, 10, 10}, {11, 0, 20, 10}, 0.0f, nullptr},
        IouCase{"FractionalAboveOneIsClamped",
                {0.5f, 0.5f, 1.4f, 1.4f},
                {0.5f, 0.5f, 1.4f, 1.4f},
                1.0f,
                "iou larger 1: 1.24"},
        // The NaN corner converts to 0, so the pair overlaps and the NaN area is caught.
        IouCase{"NaNCornerGivesZero", {0, 0, kNaN, 10}, {0, 0, 10, 10}, 0.0f, "iou is nan"},
        IouCase{"DegenerateUnionGivesZero", {0.99f, 0, -0.5f, 0}, {0.99f, 0, -0.5f, 0}, 0.0f, "IOU: ua: "},
        // Corners beyond the int32 range saturate; the width 2^32 - 1 needs 64 bits.
        IouCase{"HugeCornersSaturate",
                {-1e10f, 0, 1e10f, 10},
                {-1e10f, 0, 1e10f, 10},
                Ratio(4294967296.0f * 11.0f, (2e10f + 1.0f) * 11.0f, (2e10f + 1.0f) * 11.0f),
                nullptr},
        IouCase{"HugeCornerClampsToMax",
                {0, 0, 1e10f, 10},
                {0, 0, 1e10f, 10},
                Ratio(2147483648.0f * 11.0f, (1e10f + 1.0f) * 11.0f, (1e10f + 1.0f) * 11.0f),
                nullptr},
        IouCase{"HugeNegativeCornerClampsToMin",
                {-1e10f, 0, 10, 10},
                {0, 0, 10, 10},
                Ratio(121.0f, (10.0f + 1e10f + 1.0f) * 11.0f, 121.0f),
                nullptr},
        // Near 2^24 the float height is 0: plain arithmetic, area 11 x 1.
        IouCase{"HeightRoundedToZero",
                {0, 16777216.0f, 10, 16777217.0f},
                {0, 16777216.0f, 10, 16777217.0f},
                Ratio(11.0f, 11.0f, 11.0f),
                nullptr}),
    [](const ::testing::TestParamInfo<IouCase>& p) { return std::string(p.param.name); });

TEST(Ious, RowsFollowTheFirstListAndCostsAreOneMinusIou) {
    const std::vector<Box4f> a{{0, 0, 9, 9}, {100, 100, 109, 109}};
    const std::vector<Box4f> b{{100, 100, 109, 109}, {0, 0, 9, 4}, {500, 0, 510, 10}};
    const CostMatrix iou = Ious(a, b);
    ASSERT_EQ(iou.size(), 2u);
    ASSERT_EQ(iou[0].size(), 3u);
    EXPECT_EQ(iou[0][0], 0.0f);
    // Exactly 1 in spite of the small term in the divisor: 100 / 100.000001 is closer to 1 than to
    // the next float below it.
    EXPECT_EQ(iou[1][0], 1.0f);
    // The second box lies wholly inside the first: intersection 50, union 100 + 50 - 50 = 100.
    EXPECT_EQ(iou[0][1], static_cast<float>(50.0 / 100.000001));
    EXPECT_EQ(iou[0][2], 0.0f);
    EXPECT_TRUE(Ious(a, {}).empty());
    EXPECT_TRUE(Ious({}, b).empty());

    std::vector<STrack> ta;
    std::vector<STrack> tb;
    // Tracks within a list share an id here, as the costs depend on the boxes alone.
    for (const Box4f& box : a) ta.push_back(Track(1, box));
    for (const Box4f& box : b) tb.push_back(Track(2, box));
    CostMatrix cost;
    IouDistance(ta, tb, cost);
    ASSERT_EQ(cost.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(cost[i].size(), 3u);
        for (size_t j = 0; j < 3; ++j) EXPECT_EQ(cost[i][j], 1.0f - iou[i][j]) << i << "," << j;
    }
}

TEST(IouDistance, AssociationFormReportsSizesOfEmptyMatrices) {
    std::vector<STrack> tracks{Track(1), Track(2), Track(3)};
    TrackRefs refs{&tracks[0], &tracks[1], &tracks[2]};
    CostMatrix cost{{0.5f}};  // stale content is replaced
    // An empty matrix cannot tell 3 x 0 from 0 x 3, so the sizes are reported separately. Starting
    // at -1 shows that both are written in these cases too.
    int32_t rows = -1;
    int32_t cols = -1;
    IouDistance(refs, {}, cost, rows, cols);
    EXPECT_TRUE(cost.empty());
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(cols, 0);

    IouDistance({}, refs, cost, rows, cols);
    EXPECT_TRUE(cost.empty());
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(cols, 3);

    // The matrix has to grow again after being emptied. The tracks share the default box, so the
    // overlap is full and the cost is 0.
    IouDistance(refs, TrackRefs{&tracks[0]}, cost, rows, cols);
    ASSERT_EQ(cost.size(), 3u);
    EXPECT_EQ(cost[0], std::vector<float>{0.0f});
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(cols, 1);
}

// The cells IouDistance lists are exactly where a cost can differ from 1:
// every cell it leaves out holds 1, each detection's tracks come ascending,
// and a second, smaller matrix through the same description replaces the
// first one's lists. Boxes on a small grid overlap often; some are empty,
// inverted, huge or NaN.
TEST(IouDistance, ListsEveryCellThatCanDifferFromNoOverlap) {
    uint32_t seed = 7u;
    // A fixed seed makes each run draw the same boxes. The low 8 bits are dropped because in a
    // generator modulo 2^32 they repeat after short periods.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto box = [&next]() -> Box4f {
        // The three special shapes come up about once in twelve draws each; the other nine
        // outcomes give a grid box.
        switch (next(12)) {
            case 0: return {5, 5, 4, 4};  // inverted: overlaps nothing
            // Its float area overflows to infinity, so even a real overlap gives an IoU of 0 and a
            // cost of 1. Such a cell may be listed and still hold 1, which is why only the
            // unlisted cells are checked for their value.
            case 1: return {0, 0, 3e38f, 3e38f};
            case 2: return {kNaN, 0, 10, 10};
            default: {
                // Corners lie on multiples of 3, x up to 57 and y up to 27, with sizes from 2 to 9
                // by 2 to 6, so overlaps are common. Braces evaluate left to right, which keeps
                // the order of the draws fixed.
                const float x = static_cast<float>(next(20) * 3);
                const float y = static_cast<float>(next(10) * 3);
                return {x, y, x + static_cast<float>(2 + next(8)), y + static_cast<float>(2 + next(5))};
            }
        }
    };
    // Kept across the rounds, so that lists of a larger matrix are still there when a smaller one
    // follows.
    ZWCF::ListedCells listed;
    ZWCF::IouScratch scratch;
    CostMatrix cost;
    for (int round = 0; round < 400; ++round) {
        const size_t rows = 1 + next(70);  // past 64 rows the sorted sweep finds the pairs
        const size_t cols = 1 + next(30);
        std::vector<STrack> tracks;
        std::vector<STrack> dets;
        for (size_t i = 0; i < rows; ++i) tracks.push_back(Track(1, box()));
        for (size_t j = 0; j < cols; ++j) dets.push_back(Track(2, box()));
        TrackRefs a;
        TrackRefs b;
        for (STrack& t : tracks) a.push_back(&t);
        for (STrack& t : dets) b.push_back(&t);
        int32_t r = 0;
        int32_t c = 0;
        IouDistance(a, b, cost, r, c, scratch, &listed);
        ASSERT_EQ(listed.others, 1.0f);
        // The lists are stored end to end: those of detection j run from begin[j] up to, not
        // including, begin[j + 1], hence one more entry than there are detections.
        ASSERT_EQ(listed.begin.size(), cols + 1);
        ASSERT_EQ(listed.begin[0], 0u);
        // The storage may be longer than the part in use, so nothing past begin[cols] is read.
        ASSERT_LE(listed.begin[cols], listed.columns.size());
        for (size_t j = 0; j < cols; ++j) {
            std::vector<bool> isListed(rows, false);
            ASSERT_LE(listed.begin[j], listed.begin[j + 1]);
            for (uint32_t k = listed.begin[j]; k < listed.begin[j + 1]; ++k) {
                // Although the array is called columns, its values are track indices, that is,
                // rows of cost: the lists are kept by detection.
                const uint32_t i = listed.columns[k];
                ASSERT_LT(i, rows);
                if (k > listed.begin[j]) {
                    // Strictly greater, so a track listed twice for one detection fails as well.
                    ASSERT_GT(i, listed.columns[k - 1]) << "tracks ascending";
                }
                isListed[i] = true;
            }
            for (size_t i = 0; i < rows; ++i) {
                if (!isListed[i]) {
                    // Exactly 1, not nearly: a user of the lists takes listed.others for such a
                    // cell without reading the matrix.
                    ASSERT_EQ(cost[i][j], 1.0f) << "round " << round << ", cell " << i << "," << j;
                }
            }
        }
    }
    TrackRefs empty;
    int32_t r = 0;
    int32_t c = 0;
    // The lists of the last round are still in place here, so an early return that left them
    // untouched would show.
    IouDistance(empty, empty, cost, r, c, scratch, &listed);
    EXPECT_TRUE(listed.begin.empty()) << "an empty matrix lists nothing";
}

TEST(SortedIds, MergeTakesEachAbsentIdOnceAtItsPlace) {
    // Against inserting the ids one by one; ids come unsorted, repeated,
    // already present, below, between and above the list, and at the int32
    // limits.
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    struct Case {
        std::vector<int32_t> sorted;
        std::vector<int32_t> ids;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{}, {5, 3, 5, 1}},
        {{2, 4, 6}, {}},
        {{2, 4, 6}, {4, 2, 6, 4}},
        {{2, 4, 6}, {7, 1, 5, 3}},
        {{10, 20}, {30, 30, 25, 0, 10, 15}},
        {{lo, 0, hi}, {hi, lo, -1, 1, 1}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 0, 4, 9, 0}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        std::vector<int32_t> expected = cases[c].sorted;
        // One insertion per id is the slow but plain way to the same result, and it ignores an id
        // that is already present.
        for (int32_t id : cases[c].ids) ZWCF::InsertSortedUnique(expected, id);
        std::vector<int32_t> merged = cases[c].sorted;
        // A copy, because the merge changes this list.
        std::vector<int32_t> ids = cases[c].ids;
        ZWCF::MergeSortedUnique(merged, ids);
        EXPECT_EQ(expected, merged) << "case " << c;
        // Afterwards ids is as long as the number of ids added. For {10, 20} with {30, 30, 25, 0,
        // 10, 15} the merged list has 6 entries, so 4 must remain: 0, 15, 25 and 30.
        EXPECT_EQ(expected.size() - cases[c].sorted.size(), ids.size()) << "case " << c;
    }
}

// Short and long lists, ordered but for a few, reversed, scrambled, close
// together or spread wide, distinct or with repeats (found by the bitmap
// only at the last id), and the extremes of the id range all come out as
// the general sort leaves them, with every id kept.
TEST(SortIds, AnyOrderComesOutAsTheGeneralSortLeavesIt) {
    std::vector<std::vector<int32_t>> cases = {
        {},
        {7},
        {1, 2, 3, 4},
        {4, 3, 2, 1},
        {1, 2, 9, 3, 4, 5},
        {5, 5, 1, 5, 0, 5},
        {-3, 8, -2147483647 - 1, 2147483647, 0},
        {10, 11, 12, 13, 14, 15, 16, 17, 1, 2},
    };
    // Longer lists: sorted but for the last few, reversed, scrambled with
    // repeats, scrambled and distinct over 1024 values (just fits the
    // bitmap) or 1025 values (just does not).
    for (int spread : {1024, 1025}) {
        std::vector<int32_t> wide;
        // 37 and 40 share no factor, so the 40 values are distinct: a scrambled run from -500 to
        // -461.
        for (int i = 0; i < 40; ++i) wide.push_back(-500 + (i * 37) % 40);
        // Sets the largest value and with it the range: -500 to 523 spans 1024 values, -500 to 524
        // spans 1025.
        wide.push_back(-500 + spread - 1);
        wide.push_back(-500 + 3);  // a repeat, last
        cases.push_back(wide);
        // Without the repeat the same list is distinct, so each spread is tried both ways.
        wide.pop_back();
        cases.push_back(wide);
    }
    // From the smallest to the largest int32 the difference is 2^32 - 1, which does not fit int32;
    // a range computed in that type would overflow.
    cases.push_back({2147483647, -2147483647 - 1, 0, 5, 4, 3, 2, 1, 9, 8, 7, 6, 10, 11, 12, 13, 14, 15, 16});
    // A narrow range that ends at the int32 maximum, where one past the largest value cannot be
    // held in int32.
    cases.push_back({2147483647, 2147483646, 2147483645, 2147483644, 2147483643, 2147483642, 2147483641, 2147483640,
                     2147483639, 2147483638, 2147483637, 2147483636, 2147483635, 2147483634, 2147483633, 2147483632,
                     2147483631, 2147483630});
    for (int n : {40, 200, 1000}) {
        std::vector<int32_t> tail(static_cast<size_t>(n));
        // Multiples of 3 ascend up to the last three entries, which belong about a third of the
        // way in. For n = 40 the list runs 0, 3, ..., 108 and then 37, 38, 39, where 39 is also a
        // repeat.
        for (int i = 0; i < n; ++i) tail[static_cast<size_t>(i)] = i < n - 3 ? 3 * i : i;
        cases.push_back(tail);
        std::vector<int32_t> reversed(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) reversed[static_cast<size_t>(i)] = n - i;
        cases.push_back(reversed);
        std::vector<int32_t> scrambled(static_cast<size_t>(n));
        uint32_t state = 12345u + static_cast<uint32_t>(n);
        for (int32_t& id : scrambled) {
            state = state * 1664525u + 1013904223u;
            // The top byte modulo n / 4 leaves at most n / 4 different values for n entries, so
            // repeats are certain: 40 ids fall in 0 to 9, and 1000 ids in 0 to 249.
            id = static_cast<int32_t>(state >> 24) % (n / 4);
        }
        cases.push_back(scrambled);
    }
    for (size_t c = 0; c < cases.size(); ++c) {
        std::vector<int32_t> expected = cases[c];
        std::sort(expected.begin(), expected.end());
        std::vector<int32_t> ids = cases[c];
        ZWCF::SortIds(ids);
        // Comparing whole lists also catches an id that was lost, added or merged with its equal,
        // which a check for ascending order alone would let through.
        EXPECT_EQ(expected, ids) << "case " << c << " of " << cases[c].size() << " ids";
    }
}

}  // namespace
}  // namespace zwtest
