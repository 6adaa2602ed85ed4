/*
 * Builds a narrow vertical bar of section buttons and reports which one the user picks, by mouse
 * or by keyboard. The bar holds the shared state (active section, sidebar open or not, keyboard
 * position) and its items read that state back whenever they restyle or paint. A pick only calls
 * the callback; the highlight changes when setState is called with the new state. The bar alone
 * takes keyboard focus, while the focus ring is painted by the item at the keyboard position.
 */
#include "presentation/home/activity_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/theme/colors.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/reading_order.h"

namespace tolvo {

// The order given here is both the order on screen from top to bottom and the order the arrow keys
// follow, since the constructor fills items_ from it.
std::vector<ActivityBarSection> displaySections(bool) {
    return {ActivityBarSection::collection, ActivityBarSection::environment, ActivityBarSection::history};
}

QString sectionLabel(ActivityBarSection section) {
    switch (section) {
        case ActivityBarSection::collection:
            return QStringLiteral("Collections");
        case ActivityBarSection::environment:
            return QStringLiteral("Environment");
        case ActivityBarSection::history:
            return QStringLiteral("History");
    }
    // Reached only by a value outside the enumerators; the label is then empty.
    return {};
}

char32_t sectionGlyph(ActivityBarSection section) {
    switch (section) {
        case ActivityBarSection::collection:
            return glyph::kLibrary;
        case ActivityBarSection::environment:
            return glyph::kGlobe;
        case ActivityBarSection::history:
            return glyph::kHistory;
    }
    return glyph::kLibrary;
}

// One 40 by 40 item. Its look follows the bar's state; fill and border move over 150 ms.
class ActivityBarItem : public Themed<QWidget> {
public:
    // restyle() runs at the end and reads the bar's state through bar_, so bar_ and the three
    // animators must be initialized before the body.
    ActivityBarItem(ActivityBarSection section, ActivityBar* bar)
        : Themed<QWidget>(bar), section_(section), bar_(bar), fill_(this), border_(this), glyph_(this, 83) {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);  // the bar takes the keyboard as a whole
        setToolTip(sectionLabel(section));
        setAccessibleName(sectionLabel(section));
        // The object name is built from the visible label, giving "activityBarItemHistory" for
        // history, so rewording a label also changes the name the item can be found by.
        setObjectName(QStringLiteral("activityBarItem%1").arg(sectionLabel(section)));
        setAttribute(Qt::WA_Hover);
        restyle();
    }
    ActivityBarSection section() const { return section_; }

    // The first matching branch wins, so hovering changes nothing on the active item. With the
    // sidebar closed, that item gets a 15% accent fill and an accent glyph instead of the solid
    // fill and white glyph.
    void restyle() {
        const auto& theme = this->theme();
        const bool dark = theme.isDark();
        const QColor accent = theme.accentColor().normal;
        const bool active = bar_->activeSection() == section_;
        if (active && bar_->sidebarOpen()) {
            fill_.setTarget(accent);
            border_.setTarget(Qt::transparent);
            glyph_.setTarget(Qt::white);
        } else if (active) {
            fill_.setTarget(withOpacity(accent, 0.15));
            border_.setTarget(withOpacity(accent, 0.30));
            glyph_.setTarget(accent);
        } else if (hovered_) {
            fill_.setTarget(dark ? withOpacity(Qt::white, 0.08) : withOpacity(Qt::black, 0.05));
            border_.setTarget(dark ? withOpacity(Qt::white, 0.10) : withOpacity(Qt::black, 0.08));
            glyph_.setTarget(dark ? QColor(Qt::white) : argb(0xFF1B1B1B));
        } else {
            fill_.setTarget(Qt::transparent);
            border_.setTarget(Qt::transparent);
            glyph_.setTarget(argb(dark ? 0xFF9E9E9E : 0xFF6E6E6E));
        }
        update();
    }

protected:
    void onThemeChanged() override { restyle(); }
    void enterEvent(QEnterEvent*) override {
        // Kept up to date on the active item too, so it takes the hover look at once if it stops
        // being active under the pointer.
        hovered_ = true;
        restyle();
    }
    void leaveEvent(QEvent*) override {
        hovered_ = false;
        restyle();
    }
    // Accepting the press makes this item receive the matching release; an ignored press would
    // pass on to the bar.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Sliding off the item before letting go cancels the click.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && bar_->onSelected_)
            bar_->onSelected_(section_);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(border_.current().alpha() > 0 ? QPen(border_.current(), 1.0) : Qt::NoPen);
        p.setBrush(fill_.current());
        // The half-pixel inset keeps the 1-pixel border inside the widget: its centre runs at 0.5,
        // so it covers 0 to 1.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        paintGlyph(p, QRectF(11, 11, 18, 18), sectionGlyph(section_), glyph_.current());
        if (bar_->hasFocus() && bar_->keyboardSection() == section_) {
            // Two rings, so that the frame shows on the accent fill of the active item too: there the
            // accent ring melts into the fill, and the inner one, as wide, is what the eye sees.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(this->theme().accentColor().normal, 2));
            // Inset by 1 with a 2-pixel pen, this ring covers pixels 0 to 2; the inner one, inset
            // by 3, covers 2 to 4, so they touch without overlapping.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
            p.setPen(QPen(isDarkTheme() ? QColor(Qt::black) : QColor(Qt::white), 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 4, 4);
        }
    }

private:
    ActivityBarSection section_;
    ActivityBar* bar_;
    ColorAnimator fill_;
    ColorAnimator border_;
    ColorAnimator glyph_;
    bool hovered_ = false;
};

ActivityBar::ActivityBar(OnSelected onSelected, QWidget* parent)
    : Themed<QWidget>(parent), onSelected_(std::move(onSelected)) {
    setObjectName(QStringLiteral("activityBar"));
    ReadingOrder::markPart(this);
    setAccessibleName(QStringLiteral("Activity bar"));
    // 60 is the 40-pixel item plus the 10-pixel margin on both sides.
    setFixedWidth(60);
    setFocusPolicy(Qt::TabFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 12, 10, 0);
    column->setSpacing(4);
    for (auto section : displaySections(false)) {
        auto* item = new ActivityBarItem(section, this);
        items_.push_back(item);
        column->addWidget(item);
    }
    column->addStretch(1);
}

// Doesn't call onSelected_, so the callback may call it without looping. The keyboard position
// stays where it is until focus next arrives.
void ActivityBar::setState(ActivityBarSection active, bool sidebarOpen) {
    active_ = active;
    sidebarOpen_ = sidebarOpen;
    for (auto* item : items_) item->restyle();
}

ActivityBarSection ActivityBar::keyboardSection() const {
    // The empty check must come first: clamping to an upper bound of -1 would be invalid.
    return items_.empty() ? active_ : items_[std::clamp<int>(keyboardIndex_, 0, int(items_.size()) - 1)]->section();
}

void ActivityBar::focusInEvent(QFocusEvent* event) {
    // Each time focus arrives, the keyboard starts from the active section; if no item matches,
    // the earlier position stays.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->section() == active_) keyboardIndex_ = static_cast<int>(i);
    for (auto* item : items_) item->update();
    Themed<QWidget>::focusInEvent(event);
}

void ActivityBar::focusOutEvent(QFocusEvent* event) {
    for (auto* item : items_) item->update();
    Themed<QWidget>::focusOutEvent(event);
}

void ActivityBar::keyPressEvent(QKeyEvent* event) {
    const int last = static_cast<int>(items_.size()) - 1;
    // Keypad arrows and Enter carry KeypadModifier, so it is masked out. With another modifier,
    // such as Shift+Down, the switch gets 0 and the key goes to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    int next = keyboardIndex_;
    switch (plain ? event->key() : 0) {
        case Qt::Key_Up:
            next = std::max(0, keyboardIndex_ - 1);
            break;
        case Qt::Key_Down:
            // Movement stops at the ends rather than wrapping: with three items, Down at index 2
            // stays at 2. Arrows only move the ring; nothing is selected until Space or Enter.
            next = std::min(last, keyboardIndex_ + 1);
            break;
        case Qt::Key_Home:
            next = 0;
            break;
        case Qt::Key_End:
            next = last;
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Holding the key down selects once; its repeats are swallowed by the return below.
            if (!event->isAutoRepeat() && onSelected_ && last >= 0) onSelected_(keyboardSection());
            return;
        default:
            return Themed<QWidget>::keyPressEvent(event);
    }
    keyboardIndex_ = next;
    for (auto* item : items_) item->update();
}

// Gives nullptr for a section that has no item.
QWidget* ActivityBar::item(ActivityBarSection section) const {
    for (auto* item : items_)
        if (item->section() == section) return item;
    return nullptr;
}

void ActivityBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool dark = isDarkTheme();
    QColor background = dark ? argb(0xFF202020) : argb(0xFFF3F3F3);
    // Slight transparency lets the Mica backdrop show through.
    if (EnhancedThemeManager::micaAvailable()) background = withOpacity(background, 0.85);
    p.fillRect(rect(), background);
    p.setPen(dark ? withOpacity(Qt::white, 0.08) : withOpacity(Qt::black, 0.08));
    p.drawLine(width() - 1, 0, width() - 1, height());
}

}  // namespace tolvo
