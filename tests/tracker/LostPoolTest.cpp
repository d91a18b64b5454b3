// The lost pool against a sorted vector of records under random drops,
// flagged erasures (as flags or as two position lists) and merges (of
// records given, or staged first and then partly taken in): the same records
// (id and tag) in the same order, records that stay keep their place in
// memory, and the slots never outnumber the largest pool with its staged
// records. The ids kept beside the order are those of the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "TrackerTestUtil.h"
#include "tracker/LostPool.h"

namespace zwtest {
namespace {

using ZWCF::LostPool;
using ZWCF::STrack;

::testing::AssertionResult SamePool(const std::vector<STrack>& expected, const LostPool& pool) {
    if (expected.size() != pool.size()) {
        return ::testing::AssertionFailure() << expected.size() << " records expected, " << pool.size() << " held";
    }
    size_t k = 0;
    for (const STrack& t : pool) {
        const STrack& e = expected[k];
        if (t.trackId != e.trackId || t.score != e.score || &pool[k] != &t || pool.Ids()[k] != e.trackId) {
            return ::testing::AssertionFailure() << "record " << k << ": id " << t.trackId << " tag " << t.score
                                                 << ", expected id " << e.trackId << " tag " << e.score;
        }
        ++k;
    }
    return ::testing::AssertionSuccess();
}

TEST(LostPool, KeepsTheOrderAndThePlacesOfItsRecords) {
    std::mt19937 rng(77);
    const auto below = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    for (int run = 0; run < 200; ++run) {
        LostPool pool;
        std::vector<STrack> expected;
        size_t largest = 0;
        int32_t nextId = 1;
        float tag = 0.0f;
        for (int step = 0; step < 60; ++step) {
            std::vector<const STrack*> places;
            for (const STrack& t : pool) places.push_back(&t);
            std::vector<int32_t> keptIds;
            const uint32_t op = below(4);
            if (op == 0) {
                // Drop some: often the oldest, as expiring tracks do.
                const uint32_t oldest = below(3);
                std::vector<uint8_t> keep;
                for (size_t k = 0; k < expected.size(); ++k) keep.push_back(k >= oldest && below(4) != 0);
                size_t k = 0;
                pool.Filter([&keep, &k](const STrack&) { return keep[k++] != 0; });
                std::vector<STrack> rest;
                for (size_t j = 0; j < expected.size(); ++j) {
                    if (keep[j]) rest.push_back(expected[j]);
                }
                expected = rest;
            } else if (op == 1) {
                std::vector<uint8_t> flags;
                for (size_t k = 0; k < expected.size(); ++k) flags.push_back(below(5) == 0);
                if (below(2) == 0) {
                    pool.EraseFlagged(flags);
                } else {
                    // The same drops as two position lists, some positions in both.
                    std::vector<uint32_t> a;
                    std::vector<uint32_t> b;
                    for (uint32_t k = 0; k < flags.size(); ++k) {
                        if (!flags[k]) continue;
                        const uint32_t where = below(3);
                        if (where != 1) a.push_back(k);
                        if (where != 0) b.push_back(k);
                    }
                    pool.EraseAt(a.data(), a.size(), b.data(), b.size());
                }
                std::vector<STrack> rest;
                for (size_t j = 0; j < expected.size(); ++j) {
                    if (!flags[j]) rest.push_back(expected[j]);
                }
                expected = rest;
            } else if (op == 3) {
                // Staged records, a drop while they wait, then some taken in:
                // the others' slots are free again.
                const size_t slotsBefore = pool.capacity();
                std::vector<STrack> from;
                const uint32_t count = below(7);
                for (uint32_t q = 0; q < count; ++q) {
                    const int32_t id = below(3) == 0 && nextId > 1 ? 1 + static_cast<int32_t>(below(nextId)) : nextId++;
                    from.push_back(Track(id, {0, 0, 10, 10}, tag += 1.0f));
                    pool.Stage(STrack(from.back()));
                }
                ASSERT_EQ(pool.StagedCount(), from.size());
                for (size_t q = 0; q < from.size(); ++q) {
                    ASSERT_EQ(pool.Staged(q).trackId, from[q].trackId);
                    ASSERT_EQ(pool.StagedId(q), from[q].trackId);
                    ASSERT_EQ(pool.Staged(q).score, from[q].score);
                }
                largest = std::max(largest, expected.size() + from.size());
                std::vector<uint8_t> keep;
                for (size_t k = 0; k < expected.size(); ++k) keep.push_back(below(4) != 0);
                size_t k = 0;
                pool.Filter([&keep, &k](const STrack&) { return keep[k++] != 0; });
                std::vector<STrack> rest;
                for (size_t j = 0; j < expected.size(); ++j) {
                    if (keep[j]) rest.push_back(expected[j]);
                }
                expected = rest;
                std::set<int32_t> present;
                for (const STrack& t : expected) present.insert(t.trackId);
                std::vector<uint32_t> picked;
                for (uint32_t q = 0; q < from.size(); ++q) {
                    if (below(4) != 0 && present.insert(from[q].trackId).second) picked.push_back(q);
                }
                std::sort(picked.begin(), picked.end(),
                          [&from](uint32_t x, uint32_t y) { return from[x].trackId < from[y].trackId; });
                for (uint32_t q : picked) expected.push_back(from[q]);
                std::sort(expected.begin(), expected.end(),
                          [](const STrack& x, const STrack& y) { return x.trackId < y.trackId; });
                pool.MergeStaged(picked);
                ASSERT_EQ(pool.StagedCount(), 0u);
                if (pool.capacity() != slotsBefore) places.clear();
            } else {
                // New ids, and ids the pool had before it dropped them.
                std::set<int32_t> present;
                for (const STrack& t : expected) present.insert(t.trackId);
                std::vector<STrack> from;
                std::vector<uint32_t> picked;
                const uint32_t count = below(6);
                std::set<int32_t> ids;
                for (uint32_t q = 0; q < count; ++q) {
                    const int32_t id = below(3) == 0 && nextId > 1 ? 1 + static_cast<int32_t>(below(nextId)) : nextId++;
                    if (present.count(id) == 0) ids.insert(id);
                }
                for (int32_t id : ids) from.push_back(Track(id, {0, 0, 10, 10}, tag += 1.0f));
                std::shuffle(from.begin(), from.end(), rng);
                for (uint32_t q = 0; q < from.size(); ++q) picked.push_back(q);
                std::sort(picked.begin(), picked.end(),
                          [&from](uint32_t x, uint32_t y) { return from[x].trackId < from[y].trackId; });
                for (uint32_t q : picked) expected.push_back(from[q]);
                std::sort(expected.begin(), expected.end(),
                          [](const STrack& x, const STrack& y) { return x.trackId < y.trackId; });
                const size_t slotsBefore = pool.capacity();
                pool.Merge(from, picked);
                // Records are stored, not moved, unless the slots grew.
                if (pool.capacity() != slotsBefore) places.clear();
            }
            ASSERT_TRUE(SamePool(expected, pool)) << "run " << run << ", step " << step << ", op " << op;
            // Every record that stayed is where it was.
            for (const STrack* before : places) {
                bool found = false;
                for (const STrack& t : pool) found |= &t == before;
                bool kept = false;
                for (const STrack& t : expected) kept |= t.trackId == before->trackId && t.score == before->score;
                ASSERT_EQ(found, kept) << "run " << run << ", step " << step << ": a record moved";
            }
            for (const STrack& t : expected) {
                ASSERT_TRUE(pool.ContainsId(t.trackId));
                ASSERT_FALSE(pool.ContainsId(t.trackId + 1) &&
                             std::none_of(expected.begin(), expected.end(),
                                          [&t](const STrack& u) { return u.trackId == t.trackId + 1; }));
            }
            largest = std::max(largest, expected.size());
            // A slot lost from the order would be replaced by a new one.
            ASSERT_LE(pool.SlotCount(), largest) << "run " << run << ", step " << step << ", op " << op;
        }
        // Doubling growth: at most twice the largest pool's records.
        EXPECT_LE(pool.capacity(), std::max<size_t>(2 * largest, 1)) << "run " << run;
        pool.Release();
        EXPECT_TRUE(pool.empty());
        EXPECT_EQ(pool.capacity(), 0u);
    }
}

}  // namespace
}  // namespace zwtest
