// The IoU cost matrix as it was computed before the sweep: every cell of
// every pair, columns outer, rows inner. Kept unchanged (apart from its
// names) as the reference that the differential tests compare the library's
// matrices and warnings with.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/IntMath.h"
#include "diagnostics/Log.h"
#include "estimation/STrack.h"
#include "tracker/TrackSet.h"

namespace zwtest {
namespace referenceiou {

inline ZWCF::BoxExtent ExtentOf(const ZWCF::Box4f& box) {
    ZWCF::BoxExtent e;
    e.x1 = zw::TruncToInt32(box[0]);
    e.y1 = zw::TruncToInt32(box[1]);
    e.x2 = zw::TruncToInt32(box[2]);
    e.y2 = zw::TruncToInt32(box[3]);
    e.area = (box[2] - box[0] + 1.0f) * (box[3] - box[1] + 1.0f);
    return e;
}

inline float IouCell(const ZWCF::BoxExtent& a, const ZWCF::BoxExtent& b) {
    const int64_t iw = static_cast<int64_t>(zw::IntMin(a.x2, b.x2)) - static_cast<int64_t>(zw::IntMax(a.x1, b.x1));
    if (iw < 0) return 0.0f;
    const int64_t ih = static_cast<int64_t>(zw::IntMin(a.y2, b.y2)) - static_cast<int64_t>(zw::IntMax(a.y1, b.y1));
    if (ih < 0) return 0.0f;

    const float inter = static_cast<float>(iw + 1) * static_cast<float>(ih + 1);
    const float ua = (b.area + a.area) - inter;
    if (static_cast<double>(ua) < 1e-9) {
        QLX::LogWarning("MotTracker", ZW_LOG_PREFIX "IOU: ua: %f", "Ious", 815, static_cast<double>(ua));
        return 0.0f;
    }
    const float iou = static_cast<float>(static_cast<double>(inter) / (static_cast<double>(ua) + 0.000001));
    float cell = iou;
    if (iou > 1.0f) {
        cell = 1.0f;
        QLX::LogWarning("MotTracker", ZW_LOG_PREFIX "iou larger 1: %f", "Ious", 820, static_cast<double>(iou));
    }
    if (std::isnan(cell)) {
        QLX::LogWarning("MotTracker", ZW_LOG_PREFIX "iou is nan", "Ious", 823);
        cell = 0.0f;
    }
    return cell;
}

// cost: cells 1 - IoU (the association form); otherwise the IoUs.
inline ZWCF::CostMatrix Matrix(const std::vector<ZWCF::Box4f>& a, const std::vector<ZWCF::Box4f>& b, bool cost) {
    ZWCF::CostMatrix out;
    if (a.empty() || b.empty()) return out;
    out.assign(a.size(), std::vector<float>(b.size()));
    std::vector<ZWCF::BoxExtent> rowExtents(a.size());
    for (size_t i = 0; i < a.size(); ++i) rowExtents[i] = ExtentOf(a[i]);
    for (size_t j = 0; j < b.size(); ++j) {
        const ZWCF::BoxExtent e = ExtentOf(b[j]);
        for (size_t i = 0; i < a.size(); ++i) {
            const float iou = IouCell(rowExtents[i], e);
            out[i][j] = cost ? 1.0f - iou : iou;
        }
    }
    return out;
}

}  // namespace referenceiou
}  // namespace zwtest
