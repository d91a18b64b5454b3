"""Scores of one tracking result against ground truth: CLEAR MOT, Identity
and HOTA, with the MOT Challenge benchmarks' conventions. docs/scoring.md
states every convention and limit; in short:

Similarity: the IoU of boxes (left, top, width, height, continuous
coordinates; the right edge is left + width). Boxes of no area overlap
nothing.

Preparation (prepare_sequence), per frame 1..length (seqinfo.ini's
seqLength; without it the last ground-truth frame):
  * a ground-truth or result row outside 1..length is an error, as is a
    duplicate id within a frame, an empty ground truth and an id whose
    magnitude reaches 2^53 (not exact in the files' numbers);
  * MOT16, MOT17, MOT20: column 8 of ground truth is the class (1..13) and
    only class 1 (pedestrian) is scored; a result of another class
    (column 8 above 1) is an error. Results are first matched one to one
    to all ground-truth rows of the frame (IoU >= 0.5, maximum total IoU)
    and those matched to a distractor (classes 2, 7, 8, 12; in MOT20 also
    6) are removed, so that hitting a distractor is neither right nor
    wrong. MOT15 has no classes and no distractors;
  * ground-truth rows count only when "considered" (column 7, its integer
    part) is not 0.

CLEAR MOT (clear): per frame, a ground-truth object keeps the result id it
was matched to in the previous frame while that pair still has IoU >= 0.5;
the others are matched for maximum total IoU among pairs with IoU >= 0.5.
A frame with no ground truth or no results decides nothing: the previous
matches carry over it. An ID switch is a match whose result id differs from
the object's last matched one; a fragmentation is a resumption of tracking.
MOTA = (TP - FP - IDSW) / max(1, TP + FN); MOTP = mean IoU of the matches;
MT / ML: objects matched in more than 80% / less than 20% of their frames.

Identity (identity): one global one-to-one matching of ground-truth ids to
result ids maximising the number of frames in which the paired boxes have
IoU >= 0.5 (IDTP); IDFN and IDFP are the rows left over.

HOTA (hota): per frame, a one-to-one matching maximising the sum of IoU
times the pair's global alignment score (how consistently the two ids
overlap over the whole sequence); for each threshold alpha in 0.05, 0.10,
..., 0.95 the matched pairs with IoU >= alpha are true positives. DetA =
TP / (TP + FN + FP); AssA = mean over TPs of the association accuracy of
the TP's id pair, |TPA| / (|TPA| + |FNA| + |FPA|); LocA = mean IoU of the
TPs (1 where there is none); HOTA_alpha = sqrt(DetA * AssA); each measure
is reported as its mean over the 19 thresholds.
"""
import numpy as np
from scipy.optimize import linear_sum_assignment

from .mot import MotFileError

# Comparisons with a threshold accept values a rounding error below it, so
# that a computed 0.5 overlap that should be exact counts as 0.5. The
# Identity measure alone compares exactly.
EPS = np.finfo(float).eps
MATCH_IOU = 0.5
ALPHAS = np.arange(0.05, 0.99, 0.05)
BENCHMARKS = ("MOT15", "MOT16", "MOT17", "MOT20")
DISTRACTORS = {"MOT16": (2, 7, 8, 12), "MOT17": (2, 7, 8, 12), "MOT20": (2, 6, 7, 8, 12)}
PEDESTRIAN = 1
CLASSES = range(1, 14)  # the class ids of MOT16/17/20 ground truth
# Limits that keep the scoring's memory bounded by what it can hold:
# frames are counted, never stored per frame; the id-pair tables are dense.
MAX_LENGTH = 2**31 - 1
MAX_ID = 2**53
MAX_ID_PAIRS = 50_000_000
# A kept pair must outweigh any sum of overlaps of the other pairs.
_KEEP_BONUS = 1000.0


def box_iou(a, b):
    """IoU of every box of a (n, 4) with every box of b (m, 4), tlwh. The
    areas come from the corners, as the overlaps do, so that a box's IoU
    with itself is exactly 1."""
    a = np.asarray(a, dtype=float).reshape(-1, 4)
    b = np.asarray(b, dtype=float).reshape(-1, 4)
    ax0, ay0 = a[:, 0], a[:, 1]
    bx0, by0 = b[:, 0], b[:, 1]
    ax1, ay1 = ax0 + a[:, 2], ay0 + a[:, 3]
    bx1, by1 = bx0 + b[:, 2], by0 + b[:, 3]
    iw = np.minimum(ax1[:, None], bx1[None, :]) - np.maximum(ax0[:, None], bx0[None, :])
    ih = np.minimum(ay1[:, None], by1[None, :]) - np.maximum(ay0[:, None], by0[None, :])
    inter = np.maximum(iw, 0) * np.maximum(ih, 0)
    area_a = (ax1 - ax0) * (ay1 - ay0)
    area_b = (bx1 - bx0) * (by1 - by0)
    union = area_a[:, None] + area_b[None, :] - inter
    inter[area_a <= EPS, :] = 0
    inter[:, area_b <= EPS] = 0
    inter[inter < EPS] = 0
    inter[union <= EPS] = 0
    union[union <= EPS] = 1
    return inter / union


def _match(score):
    """Rows and columns of a maximum-score one-to-one assignment, keeping
    only pairs with a positive score."""
    if score.size == 0:
        return np.zeros(0, dtype=int), np.zeros(0, dtype=int)
    rows, cols = linear_sum_assignment(-score)
    keep = score[rows, cols] > EPS
    return rows[keep], cols[keep]


class Sequence:
    """One sequence ready for scoring: for each frame that holds ground truth
    or results, the ground-truth and result ids (0-based, contiguous) and
    their IoU matrix. Frames without either are not stored: no measure
    depends on them."""

    def __init__(self, name, gt_ids, tr_ids, similarity, num_gt_ids, num_tr_ids, num_frames):
        self.name = name
        self.gt_ids = gt_ids
        self.tr_ids = tr_ids
        self.similarity = similarity
        self.num_gt_ids = num_gt_ids
        self.num_tr_ids = num_tr_ids
        self.num_frames = num_frames
        self.num_gt_dets = int(sum(len(g) for g in gt_ids))
        self.num_tr_dets = int(sum(len(t) for t in tr_ids))


def benchmark_of(name):
    """MOT16/MOT17/MOT20 from a sequence name's prefix, else MOT15."""
    for bench in ("MOT16", "MOT17", "MOT20"):
        if name.startswith(bench + "-"):
            return bench
    return "MOT15"


def _row_columns(path, line):
    """The number of columns of one line of a file, for a message; None when
    the file cannot be read again."""
    from .mot import split_row
    try:
        with open(path, "r", encoding="utf-8", errors="replace") as f:
            for number, text in enumerate(f, 1):
                if number == line:
                    return len(split_row(text.strip()))
    except OSError:
        pass
    return None


def _first(rows, bad):
    return rows[np.nonzero(bad)[0][0]]


def _check_ids(rows, what, path):
    bad = np.abs(rows["id"].astype(float)) >= MAX_ID
    if bad.any():
        row = _first(rows, bad)
        raise MotFileError(path, int(row["line"]), f"{what} id {int(row['id'])} is too large "
                           f"(ids must lie within +-{MAX_ID - 1}, where numbers are exact)")


def _check_frames(rows, what, path, length, length_text):
    bad = (rows["frame"] < 1) | (rows["frame"] > length)
    if bad.any():
        row = _first(rows, bad)
        raise MotFileError(path, int(row["line"]), f"{what} row in frame {int(row['frame'])}, "
                           f"outside the sequence's frames 1..{length} ({length_text})")


def _check_classes(gt, results, benchmark, gt_path, results_path):
    cls = np.trunc(gt["class"])
    bad = ~np.isin(cls, CLASSES)
    if bad.any():
        row = _first(gt, bad)
        line = int(row["line"])
        columns = _row_columns(gt_path, line)
        if columns is not None and columns < 8:
            what = (f"{columns} columns: {benchmark} ground truth needs 8 or more, the class "
                    f"in column 8")
        else:
            what = f"class {row['class']:g} in column 8 is not a {benchmark} class (1..13)"
        if np.all(gt["class"] == -1):
            what += ("; this looks like MOT15 ground truth (columns 8-10 world coordinates, "
                     "-1): score it with --benchmark MOT15")
        raise MotFileError(gt_path, line, what)
    bad = np.trunc(results["x"]) > PEDESTRIAN
    if bad.any():
        row = _first(results, bad)
        raise MotFileError(results_path, int(row["line"]),
                           f"class {row['x']:g} in column 8: {benchmark} scores pedestrians only "
                           f"(column 8 must be 1 or -1)")


def _duplicates(rows, what, path):
    order = np.lexsort((rows["id"], rows["frame"]))
    f, i = rows["frame"][order], rows["id"][order]
    same = np.nonzero((f[1:] == f[:-1]) & (i[1:] == i[:-1]))[0]
    if same.size:
        row = rows[order[same[0] + 1]]
        raise MotFileError(path, int(row["line"]), f"{what} id {int(row['id'])} appears twice "
                           f"in frame {int(row['frame'])}")


def prepare_sequence(name, gt, results, length=None, benchmark=None, gt_path="gt",
                     results_path="results", length_text=None):
    """gt and results are arrays from zwmot.mot.read_ground_truth / read_results.
    length is the number of frames (seqinfo.ini's seqLength); without it
    the last ground-truth frame. length_text says where the length comes
    from, for messages. Raises MotFileError on every input that cannot be
    scored."""
    benchmark = benchmark or benchmark_of(name)
    if benchmark not in BENCHMARKS:
        raise ValueError(f"unknown benchmark {benchmark!r}")
    if gt.size == 0:
        raise MotFileError(gt_path, 0, "holds no ground-truth rows")
    _check_ids(gt, "ground-truth", gt_path)
    _check_ids(results, "result", results_path)
    if length is None:
        length = int(gt["frame"].max())
        length_text = length_text or "the last ground-truth frame: no seqinfo.ini"
    length_text = length_text or "seqLength"
    if not isinstance(length, (int, np.integer)) or not 1 <= length <= MAX_LENGTH:
        raise MotFileError(gt_path, 0, f"sequence length {length} is not an integer "
                           f"from 1 to {MAX_LENGTH}")
    _check_frames(gt, "ground-truth", gt_path, length, length_text)
    _check_frames(results, "result", results_path, length, length_text)
    if benchmark != "MOT15":
        _check_classes(gt, results, benchmark, gt_path, results_path)
    _duplicates(gt, "ground-truth", gt_path)
    _duplicates(results, "result", results_path)
    distractors = np.array(DISTRACTORS.get(benchmark, ()), dtype=float)

    kept_gt, kept_tr = [], []
    for g, r in _split_by_frame(gt, results):
        if distractors.size and g.size and r.size:
            iou = box_iou(_tlwh(g), _tlwh(r))
            rows, cols = _match(np.where(iou >= MATCH_IOU - EPS, iou, 0.0))
            hit = np.isin(np.trunc(g["class"][rows]), distractors)
            r = np.delete(r, cols[hit])
        keep = np.trunc(g["considered"]) != 0
        if distractors.size:
            keep &= np.trunc(g["class"]) == PEDESTRIAN
        kept_gt.append(g[keep])
        kept_tr.append(r)

    gt_unique = np.unique(np.concatenate([g["id"] for g in kept_gt]))
    tr_unique = np.unique(np.concatenate([r["id"] for r in kept_tr]))
    if len(gt_unique) * len(tr_unique) > MAX_ID_PAIRS:
        raise MotFileError(results_path, 0, f"{len(tr_unique)} result ids against "
                           f"{len(gt_unique)} ground-truth ids: more than {MAX_ID_PAIRS} "
                           f"id pairs, beyond what the scoring holds")
    gt_ids = [np.searchsorted(gt_unique, g["id"]) for g in kept_gt]
    tr_ids = [np.searchsorted(tr_unique, r["id"]) for r in kept_tr]
    similarity = [box_iou(_tlwh(g), _tlwh(r)) for g, r in zip(kept_gt, kept_tr)]
    return Sequence(name, gt_ids, tr_ids, similarity, len(gt_unique), len(tr_unique), length)


def _tlwh(rows):
    return np.stack([rows["left"], rows["top"], rows["width"], rows["height"]], axis=1)


def _split_by_frame(gt, results):
    """(ground truth, results) of every frame that holds either, in frame
    order; rows keep their file order within a frame."""
    gt = gt[np.argsort(gt["frame"], kind="stable")]
    results = results[np.argsort(results["frame"], kind="stable")]
    frames = np.union1d(gt["frame"], results["frame"])
    g_bounds = np.searchsorted(gt["frame"], frames), np.searchsorted(gt["frame"], frames, "right")
    r_bounds = (np.searchsorted(results["frame"], frames),
                np.searchsorted(results["frame"], frames, "right"))
    for i in range(len(frames)):
        yield gt[g_bounds[0][i]:g_bounds[1][i]], results[r_bounds[0][i]:r_bounds[1][i]]


# ---- CLEAR MOT ------------------------------------------------------------
def clear(seq):
    G = seq.num_gt_ids
    last_match = np.full(G, -1)      # result id of the object's last match
    previous = np.full(G, -1)        # its match in the previous frame, or -1
    present = np.zeros(G, dtype=np.int64)
    matched = np.zeros(G, dtype=np.int64)
    segments = np.zeros(G, dtype=np.int64)
    tp = fn = fp = idsw = 0
    iou_sum = 0.0
    for g, r, sim in zip(seq.gt_ids, seq.tr_ids, seq.similarity):
        present[g] += 1
        if not (g.size and r.size):
            # Nothing to match: every box is a miss or a false positive, and
            # the matches of the frame before stay the previous ones.
            fn += len(g)
            fp += len(r)
            continue
        keep = r[None, :] == previous[g][:, None]
        score = np.where(sim >= MATCH_IOU - EPS, _KEEP_BONUS * keep + sim, 0.0)
        rows, cols = _match(score)
        mg, mr = g[rows], r[cols]
        tp += len(rows)
        fn += len(g) - len(rows)
        fp += len(r) - len(rows)
        if len(rows):
            iou_sum += float(sim[rows, cols].sum())
        before = last_match[mg]
        idsw += int(np.count_nonzero((before >= 0) & (before != mr)))
        was_tracked = previous >= 0
        last_match[mg] = mr
        previous[:] = -1
        previous[mg] = mr
        segments += ~was_tracked & (previous >= 0)
        matched[mg] += 1
    ratio = matched / np.maximum(present, 1)
    mt = int(np.count_nonzero(ratio > 0.8))
    pt = int(np.count_nonzero(ratio >= 0.2)) - mt
    return {"CLR_TP": tp, "CLR_FN": fn, "CLR_FP": fp, "IDSW": idsw,
            "Frag": int(np.sum(np.maximum(segments - 1, 0))),
            "MT": mt, "ML": G - mt - pt, "PT": pt, "MOTP_sum": iou_sum,
            "CLR_Frames": seq.num_frames,
            "GT_Dets": seq.num_gt_dets, "GT_IDs": G, "Dets": seq.num_tr_dets,
            "IDs": seq.num_tr_ids}


def clear_ratios(c):
    tp, fn, fp = c["CLR_TP"], c["CLR_FN"], c["CLR_FP"]
    return {"MOTA": (tp - fp - c["IDSW"]) / max(1, tp + fn),
            "MODA": (tp - fp) / max(1, tp + fn),
            "MOTP": c["MOTP_sum"] / max(1, tp),
            "CLR_Re": tp / max(1, tp + fn),
            "CLR_Pr": tp / max(1, tp + fp)}


# ---- Identity -------------------------------------------------------------
def identity(seq):
    if seq.num_gt_ids == 0 or seq.num_tr_ids == 0:
        return {"IDTP": 0, "IDFN": seq.num_gt_dets, "IDFP": seq.num_tr_dets}
    counts = np.zeros((seq.num_gt_ids, seq.num_tr_ids))
    for g, r, sim in zip(seq.gt_ids, seq.tr_ids, seq.similarity):
        if g.size and r.size:
            gi, ri = np.nonzero(sim >= MATCH_IOU)
            counts[g[gi], r[ri]] += 1  # an id appears once per frame
    rows, cols = linear_sum_assignment(-counts)
    idtp = int(counts[rows, cols].sum())
    return {"IDTP": idtp, "IDFN": seq.num_gt_dets - idtp, "IDFP": seq.num_tr_dets - idtp}


def identity_ratios(c):
    tp, fn, fp = c["IDTP"], c["IDFN"], c["IDFP"]
    return {"IDF1": tp / max(1, tp + 0.5 * fp + 0.5 * fn),
            "IDP": tp / max(1, tp + fp),
            "IDR": tp / max(1, tp + fn)}


# ---- HOTA -----------------------------------------------------------------
def hota(seq):
    G, T, A = seq.num_gt_ids, seq.num_tr_ids, len(ALPHAS)
    gt_count = np.zeros(G)
    tr_count = np.zeros(T)
    potential = np.zeros((G, T))
    for g, r, sim in zip(seq.gt_ids, seq.tr_ids, seq.similarity):
        gt_count[g] += 1
        tr_count[r] += 1
        if g.size and r.size:
            # Each frame's overlaps normalised like an IoU over the frame, so
            # an id pair's total is the expected number of its matches.
            denom = sim.sum(axis=0)[None, :] + sim.sum(axis=1)[:, None] - sim
            share = np.divide(sim, denom, out=np.zeros_like(sim), where=denom > EPS)
            potential[g[:, None], r[None, :]] += share
    alignment = potential / (gt_count[:, None] + tr_count[None, :] - potential) \
        if potential.size else potential

    # One matching per frame serves every threshold: a pair is a TP at the
    # thresholds its IoU reaches. Only the matched pairs are kept.
    pair_g, pair_r, pair_sim = [], [], []
    for g, r, sim in zip(seq.gt_ids, seq.tr_ids, seq.similarity):
        if g.size and r.size:
            rows, cols = linear_sum_assignment(-(alignment[g[:, None], r[None, :]] * sim))
            pair_g.append(g[rows])
            pair_r.append(r[cols])
            pair_sim.append(sim[rows, cols])
    pair_sim = np.concatenate(pair_sim) if pair_sim else np.zeros(0)
    keys = (np.concatenate(pair_g) * T + np.concatenate(pair_r)) if pair_g else np.zeros(0, int)
    tp, loc = np.zeros(A), np.zeros(A)
    ass_a, ass_re, ass_pr = np.zeros(A), np.zeros(A), np.zeros(A)
    for a, alpha in enumerate(ALPHAS):
        ok = pair_sim >= alpha - EPS
        tp[a] = np.count_nonzero(ok)
        loc[a] = pair_sim[ok].sum()
        pairs, m = np.unique(keys[ok], return_counts=True)
        gc, tc = gt_count[pairs // max(T, 1)], tr_count[pairs % max(T, 1)]
        ass_a[a] = np.sum(m * m / np.maximum(1, gc + tc - m))
        ass_re[a] = np.sum(m * m / np.maximum(1, gc))
        ass_pr[a] = np.sum(m * m / np.maximum(1, tc))
    fn = seq.num_gt_dets - tp
    fp = seq.num_tr_dets - tp
    tp_div = np.maximum(1, tp)
    return {"HOTA_TP": tp, "HOTA_FN": fn, "HOTA_FP": fp,
            "AssA": ass_a / tp_div, "AssRe": ass_re / tp_div, "AssPr": ass_pr / tp_div,
            "LocA": np.maximum(1e-10, loc) / np.maximum(1e-10, tp)}


def hota_ratios(h):
    tp, fn, fp = h["HOTA_TP"], h["HOTA_FN"], h["HOTA_FP"]
    det_a = tp / np.maximum(1, tp + fn + fp)
    det_re = tp / np.maximum(1, tp + fn)
    det_pr = tp / np.maximum(1, tp + fp)
    hota_alpha = np.sqrt(det_a * h["AssA"])
    out = {"HOTA": hota_alpha, "DetA": det_a, "AssA": h["AssA"], "LocA": h["LocA"],
           "DetRe": det_re, "DetPr": det_pr, "AssRe": h["AssRe"], "AssPr": h["AssPr"]}
    result = {k: float(np.mean(v)) for k, v in out.items()}
    for k in ("HOTA", "DetA", "AssA", "LocA"):
        result[k + "_alpha"] = [float(v) for v in out[k]]
    return result


# ---- whole evaluation -----------------------------------------------------
def score(seq):
    """Counts of one sequence: the CLEAR, Identity and HOTA sums."""
    return {"clear": clear(seq), "identity": identity(seq), "hota": hota(seq)}


def combine(counts):
    """Counts of several sequences summed as the benchmark does: detection
    counts added, association averaged over the TPs, localisation too but
    1 at a threshold without any TP, as in a single sequence."""
    total = {part: {k: sum(c[part][k] for c in counts) for k in counts[0][part]}
             for part in ("clear", "identity")}
    h = {k: sum(c["hota"][k] for c in counts) for k in ("HOTA_TP", "HOTA_FN", "HOTA_FP")}
    for k in ("AssA", "AssRe", "AssPr"):
        h[k] = sum(c["hota"][k] * c["hota"]["HOTA_TP"] for c in counts) / \
            np.maximum(1.0, h["HOTA_TP"])
    loc = sum(c["hota"]["LocA"] * c["hota"]["HOTA_TP"] for c in counts)
    h["LocA"] = np.maximum(1e-10, loc) / np.maximum(1e-10, h["HOTA_TP"])
    total["hota"] = h
    return total


def summary(counts):
    """The reported figures of a score() or combine() result (fractions)."""
    out = {}
    out.update(hota_ratios(counts["hota"]))
    out.update(clear_ratios(counts["clear"]))
    out.update(identity_ratios(counts["identity"]))
    out.update({k: v for k, v in counts["clear"].items() if k != "MOTP_sum"})
    out.update(counts["identity"])
    out["HOTA_TP"] = [int(v) for v in counts["hota"]["HOTA_TP"]]
    return out
