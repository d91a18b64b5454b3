#include "diagnostics/LogManager.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "PlatformApi.h"
#include "diagnostics/LogBatchScope.h"

namespace QLX {

LogManager& LogManager::Instance() {
    static LogManager* const instance = [] {
        static NeverDestroyed<LogManager> storage;
        std::atexit(&LogManager::ReleaseAtExit);
        return &storage.Get();
    }();
    return *instance;
}

void LogManager::ReleaseAtExit() {
    LogManager& manager = Instance();
    std::lock_guard<std::mutex> lock(manager.mutex_);
    manager.printer_.reset();
    manager.installCount_ = 0;
    // A message after this point creates a new lazy printer; the manager and
    // the mutex themselves are never destroyed.
}

void LogManager::Print(int level, const char* letter, const char* tag, const char* fmt, va_list args) {
    if (!LevelEnabled(level)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!printer_) {
        printer_ = CreateAndroidSystemLogPrinter();
        if (!printer_) return;  // out of memory: message lost, next one retries
        installCount_ = 1;
    }
    printer_->Print(level, letter, tag, fmt, args);
    // Inside an exported call the platform log may keep the line until the
    // call ends; outside one it goes out now, still in print order.
    if (!zw::InsideLogBatch()) zw::FlushPlatformLog();
}

void LogManager::Install(std::unique_ptr<ILogPrinter> fresh) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int32_t previous = installCount_;
    if (installCount_ < std::numeric_limits<int32_t>::max()) ++installCount_;
    if (previous != 0) {
        lock.unlock();
        return;  // the installed printer stays; fresh is discarded
    }
    if (fresh) printer_.swap(fresh);  // the replaced printer goes with fresh, under the lock
    fresh.reset();
}

void LogManager::UseAndroidSystemLogPrinter() {
    Install(CreateAndroidSystemLogPrinter());
}
void LogManager::UseFileLogPrinter(const std::string& path) {
    Install(CreateFileLogPrinter(path));
}
void LogManager::UseConsoleLogPrinter() {
    Install(CreateConsoleLogPrinter());
}

void LogManager::ReleaseLogPrinter() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (installCount_ > std::numeric_limits<int32_t>::min()) --installCount_;
    if (installCount_ <= 0) printer_.reset();
}

int32_t LogManager::InstallCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return installCount_;
}

std::unique_ptr<ILogPrinter> LogManager::CreateAndroidSystemLogPrinter() {
    return std::unique_ptr<ILogPrinter>(new (std::nothrow) TimingLogPrinter<AndroidSystemLogPrinter>());
}

std::unique_ptr<ILogPrinter> LogManager::CreateFileLogPrinter(const std::string& path) {
    try {
        return std::unique_ptr<ILogPrinter>(new (std::nothrow) TimingLogPrinter<FileLogPrinter>(path));
    } catch (...) {  // the stream's own set-up ran out of memory
        return nullptr;
    }
}

std::unique_ptr<ILogPrinter> LogManager::CreateConsoleLogPrinter() {
    try {
        return std::unique_ptr<ILogPrinter>(new (std::nothrow) TimingLogPrinter<ConsoleLogPrinter>());
    } catch (...) {
        return nullptr;
    }
}

}  // namespace QLX
