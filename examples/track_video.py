#!/usr/bin/env python3
"""Tracks the people of a video from Python: OpenCV's HOG people detector,
zwmot.Tracker on every frame with the frame's NV21 picture, zwmot.draw for
the boxes, ids and trails, an annotated Motion JPEG video out.

    PYTHONPATH=python ZWMOT_LIBRARY=build/libZwMotV2.so \\
        python3 examples/track_video.py /usr/share/doc/opencv-doc/examples/data/vtest.avi \\
        --output tracked.avi --results human.txt

Needs python3-opencv (cv2) and numpy. zwmot-video does the same in C++.
"""
import argparse
import math
import sys

import cv2
import numpy as np

import zwmot
import zwmot.draw

DUMP_PIXEL_BYTES = 921600  # what the library's frame dump holds


def people_confidence(margin):
    """The HOG score as a tracker confidence: the logistic curve zwmot-video
    uses, fitted on vtest.avi (docs/video.md)."""
    return 1.0 / (1.0 + math.exp(-(1.6635 * margin - 0.9900)))


def nv21_from_bgr(frame):
    """Full-range BT.601 NV21 bytes of an even-sized BGR frame."""
    f = frame.astype(np.int32)
    b, g, r = f[..., 0], f[..., 1], f[..., 2]
    y = (19595 * r + 38470 * g + 7471 * b + 32768) >> 16
    # Chroma from the sum of each 2 x 2 block.
    def block(c):
        return c[0::2, 0::2] + c[0::2, 1::2] + c[1::2, 0::2] + c[1::2, 1::2]
    sb, sg, sr = block(b), block(g), block(r)
    offset = (128 << 18) + (1 << 17)
    v = (32768 * sr - 27439 * sg - 5329 * sb + offset) >> 18
    u = (-11059 * sr - 21709 * sg + 32768 * sb + offset) >> 18
    vu = np.stack([v, u], axis=-1).reshape(v.shape[0], -1)
    return np.concatenate([np.clip(y, 0, 255).ravel(), np.clip(vu, 0, 255).ravel()]).astype(np.uint8)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("video")
    parser.add_argument("--output", required=True, help="annotated video (.avi)")
    parser.add_argument("--results", help="MOT Challenge result rows of the people")
    parser.add_argument("--frames", type=int, default=0, help="stop after this many frames")
    args = parser.parse_args(argv)

    capture = cv2.VideoCapture(args.video)
    if not capture.isOpened():
        sys.exit(f"track_video.py: cannot read the video {args.video}")
    ok, frame = capture.read()
    if not ok:
        sys.exit(f"track_video.py: {args.video} holds no frame")
    height, width = frame.shape[:2]
    even = (width & ~1, height & ~1)
    # A frame too large for the frame dump is passed without its picture
    # (zwmot-video downsizes it instead, boxes and all).
    with_picture = even[0] * even[1] * 3 // 2 <= DUMP_PIXEL_BYTES
    fps = capture.get(cv2.CAP_PROP_FPS) or 10.0
    writer = cv2.VideoWriter(args.output, cv2.CAP_OPENCV_MJPEG, cv2.VideoWriter_fourcc(*"MJPG"),
                             fps, (width, height))
    if not writer.isOpened():
        sys.exit(f"track_video.py: cannot write {args.output}")
    hog = cv2.HOGDescriptor()
    hog.setSVMDetector(cv2.HOGDescriptor_getDefaultPeopleDetector())
    trails = zwmot.draw.Trails()
    rows = []
    number = 0
    with zwmot.Tracker(image_size=even) as tracker:
        while ok and (args.frames <= 0 or number < args.frames):
            number += 1
            rects, weights = hog.detectMultiScale(frame)
            boxes = np.array([[max(x, 0), max(y, 0), min(x + w, width - 1), min(y + h, height - 1)]
                              for x, y, w, h in np.reshape(rects, (-1, 4))], dtype=np.int32).reshape(-1, 4)
            scores = [people_confidence(float(m)) for m in np.ravel(weights)]
            picture = nv21_from_bgr(frame[:even[1], :even[0]]) if with_picture else None
            tracked = tracker.update(boxes, scores, np.ones(len(boxes), dtype=np.int32),
                                     frame=number, image=picture)
            trails.update(tracked)
            zwmot.draw.draw_tracks(frame, tracked, trails, bgr=True)
            writer.write(frame)
            for (xmin, ymin, xmax, ymax), tid, score in zip(tracked.boxes, tracked.ids, tracked.scores):
                rows.append(f"{number},{tid},{xmin},{ymin},{xmax - xmin},{ymax - ymin},{score:.6f},-1,-1,-1\n")
            ok, frame = capture.read()
    writer.release()
    if args.results:
        with open(args.results, "w") as out:
            out.writelines(rows)
    print(f"track_video.py: {number} frames, {len(rows)} tracked boxes, "
          f"{len({r.split(',')[1] for r in rows})} tracks", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
