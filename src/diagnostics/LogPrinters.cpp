/*
 * Turns one log message into a line on a stream or an entry in the Android log. The stream path
 * asks a virtual call for the time prefix, so the timing wrapper changes the stamp without
 * touching the line layout. The Android path reads no member state, which lets static functions do
 * its work without a printer object.
 */
#include "diagnostics/LogPrinters.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <iomanip>
#include <iostream>

#include "PlatformApi.h"
#include "diagnostics/FormatLogText.h"
#include "diagnostics/LogConstants.h"
#include "diagnostics/TimePrefix.h"

namespace QLX {

namespace {
const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}
}  // namespace

void ILogPrinter::Print(int level, const std::string& letter, const std::string& tag, const std::string& fmt,
                        va_list args) {
    Print(level, letter.c_str(), tag.c_str(), fmt.c_str(), args);
}

void OStreamLogPrinter::Print(int level, const char* letter, const char* tag, const char* fmt, va_list args) {
    (void)level;
    if (stream_ == nullptr || stream_->fail()) return;  // fail() covers bad as well
    try {
        // Both strings are complete before anything is written, so running out of memory here
        // leaves no partial line.
        const std::string prefix = GetTimePrefix();
        const std::string text = FormatLogText(fmt, args);
        std::ostream& out = *stream_;
        // The left adjustment is deliberately left in place: from the second
        // line on, the numeric fields pad on the right.
        out << prefix << std::setw(6) << ::getpid() << ' ' << std::setw(6) << ::gettid() << ' ' << OrEmpty(letter)
            << std::setw(20) << LogTagPrefix << std::left << std::setw(10) << OrEmpty(tag) << ": " << text << '\n';
        out.flush();
    } catch (...) {
        // Out of memory while building the line: the message is lost, the
        // caller goes on.
    }
}

ConsoleLogPrinter::ConsoleLogPrinter() : OStreamLogPrinter(&std::cout) {}

// The base only stores the address of stream_, which is not constructed yet. file_ must stay
// declared before stream_, which takes it as its buffer.
FileLogPrinter::FileLogPrinter(const std::string& path)
    : OStreamLogPrinter(&stream_), file_(path.c_str(), "wbe"), stream_(&file_) {
    if (!file_.IsOpen()) stream_.setstate(std::ios_base::failbit);
}

void AndroidSystemLogPrinter::Print(int level, const char* letter, const char* tag, const char* fmt, va_list args) {
    (void)letter;
    Write(level, tag, fmt, args);
}

void AndroidSystemLogPrinter::Write(int level, const char* tag, const char* fmt, va_list args) {
    char fullTag[AndroidTagMaxLength + 1];
    std::memcpy(fullTag, LogTagPrefix, LogTagPrefixLength);
    const char* own = OrEmpty(tag);
    // The prefix takes 12 of the 40 characters, so at most 28 of the caller's tag fit; the
    // terminator then lands at index 40, the last byte.
    const size_t ownLength = strnlen(own, AndroidTagMaxLength - LogTagPrefixLength);
    std::memcpy(fullTag + LogTagPrefixLength, own, ownLength);
    fullTag[LogTagPrefixLength + ownLength] = '\0';

    va_list copy;
    // Formatting uses up a va_list, so the copy is spent and the caller's args stay unread.
    va_copy(copy, args);
#if defined(__GNUC__)
#pragma GCC diagnostic push
// The format was checked where the message was written.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    __android_log_vprint(AndroidPriorityForLevel(level), fullTag, OrEmpty(fmt), copy);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    va_end(copy);
}

void AndroidSystemLogPrinter::WriteText(int level, const char* fullTag, const char* text) {
    __android_log_write(AndroidPriorityForLevel(level), fullTag, OrEmpty(text));
}

template <class Base>
std::string TimingLogPrinter<Base>::GetTimePrefix() {
    return CurrentTimePrefix();
}

// The template's member body is visible only here, so another wrapped base needs its own
// instantiation or linking fails.
template class TimingLogPrinter<ConsoleLogPrinter>;
template class TimingLogPrinter<FileLogPrinter>;
template class TimingLogPrinter<AndroidSystemLogPrinter>;

}  // namespace QLX
