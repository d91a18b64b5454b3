/*
 * Loads a dump by its exact size and answers questions about its contents. A file is read into a
 * buffer and then passes the same size test and copy as bytes already in memory. Loading does not
 * look at the values inside: counts and image dimensions stay as read, and a caller goes through
 * the clamping and fitting functions before relying on them.
 */
#include "DumpFile.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace zwtools {

namespace {

// unique_ptr does not call its deleter on null, so standard input, for which the pointer stays
// null, is not closed.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::unique_ptr<zw::MotDumpData> DumpFromBytes(const void* bytes, size_t size, const std::string& name,
                                               std::string* error) {
    constexpr size_t kSize = sizeof(zw::MotDumpData);
    // A longer input is reported only as "more than" because the file loader stops one byte past a
    // dump and does not know the full length.
    if (size != kSize) {
        *error = name +
                 ": not a frame dump: " + (size > kSize ? "more than " + std::to_string(kSize) : std::to_string(size)) +
                 " bytes, a dump has " + std::to_string(kSize);
        return nullptr;
    }
    std::unique_ptr<zw::MotDumpData> data(new (std::nothrow) zw::MotDumpData);
    if (data == nullptr) {
        *error = name + ": out of memory";
        return nullptr;
    }
    // A bytewise copy: the pointer inside the image description is an address from the writing
    // process and must not be followed here.
    std::memcpy(data.get(), bytes, kSize);
    return data;
}

std::unique_ptr<zw::MotDumpData> LoadDumpFile(const std::string& path, std::string* error) {
    constexpr size_t kSize = sizeof(zw::MotDumpData);
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path;
    std::unique_ptr<std::FILE, FileCloser> file(standardInput ? nullptr : std::fopen(path.c_str(), "rb"));
    if (!standardInput && file == nullptr) {
        *error = name + ": cannot open: " + std::strerror(errno);
        return nullptr;
    }
    std::FILE* in = standardInput ? stdin : file.get();
    // One byte more than a dump tells a longer file from an exact one, and
    // works for pipes, which have no size to ask for.
    std::vector<unsigned char> bytes(kSize + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    // Checked before the size, since a failed read also returns a short count and would otherwise
    // be reported as not a dump.
    if (std::ferror(in)) {
        *error = name + ": cannot read: " + std::strerror(errno);
        return nullptr;
    }
    return DumpFromBytes(bytes.data(), got, name, error);
}

int ShownEntries(int32_t count) {
    if (count < 0) return 0;
    return count > zw::kDumpMaxEntries ? zw::kDumpMaxEntries : static_cast<int>(count);
}

DumpImageSize ImageSizeOf(const zw::MotDumpData& data) {
    const unsigned char* image = reinterpret_cast<const unsigned char*>(&data) + offsetof(zw::MotDumpData, image);
    DumpImageSize size{};
    std::memcpy(&size.width, image + offsetof(MotImageInfo, width), sizeof size.width);
    std::memcpy(&size.height, image + offsetof(MotImageInfo, height), sizeof size.height);
    return size;
}

bool ImagePixelBytes(DumpImageSize size, uint64_t* bytes) {
    const uint64_t pixels = static_cast<uint64_t>(size.width) * size.height;  // < 2^64
    // Keeps pixels * 3 from wrapping. For 1920 x 1080, 2073600 pixels give 3110400 bytes; an odd
    // product rounds down, 3 x 3 giving 13. On failure bytes is left untouched.
    if (pixels > UINT64_MAX / 3) return false;
    *bytes = pixels * 3 / 2;
    return true;
}

bool ImageFitsPixelArea(DumpImageSize size) {
    uint64_t bytes = 0;
    return size.width > 0 && size.height > 0 && ImagePixelBytes(size, &bytes) && bytes <= zw::kDumpPixelCapacity;
}

}  // namespace zwtools
