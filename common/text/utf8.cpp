/*
 * Decodes, encodes, checks and repairs UTF-8, converts it to and from UTF-16, and trims Unicode
 * white space. decodeUtf8 is the one judge of what is well formed: validation, repair, conversion
 * and length counting step through the text by the width it returns, which is at least 1, so their
 * loops always advance. appendUtf8 is the matching encoder. ASCII takes shortcuts around both in
 * the hot loops.
 */
#include "common/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace tolvo::common {
namespace {

// The UTF-8 form of kReplacementRune.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the longest beginning of a well-formed sequence at `at` (at least 1), for a
// sequence that is not well formed.
std::size_t maximalSubpart(std::string_view s, std::size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    std::size_t length = 0;
    // The range allowed for the second byte. Four lead bytes narrow it: E0 and F0 to shut out
    // overlong forms, ED to shut out surrogates, F4 to stay within U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Stray continuation bytes, C0, C1 and F5 upwards can start no sequence.
        return 1;
    }
    std::size_t prefix = 1;
    for (std::size_t i = 1; i < length && at + i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[at + i]);
        // For E2 82 41 the 82 fits and the 41 does not, so the result is 2 and the "A" survives
        // the repair. For F0 80 80 the second byte is already below 0x90, so the result is 1.
        if (!(i == 1 ? (c >= low && c <= high) : isContinuation(c))) break;
        prefix = i + 1;
    }
    return prefix;
}

}  // namespace

// `at` must be below text.size(), since the first byte is read without a check.
Utf8Rune decodeUtf8(std::string_view text, std::size_t at) {
    const Utf8Rune bad{kReplacementRune, 1, false};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const std::size_t left = text.size() - at;
    const unsigned char c0 = byte(0);
    if (c0 < 0x80) return {c0, 1, true};
    std::size_t width = 0;
    char32_t rune = 0;
    // The smallest code point that needs this width; anything lower is an overlong form.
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
    // A sequence cut off by the end of the text; the loop below may then read all `width` bytes.
    if (left < width) return bad;
    for (std::size_t i = 1; i < width; ++i) {
        if (!isContinuation(byte(i))) return bad;
        rune = (rune << 6) | (byte(i) & 0x3F);
    }
    // E0 80 80 has the right shape but yields 0, below 0x800, and is refused. ED A0 80 yields
    // 0xD800, a surrogate.
    if (rune < minimum || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return bad;
    return {rune, width, true};
}

// Expects a code point that is no surrogate: readJsonString and fromUtf16 sort those out
// beforehand. U+00E9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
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
        // Eight bytes of ASCII at a time.
        std::uint64_t word = 0;
        while (i + sizeof word <= text.size()) {
            // memcpy reads the word at any alignment. The mask tests the top bit of every byte at
            // once, so byte order does not matter.
            std::memcpy(&word, text.data() + i, sizeof word);
            if (word & 0x8080808080808080ull) break;
            i += sizeof word;
        }
        // The word loop may have used up the text exactly, and text[i] would then be out of range.
        if (i >= text.size()) break;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto r = decodeUtf8(text, i);
        if (!r.valid) return false;
        i += r.width;
    }
    return true;
}

std::string toValidUtf8(std::string_view text, Utf8Repair repair) {
    if (isValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const auto r = decodeUtf8(text, i);
        if (r.valid) {
            out.append(text.substr(i, r.width));
            i += r.width;
        } else if (repair == Utf8Repair::latin1) {
            // Latin-1 byte values equal their code points, so a stray E9 becomes U+00E9.
            appendUtf8(out, static_cast<unsigned char>(text[i]));
            ++i;
        } else {
            out.append(kReplacement);
            i += repair == Utf8Repair::maximalSubpart ? maximalSubpart(text, i) : 1;
        }
    }
    return out;
}

// Both conversions copy runs of ASCII, most of what scripts and JSON hold, a run at a time.
std::u16string toUtf16(std::string_view text) {
    std::u16string units;
    // Enough for any input: a sequence never gives more units than it has bytes, four bytes giving
    // two and a bad byte one.
    units.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
        if (end > at) {
            const std::size_t from = units.size();
            units.resize(from + (end - at));
            char16_t* out = units.data() + from;
            for (std::size_t i = at; i < end; ++i) *out++ = static_cast<unsigned char>(text[i]);
            at = end;
            // decodeUtf8 must not be called at the end of the text.
            if (at == text.size()) break;
        }
        const auto r = decodeUtf8(text, at);
        at += r.width;
        char32_t cp = r.rune;
        if (cp >= 0x10000) {
            // 0x1F600 leaves 0xF600, which splits into 0x3D and 0x200 and so into D83D DE00.
            cp -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (cp >> 10));
            units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
    }
    return units;
}

std::string fromUtf16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::size_t end = i;
        while (end < units.size() && units[end] < 0x80) ++end;
        if (end > i) {
            const std::size_t from = out.size();
            out.resize(from + (end - i));
            char* to = out.data() + from;
            for (std::size_t k = i; k < end; ++k) *to++ = static_cast<char>(units[k]);
            i = end;
            if (i == units.size()) break;
        }
        char32_t c = units[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // ++i takes the low surrogate along with the high one, so the loop does not meet it
            // again as unpaired.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacementRune;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at, ++units;
            continue;
        }
        const auto r = decodeUtf8(text, at);
        at += r.width;
        // A bad byte reads as U+FFFD and counts as one unit, just as toUtf16 writes it. The two
        // must stay in step.
        units += r.rune >= 0x10000 ? 2 : 1;
    }
    return units;
}

namespace {

// Length of the white-space character that starts (or, with atEnd, ends) `s`.
std::size_t spaceLength(std::string_view s, bool atEnd) {
    // Keeps front() and back() off an empty view, and ends the trimming loops once nothing is
    // left.
    if (s.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(atEnd ? s.back() : s.front());
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    // Multi-byte Unicode white space: U+0085, U+00A0, U+1680, U+2000..U+200A,
    // U+2028, U+2029, U+202F, U+205F, U+3000.
    static constexpr std::string_view kWide[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
        "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
        "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    // Whole sequences are compared, so a last byte of A0 counts as a space only with its C2 before
    // it.
    for (std::string_view w : kWide)
        if (atEnd ? s.ends_with(w) : s.starts_with(w)) return w.size();
    return 0;
}

}  // namespace

// Each pass drops one character until spaceLength gives 0. The result is a view into the caller's
// buffer.
std::string_view trimUnicodeSpace(std::string_view s) {
    while (std::size_t n = spaceLength(s, false)) s.remove_prefix(n);
    while (std::size_t n = spaceLength(s, true)) s.remove_suffix(n);
    return s;
}

}  // namespace tolvo::common
