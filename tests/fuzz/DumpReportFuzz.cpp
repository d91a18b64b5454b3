// The frame-dump reader and everything zwmot-dump makes of a dump: the text
// and JSON reports (the JSON must be valid whatever the dump and the file
// name hold) and the picture, encoded as PNG in memory.
#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DumpFile.h"
#include "DumpReport.h"
#include "FrameRender.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "JsonValidator.h"

namespace zwtest {
namespace {

std::string Report(const std::string& path, const zw::MotDumpData& data, bool json) {
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* out = ::open_memstream(&buffer, &length);
    if (out == nullptr) return {};
    if (json) {
        zwtools::WriteJsonReport(out, path, data);
    } else {
        zwtools::WriteTextReport(out, path, data);
    }
    std::fclose(out);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

}  // namespace
}  // namespace zwtest

// Input: a mode byte, a file name, the image size, then the dump's first
// bytes (the rest of the dump is zero). Mode 0xFF hands the remaining bytes
// to the reader as they are, to try its size checks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zwtest;
    zwtest::FuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const std::string name = in.Text(24);
    std::string error;
    if (mode == 0xFF) {
        const std::string raw = in.Rest();
        const auto dump = zwtools::DumpFromBytes(raw.data(), raw.size(), name, &error);
        ZWFUZZ_CHECK((dump != nullptr) == (raw.size() == sizeof(zw::MotDumpData)), "size %zu", raw.size());
        ZWFUZZ_CHECK(dump != nullptr || !error.empty(), "a refused dump without a reason");
        return 0;
    }
    // Sides of any size, but one of them small: a grey canvas as large as
    // 4096 x 4096 would take a second to draw.
    const bool anySize = mode >= 0xF0;
    uint32_t width = anySize ? in.Take<uint32_t>() : static_cast<uint32_t>(in.Range(1, 96));
    uint32_t height = static_cast<uint32_t>(in.Range(0, anySize ? 32 : 96));
    if (anySize && (mode & 1) != 0) std::swap(width, height);
    // Zero, apart from the input's bytes; only what the last input wrote is cleared.
    static std::vector<uint8_t> bytes(sizeof(zw::MotDumpData));
    static size_t dirty = bytes.size();
    std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(dirty), 0);
    const std::string head = in.Rest();
    dirty = head.size() < bytes.size() ? head.size() : bytes.size();
    std::memcpy(bytes.data(), head.data(), dirty);
    dirty = dirty > offsetof(zw::MotDumpData, pixels) ? dirty : offsetof(zw::MotDumpData, pixels);
    uint8_t* image = bytes.data() + offsetof(zw::MotDumpData, image);
    std::memcpy(image + offsetof(MotImageInfo, width), &width, sizeof width);
    std::memcpy(image + offsetof(MotImageInfo, height), &height, sizeof height);
    const auto dump = zwtools::DumpFromBytes(bytes.data(), bytes.size(), name, &error);
    ZWFUZZ_CHECK(dump != nullptr, "a dump of the right size refused: %s", error.c_str());

    const std::string text = Report(name, *dump, false);
    ZWFUZZ_CHECK(!text.empty(), "empty text report");
    const std::string json = Report(name, *dump, true);
    ZWFUZZ_CHECK(!json.empty() && json.back() == '\n', "JSON report is not one line");
    ZWFUZZ_CHECK(zwtest::JsonValidator::IsValid(json), "invalid JSON: %s", json.c_str());

    std::string note;
    const zwtools::RgbCanvas canvas =
        zwtools::RenderDumpFrame(*dump, mode % 2 == 0 ? zwtools::ChromaOrder::VU : zwtools::ChromaOrder::UV, &note);
    ZWFUZZ_CHECK(canvas.Width() > 0 && canvas.Height() > 0, "canvas %d x %d", canvas.Width(), canvas.Height());
    if (static_cast<int64_t>(canvas.Width()) * canvas.Height() <= 128 * 128) {
        png_image png;
        std::memset(&png, 0, sizeof png);
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(canvas.Width());
        png.height = static_cast<png_uint_32>(canvas.Height());
        png.format = PNG_FORMAT_RGB;
        png_alloc_size_t pngSize = 0;
        const int sized = png_image_write_to_memory(&png, nullptr, &pngSize, 0, canvas.Pixels(), 0, nullptr);
        ZWFUZZ_CHECK(sized != 0 && pngSize > 0, "PNG size: %s", png.message);
        std::vector<uint8_t> encoded(pngSize);
        const int written = png_image_write_to_memory(&png, encoded.data(), &pngSize, 0, canvas.Pixels(), 0, nullptr);
        ZWFUZZ_CHECK(written != 0, "PNG encode: %s", png.message);
        png_image_free(&png);
    }
    return 0;
}
