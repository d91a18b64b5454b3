"""Replays recorded detections through zwmot.Tracker and writes the tracked
objects as zwmot-track does, byte for byte.

    python3 -m zwmot.track --input FILE [--format mot|zwmot] [--label N]
                           [--width W --height H] [--output FILE]
                           [--mot-results DIR] [--jsonl FILE]
                           [--log FILE | --verbose] [--progress | --no-progress]
    python3 -m zwmot.track --dataset DIR --results OUT [--jobs N] [--label N]
                           [--log FILE | --verbose]

The options are zwmot-track's and write the same files: --output,
--mot-results DIR (DIR/<class>.txt for each class in the input) and --jsonl
FILE; --dataset DIR --results OUT writes OUT/<SEQ>.txt for every
DIR/<SEQ>/det/det.txt (or DIR/<SEQ>/det.txt), the MOT result rows of the
class (column 8 is -1), each sequence with the image size of its
seqinfo.ini (1920 x 1080 without one). --input DIR --output OUT is taken
as --dataset DIR --results OUT. What differs from the tool: --jobs is
checked and accepted but sequences run one after another; --progress and
--no-progress are accepted and no progress line is drawn; the summary
counts rows of all classes together.

Input rows, output rows and messages follow zwmot-track's --output:

  mot    frame,id,left,top,width,height,conf,...   (MOT Challenge); box
         = floor of left, top, left+width, top+height (in double),
         saturated to int32, negatives 0; every row gets --label's class.
  zwmot  frame,label,xmin,ymin,xmax,ymax,conf with int32 values.
  output frame,id,xmin,ymin,xmax-xmin,ymax-ymin,conf,label,-1,-1
         one row per tracked object in the returned order, conf as "%.6f".

Every frame from the first to the last present is tracked, also frames
without rows; rows of a frame keep file order; only the first 210 rows of
a frame are passed (a warning names the frame). Each frame goes with a
W x H NV21 picture, grey with the detections outlined, as the tool draws it.

The library's log lines are gathered and the summary shows each message
once with its count and first line, unless --log FILE appends them to
FILE or --verbose writes them to standard error as they come. Output files
appear only when their run succeeds.
"""
import argparse
import os
import sys
import tempfile
import time

try:
    import numpy as np
    _MISSING = None
except ModuleNotFoundError as _missing:  # said by main(), not as a traceback
    if _missing.name != "numpy":
        raise
    _MISSING = _missing.name

if _MISSING is None:
    from . import _cnumbers as C
    from . import _log
    from . import mot
    from ._records import MOT_MAX_OBJECT_NUM
    from ._rows import is_skipped, split_row
    from .tracker import MotError, Tracker

PROG = "zwmot.track"
MAX_FRAME_NUMBER = 10000000
MIN_FIELDS = 7
MAX_IMAGE_SIDE = 16384


class ReplayError(Exception):
    pass


def _quoted(text):
    shown = text[:40].decode("utf-8", "replace")
    return "'" + shown + ("..." if len(text) > 40 else "") + "'"


def _number(fields, index, name):
    value = C.parse_double(fields[index])
    if value is None or value != value:
        raise ValueError(f"field {index + 1} ({name}) {_quoted(fields[index])} is not a number")
    return value


def _int32(fields, index, name):
    value = C.parse_int64(fields[index])
    if value is None:
        d = C.parse_double(fields[index])
        is_number = d is not None and d == d
        too_large = is_number and abs(d) >= 2147483648.0 and d != -2147483648.0
        what = ("is outside int32" if too_large else
                "is not an integer" if is_number else "is not a number")
        raise ValueError(f"field {index + 1} ({name}) {_quoted(fields[index])} {what}")
    if not -2**31 <= value < 2**31:
        raise ValueError(f"field {index + 1} ({name}) {_quoted(fields[index])} is outside int32")
    return value


def _frame(fields):
    value = C.parse_int64(fields[0])
    if value is None:
        d = C.parse_double(fields[0])
        what = "is not an integer frame number" if d is not None and d == d else "is not a number"
        raise ValueError(f"field 1 (frame) {_quoted(fields[0])} {what}")
    if not 1 <= value <= MAX_FRAME_NUMBER:
        raise ValueError(f"frame number {value} is outside 1..{MAX_FRAME_NUMBER}")
    return value


def _conf(fields):
    value = C.parse_float32(fields[6])
    if value is None:
        raise ValueError(f"field 7 (conf) {_quoted(fields[6])} is not a number")
    return value


def parse_row(line, fmt, label):
    """(frame, label, xmin, ymin, xmax, ymax, conf, id) of one row (bytes)."""
    fields = split_row(line)
    if len(fields) < MIN_FIELDS:
        separated = "comma-separated" if b"," in line else "blank-separated"
        raise ValueError(f"expected at least {MIN_FIELDS} {separated} fields, "
                         f"found {len(fields)}")
    if fmt == "mot":
        frame = _frame(fields)
        ident = _number(fields, 1, "id")
        left = _number(fields, 2, "left")
        top = _number(fields, 3, "top")
        width = _number(fields, 4, "width")
        height = _number(fields, 5, "height")
        conf = _conf(fields)
        trunc = ident if ident != ident or ident in (float("inf"), float("-inf")) \
            else float(int(ident))
        return (frame, label, C.floor_clamped(left), C.floor_clamped(top),
                C.floor_clamped(left + width), C.floor_clamped(top + height), conf,
                C.saturate_to_int32(trunc))
    frame = _frame(fields)
    values = [_int32(fields, i, name) for i, name in
              ((1, "label"), (2, "xmin"), (3, "ymin"), (4, "xmax"), (5, "ymax"))]
    return (frame, values[0], values[1], values[2], values[3], values[4], _conf(fields), -1)


def read_detections(path, fmt="mot", label=1):
    """Rows of a detection file in file order, each with its 1-based line;
    path '-' reads standard input (whose frames, unlike the tool's, need
    not ascend: all of it is read before the replay)."""
    try:
        if path == "-":
            data = sys.stdin.buffer.read()
            path = "standard input"
        else:
            with open(path, "rb") as f:
                data = f.read()
    except OSError as err:
        raise ReplayError(f"cannot read '{path}': {err.strerror}") from None
    rows = []
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if is_skipped(line):
            continue
        try:
            rows.append(parse_row(line, fmt, label) + (number,))
        except ValueError as err:
            raise ReplayError(f"{path}:{number}: {err}") from None
    rows.sort(key=lambda r: r[0])  # stable: file order within a frame
    return rows


class FrameImage:
    """The W x H NV21 picture handed with each frame: grey, with the passed
    detections' boxes outlined in the Y plane (2 pixels wide, brighter for
    higher classes); the previous outlines are painted over first."""
    BACKGROUND = 96
    CHROMA = 128
    OUTLINE = 2

    def __init__(self, width, height):
        if (width < 2 or height < 2 or width > MAX_IMAGE_SIDE or height > MAX_IMAGE_SIDE
                or width % 2 or height % 2):
            raise ReplayError(f"image size {width} x {height} is not supported (width and height "
                              f"must be even, 2..{MAX_IMAGE_SIDE})")
        self.width, self.height = width, height
        self.pixels = np.full(width * height * 3 // 2, self.CHROMA, dtype=np.uint8)
        self.pixels[:width * height] = self.BACKGROUND
        self._luma = self.pixels[:width * height].reshape(height, width)
        self._drawn = []

    def draw(self, boxes, labels):
        for box in self._drawn:
            self._outline(box, self.BACKGROUND)
        self._drawn = []
        for box, label in zip(boxes, labels):
            if box[0] > box[2] or box[1] > box[3]:
                continue
            self._outline(box, 150 + 16 * min(max(int(label), 0), 6))
            self._drawn.append(box)

    def _outline(self, box, luma):
        x0, y0, x1, y1 = (int(v) for v in box)
        t = self.OUTLINE - 1
        self._fill(x0, y0, x1, min(y0 + t, y1), luma)
        self._fill(x0, max(y1 - t, y0), x1, y1, luma)
        self._fill(x0, y0, min(x0 + t, x1), y1, luma)
        self._fill(max(x1 - t, x0), y0, x1, y1, luma)

    def _fill(self, x0, y0, x1, y1, luma):
        x0, y0 = max(x0, 0), max(y0, 0)
        x1, y1 = min(x1, self.width - 1), min(y1, self.height - 1)
        if x0 <= x1 and y0 <= y1:
            self._luma[y0:y1 + 1, x0:x1 + 1] = luma


def _code(err):
    return "0x%08X" % (err.code & 0xFFFFFFFF)


def format_conf(value):
    """printf's "%.6f" of a float, "-nan" included."""
    if value != value:
        return "-nan" if np.signbit(value) else "nan"
    return "%.6f" % value


def format_rows(frame, tracked):
    ids, labels, boxes = tracked.ids.tolist(), tracked.labels.tolist(), tracked.boxes.tolist()
    scores = tracked.scores.tolist()
    return "".join(
        f"{frame},{i},{b[0]},{b[1]},{b[2] - b[0]},{b[3] - b[1]},{format_conf(s)},{label},-1,-1\n"
        for i, b, s, label in zip(ids, boxes, scores, labels))


class ReplayStats:
    def __init__(self):
        self.frames = 0
        self.detections = 0
        self.dropped_rows = 0
        self.tracks_started = 0
        self.tracking_seconds = 0.0


def replay(rows, out, input_path="", width=1920, height=1080, library=None, warn=None,
           log=None):
    """Runs rows (from read_detections) through one Tracker, writing result
    rows to the text stream out; log is the Tracker's (see Tracker). Returns
    ReplayStats."""
    stats = ReplayStats()
    image = FrameImage(width, height)
    warn = warn or (lambda text: sys.stderr.write(text + "\n"))
    tracks = set()
    try:
        tracker = Tracker(library=library, image_size=(width, height), log=log)
    except MotError as err:
        raise ReplayError(f"the tracker failed to initialise (code {_code(err)})") from None
    with tracker:
        if not rows:
            return stats
        first, last = rows[0][0], rows[-1][0]
        index = 0
        for frame in range(first, last + 1):
            start = index
            while index < len(rows) and rows[index][0] == frame:
                index += 1
            frame_rows = rows[start:index]
            passed = frame_rows[:MOT_MAX_OBJECT_NUM]
            if len(passed) < len(frame_rows):
                warn(f"{PROG}: warning: {input_path}:{frame_rows[len(passed)][8]}: frame {frame} "
                     f"has {len(frame_rows)} rows; only the first {MOT_MAX_OBJECT_NUM} are passed "
                     f"to the tracker")
                stats.dropped_rows += len(frame_rows) - len(passed)
            n = len(passed)
            boxes = np.array([r[2:6] for r in passed], dtype=np.int64).reshape(n, 4)
            labels = np.array([r[1] for r in passed], dtype=np.int64)
            image.draw(boxes.tolist(), labels.tolist())
            began = time.perf_counter()
            try:
                tracked = tracker.update(
                    boxes, np.array([r[6] for r in passed], dtype=np.float32), labels,
                    user_data=np.arange(n), frame=frame, ids=np.array([r[7] for r in passed]),
                    image=image.pixels)
            except MotError as err:
                raise ReplayError(f"the tracker failed at frame {frame} (code {_code(err)})") \
                    from None
            stats.tracking_seconds += time.perf_counter() - began
            stats.frames += 1
            stats.detections += n
            if hasattr(out, "write_frame"):
                out.write_frame(frame, tracked)
            else:
                out.write(format_rows(frame, tracked))
            tracks.update(zip(tracked.labels.tolist(), tracked.ids.tolist()))
    stats.tracks_started = len(tracks)
    return stats


class _AtomicFile:
    """A file written next to its path under a temporary name, which
    appears under its own name only when committed."""

    def __init__(self, path):
        if not path or path.endswith("/"):
            raise ReplayError(f"'{path}' is not a file name")
        self.path = path
        directory = os.path.dirname(path) or "."
        try:
            fd, self._temp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".tmp.",
                                              dir=directory)
        except OSError as err:
            raise ReplayError(f"cannot create a file next to '{path}': {err.strerror}") from None
        mask = os.umask(0)
        os.umask(mask)
        os.fchmod(fd, 0o666 & ~mask)
        self.stream = os.fdopen(fd, "w", encoding="ascii", newline="\n")

    def commit(self):
        self.stream.flush()
        os.fsync(self.stream.fileno())
        self.stream.close()
        os.replace(self._temp, self.path)
        self._temp = None

    def discard(self):
        if self._temp is None:
            return
        try:
            self.stream.close()
        except OSError:
            pass
        try:
            os.unlink(self._temp)
        except OSError:
            pass
        self._temp = None


CLASS_FILE_NAMES = {1: "human", 2: "cat", 3: "dog", 4: "cat_face", 5: "dog_face", 6: "moving"}


def format_mot_results(frame, tracked, label):
    """MOT Challenge result rows of one class, as --mot-results writes them."""
    return "".join(
        f"{frame},{i},{b[0]},{b[1]},{b[2] - b[0]},{b[3] - b[1]},{format_conf(s)},-1,-1,-1\n"
        for i, b, s, lab in zip(tracked.ids.tolist(), tracked.boxes.tolist(),
                                tracked.scores.tolist(), tracked.labels.tolist())
        if lab == label)


def _json_float(value):
    value = float(value)
    return "%.9g" % value if np.isfinite(value) else "null"


def _json_point(xy, conf):
    return f'{{"x":{int(xy[0])},"y":{int(xy[1])},"conf":{_json_float(conf)}}}'


def format_json_frame(frame, tracked):
    """One --jsonl line: every field of the frame's tracks."""
    tracks = []
    for k in range(len(tracked.ids)):
        b = tracked.boxes[k]
        v = tracked.velocity[k]
        tracks.append(
            f'{{"label":{int(tracked.labels[k])},"id":{int(tracked.ids[k])},'
            f'"xmin":{int(b[0])},"ymin":{int(b[1])},"xmax":{int(b[2])},"ymax":{int(b[3])},'
            f'"conf":{_json_float(tracked.scores[k])},"userData":{int(tracked.user_data[k])},'
            f'"userFlag":{int(tracked.user_flag[k])},'
            f'"mass":{_json_point(tracked.mass[k], tracked.mass_conf[k])},'
            f'"headcenter":{_json_point(tracked.headcenter[k], tracked.headcenter_conf[k])},'
            f'"velocity":{{"vx":{_json_float(v[0])},"vy":{_json_float(v[1])},'
            f'"norm":{_json_float(v[2])},"anglurV":{_json_float(v[3])}}},'
            f'"humanKypts":"{bytes(tracked.keypoints[k]).hex()}"}}')
    return f'{{"frame":{frame},"tracks":[' + ",".join(tracks) + "]}\n"


class Outputs:
    """The files of one run (--output, --mot-results, --jsonl), written frame
    by frame; they appear only when the run commits them. A per-class file
    appears when its class occurs in the input, or always for a class given
    in always."""

    def __init__(self, rows=None, mot_results=None, jsonl=None, always=()):
        self._rows = self._json = None
        self._classes = {}
        self._always = set(always)
        try:
            if rows:
                self._rows = _AtomicFile(rows)
            if jsonl:
                self._json = _AtomicFile(jsonl)
            if mot_results is not None:
                if mot_results.endswith(".txt"):  # one class's file (--dataset)
                    (label,) = self._always
                    self._classes[label] = _AtomicFile(mot_results)
                else:
                    try:
                        os.makedirs(mot_results, exist_ok=True)
                    except OSError as err:
                        raise ReplayError(f"cannot create the directory '{mot_results}': "
                                          f"{err.strerror}") from None
                    for label, name in CLASS_FILE_NAMES.items():
                        self._classes[label] = _AtomicFile(os.path.join(mot_results, name + ".txt"))
        except BaseException:
            self.discard()
            raise

    def write_frame(self, frame, tracked):
        if self._rows is not None:
            self._rows.stream.write(format_rows(frame, tracked))
        if self._json is not None:
            self._json.stream.write(format_json_frame(frame, tracked))
        for label, out in self._classes.items():
            out.stream.write(format_mot_results(frame, tracked, label))

    def commit(self, classes_present):
        try:
            for label, out in self._classes.items():
                if label in classes_present or label in self._always:
                    out.commit()
                else:
                    out.discard()
            for out in (self._rows, self._json):
                if out is not None:
                    out.commit()
        except OSError as err:
            self.discard()
            raise ReplayError(f"cannot write the output: {err}") from None

    def discard(self):
        for out in [self._rows, self._json, *self._classes.values()]:
            if out is not None:
                out.discard()


def replay_file(input_path, output_path, fmt="mot", label=1, width=1920, height=1080,
                library=None, log=None, mot_results=None, jsonl=None, always=()):
    """zwmot-track --input input_path --output output_path (and --mot-results
    DIR, --jsonl FILE), in Python."""
    rows = read_detections(input_path, fmt, label)
    FrameImage(width, height)  # the size is checked before the outputs are created
    outputs = Outputs(output_path, mot_results, jsonl, always)
    try:
        stats = replay(rows, outputs, input_path, width, height, library, log=log)
        outputs.commit({r[1] for r in rows})
    except BaseException:
        outputs.discard()
        raise
    return stats


def dataset_sequences(folder):
    """(name, detection file) of each sequence folder, by name."""
    found = []
    for name in sorted(os.listdir(folder)):
        seq = os.path.join(folder, name)
        for det in (os.path.join(seq, "det", "det.txt"), os.path.join(seq, "det.txt")):
            if os.path.isfile(det):
                found.append((name, det))
                break
    return found


def _summary(stats):
    text = (f"{PROG}: {stats.frames} frames, {stats.detections} detections, "
            f"{stats.tracks_started} tracks started")
    if stats.tracking_seconds > 0:
        text += f", {stats.frames / stats.tracking_seconds:.1f} fps (tracking calls only)"
    if stats.dropped_rows:
        text += f", {stats.dropped_rows} rows over the per-frame limit dropped"
    return text


class _Parser(argparse.ArgumentParser):
    """A usage error is one line naming the fault, as the tools print it."""

    def error(self, message):
        self.exit(2, f"{self.prog}: {message} (see {self.prog} --help)\n")


def _parser():
    parser = _Parser(prog=PROG, description=__doc__.split("\n\n")[0],
                     epilog=__doc__.split("\n\n", 1)[1],
                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--input", help="detection file ('-': standard input), or a dataset "
                                        "folder as --dataset")
    parser.add_argument("--output", help="tracked rows frame,id,xmin,ymin,width,height,conf,"
                                         "label,-1,-1 (with a folder --input: as --results)")
    parser.add_argument("--mot-results", metavar="DIR",
                        help="DIR/<class>.txt of each class in the input, MOT result rows")
    parser.add_argument("--jsonl", metavar="FILE", help="one JSON object per frame")
    parser.add_argument("--format", choices=("mot", "zwmot"), default="mot")
    parser.add_argument("--label", type=int, default=1, help="class of every mot row, 0..6")
    parser.add_argument("--width", type=int)
    parser.add_argument("--height", type=int)
    parser.add_argument("--dataset", metavar="DIR", help="replay every DIR/<SEQ>/det/det.txt "
                                                         "(or DIR/<SEQ>/det.txt)")
    parser.add_argument("--results", metavar="OUT", help="with --dataset: OUT/<SEQ>.txt, MOT "
                                                         "result rows of the class")
    parser.add_argument("--jobs", type=int, help="accepted, 1..256; sequences run one after "
                                                 "another")
    progress = parser.add_mutually_exclusive_group()
    progress.add_argument("--progress", action="store_true",
                          help="accepted; no progress line is drawn")
    progress.add_argument("--no-progress", action="store_true", help="accepted")
    parser.add_argument("--library", help="path of libZwMotV2.so")
    logging = parser.add_mutually_exclusive_group()
    logging.add_argument("--log", metavar="FILE",
                         help="append the library's log lines to FILE (ZWMOT_LOG_FILE)")
    logging.add_argument("--verbose", action="store_true",
                         help="the library's log lines on standard error as they come; by "
                              "default the summary counts each message once")
    return parser


def _check(parser, args):
    """The option rules of zwmot-track."""
    if args.input is not None and os.path.isdir(args.input):
        # The older dataset form: --input DIR --output OUT.
        if args.dataset is not None or args.results is not None:
            parser.error("--input DIR is --dataset DIR; give one of them")
        args.dataset, args.results, args.input, args.output = args.input, args.output, None, None
        if args.results is None:
            parser.error("--dataset and --results go together")
    if not 0 <= args.label <= 6:
        parser.error(f"--label '{args.label}' must be an integer from 0 to 6")
    for name in ("width", "height"):
        value = getattr(args, name)
        if value is not None and not 2 <= value <= MAX_IMAGE_SIDE:
            parser.error(f"--{name} '{value}' must be an integer from 2 to {MAX_IMAGE_SIDE}")
    if args.jobs is not None and not 1 <= args.jobs <= 256:
        parser.error(f"--jobs '{args.jobs}' must be an integer from 1 to 256")
    if args.dataset is not None or args.results is not None:
        if args.dataset is None or args.results is None:
            parser.error("--dataset and --results go together")
        for name in ("input", "output", "mot_results", "jsonl", "width", "height"):
            if getattr(args, name) is not None:
                parser.error(f"--{name.replace('_', '-')} does not go with --dataset")
        if args.format != "mot":
            parser.error("--dataset reads MOT Challenge detections (--format mot)")
        if args.label == 0:
            parser.error("--dataset needs a tracked class, --label 1..6")
        return
    if args.jobs is not None:
        parser.error("--jobs goes with --dataset")
    if args.input is None:
        parser.error("--input is required")
    if args.output is None and args.mot_results is None and args.jsonl is None:
        parser.error("--output, --mot-results or --jsonl is required")
    if (args.width is None) != (args.height is None):
        parser.error("--width and --height go together")
    if args.width is not None and (args.width % 2 or args.height % 2):
        parser.error("--width and --height must be even (4:2:0 image)")


def main(argv=None):
    if _MISSING is not None:
        print(f"{PROG}: error: this python3 ({sys.executable}) has no module '{_MISSING}'; "
              f"the replay needs numpy (Debian: apt install python3-numpy, then run "
              f"/usr/bin/python3 -m {PROG})", file=sys.stderr)
        return 1
    parser = _parser()
    args = parser.parse_args(argv)
    _check(parser, args)
    tally = None
    if args.log is not None:
        try:
            with open(args.log, "a"):
                pass
        except OSError as err:
            print(f"{PROG}: error: cannot append to the log file '{args.log}': {err.strerror}",
                  file=sys.stderr)
            return 1
        os.environ[_log.ENV_VARIABLE] = args.log  # read at the library's first line
    elif not args.verbose and not os.environ.get(_log.ENV_VARIABLE):
        tally = _log.Tally()
    printed = []

    def print_log():  # before the last line, as zwmot-track does
        if tally is not None and not printed:
            printed.append(True)
            for line in tally.summary(PROG):
                print(line, file=sys.stderr)

    try:
        return _run(args, tally, print_log)
    finally:
        print_log()


def _image_size(sequence_dir):
    """imWidth x imHeight of the sequence's seqinfo.ini, 1920 x 1080 without one."""
    path = os.path.join(sequence_dir, "seqinfo.ini")
    if not os.path.isfile(path):
        return 1920, 1080
    try:
        info = mot.read_seqinfo(path)
    except mot.MotFileError as err:
        raise ReplayError(str(err)) from None
    return info.get("imWidth", 1920), info.get("imHeight", 1080)


def _run_dataset(args, log, print_log):
    sequences = dataset_sequences(args.dataset)
    if not sequences:
        raise ReplayError(f"no sequence in '{args.dataset}' (expected <SEQ>/det/det.txt or "
                          f"<SEQ>/det.txt)")
    try:
        os.makedirs(args.results, exist_ok=True)
    except OSError as err:
        raise ReplayError(f"cannot create the directory '{args.results}': {err.strerror}") \
            from None
    failed = 0
    for number, (name, det) in enumerate(sequences, 1):
        began = time.perf_counter()
        try:
            width, height = _image_size(os.path.join(args.dataset, name))
            stats = replay_file(det, None, "mot", args.label, width, height, args.library, log,
                                mot_results=os.path.join(args.results, name + ".txt"),
                                always=(args.label,))
        except ReplayError as err:
            failed += 1
            print(f"{PROG}: [{number}/{len(sequences)}] {name}: error: {err}", file=sys.stderr)
            continue
        print(f"{PROG}: [{number}/{len(sequences)}] {name}: {stats.frames} frames, "
              f"{stats.detections} detections, {stats.tracks_started} tracks reported, "
              f"{time.perf_counter() - began:.3f} s", file=sys.stderr)
    print_log()
    if failed:
        raise ReplayError(f"{failed} sequences failed")


def _run(args, log, print_log):
    try:
        if args.dataset is not None:
            _run_dataset(args, log, print_log)
        else:
            stats = replay_file(args.input, args.output, args.format, args.label,
                                args.width or 1920, args.height or 1080, args.library, log,
                                mot_results=args.mot_results, jsonl=args.jsonl)
            print_log()
            print(_summary(stats), file=sys.stderr)
    except ReplayError as err:
        print_log()
        print(f"{PROG}: error: {err}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
