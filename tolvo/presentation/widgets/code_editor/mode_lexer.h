#pragma once

#include <Qsci/qscilexercustom.h>

#include <QFont>
#include <vector>

#include "presentation/widgets/code_editor/highlight_theme.h"
#include "presentation/widgets/code_editor/language_mode.h"

namespace tolvo {

// Styles the text of a code-editor control with one of our grammars. The control asks only for
// the lines it is about to show (and, while idle, for the rest), so a very large text costs
// nothing until it is scrolled to. Each line keeps the grammar's state and the fold depth at
// its end in the control's line state, so styling can resume at any line.
class ModeLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    enum class Folding { none, brackets, tags };

    ModeLexer(const LanguageGrammar& grammar, Folding folding, QObject* parent = nullptr);

    void applyTheme(const HighlightTheme& theme, const QFont& font);
    void setFoldingEnabled(bool enabled) { foldingEnabled_ = enabled; }

    const char* language() const override { return "Tolvo"; }
    QString description(int style) const override;
    void styleText(int start, int end) override;

    static constexpr int kDefaultStyle = 0;
    // The text's own colour again, under another number: a line too long to colour alternates
    // the two from one character to the next (see styleText).
    static constexpr int kDefaultTwinStyle = 40;

private:
    void stylePlain(long line, long length, QByteArray& bytes);
    int foldDelta(QStringView text, const std::vector<Highlighter::Token>& tokens) const;

    Highlighter highlighter_;
    HighlightTheme theme_;
    Folding folding_;
    bool foldingEnabled_ = true;
    std::vector<Highlighter::Token> tokens_;
};

}  // namespace tolvo
