/*
 * Keeps the picture as one packed RGB array and draws into it. Outlines are made of filled
 * rectangles, and these write through SetPixel, whose bounds test guards every drawn pixel.
 */
#include "RgbCanvas.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zwtools {

RgbCanvas::RgbCanvas(int width, int height, Rgb fill) : mWidth(std::max(width, 0)), mHeight(std::max(height, 0)) {
    mPixels.resize(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 3);
    if (mPixels.empty()) return;
    // One pixel, then doubling copies of what is filled: a few large copies
    // in place of a store per byte.
    mPixels[0] = fill.r;
    mPixels[1] = fill.g;
    mPixels[2] = fill.b;
    // The copy length never exceeds what is filled, so source and target cannot overlap. Five
    // pixels (15 bytes) fill as 3, 6, 12, then 15.
    for (size_t done = 3; done < mPixels.size();) {
        const size_t n = std::min(done, mPixels.size() - done);
        std::memcpy(&mPixels[done], &mPixels[0], n);
        done += n;
    }
}

void RgbCanvas::SetPixel(int64_t x, int64_t y, Rgb colour) {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
    uint8_t* p = &mPixels[(static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

void RgbCanvas::FillRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb colour) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // Clipping follows the swap: a rectangle wholly outside then ends with x0 > x1 or y0 > y1 and
    // draws nothing.
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, mWidth - 1);
    y1 = std::min<int64_t>(y1, mHeight - 1);
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1; ++x) SetPixel(x, y, colour);
    }
}

void RgbCanvas::StrokeRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb colour) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // Edges are passed unclipped, so one lying off the canvas stays invisible instead of appearing
    // along the border.
    FillRect(x0, y0, x1, y0, colour);
    FillRect(x0, y1, x1, y1, colour);
    FillRect(x0, y0, x0, y1, colour);
    FillRect(x1, y0, x1, y1, colour);
}

}  // namespace zwtools
