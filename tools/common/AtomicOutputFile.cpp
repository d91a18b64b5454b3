#include "AtomicOutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zwtools {

namespace {

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

AtomicOutputFile::~AtomicOutputFile() { Discard(); }

bool AtomicOutputFile::Open(const std::string& path, std::string* error) {
    Discard();
    if (path.empty() || path.back() == '/') {
        *error = "'" + path + "' is not a file name";
        return false;
    }
    // Hidden name in the target directory, so the rename stays on one file
    // system and is atomic.
    std::string pattern = DirectoryOf(path) + "/." + BaseNameOf(path) + ".tmp.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot create a file next to '" + path + "': " + std::strerror(errno);
        return false;
    }
    // mkstemp creates 0600; give the result the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);

    mStream = ::fdopen(fd, "w");
    if (mStream == nullptr) {
        *error = "cannot open '" + std::string(name.data()) + "': " + std::strerror(errno);
        ::close(fd);
        ::unlink(name.data());
        return false;
    }
    mPath = path;
    mTempPath = name.data();
    return true;
}

bool AtomicOutputFile::Commit(std::string* error) {
    if (mStream == nullptr) {
        *error = "no output file is open";
        return false;
    }
    bool ok = std::fflush(mStream) == 0 && std::ferror(mStream) == 0;
    int savedErrno = errno;
    if (ok && ::fsync(::fileno(mStream)) != 0 && errno != EINVAL) {
        ok = false;
        savedErrno = errno;
    }
    if (std::fclose(mStream) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    mStream = nullptr;
    if (!ok) {
        *error = "cannot write '" + mPath + "': " + std::strerror(savedErrno);
        ::unlink(mTempPath.c_str());
        mTempPath.clear();
        return false;
    }
    if (std::rename(mTempPath.c_str(), mPath.c_str()) != 0) {
        *error = "cannot rename the finished output to '" + mPath + "': " + std::strerror(errno);
        ::unlink(mTempPath.c_str());
        mTempPath.clear();
        return false;
    }
    mTempPath.clear();
    return true;
}

void AtomicOutputFile::Discard() {
    if (mStream != nullptr) {
        std::fclose(mStream);
        mStream = nullptr;
    }
    if (!mTempPath.empty()) {
        ::unlink(mTempPath.c_str());
        mTempPath.clear();
    }
}

}  // namespace zwtools
