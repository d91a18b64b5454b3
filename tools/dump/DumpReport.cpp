/*
 * Prints a loaded dump either as indented text or as one JSON object on a line. Both forms print a
 * section's count as stored but walk only the clamped number of entries, so a corrupt count stays
 * visible without leading the loops past the arrays. The image line likewise shows the stored
 * dimensions next to a verdict on whether they fit.
 */
#include "DumpReport.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>

#include "DumpFile.h"

namespace zwtools {

namespace {

// JSON has no NaN or infinity.
std::string JsonFloat(float value) {
    // FloatText would give the bare words nan or inf here, which a JSON parser rejects.
    return std::isfinite(value) ? FloatText(value) : "null";
}

void WriteTextSection(std::FILE* out, const char* title, const zw::MotDumpSection& section) {
    const int shown = ShownEntries(section.count);
    std::fprintf(out, "  %-11s %" PRId32, title, section.count);
    // Appears only when clamping changed the number: a count of 20 adds "(showing 15)", a count of
    // -1 "(showing 0)".
    if (shown != section.count) std::fprintf(out, " (showing %d)", shown);
    std::fputc('\n', out);
    for (int k = 0; k < shown; ++k) {
        const zw::MotDumpBox& b = section.boxes[k];
        std::fprintf(out, "    [%2d] box %" PRId32 ",%" PRId32 " - %" PRId32 ",%" PRId32 "  conf %s  id %" PRId32 "\n",
                     k, b.xmin, b.ymin, b.xmax, b.ymax, FloatText(b.conf).c_str(), section.ids[k]);
    }
}

// Writes one member without a comma before or after it; the caller places those. A reader should
// go by the length of entries, since a count of 20 comes with only 15 of them.
void WriteJsonSection(std::FILE* out, const char* name, const zw::MotDumpSection& section) {
    std::fprintf(out, "\"%s\":{\"count\":%" PRId32 ",\"entries\":[", name, section.count);
    const int shown = ShownEntries(section.count);
    for (int k = 0; k < shown; ++k) {
        const zw::MotDumpBox& b = section.boxes[k];
        std::fprintf(out,
                     "%s{\"xmin\":%" PRId32 ",\"ymin\":%" PRId32 ",\"xmax\":%" PRId32 ",\"ymax\":%" PRId32
                     ",\"conf\":%s,\"id\":%" PRId32 "}",
                     k == 0 ? "" : ",", b.xmin, b.ymin, b.xmax, b.ymax, JsonFloat(b.conf).c_str(), section.ids[k]);
    }
    std::fputs("]}", out);
}

}  // namespace

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (shortest form, no
// surrogates, at most U+10FFFF), or 0 when the byte there does not start one.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    // The range allowed for the second byte. Some lead bytes narrow it below; later bytes always
    // use 0x80 to 0xbf.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // no overlong forms
        if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed, which also keeps the loop
    // below inside the text.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        // For example, ed a0 80 would be the surrogate U+D800; it fails here because a0 is above
        // the 9f set for that lead.
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xbf)) return 0;
    }
    return length;
}

}  // namespace

// A JSON string: UTF-8 passes as it is; control bytes, and every byte that
// is not part of well-formed UTF-8, become \u00XX (the byte's Latin-1
// reading), so the result is always valid JSON.
std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
            ++i;
        } else if (u < 0x20 || u >= 0x80) {
            const size_t length = u >= 0x80 ? Utf8SequenceLength(text, i) : 0;
            if (length > 0) {
                quoted.append(text, i, length);
                i += length;
                continue;
            }
            // Six characters and the terminator fit, as u is at most 0xff.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            quoted += escape;
            ++i;
        } else {
            quoted += c;
            ++i;
        }
    }
    return quoted + "\"";
}

std::string FloatText(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char text[32];
    // Takes the fewest digits, from six up, that read back as the same float; nine are enough for
    // any. 0.1 stops at six, while one third needs eight and prints 0.33333334.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
}

void WriteTextReport(std::FILE* out, const std::string& path, const zw::MotDumpData& data) {
    const DumpImageSize image = ImageSizeOf(data);
    std::fprintf(out, "%s\n", path.c_str());
    std::fprintf(out, "  frameNumber %" PRIu64 "\n", data.frameNumber);
    std::fprintf(out, "  frameStamp  %" PRIu64 "\n", data.frameStamp);
    std::fprintf(out, "  auxValue    %" PRId32 "\n", data.auxValue);
    std::fprintf(out, "  image       width %" PRIu32 " height %" PRIu32, image.width, image.height);
    uint64_t bytes = 0;
    // Tested first because bytes is still 0 after a failure and would be shown as an image without
    // pixels.
    if (!ImagePixelBytes(image, &bytes)) {
        std::fputs(" (too large for the pixel area)\n", out);
    } else if (bytes == 0) {
        std::fputs(" (no pixels)\n", out);
    } else if (bytes > zw::kDumpPixelCapacity) {
        std::fprintf(out, " (%" PRIu64 " bytes, more than the %zu-byte pixel area)\n", bytes, zw::kDumpPixelCapacity);
    } else {
        std::fprintf(out, " (%" PRIu64 " bytes of pixels)\n", bytes);
    }
    WriteTextSection(out, "input", data.inPut);
    WriteTextSection(out, "output", data.outPut);
}

void WriteJsonReport(std::FILE* out, const std::string& path, const zw::MotDumpData& data) {
    const DumpImageSize image = ImageSizeOf(data);
    uint64_t bytes = 0;
    const bool sized = ImagePixelBytes(image, &bytes);
    // The temporary strings behind the c_str() calls live until this whole statement ends, so the
    // pointers hold for the call. An image without pixels gives pixelBytes 0 and yet fitsPixelArea
    // false.
    std::fprintf(out,
                 "{\"file\":%s,\"frameNumber\":%" PRIu64 ",\"frameStamp\":%" PRIu64 ",\"auxValue\":%" PRId32
                 ",\"image\":{\"width\":%" PRIu32 ",\"height\":%" PRIu32 ",\"pixelBytes\":%s,\"fitsPixelArea\":%s},",
                 JsonString(path).c_str(), data.frameNumber, data.frameStamp, data.auxValue, image.width, image.height,
                 sized ? std::to_string(bytes).c_str() : "null", ImageFitsPixelArea(image) ? "true" : "false");
    WriteJsonSection(out, "input", data.inPut);
    std::fputc(',', out);
    WriteJsonSection(out, "output", data.outPut);
    std::fputs("}\n", out);
}

}  // namespace zwtools
