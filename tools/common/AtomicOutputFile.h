// The output of a tool, written so that it never destroys or exposes a file.
//
// What the path names decides how it is written:
//   "-"                  standard output, written in place; so are the names
//                        of open descriptors (/dev/stdout, /dev/stderr,
//                        /dev/fd/N, /proc/self/fd/N), through the descriptor.
//   device, FIFO, socket, terminal (or a symlink to one)
//                        opened and written in place, never replaced.
//   regular file, or missing
//                        the data goes to a hidden temporary file in the same
//                        directory; Commit syncs it, gives it the existing
//                        file's permission bits (and, when running as root,
//                        its owner and group) and renames it over the path.
//                        A failed or uncommitted run leaves the previous file
//                        untouched.
//   symlink to a regular file (or a dangling one)
//                        as a regular file, with the link's final target
//                        replaced; the link itself stays.
//   regular file with more than one hard link
//                        refused: replacing it would split it from its other
//                        names, writing in place could leave it half-written.
//   directory            refused.
// The temporary file is removed on every error path, on Discard, and when
// the process gets SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE (the handler
// removes it and then lets the signal take its usual course). Every write
// error names its cause.
//
// Only SIGKILL (or a crash of the machine) leaves one behind: a hidden
// ".<name>.tmp.<pid>.XXXXXX" beside the output. The next run that writes
// the same output removes those that are provably stale: owned by the same
// user, no process of that pid alive, not locked (each writer holds an
// exclusive flock on its temporary file while it exists) and older than a
// minute.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zwtools {

class AtomicOutputFile {
public:
    AtomicOutputFile() = default;
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Opens path for writing as described above. On failure error says why.
    bool Open(const std::string& path, std::string* error);

    // As Open, but first refuses, before anything is created, an output that
    // is the same file (device and inode) as one of inputs. "-" inputs are
    // standard input and compared with what standard input is. Character
    // devices (a terminal, /dev/null) may be both.
    bool Open(const std::string& path, const std::vector<std::string>& inputs, std::string* error);

    // The stream to write to; null unless open.
    std::FILE* Stream() const { return mStream; }

    // Flushes the stream; for a replaced file also syncs, closes and renames
    // the temporary file into place. Any failure, including an earlier write
    // error on the stream, removes the temporary file and returns false with
    // error naming the path and the cause.
    bool Commit(std::string* error);

    // Closes the stream and removes the temporary file; safe at any time.
    // Data already written in place (standard output, a device) stays.
    void Discard();

    // Removes the stale temporary files of earlier runs beside target (as
    // described above); returns how many. Called by Open before it creates
    // its own.
    static int RemoveStaleTempFiles(const std::string& target);

private:
    static std::string TempPrefix(const std::string& target);

    enum class Kind { None, StandardOutput, InPlace, Replace };

    static ssize_t CookieWrite(void* cookie, const char* data, size_t size);
    static int CookieClose(void* cookie);

    bool OpenStream(int fd, std::string* error);
    bool OpenReplacement(const std::string& target, const struct stat* existing, std::string* error);
    void CloseStream();

    Kind mKind = Kind::None;
    std::string mPath;      // as given, for messages
    std::string mTarget;    // the file renamed over (symlinks resolved)
    std::string mTempPath;  // the temporary file while it exists
    int mTempSlot = -1;     // its entry in the signal cleanup table
    int mFd = -1;
    int mWriteErrno = 0;  // first failed write's errno
    std::FILE* mStream = nullptr;
};

}  // namespace zwtools
