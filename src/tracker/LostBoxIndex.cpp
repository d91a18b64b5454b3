#include "tracker/LostBoxIndex.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ZWCF {

namespace {

namespace simd = zw::simd;

// Candidates the int16 lanes test at once (two groups of eight).
constexpr size_t kLaneGroup = 16;

// Hit words of sixteen rows: simd::kRowBits bits per row, row 0 lowest.
constexpr uint64_t LowBitOfSixteenRows() {
    uint64_t bits = 0;
    for (size_t r = 0; r < kLaneGroup; ++r) bits |= uint64_t{1} << (r * simd::kRowBits);
    return bits;
}

// The corners of b broadcast for HitsOfSixteen; b must fit int16.
inline void BroadcastBox16(const BoxExtent& b, simd::I16x8 corners[4]) {
    int32_t c[4];
    std::memcpy(c, &b, sizeof c);
    simd::BroadcastCorners16(simd::LoadI32x4(c), corners);
}

// Of the sixteen rows whose corners are at x1[k ..], y1[k ..], x2[k ..] and
// y2[k ..] (rows with non-negative extents), the ones that share a pixel
// with the box whose corners are broadcast: the lowest bit of each row's
// field set.
__attribute__((always_inline)) inline uint64_t HitsOfSixteen(const int16_t* x1, const int16_t* y1, const int16_t* x2,
                                                             const int16_t* y2, size_t k,
                                                             const simd::I16x8 corners[4]) {
    const simd::I16x8 lo[4] = {simd::LoadI16x8(x1 + k), simd::LoadI16x8(y1 + k), simd::LoadI16x8(x2 + k),
                               simd::LoadI16x8(y2 + k)};
    const simd::I16x8 hi[4] = {simd::LoadI16x8(x1 + k + 8), simd::LoadI16x8(y1 + k + 8), simd::LoadI16x8(x2 + k + 8),
                               simd::LoadI16x8(y2 + k + 8)};
    return ~simd::RowBits16(simd::Miss16(lo, corners), simd::Miss16(hi, corners)) & LowBitOfSixteenRows();
}

// Grows v to n entries (the new ones value), never shrinking.
template <typename T>
void GrowTo(std::vector<T>& v, size_t n, T value = T()) {
    if (v.size() < n) v.resize(n, value);
}

bool SameBits(const Box4f& a, const Box4f& b) {
    return std::memcmp(&a, &b, sizeof(Box4f)) == 0;
}

}  // namespace

size_t LostBoxIndex::SameRows(const uint32_t* order, const STrack* records, size_t n) const {
    const uint32_t* slotOf = rowSlot_.data();
    const Box4f* box = slotBox_.data();
    size_t k = 0;
    for (; k < n; ++k) {
        const uint32_t slot = order[k];
        if (slot != slotOf[k] || !SameBits(box[slot], records[slot].tlbr)) break;
    }
    return k;
}

bool LostBoxIndex::Refresh(const LostPool& pool) {
    // The common case, from the duplicate check to the next association:
    // the same records with the same boxes in the same rows.
    const size_t n = pool.size();
    const size_t same = SameRows(pool.SlotOrder(), pool.SlotData(), std::min(n, rows_));
    if (same != n || n != rows_) Update(pool, same);
    return notFitting_ == 0;
}

// Out of line, so that the loop has the registers to itself.
__attribute__((noinline)) size_t LostBoxIndex::TakeRows(const uint32_t* order, size_t from, size_t n,
                                                        const STrack* records, const Box4f* box, const uint8_t* state,
                                                        uint32_t* slotOf, uint32_t* rowOf, uint32_t* seen,
                                                        uint32_t stamp, uint32_t* taken, size_t& listed) {
    size_t count = 0;
    size_t inList = 0;
    for (size_t k = from; k < n; ++k) {
        const uint32_t slot = order[k];
        slotOf[k] = slot;
        rowOf[slot] = static_cast<uint32_t>(k);
        seen[slot] = stamp;
        const uint8_t s = state[slot];
        inList += s == kListed;
        // Bit for bit: the extents are what these bits truncate to.
        if (__builtin_expect(s == kOut || !SameBits(box[slot], records[slot].tlbr), 0)) taken[count++] = slot;
    }
    listed += inList;
    return count;
}

void LostBoxIndex::Update(const LostPool& pool, size_t same) {
    const size_t n = pool.size();
    const size_t slots = pool.SlotCount();
    GrowTo(slotBox_, slots);
    GrowTo(slotExtent_, slots);
    GrowTo<uint8_t>(slotState_, slots, kOut);
    GrowTo<uint8_t>(slotFits16_, slots);
    GrowTo<uint32_t>(slotRow_, slots);
    GrowTo<uint32_t>(slotSeen_, slots);
    GrowTo<uint32_t>(newSlots_, n);
    GrowTo<uint64_t>(newOrder_, n + 1);
    GrowTo<uint32_t>(rowSlot_, n);
    if (++refreshes_ == 0) {  // the stamps wrapped: none may look current
        std::fill(slotSeen_.begin(), slotSeen_.end(), 0u);
        refreshes_ = 1;
    }
    const uint32_t stamp = refreshes_;
    const STrack* records = pool.SlotData();
    Box4f* box = slotBox_.data();
    uint8_t* state = slotState_.data();
    uint32_t* seen = slotSeen_.data();
    uint32_t* slotOf = rowSlot_.data();
    uint32_t* taken = newSlots_.data();
    // The rows before same hold their records, rows and boxes.
    size_t keptListed = 0;
    for (size_t k = 0; k < same; ++k) {
        const uint32_t slot = slotOf[k];
        seen[slot] = stamp;
        keptListed += state[slot] == kListed;
    }
    const size_t newCount = TakeRows(pool.SlotOrder(), same, n, records, box, state, slotOf, slotRow_.data(), seen,
                                     stamp, taken, keptListed);
    rows_ = n;
    // Every listed record kept (a kListed slot is in the list, and the
    // changed ones come next): only rows moved, or unlisted ones left.
    if (newCount == 0 && keptListed == listed_) return;

    // The new records' extents; the listed ones by left edge (a handful:
    // insertion of left edge and place in one word), then the others.
    BoxExtent* extent = slotExtent_.data();
    uint8_t* fits = slotFits16_.data();
    uint64_t* sorted = newOrder_.data();
    size_t newListed = 0;
    for (size_t q = 0; q < newCount; ++q) {
        const uint32_t slot = taken[q];
        // A changed record's old entry is passed over by the merge.
        if (state[slot] == kListed) notFitting_ -= fits[slot] == 0;
        state[slot] = kOut;
        seen[slot] = 0;  // never current
        box[slot] = records[slot].tlbr;
        fits[slot] = overlap::ExtentOf(box[slot], extent[slot]);
        const BoxExtent& e = extent[slot];
        if (e.x1 > e.x2 || e.y1 > e.y2) continue;  // overlaps nothing
        notFitting_ += fits[slot] == 0;
        // The left edge biased to unsigned, above the slot.
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(e.x1) ^ 0x80000000u) << 32) | slot;
        size_t m = newListed++;
        for (; m > 0 && sorted[m - 1] > key; --m) sorted[m] = sorted[m - 1];
        sorted[m] = key;
    }
    sorted[newListed] = ~uint64_t{0};
    Relist(newListed);
    for (size_t q = 0; q < newListed; ++q) state[static_cast<uint32_t>(sorted[q])] = kListed;
    for (size_t q = 0; q < newCount; ++q) {
        if (state[taken[q]] == kOut) state[taken[q]] = kUnlisted;
    }
}

void LostBoxIndex::Relist(size_t newListed) {
    // The kept entries in their order, copied as they are, merged with the
    // new ones into the next list; the ones that left are marked out as they
    // are passed.
    const size_t most = listed_ + newListed;
    GrowTo<uint32_t>(next_.slot, most);
    for (auto& lane : next_.lanes) GrowTo<int16_t>(lane, most + kLaneGroup);
    const uint8_t* fits = slotFits16_.data();
    const uint32_t* seen = slotSeen_.data();
    uint8_t* state = slotState_.data();
    const uint32_t stamp = refreshes_;
    const uint32_t* oldSlot = list_.slot.data();
    const int16_t* oldX1 = list_.lanes[0].data();
    const int16_t* oldY1 = list_.lanes[1].data();
    const int16_t* oldX2 = list_.lanes[2].data();
    const int16_t* oldY2 = list_.lanes[3].data();
    const uint64_t* sorted = newOrder_.data();
    const BoxExtent* extent = slotExtent_.data();
    uint32_t* slotOut = next_.slot.data();
    int16_t* x1 = next_.lanes[0].data();
    int16_t* y1 = next_.lanes[1].data();
    int16_t* x2 = next_.lanes[2].data();
    int16_t* y2 = next_.lanes[3].data();
    size_t o = 0;
    size_t j = 0;
    // The next new one's left edge, biased as in sorted (the sentinel above all).
    uint32_t nextLeft = static_cast<uint32_t>(sorted[0] >> 32);
    const auto putNew = [&] {
        const uint32_t slot = static_cast<uint32_t>(sorted[j]);
        const BoxExtent& e = extent[slot];
        slotOut[o] = slot;
        // Corners outside int16 are never read from the lanes (notFitting).
        x1[o] = static_cast<int16_t>(e.x1);
        y1[o] = static_cast<int16_t>(e.y1);
        x2[o] = static_cast<int16_t>(e.x2);
        y2[o] = static_cast<int16_t>(e.y2);
        ++o;
        nextLeft = static_cast<uint32_t>(sorted[++j] >> 32);
    };
    for (size_t i = 0; i < listed_; ++i) {
        const uint32_t slot = oldSlot[i];
        if (__builtin_expect(seen[slot] != stamp, 0)) {
            // Left the pool (a changed one is out already).
            if (state[slot] == kListed) {
                notFitting_ -= fits[slot] == 0;
                state[slot] = kOut;
            }
            continue;
        }
        const int16_t left = oldX1[i];
        // The new ones strictly left of it first; the sentinel stops the walk.
        while (nextLeft < (static_cast<uint32_t>(static_cast<int32_t>(left)) ^ 0x80000000u)) putNew();
        slotOut[o] = slot;
        x1[o] = left;
        y1[o] = oldY1[i];
        x2[o] = oldX2[i];
        y2[o] = oldY2[i];
        ++o;
    }
    while (j < newListed) putNew();
    for (size_t k = o; k < o + kLaneGroup; ++k) {
        x1[k] = y1[k] = std::numeric_limits<int16_t>::max();
        x2[k] = y2[k] = std::numeric_limits<int16_t>::min();
    }
    std::swap(list_, next_);
    listed_ = o;
    // With a corner outside int16 listed the index does not serve, and
    // the merge that takes the last such one out places what follows.
    if (notFitting_ == 0) PlaceBuckets();
}

void LostBoxIndex::PlaceBuckets() {
    if (listed_ == 0) return;
    const int16_t* x1 = list_.lanes[0].data();
    const int16_t* x2 = list_.lanes[2].data();
    // The widest box (the lanes are the corners now).
    int32_t widest = 0;
    for (size_t k = 0; k < listed_; ++k) widest = std::max(widest, static_cast<int32_t>(x2[k]) - x1[k]);
    maxWidth_ = static_cast<uint32_t>(widest);
    // The span of the left edges is below 2^16; at most listed_ buckets.
    const int32_t first = x1[0];
    const uint32_t span = static_cast<uint32_t>(static_cast<int32_t>(x1[listed_ - 1]) - first);
    int shift = 0;
    while ((span >> shift) >= listed_) ++shift;
    bucketShift_ = shift;
    const size_t buckets = static_cast<size_t>(span >> shift) + 1;
    GrowTo<uint32_t>(bucketFirst_, buckets + 1);
    uint32_t* at = bucketFirst_.data();
    size_t b = 0;  // the buckets before b begin at or before k
    for (size_t k = 0; k < listed_; ++k) {
        const size_t of = static_cast<size_t>(static_cast<uint32_t>(static_cast<int32_t>(x1[k]) - first) >> shift);
        for (; b <= of; ++b) at[b] = static_cast<uint32_t>(k);
    }
    for (; b <= buckets; ++b) at[b] = static_cast<uint32_t>(listed_);
}

size_t LostBoxIndex::QueryAnyOrder(const BoxExtent& b, bool fits16, uint32_t* hits) const {
    if (listed_ == 0 || b.x1 > b.x2 || b.y1 > b.y2) return 0;
    // A record left of from ends before the box begins.
    const int64_t from = static_cast<int64_t>(b.x1) - static_cast<int64_t>(maxWidth_);
    // Every listed record fits (else the index does not serve): the left
    // edges are the x1 lanes.
    const int16_t* left = list_.lanes[0].data();
    const uint32_t* slot = list_.slot.data();
    const uint32_t* rowOf = slotRow_.data();
    size_t k = 0;
    if (from > left[0]) {
        // The bucket of from, then the few records of it left of from.
        const uint64_t offset = static_cast<uint64_t>(from - left[0]);
        const uint64_t bucket = offset >> bucketShift_;
        const uint64_t last = static_cast<uint64_t>(static_cast<int32_t>(left[listed_ - 1]) - left[0]) >> bucketShift_;
        k = bucket > last ? listed_ : bucketFirst_[static_cast<size_t>(bucket)];
        while (k < listed_ && left[k] < from) ++k;
    }
    size_t found = 0;
    if (fits16) {
        simd::I16x8 corners[4];
        BroadcastBox16(b, corners);
        const int16_t* x1 = left;
        const int16_t* y1 = list_.lanes[1].data();
        const int16_t* x2 = list_.lanes[2].data();
        const int16_t* y2 = list_.lanes[3].data();
        // Whole groups: past the list the lanes hold corners no box reaches.
        for (; k < listed_ && left[k] <= b.x2; k += kLaneGroup) {
            for (uint64_t hit = HitsOfSixteen(x1, y1, x2, y2, k, corners); hit != 0; hit &= hit - 1) {
                hits[found++] = rowOf[slot[k + static_cast<size_t>(__builtin_ctzll(hit)) / simd::kRowBits]];
            }
        }
    } else {
        // A box beyond the lanes: record by record.
        for (; k < listed_ && left[k] <= b.x2; ++k) {
            const BoxExtent& a = slotExtent_[slot[k]];
            if (a.x2 >= b.x1 && a.y1 <= b.y2 && a.y2 >= b.y1) hits[found++] = rowOf[slot[k]];
        }
    }
    return found;
}

void LostBoxIndex::SortRows(uint32_t* rows, size_t count) {
    // A handful of hits at most, mostly in order already.
    for (size_t h = 1; h < count; ++h) {
        const uint32_t v = rows[h];
        size_t m = h;
        for (; m > 0 && rows[m - 1] > v; --m) rows[m] = rows[m - 1];
        rows[m] = v;
    }
}

void LostBoxIndex::Release() {
    *this = LostBoxIndex();
}

}  // namespace ZWCF
