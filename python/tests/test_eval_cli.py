"""python3 -m zwmot.eval: folders, one sequence, several result sets, table,
JSON, CSV, plots, errors, and the shared sequences scored end to end."""
import contextlib
import csv
import io
import json
import os
import re
import subprocess
import sys

import numpy as np
import pytest

from conftest import PYTHON_DIR
from zwmot import eval as zeval
from zwmot import mot


def run_eval(*args, path=None):
    """zwmot.eval's main in this process, or `python3 -m zwmot.eval` with
    path's folders first on PYTHONPATH when path is given."""
    args = [str(a) for a in args]
    if path is not None:
        env = dict(os.environ, PYTHONPATH=os.pathsep.join([*map(str, path), str(PYTHON_DIR)]))
        return subprocess.run([sys.executable, "-m", "zwmot.eval", *args], env=env,
                              capture_output=True, text=True)
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            status = zeval.main(args)
        except SystemExit as exit:
            status = exit.code
    return subprocess.CompletedProcess(args, status, out.getvalue(), err.getvalue())


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


@pytest.fixture
def folders(tmp_path):
    """A dataset of two sequences with detections, one of ground truth only,
    and results for the first two."""
    gt, res = tmp_path / "gt", tmp_path / "res"
    write(gt / "MOT17-01-X" / "gt" / "gt.txt",
          "".join(f"{f},1,0,0,10,10,1,1,1\n{f},2,100,0,10,10,0,7,1\n" for f in (1, 2, 3)))
    write(gt / "MOT17-01-X" / "seqinfo.ini", "[Sequence]\nname=MOT17-01-X\nseqLength=3\n")
    write(gt / "MOT17-01-X" / "det" / "det.txt", "1,-1,0,0,10,10,0.9\n")
    write(gt / "TUD-Y" / "gt.txt", "1,1,0,0,10,10,1,-1,-1,-1\n2,1,0,0,10,10,1,-1,-1,-1\n")
    write(gt / "TUD-Y" / "det.txt", "1,-1,0,0,10,10,0.9\n")
    write(gt / "MOT17-02-NODET" / "gt" / "gt.txt", "1,1,0,0,10,10,1,1,1\n")
    # Frames 1-3 on the pedestrian and the static person.
    write(res / "MOT17-01-X.txt",
          "".join(f"{f},5,0,0,10,10,1,-1,-1,-1\n{f},6,100,0,10,10,1,-1,-1,-1\n" for f in (1, 2, 3)))
    write(res / "TUD-Y.txt", "1 3 0 0 10 10 1 -1 -1 -1\n2 4 0 0 10 10 1 -1 -1 -1\n")
    return gt, res


def test_table_and_json_per_sequence_and_combined(folders):
    gt, res = folders
    table = run_eval("--gt", gt, "--results", res, path=[])
    assert table.returncode == 0, table.stderr
    lines = table.stdout.splitlines()
    assert lines[0].split()[:5] == ["Sequence", "HOTA", "DetA", "AssA", "LocA"]
    assert [l.split()[0] for l in lines[1:]] == ["MOT17-01-X", "TUD-Y", "COMBINED"]
    assert len({len(l) for l in lines}) == 1  # aligned columns
    assert table.stderr == "zwmot.eval: skipped (ground truth but no detections, no result): " \
        "MOT17-02-NODET\n"
    got = run_eval("--gt", gt, "--results", res, "--json")
    scores = json.loads(got.stdout)
    assert scores["MOT17-01-X"]["MOTA"] == 1.0 and scores["MOT17-01-X"]["Dets"] == 3
    # TUD-Y: a switch in 2 frames: MOTA 1/2, IDF1 1/2.
    assert scores["TUD-Y"]["IDSW"] == 1 and scores["TUD-Y"]["IDF1"] == 0.5
    combined = scores["COMBINED"]
    assert combined["GT_Dets"] == 5 and combined["MOTA"] == pytest.approx(1 - 1 / 5)
    assert lines[1].split()[5] == "100.000"  # MOTA in percent with 3 decimals


SEQINFO = "[Sequence]\nname=MOT17-01-X\nseqLength={}\n"
MOT17_GT = "{root}/gt/MOT17-01-X/gt/gt.txt"
MOT17_RES = "{root}/res/MOT17-01-X.txt"
TUD_RES = "{root}/res/TUD-Y.txt"
INFO = "{root}/gt/MOT17-01-X/seqinfo.ini"
# Each case: the file to write (relative to the fixture's root), its text,
# extra arguments, and the message expected after "zwmot.eval: error: ".
BAD_INPUT = {
    "too few result columns": ("res/TUD-Y.txt", "1,1,0,0,1\n", (),
                               TUD_RES + ":1: 5 columns, a results row needs at least 6"),
    "no [Sequence] section": ("gt/MOT17-01-X/seqinfo.ini", "[Other]\n", (),
                              INFO + ": has no \\[Sequence\\] section"),
    "a result beyond seqLength": (
        "res/MOT17-01-X.txt", "1,5,0,0,10,10,1\n4,5,0,0,10,10,1\n", (),
        MOT17_RES + ":2: result row in frame 4, outside the sequence's frames 1..3 "
        "\\(seqLength in " + INFO + "\\)"),
    "a result in frame 0": ("res/TUD-Y.txt", "0,1,0,0,10,10\n", (),
                            TUD_RES + ":1: result row in frame 0, outside the sequence's "
                            "frames 1..2 \\(the last ground-truth frame: no seqinfo.ini\\)"),
    "ground truth beyond seqLength": ("gt/MOT17-01-X/gt/gt.txt", "4,1,0,0,10,10,1,1,1\n", (),
                                      MOT17_GT + ":1: ground-truth row in frame 4, outside"),
    "an empty ground truth": ("gt/MOT17-01-X/gt/gt.txt", "\n", (),
                              MOT17_GT + ": holds no ground-truth rows"),
    "a malformed ground truth": ("gt/MOT17-01-X/gt/gt.txt", "1,1,0,0,10,10,1,1,1\n1,2,x\n", (),
                                 MOT17_GT + ":2: 3 columns"),
    "MOT17 ground truth of 7 columns": (
        "gt/MOT17-01-X/gt/gt.txt", "1,1,0,0,10,10,1\n", (),
        MOT17_GT + ":1: 7 columns: MOT17 ground truth needs 8 or more, the class in column 8"),
    "--benchmark MOT17 on MOT15 ground truth": (
        "res/TUD-Y.txt", "1,1,0,0,10,10\n", ("--benchmark", "MOT17", "--seqs", "TUD-Y"),
        "{root}/gt/TUD-Y/gt.txt:1: class -1 in column 8 is not a MOT17 class \\(1..13\\); this "
        "looks like MOT15 ground truth .*: score it with --benchmark MOT15"),
    "seqLength 0": ("gt/MOT17-01-X/seqinfo.ini", SEQINFO.format(0), (),
                    INFO + ":3: seqLength 0 is outside 1..2147483647"),
    "seqLength 1e23": ("gt/MOT17-01-X/seqinfo.ini", SEQINFO.format("1e23"), (),
                       INFO + ":3: seqLength '1e23' is not an integer"),
    "seqLength above the limit": ("gt/MOT17-01-X/seqinfo.ini", SEQINFO.format(10**10), (),
                                  INFO + ":3: seqLength 10000000000 is outside"),
    "a result id of 2^63": ("res/TUD-Y.txt", "1,1,0,0,10,10\n1,9223372036854775808,0,0,1,1\n",
                            (), TUD_RES + ":2: frame or id of 2\\^63 or more"),
    "a result frame of 2^64": ("res/TUD-Y.txt", "18446744073709551616,1,0,0,10,10\n", (),
                               TUD_RES + ":1: frame or id of 2\\^63 or more"),
    "a ground-truth id of 2^53": (
        "gt/MOT17-01-X/gt/gt.txt", "1,9007199254740993,0,0,10,10,1,1,1\n", (),
        MOT17_GT + ":1: ground-truth id 9007199254740992 is too large"),
    "a result id twice in a frame": ("res/TUD-Y.txt", "1,3,0,0,10,10\n1,3,50,0,10,10\n", (),
                                     TUD_RES + ":2: result id 3 appears twice in frame 1"),
    "a MOT17 result of class 2": ("res/MOT17-01-X.txt", "1,5,0,0,10,10,1,2,-1,-1\n", (),
                                  MOT17_RES + ":1: class 2 in column 8: MOT17 scores pedestrians"),
}


@pytest.mark.parametrize("case", list(BAD_INPUT))
def test_bad_input_is_an_error_naming_the_file_and_line(folders, case):
    gt, res = folders
    root = gt.parent
    name, text, args, message = BAD_INPUT[case]
    write(root / name, text)
    got = run_eval("--gt", gt, "--results", res, "--json", *args)
    assert (got.returncode, got.stdout) == (1, ""), got.stderr
    assert re.fullmatch("zwmot.eval: error: " + message.format(root=root) + ".*\n",
                        got.stderr), got.stderr


def test_distant_ids_of_one_frame_number_each_are_no_duplicate(folders):
    gt, res = folders
    write(res / "TUD-Y.txt", "1,4294967296,0,0,10,10\n2,0,0,0,10,10\n")
    got = run_eval("--gt", gt, "--results", res, "--json")
    assert got.returncode == 0, got.stderr
    assert json.loads(got.stdout)["TUD-Y"]["IDs"] == 2


def test_unmatched_names_are_skipped_and_missing_results_are_errors(folders):
    gt, res = folders
    write(res / "NOPE.txt", "1,1,0,0,1,1\n")
    got = run_eval("--gt", gt, "--results", res)
    assert got.returncode == 0
    assert "zwmot.eval: skipped (no ground truth): NOPE\n" in got.stderr
    got = run_eval("--gt", gt, "--results", res, "--seqs", "TUD-Y,MOT17-01-X")
    assert got.returncode == 0 and got.stderr == ""
    (res / "TUD-Y.txt").unlink()
    got = run_eval("--gt", gt, "--results", res)
    # The others are still scored; the missing one fails the run.
    assert got.returncode == 1
    assert [l.split()[0] for l in got.stdout.splitlines()[1:]] == ["MOT17-01-X", "COMBINED"]
    assert f"zwmot.eval: error: no result file {res}/TUD-Y.txt for sequence 'TUD-Y', which " \
        "has ground truth\n" in got.stderr
    # Named sequences must have both, detections or not.
    got = run_eval("--gt", gt, "--results", res, "--seqs", "MOT17-01-X,MOT17-02-NODET,NOPE")
    assert got.returncode == 1
    assert "no result file" in got.stderr and "no ground truth for 'NOPE'" in got.stderr


def test_one_sequence_from_its_folder_and_a_result_file_of_any_name(folders, tmp_path):
    gt, res = folders
    human = tmp_path / "track" / "human.txt"
    write(human, (res / "MOT17-01-X.txt").read_text())
    one = run_eval("--gt", gt / "MOT17-01-X", "--results", human, "--json")
    assert one.returncode == 0, one.stderr
    both = json.loads(run_eval("--gt", gt, "--results", res, "--json").stdout)
    assert json.loads(one.stdout) == {"MOT17-01-X": both["MOT17-01-X"],
                                      "COMBINED": both["MOT17-01-X"]}
    got = run_eval("--gt", gt, "--results", human)
    assert got.returncode == 1 and "with a result file, --gt names the folder" in got.stderr


def test_result_sets_side_by_side(folders, tmp_path):
    gt, res = folders
    other = tmp_path / "other"
    write(other / "TUD-Y.txt", "1,3,0,0,10,10\n2,3,0,0,10,10\n")
    got = run_eval("--gt", gt, "--results", f"first={res}", "--results", f"second={other}")
    assert got.returncode == 1, got.stderr
    rows = [l.split()[:3] for l in got.stdout.splitlines()]
    assert rows[0] == ["Results", "Sequence", "HOTA"]
    assert [r[:2] for r in rows[1:]] == [["first", "MOT17-01-X"], ["first", "TUD-Y"],
                                         ["first", "COMBINED"], ["second", "TUD-Y"],
                                         ["second", "COMBINED"]]
    assert rows[5][2] == "100.000"  # the second set tracks TUD-Y perfectly
    # The second set has no result for MOT17-01-X, which has detections.
    assert "zwmot.eval: error: second: no result file" in got.stderr
    scores = json.loads(run_eval("--gt", gt, "--results", f"a={res}", "--results", f"b={res}",
                                 "--json").stdout)
    assert scores["a"] == scores["b"] and set(scores["a"]) == {"MOT17-01-X", "TUD-Y", "COMBINED"}
    got = run_eval("--gt", gt, "--results", res, "--results", res)
    assert got.returncode == 1 and "give each as NAME=DIR" in got.stderr


def test_csv_holds_the_figures_and_a_failed_run_keeps_the_old_file(folders, tmp_path):
    gt, res = folders
    out = tmp_path / "scores.csv"
    got = run_eval("--gt", gt, "--results", res, "--csv", out)
    assert got.returncode == 0, got.stderr
    rows = list(csv.DictReader(out.open()))
    scores = json.loads(run_eval("--gt", gt, "--results", res, "--json").stdout)
    assert [(r["results"], r["sequence"]) for r in rows] == \
        [("results", "MOT17-01-X"), ("results", "TUD-Y"), ("results", "COMBINED")]
    for row in rows:
        s = scores[row["sequence"]]
        assert float(row["HOTA"]) == s["HOTA"] and int(row["IDSW"]) == s["IDSW"]
        assert float(row["AssA_0.95"]) == s["AssA_alpha"][-1]
    before = out.read_bytes()
    write(res / "TUD-Y.txt", "0,1,0,0,10,10\n")
    assert run_eval("--gt", gt, "--results", res, "--csv", out).returncode == 1
    assert out.read_bytes() == before


def test_plots_per_sequence_and_combined(folders, tmp_path):
    pytest.importorskip("matplotlib", reason="matplotlib is not installed")
    gt, res = folders
    got = run_eval("--gt", gt, "--results", f"a={res}", "--results", f"b={res}", "--plot",
                   tmp_path / "plots")
    assert got.returncode == 0, got.stderr
    names = sorted(p.name for p in (tmp_path / "plots").iterdir())
    assert names == ["COMBINED.png", "MOT17-01-X.png", "TUD-Y.png"]
    for name in names:
        assert (tmp_path / "plots" / name).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize("module,args,message", [
    ("matplotlib", ("--plot", "plots"), "--plot needs matplotlib, which this python3 lacks"),
    ("numpy", (), "has no module 'numpy'; scoring needs numpy and scipy"),
])
def test_a_missing_module_is_a_message(folders, tmp_path, module, args, message):
    gt, res = folders
    fake = tmp_path / "without"
    write(fake / module / "__init__.py",
          f"raise ModuleNotFoundError(\"No module named '{module}'\", name='{module}')\n")
    got = run_eval("--gt", gt, "--results", res, *args, path=[fake])
    assert (got.returncode, got.stdout) == (1, "")
    assert got.stderr.startswith("zwmot.eval: error: ") and message in got.stderr
    assert "Traceback" not in got.stderr and got.stderr.count("\n") == 1


def test_a_usage_error_is_one_line():
    got = run_eval("--gt", "x")
    assert got.returncode == 2
    assert got.stderr == "zwmot.eval: error: the following arguments are required: --results " \
        "(see --help)\n"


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


def test_zwmot_track_outputs_score_as_written(tool, shared_mot, tmp_path):
    # --dataset's folder, scored with the dataset as it stands: the
    # sequences with ground truth and detections are scored, the rest skipped.
    with_both = sorted(p.parent.name for p in shared_mot.glob("*/gt.txt")
                       if (p.parent / "det.txt").is_file())
    subprocess.run([tool("zwmot-track"), "--dataset", shared_mot, "--results",
                    tmp_path / "dataset", "--jobs", "2"], check=True, capture_output=True)
    got = run_eval("--gt", shared_mot, "--results", tmp_path / "dataset", "--json")
    assert got.returncode == 0, got.stderr
    scores = json.loads(got.stdout)
    assert sorted(scores) == sorted(with_both + ["COMBINED"])
    assert "skipped (no ground truth): " in got.stderr
    # --mot-results writes human.txt: one sequence scores it as it is, with
    # the figures of the same tracks from --dataset.
    name = with_both[-1]
    subprocess.run([tool("zwmot-track"), "--input", shared_mot / name / "det.txt",
                    "--mot-results", tmp_path / "one"], check=True, capture_output=True)
    got = run_eval("--gt", shared_mot / name, "--results", tmp_path / "one" / "human.txt",
                   "--json")
    assert got.returncode == 0, got.stderr
    assert json.loads(got.stdout)[name] == scores[name]
