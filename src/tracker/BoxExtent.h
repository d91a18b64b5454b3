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

}  // namespace overlap
}  // namespace ZWCF
