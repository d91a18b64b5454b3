// The pairs of boxes that share at least one pixel: the only pairs whose IoU
// cell needs computing, found without visiting every cell. ForEachOverlap
// meets them in the order of a full scan of the cells (columns ascending,
// rows ascending within a column), so that the warnings of the cells come
// out in that order whichever search runs.
//
// Up to kScanMaxRows rows, with the build's vector form (simd/Simd.h), every
// column tests all rows several at a time and walks the overlapping ones as
// a bit mask; beyond, or without vector lanes, the rows bucketed by left
// edge are swept.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "common/IntMath.h"
#include "estimation/STrack.h"
#include "simd/Simd.h"
#include "tracker/BoxExtent.h"

namespace ZWCF {

// Working storage of the search, kept by the caller across frames.
struct OverlapScratch {
    std::vector<BoxExtent> rowExtents;
    std::vector<uint32_t> usableRows;   // the rows that can overlap at all, in row order
    std::vector<int32_t> usableLefts;   // their left edges
    std::vector<uint32_t> bucketRows;   // the same rows bucket by bucket of left edges, row order within
    std::vector<uint32_t> bucketStart;  // where each bucket's rows begin in bucketRows, then the end
    std::vector<uint32_t> hits;         // one column's overlapping rows
    std::vector<uint32_t> tailHits;     // the same among the rows of a kept index
};

namespace overlap {

namespace simd = zw::simd;

// Rows this small are filled cell by cell; the searches below pay off beyond.
constexpr size_t kSweepMinRows = 4;
// Up to this many rows the vector scan runs, beyond it the sweep.
constexpr size_t kScanMaxRows = 64;
// Rows the scan takes at once, and reads past the last row (whole chunks).
constexpr size_t kScanChunk = 16;
constexpr size_t kScanPad = simd::kWideLanes ? kScanChunk : 0;

// A row word holds the masks of kRowsPerWord rows, kRowBits bits per row
// (see simd/SimdPortable.h); kRowLowBits is the lowest bit of every row.
constexpr int kRowBits = simd::kRowBits;
constexpr size_t kRowsPerWord = 64 / kRowBits;
constexpr size_t kScanWords = kScanMaxRows / kRowsPerWord;
constexpr uint64_t RowLowBits() {
    uint64_t bits = 0;
    for (size_t r = 0; r < kRowsPerWord; ++r) bits |= uint64_t{1} << (r * kRowBits);
    return bits;
}
constexpr uint64_t kRowLowBits = RowLowBits();
static_assert(kScanChunk * kRowBits <= 64 && kRowsPerWord % kScanChunk == 0, "chunks fill words");

// Puts the row word of chunk q (rows 16q .. 16q + 15) into words.
inline void PlaceChunk(uint64_t* words, size_t q, uint64_t bits) {
    const size_t first = q * kScanChunk;
    // The rows never exceed kScanMaxRows: one word holds them all when it can.
    const size_t w = kScanWords == 1 ? 0 : first / kRowsPerWord;
    words[w] |= bits << ((first % kRowsPerWord) * kRowBits);
}

// The lowest bit of each of rows w * kRowsPerWord .. that lie below rows.
inline uint64_t RowsOfWord(size_t w, size_t rows) {
    const size_t first = w * kRowsPerWord;
    const size_t count = rows - first < kRowsPerWord ? rows - first : kRowsPerWord;
    const size_t bits = count * kRowBits;
    return (bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1) & kRowLowBits;
}

// Row edges as the scan compares them, one group of rows per entry; lanes
// past the last row hold whatever the padding holds, and the words of
// usable rows leave them out.
struct ScanRows16 {
    simd::I16x8 group[kScanMaxRows / 8][4];
};
struct ScanRows32 {
    simd::I32x4 group[kScanMaxRows / 4][4];
};

// The rows among the first count of ext that miss the column with corners
// c, one by one, as row word w: for a column outside the int16 range beside
// int16 rows.
uint64_t MissesOneByOne(const BoxExtent* ext, size_t count, simd::I32x4 c, size_t w);

constexpr size_t kChunksPerWord = kRowsPerWord / kScanChunk;

// The column loop of ScanOverlaps. misses(corners, fits16) gives, for a
// column with non-negative extents, a function of w that gives row word w
// of the rows the column misses; words: the words that hold rows. The words
// are walked in order, each as soon as it is known.
template <typename BoxB, typename Visit, typename Misses>
void ScanColumns(size_t cols, const uint64_t* usable, size_t words, const BoxExtent* ext, BoxB boxB, Visit visit,
                 Misses misses) {
    for (size_t j = 0; j < cols; ++j) {
        const float* v = boxB(j).data();
        bool fits16;
        const simd::I32x4 c = simd::TruncToI32x4(v, fits16);
        // x1 > x2 or y1 > y2: overlaps nothing.
        if (simd::NegativeExtent(c)) continue;
        const auto missWord = misses(c, fits16);
        uint64_t hit[kScanWords];
        uint64_t any = 0;
        for (size_t w = 0; w < words; ++w) any |= hit[w] = ~missWord(w) & usable[w];
        if (any == 0) continue;
        BoxExtent b;
        StoreCorners(c, b);
        b.area = simd::InclusiveArea(v);
        for (size_t w = 0; w < words; ++w) {
            for (uint64_t h = hit[w]; h != 0; h &= h - 1) {
                const size_t i = w * kRowsPerWord + static_cast<size_t>(__builtin_ctzll(h)) / kRowBits;
                visit(i, j, ext[i], b);
            }
        }
    }
}

// ForEachOverlap for up to kScanMaxRows rows whose extents are in
// scratch.rowExtents (readable up to kScanPad entries past the last row);
// rowsFit16: every row fits the int16 lanes.
template <typename BoxB, typename Visit>
void ScanOverlaps(size_t rows, size_t cols, bool rowsFit16, BoxB boxB, Visit visit, OverlapScratch& scratch) {
    const BoxExtent* ext = scratch.rowExtents.data();
    const int32_t* corners = &ext->x1;
    constexpr size_t kStride = sizeof(BoxExtent) / sizeof(int32_t);
    static_assert(sizeof(BoxExtent) % sizeof(int32_t) == 0, "extents in whole int32 steps");
    static_assert(kScanMaxRows <= kScanWords * kRowsPerWord, "the words hold every row");
    const size_t words = kScanWords == 1 ? 1 : (rows + kRowsPerWord - 1) / kRowsPerWord;
    uint64_t unusable[kScanWords] = {};  // rows with a negative extent: they overlap nothing
    uint64_t usable[kScanWords] = {};
    const auto usableRows = [&] {
        for (size_t w = 0; w < words; ++w) usable[w] = ~unusable[w] & RowsOfWord(w, rows);
    };
    if (rowsFit16) {
        const size_t groups = (rows + 7) / 8;
        ScanRows16 lanes;
        for (size_t g = 0; g < groups; g += 2) {
            const simd::I16x8 n0 = simd::LoadCornerLanes16(corners + 8 * g * kStride, kStride, lanes.group[g]);
            simd::I16x8 n1 = n0;
            if (g + 1 < groups) {
                n1 = simd::LoadCornerLanes16(corners + (8 * g + 8) * kStride, kStride, lanes.group[g + 1]);
            } else if (kRowBits == 4) {
                // A lone last group is repeated past the rows, where usableRows
                // drops it: the columns then test whole pairs (NEON, below).
                for (size_t k = 0; k < 4; ++k) lanes.group[g + 1][k] = lanes.group[g][k];
            }
            PlaceChunk(unusable, g / 2, simd::RowBits16(n0, n1));
        }
        usableRows();
        ScanColumns(cols, usable, words, ext, boxB, visit, [&](simd::I32x4 c, bool fits16) {
            simd::I16x8 b[4];
            if (fits16) simd::BroadcastCorners16(c, b);
            return [&, c, fits16, b](size_t w) {
                if (!fits16) return MissesOneByOne(ext, rows, c, w);
                uint64_t bits = 0;
                for (size_t q = w * kChunksPerWord; q < (w + 1) * kChunksPerWord && 2 * q < groups; ++q) {
                    const simd::I16x8 m0 = simd::Miss16(lanes.group[2 * q], b);
                    // With NEON's nibble masks testing the repeated group costs less
                    // than the branch (clang -O2: 2.6k a steady frame); with one bit
                    // per row the branch pays.
                    const simd::I16x8 m1 =
                        kRowBits == 4 || 2 * q + 1 < groups ? simd::Miss16(lanes.group[2 * q + 1], b) : m0;
                    bits |= simd::RowBits16(m0, m1) << ((q % kChunksPerWord) * kScanChunk * kRowBits);
                }
                return bits;
            };
        });
        return;
    }
    // Whole chunks of four groups of four: the padding covers the last one.
    const size_t chunks = (rows + kScanChunk - 1) / kScanChunk;
    ScanRows32 lanes;
    for (size_t q = 0; q < chunks; ++q) {
        simd::I32x4 n[4];
        for (size_t g = 0; g < 4; ++g) {
            const size_t group = 4 * q + g;
            n[g] = simd::LoadCornerLanes32(corners + 4 * group * kStride, kStride, lanes.group[group]);
        }
        PlaceChunk(unusable, q, simd::RowBits32(n[0], n[1], n[2], n[3]));
    }
    usableRows();
    ScanColumns(cols, usable, words, ext, boxB, visit, [&](simd::I32x4 c, bool) {
        simd::I32x4 b[4];
        simd::BroadcastCorners32(c, b);
        return [&, b](size_t w) {
            uint64_t bits = 0;
            for (size_t q = w * kChunksPerWord; q < (w + 1) * kChunksPerWord && q < chunks; ++q) {
                const simd::I32x4(*g)[4] = lanes.group + 4 * q;
                bits |= simd::RowBits32(simd::Miss32(g[0], b), simd::Miss32(g[1], b), simd::Miss32(g[2], b),
                                        simd::Miss32(g[3], b))
                        << ((q % kChunksPerWord) * kScanChunk * kRowBits);
            }
            return bits;
        };
    });
}

// The rows that can overlap at all (non-negative extents), bucketed by their
// left edge: one stable counting pass, about one bucket per row. A column's
// candidates are the rows of the buckets between the widest row's width
// before the column's left edge and its right edge; the full test sorts out
// the few rows at the ends. A column's hits are then put in row order.
template <typename BoxB, typename Visit>
void SweepOverlaps(size_t rows, size_t cols, BoxB boxB, Visit visit, OverlapScratch& scratch) {
    const BoxExtent* extents = scratch.rowExtents.data();
    // The usable rows in row order, and their left edges.
    std::vector<uint32_t>& usableStore = scratch.usableRows;
    std::vector<int32_t>& leftStore = scratch.usableLefts;
    if (usableStore.size() < rows) usableStore.resize(rows);
    if (leftStore.size() < rows) leftStore.resize(rows);
    uint32_t* usable = usableStore.data();
    int32_t* lefts = leftStore.data();
    size_t count = 0;
    uint32_t maxWidth = 0;  // x2 - x1 of a usable row fits 32 bits
    int32_t minLeft = std::numeric_limits<int32_t>::max();
    int32_t maxLeft = std::numeric_limits<int32_t>::min();
    for (size_t i = 0; i < rows; ++i) {
        const BoxExtent& e = extents[i];
        if (e.x1 > e.x2 || e.y1 > e.y2) continue;  // overlaps nothing
        usable[count] = static_cast<uint32_t>(i);
        lefts[count++] = e.x1;
        maxWidth = std::max(maxWidth, static_cast<uint32_t>(e.x2) - static_cast<uint32_t>(e.x1));
        minLeft = std::min(minLeft, e.x1);
        maxLeft = std::max(maxLeft, e.x1);
    }
    if (count == 0) return;
    // Bucket b holds the left edges minLeft + [b << shift, (b + 1) << shift);
    // the span of the edges is below 2^32, and there are at most count buckets.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxLeft) - minLeft);
    int shift = 0;
    while ((span >> shift) >= count) ++shift;
    const size_t buckets = static_cast<size_t>(span >> shift) + 1;
    const auto bucketOf = [minLeft, shift](int64_t left) {
        return static_cast<size_t>(static_cast<uint64_t>(left - minLeft) >> shift);
    };
    // Counted two places up, summed, then advanced while placing the rows:
    // bucket b ends up spanning bucketed[start[b], start[b + 1]).
    std::vector<uint32_t>& startStore = scratch.bucketStart;
    if (startStore.size() < buckets + 2) startStore.resize(buckets + 2);
    uint32_t* start = startStore.data();
    std::fill(start, start + buckets + 2, 0u);
    for (size_t k = 0; k < count; ++k) ++start[bucketOf(lefts[k]) + 2];
    for (size_t b = 3; b < buckets + 2; ++b) start[b] += start[b - 1];
    std::vector<uint32_t>& bucketStore = scratch.bucketRows;
    if (bucketStore.size() < count) bucketStore.resize(count);
    uint32_t* bucketed = bucketStore.data();
    for (size_t k = 0; k < count; ++k) bucketed[start[bucketOf(lefts[k]) + 1]++] = usable[k];

    // One column's overlapping rows; never more than the usable rows.
    std::vector<uint32_t>& hitStore = scratch.hits;
    if (hitStore.size() < count) hitStore.resize(count);
    uint32_t* hits = hitStore.data();
    for (size_t j = 0; j < cols; ++j) {
        const BoxExtent b = ExtentOf(boxB(j));
        if (b.x1 > b.x2 || b.y1 > b.y2) continue;
        // Rows left of from end before the column begins.
        const int64_t from = static_cast<int64_t>(b.x1) - static_cast<int64_t>(maxWidth);
        if (b.x2 < minLeft || from > maxLeft) continue;
        const size_t first = from <= minLeft ? 0 : bucketOf(from);
        const size_t last = bucketOf(std::min(b.x2, maxLeft));
        size_t found = 0;
        for (size_t k = start[first]; k != start[last + 1]; ++k) {
            const uint32_t i = bucketed[k];
            const BoxExtent& a = extents[i];
            if (a.x1 <= b.x2 && a.x2 >= b.x1 && a.y1 <= b.y2 && a.y2 >= b.y1) hits[found++] = i;
        }
        // Row order; a handful of hits at most.
        for (size_t k = 1; k < found; ++k) {
            const uint32_t v = hits[k];
            size_t m = k;
            for (; m > 0 && hits[m - 1] > v; --m) hits[m] = hits[m - 1];
            hits[m] = v;
        }
        for (size_t k = 0; k < found; ++k) visit(hits[k], j, extents[hits[k]], b);
    }
}

}  // namespace overlap

// Calls visit(i, j, box of row i, box of column j) for every pair of boxes
// that share a pixel, columns in increasing order and, within a column, rows
// in increasing order. The pairs that share no pixel have no cell to compute
// (their IoU is 0 without a warning).
template <typename BoxA, typename BoxB, typename Visit>
void ForEachOverlap(size_t rows, size_t cols, BoxA boxA, BoxB boxB, Visit visit, OverlapScratch& scratch) {
    if (rows == 0 || cols == 0) return;
    std::vector<BoxExtent>& ext = scratch.rowExtents;
    // Never shrinks, so that the padding past the rows stays initialized.
    if (ext.size() < rows + overlap::kScanPad) ext.resize(rows + overlap::kScanPad);
    bool rowsFit16 = true;
    for (size_t i = 0; i < rows; ++i) rowsFit16 &= overlap::ExtentOf(boxA(i), ext[i]);
    if (rows < overlap::kSweepMinRows) {
        for (size_t j = 0; j < cols; ++j) {
            const BoxExtent b = overlap::ExtentOf(boxB(j));
            for (size_t i = 0; i < rows; ++i) {
                if (overlap::Overlap(ext[i], b)) visit(i, j, ext[i], b);
            }
        }
        return;
    }
    if (zw::simd::kWideLanes && rows <= overlap::kScanMaxRows) {
        overlap::ScanOverlaps(rows, cols, rowsFit16, boxB, visit, scratch);
        return;
    }
    overlap::SweepOverlaps(rows, cols, boxB, visit, scratch);
}

// ForEachOverlap for the rows boxA(0 .. headRows) followed by the rows of
// tail, an index with Query, Extent and Usable like LostBoxIndex (row headRows
// + i is tail's row i), in the same order: each column's head rows, then
// its tail rows.
template <typename Tail, typename BoxA, typename BoxB, typename Visit>
void ForEachOverlapWithTail(size_t headRows, const Tail& tail, size_t cols, BoxA boxA, BoxB boxB, Visit visit,
                            OverlapScratch& scratch) {
    std::vector<uint32_t>& hitStore = scratch.tailHits;
    if (hitStore.size() < tail.Usable()) hitStore.resize(tail.Usable());
    uint32_t* hits = hitStore.data();
    size_t done = 0;  // the columns whose tail rows are visited
    const auto tailUpTo = [&](size_t end) {
        for (; done < end; ++done) {
            BoxExtent b;
            const bool fits16 = overlap::ExtentOf(boxB(done), b);
            const size_t found = tail.Query(b, fits16, hits);
            // Under clang the query's sight of b makes every visit read it
            // again from memory, and a copy it never saw stays in registers;
            // GCC keeps b in registers as it is and spills more with a copy.
#if defined(__clang__)
            const BoxExtent column = b;
#else
            const BoxExtent& column = b;
#endif
            for (size_t k = 0; k < found; ++k) visit(headRows + hits[k], done, tail.Extent(hits[k]), column);
        }
    };
    ForEachOverlap(
        headRows, cols, boxA, boxB,
        [&](size_t i, size_t j, const BoxExtent& a, const BoxExtent& b) {
            tailUpTo(j);
            visit(i, j, a, b);
        },
        scratch);
    tailUpTo(cols);
}

}  // namespace ZWCF
