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

// x as int16, saturated (which keeps the order of the values): the plain
// form's scalar, which every form's int16 lanes saturate as.
using zw::simd_portable::Saturate16;

// The sort key of a left edge: saturated to int16 as the list holds it,
// biased to unsigned, in the high half above the slot.
inline uint64_t LeftKey(int32_t left, uint32_t slot) {
    return (static_cast<uint64_t>(static_cast<uint16_t>(Saturate16(left)) ^ 0x8000u) << 32) | slot;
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
                                                        uint32_t stamp, uint32_t* taken) {
    size_t count = 0;
    for (size_t k = from; k < n; ++k) {
        const uint32_t slot = order[k];
        slotOf[k] = slot;
        rowOf[slot] = static_cast<uint32_t>(k);
        seen[slot] = stamp;
        // Bit for bit: the extents are what these bits truncate to.
        if (__builtin_expect(state[slot] != kListed || !SameBits(box[slot], records[slot].tlbr), 0)) {
            taken[count++] = slot;
        }
    }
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
    for (size_t k = 0; k < same; ++k) seen[slotOf[k]] = stamp;
    const size_t newCount =
        TakeRows(pool.SlotOrder(), same, n, records, box, state, slotOf, slotRow_.data(), seen, stamp, taken);
    // None taken: rows same.. hold listed records of the last rows same..,
    // as many as those when none left. Then only rows moved.
    const bool left = n < rows_;
    rows_ = n;
    if (newCount == 0 && !left) return;
    // While a listed corner lies beyond int16 the list's corners are not all
    // exact: the widest box is found again once such a record may have left.
    const bool widthAnew = notFitting_ != 0;

    // The new records' extents; the listed ones by left edge (a handful:
    // insertion of left edge and slot in one word).
    BoxExtent* extent = slotExtent_.data();
    uint8_t* fits = slotFits16_.data();
    GrowTo<uint64_t>(newOrder_, newCount + 1);
    uint64_t* sorted = newOrder_.data();
    size_t newListed = 0;
    for (size_t q = 0; q < newCount; ++q) {
        const uint32_t slot = taken[q];
        // A changed record's old entry is passed over by the merge; a record
        // that overlaps nothing is taken in again on every change.
        if (state[slot] == kListed) notFitting_ -= fits[slot] == 0;
        state[slot] = kOut;
        seen[slot] = 0;  // never current
        box[slot] = records[slot].tlbr;
        fits[slot] = overlap::ExtentOf(box[slot], extent[slot]);
        const BoxExtent& e = extent[slot];
        if (e.x1 > e.x2 || e.y1 > e.y2) continue;  // overlaps nothing
        notFitting_ += fits[slot] == 0;
        maxWidth_ = std::max(maxWidth_, static_cast<uint32_t>(e.x2) - static_cast<uint32_t>(e.x1));
        sorted[newListed++] = LeftKey(e.x1, slot);
    }
    // Rows are by id, and ids follow the order the records came in: their
    // left edges often run the other way round (objects that came later,
    // further back), and then the insertion would move nearly every one.
    if (newListed > 1 && sorted[0] > sorted[newListed - 1]) std::reverse(sorted, sorted + newListed);
    std::sort(sorted, sorted + newListed);
    sorted[newListed] = ~uint64_t{0};
    Relist(newListed, widthAnew);
    for (size_t q = 0; q < newListed; ++q) state[static_cast<uint32_t>(sorted[q])] = kListed;
    for (size_t q = 0; q < newCount; ++q) {
        if (state[taken[q]] == kOut) state[taken[q]] = kUnlisted;
    }
}

void LostBoxIndex::Relist(size_t newListed, bool widthAnew) {
    // The kept entries in their order, copied as they are, merged with the
    // new ones into the next list; the ones that left are marked out as they
    // are passed. The lanes are then the corners, eight rows at a time.
    const size_t most = listed_ + newListed;
    GrowTo<uint32_t>(next_.slot, most);
    GrowTo<int16_t>(next_.corners, 4 * (most + kCornerPad));
    const uint8_t* fits = slotFits16_.data();
    const uint32_t* seen = slotSeen_.data();
    uint8_t* state = slotState_.data();
    const uint32_t stamp = refreshes_;
    const uint32_t* oldSlot = list_.slot.data();
    const int16_t* oldCorners = list_.corners.data();
    const uint64_t* sorted = newOrder_.data();
    const BoxExtent* extent = slotExtent_.data();
    uint32_t* slotOut = next_.slot.data();
    int16_t* cornersOut = next_.corners.data();
    uint32_t maxWidth = maxWidth_;
    size_t notFitting = notFitting_;
    const size_t oldListed = listed_;
    size_t o = 0;
    size_t j = 0;
    // The next new one's key (the sentinel above all).
    uint32_t nextLeft = static_cast<uint32_t>(sorted[0] >> 32);
    const auto putNew = [&] {
        const uint32_t slot = static_cast<uint32_t>(sorted[j]);
        const BoxExtent& e = extent[slot];
        slotOut[o] = slot;
        int16_t* c = cornersOut + 4 * o;
        if (__builtin_expect(fits[slot] != 0, 1)) {
            c[0] = static_cast<int16_t>(e.x1);
            c[1] = static_cast<int16_t>(e.y1);
            c[2] = static_cast<int16_t>(e.x2);
            c[3] = static_cast<int16_t>(e.y2);
        } else {
            c[0] = Saturate16(e.x1);
            c[1] = Saturate16(e.y1);
            c[2] = Saturate16(e.x2);
            c[3] = Saturate16(e.y2);
        }
        ++o;
        nextLeft = static_cast<uint32_t>(sorted[++j] >> 32);
    };
    for (size_t i = 0; i < oldListed; ++i) {
        const uint32_t slot = oldSlot[i];
        const int16_t* c = oldCorners + 4 * i;
        if (__builtin_expect(seen[slot] != stamp, 0)) {
            // Left the pool (a changed one is out already).
            if (state[slot] == kListed) {
                notFitting -= fits[slot] == 0;
                state[slot] = kOut;
            }
            widthAnew |= static_cast<uint32_t>(static_cast<int32_t>(c[2]) - c[0]) >= maxWidth;
            continue;
        }
        // The new ones strictly left of it first; the sentinel stops the walk.
        const uint32_t left = static_cast<uint16_t>(c[0]) ^ 0x8000u;
        while (nextLeft < left) putNew();
        slotOut[o] = slot;
        std::memcpy(cornersOut + 4 * o, c, 4 * sizeof(int16_t));
        ++o;
    }
    while (j < newListed) putNew();
    // Past the list, corners that no box reaches.
    for (size_t k = o; k < o + kCornerPad; ++k) {
        cornersOut[4 * k] = cornersOut[4 * k + 1] = std::numeric_limits<int16_t>::max();
        cornersOut[4 * k + 2] = cornersOut[4 * k + 3] = std::numeric_limits<int16_t>::min();
    }
    std::swap(list_, next_);
    listed_ = o;
    notFitting_ = notFitting;
    if (widthAnew) {
        // The widest one may have left.
        maxWidth = 0;
        for (size_t k = 0; k < o; ++k) {
            maxWidth = std::max(maxWidth,
                                static_cast<uint32_t>(static_cast<int32_t>(cornersOut[4 * k + 2]) - cornersOut[4 * k]));
        }
    }
    maxWidth_ = maxWidth;
    // The lanes, whole groups to kLaneGroup past the list.
    const size_t lanesEnd = (o + kLaneGroup + 7) / 8 * 8;
    for (auto& lane : lanes_) GrowTo<int16_t>(lane, lanesEnd);
    int16_t* x1 = lanes_[0].data();
    int16_t* y1 = lanes_[1].data();
    int16_t* x2 = lanes_[2].data();
    int16_t* y2 = lanes_[3].data();
    for (size_t g = 0; g < lanesEnd; g += 8) {
        simd::I16x8 lanes[4];
        simd::LoadRowLanes16(cornersOut + 4 * g, lanes);
        simd::StoreI16x8(x1 + g, lanes[0]);
        simd::StoreI16x8(y1 + g, lanes[1]);
        simd::StoreI16x8(x2 + g, lanes[2]);
        simd::StoreI16x8(y2 + g, lanes[3]);
    }
}

size_t LostBoxIndex::QueryAnyOrder(const BoxExtent& b, bool fits16, uint32_t* hits) const {
    return Collect<true>(b, fits16, hits);
}

size_t LostBoxIndex::QuerySlots(const BoxExtent& b, bool fits16, uint32_t* hits) const {
    return Collect<false>(b, fits16, hits);
}

template <bool kRows>
size_t LostBoxIndex::Collect(const BoxExtent& b, bool fits16, uint32_t* hits) const {
    if (listed_ == 0 || b.x1 > b.x2 || b.y1 > b.y2) return 0;
    // A record left of from ends before the box begins.
    const int64_t from = static_cast<int64_t>(b.x1) - static_cast<int64_t>(maxWidth_);
    // Every listed record fits (else the index does not serve): the left
    // edges are the x1 lanes.
    const int16_t* left = lanes_[0].data();
    const uint32_t* slot = list_.slot.data();
    const uint32_t* rowOf = slotRow_.data();
    // From the first group whose successor begins at from or later: the
    // records of it left of from miss the box in the lanes.
    size_t k = 0;
    while (k + kLaneGroup < listed_ && left[k + kLaneGroup] < from) k += kLaneGroup;
    size_t found = 0;
    if (fits16) {
        simd::I16x8 corners[4];
        BroadcastBox16(b, corners);
        const int16_t* x1 = left;
        const int16_t* y1 = lanes_[1].data();
        const int16_t* x2 = lanes_[2].data();
        const int16_t* y2 = lanes_[3].data();
        // Whole groups: past the list the lanes hold corners no box reaches.
        for (; k < listed_ && left[k] <= b.x2; k += kLaneGroup) {
            for (uint64_t hit = HitsOfSixteen(x1, y1, x2, y2, k, corners); hit != 0; hit &= hit - 1) {
                const uint32_t at = slot[k + static_cast<size_t>(__builtin_ctzll(hit)) / simd::kRowBits];
                hits[found++] = kRows ? rowOf[at] : at;
            }
        }
    } else {
        // A box beyond the lanes: record by record.
        for (; k < listed_ && left[k] <= b.x2; ++k) {
            const BoxExtent& a = slotExtent_[slot[k]];
            if (a.x2 >= b.x1 && a.y1 <= b.y2 && a.y2 >= b.y1) hits[found++] = kRows ? rowOf[slot[k]] : slot[k];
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
