/*
 * Draws the push button, the outlined text action and the link, and handles the push button's own
 * input. For ButtonWidget everything starts from props_: setProps stores them, brings the enabled
 * state and spinner in line, and asks for a new layout and paint. The colour getters, sizeHint and
 * paintEvent then derive their results from props_, the hover flag and the theme at the moment
 * they are called. Mouse, Space, Return and Enter all end in the clicked signal, whose handler
 * runs onPressed. The two text controls leave pointer and key handling to PointerControl and
 * supply size, colours and painting here.
 */
#include "presentation/widgets/buttons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"

namespace tolvo {
namespace {

// Width and height are the padding on one side; sizeHint adds them twice.
QSize buttonPadding(ButtonSize size) {
    switch (size) {
        case ButtonSize::small:
            return {12, 6};
        case ButtonSize::medium:
            return {16, 8};
        case ButtonSize::large:
            return {20, 12};
    }
    // Reached only by a value outside the enum, which is treated as medium.
    return {16, 8};
}

int buttonIconSize(ButtonSize size) {
    switch (size) {
        case ButtonSize::small:
            return 14;
        case ButtonSize::medium:
            return 16;
        case ButtonSize::large:
            return 18;
    }
    return 16;
}

// Shared by sizeHint and paintEvent, so that the measured caption has the same weight and letter
// spacing as the drawn one.
TextStyle captionStyle(const EnhancedThemeManager& theme, const QColor& color) {
    TextStyle style = AppTextStyles::fluentBody(theme, color).withWeight(400);
    style.letterSpacing = 0.01;
    return style;
}

}  // namespace

ButtonWidget::ButtonWidget(ButtonProps props, QWidget* parent) : Themed<QAbstractButton>(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // The value is the ring's angle: one turn from 0 to 360 degrees per 1000 ms, looping without
    // end until stop().
    spinner_.setStartValue(0);
    spinner_.setEndValue(360);
    spinner_.setDuration(1000);
    spinner_.setLoopCount(-1);
    // The animation only asks for a repaint; paintEvent reads the current angle itself.
    connect(&spinner_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The state is checked again when the signal arrives, so an inactive button never runs its
    // action, however clicked came to be emitted.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!isInactive() && props_.onPressed) props_.onPressed();
    });
    // Comes last because it may start the spinner, which must have its range, duration and loop
    // count by then.
    setProps(std::move(props));
}

// The new props are stored first, since applyState and the later sizeHint and paint calls read
// them. updateGeometry is needed as well as update: a new caption, icon or size changes the size
// hint.
void ButtonWidget::setProps(ButtonProps props) {
    props_ = std::move(props);
    setText(props_.text);
    applyState();
    updateGeometry();
    update();
}

void ButtonWidget::applyState() {
    setEnabled(!isInactive());
    if (props_.isLoading) {
        // Starting an animation that already runs does nothing, so setting props again while
        // loading does not make the ring jump back.
        spinner_.start();
    } else {
        spinner_.stop();
    }
}

bool ButtonWidget::isInactive() const {
    return props_.isDisabled || !props_.onPressed || props_.isLoading;
}

QColor ButtonWidget::backgroundColor() const {
    const bool dark = isDarkTheme();
    const QColor accent = theme().accentColor().normal;
    // Inactivity is decided before the variant, so a disabled or loading danger button is grey,
    // not red.
    if (isInactive()) return withAlpha(pick(dark, 0xFF8A8886, 0xFFA19F9D), 50);
    switch (props_.variant) {
        case ButtonVariant::primary:
            return hovered_ ? withAlpha(accent, 220) : accent;
        case ButtonVariant::secondary:
            return hovered_ ? pick(dark, 0xFF404040, 0xFFEDEBE9) : pick(dark, 0xFF2D2D2D, 0xFFFFFFFF);
        case ButtonVariant::danger: {
            const QColor red = pick(dark, 0xFFFF6B6B, 0xFFD13438);
            return hovered_ ? withAlpha(red, 220) : red;
        }
    }
    return accent;
}

QColor ButtonWidget::captionColor() const {
    const bool dark = isDarkTheme();
    if (isInactive()) return pick(dark, 0xFF8A8886, 0xFFA19F9D);
    // The light secondary fill is white or nearly so and needs dark text; the other active fills
    // take white.
    if (props_.variant == ButtonVariant::secondary && !dark) return argb(0xFF1A1A1A);
    return argb(0xFFFFFFFF);
}

QColor ButtonWidget::shadowColor() const {
    // Only a filled variant gets the stronger shadow under the pointer; a secondary button shows
    // hover through its fill alone.
    const bool raised = hovered_ && props_.variant != ButtonVariant::secondary;
    return withAlpha(pick(isDarkTheme(), 0xFF202020, 0xFFC8C6C4), raised ? 50 : 30);
}

// For example, a medium button with an icon and a caption measuring 60.2 by 17 needs 60.2 + 16 + 8
// = 84.2, rounded up to 85, plus 2 * 16, so 117 wide, and 17 + 2 * 8 = 33 high. Loading is not
// considered, so the button keeps its size while the ring shows.
QSize ButtonWidget::sizeHint() const {
    const QSize pad = buttonPadding(props_.size);
    const QSizeF text = captionStyle(theme(), captionColor()).measure(props_.text);
    double width = text.width();
    if (props_.icon) width += buttonIconSize(props_.size) + 8;
    const double height = std::max(text.height(), static_cast<double>(buttonIconSize(props_.size)));
    return QSize(qCeil(width) + 2 * pad.width(), qCeil(height) + 2 * pad.height());
}

void ButtonWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel border on whole pixels, and the extra pixel at the
    // bottom leaves room for the shadow, which is offset by 1.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    const bool dark = isDarkTheme();
    const QColor border =
        props_.variant == ButtonVariant::secondary ? pick(dark, 0xFF505050, 0xFFE1DFDD) : QColor(Qt::transparent);
    paintBox(painter, box, 4, backgroundColor(), border, props_.variant == ButtonVariant::secondary ? 1.0 : 0.0,
             BoxShadow{shadowColor(), {0, 1}, 2});
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setBrush(Qt::NoBrush);
        if (props_.variant == ButtonVariant::secondary || isInactive()) {
            painter.setPen(QPen(theme().accentColor().normal, 2));
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
        } else {
            // An accent ring vanishes on an accent fill: a ring in the caption's colour inside the edge.
            painter.setPen(QPen(captionColor(), 1.5));
            painter.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), 2.5, 2.5);
        }
    }
    const QColor caption = captionColor();
    if (props_.isLoading) {
        const QRectF ring(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
        paintProgressRing(painter, ring, caption, 2, spinner_.currentValue().toInt());
        // While loading, the ring stands in place of both icon and caption.
        return;
    }
    const TextStyle style = captionStyle(theme(), caption);
    const QSizeF text = style.measure(props_.text);
    const int iconSize = buttonIconSize(props_.size);
    const double contentWidth = text.width() + (props_.icon ? iconSize + 8 : 0);
    // Icon, gap and caption are centred as one block: at width 117 with content of 84.2, the icon
    // starts at 16.4 and the caption at 16.4 + 16 + 8 = 40.4.
    double x = (width() - contentWidth) / 2;
    if (props_.icon) {
        paintGlyph(painter, QRectF(x, (height() - iconSize) / 2.0, iconSize, iconSize), *props_.icon, caption);
        x += iconSize + 8;
    }
    style.paint(painter, QRectF(x, 0, width() - x, height()), props_.text, Qt::AlignLeft | Qt::AlignVCenter);
}

void ButtonWidget::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ButtonWidget::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ButtonWidget::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad carries KeypadModifier, so that one is ignored; Ctrl+Return and the
    // like go to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Holding the key down presses the button once: repeats are swallowed without a click.
        if (!event->isAutoRepeat() && !isInactive()) click();
        // Accepted even when nothing was clicked, so that the key does not travel on to the
        // parent, where a dialog could act on it.
        event->accept();
        return;
    }
    // The base class handles Space here.
    QAbstractButton::keyPressEvent(event);
}

void ButtonWidget::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    // Focus is taken at the first show only; hiding and showing the button again leaves the focus
    // where the user put it.
    if (props_.autofocus && !focusedOnce_) {
        focusedOnce_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

ActionTextButton::ActionTextButton(QString label, std::function<void()> onTap, QColor color, QWidget* parent)
    : PointerControl(parent), label_(std::move(label)), onTap_(std::move(onTap)), color_(color), background_(this) {
    setCursor(Qt::PointingHandCursor);
    // Must test the member: the parameter onTap has been moved from by now.
    setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
    background_.setTarget(targetBackground());
}

QColor ActionTextButton::targetBackground() const {
    const bool dark = isDarkTheme();
    return hovered_ ? pick(dark, 0xFF383838, 0xFFF3F2F1) : AppColors::getHoverColorTransparent(dark);
}

QSize ActionTextButton::sizeHint() const {
    const QSizeF text = AppTextStyles::fluentCaption(theme(), color_).withWeight(600).measure(label_);
    // The 16 and 4 are the insets of 8 and 2 per side that paintEvent uses. A label of 40.3 by
    // 13.5 gives 41 + 16 = 57 by 14 + 4 = 18.
    return QSize(qCeil(text.width()) + 16, qCeil(text.height()) + 4);
}

void ActionTextButton::paintEvent(QPaintEvent*) {
    // hoverChanged covers only the pointer; setting the target here too lets the fill follow a
    // change of theme.
    background_.setTarget(targetBackground());
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), 4, background_.current(), withOpacity(color_, 0.3), 0.75);
    AppTextStyles::fluentCaption(theme(), color_)
        .withWeight(600)
        .paint(painter, QRectF(rect()).adjusted(8, 2, -8, -2), label_, Qt::AlignCenter);
    if (hasFocus()) paintFocusFrame(painter, QRectF(rect()).adjusted(1, 1, -1, -1));
}

LinkText::LinkText(QString text, std::function<void()> onTap, bool isPrimary, QWidget* parent)
    : PointerControl(parent), text_(std::move(text)), onTap_(std::move(onTap)), isPrimary_(isPrimary) {
    setCursor(isLinkEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(isLinkEnabled() ? Qt::StrongFocus : Qt::NoFocus);
}

QColor LinkText::textColor() const {
    const bool dark = isDarkTheme();
    QColor color;
    // A link without an action is grey whether or not it is primary, and does not fade under the
    // pointer.
    if (!isLinkEnabled()) {
        color = pick(dark, 0xFF8A8886, 0xFFA19F9D);
    } else if (isPrimary_) {
        color = theme().accentColor().normal;
    } else {
        color = pick(dark, 0xFFFFFFFF, 0xFF1A1A1A);
    }
    if (hovered_ && isLinkEnabled()) color = withOpacity(color, 0.8);
    return color;
}

QSize LinkText::sizeHint() const {
    // toSize rounds to the nearest pixel, so the extra one keeps the text from being cut: a width
    // of 50.4 becomes 50 + 1 = 51.
    return AppTextStyles::fluentBody(theme()).withWeight(500).measure(text_).toSize() + QSize(1, 0);
}

void LinkText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    AppTextStyles::fluentBody(theme(), textColor()).withWeight(500).paint(painter, QRectF(rect()), text_);
    if (hasFocus()) paintFocusFrame(painter, QRectF(rect()));
}

}  // namespace tolvo
