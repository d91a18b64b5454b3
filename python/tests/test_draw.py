"""zwmot.draw on pixels, and the video example end to end."""
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

import zwmot
import zwmot.draw as D

CHECKOUT = pathlib.Path(__file__).resolve().parents[2]
SAMPLE_VIDEO = os.environ.get("ZWMOT_SAMPLE_VIDEO",
                              "/usr/share/doc/opencv-doc/examples/data/vtest.avi")
BACKGROUND = (1, 2, 3)


def tracked(boxes, labels, ids):
    n = len(boxes)
    return zwmot.TrackedObjects(
        ids=np.asarray(ids, dtype=np.int32), boxes=np.asarray(boxes, dtype=np.int32).reshape(-1, 4),
        scores=np.ones(n, np.float32), labels=np.asarray(labels, dtype=np.int32),
        user_data=np.zeros(n, np.int32), mass=np.zeros((n, 2), np.int32),
        mass_conf=np.zeros(n, np.float32), headcenter=np.zeros((n, 2), np.int32),
        headcenter_conf=np.zeros(n, np.float32), keypoints=np.zeros((n, 168), np.uint8),
        velocity=np.zeros((n, 4), np.float32), user_flag=np.zeros(n, np.uint8))


def window():
    """A view into a larger image: drawing must leave the rest alone."""
    whole = np.empty((200, 300, 3), np.uint8)
    whole[:] = BACKGROUND
    return whole, whole[40:160, 50:250]


def outside_changed(whole):
    mask = np.ones(whole.shape[:2], bool)
    mask[40:160, 50:250] = False
    return int(np.any(whole[mask] != BACKGROUND, axis=-1).sum())


@pytest.mark.parametrize("label", range(1, 7))
def test_box_edges_carry_the_class_colour(label):
    _, view = window()
    D.draw_tracks(view, tracked([[20, 30, 80, 90]], [label], [5]), ids=False)
    colour = D.class_colour(label)
    for t in range(D.BOX_WIDTH):
        assert tuple(view[60, 20 + t]) == colour and tuple(view[60, 80 - t]) == colour
        assert tuple(view[30 + t, 50]) == colour and tuple(view[90 - t, 50]) == colour
    assert tuple(view[60, 19]) == BACKGROUND and tuple(view[60, 20 + D.BOX_WIDTH]) == BACKGROUND
    assert D.class_colour(label, bgr=True) == tuple(reversed(colour))


def test_nothing_is_drawn_outside_the_image():
    whole, view = window()
    boxes = [[-50, -50, 100, 100], [150, 80, 400, 300], [500, 500, 900, 900],
             [-2**31, -2**31, 2**31 - 1, 2**31 - 1], [120, 50, 10, 5]]
    trails = D.Trails(5)
    for _ in range(3):
        t = tracked(boxes, [1, 2, 3, 4, 5], [1, 22, 333, 4444, 5])
        trails.update(t)
        D.draw_tracks(view, t, trails)
        assert outside_changed(whole) == 0
    assert tuple(view[80, 170]) == D.class_colour(2)
    assert tuple(view[115, 199]) == BACKGROUND, "an edge beyond the image is cut off, not moved in"


def test_ids_are_drawn_above_their_box_in_its_colour():
    image = np.zeros((100, 100, 3), np.uint8)
    D.draw_tracks(image, tracked([[30, 40, 70, 90]], [4], [7]))
    above = image[26:40, 30:60]
    assert np.any(np.all(above == D.class_colour(4), axis=-1)), "digit pixels in the class colour"
    image2 = np.zeros((100, 100, 3), np.uint8)
    D.draw_tracks(image2, tracked([[30, 40, 70, 90]], [4], [1]))
    assert not np.array_equal(image[26:40, 30:60], image2[26:40, 30:60]), "7 and 1 look different"


def test_trail_runs_through_the_bottom_centres_and_fades():
    trails = D.Trails(4)
    for f in range(1, 4):
        trails.update(tracked([[10 + 20 * f, 40, 30 + 20 * f, 80]], [1], [9]))
    image = np.zeros((120, 160, 3), np.uint8)
    D.draw_tracks(image, tracked([], [], []), trails)
    assert tuple(image[80, 50]) == D.class_colour(1) and tuple(image[80, 70]) == D.class_colour(1)
    assert tuple(image[80, 100]) != D.class_colour(1)
    for _ in range(4):
        trails.update(tracked([], [], []))
    assert trails.items() == []


def test_bad_images_are_refused():
    for bad in (np.zeros((10, 10), np.uint8), np.zeros((10, 10, 3), np.float32), [[1, 2, 3]]):
        with pytest.raises(ValueError):
            D.draw_tracks(bad, tracked([], [], []))
    with pytest.raises(ValueError):
        D.Trails(0)


def test_video_example_tracks_the_sample(tmp_path):
    cv2 = pytest.importorskip("cv2", reason="python3-opencv is not installed")
    if not os.path.isfile(SAMPLE_VIDEO):
        pytest.skip(f"no sample video at {SAMPLE_VIDEO} (opencv-doc)")
    out, results = tmp_path / "tracked.avi", tmp_path / "human.txt"
    env = dict(os.environ, PYTHONPATH=str(CHECKOUT / "python"), PYTHONDONTWRITEBYTECODE="1")
    run = subprocess.run([sys.executable, str(CHECKOUT / "examples/track_video.py"), SAMPLE_VIDEO,
                          "--frames", "40", "--output", str(out), "--results", str(results)],
                         env=env, capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    capture = cv2.VideoCapture(str(out))
    frames = 0
    while True:
        ok, frame = capture.read()
        if not ok:
            break
        assert frame.shape == (576, 768, 3)
        frames += 1
    assert frames == 40
    rows = [line.split(",") for line in results.read_text().splitlines()]
    assert rows and all(len(r) == 10 for r in rows)
    ids = [int(r[1]) for r in rows]
    assert max(ids.count(i) for i in set(ids)) >= 20, "a track keeps its id for 20 of the 40 frames"
