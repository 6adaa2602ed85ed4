#include "presentation/widgets/focus_ring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <utility>
#include <vector>

namespace tolvo {
namespace {

constexpr int kRingWidth = 2;
const char* const kRingProperty = "tolvoFocusRing";

}  // namespace

namespace {

const char* const kOwnFocusProperty = "tolvoShowsOwnFocus";

// Exactly these classes: a subclass of the kit draws its own focus.
bool isPlainControl(const QObject* object) {
    static const QSet<QString> plain{
        QStringLiteral("QPushButton"),  QStringLiteral("QToolButton"), QStringLiteral("QCheckBox"),
        QStringLiteral("QRadioButton"), QStringLiteral("QLineEdit"),   QStringLiteral("QPlainTextEdit"),
        QStringLiteral("QTextEdit"),    QStringLiteral("QSpinBox"),    QStringLiteral("QDoubleSpinBox"),
        QStringLiteral("QComboBox"),    QStringLiteral("QListWidget"), QStringLiteral("QTextBrowser")};
    return plain.contains(QString::fromLatin1(object->metaObject()->className()));
}

// Return and Enter press a focused push or tool button as Space does (the toolkit's buttons take
// only Space outside a dialog's default button); one that opens a menu opens it.
bool pressedByReturn(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled() ||
        (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button)))
        return false;
    const auto* tool = qobject_cast<QToolButton*>(button);
    const auto* push = qobject_cast<QPushButton*>(button);
    const bool opensMenu =
        (tool && tool->menu() && tool->popupMode() != QToolButton::DelayedPopup) || (push && push->menu());
    if (opensMenu)
        QMetaObject::invokeMethod(button, "showMenu", Qt::QueuedConnection);
    else
        button->click();
    return true;
}

class PlainControlCover : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (pressedByReturn(watched, event)) return true;
        // The scroll arrows of a tab bar too narrow for its tabs are for the pointer: the bar's own
        // arrow keys go through its tabs, and a tiny arrow is no Tab stop.
        if (event->type() == QEvent::Show && qobject_cast<QToolButton*>(watched) &&
            qobject_cast<QTabBar*>(watched->parent()))
            static_cast<QWidget*>(watched)->setFocusPolicy(Qt::NoFocus);
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType() || !isPlainControl(watched)) return false;
        auto* control = static_cast<QWidget*>(watched);
        if (control->property(kOwnFocusProperty).toBool() || control->focusProxy()) return false;
        if (!control->property("tolvoFocusRing").value<QObject*>()) {
            const bool rounded = qobject_cast<QAbstractButton*>(control) != nullptr;
            FocusRing::attach(control, rounded ? 4 : 3);
        }
        return false;
    }
};

}  // namespace

void FocusRing::coverPlainControls() {
    static PlainControlCover* cover = nullptr;
    if (cover || !qApp) return;
    cover = new PlainControlCover;
    cover->setParent(qApp);
    qApp->installEventFilter(cover);
}

void FocusRing::showsOwnFocus(QWidget* control) {
    control->setProperty(kOwnFocusProperty, true);
}

FocusRing* FocusRing::attach(QWidget* control, qreal radius) {
    if (auto* ring = control->property(kRingProperty).value<QObject*>()) return static_cast<FocusRing*>(ring);
    return new FocusRing(control, radius);
}

FocusRing::FocusRing(QWidget* control, qreal radius) : Themed<QWidget>(control), control_(control), radius_(radius) {
    setObjectName(control->objectName() + QStringLiteral("FocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    control->setProperty(kRingProperty, QVariant::fromValue<QObject*>(this));
    control->installEventFilter(this);
    setGeometry(control->rect());
    hide();
    focused_ = control->hasFocus();
    if (focused_) light(true);
}

void FocusRing::onlyWhile(std::function<bool()> needed) {
    needed_ = std::move(needed);
    refresh();
}

void FocusRing::setInset(const QMargins& inset) {
    inset_ = inset;
    setGeometry(control_->rect().marginsRemoved(inset_));
}

void FocusRing::refresh() {
    light(lit_);
}

void FocusRing::light(bool lit) {
    lit_ = lit;
    setVisible(lit && shows());
    if (isVisible()) {
        setGeometry(control_->rect().marginsRemoved(inset_));
        raise();
    }
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched != control_) return false;
    switch (event->type()) {
        case QEvent::FocusIn: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            focused_ = true;
            // Back from a popup or another window, the ring is as it was; a control that takes
            // the keyboard as its window opens (a dialog's first stop) shows it, as a button does.
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
                light(wentAway_ ? litBeforePopup_ || lit_ : true);
            else
                light(reason != Qt::MouseFocusReason);
            break;
        }
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A popup opening over another sends the control a second focus-out: the look it had
            // before the first is the one to come back to.
            if (!std::exchange(focused_, false)) break;
            wentAway_ = reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
            litBeforePopup_ = wentAway_ && lit_;
            light(false);
            break;
        }
        case QEvent::Resize:
            setGeometry(control_->rect().marginsRemoved(inset_));
            break;
        case QEvent::ChildAdded:
        case QEvent::Show:
            // Children the control gets later would cover it.
            if (lit_) raise();
            break;
        default:
            break;
    }
    return false;
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme().accentColor().normal, kRingWidth));
    const qreal inset = kRingWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
    // A thin line inside it in the background's colour keeps it in sight on an accent fill (a
    // chosen tab, a ticked box).
    painter.setPen(QPen(isDarkTheme() ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white), 1));
    const qreal inner = kRingWidth + 0.5;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inner, inner, -inner, -inner), std::max<qreal>(0, radius_ - 1),
                            std::max<qreal>(0, radius_ - 1));
}

void paintCurrentItemMark(QPainter& painter, const QRectF& box, qreal radius, const QColor& accent, bool dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accent, kRingWidth));
    const qreal inset = kRingWidth / 2.0;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.setPen(QPen(dark ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white), 1));
    const qreal inner = kRingWidth + 0.5;
    painter.drawRoundedRect(box.adjusted(inner, inner, -inner, -inner), std::max<qreal>(0, radius - 1),
                            std::max<qreal>(0, radius - 1));
    painter.restore();
}

void keepFocusInView(QScrollArea* scroll) {
    // The connection ends only when the QObject part of the area goes, and a widget being
    // destroyed moves the focus out of itself after its scroll-area part is gone: the look at the
    // object's own type tells the two apart.
    QObject* const self = scroll;
    QObject::connect(qApp, &QApplication::focusChanged, scroll, [self](QWidget*, QWidget* now) {
        auto* const scroll = qobject_cast<QScrollArea*>(self);
        if (!scroll) return;
        QWidget* page = scroll->widget();
        if (!now || !page || !page->isAncestorOf(now)) return;
        // The toolkit brings a text box's caret into view, not the box: a box of several lines
        // would stay cut at the edge. Where the whole control fits, it comes whole.
        scroll->ensureWidgetVisible(now, kFocusViewMargin, kFocusViewMargin);
        QScrollBar* bar = scroll->verticalScrollBar();
        const int top = now->mapTo(page, QPoint(0, 0)).y() - kFocusViewMargin;
        const int bottom = top + now->height() + 2 * kFocusViewMargin;
        const int view = scroll->viewport()->height();
        if (bottom - top > view) return;
        if (top < bar->value()) {
            bar->setValue(top);
        } else if (bottom > bar->value() + view) {
            bar->setValue(bottom - view);
        }
    });
}

namespace {

bool inside(const QWidget* root, const QWidget* w) {
    return w == root || root->isAncestorOf(w);
}

}  // namespace

void placeFocusChainAfter(QWidget* anchor, QWidget* subtree) {
    if (!anchor || !subtree || anchor == subtree || anchor->window() != subtree->window()) return;
    QWidget* window = subtree->window();
    // The stops go after the anchor's last stop, or, when it has none, after the last one before it.
    QWidget* first = nullptr;
    std::vector<QWidget*> stops;
    QWidget* w = window->nextInFocusChain();
    for (int guard = 0; w && w != window && guard < 100000; ++guard, w = w->nextInFocusChain()) {
        if (w->focusPolicy() == Qt::NoFocus) continue;
        if (inside(subtree, w)) {
            if (!w->focusProxy()) stops.push_back(w);
        } else if (inside(anchor, w)) {
            first = w;
        }
    }
    if (!first)
        for (QWidget* before = anchor; before && before != window; before = before->previousInFocusChain())
            if (before->focusPolicy() != Qt::NoFocus && !inside(subtree, before)) {
                first = before;
                break;
            }
    if (!first) return;
    // Each goes in right after `first`: the last first, so that they end up in their own order.
    for (auto it = stops.rbegin(); it != stops.rend(); ++it) QWidget::setTabOrder(first, *it);
}

}  // namespace tolvo
