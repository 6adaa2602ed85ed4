/*
 * Walks the bytes from the start, copying each well-formed sequence and writing one U+FFFD for
 * each malformed stretch that wellFormedLength measures.
 */
#include "core/encryption/utf8_text.h"

#include <cstdint>

namespace tolvo {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed sequence at `at`, or 0; `prefix` gets the length
// of its longest valid beginning when it is not well formed (at least 1).
std::size_t wellFormedLength(std::string_view s, std::size_t at, std::size_t& prefix) {
    const auto lead = static_cast<unsigned char>(s[at]);
    prefix = 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, a byte below A0 would be an overlong form; after ED, one above 9F would be a
        // surrogate, U+D800 to U+DFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // Below 90 after F0 is overlong, and above 8F after F4 passes U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= s.size()) return 0;
        const auto c = static_cast<unsigned char>(s[at + i]);
        const bool ok = i == 1 ? (c >= low && c <= high) : isContinuation(c);
        if (!ok) return 0;
        // For E2 82 41 prefix ends at 2, so the caller writes one U+FFFD for E2 82 and reads 41
        // afresh.
        prefix = i + 1;
    }
    return length;
}

}  // namespace

std::string toValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t prefix = 1;
        const auto length = wellFormedLength(bytes, at, prefix);
        if (length > 0) {
            out.append(bytes.substr(at, length));
            at += length;
        } else {
            out.append(kReplacement);
            at += prefix;
        }
    }
    return out;
}

}  // namespace tolvo
