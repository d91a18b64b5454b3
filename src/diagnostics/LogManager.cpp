#include "diagnostics/LogManager.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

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
    manager.SetPrinter(nullptr, false);
    manager.installCount_ = 0;
    // A message after this point creates a new lazy printer; the manager and
    // the mutex themselves are never destroyed.
}

void LogManager::SetPrinter(std::unique_ptr<ILogPrinter> printer, bool systemLog) {
    // Cleared before the old printer goes, set once the new one is in place.
    systemLogPrinter_.store(false, std::memory_order_release);
    printer_ = std::move(printer);
    if (printer_ && systemLog) systemLogPrinter_.store(true, std::memory_order_release);
}

void LogManager::Print(int level, const char* letter, const char* tag, const char* fmt, va_list args) {
    if (!LevelEnabled(level)) return;
    // Inside an exported call the platform log may keep the line until the
    // call ends (LogBatchScope); outside one it goes out now, in print order.
    if (systemLogPrinter_.load(std::memory_order_acquire)) {
        AndroidSystemLogPrinter::Write(level, tag, fmt, args);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ILogPrinter* printer = PrinterLocked();
    if (printer != nullptr) printer->Print(level, letter, tag, fmt, args);
}

ILogPrinter* LogManager::PrinterLocked() {
    if (!printer_) {
        SetPrinter(CreateAndroidSystemLogPrinter(), true);
        if (!printer_) return nullptr;  // out of memory: message lost, next one retries
        installCount_ = 1;
    }
    return printer_.get();
}

namespace {
// A stream printer takes its text through a format.
void PrintAsText(ILogPrinter& printer, int level, const char* letter, const char* tag, const char* fmt, ...)
    ZW_PRINTF_LIKE(5, 6);
void PrintAsText(ILogPrinter& printer, int level, const char* letter, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    printer.Print(level, letter, tag, fmt, args);
    va_end(args);
}
}  // namespace

void LogManager::PrintText(int level, const char* letter, const PreparedTag& tag, const char* text) {
    if (!LevelEnabled(level)) return;
    if (systemLogPrinter_.load(std::memory_order_acquire)) {
        AndroidSystemLogPrinter::WriteText(level, tag.Full(), text);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ILogPrinter* printer = PrinterLocked();
    if (printer != nullptr) PrintAsText(*printer, level, letter, tag.Own(), "%s", text);
}

void LogManager::Install(std::unique_ptr<ILogPrinter> fresh, bool systemLog) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int32_t previous = installCount_;
    if (installCount_ < std::numeric_limits<int32_t>::max()) ++installCount_;
    if (previous != 0) {
        lock.unlock();
        return;  // the installed printer stays; fresh is discarded
    }
    // The replaced printer goes under the lock.
    if (fresh) SetPrinter(std::move(fresh), systemLog);
}

void LogManager::UseAndroidSystemLogPrinter() {
    Install(CreateAndroidSystemLogPrinter(), true);
}
void LogManager::UseFileLogPrinter(const std::string& path) {
    Install(CreateFileLogPrinter(path), false);
}
void LogManager::UseConsoleLogPrinter() {
    Install(CreateConsoleLogPrinter(), false);
}

void LogManager::ReleaseLogPrinter() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (installCount_ > std::numeric_limits<int32_t>::min()) --installCount_;
    if (installCount_ <= 0) SetPrinter(nullptr, false);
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
