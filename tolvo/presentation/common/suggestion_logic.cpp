/*
 * Works out, without any widget, when a caret stands in an unfinished reference, what text a
 * picked name gives, and where the dropdown and the hover card go. Both insert functions find the
 * start of the reference in their own way, then share referenceEnd() for its end and replaced()
 * for the new text and caret. The placement functions compare the room on either side of the
 * anchor and shorten the list to what fits.
 */
#include "presentation/common/suggestion_logic.h"

#include <algorithm>

namespace tolvo {
namespace {

// The end of the replaced range: over the closing "}}" of the same reference when there is
// one on the line, else over any "}" right at the caret.
int referenceEnd(const QString& text, int caret) {
    // In "{{ho}}" with the caret at 4 the end is 6. In "{{ho {{id}}" with the caret at 4 the "}}"
    // closes the second reference, so the end stays at 4 and nothing after the caret is lost.
    const int close = static_cast<int>(text.indexOf(QStringLiteral("}}"), caret));
    if (close >= 0) {
        const QStringView between = QStringView(text).mid(caret, close - caret);
        if (!between.contains(u'\n') && !between.contains(QStringLiteral("{{"))) return close + 2;
        return caret;
    }
    int end = caret;
    while (end < text.size() && text[end] == u'}') ++end;
    return end;
}

// The caret lands behind the closing braces: "{{ho" with start 0, end 4 and the name "host" gives
// "{{host}}" and caret 8.
Insertion replaced(const QString& text, int start, int end, const QString& name) {
    const QString reference = QStringLiteral("{{") + name + QStringLiteral("}}");
    return {text.left(start) + reference + text.mid(end), static_cast<int>(start + reference.size())};
}

}  // namespace

std::optional<QString> variableQueryAtCaret(const QString& text, int caret) {
    if (caret < 0 || caret > text.size()) return std::nullopt;
    // Stops at 1 because text[i - 1] is read. For "a{{ho" with the caret at 5 it meets the second
    // brace at i = 2 and the query is "ho".
    for (int i = caret - 1; i >= 1; --i) {
        const QChar c = text[i];
        if (c == u'}' || c == u'\n' || c == u' ' || c == u'\t') return std::nullopt;
        if (c == u'{' && text[i - 1] == u'{') {
            const QString query = text.mid(i + 1, caret - i - 1);
            // isSpace() knows more white space than the three characters tested above, such as the
            // no-break space.
            for (const QChar q : query)
                if (q.isSpace() || q == u'{' || q == u'}') return std::nullopt;
            return query;
        }
    }
    return std::nullopt;
}

std::optional<Insertion> insertVariableInLine(const QString& text, int caret, const QString& name) {
    caret = std::clamp(caret, 0, static_cast<int>(text.size()));
    // lastIndexOf() counts a negative start from the end of the text, so a caret of 0 must not
    // reach it. One brace is enough here: "x{ho" with the caret at 4 becomes "x{{host}}".
    int start = caret > 0 ? static_cast<int>(text.lastIndexOf(u'{', caret - 1)) : -1;
    if (start < 0) return std::nullopt;
    while (start > 0 && text[start - 1] == u'{') --start;
    return replaced(text, start, referenceEnd(text, caret), name);
}

std::optional<Insertion> insertVariableInCode(const QString& text, int caret, const QString& name) {
    if (caret < 0 || caret > text.size()) return std::nullopt;
    // Searches only left of the caret, so a "{{" with the caret between its braces is not found.
    const int start =
        caret >= 2 ? static_cast<int>(QStringView(text).left(caret).lastIndexOf(QStringLiteral("{{"))) : -1;
    if (start < 0) return std::nullopt;
    return replaced(text, start, referenceEnd(text, caret), name);
}

int suggestionListHeight(int rowCount, int cap, int rowHeight) {
    // The 8 is the dropdown's margin of 4 above and below the rows: 10 rows of 48 give 6 * 48 + 8
    // = 296.
    return std::min(std::min(rowCount, 6) * rowHeight + 8, cap);
}

DropdownPlacement placeLineDropdown(const QRect& input, const QSize& window, int rowCount, int rowHeight) {
    int h = suggestionListHeight(rowCount, 300, rowHeight);
    const int roomBelow = window.height() - (input.top() + input.height());
    // An input at top 500, 30 high, in a 600-high window leaves 70 below; three rows need 152 +
    // 40, so the list opens upwards with its top at 500 - 152 - 4 = 344.
    const bool upwards = roomBelow < h + 40 && input.top() > roomBelow;
    h = upwards ? std::min(h, input.top() - 40) : std::min(h, roomBelow - 40);
    h = std::max(h, 0);
    const int top = upwards ? input.top() - h - 4 : input.bottom() + 1 + 4;
    return {QRect(input.left(), top, 250, h), upwards};
}

DropdownPlacement placeCaretDropdown(const QRect& editor, const QRect& caret, const QSize& window, int rowCount,
                                     int rowHeight) {
    int h = suggestionListHeight(rowCount, 320, rowHeight);
    const int caretY = caret.top() - editor.top();
    const int caretX = caret.left() - editor.left();
    const int lineHeight = std::max(caret.height(), 20);
    const int roomBelow = window.height() - (editor.top() + caretY) - 20;
    const bool upwards = roomBelow < h + 40 && editor.top() + caretY > roomBelow;
    // The list is a child of the window: rows beyond its edge could never be seen, so it ends
    // 8 inside the window (one row always shows).
    const int room =
        upwards ? editor.top() + caretY - 4 - 8 : window.height() - (editor.top() + caretY + lineHeight + 4) - 8;
    h = std::max(std::min(h, room), std::min(h, rowHeight + 8));
    const int top = upwards ? caretY - h - 4 : caretY + lineHeight + 4;
    // The upper bound is raised to 40 for editors narrower than 360, since std::clamp needs its
    // bounds in order.
    const int left = std::clamp(caretX, 40, std::max(40, editor.width() - 320));
    return {QRect(editor.left() + left, editor.top() + top, 280, h), upwards};
}

QPoint placeHoverCard(const QPoint& pointer, const QSize& window) {
    int left = pointer.x();
    if (left + 280 + 8 > window.width()) left = window.width() - 280 - 8;
    left = std::max(left, 8);
    int top = pointer.y() + 20;
    // Flips above the pointer when the card does not fit below: at y 500 in a 600-high window, 520
    // + 140 + 8 is too much, so the top is 340.
    if (top + 140 + 8 > window.height()) top = pointer.y() - 140 - 20;
    top = std::max(top, 8);
    return {left, top};
}

}  // namespace tolvo
