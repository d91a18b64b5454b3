// Wide values shown through "%d" in log lines.
#pragma once

#include <cstdint>

namespace zw {

// The low 32 bits as a two's-complement int: frame numbers and sizes are
// 64-bit, and passing them to "%d" unconverted is undefined behaviour.
inline int Low32AsInt(uint64_t value) {
    const uint32_t low = static_cast<uint32_t>(value);
    return low <= 0x7FFFFFFFu ? static_cast<int>(low) : -static_cast<int>(~low) - 1;
}

}  // namespace zw
