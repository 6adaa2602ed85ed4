/*
 * Writes bytes as pairs of hexadecimal digits, high half first, and reads such pairs back.
 */
#include "common/text/hex.h"

namespace tolvo::common {
namespace {

std::string encode(std::string_view bytes, const char* digits) {
    std::string out;
    out.reserve(bytes.size() * 2);
    // Read as unsigned: a negative char would give an index before the digit table.
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace

std::string hexLower(std::string_view bytes) {
    return encode(bytes, "0123456789abcdef");
}

std::string hexUpper(std::string_view bytes) {
    return encode(bytes, "0123456789ABCDEF");
}

std::optional<std::string> hexDecode(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigitValue(text[i]);
        const int lo = hexDigitValue(text[i + 1]);
        // One bad digit anywhere discards what was decoded so far. For aB the halves are 10 and
        // 11, giving 171.
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

}  // namespace tolvo::common
