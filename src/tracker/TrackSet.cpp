#include "tracker/TrackSet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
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

#if defined(__SSE2__)
// The corners as zw::TruncToInt32 gives them, for boxes with a corner out of
// the int32 range or NaN.
__attribute__((noinline)) __m128i SaturatedCorners(const __m128 v) {
    alignas(16) float c[4];
    _mm_store_ps(c, v);
    return _mm_setr_epi32(zw::TruncToInt32(c[0]), zw::TruncToInt32(c[1]), zw::TruncToInt32(c[2]),
                          zw::TruncToInt32(c[3]));
}

// The corners x1, y1, x2, y2 of v truncated into int32 lanes. fits16: every
// corner lies strictly between -32768 and 32768, so that it truncates into
// the int16 range.
inline __m128i CornersOf(const __m128 v, bool& fits16) {
    const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    fits16 = _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(32768.0f))) == 0xF;
    // Inside the int32 range (NaN is not) the conversion truncates in one step.
    if (fits16 || _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(2147483648.0f))) == 0xF) {
        return _mm_cvttps_epi32(v);
    }
    return SaturatedCorners(v);
}

// (x2 - x1 + 1) * (y2 - y1 + 1) of v, the same float operations as the
// scalar form.
inline float AreaOf(const __m128 v) {
    const __m128 side = _mm_add_ps(_mm_sub_ps(_mm_movehl_ps(v, v), v), _mm_set1_ps(1.0f));
    return _mm_cvtss_f32(_mm_mul_ss(side, _mm_shuffle_ps(side, side, 1)));
}

inline void StoreCorners(const __m128i corners, BoxExtent& e) {
    static_assert(offsetof(BoxExtent, x1) == 0 && offsetof(BoxExtent, y2) == 12, "corners first");
    std::memcpy(&e, &corners, 4 * sizeof(int32_t));
}
#endif

// The corners truncated to int32 (saturating, NaN to 0) and the area, into
// e. True (SSE2 only) when every corner lies strictly between -32768 and
// 32768, which lets the scan compare eight rows at a time.
inline bool ExtentOf(const Box4f& box, BoxExtent& e) {
#if defined(__SSE2__)
    const __m128 v = _mm_loadu_ps(box.data());
    bool fits16;
    StoreCorners(CornersOf(v, fits16), e);
    e.area = AreaOf(v);
    return fits16;
#else
    e.x1 = zw::TruncToInt32(box[0]);
    e.y1 = zw::TruncToInt32(box[1]);
    e.x2 = zw::TruncToInt32(box[2]);
    e.y2 = zw::TruncToInt32(box[3]);
    e.area = (box[2] - box[0] + 1.0f) * (box[3] - box[1] + 1.0f);
    return false;
#endif
}

BoxExtent ExtentOf(const Box4f& box) {
    BoxExtent e;
    ExtentOf(box, e);
    return e;
}

// True when the boxes share at least one pixel (inclusive extents): exactly
// the pairs whose IoU cell goes past the early returns.
bool Overlap(const BoxExtent& a, const BoxExtent& b) {
    return static_cast<int64_t>(zw::IntMin(a.x2, b.x2)) - static_cast<int64_t>(zw::IntMax(a.x1, b.x1)) >= 0 &&
           static_cast<int64_t>(zw::IntMin(a.y2, b.y2)) - static_cast<int64_t>(zw::IntMax(a.y1, b.y1)) >= 0;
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

// IoU of one pair of tlbr boxes. The intersection uses truncated corners
// (inclusive pixels, so a shared edge counts as one pixel) while the areas use
// the fractional ones; the value can therefore exceed 1 and is clamped.
inline float IouCell(const BoxExtent& a, const BoxExtent& b) {
    // 64-bit so that saturated corners cannot overflow.
    const int64_t iw = static_cast<int64_t>(zw::IntMin(a.x2, b.x2)) - static_cast<int64_t>(zw::IntMax(a.x1, b.x1));
    if (iw < 0) return 0.0f;
    const int64_t ih = static_cast<int64_t>(zw::IntMin(a.y2, b.y2)) - static_cast<int64_t>(zw::IntMax(a.y1, b.y1));
    if (ih < 0) return 0.0f;

    const float inter = static_cast<float>(iw + 1) * static_cast<float>(ih + 1);
    const float ua = (b.area + a.area) - inter;
    if (static_cast<double>(ua) < 1e-9) return NoUnionCell(ua);
    const float iou = static_cast<float>(static_cast<double>(inter) / (static_cast<double>(ua) + 0.000001));
    if (!(iou <= 1.0f)) return OddIouCell(iou);  // above 1 or NaN
    return iou;
}

// Rows this small are filled cell by cell; the sweep below pays off beyond.
constexpr size_t kSweepMinRows = 4;

#if defined(__SSE2__)
// Up to this many rows, every column tests all rows, eight (int16) or four
// (int32) at a time, without a branch per group; beyond, the sorted sweep
// below pays off.
constexpr size_t kScanMaxRows = 64;
// Rows the scan reads past the last one: whole groups of eight.
constexpr size_t kScanPad = 8;

// Row edges as the scan compares them: for each group of rows, their x1, y1,
// x2 and y2 in one register each. Lanes past the last row hold whatever the
// padding holds; the mask of usable rows leaves them out.
struct ScanRows16 {
    __m128i group[kScanMaxRows / 8][4];  // int16 lanes
};
struct ScanRows32 {
    __m128i group[kScanMaxRows / 4][4];  // int32 lanes
};

// Packs eight rows' edges, all in the int16 range, into int16 lanes (x1, y1,
// x2, y2), and returns the rows among them with a negative extent as a
// vector mask.
inline __m128i PackRows16(const BoxExtent* e, __m128i* out) {
    const auto load = [e](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&e[k].x1)); };
    // a = x1, b = y1, c = x2, d = y2; digits are rows.
    const __m128i p0 = _mm_packs_epi32(load(0), load(1));  // a0 b0 c0 d0 a1 b1 c1 d1
    const __m128i p1 = _mm_packs_epi32(load(2), load(3));
    const __m128i p2 = _mm_packs_epi32(load(4), load(5));
    const __m128i p3 = _mm_packs_epi32(load(6), load(7));
    const __m128i q0 = _mm_unpacklo_epi16(p0, p1);  // a0 a2 b0 b2 c0 c2 d0 d2
    const __m128i q1 = _mm_unpackhi_epi16(p0, p1);  // a1 a3 b1 b3 c1 c3 d1 d3
    const __m128i q2 = _mm_unpacklo_epi16(p2, p3);
    const __m128i q3 = _mm_unpackhi_epi16(p2, p3);
    const __m128i s0 = _mm_unpacklo_epi16(q0, q1);  // a0 a1 a2 a3 b0 b1 b2 b3
    const __m128i s1 = _mm_unpackhi_epi16(q0, q1);  // c0 c1 c2 c3 d0 d1 d2 d3
    const __m128i s2 = _mm_unpacklo_epi16(q2, q3);  // a4 .. a7 b4 .. b7
    const __m128i s3 = _mm_unpackhi_epi16(q2, q3);  // c4 .. c7 d4 .. d7
    out[0] = _mm_unpacklo_epi64(s0, s2);
    out[1] = _mm_unpackhi_epi64(s0, s2);
    out[2] = _mm_unpacklo_epi64(s1, s3);
    out[3] = _mm_unpackhi_epi64(s1, s3);
    return _mm_or_si128(_mm_cmpgt_epi16(out[0], out[2]), _mm_cmpgt_epi16(out[1], out[3]));
}

// The same for four rows in int32 lanes.
inline __m128i PackRows32(const BoxExtent* e, __m128i* out) {
    const auto load = [e](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&e[k].x1)); };
    const __m128i t0 = _mm_unpacklo_epi32(load(0), load(1));  // a0 a1 b0 b1
    const __m128i t1 = _mm_unpacklo_epi32(load(2), load(3));  // a2 a3 b2 b3
    const __m128i t2 = _mm_unpackhi_epi32(load(0), load(1));  // c0 c1 d0 d1
    const __m128i t3 = _mm_unpackhi_epi32(load(2), load(3));  // c2 c3 d2 d3
    out[0] = _mm_unpacklo_epi64(t0, t1);
    out[1] = _mm_unpackhi_epi64(t0, t1);
    out[2] = _mm_unpacklo_epi64(t2, t3);
    out[3] = _mm_unpackhi_epi64(t2, t3);
    return _mm_or_si128(_mm_cmpgt_epi32(out[0], out[2]), _mm_cmpgt_epi32(out[1], out[3]));
}

// Lanes where a row with non-negative extents misses the column b (edges
// broadcast): a row and a column that both have non-negative extents share
// a pixel exactly when each one's far edges reach the other's near edges.
inline __m128i Miss16(const __m128i* r, __m128i bx1, __m128i by1, __m128i bx2, __m128i by2) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(bx1, r[2]), _mm_cmpgt_epi16(r[0], bx2)),
                        _mm_or_si128(_mm_cmpgt_epi16(by1, r[3]), _mm_cmpgt_epi16(r[1], by2)));
}
inline __m128i Miss32(const __m128i* r, __m128i bx1, __m128i by1, __m128i bx2, __m128i by2) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(bx1, r[2]), _mm_cmpgt_epi32(r[0], bx2)),
                        _mm_or_si128(_mm_cmpgt_epi32(by1, r[3]), _mm_cmpgt_epi32(r[1], by2)));
}

// Bit i set for each of the first count rows.
inline uint64_t LowRows(size_t count) {
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// The rows among the first count of ext that miss the column with corners c,
// one by one: for a column outside the int16 range beside int16 rows.
__attribute__((noinline)) uint64_t MissesOneByOne(const BoxExtent* ext, size_t count, const __m128i c) {
    BoxExtent b;
    StoreCorners(c, b);
    uint64_t miss = 0;
    for (size_t i = 0; i < count; ++i) miss |= static_cast<uint64_t>(!Overlap(ext[i], b)) << i;
    return miss;
}

// The column loop of ScanOverlaps: misses(corners, fits16) gives the rows that
// a column with non-negative extents misses.
template <typename BoxB, typename Visit, typename Misses>
void ScanColumns(size_t cols, uint64_t usable, const BoxExtent* ext, BoxB boxB, Visit visit, Misses misses) {
    for (size_t j = 0; j < cols; ++j) {
        const __m128 v = _mm_loadu_ps(boxB(j).data());
        bool fits16;
        const __m128i c = CornersOf(v, fits16);
        // x1 > x2 or y1 > y2: overlaps nothing.
        if ((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(c, _mm_shuffle_epi32(c, 0x0E)))) & 3) != 0) continue;
        uint64_t hit = ~misses(c, fits16) & usable;
        if (hit == 0) continue;
        BoxExtent b;
        StoreCorners(c, b);
        b.area = AreaOf(v);
        for (; hit != 0; hit &= hit - 1) {
            const size_t i = static_cast<size_t>(__builtin_ctzll(hit));
            visit(i, j, ext[i], b);
        }
    }
}

// ForEachOverlap for up to kScanMaxRows rows whose extents are in
// scratch.rowExtents (readable up to kScanPad entries past the last row);
// rowsFit16: every row fits the int16 lanes. A column's overlapping rows
// come out as one bit mask, walked in increasing row order.
template <typename BoxB, typename Visit>
void ScanOverlaps(size_t rows, size_t cols, bool rowsFit16, BoxB boxB, Visit visit, IouScratch& scratch) {
    const BoxExtent* ext = scratch.rowExtents.data();
    uint64_t unusable = 0;  // rows with a negative extent: they overlap nothing
    if (rowsFit16) {
        const size_t groups = (rows + 7) / 8;
        const size_t pairs = groups / 2;  // whole pairs of groups of eight, then maybe one group
        ScanRows16 lanes;
        for (size_t g = 0; g < groups; g += 2) {
            const __m128i n0 = PackRows16(ext + 8 * g, lanes.group[g]);
            const __m128i n1 = g + 1 < groups ? PackRows16(ext + 8 * g + 8, lanes.group[g + 1]) : n0;
            unusable |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(n0, n1))))
                        << (8 * g);
        }
        // Bits past the rows (a lone last group repeats its rows there) are dropped.
        ScanColumns(cols, ~unusable & LowRows(rows), ext, boxB, visit, [&](const __m128i c, bool fits16) {
            if (!fits16) return MissesOneByOne(ext, rows, c);
            const __m128i p = _mm_packs_epi32(c, c);
            const __m128i d = _mm_unpacklo_epi16(p, p);  // x1 x1 y1 y1 x2 x2 y2 y2
            const __m128i bx1 = _mm_shuffle_epi32(d, 0x00);
            const __m128i by1 = _mm_shuffle_epi32(d, 0x55);
            const __m128i bx2 = _mm_shuffle_epi32(d, 0xAA);
            const __m128i by2 = _mm_shuffle_epi32(d, 0xFF);
            uint64_t miss = 0;
            for (size_t q = 0; q < pairs; ++q) {
                const __m128i m0 = Miss16(lanes.group[2 * q], bx1, by1, bx2, by2);
                const __m128i m1 = Miss16(lanes.group[2 * q + 1], bx1, by1, bx2, by2);
                miss |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(m0, m1))))
                        << (16 * q);
            }
            if ((groups & 1) != 0) {
                const __m128i m = Miss16(lanes.group[groups - 1], bx1, by1, bx2, by2);
                miss |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(m, m))))
                        << (16 * pairs);
            }
            return miss;
        });
        return;
    }
    const size_t pairs = (rows + 7) / 8;  // pairs of groups of four
    ScanRows32 lanes;
    for (size_t p = 0; p < pairs; ++p) {
        const __m128i n0 = PackRows32(ext + 8 * p, lanes.group[2 * p]);
        const __m128i n1 = PackRows32(ext + 8 * p + 4, lanes.group[2 * p + 1]);
        unusable |= static_cast<uint64_t>(static_cast<uint32_t>(
                        _mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(n0, n1), _mm_setzero_si128()))))
                    << (8 * p);
    }
    ScanColumns(cols, ~unusable & LowRows(rows), ext, boxB, visit, [&](const __m128i c, bool) {
        const __m128i bx1 = _mm_shuffle_epi32(c, 0x00);
        const __m128i by1 = _mm_shuffle_epi32(c, 0x55);
        const __m128i bx2 = _mm_shuffle_epi32(c, 0xAA);
        const __m128i by2 = _mm_shuffle_epi32(c, 0xFF);
        uint64_t miss = 0;
        for (size_t q = 0; q < pairs; ++q) {
            const __m128i m0 = Miss32(lanes.group[2 * q], bx1, by1, bx2, by2);
            const __m128i m1 = Miss32(lanes.group[2 * q + 1], bx1, by1, bx2, by2);
            miss |= static_cast<uint64_t>(static_cast<uint32_t>(
                        _mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(m0, m1), _mm_setzero_si128()))))
                    << (8 * q);
        }
        return miss;
    });
}
#endif

// Rows from this many on are sorted by counting when their left edges allow.
constexpr size_t kCountingSortMinKeys = 32;

// Sorts keys (left edge, biased to unsigned, in the high half; the row in the
// low half) ascending; minLeft and maxLeft bound their left edges. The rows
// make the keys unique, so any sort gives this one order. When the edges
// span fewer than 2^16 values, stable counting passes over the low and then
// the high bits of edge - minLeft (at most eight each) do it, the keys being
// in row order to begin with, as they are built.
void SortKeys(std::vector<uint64_t>& keys, int32_t minLeft, int32_t maxLeft, std::vector<uint64_t>& spare) {
    const int64_t span = static_cast<int64_t>(maxLeft) - minLeft;
    if (keys.size() < kCountingSortMinKeys || span >= 65536) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    int bits = 1;
    while ((span >> bits) != 0) ++bits;
    const int lowBits = (bits + 1) / 2;  // the high part gets the rest, possibly none
    const uint32_t lowMask = (1u << lowBits) - 1;
    const size_t lowBuckets = size_t{1} << lowBits;
    const size_t highBuckets = (static_cast<size_t>(span) >> lowBits) + 1;
    const uint32_t base = static_cast<uint32_t>(minLeft) ^ 0x80000000u;
    const size_t n = keys.size();
    if (spare.size() < n) spare.resize(n);
    uint32_t low[257];
    uint32_t high[257];
    std::fill(low, low + lowBuckets + 1, 0u);
    std::fill(high, high + highBuckets + 1, 0u);
    uint64_t* a = keys.data();
    uint64_t* b = spare.data();
    for (size_t k = 0; k < n; ++k) {
        const uint32_t d = static_cast<uint32_t>(a[k] >> 32) - base;
        ++low[(d & lowMask) + 1];
        ++high[(d >> lowBits) + 1];
    }
    for (size_t d = 1; d < lowBuckets; ++d) low[d] += low[d - 1];
    for (size_t d = 1; d < highBuckets; ++d) high[d] += high[d - 1];
    for (size_t k = 0; k < n; ++k) b[low[(static_cast<uint32_t>(a[k] >> 32) - base) & lowMask]++] = a[k];
    if (highBuckets == 1) {
        std::memcpy(a, b, n * sizeof(uint64_t));
        return;
    }
    for (size_t k = 0; k < n; ++k) a[high[(static_cast<uint32_t>(b[k] >> 32) - base) >> lowBits]++] = b[k];
}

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
#if defined(__SSE2__)
    const size_t pad = kScanPad;
#else
    const size_t pad = 0;
#endif
    // Never shrinks, so that the padding past the rows stays initialized.
    if (ext.size() < rows + pad) ext.resize(rows + pad);
    bool rowsFit16 = true;
    for (size_t i = 0; i < rows; ++i) rowsFit16 &= ExtentOf(boxA(i), ext[i]);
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
        ScanOverlaps(rows, cols, rowsFit16, boxB, visit, scratch);
        return;
    }
#else
    static_cast<void>(rowsFit16);
#endif

    // Sort keys: the left edge, order-preserving in the high half, then the row.
    std::vector<uint64_t>& order = scratch.rowOrder;
    if (order.size() < rows) order.resize(rows);
    size_t sortedRows = 0;
    int64_t maxWidth = 0;
    int32_t minLeft = std::numeric_limits<int32_t>::max();
    int32_t maxLeft = std::numeric_limits<int32_t>::min();
    for (size_t i = 0; i < rows; ++i) {
        const BoxExtent& e = ext[i];
        if (e.x1 > e.x2 || e.y1 > e.y2) continue;  // overlaps nothing
        const uint64_t left = static_cast<uint32_t>(e.x1) ^ 0x80000000u;
        order[sortedRows++] = left << 32 | static_cast<uint64_t>(i);
        maxWidth = std::max(maxWidth, static_cast<int64_t>(e.x2) - e.x1);
        minLeft = std::min(minLeft, e.x1);
        maxLeft = std::max(maxLeft, e.x1);
    }
    order.resize(sortedRows);
    SortKeys(order, minLeft, maxLeft, scratch.rowOrderSpare);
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

inline float CostCell(const BoxExtent& a, const BoxExtent& b) {
    return 1.0f - IouCell(a, b);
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
    std::sort(idScratch.begin(), idScratch.end());
    const int32_t* seen = idScratch.data();
    const int32_t* seenEnd = seen + idScratch.size();
    for (size_t k = 0; k < b.size(); ++k) {
        STrack& member = b[k];
        const int32_t id = member.trackId;
        if (k > 0) {
            const int32_t before = b[k - 1].trackId;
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
    JoinInto(a, b, out, idScratch);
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

// FindDuplicateTracks for any list of records b with size() and operator[].
template <typename List>
void FindDuplicatesIn(const std::vector<STrack>& a, const List& b, std::vector<uint8_t>& dupA,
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

}  // namespace

void FindDuplicateTracks(const std::vector<STrack>& a, const std::vector<STrack>& b, std::vector<uint8_t>& dupA,
                         std::vector<uint8_t>& dupB, IouScratch& scratch) {
    FindDuplicatesIn(a, b, dupA, dupB, scratch);
}

void FindDuplicateTracks(const std::vector<STrack>& a, const LostPool& b, std::vector<uint8_t>& dupA,
                         std::vector<uint8_t>& dupB, IouScratch& scratch) {
    FindDuplicatesIn(a, b, dupA, dupB, scratch);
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
        [&b](size_t j) -> const Box4f& { return b[j]->tlbr; }, CostOf, 1.0f, dists, scratch, overlaps);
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
