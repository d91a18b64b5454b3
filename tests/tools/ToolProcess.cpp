/*
 * Starts a child process with its output streams sent to files in a temporary directory, waits for
 * it, and hands back its exit code, peak memory and captured text. RunTool builds the argument and
 * environment arrays, spawns the command, reaps it and reads the files before their directory is
 * deleted. The other functions deal with the paths, files and separated fields that tests need
 * around such runs.
 */
#include "ToolProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zwtest {

namespace {

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

}  // namespace

std::string ToolPath(const char* variable) {
    const char* value = std::getenv(variable);
    return value == nullptr ? std::string() : std::string(value);
}

ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args, const std::vector<std::string>& env,
                const std::string& stdinPath) {
    std::vector<std::string> command;
    if (const char* emulator = std::getenv("ZWMOT_EMULATOR")) command = SplitWords(emulator);
    command.push_back(tool);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of command, so command must not change between here and
    // the spawn. The null entry ends the array, as exec requires.
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Must live until both files are read back, because its destructor deletes them. With files
    // instead of pipes, a child that prints a lot cannot block on a full pipe while this process
    // sits in wait4.
    TempDir capture;
    const std::string outPath = capture.File("stdout");
    const std::string errPath = capture.File("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdinPath.empty()) posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ToolRun run;
    // The spawn functions return the error number instead of setting errno. exitCode keeps its
    // default of -1 here, and the reason goes into err.
    if (rc != 0) {
        run.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return run;
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error("wait4 failed");
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.maxRssKb = usage.ru_maxrss;
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    return run;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, hence the writable
    // copy with its own terminating NUL below.
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/zwmot-tools-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    mPath = name.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    std::filesystem::remove_all(mPath, ignored);
}

std::vector<std::string> TempDir::List() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mPath)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

std::vector<std::string> SplitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    // getline yields nothing after a final separator, so that last empty field is added here:
    // "a,b," gives "a", "b" and "", while an empty line gives no fields at all.
    if (!line.empty() && line.back() == separator) fields.emplace_back();
    return fields;
}

}  // namespace zwtest
