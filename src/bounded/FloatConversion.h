// Floating conversions (e E f F g G) of the formatting engine.
#pragma once

#include <cstdarg>

#include "bounded/BoundedOutput.h"
#include "bounded/ConversionSpec.h"

namespace zw {

// Reads the double (long double with "L" or "q") of spec and writes it. The
// digits come from the platform's formatter with the same flags and
// precision; the field width is applied here, so no buffer ever has to hold
// it. false when the platform formatter or the temporary buffer failed.
bool WriteFloatConversion(BoundedOutput& out, const ConversionSpec& spec, va_list* args);

}  // namespace zw
