#include "AtomicOutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "TempFileCleanup.h"

namespace zwtools {

namespace {

// A chain of 40 links still resolves, because the last pass of the loop looks at the target. A
// 41st link ends in ELOOP.
constexpr int kMaxSymlinkHops = 40;

std::string ErrnoText(int code) {
    return std::strerror(code);
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "out.txt" gives ".", "/out.txt" gives "/" and "/a/out.txt" gives "/a". Without the root case
    // the result would be an empty string.
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows path while it is a symlink and returns the name of the final
// target (which need not exist). False with errno set on a loop or a
// failing readlink.
bool FinalTarget(const std::string& path, std::string* target) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxSymlinkHops; ++hop) {
        struct stat link {};
        if (::lstat(current.c_str(), &link) != 0) {
            // A missing name is a valid answer: either the output is new or the link dangles, and
            // the file is to be created there.
            if (errno != ENOENT) return false;
            *target = current;
            return true;
        }
        if (!S_ISLNK(link.st_mode)) {
            *target = current;
            return true;
        }
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
        if (n < 0) return false;
        // readlink cuts a long target off without an error, so a full buffer has to count as too
        // long.
        if (static_cast<size_t>(n) >= sizeof buffer) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string next(buffer, static_cast<size_t>(n));
        // A relative target is resolved from the link's own directory, not the working directory:
        // "/a/link" pointing to "../b/out" becomes "/a/../b/out".
        current = next.front() == '/' ? next : DirectoryOf(current) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

// "-", and the names of an open descriptor (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N): written through that descriptor, so that its offset and
// append mode hold and a regular file behind it is not replaced.
int DescriptorNamed(const std::string& path) {
    if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string p = prefix;
        // At most six digits are accepted, so fd stays at or below 999999 and the sum below cannot
        // overflow.
        if (path.compare(0, p.size(), p) != 0 || path.size() == p.size() || path.size() > p.size() + 6) continue;
        int fd = 0;
        for (size_t i = p.size(); i < path.size(); ++i) {
            // A name such as "/dev/fd/3x" is no descriptor, and Open goes on to treat it as an
            // ordinary path.
            if (path[i] < '0' || path[i] > '9') return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

// A temporary file younger than this is never taken for stale: it may be
// one that another run has just created and not yet locked.
constexpr time_t kStaleAfterSeconds = 60;

// "<pid>.XXXXXX" after the prefix: the pid of the run that made the file.
bool PidOfTempName(const char* rest, pid_t* pid) {
    long long value = 0;
    const char* p = rest;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > 0x7fffffff) return false;
    }
    if (p == rest || *p != '.' || std::strlen(p + 1) != 6 || value <= 0) return false;
    *pid = static_cast<pid_t>(value);
    return true;
}

// Inode numbers are unique only within one file system, so the device has to match as well.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int ConnectUnixSocket(const std::string& path) {
    struct sockaddr_un address {};
    // A length equal to the array size is refused too, since the copy below includes the
    // terminating null.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The type of the listening socket is not known beforehand. connect reports EPROTOTYPE for a
    // wrong type, and only then is the next one tried.
    for (const int type : {SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM}) {
        const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) == 0) return fd;
        // close may change errno, and the caller builds its message from the value connect left.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        if (saved != EPROTOTYPE) return -1;
    }
    return -1;
}

}  // namespace

AtomicOutputFile::~AtomicOutputFile() {
    Discard();
}

bool AtomicOutputFile::Open(const std::string& path, std::string* error) {
    return Open(path, {}, error);
}

bool AtomicOutputFile::Open(const std::string& path, const std::vector<std::string>& inputs, std::string* error) {
    // An object can be opened again; output that was not committed is dropped first.
    Discard();
    if (path.empty() || path.back() == '/') {
        *error = "'" + path + "' is not a file name";
        return false;
    }
    struct stat existing {};
    bool exists = false;
    // Decided before stat, which would look for a file called "-" in the working directory.
    const int descriptor = DescriptorNamed(path);
    if (descriptor >= 0) {
        if (::fstat(descriptor, &existing) != 0) {
            *error = "cannot write to '" + path + "': " + ErrnoText(errno);
            return false;
        }
        exists = true;
    } else if (::stat(path.c_str(), &existing) == 0) {
        exists = true;
    } else if (errno != ENOENT) {
        *error = "cannot use '" + path + "' as output: " + ErrnoText(errno);
        return false;
    }
    const std::string shown = path == "-" ? "standard output" : "'" + path + "'";

    if (exists && !S_ISCHR(existing.st_mode)) {
        // existing and in both come from calls that follow symlinks, so an output that is a link
        // to an input is caught too.
        for (const std::string& input : inputs) {
            struct stat in {};
            // An input that cannot be examined counts as different and raises no error here.
            const bool known = input == "-" ? ::fstat(STDIN_FILENO, &in) == 0 : ::stat(input.c_str(), &in) == 0;
            if (known && SameFile(in, existing)) {
                *error = "the output " + shown + " is the input " +
                         (input == "-" ? std::string("standard input") : "'" + input + "'") +
                         "; refusing to overwrite it";
                return false;
            }
        }
    }

    mPath = path;
    if (descriptor >= 0) {
        std::fflush(descriptor == STDERR_FILENO ? stderr : stdout);  // anything printed before keeps its place
        // Set before OpenStream, whose failure path must not close a descriptor that belongs to
        // the process.
        mKind = Kind::StandardOutput;
        return OpenStream(descriptor, error);
    }
    if (exists && S_ISDIR(existing.st_mode)) {
        *error = shown + " is a directory";
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        int fd = -1;
        // open does not work on a socket, so that case needs a connection instead.
        if (S_ISSOCK(existing.st_mode)) {
            fd = ConnectUnixSocket(path);
        } else {
            // Blocks for a FIFO until a reader comes, as writing to it should.
            fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        }
        if (fd < 0) {
            *error = "cannot open " + shown + ": " + ErrnoText(errno);
            return false;
        }
        mKind = Kind::InPlace;
        return OpenStream(fd, error);
    }
    if (exists && existing.st_nlink > 1) {
        *error = shown + " has " + std::to_string(existing.st_nlink) +
                 " hard links; replacing it would leave the other names with the old data, so it is not written";
        return false;
    }
    std::string target;
    // stat followed the links, so existing already describes the file found here. For a dangling
    // link it is passed on as null and the new file gets default permissions.
    if (!FinalTarget(path, &target)) {
        *error = "cannot resolve " + shown + ": " + ErrnoText(errno);
        return false;
    }
    return OpenReplacement(target, exists ? &existing : nullptr, error);
}

std::string AtomicOutputFile::TempPrefix(const std::string& target) {
    return "." + BaseNameOf(target) + ".tmp.";
}

int AtomicOutputFile::RemoveStaleTempFiles(const std::string& target) {
    const std::string directory = DirectoryOf(target);
    const std::string prefix = TempPrefix(target);
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return 0;
    const time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        pid_t pid = 0;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0 || !PidOfTempName(name + prefix.size(), &pid)) {
            continue;
        }
        // The run that made it is gone: no process of that pid here ...
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const std::string path = directory + "/" + name;
        struct stat seen {};
        if (::lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_nlink != 1 ||
            seen.st_uid != ::geteuid() || now - seen.st_mtime < kStaleAfterSeconds) {
            continue;
        }
        // ... and none holds its lock, which every writer keeps until it
        // renames or removes the file, whatever its pid namespace or host.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && SameFile(opened, seen) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(path.c_str()) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

bool AtomicOutputFile::OpenReplacement(const std::string& target, const struct stat* existing, std::string* error) {
    // What a run killed by SIGKILL left next to this output goes first.
    RemoveStaleTempFiles(target);
    // Hidden name in the target's directory, so the rename stays on one
    // file system and is atomic; the pid and the lock tell a later run
    // whether it is still in use.
    std::string name = DirectoryOf(target) + "/" + TempPrefix(target) + std::to_string(::getpid()) + ".XXXXXX";
    const int fd = ::mkostemp(&name[0], O_CLOEXEC);  // created 0600: nobody else can read it meanwhile
    if (fd < 0) {
        *error = "cannot create a file next to '" + target + "': " + ErrnoText(errno);
        return false;
    }
    // Held until the file is closed: released when this process ends, however.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    mTempPath = name;
    mTempSlot = RememberTempFile(name.c_str());
    mTarget = target;
    mKind = Kind::Replace;
    mFd = fd;

    // Owner first: a change of owner may clear permission bits.
    int failed = 0;
    const char* what = "";
    if (existing != nullptr) {
        if (::geteuid() == 0 && ::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            failed = errno;
            what = "owner";
        } else if (::fchmod(fd, existing->st_mode & 0777) != 0) {
            failed = errno;
            what = "permissions";
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0) {
            failed = errno;
            what = "permissions";
        }
    }
    if (failed != 0) {
        *error = std::string("cannot give the new '") + mPath + "' its " + what + ": " + ErrnoText(failed);
        Discard();
        return false;
    }
    mFd = -1;
    if (!OpenStream(fd, error)) {
        Discard();
        return false;
    }
    return true;
}

ssize_t AtomicOutputFile::CookieWrite(void* cookie, const char* data, size_t size) {
    AtomicOutputFile* self = static_cast<AtomicOutputFile*>(cookie);
    size_t done = 0;
    while (done < size) {
        // write may accept only part of the data. If 1000 of 4096 bytes go out, the next pass
        // continues at offset 1000.
        const ssize_t n = ::write(self->mFd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Only the first cause is kept, as later failures may merely follow from it.
            if (self->mWriteErrno == 0) self->mWriteErrno = errno;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int AtomicOutputFile::CookieClose(void* cookie) {
    AtomicOutputFile* self = static_cast<AtomicOutputFile*>(cookie);
    int result = 0;
    // The descriptor behind standard output was open before this object used it and stays open
    // afterwards.
    if (self->mFd >= 0 && self->mKind != Kind::StandardOutput) {
        if (::close(self->mFd) != 0) {
            // Some file systems report a failed write only at close, so this counts as a write
            // error.
            if (self->mWriteErrno == 0) self->mWriteErrno = errno;
            result = -1;
        }
    }
    // Cleared even if close failed, so that CloseStream does not close the same number a second
    // time.
    self->mFd = -1;
    return result;
}

bool AtomicOutputFile::OpenStream(int fd, std::string* error) {
    mFd = fd;
    mWriteErrno = 0;
    // A stream of our own over the descriptor keeps the errno of a failed
    // write, which stdio forgets by the time the stream is checked.
    cookie_io_functions_t functions{};
    functions.write = &AtomicOutputFile::CookieWrite;
    functions.close = &AtomicOutputFile::CookieClose;
    mStream = ::fopencookie(this, "w", functions);
    if (mStream == nullptr) {
        *error = "cannot open a stream for " + (mPath == "-" ? std::string("standard output") : "'" + mPath + "'") +
                 ": " + ErrnoText(errno);
        // An in-place descriptor has no other owner at this point and is closed here.
        if (mKind != Kind::StandardOutput && mKind != Kind::Replace) ::close(fd);
        if (mKind == Kind::Replace) return false;  // the caller discards the temporary
        mFd = -1;
        mKind = Kind::None;
        return false;
    }
    return true;
}

void AtomicOutputFile::CloseStream() {
    if (mStream != nullptr) {
        std::fclose(mStream);  // closes mFd through CookieClose
        mStream = nullptr;
    }
    // Reached with an open descriptor only when no stream took it over, as after a failed step in
    // OpenReplacement.
    if (mFd >= 0) {
        if (mKind != Kind::StandardOutput) ::close(mFd);
        mFd = -1;
    }
}

bool AtomicOutputFile::Commit(std::string* error) {
    // This is also the answer to a second Commit, since the first one leaves mStream null.
    if (mStream == nullptr) {
        *error = "no output file is open";
        return false;
    }
    const std::string shown = mPath == "-" ? "standard output" : "'" + mPath + "'";
    // fflush covers what is still buffered, while ferror and mWriteErrno cover writes that failed
    // earlier.
    bool ok = std::fflush(mStream) == 0 && std::ferror(mStream) == 0 && mWriteErrno == 0;
    // EINVAL: a file system that cannot sync; the data is still written.
    if (ok && mKind == Kind::Replace && ::fsync(mFd) != 0 && errno != EINVAL) mWriteErrno = errno;
    if (std::fclose(mStream) != 0 && mWriteErrno == 0) mWriteErrno = errno;
    // fclose ends the stream whether it succeeds or not, so both members are reset before Discard
    // could close them again.
    mStream = nullptr;
    mFd = -1;
    if (!ok || mWriteErrno != 0) {
        *error = "cannot write " + shown + ": " + ErrnoText(mWriteErrno != 0 ? mWriteErrno : EIO);
        Discard();
        return false;
    }
    if (mKind == Kind::Replace) {
        // mTempPath keeps its value until the rename has worked, so after a failure Discard still
        // removes the file.
        ForgetTempFile(mTempSlot);
        mTempSlot = -1;
        if (::rename(mTempPath.c_str(), mTarget.c_str()) != 0) {
            *error = "cannot rename the finished output to '" + mTarget + "': " + ErrnoText(errno);
            Discard();
            return false;
        }
        // The temporary name is gone now; clearing it keeps a later Discard from unlinking
        // whatever might bear that name.
        mTempPath.clear();
        // The rename itself survives a crash only once the directory is synced.
        const int dir = ::open(DirectoryOf(mTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A failure to open or sync the directory is not reported, because the output already
        // stands under its final name.
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
    }
    mKind = Kind::None;
    return true;
}

void AtomicOutputFile::Discard() {
    // Closing flushes the buffer: text for an in-place output still goes out, text for a temporary
    // file goes into the file removed below.
    CloseStream();
    ForgetTempFile(mTempSlot);
    mTempSlot = -1;
    if (!mTempPath.empty()) {
        ::unlink(mTempPath.c_str());
        mTempPath.clear();
    }
    mKind = Kind::None;
}

}  // namespace zwtools
