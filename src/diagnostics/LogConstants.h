// Fixed data shared by the printers: the tag prefix and the mapping from log
// levels to Android log priorities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace QLX {

// Put in front of every tag. Constant-initialised, so usable at any time.
inline constexpr char LogTagPrefix[] = "QLX.ZwMotV2.";
inline constexpr size_t LogTagPrefixLength = sizeof(LogTagPrefix) - 1;

// The Android tag (prefix + caller's tag) is cut to this many characters.
inline constexpr size_t AndroidTagMaxLength = 40;

// Level value -> Android priority, exactly the four levels. Built at load
// and kept for the whole process.
const std::unordered_map<int32_t, int32_t>& LevelToAndroidPriority();

// Priority for a level; a value outside the table logs as info.
int32_t AndroidPriorityForLevel(int32_t level);

}  // namespace QLX
