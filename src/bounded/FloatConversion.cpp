#include "bounded/FloatConversion.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <type_traits>

namespace zw {
namespace {

constexpr int kDefaultPrecision = 6;

// Digits past this many are zeros in the exact decimal expansion of every
// value of T: fractional digits are bounded by the binary places of the
// smallest subnormal, integer digits of a value with a fraction by the
// mantissa width. Larger precisions are formatted with this one and the
// missing zeros are written here, so the platform formatter never has to
// produce (or allocate for) a huge precision.
template <typename T>
constexpr int ExactDigitBound() {
    using L = std::numeric_limits<T>;
    return (L::digits - L::min_exponent) + L::digits / 3 + 2;
}

// Longest text the platform formatter can return for a precision of at most
// ExactDigitBound<T>(): sign, integer digits, point, digits, exponent.
template <typename T>
constexpr size_t MaxFormattedLength() {
    return 1 + (std::numeric_limits<T>::max_exponent10 + 1) + 1 + ExactDigitBound<T>() + 8;
}

static_assert(ExactDigitBound<double>() > std::numeric_limits<double>::max_exponent10,
              "g must choose the same style with the capped precision");
static_assert(ExactDigitBound<long double>() > std::numeric_limits<long double>::max_exponent10,
              "g must choose the same style with the capped precision");

// Every double fits here, so only extreme long double texts need the heap.
constexpr size_t kStackTextSize = 2048;
static_assert(MaxFormattedLength<double>() < kStackTextSize, "double texts must fit the stack buffer");

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

size_t AppendDecimal(char* text, int value) {
    char reversed[12];
    size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < count; ++i) text[i] = reversed[count - 1 - i];
    return count;
}

bool IsExponentChar(char c) {
    return c == 'e' || c == 'E';
}

template <typename T>
int PlatformFormat(char* buffer, size_t size, const char* conversionText, T value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return std::snprintf(buffer, size, conversionText, value);
#pragma GCC diagnostic pop
}

template <typename T>
bool WriteFloat(BoundedOutput& out, const ConversionFields& fields, T value) {
    const char conv = fields.conversion;
    const bool generalStyle = conv == 'g' || conv == 'G';
    int64_t precision = fields.hasPrecision ? fields.precision : kDefaultPrecision;
    if (generalStyle && precision == 0) precision = 1;

    const bool finite = std::isfinite(value);
    uint64_t extraZeros = 0;
    if (precision > ExactDigitBound<T>()) {
        // Without '#', "g" strips trailing zeros, so the capped text is already final.
        if (finite && (!generalStyle || fields.alternate)) {
            extraZeros = static_cast<uint64_t>(precision - ExactDigitBound<T>());
        }
        precision = ExactDigitBound<T>();
    }

    // The conversion text for the platform: flags that shape the digits,
    // the precision, the length for long double. Width and the '-'/'0' flags
    // are applied below.
    char text[32];
    size_t n = 0;
    text[n++] = '%';
    if (fields.forceSign) text[n++] = '+';
    if (fields.blankSign) text[n++] = ' ';
    if (fields.alternate) text[n++] = '#';
    text[n++] = '.';
    n += AppendDecimal(text + n, static_cast<int>(precision));
    if (std::is_same<T, long double>::value) text[n++] = 'L';
    text[n++] = conv;
    text[n] = '\0';

    char stackText[kStackTextSize];
    char* digits = stackText;
    std::unique_ptr<char, FreeDeleter> heapText;
    int produced = PlatformFormat(stackText, sizeof stackText, text, value);
    if (produced < 0) return false;
    if (static_cast<size_t>(produced) >= sizeof stackText) {
        const size_t size = static_cast<size_t>(produced) + 1;
        heapText.reset(static_cast<char*>(std::malloc(size)));
        if (!heapText) return false;
        digits = heapText.get();
        if (PlatformFormat(digits, size, text, value) != produced) return false;
    }
    const size_t length = static_cast<size_t>(produced);

    // Where the omitted zeros belong: before the exponent when there is one.
    size_t insertAt = length;
    if (extraZeros != 0) {
        for (size_t i = length; i > 0; --i) {
            if (IsExponentChar(digits[i - 1])) {
                insertAt = i - 1;
                break;
            }
        }
    }

    const uint64_t total = length + extraZeros;
    const uint64_t width = static_cast<uint64_t>(fields.width);
    const uint64_t pad = width > total ? width - total : 0;
    size_t start = 0;
    if (fields.leftAlign) {
        // padded after the number
    } else if (fields.zeroPad && finite) {
        // Zeros go between the sign and the digits; infinities and NaNs are padded with blanks.
        if (digits[0] == '-' || digits[0] == '+' || digits[0] == ' ') {
            out.Put(digits[0]);
            start = 1;
        }
        out.Repeat('0', pad);
    } else {
        out.Repeat(' ', pad);
    }
    out.Put(digits + start, insertAt - start);
    out.Repeat('0', extraZeros);
    out.Put(digits + insertAt, length - insertAt);
    if (fields.leftAlign) out.Repeat(' ', pad);
    return true;
}

}  // namespace

bool WriteFloatConversion(BoundedOutput& out, const ConversionFields& fields, va_list* args) {
    if (fields.length == LengthModifier::LongDouble || fields.length == LengthModifier::Quad) {
        const long double value = va_arg(*args, long double);
        return out.Truncated() || WriteFloat(out, fields, value);
    }
    const double value = va_arg(*args, double);
    return out.Truncated() || WriteFloat(out, fields, value);
}

}  // namespace zw
