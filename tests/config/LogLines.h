// Finding library log lines in captured standard error. The host log writes
// "<L>/QLX.ZwMotV2.<tag>: [<function padded to 13>, <line>] <text>"; the
// source line is not checked, everything else is.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

namespace zwtest {

inline bool HasLogLine(const std::string& captured, char level, const std::string& tag,
                       const std::string& function, const std::string& text) {
    char head[128];
    std::snprintf(head, sizeof head, "%c/QLX.ZwMotV2.%s: [%-13.13s, ", level, tag.c_str(), function.c_str());
    std::istringstream in(captured);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, std::string(head).size(), head) != 0) continue;
        size_t p = std::string(head).size();
        while (p < line.size() && line[p] == ' ') ++p;
        const size_t digits = p;
        while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
        if (p == digits) continue;
        if (line.compare(p, std::string::npos, "] " + text) == 0) return true;
    }
    return false;
}

}  // namespace zwtest
