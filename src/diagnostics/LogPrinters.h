// The printer family: where a log message ends up. The library itself only
// ever uses the timing Android printer; the stream printers exist for hosts
// that install them through LogManager.
#pragma once

#include <cstdarg>
#include <ostream>
#include <string>

#include "diagnostics/StdioFileBuf.h"

namespace QLX {

class ILogPrinter {
public:
    virtual ~ILogPrinter() = default;
    // One message. letter is the level letter and a blank ("D ", "I ", ...).
    virtual void Print(int level, const char* letter, const char* tag, const char* fmt, va_list args) = 0;
    // Same as the first form, for callers holding strings.
    virtual void Print(int level, const std::string& letter, const std::string& tag, const std::string& fmt,
                       va_list args);
    // Text put at the start of a stream line.
    virtual std::string GetTimePrefix() = 0;
};

class ITimingLogPrinter : public ILogPrinter {
public:
    using ILogPrinter::Print;
    // Untimed unless wrapped in TimingLogPrinter.
    std::string GetTimePrefix() override { return std::string(); }
};

// Writes "<prefix><pid> <tid> <letter><tag prefix><tag>: <text>" lines.
class OStreamLogPrinter : public ITimingLogPrinter {
public:
    using ITimingLogPrinter::Print;
    explicit OStreamLogPrinter(std::ostream* stream) : stream_(stream) {}
    void Print(int level, const char* letter, const char* tag, const char* fmt, va_list args) override;

private:
    std::ostream* stream_;  // not owned
};

class ConsoleLogPrinter : public OStreamLogPrinter {
public:
    ConsoleLogPrinter();
};

// Opens (truncates) the file on construction. A file that cannot be opened
// leaves the stream failed, and every message is dropped.
class FileLogPrinter : public OStreamLogPrinter {
public:
    explicit FileLogPrinter(const std::string& path);
    std::string GetTimePrefix() override { return std::string(); }

private:
    StdioFileBuf file_;
    std::ostream stream_;
};

// Forwards to the Android log, which formats and stamps the message itself.
class AndroidSystemLogPrinter : public ITimingLogPrinter {
public:
    using ITimingLogPrinter::Print;
    void Print(int level, const char* letter, const char* tag, const char* fmt, va_list args) override;
    // What Print does; it needs no printer (LogManager calls it without one).
    static void Write(int level, const char* tag, const char* fmt, va_list args);
    // A text given whole, under a tag in its platform-log form already.
    static void WriteText(int level, const char* fullTag, const char* text);
};

// Adds the local time stamp to a printer.
template <class Base>
class TimingLogPrinter final : public Base {
public:
    using Base::Base;
    std::string GetTimePrefix() override;
};

extern template class TimingLogPrinter<ConsoleLogPrinter>;
extern template class TimingLogPrinter<FileLogPrinter>;
extern template class TimingLogPrinter<AndroidSystemLogPrinter>;

}  // namespace QLX
