/*
 * Splits a curl command into typed spans and paints them in a read-only text view. highlightCurl()
 * cuts the text at line breaks, and highlightLine() cuts a line into blanks and tokens, which
 * classify() types by their look alone. No state passes from one line to the next, so a quote left
 * open ends with its line. CurlSyntaxText::render() turns the spans into character formats through
 * colorOf() and weightOf(), and runs again when the command or the theme changes. The spans joined
 * together must give back the input exactly, because the view shows nothing but them.
 */
#include "presentation/export_dialogs/curl_syntax_highlighter.h"

#include <QTextCharFormat>
#include <QTextCursor>

#include "presentation/theme/colors.h"
#include "presentation/widgets/focus_ring.h"

namespace tolvo {
namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Up to the next blank or tab; a backslash takes the character after it along.
int regularTokenEnd(const QString& line, int start) {
    int i = start;
    while (i < line.size() && !isBlank(line[i])) {
        if (line[i] == u'\\' && i + 1 < line.size()) {
            i += 2;
        } else {
            ++i;
        }
    }
    // The result is at least start + 1, so the loop in highlightLine() moves forward whatever the
    // start character is.
    return std::max(i, start + 1);
}

// Through the closing quote of the same kind (an escaped one does not close), or the line's end.
int quotedTokenEnd(const QString& line, int start) {
    const QChar quote = line[start];
    // Starts after the opening quote, which would otherwise close the token at once.
    int i = start + 1;
    while (i < line.size()) {
        if (line[i] == u'\\' && i + 1 < line.size()) {
            i += 2;
            continue;
        }
        if (line[i] == quote) return i + 1;
        ++i;
    }
    return static_cast<int>(line.size());
}

// Drops quotes at any position, not just the outer pair; the result serves the tests below and is
// never shown.
QString unquoted(const QString& token) {
    QString out = token;
    out.remove(u'"');
    out.remove(u'\'');
    return out;
}

// A known scheme is enough, and so is a dot in text that does not start with a dash:
// api.test/users passes without a scheme.
bool looksLikeUrl(const QString& token) {
    const QString rest = unquoted(token);
    for (const char* scheme : {"http://", "https://", "ftp://", "ftps://"})
        if (rest.startsWith(QLatin1String(scheme))) return true;
    return rest.contains(u'.') && !rest.startsWith(u'-');
}

// Judges by the first character inside the quotes: a brace or bracket suggests JSON, an angle
// bracket XML or HTML.
bool looksLikeData(const QString& token) {
    const QString rest = unquoted(token).trimmed();
    return rest.startsWith(u'{') || rest.startsWith(u'[') || rest.startsWith(u'<');
}

// The order of the tests decides. A dash at the start makes a flag before the rest is looked at,
// and a bare token can only become a url or a value; header, data and string are for tokens that
// open with a quote.
CurlTokenType classify(const QString& token, bool commandContext) {
    if (commandContext && token.compare(QLatin1String("curl"), Qt::CaseInsensitive) == 0) return CurlTokenType::command;
    if (token.startsWith(u'-')) return CurlTokenType::flag;
    const bool quoted = token.startsWith(u'"') || token.startsWith(u'\'');
    if (!quoted) return looksLikeUrl(token) ? CurlTokenType::url : CurlTokenType::value;
    if (token.contains(u':') && !looksLikeUrl(token)) return CurlTokenType::header;
    if (looksLikeData(token)) return CurlTokenType::data;
    return CurlTokenType::string;
}

// Appends the line's spans to out without its line break, which highlightCurl() adds. Blanks get
// spans of their own, so that nothing of the line is lost.
void highlightLine(const QString& line, std::vector<CurlSpan>& out) {
    const QString trimmed = line.trimmed();
    // A comment line is one span with its indentation, and quotes or flags inside it are not
    // looked at.
    if (trimmed.startsWith(u'#')) {
        out.push_back({.text = line, .kind = CurlSpan::Kind::comment});
        return;
    }
    if (trimmed.isEmpty()) {
        out.push_back({.text = line, .kind = CurlSpan::Kind::plain});
        return;
    }
    // Tested on the trimmed line, so an indented curl still counts as the command; on other lines
    // the word does so only at index 0.
    const bool curlLine = trimmed.toLower().startsWith(QLatin1String("curl"));
    int i = 0;
    while (true) {
        const int blanks = i;
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i > blanks) out.push_back({.text = line.mid(blanks, i - blanks), .kind = CurlSpan::Kind::plain});
        // Leaves after the blanks were pushed, so trailing white space is kept.
        if (i >= line.size()) return;
        const bool quoted = line[i] == u'"' || line[i] == u'\'';
        // A closing quote ends the token even when no blank follows; the next round then starts
        // right behind it with an empty run of blanks.
        const int end = quoted ? quotedTokenEnd(line, i) : regularTokenEnd(line, i);
        const QString token = line.mid(i, end - i);
        out.push_back({.text = token, .kind = CurlSpan::Kind::token, .type = classify(token, i == 0 || curlLine)});
        i = end;
    }
}

}  // namespace

std::vector<CurlSpan> CurlSyntaxHighlighter::highlightCurl(const QString& text) {
    std::vector<CurlSpan> out;
    if (text.isEmpty()) {
        out.push_back({.text = text, .kind = CurlSpan::Kind::plain});
        return out;
    }
    const auto lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // The break goes before each line but the first, so "a\nb" gives a, break, b, and a break
        // at the end of the text is kept as well.
        if (n > 0) out.push_back({.text = QStringLiteral("\n"), .kind = CurlSpan::Kind::plain});
        highlightLine(lines[n], out);
    }
    return out;
}

QColor CurlSyntaxHighlighter::colorOf(const CurlSpan& span, bool dark) {
    if (span.kind == CurlSpan::Kind::comment) return pick(dark, 0xFF8B949E, 0xFF6A737D);
    if (span.kind == CurlSpan::Kind::plain) return pick(dark, 0xFFFFFFFF, 0xFF000000);
    switch (span.type) {
        case CurlTokenType::command:
            return pick(dark, 0xFFFF7B72, 0xFFCF222E);
        case CurlTokenType::flag:
            return pick(dark, 0xFF79C0FF, 0xFF0550AE);
        case CurlTokenType::url:
            return pick(dark, 0xFF7EE787, 0xFF116329);
        case CurlTokenType::header:
            return pick(dark, 0xFFD2A8FF, 0xFF8250DF);
        case CurlTokenType::data:
            return pick(dark, 0xFFFFA657, 0xFF953800);
        case CurlTokenType::string:
            return pick(dark, 0xFFA5D6FF, 0xFF0A3069);
        case CurlTokenType::value:
            break;
    }
    return pick(dark, 0xFFFFFFFF, 0xFF000000);
}

int CurlSyntaxHighlighter::weightOf(const CurlSpan& span) {
    // Kind is checked first: a comment or plain span carries the default type, which says nothing
    // about it.
    if (span.kind != CurlSpan::Kind::token) return QFont::Normal;
    if (span.type == CurlTokenType::command) return QFont::Bold;
    if (span.type == CurlTokenType::flag) return QFont::DemiBold;
    return QFont::Normal;
}

CurlSyntaxText::CurlSyntaxText(QWidget* parent) : Themed<QTextEdit>(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setObjectName(QStringLiteral("curlCommandText"));
    setAccessibleName(QStringLiteral("Generated cURL command"));
    // Read-only, it shows no caret: the ring is what says it holds the keys.
    FocusRing::attach(this);
    // The view has a defined look before the first setCommand().
    render();
}

void CurlSyntaxText::setCommand(const QString& command) {
    // Setting the same command again leaves the document alone; a new render would clear it and
    // lose the user's selection. An empty document is rendered anyway.
    if (command == command_ && !document()->isEmpty()) return;
    command_ = command;
    render();
}

void CurlSyntaxText::onThemeChanged() {
    // The colours are stored in the inserted text's formats, so a new theme shows only after the
    // text is built again.
    render();
    Themed<QTextEdit>::onThemeChanged();
}

void CurlSyntaxText::render() {
    const bool dark = isDarkTheme();
    QPalette p = palette();
    // A transparent base lets the panel behind the text show through.
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    // The cursor below starts in an empty document, so each insert appends and the spans keep
    // their order.
    clear();
    QTextCursor cursor(document());
    for (const auto& span : CurlSyntaxHighlighter::highlightCurl(command_)) {
        QTextCharFormat format;
        format.setFontFamilies(
            {QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        format.setFontWeight(CurlSyntaxHighlighter::weightOf(span));
        format.setFontItalic(span.kind == CurlSpan::Kind::comment);
        format.setForeground(CurlSyntaxHighlighter::colorOf(span, dark));
        cursor.insertText(span.text, format);
    }
}

}  // namespace tolvo
