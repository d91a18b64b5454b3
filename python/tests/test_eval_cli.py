"""python3 -m zwmot.eval: folders, table, JSON, errors, and the shared
sequences scored end to end."""
import json
import os
import subprocess
import sys

import numpy as np
import pytest

from conftest import PYTHON_DIR
from zwmot import eval as zeval
from zwmot import mot


def run_eval(*args):
    env = dict(os.environ, PYTHONPATH=str(PYTHON_DIR))
    return subprocess.run([sys.executable, "-m", "zwmot.eval", *args], env=env,
                          capture_output=True, text=True)


@pytest.fixture
def folders(tmp_path):
    gt, res = tmp_path / "gt", tmp_path / "res"
    (gt / "MOT17-01-X" / "gt").mkdir(parents=True)
    (gt / "MOT17-01-X" / "gt" / "gt.txt").write_text(
        "".join(f"{f},1,0,0,10,10,1,1,1\n{f},2,100,0,10,10,0,7,1\n" for f in (1, 2, 3, 4)))
    (gt / "MOT17-01-X" / "seqinfo.ini").write_text("[Sequence]\nname=MOT17-01-X\nseqLength=3\n")
    (gt / "TUD-Y").mkdir()
    (gt / "TUD-Y" / "gt.txt").write_text("1,1,0,0,10,10,1,-1,-1,-1\n2,1,0,0,10,10,1,-1,-1,-1\n")
    res.mkdir()
    # Frames 1-3 on the pedestrian and the static person; frame 4 lies
    # beyond seqLength.
    (res / "MOT17-01-X.txt").write_text(
        "".join(f"{f},5,0,0,10,10,1,-1,-1,-1\n{f},6,100,0,10,10,1,-1,-1,-1\n" for f in (1, 2, 3, 4)))
    (res / "TUD-Y.txt").write_text("1 3 0 0 10 10 1 -1 -1 -1\n2 4 0 0 10 10 1 -1 -1 -1\n")
    return gt, res


def test_table_and_json_per_sequence_and_combined(folders):
    gt, res = folders
    table = run_eval("--gt", str(gt), "--results", str(res))
    assert table.returncode == 0, table.stderr
    lines = table.stdout.splitlines()
    assert lines[0].split()[:5] == ["Sequence", "HOTA", "DetA", "AssA", "LocA"]
    assert [l.split()[0] for l in lines[1:]] == ["MOT17-01-X", "TUD-Y", "COMBINED"]
    assert len({len(l) for l in lines}) == 1  # aligned columns
    got = run_eval("--gt", str(gt), "--results", str(res), "--json")
    scores = json.loads(got.stdout)
    assert scores["MOT17-01-X"]["MOTA"] == 1.0 and scores["MOT17-01-X"]["Dets"] == 3
    # TUD-Y: a switch in 2 frames: MOTA 1/2, IDF1 1/2.
    assert scores["TUD-Y"]["IDSW"] == 1 and scores["TUD-Y"]["IDF1"] == 0.5
    combined = scores["COMBINED"]
    assert combined["GT_Dets"] == 5 and combined["MOTA"] == pytest.approx(1 - 1 / 5)
    assert lines[1].split()[5] == "100.000"  # MOTA in percent with 3 decimals


@pytest.mark.parametrize("change,message", [
    (lambda gt, res: (res / "NOPE.txt").write_text("1,1,0,0,1,1\n"), "no ground truth for 'NOPE'"),
    (lambda gt, res: (res / "TUD-Y.txt").write_text("1,1,0,0,1\n"),
     r"TUD-Y.txt:1: 5 columns, a results row needs at least 6"),
    (lambda gt, res: (gt / "MOT17-01-X" / "seqinfo.ini").write_text("[Other]\n"),
     "seqinfo.ini: has no \\[Sequence\\] section"),
])
def test_bad_input_names_the_file(folders, change, message):
    gt, res = folders
    change(gt, res)
    got = run_eval("--gt", str(gt), "--results", str(res))
    assert got.returncode == 1
    assert got.stdout == ""
    import re
    assert re.search("zwmot.eval: error: .*" + message, got.stderr), got.stderr


def test_seqs_require_their_results(folders):
    gt, res = folders
    got = run_eval("--gt", str(gt), "--results", str(res), "--seqs", "TUD-Y,MOT17-01-X")
    assert got.returncode == 0
    (res / "TUD-Y.txt").unlink()
    got = run_eval("--gt", str(gt), "--results", str(res), "--seqs", "TUD-Y")
    assert "no result file" in got.stderr


def test_ground_truth_as_results_scores_perfectly_on_the_shared_sequences(shared_mot, tmp_path):
    names = sorted(p.parent.name for p in shared_mot.glob("*/gt.txt"))
    assert names
    for name in names:
        gt = mot.read_ground_truth(str(shared_mot / name / "gt.txt"))
        keep = gt["considered"] != 0
        if name.startswith("MOT17"):
            keep &= gt["class"] == 1
        g = gt[keep]
        mot.write_results(str(tmp_path / f"{name}.txt"), g["frame"], g["id"],
                          np.stack([g["left"], g["top"], g["width"], g["height"]], axis=1))
    scores = zeval.evaluate(str(shared_mot), str(tmp_path))
    for name in names + ["COMBINED"]:
        s = scores[name]
        assert (s["HOTA"], s["MOTA"], s["IDF1"], s["CLR_FP"], s["IDSW"]) == \
            pytest.approx((1.0, 1.0, 1.0, 0, 0)), name


def test_zwmot_track_results_on_the_shared_sequences(tool, shared_mot, tmp_path):
    names = sorted(p.parent.name for p in shared_mot.glob("*/gt.txt")
                   if (p.parent / "det.txt").is_file())
    assert names, "no shared sequence has both det.txt and gt.txt"
    for name in names:
        subprocess.run([tool("zwmot-track"), "--input", str(shared_mot / name / "det.txt"),
                        "--output", str(tmp_path / f"{name}.txt")], check=True,
                       capture_output=True)
    scores = zeval.evaluate(str(shared_mot), str(tmp_path))
    for name in names:
        s = scores[name]
        gt = mot.read_ground_truth(str(shared_mot / name / "gt.txt"))
        keep = gt["considered"] != 0
        if name.startswith("MOT17"):
            keep &= gt["class"] == 1
        assert s["GT_Dets"] == int(keep.sum())
        assert s["CLR_TP"] + s["CLR_FN"] == s["GT_Dets"]
        assert s["IDTP"] + s["IDFN"] == s["GT_Dets"]
        assert 0 < s["HOTA"] < 1 and 0 < s["IDF1"] < 1 and s["MOTA"] < 1
        # HOTA lies between its detection and association parts.
        assert min(s["DetA"], s["AssA"]) <= s["HOTA"] <= max(s["DetA"], s["AssA"])
