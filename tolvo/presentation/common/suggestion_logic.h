#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace tolvo {

// Where the caret stands in an unfinished variable reference: after "{{" and a run of
// characters that holds no white space and no brace. The query is that run (maybe empty).
std::optional<QString> variableQueryAtCaret(const QString& text, int caret);

// The text after a suggestion was picked, and where the caret goes.
struct Insertion {
    QString text;
    int caret = 0;
    bool operator==(const Insertion&) const = default;
};

// The single-line inputs: the reference starts at the first brace of the run of "{" before the
// caret. None when there is no "{" before the caret.
std::optional<Insertion> insertVariableInLine(const QString& text, int caret, const QString& name);
// The code editor: the reference starts at the last "{{" before the caret.
std::optional<Insertion> insertVariableInCode(const QString& text, int caret, const QString& name);

// The dropdown's height for a number of rows of `rowHeight` (48 at the first zoom; 6 at most
// shown), capped.
int suggestionListHeight(int rowCount, int cap, int rowHeight = 48);

// The single-line dropdown: under the input, or over it when there is no room below.
struct DropdownPlacement {
    QRect geometry;  // in the window's coordinates
    bool upwards = false;
};
DropdownPlacement placeLineDropdown(const QRect& input, const QSize& window, int rowCount, int rowHeight = 48);
// The code editor's dropdown, next to the caret (both in the window's coordinates).
DropdownPlacement placeCaretDropdown(const QRect& editor, const QRect& caret, const QSize& window, int rowCount,
                                     int rowHeight = 48);

// The hover card (280 by about 140) next to the pointer, inside the window.
QPoint placeHoverCard(const QPoint& pointer, const QSize& window);

}  // namespace tolvo
