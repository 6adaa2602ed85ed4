#include "common/text/visible.h"

#include <cstdio>

#include "common/text/utf8.h"

namespace tolvo::common {

bool isHiddenOrDirectional(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string withControlsShown(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto r = decodeUtf8(text, i);
        if (isHiddenOrDirectional(r.rune) && !(keepLineBreaks && (r.rune == '\n' || r.rune == '\t'))) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(r.rune));
            out += escape;
        } else if (r.valid) {
            out.append(text.substr(i, r.width));
        } else {
            appendUtf8(out, kReplacementRune);
        }
        i += r.width;
    }
    return out;
}

}  // namespace tolvo::common
