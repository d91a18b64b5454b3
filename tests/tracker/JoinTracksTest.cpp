// The reference form of JoinTracks (the strack pool of the first
// association) against the rule written out directly: a's members in order,
// then each member of b whose id is not yet in the result. Random lists with
// repeated ids inside a, inside b and across both; b ascending (as the lost
// pool always is, the fast path) or in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "estimation/Lcg.h"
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

}  // namespace
}  // namespace zwtest
