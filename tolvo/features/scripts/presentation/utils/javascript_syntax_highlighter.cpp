/*
 * Splits JavaScript source into classified runs for colouring and supplies the colours, weight and
 * slant of each class. highlight passes the text to tokenize, which looks at the character at the
 * current position, takes the longest piece that fits and appends it as a run. The runs joined
 * together give back the input exactly, blanks and unfinished constructs included, so a change
 * must neither drop nor repeat a character. Template literals make tokenize call itself on the
 * code inside each interpolation. It is a scanner and not a parser, so decisions rest on
 * neighbouring characters only.
 */
#include "features/scripts/presentation/utils/javascript_syntax_highlighter.h"

#include <algorithm>
#include <array>

namespace tolvo {
namespace {

using Text = std::u16string_view;
using C = SyntaxTokenClass;

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
// Only ASCII letters, underscore and dollar count; other letters end a word and fall through to
// singleCharacterClass.
bool isIdentifierStart(char16_t c) {
    return isAsciiLetter(c) || c == u'_' || c == u'$';
}
bool isIdentifierPart(char16_t c) {
    return isIdentifierStart(c) || isDigit(c);
}
bool isRegexFlag(char16_t c) {
    return std::u16string_view(u"gimsuyd").find(c) != Text::npos;
}
bool oneOf(char16_t c, Text set) {
    return set.find(c) != Text::npos;
}

bool inList(Text word, std::initializer_list<Text> list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

bool isKeyword(Text w) {
    return inList(w, {u"var",   u"let",     u"const",     u"function", u"return", u"if",       u"else",       u"for",
                      u"while", u"do",      u"switch",    u"case",     u"break",  u"continue", u"default",    u"try",
                      u"catch", u"finally", u"throw",     u"new",      u"delete", u"typeof",   u"instanceof", u"in",
                      u"of",    u"class",   u"extends",   u"super",    u"this",   u"static",   u"get",        u"set",
                      u"async", u"await",   u"yield",     u"import",   u"export", u"from",     u"as",         u"true",
                      u"false", u"null",    u"undefined", u"void",     u"with",   u"debugger"});
}

bool isBuiltin(Text w) {
    return inList(w, {u"console",
                      u"JSON",
                      u"Math",
                      u"Date",
                      u"Array",
                      u"Object",
                      u"String",
                      u"Number",
                      u"Boolean",
                      u"RegExp",
                      u"Error",
                      u"TypeError",
                      u"SyntaxError",
                      u"RangeError",
                      u"Promise",
                      u"Map",
                      u"Set",
                      u"WeakMap",
                      u"WeakSet",
                      u"Symbol",
                      u"Proxy",
                      u"Reflect",
                      u"Intl",
                      u"ArrayBuffer",
                      u"DataView",
                      u"Float32Array",
                      u"Float64Array",
                      u"Int8Array",
                      u"Int16Array",
                      u"Int32Array",
                      u"Uint8Array",
                      u"Uint16Array",
                      u"Uint32Array",
                      u"BigInt",
                      u"BigInt64Array",
                      u"BigUint64Array",
                      u"parseInt",
                      u"parseFloat",
                      u"isNaN",
                      u"isFinite",
                      u"encodeURI",
                      u"decodeURI",
                      u"encodeURIComponent",
                      u"decodeURIComponent",
                      u"eval",
                      u"setTimeout",
                      u"setInterval",
                      u"clearTimeout",
                      u"clearInterval",
                      u"fetch",
                      u"atob",
                      u"btoa",
                      u"lumo"});
}

// Tells a regular expression from a division by the last non-blank character before the slash. In
// "x = /a/" that is "=", so a regex may start; in "a / b" it is "a", so the slash divides. The
// closing ")" and "]" are left out of the set because a value ends there, as in "(a + b) / 2".
bool canBeRegex(Text t, std::size_t p) {
    std::size_t i = p;
    while (i > 0 && isBlank(t[i - 1])) --i;
    // A slash at the very start can only open a regex; inside an interpolation the start is that
    // of the inner code.
    if (i == 0) return true;
    return oneOf(t[i - 1], u"=([,!&|:;{}?+-*/%<>^~");
}

// The end of a regular expression starting at p, or 0 when there is none.
std::size_t parseRegex(Text t, std::size_t p) {
    // Inside square brackets a slash is literal. In "/[/]/g" the slash at index 2 is passed over,
    // the one at index 4 closes, and the flag moves the end to 6.
    bool inClass = false;
    for (std::size_t i = p + 1; i < t.size(); ++i) {
        const char16_t c = t[i];
        // A regex literal cannot span lines, so the slash is then left to the operator rules.
        if (c == u'\n') return 0;
        if (c == u'\\') {
            // Steps over the escaped character, so an escaped slash or bracket has no effect.
            ++i;
            continue;
        }
        if (c == u'[') inClass = true;
        if (c == u']') inClass = false;
        if (c == u'/' && !inClass) {
            std::size_t end = i + 1;
            while (end < t.size() && isRegexFlag(t[end])) ++end;
            return end;
        }
    }
    return 0;
}

// Returns the end of the number at p. The caller makes sure that a digit stands there, or a dot
// followed by a digit. For "3.14e-2" the end moves from 1 after the whole part to 4 after the
// fraction and to 7 after the exponent.
std::size_t parseNumber(Text t, std::size_t p) {
    std::size_t i = p;
    const auto take = [&](auto pred) {
        while (i < t.size() && pred(t[i])) ++i;
    };
    // The "n" of a BigInt literal belongs to the number, so "0xFFn" ends at 5.
    const auto suffix = [&] {
        if (i < t.size() && t[i] == u'n') ++i;
    };
    if (t[p] == u'0' && p + 1 < t.size()) {
        // Setting bit 0x20 lowers an ASCII letter, so "0X" and "0x" are treated alike.
        const char16_t k = t[p + 1] | 0x20;
        if (k == u'x' || k == u'b' || k == u'o') {
            i = p + 2;
            if (k == u'x') take([](char16_t c) { return isDigit(c) || ((c | 0x20) >= u'a' && (c | 0x20) <= u'f'); });
            if (k == u'b') take([](char16_t c) { return c == u'0' || c == u'1'; });
            if (k == u'o') take([](char16_t c) { return c >= u'0' && c <= u'7'; });
            suffix();
            return i;
        }
    }
    take(isDigit);
    // The dot is taken only with a digit after it, so in "1..toString" the number is just "1". For
    // ".5" the digits before the dot are simply none.
    if (i + 1 < t.size() && t[i] == u'.' && isDigit(t[i + 1])) {
        ++i;
        take(isDigit);
    }
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
        take(isDigit);
    }
    suffix();
    return i;
}

// Returns the end of a two or three character operator, or 0 when none starts at p. Single
// characters are left to singleCharacterClass.
std::size_t parseOperator(Text t, std::size_t p) {
    static constexpr std::array<Text, 6> three{u"===", u"!==", u"<<=", u">>=", u">>>", u"..."};
    static constexpr std::array<Text, 22> two{u"=>", u"==", u"!=", u"<=", u">=", u"&&", u"||", u"??",
                                              u"++", u"--", u"**", u"+=", u"-=", u"*=", u"/=", u"%=",
                                              u"&=", u"|=", u"^=", u"?.", u"<<", u">>"};
    // Longer operators are tried first, otherwise "===" would split into "==" and "=". An operator
    // missing from both tables comes out in pieces: ">>>=" gives ">>>" and "=".
    if (p + 3 <= t.size())
        for (const auto op : three)
            if (t.substr(p, 3) == op) return p + 3;
    if (p + 2 <= t.size())
        for (const auto op : two)
            if (t.substr(p, 2) == op) return p + 2;
    return 0;
}

SyntaxTokenClass singleCharacterClass(char16_t c) {
    if (oneOf(c, u"()[]{}")) return C::bracket;
    if (oneOf(c, u".,;:")) return C::punctuation;
    if (oneOf(c, u"+-*/%=<>!&|^~?")) return C::operatorToken;
    // Catches whatever no other rule knows, such as "@", "#" or a single unit of non-ASCII text.
    return C::punctuation;
}

}  // namespace

SyntaxStyle JavaScriptSyntaxHighlighter::style(SyntaxTokenClass c, bool dark) {
    struct Entry {
        std::uint32_t dark, light;
        int weight;
        bool italic;
    };
    // Indexed by the numeric value of SyntaxTokenClass, so the rows must follow the order of its
    // enumerators, and a new class needs its row at the same position.
    static constexpr Entry table[] = {
        {0xD4D4D4, 0x1E1E1E, 400, false}, {0x569CD6, 0x0000FF, 600, false}, {0x4EC9B0, 0x267F99, 400, false},
        {0xDCDCAA, 0x795E26, 400, false}, {0x9CDCFE, 0x001080, 400, false}, {0xCE9178, 0xA31515, 400, false},
        {0xB5CEA8, 0x098658, 400, false}, {0x6A9955, 0x008000, 400, true},  {0xD4D4D4, 0x1E1E1E, 400, false},
        {0xD4D4D4, 0x1E1E1E, 400, false}, {0xFFD700, 0x0431FA, 400, false}, {0xD16969, 0x811F3F, 400, false},
        {0x569CD6, 0x0000FF, 400, false},
    };
    const Entry& e = table[static_cast<int>(c)];
    return {dark ? e.dark : e.light, e.weight, e.italic};
}

std::vector<SyntaxRun> JavaScriptSyntaxHighlighter::highlight(std::u16string_view code) {
    std::vector<SyntaxRun> out;
    if (code.empty()) {
        // Empty code still gives one run with empty text, so the result is never an empty vector.
        out.push_back({u"", C::base});
        return out;
    }
    tokenize(code, out);
    return out;
}

// Appends to out without clearing it, which lets the recursive call for an interpolation add its
// runs in place. The order of the branches matters: comments come before regular expressions, or
// "//" would be read as an empty regex.
void JavaScriptSyntaxHighlighter::tokenize(std::u16string_view t, std::vector<SyntaxRun>& out) {
    std::size_t p = 0;
    // Closes the run from p to end and moves p there; end must lie beyond p, or the main loop
    // would not advance.
    const auto emit = [&](std::size_t end, SyntaxTokenClass c) {
        out.push_back({std::u16string(t.substr(p, end - p)), c});
        p = end;
    };
    while (p < t.size()) {
        const char16_t c = t[p];
        const char16_t next = p + 1 < t.size() ? t[p + 1] : u'\0';
        if (isBlank(c)) {
            std::size_t e = p;
            while (e < t.size() && isBlank(t[e])) ++e;
            emit(e, C::base);
        } else if (c == u'/' && next == u'/') {
            const auto nl = t.find(u'\n', p);
            // The newline stays outside the comment and becomes part of the next blank run.
            emit(nl == Text::npos ? t.size() : nl, C::comment);
        } else if (c == u'/' && next == u'*') {
            const auto close = t.find(u"*/", p + 2);
            emit(close == Text::npos ? t.size() : close + 2, C::comment);
        } else if (std::size_t end = c == u'/' && canBeRegex(t, p) ? parseRegex(t, p) : 0; end) {
            emit(end, C::regex);
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            // Strings bypass emit, since one template literal can give several runs; i walks ahead
            // and p catches up at the end.
            std::u16string buffer(1, c);
            std::size_t i = p + 1;
            const auto flush = [&] {
                // The check avoids an empty run when two interpolations touch or one directly
                // follows another flush.
                if (!buffer.empty()) out.push_back({buffer, C::string});
                buffer.clear();
            };
            while (i < t.size()) {
                const char16_t d = t[i];
                if (c == u'`' && d == u'$' && i + 1 < t.size() && t[i + 1] == u'{') {
                    // The text so far must go out before the opening mark to keep the runs in
                    // source order. A template holding a, then an interpolation of b, then c gives
                    // the runs "`a", "${", "b", "}" and "c`".
                    flush();
                    out.push_back({u"${", C::interpolation});
                    std::size_t j = i + 2;
                    // Counts braces so that an object literal inside the interpolation does not
                    // end it: in "${ {a: 1} }" the depth goes 1, 2, 1, 0.
                    int depth = 1;
                    for (; j < t.size(); ++j) {
                        if (t[j] == u'{') ++depth;
                        if (t[j] == u'}' && --depth == 0) break;
                    }
                    if (j > i + 2) tokenize(t.substr(i + 2, j - (i + 2)), out);
                    // Without a closing brace j is at the end of the text: the rest has been
                    // coloured as code and no closing run is added.
                    if (j < t.size()) {
                        out.push_back({u"}", C::interpolation});
                        ++j;
                    }
                    i = j;
                    continue;
                }
                if (d == u'\\' && i + 1 < t.size()) {
                    // Takes the backslash with the character after it, so an escaped quote does
                    // not end the string. A backslash at the very end of the text has no partner
                    // and is added as a plain character below.
                    buffer += t.substr(i, 2);
                    i += 2;
                    continue;
                }
                if (d == c) {
                    buffer += d;
                    ++i;
                    break;
                }
                // A quoted string left open stops before the line break, which keeps the following
                // lines out of it; template literals may span lines.
                if (d == u'\n' && c != u'`') break;
                buffer += d;
                ++i;
            }
            flush();
            p = i;
        } else if (isDigit(c) || (c == u'.' && isDigit(next))) {
            emit(parseNumber(t, p), C::number);
        } else if (std::size_t op = parseOperator(t, p); op) {
            emit(op, C::operatorToken);
        } else if (isIdentifierStart(c)) {
            std::size_t e = p;
            while (e < t.size() && isIdentifierPart(t[e])) ++e;
            const Text word = t.substr(p, e - p);
            SyntaxTokenClass k = C::base;
            // The first match wins: in "a.get(" the word is a keyword although it is called, and
            // in "a.log(" it is a function rather than a property.
            if (isKeyword(word)) {
                k = C::keyword;
            } else if (isBuiltin(word)) {
                // Only the word itself is compared, so a member that shares a built-in's name is
                // coloured like the built-in.
                k = C::builtin;
            } else if (e < t.size() && t[e] == u'(') {
                // The parenthesis must follow directly; with a blank in between the word stays a
                // property or plain text.
                k = C::function;
            } else if (p > 0 && t[p - 1] == u'.') {
                k = C::property;
            }
            emit(e, k);
        } else {
            // Always consumes one character, so the loop also ends on input that no rule
            // recognises.
            emit(p + 1, singleCharacterClass(c));
        }
    }
}

}  // namespace tolvo
