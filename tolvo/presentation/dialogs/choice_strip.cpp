#include "presentation/dialogs/choice_strip.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {

ChoiceStrip::ChoiceStrip(QStringList captions, int selected, std::function<void(int)> onSelect, ChoiceStripLook look,
                         QWidget* parent)
    : PointerControl(parent),
      captions_(std::move(captions)),
      selected_(selected),
      focused_(std::max(selected, 0)),
      onSelect_(std::move(onSelect)),
      look_(look) {
    setFixedHeight(look_.height);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(onSelect_ && !captions_.isEmpty() ? Qt::StrongFocus : Qt::NoFocus);
    setSizePolicy(look_.equalParts ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChoiceStrip::setSelected(int index) {
    selected_ = index;
    if (index >= 0 && index < captions_.size()) focused_ = index;
    update();
}

TextStyle ChoiceStrip::captionStyle() const {
    const TextStyle base = look_.bodyText ? AppTextStyles::fluentBody(theme()) : AppTextStyles::fluentCaption(theme());
    return base.withWeight(look_.weight);
}

int ChoiceStrip::naturalWidth(int index) const {
    return qCeil(captionStyle().measure(captions_.at(index)).width()) + 2 * look_.horizontalPadding;
}

QSize ChoiceStrip::sizeHint() const {
    int width = 0;
    for (int i = 0; i < captions_.size(); ++i) width += naturalWidth(i);
    return QSize(width + 2, look_.height);
}

QRect ChoiceStrip::partRect(int index) const {
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    if (look_.equalParts) {
        const int n = std::max<int>(1, static_cast<int>(captions_.size()));
        const int left = inner.left() + inner.width() * index / n;
        const int right = inner.left() + inner.width() * (index + 1) / n;
        return QRect(left, inner.top(), right - left, inner.height());
    }
    int left = inner.left();
    for (int i = 0; i < index; ++i) left += naturalWidth(i);
    return QRect(left, inner.top(), naturalWidth(index), inner.height());
}

QColor ChoiceStrip::partBackground(int index) const {
    return index == selected_ ? theme().accentColor().normal : QColor(Qt::transparent);
}

QColor ChoiceStrip::partTextColor(int index) const {
    return index == selected_ ? QColor(Qt::white) : pick(isDarkTheme(), 0xFFFFFFFF, 0xFF1A1A1A);
}

void ChoiceStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = isDarkTheme();
    const QColor fill = withOpacity(pick(dark, look_.backgroundDark, look_.backgroundLight), look_.backgroundOpacity);
    const QColor border =
        look_.border ? pick(dark, look_.border->first, look_.border->second) : QColor(Qt::transparent);
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, fill, border, look_.border ? 1 : 0);
    const TextStyle style = captionStyle();
    for (int i = 0; i < captions_.size(); ++i) {
        const QRect part = partRect(i);
        if (i == selected_) paintBox(painter, QRectF(part), 2, partBackground(i));
        style.withColor(partTextColor(i)).paint(painter, QRectF(part), captions_.at(i), Qt::AlignCenter);
    }
    // On the chosen part's accent fill the frame is drawn in the part's text colour.
    if (hasFocus() && focused_ < captions_.size()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(focused_ == selected_ ? partTextColor(focused_) : theme().accentColor().normal, 2));
        painter.drawRoundedRect(QRectF(partRect(focused_)).adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
        painter.restore();
    }
}

void ChoiceStrip::focusInEvent(QFocusEvent* event) {
    if (selected_ >= 0 && selected_ < captions_.size()) focused_ = selected_;
    PointerControl::focusInEvent(event);
}

bool ChoiceStrip::activated() {
    if (!onSelect_ || focused_ >= captions_.size()) return false;
    onSelect_(focused_);
    return true;
}

void ChoiceStrip::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step != 0 && event->modifiers() == Qt::NoModifier && !captions_.isEmpty()) {
        focused_ = std::clamp(focused_ + step, 0, static_cast<int>(captions_.size()) - 1);
        update();
        return;
    }
    PointerControl::keyPressEvent(event);
}

void ChoiceStrip::tapped(QMouseEvent* event) {
    for (int i = 0; i < captions_.size(); ++i)
        if (partRect(i).contains(event->position().toPoint())) {
            if (onSelect_) onSelect_(i);
            return;
        }
}

}  // namespace tolvo
