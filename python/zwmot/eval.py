"""Scores MOT Challenge result files against ground truth.

    python3 -m zwmot.eval --gt DATASET --results [NAME=]DIR [--results ...]
    python3 -m zwmot.eval --gt SEQDIR --results [NAME=]FILE
                          [--seqs A,B] [--benchmark B] [--json] [--csv FILE]
                          [--plot DIR]

DATASET holds one folder per sequence with gt/gt.txt (the benchmark's
layout) or gt.txt, and seqinfo.ini (its seqLength is the number of frames;
without it the last ground-truth frame is). DIR holds <sequence>.txt
result files, as zwmot-track --dataset writes them. The sequences with
both are scored; result files without ground truth are listed as skipped;
a sequence with ground truth and detections but no result file is an
error (exit status 1, the others are still scored). --seqs names the
sequences instead, each of which must have both. SEQDIR with FILE scores
one sequence, whatever the file's name (e.g. the human.txt of
zwmot-track --mot-results). --results repeated (NAME=DIR) scores several
result sets side by side.

The benchmark's conventions (classes, distractors) follow the sequence
name: MOT16-, MOT17-, MOT20- prefixes, MOT15 otherwise; --benchmark sets
one for all. docs/scoring.md states them and the limits.

Prints per sequence and combined: HOTA, DetA, AssA, LocA, MOTA, MOTP,
IDF1, IDP, IDR (in percent) and the counts FP, FN, IDSW, Frag, MT, PT, ML;
--json prints every figure as JSON instead, ratios as fractions 0..1
({set: {sequence: figures}} when several sets are given); --csv FILE
writes the table's figures and more, one row per set and sequence; --plot
DIR draws HOTA, DetA and AssA against the threshold alpha for every
sequence and COMBINED (needs matplotlib). Any bad input is an error naming
the file and line, and no score is printed.
"""
import argparse
import json
import os
import re
import sys

PROG = "zwmot.eval"

try:
    import numpy  # noqa: F401
    import scipy.optimize  # noqa: F401
except ImportError as _missing:
    _MISSING = _missing.name or str(_missing)
else:
    _MISSING = None
    from . import metrics, mot

COMBINED = "COMBINED"
TABLE = [("HOTA", "%"), ("DetA", "%"), ("AssA", "%"), ("LocA", "%"), ("MOTA", "%"),
         ("MOTP", "%"), ("IDF1", "%"), ("IDP", "%"), ("IDR", "%"), ("FP", "n"), ("FN", "n"),
         ("IDSW", "n"), ("Frag", "n"), ("MT", "n"), ("PT", "n"), ("ML", "n"),
         ("GT_Dets", "n"), ("Dets", "n")]
COUNT_KEYS = {"FP": "CLR_FP", "FN": "CLR_FN"}
CSV_FIGURES = ["HOTA", "DetA", "AssA", "LocA", "DetRe", "DetPr", "AssRe", "AssPr", "MOTA",
               "MODA", "MOTP", "CLR_Re", "CLR_Pr", "IDF1", "IDP", "IDR", "CLR_TP", "CLR_FN",
               "CLR_FP", "IDSW", "Frag", "MT", "PT", "ML", "IDTP", "IDFN", "IDFP", "GT_Dets",
               "GT_IDs", "Dets", "IDs", "CLR_Frames"]
PLOTTED = ("HOTA", "DetA", "AssA")
# Values the readers cannot hold; a row with one is refused by its line.
_TOO_LARGE = 2.0**63


class EvalError(Exception):
    pass


def ground_truth_file(seq_dir):
    for path in (os.path.join(seq_dir, "gt", "gt.txt"), os.path.join(seq_dir, "gt.txt")):
        if os.path.isfile(path):
            return path
    return None


def _has_detections(seq_dir):
    return any(os.path.isfile(os.path.join(seq_dir, *p)) for p in (("det", "det.txt"),
                                                                  ("det.txt",)))


class Plan:
    """What one result set is scored on: (name, sequence folder, result file)
    to score, the names skipped with their reason, and the errors."""

    def __init__(self):
        self.scored, self.skipped, self.errors = [], [], []


def plan_dataset(gt_dir, results_dir, names=None):
    for option, path in (("--gt", gt_dir), ("--results", results_dir)):
        if not os.path.exists(path):
            raise EvalError(f"{option} '{path}': no such file or folder")
        if not os.path.isdir(path):
            raise EvalError(f"{option} '{path}' is not a folder")
    plan = Plan()
    results = {f[:-4] for f in os.listdir(results_dir)
               if f.endswith(".txt") and os.path.isfile(os.path.join(results_dir, f))}
    with_gt = {d for d in os.listdir(gt_dir) if ground_truth_file(os.path.join(gt_dir, d))}
    if names is None:
        wanted = sorted(results | with_gt)
    else:
        wanted = names
    for name in wanted:
        seq_dir = os.path.join(gt_dir, name)
        result = os.path.join(results_dir, name + ".txt")
        if name not in with_gt:
            if names is not None:
                plan.errors.append(f"no ground truth for '{name}': neither {seq_dir}/gt/gt.txt "
                                   f"nor {seq_dir}/gt.txt")
            else:
                plan.skipped.append((name, "no ground truth"))
        elif name in results:
            plan.scored.append((name, seq_dir, result))
        elif names is not None or _has_detections(seq_dir):
            plan.errors.append(f"no result file {result} for sequence '{name}', which has "
                               f"ground truth")
        else:
            plan.skipped.append((name, "ground truth but no detections, no result"))
    if not plan.scored and not plan.errors:
        raise EvalError(f"no sequence of '{results_dir}' (<sequence>.txt) has ground truth "
                        f"in '{gt_dir}'")
    return plan


def plan_sequence(seq_dir, result_file):
    if not os.path.isdir(seq_dir) or ground_truth_file(seq_dir) is None:
        raise EvalError(f"--gt '{seq_dir}' holds neither gt/gt.txt nor gt.txt: with a result "
                        f"file, --gt names the folder of its sequence")
    plan = Plan()
    name = os.path.basename(os.path.normpath(os.path.abspath(seq_dir)))
    plan.scored.append((name, seq_dir, result_file))
    return plan


def _ini_line(path, key):
    try:
        with open(path, "r", encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                if line.split("=")[0].strip() == key:
                    return number
    except OSError:
        pass
    return 0


def sequence_length(seq_dir):
    """(length or None, text naming its origin) from the folder's seqinfo.ini."""
    info_path = os.path.join(seq_dir, "seqinfo.ini")
    if not os.path.isfile(info_path):
        return None, None
    info = mot.read_seqinfo(info_path)
    if "seqLength" not in info:
        raise mot.MotFileError(info_path, 0, "has no seqLength")
    length = info["seqLength"]
    if not 1 <= length <= metrics.MAX_LENGTH:
        raise mot.MotFileError(info_path, _ini_line(info_path, "seqLength"),
                               f"seqLength {length} is outside 1..{metrics.MAX_LENGTH}")
    return length, f"seqLength in {info_path}"


def _overflow_line(path):
    """The line of the first row whose frame or id the readers cannot hold."""
    try:
        with open(path, "r", encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                for field in mot.split_row(line)[:2]:
                    try:
                        if abs(float(field)) >= _TOO_LARGE:
                            return number
                    except ValueError:
                        pass
    except OSError:
        pass
    return 0


def _read(reader, path):
    try:
        return reader(path)
    except OverflowError:
        raise mot.MotFileError(path, _overflow_line(path),
                               f"frame or id of 2^63 or more (ids must lie within "
                               f"+-{metrics.MAX_ID - 1})") from None


def score_plan(plan, benchmark=None):
    """{sequence: summary, ..., "COMBINED": summary} of the sequences the plan
    scores, summaries as in zwmot.metrics.summary."""
    per_seq, counts = {}, []
    for name, seq_dir, result_path in plan.scored:
        length, length_text = sequence_length(seq_dir)
        gt_path = ground_truth_file(seq_dir)
        gt = _read(mot.read_ground_truth, gt_path)
        results = _read(mot.read_results, result_path)
        seq = metrics.prepare_sequence(name, gt, results, length, benchmark, gt_path,
                                       result_path, length_text)
        c = metrics.score(seq)
        counts.append(c)
        per_seq[name] = metrics.summary(c)
    if counts:
        per_seq[COMBINED] = metrics.summary(metrics.combine(counts))
    return per_seq


def evaluate(gt_dir, results_dir, names=None, benchmark=None):
    """Scores of one result folder against a dataset; any sequence that has
    ground truth and detections but no result is an EvalError."""
    plan = plan_dataset(gt_dir, results_dir, names)
    if plan.errors:
        raise EvalError(plan.errors[0])
    return score_plan(plan, benchmark)


def _cell(value, kind):
    return f"{100 * value:.3f}" if kind == "%" else str(int(value))


def format_table(scores_by_set):
    """scores_by_set: {set name: {sequence: summary}}; a set column only when
    there are several."""
    several = len(scores_by_set) > 1
    header = (["Results"] if several else []) + ["Sequence"] + [name for name, _ in TABLE]
    lines = [header]
    for set_name, scores in scores_by_set.items():
        for seq, s in scores.items():
            row = ([set_name] if several else []) + [seq]
            row += [_cell(s[COUNT_KEYS.get(name, name)], kind) for name, kind in TABLE]
            lines.append(row)
    lead = 2 if several else 1
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    out = []
    for line in lines:
        cells = [c.ljust(w) for c, w in zip(line[:lead], widths)]
        cells += [c.rjust(w) for c, w in zip(line[lead:], widths[lead:])]
        out.append("  ".join(cells).rstrip())
    return "\n".join(out) + "\n"


def _replace_file(path, text):
    """Writes path at once: a failed run leaves an existing file untouched."""
    temp = f"{path}.tmp.{os.getpid()}"
    try:
        with open(temp, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        os.replace(temp, path)
    except OSError as err:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise EvalError(f"cannot write '{path}': {err.strerror}") from None


def format_csv(scores_by_set):
    import csv
    import io
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\n")
    alpha_columns = [f"{k}_{a:.2f}" for k in PLOTTED for a in metrics.ALPHAS]
    writer.writerow(["results", "sequence"] + CSV_FIGURES + alpha_columns)
    for set_name, scores in scores_by_set.items():
        for seq, s in scores.items():
            row = [set_name, seq] + [repr(s[k]) if isinstance(s[k], float) else s[k]
                                     for k in CSV_FIGURES]
            row += [repr(v) for k in PLOTTED for v in s[k + "_alpha"]]
            writer.writerow(row)
    return buffer.getvalue()


def _pyplot():
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        raise EvalError("--plot needs matplotlib, which this python3 lacks (Debian: "
                        "apt install python3-matplotlib)") from None
    return plt


def _file_name(name):
    return re.sub(r"[^A-Za-z0-9._-]", "_", name) or "_"


def plot(scores_by_set, out_dir, plt):
    """One PNG per sequence (and COMBINED): HOTA, DetA and AssA against
    alpha, one colour per result set. Returns the files written."""
    try:
        os.makedirs(out_dir, exist_ok=True)
    except OSError as err:
        raise EvalError(f"cannot create the folder '{out_dir}': {err.strerror}") from None
    sequences = []
    for scores in scores_by_set.values():
        sequences += [s for s in scores if s not in sequences]
    styles = {"HOTA": "-", "DetA": "--", "AssA": ":"}
    written = []
    for seq in sequences:
        fig, ax = plt.subplots(figsize=(6.4, 4.2))
        for i, (set_name, scores) in enumerate(scores_by_set.items()):
            if seq not in scores:
                continue
            colour = f"C{i % 10}"
            for k in PLOTTED:
                label = k if len(scores_by_set) == 1 else f"{set_name} {k}"
                ax.plot(metrics.ALPHAS, [100 * v for v in scores[seq][k + "_alpha"]],
                        styles[k], color=colour, label=label)
        ax.set_xlabel("localisation threshold alpha (IoU)")
        ax.set_ylabel("%")
        ax.set_xlim(0, 1)
        ax.set_ylim(0, 100)
        ax.set_title(seq)
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize="small")
        fig.tight_layout()
        path = os.path.join(out_dir, _file_name(seq) + ".png")
        temp = path + f".tmp.{os.getpid()}.png"
        try:
            fig.savefig(temp, dpi=100)
            os.replace(temp, path)
        except OSError as err:
            raise EvalError(f"cannot write '{path}': {err.strerror}") from None
        finally:
            plt.close(fig)
            if os.path.exists(temp):
                os.unlink(temp)
        written.append(path)
    return written


def _result_sets(values):
    """[(name, path)] from the --results values, NAME=PATH or PATH."""
    sets = []
    for value in values:
        name, sep, path = value.partition("=")
        if not sep or not name or os.path.exists(value):
            name, path = None, value
        sets.append((name, path))
    if len(sets) == 1:
        return [(sets[0][0] or "results", sets[0][1])]
    names = [n or os.path.basename(os.path.normpath(p)) for n, p in sets]
    if len(set(names)) != len(names):
        raise EvalError("several --results share a name: give each as NAME=DIR")
    return list(zip(names, (p for _, p in sets)))


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        self.exit(2, f"{self.prog}: error: {message} (see --help)\n")


def main(argv=None):
    if _MISSING is not None:
        print(f"{PROG}: error: this python3 ({sys.executable}) has no module '{_MISSING}'; "
              f"scoring needs numpy and scipy (Debian: apt install python3-numpy "
              f"python3-scipy, then run /usr/bin/python3 -m {PROG})", file=sys.stderr)
        return 1
    parser = _Parser(prog=PROG, description=__doc__.split("\n\n")[0],
                     epilog=__doc__.split("\n\n", 1)[1],
                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--gt", required=True,
                        help="folder of <sequence>/gt/gt.txt or gt.txt, or one sequence folder")
    parser.add_argument("--results", required=True, action="append", metavar="[NAME=]PATH",
                        help="folder of <sequence>.txt results, or one result file; repeat "
                             "to compare")
    parser.add_argument("--seqs", help="comma-separated sequence names to score")
    parser.add_argument("--benchmark", choices=metrics.BENCHMARKS,
                        help="conventions for every sequence (default: from the name)")
    parser.add_argument("--json", action="store_true", help="print JSON instead of a table")
    parser.add_argument("--csv", metavar="FILE", help="also write the figures as CSV")
    parser.add_argument("--plot", metavar="DIR", help="also draw HOTA, DetA, AssA per alpha")
    args = parser.parse_args(argv)
    names = [n.strip() for n in args.seqs.split(",") if n.strip()] if args.seqs else None
    try:
        plt = _pyplot() if args.plot else None
        sets = _result_sets(args.results)
        files = [os.path.isfile(p) for _, p in sets]
        if any(files) and not all(files):
            raise EvalError("--results are all folders or all files, not both")
        plans = {}
        for set_name, path in sets:
            if os.path.isfile(path):
                if names is not None:
                    raise EvalError("--seqs goes with result folders, not a result file")
                plans[set_name] = plan_sequence(args.gt, path)
            else:
                plans[set_name] = plan_dataset(args.gt, path, names)
        scores = {n: score_plan(p, args.benchmark) for n, p in plans.items()}
        if args.csv:
            _replace_file(args.csv, format_csv(scores))
        written = plot(scores, args.plot, plt) if args.plot else []
    except (EvalError, mot.MotFileError) as err:
        print(f"{PROG}: error: {err}", file=sys.stderr)
        return 1
    if args.json:
        out = scores if len(scores) > 1 else next(iter(scores.values()))
        json.dump(out, sys.stdout, indent=2)
        sys.stdout.write("\n")
    elif any(scores.values()):
        sys.stdout.write(format_table(scores))
    status = 0
    for set_name, plan in plans.items():
        where = f"{set_name}: " if len(plans) > 1 else ""
        reasons = {}
        for name, why in plan.skipped:
            reasons.setdefault(why, []).append(name)
        for why, skipped in reasons.items():
            print(f"{PROG}: {where}skipped ({why}): {', '.join(skipped)}", file=sys.stderr)
        for error in plan.errors:
            print(f"{PROG}: error: {where}{error}", file=sys.stderr)
            status = 1
    if written:
        print(f"{PROG}: {len(written)} plots in {args.plot}", file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
