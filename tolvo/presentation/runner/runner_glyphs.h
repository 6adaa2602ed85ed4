#pragma once

// Code points of the runner's glyphs in the Windows icon font, drawn from the kit's bundled
// images (see presentation/theme/glyph.h).
namespace tolvo::runner_glyph {
inline constexpr char32_t kPlay = 0xE768;
inline constexpr char32_t kRefresh = 0xE72C;
inline constexpr char32_t kPlaySolid = 0xF5B0;
}  // namespace tolvo::runner_glyph
