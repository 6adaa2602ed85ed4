/*
 * Draws the clickable pieces of the context selector and the card behind its flyouts. A segment
 * keeps its label both as the button's text and in a child label, and setContent changes these and
 * the accessible name together. Colours are worked out in onThemeChanged, which the constructor
 * and setContent also call. The button itself paints just the hover and press background, while
 * child views draw icon and text.
 */
#include "presentation/context_selector/context_segment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "presentation/context_selector/flyout_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"

namespace tolvo {

ContextSegment::ContextSegment(char32_t icon, const QString& label, bool secondary, std::optional<char32_t> trailing,
                               QWidget* parent)
    : Themed<QAbstractButton>(parent), secondary_(secondary) {
    setText(label);
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    icon_ = new GlyphView(icon, 16, this);
    row->addWidget(icon_);
    label_ = new TextLabel(label, this);
    row->addWidget(label_, 1);
    if (trailing) {
        trailing_ = new GlyphView(*trailing, 12, this);
        row->addWidget(trailing_);
    }
    // Presses and hovering have to reach the button, not the views on it. This runs after the
    // children exist, since it covers those found now.
    for (auto* w : findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    FocusRing::attach(this, 6);
    onThemeChanged();
}

void ContextSegment::setContent(char32_t icon, const QString& label, bool secondary) {
    // The bar is refilled on many state changes; equal content costs no new layout or repaint.
    if (icon == icon_->glyph() && label == text() && secondary == secondary_) return;
    setText(label);
    setAccessibleName(label);
    label_->setText(label);
    icon_->setGlyph(icon);
    // Set before onThemeChanged, which picks the dimmed or full colour from it.
    secondary_ = secondary;
    onThemeChanged();
    updateGeometry();
}

QSize ContextSegment::sizeHint() const {
    return layout()->sizeHint().expandedTo(QSize(0, 28));
}

void ContextSegment::onThemeChanged() {
    const bool dark = isDarkTheme();
    const QColor color =
        secondary_ ? flyout::secondaryGrey(dark) : (dark ? QColor(Qt::white) : QColor(0x1A, 0x1A, 0x1A));
    auto style = AppTextStyles::fluentBody(theme());
    style.color = color;
    label_->setStyle(style);
    icon_->setColor(color);
    if (trailing_) trailing_->setColor(flyout::secondaryGrey(dark));
}

void ContextSegment::paintEvent(QPaintEvent*) {
    if (!isDown() && !underMouse()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDarkTheme() ? QColor(255, 255, 255, isDown() ? 26 : 14) : QColor(0, 0, 0, isDown() ? 20 : 10));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

void ContextSegment::keyPressEvent(QKeyEvent* event) {
    // Space is already handled by the base class; Return and Enter are added here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    Themed<QAbstractButton>::keyPressEvent(event);
}

bool ContextSegment::event(QEvent* e) {
    // paintEvent reads the hover state, so entering and leaving each need a repaint.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
    return Themed<QAbstractButton>::event(e);
}

void FlyoutCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    flyout::paintCard(p, rect(), isDarkTheme());
}

}  // namespace tolvo
