/*
 * Groups lines by a key in which numbers are masked, and keeps the first full line and a count per
 * key. The index maps a key to a position in the message vector, which preserves the order of
 * first appearance for printing. Every added line raises either one message's count or the unkept
 * count, so together they equal the line total.
 */
#include "LibraryLogTally.h"

#include <cinttypes>

#include "ToolExit.h"

namespace zwtools {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsWordChar(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsNumberChar(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X' || c == '.';
}

// Where the message text starts: after the "[function, line] " head the
// library puts before every message, or at the text when there is none.
size_t TextStart(std::string_view line) {
    // For "W/x: [f, 12] lost 3" this returns 13, the position of "lost", so the 12 in the head
    // stays in the key and separates messages from different places.
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return 0;
    const size_t text = colon + 2;
    if (text < line.size() && line[text] == '[') {
        const size_t close = line.find("] ", text);
        if (close != std::string_view::npos) return close + 2;
    }
    return text;
}

}  // namespace

std::string LibraryLogTally::MessageKey(std::string_view line) {
    const size_t start = TextStart(line);
    std::string key(line.substr(0, start));
    for (size_t i = start; i < line.size();) {
        const bool signedNumber = line[i] == '-' && i + 1 < line.size() && IsDigit(line[i + 1]);
        // A digit inside a word is part of a name: "cam2" stays whole, while "id 7" becomes "id
        // #". At the start of the text there is no earlier character to examine.
        const bool atNumber = (IsDigit(line[i]) || signedNumber) && (i == start || !IsWordChar(line[i - 1]));
        if (!atNumber) {
            key += line[i++];
            continue;
        }
        // Consumes hex digits, "x" and dots too, so "0x1F" and "-3.5" each give one "#", and
        // "12ms" gives "#ms".
        i += signedNumber ? 2 : 1;
        while (i < line.size() && IsNumberChar(line[i])) ++i;
        key += '#';
    }
    return key;
}

void LibraryLogTally::Add(std::string_view line) {
    ++mLines;
    std::string key = MessageKey(line);
    const auto found = mIndex.find(key);
    if (found != mIndex.end()) {
        ++mMessages[found->second].count;
        return;
    }
    // Bounds the memory used; messages already kept go on being counted after the limit is
    // reached.
    if (mMessages.size() >= kMaxMessages) {
        ++mUnkept;
        return;
    }
    mIndex.emplace(std::move(key), mMessages.size());
    mMessages.push_back(Message{std::string(line), 1});
}

// Also returns 0 for a message that first appeared once the table was full.
int64_t LibraryLogTally::CountOf(std::string_view line) const {
    const auto found = mIndex.find(MessageKey(line));
    return found == mIndex.end() ? 0 : mMessages[found->second].count;
}

void LibraryLogTally::Print(std::FILE* out, const char* tool) const {
    if (mLines == 0) return;
    // The unkept count is of lines, not messages, so the exact number of distinct messages is
    // unknown then and the heading says "more than".
    std::fprintf(out,
                 "%s: library log: %" PRId64
                 " lines, %s%zu distinct messages, each counted with its first line "
                 "(--log FILE or --verbose shows every line):\n",
                 tool, mLines, mUnkept > 0 ? "more than " : "", mMessages.size());
    for (const Message& message : mMessages) {
        std::fprintf(out, "%s: %8" PRId64 " x %s\n", tool, message.count, EscapeControlBytes(message.first).c_str());
    }
    if (mUnkept > 0) std::fprintf(out, "%s: %8" PRId64 " x (lines of other messages)\n", tool, mUnkept);
}

}  // namespace zwtools
