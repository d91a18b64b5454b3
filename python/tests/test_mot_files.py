"""zwmot.mot: reading and writing MOT Challenge files, and what bad files say."""
import numpy as np
import pytest

from conftest import PYTHON_DIR
from zwmot import mot


def write(tmp_path, text, name="f.txt"):
    path = tmp_path / name
    path.write_text(text)
    return str(path)


def test_comma_and_blank_separated_rows_read_alike(tmp_path):
    commas = write(tmp_path, "1,2,10.5,20,30,40,1,1,0.5\n\n# note\n2,2,11,21,30,40,0,7,0.25\n")
    blanks = write(tmp_path, "1 2 10.5 20 30 40 1 1 0.5\r\n2\t2 11 21 30 40 0 7 0.25\n", "b.txt")
    a, b = mot.read_ground_truth(commas), mot.read_ground_truth(blanks)
    assert a.tolist() != [] and a[["frame", "id", "left", "considered", "class"]].tolist() == \
        b[["frame", "id", "left", "considered", "class"]].tolist()
    assert a["line"].tolist() == [1, 4]
    assert a["class"].tolist() == [1, 7] and a["visibility"].tolist() == [0.5, 0.25]


def test_short_rows_get_the_defaults(tmp_path):
    r = mot.read_results(write(tmp_path, "3,9,1,2,3,4\n"))
    assert r[["frame", "id", "conf", "x"]].tolist() == [(3, 9, 1.0, -1.0)]


@pytest.mark.parametrize("kind,text,message", [
    ("gt", "1,1,0,0,5,5\n", r":1: 6 columns, a gt row needs at least 7"),
    ("results", "1,1,0,0,5,5\n1,x,0,0,5,5\n", r":2: column 2 \(id\) 'x' is not a number"),
    ("results", "1.5,1,0,0,5,5\n", r":1: column 1 \(frame\) '1.5' is not an integer"),
    ("gt", "0,1,0,0,5,5,1\n", r":1: frame 0 is below 1"),
    ("results", "1,1,0,0,nan,5\n", r":1: column 5 \(width\) 'nan' is not finite"),
    ("results", "1,1,0,0,-5,5\n", r":1: box of negative size -5 x 5"),
    ("detections", "1,-1,0,0,5,5,1_0\n", r":1: column 7 \(conf\) '1_0' is not a number"),
])
def test_bad_rows_name_the_file_the_line_and_the_fault(tmp_path, kind, text, message):
    path = write(tmp_path, text)
    with pytest.raises(mot.MotFileError, match=message) as err:
        mot.read_rows(path, kind)
    assert str(err.value).startswith(path + ":")


def test_unreadable_files_and_bad_seqinfo(tmp_path):
    with pytest.raises(mot.MotFileError, match="missing.txt: cannot be read"):
        mot.read_results(str(tmp_path / "missing.txt"))
    bad = write(tmp_path, "[Sequence]\nname=X\nseqLength=ten\n", "seqinfo.ini")
    with pytest.raises(mot.MotFileError, match=r"seqinfo.ini:3: seqLength 'ten' is not an integer"):
        mot.read_seqinfo(bad)
    good = write(tmp_path, "[Sequence]\nname=X\nseqLength=10\nimWidth=640\nimHeight=480\n", "s.ini")
    assert mot.read_seqinfo(good) == {"name": "X", "seqLength": 10, "imWidth": 640,
                                      "imHeight": 480}


def test_written_results_read_back(tmp_path):
    path = str(tmp_path / "out.txt")
    mot.write_results(path, [2, 1], [5, 6], np.array([[1.5, 2, 3, 4], [0.1, 0, 7, 8]]),
                      confs=[0.5, 1.0])
    assert open(path).read() == "1,6,0.1,0,7,8,1,-1,-1,-1\n2,5,1.5,2,3,4,0.5,-1,-1,-1\n"
    back = mot.read_results(path)
    assert back[["frame", "id", "left", "conf"]].tolist() == [(1, 6, 0.1, 1.0), (2, 5, 1.5, 0.5)]


MOT_ROW_TABLE = PYTHON_DIR.parent / "tests" / "data" / "mot_rows.tsv"


def _unescape(text):
    """\\t \\v \\f \\r \\\\ and \\xHH to their bytes."""
    out, i = bytearray(), 0
    raw = text.encode("ascii")
    simple = {ord("t"): b"\t", ord("v"): b"\v", ord("f"): b"\f", ord("r"): b"\r"}
    while i < len(raw):
        if raw[i] != ord("\\") or i + 1 >= len(raw):
            out.append(raw[i])
            i += 1
        elif raw[i + 1] == ord("x"):
            out.append(int(raw[i + 2:i + 4], 16))
            i += 4
        else:
            out += simple.get(raw[i + 1], bytes([raw[i + 1]]))
            i += 2
    return bytes(out)


def _table():
    rows = [r.split("\t") for r in MOT_ROW_TABLE.read_text(encoding="ascii").splitlines()
            if r and not r.startswith("#")]
    assert len(rows) >= 20 and all(len(r) == 4 for r in rows)
    return rows


def test_the_package_splits_and_reads_each_line_as_the_tool(tmp_path):
    from zwmot import _rows, track
    for line_text, fields_text, tool_says, reader_says in _table():
        line = _unescape(line_text)
        if fields_text == "SKIP":
            assert _rows.is_skipped(line) and _rows.is_skipped(line.decode("utf-8")), line_text
        else:
            fields = [_unescape(f) for f in fields_text.split("|")]
            assert _rows.split_row(line) == fields, line_text
            assert _rows.split_row(line.decode("utf-8", "replace")) == \
                [f.decode("utf-8", "replace") for f in fields], line_text
            try:
                track.parse_row(line, "mot", 1)
                parsed = "ok"
            except ValueError:
                parsed = "error"
            assert parsed == tool_says, line_text
        path = tmp_path / "det.txt"
        path.write_bytes(line + b"\n")
        try:
            mot.read_detections(str(path))
            read = "ok"
        except mot.MotFileError:
            read = "error"
        assert read == reader_says, line_text
