// Reads typed values from a fuzzer's byte string. Past the end every read
// gives zero, so a harness never runs out of input, it only gets dull.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace zwtest {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return used_ >= size_; }
    size_t Remaining() const { return used_ < size_ ? size_ - used_ : 0; }

    template <typename T>
    T Take() {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        T value{};
        const size_t n = Remaining() < sizeof(T) ? Remaining() : sizeof(T);
        if (n > 0) std::memcpy(&value, data_ + used_, n);
        used_ += n;
        return value;
    }

    uint8_t Byte() { return Take<uint8_t>(); }
    bool Bool() { return (Byte() & 1) != 0; }

    // A value from low to high (inclusive), spread over the range.
    int64_t Range(int64_t low, int64_t high) {
        const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
        const uint64_t raw = span < 0x100 ? Byte() : span < 0x10000 ? Take<uint16_t>() : Take<uint64_t>();
        const uint64_t offset = span == UINT64_MAX ? raw : raw % (span + 1);
        return static_cast<int64_t>(static_cast<uint64_t>(low) + offset);
    }

    // Up to max bytes as text; a NUL byte ends the text early.
    std::string Text(size_t max) {
        std::string text;
        while (text.size() < max && !Empty()) {
            const char c = static_cast<char>(Byte());
            if (c == '\0') break;
            text += c;
        }
        return text;
    }

    // Everything not read yet.
    std::string Rest() {
        std::string rest;
        if (used_ < size_) rest.assign(reinterpret_cast<const char*>(data_ + used_), size_ - used_);
        used_ = size_;
        return rest;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

}  // namespace zwtest
