#include "tracker/TrackSet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "common/IntMath.h"
#include "diagnostics/Log.h"
#include "tracker/FrameCount.h"
#include "tracker/IouOverlap.h"

namespace ZWCF {
namespace {

const char kTag[] = "MotTracker";

// Line values of the IoU warnings.
constexpr int kIouNoUnionLine = 815;
constexpr int kIouAboveOneLine = 820;
constexpr int kIouNanLine = 823;

template <typename List>
bool ContainsId(const List& list, int32_t id) {
    for (const auto& member : list) {
        if (member->trackId == id) return true;
    }
    return false;
}

bool ContainsRecordId(const std::vector<STrack>& list, int32_t id) {
    for (const STrack& member : list) {
        if (member.trackId == id) return true;
    }
    return false;
}

// The cells that warn: no union, then IoU above 1 (clamped) or NaN (0).
__attribute__((noinline)) float NoUnionCell(float ua) {
    QLX::LogWarning(kTag, ZW_LOG_PREFIX "IOU: ua: %f", "Ious", kIouNoUnionLine, static_cast<double>(ua));
    return 0.0f;
}
__attribute__((noinline)) float OddIouCell(float iou) {
    if (iou > 1.0f) {
        QLX::LogWarning(kTag, ZW_LOG_PREFIX "iou larger 1: %f", "Ious", kIouAboveOneLine, static_cast<double>(iou));
        return 1.0f;
    }
    QLX::LogWarning(kTag, ZW_LOG_PREFIX "iou is nan", "Ious", kIouNanLine);
    return 0.0f;
}

// One side of the intersection of boxes that share a pixel, the only pairs
// the searches visit: the corners' difference is then between 0 and
// 2^32 - 1, so the unsigned 32-bit difference is exact and no sign needs
// testing; plus one (inclusive pixels).
inline int64_t SideOfOverlap(int32_t low1, int32_t low2, int32_t high1, int32_t high2) {
    return static_cast<int64_t>(static_cast<uint32_t>(zw::IntMin(high1, high2)) -
                                static_cast<uint32_t>(zw::IntMax(low1, low2))) +
           1;
}
inline float IntersectionOfOverlap(const BoxExtent& a, const BoxExtent& b) {
    return static_cast<float>(SideOfOverlap(a.x1, b.x1, a.x2, b.x2)) *
           static_cast<float>(SideOfOverlap(a.y1, b.y1, a.y2, b.y2));
}

// IoU of one pair of tlbr boxes that share a pixel. The intersection uses
// truncated corners (inclusive pixels, so a shared edge counts as one pixel)
// while the areas use the fractional ones; the value can therefore exceed 1
// and is clamped. Pairs that share no pixel have IoU 0 and no cell.
inline float IouCell(const BoxExtent& a, const BoxExtent& b) {
    const float inter = IntersectionOfOverlap(a, b);
    const float ua = (b.area + a.area) - inter;
    if (static_cast<double>(ua) < 1e-9) return NoUnionCell(ua);
    const float iou = static_cast<float>(static_cast<double>(inter) / (static_cast<double>(ua) + 0.000001));
    if (!(iou <= 1.0f)) return OddIouCell(iou);  // above 1 or NaN
    return iou;
}

// Matrices of up to this many cells get room for every cell up front
// (32 KiB of entries at most); larger ones grow theirs with the pairs met.
constexpr size_t kRoomForEveryCell = 4096;

// Doubles the room for listed entries (at least 64); the new room.
__attribute__((noinline)) size_t GrowEntries(ListedCells& listed) {
    const size_t room = std::max<size_t>(2 * std::min(listed.columns.size(), listed.values.size()), 64);
    listed.columns.resize(room);
    listed.values.resize(room);
    return room;
}

// The pairs that share a pixel column by column into listed, with their
// cells (listed->values) and, with kDense, into out, where every other cell
// gets noOverlap; listed->others is noOverlap. search(visit) meets the pairs
// (ForEachOverlap or ForEachOverlapWithTail). Reuses the storage of out and
// of listed.
template <bool kDense, typename Search, typename Cell>
void ListCells(size_t rows, size_t cols, Search search, Cell cell, float noOverlap, CostMatrix& out,
               ListedCells* listed) {
    // The pairs come column by column, rows ascending, at most one per cell:
    // each column's list starts where the one before ended. end[j] is the
    // end of column j's list once it has one, 0 until then; a column without
    // pairs then takes the end of the one before.
    listed->others = noOverlap;
    listed->begin.assign(cols + 1, 0);
    uint32_t* end = listed->begin.data() + 1;
    std::vector<uint32_t>& memberStore = listed->columns;
    std::vector<float>& valueStore = listed->values;
    // Not a uint32_t: the stores of entries, which may alias those, would
    // otherwise reload and store it for every cell.
    size_t count = 0;
    if (rows * cols <= kRoomForEveryCell) {
        // Room for every cell: no visit asks for more.
        if (memberStore.size() < rows * cols) memberStore.resize(rows * cols);
        if (valueStore.size() < rows * cols) valueStore.resize(rows * cols);
        uint32_t* members = memberStore.data();
        float* values = valueStore.data();
        search([&out, cell, end, members, values, &count](size_t i, size_t j, const BoxExtent& a, const BoxExtent& b) {
            const float v = cell(a, b);
            if (kDense) out[i][j] = v;
            members[count] = static_cast<uint32_t>(i);
            values[count++] = v;
            end[j] = static_cast<uint32_t>(count);
        });
    } else {
        // Few pairs of a large matrix overlap: the entries grow with the
        // pairs met. Storage is only ever added, so frames that meet no more
        // pairs than an earlier one do not allocate.
        uint32_t* members = memberStore.data();
        float* values = valueStore.data();
        size_t room = std::min(memberStore.size(), valueStore.size());
        search([&](size_t i, size_t j, const BoxExtent& a, const BoxExtent& b) {
            const float v = cell(a, b);
            if (kDense) out[i][j] = v;
            if (__builtin_expect(count == room, 0)) {
                room = GrowEntries(*listed);
                members = memberStore.data();
                values = valueStore.data();
            }
            members[count] = static_cast<uint32_t>(i);
            values[count++] = v;
            end[j] = static_cast<uint32_t>(count);
        });
    }
    for (size_t j = 1; j < cols; ++j) end[j] = std::max(end[j], end[j - 1]);
}

// out[i][j] = cell(i, j) for the pairs that share a pixel, noOverlap for all
// others; listed, when given, gets those pairs column by column (ListCells).
// Reuses the storage of out, of scratch and of listed.
template <typename BoxA, typename BoxB, typename Cell>
void FillMatrix(size_t rows, size_t cols, BoxA boxA, BoxB boxB, Cell cell, float noOverlap, CostMatrix& out,
                IouScratch& scratch, ListedCells* listed = nullptr) {
    if (listed != nullptr) listed->Clear();
    if (rows == 0 || cols == 0) {
        ResizeRows(out, 0, scratch.spareRows);
        return;
    }
    ResizeRows(out, rows, scratch.spareRows);
    std::vector<float>& blank = scratch.blankRow;
    if (blank.size() < cols || blank[0] != noOverlap) blank.assign(std::max(cols, blank.size()), noOverlap);
    for (auto& row : out) {
        row.resize(cols);
        std::memcpy(row.data(), blank.data(), cols * sizeof(float));
    }
    if (listed == nullptr) {
        ForEachOverlap(
            rows, cols, boxA, boxB,
            [&out, cell](size_t i, size_t j, const BoxExtent& a, const BoxExtent& b) { out[i][j] = cell(a, b); },
            scratch);
        return;
    }
    ListCells<true>(
        rows, cols, [&](auto visit) { ForEachOverlap(rows, cols, boxA, boxB, visit, scratch); }, cell, noOverlap, out,
        listed);
}

inline float CostCell(const BoxExtent& a, const BoxExtent& b) {
    return 1.0f - IouCell(a, b);
}

// True when the cell of a and b (boxes that share a pixel) is certainly no
// duplicate's and gives no warning, from one product: with the intersection
// at most 0.45 of the summed areas, the union is above 1.2 and the IoU at
// most 0.45 / 0.55 < 0.82, far from the 0.85 a duplicate needs, whatever the
// rounding. Summed areas that are NaN, zero or negative fail the test and
// leave the pair to CostCell; infinite ones pass (CostCell gives 0 then).
inline bool FarFromIdentical(const BoxExtent& a, const BoxExtent& b) {
    return IntersectionOfOverlap(a, b) <= 0.45f * (b.area + a.area);
}

// CostCell as a function object: FillMatrix inlines it into its visit, where
// a plain function would be called through a pointer.
constexpr auto CostOf = [](const BoxExtent& a, const BoxExtent& b) { return CostCell(a, b); };

}  // namespace

void JoinTracks(const TrackRefs& a, std::vector<STrack>& b, TrackRefs& out) {
    std::vector<int32_t> ids;
    JoinTracks(a, b, out, ids);
}

namespace {

// JoinTracks for any list of records b with size() and operator[].
template <typename List>
void JoinInto(const TrackRefs& a, List& b, TrackRefs& out, std::vector<int32_t>& idScratch) {
    out.assign(a.begin(), a.end());
    if (b.empty()) return;
    // b in ascending id order (the lost pool always is): a member's id was
    // seen before exactly when a has it or the member before has it too, so
    // one walk along b and a's sorted ids decides every member.
    idScratch.clear();
    for (const STrack* t : a) idScratch.push_back(t->trackId);
    SortIds(idScratch);
    const int32_t* seen = idScratch.data();
    const int32_t* seenEnd = seen + idScratch.size();
    int32_t before = 0;  // the id of member k - 1
    for (size_t k = 0; k < b.size(); ++k) {
        STrack& member = b[k];
        const int32_t id = member.trackId;
        if (k > 0) {
            if (id < before) {
                // Not ascending after all: every id seen so far is an id of
                // out, so out doubles as the seen set.
                out.resize(a.size());
                for (size_t j = 0; j < b.size(); ++j) {
                    if (!ContainsId(out, b[j].trackId)) out.push_back(&b[j]);
                }
                return;
            }
            if (id == before) continue;
        }
        before = id;
        while (seen != seenEnd && *seen < id) ++seen;
        if (seen != seenEnd && *seen == id) continue;
        out.push_back(&member);
    }
}

}  // namespace

void JoinTracks(const TrackRefs& a, std::vector<STrack>& b, TrackRefs& out, std::vector<int32_t>& idScratch) {
    JoinInto(a, b, out, idScratch);
}

void JoinTracks(const TrackRefs& a, LostPool& b, TrackRefs& out, std::vector<int32_t>& idScratch) {
    // The pool's ids ascend strictly (kept beside its order), so a member is
    // left out exactly when a has its id: each of a's ids is looked up among
    // them, and out, sized once, takes the members between the ones found in
    // runs, the records' ids never read.
    out.assign(a.begin(), a.end());
    const size_t n = b.size();
    if (n == 0) return;
    const size_t head = a.size();
    out.resize(head + n);
    STrack** const first = out.data();
    const int32_t* const ids = b.Ids();
    const int32_t low = ids[0];
    const int32_t high = ids[n - 1];
    std::vector<int32_t>& found = idScratch;  // positions of the pool whose id a has
    found.clear();
    for (const STrack* t : a) {
        const int32_t id = t->trackId;
        if (id < low || id > high) continue;
        const int32_t* at = std::lower_bound(ids, ids + n, id);
        if (*at == id) found.push_back(static_cast<int32_t>(at - ids));
    }
    STrack* const slots = b.SlotData();
    const uint32_t* const order = b.SlotOrder();
    STrack** w = first + head;
    if (found.empty()) {
        for (size_t k = 0; k < n; ++k) w[k] = slots + order[k];
        return;
    }
    // a's ids in any order: the positions ascending (a repeated one leaves
    // k where it was).
    SortIds(found);
    size_t k = 0;
    for (const int32_t skip : found) {
        const size_t stop = static_cast<size_t>(skip);
        for (; k < stop; ++k) *w++ = slots + order[k];
        k = stop + 1;
    }
    for (; k < n; ++k) *w++ = slots + order[k];
    out.resize(static_cast<size_t>(w - first));
}

std::vector<STrack> JoinTracks(const std::vector<STrack>& a, const std::vector<STrack>& b) {
    std::vector<STrack> out(a);
    for (const STrack& member : b) {
        if (!ContainsRecordId(out, member.trackId)) out.push_back(member);
    }
    return out;
}

std::vector<STrack> SubtractTracks(const std::vector<STrack>& a, const std::vector<STrack>& b) {
    // Indices of a by ascending id; the stable sort keeps the first of equal ids first.
    std::vector<size_t> order(a.size());
    for (size_t i = 0; i < a.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&a](size_t x, size_t y) { return a[x].trackId < a[y].trackId; });
    std::vector<STrack> out;
    out.reserve(a.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const STrack& member = a[order[k]];
        if (k > 0 && a[order[k - 1]].trackId == member.trackId) continue;
        if (ContainsRecordId(b, member.trackId)) continue;
        out.push_back(member);
    }
    return out;
}

namespace {

// Of the near-identical pair a[i], b[j], marks the younger (lastFrame -
// startFrame), a[i] on equal ages, and notes which list it marked.
template <typename List>
void MarkYounger(const std::vector<STrack>& a, const List& b, size_t i, size_t j, std::vector<uint8_t>& dupA,
                 std::vector<uint8_t>& dupB, DuplicatesMarked& marked) {
    const int32_t ageA = FramesBetween(a[i].lastFrame, a[i].startFrame);
    const int32_t ageB = FramesBetween(b[j].lastFrame, b[j].startFrame);
    if (ageA <= ageB) {
        dupA[i] = 1;
        marked.inA = true;
    } else {
        dupB[j] = 1;
        marked.inB = true;
    }
}

// FindDuplicateTracks for any list of records b with size() and operator[].
template <typename List>
DuplicatesMarked FindDuplicatesIn(const std::vector<STrack>& a, const List& b, std::vector<uint8_t>& dupA,
                                  std::vector<uint8_t>& dupB, IouScratch& scratch) {
    DuplicatesMarked marked;
    dupA.assign(a.size(), 0);
    dupB.assign(b.size(), 0);
    // Only boxes that share a pixel can be near-identical (elsewhere the cost
    // is 1). Marks are only ever set, so the order in which the pairs are
    // met does not matter; the cells' warnings keep their column order.
    ForEachOverlap(
        a.size(), b.size(), [&a](size_t i) -> const Box4f& { return a[i].tlbr; },
        [&b](size_t j) -> const Box4f& { return b[j].tlbr; },
        [&](size_t i, size_t j, const BoxExtent& boxA, const BoxExtent& boxB) {
            // Most boxes that touch are far from identical.
            if (__builtin_expect(FarFromIdentical(boxA, boxB), 1)) return;
            if (!(CostCell(boxA, boxB) < 0.15f)) return;  // NaN forms no pair
            MarkYounger(a, b, i, j, dupA, dupB, marked);
        },
        scratch);
    return marked;
}

}  // namespace

DuplicatesMarked FindDuplicateTracks(const std::vector<STrack>& a, const std::vector<STrack>& b,
                                     std::vector<uint8_t>& dupA, std::vector<uint8_t>& dupB, IouScratch& scratch) {
    return FindDuplicatesIn(a, b, dupA, dupB, scratch);
}

DuplicatesMarked FindDuplicateTracks(const std::vector<STrack>& a, const LostPool& b, std::vector<uint8_t>& dupA,
                                     std::vector<uint8_t>& dupB, IouScratch& scratch) {
    return FindDuplicatesIn(a, b, dupA, dupB, scratch);
}

DuplicatesMarked FindDuplicateTracks(const std::vector<STrack>& a, const LostPool& b, const LostBoxIndex& bIndex,
                                     std::vector<uint8_t>& dupA, std::vector<uint8_t>& dupB, IouScratch& scratch) {
    DuplicatesMarked marked;
    dupA.assign(a.size(), 0);
    dupB.assign(b.size(), 0);
    if (a.empty() || bIndex.Usable() == 0) return marked;
    // Each member of a looks up the members of b it touches. The pairs that
    // are not plainly far from identical, the only ones whose cells are
    // computed (and may warn), are put in the order of the full search,
    // b's members ascending and a's within, before their cells are taken.
    std::vector<BoxExtent>& ext = scratch.rowExtents;
    if (ext.size() < a.size() + overlap::kScanPad) ext.resize(a.size() + overlap::kScanPad);
    std::vector<uint32_t>& hitStore = scratch.tailHits;
    if (hitStore.size() < bIndex.Usable()) hitStore.resize(bIndex.Usable());
    uint32_t* hits = hitStore.data();
    std::vector<std::pair<uint32_t, uint32_t>>& near = scratch.nearPairs;
    near.clear();
    // Once: a's size divides by the record size, and the calls below keep
    // the compiler from knowing that a does not change.
    const size_t members = a.size();
    for (size_t i = 0; i < members; ++i) {
        const bool fits16 = overlap::ExtentOf(a[i].tlbr, ext[i]);
        // By slot: the extents are one read away, and only the rare near
        // pairs need their row.
        const size_t found = bIndex.QuerySlots(ext[i], fits16, hits);
        // As in ForEachOverlapWithTail, a copy for clang.
#if defined(__clang__)
        const BoxExtent box = ext[i];
#else
        const BoxExtent& box = ext[i];
#endif
        for (size_t k = 0; k < found; ++k) {
            if (__builtin_expect(FarFromIdentical(box, bIndex.SlotExtent(hits[k])), 1)) continue;
            near.emplace_back(bIndex.RowOf(hits[k]), static_cast<uint32_t>(i));
        }
    }
    if (near.size() > 1) std::sort(near.begin(), near.end());
    for (const auto& pair : near) {
        const size_t j = pair.first;
        const size_t i = pair.second;
        if (!(CostCell(ext[i], bIndex.Extent(j)) < 0.15f)) continue;  // NaN forms no pair
        MarkYounger(a, b, i, j, dupA, dupB, marked);
    }
    return marked;
}

void RemoveDuplicateTracks(const std::vector<STrack>& a, const std::vector<STrack>& b, std::vector<STrack>& resA,
                           std::vector<STrack>& resB) {
    std::vector<uint8_t> dupA;
    std::vector<uint8_t> dupB;
    IouScratch scratch;
    FindDuplicateTracks(a, b, dupA, dupB, scratch);
    resA.clear();
    resB.clear();
    for (size_t i = 0; i < a.size(); ++i) {
        if (!dupA[i]) resA.push_back(a[i]);
    }
    for (size_t j = 0; j < b.size(); ++j) {
        if (!dupB[j]) resB.push_back(b[j]);
    }
}

bool SortedContains(const std::vector<int32_t>& sorted, int32_t id) {
    return std::binary_search(sorted.begin(), sorted.end(), id);
}

void InsertSortedUnique(std::vector<int32_t>& sorted, int32_t id) {
    auto pos = std::lower_bound(sorted.begin(), sorted.end(), id);
    if (pos == sorted.end() || *pos != id) sorted.insert(pos, id);
}

void MergeSortedUnique(std::vector<int32_t>& sorted, std::vector<int32_t>& ids) {
    // The new ones, ascending, once each and only when absent, are merged in
    // from the back: one pass, where inserting them one by one would shift
    // the list's tail for each.
    SortIds(ids);
    const int32_t* present = sorted.data();
    const int32_t* presentEnd = present + sorted.size();
    size_t added = 0;
    for (const int32_t id : ids) {
        if (added > 0 && ids[added - 1] == id) continue;
        present = std::lower_bound(present, presentEnd, id);
        if (present != presentEnd && *present == id) continue;
        ids[added++] = id;
    }
    ids.resize(added);
    if (added == 0) return;
    size_t i = sorted.size();
    sorted.resize(i + added);
    for (size_t w = i + added, j = added; j > 0;) {
        --w;
        if (i > 0 && sorted[i - 1] > ids[j - 1]) {
            sorted[w] = sorted[--i];
        } else {
            sorted[w] = ids[--j];
        }
    }
}

namespace {

// Up to this many ids are sorted by insertion.
constexpr size_t kInsertionIds = 16;
// Ids spread over fewer values than these bits are sorted through a bitmap.
constexpr size_t kBitmapWords = 16;

void InsertionSort(int32_t* ids, size_t n, size_t from) {
    for (size_t k = from; k < n; ++k) {
        const int32_t id = ids[k];
        size_t j = k;
        for (; j > 0 && ids[j - 1] > id; --j) ids[j] = ids[j - 1];
        ids[j] = id;
    }
}

// Sorts ids of distinct values close together (a pool's ids span a few
// hundred) by marking each in a bitmap and reading the marks in order: a
// few instructions per id, where comparison sorts take tens on such scrambled
// lists. False, with ids untouched, when they spread too far or repeat.
bool BitmapSort(int32_t* ids, size_t n) {
    int32_t low = ids[0];
    int32_t high = ids[0];
    for (size_t i = 1; i < n; ++i) {
        low = std::min(low, ids[i]);
        high = std::max(high, ids[i]);
    }
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - static_cast<int64_t>(low));
    if (span >= kBitmapWords * 64) return false;
    const size_t words = static_cast<size_t>(span / 64) + 1;
    uint64_t marks[kBitmapWords];
    for (size_t w = 0; w < words; ++w) marks[w] = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t offset = static_cast<uint32_t>(ids[i]) - static_cast<uint32_t>(low);
        marks[offset >> 6] |= uint64_t{1} << (offset & 63u);
    }
    size_t marked = 0;
    for (size_t w = 0; w < words; ++w) marked += static_cast<size_t>(__builtin_popcountll(marks[w]));
    if (marked != n) return false;  // a repeated id
    size_t out = 0;
    for (size_t w = 0; w < words; ++w) {
        const uint32_t base = static_cast<uint32_t>(low) + static_cast<uint32_t>(w * 64);
        for (uint64_t m = marks[w]; m != 0; m &= m - 1) {
            ids[out++] = static_cast<int32_t>(base + static_cast<uint32_t>(__builtin_ctzll(m)));
        }
    }
    return true;
}

}  // namespace

void SortIds(std::vector<int32_t>& ids) {
    // Tracks join the tracked pool with fresh, growing ids unless re-found,
    // so its ids are sometimes in order already; otherwise they are mostly
    // distinct and close together. Equal ids are interchangeable, so every
    // way gives the same list.
    int32_t* const first = ids.data();
    const size_t n = ids.size();
    size_t k = 1;
    while (k < n && first[k - 1] <= first[k]) ++k;
    if (k >= n) return;
    if (n <= kInsertionIds) {
        InsertionSort(first, n, k);
    } else if (!BitmapSort(first, n)) {
        std::sort(first, first + n);
    }
}

void SortedIdsOf(const std::vector<STrack>& list, std::vector<int32_t>& ids) {
    ids.resize(list.size());
    int32_t* out = ids.data();
    for (const STrack& t : list) *out++ = t.trackId;
    SortIds(ids);
}

std::vector<STrack>::iterator LowerBoundById(std::vector<STrack>& list, int32_t id) {
    return std::lower_bound(list.begin(), list.end(), id,
                            [](const STrack& t, int32_t value) { return t.trackId < value; });
}

bool ContainsIdSorted(const std::vector<STrack>& list, int32_t id) {
    auto pos = std::lower_bound(list.begin(), list.end(), id,
                                [](const STrack& t, int32_t value) { return t.trackId < value; });
    return pos != list.end() && pos->trackId == id;
}

void EraseFlagged(std::vector<STrack>& list, const std::vector<uint8_t>& flags) {
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (flags[i]) continue;
        if (kept != i) list[kept] = std::move(list[i]);  // the tail is dropped below
        ++kept;
    }
    while (list.size() > kept) list.pop_back();
}

void IouDistance(const TrackRefs& a, const TrackRefs& b, CostMatrix& dists, int32_t& rows, int32_t& cols,
                 IouScratch& scratch, ListedCells* overlaps) {
    rows = static_cast<int32_t>(a.size());
    cols = static_cast<int32_t>(b.size());
    FillMatrix(
        a.size(), b.size(), [&a](size_t i) -> const Box4f& { return a[i]->tlbr; },
        [&b](size_t j) -> const Box4f& { return b[j]->tlbr; }, CostOf, 1.0f, dists, scratch, overlaps);
}

void IouListed(const TrackRefs& a, const TrackRefs& b, int32_t& rows, int32_t& cols, IouScratch& scratch,
               ListedCells& cells) {
    rows = static_cast<int32_t>(a.size());
    cols = static_cast<int32_t>(b.size());
    cells.Clear();
    if (a.empty() || b.empty()) return;
    CostMatrix unused;  // no row is written (and none allocated)
    const auto boxA = [&a](size_t i) -> const Box4f& { return a[i]->tlbr; };
    const auto boxB = [&b](size_t j) -> const Box4f& { return b[j]->tlbr; };
    ListCells<false>(
        a.size(), b.size(), [&](auto visit) { ForEachOverlap(a.size(), b.size(), boxA, boxB, visit, scratch); }, CostOf,
        1.0f, unused, &cells);
}

void IouListed(const TrackRefs& a, size_t headRows, const LostBoxIndex& tail, const TrackRefs& b, int32_t& rows,
               int32_t& cols, IouScratch& scratch, ListedCells& cells) {
    rows = static_cast<int32_t>(a.size());
    cols = static_cast<int32_t>(b.size());
    cells.Clear();
    if (a.empty() || b.empty()) return;
    CostMatrix unused;
    const auto boxA = [&a](size_t i) -> const Box4f& { return a[i]->tlbr; };
    const auto boxB = [&b](size_t j) -> const Box4f& { return b[j]->tlbr; };
    ListCells<false>(
        a.size(), b.size(),
        [&](auto visit) { ForEachOverlapWithTail(headRows, tail, b.size(), boxA, boxB, visit, scratch); }, CostOf, 1.0f,
        unused, &cells);
}

void IouDistance(const TrackRefs& a, const TrackRefs& b, CostMatrix& dists, int32_t& rows, int32_t& cols) {
    IouScratch scratch;
    IouDistance(a, b, dists, rows, cols, scratch);
}

void IouDistance(const std::vector<STrack>& a, const std::vector<STrack>& b, CostMatrix& dists, IouScratch& scratch) {
    FillMatrix(
        a.size(), b.size(), [&a](size_t i) -> const Box4f& { return a[i].tlbr; },
        [&b](size_t j) -> const Box4f& { return b[j].tlbr; }, CostOf, 1.0f, dists, scratch);
}

void IouDistance(const std::vector<STrack>& a, const std::vector<STrack>& b, CostMatrix& dists) {
    IouScratch scratch;
    IouDistance(a, b, dists, scratch);
}

CostMatrix Ious(const std::vector<Box4f>& a, const std::vector<Box4f>& b) {
    CostMatrix out;
    IouScratch scratch;
    FillMatrix(
        a.size(), b.size(), [&a](size_t i) -> const Box4f& { return a[i]; },
        [&b](size_t j) -> const Box4f& { return b[j]; }, IouCell, 0.0f, out, scratch);
    return out;
}

}  // namespace ZWCF
