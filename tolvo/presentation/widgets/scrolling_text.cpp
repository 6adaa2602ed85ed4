/*
 * Wraps plain text at any character where needed and shows it in a box that scrolls vertically.
 * One routine, `layOut`, does the measuring, the line listing and the painting, so the height the
 * label reports matches what it draws. The scroll area resizes the label itself: each resize of
 * the area or its viewport runs `fitText`, which asks the label for its height at the viewport's
 * width and then settles whether the area takes focus.
 */
#include "presentation/widgets/scrolling_text.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tolvo {

WrapAnywhereLabel::WrapAnywhereLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Markup in the text is shown literally, not interpreted.
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal WrapAnywhereLabel::layOut(qreal width, std::vector<Line>* lines, QPainter* painter) const {
    const auto margins = contentsMargins();
    // Kept at 1 or more, so margins wider than the label can't give a line a negative width.
    const qreal lineWidth = std::max<qreal>(1, width - margins.left() - margins.right());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QString shown = text();
    qreal y = margins.top();
    qsizetype start = 0;
    // `<=` gives the empty paragraph after a final newline its own turn: "a\n" has size 2, so the
    // passes start at 0 and 2, and the next start, 3, ends the loop. Empty text still gets one
    // pass.
    while (start <= shown.size()) {
        auto end = shown.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = shown.size();
        const QString paragraph = shown.mid(start, end - start);
        QTextLayout layout(paragraph, font());
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        qreal top = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, top));
            top += line.height();
            if (lines)
                lines->push_back(
                    {.text = paragraph.mid(line.textStart(), line.textLength()), .width = line.naturalTextWidth()});
        }
        layout.endLayout();
        if (painter) layout.draw(painter, QPointF(margins.left(), y));
        // A paragraph takes at least one line spacing, so blank lines keep their height.
        y += std::max(top, QFontMetricsF(font()).lineSpacing());
        start = end + 1;
    }
    return y + margins.bottom();
}

int WrapAnywhereLabel::heightForWidth(int width) const {
    // Rounded up, as a truncated height would cut into the last line.
    return static_cast<int>(std::ceil(layOut(width, nullptr, nullptr)));
}

QSize WrapAnywhereLabel::sizeHint() const {
    // As wide as its widest paragraph, at most a dialog's line; as high as that width needs.
    constexpr int kPreferredWidth = 360;
    std::vector<Line> lines;
    // At this width practically nothing wraps, so each line measured is a whole paragraph.
    layOut(1e6, &lines, nullptr);
    qreal widest = 0;
    for (const auto& line : lines) widest = std::max(widest, line.width);
    const auto margins = contentsMargins();
    // Rounding up keeps the widest paragraph from wrapping over a fraction of a pixel. Without
    // margins, 120.3 gives 121, while 500 is capped at 360 and wraps.
    const int width = std::min(kPreferredWidth, static_cast<int>(std::ceil(widest)) + margins.left() + margins.right());
    return {width, heightForWidth(width)};
}

// Eight average characters by one line, whatever the text, so a long word doesn't force a layout
// to stay wide.
QSize WrapAnywhereLabel::minimumSizeHint() const {
    const int width = QFontMetrics(font()).averageCharWidth() * 8;
    return {width, QFontMetrics(font()).lineSpacing()};
}

QStringList WrapAnywhereLabel::shownLines() const {
    std::vector<Line> lines;
    layOut(width(), &lines, nullptr);
    QStringList out;
    for (const auto& line : lines) out.push_back(line.text);
    return out;
}

qreal WrapAnywhereLabel::widestShownLine() const {
    std::vector<Line> lines;
    layOut(width(), &lines, nullptr);
    qreal widest = 0;
    for (const auto& line : lines) widest = std::max(widest, line.width);
    return widest;
}

// Replaces QLabel's own painting, which would break lines by different rules than `heightForWidth`
// measured.
void WrapAnywhereLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    layOut(width(), nullptr, &painter);
}

// `text` must not be null: it is measured here and then handed to the scroll area, which owns it
// from `setWidget` on.
ScrollingText::ScrollingText(WrapAnywhereLabel* text, int maximumHeight, Focus focus, QWidget* parent)
    : QScrollArea(parent), text_(text), focus_(focus) {
    setFrameShape(QFrame::NoFrame);
    // The text is sized here, to the whole height its lines take at the width shown: a scroll
    // area that sized it would squeeze it to the box and hide its end.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text->resize(text->sizeHint());
    setWidget(text);
    viewport()->setAutoFillBackground(false);
    text->setAutoFillBackground(false);
    setFocusPolicy(focus == Focus::always ? Qt::StrongFocus : Qt::NoFocus);
    setMaximumHeight(maximumHeight);
    // Keeps a layout from squeezing a short text until it scrolls: with a maximum of 200, a text
    // 50 high gets a minimum of 54, and one 300 high gets 200.
    setMinimumHeight(std::min(maximumHeight, text->sizeHint().height() + 4));
}

QSize ScrollingText::sizeHint() const {
    const auto wanted = text_->sizeHint();
    const int frame = 2 * frameWidth();
    return {wanted.width() + frame, std::min(maximumHeight(), wanted.height() + frame)};
}

void ScrollingText::fitText() {
    const int width = std::max(1, viewport()->width());
    const int height = text_->heightForWidth(width);
    // Resizing the text can show or hide the scroll bar, which changes the viewport's width and
    // leads back here through `viewportEvent`. Skipping an unchanged size lets that settle.
    if (text_->size() != QSize(width, height)) text_->resize(width, height);
    // Under `whenItScrolls` the policy follows each fit, so a text that comes to fit its box drops
    // out of the Tab order.
    if (focus_ == Focus::whenItScrolls) setFocusPolicy(height > viewport()->height() ? Qt::StrongFocus : Qt::NoFocus);
}

void ScrollingText::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitText();
}

bool ScrollingText::viewportEvent(QEvent* event) {
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize) fitText();
    return handled;
}

// Home and End are matched without looking at modifiers, so Ctrl changes nothing. Returning leaves
// the event accepted, so it doesn't travel on to the parent; other keys get the base class's
// scrolling.
void ScrollingText::keyPressEvent(QKeyEvent* event) {
    auto* bar = verticalScrollBar();
    switch (event->key()) {
        case Qt::Key_Home:
            bar->setValue(bar->minimum());
            return;
        case Qt::Key_End:
            bar->setValue(bar->maximum());
            return;
        default:
            QScrollArea::keyPressEvent(event);
    }
}

}  // namespace tolvo
