// Formats a message for the stream printers into a buffer that grows until
// the text fits.
#pragma once

#include <cstdarg>
#include <string>

namespace QLX {

// The formatted text; empty when the format is invalid, the text would need
// more than 2^30 bytes, or memory runs out. args is only copied, never used up.
std::string FormatLogText(const char* fmt, va_list args);

}  // namespace QLX
