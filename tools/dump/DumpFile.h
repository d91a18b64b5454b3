// Loading a frame dump file and the checks that make its untrusted counts and
// image description safe to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "MotDumpData.h"

namespace zwtools {

// Reads path ("-": standard input), which must hold exactly one dump
// (sizeof(zw::MotDumpData) bytes). Returns null and sets error (naming the
// file) otherwise.
std::unique_ptr<zw::MotDumpData> LoadDumpFile(const std::string& path, std::string* error);

// The dump held by size bytes in memory, checked as LoadDumpFile checks a
// file; name is the source for messages.
std::unique_ptr<zw::MotDumpData> DumpFromBytes(const void* bytes, size_t size, const std::string& name,
                                               std::string* error);

// The number of entries of a section worth showing: count clamped to
// 0..zw::kDumpMaxEntries, since the writer never stores more.
int ShownEntries(int32_t count);

struct DumpImageSize {
    uint32_t width;
    uint32_t height;
};

// width and height of the dump's image description. The description lies
// at a 4-byte offset although it holds a pointer, so it is read by copying
// bytes, never through a reference to it.
DumpImageSize ImageSizeOf(const zw::MotDumpData& data);

// width x height x 3 / 2, computed without wrapping; false when even that
// does not fit 64 bits.
bool ImagePixelBytes(DumpImageSize size, uint64_t* bytes);

// True when the image has pixels and they fit the dump's pixel area.
bool ImageFitsPixelArea(DumpImageSize size);

}  // namespace zwtools
