#include "common/text/json_string.h"

#include "common/text/utf8.h"

namespace tolvo::common {

int jsonEscapedUnit(std::string_view s, std::size_t at) {
    // The length test covers all six characters, so the reads below stay in range; an escape that
    // ends exactly at the end of `s` still counts.
    if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = s[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool readJsonString(std::string_view s, std::size_t& at, std::string& out) {
    out.clear();
    if (at >= s.size() || s[at] != '"') return false;
    ++at;
    // The code unit of the escape at `at`, which it passes; -1 when there is none.
    const auto escaped = [&] {
        const int unit = jsonEscapedUnit(s, at);
        if (unit >= 0) at += 6;
        return unit;
    };
    for (;;) {
        // Plain characters are appended as one run, up to a quote, a backslash, a control
        // character or the end. The cast to unsigned in the loop keeps bytes from 0x80 up from
        // comparing as negative and passing for control characters.
        const std::size_t run = at;
        while (at < s.size() && s[at] != '"' && s[at] != '\\' && static_cast<unsigned char>(s[at]) >= 0x20) ++at;
        out.append(s, run, at - run);
        if (at >= s.size()) return false;
        const char c = s[at++];
        if (c == '"') return true;
        if (c != '\\' || at >= s.size()) return false;  // a control character
        switch (s[at++]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                // `at` is already past the "u", while jsonEscapedUnit wants the backslash.
                at -= 2;
                const int unit = escaped();
                // A low surrogate cannot come first; it is accepted only right after a high one,
                // below.
                if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
                if (unit < 0xD800 || unit > 0xDBFF) {
                    appendUtf8(out, static_cast<char32_t>(unit));
                    break;
                }
                const int low = escaped();
                // With no escape next, `low` is -1 and fails the same test.
                if (low < 0xDC00 || low > 0xDFFF) return false;
                appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                    (static_cast<char32_t>(low) - 0xDC00));
                break;
            }
            default:
                return false;
        }
    }
}

bool readJsonName(std::string_view s, std::size_t& at, std::string& scratch, std::string_view& out) {
    if (at >= s.size() || s[at] != '"') return false;
    std::size_t end = at + 1;
    while (end < s.size() && s[end] != '"' && s[end] != '\\' && static_cast<unsigned char>(s[end]) >= 0x20) ++end;
    if (end < s.size() && s[end] == '"') {
        // The view points into the caller's text and lives only as long as that does.
        out = s.substr(at + 1, end - at - 1);
        at = end + 1;
        return true;
    }
    // `at` has not moved yet, so the full reader starts again at the opening quote. Unterminated
    // strings and control characters also end up here and are refused by it.
    if (!readJsonString(s, at, scratch)) return false;
    out = scratch;
    return true;
}

bool scanJsonNumber(std::string_view s, std::size_t& at, bool& whole) {
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
        return at - from;
    };
    const auto take = [&](char c) {
        if (at >= s.size() || s[at] != c) return false;
        ++at;
        return true;
    };
    // The minus is optional, so the result is ignored.
    take('-');
    const std::size_t first = at;
    const std::size_t count = digits();
    // "0" and "-0" pass, "01" does not.
    if (count == 0 || (count > 1 && s[first] == '0')) return false;
    whole = true;
    if (take('.')) {
        whole = false;
        if (digits() == 0) return false;
    }
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
        whole = false;
        ++at;
        if (!take('+')) take('-');
        if (digits() == 0) return false;
    }
    // What follows the number is left to the caller: "12abc" gives true with `at` on the "a".
    return true;
}

}  // namespace tolvo::common
