/*
 * Converts text to and from percent-encoding one byte at a time, so multi-byte characters become
 * one escape per byte. Both decoders run the same template, whose Strict parameter decides whether
 * a malformed escape ends the decoding or stays in the output.
 */
#include "common/text/percent.h"

#include "common/text/hex.h"

namespace tolvo::common {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The byte of the escape at `at` ("%XX"), or -1 when it is not one.
int escapeAt(std::string_view text, std::size_t at) {
    // Both digits must lie inside the text: "%41" at 0 needs a size of 3.
    if (at + 2 >= text.size()) return -1;
    const int hi = hexDigitValue(text[at + 1]);
    const int lo = hexDigitValue(text[at + 2]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

template <bool Strict>
std::optional<std::string> decode(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            const int byte = escapeAt(text, i);
            if (byte >= 0) {
                out += static_cast<char>(byte);
                // The loop's own ++i passes the third character.
                i += 2;
                continue;
            }
            if constexpr (Strict) return std::nullopt;
            // Only the "%" is copied here; the characters after it are read afresh, so "%%41"
            // decodes to "%A".
            out += c;
        } else if (c == '+' && plusAsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string percentEncode(std::string_view text, PercentEncodeOptions options) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type keeps c >> 4 within 0..15, as the index into kHex requires.
    for (unsigned char c : text) {
        if (isUnreserved(c) || (c == '/' && options.keepSlash)) {
            out += static_cast<char>(c);
        } else if (c == ' ' && options.spaceAsPlus) {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text, bool plusAsSpace) {
    return decode<true>(text, plusAsSpace);
}

std::string percentDecodeLenient(std::string_view text, bool plusAsSpace) {
    // The lenient instantiation has no path that returns nullopt, so the optional holds a value.
    return *decode<false>(text, plusAsSpace);
}

}  // namespace tolvo::common
