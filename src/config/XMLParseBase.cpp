/*
 * Loads an XML file into memory, parses it and publishes its root element. ReadConfig runs in a
 * fixed order: open, measure, read, parse, find the root. Each step returns its own failure code
 * after a log line, and root is assigned last, so a non-null root means that everything before it
 * succeeded. The file handle and the read buffer belong to smart pointers, which release them on
 * the early returns too.
 */
#include "config/XMLParseBase.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "ZwMotV2.h"
#include "diagnostics/Log.h"

namespace QLX {

namespace {

constexpr const char kTag[] = "XMLParseBase";

// Line values of this file's log lines; fixed, so that editing the file
// leaves its log lines as they are.
constexpr int kFileSizeLine = 45;
constexpr int kOpenFailedLine = 54;
constexpr int kBufferFailedLine = 65;
constexpr int kShortReadLine = 74;
constexpr int kOutOfMemoryLine = 84;
constexpr int kParseFailedLine = 88;
constexpr int kNoRootLine = 95;

// Deleter for the unique_ptr that owns the handle; unique_ptr does not call it for null, so a
// failed fopen is harmless.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// The buffer comes from calloc and so must go back through free, not delete.
struct BufferFree {
    void operator()(char* buffer) const { std::free(buffer); }
};

// Directories, pipes and devices open for reading but have no usable size.
bool IsRegularFile(std::FILE* file) {
    // Asks about the open handle rather than the path, so the file checked is the one that is
    // read.
    struct stat info {};
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// No file is touched here. White space in element text is preserved, so GetXMLString returns it,
// while the number parsers skip it.
CXMLParseBase::CXMLParseBase(std::string configPath)
    : path(std::move(configPath)), document(true, tinyxml2::PRESERVE_WHITESPACE) {}

CXMLParseBase::~CXMLParseBase() = default;

int32_t CheckConfigFileSize(long long fileSize) {
    if (fileSize > 0 && fileSize <= INT32_MAX) return 0;
    // Saturated, so a huge file never shows up as a small or negative size.
    const int shown =
        fileSize > INT32_MAX ? INT32_MAX : (fileSize < INT32_MIN ? INT32_MIN : static_cast<int>(fileSize));
    LogError(kTag, ZW_LOG_PREFIX "fileSize %d", "ReadConfig", kFileSizeLine, shown);
    return RC_Error;
}

int32_t CXMLParseBase::ReadConfig() {
    if (root != nullptr) return 0;

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr || !IsRegularFile(file.get())) {
        LogError(kTag, ZW_LOG_PREFIX "open failed", "ReadConfig", kOpenFailedLine);
        return RC_OpenFailed;
    }

    // Stays -1 when seeking fails, which the size check then refuses along with a failed ftello.
    long long fileSize = -1;
    if (fseeko(file.get(), 0, SEEK_END) == 0) fileSize = static_cast<long long>(ftello(file.get()));
    if (CheckConfigFileSize(fileSize) != 0) return RC_Error;
    const size_t size = static_cast<size_t>(fileSize);

    std::unique_ptr<char, BufferFree> buffer(static_cast<char*>(std::calloc(size, 1)));
    if (buffer == nullptr) {
        LogError(kTag, ZW_LOG_PREFIX "buffer calloc failed, fileSize %d", "ReadConfig", kBufferFailedLine,
                 static_cast<int>(fileSize));
        return RC_Error;
    }
    size_t got = 0;
    // Measuring left the position at the end, so reading needs the seek back; if that fails, got
    // stays 0 and counts as a short read.
    if (fseeko(file.get(), 0, SEEK_SET) == 0) got = std::fread(buffer.get(), 1, size, file.get());
    if (got != size) {
        // The file shrank or failed under us; parsing the zero tail would
        // report a misleading XML error.
        LogError(kTag, ZW_LOG_PREFIX "read %d of %d bytes", "ReadConfig", kShortReadLine, static_cast<int>(got),
                 static_cast<int>(size));
        return RC_RWFailed;
    }

    tinyxml2::XMLError error = tinyxml2::XML_SUCCESS;
    try {
        // The explicit length makes a terminating NUL unnecessary. tinyxml2 parses its own copy,
        // so buffer may be freed on return while the document lives on.
        error = document.Parse(buffer.get(), size);
    } catch (const std::bad_alloc&) {
        // Drops whatever was built before the allocation failed, so that a later call starts from
        // an empty document.
        document.Clear();
        LogError(kTag, ZW_LOG_PREFIX "xml %s out of memory", "ReadConfig", kOutOfMemoryLine, path.c_str());
        return RC_Error;
    }
    if (error != tinyxml2::XML_SUCCESS) {
        LogError(kTag, ZW_LOG_PREFIX "xml %s open failed! Error code %d", "ReadConfig", kParseFailedLine, path.c_str(),
                 static_cast<int>(error));
        return RC_OpenFailed;
    }

    // A document holding only a comment, for example, parses without error yet has no element.
    const tinyxml2::XMLElement* first = document.FirstChildElement();
    if (first == nullptr) {
        LogError(kTag, ZW_LOG_PREFIX "xml find RootElement failed!", "ReadConfig", kNoRootLine);
        return RC_RWFailed;
    }
    root = first;
    return 0;
}

}  // namespace QLX
