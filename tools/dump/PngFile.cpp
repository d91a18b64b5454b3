/*
 * Encodes a canvas as PNG with libpng's simplified API, writing into an AtomicOutputFile that is
 * committed only once the encoder has succeeded.
 */
#include "PngFile.h"

#include <png.h>

#include <cstring>

#include "AtomicOutputFile.h"

namespace zwtools {

bool WritePngFile(const std::string& path, const std::vector<std::string>& inputs, const RgbCanvas& canvas,
                  std::string* error) {
    // Tested before Open, so an empty canvas leaves the output path alone.
    if (canvas.Width() <= 0 || canvas.Height() <= 0) {
        *error = path + ": nothing to draw";
        return false;
    }
    zwtools::AtomicOutputFile file;
    if (!file.Open(path, inputs, error)) return false;

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(canvas.Width());
    image.height = static_cast<png_uint_32>(canvas.Height());
    image.format = PNG_FORMAT_RGB;
    // Row stride 0 means tightly packed rows, top row first, which is the layout Pixels() returns.
    const int written = png_image_write_to_stdio(&image, file.Stream(), 0, canvas.Pixels(), 0, nullptr);
    if (written == 0) {
        *error = path + ": cannot encode PNG: " + image.message;
        png_image_free(&image);
        return false;  // file discards the partial output
    }
    return file.Commit(error);
}

}  // namespace zwtools
