// vsnprintf_s: formatting into a buffer of known capacity with a character limit.
#include "bounded/FormatEngine.h"
#include "bounded/SecureFunctions.h"

int vsnprintf_s(char* dest, size_t destMax, size_t count, const char* format, va_list args) {
    const bool destUsable = dest != nullptr && destMax != 0 && destMax <= ZW_BOUNDED_MAX_DEST;
    if (!destUsable || format == nullptr || count > ZW_BOUNDED_MAX_COUNT) {
        if (destUsable) dest[0] = '\0';
        return -1;
    }
    if (destMax > count) {
        // The character limit is the tighter bound: a cut text stays in place,
        // an invalid format has already been emptied by the engine.
        const zw::FormatResult result = zw::FormatBounded(dest, count + 1, format, args);
        return result.status == zw::FormatStatus::Complete ? result.length : -1;
    }
    const zw::FormatResult result = zw::FormatBounded(dest, destMax, format, args);
    if (result.status != zw::FormatStatus::Complete) {
        dest[0] = '\0';
        return -1;
    }
    return result.length;
}
