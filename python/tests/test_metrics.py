"""zwmot.metrics against figures worked out by hand on small fixtures.

Boxes are 10 x 10 unless a case says otherwise and far apart, so every IoU
is 1 or 0 unless a case places a box to get another value.
"""
import math

import numpy as np
import pytest

from zwmot import metrics, mot

A, B, C = (0, 0, 10, 10), (100, 0, 10, 10), (200, 0, 10, 10)


def gt_rows(rows):
    """rows: (frame, id, box[, considered, class])"""
    out = []
    for i, r in enumerate(rows):
        frame, ident, box = r[:3]
        considered, cls = (r[3], r[4]) if len(r) > 3 else (1, 1)
        out.append((frame, ident, *box, considered, cls, 1.0, i + 1))
    return np.array(out, dtype=mot.GT_DTYPE)


def result_rows(rows):
    return np.array([(f, i, *box, 1.0, -1, -1, -1, n + 1) for n, (f, i, box) in enumerate(rows)],
                    dtype=mot.RESULT_DTYPE)


def evaluate(gt, results, name="FIXTURE-01", length=None):
    seq = metrics.prepare_sequence(name, gt_rows(gt), result_rows(results), length)
    return metrics.summary(metrics.score(seq))


def test_perfect_tracker_scores_one_everywhere():
    gt = [(f, i, box) for f in (1, 2, 3) for i, box in ((1, A), (2, B))]
    s = evaluate(gt, gt)
    for name in ("HOTA", "DetA", "AssA", "LocA", "MOTA", "MOTP", "IDF1", "IDP", "IDR"):
        assert s[name] == pytest.approx(1.0, abs=1e-12), name
    assert (s["CLR_FP"], s["CLR_FN"], s["IDSW"], s["Frag"]) == (0, 0, 0, 0)
    assert (s["MT"], s["PT"], s["ML"], s["GT_IDs"], s["GT_Dets"]) == (2, 0, 0, 2, 6)


# Each case: ground truth, results, and the figures computed by hand.
CASES = {
    # One object over 4 frames, result id 1 then id 2: CLEAR counts one
    # switch (MOTA 3/4); identity pairs the object with one of the ids for
    # 2 of 4 frames (IDF1 1/2); each TP's pair agrees on 2 of 4 frames of the
    # object: A = 2 / (4 + 2 - 2) = 1/2, HOTA = sqrt(1 * 1/2).
    "one switch": (
        [(f, 1, A) for f in (1, 2, 3, 4)],
        [(1, 1, A), (2, 1, A), (3, 2, A), (4, 2, A)],
        dict(MOTA=0.75, IDSW=1, Frag=0, CLR_FP=0, CLR_FN=0, MT=1, IDF1=0.5, IDP=0.5, IDR=0.5,
             DetA=1.0, AssA=0.5, HOTA=math.sqrt(0.5), LocA=1.0)),
    # One object over 5 frames, missed in frame 3, same id around the gap:
    # one fragmentation, no switch; 4/5 matched is not more than 80%, so
    # partially tracked. Frame 3 has a result elsewhere (a frame without any
    # result decides nothing, see test_scoring_conventions): one FP.
    # IDF1 = 4 / (4 + 1/2 + 1/2); DetA = 4/6; A = 4 / (5 + 4 - 4).
    "one fragmentation": (
        [(f, 1, A) for f in (1, 2, 3, 4, 5)],
        [(f, 1, A) for f in (1, 2, 4, 5)] + [(3, 9, C)],
        dict(MOTA=0.6, IDSW=0, Frag=1, CLR_FN=1, CLR_FP=1, MT=0, PT=1, ML=0, IDF1=0.8,
             IDP=0.8, IDR=0.8, DetA=4 / 6, AssA=0.8, HOTA=math.sqrt(4 / 6 * 0.8))),
    # A new id after the gap: the switch is counted against the last known
    # id, across the frame in which the object was missed.
    "switch across a gap": (
        [(f, 1, A) for f in (1, 2, 3)],
        [(1, 1, A), (2, 9, C), (3, 2, A)],
        dict(IDSW=1, Frag=1, CLR_FN=1, CLR_FP=1, MOTA=0.0, IDF1=1 / 3)),
    # One result id follows object 1 (frames 1-2), then object 2 (frames
    # 3-4). Each object always has the same id, so CLEAR sees nothing wrong;
    # identity can give the id to one object only: IDTP 2 of 4; each pair
    # agrees on 2 frames of 2 + 4: A = 2 / (2 + 4 - 2) = 1/2.
    "a track shared by two objects": (
        [(1, 1, A), (2, 1, A), (3, 2, B), (4, 2, B)],
        [(1, 7, A), (2, 7, A), (3, 7, B), (4, 7, B)],
        dict(MOTA=1.0, IDSW=0, Frag=0, MT=2, IDF1=0.5, IDP=0.5, IDR=0.5, DetA=1.0,
             AssA=0.5, HOTA=math.sqrt(0.5))),
    # Frame 2: id 1 still overlaps its object (IoU 0.6) while id 2 covers it
    # exactly; the object keeps id 1 (no switch, id 2 a false positive),
    # MOTP = (1 + 0.6) / 2.
    "the previous match is kept while it overlaps enough": (
        [(1, 1, A), (2, 1, A)],
        [(1, 1, A), (2, 1, (0, 0, 10, 6)), (2, 2, A)],
        dict(IDSW=0, CLR_FP=1, CLR_TP=2, MOTP=0.8, MOTA=0.5)),
    # ... but not once it falls below 0.5: IoU 0.4, so id 2 takes over.
    "the previous match is dropped below IoU 0.5": (
        [(1, 1, A), (2, 1, A)],
        [(1, 1, A), (2, 1, (0, 0, 10, 4)), (2, 2, A)],
        dict(IDSW=1, CLR_FP=1, CLR_TP=2, MOTP=1.0, MOTA=0.0)),
    # IoU exactly 0.5 is a match; HOTA counts it for the 10 thresholds up to
    # 0.5: DetA = AssA = HOTA = 10/19; LocA is 0.5 where there are TPs and,
    # by convention, 1 where there are none: (10 * 0.5 + 9) / 19.
    "IoU of exactly one half": (
        [(1, 1, A)],
        [(1, 1, (0, 0, 10, 5))],
        dict(CLR_TP=1, MOTP=0.5, MOTA=1.0, IDF1=1.0, DetA=10 / 19, AssA=10 / 19,
             HOTA=10 / 19, LocA=14 / 19)),
    # Only the frames in which an object is present count for MT/PT/ML:
    # 1 of 5 frames is partly tracked (>= 20%), 0 of 3 mostly lost.
    "mostly tracked, partly tracked, mostly lost": (
        [(f, 1, A) for f in range(1, 6)] + [(f, 2, B) for f in range(1, 4)]
        + [(f, 3, C) for f in range(1, 5)],
        [(1, 1, A), (1, 3, C), (2, 3, C), (3, 3, C), (4, 3, C)],
        dict(MT=1, PT=1, ML=1, CLR_TP=5, CLR_FN=7)),
}


@pytest.mark.parametrize("case", list(CASES))
def test_hand_computed_figures(case):
    gt, results, expected = CASES[case]
    s = evaluate(gt, results, length=max(f for f, *_ in gt))
    for name, value in expected.items():
        assert s[name] == pytest.approx(value, abs=1e-12), name


def test_distractor_hits_are_removed_in_mot17_only():
    # Pedestrian 1 (considered), a static person (class 7) and a car
    # (class 3, not a distractor), both with considered 0; one result on each.
    gt = [(f, i, box, cons, cls) for f in (1, 2)
          for i, box, cons, cls in ((1, A, 1, 1), (2, B, 0, 7), (3, C, 0, 3))]
    results = [(f, i, box) for f in (1, 2) for i, box in ((1, A), (2, B), (3, C))]
    s = evaluate(gt, results, name="MOT17-99-FIXTURE")
    # The result on the static person is gone; the one on the car is a false
    # positive in both frames: MOTA 1 - 2/2, IDF1 2*2 / (2*2 + 2), DetA 2/4.
    assert (s["Dets"], s["CLR_TP"], s["CLR_FP"], s["GT_Dets"]) == (4, 2, 2, 2)
    assert s["MOTA"] == pytest.approx(0.0)
    assert s["IDF1"] == pytest.approx(2 / 3)
    assert s["DetA"] == pytest.approx(0.5)
    assert s["HOTA"] == pytest.approx(math.sqrt(0.5))
    # MOT15 has no classes: the rows with considered 0 are simply not ground
    # truth and both other results are false positives.
    s15 = evaluate(gt, results, name="TUD-Fixture")
    assert (s15["Dets"], s15["CLR_FP"], s15["GT_Dets"]) == (6, 4, 2)
    # MOT20 also treats class 6 as a distractor.
    gt20 = [(1, 1, A, 1, 1), (1, 2, B, 0, 6)]
    s17 = evaluate(gt20, [(1, 1, A), (1, 2, B)], name="MOT17-99-FIXTURE")
    s20 = evaluate(gt20, [(1, 1, A), (1, 2, B)], name="MOT20-99-FIXTURE")
    assert (s17["CLR_FP"], s20["CLR_FP"]) == (1, 0)


def test_distractor_matching_maximises_total_iou():
    # Pedestrian at x 0..10, distractor (class 8) at x 4..14. A result at
    # x 3..13 overlaps the pedestrian by 70/130 and the distractor by 90/110:
    # alone, it goes to the distractor, is removed, and the pedestrian is missed.
    gt = [(1, 1, (0, 0, 10, 10), 1, 1), (1, 2, (4, 0, 10, 10), 0, 8)]
    s = evaluate(gt, [(1, 1, (3, 0, 10, 10))], name="MOT17-99-FIXTURE")
    assert (s["Dets"], s["CLR_FN"], s["CLR_FP"]) == (0, 1, 0)
    # A second result exactly on the distractor (and at 60/140 < 0.5 from the
    # pedestrian): the best total, 70/130 + 1, gives the first result to the
    # pedestrian; only the second is removed.
    s = evaluate(gt, [(1, 1, (3, 0, 10, 10)), (1, 2, (4, 0, 10, 10))],
                 name="MOT17-99-FIXTURE")
    assert (s["Dets"], s["CLR_TP"], s["CLR_FP"]) == (1, 1, 0)
    assert s["MOTP"] == pytest.approx(70 / 130)


def test_combined_scores_sum_the_counts():
    one = CASES["one switch"]
    two = CASES["one fragmentation"]
    counts = [metrics.score(metrics.prepare_sequence(n, gt_rows(g), result_rows(r)))
              for n, (g, r, _) in (("S1", one), ("S2", two))]
    s = metrics.summary(metrics.combine(counts))
    # 9 ground-truth rows, 1 miss, 1 false positive, 1 switch; HOTA: TP 8,
    # AssA the TP-weighted mean (4 * 0.5 + 4 * 0.8) / 8.
    assert s["MOTA"] == pytest.approx(1 - 3 / 9)
    assert s["IDF1"] == pytest.approx(6 / (6 + 1.5 + 1.5))
    assert s["DetA"] == pytest.approx(8 / 10)
    assert s["AssA"] == pytest.approx(0.65)
    assert s["HOTA"] == pytest.approx(math.sqrt(8 / 10 * 0.65))


def test_hota_matching_prefers_the_consistent_pair():
    # Frames 1-9: result 1 exactly on the object, result 2 at IoU 0.6 on it.
    # Frame 10 swaps them. Per frame the overlaps are shared out as 1/1.6 and
    # 0.6/1.6, so over the sequence result 1 aligns with the object by
    # 6 / (20 - 6) and result 2 by 4 / (20 - 4); in frame 10 result 1 scores
    # 0.6 * 3/7 > 1 * 1/4 and keeps the object, although result 2 overlaps it more.
    results = [(f, 1, A) for f in range(1, 10)] + [(f, 2, (0, 0, 10, 6)) for f in range(1, 10)]
    results += [(10, 1, (0, 0, 10, 6)), (10, 2, A)]
    s = evaluate([(f, 1, A) for f in range(1, 11)], results)
    # Thresholds up to 0.6 (12 of 19): 10 TPs of one pair, A = 1, 10 FPs.
    # Above 0.6: frame 10's pair fails: 9 TPs, A = 9 / (10 + 10 - 9), 11 FPs.
    assert s["HOTA_TP"] == [10] * 12 + [9] * 7
    assert s["AssA"] == pytest.approx((12 + 7 * 9 / 11) / 19)
    assert s["DetA"] == pytest.approx((12 * 10 / 20 + 7 * 9 / 21) / 19)
    assert s["HOTA"] == pytest.approx((12 * math.sqrt(0.5) + 7 * math.sqrt(9 / 21 * 9 / 11)) / 19)
    assert s["LocA"] == pytest.approx((12 * (9 + 0.6) / 10 + 7 * 1.0) / 19)
    assert s["IDSW"] == 0  # CLEAR keeps id 1 as well (IoU 0.6 >= 0.5)


def test_empty_results_and_ground_truth_without_considered_rows():
    s = evaluate([(1, 1, A), (2, 1, A)], [])
    assert (s["CLR_FN"], s["MOTA"], s["IDF1"], s["HOTA"], s["ML"]) == (2, 0.0, 0.0, 0.0, 1)
    # No considered ground truth: MOTA = (TP - FP - IDSW) / max(1, TP + FN),
    # minus the number of false positives, not one minus it.
    s = evaluate([(1, 1, A, 0, 1), (2, 1, A, 0, 1)], [(1, 1, A), (2, 1, A)], length=2)
    assert (s["CLR_FP"], s["MOTA"], s["HOTA"], s["GT_IDs"], s["LocA"]) == (2, -2.0, 0.0, 0, 1.0)


def test_duplicate_ids_in_a_frame_are_rejected():
    with pytest.raises(mot.MotFileError, match=r"res.txt:2: result id 4 appears twice in frame 1"):
        metrics.prepare_sequence("S", gt_rows([(1, 1, A)]),
                                 result_rows([(1, 4, A), (1, 4, B)]), results_path="res.txt")


def test_iou_uses_continuous_coordinates():
    iou = metrics.box_iou([[0, 0, 10, 10]], [[5, 0, 10, 10], [10, 0, 5, 5], [0, 0, 0, 0]])
    assert iou.tolist() == [[50 / 150, 0.0, 0.0]]
