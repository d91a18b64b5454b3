// The library's log lines of a run, gathered by message: on a crowded
// recording thousands of lines say the same few things, and printed as they
// come they bury the tool's own summary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zwtools {

class LibraryLogTally {
public:
    // Distinct messages kept; lines of further ones are only counted.
    static constexpr size_t kMaxMessages = 200;

    // One line, without its newline.
    void Add(std::string_view line);

    // "<tool>: library log: ..." and, in order of first appearance, each
    // message's count and its first line in full. Nothing when no line came.
    void Print(std::FILE* out, const char* tool) const;

    int64_t Lines() const { return mLines; }
    size_t Messages() const { return mMessages.size(); }
    // The count of the message of line (0 when not seen).
    int64_t CountOf(std::string_view line) const;

    // What lines of one message share: the line with every number of its
    // text (after the "[function, line] " head) replaced by '#', so that the
    // values that differ from line to line do not split a message.
    static std::string MessageKey(std::string_view line);

private:
    struct Message {
        std::string first;
        int64_t count = 0;
    };
    std::vector<Message> mMessages;
    std::unordered_map<std::string, size_t> mIndex;
    int64_t mLines = 0;
    int64_t mUnkept = 0;  // lines of messages beyond kMaxMessages
};

}  // namespace zwtools
