#pragma once

#include <QLabel>

#include <functional>

#include "presentation/theme/text_style.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/common_views.h"

namespace tolvo::readiness_ui {

// A style for the theme in force: (theme, dark) → style or colour.
using StyleFor = std::function<TextStyle(const EnhancedThemeManager&, bool dark)>;
using ColorFor = std::function<QColor(const EnhancedThemeManager&, bool dark)>;

StyleFor body();
StyleFor bodyStrong();
StyleFor caption();
StyleFor secondaryCaption();
StyleFor subtitle();
StyleFor inputText();
ColorFor secondaryColor();
ColorFor fixedColor(std::function<QColor(bool dark)> color);

// One line of text (an ellipsis when it does not fit) that restyles with the theme.
class Text : public Themed<TextLabel> {
public:
    Text(const QString& text, StyleFor style, QWidget* parent, const QString& objectName = {});

protected:
    void onThemeChanged() override;

private:
    StyleFor style_;
};

// Text that wraps onto as many lines as it needs, selectable.
class Paragraph : public Themed<QLabel> {
public:
    Paragraph(const QString& text, StyleFor style, QWidget* parent, const QString& objectName = {});

protected:
    void onThemeChanged() override;

private:
    StyleFor style_;
};

class Glyph : public Themed<GlyphView> {
public:
    Glyph(char32_t code, int size, ColorFor color, QWidget* parent);

protected:
    void onThemeChanged() override;

private:
    ColorFor color_;
};

// A rounded panel for a section; with `accentBar`, a 3-wide bar of the accent colour at half
// strength runs down its left edge.
class Card : public Themed<QWidget> {
public:
    explicit Card(QWidget* parent, bool accentBar = false);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool accentBar_;
};

// A one-pixel line between rows.
class Hairline : public Themed<QWidget> {
public:
    explicit Hairline(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A section's label: upper-cased caption, semi-bold, in the secondary colour.
Text* sectionLabel(const QString& text, QWidget* parent);

}  // namespace tolvo::readiness_ui
