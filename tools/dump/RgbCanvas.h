// An 8-bit RGB picture to draw frames into, with drawing clipped to it, so
// coordinates from an untrusted file can never reach outside.
#pragma once

#include <cstdint>
#include <vector>

namespace zwtools {

struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

inline bool operator==(Rgb a, Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
inline bool operator!=(Rgb a, Rgb b) {
    return !(a == b);
}

class RgbCanvas {
public:
    RgbCanvas(int width, int height, Rgb fill);

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    // Rows of width * 3 bytes, top row first.
    const uint8_t* Pixels() const { return mPixels.data(); }
    uint8_t* Pixels() { return mPixels.data(); }

    void SetPixel(int64_t x, int64_t y, Rgb colour);
    // The filled rectangle x0..x1, y0..y1 (inclusive, either order).
    void FillRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb colour);
    // A one-pixel outline on x0..x1, y0..y1 (inclusive, either order).
    void StrokeRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb colour);

private:
    int mWidth;
    int mHeight;
    std::vector<uint8_t> mPixels;
};

}  // namespace zwtools
