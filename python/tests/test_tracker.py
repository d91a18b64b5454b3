"""zwmot.Tracker on the library: records, tracking from numpy, failures."""
import ctypes
import pathlib
import re
import warnings

import numpy as np
import pytest

import zwmot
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
