#include "presentation/widgets/common_views.h"

#include <QKeyEvent>
#include <QPainter>
#include <QtMath>

#include "presentation/theme/glyph.h"

namespace tolvo {

GlyphView::GlyphView(char32_t code, int size, QWidget* parent) : QWidget(parent), code_(code), size_(size) {
    setFixedSize(size, size);
}

void GlyphView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void GlyphView::setGlyph(char32_t code) {
    code_ = code;
    update();
}

void GlyphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGlyph(painter, QRectF(0, 0, size_, size_), code_, color_);
}

TextLabel::TextLabel(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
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
    if (hovered_ && isEnabled()) {
        painter.setRenderHint(QPainter::Antialiasing);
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
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

void GlyphButton::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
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

}  // namespace tolvo
