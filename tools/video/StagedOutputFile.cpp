/*
 * Creates a uniquely named temporary beside the target, registers it for cleanup, and later
 * renames it into place or deletes it. temp_ carries the state: while it is empty, Commit fails
 * and Discard returns at once. Create discards an uncommitted temporary first, so one object can
 * serve several outputs in turn.
 */
#include "StagedOutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TempFileCleanup.h"

namespace zwtools {

bool StagedOutputFile::Create(const std::string& path, const std::vector<std::string>& inputs,
                              const std::string& suffix, std::string* error) {
    Discard();
    path_ = path;
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode)) {
        *error = "the output '" + path + "' is a directory";
        return false;
    }
    if (exists) {
        for (const std::string& input : inputs) {
            struct stat in {};
            // Comparing device and inode finds the same file behind links or a differently spelled
            // path.
            if (::stat(input.c_str(), &in) == 0 && in.st_dev == target.st_dev && in.st_ino == target.st_ino) {
                *error = "the output '" + path + "' is the input '" + input + "'";
                return false;
            }
        }
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // For out/a.avi and suffix .avi the pattern is out/.a.avi.XXXXXX.avi; mkstemps needs the
    // suffix length to find the X's.
    std::string name = folder + "." + base + ".XXXXXX" + suffix;
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        *error = "cannot create the output '" + path + "': " + std::strerror(errno);
        return false;
    }
    // mkstemps makes it private; give it what a new file (or the one it
    // replaces) would have.
    mode_t mode = 0;
    if (exists) {
        mode = target.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once; 022 gives mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    temp_ = name;
    slot_ = RememberTempFile(temp_.c_str());
    return true;
}

bool StagedOutputFile::Commit(std::string* error) {
    if (temp_.empty()) {
        *error = "the output '" + path_ + "' was never created";
        return false;
    }
    ForgetTempFile(slot_);
    slot_ = -1;
    // The rename replaces an old target in one step, so whoever writes the temporary must have
    // finished and closed it before Commit.
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        *error = "cannot write the output '" + path_ + "': " + std::strerror(errno);
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    temp_.clear();
    return true;
}

void StagedOutputFile::Discard() {
    if (temp_.empty()) return;
    ForgetTempFile(slot_);
    slot_ = -1;
    ::unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace zwtools
