// Number parsing for the text of configuration elements and attributes.
#pragma once

namespace QLX {

// Decimal int32, or hexadecimal after "0x"/"0X" (up to 0xFFFFFFFF, taken as
// the 32-bit pattern, so 0xFFFFFFFF is -1). White space may surround the
// number; anything else, a missing number or a value out of range makes it
// "not a number": returns false and leaves *value alone.
bool ParseXMLIntText(const char* text, int* value);

// What "%f" accepts (decimal or hexadecimal floats, inf, nan), surrounded by
// optional white space and nothing else. Returns false and leaves *value
// alone otherwise.
bool ParseXMLFloatText(const char* text, float* value);

}  // namespace QLX
