"""MOT Challenge files: detections, ground truth, results and seqinfo.ini.

Rows are split as zwmot-track splits them (zwmot/_rows.py): at commas, or
at runs of spaces and tabs when a row has no comma; fields are trimmed of
spaces, tabs and carriage returns only, and a UTF-8 byte-order mark that
starts a line is ignored. Numbers are what the C library's strtod takes
whole (so as the tool reads them). Blank lines and lines starting with '#'
are skipped. Columns (1-based):

  detections   frame, id, left, top, width, height, conf[, x, y, z]
  ground truth frame, id, left, top, width, height, considered, class,
               visibility  (MOT16/17/20; in MOT15 files columns 8 to 10
               are world coordinates, kept under the same names)
  results      frame, id, left, top, width, height[, conf, x, y, z]
               (rows outside the sequence's frames, 0 and below included,
               are accepted here and left out when scored)

Readers return numpy structured arrays with one record per row, in file
order, and the row's 1-based line in the field "line". Every problem is a
MotFileError whose text is "FILE:LINE: what is wrong".
"""
import configparser
import math
import os

import numpy as np

from . import _cnumbers as C
from . import _rows

DETECTION_DTYPE = np.dtype([("frame", "i8"), ("id", "i8"), ("left", "f8"), ("top", "f8"),
                            ("width", "f8"), ("height", "f8"), ("conf", "f8"), ("x", "f8"),
                            ("y", "f8"), ("z", "f8"), ("line", "i8")])
RESULT_DTYPE = DETECTION_DTYPE
GT_DTYPE = np.dtype([("frame", "i8"), ("id", "i8"), ("left", "f8"), ("top", "f8"),
                     ("width", "f8"), ("height", "f8"), ("considered", "f8"), ("class", "f8"),
                     ("visibility", "f8"), ("line", "i8")])

_BOX = ("frame", "id", "left", "top", "width", "height")
_LAYOUTS = {
    # kind: (dtype, column names, columns required, defaults of the others)
    "detections": (DETECTION_DTYPE, _BOX + ("conf", "x", "y", "z"), 7,
                   {"x": -1.0, "y": -1.0, "z": -1.0}),
    "results": (RESULT_DTYPE, _BOX + ("conf", "x", "y", "z"), 6,
                {"conf": 1.0, "x": -1.0, "y": -1.0, "z": -1.0}),
    "gt": (GT_DTYPE, _BOX + ("considered", "class", "visibility"), 7,
           {"class": -1.0, "visibility": -1.0}),
}
_INTEGER_COLUMNS = {"frame", "id"}


class MotFileError(ValueError):
    """A file that cannot be read or holds a bad row."""

    def __init__(self, path, line, message):
        self.path, self.line, self.message = path, line, message
        where = f"{path}:{line}" if line else f"{path}"
        super().__init__(f"{where}: {message}")


def split_row(line):
    """The fields of one row: comma separated, else blank separated."""
    return _rows.split_row(line)


def _value(path, number, column, name, text):
    value = C.parse_double(text.encode("utf-8", "replace"))
    if value is None:
        raise MotFileError(path, number, f"column {column} ({name}) '{text[:40]}' is not a number")
    if not math.isfinite(value):
        raise MotFileError(path, number, f"column {column} ({name}) '{text[:40]}' is not finite")
    if name in _INTEGER_COLUMNS:
        if value != math.floor(value):
            raise MotFileError(path, number,
                               f"column {column} ({name}) '{text[:40]}' is not an integer")
        value = int(value)
    return value


def read_rows(path, kind):
    """Reads a file of the given kind: "detections", "gt" or "results"."""
    dtype, names, required, defaults = _LAYOUTS[kind]
    try:
        with open(path, "r", encoding="utf-8", errors="replace", newline="") as f:
            text = f.read()
    except OSError as err:
        raise MotFileError(path, 0, f"cannot be read: {err.strerror}") from None
    records = []
    for number, raw in enumerate(text.split("\n"), 1):
        if _rows.is_skipped(raw):
            continue
        fields = split_row(raw)
        if len(fields) < required:
            raise MotFileError(path, number, f"{len(fields)} columns, a {kind} row needs at "
                               f"least {required} ({', '.join(names[:required])})")
        record = dict(defaults)
        for column, (name, field) in enumerate(zip(names, fields), 1):
            record[name] = _value(path, number, column, name, field)
        if record["frame"] < 1 and kind != "results":  # results: dropped when scored
            raise MotFileError(path, number, f"frame {record['frame']} is below 1 "
                               f"(frames count from 1)")
        if record["width"] < 0 or record["height"] < 0:
            raise MotFileError(path, number, f"box of negative size {record['width']:g} x "
                               f"{record['height']:g}")
        record["line"] = number
        records.append(tuple(record[n] for n in dtype.names))
    return np.array(records, dtype=dtype)


def read_detections(path):
    return read_rows(path, "detections")


def read_ground_truth(path):
    return read_rows(path, "gt")


def read_results(path):
    return read_rows(path, "results")


def read_seqinfo(path):
    """The [Sequence] section of a seqinfo.ini as a dict; seqLength,
    imWidth, imHeight and frameRate as ints."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    try:
        with open(path, "r", encoding="utf-8", errors="replace") as f:
            parser.read_file(f)
    except OSError as err:
        raise MotFileError(path, 0, f"cannot be read: {err.strerror}") from None
    except configparser.Error as err:
        line = getattr(err, "lineno", 0)
        raise MotFileError(path, line, f"not an ini file: {err.message.splitlines()[0]}") \
            from None
    if not parser.has_section("Sequence"):
        raise MotFileError(path, 0, "has no [Sequence] section")
    info = dict(parser.items("Sequence"))
    for key in ("seqLength", "imWidth", "imHeight", "frameRate"):
        if key in info:
            try:
                info[key] = int(info[key])
            except ValueError:
                raise MotFileError(path, _line_of(path, key),
                                   f"{key} '{info[key]}' is not an integer") from None
    if "seqLength" in info and info["seqLength"] < 0:
        raise MotFileError(path, _line_of(path, "seqLength"), "seqLength is negative")
    return info


def _line_of(path, key):
    with open(path, "r", encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            if line.split("=")[0].strip() == key:
                return number
    return 0


def _number_text(value):
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    value = float(value)
    if value == int(value) and abs(value) < 2**53:
        return str(int(value))
    return repr(value)


def write_results(path, frames, ids, boxes, confs=None, labels=None):
    """Writes a result file: frame,id,left,top,width,height,conf,label,-1,-1.

    boxes are (n, 4) left, top, width, height; integers are written as
    such, floats in their shortest exact form. conf defaults to 1, label
    (column 8, -1 in the benchmark's files) to -1. Rows are sorted by
    frame, file order kept within a frame. The file is replaced at once.
    """
    frames = np.asarray(frames).reshape(-1)
    n = frames.size
    ids = np.asarray(ids).reshape(-1)
    boxes = np.asarray(boxes).reshape(n, 4)
    confs = np.ones(n) if confs is None else np.asarray(confs).reshape(-1)
    labels = np.full(n, -1) if labels is None else np.asarray(labels).reshape(-1)
    if not (ids.size == confs.size == labels.size == n):
        raise ValueError("frames, ids, boxes, confs and labels must have one entry per row")
    order = np.argsort(frames, kind="stable")
    lines = []
    for i in order:
        values = (frames[i], ids[i], *boxes[i], confs[i], labels[i])
        lines.append(",".join(_number_text(v) for v in values) + ",-1,-1\n")
    temp = f"{path}.tmp.{os.getpid()}"
    with open(temp, "w", encoding="ascii", newline="\n") as f:
        f.writelines(lines)
    os.replace(temp, path)
