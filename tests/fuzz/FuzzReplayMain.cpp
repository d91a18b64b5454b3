// Replays saved fuzzer inputs (files, or every file in the directories
// given) through the harness it is linked with, as a plain program: the
// GCC and sanitizer suites run the corpora this way, without libFuzzer.
// The library logs every frame to standard error; that goes to /dev/null
// so that only this program's summary and the sanitizers' reports show.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" __attribute__((weak)) void __sanitizer_set_report_fd(void* fd);

namespace zwtest {
namespace {

void CollectFiles(const std::string& path, std::vector<std::string>* files) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        files->push_back(path);
        return;
    }
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        CollectFiles(path + "/" + name, files);
    }
    ::closedir(dir);
}

}  // namespace
}  // namespace zwtest

int main(int argc, char** argv) {
    using namespace zwtest;
    const int report = ::dup(STDERR_FILENO);
    std::FILE* summary = report >= 0 ? ::fdopen(report, "w") : stderr;
    if (__sanitizer_set_report_fd != nullptr && report >= 0) {
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(report)));
    }
    if (report >= 0) zwtest::FuzzReportFd() = report;
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        ::dup2(devNull, STDERR_FILENO);
        ::close(devNull);
    }
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);

    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) CollectFiles(argv[i], &files);
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(summary, "%s: no inputs found\n", argv[0]);
        return 1;
    }
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) {
            std::fprintf(summary, "%s: cannot read %s\n", argv[0], file.c_str());
            return 1;
        }
        // A copy of exactly the input's size, so reads past it are caught.
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        std::fprintf(summary, "replaying %s\n", file.c_str());
        std::fflush(summary);
        LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    }
    std::fprintf(summary, "%s: %zu inputs replayed\n", argv[0], files.size());
    return 0;
}
