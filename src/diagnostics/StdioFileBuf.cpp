/*
 * Collects stream output in a fixed area and hands it to stdio on overflow, sync or destruction. A
 * failed open leaves no put area, so each write reaches overflow and fails there.
 */
#include "diagnostics/StdioFileBuf.h"

namespace QLX {

StdioFileBuf::StdioFileBuf(const char* path, const char* mode)
    : file_(path != nullptr && mode != nullptr ? std::fopen(path, mode) : nullptr) {
    if (file_ != nullptr) setp(area_, area_ + sizeof area_);
}

StdioFileBuf::~StdioFileBuf() {
    if (file_ == nullptr) return;
    WritePending();
    std::fclose(file_);
}

bool StdioFileBuf::WritePending() {
    const size_t size = static_cast<size_t>(pptr() - pbase());
    // setp only moves the pointers: size must be taken first, the bytes stay in place for fwrite,
    // and a refused write is dropped, not retried.
    setp(area_, area_ + sizeof area_);
    return size == 0 || std::fwrite(area_, 1, size, file_) == size;
}

StdioFileBuf::int_type StdioFileBuf::overflow(int_type ch) {
    if (file_ == nullptr) return traits_type::eof();
    if (!WritePending()) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

int StdioFileBuf::sync() {
    if (file_ == nullptr) return -1;
    const bool written = WritePending();
    return std::fflush(file_) == 0 && written ? 0 : -1;
}

}  // namespace QLX
