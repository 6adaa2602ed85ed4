#pragma once

#include <string>
#include <string_view>

namespace tolvo::common {

// Text as a user must see it to judge it: each character that is invisible on screen or turns
// the direction of what follows (C0 and C1 controls, DEL, the bidirectional marks, embeddings,
// overrides and isolates, the line and paragraph separators, zero-width spaces and joiners, the
// word joiner and invisible operators, the byte order mark, soft hyphens, fillers, variation
// selectors and tag characters) reads as a "\uXXXX" escape ("\u{E0041}" beyond U+FFFF), so that
// "Invoices \u202Etxt.exe" cannot show as "Invoices exe.txt" and no text hides between two
// letters. An emoji keeps its one variation selector and the joiners between its pictographs.
// Line breaks and tabs stay as they are when `keepLineBreaks`; a byte that is not UTF-8 becomes
// U+FFFD.
std::string withControlsShown(std::string_view text, bool keepLineBreaks = false);

// Whether withControlsShown escapes the character (a variation selector and a joiner inside an
// emoji excepted).
bool isHiddenOrDirectional(char32_t rune);

}  // namespace tolvo::common
