#include "common/text/visible.h"

#include <cstdio>

#include "common/text/utf8.h"

namespace tolvo::common {
namespace {

bool isVariationSelector(char32_t c) {
    return c == 0xFE0E || c == 0xFE0F;
}

// The characters an emoji sequence is made of: pictographs, and the skin-tone modifiers and
// regional letters that join them.
bool isPictographic(char32_t c) {
    return (c >= 0x2190 && c <= 0x21FF) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2460 && c <= 0x27BF) ||
           (c >= 0x2900 && c <= 0x297F) || (c >= 0x2B00 && c <= 0x2BFF) || c == 0x3030 || c == 0x303D || c == 0x3297 ||
           c == 0x3299 || (c >= 0x1F000 && c <= 0x1FAFF) || c == 0x00A9 || c == 0x00AE;
}

// Characters that draw nothing, or nothing a reader can tell apart from none.
bool isInvisible(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200D) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x206A && c <= 0x206F) || c == 0x2800 || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
           c == 0xFFA0 || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
           (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

void appendEscape(std::string& out, char32_t rune) {
    char escape[16];
    if (rune > 0xFFFF) {
        std::snprintf(escape, sizeof escape, "\\u{%X}", static_cast<unsigned>(rune));
    } else {
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(rune));
    }
    out += escape;
}

}  // namespace

bool isHiddenOrDirectional(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || isInvisible(c);
}

std::string withControlsShown(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    // An emoji keeps what draws it as one picture: one variation selector after the character it
    // selects, and a joiner between two pictographs ("family", "rainbow flag"). Anywhere else they
    // hide, and show as escapes like every other invisible character.
    char32_t previous = 0;  // the last character shown as itself; 0 after an escape
    bool inEmoji = false;   // `previous` is part of a pictograph's sequence
    for (std::size_t i = 0; i < text.size();) {
        const auto r = decodeUtf8(text, i);
        const auto next = i + r.width < text.size() ? decodeUtf8(text, i + r.width).rune : 0;
        bool shownAsItself = !isHiddenOrDirectional(r.rune) || (keepLineBreaks && (r.rune == '\n' || r.rune == '\t'));
        if (isVariationSelector(r.rune))
            shownAsItself = previous != 0 && !isVariationSelector(previous) && previous != 0x200D;
        if (r.rune == 0x200D) shownAsItself = inEmoji && isPictographic(next);
        if (!shownAsItself) {
            appendEscape(out, r.rune);
            previous = 0;
            inEmoji = false;
        } else {
            if (r.valid) {
                out.append(text.substr(i, r.width));
            } else {
                appendUtf8(out, kReplacementRune);
            }
            inEmoji = isPictographic(r.rune) || ((isVariationSelector(r.rune) || r.rune == 0x200D) && inEmoji);
            previous = r.rune;
        }
        i += r.width;
    }
    return out;
}

}  // namespace tolvo::common
