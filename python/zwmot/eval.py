"""Scores MOT Challenge result files against ground truth.

    python3 -m zwmot.eval --gt DIR --results DIR [--seqs A,B] [--benchmark B]
                          [--json]

--gt DIR holds one folder per sequence with gt/gt.txt (the benchmark's
layout) or gt.txt, and seqinfo.ini (its seqLength bounds the frames; without
it the last ground-truth frame does). --results DIR holds <sequence>.txt
files. Every sequence with a result file is scored (a result file without
ground truth is an error); --seqs names the sequences instead, each of
which must have both. The benchmark's conventions (which classes are
ground truth, which are distractors) follow the sequence name: MOT16-,
MOT17-, MOT20- prefixes, MOT15 otherwise; --benchmark sets one for all.

Prints per sequence and combined: HOTA, DetA, AssA, LocA, MOTA, MOTP,
IDF1, IDP, IDR (in percent) and the counts FP, FN, IDSW, Frag, MT, PT, ML;
--json prints every figure as JSON instead, ratios as fractions 0..1.
The measures are described in zwmot.metrics.
"""
import argparse
import json
import os
import sys

from . import metrics, mot

PROG = "zwmot.eval"
COMBINED = "COMBINED"
TABLE = [("HOTA", "%"), ("DetA", "%"), ("AssA", "%"), ("LocA", "%"), ("MOTA", "%"),
         ("MOTP", "%"), ("IDF1", "%"), ("IDP", "%"), ("IDR", "%"), ("FP", "n"), ("FN", "n"),
         ("IDSW", "n"), ("Frag", "n"), ("MT", "n"), ("PT", "n"), ("ML", "n"),
         ("GT_Dets", "n"), ("Dets", "n")]
COUNT_KEYS = {"FP": "CLR_FP", "FN": "CLR_FN"}


class EvalError(Exception):
    pass


def ground_truth_file(gt_dir, seq):
    for path in (os.path.join(gt_dir, seq, "gt", "gt.txt"), os.path.join(gt_dir, seq, "gt.txt")):
        if os.path.isfile(path):
            return path
    return None


def sequences(gt_dir, results_dir, names=None):
    """(name, gt file, seqinfo or None, result file) to score."""
    if not os.path.isdir(gt_dir):
        raise EvalError(f"--gt '{gt_dir}' is not a folder")
    if not os.path.isdir(results_dir):
        raise EvalError(f"--results '{results_dir}' is not a folder")
    if names is None:
        names = sorted(f[:-4] for f in os.listdir(results_dir)
                       if f.endswith(".txt") and os.path.isfile(os.path.join(results_dir, f)))
        if not names:
            raise EvalError(f"'{results_dir}' holds no <sequence>.txt result files")
    found = []
    for name in names:
        gt = ground_truth_file(gt_dir, name)
        if gt is None:
            raise EvalError(f"no ground truth for '{name}': neither {gt_dir}/{name}/gt/gt.txt "
                            f"nor {gt_dir}/{name}/gt.txt")
        result = os.path.join(results_dir, name + ".txt")
        if not os.path.isfile(result):
            raise EvalError(f"no result file {result} for sequence '{name}'")
        info = os.path.join(gt_dir, name, "seqinfo.ini")
        found.append((name, gt, info if os.path.isfile(info) else None, result))
    return found


def evaluate(gt_dir, results_dir, names=None, benchmark=None):
    """{sequence: summary, ..., "COMBINED": summary}, summaries as in
    zwmot.metrics.summary."""
    per_seq, counts = {}, []
    for name, gt_path, info_path, result_path in sequences(gt_dir, results_dir, names):
        length = None
        if info_path is not None:
            info = mot.read_seqinfo(info_path)
            if "seqLength" not in info:
                raise mot.MotFileError(info_path, 0, "has no seqLength")
            length = info["seqLength"]
        gt = mot.read_ground_truth(gt_path)
        results = mot.read_results(result_path)
        seq = metrics.prepare_sequence(name, gt, results, length, benchmark, gt_path, result_path)
        c = metrics.score(seq)
        counts.append(c)
        per_seq[name] = metrics.summary(c)
    per_seq[COMBINED] = metrics.summary(metrics.combine(counts))
    return per_seq


def format_table(scores):
    header = ["Sequence"] + [name for name, _ in TABLE]
    lines = [header]
    for seq, s in scores.items():
        row = [seq]
        for name, kind in TABLE:
            value = s[COUNT_KEYS.get(name, name)]
            row.append(f"{100 * value:.3f}" if kind == "%" else str(int(value)))
        lines.append(row)
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    out = []
    for line in lines:
        cells = [line[0].ljust(widths[0])] + [c.rjust(w) for c, w in zip(line[1:], widths[1:])]
        out.append("  ".join(cells).rstrip())
    return "\n".join(out) + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(prog=PROG, description=__doc__.split("\n\n")[0],
                                     epilog=__doc__.split("\n\n", 1)[1],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--gt", required=True, help="folder of <sequence>/gt/gt.txt or gt.txt")
    parser.add_argument("--results", required=True, help="folder of <sequence>.txt results")
    parser.add_argument("--seqs", help="comma-separated sequence names to score")
    parser.add_argument("--benchmark", choices=("MOT15", "MOT16", "MOT17", "MOT20"),
                        help="conventions for every sequence (default: from the name)")
    parser.add_argument("--json", action="store_true", help="print JSON instead of a table")
    args = parser.parse_args(argv)
    names = [n.strip() for n in args.seqs.split(",") if n.strip()] if args.seqs else None
    try:
        scores = evaluate(args.gt, args.results, names, args.benchmark)
    except (EvalError, mot.MotFileError) as err:
        print(f"{PROG}: error: {err}", file=sys.stderr)
        return 1
    if args.json:
        json.dump(scores, sys.stdout, indent=2)
        sys.stdout.write("\n")
    else:
        sys.stdout.write(format_table(scores))
    return 0


if __name__ == "__main__":
    sys.exit(main())
