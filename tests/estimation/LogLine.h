// Expected host log line of one library message.
#pragma once

#include <cstdio>
#include <string>

// level: 'D', 'I', 'W' or 'E'; text: the message after the prefix.
inline std::string LogLine(char level, const char* tag, const char* func, int line, const std::string& text) {
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "%c/QLX.ZwMotV2.%s: [%-13.13s, %3d] ", level, tag, func, line);
    return prefix + text + "\n";
}
