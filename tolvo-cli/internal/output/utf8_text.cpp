#include "internal/output/utf8_text.h"

namespace tolvo::cli {

namespace {

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

Utf8Rune decodeUtf8(std::string_view text, std::size_t at) {
    const Utf8Rune bad{kReplacementRune, 1, false};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const std::size_t left = text.size() - at;
    const unsigned char c0 = byte(0);
    if (c0 < 0x80) return {c0, 1, true};
    std::size_t width = 0;
    char32_t rune = 0;
    char32_t minimum = 0;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        width = 2, rune = c0 & 0x1F, minimum = 0x80;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        width = 3, rune = c0 & 0x0F, minimum = 0x800;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        width = 4, rune = c0 & 0x07, minimum = 0x10000;
    } else {
        return bad;
    }
    if (left < width) return bad;
    for (std::size_t i = 1; i < width; ++i) {
        if (!isContinuation(byte(i))) return bad;
        rune = (rune << 6) | (byte(i) & 0x3F);
    }
    if (rune < minimum || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return bad;
    return {rune, width, true};
}

void appendUtf8(std::string& out, char32_t r) {
    if (r < 0x80) {
        out += static_cast<char>(r);
    } else if (r < 0x800) {
        out += static_cast<char>(0xC0 | (r >> 6));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else if (r < 0x10000) {
        out += static_cast<char>(0xE0 | (r >> 12));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (r >> 18));
        out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    }
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto r = decodeUtf8(text, i);
        if (!r.valid) return false;
        i += r.width;
    }
    return true;
}

std::string toValidUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const auto r = decodeUtf8(text, i);
        if (r.valid) {
            out.append(text.substr(i, r.width));
        } else {
            appendUtf8(out, kReplacementRune);
        }
        i += r.width;
    }
    return out;
}

}  // namespace tolvo::cli
