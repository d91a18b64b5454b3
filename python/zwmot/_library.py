"""Finding and loading libZwMotV2.so.

Search order, first hit wins:
  1. the path given to load_library() (Tracker(library=...));
  2. the environment variable ZWMOT_LIBRARY (a file path);
  3. the library that `cmake --install` installed beside this package
     (recorded in zwmot/_install_location.py at install time);
  4. the copy that `pip install ./python` put into the package
     (zwmot/libZwMotV2.so: the checkout's build, see python/setup.py);
  5. the build tree of a source checkout: <checkout>/build/libZwMotV2.so,
     when this package is python/zwmot/ in that checkout;
  6. the dynamic loader's own search for "libZwMotV2.so" (LD_LIBRARY_PATH,
     the system's library directories).
An explicit path or ZWMOT_LIBRARY that cannot be loaded is an error; the
search does not fall through to another copy.
"""
import ctypes
import os
import pathlib
import threading

from . import _records as R

LIBRARY_NAME = "libZwMotV2.so"
ENV_VARIABLE = "ZWMOT_LIBRARY"

RESULT_CODE_NAMES = {
    0: "RC_OK",
    1: "RC_NG",
    -0x80000000: "RC_Error",
    -0x80000000 + 0x1: "RC_NoImplementation",
    -0x80000000 + 0x2: "RC_NullPointer",
    -0x80000000 + 0x3: "RC_OutOfMemory",
    -0x80000000 + 0x4: "RC_NoEntity",
    -0x80000000 + 0x5: "RC_NoInterface",
    -0x80000000 + 0x6: "RC_Busy",
    -0x80000000 + 0x7: "RC_InvalidArgument",
    -0x80000000 + 0x8: "RC_IndexOutOfRange",
    -0x80000000 + 0x9: "RC_OutOfTime",
    -0x80000000 + 0xA: "RC_Retry",
    -0x80000000 + 0xC: "RC_OpenFailed",
    -0x80000000 + 0xD: "RC_RWFailed",
    -0x80000000 + 0xE: "RC_InitFailed",
}


def result_code_name(code):
    """The header's name of a result code, or its 32-bit hex text."""
    name = RESULT_CODE_NAMES.get(code)
    return name if name is not None else "0x%08X" % (code & 0xFFFFFFFF)


def _candidates(path):
    if path is not None:
        return [("the given path", os.fspath(path))], True
    env = os.environ.get(ENV_VARIABLE)
    if env:
        return [(ENV_VARIABLE, env)], True
    found = []
    here = pathlib.Path(__file__).resolve().parent
    try:
        from . import _install_location  # written by `cmake --install`
        found.append(("the installed library",
                      str((here / _install_location.LIBRARY).resolve())))
    except ImportError:
        pass
    found.append(("the package's copy", str(here / LIBRARY_NAME)))
    build = here.parent.parent / "build" / LIBRARY_NAME
    if (here.parent.parent / "include" / "ZwMotV2.h").is_file():
        found.append(("the build tree", str(build)))
    found.append(("the dynamic loader", LIBRARY_NAME))
    return found, False


def _declare(lib):
    lib.MotAlgoInit.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(R.MotInitParam),
                                ctypes.c_uint64]
    lib.MotAlgoInit.restype = ctypes.c_int32
    lib.MotAlgoProcess.argtypes = [ctypes.c_void_p, ctypes.POINTER(R.MotProcessParam),
                                   ctypes.c_uint64]
    lib.MotAlgoProcess.restype = ctypes.c_int32
    lib.MotAlgoReset.argtypes = [ctypes.c_void_p]
    lib.MotAlgoReset.restype = ctypes.c_int32
    lib.MotAlgoDeinit.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
    lib.MotAlgoDeinit.restype = None
    lib.GetVersion.argtypes = []
    lib.GetVersion.restype = ctypes.c_char_p
    return lib


_loaded = {}
_loaded_lock = threading.Lock()


def load_library(path=None):
    """The loaded library (one ctypes handle per file); OSError when none loads."""
    candidates, explicit = _candidates(path)
    tried = []
    for source, candidate in candidates:
        if not explicit and source != "the dynamic loader" and not os.path.isfile(candidate):
            tried.append(f"{source}: {candidate} (absent)")
            continue
        with _loaded_lock:
            if candidate in _loaded:
                return _loaded[candidate]
            try:
                lib = _declare(ctypes.CDLL(candidate))
            except (OSError, AttributeError) as err:
                tried.append(f"{source}: {candidate} ({err})")
                if explicit:
                    break
                continue
            _loaded[candidate] = lib
            return lib
    raise OSError(f"zwmot: cannot load {LIBRARY_NAME}; tried " + "; ".join(tried) +
                  f". Set {ENV_VARIABLE} to the library's path.")
