"""Scores of one tracking result against ground truth: CLEAR MOT, Identity
and HOTA, on sequences prepared with the MOT Challenge conventions.

All three measures use the IoU of boxes as similarity (boxes left, top,
width, height in continuous coordinates, so a box covers width x height).

Preparation (prepare_sequence):
  * result rows outside the sequence's frames 1..length are dropped;
  * ground-truth rows count only when "considered" (column 7) is not 0;
  * in MOT16, MOT17 and MOT20 only class 1 (pedestrian) is ground truth;
    first, in each frame, results are matched one to one to all ground-truth
    rows of the frame (IoU >= 0.5, maximum total IoU) and the results
    matched to a distractor (classes 2, 7, 8, 12; in MOT20 also 6) are
    removed, so that hitting a distractor is neither right nor wrong.

CLEAR MOT (clear): per frame, a ground-truth object keeps the result id it
was matched to in the previous frame while that pair still has IoU >= 0.5;
the others are matched for maximum total IoU among pairs with IoU >= 0.5.
An ID switch is a match whose result id differs from the object's last
matched one; a fragmentation is a resumption of tracking after at least one
frame in which the object was not matched (absent frames included). MOTA
= 1 - (FN + FP + IDSW) / ground-truth rows; MOTP = mean IoU of the matches;
MT / ML: objects matched in more than 80% / less than 20% of their frames,
PT the rest.

Identity (identity): one global one-to-one matching of ground-truth ids to
result ids maximising the number of frames in which the paired boxes have
IoU >= 0.5 (IDTP); IDFN and IDFP are the rows left over.

HOTA (hota): per frame, a one-to-one matching maximising the sum of IoU
times the pair's global alignment score (how consistently the two ids
overlap over the whole sequence); for each threshold alpha in 0.05, 0.10,
..., 0.95 the matched pairs with IoU >= alpha are true positives. DetA =
TP / (TP + FN + FP); AssA = mean over TPs of the association accuracy of
the TP's id pair, |TPA| / (|TPA| + |FNA| + |FPA|); LocA = mean IoU of the
TPs; HOTA_alpha = sqrt(DetA * AssA); each measure is reported as its mean
over the 19 thresholds.
"""
import numpy as np
from scipy.optimize import linear_sum_assignment

# Comparisons with a threshold accept values a rounding error below it, so
# that a computed 0.5 overlap that should be exact counts as 0.5.
EPS = np.finfo(float).eps
MATCH_IOU = 0.5
ALPHAS = np.arange(1, 20) * 0.05
DISTRACTORS = {"MOT16": (2, 7, 8, 12), "MOT17": (2, 7, 8, 12), "MOT20": (2, 6, 7, 8, 12)}
PEDESTRIAN = 1
# A kept pair must outweigh any sum of overlaps of the other pairs.
_KEEP_BONUS = 1000.0


def box_iou(a, b):
    """IoU of every box of a (n, 4) with every box of b (m, 4), tlwh."""
    a = np.asarray(a, dtype=float).reshape(-1, 4)
    b = np.asarray(b, dtype=float).reshape(-1, 4)
    ax2, ay2 = a[:, 0] + a[:, 2], a[:, 1] + a[:, 3]
    bx2, by2 = b[:, 0] + b[:, 2], b[:, 1] + b[:, 3]
    iw = np.minimum(ax2[:, None], bx2[None, :]) - np.maximum(a[:, 0][:, None], b[:, 0][None, :])
    ih = np.minimum(ay2[:, None], by2[None, :]) - np.maximum(a[:, 1][:, None], b[:, 1][None, :])
    inter = np.clip(iw, 0, None) * np.clip(ih, 0, None)
    union = (a[:, 2] * a[:, 3])[:, None] + (b[:, 2] * b[:, 3])[None, :] - inter
    with np.errstate(divide="ignore", invalid="ignore"):
        iou = np.where(union > 0, inter / union, 0.0)
    return iou


def _match(score):
    """Rows and columns of a maximum-score one-to-one assignment, keeping
    only pairs with a positive score."""
    if score.size == 0:
        return np.zeros(0, dtype=int), np.zeros(0, dtype=int)
    rows, cols = linear_sum_assignment(-score)
    keep = score[rows, cols] > EPS
    return rows[keep], cols[keep]


class Sequence:
    """One sequence ready for scoring: per frame the ground-truth and result
    ids (0-based, contiguous) and their IoU matrix."""

    def __init__(self, name, gt_ids, tr_ids, similarity, num_gt_ids, num_tr_ids):
        self.name = name
        self.gt_ids = gt_ids
        self.tr_ids = tr_ids
        self.similarity = similarity
        self.num_gt_ids = num_gt_ids
        self.num_tr_ids = num_tr_ids
        self.num_gt_dets = int(sum(len(g) for g in gt_ids))
        self.num_tr_dets = int(sum(len(t) for t in tr_ids))


def benchmark_of(name):
    """MOT16/MOT17/MOT20 from a sequence name's prefix, else MOT15."""
    for bench in ("MOT16", "MOT17", "MOT20"):
        if name.startswith(bench + "-"):
            return bench
    return "MOT15"


def _duplicates(rows, what, path):
    key = rows["frame"] * (2**32) + (rows["id"] - rows["id"].min() if rows.size else 0)
    order = np.argsort(key, kind="stable")
    same = np.nonzero(key[order][1:] == key[order][:-1])[0]
    if same.size:
        row = rows[order[same[0] + 1]]
        from .mot import MotFileError
        raise MotFileError(path, int(row["line"]), f"{what} id {int(row['id'])} appears twice "
                           f"in frame {int(row['frame'])}")


def prepare_sequence(name, gt, results, length=None, benchmark=None, gt_path="gt",
                     results_path="results"):
    """gt and results are arrays from zwmot.mot.read_ground_truth / read_results.
    length is the number of frames (seqinfo.ini's seqLength); without it
    the last ground-truth frame."""
    benchmark = benchmark or benchmark_of(name)
    if length is None:
        length = int(gt["frame"].max()) if gt.size else 0
    gt = gt[gt["frame"] <= length]
    results = results[(results["frame"] >= 1) & (results["frame"] <= length)]
    _duplicates(gt, "ground-truth", gt_path)
    _duplicates(results, "result", results_path)
    distractors = np.array(DISTRACTORS.get(benchmark, ()), dtype=float)

    gt_by_frame = _split_by_frame(gt, length)
    tr_by_frame = _split_by_frame(results, length)
    kept_gt, kept_tr = [], []
    for g, r in zip(gt_by_frame, tr_by_frame):
        if distractors.size and g.size and r.size:
            iou = box_iou(_tlwh(g), _tlwh(r))
            rows, cols = _match(np.where(iou >= MATCH_IOU - EPS, iou, 0.0))
            hit = np.isin(g["class"][rows], distractors)
            r = np.delete(r, cols[hit])
        keep = g["considered"] != 0
        if distractors.size:
            keep &= g["class"] == PEDESTRIAN
        kept_gt.append(g[keep])
        kept_tr.append(r)

    gt_unique = np.unique(np.concatenate([g["id"] for g in kept_gt])) if kept_gt else []
    tr_unique = np.unique(np.concatenate([r["id"] for r in kept_tr])) if kept_tr else []
    gt_ids = [np.searchsorted(gt_unique, g["id"]) for g in kept_gt]
    tr_ids = [np.searchsorted(tr_unique, r["id"]) for r in kept_tr]
    similarity = [box_iou(_tlwh(g), _tlwh(r)) for g, r in zip(kept_gt, kept_tr)]
    return Sequence(name, gt_ids, tr_ids, similarity, len(gt_unique), len(tr_unique))


def _tlwh(rows):
    return np.stack([rows["left"], rows["top"], rows["width"], rows["height"]], axis=1)


def _split_by_frame(rows, length):
    order = np.argsort(rows["frame"], kind="stable")
    rows = rows[order]
    bounds = np.searchsorted(rows["frame"], np.arange(1, length + 2))
    return [rows[bounds[i]:bounds[i + 1]] for i in range(length)]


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
        if g.size and r.size:
            keep = r[None, :] == previous[g][:, None]
            score = np.where(sim >= MATCH_IOU - EPS, _KEEP_BONUS * keep + sim, 0.0)
            rows, cols = _match(score)
        else:
            rows = cols = np.zeros(0, dtype=int)
        mg, mr = g[rows], r[cols]
        tp += len(rows)
        fn += len(g) - len(rows)
        fp += len(r) - len(rows)
        iou_sum += float(sim[rows, cols].sum())
        before = last_match[mg]
        idsw += int(np.count_nonzero((before >= 0) & (before != mr)))
        segments[mg] += previous[mg] < 0
        last_match[mg] = mr
        previous[:] = -1
        previous[mg] = mr
        matched[mg] += 1
    with np.errstate(divide="ignore", invalid="ignore"):
        ratio = np.where(present > 0, matched / np.maximum(present, 1), 0.0)
    mt = int(np.count_nonzero(ratio > 0.8))
    ml = int(np.count_nonzero(ratio < 0.2))
    return {"CLR_TP": tp, "CLR_FN": fn, "CLR_FP": fp, "IDSW": idsw,
            "Frag": int(np.sum(np.maximum(segments - 1, 0))),
            "MT": mt, "ML": ml, "PT": G - mt - ml, "MOTP_sum": iou_sum,
            "GT_Dets": seq.num_gt_dets, "GT_IDs": G, "Dets": seq.num_tr_dets,
            "IDs": seq.num_tr_ids}


def clear_ratios(c):
    gt = c["GT_Dets"]
    return {"MOTA": 1.0 - (c["CLR_FN"] + c["CLR_FP"] + c["IDSW"]) / max(1, gt),
            "MOTP": c["MOTP_sum"] / c["CLR_TP"] if c["CLR_TP"] else 0.0}


# ---- Identity -------------------------------------------------------------
def identity(seq):
    counts = np.zeros((seq.num_gt_ids, seq.num_tr_ids))
    for g, r, sim in zip(seq.gt_ids, seq.tr_ids, seq.similarity):
        if g.size and r.size:
            gi, ri = np.nonzero(sim >= MATCH_IOU - EPS)
            np.add.at(counts, (g[gi], r[ri]), 1)
    rows, cols = linear_sum_assignment(-counts) if counts.size else ([], [])
    idtp = int(counts[rows, cols].sum()) if counts.size else 0
    return {"IDTP": idtp, "IDFN": seq.num_gt_dets - idtp, "IDFP": seq.num_tr_dets - idtp}


def identity_ratios(c):
    tp, fn, fp = c["IDTP"], c["IDFN"], c["IDFP"]
    return {"IDF1": 2 * tp / (2 * tp + fp + fn) if tp else 0.0,
            "IDP": tp / (tp + fp) if tp else 0.0,
            "IDR": tp / (tp + fn) if tp else 0.0}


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
    alignment = potential / np.maximum(gt_count[:, None] + tr_count[None, :] - potential, EPS) \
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
    result["HOTA_alpha"] = [float(v) for v in hota_alpha]
    return result


# ---- whole evaluation -----------------------------------------------------
def score(seq):
    """Counts of one sequence: the CLEAR, Identity and HOTA sums."""
    return {"clear": clear(seq), "identity": identity(seq), "hota": hota(seq)}


def combine(counts):
    """Counts of several sequences summed as the benchmark does: detection
    counts added, association and localisation averaged over the TPs."""
    clear_keys = counts[0]["clear"].keys()
    total = {"clear": {k: sum(c["clear"][k] for c in counts) for k in clear_keys},
             "identity": {k: sum(c["identity"][k] for c in counts)
                          for k in counts[0]["identity"]}}
    tp = sum(c["hota"]["HOTA_TP"] for c in counts)
    h = {k: sum(c["hota"][k] for c in counts) for k in ("HOTA_TP", "HOTA_FN", "HOTA_FP")}
    for k in ("AssA", "AssRe", "AssPr", "LocA"):
        h[k] = sum(c["hota"][k] * c["hota"]["HOTA_TP"] for c in counts) / np.maximum(1e-10, tp)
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

