"""ZwMotV2 from Python: the tracker on numpy arrays, MOT Challenge files and
their scoring.

    zwmot.Tracker       one tracking handle of libZwMotV2.so (ctypes)
    zwmot.mot           MOT Challenge detection, ground-truth, result files
    zwmot.eval          CLEAR MOT, Identity and HOTA scores
                        (python3 -m zwmot.eval --gt DIR --results DIR)
    zwmot.track         replays detection files like zwmot-track
                        (python3 -m zwmot.track --input FILE --output FILE)
    zwmot.draw          boxes, ids and trails drawn on numpy images
"""
try:
    from ._library import load_library, result_code_name
    from ._records import OBJECT_DTYPE, MOT_MAX_OBJECT_NUM, MOT_CLASS_NUM
    from .tracker import MotError, TrackedObjects, Tracker, version
except ModuleNotFoundError as _err:
    if _err.name != "numpy":
        raise
    # Without numpy the package still imports, so that `python3 -m
    # zwmot.eval` can say what is missing; its names fail on first use.
    _missing = _err

    def __getattr__(name):
        if name.startswith("__"):
            raise AttributeError(name)
        raise ImportError(f"zwmot.{name} needs numpy, which this python3 lacks") from _missing

__all__ = ["Tracker", "TrackedObjects", "MotError", "version", "load_library",
           "result_code_name", "OBJECT_DTYPE", "MOT_MAX_OBJECT_NUM", "MOT_CLASS_NUM"]
