#include "presentation/widgets/code_editor/mode_lexer.h"

#include <Qsci/qsciscintilla.h>

#include "presentation/widgets/code_editor/text_offsets.h"

namespace tolvo {
namespace {

constexpr int kStateBits = 16;
// A line longer than this is shown in the text's own colour: colouring a minified body of
// megabytes on one line would hold the window for a good part of a second each time it is shown.
constexpr long kLongestColouredLine = 20000;
constexpr int kStateMask = (1 << kStateBits) - 1;

bool isBracket(unsigned char c) {
    return c == '{' || c == '}' || c == '[' || c == ']' || c == '(' || c == ')' || c == '<' || c == '>';
}

bool isQuiet(const QStringList& scopes) {
    for (const QString& s : scopes)
        if (s == QLatin1String("string") || s == QLatin1String("comment") || s == QLatin1String("regexp") ||
            s == QLatin1String("variable") || s == QLatin1String("meta"))
            return true;
    return false;
}

}  // namespace

ModeLexer::ModeLexer(const LanguageGrammar& grammar, Folding folding, QObject* parent)
    : QsciLexerCustom(parent), highlighter_(grammar), folding_(folding) {}

void ModeLexer::applyTheme(const HighlightTheme& theme, const QFont& font) {
    theme_ = theme;
    setDefaultColor(theme.text);
    setDefaultPaper(theme.background);
    setDefaultFont(font);
    setColor(theme.text, kDefaultStyle);
    setPaper(theme.background, kDefaultStyle);
    setFont(font, kDefaultStyle);
    setColor(theme.text, kDefaultTwinStyle);
    setPaper(theme.background, kDefaultTwinStyle);
    setFont(font, kDefaultTwinStyle);
    for (int i = 0; i < static_cast<int>(theme.scopes.size()); ++i) {
        QFont f = font;
        f.setItalic(theme.scopes[i].italic);
        setColor(theme.scopes[i].color, i + 1);
        setPaper(theme.background, i + 1);
        setFont(f, i + 1);
    }
}

QString ModeLexer::description(int style) const {
    if (style == kDefaultStyle || style == kDefaultTwinStyle) return QStringLiteral("root");
    if (style > 0 && style <= static_cast<int>(theme_.scopes.size())) return theme_.scopes[style - 1].scope;
    return {};
}

void ModeLexer::styleText(int start, int end) {
    QsciScintilla* control = editor();
    if (!control || end <= start) return;
    const auto send = [control](unsigned int message, unsigned long w = 0, long l = 0) {
        return control->SendScintilla(message, w, l);
    };
    const long firstLine = send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    const long lastLine = send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end - 1));
    const long carried = firstLine > 0 ? send(QsciScintillaBase::SCI_GETLINESTATE, firstLine - 1) : 0;
    int state = static_cast<int>(carried & kStateMask);
    int depth = static_cast<int>(carried >> kStateBits);

    startStyling(static_cast<int>(send(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine)));
    QByteArray bytes;
    for (long line = firstLine; line <= lastLine; ++line) {
        const long length = send(QsciScintillaBase::SCI_LINELENGTH, line);
        if (length > kLongestColouredLine) {
            // Plain, and the line leaves the state as it found it.
            stylePlain(line, length, bytes);
            send(QsciScintillaBase::SCI_SETFOLDLEVEL, static_cast<unsigned long>(line),
                 QsciScintillaBase::SC_FOLDLEVELBASE + depth);
            send(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line),
                 (static_cast<long>(depth) << kStateBits) | (state & kStateMask));
            continue;
        }
        bytes.resize(length);
        if (length > 0) control->SendScintilla(QsciScintillaBase::SCI_GETLINE, line, bytes.data());
        const QString text = QString::fromUtf8(bytes);
        const bool ascii = text.size() == bytes.size();
        tokens_.clear();
        state = highlighter_.highlightLine(state, text, tokens_);
        int styled = 0;
        for (const auto& token : tokens_) {
            const int n =
                ascii ? token.length : text_offsets::utf8Length(QStringView(text).mid(token.start, token.length));
            const auto style = theme_.styleIndexOf(token.scopes);
            setStyling(n, style ? *style + 1 : kDefaultStyle);
            styled += n;
        }
        if (styled < length) setStyling(static_cast<int>(length - styled), kDefaultStyle);

        const int delta = foldingEnabled_ ? foldDelta(text, tokens_) : 0;
        int level = QsciScintillaBase::SC_FOLDLEVELBASE + depth;
        if (delta > 0) level |= QsciScintillaBase::SC_FOLDLEVELHEADERFLAG;
        send(QsciScintillaBase::SCI_SETFOLDLEVEL, static_cast<unsigned long>(line), level);
        depth = std::clamp(depth + delta, 0, (1 << 14) - 1);
        send(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line),
             (static_cast<long>(depth) << kStateBits) | (state & kStateMask));
    }
}

// The control lays out a whole line to show any part of it, measuring it in runs of one style
// through Qt's text layout (runs of 100 characters at most): for a minified body of megabytes
// that alone held the window for most of a second. Runs of one character of a style are measured
// once and then taken from the control's cache of measured runs, so the line's characters take
// the two plain styles in turn; brackets keep the first, as the control matches a bracket only
// with one of the same style. A character outside ASCII keeps the style of its neighbours: the
// characters around it are measured with it, as one run, so that marks combine and scripts join.
void ModeLexer::stylePlain(long line, long length, QByteArray& bytes) {
    QsciScintilla* control = editor();
    bytes.resize(length);
    control->SendScintilla(QsciScintillaBase::SCI_GETLINE, static_cast<unsigned long>(line), bytes.data());
    QByteArray styles(length, static_cast<char>(kDefaultStyle));
    const auto* text = reinterpret_cast<const unsigned char*>(bytes.constData());
    char* style = styles.data();
    bool twin = false;
    for (long i = 1; i < length; ++i) {
        if (text[i - 1] < 0x80 && text[i] < 0x80) twin = !twin;
        if (twin && !isBracket(text[i])) style[i] = static_cast<char>(kDefaultTwinStyle);
    }
    control->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<unsigned long>(length), styles.constData());
}

int ModeLexer::foldDelta(QStringView text, const std::vector<Highlighter::Token>& tokens) const {
    int delta = 0;
    for (const auto& token : tokens) {
        const QStringView piece = text.mid(token.start, token.length);
        switch (folding_) {
            case Folding::none:
                return 0;
            case Folding::brackets:
                if (isQuiet(token.scopes)) break;
                for (const QChar c : piece) {
                    if (c == u'{' || c == u'[') ++delta;
                    if (c == u'}' || c == u']') --delta;
                }
                break;
            case Folding::tags:
                if (token.scopes.isEmpty() || token.scopes.back() != QLatin1String("tag")) break;
                // Adjacent pieces of one scope arrive joined ("><"), so count every mark in the piece.
                for (int i = 0; i < piece.size(); ++i) {
                    const bool pairFollows = i + 1 < piece.size();
                    if (piece[i] == u'<' && pairFollows && piece[i + 1] == u'/') {
                        --delta;
                        ++i;
                    } else if (piece[i] == u'<') {
                        ++delta;
                    } else if (piece[i] == u'/' && pairFollows && piece[i + 1] == u'>') {
                        --delta;
                        ++i;
                    }
                }
                break;
        }
    }
    return delta;
}

}  // namespace tolvo
