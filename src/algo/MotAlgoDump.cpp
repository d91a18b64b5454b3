// Debug frame dump: one file per processed frame with the first inputs and
// outputs, the frame keys and the image, plus a line in the list file.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "PlatformApi.h"
#include "algo/DumpPaths.h"
#include "algo/MotAlgo.h"
#include "bounded/SecureFunctions.h"
#include "common/IntMath.h"
#include "diagnostics/Log.h"

namespace zw {

namespace {

constexpr const char kTag[] = "CMotAlgo";
constexpr const char kFunc[] = "MotDump";

// Line values of this file's log lines; fixed, so that editing the file
// leaves its log lines as they are.
constexpr int kNoBufferLine = 47;
constexpr int kInputStoredLine = 55;
constexpr int kOutputStoredLine = 57;
constexpr int kImageInfoLine = 63;
constexpr int kImageInfoFailedLine = 66;
constexpr int kImagePointerLine = 76;
constexpr int kPixelPointersLine = 77;
constexpr int kBufferPointersLine = 78;
constexpr int kImageSizeLine = 80;
constexpr int kImageSizeErrorLine = 86;
constexpr int kPixelsCopiedLine = 90;
constexpr int kPixelsFailedLine = 92;
constexpr int kOpenFailedLine = 104;
constexpr int kWriteFailedLine = 110;
constexpr int kListOpenFailedLine = 119;
constexpr int kWrittenLine = 127;
constexpr int kNameFailedLine = 132;
constexpr size_t kDumpNameCapacity = 300;

// Formats into a bounded buffer; false when the text was cut or invalid.
bool FormatName(char* dest, size_t capacity, const char* format, ...) ZW_PRINTF_LIKE(3, 4);
bool FormatName(char* dest, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = vsnprintf_s(dest, capacity, capacity - 1, format, args);
    va_end(args);
    return written >= 0;
}

// The path of a vendor file, or false when building it failed (memory ran
// out): a dump failure only logs, it never fails the frame it dumps.
bool VendorPath(const char* file, std::string& path) noexcept {
    try {
        path = ResolveVendorPath(file);
        return true;
    } catch (...) {
        return false;
    }
}

void StoreSection(MotDumpSection& section, const MotObjectList& list) {
    const int n = IntMin(list.count, kDumpMaxEntries);
    section.count = n;
    for (int k = 0; k < n; ++k) {
        const MotObject& rec = list.objs[k];
        section.boxes[k] = MotDumpBox{rec.xmin, rec.ymin, rec.xmax, rec.ymax, rec.conf};
        section.ids[k] = rec.id;
    }
}

}  // namespace

int32_t MotAlgo::MotDump(MotDumpData* data, const MotProcessParam* input, const MotProcessParam* output) {
    if (data == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "data calloc Failed", kFunc, kNoBufferLine);
        return RC_Error;
    }
    data->frameNumber = input->frameNumber;
    data->frameStamp = input->frameStamp;
    data->auxValue = input->auxValue;

    StoreSection(data->inPut, *input->objects);
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "data->inPut.id", kFunc, kInputStoredLine);
    StoreSection(data->outPut, *output->objects);
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "data->outPut.id", kFunc, kOutputStoredLine);

    // The description sits unaligned in the packed file image: reach it
    // through bytes only.
    unsigned char* image = reinterpret_cast<unsigned char*>(data) + offsetof(MotDumpData, image);
    unsigned char* pixels = data->pixels;
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "data->image", kFunc, kImageInfoLine);
    int ret = memcpy_s(image, sizeof(MotImageInfo), input->ibuf, sizeof(MotImageInfo));
    if (ret != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "memcpy_s data->image failed eRet[%d]", kFunc, kImageInfoFailedLine, ret);
        return RC_Error;
    }
    MotImageInfo info;
    std::memcpy(&info, image, sizeof info);
    const void* source = info.data;
    std::memcpy(image + offsetof(MotImageInfo, data), &pixels, sizeof pixels);
    void* stored = nullptr;
    std::memcpy(&stored, image + offsetof(MotImageInfo, data), sizeof stored);

    QLX::LogDebug(kTag, ZW_LOG_PREFIX "IMG: %p", kFunc, kImagePointerLine, static_cast<void*>(input->ibuf));
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "%p,%p", kFunc, kPixelPointersLine, static_cast<void*>(pixels), stored);
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "%p, %p, %d", kFunc, kBufferPointersLine, static_cast<void*>(data),
                  static_cast<void*>(pixels), static_cast<int>(sizeof(MotDumpData)));
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "h, w%d, %d", kFunc, kImageSizeLine, static_cast<int>(info.height),
                  static_cast<int>(info.width));

    // 32-bit unsigned, division last: wraps like the caller's own arithmetic.
    const uint32_t size = info.width * info.height * 3u / 2u;
    if (size == 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "mot input img size error", kFunc, kImageSizeErrorLine);
        return RC_Error;
    }
    ret = memcpy_s(pixels, kDumpPixelCapacity, source, size);
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "memcpy_s finish", kFunc, kPixelsCopiedLine);
    if (ret != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "memcpy_s img failed eRet[%d]", kFunc, kPixelsFailedLine, ret);
        return RC_Error;
    }

    // Only the two frame keys come from the caller; a name that does not fit
    // is refused rather than written under a cut, unintended path.
    std::string directory;
    if (!VendorPath(kDumpDirectory, directory)) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "%s() Can't build file name", kFunc, kNameFailedLine, kFunc);
        return RC_Error;
    }
    char name[kDumpNameCapacity];
    const bool named =
        FormatName(name, sizeof name, "%s/00_%zu_%lu.bin", directory.c_str(), static_cast<size_t>(input->frameNumber),
                   static_cast<unsigned long>(input->frameStamp));
    std::FILE* file = named ? std::fopen(name, "wb") : nullptr;
    if (file == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "%s() Can't Open file: %s", kFunc, kOpenFailedLine, kFunc, name);
        return RC_Error;
    }
    const size_t written = std::fwrite(data, 1, sizeof(MotDumpData), file);
    // Flushed here so that a full disk is reported, not hidden by the close.
    if (written != sizeof(MotDumpData) || std::fflush(file) != 0) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "%s() write buffer failed: size=%d, real=%d", kFunc, kWriteFailedLine, kFunc,
                      static_cast<int>(sizeof(MotDumpData)), static_cast<int>(written));
        std::fclose(file);
        return RC_Error;
    }

    std::string listPath;
    std::FILE* list = VendorPath(kDumpListFile, listPath) ? std::fopen(listPath.c_str(), "a") : nullptr;
    if (list == nullptr) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "data2.txt文件打开失败!", kFunc, kListOpenFailedLine);
    } else {
        std::fprintf(list, "../../testData/exifData/00_%" PRIu64 "_%" PRIu64 ".bin\n", input->frameNumber,
                     input->frameStamp);
        std::fflush(list);
        std::fclose(list);
    }

    QLX::LogDebug(kTag, ZW_LOG_PREFIX "%s() write buffer success: %s", kFunc, kWrittenLine, kFunc, name);
    std::fclose(file);
    return 0;
}

}  // namespace zw
