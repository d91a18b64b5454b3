// vsnprintf_s: argument checks and the two truncation paths (count below
// destMax keeps the cut text, otherwise a failure leaves an empty string).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bounded/FormatTestHelpers.h"

namespace zwtest {
namespace {

// Turns the variadic arguments into the va_list that VFormatInto takes. The guard result is
// checked here, so a case whose result and text both match still fails if a byte outside the
// destination changed.
Formatted FormatInto(size_t destMax, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool guardsIntact = false;
    Formatted f = zwtest::VFormatInto(destMax, count, format, args, &guardsIntact);
    va_end(args);
    EXPECT_TRUE(guardsIntact) << "write outside [dest, dest + destMax)";
    return f;
}

// Passes the caller's pointer straight to vsnprintf_s, so a test can use a null destination or a
// destMax that does not match the real buffer. No guard bytes surround the buffer here, so the
// caller has to inspect it afterwards.
int Call(char* dest, size_t destMax, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = vsnprintf_s(dest, destMax, count, format, args);
    va_end(args);
    return result;
}

struct PathCase {
    const char* name;
    size_t destMax;
    size_t count;
    const char* format;
    Formatted expected;
};

// The rows turn on whether count is below destMax. With destMax 8 and count 7, seven characters
// and the terminator fill the buffer and the result is -1. With 10 and 10, the ten characters
// leave no room for a terminator, so the text is dropped. With 11 and 11 they fit and the result
// is 10.
const PathCase kPathCases[] = {
    {"fits", 16, 15, "0123456789", {10, "0123456789"}},
    {"exactly count characters", 16, 10, "0123456789", {10, "0123456789"}},
    {"count below destMax keeps the cut text", 8, 7, "0123456789", {-1, "0123456"}},
    {"small count keeps the cut text", 16, 5, "0123456789", {-1, "01234"}},
    {"count 0 cuts everything", 8, 0, "0123456789", {-1, ""}},
    {"count 0 with an empty text", 8, 0, "", {0, ""}},
    {"count above destMax, too long", 8, 100, "0123456789", {-1, ""}},
    {"count equal to destMax, too long", 10, 10, "0123456789", {-1, ""}},
    {"count equal to destMax, fits", 11, 11, "0123456789", {10, "0123456789"}},
    {"count above destMax, fits", 16, 100, "0123456789", {10, "0123456789"}},
    {"largest count", 16, ZW_BOUNDED_MAX_COUNT, "0123456789", {10, "0123456789"}},
    {"count above its limit", 16, ZW_BOUNDED_MAX_COUNT + 1, "0123456789", {-1, ""}},
    {"invalid format", 16, 15, "ab%n", {-1, ""}},
    {"invalid format, count above destMax", 8, 100, "ab%n", {-1, ""}},
    // The whole format is examined: a bad conversion past the cut still
    // makes the format invalid.
    {"invalid format after the cut", 8, 7, "0123456789%n", {-1, ""}},
    {"destMax 0 touches nothing", 0, 0, "ab", {-1, ""}},
};

TEST(VsnprintfSTest, TruncationPathsAndResults) {
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatInto(c.destMax, c.count, c.format), c.expected);
    }
}

TEST(VsnprintfSTest, CutFallsInsideConversions) {
    EXPECT_EQ(FormatInto(8, 7, "%s-%d", "abcd", -12345), (Formatted{-1, "abcd--1"}));
    EXPECT_EQ(FormatInto(8, 7, "%5d|%s", 42, "xyz"), (Formatted{-1, "   42|x"}));
    EXPECT_EQ(FormatInto(8, 7, "%s-%d", "ab", 7), (Formatted{4, "ab-7"}));
}

TEST(VsnprintfSTest, UnusableArgumentsAreRefused) {
    char buffer[8];
    // Seven letters and the literal's terminator make exactly the 8 bytes of the buffer, so
    // EXPECT_STREQ stops inside it even when the call under test writes nothing.
    const auto reset = [&buffer] { std::memcpy(buffer, "xxxxxxx", sizeof buffer); };

    reset();
    EXPECT_EQ(Call(buffer, 0, 4, "ab"), -1);
    EXPECT_STREQ(buffer, "xxxxxxx") << "destMax 0 must leave the buffer alone";

    reset();
    // The claimed size is far from the real 8 bytes, so the call must refuse it before storing
    // anything, even a terminator.
    EXPECT_EQ(Call(buffer, ZW_BOUNDED_MAX_DEST + 1, 4, "ab"), -1);
    EXPECT_STREQ(buffer, "xxxxxxx") << "an out-of-range destMax must leave the buffer alone";

    reset();
    EXPECT_EQ(Call(buffer, sizeof buffer, 4, nullptr), -1);
    EXPECT_STREQ(buffer, "") << "a null format empties a usable buffer";

    reset();
    // The text "ab" would fit, so the -1 can only come from the count limit. destMax is usable
    // here, which is why the buffer is emptied and not left alone.
    EXPECT_EQ(Call(buffer, sizeof buffer, ZW_BOUNDED_MAX_COUNT + 1, "ab"), -1);
    EXPECT_STREQ(buffer, "");

    EXPECT_EQ(Call(nullptr, sizeof buffer, 4, "ab"), -1);
}

// The routines keep no state: parallel callers (run under the thread
// sanitizer to see races) each get exactly their own text.
TEST(VsnprintfSTest, ConcurrentCallersGetTheirOwnText) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    // Sized before any thread starts and never resized, so each thread can increment its own
    // element without a lock.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop variable changes while the threads run.
        // The vector is captured by reference and outlives them, since they are joined below.
        threads.emplace_back([t, &mismatches] {
            // Thread 2 expects "t2 2.50 ab 0x3". Adding 1 keeps thread 0 from passing a null
            // pointer, which prints as "(nil)". The decimal digits equal the hexadecimal ones only
            // while t + 1 stays below 10.
            const std::string expected = "t" + std::to_string(t) + " 2.50 ab 0x" + std::to_string(t + 1);
            for (int round = 0; round < kRounds; ++round) {
                char buffer[64];
                const int result = Call(buffer, sizeof buffer, sizeof buffer - 1, "t%d %.2f %ls %p", t, 2.5, L"ab",
                                        reinterpret_cast<void*>(static_cast<uintptr_t>(t + 1)));
                if (result != static_cast<int>(expected.size()) || expected != buffer) ++mismatches[t];
            }
        });
    }
    // The counters may be read only after every thread has been joined.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace zwtest
