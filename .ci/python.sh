#!/usr/bin/env bash
# The Python package in CI (called by .ci/run after the native build in
# build/, whose ctest run already ran the pytest suite):
#  1. installs it offline with pip into a virtual environment that sees the
#     distribution's numpy and scipy (--system-site-packages; Debian 12's
#     pip refuses to install into the system interpreter), with no variable
#     set, and loads the library copy it carries; the checkout stays clean;
#  2. installs the build with `cmake --install` into a scratch prefix and
#     uses the package from there, on the library installed beside it;
#  3. replays the shared MOT detections of every sequence that has ground
#     truth with zwmot-track and scores them with `python3 -m zwmot.eval`
#     (table, CSV and plots).
# Uses Debian's /usr/bin/python3 whatever python3 comes first on PATH.
set -Eeuo pipefail
trap 'echo "python.sh FAILED: command at line $LINENO exited with $?" >&2' ERR

cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly ROOT="$PWD"
readonly MOT_DIR="${1:-$ROOT/../shared/data/mot}"
readonly PY=/usr/bin/python3
readonly BUILD="$ROOT/build"
fail() {
    echo "python.sh FAILED: $*" >&2
    exit 1
}
[[ -f "$BUILD/libZwMotV2.so" && -x "$BUILD/tools/zwmot-track" ]] ||
    fail "no native build in $BUILD (run the README quick start first)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "-- pip install (offline) into a venv with the system's numpy and scipy, no variable set"
"$PY" -m venv --system-site-packages "$work/venv"
before="$(git -C "$ROOT" status --porcelain --ignored python)"
env -u ZWMOT_LIBRARY "$work/venv/bin/pip" install --no-index --no-cache-dir -q "$ROOT/python"
[[ "$(git -C "$ROOT" status --porcelain --ignored python)" == "$before" ]] ||
    fail "pip install left files in python/"
(cd "$work" && env -u ZWMOT_LIBRARY "$work/venv/bin/python" -c \
    'import os, zwmot, zwmot.eval, zwmot.track
lib = zwmot.load_library()._name
assert lib == os.path.join(os.path.dirname(zwmot.__file__), "libZwMotV2.so"), lib
print("  pip-installed", zwmot.__file__, "carrying", lib, zwmot.version())' \
    2> /dev/null)

echo "-- cmake --install, then the package beside the installed library"
cmake --install "$BUILD" --prefix "$work/prefix" > /dev/null
site="$(cd "$work/prefix" && ls -d lib/python3*/*-packages)"
[[ -f "$work/prefix/$site/zwmot/_install_location.py" ]] || fail "cmake --install put no zwmot package"
(cd "$work" && env -u ZWMOT_LIBRARY PYTHONPATH="$work/prefix/$site" "$PY" -c \
    'import zwmot, numpy as np
t = zwmot.Tracker()
for f in range(3):
    r = t.update(np.array([[10 + f, 10, 60 + f, 110]]), [0.9], [1])
assert r.ids.tolist() == [1], r
print("  installed", zwmot.__file__, zwmot.load_library()._name)' 2> /dev/null)

echo "-- zwmot-track on the shared sequences with ground truth, scored by zwmot.eval"
mkdir -p "$work/results"
scored=()
for gt in "$MOT_DIR"/*/gt.txt; do
    seq="$(dirname "$gt")"
    [[ -f "$seq/det.txt" ]] || continue
    name="$(basename "$seq")"
    "$BUILD/tools/zwmot-track" --input "$seq/det.txt" --output "$work/results/$name.txt" 2> "$work/log" ||
        { tail -20 "$work/log"; fail "zwmot-track failed on $seq/det.txt"; }
    scored+=("$name")
done
((${#scored[@]} > 0)) || fail "no shared sequence in $MOT_DIR has both det.txt and gt.txt"
PYTHONPATH="$ROOT/python" PYTHONDONTWRITEBYTECODE=1 \
    "$PY" -m zwmot.eval --gt "$MOT_DIR" --results "$work/results" --csv "$work/scores.csv" \
    --plot "$work/plots"
[[ -s "$work/scores.csv" && -s "$work/plots/COMBINED.png" ]] || fail "zwmot.eval wrote no CSV or plot"
PYTHONPATH="$ROOT/python" PYTHONDONTWRITEBYTECODE=1 \
    "$PY" -m zwmot.eval --gt "$MOT_DIR" --results "$work/results" --json > "$work/scores.json"
"$PY" - "$work/scores.json" "${scored[@]}" <<'PYEOF'
import json, sys
scores = json.load(open(sys.argv[1]))
for name in sys.argv[2:] + ["COMBINED"]:
    s = scores[name]
    assert 0 < s["HOTA"] < 1 and 0 < s["IDF1"] < 1 and s["GT_Dets"] > 0, (name, s)
print("  scored:", ", ".join(sys.argv[2:]))
PYEOF
