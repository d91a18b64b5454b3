// Output stream buffer over a stdio file, so that a log file can be opened
// with stdio modes such as close-on-exec ("e"), which file streams lack.
// The pieces of a line collect in the buffer's own put area and reach the
// file in one write when the stream is flushed (once per line) or the area
// fills.
#pragma once

#include <cstdio>
#include <streambuf>

namespace QLX {

class StdioFileBuf : public std::streambuf {
public:
    StdioFileBuf(const char* path, const char* mode);
    ~StdioFileBuf() override;
    StdioFileBuf(const StdioFileBuf&) = delete;
    StdioFileBuf& operator=(const StdioFileBuf&) = delete;

    bool IsOpen() const { return file_ != nullptr; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    // Hands the put area to the file; false when the file refused it.
    bool WritePending();

    std::FILE* file_;
    char area_[1024];
};

}  // namespace QLX
