#include "DumpReport.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>

#include "DumpFile.h"

namespace zwdump {

namespace {

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// JSON has no NaN or infinity.
std::string JsonFloat(float value) { return std::isfinite(value) ? FloatText(value) : "null"; }

void WriteTextSection(std::FILE* out, const char* title, const zw::MotDumpSection& section) {
    const int shown = ShownEntries(section.count);
    std::fprintf(out, "  %-11s %" PRId32, title, section.count);
    if (shown != section.count) std::fprintf(out, " (showing %d)", shown);
    std::fputc('\n', out);
    for (int k = 0; k < shown; ++k) {
        const zw::MotDumpBox& b = section.boxes[k];
        std::fprintf(out, "    [%2d] box %" PRId32 ",%" PRId32 " - %" PRId32 ",%" PRId32 "  conf %s  id %" PRId32 "\n",
                     k, b.xmin, b.ymin, b.xmax, b.ymax, FloatText(b.conf).c_str(), section.ids[k]);
    }
}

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

std::string FloatText(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char text[32];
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
    std::fprintf(out,
                 "{\"file\":%s,\"frameNumber\":%" PRIu64 ",\"frameStamp\":%" PRIu64 ",\"auxValue\":%" PRId32
                 ",\"image\":{\"width\":%" PRIu32 ",\"height\":%" PRIu32 ",\"pixelBytes\":%s,\"fitsPixelArea\":%s},",
                 JsonString(path).c_str(), data.frameNumber, data.frameStamp, data.auxValue, image.width,
                 image.height, sized ? std::to_string(bytes).c_str() : "null",
                 ImageFitsPixelArea(image) ? "true" : "false");
    WriteJsonSection(out, "input", data.inPut);
    std::fputc(',', out);
    WriteJsonSection(out, "output", data.outPut);
    std::fputs("}\n", out);
}

}  // namespace zwdump
