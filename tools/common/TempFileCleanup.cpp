#include "TempFileCleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace zwtools {

namespace {

// Read by the signal handler, so only fixed storage and atomic flags: a
// slot's path is complete before its flag is set and the flag is cleared
// before the path changes.
struct CleanupSlot {
    volatile sig_atomic_t used;
    char path[PATH_MAX];
};

CleanupSlot gSlots[kMaxCleanupFiles];
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
struct sigaction gPrevious[sizeof kSignals / sizeof kSignals[0]];
std::mutex gMutex;  // registration only, never in the handler
bool gInstalled = false;

void RemoveAndReraise(int signal) {
    for (CleanupSlot& slot : gSlots) {
        if (slot.used) ::unlink(slot.path);
    }
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        if (kSignals[i] == signal) ::sigaction(signal, &gPrevious[i], nullptr);
    }
    ::raise(signal);  // delivered when the handler returns (the signal is blocked here)
}

void InstallHandlers() {
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        struct sigaction current {};
        ::sigaction(kSignals[i], nullptr, &current);
        gPrevious[i] = current;
        // An ignored signal (nohup) must stay ignored.
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveAndReraise;
        sigemptyset(&action.sa_mask);
        for (const int other : kSignals) sigaddset(&action.sa_mask, other);
        ::sigaction(kSignals[i], &action, nullptr);
    }
}

}  // namespace

int RememberTempFile(const char* path) {
    const size_t length = std::strlen(path);
    if (length >= PATH_MAX) return -1;
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gInstalled) {
        InstallHandlers();
        gInstalled = true;
    }
    for (int i = 0; i < kMaxCleanupFiles; ++i) {
        if (gSlots[i].used) continue;
        std::memcpy(gSlots[i].path, path, length + 1);
        gSlots[i].used = 1;
        return i;
    }
    return -1;
}

void ForgetTempFile(int slot) {
    if (slot < 0 || slot >= kMaxCleanupFiles) return;
    std::lock_guard<std::mutex> lock(gMutex);
    gSlots[slot].used = 0;
}

}  // namespace zwtools
