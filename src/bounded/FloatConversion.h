// Floating conversions (e E f F g G) of the formatting engine.
#pragma once

#include <cstdarg>

#include "bounded/BoundedOutput.h"
#include "bounded/ConversionFields.h"

namespace zw {

// Reads the conversion's double (long double with "L" or "q") and writes it. The
// digits come from the platform's formatter with the same flags and
// precision; the field width is applied here, so no buffer ever has to hold
// it. false when the platform formatter or the temporary buffer failed.
bool WriteFloatConversion(BoundedOutput& out, const ConversionFields& fields, va_list* args);

}  // namespace zw
