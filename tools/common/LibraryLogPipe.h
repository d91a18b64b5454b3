// Gathers the library's log lines of this process into a LibraryLogTally:
// the host library appends its lines to the file ZWMOT_LOG_FILE names at
// its first line, and here that file is the write end of a pipe read by a
// thread of the tool. The library itself logs exactly as it always does.
#pragma once

#include <future>
#include <string>
#include <thread>

#include "LibraryLogTally.h"

namespace zwtools {

class LibraryLogPipe {
public:
    LibraryLogPipe() = default;
    ~LibraryLogPipe();
    LibraryLogPipe(const LibraryLogPipe&) = delete;
    LibraryLogPipe& operator=(const LibraryLogPipe&) = delete;

    // Before the library's first line: opens the pipe, starts the reader and
    // points ZWMOT_LOG_FILE at the pipe. On failure error says why and the
    // lines go where they would have gone.
    bool Start(std::string* error);

    // After the library's last call: every line it logged is in the tally
    // once this returns. Idempotent.
    void Finish();

    const LibraryLogTally& Tally() const { return mTally; }

private:
    void Read();
    static void Drain(int fd);

    int mReadEnd = -1;
    int mWriteEnd = -1;
    std::string mEndMark;
    std::promise<void> mDone;  // the reader has passed the end mark
    std::thread mReader;
    LibraryLogTally mTally;
};

}  // namespace zwtools
