// The picture the camera service would pass with a frame: the frame as
// semi-planar YUV 4:2:0 in NV21 layout (Y plane, then interleaved V/U at
// half resolution), full-range BT.601 as camera frames are, which is also
// how zwmot-dump turns a dump's pixels back into colour.
//
// The library's frame dump holds at most 921600 bytes of pixels, that is
// width x height <= 614400. A larger frame is passed downsized, aspect kept,
// to the largest even size that fits, and every box handed to the library is
// scaled to that picture, so that picture and boxes agree in the dump as they
// do on the device; the tracks that come back are scaled back to the frame.
// A frame that fits is passed at its own size (an odd side loses its last
// column or row) and its boxes pass unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "DetectionFile.h"
#include "ZwMotV2.h"

namespace zwtools {

constexpr uint64_t kDumpPixelBytes = 921600;

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The picture size for a frame of width x height (both >= 2).
PictureSize FitPictureSize(int width, int height);

// bgr: 8-bit, 3 channels, even width and height. out: width * height * 3 / 2
// bytes.
void BgrToNv21(const cv::Mat& bgr, uint8_t* out);

class Nv21Picture {
public:
    // For frames of frameWidth x frameHeight; false (with error) when the
    // frame is too small for a 4:2:0 picture.
    bool Create(int frameWidth, int frameHeight, std::string* error);

    // Fills the picture from a frame of the size given to Create.
    void Convert(const cv::Mat& frameBgr);

    MotImageInfo* Info() { return &info_; }
    const uint8_t* Pixels() const { return pixels_.data(); }
    size_t ByteSize() const { return pixels_.size(); }
    PictureSize Size() const { return picture_; }
    // True when the picture is smaller than the frame.
    bool Downsized() const { return picture_.width != frame_.width || picture_.height != frame_.height; }

    // A detection box of the frame in the picture's pixels.
    void ToPicture(Detection* d) const;
    // A returned record's box back in the frame's pixels.
    void ToFrame(MotObject* o) const;

private:
    PictureSize frame_;
    PictureSize picture_;
    bool resize_ = false;  // the picture is a resampled frame, not a crop
    cv::Mat resized_;
    std::vector<uint8_t> pixels_;
    MotImageInfo info_{};
};

}  // namespace zwtools
