#pragma once

#include <string>
#include <string_view>

namespace tolvo::common {

// Text as a user must see it to judge it: each character that is invisible on screen or turns
// the direction of what follows (C0 and C1 controls, DEL, the bidirectional marks, embeddings,
// overrides and isolates, the line and paragraph separators) reads as a "\uXXXX" escape, so
// that "Invoices \u202Etxt.exe" cannot show as "Invoices exe.txt". Line breaks and tabs stay
// as they are when `keepLineBreaks`; a byte that is not UTF-8 becomes U+FFFD.
std::string withControlsShown(std::string_view text, bool keepLineBreaks = false);

// Whether withControlsShown would escape the character.
bool isHiddenOrDirectional(char32_t rune);

}  // namespace tolvo::common
