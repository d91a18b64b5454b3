// zwmot-dump: shows frame dumps of the tracking library as text, JSON or a
// picture.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "DumpCommandLine.h"
#include "DumpFile.h"
#include "DumpReport.h"
#include "FrameRender.h"
#include "PngFile.h"
#include "ToolExit.h"

int main(int argc, char** argv) {
    zwtools::DumpOptions options;
    std::string error;
    if (!zwtools::ParseDumpOptions(argc, argv, &options, &error)) {
        return zwtools::UsageError("zwmot-dump", error);
    }
    if (options.help) {
        std::fputs(zwtools::kDumpUsage, stdout);
        return 0;
    }

    // A file that fails sets the status but does not end the loop, so the remaining dumps are
    // still shown and a later success does not reset the failure.
    int status = 0;
    for (const std::string& path : options.files) {
        const auto data = zwtools::LoadDumpFile(path, &error);
        if (data == nullptr) {
            std::fprintf(stderr, "zwmot-dump: %s\n", zwtools::EscapeControlBytes(error).c_str());
            status = zwtools::kExitFailure;
            continue;
        }
        if (options.json) {
            zwtools::WriteJsonReport(stdout, path, *data);
        } else {
            zwtools::WriteTextReport(stdout, path, *data);
        }
        if (!options.pngPath.empty()) {
            std::string note;
            const zwtools::RgbCanvas canvas = zwtools::RenderDumpFrame(*data, options.chroma, &note);
            // A note is not a failure: the picture is still written and the status stays as it is.
            // The path is escaped because it may hold control bytes, while the note is built from
            // fixed text and numbers.
            if (!note.empty()) {
                std::fprintf(stderr, "zwmot-dump: %s: %s\n", zwtools::EscapeControlBytes(path).c_str(), note.c_str());
            }
            if (!zwtools::WritePngFile(options.pngPath, options.files, canvas, &error)) {
                std::fprintf(stderr, "zwmot-dump: %s\n", zwtools::EscapeControlBytes(error).c_str());
                status = zwtools::kExitFailure;
            }
        }
    }
    // Buffered output may fail only at this flush, and ferror also catches an earlier failed
    // write. Clearing errno first keeps a stale code from an unrelated call out of the message; if
    // the flush sets none, the plain "write error" is printed.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zwmot-dump: cannot write the report: %s\n",
                     errno != 0 ? std::strerror(errno) : "write error");
        status = zwtools::kExitFailure;
    }
    return status;
}
