"""zwmot.draw: tracked objects drawn on numpy images, for notebooks.

Needs numpy only. Images are (height, width, 3) uint8 arrays, RGB unless
bgr=True (OpenCV's order); drawing is clipped to the image and never reaches
outside it. The class colours are those of zwmot-video.

    trails = zwmot.draw.Trails()
    for frame in frames:
        tracked = tracker.update(boxes, scores, labels)
        trails.update(tracked)
        zwmot.draw.draw_tracks(frame, tracked, trails)
"""
import numpy as np

# RGB per class (MotClass): human, cat, dog, cat face, dog face, moving.
CLASS_COLOURS = {
    1: (255, 215, 0),
    2: (255, 0, 255),
    3: (0, 191, 255),
    4: (255, 0, 0),
    5: (0, 255, 0),
    6: (0, 255, 255),
}
OTHER_COLOUR = (160, 160, 160)
BOX_WIDTH = 2  # pixels, inwards from the box's edges

# 3 x 5 digits, one string of 15 cells per digit, row by row.
_DIGITS = ["111101101101111", "010110010010111", "111001111100111", "111001111001111",
           "101101111001001", "111100111001111", "111100111101111", "111001001001001",
           "111101111101111", "111101111001111"]
_GLYPHS = [np.array([c == "1" for c in d], dtype=bool).reshape(5, 3) for d in _DIGITS]


def class_colour(label, bgr=False):
    """The colour of a class as a tuple, RGB (or BGR)."""
    colour = CLASS_COLOURS.get(int(label), OTHER_COLOUR)
    return tuple(reversed(colour)) if bgr else colour


def _check_image(image):
    if not isinstance(image, np.ndarray) or image.dtype != np.uint8 or image.ndim != 3 \
            or image.shape[2] != 3:
        raise ValueError("image must be a (height, width, 3) uint8 numpy array")


def _fill(image, x0, y0, x1, y1, colour):
    """Inclusive rectangle, clipped."""
    h, w = image.shape[:2]
    x0, x1 = sorted((int(x0), int(x1)))
    y0, y1 = sorted((int(y0), int(y1)))
    x0, y0 = max(x0, 0), max(y0, 0)
    x1, y1 = min(x1, w - 1), min(y1, h - 1)
    if x0 <= x1 and y0 <= y1:
        image[y0:y1 + 1, x0:x1 + 1] = colour


def draw_box(image, box, colour, width=BOX_WIDTH):
    """Outlines box (xmin, ymin, xmax, ymax, inclusive) width pixels inwards."""
    _check_image(image)
    xmin, ymin, xmax, ymax = (int(v) for v in box)
    xmin, xmax = sorted((xmin, xmax))
    ymin, ymax = sorted((ymin, ymax))
    t = width - 1
    _fill(image, xmin, ymin, xmax, min(ymin + t, ymax), colour)
    _fill(image, xmin, max(ymax - t, ymin), xmax, ymax, colour)
    _fill(image, xmin, ymin, min(xmin + t, xmax), ymax, colour)
    _fill(image, max(xmax - t, xmin), ymin, xmax, ymax, colour)


def draw_number(image, x, y, number, colour, scale=2, background=(0, 0, 0)):
    """A non-negative integer in a small digit font, top-left at (x, y), on
    a background box; clipped."""
    _check_image(image)
    text = str(int(number))
    if not text.isdigit():
        raise ValueError(f"draw_number draws non-negative integers, not {number}")
    width = len(text) * 4 * scale + scale
    _fill(image, x - 1, y - 1, x + width, y + 5 * scale + scale, background)
    for k, ch in enumerate(text):
        glyph = _GLYPHS[ord(ch) - ord("0")]
        gx = x + scale + k * 4 * scale
        for row, col in zip(*np.nonzero(glyph)):
            px, py = gx + col * scale, y + scale // 2 + row * scale
            _fill(image, px, py, px + scale - 1, py + scale - 1, colour)


def draw_polyline(image, points, colour, width=2):
    """Straight segments through points [(x, y), ...], clipped."""
    _check_image(image)
    h, w = image.shape[:2]
    pts = np.asarray(points, dtype=np.float64).reshape(-1, 2)
    r = width // 2
    for (x0, y0), (x1, y1) in zip(pts[:-1], pts[1:]):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        xs = np.rint(np.linspace(x0, x1, steps)).astype(np.int64)
        ys = np.rint(np.linspace(y0, y1, steps)).astype(np.int64)
        for dx in range(-r, width - r):
            for dy in range(-r, width - r):
                px, py = xs + dx, ys + dy
                keep = (px >= 0) & (px < w) & (py >= 0) & (py < h)
                image[py[keep], px[keep]] = colour


class Trails:
    """Where each track's box bottom centre was in the last `length` frames
    it was seen; a track gone that long drops out."""

    def __init__(self, length=20):
        if length < 1:
            raise ValueError("length must be at least 1")
        self.length = int(length)
        self._frame = 0
        self._points = {}   # (label, id) -> list of (x, y)
        self._last = {}     # (label, id) -> frame last seen

    def update(self, tracked):
        """Records one frame's TrackedObjects (call every frame)."""
        self._frame += 1
        for box, label, tid in zip(np.asarray(tracked.boxes), np.asarray(tracked.labels),
                                   np.asarray(tracked.ids)):
            key = (int(label), int(tid))
            points = self._points.setdefault(key, [])
            points.append(((int(box[0]) + int(box[2])) // 2, int(box[3])))
            del points[:-self.length]
            self._last[key] = self._frame
        for key in [k for k, last in self._last.items() if self._frame - last >= self.length]:
            del self._points[key], self._last[key]

    def items(self):
        """((label, id), [(x, y), ...]) for every trail, oldest point first."""
        return list(self._points.items())


def draw_tracks(image, tracked, trails=None, bgr=False, ids=True):
    """Draws TrackedObjects (zwmot.Tracker.update's result) on image in place:
    each box in its class colour with its id above it, and the trails when
    given. Returns image."""
    _check_image(image)
    if trails is not None:
        for (label, _), points in trails.items():
            if len(points) >= 2:
                draw_polyline(image, points, class_colour(label, bgr))
    boxes = np.asarray(tracked.boxes).reshape(-1, 4)
    labels = np.asarray(tracked.labels).reshape(-1)
    for box, label in zip(boxes, labels):
        draw_box(image, box, class_colour(label, bgr))
    if ids:
        h, w = image.shape[:2]
        for box, label, tid in zip(boxes, labels, np.asarray(tracked.ids).reshape(-1)):
            xmin, ymin, xmax, ymax = (int(v) for v in box)
            if max(xmin, xmax) < 0 or min(xmin, xmax) >= w or max(ymin, ymax) < 0 \
                    or min(ymin, ymax) >= h:
                continue
            draw_number(image, min(max(xmin, 0), w - 1), max(ymin - 14, 0), max(int(tid), 0),
                        class_colour(label, bgr))
    return image
