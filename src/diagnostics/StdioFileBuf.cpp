#include "diagnostics/StdioFileBuf.h"

namespace QLX {

StdioFileBuf::StdioFileBuf(const char* path, const char* mode)
    : file_(path != nullptr && mode != nullptr ? std::fopen(path, mode) : nullptr) {}

StdioFileBuf::~StdioFileBuf() {
    if (file_ != nullptr) std::fclose(file_);
}

StdioFileBuf::int_type StdioFileBuf::overflow(int_type ch) {
    if (file_ == nullptr) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    return std::fputc(ch, file_) == EOF ? traits_type::eof() : ch;
}

std::streamsize StdioFileBuf::xsputn(const char* s, std::streamsize n) {
    if (file_ == nullptr || n <= 0) return 0;
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), file_));
}

int StdioFileBuf::sync() {
    if (file_ == nullptr) return -1;
    return std::fflush(file_) == 0 ? 0 : -1;
}

}  // namespace QLX
