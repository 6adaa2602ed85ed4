/*
 * Builds text labels, glyphs, cards and divider lines whose look is worked out from the theme when
 * it is needed. The small factories return functions instead of finished styles or colours; Text,
 * Paragraph and Glyph keep such a function and call it with the theme and dark flag whenever
 * onThemeChanged runs. Card and Hairline keep no colours and choose them anew in each paint.
 */
#include "presentation/mcp/readiness_widgets.h"

#include <QPainter>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_text_styles.h"

namespace tolvo::readiness_ui {

StyleFor body() {
    return [](const EnhancedThemeManager& t, bool) { return AppTextStyles::fluentBody(t); };
}
StyleFor bodyStrong() {
    return [](const EnhancedThemeManager& t, bool) { return AppTextStyles::fluentBodyStrong(t); };
}
StyleFor caption() {
    return [](const EnhancedThemeManager& t, bool) { return AppTextStyles::fluentCaption(t); };
}
StyleFor secondaryCaption() {
    return [](const EnhancedThemeManager& t, bool) {
        return AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color);
    };
}
StyleFor subtitle() {
    return [](const EnhancedThemeManager& t, bool) { return AppTextStyles::fluentSubtitle(t); };
}
// The kit's input text: 14, scaled with the font, in the primary text colour.
StyleFor inputText() {
    return [](const EnhancedThemeManager& t, bool) { return AppTextStyles::fluentBody(t); };
}
ColorFor secondaryColor() {
    return [](const EnhancedThemeManager& t, bool) { return AppTextStyles::secondaryText(t).color; };
}
// Adapts a colour that depends only on the dark flag to the ColorFor signature, ignoring the theme
// manager. The callable is moved into the returned closure, so whatever it captures by reference
// must outlive the widget using it.
ColorFor fixedColor(std::function<QColor(bool dark)> color) {
    return [color = std::move(color)](const EnhancedThemeManager&, bool dark) { return color(dark); };
}

Text::Text(const QString& text, StyleFor style, QWidget* parent, const QString& objectName)
    : Themed<TextLabel>(text, parent), style_(std::move(style)) {
    if (!objectName.isEmpty()) setObjectName(objectName);
    setAccessibleName(text);
    // Applies the first style. During construction this call resolves to Text's own override, and
    // it needs style_ to be set already, which the initialiser list ensures.
    onThemeChanged();
}

void Text::onThemeChanged() {
    setStyle(style_(theme(), isDarkTheme()));
}

Paragraph::Paragraph(const QString& text, StyleFor style, QWidget* parent, const QString& objectName)
    : Themed<QLabel>(text, parent), style_(std::move(style)) {
    if (!objectName.isEmpty()) setObjectName(objectName);
    setAccessibleName(text);
    // Without this QLabel guesses the format, and text that looks like HTML would be rendered as
    // markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    onThemeChanged();
}

void Paragraph::onThemeChanged() {
    restyleLabel(this, style_(theme(), isDarkTheme()));
}

Glyph::Glyph(char32_t code, int size, ColorFor color, QWidget* parent)
    : Themed<GlyphView>(code, size, parent), color_(std::move(color)) {
    onThemeChanged();
}

void Glyph::onThemeChanged() {
    setColor(color_(theme(), isDarkTheme()));
}

Card::Card(QWidget* parent, bool accentBar) : Themed<QWidget>(parent), accentBar_(accentBar) {}

void Card::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    p.setPen(QPen(dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xE5, 0xE5, 0xE5), 1));
    p.setBrush(dark ? QColor(0x32, 0x32, 0x32) : QColor(0xFB, 0xFB, 0xFB));
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the border inside the
    // widget: at width 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, 8, 8);
    if (accentBar_) {
        QColor accent = theme().accentColor().normal;
        accent.setAlphaF(0.5F);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        // Clipping to the left 3 px and filling the same rounded box again makes the bar follow
        // the card's corners. The clip must come after the full card is drawn, or the card would
        // be cut too.
        p.setClipRect(QRectF(0, 0, 3, height()));
        p.drawRoundedRect(box, 8, 8);
    }
}

Hairline::Hairline(QWidget* parent) : Themed<QWidget>(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), isDarkTheme() ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xE5, 0xE5, 0xE5));
}

Text* sectionLabel(const QString& text, QWidget* parent) {
    // Text also takes its accessible name from this string, so that name is upper case as well.
    auto* label = new Text(
        text.toUpper(),
        [](const EnhancedThemeManager& t, bool) {
            return AppTextStyles::fluentCaption(t, AppTextStyles::secondaryText(t).color).withWeight(600);
        },
        parent, QStringLiteral("readinessSectionLabel"));
    return label;
}

}  // namespace tolvo::readiness_ui
