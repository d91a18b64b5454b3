/*
 * Reduces each name to an identity, either device and inode for a file that exists or a resolved
 * absolute path for one still to be created, and compares these. Check takes the identities of all
 * outputs first, compares them pairwise, then holds each input against them. It stops at the first
 * clash and opens or creates nothing, so the answer describes the file system only at the moment
 * of the call.
 */
#include "DistinctFiles.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace zwtools {

namespace {

// Ends the link walk in ResolveMissing even if the links form a cycle.
constexpr int kMaxSymlinkHops = 40;

// What a name stands for: an existing file, a path not yet created, or
// nothing to compare (a character device, or a name that cannot be resolved,
// which opening it reports later).
struct Identity {
    enum class Kind { None, Existing, Missing } kind = Kind::None;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
};

std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Leaf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The absolute, symlink-free name of a path whose last component does not
// exist: the deepest existing ancestor resolved by realpath, then the rest.
bool ResolveMissing(std::string path, std::string* resolved) {
    // Follows a dangling link in the last component to the name that would be created. A relative
    // target counts from the link's own directory: "logs/cur" pointing to "run1" becomes
    // "logs/run1".
    for (int hop = 0; hop <= kMaxSymlinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        // readlink cuts a long target without an error, so a completely filled buffer is treated
        // as truncated.
        if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return false;
        const std::string next(buffer, static_cast<size_t>(n));
        path = !next.empty() && next.front() == '/' ? next : Parent(path) + "/" + next;
    }
    std::string rest = Leaf(path);
    std::string directory = Parent(path);
    // Climbs until realpath finds a directory, moving each missing one into rest. With only /w
    // existing as the current directory, "new/a.txt" goes from directory "new" to ".", and the
    // result is "/w/new/a.txt".
    for (int depth = 0; depth < 4096; ++depth) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(directory.c_str(), nullptr), &std::free);
        if (real) {
            const std::string base = real.get();
            *resolved = (base == "/" ? "" : base) + "/" + rest;
            return true;
        }
        // Only a missing directory justifies climbing; "." and "/" have no parent left to try.
        if (errno != ENOENT || directory == "." || directory == "/") return false;
        rest = Leaf(directory) + "/" + rest;
        directory = Parent(directory);
    }
    return false;
}

// The input flag selects the descriptor behind "-" and keeps a missing input at None, since only
// an output may be created.
Identity IdentityOf(const std::string& path, bool input) {
    Identity id;
    struct stat st {};
    bool exists = false;
    if (path == "-") {
        exists = ::fstat(input ? STDIN_FILENO : STDOUT_FILENO, &st) == 0;
    } else if (path == "/dev/stdout" || path == "/dev/stderr") {
        exists = ::fstat(path == "/dev/stdout" ? STDOUT_FILENO : STDERR_FILENO, &st) == 0;
    } else if (::stat(path.c_str(), &st) == 0) {
        exists = true;
    } else if (errno == ENOENT && !input) {
        if (ResolveMissing(path, &id.path)) id.kind = Identity::Kind::Missing;
        return id;
    }
    // Leaving the kind at None exempts the name from every comparison.
    if (!exists || S_ISCHR(st.st_mode)) return id;
    id.kind = Identity::Kind::Existing;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
}

bool Same(const Identity& a, const Identity& b) {
    // Two None identities do not match either, so two unresolvable names are not reported as one
    // file.
    if (a.kind == Identity::Kind::None || a.kind != b.kind) return false;
    if (a.kind == Identity::Kind::Existing) return a.device == b.device && a.inode == b.inode;
    return a.path == b.path;
}

std::string Shown(const NamedFile& file, bool input) {
    if (file.path == "-") return file.role + (input ? " (standard input)" : " (standard output)");
    return file.role + " '" + file.path + "'";
}

}  // namespace

bool DistinctFiles::Check(std::string* error) const {
    std::vector<Identity> outputs;
    outputs.reserve(outputs_.size());
    for (const NamedFile& file : outputs_) outputs.push_back(IdentityOf(file.path, false));
    for (size_t i = 0; i < outputs.size(); ++i) {
        // With j below i each pair is compared once, and the message names the output added
        // earlier first.
        for (size_t j = 0; j < i; ++j) {
            if (Same(outputs[i], outputs[j])) {
                *error = Shown(outputs_[j], false) + " and " + Shown(outputs_[i], false) +
                         " are the same file; one would replace the other, so nothing is written";
                return false;
            }
        }
    }
    for (const NamedFile& file : inputs_) {
        const Identity in = IdentityOf(file.path, true);
        for (size_t i = 0; i < outputs.size(); ++i) {
            if (Same(in, outputs[i])) {
                *error = "the output " + Shown(outputs_[i], false) + " is the input " + Shown(file, true) +
                         "; refusing to overwrite it";
                return false;
            }
        }
    }
    return true;
}

}  // namespace zwtools
