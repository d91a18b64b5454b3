#include "tracker/TrackSet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/IntMath.h"
#include "diagnostics/Log.h"
#include "tracker/FrameCount.h"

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

BoxExtent ExtentOf(const Box4f& box) {
    BoxExtent e;
#if defined(__SSE2__)
    // Corners inside the int32 range (NaN is not) truncate in one step; the
    // others take the saturating conversion below.
    const __m128 v = _mm_loadu_ps(box.data());
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    if (_mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(2147483648.0f))) == 0xF) {
        alignas(16) int32_t corners[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(corners), _mm_cvttps_epi32(v));
        e.x1 = corners[0];
        e.y1 = corners[1];
        e.x2 = corners[2];
        e.y2 = corners[3];
        e.area = (box[2] - box[0] + 1.0f) * (box[3] - box[1] + 1.0f);
        return e;
    }
#endif
    e.x1 = zw::TruncToInt32(box[0]);
    e.y1 = zw::TruncToInt32(box[1]);
    e.x2 = zw::TruncToInt32(box[2]);
    e.y2 = zw::TruncToInt32(box[3]);
    e.area = (box[2] - box[0] + 1.0f) * (box[3] - box[1] + 1.0f);
    return e;
}

// True when the boxes share at least one pixel (inclusive extents): exactly
// the pairs whose IoU cell goes past the early returns.
bool Overlap(const BoxExtent& a, const BoxExtent& b) {
    return static_cast<int64_t>(zw::IntMin(a.x2, b.x2)) - static_cast<int64_t>(zw::IntMax(a.x1, b.x1)) >= 0 &&
           static_cast<int64_t>(zw::IntMin(a.y2, b.y2)) - static_cast<int64_t>(zw::IntMax(a.y1, b.y1)) >= 0;
}

// IoU of one pair of tlbr boxes. The intersection uses truncated corners
// (inclusive pixels, so a shared edge counts as one pixel) while the areas use
// the fractional ones; the value can therefore exceed 1 and is clamped.
float IouCell(const BoxExtent& a, const BoxExtent& b) {
    // 64-bit so that saturated corners cannot overflow.
    const int64_t iw = static_cast<int64_t>(zw::IntMin(a.x2, b.x2)) - static_cast<int64_t>(zw::IntMax(a.x1, b.x1));
    if (iw < 0) return 0.0f;
    const int64_t ih = static_cast<int64_t>(zw::IntMin(a.y2, b.y2)) - static_cast<int64_t>(zw::IntMax(a.y1, b.y1));
    if (ih < 0) return 0.0f;

    const float inter = static_cast<float>(iw + 1) * static_cast<float>(ih + 1);
    const float ua = (b.area + a.area) - inter;
    if (static_cast<double>(ua) < 1e-9) {
        QLX::LogWarning(kTag, ZW_LOG_PREFIX "IOU: ua: %f", "Ious", kIouNoUnionLine, static_cast<double>(ua));
        return 0.0f;
    }
    const float iou = static_cast<float>(static_cast<double>(inter) / (static_cast<double>(ua) + 0.000001));
    float cell = iou;
    if (iou > 1.0f) {
        cell = 1.0f;
        QLX::LogWarning(kTag, ZW_LOG_PREFIX "iou larger 1: %f", "Ious", kIouAboveOneLine, static_cast<double>(iou));
    }
    if (std::isnan(cell)) {
        QLX::LogWarning(kTag, ZW_LOG_PREFIX "iou is nan", "Ious", kIouNanLine);
        cell = 0.0f;
    }
    return cell;
}

// Rows this small are filled cell by cell; the sweep below pays off beyond.
constexpr size_t kSweepMinRows = 4;

#if defined(__SSE2__)
// Up to this many rows, every column tests all rows that can overlap, four
// at a time; beyond, the sorted sweep below pays off.
constexpr size_t kScanMaxRows = 64;

// ForEachOverlap for the row extents in scratch.rowExtents: rows in index
// order, so no sorting. A row and a column that both have non-negative
// extents share a pixel exactly when each one's far edges reach the other's
// near edges.
template <typename BoxB, typename Visit>
void ScanOverlaps(size_t rows, size_t cols, BoxB boxB, Visit visit, IouScratch& scratch) {
    const std::vector<BoxExtent>& ext = scratch.rowExtents;
    std::vector<int32_t>& edges = scratch.rowEdges;
    std::vector<uint32_t>& index = scratch.rowIndex;
    const size_t stride = rows + 4;
    if (edges.size() < 4 * stride) edges.resize(4 * stride);
    if (index.size() < rows) index.resize(rows);
    int32_t* x1 = edges.data();
    int32_t* y1 = x1 + stride;
    int32_t* x2 = y1 + stride;
    int32_t* y2 = x2 + stride;
    size_t n = 0;
    for (size_t i = 0; i < rows; ++i) {
        const BoxExtent& e = ext[i];
        if (e.x1 > e.x2 || e.y1 > e.y2) continue;  // overlaps nothing
        x1[n] = e.x1;
        y1[n] = e.y1;
        x2[n] = e.x2;
        y2[n] = e.y2;
        index[n] = static_cast<uint32_t>(i);
        ++n;
    }
    for (size_t j = 0; j < cols; ++j) {
        const BoxExtent b = ExtentOf(boxB(j));
        if (b.x1 > b.x2 || b.y1 > b.y2) continue;
        const __m128i bx1 = _mm_set1_epi32(b.x1);
        const __m128i by1 = _mm_set1_epi32(b.y1);
        const __m128i bx2 = _mm_set1_epi32(b.x2);
        const __m128i by2 = _mm_set1_epi32(b.y2);
        // Whole groups of four, then the last, partial one with its lanes
        // past the rows masked off.
        const size_t whole = n & ~static_cast<size_t>(3);
        for (size_t k = 0; k < n; k += 4) {
            const __m128i ax1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x1 + k));
            const __m128i ay1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y1 + k));
            const __m128i ax2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x2 + k));
            const __m128i ay2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y2 + k));
            const __m128i miss = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(bx1, ax2), _mm_cmpgt_epi32(ax1, bx2)),
                                              _mm_or_si128(_mm_cmpgt_epi32(by1, ay2), _mm_cmpgt_epi32(ay1, by2)));
            int found = ~_mm_movemask_ps(_mm_castsi128_ps(miss)) & 0xF;
            if (found == 0) continue;
            if (k == whole) found &= (1 << (n - k)) - 1;
            while (found != 0) {
                const uint32_t i = index[k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found)))];
                found &= found - 1;
                visit(i, j, ext[i], b);
            }
        }
    }
}
#endif

// Calls visit(i, j, box of row i, box of column j) for every pair of boxes
// that share a pixel, columns in increasing order and, within a column, rows
// in increasing order: the order in which a full scan of the cells meets
// them, so that the warnings of the cells come out in that order. The pairs
// that share no pixel have no cell to compute (their IoU is 0 without a
// warning).
//
// Most boxes overlap nothing: the rows that can overlap at all (non-negative
// extents) are sorted by their left edge, and a column's candidates are the
// rows whose left edge lies within the widest row's width before the
// column's left edge and not past its right edge.
template <typename BoxA, typename BoxB, typename Visit>
void ForEachOverlap(size_t rows, size_t cols, BoxA boxA, BoxB boxB, Visit visit, IouScratch& scratch) {
    if (rows == 0 || cols == 0) return;
    std::vector<BoxExtent>& ext = scratch.rowExtents;
    ext.resize(rows);
    for (size_t i = 0; i < rows; ++i) ext[i] = ExtentOf(boxA(i));
    if (rows < kSweepMinRows) {
        for (size_t j = 0; j < cols; ++j) {
            const BoxExtent b = ExtentOf(boxB(j));
            for (size_t i = 0; i < rows; ++i) {
                if (Overlap(ext[i], b)) visit(i, j, ext[i], b);
            }
        }
        return;
    }
#if defined(__SSE2__)
    if (rows <= kScanMaxRows) {
        ScanOverlaps(rows, cols, boxB, visit, scratch);
        return;
    }
#endif

    // Sort keys: the left edge, order-preserving in the high half, then the row.
    std::vector<uint64_t>& order = scratch.rowOrder;
    order.clear();
    int64_t maxWidth = 0;
    for (size_t i = 0; i < rows; ++i) {
        const BoxExtent& e = ext[i];
        if (e.x1 > e.x2 || e.y1 > e.y2) continue;  // overlaps nothing
        const uint64_t left = static_cast<uint32_t>(e.x1) ^ 0x80000000u;
        order.push_back(left << 32 | static_cast<uint64_t>(i));
        maxWidth = std::max(maxWidth, static_cast<int64_t>(e.x2) - e.x1);
    }
    std::sort(order.begin(), order.end());
    std::vector<int32_t>& lefts = scratch.sortedLefts;
    lefts.resize(order.size());
    for (size_t k = 0; k < order.size(); ++k) lefts[k] = ext[static_cast<uint32_t>(order[k])].x1;

    // One column's overlapping rows; never more than the sorted rows.
    std::vector<uint32_t>& hitStore = scratch.hits;
    if (hitStore.size() < order.size()) hitStore.resize(order.size());
    uint32_t* hits = hitStore.data();
    const uint64_t* sorted = order.data();
    const int32_t* leftBegin = lefts.data();
    const int32_t* leftEnd = leftBegin + lefts.size();
    const BoxExtent* extents = ext.data();
    for (size_t j = 0; j < cols; ++j) {
        const BoxExtent b = ExtentOf(boxB(j));
        if (b.x1 > b.x2 || b.y1 > b.y2) continue;
        const int64_t from = static_cast<int64_t>(b.x1) - maxWidth;
        const int32_t* lo =
            std::lower_bound(leftBegin, leftEnd, from, [](int32_t left, int64_t v) { return left < v; });
        const int32_t* hi = std::upper_bound(lo, leftEnd, b.x2);
        size_t count = 0;
        for (const int32_t* it = lo; it != hi; ++it) {
            const uint32_t i = static_cast<uint32_t>(sorted[it - leftBegin]);
            const BoxExtent& a = extents[i];
            if (a.x2 >= b.x1 && a.y1 <= b.y2 && a.y2 >= b.y1) hits[count++] = i;
        }
        // Row order; a handful of hits at most.
        for (size_t k = 1; k < count; ++k) {
            const uint32_t v = hits[k];
            size_t m = k;
            for (; m > 0 && hits[m - 1] > v; --m) hits[m] = hits[m - 1];
            hits[m] = v;
        }
        for (size_t k = 0; k < count; ++k) visit(hits[k], j, extents[hits[k]], b);
    }
}

// out[i][j] = cell(i, j) for the pairs that share a pixel, noOverlap for all
// others; listed, when given, gets those pairs column by column. Reuses the
// storage of out, of scratch and of listed.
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
    // The pairs come column by column, rows ascending, at most one per cell:
    // each column's list starts where the one before ended. end[j] is the
    // end of column j's list once it has one, 0 until then; a column without
    // pairs then takes the end of the one before.
    listed->others = noOverlap;
    listed->begin.assign(cols + 1, 0);
    if (listed->columns.size() < rows * cols) listed->columns.resize(rows * cols);
    uint32_t* end = listed->begin.data() + 1;
    uint32_t* members = listed->columns.data();
    uint32_t count = 0;
    ForEachOverlap(
        rows, cols, boxA, boxB,
        [&out, cell, end, members, &count](size_t i, size_t j, const BoxExtent& a, const BoxExtent& b) {
            out[i][j] = cell(a, b);
            members[count++] = static_cast<uint32_t>(i);
            end[j] = count;
        },
        scratch);
    for (size_t j = 1; j < cols; ++j) end[j] = std::max(end[j], end[j - 1]);
}

float CostCell(const BoxExtent& a, const BoxExtent& b) {
    return 1.0f - IouCell(a, b);
}

}  // namespace

void JoinTracks(const TrackRefs& a, std::vector<STrack>& b, TrackRefs& out) {
    std::vector<int32_t> ids;
    JoinTracks(a, b, out, ids);
}

void JoinTracks(const TrackRefs& a, std::vector<STrack>& b, TrackRefs& out, std::vector<int32_t>& idScratch) {
    out.assign(a.begin(), a.end());
    if (b.empty()) return;
    bool ascending = true;
    for (size_t k = 1; k < b.size() && ascending; ++k) ascending = b[k - 1].trackId <= b[k].trackId;
    if (!ascending) {
        // Every id seen so far is an id of out, so out doubles as the seen set.
        for (STrack& member : b) {
            if (!ContainsId(out, member.trackId)) out.push_back(&member);
        }
        return;
    }
    // b in ascending id order (the lost pool always is): a member's id was
    // seen before exactly when a has it or the member before has it too.
    idScratch.clear();
    for (const STrack* t : a) idScratch.push_back(t->trackId);
    std::sort(idScratch.begin(), idScratch.end());
    for (size_t k = 0; k < b.size(); ++k) {
        STrack& member = b[k];
        if (k > 0 && b[k - 1].trackId == member.trackId) continue;
        if (SortedContains(idScratch, member.trackId)) continue;
        out.push_back(&member);
    }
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

void FindDuplicateTracks(const std::vector<STrack>& a, const std::vector<STrack>& b, std::vector<uint8_t>& dupA,
                         std::vector<uint8_t>& dupB, IouScratch& scratch) {
    dupA.assign(a.size(), 0);
    dupB.assign(b.size(), 0);
    // Only boxes that share a pixel can be near-identical (elsewhere the cost
    // is 1). Marks are only ever set, so the order in which the pairs are
    // met does not matter; the cells' warnings keep their column order.
    ForEachOverlap(
        a.size(), b.size(), [&a](size_t i) -> const Box4f& { return a[i].tlbr; },
        [&b](size_t j) -> const Box4f& { return b[j].tlbr; },
        [&](size_t i, size_t j, const BoxExtent& boxA, const BoxExtent& boxB) {
            if (!(CostCell(boxA, boxB) < 0.15f)) return;  // NaN forms no pair
            const int32_t ageA = FramesBetween(a[i].lastFrame, a[i].startFrame);
            const int32_t ageB = FramesBetween(b[j].lastFrame, b[j].startFrame);
            if (ageA <= ageB) {
                dupA[i] = 1;
            } else {
                dupB[j] = 1;
            }
        },
        scratch);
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

void SortedIdsOf(const std::vector<STrack>& list, std::vector<int32_t>& ids) {
    ids.clear();
    for (const STrack& t : list) ids.push_back(t.trackId);
    std::sort(ids.begin(), ids.end());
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
        [&b](size_t j) -> const Box4f& { return b[j]->tlbr; }, CostCell, 1.0f, dists, scratch, overlaps);
}

void IouDistance(const TrackRefs& a, const TrackRefs& b, CostMatrix& dists, int32_t& rows, int32_t& cols) {
    IouScratch scratch;
    IouDistance(a, b, dists, rows, cols, scratch);
}

void IouDistance(const std::vector<STrack>& a, const std::vector<STrack>& b, CostMatrix& dists, IouScratch& scratch) {
    FillMatrix(
        a.size(), b.size(), [&a](size_t i) -> const Box4f& { return a[i].tlbr; },
        [&b](size_t j) -> const Box4f& { return b[j].tlbr; }, CostCell, 1.0f, dists, scratch);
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
