/*
 * Repairs JSON text in two passes: toValidUtf8 first replaces malformed bytes, then a scan over
 * the escapes replaces surrogate halves that have no partner. The scan does not check the JSON
 * itself and copies whatever it does not recognise.
 */
#include "common/text/json_repair.h"

#include <optional>

#include "common/text/hex.h"
#include "common/text/utf8.h"

namespace tolvo::common {
namespace {

// The "\uXXXX" escape at `at` (the backslash), or nothing.
std::optional<unsigned> escapeAt(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

bool isHighSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string repairedJsonText(std::string_view input) {
    const std::string text = toValidUtf8(input);
    std::string repaired;
    repaired.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            repaired += text[i++];
            continue;
        }
        const auto unit = escapeAt(text, i);
        if (!unit) {
            repaired.append(text, i, 2);  // any other escape, kept whole
            i += 2;
            continue;
        }
        // Position i + 6 may be the end of the text; escapeAt checks the length first.
        const auto next = isHighSurrogate(*unit) ? escapeAt(text, i + 6) : std::nullopt;
        if (next && isLowSurrogate(*next)) {
            repaired.append(text, i, 12);
            i += 12;
        } else if (isHighSurrogate(*unit) || isLowSurrogate(*unit)) {
            repaired += "\\uFFFD";
            i += 6;
        } else {
            repaired.append(text, i, 6);
            i += 6;
        }
    }
    return repaired;
}

}  // namespace tolvo::common
