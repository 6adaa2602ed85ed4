#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QStringList>
#include <vector>

class QPainter;

namespace tolvo {

// Plain text that wraps at word boundaries and, where one word (a long URL) is wider than a
// line, inside the word too: nothing of it runs past the right edge.
class WrapAnywhereLabel : public QLabel {
public:
    explicit WrapAnywhereLabel(const QString& text, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text of each line as drawn at the label's width, and the widest line's width.
    QStringList shownLines() const;
    qreal widestShownLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        QString text;
        qreal width = 0;
    };
    // Lays the text out for `width`, collects its `lines` and draws it with `painter` (each when
    // given). Returns the height.
    qreal layOut(qreal width, std::vector<Line>* lines, QPainter* painter) const;
};

// A text a user must be able to read to its end before answering (what an agent asks to do),
// at most `maximumHeight` high: it keeps its whole height inside and scrolls, by the wheel, the
// scroll bar, and by the keys once it has the focus (the arrows, Page Up and Page Down, Home and
// End with or without Ctrl), however many lines it holds.
class ScrollingText : public QScrollArea {
public:
    enum class Focus {
        always,        // a stop of the Tab order whatever its length
        whenItScrolls  // a stop only while it is longer than it is shown
    };
    ScrollingText(WrapAnywhereLabel* text, int maximumHeight, Focus focus, QWidget* parent);
    WrapAnywhereLabel* text() const { return text_; }
    // As wide as the text would like, as high as its lines at that width, within the maximum.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The viewport narrows when the scroll bar shows: the text is laid out again for its width.
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitText();

    WrapAnywhereLabel* text_;
    Focus focus_;
};

}  // namespace tolvo
