// The files one run reads and writes, checked before any of them is opened:
// no two outputs may be one file, no output may be an input, or one output
// would silently replace another (or the recording) when the run ends.
//
// Two names are one file when both exist and have the same device and
// inode (hard links, symlinks, "a/../b", /dev/stdout and "-"), or when
// neither exists yet and they resolve to the same path (symlinks of the
// existing directories and dangling symlinks followed). Character devices
// (a terminal, /dev/null) can take any number of writers and are not
// compared.
#pragma once

#include <string>
#include <vector>

namespace zwtools {

struct NamedFile {
    std::string role;  // how the user named it, e.g. "--jsonl"
    std::string path;  // "-": standard output (or standard input for an input)
};

class DistinctFiles {
public:
    void AddOutput(const std::string& role, const std::string& path) { outputs_.push_back({role, path}); }
    void AddInput(const std::string& role, const std::string& path) { inputs_.push_back({role, path}); }

    // False, with both names in error, when two outputs or an output and an
    // input are one file.
    bool Check(std::string* error) const;

private:
    std::vector<NamedFile> outputs_;
    std::vector<NamedFile> inputs_;
};

}  // namespace zwtools
