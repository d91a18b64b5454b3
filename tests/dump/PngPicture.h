// Decoding of the pictures zwmot-dump renders, for tests that look at pixels.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "DumpColours.h"

namespace zwtools {
// Reads a PNG into packed RGB bytes and hands out single pixels as colours, which GoogleTest
// prints as numbers when a comparison fails.
inline void PrintTo(Rgb c, std::ostream* os) {
    *os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}
}  // namespace zwtools

namespace zwtest {

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    zwtools::Rgb At(uint32_t x, uint32_t y) const {
        // Rows are packed without padding, three bytes a pixel. The caller must keep x and y
        // inside the picture.
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return zwtools::Rgb{p[0], p[1], p[2]};
    }
};

inline bool ReadPng(const std::string& path, Picture* picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    // Set before the size is taken, because PNG_IMAGE_SIZE depends on the format: three bytes a
    // pixel here.
    image.format = PNG_FORMAT_RGB;
    picture->width = image.width;
    picture->height = image.height;
    picture->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

}  // namespace zwtest
