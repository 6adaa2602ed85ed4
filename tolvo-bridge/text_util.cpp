/*
 * Trims Unicode white space from both ends of UTF-8 text without copying it. trimSpace takes one
 * character at a time off the front, then off the back; the helpers find where that character's
 * bytes lie, decode them and look the code point up. Bytes that do not decode count as text and
 * stop the trimming.
 */
#include "text_util.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tolvo::bridge {
namespace {

bool isUnicodeSpace(char32_t c) {
    switch (c) {
        case U'\t':
        case U'\n':
        case U'\v':
        case U'\f':
        case U'\r':
        case U' ':
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// The code point encoded by exactly the bytes of `seq`, when they form one valid UTF-8 sequence.
std::optional<char32_t> decodeOne(std::string_view seq) {
    // seq must not be empty.
    const auto b0 = static_cast<uint8_t>(seq[0]);
    if (seq.size() == 1) return b0 < 0x80 ? std::optional<char32_t>(b0) : std::nullopt;
    // A continuation byte in first place gives 0, which no length matches, so it is refused below.
    const size_t expected = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (expected != seq.size()) return std::nullopt;
    // The shift leaves the lead byte's payload bits. For E3 80 80 the mask is 0x7F >> 3 = 0x0F,
    // which gives 3, and two steps of six bits make 0x3000.
    char32_t c = b0 & (0x7F >> expected);
    for (size_t i = 1; i < seq.size(); ++i) {
        const auto b = static_cast<uint8_t>(seq[i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    return c;
}

// Never 0, so a stray byte still counts as one.
size_t sequenceLength(uint8_t lead) {
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

bool startsWithSpace(std::string_view text, size_t& length) {
    // The minimum keeps a sequence cut off by the end of the text within bounds; decodeOne then
    // refuses it.
    length = std::min(sequenceLength(static_cast<uint8_t>(text[0])), text.size());
    const auto c = decodeOne(text.substr(0, length));
    return c && isUnicodeSpace(*c);
}

bool endsWithSpace(std::string_view text, size_t& length) {
    // Steps back over continuation bytes to the lead byte, at most four bytes in all. For "a" and
    // U+3000 it stops at length 3.
    for (length = 1; length <= 4 && length <= text.size(); ++length) {
        const auto lead = static_cast<uint8_t>(text[text.size() - length]);
        if ((lead & 0xC0) != 0x80) break;
    }
    if (length > text.size() || length > 4) return false;
    const auto c = decodeOne(text.substr(text.size() - length));
    return c && isUnicodeSpace(*c);
}

}  // namespace

// The result points into the caller's bytes and is valid only as long as they are.
std::string_view trimSpace(std::string_view text) {
    size_t n = 0;
    while (!text.empty() && startsWithSpace(text, n)) text.remove_prefix(n);
    while (!text.empty() && endsWithSpace(text, n)) text.remove_suffix(n);
    return text;
}

}  // namespace tolvo::bridge
