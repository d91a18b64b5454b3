// Output stream buffer over a stdio file, so that a log file can be opened
// with stdio modes such as close-on-exec ("e"), which file streams lack.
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
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::FILE* file_;
};

}  // namespace QLX
