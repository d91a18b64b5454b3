"""How a line of a MOT Challenge or zwmot text file splits into fields, for
the replay (zwmot.track, on bytes) and the MOT readers (zwmot.mot, on str)
alike, and as zwmot-track splits it: a UTF-8 byte-order mark that starts
the line is ignored; the line and each field are trimmed of spaces, tabs
and carriage returns (no other white space); a line with a comma is split
at its commas, one without at each run of spaces and tabs."""
import re

_BLANKS = {str: " \t\r", bytes: b" \t\r"}
_MARKS = {str: "\ufeff", bytes: b"\xef\xbb\xbf"}
_COMMAS = {str: ",", bytes: b","}
_RUNS = {str: re.compile("[ \t]+"), bytes: re.compile(b"[ \t]+")}


def row_text(line):
    """The line without a leading byte-order mark and its outer blanks."""
    kind = type(line)
    mark = _MARKS[kind]
    if line.startswith(mark):
        line = line[len(mark):]
    return line.strip(_BLANKS[kind])


def is_skipped(line):
    """True for a line that holds no row: blank, or a '#' comment."""
    text = row_text(line)
    return not text or text[:1] in ("#", b"#")


def split_row(line):
    """The fields of one row (an empty line is one empty field)."""
    kind = type(line)
    text = row_text(line)
    if _COMMAS[kind] in text:
        blanks = _BLANKS[kind]
        return [field.strip(blanks) for field in text.split(_COMMAS[kind])]
    if not text:
        return [text]
    return _RUNS[kind].split(text)
