"""zwmot.track writes what zwmot-track writes, byte for byte, and says what
it says about bad input."""
import os
import re
import subprocess
import sys

import pytest

from conftest import PYTHON_DIR


def run_python(*args):
    env = dict(os.environ, PYTHONPATH=str(PYTHON_DIR))
    return subprocess.run([sys.executable, "-m", "zwmot.track", *args], env=env,
                          capture_output=True, text=True)


def run_tool(path, *args):
    return subprocess.run([path, *args], capture_output=True, text=True)


def messages(stderr, prog):
    """The tool's own lines (not the library's log, nor its gathered summary,
    which holds addresses), with the program name replaced, and without the
    timing figure."""
    lines = [l for l in stderr.splitlines() if l.startswith(prog + ":")
             and not l.startswith(prog + ": library log: ")
             and not re.match(re.escape(prog) + r": +\d+ x ", l)]
    return [l.replace(prog, "PROG").split(", ")[0] if "fps" in l else l.replace(prog, "PROG")
            for l in lines]


def compare(tool, tmp_path, input_path, *options):
    c_out, p_out = tmp_path / "c.txt", tmp_path / "p.txt"
    c = run_tool(tool("zwmot-track"), "--input", str(input_path), "--output", str(c_out), *options)
    p = run_python("--input", str(input_path), "--output", str(p_out), *options)
    assert p.returncode == c.returncode, p.stderr
    if c.returncode == 0:
        # The summaries differ (the tool's counts each class's rows); the
        # output is what must agree.
        assert p_out.read_bytes() == c_out.read_bytes()
    else:
        assert messages(p.stderr, "zwmot.track") == messages(c.stderr, "zwmot-track")
        assert not p_out.exists()
    return c_out


def test_bundled_scene_is_replayed_byte_for_byte(tool, tmp_path):
    scene = tmp_path / "scene.txt"
    subprocess.run([tool("zwmot-scene"), "--output", str(scene)], check=True, capture_output=True)
    out = compare(tool, tmp_path, scene, "--format", "zwmot")
    assert out.stat().st_size > 10000
    compare(tool, tmp_path, scene, "--format", "zwmot", "--width", "640", "--height", "480")


def test_shared_mot_detections_are_replayed_byte_for_byte(tool, tmp_path, shared_mot):
    files = sorted(shared_mot.glob("*/det.txt"))
    assert files, f"no */det.txt in {shared_mot}"
    for det in files:
        compare(tool, tmp_path, det)


ODD_ROWS = {
    # Rows the C library reads in its own way: hex floats, infinities, nan
    # confidences, blanks, carriage returns, negative and huge corners.
    "numbers": ("  1, 7.9 ,0x1p4,2.5e1,40.75,80,0.5 \r\n# comment\n\n"
                "1,-1,-20,-5,60,90,inf\n2,1e99,100,100,1e300,1e300,nan\n"
                "2,-1,1e-320,0,30.999999999999996,60,1e-50\n3,-1,300,300,50,50,0.1,extra,x\n"),
    "frame fraction": "1,-1,0,0,10,10,0.9\n1.5,-1,0,0,10,10,0.9\n",
    "frame range": "10000001,-1,0,0,10,10,0.9\n",
    "no number": "1,-1,abc,0,10,10,0.9\n",
    "nan box": "1,-1,nan,0,10,10,0.9\n",
    "few fields": "1,-1,0,0,10,10\n",
    "bad conf": "1,-1,0,0,10,10,0.9x\n",
}


@pytest.mark.parametrize("case", list(ODD_ROWS))
def test_odd_mot_rows_read_as_the_tool_reads_them(tool, tmp_path, case):
    path = tmp_path / "det.txt"
    path.write_text(ODD_ROWS[case])
    compare(tool, tmp_path, path)


@pytest.mark.parametrize("text", [
    "1,1,10,10,50,90,0.9\n1,2,0x10,10,50,90,0.9\n2,1,11,10,51,90,-nan\n",
    "1,1,10,10,50,90,0.9\n1,1,1.5,10,50,90,0.9\n",
    "1,1,10,10,50,90,0.9\n1,1,3000000000,10,50,90,0.9\n",
    "1,one,10,10,50,90,0.9\n",
])
def test_zwmot_rows_read_as_the_tool_reads_them(tool, tmp_path, text):
    path = tmp_path / "scene.txt"
    path.write_text(text)
    compare(tool, tmp_path, path, "--format", "zwmot")


def test_frames_over_210_rows_and_gaps(tool, tmp_path):
    rows = [f"1,-1,{(i % 15) * 100},{(i // 15) * 70},50,60,0.9\n" for i in range(215)]
    rows += ["5,-1,0,0,50,60,0.9\n", "3,-1,10,0,50,60,0.8\n"]  # unsorted, gaps between
    path = tmp_path / "det.txt"
    path.write_text("".join(rows))
    compare(tool, tmp_path, path, "--label", "2")


def test_dataset_folders_give_one_file_per_sequence(tool, tmp_path, shared_mot):
    data = tmp_path / "data"
    for name in ("TUD-Campus", "KITTI-17"):
        (data / name / "det").mkdir(parents=True)
        (data / name / "det" / "det.txt").write_bytes((shared_mot / name / "det.txt").read_bytes())
    p = run_python("--input", str(data), "--output", str(tmp_path / "out"))
    assert p.returncode == 0, p.stderr
    for name in ("TUD-Campus", "KITTI-17"):
        # What zwmot-track --dataset writes: the single run's --mot-results file.
        c_out = tmp_path / f"{name}.c"
        run_tool(tool("zwmot-track"), "--input", str(data / name / "det" / "det.txt"),
                 "--mot-results", str(c_out))
        assert (tmp_path / "out" / f"{name}.txt").read_bytes() == (c_out / "human.txt").read_bytes()


def library_log(stderr):
    """The library's log lines, version banner and addresses masked."""
    import re
    lines = [l for l in stderr.splitlines() if re.match(r"[DIWEVF]/QLX", l)]
    return [re.sub(r"0x[0-9a-fA-F]+", "ADDR", re.sub(r"Last Commit: .*", "BANNER", l))
            for l in lines]


def run_both(tool, tmp_path, input_path, env, *options):
    base = dict(os.environ)
    base.update(env)
    c = subprocess.run([tool("zwmot-track"), "--input", str(input_path), "--output",
                        str(tmp_path / "c.txt"), *options], env=dict(base, **env.get("c", {})),
                       capture_output=True, text=True)
    p = subprocess.run([sys.executable, "-m", "zwmot.track", "--input", str(input_path),
                        "--output", str(tmp_path / "p.txt"), *options],
                       env=dict(base, PYTHONPATH=str(PYTHON_DIR)), capture_output=True, text=True)
    assert c.returncode == 0 and p.returncode == 0, (c.stderr[-500:], p.stderr[-500:])
    assert (tmp_path / "p.txt").read_bytes() == (tmp_path / "c.txt").read_bytes()
    return c, p


@pytest.mark.parametrize("switch", ["vendor.camera.qlx.mot.debuglog.enable",
                                    "vendor.camera.qlx.MotAlgo.bypass"])
def test_the_library_sees_the_same_input(tool, tmp_path, shared_mot, switch):
    # With the debug log on, the library logs every input record (ids
    # included); in bypass it returns the input records unchanged.
    det = tmp_path / "det.txt"
    det.write_text("".join((shared_mot / "TUD-Campus" / "det.txt").read_text()
                           .splitlines(keepends=True)[:120]))
    c, p = run_both(tool, tmp_path, det, {switch: "1"}, "--verbose")
    assert library_log(p.stderr) == library_log(c.stderr)
    if "debuglog" in switch:
        assert len(library_log(c.stderr)) > 100
    else:  # every input row comes back as it went in, id -1 included
        rows = (tmp_path / "c.txt").read_text().splitlines()
        assert len(rows) == 120 and {r.split(",")[1] for r in rows} == {"-1"}


def test_frame_dumps_carry_the_same_picture(tool, tmp_path):
    scene = tmp_path / "scene.txt"
    subprocess.run([tool("zwmot-scene"), "--output", str(scene), "--frames", "12"], check=True,
                   capture_output=True)
    dumps = {}
    for who in ("c", "p"):
        root = tmp_path / f"vendor-{who}"
        (root / "data/vendor/camera/mot/exifData").mkdir(parents=True)
        env = {"vendor.camera.qlx.mot.dumpfile.enable": "1", "ZWMOT_VENDOR_ROOT": str(root)}
        cmd = ([tool("zwmot-track")] if who == "c" else [sys.executable, "-m", "zwmot.track"])
        subprocess.run(cmd + ["--input", str(scene), "--format", "zwmot", "--width", "640",
                              "--height", "480", "--output", str(tmp_path / f"{who}.txt")],
                       env=dict(os.environ, PYTHONPATH=str(PYTHON_DIR), **env), check=True,
                       capture_output=True)
        folder = root / "data/vendor/camera/mot/exifData"
        dumps[who] = {f.name: bytearray(f.read_bytes()) for f in folder.iterdir()}
    assert len(dumps["c"]) == 13  # 12 frames and the list file
    assert sorted(dumps["p"]) == sorted(dumps["c"])
    for name, data in dumps["c"].items():
        other = dumps["p"][name]
        if name.endswith(".bin"):
            data[25252:25260] = other[25252:25260] = b"\0" * 8  # the buffer's own address
        assert other == data, name


def _files_under(folder):
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*"))
            if p.is_file()}


@pytest.mark.parametrize("options", [
    ["--mot-results", "{out}/classes"],
    ["--jsonl", "{out}/tracks.jsonl", "--output", "{out}/rows.txt"],
    ["--mot-results", "{out}/classes", "--jsonl", "{out}/t.jsonl", "--no-progress"],
], ids=["mot-results", "jsonl+output", "all"])
def test_the_tool_options_write_the_same_files(tool, tmp_path, options):
    scene = tmp_path / "scene.txt"
    subprocess.run([tool("zwmot-scene"), "--output", str(scene), "--frames", "80"], check=True,
                   capture_output=True)
    written = {}
    for name, command in (("c", [tool("zwmot-track")]),
                          ("p", [sys.executable, "-m", "zwmot.track"])):
        out = tmp_path / name
        out.mkdir()
        args = [o.format(out=out) for o in options]
        run = subprocess.run([*command, "--input", str(scene), "--format", "zwmot", *args],
                             env=dict(os.environ, PYTHONPATH=str(PYTHON_DIR)),
                             capture_output=True, text=True)
        assert run.returncode == 0, run.stderr[-800:]
        written[name] = _files_under(out)
    assert written["p"] == written["c"]
    assert written["c"] and any(written["c"].values())


def test_dataset_results_are_the_tools_with_minus_one_in_column_8(tool, tmp_path):
    data = tmp_path / "data"
    for name, rows in (("A", "1,-1,10,10,40,80,0.9\n2,-1,12,10,40,80,0.9\n"),
                       ("B", "3,-1,100,50,30,60,0.8\n4,-1,101,50,30,60,0.8\n")):
        (data / name / "det").mkdir(parents=True)
        (data / name / "det" / "det.txt").write_text(rows)
    c = subprocess.run([tool("zwmot-track"), "--dataset", str(data), "--results",
                        str(tmp_path / "c")], capture_output=True, text=True)
    p = run_python("--dataset", str(data), "--results", str(tmp_path / "p"))
    old_form = run_python("--input", str(data), "--output", str(tmp_path / "q"))
    assert c.returncode == p.returncode == old_form.returncode == 0, (c.stderr, p.stderr)
    files = _files_under(tmp_path / "c")
    assert sorted(files) == ["A.txt", "B.txt"]
    assert _files_under(tmp_path / "p") == files == _files_under(tmp_path / "q")
    assert all(row.split(b",")[7:] == [b"-1", b"-1", b"-1"]
               for text in files.values() for row in text.splitlines())
    # Each sequence's time is measured, not rounded to nothing.
    assert re.search(r"\[1/2\] A: 2 frames, .*, \d+\.\d{3} s$", p.stderr, re.M), p.stderr


@pytest.mark.parametrize("args, message", [
    (["--frames", "3"], "unrecognized arguments: --frames 3"),
    (["--input", "x"], "--output, --mot-results or --jsonl is required"),
    (["--dataset", "d"], "--dataset and --results go together"),
    (["--dataset", "d", "--results", "r", "--jsonl", "j"], "--jsonl does not go with --dataset"),
    (["--input", "x", "--output", "y", "--jobs", "2"], "--jobs goes with --dataset"),
    (["--input", "x", "--output", "y", "--log", "l", "--verbose"], "not allowed with"),
    (["--input", "x", "--output", "y", "--width", "641", "--height", "480"], "must be even"),
])
def test_a_usage_error_is_one_line_pointing_to_help(args, message):
    run = run_python(*args)
    assert run.returncode == 2
    lines = run.stderr.splitlines()
    assert len(lines) == 1 and message in lines[0], run.stderr
    assert lines[0].startswith("zwmot.track: ") and lines[0].endswith(" (see zwmot.track --help)")


def test_without_numpy_the_replay_says_what_is_missing_in_one_line(tmp_path):
    # As on a machine whose first python3 on PATH has no numpy.
    script = ("import sys, runpy; sys.modules['numpy'] = None; sys.argv = ['zwmot.track', "
              "'--input', 'x', '--output', 'y']; runpy.run_module('zwmot.track', "
              "run_name='__main__')")
    run = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, capture_output=True,
                         text=True, env=dict(os.environ, PYTHONPATH=str(PYTHON_DIR)))
    assert run.returncode == 1
    assert run.stderr.splitlines() == [run.stderr.strip()] and "Traceback" not in run.stderr
    assert "has no module 'numpy'" in run.stderr and "/usr/bin/python3 -m zwmot.track" in run.stderr
