// The bounded formatter against the C library's vsnprintf, for the
// conversions both define the same way: flags "-+ #0" where the C standard
// defines them, digit and '*' widths and precisions, the integer lengths
// hh h l ll j z t, and d i u o x X c s p e E f F g G %. Up to four conversions with arguments of matching types
// taken from the input; the text, its length and the truncation must be the
// same. Arbitrary format strings (arguments unread) go in too and must only
// ever give a result, never a crash.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "bounded/SecureFunctions.h"

namespace zwtest {
namespace {

enum class Arg { Star, Int, Long, Double, String, Pointer };  // Star: a '*' width or precision

constexpr size_t kCapacity = 256;
constexpr int kMaxArgs = 4;
const char* const kStrings[] = {"", "a", "text", "a longer text with spaces", "%d not a format", "\xc3\xa9t\xc3\xa9"};

int Bounded(char* dest, size_t destMax, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vsnprintf_s(dest, destMax, count, format, args);
    va_end(args);
    return n;
}

int Library(char* dest, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int Library(char* dest, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(dest, size, format, args);
    va_end(args);
    return n;
}

struct Values {
    int stars[kMaxArgs];  // within +-500: integer precisions are capped at 512
    int ints[kMaxArgs];
    long long longs[kMaxArgs];
    double doubles[kMaxArgs];
    const void* pointers[kMaxArgs];  // a text of kStrings for %s
};

// Ordinary text between conversions; a '%' of its own would change the
// arguments, so it becomes '_'.
std::string Literal(zwtest::FuzzInput& in, size_t max) {
    std::string text = in.Text(max);
    for (char& c : text) {
        if (c == '%') c = '_';
    }
    return text;
}

// Appends one conversion to format and its argument kinds to args. Only
// the combinations the C standard defines: '#' for o x X and floating, '0'
// for numbers, '+' and ' ' for signed ones, no precision for c and p.
void AddConversion(zwtest::FuzzInput& in, std::string* format, std::vector<Arg>* args) {
    static const char kConversions[] = "diuoxXcspeEfFgG%";
    const char conversion = kConversions[in.Byte() % (sizeof kConversions - 1)];
    *format += '%';
    if (conversion == '%') {
        *format += '%';
        return;
    }
    const bool integer = std::strchr("diuoxX", conversion) != nullptr;
    const bool floating = std::strchr("eEfFgG", conversion) != nullptr;
    const bool isSigned = floating || conversion == 'd' || conversion == 'i';
    std::string allowed = "-";
    if (integer || floating) allowed += '0';
    if (isSigned) allowed += "+ ";
    if (floating || std::strchr("oxX", conversion) != nullptr) allowed += '#';
    const uint8_t flags = in.Byte();
    for (size_t i = 0; i < allowed.size(); ++i) {
        if (flags >> i & 1) *format += allowed[i];
    }
    const uint8_t widthKind = in.Byte() % 4;
    if (widthKind == 1) *format += std::to_string(in.Range(0, 40));
    if (widthKind == 2) {
        *format += '*';
        args->push_back(Arg::Star);
    }
    if (conversion != 'c' && conversion != 'p') {
        const uint8_t precisionKind = in.Byte() % 4;
        if (precisionKind == 1) *format += "." + std::to_string(in.Range(0, 40));
        if (precisionKind == 2) {
            *format += ".*";
            args->push_back(Arg::Star);
        }
    }
    static const char* const kLengths[] = {"", "hh", "h", "l", "ll", "j", "z", "t"};
    const char* length = integer ? kLengths[in.Byte() % 8] : "";
    *format += length;
    *format += conversion;
    if (integer) {
        args->push_back(length[0] == '\0' || length[0] == 'h' ? Arg::Int : Arg::Long);
    } else if (conversion == 'c') {
        args->push_back(Arg::Int);
    } else if (conversion == 's' || conversion == 'p') {
        args->push_back(conversion == 's' ? Arg::String : Arg::Pointer);
    } else {
        args->push_back(Arg::Double);
    }
}

void Compare(const std::string& format, const char* bounded, int boundedCount, const char* library, int libraryCount) {
    if (libraryCount < 0) return;  // the C library refused it: nothing to compare
    if (static_cast<size_t>(libraryCount) < kCapacity) {
        ZWFUZZ_CHECK(boundedCount == libraryCount, "'%s': %d characters, the C library %d", format.c_str(),
                     boundedCount, libraryCount);
        ZWFUZZ_CHECK(std::memcmp(bounded, library, static_cast<size_t>(libraryCount) + 1) == 0,
                     "'%s': '%s', the C library '%s'", format.c_str(), bounded, library);
    } else {
        // Cut at count = capacity - 1: -1 with the text's beginning kept.
        ZWFUZZ_CHECK(boundedCount == -1, "'%s': %d for a text too long", format.c_str(), boundedCount);
        size_t at = 0;
        while (at < kCapacity && bounded[at] == library[at]) ++at;
        ZWFUZZ_CHECK(at == kCapacity, "'%s': cut text differs from %zu: '%s', the C library '%.255s'", format.c_str(),
                     at, bounded, library);
    }
}

// Calls both with the arguments that kinds asks for, built up one at a time.
template <typename... Passed>
void Call(const std::string& format, const std::vector<Arg>& kinds, const Values& values, size_t index,
          Passed... passed) {
    if constexpr (sizeof...(Passed) < kMaxArgs) {
        if (index < kinds.size()) {
            switch (kinds[index]) {
                case Arg::Star: return Call(format, kinds, values, index + 1, passed..., values.stars[index]);
                case Arg::Int: return Call(format, kinds, values, index + 1, passed..., values.ints[index]);
                case Arg::Long: return Call(format, kinds, values, index + 1, passed..., values.longs[index]);
                case Arg::Double: return Call(format, kinds, values, index + 1, passed..., values.doubles[index]);
                // A text goes as const void*, which has the representation of char*.
                case Arg::String:
                case Arg::Pointer: return Call(format, kinds, values, index + 1, passed..., values.pointers[index]);
            }
        }
    }
    if (index != kinds.size()) return;
    char bounded[kCapacity + 16];
    char library[kCapacity + 16];
    std::memset(bounded, 0x7E, sizeof bounded);
    std::memset(library, 0x7E, sizeof library);
    const int b = Bounded(bounded, kCapacity, kCapacity - 1, format.c_str(), passed...);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    const int l = Library(library, kCapacity, format.c_str(), passed...);
#pragma GCC diagnostic pop
    Compare(format, bounded, b, library, l);
    for (size_t i = kCapacity; i < sizeof bounded; ++i) {
        ZWFUZZ_CHECK(bounded[i] == 0x7E, "'%s': wrote past the capacity", format.c_str());
    }
}

}  // namespace
}  // namespace zwtest

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zwtest;
    zwtest::FuzzInput in(data, size);
    if (in.Byte() == 0xFF) {
        // Any text as a format with no arguments: only the refusals matter,
        // so conversions that would read an argument stop the run early.
        const std::string format = in.Rest();
        if (format.find('%') != std::string::npos) {
            // Only "%%" pairs may stay; anything else would read arguments.
            std::string safe;
            size_t firstInvalid = std::string::npos;
            for (size_t i = 0; i < format.size(); ++i) {
                if (format[i] == '%' && (i + 1 >= format.size() || format[i + 1] != '%')) {
                    if (firstInvalid == std::string::npos) firstInvalid = safe.size();
                    safe += "%n";  // invalid: must be refused without reading
                    continue;
                }
                safe += format[i];
                if (format[i] == '%') safe += format[++i];
            }
            char out[64];
            const int n = Bounded(out, sizeof out, sizeof out - 1, safe.c_str());
            ZWFUZZ_CHECK(n == -1 || static_cast<size_t>(n) < sizeof out, "result %d", n);
            // A format shorter than the buffer cannot be cut: "%n" in it is a refusal, with nothing kept.
            const size_t length = std::strlen(safe.c_str());
            if (length < sizeof out - 1 && firstInvalid < length) {
                ZWFUZZ_CHECK(n == -1 && out[0] == '\0', "'%s' gave %d", safe.c_str(), n);
            }
        }
        return 0;
    }
    std::string format;
    std::vector<Arg> kinds;
    const int conversions = in.Byte() % 5;
    for (int i = 0; i < conversions && kinds.size() + 2 <= kMaxArgs; ++i) {
        format += Literal(in, in.Byte() % 6);
        AddConversion(in, &format, &kinds);
    }
    format += Literal(in, 4);
    Values values{};
    for (int i = 0; i < kMaxArgs; ++i) {
        const int star = in.Take<int16_t>();
        values.stars[i] = star % 4 == 0 ? star % 20 : star % 501;  // mostly small
        values.ints[i] = in.Take<int>();
        values.longs[i] = in.Take<long long>();
        values.doubles[i] = in.Take<double>();
        const bool text = static_cast<size_t>(i) < kinds.size() && kinds[i] == Arg::String;
        values.pointers[i] = text ? kStrings[in.Byte() % (sizeof kStrings / sizeof kStrings[0])]
                                  : reinterpret_cast<const void*>(in.Take<uintptr_t>() >> (in.Byte() % 64));
    }
    Call(format, kinds, values, 0);
    return 0;
}
