/*
 * Holds a file relay and a pipe and starts at most one of them: the relay for a log file, the pipe
 * when neither option is given and the variable is unset or empty.
 */
#include "LibraryLogRoute.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zwtools {

namespace {

// Read by the host library at its first line.
constexpr char kLogFileVariable[] = "ZWMOT_LOG_FILE";

}  // namespace

LibraryLogChoice LibraryLogChoiceOf(const CommandLine& cl, bool verbose) {
    LibraryLogChoice choice;
    const auto log = cl.values.find("log");
    choice.toFile = log != cl.values.end();
    if (choice.toFile) choice.file = log->second;
    choice.verbose = verbose;
    return choice;
}

// Only the pointer to the tool name is kept, so the string must outlive this object.
LibraryLogRoute::LibraryLogRoute(const char* tool, LibraryLogChoice choice) : tool_(tool), choice_(std::move(choice)) {}

bool LibraryLogRoute::CheckOptions(std::string* error) const {
    if (choice_.toFile && choice_.verbose) {
        *error = "--log and --verbose do not go together";
        return false;
    }
    return true;
}

void LibraryLogRoute::StartGathering() {
    const char* variable = std::getenv(kLogFileVariable);
    if (choice_.verbose || choice_.toFile || (variable != nullptr && variable[0] != '\0')) return;
    std::string error;
    if (!pipe_.Start(&error)) {
        std::fprintf(stderr, "%s: warning: %s; the library logs to standard error\n", tool_, error.c_str());
    }
}

bool LibraryLogRoute::OpenFile(std::string* error) {
    // Without a log file this succeeds at once and leaves error untouched.
    return !choice_.toFile || file_.Start(choice_.file, kLogFileVariable, error);
}

void LibraryLogRoute::PrintGathered() {
    // Finish must come before the tally is read, because the reader thread adds to it until then.
    // If the pipe was not started, it returns at once and the tally is empty.
    pipe_.Finish();
    pipe_.Tally().Print(stderr, tool_);
}

bool LibraryLogRoute::CloseFile(std::string* error) {
    return file_.Finish(error);
}

}  // namespace zwtools
