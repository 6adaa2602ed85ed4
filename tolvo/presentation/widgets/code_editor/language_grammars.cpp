/*
 * Describes each supported language as a tree of modes, with regular expressions for where a mode
 * begins and ends and the modes that may open inside it. grammarForLanguage picks a tree by name,
 * and Highlighter compiles it into one alternation per mode. There the match furthest left wins
 * and, on a tie, the mode listed first, so the order inside contains and variants is part of the
 * grammar. The small builders at the top are shared by the getters.
 */
#include "presentation/widgets/code_editor/language_grammars.h"

namespace tolvo {
namespace {

QString s(const char* text) {
    return QString::fromLatin1(text);
}

ModePtr envVarMode() {
    // Built on the first call and shared from then on. The grammars that use it list it first, so
    // that in JSON the "{{" of {{host}} opens a variable before the punctuation mode can take the
    // first brace.
    static const ModePtr m = mode({.scope = s("variable"), .begin = s("\\{\\{"), .end = s("\\}\\}")});
    return m;
}

ModePtr lineComment(const char* begin = "//") {
    // The end "$" is empty and, with Highlighter's multiline option, matches before the newline,
    // so the line break stays outside the comment.
    return mode({.scope = s("comment"),
                 .begin = s(begin),
                 .end = s("$"),
                 .contains = {mode({.scope = s("doctag"), .begin = s("(?:TODO|FIXME|NOTE|BUG|OPTIMIZE|HACK|XXX):")})}});
}

ModePtr blockComment() {
    return mode({.scope = s("comment"),
                 .begin = s("/\\*"),
                 .end = s("\\*/"),
                 .contains = {mode({.scope = s("doctag"), .begin = s("(?:TODO|FIXME|NOTE|BUG|OPTIMIZE|HACK|XXX):")})}});
}

ModePtr escape(const char* pattern) {
    // Takes the backslash together with what follows it, so the middle quote of "a\"b" can't close
    // the string. The mode has no scope of its own, which leaves the pair in the string's.
    return mode({.begin = s(pattern), .relevance = 0});
}

const char* kIdentifier = "[A-Za-z$_][0-9A-Za-z$_]*";

}  // namespace

LanguageGrammar langLumoScript() {
    const ModePtr line = lineComment();
    const ModePtr block = blockComment();
    // A single or double quote still open at the line break is closed there by the illegal
    // newline. The backtick form has no such rule and runs on over lines. Its ${...} part is a
    // mode of its own, so a backtick inside it doesn't end the string.
    const ModePtr string = mode({
        .scope = s("string"),
        .variants = {mode({.begin = s("'"), .end = s("'"), .illegal = s("\\n"), .contains = {escape("\\\\.")}}),
                     mode({.begin = s("\""), .end = s("\""), .illegal = s("\\n"), .contains = {escape("\\\\.")}}),
                     mode({.begin = s("`"),
                           .end = s("`"),
                           .contains = {escape("\\\\."), mode({.begin = s("\\$\\{"), .end = s("\\}")})}})},
    });
    // The general decimal form comes last because it would match the start of the others: of 0xFF
    // it would take just the 0, and of 12n just the 12.
    const ModePtr number =
        mode({.scope = s("number"),
              .variants = {mode({.begin = s("\\b0[xX][\\da-fA-F]+n?\\b")}), mode({.begin = s("\\b0[oO][0-7]+n?\\b")}),
                           mode({.begin = s("\\b0[bB][01]+n?\\b")}), mode({.begin = s("\\b\\d[\\d_]*n\\b")}),
                           mode({.begin = s("\\b\\d[\\d_]*\\.?[\\d_]*([eE][+-]?[\\d_]+)?")})},
              .relevance = 0});
    const ModePtr title = mode({.scope = s("title"), .begin = s(kIdentifier), .relevance = 0});
    // In "function add(a, b) {" the opening word is coloured as a keyword, add becomes the title
    // and "a, b" the params. The parentheses are excluded from params, and the brace is left to
    // the surrounding mode.
    const ModePtr function = mode({
        .scope = s("function"),
        .end = s("\\{"),
        .beginKeywords = s("function"),
        .contains = {title, mode({.scope = s("params"),
                                  .begin = s("\\("),
                                  .end = s("\\)"),
                                  .contains = {line, block},
                                  .excludeBegin = true,
                                  .excludeEnd = true})},
        .excludeEnd = true,
    });
    // The begin pattern looks ahead over the whole "(a, b) =>" to tell an arrow function from a
    // plain bracket or name. returnBegin then puts the position back to its start, so that the
    // params modes can colour the same text. With no end given, the mode closes once neither of
    // them matches at the current position, which leaves "=>" outside.
    const ModePtr arrow = mode({
        .scope = s("function"),
        .begin = s("(?:\\([^)]*\\)|[A-Za-z$_][0-9A-Za-z$_]*)\\s*=>"),
        .contains =
            {mode({.scope = s("params"), .begin = s(kIdentifier), .relevance = 0}),
             mode(
                 {.scope = s("params"), .begin = s("\\("), .end = s("\\)"), .excludeBegin = true, .excludeEnd = true})},
        .returnBegin = true,
    });
    const ModePtr klass = mode(
        {.scope = s("class"), .end = s("\\{"), .beginKeywords = s("class"), .contains = {title}, .excludeEnd = true});
    // Takes the dot and the name together, without scope or keywords, so that delete in
    // map.delete(k) isn't coloured as the keyword.
    const ModePtr member = mode({.begin = s("\\.\\s*[A-Za-z$_][0-9A-Za-z$_]*"), .relevance = 0});
    // The begin pattern covers the literal up to its closing slash, and the end takes the flags,
    // of which there may be none. The comment modes must stay ahead of this one in the root's
    // list, since "//" would match here too.
    const ModePtr regexp = mode({.scope = s("regexp"),
                                 .begin = s("/(?:[^/\\\\]|\\\\.)*/"),
                                 .end = s("[gimsuvy]*"),
                                 .illegal = s("\\n"),
                                 .relevance = 0});
    const ModePtr declaration =
        mode({.end = s("[;\\n]"),
              .beginKeywords = s("var let const"),
              .contains = {mode({.scope = s("variable"), .begin = s(kIdentifier), .relevance = 0})},
              .excludeEnd = true});
    // true, false, null, undefined, NaN and Infinity stand in two lists. Highlighter keeps the
    // class inserted last for a word, so literal must follow keyword here for them to come out as
    // literals.
    return {
        .aliases = {s("js"), s("jsx"), s("mjs"), s("cjs"), s("lumoscript")},
        .illegal = s("#"),
        .keywords =
            {{s("keyword"),
              s("in of if for while finally var new function do return void else break catch instanceof with throw "
                "case default try this switch continue typeof delete let yield const export super debugger as async "
                "await static import from as class extends true false null undefined NaN Infinity")},
             {s("literal"), s("true false null undefined NaN Infinity")},
             {s("built_in"),
              s("lumo console JSON Math Date Array Object String Number Boolean RegExp Error TypeError SyntaxError "
                "RangeError Promise Map Set WeakMap WeakSet Symbol Proxy Reflect Intl ArrayBuffer DataView "
                "Float32Array Float64Array Int8Array Int16Array Int32Array Uint8Array Uint16Array Uint32Array BigInt "
                "BigInt64Array BigUint64Array parseInt parseFloat isNaN isFinite encodeURI decodeURI "
                "encodeURIComponent decodeURIComponent eval setTimeout setInterval clearTimeout clearInterval fetch "
                "atob btoa")}},
        .contains = {envVarMode(), line, block, string, number, function, arrow, klass, member, regexp, declaration},
    };
}

// A key and a string value both start with a quote, so attr stands before string and claims the
// text when a colon follows. In "id": "x" the first is an attr and the second a string. The colon
// must be on the same line, because Highlighter matches one line at a time. The literal mode sets
// no keywords, so true gets the scopes literal and keyword, which have the same colours in the
// theme.
LanguageGrammar langLumoJson() {
    return {
        .name = s("JSON"),
        .keywords = {{s("literal"), s("true false null")}},
        .contains =
            {envVarMode(),
             mode({.scope = s("attr"), .begin = s("\"(?:\\\\.|[^\\\\\"\\r\\n])*\"(?=\\s*:)"), .relevance = 1.01}),
             mode({.scope = s("punctuation"), .match = s("[{}\\[\\],:]"), .relevance = 0}),
             mode({.scope = s("string"),
                   .begin = s("\""),
                   .end = s("\""),
                   .illegal = s("\\n"),
                   .contains = {escape("\\\\[\\s\\S]")}}),
             mode({.scope = s("literal"), .beginKeywords = s("true false null")}),
             mode({.scope = s("number"),
                   .begin = s("(-?)(\\b0[xX][a-fA-F0-9]+|(\\b\\d+(\\.\\d*)?|\\.\\d+)([eE][-+]?\\d+)?)"),
                   .relevance = 0}),
             lineComment(), blockComment()},
    };
}

// Our own rendering of the usual HTML and XML grammar: comments, CDATA, declarations and
// processing instructions, entities and tags with their names, attributes and values.
LanguageGrammar langLumoXml() {
    // Two variants rather than one pattern, so that a value closes at the kind of quote that
    // opened it and may contain the other kind.
    const ModePtr quoted =
        mode({.scope = s("string"),
              .variants = {mode({.begin = s("\""), .end = s("\"")}), mode({.begin = s("'"), .end = s("'")})}});
    const ModePtr attr = mode({.scope = s("attr"), .begin = s("[A-Za-z_:][\\w.:-]*"), .relevance = 0});
    // The look-ahead keeps "a < 5" from opening a tag. Name and attr can match the same text, so
    // name is listed first, and its look-behind ties it to the spot right after "<" or "/": in <a
    // href="x"> it takes a, and href falls to attr.
    const ModePtr tag =
        mode({.scope = s("tag"),
              .begin = s("</?(?=[A-Za-z_:])"),
              .end = s("/?>"),
              .contains = {mode({.scope = s("name"), .begin = s("(?<=[</])[A-Za-z_:][\\w.:-]*")}), attr, quoted}});
    return {
        .name = s("HTML, XML"),
        .aliases = {s("html"), s("xhtml"), s("rss"), s("atom"), s("xjb"), s("xsd"), s("xsl"), s("plist"), s("wsf"),
                    s("svg")},
        .caseInsensitive = true,
        .unicode = true,
        .illegal = {},
        .contains = {envVarMode(), mode({.scope = s("comment"), .begin = s("<!--"), .end = s("-->"), .relevance = 10}),
                     mode({.scope = s("meta"), .begin = s("<!\\[CDATA\\["), .end = s("\\]\\]>")}),
                     mode({.scope = s("meta"), .begin = s("<![A-Za-z]"), .end = s(">"), .contains = {quoted}}),
                     mode({.scope = s("meta"), .begin = s("<\\?"), .end = s("\\?>"), .contains = {attr, quoted}}),
                     mode({.scope = s("symbol"), .begin = s("&(?:[a-z]+|#[0-9]+|#x[a-f0-9]+);")}), tag},
    };
}

// The triple quote must come before the single one, or """ would be read as an empty string
// followed by an opening quote. The type mode's look-behind has a variable length, which
// withPortableLookBehind rewrites where the pattern library refuses it. In "name: String!" it
// takes "String!" as a type before the built_in list is consulted.
LanguageGrammar langGraphQL() {
    return {
        .name = s("GraphQL"),
        .aliases = {s("graphql"), s("gql")},
        .illegal = s("</"),
        .keywords = {{s("keyword"),
                      s("query mutation subscription fragment on type interface union enum input scalar schema "
                        "extend implements directive repeatable")},
                     {s("built_in"), s("String Int Float Boolean ID")},
                     {s("literal"), s("true false null")}},
        .contains = {lineComment("#"), mode({.scope = s("string"), .begin = s("\"\"\""), .end = s("\"\"\"")}),
                     mode({.scope = s("string"),
                           .begin = s("\""),
                           .end = s("\""),
                           .illegal = s("\\n"),
                           .contains = {escape("\\\\.")}}),
                     mode({.scope = s("number"),
                           .variants = {mode({.begin = s("-?\\b\\d+\\.?\\d*([eE][+-]?\\d+)?\\b")})},
                           .relevance = 0}),
                     mode({.scope = s("variable"), .begin = s("\\$[A-Za-z_]\\w*"), .relevance = 0}),
                     mode({.scope = s("meta"), .begin = s("@[A-Za-z_]\\w*"), .relevance = 0}),
                     mode({.scope = s("type"), .begin = s("(?<=:\\s*)\\[?[A-Z][A-Za-z0-9_]*\\]?!?"), .relevance = 0}),
                     mode({.scope = s("keyword"), .begin = s("\\.\\.\\."), .relevance = 0})},
    };
}

// Has no modes and no illegal pattern, so Highlighter returns a non-empty line as one token
// without scopes.
LanguageGrammar plainTextGrammar() {
    return {.name = s("Plain text")};
}

// Compares with these names and not with the grammars' aliases: "js" gets plain text. A new
// language needs its own line here.
LanguageGrammar grammarForLanguage(const QString& displayName) {
    const QString lower = displayName.toLower();
    if (lower == QLatin1String("json")) return langLumoJson();
    if (lower == QLatin1String("javascript")) return langLumoScript();
    if (lower == QLatin1String("html") || lower == QLatin1String("xml")) return langLumoXml();
    if (lower == QLatin1String("graphql") || lower == QLatin1String("gql")) return langGraphQL();
    return plainTextGrammar();
}

}  // namespace tolvo
