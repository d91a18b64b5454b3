// Frame counter arithmetic. The counter advances once per update for as long
// as the camera runs, so it is allowed to wrap at the int32 limit; differences
// of two readings stay exact as long as they lie less than 2^31 frames apart.
#pragma once

#include <cstdint>

namespace ZWCF {

inline int32_t NextFrameCount(int32_t frame) {
    return static_cast<int32_t>(static_cast<uint32_t>(frame) + 1u);
}

// later - earlier, without signed overflow.
inline int32_t FramesBetween(int32_t later, int32_t earlier) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

}  // namespace ZWCF
