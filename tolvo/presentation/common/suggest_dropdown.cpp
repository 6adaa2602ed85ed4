/*
 * Shows a card of suggestion rows over a window and lets the arrow keys and the pointer move a
 * highlight through them. filter() turns a query into a list of source indices, rebuild() turns
 * that list into row widgets, and a pick hands the source index, not the row number, to the
 * callback. filter() leaves the old rows standing, so rebuild() has to follow before rows and
 * items match again. An event filter on the whole application follows the pointer and notices
 * presses outside the card.
 */
#include "presentation/common/suggest_dropdown.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/event_loop.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/zoomed_sizes.h"

namespace tolvo {

using namespace std::chrono_literals;

SuggestDropdown::SuggestDropdown(SuggestListSource source, SuggestServices services, std::function<void(int)> onPick,
                                 std::function<void()> onOutsidePress, QWidget* window)
    : Themed<QWidget>(window),
      source_(std::move(source)),
      services_(services),
      onPick_(std::move(onPick)),
      onOutsidePress_(std::move(onOutsidePress)) {
    setObjectName(QStringLiteral("suggestDropdown"));
    setAccessibleName(QStringLiteral("Suggestions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 4, 1, 4);
    scroll_ = new QScrollArea(this);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card drawn in paintEvent() shows through only while neither the viewport nor the list
    // fills its own background.
    scroll_->viewport()->setAutoFillBackground(false);
    list_ = new QWidget;
    list_->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Stays the last item of the layout and takes the spare height, so a few rows keep to the top.
    rows->addStretch(1);
    scroll_->setWidget(list_);
    layout->addWidget(scroll_);
    // On the application, because the source builds the rows and presses outside the card go to
    // other widgets; from here both are seen.
    qApp->installEventFilter(this);
    raise();
}

// Clearing the flag first turns closures still queued in the event loop into no-ops.
SuggestDropdown::~SuggestDropdown() {
    *alive_ = false;
    qApp->removeEventFilter(this);
}

// Without a count function the list is empty and accepts is not called.
void SuggestDropdown::filter(const QString& query) {
    items_.clear();
    const int n = source_.count ? source_.count() : 0;
    for (int i = 0; i < n; ++i)
        if (source_.accepts(i, query)) items_.push_back(i);
    highlighted_ = 0;
}

bool SuggestDropdown::step(int direction, bool isRepeat) {
    if (items_.empty()) return true;
    const auto now = services_.clock->now();
    // Only repeats are held back, and a dropped one leaves lastStep_ alone: after a step at 0 ms,
    // a repeat at 50 ms is dropped and one at 90 ms moves.
    if (isRepeat && lastStep_ && now - *lastStep_ < 80ms) return true;
    lastStep_ = now;
    const int n = static_cast<int>(items_.size());
    // Adding n keeps the sum from going negative: up from row 0 of 5 is (0 - 1 + 5) % 5 = 4.
    highlighted_ = (highlighted_ + direction + n) % n;
    rebuild();
    scrollToHighlighted();
    return true;
}

void SuggestDropdown::pickHighlighted() {
    if (highlighted_ >= 0 && highlighted_ < static_cast<int>(items_.size())) onPick_(items_[highlighted_]);
}

void SuggestDropdown::markSelecting() {
    selecting_ = true;
    selectingTimer_ = services_.timers->startSingleShot(100ms, [this, alive = alive_] {
        if (*alive) selecting_ = false;
    });
}

int SuggestDropdown::rowHeight() const {
    return zoomedLength(theme(), kRowHeight);
}

QWidget* SuggestDropdown::row(int index) const {
    return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index] : nullptr;
}

// Old rows stay in the layout until the event loop deletes them; inserting the new ones from
// position 0 puts them above those and above the stretch.
void SuggestDropdown::rebuild() {
    auto* layout = static_cast<QVBoxLayout*>(list_->layout());
    for (QWidget* r : rows_) r->deleteLater();
    rows_.clear();
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        QWidget* r = source_.buildRow(items_[i], i == highlighted_, list_);
        r->setFixedHeight(rowHeight());
        r->setMouseTracking(true);
        // The position in items_, which eventFilter() reads back to tell whose event it sees.
        r->setProperty("suggestRow", i);
        layout->insertWidget(i, r);
        rows_.push_back(r);
    }
    update();
}

void SuggestDropdown::scrollToHighlighted() {
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int target = std::clamp(highlighted_ * rowHeight(), 0, bar->maximum());
    if (target < bar->value() || target + rowHeight() > bar->value() + scroll_->viewport()->height())
        bar->setValue(std::min(target, bar->maximum()));
}

bool SuggestDropdown::eventFilter(QObject* watched, QEvent* event) {
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target) return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        const bool outside = target != this && !isAncestorOf(target) && target->window() == window();
        if (isVisible() && outside && !selecting_) {
            // Posted, so the press goes on to its target first; the conditions are tested again
            // because a pick may have begun meanwhile.
            postToEventLoop([this, alive = alive_] {
                if (*alive && !selecting_ && onOutsidePress_) onOutsidePress_();
            });
        }
        return false;
    }
    if ((type != QEvent::Enter && type != QEvent::MouseButtonRelease) || !isAncestorOf(target)) return false;
    int index = -1;
    // The event may be for a child of a row, so the walk goes up until a widget carries a row
    // number.
    for (QWidget* w = target; w && w != this; w = w->parentWidget()) {
        if (w->property("suggestRow").isValid()) {
            index = w->property("suggestRow").toInt();
            break;
        }
    }
    if (index < 0 || index >= static_cast<int>(items_.size())) return false;
    if (type == QEvent::Enter) {
        // Scrolling by key moves rows under a resting pointer; for 300 ms such an Enter must not
        // take the highlight.
        const bool keyboardRecently = lastStep_ && services_.clock->now() - *lastStep_ < 300ms;
        if (!keyboardRecently && index != highlighted_) {
            highlighted_ = index;
            // Rebuilding at once would replace the row whose Enter event is being delivered.
            postToEventLoop([this, alive = alive_] {
                if (*alive) rebuild();
            });
        }
        return false;
    }
    // A button inside a row (the eye of a secret) acts on its own; anywhere else picks.
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || qobject_cast<QAbstractButton*>(target))
        return false;
    highlighted_ = index;
    onPick_(items_[index]);
    return true;
}

void SuggestDropdown::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(pick(dark, 0xFF3C3C3C, 0xFFD6D6D6), 1));
    p.setBrush(pick(dark, 0xFF2B2B2B, 0xFFFFFFFF));
    p.drawRoundedRect(r, 8, 8);
}

}  // namespace tolvo
