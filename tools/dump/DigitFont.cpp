/*
 * Draws text as filled blocks: a character selects a five-row bit pattern, and each set bit
 * becomes a block of scale by scale canvas pixels. Measuring and drawing share the same step of
 * glyph width plus gap, so a caller can place a background from the measured size before the text
 * goes on top.
 */
#include "DigitFont.h"

namespace zwtools {

namespace {

// One byte per row, top first; bit 2 is the left column.
constexpr uint8_t kDigits[10][kGlyphHeight] = {
    {7, 5, 5, 5, 7},  // 0
    {2, 6, 2, 2, 7},  // 1
    {7, 1, 7, 4, 7},  // 2
    {7, 1, 7, 1, 7},  // 3
    {5, 5, 7, 1, 1},  // 4
    {7, 4, 7, 1, 7},  // 5
    {7, 4, 7, 5, 7},  // 6
    {7, 1, 2, 2, 2},  // 7
    {7, 5, 7, 5, 7},  // 8
    {7, 5, 7, 1, 7},  // 9
};
constexpr uint8_t kMinus[kGlyphHeight] = {0, 0, 7, 0, 0};

const uint8_t* GlyphOf(char c) {
    if (c >= '0' && c <= '9') return kDigits[c - '0'];
    if (c == '-') return kMinus;
    return nullptr;
}

}  // namespace

int TextWidth(const std::string& text, int scale) {
    // Without this the formula would give -1 font pixel, a gap without glyphs.
    if (text.empty()) return 0;
    const int n = static_cast<int>(text.size());
    // No gap follows the last glyph: "12" at scale 2 is (2 * 3 + 1) * 2 = 14 pixels wide.
    return (n * kGlyphWidth + (n - 1) * kGlyphGap) * scale;
}

int TextHeight(int scale) {
    return kGlyphHeight * scale;
}

void DrawText(RgbCanvas& canvas, int64_t x, int64_t y, const std::string& text, int scale, Rgb colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = GlyphOf(text[i]);
        // The position comes from the index, so an undrawable character still takes up its cell.
        const int64_t left = x + static_cast<int64_t>(i) * (kGlyphWidth + kGlyphGap) * scale;
        if (glyph == nullptr) continue;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int col = 0; col < kGlyphWidth; ++col) {
                // Columns 0, 1, 2 test bits 2, 1, 0: a row of 6 fills the left and middle columns.
                if ((glyph[row] >> (kGlyphWidth - 1 - col) & 1) == 0) continue;
                const int64_t px = left + col * scale;
                const int64_t py = y + row * scale;
                canvas.FillRect(px, py, px + scale - 1, py + scale - 1, colour);
            }
        }
    }
}

}  // namespace zwtools
