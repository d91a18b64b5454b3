// The picture handed to the tracker with every replayed frame: a W x H
// semi-planar YUV 4:2:0 image in NV21 layout (Y plane, then interleaved V/U
// at half resolution), grey with each detection's box outlined in the Y
// plane, brighter for higher classes. Only the tracker's debug frame dump
// reads it, so the replay draws only while the dump is switched on; otherwise
// the picture stays unpainted zero bytes that are never touched. Redrawing
// costs only the outlines: the previous frame's outlines are painted over
// with the background before the new ones are drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ZwMotV2.h"

namespace zwtools {

constexpr uint32_t kMaxImageSide = 16384;

class Nv21FrameImage {
public:
    static constexpr uint8_t kBackgroundLuma = 96;
    static constexpr uint8_t kNeutralChroma = 128;
    static constexpr int kOutlineWidth = 2;

    // width and height must be even and 2..kMaxImageSide; false otherwise.
    // drawn false: a zero-filled buffer of the right size, never painted, and
    // Draw does nothing.
    bool Create(uint32_t width, uint32_t height, std::string* error) { return Create(width, height, true, error); }
    bool Create(uint32_t width, uint32_t height, bool drawn, std::string* error);

    // Redraws the picture for the first count records of objs. Any box is
    // accepted: parts outside the image are clipped, inverted boxes skipped.
    void Draw(const MotObject* objs, size_t count);

    // Luma of a box outline for a class.
    static uint8_t OutlineLuma(int32_t label);

    MotImageInfo* Info() { return &mInfo; }
    const uint8_t* Pixels() const { return mPixels.get(); }
    size_t ByteSize() const { return mByteSize; }
    bool Drawn() const { return mDrawnEnabled; }

private:
    struct Rect {
        int32_t xmin, ymin, xmax, ymax;
    };
    void Outline(const Rect& box, uint8_t luma);
    void Fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t luma);

    struct FreeBytes {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    // calloc: a large undrawn buffer stays untouched, zero pages.
    std::unique_ptr<uint8_t[], FreeBytes> mPixels;
    size_t mByteSize = 0;
    bool mDrawnEnabled = false;
    std::vector<Rect> mDrawn;  // outlines currently in the picture
    MotImageInfo mInfo{};
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
};

}  // namespace zwtools
