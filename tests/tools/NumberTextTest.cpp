/*
 * Holds the number readers to two rules: the whole text must be a number, and a floating result
 * must have the same bits as that of strtod or strtof. A list of malformed fields covers the first
 * rule. The second is checked by one helper, which takes the C functions as the reference and is
 * fed first from a table of edge cases and then with random values.
 */
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace zwtest {
namespace {

// A field is the number and nothing else: white space that the C
// conversions would skip is not part of a number.
TEST(NumberText, FieldsWithLeadingWhiteSpaceOrJunkAreNoNumbers) {
    // Several entries begin with a valid number, such as "1e", "0x" and "1x", and fail only
    // because text is left over. The last one holds a NUL as its second character; a reader that
    // relied on C string length would see just "1" and accept it.
    const std::vector<std::string> bad = {"",
                                          " 1",
                                          "\t1",
                                          "\v1",
                                          "\f1",
                                          "\n1",
                                          "\r1",
                                          "1 ",
                                          "1x",
                                          "+",
                                          "-",
                                          "+-1",
                                          "-+1",
                                          "++1",
                                          "--1",
                                          "1e",
                                          "0x",
                                          "x1",
                                          std::string("1\0", 2)};
    for (const std::string& text : bad) {
        SCOPED_TRACE("'" + text + "'");
        int64_t i = 7;
        double d = 7;
        float f = 7;
        EXPECT_FALSE(zwtools::ParseInt64(text, &i));
        EXPECT_FALSE(zwtools::ParseDouble(text, &d));
        EXPECT_FALSE(zwtools::ParseFloat(text, &f));
    }
    int64_t i = 0;
    // One above INT64_MAX has to be refused, not saturated. Fractions and hexadecimal are refused
    // for integers too, although the floating readers take both.
    EXPECT_FALSE(zwtools::ParseInt64("9223372036854775808", &i));
    EXPECT_FALSE(zwtools::ParseInt64("1.5", &i));
    EXPECT_FALSE(zwtools::ParseInt64("0x10", &i));
    ASSERT_TRUE(zwtools::ParseInt64("+42", &i));
    EXPECT_EQ(i, 42);
    // The magnitude of INT64_MIN is one more than INT64_MAX, so a reader that built the positive
    // value first and then negated it would overflow here.
    ASSERT_TRUE(zwtools::ParseInt64("-9223372036854775808", &i));
    EXPECT_EQ(i, INT64_MIN);
}

// Compares representations because == is wrong for this in two ways: it calls 0 and -0 equal, and
// it calls a NaN different from an identical NaN.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What the readers must give, bit for bit: strtod/strtof on the whole text.
void ExpectLikeTheCFunctions(const std::string& text) {
    SCOPED_TRACE("'" + text + "'");
    char* end = nullptr;
    const double wantD = std::strtod(text.c_str(), &end);
    // The text is a number if strtod stopped at its very end. For an empty text strtod stops at
    // the start, which is also the end, so that case has to be excluded by hand.
    const bool wholeD = !text.empty() && end == text.c_str() + text.size();
    // Converts the text again and does not narrow wantD, since rounding first to double and then
    // to float can change the last bit. This call overwrites end, so wholeD has to be worked out
    // before it.
    const float wantF = std::strtof(text.c_str(), &end);
    double d = 0;
    float f = 0;
    ASSERT_EQ(zwtools::ParseDouble(text, &d), wholeD);
    ASSERT_EQ(zwtools::ParseFloat(text, &f), wholeD);
    if (wholeD) {
        EXPECT_TRUE(SameBits(d, wantD)) << d << " != " << wantD;
        EXPECT_TRUE(SameBits(f, wantF)) << f << " != " << wantF;
    }
}

TEST(NumberText, FloatingResultsAreThoseOfStrtodAndStrtof) {
    // Some neighbours sit on either side of a rounding limit. 2.4703282292062327e-324 is just
    // under half the smallest double and gives 0, while the same number ending in 8 gives that
    // smallest double. 3.4028235e38 is the largest float and 3.4028236e38 already rounds to
    // infinity. 9007199254740993 is 2^53 + 1, a tie that goes to the even neighbour. The malformed
    // entries must be refused just as strtod leaves part of them unread.
    const std::vector<std::string> table = {
        "0",
        "-0",
        "+0",
        "1",
        "0.9",
        ".5",
        "5.",
        "1e3",
        "1E-3",
        "+1.5",
        "-2.5e+10",
        "inf",
        "-inf",
        "+inf",
        "INF",
        "Infinity",
        "-infinity",
        "nan",
        "-nan",
        "NaN",
        "nan(123)",
        "nan(0x7ff)",
        "nan()",
        "0x1p3",
        "-0X1.8P-2",
        "0x.8",
        "1e400",
        "-1e400",
        "1e-400",
        "4.9406564584124654e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "2.2250738585072011e-308",
        "1e-310",
        "3.4028235e38",
        "3.4028236e38",
        "1e39",
        "1.4e-45",
        "7e-46",
        "1e-50",
        "1.17549435e-38",
        "179769313486231580793728971405303415079934132710037"
        "826936173778980444968292764750946649017977587207096330286416692887910943419710014262490788059789",
        "0.1000000000000000055511151231257827021181583404541015625",
        "00000000000001",
        "1.",
        "1..2",
        "1e+",
        "e5",
        ".",
        "-.",
        ".e1",
        "0x1p",
        "infx",
        "nanq",
        "1,5",
        "1_0",
        "0.000000000000000000000000000000001",
        "9007199254740993",
        "123456789012345678901234567890"};
    for (const std::string& text : table) ExpectLikeTheCFunctions(text);
}

// Many random values in the forms files hold: shortest, %.17g, %.3f, %a,
// with random exponents reaching into overflow and underflow.
TEST(NumberText, RandomValuesReadLikeTheCFunctions) {
    // The fixed seed makes each run try the same texts, so a failure can be repeated.
    std::mt19937_64 random(20261224);
    char text[512];
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = random();
        double value;
        // Random bits taken as a double spread over all exponents and both signs, and can also
        // give subnormals, infinities and NaNs.
        std::memcpy(&value, &bits, sizeof value);
        // Seventeen significant digits identify a double and nine identify a float. The default
        // case joins an integer of up to 11 digits to an exponent from -350 to 349, which goes
        // past both ends of the double range.
        switch (i % 5) {
            case 0: std::snprintf(text, sizeof text, "%.17g", value); break;
            case 1: std::snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(value))); break;
            case 2: std::snprintf(text, sizeof text, "%.3f", std::fmod(value, 1e6)); break;
            case 3: std::snprintf(text, sizeof text, "%a", value); break;
            default:
                std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(bits % 100000000000ull),
                              static_cast<int>(random() % 700) - 350);
        }
        ExpectLikeTheCFunctions(text);
        // A failed ASSERT in the helper returns only from the helper. Without this check the loop
        // would carry on and could report the same fault many thousands of times.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace zwtest
