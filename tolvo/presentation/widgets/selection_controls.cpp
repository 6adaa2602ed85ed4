/*
 * Draws and drives a check box, a radio button and a row of segments for picking one of several
 * options. None of them changes its own choice: a tap or key calls the callback, and the screen
 * answers with new props or a new selected index. Setters store the input and request a repaint,
 * and the paint code works out colours and sizes from the stored input, the hover flag and the
 * theme. Hint and paint code share the same size tables and gaps, so a change to one needs the
 * same change in the other.
 */
#include "presentation/widgets/selection_controls.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"

namespace tolvo {
namespace {

// Works for the three size enums because each lists small, medium, large, giving 0, 1 and 2.
// Reordering an enum would swap sizes without a compile error; a value outside 0 and 2 gets the
// medium figure.
template <class E>
double bySize(E size, double small, double medium, double large) {
    switch (static_cast<int>(size)) {
        case 0:
            return small;
        case 2:
            return large;
        default:
            return medium;
    }
}

}  // namespace

// --- CheckboxWidget

CheckboxWidget::CheckboxWidget(CheckboxProps props, QWidget* parent) : PointerControl(parent), background_(this) {
    setProps(std::move(props));
}

// The accessible name follows the label only while it is empty or still equals the old label. With
// label "A" and name "A", new label "B" renames the box to "B"; with a name of "Row 3" set from
// outside, the name stays.
void CheckboxWidget::setProps(CheckboxProps props) {
    // A labelled box is read out by its label, unless it was given a name of its own.
    if (props.label && (accessibleName().isEmpty() || (props_.label && accessibleName() == *props_.label)))
        setAccessibleName(*props.label);
    // The comparison above needs the old label, so the props are replaced only after it. All that
    // follows reads the new ones.
    props_ = std::move(props);
    // acceptsHover() refuses hover from now on, so a hover that began while the box was enabled is
    // dropped here.
    if (!isBoxEnabled()) clearHover();
    // A box without a label is a Tab stop too: a row of a table is worked by keys as well.
    setFocusPolicy(isBoxEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    // Without a label only the box itself reacts to a tap, as tapped() checks, so the hand is
    // shown only where the whole widget is a target.
    setCursor(props_.label && isBoxEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    background_.setTarget(look().background);
    updateGeometry();
    update();
}

// Derives the complete appearance from props, hover and theme without changing anything, so
// setProps() and paintEvent() can both call it and agree. Disabled is tested first, then marked,
// so a ticked disabled box is grey and not accent coloured.
CheckboxLook CheckboxWidget::look() const {
    const bool dark = isDarkTheme();
    const QColor accent = theme().accentColor().normal;
    const QColor grey = pick(dark, 0xFF8A8886, 0xFFA19F9D);
    const bool disabled = !isBoxEnabled();
    const bool marked = props_.value || props_.isIndeterminate;
    CheckboxLook l;
    if (disabled) {
        l.background = withOpacity(grey, 0.1);
    } else if (marked) {
        l.background = hovered_ ? withOpacity(accent, 0.9) : accent;
    } else {
        l.background = hovered_ ? pick(dark, 0xFF383838, 0xFFF3F2F1) : pick(dark, 0xFF2D2D2D, 0xFFFFFFFF);
    }
    if (disabled) {
        l.borderColor = grey;
    } else if (marked) {
        l.borderColor = accent;
    } else {
        l.borderColor = hovered_ ? withOpacity(accent, 0.6) : accent;
    }
    // Marked boxes ask for zero border width, disabled ones included; 1.5 is for the empty box.
    l.borderWidth = marked ? 0 : 1.5;
    // A disabled box leaves the optional shadow empty.
    if (!disabled) {
        l.shadow = hovered_ ? BoxShadow{withOpacity(pick(dark, 0xFF4FC3F7, 0xFF0078D4), 0.2), {0, 1}, 4}
                            : BoxShadow{withOpacity(pick(dark, 0xFF202020, 0xFFC8C6C4), 0.1), {0, 1}, 2};
    }
    // Indeterminate wins over the value: with both set the box shows the dash, not the check mark.
    if (props_.isIndeterminate) {
        l.glyph = glyph::kDash;
    } else if (props_.value) {
        l.glyph = glyph::kCheckMark;
    }
    l.glyphColor = disabled ? grey : argb(0xFFFFFFFF);
    return l;
}

// The box starts 2 from the left, which leaves room for the focus ring, and is centred in height.
// A medium box in a widget 24 high is 20 wide and starts at y = 2.
QRectF CheckboxWidget::boxRect() const {
    const double side = bySize(props_.size, 16, 20, 24);
    return QRectF(2, (height() - side) / 2.0, side, side);
}

// The added 4 is the margin of 2 on each side. A medium box without a label asks for 24 by 24;
// with a text 100 wide it asks for 20 + 8 + 100 + 4 = 132.
QSize CheckboxWidget::sizeHint() const {
    const double side = bySize(props_.size, 16, 20, 24);
    if (!props_.label) return QSize(qCeil(side) + 4, qCeil(side) + 4);
    const TextStyle style =
        AppTextStyles::fluentBody(theme()).withSize(bySize(props_.size, 12, 14, 18) * theme().fontScale());
    const QSizeF text = style.measure(*props_.label);
    return QSize(qCeil(side + 8 + text.width()) + 4, qCeil(std::max(side, text.height())) + 4);
}

void CheckboxWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const CheckboxLook l = look();
    // Hover and theme can change without setProps(), so the target is set again on each paint; the
    // colour drawn is the animator's current one.
    background_.setTarget(l.background);
    const QRectF box = boxRect();
    paintBox(painter, box, 4, background_.current(), l.borderColor, l.borderWidth, l.shadow);
    if (l.glyph) {
        const double g = bySize(props_.size, 12, 14, 16);
        paintGlyph(painter, QRectF(box.center().x() - g / 2, box.center().y() - g / 2, g, g), *l.glyph, l.glyphColor);
    }
    if (!props_.label) {
        // Right round the box: on a ticked (accent) box the ring takes the text's colour.
        const bool filled = props_.value || props_.isIndeterminate;
        if (hasFocus())
            paintFocusFrame(painter, box.adjusted(-2, -2, 2, 2),
                            filled ? pick(isDarkTheme(), 0xFFFFFFFF, 0xFF1A1A1A) : QColor());
        return;
    }
    const bool dark = isDarkTheme();
    const QColor color = isBoxEnabled() ? pick(dark, 0xFFFFFFFF, 0xFF1A1A1A) : pick(dark, 0xFF8A8886, 0xFFA19F9D);
    TextStyle style = props_.size == CheckboxSize::small   ? AppTextStyles::fluentCaption(theme(), color)
                      : props_.size == CheckboxSize::large ? AppTextStyles::fluentTitle(theme(), color)
                                                           : AppTextStyles::fluentBody(theme(), color);
    style = style.withWeight(500);
    style.height = 1.4;
    // The text starts 8 right of the box, the gap counted in sizeHint(): for a medium box that is
    // 2 + 20 + 8 = 30.
    style.paint(painter, QRectF(box.right() + 8, 0, width() - box.right() - 8, height()), *props_.label);
    if (hasFocus()) paintFocusFrame(painter, QRectF(rect()));
}

// Only the value is negated, so an indeterminate box whose value is false reports true. The
// enabled test also keeps an empty callback from being called, which would throw.
void CheckboxWidget::toggle() {
    if (isBoxEnabled()) props_.onChanged(!props_.value);
}

// With a label a tap anywhere counts. Without one it must fall on the box or within 2 of it, the
// area the focus ring encloses, even if a layout made the widget larger.
void CheckboxWidget::tapped(QMouseEvent* event) {
    if (props_.label || boxRect().adjusted(-2, -2, 2, 2).contains(event->position())) toggle();
}

// A held key toggles once: its repeats are swallowed here and do not reach the parent. Other keys
// go to QWidget, which lets them travel on.
void CheckboxWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat()) toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- RadioButtonWidget

RadioButtonWidget::RadioButtonWidget(RadioButtonProps props, QWidget* parent)
    : PointerControl(parent), background_(this) {
    setCursor(Qt::PointingHandCursor);
    setProps(std::move(props));
}

void RadioButtonWidget::setProps(RadioButtonProps props) {
    props_ = std::move(props);
    // Matches acceptsHover(), which looks at isDisabled alone. A radio button without a callback
    // therefore still shows hover, though its focus policy is NoFocus and activated() refuses.
    if (props_.isDisabled) clearHover();
    setFocusPolicy(isRadioEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    background_.setTarget(circleBackground());
    updateGeometry();
    update();
}

QColor RadioButtonWidget::circleBackground() const {
    return hovered_ ? pick(isDarkTheme(), 0xFF383838, 0xFFF3F2F1) : pick(isDarkTheme(), 0xFF2D2D2D, 0xFFFFFFFF);
}

// Selection is tested before hover, so a selected button keeps the full accent while the pointer
// is over it.
QColor RadioButtonWidget::borderColor() const {
    const QColor accent = theme().accentColor().normal;
    if (props_.isSelected) return accent;
    if (hovered_) return withOpacity(accent, 0.6);
    return pick(isDarkTheme(), 0xFF505050, 0xFFE1DFDD);
}

double RadioButtonWidget::borderWidth() const {
    return props_.isSelected ? 2.5 : hovered_ ? 2.0 : 1.5;
}

// The gap of 6, 8 or 10 must match the one paintEvent() puts before the text. A large button with
// a text 80 wide asks for 24 + 10 + 80 + 4 = 118.
QSize RadioButtonWidget::sizeHint() const {
    const double d = bySize(props_.size, 16, 20, 24);
    if (props_.label.isEmpty()) return QSize(qCeil(d) + 4, qCeil(d) + 4);
    TextStyle style;
    style.size = bySize(props_.size, 12, 14, 16);
    const QSizeF text = style.measure(props_.label);
    return QSize(qCeil(d + bySize(props_.size, 6, 8, 10) + text.width()) + 4, qCeil(std::max(d, text.height())) + 4);
}

void RadioButtonWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const QColor accent = theme().accentColor().normal;
    const double d = bySize(props_.size, 16, 20, 24);
    const QRectF circle(2, (height() - d) / 2.0, d, d);
    background_.setTarget(circleBackground());
    const BoxShadow shadow = (!hovered_ && !props_.isSelected)
                                 ? BoxShadow{withOpacity(pick(dark, 0xFF202020, 0xFFC8C6C4), 0.1), {0, 1}, 2}
                                 : BoxShadow{withOpacity(accent, 0.2), {0, 1}, 4};
    // A corner radius of half the side turns the box into a circle.
    paintBox(painter, circle, d / 2, background_.current(), borderColor(), borderWidth(), shadow);
    if (props_.isSelected) {
        const double m = bySize(props_.size, 4, 5, 6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        // The inset is a quarter of the diameter at each size, so the dot is half as wide as the
        // ring: 20 - 2 * 5 = 10 for medium.
        painter.drawEllipse(circle.adjusted(m, m, -m, -m));
    }
    // Drawn before the early return, so a button without a label shows its focus too.
    if (hasFocus()) paintFocusFrame(painter, QRectF(rect()));
    if (props_.label.isEmpty()) return;
    TextStyle style;
    style.size = bySize(props_.size, 12, 14, 16);
    style.weight = 500;
    style.height = 1.43;
    style.color = pick(dark, 0xFFFFFFFF, 0xFF1A1A1A);
    const double x = circle.right() + bySize(props_.size, 6, 8, 10);
    style.paint(painter, QRectF(x, 0, width() - x, height()), props_.label);
}

// Returns whether the activation was acted on. An already selected button reports false to its
// callback; it is up to the screen to keep it selected.
bool RadioButtonWidget::activated() {
    if (!isRadioEnabled()) return false;
    props_.onChanged(!props_.isSelected);
    return true;
}

// --- Segments

SegmentButton::SegmentButton(SegmentLabel item, Place place, SegmentedSize size, std::function<void()> onTap,
                             QWidget* parent)
    : PointerControl(parent), item_(std::move(item)), place_(place), size_(size), onTap_(std::move(onTap)) {
    setAccessibleName(item_.label);
    setCursor(place_.disabled ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
    setFocusPolicy(place_.disabled ? Qt::NoFocus : Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SegmentButton::setPlace(Place place, std::function<void()> onTap) {
    place_ = place;
    onTap_ = std::move(onTap);
    setCursor(place_.disabled ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
    setFocusPolicy(place_.disabled ? Qt::NoFocus : Qt::StrongFocus);
    updateGeometry();
    update();
}

bool SegmentButton::activated() {
    if (place_.disabled) return false;
    // A copy: the tap may move the selection, which gives this segment a new tap.
    if (const auto tap = onTap_) tap();
    // The chosen segment has an empty tap, yet its activation still counts as handled.
    return true;
}

// The disabled tests make hover irrelevant for a disabled segment: selected it gets a faint grey,
// otherwise the resting fill.
QColor SegmentButton::background() const {
    const bool dark = isDarkTheme();
    if (!place_.disabled && place_.selected) return theme().accentColor().normal;
    if (!place_.disabled && hovered_) return pick(dark, 0xFF383838, 0xFFF3F2F1);
    if (place_.disabled && place_.selected) return withOpacity(pick(dark, 0xFF8A8886, 0xFFA19F9D), 0.1);
    return AppColors::getHoverColorTransparent(dark);
}

QColor SegmentButton::contentColor() const {
    const bool dark = isDarkTheme();
    if (place_.disabled) return pick(dark, 0xFF8A8886, 0xFFA19F9D);
    if (place_.selected) return argb(0xFFFFFFFF);
    if (hovered_) return pick(dark, 0xFFFFFFFF, 0xFF1A1A1A);
    return pick(dark, 0xFF9D9D9D, 0xFF5C5C5C);
}

QColor SegmentButton::borderColor() const {
    if (!place_.disabled && place_.selected) return theme().accentColor().normal;
    return pick(isDarkTheme(), 0xFF505050, 0xFFE1DFDD);
}

// Only the outer ends of the row are rounded. The first of three segments gives {6, 0, 0, 6}, a
// middle one all zeros, and a lone segment 6 at each corner.
std::array<double, 4> SegmentButton::cornerRadii() const {
    const double l = place_.first ? 6 : 0;
    const double r = place_.last ? 6 : 0;
    return {l, r, r, l};
}

// Measured at weight 600 even when the segment is drawn at 400, so moving the selection does not
// change the width. Medium with an icon and a text 60 wide: 60 + 20 + 24 = 104.
QSize SegmentButton::sizeHint() const {
    const QSizeF pad(bySize(size_, 8, 12, 16), bySize(size_, 4, 8, 12));
    const QSizeF text = AppTextStyles::fluentBody(theme()).withWeight(600).measure(item_.label);
    const double icon = item_.icon ? bySize(size_, 14, 16, 20) + 4 : 0;
    return QSize(qCeil(text.width() + icon + 2 * pad.width()), qCeil(text.height() + 2 * pad.height()));
}

void SegmentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto radii = cornerRadii();
    // Half the pen width of 0.75 keeps the stroke inside the widget. The left edge is inset only
    // on the first segment; the others reach to their neighbour without a gap.
    const QRectF r = QRectF(rect()).adjusted(place_.first ? 0.375 : 0, 0.375, -0.375, -0.375);
    QPainterPath path;
    path.moveTo(r.left() + radii[0], r.top());
    path.lineTo(r.right() - radii[1], r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radii[1]));
    path.lineTo(r.right(), r.bottom() - radii[2]);
    path.quadTo(r.bottomRight(), QPointF(r.right() - radii[2], r.bottom()));
    path.lineTo(r.left() + radii[3], r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - radii[3]));
    path.lineTo(r.left(), r.top() + radii[0]);
    path.quadTo(r.topLeft(), QPointF(r.left() + radii[0], r.top()));
    painter.fillPath(path, background());
    painter.setPen(QPen(borderColor(), 0.75));
    // Top, right and bottom always; the left side only on the first segment.
    QPainterPath outline;
    // The fill needs the closed path above, but the stroke needs one that can stop at the bottom
    // left. A later segment's left line is then the right border of the one before it.
    outline.moveTo(r.left() + radii[0], r.top());
    outline.lineTo(r.right() - radii[1], r.top());
    outline.quadTo(r.topRight(), QPointF(r.right(), r.top() + radii[1]));
    outline.lineTo(r.right(), r.bottom() - radii[2]);
    outline.quadTo(r.bottomRight(), QPointF(r.right() - radii[2], r.bottom()));
    outline.lineTo(r.left() + radii[3], r.bottom());
    if (place_.first) {
        outline.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - radii[3]));
        outline.lineTo(r.left(), r.top() + radii[0]);
        outline.quadTo(r.topLeft(), QPointF(r.left() + radii[0], r.top()));
    }
    painter.drawPath(outline);

    const QColor content = contentColor();
    const TextStyle style = AppTextStyles::fluentBody(theme(), content).withWeight(place_.selected ? 600 : 400);
    const QSizeF text = style.measure(item_.label);
    const double icon = item_.icon ? bySize(size_, 14, 16, 20) : 0;
    // Centres icon, gap and text as one block. Width 120, text 60 and icon 16 give (120 - 60 - 20)
    // / 2 = 20, so the text starts at 40.
    double x = (width() - text.width() - (icon ? icon + 4 : 0)) / 2;
    if (item_.icon) {
        paintGlyph(painter, QRectF(x, (height() - icon) / 2, icon, icon), *item_.icon, content);
        x += icon + 4;
    }
    style.paint(painter, QRectF(x, 0, text.width() + 1, height()), item_.label);
    // On the accent fill of the selected segment, the frame takes the caption's colour.
    if (hasFocus())
        paintFocusFrame(painter, QRectF(rect()).adjusted(2, 2, -2, -2),
                        place_.selected && !place_.disabled ? content : QColor());
}

SegmentedControl::SegmentedControl(std::vector<SegmentLabel> segments, int selectedIndex,
                                   std::function<void(int)> onChanged, SegmentedSize size, bool isDisabled,
                                   QWidget* parent)
    : Themed<QWidget>(parent), onChanged_(std::move(onChanged)), selected_(selectedIndex) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Tests the member because the parameter has been moved from. Without a callback the whole row
    // counts as disabled.
    disabled_ = isDisabled || !onChanged_;
    for (auto& segment : segments) {
        // Segments start with an empty place and tap, since the last one is known only when all
        // exist; placeSegments() then fills in both. Qt's parent link owns the buttons, and
        // buttons_ only points to them.
        auto* button = new SegmentButton(std::move(segment), {}, size, {}, this);
        row->addWidget(button, 1);
        buttons_.push_back(button);
    }
    placeSegments();
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// An index that matches no segment, such as -1, leaves none chosen.
void SegmentedControl::setSelectedIndex(int index) {
    if (index == selected_) return;
    selected_ = index;
    placeSegments();
}

// The chosen segment does nothing when tapped; each other one chooses itself.
void SegmentedControl::placeSegments() {
    const int n = count();
    for (int i = 0; i < n; ++i) {
        const SegmentButton::Place place{i == selected_, i == 0, i == n - 1, disabled_};
        std::function<void()> tap;
        // The tap carries its own copy of the callback and its index. It only reports: the
        // selection moves when the owner calls setSelectedIndex().
        if (!disabled_ && i != selected_) tap = [onChanged = onChanged_, i] { onChanged(i); };
        buttons_[static_cast<std::size_t>(i)]->setPlace(place, std::move(tap));
    }
}

}  // namespace tolvo
