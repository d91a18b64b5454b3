"""zwmot.Tracker on the library: records, tracking from numpy, failures."""
import ctypes
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import warnings

import numpy as np
import pytest

import zwmot
from conftest import PYTHON_DIR
from zwmot import _log
from zwmot import _records as R


def test_records_have_the_header_layout_and_a_mismatch_names_the_record():
    assert [ctypes.sizeof(r) for r in (R.MotObject, R.MotObjectList, R.MotProcessParam,
                                       R.MotInitParam, R.MotImageInfo)] == [288, 60512, 56, 64, 48]
    assert R.layout_errors() == []
    wrong = [(R.MotProcessParam, 56, {"objects": 32}), (R.MotObject, 280, {})]
    with pytest.raises(ImportError, match=r"MotProcessParam.objects is at offset 28, the header "
                                          r"says 32; MotObject is 288 bytes, the header says 280"):
        R.check_layout(wrong)


def project_version():
    """The version on the project() line of the source tree's CMakeLists.txt."""
    text = (pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"^project\(ZwMotV2 VERSION ([0-9.]+)[ )]", text, re.M).group(1)


def walk(tracker, frames, dx=4):
    out = []
    for f in range(frames):
        boxes = np.array([[100 + dx * f, 100, 160 + dx * f, 260], [600, 300, 700, 400]])
        out.append(tracker.update(boxes, [0.9, 0.85], [1, 3], user_data=[11, 22]))
    return out


def test_tracks_from_numpy_with_stable_ids_and_user_data():
    with zwmot.Tracker() as t:
        assert "V" + project_version() in t.version() and t.version() == zwmot.version()
        frames = walk(t, 6)
        last = frames[-1]
        assert sorted(zip(last.labels.tolist(), last.ids.tolist())) == [(1, 1), (3, 1)]
        human = last.labels.tolist().index(1)
        assert last.user_data[human] == 11
        assert last.boxes.dtype == np.int32 and last.boxes.shape == (2, 4)
        assert last.boxes[human].tolist() == [120, 100, 180, 260]
        assert last.keypoints.shape == (2, 168) and last.velocity.shape == (2, 4)
        t.reset()
        again = walk(t, 6)
        assert [r.ids.tolist() for r in again] == [r.ids.tolist() for r in frames]


def test_float_boxes_are_floored_and_bad_input_refused():
    with zwmot.Tracker() as t:
        for _ in range(3):
            r = t.update(np.array([[10.9, 20.2, 70.99, 140.5]]), [0.9], [1])
        assert r.boxes.tolist() == [[10, 20, 70, 140]]
        with pytest.raises(ValueError, match="non-finite"):
            t.update(np.array([[np.nan, 0, 1, 1]]), [0.9], [1])
        with pytest.raises(ValueError, match="outside int32"):
            t.update(np.array([[0, 0, 2**31, 1]]), [0.9], [1])
        with pytest.raises(ValueError, match=r"scores has shape \(2,\), expected \(1,\)"):
            t.update([[0, 0, 5, 5]], [0.9, 0.8], [1])
        empty = t.update(np.zeros((0, 4)), [], [])
        assert empty.ids.shape == (0,)


def test_more_than_210_rows_pass_the_first_210_with_a_warning():
    boxes = np.array([[(i % 15) * 100, (i // 15) * 60, (i % 15) * 100 + 50, (i // 15) * 60 + 50]
                      for i in range(215)])
    labels = np.array([1 + i // 36 for i in range(215)])  # 30 and more per class
    with zwmot.Tracker() as t, warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        r = t.update(boxes, np.full(215, 0.9), labels)
    assert [str(w.message) for w in caught] == [
        "frame 1 has 215 rows; only the first 210 are passed to the tracker"]
    assert r.user_data.max() < 210


def test_failure_codes_carry_their_names_and_closed_trackers_refuse():
    t = zwmot.Tracker()
    param = R.MotProcessParam()
    code = t._lib.MotAlgoProcess(t._handle, ctypes.byref(param), 55)
    err = zwmot.MotError("MotAlgoProcess", code)
    assert err.name == "RC_InvalidArgument" and "RC_InvalidArgument (0x80000007)" in str(err)
    assert zwmot.result_code_name(-0x80000000 + 0xB) == "0x8000000B"
    t.close()
    t.close()
    with pytest.raises(ValueError, match="closed"):
        t.update([[0, 0, 5, 5]], [0.9], [1])


def test_a_tracker_refuses_a_second_thread_at_once():
    with zwmot.Tracker() as t:
        t._busy.acquire()  # as if another thread were inside update()
        try:
            with pytest.raises(RuntimeError, match="one thread at a time"):
                t.update([[0, 0, 5, 5]], [0.9], [1])
        finally:
            t._busy.release()
        t.update([[0, 0, 5, 5]], [0.9], [1])


def test_an_explicit_library_path_that_does_not_load_is_an_error(tmp_path):
    with pytest.raises(OSError, match="the given path"):
        zwmot.Tracker(library=str(tmp_path / "libZwMotV2.so"))


def test_attributes_travel_with_a_human_detection():
    attrs = np.zeros(1, dtype=zwmot.OBJECT_DTYPE)
    attrs["headcenter_x"], attrs["headcenter_y"] = 130, 110
    attrs["humanKypts"] = np.arange(168, dtype=np.uint8)
    with zwmot.Tracker() as t:
        for f in range(4):
            r = t.update([[100 + f, 100, 160 + f, 260]], [0.9], [1], attributes=attrs)
    assert r.headcenter.tolist() == [[130, 110]]
    assert r.keypoints.tolist() == [list(range(168))]
    with pytest.raises(ValueError, match="OBJECT_DTYPE"):
        zwmot.Tracker().update([[0, 0, 5, 5]], [0.9], [1], attributes=np.zeros(2))


LOG_KEY_TABLE = PYTHON_DIR.parent / "tests" / "data" / "log_message_keys.tsv"


def test_log_lines_are_grouped_by_the_message_rule_the_tool_uses():
    rows = [r.split("\t") for r in LOG_KEY_TABLE.read_text(encoding="utf-8").splitlines()
            if r and not r.startswith("#")]
    assert len(rows) >= 10
    for line, key in rows:
        assert _log.message_key(line) == key, line


def test_a_tracker_gives_its_log_lines_to_its_list_or_callable(capsys):
    collected, called = [], []
    with zwmot.Tracker(log=collected) as a, zwmot.Tracker(log=called.append) as b:
        a.update(np.array([[10, 10, 60, 110]]), [0.9], [1])
        b.update(np.zeros((0, 4)), [], [])
    default = zwmot.Tracker()
    default.close()
    err = capsys.readouterr().err
    assert any(l.endswith("] Enter MotAlgoInit") for l in collected), collected
    assert any(l.endswith("] MotAlgoDeinit success") for l in collected), collected
    assert any(l.endswith("] MotAlgoDeinit success") for l in called), called
    assert all(not l.endswith("\n") for l in collected + called)
    # Each Tracker's own: a's lines are not b's, and neither went to stderr;
    # the default Tracker's did, as the library writes them.
    assert sum(l.endswith("] Enter MotAlgoInit") for l in collected) == 1
    assert sum(l.endswith("] Enter MotAlgoInit") for l in called) == 1
    assert err.count("] Enter MotAlgoInit\n") == 1 and err.count("] MotAlgoDeinit success\n") == 1


def test_a_log_tally_counts_each_message_once():
    tally = _log.Tally()
    for line in ["E/QLX.ZwMotV2.CMotAlgo: [FillInputInfo,  45] mot class:1 count >= 30",
                 "W/QLX.ZwMotV2.MotTracker: [Ious         , 820] iou larger 1: 1.000684",
                 "E/QLX.ZwMotV2.CMotAlgo: [FillInputInfo,  45] mot class:6 count >= 30"]:
        tally(line)
    assert tally.summary("p")[1:] == [
        "p:        2 x E/QLX.ZwMotV2.CMotAlgo: [FillInputInfo,  45] mot class:1 count >= 30",
        "p:        1 x W/QLX.ZwMotV2.MotTracker: [Ious         , 820] iou larger 1: 1.000684"]


def test_a_tracker_refuses_a_log_that_is_not_a_list_or_callable():
    with pytest.raises(TypeError, match="log must be"):
        zwmot.Tracker(log="lines.txt")


def test_a_log_that_starts_late_still_reaches_its_tracker():
    # With info lines off a run logs nothing until its first error line; the
    # library opens its log file only then, and the lines must still arrive.
    script = (
        "import glob, os, tempfile, numpy as np, zwmot\n"
        "lines = []\n"
        "with zwmot.Tracker(log=lines) as t:\n"
        "    t.update(np.array([[5, 5, 1, 1]]), [0.9], [1])\n"
        "assert any('mot input objs[0] is invalid' in l for l in lines), lines\n"
        "print(len(lines))\n")
    env = dict(os.environ, PYTHONPATH=str(PYTHON_DIR))
    env["vendor.camera.qlx.mot.logi.disable"] = "1"
    env.pop("ZWMOT_LOG_FILE", None)
    scratch = tempfile.mkdtemp()
    env["TMPDIR"] = scratch
    run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert "invalid" not in run.stderr  # the tracker's, not standard error's
    assert os.listdir(scratch) == []  # the scratch log file is gone
    os.rmdir(scratch)
