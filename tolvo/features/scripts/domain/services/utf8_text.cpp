/*
 * Decodes UTF-8 strictly, one sequence at a time, validates whole strings by stepping through them
 * with that decoder, and trims ASCII white space.
 */
#include "features/scripts/domain/services/utf8_text.h"

namespace tolvo {

std::pair<char32_t, std::size_t> decodeUtf8Char(std::string_view s, std::size_t at) {
    // `at` must be inside the text; only the bytes after the first are checked against its end.
    const auto b = static_cast<unsigned char>(s[at]);
    const std::size_t width = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (width == 0 || at + width > s.size()) return {0, 0};
    if (width == 1) return {b, 1};
    // Keeps the lead byte's payload bits: E2 82 AC has width 3, so the mask is 0x0F and cp goes
    // 0x2, 0x82, 0x20AC.
    char32_t cp = b & (0xFF >> (width + 1));
    for (std::size_t i = 1; i < width; ++i) {
        const auto c = static_cast<unsigned char>(s[at + i]);
        if ((c >> 6) != 0x2) return {0, 0};
        cp = (cp << 6) | (c & 0x3F);
    }
    // Smallest code point for each width; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[width] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, width};
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto [cp, width] = decodeUtf8Char(s, i);
        if (width == 0) return false;
        i += width;
    }
    return true;
}

std::string trimWhitespace(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string_view::npos) return "";
    const auto last = s.find_last_not_of(" \t\n\v\f\r");
    return std::string(s.substr(first, last - first + 1));
}

}  // namespace tolvo
