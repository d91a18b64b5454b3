// Zeroing a fixed number of bytes on the per-frame path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zw {

// Zeroes N bytes in pieces of at most 64: pieces that size become a few
// vector stores, where one larger fill may become a string instruction with
// its start-up cost.
template <size_t N>
inline void ZeroBytes(uint8_t* dst) {
    constexpr size_t kPiece = 64;
    for (size_t done = 0; done < N; done += kPiece) std::memset(dst + done, 0, N - done < kPiece ? N - done : kPiece);
}

}  // namespace zw
