// Output side of the formatting engine: a character buffer that never grows
// past its limit and remembers whether anything had to be dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zw {

class BoundedOutput {
public:
    // buffer holds limit bytes (limit >= 1): limit - 1 characters and a NUL.
    BoundedOutput(char* buffer, size_t limit) : buffer_(buffer), capacity_(limit - 1) {}

    void Put(const char* text, size_t length) {
        const size_t room = capacity_ - used_;
        if (length > room) {
            length = room;
            truncated_ = true;
        }
        if (length != 0) std::memcpy(buffer_ + used_, text, length);
        used_ += length;
    }

    void Put(char c) {
        if (used_ < capacity_) {
            buffer_[used_++] = c;
        } else {
            truncated_ = true;
        }
    }

    // count may be far larger than the buffer (field widths, zero runs):
    // only what fits is written.
    void Repeat(char c, uint64_t count) {
        const size_t room = capacity_ - used_;
        size_t length = room;
        if (count <= room) {
            length = static_cast<size_t>(count);
        } else {
            truncated_ = true;
        }
        if (length != 0) std::memset(buffer_ + used_, c, length);
        used_ += length;
    }

    // Once cut, nothing more can be written; conversions still have to run
    // to read their arguments and validate the rest of the format.
    bool Truncated() const { return truncated_; }
    size_t Length() const { return used_; }
    void Terminate() { buffer_[used_] = '\0'; }

private:
    char* buffer_;
    size_t capacity_;
    size_t used_ = 0;
    bool truncated_ = false;
};

}  // namespace zw
