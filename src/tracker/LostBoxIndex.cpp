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

bool LostBoxIndex::Unchanged(const LostPool& pool) const {
    const size_t n = pool.size();
    if (n != rows_) return false;
    const STrack* records = pool.SlotData();
    const uint32_t* order = pool.SlotOrder();
    const uint32_t* slotOf = rowSlot_.data();
    const Box4f* box = slotBox_.data();
    for (size_t k = 0; k < n; ++k) {
        const uint32_t slot = order[k];
        if (slot != slotOf[k] || !SameBits(box[slot], records[slot].tlbr)) return false;
    }
    return true;
}

bool LostBoxIndex::Refresh(const LostPool& pool) {
    // The common case, from the duplicate check to the next association:
    // the same records with the same boxes.
    if (Unchanged(pool)) return notFitting_ == 0;
    const size_t n = pool.size();
    const size_t slots = pool.SlotCount();
    GrowTo(slotBox_, slots);
    GrowTo(slotExtent_, slots);
    GrowTo<uint8_t>(slotState_, slots, kOut);
    GrowTo<uint8_t>(slotFits16_, slots);
    GrowTo<uint32_t>(slotRow_, slots);
    GrowTo<uint32_t>(slotSeen_, slots);
    GrowTo<uint32_t>(newSlots_, n);
    GrowTo<int32_t>(newLefts_, n + 1);
    GrowTo<uint32_t>(rowSlot_, n);
    if (++refreshes_ == 0) {  // the stamps wrapped: none may look current
        std::fill(slotSeen_.begin(), slotSeen_.end(), 0u);
        refreshes_ = 1;
    }
    const uint32_t stamp = refreshes_;
    const STrack* records = pool.SlotData();
    const uint32_t* order = pool.SlotOrder();
    Box4f* box = slotBox_.data();
    uint8_t* state = slotState_.data();
    uint32_t* rowOf = slotRow_.data();
    uint32_t* seen = slotSeen_.data();
    uint32_t* slotOf = rowSlot_.data();
    uint32_t* taken = newSlots_.data();
    for (size_t k = 0; k < n; ++k) {
        slotOf[k] = order[k];
        rowOf[order[k]] = static_cast<uint32_t>(k);
    }
    size_t newCount = 0;
    size_t keptListed = 0;
    for (size_t k = 0; k < n; ++k) {
        const uint32_t slot = order[k];
        const uint8_t s = state[slot];
        // Bit for bit: the extents are what these bits truncate to.
        if (s != kOut && SameBits(box[slot], records[slot].tlbr)) {
            seen[slot] = stamp;
            keptListed += s == kListed;
        } else {
            taken[newCount++] = slot;
        }
    }
    const bool same = newCount == 0 && keptListed == listed_ && n == rows_;
    rows_ = n;
    if (same) return notFitting_ == 0;

    // The new records' extents; the listed ones first, by left edge (a
    // handful: insertion).
    BoxExtent* extent = slotExtent_.data();
    int32_t* lefts = newLefts_.data();
    size_t newListed = 0;
    for (size_t q = 0; q < newCount; ++q) {
        const uint32_t slot = taken[q];
        box[slot] = records[slot].tlbr;
        slotFits16_[slot] = overlap::ExtentOf(box[slot], extent[slot]);
        const BoxExtent& e = extent[slot];
        if (e.x1 > e.x2 || e.y1 > e.y2) continue;  // overlaps nothing
        taken[q] = taken[newListed];               // an unlisted one (or this one) moves back
        size_t m = newListed++;
        for (; m > 0 && lefts[m - 1] > e.x1; --m) {
            taken[m] = taken[m - 1];
            lefts[m] = lefts[m - 1];
        }
        taken[m] = slot;
        lefts[m] = e.x1;
    }
    lefts[newListed] = std::numeric_limits<int32_t>::max();
    Relist(keptListed, newListed);
    for (size_t q = 0; q < newCount; ++q) state[taken[q]] = q < newListed ? kListed : kUnlisted;
    return notFitting_ == 0;
}

void LostBoxIndex::Relist(size_t keptListed, size_t newListed) {
    // The kept records in their order merged with the new ones into the
    // next list; the ones that left are marked out as they are passed.
    const size_t total = keptListed + newListed;
    GrowTo<uint32_t>(next_.row, total);
    GrowTo<uint32_t>(next_.slot, total);
    GrowTo<int32_t>(next_.left, total);
    for (auto& lane : next_.lanes) GrowTo<int16_t>(lane, total + kLaneGroup);
    uint32_t* rowOut = next_.row.data();
    uint32_t* slotOut = next_.slot.data();
    int32_t* leftOut = next_.left.data();
    int16_t* x1 = next_.lanes[0].data();
    int16_t* y1 = next_.lanes[1].data();
    int16_t* x2 = next_.lanes[2].data();
    int16_t* y2 = next_.lanes[3].data();
    const BoxExtent* extent = slotExtent_.data();
    const uint8_t* fits = slotFits16_.data();
    const uint32_t* rowOf = slotRow_.data();
    const uint32_t* seen = slotSeen_.data();
    uint8_t* state = slotState_.data();
    const uint32_t* taken = newSlots_.data();
    const int32_t* takenLeft = newLefts_.data();
    const uint32_t stamp = refreshes_;
    uint32_t maxWidth = 0;
    size_t notFitting = 0;
    size_t o = 0;
    const auto put = [&](uint32_t slot) {
        const BoxExtent& e = extent[slot];
        rowOut[o] = rowOf[slot];
        slotOut[o] = slot;
        leftOut[o] = e.x1;
        // Corners outside int16 are never read from the lanes (notFitting).
        x1[o] = static_cast<int16_t>(e.x1);
        y1[o] = static_cast<int16_t>(e.y1);
        x2[o] = static_cast<int16_t>(e.x2);
        y2[o] = static_cast<int16_t>(e.y2);
        maxWidth = std::max(maxWidth, static_cast<uint32_t>(e.x2) - static_cast<uint32_t>(e.x1));
        notFitting += fits[slot] == 0;
        ++o;
    };
    const uint32_t* oldSlot = list_.slot.data();
    const int32_t* oldLeft = list_.left.data();
    size_t j = 0;
    for (size_t i = 0; i < listed_; ++i) {
        const uint32_t slot = oldSlot[i];
        if (seen[slot] != stamp) {
            state[slot] = kOut;
            continue;
        }
        // The new ones strictly left of it first; the sentinel stops the walk.
        while (takenLeft[j] < oldLeft[i]) put(taken[j++]);
        put(slot);
    }
    while (j < newListed) put(taken[j++]);
    for (size_t k = o; k < o + kLaneGroup; ++k) {
        x1[k] = y1[k] = std::numeric_limits<int16_t>::max();
        x2[k] = y2[k] = std::numeric_limits<int16_t>::min();
    }
    std::swap(list_, next_);
    listed_ = o;
    maxWidth_ = maxWidth;
    PlaceBuckets();
    notFitting_ = notFitting;
}

void LostBoxIndex::PlaceBuckets() {
    if (listed_ == 0) return;
    const int32_t* left = list_.left.data();
    // The span of the left edges is below 2^32; at most listed_ buckets.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(left[listed_ - 1]) - left[0]);
    int shift = 0;
    while ((span >> shift) >= listed_) ++shift;
    bucketShift_ = shift;
    const size_t buckets = static_cast<size_t>(span >> shift) + 1;
    GrowTo<uint32_t>(bucketFirst_, buckets + 1);
    uint32_t* first = bucketFirst_.data();
    size_t k = 0;
    for (size_t b = 0; b < buckets; ++b) {
        const int64_t from = static_cast<int64_t>(left[0]) + static_cast<int64_t>(static_cast<uint64_t>(b) << shift);
        while (k < listed_ && left[k] < from) ++k;
        first[b] = static_cast<uint32_t>(k);
    }
    first[buckets] = static_cast<uint32_t>(listed_);
}

size_t LostBoxIndex::QueryAnyOrder(const BoxExtent& b, bool fits16, uint32_t* hits) const {
    if (listed_ == 0 || b.x1 > b.x2 || b.y1 > b.y2) return 0;
    // A record left of from ends before the box begins.
    const int64_t from = static_cast<int64_t>(b.x1) - static_cast<int64_t>(maxWidth_);
    const int32_t* left = list_.left.data();
    const uint32_t* row = list_.row.data();
    size_t k = 0;
    if (from > left[0]) {
        // The bucket of from, then the few records of it left of from.
        const uint64_t offset = static_cast<uint64_t>(from - left[0]);
        const uint64_t bucket = offset >> bucketShift_;
        const uint64_t last = static_cast<uint64_t>(static_cast<int64_t>(left[listed_ - 1]) - left[0]) >> bucketShift_;
        k = bucket > last ? listed_ : bucketFirst_[static_cast<size_t>(bucket)];
        while (k < listed_ && left[k] < from) ++k;
    }
    size_t found = 0;
    if (fits16) {
        simd::I16x8 corners[4];
        BroadcastBox16(b, corners);
        const int16_t* x1 = list_.lanes[0].data();
        const int16_t* y1 = list_.lanes[1].data();
        const int16_t* x2 = list_.lanes[2].data();
        const int16_t* y2 = list_.lanes[3].data();
        // Whole groups: past the list the lanes hold corners no box reaches.
        for (; k < listed_ && left[k] <= b.x2; k += kLaneGroup) {
            for (uint64_t hit = HitsOfSixteen(x1, y1, x2, y2, k, corners); hit != 0; hit &= hit - 1) {
                hits[found++] = row[k + static_cast<size_t>(__builtin_ctzll(hit)) / simd::kRowBits];
            }
        }
    } else {
        // A box beyond the lanes: record by record.
        const uint32_t* slot = list_.slot.data();
        for (; k < listed_ && left[k] <= b.x2; ++k) {
            const BoxExtent& a = slotExtent_[slot[k]];
            if (a.x2 >= b.x1 && a.y1 <= b.y2 && a.y2 >= b.y1) hits[found++] = row[k];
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
