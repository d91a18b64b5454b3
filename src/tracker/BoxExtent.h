// A box as the overlap searches and the IoU cells read it: corners
// truncated to int32, and the area of the fractional corners.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/IntMath.h"
#include "estimation/STrack.h"
#include "simd/Simd.h"

namespace ZWCF {

// A tlbr box as the IoU reads it: the corners truncated to int32 and the
// area with inclusive pixel extents.
struct BoxExtent {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
    float area;
};

namespace overlap {

namespace simd = zw::simd;

__attribute__((always_inline)) inline void StoreCorners(simd::I32x4 corners, BoxExtent& e) {
    static_assert(offsetof(BoxExtent, x1) == 0 && offsetof(BoxExtent, y2) == 12, "corners first");
    int32_t c[4];
    simd::StoreI32x4(c, corners);
    std::memcpy(&e, c, sizeof c);
}

// The corners truncated to int32 (saturating, NaN to 0) and the area, into
// e. With vector lanes, true when every corner lies strictly between -32768
// and 32768, which lets the scan compare eight rows at a time; without
// them (no scan) always false.
inline bool ExtentOf(const Box4f& box, BoxExtent& e) {
    if constexpr (!simd::kWideLanes) {
        // Only the scan asks whether the rows fit int16 lanes: the sweep of
        // the plain form converts corner by corner, with no range test.
        e.x1 = zw::TruncToInt32(box[0]);
        e.y1 = zw::TruncToInt32(box[1]);
        e.x2 = zw::TruncToInt32(box[2]);
        e.y2 = zw::TruncToInt32(box[3]);
        e.area = simd::InclusiveArea(box.data());
        return false;
    }
    bool fits16;
    StoreCorners(simd::TruncToI32x4(box.data(), fits16), e);
    e.area = simd::InclusiveArea(box.data());
    return fits16;
}

inline BoxExtent ExtentOf(const Box4f& box) {
    BoxExtent e;
    ExtentOf(box, e);
    return e;
}

// True when the boxes share at least one pixel (inclusive extents).
inline bool Overlap(const BoxExtent& a, const BoxExtent& b) {
    return static_cast<int64_t>(zw::IntMin(a.x2, b.x2)) - static_cast<int64_t>(zw::IntMax(a.x1, b.x1)) >= 0 &&
           static_cast<int64_t>(zw::IntMin(a.y2, b.y2)) - static_cast<int64_t>(zw::IntMax(a.y1, b.y1)) >= 0;
}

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

}  // namespace overlap
}  // namespace ZWCF
