// zwmot-track's whole command line, run in this process (its main is built
// in as ZwmotTrackMain) in a scratch directory with a few recordings, a
// dataset and an earlier output. The input picks the words: every option,
// and values from file names of the scratch directory, formats, numbers in
// and out of range, and raw words (no '/', so nothing outside the scratch
// directory is named). After every run:
//   - the exit code is 0, 1 or 2; a command line the option parser refuses,
//     and every usage error (2), leaves the directory exactly as it was;
//   - the recording read (--input, or the dataset's files) is unchanged;
//   - no temporary file is left anywhere;
//   - a single run that fails changes nothing but its log file (and may
//     leave an empty --mot-results directory); one that succeeds leaves
//     every named output as a regular file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FuzzCheck.h"
#include "ZwMotV2.h"

int ZwmotTrackMain(int argc, char** argv);

namespace zwtest {
namespace {

const char* const kOptions[] = {
    "--input", "--output", "--format",  "--label",        "--width",        "--height",   "--mot-results",
    "--jsonl", "--log",    "--dataset", "--results",      "--jobs",         "--progress", "--no-progress",
    "--help",  "--bogus",  "-x",        "--input=in.txt", "--output=o.txt", "--jsonl=-",  "--verbose"};
const char* const kValues[] = {"in.txt",
                               "zw.txt",
                               "bad.txt",
                               "o.txt",
                               "o2.txt",
                               "r",
                               "r/human.txt",
                               "r/cat.txt",
                               "-",
                               "/dev/null",
                               "data",
                               "res",
                               "res/S.txt",
                               "data/S/det.txt",
                               "data/S/seqinfo.ini",
                               "lg.txt",
                               "missing/x.txt",
                               "mot",
                               "zwmot",
                               "MOT",
                               "0",
                               "1",
                               "6",
                               "7",
                               "-1",
                               "2",
                               "640",
                               "480",
                               "641",
                               "16384",
                               "16386",
                               "256",
                               "257",
                               "",
                               " 3",
                               "1e3",
                               "+4",
                               "data/S"};

// Files the scratch directory starts with.
const std::map<std::string, std::string>& Fixtures() {
    static const std::map<std::string, std::string> files = {
        {"in.txt", "1,-1,10,10,40,80,0.9\n2,-1,12,10,40,80,0.9\n2,-1,300,50,30,30,0.6\n4,-1,14,11,40,80,0.8\n"},
        {"zw.txt", "# zwmot-scene\n1,1,10,10,50,90,0.9\n1,3,100,100,140,150,0.7\n2,1,12,10,52,90,0.9\n"},
        {"bad.txt", "1,-1,10,10,40,80,0.9\n2,-1,x,10,40,80,0.9\n"},
        {"o.txt", "old\n"},
        {"data/S/det.txt", "1,-1,10,10,40,80,0.9\n2,-1,11,10,40,80,0.9\n"},
        {"data/S/seqinfo.ini", "[Sequence]\nimWidth=640\nimHeight=480\n"},
        {"data/T/det/det.txt", "3,-1,1,1,50,50,0.9\n1,-1,2,2,50,50,0.9\n"},
    };
    return files;
}

std::string Root() {
    static std::string root;
    if (root.empty()) {
        char name[] = "/tmp/zwfuzz-track-XXXXXX";
        if (::mkdtemp(name) == nullptr) std::abort();
        root = name;
    }
    return root;
}

// Every entry under dir: files with their bytes, directories as "/".
void Snapshot(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>* out) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name;
        const std::string key = prefix + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            (*out)[key] = "/";
            Snapshot(path, key + "/", out);
        } else {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            (*out)[key] = text.str();
        }
    }
    ::closedir(d);
}

void RemoveTree(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = ::opendir(path.c_str())) {
            std::vector<std::string> names;
            while (const dirent* e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
            }
            ::closedir(d);
            for (const std::string& n : names) RemoveTree(path + "/" + n);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

void Reset() {
    const std::string root = Root();
    std::map<std::string, std::string> now;
    Snapshot(root, "", &now);
    for (const auto& entry : now) {
        if (entry.first.find('/') == std::string::npos) RemoveTree(root + "/" + entry.first);
    }
    for (const auto& file : Fixtures()) {
        const std::string path = root + "/" + file.first;
        for (size_t i = root.size() + 1; i < path.size(); ++i) {
            if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
        }
        std::ofstream(path, std::ios::binary) << file.second;
    }
}

std::set<int> OpenDescriptors() {
    std::set<int> fds;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
        }
        ::closedir(d);
    }
    return fds;
}

std::set<int>& BaseDescriptors() {
    static std::set<int> fds;
    return fds;
}

}  // namespace
}  // namespace zwtest

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace zwtest;
    // No library log lines, and those there are go nowhere: the library
    // fixes its destination at its first line, which this call writes.
    ::setenv("vendor.camera.qlx.mot.logi.disable", "1", 1);
    ::unsetenv("vendor.camera.qlx.MotAlgo.bypass");
    ::setenv("ZWMOT_LOG_FILE", "/dev/null", 1);
    MotAlgoDeinit(nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
    if (::chdir(Root().c_str()) != 0) std::abort();
    Reset();
    std::atexit([] { RemoveTree(Root()); });
    BaseDescriptors() = OpenDescriptors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zwtest;
    std::vector<std::string> words = {"zwmot-track"};
    for (size_t i = 0; i < size && words.size() < 24; ++i) {
        const uint8_t b = data[i];
        if (b == 0xff) {  // a raw word up to the next NUL
            std::string raw;
            for (++i; i < size && data[i] != 0 && raw.size() < 32; ++i) raw += data[i] == '/' ? '_' : char(data[i]);
            if (raw == "..") raw = "dotdot";
            words.push_back(raw);
        } else if (b % 2 == 0) {
            words.push_back(kOptions[(b / 2) % (sizeof kOptions / sizeof kOptions[0])]);
        } else {
            words.push_back(kValues[(b / 2) % (sizeof kValues / sizeof kValues[0])]);
        }
    }
    // The options as the tool takes them (its flags taken out first), for
    // the checks.
    std::vector<char*> parseArgv;
    for (std::string& w : words) {
        if (w != "--progress" && w != "--no-progress" && w != "--verbose") parseArgv.push_back(&w[0]);
    }
    zwtools::CommandLine cl;
    std::string error;
    const bool parsed = zwtools::ParseCommandLine(static_cast<int>(parseArgv.size()), parseArgv.data(),
                                                  {"input", "output", "format", "label", "width", "height",
                                                   "mot-results", "jsonl", "log", "dataset", "results", "jobs"},
                                                  &cl, &error);
    const auto value = [&cl](const char* name) {
        const auto it = cl.values.find(name);
        return it == cl.values.end() ? std::string() : it->second;
    };

    std::map<std::string, std::string> before;
    Snapshot(".", "", &before);
    std::vector<std::string> argvWords = words;
    std::vector<char*> argv;
    for (std::string& w : argvWords) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const int rc = ZwmotTrackMain(static_cast<int>(argvWords.size()), argv.data());
    std::map<std::string, std::string> after;
    Snapshot(".", "", &after);

    ZWFUZZ_CHECK(rc == 0 || rc == 1 || rc == 2, "exit code %d", rc);
    if (!parsed) ZWFUZZ_CHECK(rc == 2, "a command line the parser refuses gave %d", rc);
    if (rc == 2 || cl.help) ZWFUZZ_CHECK(after == before, "a usage error or --help changed the files");
    for (const auto& entry : after) {
        // ".<name>.tmp.<pid>.XXXXXX", and not a name the command line gave.
        const size_t slash = entry.first.rfind('/');
        const std::string base = slash == std::string::npos ? entry.first : entry.first.substr(slash + 1);
        bool named = false;
        for (const std::string& w : words) named = named || w == entry.first || w.find("=" + entry.first) != w.npos;
        ZWFUZZ_CHECK(named || base[0] != '.' || base.find(".tmp.") == std::string::npos,
                     "temporary file '%s' left, exit %d", entry.first.c_str(), rc);
    }
    const std::string input = value("input");
    if (parsed && Fixtures().count(input) != 0) {
        ZWFUZZ_CHECK(after.count(input) != 0 && after.at(input) == Fixtures().at(input), "the input '%s' changed",
                     input.c_str());
    }
    if (parsed && value("dataset") == "data") {
        for (const auto& file : Fixtures()) {
            if (file.first.rfind("data/", 0) != 0) continue;
            ZWFUZZ_CHECK(after.count(file.first) != 0 && after.at(file.first) == file.second,
                         "the dataset file '%s' changed", file.first.c_str());
        }
    }
    const bool datasetMode = cl.values.count("dataset") != 0 || cl.values.count("results") != 0;
    if (parsed && !datasetMode && rc == 1) {
        const std::string log = value("log");
        for (const auto& entry : after) {
            if (entry.first == log) continue;
            const auto was = before.find(entry.first);
            const bool newEmptyDirectory =
                was == before.end() && entry.second == "/" && entry.first == value("mot-results");
            ZWFUZZ_CHECK(newEmptyDirectory || (was != before.end() && was->second == entry.second),
                         "a failed run wrote '%s'", entry.first.c_str());
        }
    }
    if (parsed && !datasetMode && rc == 0 && !cl.help) {
        for (const char* name : {"output", "jsonl"}) {
            const std::string path = value(name);
            if (path.empty() || path == "-" || path.rfind("/dev/", 0) == 0) continue;
            struct stat st {};
            ZWFUZZ_CHECK(::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode), "--%s '%s' missing after success", name,
                         path.c_str());
        }
    }
    // The log relay keeps its pipe for the library, which here never uses
    // it; a long fuzzing run must not run out of descriptors.
    for (int fd : OpenDescriptors()) {
        if (BaseDescriptors().count(fd) == 0) ::close(fd);
    }
    if (after != before) Reset();
    return 0;
}
