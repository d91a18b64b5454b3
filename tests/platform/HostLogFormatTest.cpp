// The host log's quick formatter against the C library's snprintf: the same
// bytes for every format it takes on, and a refusal (-1) for every other.
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/HostLogFormat.h"

// Formats built at run time, and odd flag mixes on purpose.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace zwtest {
namespace {

// -1 or the text the quick formatter made.
std::string Quick(size_t capacity, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The buffer is one byte longer than the capacity passed on and starts filled with 0x7f, so a
// write past the capacity shows up in the last byte. With capacity 6 the buffer has 7 bytes, and
// index 6 must still hold 0x7f afterwards. The NUL is looked for at the returned length, which
// therefore must not count it.
std::string Quick(size_t capacity, const char* fmt, ...) {
    std::vector<char> buffer(capacity + 1, '\x7f');
    va_list args;
    va_start(args, fmt);
    const int n = zw::FormatCommonConversions(buffer.data(), capacity, fmt, args);
    va_end(args);
    if (n < 0) return "-1";
    EXPECT_EQ(buffer[static_cast<size_t>(n)], '\0') << fmt;
    EXPECT_EQ(buffer[capacity], '\x7f') << "wrote past its capacity: " << fmt;
    return std::string(buffer.data(), static_cast<size_t>(n));
}

// The reference text. The string is built from the length vsnprintf reports, which is the length
// the full text needs, so formats used here must expand to fewer than 512 bytes.
std::string Libc(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Libc(const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return std::string(buffer, static_cast<size_t>(n));
}

// The arguments are expanded twice, once per formatter, so they must have no side effects. A
// refusal counts as a mismatch, since "-1" is then compared with the library's text.
#define EXPECT_SAME(...) EXPECT_EQ(Quick(256, __VA_ARGS__), Libc(__VA_ARGS__))

TEST(HostLogFormat, MatchesTheCLibraryOnWhatItHandles) {
    int anchor = 0;
    EXPECT_SAME("[%-13.13s, %3d] mot class:%d count >= %d", "FillInputInfo", 45, 1, 30);
    EXPECT_SAME("[%-13.13s, %3d] x", "MotAlgoDeinitTooLong", 1234);
    EXPECT_SAME("[%-13.13s, %3d] ", "ExactlyThirte", -7);
    EXPECT_SAME("[%-13.13s, %3d] %s", "", INT_MIN, "rest");
    EXPECT_SAME("[%-13.13s, %3d] %d%%", "f", 0, 5);
    EXPECT_SAME("[%-13.13s, %3d]", "no blank after", 12);  // not the full prefix: the general path
    EXPECT_SAME("plain text, no conversion");
    EXPECT_SAME("%s", "");
    EXPECT_SAME("100%% done %%");
    EXPECT_SAME("%d %d %d %d", 0, -1, INT_MAX, INT_MIN);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    EXPECT_SAME("%i|%5d|%-5d|%05d|%-05d|%05d|%1d", 7, -42, -42, -42, -42, 42, 123456);
#pragma GCC diagnostic pop
    EXPECT_SAME("%u %x %X %08x %-8X|", 4294967295u, 0xdeadbeefu, 0xdeadbeefu, 0xbeefu, 0xabcu);
    EXPECT_SAME("%ld %lu %lx %lld %llu %llx", LONG_MIN, ULONG_MAX, 0x123456789abcdefUL, LLONG_MIN, ULLONG_MAX,
                0xfedcba9876543210ULL);
    EXPECT_SAME("%zu %zd %jd %ju %td %zx", SIZE_MAX, static_cast<ssize_t>(-5), INTMAX_MIN, UINTMAX_MAX,
                static_cast<ptrdiff_t>(-77), static_cast<size_t>(255));
    EXPECT_SAME("%.3s|%.s|%.0s|%10s|%-10s|%-3.13s|%.20s", "abcdef", "abc", "abc", "abc", "abc", "abcdefghijklmnop",
                "short");
    EXPECT_SAME("%c%c|%5c|%-5c|", 'a', 'Z', 'x', 'y');
    EXPECT_SAME("%p %p %20p %-20p| %8p %-8p|", static_cast<void*>(&anchor), static_cast<void*>(nullptr),
                static_cast<void*>(&anchor), static_cast<void*>(&anchor), static_cast<void*>(nullptr),
                static_cast<void*>(nullptr));
    EXPECT_SAME("handle address [%p], MotAlgo address [%p]", static_cast<void*>(&anchor),
                reinterpret_cast<void*>(uintptr_t{1}));
    EXPECT_SAME("[%-13.13s, %3d] iou larger 1: %f", "Ious", 820, static_cast<double>(1.0000001f));
    EXPECT_SAME("%f|%f|%f|%f|%f|%f", 0.0, -0.0, 1.5, -2.25, 1e-7, -1e-7);
    // Halves of the last digit round to even; just above or below, to nearest.
    EXPECT_SAME("%f|%f|%f|%f", 0.0078125, 0.0234375, 2.5e-7, 7.5e-7);
    EXPECT_SAME("%f|%f|%f", 0.0000005, 0.0000015, 0.9999995);
    EXPECT_SAME("%f|%f|%f", 17592186044415.99, 4.9e-324, -2.2250738585072014e-308);
}

// Plain "%f" against the C library for values of every kind below 2^44: any
// bit pattern, floats (what log lines pass), and m / 2^s for every s that
// rounding can meet, odd multiples of 1/128 (exact halves) among them.
TEST(HostLogFormat, FixedPointGivesTheCLibrarysBytes) {
    std::mt19937_64 random(20270103);
    const auto same = [](double v) { EXPECT_EQ(Quick(64, "%f", v), Libc("%f", v)) << std::hexfloat << v; };
    for (int round = 0; round < 200000; ++round) {
        uint64_t bits = random();
        double v;
        switch (round % 4) {
            case 0: {  // any double below 2^44: exponent field 0 (subnormal) to 1023 + 43
                bits = (bits & ~(uint64_t{0x7FF} << 52)) | ((random() % (1023 + 44)) << 52);
                std::memcpy(&v, &bits, sizeof v);
                break;
            }
            case 1: {  // a float, as log lines pass them
                const uint32_t low = static_cast<uint32_t>(bits);
                float f;
                std::memcpy(&f, &low, sizeof f);
                v = std::isfinite(f) && std::fabs(f) < 1.7e13f ? f : 0.5;
                break;
            }
            case 2:  // m / 2^s
                v = std::ldexp(static_cast<double>(bits >> (11 + random() % 53)), -static_cast<int>(random() % 90));
                if (v >= 17592186044416.0) v = 0.25;
                break;
            default:  // exact halves and their neighbours
                v = std::ldexp(static_cast<double>((bits % 100000000) | 1), -7);
                v = random() % 3 == 0 ? std::nextafter(v, 0.0) : random() % 2 == 0 ? std::nextafter(v, 1e300) : v;
                break;
        }
        same((bits >> 7) % 2 == 0 ? v : -v);
        if (HasFailure()) return;
    }
}

TEST(HostLogFormat, RefusesWhatItLeavesToTheCLibrary) {
    const char* volatile hidden = nullptr;  // not known to be null at compile time
    const char* null = hidden;
    EXPECT_EQ(Quick(256, "%e %g", 1.0, 2.0), "-1");
    // "%f" only plain, finite and below 2^44.
    EXPECT_EQ(Quick(256, "%.3f", 1.5), "-1");
    EXPECT_EQ(Quick(256, "%8f", 1.5), "-1");
    EXPECT_EQ(Quick(256, "%-f", 1.5), "-1");
    EXPECT_EQ(Quick(256, "%0f", 1.5), "-1");
    EXPECT_EQ(Quick(256, "%lf", 1.5), "-1");
    EXPECT_EQ(Quick(256, "%F", 1.5), "-1");
    EXPECT_EQ(Quick(256, "%f", std::nan("")), "-1");
    EXPECT_EQ(Quick(256, "%f", -HUGE_VAL), "-1");
    EXPECT_EQ(Quick(256, "%f", 17592186044416.0), "-1");
    EXPECT_EQ(Quick(256, "%f", -1e300), "-1");
    EXPECT_EQ(Quick(256, "%*d", 5, 1), "-1");
    EXPECT_EQ(Quick(256, "%.*s", 2, "abc"), "-1");
    EXPECT_EQ(Quick(256, "%#x", 255u), "-1");
    EXPECT_EQ(Quick(256, "%+d", 1), "-1");
    EXPECT_EQ(Quick(256, "% d", 1), "-1");
    EXPECT_EQ(Quick(256, "%hd %hhd", static_cast<short>(1), static_cast<signed char>(2)), "-1");
    EXPECT_EQ(Quick(256, "%.3d", 1), "-1");
    EXPECT_EQ(Quick(256, "%s", null), "-1");  // "(null)" or nothing, depending on the precision
    EXPECT_EQ(Quick(256, "[%-13.13s, %3d] text", null, 1), "-1");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    EXPECT_EQ(Quick(256, "%05s", "a"), "-1");
#pragma GCC diagnostic pop
    EXPECT_EQ(Quick(256, "%ls", L"wide"), "-1");
    EXPECT_EQ(Quick(256, "%Lf", 1.0L), "-1");
    EXPECT_EQ(Quick(256, "%99999d", 1), "-1");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    EXPECT_EQ(Quick(256, "ends in %"), "-1");
    EXPECT_EQ(Quick(256, "%5%"), "-1");
    EXPECT_EQ(Quick(256, "%k", 1), "-1");
#pragma GCC diagnostic pop
}

TEST(HostLogFormat, TextThatDoesNotFitIsRefusedWithoutOverrun) {
    // capacity holds the text and its NUL exactly, or one byte short.
    EXPECT_EQ(Quick(6, "abc%d", 12), "abc12");
    EXPECT_EQ(Quick(5, "abc%d", 12), "-1");
    EXPECT_EQ(Quick(4, "%-6s|", "ab"), "-1");
    EXPECT_EQ(Quick(1, "%s", ""), "");
    EXPECT_EQ(Quick(4, "%s", "abc"), "abc");  // "%s" alone has a path of its own
    EXPECT_EQ(Quick(3, "%s", "abc"), "-1");
    EXPECT_EQ(Quick(1, "x"), "-1");
    EXPECT_EQ(Quick(8, "%p", static_cast<void*>(nullptr)), "(nil)");
    EXPECT_EQ(Quick(5, "%p", static_cast<void*>(nullptr)), "-1");
}

// The same format and values through both, behind the usual line prefix
// (which has a path of its own) or not.
template <class... Args>
void ExpectSame(bool prefixed, const std::string& body, const char* name, int line, Args... args) {
    // The name and line are used only behind the prefix; without it they are dropped and the
    // body's values come first.
    if (prefixed) {
        const std::string fmt = "[%-13.13s, %3d] " + body;
        EXPECT_EQ(Quick(256, fmt.c_str(), name, line, args...), Libc(fmt.c_str(), name, line, args...)) << fmt;
    } else {
        EXPECT_EQ(Quick(256, body.c_str(), args...), Libc(body.c_str(), args...)) << body;
    }
}

// Random formats built from the pieces the quick formatter takes, with
// random values, against snprintf.
TEST(HostLogFormat, RandomFormatsGiveTheCLibrarysBytes) {
    // The fixed seed makes the sequence the same on each run, so a failing round can be repeated.
    std::mt19937_64 random(20261224);
    const char* const flags[] = {"", "-", "0", "-0", "0-"};
    const char* const words[] = {"", "a", "MotAlgoProcess", "FillInputInfo", "x y z", "0123456789abcdef"};
    for (int round = 0; round < 20000; ++round) {
        const std::string flag = flags[random() % 5];
        // A width never starts with 0: that would be the flag.
        const std::string width = random() % 3 == 0 ? "" : std::to_string(1 + random() % 24);
        // The random shift of 0 to 63 bits spreads the values over all magnitudes: 0 keeps the
        // full 64-bit number, 63 leaves only 0 or -1. Without it small numbers would hardly ever
        // come up.
        const int64_t value = static_cast<int64_t>(random()) >> (random() % 64);
        const char* word = words[random() % 6];
        const bool prefixed = random() % 2 == 0;
        const char* name = words[random() % 6];
        const int line = static_cast<int>(static_cast<int64_t>(random()) >> (random() % 64));
        const std::string body = "<" + std::string(word) + ">";
        // Strings, pointers and characters get only the minus flag, because a zero flag on them is
        // not a supported format; %05s is refused above.
        const std::string left = random() % 2 == 0 ? "-" : "";
        switch (random() % 7) {
            case 0: ExpectSame(prefixed, body + "%" + flag + width + "d", name, line, static_cast<int>(value)); break;
            case 1:
                ExpectSame(prefixed, body + "%" + flag + width + "lld", name, line, static_cast<long long>(value));
                break;
            case 2: {
                // One value goes through three conversions in a row, which also checks that the
                // arguments are taken in step.
                const unsigned u = static_cast<unsigned>(value);
                ExpectSame(prefixed, body + "%" + flag + width + "u|%" + flag + width + "x|%" + flag + width + "X",
                           name, line, u, u, u);
                break;
            }
            case 3:
                ExpectSame(prefixed, body + "%" + flag + width + "zu", name, line, static_cast<size_t>(value));
                break;
            case 4: {
                // Precisions run from 0 to 19 and the longest word has 16 characters, so both cut
                // and uncut strings occur.
                const std::string precision = random() % 2 == 0 ? "" : "." + std::to_string(random() % 20);
                ExpectSame(prefixed, body + "%" + left + width + precision + "s", name, line, word);
                break;
            }
            case 5: {
                const void* pointer = random() % 4 == 0 ? nullptr : reinterpret_cast<const void*>(value);
                ExpectSame(prefixed, body + "%" + left + width + "p", name, line, pointer);
                break;
            }
            default: {
                // The range is 32 to 126, the printable ASCII characters, so a NUL never lands
                // inside the text.
                const int c = static_cast<int>(' ' + random() % 95);
                ExpectSame(prefixed, body + "%" + left + width + "c%%", name, line, c);
                break;
            }
        }
        // Stops at the first mismatch instead of reporting up to 20000 of them.
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace zwtest
