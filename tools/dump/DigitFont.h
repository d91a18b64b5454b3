// A tiny bitmap font for track ids: the digits and the minus sign, 3 x 5
// pixels each, drawn scaled.
#pragma once

#include <cstdint>
#include <string>

#include "RgbCanvas.h"

namespace zwtools {

constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;
constexpr int kGlyphGap = 1;  // between glyphs, in font pixels

// Size in canvas pixels of text drawn at scale.
int TextWidth(const std::string& text, int scale);
int TextHeight(int scale);

// Draws text with its top-left corner at x, y; characters other than digits
// and '-' are left blank.
void DrawText(RgbCanvas& canvas, int64_t x, int64_t y, const std::string& text, int scale, Rgb colour);

}  // namespace zwtools
