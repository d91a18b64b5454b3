// The formatting engine's conversions: standard ones against the host's
// formatter, the library's own rules against fixed texts, invalid formats,
// and the limits of widths and precisions.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <string>

#include "bounded/FormatTestHelpers.h"

namespace zwtest {
namespace {

// Both results are computed while the table is being built, so the comparison loop only reads
// stored values. A crash inside a conversion therefore happens before any case name is traced.
struct HostCase {
    const char* format;
    Formatted ours;
    Formatted host;
};

// The arguments are expanded twice, once for each formatter, so they must have no side effects.
// The ## drops the comma when a format takes no arguments, as in "plain text". Host carries the
// printf attribute, which lets the compiler check the argument types against the format.
#define SAME_AS_HOST(fmt, ...)                                 \
    HostCase {                                                 \
        fmt, Fmt(fmt, ##__VA_ARGS__), Host(fmt, ##__VA_ARGS__) \
    }

void ExpectSameAsHost(const HostCase* begin, const HostCase* end) {
    for (const HostCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->format);
        EXPECT_EQ(c->ours, c->host);
    }
}

// The value is only printed, never dereferenced, so it need not be a valid address.
void* Address(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

TEST(FormatConversionsTest, IntegerCharacterAndStringConversionsMatchTheHost) {
    // Several rows aim at corners of the standard rules. A zero with precision 0 prints no digits,
    // but "%#.0o" still prints "0". A negative width argument means left alignment, so 3 in width
    // -5 gives "3" and four spaces. A negative precision argument counts as absent, so -1 with 42
    // prints "42".
    const HostCase cases[] = {
        SAME_AS_HOST("plain text"),
        SAME_AS_HOST("100%% sure"),
        SAME_AS_HOST("%d|%i|%d", INT_MIN, INT_MAX, 0),
        SAME_AS_HOST("%+d|%+d|% d|% d|%+d", 5, -5, 5, -5, 0),
        SAME_AS_HOST("[%6d][%-6d][%06d][%+06d]", -42, -42, -42, 42),
        SAME_AS_HOST("[%.4d][%8.4d][%-8.4d]", -42, 42, 42),
        SAME_AS_HOST("[%.0d][%5.0d][%.0x][%#.0o][%#.0x]", 0, 0, 0u, 0u, 0u),
        SAME_AS_HOST("%u|%o|%x|%X", 4294967295u, 8u, 48879u, 48879u),
        SAME_AS_HOST("%#o|%#o|%#.3o|%#5o|%#x|%#X|%#08x|%#-8x|", 8u, 0u, 8u, 8u, 255u, 255u, 255u, 255u),
        SAME_AS_HOST("%ld|%lu|%lld|%llu|%llx|%#llX|%llo", LONG_MIN, ULONG_MAX, LLONG_MIN, ULLONG_MAX, ULLONG_MAX,
                     0xABCDEFull, ULLONG_MAX),
        SAME_AS_HOST("%jd|%ju|%zu|%zx|%td", INTMAX_MIN, UINTMAX_MAX, SIZE_MAX, size_t{4096}, PTRDIFF_MIN),
        SAME_AS_HOST("[%c][%3c][%-3c]", 'a', 'b', 'c'),
        SAME_AS_HOST("[%s][%8s][%-8s][%.2s][%8.2s][%.0s]", "text", "text", "text", "text", "text", "text"),
        SAME_AS_HOST("[%*d][%-*d][%*d][%*s]", 5, 1, 5, 2, -5, 3, 4, "ab"),
        SAME_AS_HOST("[%.*d][%.*s][%.*d]", 3, 7, 2, "abc", -1, 42),
        SAME_AS_HOST("%p|%20p|%-20p|", Address(0x1234), Address(0xdeadbeef), Address(0xabc)),
    };
    ExpectSameAsHost(std::begin(cases), std::end(cases));
}

TEST(FormatConversionsTest, FloatingConversionsMatchTheHost) {
    // The long precisions go past the digits a value really has. 0x1p-1074 has exactly 1074
    // decimals, so "%.1500f" ends in 426 zeros that are pure padding. The longest outputs stay
    // below kLargeCapacity; a row that exceeded it would compare cut text.
    const HostCase cases[] = {
        SAME_AS_HOST("%f|%e|%g|%E|%G|%F", 3.14159, 31415.9, 0.0001234, 1e-10, 1e20, 2.5),
        SAME_AS_HOST("[%10.3f][%-10.3f][%010.3f][%+.2e][% .1f][%+010.2e]", -3.14159, 3.14159, -3.14159, 12345.678, 2.0,
                     12345.678),
        SAME_AS_HOST("[%#.0f][%#.0e][%#g][%g][%.0g][%.0e][%.0f]", 3.0, 3.0, 1.5, 100000.0, 12345.0, 0.5, 2.5),
        SAME_AS_HOST("[%f][%F][%e][%08.2f][%-8f][%+f][%010e]", INFINITY, -INFINITY, NAN, -INFINITY, INFINITY, INFINITY,
                     NAN),
        SAME_AS_HOST("%Lf|%.20Le|%Lg|%12.3LE", 1.5L, 1.0L / 3, 1e300L, -2.25L),
        SAME_AS_HOST("%f", 1e308),
        // Widths far beyond any temporary buffer are padded by the engine.
        SAME_AS_HOST("[%600.2f][%-600e][%0600.1f][%600f]", 1.25, -2.5, -7.75, -INFINITY),
        // Precisions past the exact expansion: the engine writes the tail zeros.
        SAME_AS_HOST("%.1100f", 1.0 / 3),
        SAME_AS_HOST("%.1500f", 0x1p-1074),
        SAME_AS_HOST("%.1200e|%.1200E", 0x1p-1074, 0x1.fffffffffffffp+1023),
        SAME_AS_HOST("%#.1500g|%.1500g|%#.1500G", 1e300, 0.1, 1e-300),
        SAME_AS_HOST("[%.3000f][%#.3000g][%03000.1f]", INFINITY, NAN, -INFINITY),
        SAME_AS_HOST("%Lf", LDBL_MAX),
        SAME_AS_HOST("%.17000Lf", LDBL_TRUE_MIN),
        SAME_AS_HOST("%.2000Le|%#.6000Lg", LDBL_TRUE_MIN, LDBL_TRUE_MIN),
    };
    ExpectSameAsHost(std::begin(cases), std::end(cases));
}

// Holds no expected return value, because ExpectRules derives it from the length of the text. Only
// formats that succeed and fit can be listed this way.
struct RuleCase {
    const char* format;
    Formatted actual;
    std::string expected;
};

// The expected text comes first and the format second. Fmt has no printf attribute, so conversions
// outside the standard set pass without a compiler format check, and the argument types have to be
// matched to the format by hand.
#define RULE(expected, fmt, ...)               \
    RuleCase {                                 \
        fmt, Fmt(fmt, ##__VA_ARGS__), expected \
    }

void ExpectRules(const RuleCase* begin, const RuleCase* end) {
    for (const RuleCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->format);
        // A success returns the number of bytes written, so the row for "%Is" must yield result 2
        // and text "Is".
        EXPECT_EQ(c->actual, (Formatted{static_cast<int>(c->expected.size()), c->expected}));
    }
}

// Typed constants make each variadic argument have the pointer type that its conversion reads,
// which a bare null would not show.
const char* const kNullText = nullptr;
const wchar_t* const kNullWide = nullptr;
void* const kNullAddress = nullptr;

TEST(FormatConversionsTest, LibraryRulesBeyondTheStandard) {
    const RuleCase cases[] = {
        RULE("(null)|[    (null)][(nu]", "%s|[%10s][%.3s]", kNullText, kNullText, kNullText),
        RULE("(null)|(null)", "%ls|%S", kNullWide, kNullWide),
        RULE("(nil)|     (nil)|(nil)  |", "%p|%10p|%-7p|", kNullAddress, kNullAddress, kNullAddress),
        RULE("0x1234|0xabcdef|0x1", "%p|%p|%p", Address(0x1234), Address(0xABCDEF), Address(1)),
        RULE("0|0|0x10|0X10", "%#x|%#X|%#x|%#X", 0u, 0u, 16u, 16u),
        // Short lengths keep the low bits of the promoted argument.
        RULE("44|44|4464|4464|ff|-128", "%hhd|%hhu|%hd|%hu|%hhx|%hhd", 300, 300, 70000, 70000, -1, 128),
        // Flag combinations where one flag overrides another.
        RULE("+5|-42   |    0042|    002a|+1.0e+00  ", "%+ d|%-06d|%08.4d|%08.4x|%-+ 010.1e", 5, -42, 42, 42u, 1.0),
        // Integer precision is capped at 512 digits.
        RULE(std::string(511, '0') + "7", "%.600d", 7),
        RULE("-" + std::string(511, '0') + "5", "%.1000d", -5),
        RULE(std::string(512, '0'), "%.*x", 100000, 0u),
        // Length modifiers outside the standard set.
        RULE("-9223372036854775808|ffffffffffffffff", "%I64d|%I64x", INT64_MIN, UINT64_MAX),
        RULE("-9223372036854775808|18446744073709551615", "%Id|%Iu", INT64_MIN, UINT64_MAX),
        RULE("-1|4294967295", "%I32d|%I32u", -1, 0xFFFFFFFFu),
        RULE("-5|5|-9223372036854775807", "%qd|%qu|%Ld", -5LL, 5ULL, -INT64_MAX),
        RULE("18446744073709551615|7", "%Zu|%Zd", SIZE_MAX, size_t{7}),
        RULE("-3|4", "%Nd|%wd", -3, 4),
        RULE("2.500000|-1.500000e+00", "%qf|%Le", 2.5L, -1.5L),
        // Wide characters, converted through the locale (plain ASCII here).
        RULE("Z|xy|A|bc", "%C|%S|%wc|%ws", static_cast<wint_t>(L'Z'), L"xy", static_cast<wint_t>(L'A'), L"bc"),
        RULE("[  abc][ab][q  ]", "[%5ls][%.2ls][%-3lc]", L"abc", L"abc", static_cast<wint_t>(L'q')),
        // An 'I' that starts no length modifier is plain text.
        RULE("I", "%I"),
        RULE("Is", "%Is"),
        RULE("I3d", "%5I3d"),
        RULE("I6", "%-I6"),
        RULE("I7", "%I%d", 7),
        RULE("%", "%%"),
    };
    ExpectRules(std::begin(cases), std::end(cases));
}

TEST(FormatConversionsTest, PrecisionBoundsWhatIsReadFromAString) {
    // Neither array has a terminator, and the largest precision equals the number of elements. The
    // engine must stop on the precision alone, without looking for a terminator at the next
    // position.
    const char unterminated[3] = {'a', 'b', 'c'};  // the sanitizers flag any read past it
    EXPECT_EQ(Fmt("%.3s|%.2s", unterminated, unterminated), (Formatted{6, "abc|ab"}));
    const wchar_t wideUnterminated[2] = {L'x', L'y'};
    EXPECT_EQ(Fmt("%.2ls", wideUnterminated), (Formatted{2, "xy"}));
}

TEST(FormatConversionsTest, UnconvertibleWideCharacters) {
    const wchar_t bad = static_cast<wchar_t>(0x7FFFFFFF);  // outside every character set
    const wchar_t text[] = {L'o', L'k', bad, L'\0'};
    // The failure discards what was already converted: the "ab" before the bad character is gone,
    // as is the "ok" in the next check.
    EXPECT_EQ(Fmt("ab%lc", static_cast<wint_t>(bad)), (Formatted{-1, ""}));
    EXPECT_EQ(Fmt("ab%ls", text), (Formatted{-1, ""}));
    // The two bytes of "ok" use up the precision, so the bad third character is never converted
    // and the call succeeds.
    EXPECT_EQ(Fmt("%.2ls", text), (Formatted{2, "ok"})) << "characters past the precision are not converted";
}

// Runs a test under a UTF-8 character type and then puts the previous one back. The locale belongs
// to the whole process, so leaving it changed would alter the wide conversions of tests that run
// later.
class Utf8Locale : public ::testing::Test {
protected:
    void SetUp() override {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        // The name is copied into a string because a later setlocale call may overwrite the
        // storage it points to. It is stored before the skip below, since TearDown runs for a
        // skipped test too and uses it.
        saved_ = current != nullptr ? current : "C";
        if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    }
    void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }

private:
    std::string saved_;
};

TEST_F(Utf8Locale, WideTextIsWrittenAsMultibyte) {
    // Width and precision both count bytes here. The character U+00E9 takes two, so "%4lc" adds
    // two spaces. Of the two characters in a four-byte text, "%.1ls" can write none, while "%.2ls"
    // and "%.3ls" each write one. "%5.3ls" writes that one character after three spaces.
    const RuleCase cases[] = {
        RULE("\xc3\xa9t\xc3\xa9", "%ls", L"\u00e9t\u00e9"),
        RULE("\xe2\x82\xac|  \xc3\xa9", "%lc|%4lc", static_cast<wint_t>(0x20AC), static_cast<wint_t>(0xE9)),
        // A precision counts bytes and never splits a character.
        RULE("|\xc3\xa9|\xc3\xa9", "%.1ls|%.2ls|%.3ls", L"\u00e9\u00e9", L"\u00e9\u00e9", L"\u00e9\u00e9"),
        RULE("   \xc3\xa9", "%5.3ls", L"\u00e9\u00e9"),
    };
    ExpectRules(std::begin(cases), std::end(cases));
}

TEST(FormatConversionsTest, InvalidFormatsGiveAnEmptyBuffer) {
    // The list covers formats that end too early ("%5", "%.", "%hh"), conversions that are not
    // accepted ("%n", "%a", "%y") and length modifiers that do not combine ("%lq", "%lll"). "%%"
    // is valid, but a flag or width between the two signs makes it invalid. Text before the bad
    // conversion is dropped as well, as "abc%" shows.
    const char* const formats[] = {
        "%n",   "ab%n", "%hn", "%a",   "%A",   "%La", "%y",  "%k",  "%#",    "%",
        "abc%", "%5",   "%-",  "%.",   "%.5",  "%*",  "%.*", "%l",  "%hh",   "%I32",
        "%I64", "%hq",  "%lq", "%hhh", "%lll", "%Lz", "%5%", "%-%", "%I32q", "%I64n",
    };
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        EXPECT_EQ(Fmt(format), (Formatted{-1, ""}));
    }
}

TEST(FormatConversionsTest, NothingAfterAnInvalidConversionIsRead) {
    // Dereferencing either of these would crash: they must stay unread.
    const char* const bogus = reinterpret_cast<const char*>(uintptr_t{1});
    // The "%d" takes the 1, the "%n" is refused, and "%s" would be the one to read the bogus
    // pointer.
    EXPECT_EQ(Fmt("%d%n%s", 1, bogus), (Formatted{-1, ""}));
    EXPECT_EQ(Fmt("%s%y%s%s", "ok", bogus, bogus), (Formatted{-1, ""}));
    // The two stars account for the 1 and the 2, which puts the bogus pointer exactly where "%s"
    // would look for it.
    EXPECT_EQ(Fmt("%*.*n%s", 1, 2, bogus), (Formatted{-1, ""}));
}

// Formats into 16 bytes with count 15, so that enormous widths can be tested without enormous
// buffers. Because count is below destMax, cut text is kept: a valid but too long result gives -1
// with 15 characters, while an invalid format gives -1 with an empty text. The limit tests rely on
// that difference.
Formatted Small(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool guardsIntact = false;
    Formatted f = zwtest::VFormatInto(16, 15, format, args, &guardsIntact);
    va_end(args);
    EXPECT_TRUE(guardsIntact);
    return f;
}

// Locates the edges of accepted widths and precisions, which differ by source. For 214748369
// written as digits, the value before the last digit is 21474836, so a 9 may still follow. For
// 214748370 it is 21474837, and the final 0 is refused. As an argument, a precision may not exceed
// 214748360. A width argument of INT_MAX is accepted, but a negative one may not go below
// -214748360.
TEST(FormatConversionsTest, WidthAndPrecisionLimits) {
    // Fifteen characters are what Small can hold next to the terminator, so expected texts that
    // were cut have this length. For example, "1.000000e+00" has 12 characters and is followed by
    // 3 spaces.
    const std::string spaces(15, ' ');
    const std::string zeros(15, '0');
    const struct {
        const char* what;
        Formatted actual;
        Formatted expected;
    } cases[] = {
        // Written with digits: a digit after a value above 21474836 is invalid.
        {"largest digit width", Small("%214748369d", 7), {-1, spaces}},
        {"digit width one past", Small("%214748370d", 7), {-1, ""}},
        {"ten-digit width", Small("%2147483600d", 7), {-1, ""}},
        {"largest digit precision", Small("%.214748369d", 7), {-1, zeros}},
        {"digit precision one past", Small("%.214748370d", 7), {-1, ""}},
        {"huge string precision", Small("%.214748369s", "abc"), {3, "abc"}},
        // Taken from the arguments.
        {"most negative argument width", Small("%*d", -214748360, 7), {-1, "7" + std::string(14, ' ')}},
        {"argument width one below", Small("%*d", -214748361, 7), {-1, ""}},
        {"INT_MIN width", Small("%*d", INT_MIN, 7), {-1, ""}},
        {"INT_MAX width", Small("%*d", INT_MAX, 7), {-1, spaces}},
        {"largest argument precision", Small("%.*d", 214748360, 7), {-1, zeros}},
        {"argument precision one past", Small("%.*d", 214748361, 7), {-1, ""}},
        {"INT_MIN precision counts as absent", Small("%.*d", INT_MIN, 7), {1, "7"}},
        {"float argument precision one past", Small("%.*f", 214748361, 1.0), {-1, ""}},
        // Huge floating precisions and widths never reach the platform formatter.
        {"huge f precision", Small("%.214748369f", 1.0), {-1, "1." + std::string(13, '0')}},
        {"huge e precision", Small("%.214748369e", 1.0), {-1, "1." + std::string(13, '0')}},
        {"huge #g precision", Small("%#.214748369g", 0.5), {-1, "0.5" + std::string(12, '0')}},
        {"huge g precision", Small("%.214748369g", 0.5), {3, "0.5"}},
        {"huge float width", Small("%*f", INT_MAX, 1.0), {-1, spaces}},
        {"huge left-aligned float width", Small("%-*e", INT_MAX, 1.0), {-1, "1.000000e+00" + std::string(3, ' ')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The -1 alone cannot tell a cut result from a refused format, so the text has to be
        // compared too.
        EXPECT_EQ(c.actual, c.expected);
    }
}

}  // namespace
}  // namespace zwtest
