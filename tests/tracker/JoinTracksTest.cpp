// The reference form of JoinTracks (the strack pool of the first
// association) against the rule written out directly: a's members in order,
// then each member of b whose id is not yet in the result. Random lists with
// repeated ids inside a, inside b and across both; b ascending (as the lost
// pool always is, the fast path) or in any order. The lost pool's form:
// ids of a that the pool shares, repeated, in any order, or none.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "estimation/Lcg.h"
#include "tracker/LostPool.h"
#include "tracker/TrackSet.h"
#include "tracker/TrackerTestUtil.h"

namespace zwtest {
namespace {

using ZWCF::STrack;
using ZWCF::TrackRefs;

TrackRefs Expected(const TrackRefs& a, std::vector<STrack>& b) {
    TrackRefs out(a);
    for (STrack& member : b) {
        const bool seen =
            std::any_of(out.begin(), out.end(), [&](const STrack* t) { return t->trackId == member.trackId; });
        if (!seen) out.push_back(&member);
    }
    return out;
}

TEST(JoinTracksReferences, SameMembersAsTheRuleForAnyIds) {
    Lcg rng(31u);
    TrackRefs out;
    std::vector<int32_t> scratch;
    long fastPathCases = 0;
    for (int k = 0; k < 20000; ++k) {
        const int idRange = 1 + rng.Below(rng.Below(2) == 0 ? 6 : 60);
        std::vector<STrack> aRecords;
        std::vector<STrack> b;
        for (int n = rng.Below(12); n > 0; --n) aRecords.push_back(Track(rng.Below(idRange)));
        for (int n = rng.Below(40); n > 0; --n) b.push_back(Track(rng.Below(idRange)));
        if (rng.Below(3) != 0) {
            std::stable_sort(b.begin(), b.end(),
                             [](const STrack& x, const STrack& y) { return x.trackId < y.trackId; });
            ++fastPathCases;
        }
        TrackRefs a;
        for (STrack& t : aRecords) a.push_back(&t);
        const TrackRefs expected = Expected(a, b);
        ZWCF::JoinTracks(a, b, out, scratch);
        ASSERT_EQ(out, expected) << "case " << k;
        ZWCF::JoinTracks(a, b, out);
        ASSERT_EQ(out, expected) << "case " << k << ", without scratch";
    }
    EXPECT_GT(fastPathCases, 1000);
}

TEST(JoinTracksReferences, LostPoolMembersFollowAOnlyWhereAHasNotTheirId) {
    Lcg rng(57u);
    TrackRefs out;
    std::vector<int32_t> scratch;
    long shared = 0;
    for (int k = 0; k < 5000; ++k) {
        // The pool's ids ascend strictly, with gaps; a draws from around
        // them (its ids may repeat, fall outside the pool's range or hit
        // its first and last ids).
        ZWCF::LostPool pool;
        std::vector<STrack> from;
        int32_t id = static_cast<int32_t>(rng.Below(4));
        for (int n = rng.Below(50); n > 0; --n) {
            from.push_back(Track(id, {0, 0, 10, 10}, static_cast<float>(from.size())));
            id += 1 + static_cast<int32_t>(rng.Below(3));
        }
        std::vector<uint32_t> picked;
        for (uint32_t q = 0; q < from.size(); ++q) picked.push_back(q);
        pool.Merge(from, picked);
        std::vector<STrack> aRecords;
        const int sharing = rng.Below(3);  // none, some, many
        for (int n = rng.Below(14); n > 0; --n) {
            const int32_t pick = static_cast<int32_t>(rng.Below(static_cast<uint32_t>(id) + 4)) - 2;
            const bool inPool =
                std::any_of(pool.begin(), pool.end(), [&](const STrack& t) { return t.trackId == pick; });
            if (inPool && (sharing == 0 || (sharing == 1 && rng.Below(3) != 0))) continue;
            aRecords.push_back(Track(pick));
        }
        TrackRefs a;
        for (STrack& t : aRecords) a.push_back(&t);
        TrackRefs expected(a);
        for (STrack& member : pool) {
            const bool seen =
                std::any_of(a.begin(), a.end(), [&](const STrack* t) { return t->trackId == member.trackId; });
            if (seen) {
                ++shared;
            } else {
                expected.push_back(&member);
            }
        }
        out.assign(60, nullptr);  // a longer list before: overwritten
        ZWCF::JoinTracks(a, pool, out, scratch);
        ASSERT_EQ(out, expected) << "case " << k;
    }
    EXPECT_GT(shared, 2000);
}

}  // namespace
}  // namespace zwtest
