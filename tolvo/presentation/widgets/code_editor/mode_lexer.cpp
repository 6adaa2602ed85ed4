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
    for (int i = 0; i < static_cast<int>(theme.scopes.size()); ++i) {
        QFont f = font;
        f.setItalic(theme.scopes[i].italic);
        setColor(theme.scopes[i].color, i + 1);
        setPaper(theme.background, i + 1);
        setFont(f, i + 1);
    }
}

QString ModeLexer::description(int style) const {
    if (style == kDefaultStyle) return QStringLiteral("root");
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
            setStyling(static_cast<int>(length), kDefaultStyle);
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
