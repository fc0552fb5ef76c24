// A small bitmap font for labels drawn into pictures: the printable ASCII
// characters 0x20..0x7E as 5x7 glyphs, advanced 6 pixels, drawn at any
// whole-number scale.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace yc {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;  // a column of space after each glyph

// Whether pixel (x, y) of the glyph of `c` is ink, 0 <= x < 5, 0 <= y < 7.
// Characters outside 0x20..0x7E are drawn as '?'.
bool GlyphInk(char c, int x, int y);

// The width of `text` drawn at `scale`: its last glyph ends the text, without
// the trailing space column.
int TextWidth(std::string_view text, int scale);

// `text` drawn at `scale`: TextWidth x (7 * scale) values, rows top to
// bottom, 1 for ink and 0 for background.
struct TextMask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> ink;
    bool at(int x, int y) const { return ink[static_cast<size_t>(y) * static_cast<size_t>(width) + x] != 0; }
};
TextMask RenderText(std::string_view text, int scale);

}  // namespace yc
