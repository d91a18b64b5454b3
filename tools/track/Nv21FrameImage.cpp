/*
 * Maintains one picture in place by remembering which boxes it has outlined. Create has to succeed
 * first: it checks the size, allocates both planes as one block and points mInfo at it. Draw then
 * replaces the remembered outlines with the new ones through Outline and Fill, which write to the
 * Y plane only.
 */
#include "Nv21FrameImage.h"

#include <algorithm>
#include <cstring>

namespace zwtools {

bool Nv21FrameImage::Create(uint32_t width, uint32_t height, bool drawn, std::string* error) {
    if (width < 2 || height < 2 || width > kMaxImageSide || height > kMaxImageSide || width % 2 != 0 ||
        height % 2 != 0) {
        *error = "image size " + std::to_string(width) + " x " + std::to_string(height) +
                 " is not supported (width and height must be even, 2.." + std::to_string(kMaxImageSide) + ")";
        return false;
    }
    const size_t lumaBytes = size_t{width} * height;
    // One luma byte per pixel plus half as many chroma bytes: 1920 x 1080 gives 2073600 + 1036800
    // = 3110400. Even sides keep the halving exact.
    mByteSize = lumaBytes + lumaBytes / 2;
    mPixels.reset(static_cast<uint8_t*>(std::calloc(mByteSize, 1)));
    if (!mPixels) {
        mByteSize = 0;
        *error = "cannot allocate the " + std::to_string(width) + " x " + std::to_string(height) + " image";
        return false;
    }
    mDrawnEnabled = drawn;
    if (drawn) {
        std::memset(mPixels.get(), kBackgroundLuma, lumaBytes);
        std::memset(mPixels.get() + lumaBytes, kNeutralChroma, lumaBytes / 2);
    }
    mDrawn.clear();
    // Draw never stores more than this many boxes, so its push_back does not reallocate.
    mDrawn.reserve(MOT_MAX_OBJECT_NUM);
    mWidth = width;
    mHeight = height;
    std::memset(&mInfo, 0, sizeof mInfo);
    mInfo.data = mPixels.get();
    mInfo.width = width;
    mInfo.height = height;
    return true;
}

uint8_t Nv21FrameImage::OutlineLuma(int32_t label) {
    // Labels outside 0..6 share the nearest end: -1 gives 150 and 9 gives 246, so the result fits
    // in a byte.
    const int32_t step = std::clamp(label, 0, 6);
    return static_cast<uint8_t>(150 + 16 * step);  // 150..246, all above the background
}

void Nv21FrameImage::Draw(const MotObject* objs, size_t count) {
    if (!mPixels || !mDrawnEnabled) return;
    // All old outlines go before the first new one is drawn; erasing them one by one in the loop
    // below would cut gaps into new outlines that cross them.
    for (const Rect& r : mDrawn) Outline(r, kBackgroundLuma);
    mDrawn.clear();
    count = std::min<size_t>(count, MOT_MAX_OBJECT_NUM);
    for (size_t i = 0; i < count; ++i) {
        const Rect r{objs[i].xmin, objs[i].ymin, objs[i].xmax, objs[i].ymax};
        if (r.xmin > r.xmax || r.ymin > r.ymax) continue;
        Outline(r, OutlineLuma(objs[i].label));
        mDrawn.push_back(r);
    }
}

void Nv21FrameImage::Outline(const Rect& box, uint8_t luma) {
    // 64-bit edges: boxes may span the whole int32 range.
    const int64_t x0 = box.xmin, y0 = box.ymin, x1 = box.xmax, y1 = box.ymax;
    const int64_t t = kOutlineWidth - 1;
    // The min and max keep each strip inside a thin box. For rows 10..20 the top strip is 10..11
    // and the bottom 19..20; for the single row 10..10 both are just row 10.
    Fill(x0, y0, x1, std::min(y0 + t, y1), luma);  // top
    Fill(x0, std::max(y1 - t, y0), x1, y1, luma);  // bottom
    Fill(x0, y0, std::min(x0 + t, x1), y1, luma);  // left
    Fill(std::max(x1 - t, x0), y0, x1, y1, luma);  // right
}

void Nv21FrameImage::Fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t luma) {
    // Inclusive corners, clipped to the image.
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, int64_t{mWidth} - 1);
    y1 = std::min<int64_t>(y1, int64_t{mHeight} - 1);
    if (x0 > x1 || y0 > y1) return;
    const size_t span = static_cast<size_t>(x1 - x0 + 1);
    for (int64_t y = y0; y <= y1; ++y) {
        // Rows are stored without padding, so the width is also the distance between rows.
        std::memset(mPixels.get() + static_cast<size_t>(y) * mWidth + static_cast<size_t>(x0), luma, span);
    }
}

}  // namespace zwtools
