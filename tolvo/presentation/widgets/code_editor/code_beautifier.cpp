/*
 * Reformats editor text by language, giving the input back where it cannot be formatted. Text
 * holding {{...}} variable references would upset the JSON and XML parsers and the JavaScript
 * rules, so those paths swap each reference for a placeholder, format, and then swap it back. JSON
 * and XML go through a real parser first and fall back to regular expressions when it rejects the
 * text. GraphQL is indented line by line with a small scanner and needs no placeholders. No state
 * is kept between calls.
 */
#include "presentation/widgets/code_editor/code_beautifier.h"

#include <QRegularExpression>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "common/text/json_layout.h"
#include "presentation/widgets/code_editor/variable_reference.h"

namespace tolvo {
namespace {

// Made of word characters only, so the formatting rules and parsers treat it as one plain word.
// The closing underscores keep number 1 from matching inside number 10 when placeholders are
// restored.
QString placeholderName(int counter) {
    return QStringLiteral("__LUMO_ENV_") + QString::number(counter) + QStringLiteral("__");
}

// Replaces every match; the replacement may refer to captured groups as \1, \2 and so on.
QString replaced(QString text, const char* pattern, const char* replacement) {
    return text.replace(QRegularExpression(QString::fromLatin1(pattern)), QString::fromLatin1(replacement));
}

// JSON text two spaces per level, every token as written; throws on bad input.
QString reindentJson(const QString& text) {
    const auto laidOut = common::reindentJson(text.toStdString());
    // The exception steers the callers: it sends formatJson on to attemptJsonFix, and makes
    // attemptJsonFix return its input.
    if (!laidOut) throw std::invalid_argument("not JSON");
    return QString::fromStdString(*laidOut);
}

// The two failures are kept apart because formatXml treats them differently: a syntaxError goes on
// to the regular-expression formatter, an otherFailure leaves the text as it was.
struct XmlOutcome {
    enum Kind { formatted, syntaxError, otherFailure } kind;
    QString text;
};

XmlOutcome reindentXml(const QString& text) {
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    const auto result =
        doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), pugi::parse_full, pugi::encoding_utf8);
    // Tested before the general failure below, which would otherwise claim it: text with
    // mismatched tags such as <a></b> is left alone.
    if (result.status == pugi::status_end_element_mismatch) return {XmlOutcome::otherFailure, {}};
    if (!result) return {XmlOutcome::syntaxError, {}};
    if (!doc.document_element()) return {XmlOutcome::otherFailure, {}};  // nothing but text: keep it
    std::ostringstream out;
    // The flag stops the library from adding a declaration of its own; one present in the text was
    // parsed as a node and is still written.
    doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    QString formatted = QString::fromStdString(out.str());
    while (formatted.endsWith(u'\n')) formatted.chop(1);
    return {XmlOutcome::formatted, formatted};
}

}  // namespace

// Returns the text with its references hidden, and the pairs needed to undo that. Unquoted mode
// uses the shared reference pattern. Quoted mode serves JSON, where a bare reference must become a
// string to parse: {"a": {{x}}, "b": "id-{{y}}"} becomes {"a": "__LUMO_ENV_0__", "b":
// "id-__LUMO_ENV_1__"}.
EnvVarPlaceholder::Result EnvVarPlaceholder::replaceWithPlaceholders(const QString& text, bool quoted) {
    Result result;
    int counter = 0;
    if (!quoted) {
        // End of the previous match; the text between it and the next match is copied unchanged,
        // and the rest after the loop.
        int last = 0;
        auto it = variableReferencePattern().globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            result.text += QStringView(text).mid(last, m.capturedStart(0) - last);
            const QString name = placeholderName(counter++);
            result.text += name;
            result.placeholders.emplace_back(name, m.captured(0));
            last = static_cast<int>(m.capturedEnd(0));
        }
        result.text += QStringView(text).mid(last);
        return result;
    }
    bool inString = false;
    const int n = static_cast<int>(text.size());
    result.text.reserve(n);
    for (int i = 0; i < n;) {
        const QChar c = text[i];
        if (c == u'"') {
            int backslashes = 0;
            // A quote is escaped only after an odd number of backslashes: \" stays inside the
            // string, while \\" is an escaped backslash followed by a real closing quote.
            for (int j = i - 1; j >= 0 && text[j] == u'\\'; --j) ++backslashes;
            if (backslashes % 2 == 0) inString = !inString;
        } else if (c == u'{' && i + 1 < n && text[i + 1] == u'{') {
            const int close = static_cast<int>(text.indexOf(QStringLiteral("}}"), i + 2));
            // Without closing braces the opening ones are ordinary text and are copied one
            // character at a time.
            if (close >= 0) {
                const QString name = placeholderName(counter++);
                const QString written = inString ? name : QLatin1Char('"') + name + QLatin1Char('"');
                result.text += written;
                // The added quotes are stored as part of the placeholder, so restoring removes
                // them too and {{x}} comes back bare.
                result.placeholders.emplace_back(written, text.mid(i, close + 2 - i));
                i = close + 2;
                continue;
            }
        }
        result.text += c;
        ++i;
    }
    return result;
}

// Works only if the formatter kept each placeholder exactly as written, added quotes included.
QString EnvVarPlaceholder::restoreFromPlaceholders(QString text, const Map& placeholders) {
    for (const auto& [placeholder, piece] : placeholders) text.replace(placeholder, piece);
    return text;
}

// Does not throw for text that fails to format: whatever a formatter throws is swallowed and the
// input returned. Blank input comes back untouched, its whitespace included.
QString CodeBeautifier::beautifyCode(const QString& text, CodeLanguage language) {
    if (text.trimmed().isEmpty()) return text;
    try {
        switch (language) {
            case CodeLanguage::text:
                return formatText(text);
            case CodeLanguage::javascript:
                return formatJavaScript(text);
            case CodeLanguage::json:
                return formatJson(text);
            case CodeLanguage::html:
            case CodeLanguage::xml:
                return formatXml(text);
            case CodeLanguage::graphql:
                return formatGraphQL(text);
        }
    } catch (...) {
    }
    return text;
}

QString CodeBeautifier::formatText(const QString& text) {
    QString out = text;
    // The pair must go first; replacing single carriage returns first would turn each \r\n into
    // two line breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // Two or more blank lines in a row shrink to one. The match ends at a line break, so the
    // indentation of the line after it survives.
    return replaced(out, "\\n\\s*\\n\\s*\\n", "\n\n").trimmed();
}

QString CodeBeautifier::formatJavaScript(const QString& text) {
    const auto hidden = EnvVarPlaceholder::replaceWithPlaceholders(text, false);
    return EnvVarPlaceholder::restoreFromPlaceholders(formatJavaScriptBasic(hidden.text), hidden.placeholders);
}

// Nesting is not tracked. For example, function f(){a;b;} gets a break after each semicolon, then
// a break and two spaces after the opening brace, which indents only a. The rule for closing
// braces comes after the semicolon rule and absorbs its break, so no blank line is left before the
// brace.
QString CodeBeautifier::formatJavaScriptBasic(const QString& text) {
    QString out = replaced(text, ";\\s*", ";\n");
    out = replaced(out, "\\{\\s*", " {\n  ");
    out = replaced(out, "\\s*\\}", "\n}");
    out = replaced(out, ",\\s*", ", ");
    return out.trimmed();
}

QString CodeBeautifier::formatJson(const QString& text) {
    try {
        const auto hidden = EnvVarPlaceholder::replaceWithPlaceholders(text, true);
        return EnvVarPlaceholder::restoreFromPlaceholders(reindentJson(hidden.text), hidden.placeholders);
    } catch (...) {
        // Starts over from the original text, not from the one with placeholders.
        return attemptJsonFix(text);
    }
}

QString CodeBeautifier::attemptJsonFix(const QString& text) {
    try {
        const auto hidden = EnvVarPlaceholder::replaceWithPlaceholders(text, true);
        // Three repairs in turn, traced on {a: 'x',}: the trailing comma goes, giving {a: 'x'};
        // the bare key is quoted, giving {"a": 'x'}; single quotes become double, giving {"a":
        // "x"}. The result counts only if it then parses.
        QString fixed = replaced(hidden.text, ",(\\s*[}\\]])", "\\1");
        fixed = replaced(fixed, "([{,]\\s*)(\\w+)(\\s*:)", "\\1\"\\2\"\\3");
        fixed = replaced(fixed, "'([^']*)'", "\"\\1\"");
        return EnvVarPlaceholder::restoreFromPlaceholders(reindentJson(fixed), hidden.placeholders);
    } catch (...) {
        return text;
    }
}

QString CodeBeautifier::formatXml(const QString& text) {
    const auto hidden = EnvVarPlaceholder::replaceWithPlaceholders(text, false);
    const XmlOutcome outcome = reindentXml(hidden.text);
    switch (outcome.kind) {
        case XmlOutcome::formatted:
            return EnvVarPlaceholder::restoreFromPlaceholders(outcome.text, hidden.placeholders);
        case XmlOutcome::syntaxError:
            // Passes the original text because formatXmlBasic hides the references itself.
            return formatXmlBasic(text);
        case XmlOutcome::otherFailure:
            break;
    }
    return text;
}

// Adds line breaks around tags but no indentation, since text that did not parse has no reliable
// nesting.
QString CodeBeautifier::formatXmlBasic(const QString& text) {
    const auto hidden = EnvVarPlaceholder::replaceWithPlaceholders(text, false);
    QString out = replaced(hidden.text, ">\\s*<", ">\n<");
    out = replaced(out, "<(\\w+)", "\n<\\1");
    out = replaced(out, "</(\\w+)>", "</\\1>\n");
    return EnvVarPlaceholder::restoreFromPlaceholders(out, hidden.placeholders);
}

QString CodeBeautifier::formatGraphQL(const QString& text) {
    if (text.trimmed().isEmpty()) return text;
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // Indentation in steps of two spaces; depth counts open parentheses outside strings. Both,
    // like the string state, carry over from line to line.
    int level = 0;
    int depth = 0;
    enum class Strings { none, plain, block } inside = Strings::none;
    QString out;
    for (const QString& raw : normalised.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(u'#')) {
            out += QString(level * 2, u' ') + line + u'\n';
            continue;
        }
        for (int i = 0; i < line.size(); ++i) {
            // Near the end of the line mid() returns fewer than three characters, so the
            // comparison fails without reading past the end.
            const bool tripleQuote = line.mid(i, 3) == QLatin1String("\"\"\"");
            switch (inside) {
                case Strings::none:
                    if (tripleQuote) {
                        inside = Strings::block;
                        // Together with the loop's own step this passes all three quotes, so none
                        // is read again as the start or end of a string.
                        i += 2;
                    } else if (line[i] == u'"') {
                        inside = Strings::plain;
                    } else if (line[i] == u'(') {
                        ++depth;
                    } else if (line[i] == u')') {
                        --depth;
                    }
                    break;
                case Strings::block:
                    if (tripleQuote) {
                        inside = Strings::none;
                        i += 2;
                    }
                    break;
                case Strings::plain:
                    if (line[i] == u'"') inside = Strings::none;
                    break;
            }
        }
        // Lowered before the line is written and raised after it, so braces line up with the line
        // that opened them: query {, user {, id, } and } on five lines get 0, 2, 4, 2 and 0
        // spaces. The test for zero keeps a surplus closing brace from making the level negative.
        if (line.startsWith(u'}') && level > 0) --level;
        out += QString(level * 2, u' ') + line + u'\n';
        if (line.endsWith(u'{') && depth == 0) ++level;
    }
    while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
    return out;
}

}  // namespace tolvo
