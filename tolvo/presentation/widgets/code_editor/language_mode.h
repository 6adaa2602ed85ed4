#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tolvo {

struct LanguageMode;
using ModePtr = std::shared_ptr<const LanguageMode>;

// One mode of a grammar in the highlight.js mode model: a region opened by `begin` (or made of
// `match` alone) and closed by `end`, scoped, with the modes that may begin inside it.
struct LanguageMode {
    QString scope{};
    QString begin{};
    QString end{};
    QString match{};                                      // the whole region; stands for a begin without end
    QString beginKeywords{};                              // space-separated words that open the mode (as whole words)
    QString illegal{};                                    // ends the region when met
    std::vector<std::pair<QString, QString>> keywords{};  // class ("keyword", "literal", "built_in") to words
    std::vector<ModePtr> contains{};
    std::vector<ModePtr> variants{};  // alternatives sharing the other fields
    bool excludeBegin = false;
    bool excludeEnd = false;
    bool returnBegin = false;
    double relevance = 1;  // kept for completeness; the editor does no language detection
};

// A grammar: the top-level mode of a language.
struct LanguageGrammar {
    QString name{};
    QStringList aliases{};
    bool caseInsensitive = false;
    bool unicode = false;
    QString illegal{};
    std::vector<std::pair<QString, QString>> keywords{};
    std::vector<ModePtr> contains{};
};

inline ModePtr mode(LanguageMode m) {
    return std::make_shared<const LanguageMode>(std::move(m));
}

// Runs a grammar over text, one line at a time. A line is highlighted from the state the line
// before it ended in (the open modes), so a caller can start at any line whose starting state
// it kept. Not thread-safe; each control has its own.
class Highlighter {
public:
    struct Token {
        int start = 0;
        int length = 0;
        QStringList scopes;  // outermost first; empty for plain text
    };

    explicit Highlighter(const LanguageGrammar& grammar);
    ~Highlighter();
    Highlighter(const Highlighter&) = delete;
    Highlighter& operator=(const Highlighter&) = delete;

    static constexpr int kInitialState = 0;

    // Tokens of `line` (its line break included, so that patterns may see it) appended to `out`,
    // covering the whole line; returns the state at its end.
    int highlightLine(int state, QStringView line, std::vector<Token>& out);
    // The whole text, line by line from the initial state (for tests and one-off use).
    std::vector<Token> highlight(QStringView text);
    // The scopes of the character at `index` of `text`, outermost first.
    QStringList scopesAt(QStringView text, int index);

private:
    struct Compiled;
    int stateOf(const std::vector<const Compiled*>& stack);

    std::vector<std::unique_ptr<Compiled>> compiled_;
    const Compiled* root_ = nullptr;
    std::vector<std::vector<const Compiled*>> states_;
    std::map<std::vector<const Compiled*>, int> stateIds_;
};

}  // namespace tolvo
