/*
 * Paints glyphs and short texts in small widgets, and keeps a read-only text view as tall as its
 * wrapped lines. The painted widgets hold their look in fields: a setter stores the value and asks
 * for a repaint, and also tells the layout where the preferred size depends on it. The text view
 * works the other way round, from the laid-out document to the widget: new text or a new width
 * changes the lines, and the height is then fixed to fit them.
 */
#include "presentation/widgets/common_views.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QtMath>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"

namespace tolvo {

GlyphView::GlyphView(char32_t code, int size, QWidget* parent) : Themed<QWidget>(parent), code_(code), size_(size) {
    setFixedSize(size, size);
}

void GlyphView::setColor(const QColor& color) {
    color_ = color;
    update();
}

QColor GlyphView::color() const {
    // Without a colour of its own the view takes the theme's body colour, looked up at each paint
    // and not stored.
    return color_ ? *color_ : AppTextStyles::fluentBody(theme()).color;
}

void GlyphView::setGlyph(char32_t code) {
    code_ = code;
    update();
}

// In the middle of the view: a view given a box larger than its glyph (a tile, a badge) shows it
// centred there, not in its top left corner.
void GlyphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGlyph(painter, QRectF((width() - size_) / 2.0, (height() - size_) / 2.0, size_, size_), code_, color());
}

TextLabel::TextLabel(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    // The height is held to the size hint, while the width may shrink below it, down to the zero
    // of minimumSizeHint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLabel::setText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
}

void TextLabel::setStyle(const TextStyle& style) {
    style_ = style;
    updateGeometry();
    update();
}

void TextLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QSize TextLabel::sizeHint() const {
    const QSizeF s = style_.measure(text_);
    // Rounded up so that a fraction of a pixel is not cut off, with one pixel to spare in width: a
    // text of 40.2 by 15.5 asks for 42 by 16.
    return QSize(qCeil(s.width()) + 1, qCeil(s.height()));
}

QSize TextLabel::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style_.paint(painter, QRectF(rect()), text_, static_cast<int>(alignment_));
}

GlyphButton::GlyphButton(char32_t code, int glyphSize, int padding, QWidget* parent)
    : QAbstractButton(parent), code_(code), glyphSize_(glyphSize), padding_(padding) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void GlyphButton::setGlyph(char32_t code) {
    code_ = code;
    update();
}

void GlyphButton::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize GlyphButton::sizeHint() const {
    return QSize(glyphSize_ + 2 * padding_, glyphSize_ + 2 * padding_);
}

void GlyphButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Enabled is tested here as well, because the hover flag stays set if the button is disabled
    // under the pointer.
    if (hovered_ && isEnabled()) {
        painter.setRenderHint(QPainter::Antialiasing);
        // The alpha is changed on a copy, as the glyph and the focus ring still need the full
        // colour.
        QColor hover = color_;
        hover.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const QRectF r((width() - glyphSize_) / 2.0, (height() - glyphSize_) / 2.0, glyphSize_, glyphSize_);
    paintGlyph(painter, r, code_, color_);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color_, 1.5));
        // The inset is half the pen's width of 1.5, so the whole stroke falls inside the widget
        // and is not clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

void GlyphButton::keyPressEvent(QKeyEvent* event) {
    // Enter on the keypad carries the keypad modifier, which must not count; with Ctrl, Shift or
    // Alt the key goes to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Repeats of a held key are accepted without a click, so one press clicks once.
        if (!event->isAutoRepeat() && isEnabled()) click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void GlyphButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void GlyphButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

WrappedText::WrappedText(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    // Breaks inside words too: with both scroll bars off, a long unbroken string would otherwise
    // run out of view.
    setWordWrapMode(QTextOption::WrapAnywhere);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    fitHeight();
}

void WrappedText::setText(const QString& text) {
    // Setting the same text again would drop the user's selection and cursor position, so it is
    // skipped.
    if (text != toPlainText()) setPlainText(text);
    fitHeight();
}

void WrappedText::setTextColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

QSize WrappedText::sizeHint() const {
    // The height was already fixed by fitHeight, so both hints report it as it stands.
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize WrappedText::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 8, height()};
}

void WrappedText::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // Comes after the base class has handled the resize, so that the lines measured are those
    // wrapped at the new width.
    fitHeight();
}

// As tall as the laid-out lines of every block at the present width.
void WrappedText::fitHeight() {
    qreal lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += blockBoundingRect(block).height();
    const QMargins m = contentsMargins();
    // Three lines of 16.5 make 49.5, rounded up to 50, and 51 with the spare pixel when margins
    // and frame are zero.
    const int wanted = static_cast<int>(std::ceil(lines)) + m.top() + m.bottom() + 2 * frameWidth() + 1;
    // Fixing the height causes a resize, which calls this method again; the comparison ends that
    // round once the height fits.
    if (height() != wanted) {
        setFixedHeight(wanted);
        updateGeometry();
    }
}

}  // namespace tolvo
