// The pieces of a systrace stand-in that the host flavour and the Android
// flavour's test trace share: the enabled-tags property and the text records
// of a section, as the kernel's trace marker takes them.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zw {

// "debug.atrace.tags.enableflags": decimal or 0x-hex.
inline uint64_t ParseTraceTags(const char* text) {
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return std::strtoull(hex ? text + 2 : text, nullptr, hex ? 16 : 10);
}

// "B|<pid>|<name>\n" into buf; a name too long for it is cut, the newline
// kept. Returns the record's length, 0 when none could be made.
inline size_t FormatBeginRecord(char (&buf)[1024], const char* name) {
    const int n = std::snprintf(buf, sizeof buf, "B|%d|%s\n", static_cast<int>(::getpid()), name ? name : "");
    if (n < 0) return 0;
    const size_t len = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    if (buf[len - 1] != '\n') buf[len - 1] = '\n';
    return len;
}

// "E|<pid>\n" into buf; returns its length, 0 when none could be made.
inline size_t FormatEndRecord(char (&buf)[32]) {
    const int n = std::snprintf(buf, sizeof buf, "E|%d\n", static_cast<int>(::getpid()));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace zw
