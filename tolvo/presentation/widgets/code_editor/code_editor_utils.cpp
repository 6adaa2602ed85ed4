/*
 * Checks editor text per language and counts its lines, characters and words. Each validator
 * accepts blank text, then hides variable references behind placeholders and tests what is left:
 * JSON and XML with a parser, HTML with a stack of open tags, JavaScript by balancing brackets and
 * quotes. isValidCode picks the validator, and getCodeStats builds on getWordCount.
 */
#include "presentation/widgets/code_editor/code_editor_utils.h"

#include <QRegularExpression>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <vector>

#include "presentation/widgets/code_editor/code_beautifier.h"

namespace tolvo {

bool CodeEditorUtils::isValidCode(const QString& text, CodeLanguage language) {
    switch (language) {
        case CodeLanguage::javascript:
            return isValidJavaScript(text);
        case CodeLanguage::json:
            return isValidJson(text);
        case CodeLanguage::html:
            return isValidHtml(text);
        case CodeLanguage::xml:
            return isValidXml(text);
        case CodeLanguage::text:
        // Plain text and GraphQL have no validator here, so they pass as valid.
        case CodeLanguage::graphql:
            break;
    }
    return true;
}

bool CodeEditorUtils::isValidJson(const QString& text) {
    if (text.trimmed().isEmpty()) return true;
    try {
        // Quoted mode turns a reference standing as a bare value into a JSON string, so the parser
        // accepts it.
        const auto hidden = EnvVarPlaceholder::replaceWithPlaceholders(text, true);
        return nlohmann::json::accept(hidden.text.toStdString());
    } catch (...) {
        return false;
    }
}

bool CodeEditorUtils::isValidXml(const QString& text) {
    if (text.trimmed().isEmpty()) return true;
    try {
        const QByteArray utf8 = EnvVarPlaceholder::replaceWithPlaceholders(text, false).text.toUtf8();
        pugi::xml_document doc;
        const auto result =
            doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), pugi::parse_full, pugi::encoding_utf8);
        return result && doc.document_element();
    } catch (...) {
        return false;
    }
}

// Keeps the names of open tags on a stack: a closing tag must match the top one. "<b><i></i></b>"
// empties the stack and passes; "<b><i></b>" fails at "</b>" because "i" is on top. A doctype is
// not matched, since "!" is no word character.
bool CodeEditorUtils::isValidHtml(const QString& text) {
    if (text.trimmed().isEmpty()) return true;
    static const QRegularExpression tag(QStringLiteral("<(/?)(\\w+)[^>]*>"));
    static const QStringList voidElements{QStringLiteral("br"),    QStringLiteral("hr"),     QStringLiteral("img"),
                                          QStringLiteral("input"), QStringLiteral("meta"),   QStringLiteral("link"),
                                          QStringLiteral("area"),  QStringLiteral("base"),   QStringLiteral("col"),
                                          QStringLiteral("embed"), QStringLiteral("source"), QStringLiteral("track"),
                                          QStringLiteral("wbr")};
    const QString hidden = EnvVarPlaceholder::replaceWithPlaceholders(text, false).text;
    std::vector<QString> open;
    auto it = tag.globalMatch(hidden);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString name = m.captured(2).toLower();
        // These elements have no closing tag; pushed, they would never be popped and the text
        // would read as invalid.
        if (voidElements.contains(name)) continue;
        if (m.capturedLength(1) == 0) {
            open.push_back(name);
        } else {
            if (open.empty() || open.back() != name) return false;
            open.pop_back();
        }
    }
    return open.empty();
}

bool CodeEditorUtils::isValidJavaScript(const QString& text) {
    if (text.trimmed().isEmpty()) return true;
    const QString s = EnvVarPlaceholder::replaceWithPlaceholders(text, false).text;
    int braces = 0, parens = 0, brackets = 0;
    enum class Comment { none, line, block } comment = Comment::none;
    QChar quote;  // null outside strings
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const QChar next = i + 1 < s.size() ? s[i + 1] : QChar();
        if (comment == Comment::line) {
            if (c == u'\n') comment = Comment::none;
            continue;
        }
        if (comment == Comment::block) {
            if (c == u'*' && next == u'/') {
                comment = Comment::none;
                // Steps over the "/" so that it cannot start another comment with the character
                // after it.
                ++i;
            }
            continue;
        }
        const bool isQuote = c == u'"' || c == u'\'' || c == u'`';
        if (isQuote && (i == 0 || s[i - 1] != u'\\')) {
            if (quote.isNull()) {
                quote = c;
            } else if (quote == c) {
                quote = QChar();
            }
            continue;
        }
        if (!quote.isNull()) continue;
        if (c == u'/' && next == u'/') {
            comment = Comment::line;
            ++i;
        } else if (c == u'/' && next == u'*') {
            comment = Comment::block;
            ++i;
        } else if (c == u'{') {
            ++braces;
        } else if (c == u'}') {
            --braces;
        } else if (c == u'(') {
            ++parens;
        } else if (c == u')') {
            --parens;
        } else if (c == u'[') {
            ++brackets;
        } else if (c == u']') {
            --brackets;
        }
    }
    // The comment state is not asked for, so a text may end inside a line comment.
    return braces == 0 && parens == 0 && brackets == 0 && quote.isNull();
}

// Punctuation parts words as spaces do: {"id": 42} becomes "id 42" and counts 2.
int CodeEditorUtils::getWordCount(const QString& text) {
    if (text.trimmed().isEmpty()) return 0;
    static const QRegularExpression separators(QStringLiteral("[{}()\\[\\];,.:\"]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString s = text;
    s.replace(separators, QStringLiteral(" "));
    s = s.replace(spaces, QStringLiteral(" ")).trimmed();
    // Text of punctuation alone, such as "{}", ends up empty here; splitting it would give one
    // empty piece and count 1.
    if (s.isEmpty()) return 0;
    return static_cast<int>(s.split(u' ').size());
}

CodeStats CodeEditorUtils::getCodeStats(const QString& text) {
    // Lines are the line breaks plus one, so an empty text has one line and "a\nb" has two.
    return {static_cast<int>(text.count(u'\n')) + 1, static_cast<int>(text.size()), getWordCount(text)};
}

QString CodeEditorUtils::formatCount(long long count) {
    if (count < 1000) return QString::number(count);
    if (count < 1000000) return QString::number(static_cast<double>(count) / 1000.0, 'f', 1) + u'K';
    return QString::number(static_cast<double>(count) / 1000000.0, 'f', 1) + u'M';
}

}  // namespace tolvo
