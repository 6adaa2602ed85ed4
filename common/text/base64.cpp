/*
 * Turns bytes into Base64 and back, three bytes against four characters of six bits. Both encoders
 * share encodeWith and differ in alphabet and padding. The decoder first builds a cleaned copy,
 * without line breaks and with missing padding added if the options ask for it, then decodes that
 * copy in groups of four.
 */
#include "common/text/base64.h"

namespace tolvo::common {
namespace {

constexpr std::string_view kStdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encodeWith(std::string_view bytes, std::string_view alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes are left, and the missing bits stay zero. The single byte M (0x4D)
        // gives the sextets 19 and 16, so TQ, then == if padded.
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2) out += alphabet[(v >> 6) & 63];
        if (pad) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    return encodeWith(bytes, kStdAlphabet, true);
}

std::string base64UrlEncode(std::string_view bytes) {
    return encodeWith(bytes, kUrlAlphabet, false);
}

std::optional<std::string> base64Decode(std::string_view text, Base64DecodeOptions options) {
    std::string clean;
    // Leaves room for up to two added = signs.
    clean.reserve(text.size() + 2);
    for (char c : text)
        if (!options.skipLineBreaks || (c != '\r' && c != '\n')) clean += c;
    if (options.paddingOptional && clean.find('=') == std::string::npos) {
        // A lone last character carries six bits, less than a byte, so no padding can complete it.
        if (clean.size() % 4 == 1) return std::nullopt;
        while (clean.size() % 4 != 0) clean += '=';
    }
    if (clean.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(clean.size() / 4 * 3);
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        const bool last = i + 4 == clean.size();
        int pads = 0;
        // Only the last group may end in padding. Anywhere else, as in TQ=A, the = reaches sextet,
        // which returns -1 and ends the decoding with nothing.
        if (last && clean[i + 3] == '=') pads = clean[i + 2] == '=' ? 2 : 1;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const int s = k >= 4 - pads ? 0 : sextet(clean[i + k]);
            if (s < 0) return std::nullopt;
            v = (v << 6) | static_cast<unsigned>(s);
        }
        out += static_cast<char>((v >> 16) & 0xFF);
        if (pads < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (pads < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

}  // namespace tolvo::common
