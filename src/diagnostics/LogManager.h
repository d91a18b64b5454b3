// The one process-wide owner of the current printer. Every install and
// release, and every print through a stream printer, is serialised by its
// mutex; while the printer is the Android system log (the library's own
// choice, and what a host installs unless it says otherwise), a message takes
// no lock: that printer keeps no state, and the platform log takes lines from
// any thread. The manager and its mutex live for the whole process (logging
// may happen from static destructors or late threads); at exit only the
// printer is released.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "diagnostics/Log.h"
#include "diagnostics/LogPrinters.h"
#include "diagnostics/NeverDestroyed.h"

namespace QLX {

class LogManager {
public:
    static LogManager& Instance();

    // Prints through the current printer, creating the Android printer on
    // first use. Drops the message if its level is masked out.
    void Print(int level, const char* letter, const char* tag, const char* fmt, va_list args);
    // Print(level, letter, tag.Own(), "%s", text), the same line.
    void PrintText(int level, const char* letter, const PreparedTag& tag, const char* text);

    // Install a printer. Only the first of nested installs takes effect; the
    // printer then stays until as many releases have been made.
    void UseAndroidSystemLogPrinter();
    void UseFileLogPrinter(const std::string& path);
    void UseConsoleLogPrinter();
    void ReleaseLogPrinter();

    // The mask lives beside the debug switch (logstate) so that
    // DebugLogEnabled() reads it without reaching the manager.
    void SetLogLevelMask(uint32_t mask) { logstate::levelMask.store(mask, std::memory_order_relaxed); }
    bool LevelEnabled(int level) const {
        return (logstate::levelMask.load(std::memory_order_relaxed) & static_cast<uint32_t>(level)) != 0;
    }
    int32_t InstallCount();

    // New timing printers, empty when memory runs out; nothing is installed.
    static std::unique_ptr<ILogPrinter> CreateAndroidSystemLogPrinter();
    static std::unique_ptr<ILogPrinter> CreateFileLogPrinter(const std::string& path);
    static std::unique_ptr<ILogPrinter> CreateConsoleLogPrinter();

private:
    friend class NeverDestroyed<LogManager>;
    LogManager() = default;

    // systemLog: fresh is an Android system log printer.
    void Install(std::unique_ptr<ILogPrinter> fresh, bool systemLog);
    // Replaces the printer (under the mutex).
    void SetPrinter(std::unique_ptr<ILogPrinter> printer, bool systemLog);
    // The printer, the Android one created when there is none yet; null
    // when memory ran out (under the mutex).
    ILogPrinter* PrinterLocked();
    static void ReleaseAtExit();

    std::unique_ptr<ILogPrinter> printer_;
    // printer_ is an Android system log printer: messages skip the mutex.
    std::atomic<bool> systemLogPrinter_{false};
    std::mutex mutex_;
    int32_t installCount_ = 0;
};

}  // namespace QLX
