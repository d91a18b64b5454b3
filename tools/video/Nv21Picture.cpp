/*
 * Turns BGR frames into one reused NV21 buffer and carries boxes between frame and picture
 * coordinates. Create comes first: it picks the picture size, allocates the buffer and points
 * info_ at it. Convert then overwrites that buffer for each frame, while ToPicture and ToFrame
 * scale by the two sizes Create stored. When the frame is at most cropped, those sizes are equal
 * and the scaling drops out.
 */
#include "Nv21Picture.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace zwtools {

namespace {

uint8_t ClampToByte(int32_t scaled, int shift) {
    const int32_t v = scaled >> shift;
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

int32_t ScaleCoordinate(int32_t value, int from, int to) {
    if (from == to) return value;
    // The product is taken in 64 bits, and the division drops the fraction: from 1280 to 1044
    // wide, 641 gives 522.8 and so 522, which ScaleBack returns as 640.
    const int64_t v = static_cast<int64_t>(value) * to / from;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t ScaleBack(int32_t value, int from, int to) {
    if (from == to) return value;
    // Rounded to the nearest pixel of the frame.
    const int64_t v = (static_cast<int64_t>(value) * to * 2 + from) / (2 * int64_t{from});
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

PictureSize FitPictureSize(int width, int height) {
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    PictureSize size{width & ~1, height & ~1};
    if (pixels * 3 / 2 <= kDumpPixelBytes) return size;
    // The largest scale whose even sides still fit; sqrt gives it to within
    // a pixel, the loop settles the rounding.
    double scale = std::sqrt(static_cast<double>(kDumpPixelBytes * 2 / 3) / static_cast<double>(pixels));
    for (;;) {
        // 1280 x 720 gives a scale of about 0.816 and sides of 1045 and 587, made even as 1044 x
        // 586, which fits on the first pass. The minimum of 2 keeps a very thin frame from losing
        // a side altogether.
        size.width = std::max(2, static_cast<int>(width * scale) & ~1);
        size.height = std::max(2, static_cast<int>(height * scale) & ~1);
        if (uint64_t(size.width) * uint64_t(size.height) * 3 / 2 <= kDumpPixelBytes) return size;
        scale *= 0.999;
    }
}

void BgrToNv21(const cv::Mat& bgr, uint8_t* out) {
    const int width = bgr.cols;
    const int height = bgr.rows;
    uint8_t* chroma = out + static_cast<size_t>(width) * height;
    // Full-range BT.601 in 16-bit fixed point; chroma from the mean of each
    // 2 x 2 block (its sum, hence two more bits of shift).
    for (int y = 0; y < height; y += 2) {
        const uint8_t* row0 = bgr.ptr<uint8_t>(y);
        const uint8_t* row1 = bgr.ptr<uint8_t>(y + 1);
        uint8_t* luma0 = out + static_cast<size_t>(y) * width;
        uint8_t* luma1 = luma0 + width;
        // Chroma has half as many rows as luma, but V and U alternate in them, so each row is
        // still width bytes long.
        uint8_t* vu = chroma + static_cast<size_t>(y / 2) * width;
        for (int x = 0; x < width; x += 2) {
            int32_t sumB = 0, sumG = 0, sumR = 0;
            for (int k = 0; k < 2; ++k) {
                const uint8_t* p0 = row0 + (x + k) * 3;
                const uint8_t* p1 = row1 + (x + k) * 3;
                // The three weights add up to 65536, so white stays exactly 255; 32768 is the half
                // that rounds the shift.
                luma0[x + k] = ClampToByte(19595 * p0[2] + 38470 * p0[1] + 7471 * p0[0] + 32768, 16);
                luma1[x + k] = ClampToByte(19595 * p1[2] + 38470 * p1[1] + 7471 * p1[0] + 32768, 16);
                sumB += p0[0] + p1[0];
                sumG += p0[1] + p1[1];
                sumR += p0[2] + p1[2];
            }
            // The midpoint 128 plus a half for rounding, both scaled by 18 bits. Each set of
            // chroma weights adds up to zero, so grey gives exactly 128, while a pure blue block
            // reaches 256 in U and needs the clamp.
            const int32_t offset = (128 << 18) + (1 << 17);
            vu[x] = ClampToByte(32768 * sumR - 27439 * sumG - 5329 * sumB + offset, 18);        // V
            vu[x + 1] = ClampToByte(-11059 * sumR - 21709 * sumG + 32768 * sumB + offset, 18);  // U
        }
    }
}

bool Nv21Picture::Create(int frameWidth, int frameHeight, std::string* error) {
    if (frameWidth < 2 || frameHeight < 2) {
        *error = "frame size " + std::to_string(frameWidth) + " x " + std::to_string(frameHeight) +
                 " is too small for a 4:2:0 picture (2 x 2 at least)";
        return false;
    }
    frame_ = PictureSize{frameWidth, frameHeight};
    picture_ = FitPictureSize(frameWidth, frameHeight);
    // An odd side that fits is cropped by one pixel rather than resampled.
    resize_ = picture_.width < (frameWidth & ~1) || picture_.height < (frameHeight & ~1);
    if (!resize_) frame_ = picture_;  // boxes pass unchanged
    pixels_.assign(static_cast<size_t>(picture_.width) * picture_.height * 3 / 2, 0);
    info_ = MotImageInfo{};
    // The pointer stays good until the next Create, since Convert writes into the buffer without
    // resizing it.
    info_.data = pixels_.data();
    info_.width = static_cast<uint32_t>(picture_.width);
    info_.height = static_cast<uint32_t>(picture_.height);
    return true;
}

void Nv21Picture::Convert(const cv::Mat& frameBgr) {
    if (resize_) {
        cv::resize(frameBgr, resized_, cv::Size(picture_.width, picture_.height), 0, 0, cv::INTER_AREA);
        BgrToNv21(resized_, pixels_.data());
    } else {
        // The crop is a view into the frame, not a copy; its rows may lie apart in memory, which
        // BgrToNv21 allows for by asking for each row's address.
        BgrToNv21(frameBgr(cv::Rect(0, 0, picture_.width, picture_.height)), pixels_.data());
    }
}

void Nv21Picture::ToPicture(Detection* d) const {
    d->xmin = ScaleCoordinate(d->xmin, frame_.width, picture_.width);
    d->xmax = ScaleCoordinate(d->xmax, frame_.width, picture_.width);
    d->ymin = ScaleCoordinate(d->ymin, frame_.height, picture_.height);
    d->ymax = ScaleCoordinate(d->ymax, frame_.height, picture_.height);
}

void Nv21Picture::ToFrame(MotObject* o) const {
    o->xmin = ScaleBack(o->xmin, picture_.width, frame_.width);
    o->xmax = ScaleBack(o->xmax, picture_.width, frame_.width);
    o->ymin = ScaleBack(o->ymin, picture_.height, frame_.height);
    o->ymax = ScaleBack(o->ymax, picture_.height, frame_.height);
}

}  // namespace zwtools
