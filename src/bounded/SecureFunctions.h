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
constexpr int ZW_ERANGE = 34;             // destMax is 0 or above ZW_SECUREC_MEM_MAX_LEN
constexpr int ZW_EINVAL_AND_RESET = 150;  // memcpy_s: source is null; destination zeroed
constexpr int ZW_ERANGE_AND_RESET = 162;  // count > destMax; destination zeroed / filled
constexpr int ZW_EOVERLAP_AND_RESET = 182;  // memcpy_s: ranges overlap; destination zeroed

constexpr size_t ZW_SECUREC_MEM_MAX_LEN = 0x7FFFFFFF;
constexpr size_t ZW_SECUREC_STRING_MAX_LEN = 0x7FFFFFFE;  // vsnprintf_s count limit

int memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
int memset_s(void* dest, size_t destMax, int c, size_t count);

// Writes at most count characters and a NUL into dest (capacity destMax).
// Returns the number of characters written, or -1 (text cut, invalid format or
// invalid arguments).
int vsnprintf_s(char* dest, size_t destMax, size_t count, const char* format, va_list args);
