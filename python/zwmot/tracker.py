"""zwmot.Tracker: one tracking handle of libZwMotV2.so, fed from numpy.

Threads: a Tracker must be used from one thread at a time, like the handle
it wraps. Calls that overlap on the same Tracker raise RuntimeError instead
of reaching the library; separate Trackers may run on separate threads.
"""
import ctypes
import threading
import warnings
from typing import NamedTuple

import numpy as np

from . import _records as R
from . import _log
from ._library import load_library, result_code_name

INT32_MIN = -2**31
INT32_MAX = 2**31 - 1
MAX_IMAGE_SIDE = 16384  # as zwmot-track; keeps width * height * 3 / 2 in 32 bits


class MotError(RuntimeError):
    """A library call returned a failure code; .code and .name tell which."""

    def __init__(self, function, code):
        self.function = function
        self.code = code
        self.name = result_code_name(code)
        super().__init__(f"{function} failed with {self.name} (0x{code & 0xFFFFFFFF:08X})")


class TrackedObjects(NamedTuple):
    """One frame's tracked objects, row i of every array is object i."""
    ids: np.ndarray          # int32 (n,), track id, from 1 per class
    boxes: np.ndarray        # int32 (n, 4), xmin, ymin, xmax, ymax
    scores: np.ndarray       # float32 (n,), track score
    labels: np.ndarray       # int32 (n,), class 1..6
    user_data: np.ndarray    # int32 (n,), user_data of the matched input row
    mass: np.ndarray         # int32 (n, 2) and float32 (n,) for its confidence
    mass_conf: np.ndarray
    headcenter: np.ndarray   # human class only
    headcenter_conf: np.ndarray
    keypoints: np.ndarray    # uint8 (n, 168), human class only, opaque
    velocity: np.ndarray     # float32 (n, 4): vx, vy, norm, anglurV; moving class only
    user_flag: np.ndarray    # uint8 (n,)


def version(library=None):
    """The library's version text (GetVersion), e.g. "V2.0.2"."""
    return load_library(library).GetVersion().decode("utf-8", "replace")


def _as_int32(name, values, shape):
    array = np.asarray(values)
    if array.size == 0:
        array = array.reshape(shape if shape[0] != -1 else (0,) + shape[1:])
    if array.dtype.kind == "f":
        # Float coordinates: rounded down to the pixel, like the replay of
        # MOT files; they must be finite and land inside int32.
        if not np.all(np.isfinite(array)):
            raise ValueError(f"{name} holds a non-finite value")
        array = np.floor(array)
    elif array.dtype.kind not in "iub":
        raise TypeError(f"{name} must hold integers or floats, not {array.dtype}")
    if array.size and (array.min() < INT32_MIN or array.max() > INT32_MAX):
        raise ValueError(f"{name} holds a value outside int32")
    return array.astype(np.int32)


def _rows(name, array, count):
    expected = (count,)
    if array.shape != expected:
        raise ValueError(f"{name} has shape {array.shape}, expected {expected}")
    return array


class Tracker:
    """One tracking handle.

    update() hands one frame's detections to the library and returns the
    objects it tracks. At most 210 rows (MOT_MAX_OBJECT_NUM) fit in a
    frame: as zwmot-track does, only the first 210 rows are passed and a
    RuntimeWarning names how many were left out.

    image_size is the (width, height) of the blank NV21 picture passed with
    every frame unless update() is given one; only the library's debug frame
    dump reads it.

    log says where the library's log lines of this Tracker's calls go:
    None (default) to standard error, as the library writes them; a list,
    to which each line (a str without its newline) is appended; or a
    callable, called with each line. With ZWMOT_LOG_FILE set the library
    appends every line to that file instead, and only log=None is taken.
    """

    def __init__(self, library=None, image_size=(1920, 1080), log=None):
        self._sink = _log.sink_of(log)
        _log.start()
        if self._sink is not None and not _log.routed():
            raise ValueError(f"the library's log goes to the file {_log.ENV_VARIABLE} names; "
                             f"unset it to give a Tracker its own log")
        self._lib = load_library(library)
        self._handle = ctypes.c_void_p()
        self._busy = threading.Lock()
        self._list = R.MotObjectList()
        self._objs = np.frombuffer(self._list.objs, dtype=R.OBJECT_DTYPE,
                                   count=R.MOT_MAX_OBJECT_NUM)
        self._info = R.MotImageInfo()
        self._param = R.MotProcessParam()
        self._next_frame = 1
        self._open = False
        width, height = (int(v) for v in image_size)
        if not (1 <= width <= MAX_IMAGE_SIDE and 1 <= height <= MAX_IMAGE_SIDE):
            raise ValueError(f"image_size {image_size} must be 1..{MAX_IMAGE_SIDE} a side")
        self._image = np.full(width * height * 3 // 2, 128, dtype=np.uint8)
        self._image[:width * height] = 96
        self._image_shape = (width, height)
        init = R.MotInitParam()
        with _log.lock:
            code = self._lib.MotAlgoInit(ctypes.byref(self._handle), ctypes.byref(init),
                                         ctypes.sizeof(init))
            _log.deliver(self._sink)
        if code != 0:
            raise MotError("MotAlgoInit", code)
        # Open from here on, even with a NULL handle: in bypass mode the
        # library creates none and accepts every later call as a no-op.
        self._open = True

    # -- lifetime ----------------------------------------------------------
    def close(self):
        """Releases the handle; later calls raise ValueError. Idempotent."""
        with self._exclusive():
            if self._open:
                self._open = False
                with _log.lock:
                    self._lib.MotAlgoDeinit(ctypes.byref(self._handle))
                    _log.deliver(self._sink)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            if getattr(self, "_open", False):
                self._open = False
                with _log.lock:
                    self._lib.MotAlgoDeinit(ctypes.byref(self._handle))
                    _log.deliver(self._sink)
        except Exception:  # interpreter shutdown: ctypes may be gone already
            pass

    def version(self):
        return self._lib.GetVersion().decode("utf-8", "replace")

    def _exclusive(self):
        if not self._busy.acquire(blocking=False):
            raise RuntimeError("zwmot.Tracker is used from two threads at once; "
                               "a Tracker belongs to one thread at a time")
        return _Release(self._busy)

    def _require_open(self):
        if not self._open:
            raise ValueError("zwmot.Tracker is closed")

    # -- tracking ----------------------------------------------------------
    def reset(self):
        """Forgets every track; ids start again from 1."""
        with self._exclusive():
            self._require_open()
            with _log.lock:
                code = self._lib.MotAlgoReset(self._handle)
                _log.deliver(self._sink)
            if code != 0:
                raise MotError("MotAlgoReset", code)

    def update(self, boxes, scores, labels, user_data=None, frame=None, *, ids=None,
               image=None, attributes=None):
        """Tracks one frame.

        boxes: (n, 4) xmin, ymin, xmax, ymax. Integer arrays pass as they
            stand (within int32); float arrays are rounded down (floor),
            must be finite and fit int32.
        scores: (n,) detection confidences (float32).
        labels: (n,) classes, 0..6 (MotClass); other values the library skips.
        user_data: (n,) int32 returned with the object matched to the row;
            default the row's position 0..n-1.
        frame: frame number and stamp handed to the library; default one
            more than the previous call's (1 for the first).
        ids: (n,) int32 input ids; the library only logs them. Default -1.
        image: uint8 array of width*height*3/2 bytes (NV21) for this frame,
            with image_size=(width, height) as given to the constructor.
        attributes: optional OBJECT_DTYPE array of n records to start from
            (mass points, head centres, key points, velocity, user flag);
            boxes, scores, labels, ids and user_data overwrite theirs.

        Returns TrackedObjects (copies). A failure code raises MotError;
        the handle stays usable and tracking restarts with new ids.
        """
        boxes = _as_int32("boxes", boxes, (-1, 4))
        if boxes.ndim != 2 or boxes.shape[1] != 4:
            raise ValueError(f"boxes has shape {boxes.shape}, expected (n, 4)")
        n = boxes.shape[0]
        scores = _rows("scores", np.asarray(scores, dtype=np.float32).reshape(-1), n)
        labels = _rows("labels", _as_int32("labels", labels, (-1,)).reshape(-1), n)
        user_data = (np.arange(n, dtype=np.int32) if user_data is None else
                     _rows("user_data", _as_int32("user_data", user_data, (-1,)).reshape(-1), n))
        ids = (np.full(n, -1, dtype=np.int32) if ids is None else
               _rows("ids", _as_int32("ids", ids, (-1,)).reshape(-1), n))
        if attributes is not None:
            attributes = np.asarray(attributes)
            if attributes.dtype != R.OBJECT_DTYPE or attributes.shape != (n,):
                raise ValueError("attributes must be an OBJECT_DTYPE array of one record per row")
        if image is not None:
            image = np.ascontiguousarray(image, dtype=np.uint8).reshape(-1)
            width, height = self._image_shape
            if image.size != width * height * 3 // 2:
                raise ValueError(f"image has {image.size} bytes; {width} x {height} NV21 needs "
                                 f"{width * height * 3 // 2}")
        if frame is None:
            frame = self._next_frame
        frame = int(frame)
        if not 0 <= frame < 2**64:
            raise ValueError(f"frame {frame} is outside 0..2^64-1")

        passed = min(n, R.MOT_MAX_OBJECT_NUM)
        if passed < n:
            warnings.warn(f"frame {frame} has {n} rows; only the first {R.MOT_MAX_OBJECT_NUM} "
                          f"are passed to the tracker", RuntimeWarning, stacklevel=2)
        with self._exclusive():
            self._require_open()
            objs = self._objs
            objs[:passed] = np.zeros(1, dtype=R.OBJECT_DTYPE) if attributes is None \
                else attributes[:passed]
            objs["xmin"][:passed] = boxes[:passed, 0]
            objs["ymin"][:passed] = boxes[:passed, 1]
            objs["xmax"][:passed] = boxes[:passed, 2]
            objs["ymax"][:passed] = boxes[:passed, 3]
            objs["conf"][:passed] = scores[:passed]
            objs["label"][:passed] = labels[:passed]
            objs["id"][:passed] = ids[:passed]
            objs["userData"][:passed] = user_data[:passed]
            self._list.count = passed

            pixels = self._image if image is None else image
            width, height = self._image_shape
            self._info.data = pixels.ctypes.data
            self._info.width = width
            self._info.height = height
            param = self._param
            param.frameNumber = frame
            param.frameStamp = frame
            param.ibuf = ctypes.pointer(self._info)
            param.auxValue = 0
            param.objects = ctypes.pointer(self._list)
            with _log.lock:
                code = self._lib.MotAlgoProcess(self._handle, ctypes.byref(param),
                                                ctypes.sizeof(param))
                _log.deliver(self._sink)
            self._next_frame = frame + 1
            if code != 0:
                raise MotError("MotAlgoProcess", code)
            count = min(max(self._list.count, 0), R.MOT_MAX_OBJECT_NUM)
            out = objs[:count].copy()
        return TrackedObjects(
            ids=out["id"], labels=out["label"], scores=out["conf"], user_data=out["userData"],
            boxes=np.stack([out["xmin"], out["ymin"], out["xmax"], out["ymax"]], axis=1),
            mass=np.stack([out["mass_x"], out["mass_y"]], axis=1), mass_conf=out["mass_conf"],
            headcenter=np.stack([out["headcenter_x"], out["headcenter_y"]], axis=1),
            headcenter_conf=out["headcenter_conf"], keypoints=out["humanKypts"],
            velocity=out["velocity"], user_flag=out["userFlag"])


class _Release:
    def __init__(self, lock):
        self._lock = lock

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._lock.release()
