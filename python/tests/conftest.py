"""Shared settings of the zwmot tests.

ZWMOT_LIBRARY    the library under test (default: the package's own search)
ZWMOT_TOOLS      folder with zwmot-track and zwmot-scene (default <checkout>/build/tools)
ZWMOT_SHARED_DATA  the shared MOT data (default <checkout>/../shared/data/mot)
"""
import os
import pathlib
import sys

import pytest

PYTHON_DIR = pathlib.Path(__file__).resolve().parent.parent
CHECKOUT = PYTHON_DIR.parent
if str(PYTHON_DIR) not in sys.path:
    sys.path.insert(0, str(PYTHON_DIR))


def _tool_dir():
    return pathlib.Path(os.environ.get("ZWMOT_TOOLS") or CHECKOUT / "build" / "tools")


@pytest.fixture(scope="session")
def tool():
    """Path of a zwmot-* tool; skips when the tools are not built."""
    def find(name):
        path = _tool_dir() / name
        if not path.is_file():
            pytest.skip(f"{path} is not built (set ZWMOT_TOOLS)")
        return str(path)
    return find


@pytest.fixture(scope="session")
def shared_mot():
    path = pathlib.Path(os.environ.get("ZWMOT_SHARED_DATA") or CHECKOUT.parent / "shared/data/mot")
    if not path.is_dir():
        pytest.skip(f"no shared MOT data at {path} (set ZWMOT_SHARED_DATA)")
    return path
