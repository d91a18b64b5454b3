/*
 * Paints one dump in layers: first the converted camera image or a plain grey ground, then every
 * box outline, then the id labels. RenderDumpFrame chooses the canvas size and the ground, and the
 * helpers before it convert colours, order box corners and draw label text. The image size has to
 * pass ImageFitsPixelArea before pixels are read, and entry counts go through ShownEntries before
 * they bound a loop. Box coordinates are used as the dump gives them, because the canvas clips all
 * drawing.
 */
#include "FrameRender.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "DigitFont.h"
#include "DumpColours.h"
#include "DumpFile.h"

namespace zwtools {

namespace {

constexpr int kLabelScale = 2;
constexpr uint32_t kMaxGreySide = 4096;  // a plausible image side for a grey canvas
constexpr int kFallbackWidth = 640;
constexpr int kFallbackHeight = 480;

// Both limits are tested before the shift, so the cast only sees 0 to 254: 255 << 16 is 16711680,
// and anything from there up gives 255.
uint8_t ClampToByte(int32_t scaled) {  // scaled by 2^16, already rounded
    if (scaled <= 0) return 0;
    if (scaled >= (255 << 16)) return 255;
    return static_cast<uint8_t>(scaled >> 16);
}

// Full-range BT.601, as camera NV21 frames are; integer maths keeps the
// picture identical on every host.
Rgb YuvToRgb(int y, int u, int v) {
    // 32768 is half of 2^16, so the shift in ClampToByte rounds to nearest. The factors below are
    // the BT.601 ones times 65536, such as 1.402 for red, giving 91881. With y 100 and v 138, red
    // is 6553600 + 32768 + 918810 = 7505178, which shifts down to 114.
    const int32_t luma = (y << 16) + 32768;
    const int32_t du = u - 128;
    const int32_t dv = v - 128;
    return Rgb{ClampToByte(luma + 91881 * dv), ClampToByte(luma - 22554 * du - 46802 * dv),
               ClampToByte(luma + 116130 * du)};
}

// Call only after ImageFitsPixelArea has accepted the size: luma is read without a bounds check.
void ConvertImage(const zw::MotDumpData& data, ChromaOrder order, RgbCanvas& canvas) {
    const DumpImageSize image = ImageSizeOf(data);
    const size_t width = image.width;
    const size_t height = image.height;
    const size_t total = width * height * 3 / 2;  // fits the pixel area: checked
    const size_t chromaStart = width * height;
    // Odd widths round the chroma row up to a whole pair, while total rounds down. For 5 x 3,
    // total is 22, chroma starts at 15 and the stride is 6, so the pair for row 2, column 0 would
    // be bytes 21 and 22, and 22 is already past the end.
    const size_t chromaStride = width + (width & 1);  // one U,V pair per two columns
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const size_t c = chromaStart + (y / 2) * chromaStride + (x / 2) * 2;
            // 128 is neutral chroma, so a pixel whose pair lies beyond total comes out grey
            // instead of reading on.
            int first = 128;
            int second = 128;
            if (c + 1 < total) {
                first = data.pixels[c];
                second = data.pixels[c + 1];
            }
            const int u = order == ChromaOrder::UV ? first : second;
            const int v = order == ChromaOrder::UV ? second : first;
            canvas.SetPixel(static_cast<int64_t>(x), static_cast<int64_t>(y),
                            YuvToRgb(data.pixels[y * width + x], u, v));
        }
    }
}

std::string IdText(int32_t id) {
    // The longest value, -2147483648, takes 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%" PRId32, id);
    return text;
}

void DrawLabel(RgbCanvas& canvas, int64_t x, int64_t y, const std::string& text, Rgb colour) {
    canvas.FillRect(x - 1, y - 1, x + TextWidth(text, kLabelScale), y + TextHeight(kLabelScale), kLabelBackground);
    DrawText(canvas, x, y, text, kLabelScale, colour);
}

struct Box {
    int64_t x0, y0, x1, y1;
};

// Orders the corners, so that the outward offsets of the output frames really grow the box, and
// widens to 64 bits, so that adding them cannot overflow at the int32 limits.
Box BoxOf(const zw::MotDumpBox& b) {
    return Box{std::min<int64_t>(b.xmin, b.xmax), std::min<int64_t>(b.ymin, b.ymax), std::max<int64_t>(b.xmin, b.xmax),
               std::max<int64_t>(b.ymin, b.ymax)};
}

}  // namespace

RgbCanvas RenderDumpFrame(const zw::MotDumpData& data, ChromaOrder order, std::string* note) {
    note->clear();
    const DumpImageSize image = ImageSizeOf(data);
    const bool showImage = ImageFitsPixelArea(image);
    int width = kFallbackWidth;
    int height = kFallbackHeight;
    // Even without pixels, a described size with both sides in 1 to 4096 is kept, so the boxes
    // stay in proportion to their frame. A 5000 x 1000 description without usable pixels falls
    // back to 640 x 480.
    if (showImage ||
        (image.width >= 1 && image.width <= kMaxGreySide && image.height >= 1 && image.height <= kMaxGreySide)) {
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
    }
    RgbCanvas canvas(width, height, kNoImageGrey);
    if (showImage) {
        ConvertImage(data, order, canvas);
    } else {
        char text[160];
        std::snprintf(text, sizeof text, "image %" PRIu32 " x %" PRIu32 " %s; boxes drawn on a grey %d x %d canvas",
                      image.width, image.height,
                      image.width == 0 || image.height == 0 ? "has no pixels" : "does not fit the pixel area", width,
                      height);
        *note = text;
    }

    const int inputs = ShownEntries(data.inPut.count);
    const int outputs = ShownEntries(data.outPut.count);
    for (int k = 0; k < inputs; ++k) {
        const Box b = BoxOf(data.inPut.boxes[k]);
        canvas.StrokeRect(b.x0, b.y0, b.x1, b.y1, kInputColour);
    }
    for (int k = 0; k < outputs; ++k) {
        const Box b = BoxOf(data.outPut.boxes[k]);
        // Two rings just outside the box leave an input outline on the same coordinates visible: a
        // box from 10 to 20 gets rings at 9 to 21 and 8 to 22.
        canvas.StrokeRect(b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1, kOutputColour);
        canvas.StrokeRect(b.x0 - 2, b.y0 - 2, b.x1 + 2, b.y1 + 2, kOutputColour);
    }
    // Labels last, so no frame crosses them. Input ids sit inside the box's
    // top-left corner, track ids above the box (below it at the top edge).
    const int64_t labelHeight = TextHeight(kLabelScale);
    for (int k = 0; k < inputs; ++k) {
        const Box b = BoxOf(data.inPut.boxes[k]);
        DrawLabel(canvas, b.x0 + 2, b.y0 + 2, IdText(data.inPut.ids[k]), kInputColour);
    }
    for (int k = 0; k < outputs; ++k) {
        const Box b = BoxOf(data.outPut.boxes[k]);
        // The label background ends at y0 - 4, clear of the outer ring at y0 - 2. Its top is y -
        // 1; when that is negative the label moves under the box, where the background starts at
        // y1 + 3.
        int64_t y = b.y0 - 4 - labelHeight;
        if (y - 1 < 0) y = b.y1 + 4;
        DrawLabel(canvas, b.x0 - 2, y, IdText(data.outPut.ids[k]), kOutputColour);
    }
    return canvas;
}

}  // namespace zwtools
