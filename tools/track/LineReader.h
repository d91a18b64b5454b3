// Reads a text file line by line with a fixed amount of memory: a line
// longer than kMaxLineBytes is an error found as soon as that many bytes are
// in the buffer, without reading the rest of the line. "-" reads standard
// input. A regular file can be repositioned to a line start seen earlier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zwtools {

class LineReader {
public:
    static constexpr size_t kMaxLineBytes = size_t{1} << 20;  // without the newline

    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // path "-" is standard input. On failure error names the file.
    bool Open(const std::string& path, std::string* error);

    // The next line without its newline (a final line may lack one). False at
    // the end of the input, and on failure with error set ("FILE:LINE: ..."
    // for an over-long line, or the read error naming the file).
    bool Next(std::string_view* line, std::string* error);

    // 1-based number of the line last returned, 0 before the first.
    long long LineNumber() const { return lineNumber_; }
    // Byte offset in the file at which the line last returned starts.
    int64_t LineOffset() const { return lineOffset_; }
    // How the input is named in messages: the path, or "standard input".
    const std::string& Name() const { return name_; }
    // True for a regular file, which Seek can reposition.
    bool Seekable() const { return seekable_; }
    // Size of a regular file in bytes, 0 otherwise.
    int64_t FileSize() const { return fileSize_; }

    // Continues reading at offset, a line start, whose line number is
    // lineNumber (the next Next returns that line).
    bool Seek(int64_t offset, long long lineNumber, std::string* error);

private:
    bool Refill(std::string* error);

    std::string name_;
    int fd_ = -1;
    bool ownsFd_ = false;
    bool seekable_ = false;
    bool atEnd_ = false;
    int64_t fileSize_ = 0;
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t begin_ = 0;          // first unread byte in buffer_
    size_t end_ = 0;            // one past the last byte read into buffer_
    int64_t bufferOffset_ = 0;  // file offset of buffer_[0]
    long long lineNumber_ = 0;
    int64_t lineOffset_ = 0;
};

}  // namespace zwtools
