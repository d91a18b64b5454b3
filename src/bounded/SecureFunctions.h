// Bounded copy, fill and format routines. Every copy of a record or buffer and
// every clearing of per-frame storage goes through these, with the
// destination's capacity as bound; a non-zero result is a refusal.
#pragma once

#include <cstdarg>
#include <cstddef>

// Result codes of memcpy_s / memset_s: errno values, plus 128 when the
// destination was cleared or filled before returning.
constexpr int EOK = 0;
constexpr int ZW_EINVAL = 22;             // destination is null
constexpr int ZW_ERANGE = 34;             // destMax is 0 or above ZW_BOUNDED_MAX_DEST
constexpr int ZW_EINVAL_CLEARED = 150;    // memcpy_s: source is null; destination zeroed
constexpr int ZW_ERANGE_CLEARED = 162;    // count > destMax; destination zeroed (memcpy_s) / filled (memset_s)
constexpr int ZW_EOVERLAP_CLEARED = 182;  // memcpy_s: ranges overlap; destination zeroed

constexpr size_t ZW_BOUNDED_MAX_DEST = 0x7FFFFFFF;   // largest valid destMax
constexpr size_t ZW_BOUNDED_MAX_COUNT = 0x7FFFFFFE;  // vsnprintf_s count limit

int memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
int memset_s(void* dest, size_t destMax, int c, size_t count);

// Writes at most count characters and a NUL into dest (capacity destMax).
// Returns the number of characters written, or -1 (text cut, invalid format or
// invalid arguments). A cut text is kept only when destMax > count; every
// other failure leaves an empty string whenever dest and destMax are usable.
int vsnprintf_s(char* dest, size_t destMax, size_t count, const char* format, va_list args);
