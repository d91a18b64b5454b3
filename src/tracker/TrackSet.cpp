#include "tracker/TrackSet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bounded/IntMath.h"
#include "diagnostics/Log.h"
#include "tracker/FrameCount.h"

namespace ZWCF {
namespace {

const char kTag[] = "MotTracker";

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

// IoU of one pair of tlbr boxes. The intersection uses truncated corners
// (inclusive pixels, so a shared edge counts as one pixel) while the areas use
// the fractional ones; the value can therefore exceed 1 and is clamped.
float IouCell(const Box4f& a, const Box4f& b) {
    // 64-bit so that saturated corners cannot overflow.
    const int64_t iw = static_cast<int64_t>(zw::IntMin(zw::TruncToInt32(a[2]), zw::TruncToInt32(b[2]))) -
                       static_cast<int64_t>(zw::IntMax(zw::TruncToInt32(a[0]), zw::TruncToInt32(b[0])));
    if (iw < 0) return 0.0f;
    const int64_t ih = static_cast<int64_t>(zw::IntMin(zw::TruncToInt32(a[3]), zw::TruncToInt32(b[3]))) -
                       static_cast<int64_t>(zw::IntMax(zw::TruncToInt32(a[1]), zw::TruncToInt32(b[1])));
    if (ih < 0) return 0.0f;

    const float inter = static_cast<float>(iw + 1) * static_cast<float>(ih + 1);
    const float areaA = (a[2] - a[0] + 1.0f) * (a[3] - a[1] + 1.0f);
    const float areaB = (b[2] - b[0] + 1.0f) * (b[3] - b[1] + 1.0f);
    const float ua = (areaB + areaA) - inter;
    if (static_cast<double>(ua) < 1e-9) {
        QLX::LogWarning(kTag, ZW_LOG_PREFIX "IOU: ua: %f", "Ious", 815, static_cast<double>(ua));
        return 0.0f;
    }
    const float iou = static_cast<float>(static_cast<double>(inter) / (static_cast<double>(ua) + 0.000001));
    float cell = iou;
    if (iou > 1.0f) {
        cell = 1.0f;
        QLX::LogWarning(kTag, ZW_LOG_PREFIX "iou larger 1: %f", "Ious", 820, static_cast<double>(iou));
    }
    if (std::isnan(cell)) {
        QLX::LogWarning(kTag, ZW_LOG_PREFIX "iou is nan", "Ious", 823);
        cell = 0.0f;
    }
    return cell;
}

// out[i][j] = cell(i, j), visiting columns in the outer loop so that the
// warnings come out column by column. Reuses the rows' storage.
template <typename BoxA, typename BoxB, typename Cell>
void FillMatrix(size_t rows, size_t cols, BoxA boxA, BoxB boxB, Cell cell, CostMatrix& out) {
    if (rows == 0 || cols == 0) {
        out.clear();
        return;
    }
    out.resize(rows);
    for (auto& row : out) row.assign(cols, 0.0f);
    for (size_t j = 0; j < cols; ++j) {
        const Box4f& b = boxB(j);
        for (size_t i = 0; i < rows; ++i) out[i][j] = cell(boxA(i), b);
    }
}

float CostCell(const Box4f& a, const Box4f& b) { return 1.0f - IouCell(a, b); }

}  // namespace

void JoinTracks(const TrackRefs& a, std::vector<STrack>& b, TrackRefs& out) {
    out.assign(a.begin(), a.end());
    // Every id seen so far is an id of out, so out doubles as the seen set.
    for (STrack& member : b) {
        if (!ContainsId(out, member.trackId)) out.push_back(&member);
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
    std::stable_sort(order.begin(), order.end(),
                     [&a](size_t x, size_t y) { return a[x].trackId < a[y].trackId; });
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

void FindDuplicateTracks(const std::vector<STrack>& a, const std::vector<STrack>& b, CostMatrix& dists,
                         std::vector<uint8_t>& dupA, std::vector<uint8_t>& dupB) {
    dupA.assign(a.size(), 0);
    dupB.assign(b.size(), 0);
    IouDistance(a, b, dists);
    for (size_t i = 0; i < dists.size(); ++i) {
        for (size_t j = 0; j < dists[i].size(); ++j) {
            if (!(dists[i][j] < 0.15f)) continue;  // NaN forms no pair
            const int32_t ageA = FramesBetween(a[i].lastFrame, a[i].startFrame);
            const int32_t ageB = FramesBetween(b[j].lastFrame, b[j].startFrame);
            if (ageA <= ageB) {
                dupA[i] = 1;
            } else {
                dupB[j] = 1;
            }
        }
    }
}

void RemoveDuplicateTracks(const std::vector<STrack>& a, const std::vector<STrack>& b, std::vector<STrack>& resA,
                           std::vector<STrack>& resB) {
    CostMatrix dists;
    std::vector<uint8_t> dupA;
    std::vector<uint8_t> dupB;
    FindDuplicateTracks(a, b, dists, dupA, dupB);
    resA.clear();
    resB.clear();
    for (size_t i = 0; i < a.size(); ++i) {
        if (!dupA[i]) resA.push_back(a[i]);
    }
    for (size_t j = 0; j < b.size(); ++j) {
        if (!dupB[j]) resB.push_back(b[j]);
    }
}

void IouDistance(const TrackRefs& a, const TrackRefs& b, CostMatrix& dists, int32_t& rows, int32_t& cols) {
    rows = static_cast<int32_t>(a.size());
    cols = static_cast<int32_t>(b.size());
    FillMatrix(
        a.size(), b.size(), [&a](size_t i) -> const Box4f& { return a[i]->tlbr; },
        [&b](size_t j) -> const Box4f& { return b[j]->tlbr; }, CostCell, dists);
}

void IouDistance(const std::vector<STrack>& a, const std::vector<STrack>& b, CostMatrix& dists) {
    FillMatrix(
        a.size(), b.size(), [&a](size_t i) -> const Box4f& { return a[i].tlbr; },
        [&b](size_t j) -> const Box4f& { return b[j].tlbr; }, CostCell, dists);
}

CostMatrix Ious(const std::vector<Box4f>& a, const std::vector<Box4f>& b) {
    CostMatrix out;
    FillMatrix(
        a.size(), b.size(), [&a](size_t i) -> const Box4f& { return a[i]; },
        [&b](size_t j) -> const Box4f& { return b[j]; }, IouCell, out);
    return out;
}

}  // namespace ZWCF
