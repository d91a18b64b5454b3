"""Where the library's log lines go from Python.

The host library appends its lines to the file ZWMOT_LOG_FILE names at its
first line, or writes them to standard error; the choice holds for the life
of the process. So that each Tracker can have its own destination
(Tracker(log=...)), the package, when it loads the library and
ZWMOT_LOG_FILE is unset, points the variable at a scratch file of its own
(removed once the library holds it open, or at exit), and after every call of a
Tracker reads the lines that call logged and hands them on: to the
Tracker's callable or list, or, by default, to sys.stderr, where they would
have gone. The library writes a call's lines before the call returns, so
the lines keep their order against what the program writes between calls.

The calls of all Trackers in a process take turns (one lock): otherwise the
lines of two threads' calls could not be told apart.
"""
import atexit
import os
import re
import sys
import tempfile
import threading

ENV_VARIABLE = "ZWMOT_LOG_FILE"
_TRUNCATE_AT = 1 << 20  # bytes read before the scratch file is emptied

lock = threading.RLock()
_router = None


class _Router:
    def __init__(self):
        fd, path = tempfile.mkstemp(prefix="zwmot-log.")
        self._fd = fd
        self._path = path
        self._offset = 0
        self._pending = b""
        os.environ[ENV_VARIABLE] = path
        atexit.register(self._remove)  # when the library never logged

    def _remove(self):
        if self._path is not None:
            try:
                os.unlink(self._path)
            except OSError:
                pass
            self._path = None

    def drain(self):
        """The complete lines written since the last drain (bytes, no newline)."""
        data = []
        while True:
            chunk = os.pread(self._fd, 1 << 16, self._offset)
            if not chunk:
                break
            self._offset += len(chunk)
            data.append(chunk)
        if not data:
            return []
        # The library has opened the file (at its first line, which may come
        # late: with info lines off, a run may log nothing for long); from
        # now on the name is not needed.
        self._remove()
        text = self._pending + b"".join(data)
        lines = text.split(b"\n")
        self._pending = lines.pop()
        if self._offset >= _TRUNCATE_AT and not self._pending:
            os.ftruncate(self._fd, 0)  # the library appends: its next line goes at 0
            self._offset = 0
        return lines


def start():
    """Called before the library's first line: routes its lines through the
    package unless ZWMOT_LOG_FILE already names a file."""
    global _router
    with lock:
        if _router is None and not os.environ.get(ENV_VARIABLE):
            try:
                _router = _Router()
            except OSError:
                _router = None  # no scratch file: the library logs as it would


def routed():
    return _router is not None


def deliver(sink):
    """Hands the lines logged since the last call to sink (None: stderr)."""
    if _router is None:
        return
    lines = _router.drain()
    if not lines:
        return
    if sink is None:
        stream = sys.stderr
        if stream is not None:
            stream.write("".join(line.decode("utf-8", "replace") + "\n" for line in lines))
            stream.flush()
        return
    for line in lines:
        sink(line.decode("utf-8", "replace"))


def sink_of(log):
    """The callable a Tracker's log= stands for."""
    if log is None:
        return None
    if isinstance(log, list):
        return log.append
    if callable(log):
        return log
    raise TypeError("log must be None, a list or a callable taking one line")


_NUMBER = re.compile(r"(?<![0-9A-Za-z_])-?[0-9][0-9a-fA-FxX.]*")


def message_key(line):
    """What the lines of one message share: the line with every number of
    its text (after the "[function, line] " head) replaced by '#'."""
    colon = line.find(": ")
    start = 0
    if colon >= 0:
        start = colon + 2
        if line.startswith("[", start):
            close = line.find("] ", start)
            if close >= 0:
                start = close + 2
    return line[:start] + _NUMBER.sub("#", line[start:])


class Tally:
    """Lines gathered by message (message_key), with their counts and the
    first line of each, in order of first appearance; a callable for log=."""

    MAX_MESSAGES = 200

    def __init__(self):
        self.lines = 0
        self.unkept = 0
        self._messages = {}

    def __call__(self, line):
        self.lines += 1
        key = message_key(line)
        entry = self._messages.get(key)
        if entry is not None:
            entry[1] += 1
        elif len(self._messages) >= self.MAX_MESSAGES:
            self.unkept += 1
        else:
            self._messages[key] = [line, 1]

    def messages(self):
        """(first line, count) of each message."""
        return [(first, count) for first, count in self._messages.values()]

    def summary(self, prog):
        if not self.lines:
            return []
        more = "more than " if self.unkept else ""
        out = [f"{prog}: library log: {self.lines} lines, {more}{len(self._messages)} distinct "
               f"messages, each counted with its first line (--log FILE or --verbose shows "
               f"every line):"]
        out += [f"{prog}: {count:8d} x {first}" for first, count in self.messages()]
        if self.unkept:
            out.append(f"{prog}: {self.unkept:8d} x (lines of other messages)")
        return out
