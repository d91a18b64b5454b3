// Colours of the rendered frame, shared with the tests that look at it.
#pragma once

#include "RgbCanvas.h"

namespace zwtools {

// Detections that went in: a one-pixel frame on the box's own edge pixels.
constexpr Rgb kInputColour{0, 255, 0};
// Tracks that came out: a two-pixel frame just outside the box (one and two
// pixels off its edge), so a track drawn over its own detection leaves the
// detection visible.
constexpr Rgb kOutputColour{255, 0, 255};
// Behind the id labels.
constexpr Rgb kLabelBackground{0, 0, 0};
// The canvas when the dump's image cannot be shown.
constexpr Rgb kNoImageGrey{128, 128, 128};

}  // namespace zwtools
