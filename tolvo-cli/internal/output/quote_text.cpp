#include "internal/output/quote_text.h"

#include <cstdio>

#include "common/text/utf8.h"

namespace tolvo::cli {

namespace {

struct RuneRange {
    char32_t first;
    char32_t last;
};

// Code points that are not shown as they are: spaces other than the ASCII
// blank, format characters, separators, private use and non-characters.
constexpr RuneRange kUnprintable[] = {
    {0x0080, 0x00A0}, {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x1680, 0x1680},   {0x180E, 0x180E},
    {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x206F}, {0x3000, 0x3000},   {0xD800, 0xF8FF},
    {0xFEFF, 0xFEFF}, {0xFFF0, 0xFFFB}, {0xFFFE, 0xFFFF}, {0xE0000, 0xE007F}, {0xF0000, 0x10FFFF},
};

bool isPrintable(char32_t r) {
    if (r < 0x20 || r == 0x7F) return false;
    for (const auto& range : kUnprintable) {
        if (r >= range.first && r <= range.last) return false;
    }
    return true;
}

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, value);
    out += buf;
}

void appendEscapedRune(std::string& out, char32_t r) {
    switch (r) {
        case '\a':
            out += "\\a";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\v':
            out += "\\v";
            return;
        default:
            break;
    }
    if (r < 0x20 || r == 0x7F) {
        appendHex(out, "\\x", static_cast<unsigned>(r), 2);
    } else if (r < 0x10000) {
        appendHex(out, "\\u", static_cast<unsigned>(r), 4);
    } else {
        appendHex(out, "\\U", static_cast<unsigned>(r), 8);
    }
}

}  // namespace

std::string quoted(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < value.size();) {
        const auto r = common::decodeUtf8(value, i);
        if (!r.valid) {
            appendHex(out, "\\x", static_cast<unsigned char>(value[i]), 2);
        } else if (r.rune == '"' || r.rune == '\\') {
            out += '\\';
            out += static_cast<char>(r.rune);
        } else if (isPrintable(r.rune)) {
            out.append(value.substr(i, r.width));
        } else {
            appendEscapedRune(out, r.rune);
        }
        i += r.width;
    }
    out += '"';
    return out;
}

}  // namespace tolvo::cli
