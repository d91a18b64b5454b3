// An output file that appears at its path only when complete: the data goes
// to a temporary file in the same directory, which Commit renames into place.
// A run that fails, or never commits, leaves nothing half-written behind and
// any previous file at the path untouched.
#pragma once

#include <cstdio>
#include <string>

namespace zwtools {

class AtomicOutputFile {
public:
    AtomicOutputFile() = default;
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Creates the temporary file next to path. On failure error says why.
    bool Open(const std::string& path, std::string* error);

    // The stream to write to; null unless open.
    std::FILE* Stream() const { return mStream; }

    // Flushes, syncs and closes the temporary file and renames it to the
    // target path. Any failure, including an earlier write error on the
    // stream, removes the temporary file and returns false.
    bool Commit(std::string* error);

    // Closes and removes the temporary file; safe to call at any time.
    void Discard();

private:
    std::string mPath;
    std::string mTempPath;
    std::FILE* mStream = nullptr;
};

}  // namespace zwtools
