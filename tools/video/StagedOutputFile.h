// An output that a library writes by file name (a video, say), made to
// appear only when complete: it is written to a hidden temporary file in the
// target's folder, which Commit renames over the target and every failure,
// Discard, destruction and SIGINT, SIGTERM or SIGHUP remove. A target that
// is a directory, or the same file as one of the inputs, is refused before
// anything is created.
#pragma once

#include <string>
#include <vector>

namespace zwtools {

class StagedOutputFile {
public:
    StagedOutputFile() = default;
    ~StagedOutputFile() { Discard(); }
    StagedOutputFile(const StagedOutputFile&) = delete;
    StagedOutputFile& operator=(const StagedOutputFile&) = delete;

    // suffix ends the temporary name (e.g. ".avi", for writers that choose
    // the container by it).
    bool Create(const std::string& path, const std::vector<std::string>& inputs, const std::string& suffix,
                std::string* error);
    // Where to write until Commit.
    const std::string& TempPath() const { return temp_; }
    const std::string& Path() const { return path_; }
    bool Commit(std::string* error);
    void Discard();

private:
    std::string path_;
    std::string temp_;
    int slot_ = -1;
};

}  // namespace zwtools
