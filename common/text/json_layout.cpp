/*
 * Walks JSON text once, left to right, and writes each token back as it stands with new white
 * space between them. One loop in reindentJson holds the grammar as a state, the kind of token
 * expected next, together with a stack of closing brackets, so nesting costs heap memory and not
 * call depth. The helpers above it only find where a string, number or literal ends; npos from
 * them makes the whole result empty. Output is dropped on any error, so a caller never gets half a
 * layout.
 */
#include "common/text/json_layout.h"

#include <algorithm>
#include <vector>

namespace tolvo::common {
namespace {

// Levels below this one are indented as deep as it, so that the text grows linearly.
constexpr std::size_t kDeepestIndent = 64;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The end of the string token starting at `at` (a quote), or npos when it is not one.
std::size_t stringEnd(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') return i + 1;
        if (c < 0x20) return std::string_view::npos;
        if (c != '\\') continue;
        // Steps over the escaped character, so that an escaped quote does not end the string; a
        // backslash as the last byte leaves the string open and is refused.
        if (++i >= text.size()) return std::string_view::npos;
        switch (text[i]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u':
                for (int k = 0; k < 4; ++k)
                    if (++i >= text.size() || !isHex(text[i])) return std::string_view::npos;
                break;
            default:
                return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// The end of the number token starting at `at`, or npos.
std::size_t numberEnd(std::string_view text, std::size_t at) {
    std::size_t i = at;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        return i > from;
    };
    if (i < text.size() && text[i] == '-') ++i;
    // A leading zero stands alone, so for 01 the token ends after the 0; the 1 left behind is then
    // refused by the main loop, which expects no value there.
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return std::string_view::npos;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) return std::string_view::npos;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return std::string_view::npos;
    }
    return i;
}

// The end of a scalar token (string, number, literal) starting at `at`, or npos.
std::size_t scalarEnd(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (c == '"') return stringEnd(text, at);
    if (c == '-' || isDigit(c)) return numberEnd(text, at);
    // Only the prefix is compared: for nulls the end of null is returned, and the leftover s fails
    // in the main loop.
    for (std::string_view literal : {std::string_view("true"), std::string_view("false"), std::string_view("null")})
        if (text.substr(at, literal.size()) == literal) return at + literal.size();
    return std::string_view::npos;
}

}  // namespace

std::optional<std::string> reindentJson(std::string_view text, int indent) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    enum class Expect { value, valueOrClose, key, keyOrClose, colon, commaOrClose, end };
    std::vector<char> open;  // the closing bracket of each container around the position
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    const auto newline = [&](std::size_t depth) {
        out += '\n';
        out.append(std::min(depth, kDeepestIndent) * static_cast<std::size_t>(indent), ' ');
    };
    Expect expect = Expect::value;
    // The stack tells what may follow a finished value: nothing more if it is empty, else a comma
    // or the closing bracket.
    const auto valueDone = [&] { expect = open.empty() ? Expect::end : Expect::commaOrClose; };
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && isSpace(text[at])) ++at;
        if (at >= text.size()) break;
        const char c = text[at];
        switch (expect) {
            case Expect::end:
                return std::nullopt;
            case Expect::valueOrClose:
            case Expect::keyOrClose:
                // Reached only right after an opening bracket, so the stack is not empty, and an
                // empty container closes on the same line as [] or {}.
                if (c == open.back()) {
                    out += c;
                    open.pop_back();
                    ++at;
                    valueDone();
                    continue;
                }
                newline(open.size());
                // Nothing is consumed here: the same character is read again in the stricter
                // state, where a closing bracket is no longer accepted.
                expect = expect == Expect::keyOrClose ? Expect::key : Expect::value;
                continue;
            case Expect::key: {
                if (c != '"') return std::nullopt;
                const std::size_t end = stringEnd(text, at);
                if (end == std::string_view::npos) return std::nullopt;
                out.append(text.substr(at, end - at));
                at = end;
                expect = Expect::colon;
                continue;
            }
            case Expect::colon:
                if (c != ':') return std::nullopt;
                out += ": ";
                ++at;
                expect = Expect::value;
                continue;
            case Expect::commaOrClose:
                if (c == ',') {
                    out += ',';
                    ++at;
                    newline(open.size());
                    // A comma demands a further member or element, so [1,] fails at the bracket.
                    expect = open.back() == '}' ? Expect::key : Expect::value;
                    continue;
                }
                if (c != open.back()) return std::nullopt;
                // Popped before the line break, so that the bracket is indented like the line that
                // opened it and not like its contents.
                open.pop_back();
                newline(open.size());
                out += c;
                ++at;
                valueDone();
                continue;
            case Expect::value:
                if (c == '{' || c == '[') {
                    out += c;
                    open.push_back(c == '{' ? '}' : ']');
                    ++at;
                    expect = c == '{' ? Expect::keyOrClose : Expect::valueOrClose;
                    continue;
                }
                const std::size_t end = scalarEnd(text, at);
                if (end == std::string_view::npos) return std::nullopt;
                out.append(text.substr(at, end - at));
                at = end;
                valueDone();
                continue;
        }
    }
    // The text ran out: only a finished outermost value counts, which refuses empty text and
    // unclosed brackets alike.
    if (expect != Expect::end) return std::nullopt;
    return out;
}

}  // namespace tolvo::common
