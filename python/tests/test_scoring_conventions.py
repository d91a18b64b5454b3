"""The benchmark's conventions that decide figures, one test each, on
fixtures small enough to count by hand (docs/scoring.md lists them)."""
import os
import subprocess
import sys

import numpy as np
import pytest

from conftest import PYTHON_DIR
from zwmot import metrics, mot
from test_metrics import A, B, C, evaluate, gt_rows, result_rows


def test_combined_loca_is_one_at_thresholds_without_true_positives():
    # IoU 0.5 everywhere: TPs up to alpha 0.5 (10 thresholds), none above.
    # The sequence and the combination of it alone must agree: LocA is 1
    # where nothing is matched, (10 * 0.5 + 9 * 1) / 19 overall.
    half = (0, 0, 10, 5)
    gt, res = gt_rows([(1, 1, A), (2, 1, A)]), result_rows([(1, 1, half), (2, 1, half)])
    counts = metrics.score(metrics.prepare_sequence("S", gt, res))
    alone = metrics.summary(counts)
    combined = metrics.summary(metrics.combine([counts, counts]))
    assert alone["LocA"] == pytest.approx(14 / 19)
    assert combined["LocA"] == pytest.approx(14 / 19)
    assert combined["LocA_alpha"] == pytest.approx([0.5] * 10 + [1.0] * 9)
    # No result at all: LocA 1 on the sequence and combined.
    empty = metrics.score(metrics.prepare_sequence("S", gt, result_rows([])))
    assert metrics.summary(metrics.combine([empty]))["LocA"] == pytest.approx(1.0)


# An object matched in frame 1, then a frame that decides nothing, then
# matched again in frame 3 by the same id (no fragmentation) or by a new id
# that overlaps it more while the old one still does (kept: no switch).
CARRY_OVER = {
    "a frame without results": (
        [(1, 1, A), (2, 1, A), (3, 1, A)],
        [(1, 5, A), (3, 5, A)], dict(Frag=0, IDSW=0, CLR_FN=1)),
    "a frame without ground truth": (
        [(1, 1, A), (3, 1, A)],
        [(1, 5, A), (2, 5, B), (3, 5, A)], dict(Frag=0, IDSW=0, CLR_FP=1)),
    "the kept id outweighs a better overlap after the gap": (
        [(1, 1, A), (2, 1, A), (3, 1, A)],
        [(1, 5, A), (3, 5, (0, 0, 10, 6)), (3, 6, A)], dict(IDSW=0, CLR_FP=1, Frag=0)),
    # A frame with results elsewhere does decide: the object is unmatched.
    "a frame with results elsewhere": (
        [(1, 1, A), (2, 1, A), (3, 1, A)],
        [(1, 5, A), (2, 7, C), (3, 5, A)], dict(Frag=1, IDSW=0, CLR_FN=1)),
}


@pytest.mark.parametrize("case", list(CARRY_OVER))
def test_clear_matches_carry_over_frames_that_decide_nothing(case):
    gt, results, expected = CARRY_OVER[case]
    s = evaluate(gt, results, length=3)
    assert {k: s[k] for k in expected} == expected


def test_identity_compares_exactly_where_clear_allows_a_rounding_error():
    # These boxes' IoU is computed as 0.5 minus half a rounding unit.
    gt_box, res_box = (0.1, 0, 0.202, 10), (0.1, 0, 0.101, 10)
    iou = metrics.box_iou([gt_box], [res_box])[0, 0]
    assert 0.5 - metrics.EPS <= iou < 0.5
    s = evaluate([(1, 1, gt_box)], [(1, 1, res_box)], length=1)
    assert (s["CLR_TP"], s["IDTP"], s["IDFN"], s["IDFP"]) == (1, 0, 1, 1)


def test_considered_and_class_columns_count_by_their_integer_part():
    # considered 0.5 is 0: not ground truth (the result on it a false
    # positive); class 1.9 is 1: a pedestrian; class 7.5 is 7: a distractor.
    gt = [(1, 1, A, 0.5, 1), (1, 2, B, 1, 1.9), (1, 3, C, 1, 7.5)]
    s = evaluate(gt, [(1, 1, A), (1, 2, B), (1, 3, C)], name="MOT17-99-FIXTURE", length=1)
    assert (s["GT_Dets"], s["CLR_TP"], s["CLR_FP"], s["Dets"]) == (1, 1, 1, 2)


def run_capped(code):
    """Runs code in a process whose address space is capped, so that a store
    per frame fails with MemoryError instead of taking the machine's memory."""
    code = "import resource\nresource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))\n" + \
        "from test_metrics import A, gt_rows, result_rows\nfrom zwmot import metrics, mot\n" + code
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", PYTHONPATH=os.pathsep.join(
        [str(PYTHON_DIR), str(PYTHON_DIR / "tests")]))
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)


def test_frames_without_data_are_not_stored():
    # One row at each end of a billion frames: two frames to score.
    got = run_capped("""
gt = gt_rows([(1, 1, A), (10**9, 1, A)])
seq = metrics.prepare_sequence("S", gt, result_rows([(1, 4, A)]), length=10**9)
s = metrics.summary(metrics.score(seq))
print(len(seq.gt_ids), len(seq.similarity), s["CLR_TP"], s["CLR_FN"], s["CLR_Frames"])
""")
    assert got.returncode == 0, got.stderr[-2000:]
    assert got.stdout.split() == ["2", "2", "1", "1", str(10**9)]


def test_a_length_above_the_limit_is_refused():
    got = run_capped("""
try:
    metrics.prepare_sequence("S", gt_rows([(1, 1, A)]), result_rows([]), 2**31, None, "gt.txt")
except mot.MotFileError as err:
    print(err)
""")
    assert got.returncode == 0, got.stderr[-2000:]
    assert got.stdout == "gt.txt: sequence length 2147483648 is not an integer from 1 to " \
        "2147483647\n"


def test_ids_far_apart_are_not_taken_for_one():
    # frame * 2^32 + id would alias result id 2^32 in frame 1 with id 0 in
    # frame 2; the pair is two ids, one per frame.
    s = evaluate([(1, 1, A), (2, 1, A)], [(1, 2**32, A), (2, 0, A)], length=2)
    assert (s["IDs"], s["IDSW"], s["CLR_TP"]) == (2, 1, 2)


# Inputs that cannot be scored: (ground truth, results, benchmark, length,
# which file, its line, the message).
REFUSED = {
    "a result before frame 1": (
        [(1, 1, A)], [(1, 1, A), (0, 1, A)], None, 1, "res.txt", 2, r"frame 0, outside .*1\.\.1"),
    "a result beyond the length": (
        [(1, 1, A)], [(2, 1, A)], None, 1, "res.txt", 1, r"frame 2, outside the sequence"),
    "ground truth beyond the length": (
        [(1, 1, A), (3, 1, A)], [], None, 2, "gt.txt", 2, r"ground-truth row in frame 3"),
    "an empty ground truth": ([], [(1, 1, A)], None, 1, "gt.txt", 0, "no ground-truth rows"),
    "a result id of 2^53": (
        [(1, 1, A)], [(1, 2**53, A)], None, 1, "res.txt", 1, "result id 9007199254740992 is too"),
    "a ground-truth id of -2^53": (
        [(1, -2**53, A)], [], None, 1, "gt.txt", 1, "ground-truth id -9007199254740992 is too"),
    "a MOT17 result of class 2": (
        [(1, 1, A)], [(1, 1, A, 2)], "MOT17", 1, "res.txt", 1, "class 2 in column 8: MOT17"),
    "a MOT17 class of 0": (
        [(1, 1, A, 1, 0)], [], "MOT17", 1, "gt.txt", 1, r"class 0 in column 8 is not a MOT17"),
    "MOT15 ground truth scored as MOT20": (
        [(1, 1, A, 1, -1)], [], "MOT20", 1, "gt.txt", 1, "looks like MOT15 ground truth"),
    "a length of 0": ([(1, 1, A)], [], None, 0, "gt.txt", 0, "length 0 is not an integer"),
}


@pytest.mark.parametrize("case", list(REFUSED))
def test_unscorable_input_is_refused_with_file_and_line(case):
    gt, results, benchmark, length, path, line, message = REFUSED[case]
    gt = gt_rows(gt)
    res = np.array([(f, i, *box, 1.0, cls[0] if cls else -1, -1, -1, n + 1)
                    for n, (f, i, box, *cls) in enumerate(results)], dtype=mot.RESULT_DTYPE)
    with pytest.raises(mot.MotFileError, match=message) as err:
        metrics.prepare_sequence("S", gt, res, length, benchmark, "gt.txt", "res.txt")
    assert (err.value.path, err.value.line) == (path, line)


def test_more_id_pairs_than_the_tables_hold_are_refused(monkeypatch):
    monkeypatch.setattr(metrics, "MAX_ID_PAIRS", 3)
    gt = gt_rows([(1, 1, A), (1, 2, B)])
    with pytest.raises(mot.MotFileError, match="2 result ids against 2 ground-truth ids: "
                       "more than 3 id pairs"):
        metrics.prepare_sequence("S", gt, result_rows([(1, 1, A), (1, 2, C)]), 1)
    metrics.prepare_sequence("S", gt, result_rows([(1, 1, A)]), 1)  # 2 pairs
