"""CLEAR MOT and Identity on real sequences, against second formulations of
the same definitions: the frame-by-frame procedure with the previous
frame's pairs fixed first (a frame without ground truth or results keeping
them), and identity matching as a square assignment
minimising IDFN + IDFP with a dummy partner for every id."""
import subprocess

import numpy as np
import pytest
from scipy.optimize import linear_sum_assignment

from zwmot import metrics, mot

T = metrics.MATCH_IOU - metrics.EPS


def clear_by_procedure(seq):
    previous, last = {}, {}
    tp = fp = fn = idsw = iou_sum = 0
    for g, r, sim in zip(seq.gt_ids, seq.tr_ids, seq.similarity):
        g, r = list(g), list(r)
        if not g or not r:  # decides nothing: the previous pairs stay
            fn += len(g)
            fp += len(r)
            continue
        pairs = []
        # 1. pairs of the previous frame that still overlap enough
        for i, gid in enumerate(g):
            if gid in previous and previous[gid] in r:
                j = r.index(previous[gid])
                if sim[i, j] >= T:
                    pairs.append((i, j))
        # 2. the rest: maximum total IoU among pairs with IoU >= 0.5
        free_g = [i for i in range(len(g)) if i not in {p[0] for p in pairs}]
        free_r = [j for j in range(len(r)) if j not in {p[1] for p in pairs}]
        if free_g and free_r:
            sub = sim[np.ix_(free_g, free_r)]
            sub = np.where(sub >= T, sub, 0.0)
            rows, cols = linear_sum_assignment(-sub)
            pairs += [(free_g[a], free_r[b]) for a, b in zip(rows, cols) if sub[a, b] > 0]
        previous = {}
        for i, j in pairs:
            if g[i] in last and last[g[i]] != r[j]:
                idsw += 1
            last[g[i]] = previous[g[i]] = r[j]
            iou_sum += sim[i, j]
        tp += len(pairs)
        fn += len(g) - len(pairs)
        fp += len(r) - len(pairs)
    return tp, fn, fp, idsw, iou_sum


def identity_by_square_assignment(seq):
    G, Tn = seq.num_gt_ids, seq.num_tr_ids
    gt_len, tr_len = np.zeros(G), np.zeros(Tn)
    both = np.zeros((G, Tn))
    for g, r, sim in zip(seq.gt_ids, seq.tr_ids, seq.similarity):
        gt_len[g] += 1
        tr_len[r] += 1
        for i, j in zip(*np.nonzero(sim >= metrics.MATCH_IOU)):  # exact, as Identity
            both[g[i], r[j]] += 1
    big = 1e10
    cost = np.full((G + Tn, Tn + G), big)
    cost[:G, :Tn] = gt_len[:, None] + tr_len[None, :] - 2 * both  # IDFN + IDFP of a pair
    cost[G:, Tn:] = 0
    cost[np.arange(G), Tn + np.arange(G)] = gt_len        # object left unpaired
    cost[G + np.arange(Tn), np.arange(Tn)] = tr_len       # id left unpaired
    rows, cols = linear_sum_assignment(cost)
    errors = cost[rows, cols].sum()
    idtp = (gt_len.sum() + tr_len.sum() - errors) / 2
    return int(round(idtp))


def shared_sequences(shared_mot, tool, tmp_path):
    out = []
    for gt_path in sorted(shared_mot.glob("*/gt.txt")):
        det = gt_path.parent / "det.txt"
        if not det.is_file():
            continue
        name = gt_path.parent.name
        res = tmp_path / f"{name}.txt"
        subprocess.run([tool("zwmot-track"), "--input", str(det), "--output", str(res)],
                       check=True, capture_output=True)
        info = gt_path.parent / "seqinfo.ini"
        length = mot.read_seqinfo(str(info))["seqLength"] if info.is_file() else None
        out.append(metrics.prepare_sequence(name, mot.read_ground_truth(str(gt_path)),
                                            mot.read_results(str(res)), length))
    if not out:
        pytest.skip("no shared sequence has both det.txt and gt.txt")
    return out


def test_clear_and_identity_agree_with_second_formulations(shared_mot, tool, tmp_path):
    for seq in shared_sequences(shared_mot, tool, tmp_path):
        c = metrics.clear(seq)
        tp, fn, fp, idsw, iou_sum = clear_by_procedure(seq)
        assert (c["CLR_TP"], c["CLR_FN"], c["CLR_FP"], c["IDSW"]) == (tp, fn, fp, idsw), seq.name
        assert c["MOTP_sum"] == pytest.approx(iou_sum, rel=1e-12)
        assert metrics.identity(seq)["IDTP"] == identity_by_square_assignment(seq), seq.name
