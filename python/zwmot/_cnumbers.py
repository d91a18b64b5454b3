"""Number fields parsed exactly as zwmot-track parses them.

The tool reads integers as plain decimal text and converts floats with the
C library's strtod and strtof, and requires the whole field to be the
number, starting as a number does (no leading white space of any kind).
Plain decimal text takes a fast path (Python's float() is correctly
rounded, as glibc's strtod is); anything else (hex floats, "inf",
"nan(...)") and every float32 goes through the C library itself, so both
agree on every input.
"""
import ctypes
import ctypes.util
import math
import re

_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6")
_strtod = _libc.strtod
_strtod.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
_strtod.restype = ctypes.c_double
_strtof = _libc.strtof
_strtof.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
_strtof.restype = ctypes.c_float
_errno_location = _libc.__errno_location
_errno_location.restype = ctypes.POINTER(ctypes.c_int)

_BLANKS = b" \t\r"
_PLAIN_INT = re.compile(rb"[+-]?[0-9]+\Z")
_PLAIN_DECIMAL = re.compile(rb"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\Z")
INT64_MIN, INT64_MAX = -2**63, 2**63 - 1


def trim_blanks(text):
    """Strips spaces, tabs and carriage returns (and nothing else)."""
    return text.strip(_BLANKS)


# A field may start only as a number does: the C conversions would also
# skip leading white space (\v, \f, \n), which a field must not have.
_NUMBER_START = frozenset(b"0123456789+-.iInN")


def _c_whole(function, text, *extra):
    """(value, errno) when function converts the whole of text, else None."""
    if not text or text[0] not in _NUMBER_START or b"\0" in text:
        return None
    buffer = ctypes.create_string_buffer(text)
    end = ctypes.c_void_p()
    errno = _errno_location()
    errno[0] = 0
    value = function(buffer, ctypes.byref(end), *extra)
    error = errno[0]
    if (end.value or 0) - ctypes.addressof(buffer) != len(text):
        return None
    return value, error


def parse_int64(text):
    """An int, or None when text is not wholly an int64 decimal."""
    if not _PLAIN_INT.match(text):  # the whole of what the tool takes
        return None
    value = int(text)
    return value if INT64_MIN <= value <= INT64_MAX else None


def parse_double(text):
    """A float (inf and nan included), or None."""
    if _PLAIN_DECIMAL.match(text):
        return float(text)
    result = _c_whole(_strtod, text)
    return None if result is None else result[0]


def parse_float32(text):
    """The float32 value strtof gives, as a Python float, or None."""
    result = _c_whole(_strtof, text)
    return None if result is None else result[0]


def saturate_to_int32(value):
    """Saturates at the int32 limits, truncating toward zero; NaN is 0."""
    if math.isnan(value):
        return 0
    if value >= 2147483647.0:
        return 2147483647
    if value <= -2147483648.0:
        return -2147483648
    return int(value)


def floor_clamped(value):
    """floor, saturated to int32, negatives 0 (the MOT box corners)."""
    if math.isfinite(value):
        value = float(math.floor(value))
    v = saturate_to_int32(value)
    return v if v > 0 else 0
