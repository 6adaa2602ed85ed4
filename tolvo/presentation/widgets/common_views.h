#pragma once

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QWidget>
#include <optional>

#include "presentation/theme/text_style.h"
#include "presentation/theme/themed.h"

namespace tolvo {

// A glyph of a fixed size in one colour, centred in the view; until it is given one, in the
// theme's text colour (never black on a dark card).
class GlyphView : public Themed<QWidget> {
    Q_OBJECT

public:
    GlyphView(char32_t code, int size, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    void setGlyph(char32_t code);
    char32_t glyph() const { return code_; }
    QColor color() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    char32_t code_;
    int size_;
    std::optional<QColor> color_;
};

// One line of text in a kit text style, cut with an ellipsis when it does not fit.
class TextLabel : public QWidget {
    Q_OBJECT

public:
    explicit TextLabel(QString text = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setStyle(const TextStyle& style);
    void setAlignment(Qt::Alignment alignment);
    QString text() const { return text_; }
    const TextStyle& style() const { return style_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    TextStyle style_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

// A borderless button showing one glyph, with padding around it.
class GlyphButton : public QAbstractButton {
public:
    GlyphButton(char32_t code, int glyphSize, int padding, QWidget* parent = nullptr);
    void setGlyph(char32_t code);
    void setColor(const QColor& color);
    char32_t glyph() const { return code_; }
    QColor color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    // Space, Return and Enter press it while it has the keyboard focus.
    void keyPressEvent(QKeyEvent*) override;

private:
    char32_t code_;
    int glyphSize_;
    int padding_;
    QColor color_ = Qt::black;
    bool hovered_ = false;
};

// Read-only text that breaks anywhere (a token has no spaces to break at) and is exactly as tall
// as its lines at the width it is given, so that nothing below it covers it; it can be selected
// and copied as it is.
class WrappedText : public QPlainTextEdit {
public:
    explicit WrappedText(QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }
    void setText(const QString& text);
    void setTextColor(const QColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};

}  // namespace tolvo
