// The shape of the time stamp that starts console and file printer lines.
#pragma once

#include <cstddef>
#include <string>

namespace zwtest {

// "YYYY-MM-DD HH:MM:SS.mmm " at the start of text.
constexpr size_t kTimePrefixLength = 24;
inline bool StartsWithTimePrefix(const std::string& text) {
    static const char shape[] = "0000-00-00 00:00:00.000 ";
    if (text.size() < kTimePrefixLength) return false;
    for (size_t i = 0; i < kTimePrefixLength; ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == '0' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

}  // namespace zwtest
