/*
 * Stacks transient notice bars upwards from the bottom edge of a window. No separate list of bars
 * is kept: the window's direct children are searched for marked, visible bars whenever the stack
 * is laid out. A helper object belonging to the bar holds its timer and watches the window for
 * resizing. The timer, the close button and the link all end in dismiss(), which closes the gap
 * left in the stack.
 */
#include "presentation/widgets/info_bar_notice.h"

#include <QEvent>

namespace tolvo {
namespace {

constexpr int kMargin = 16;
constexpr int kGap = 8;
// Tells these bars from an InfoBar that is a direct child of the window for another reason and
// must not be moved.
const char* const kNoticeProperty = "tolvoInfoBarNotice";

// Owns the bar's timer and keeps the shown bars of a window in place when it resizes.
class NoticeLifetime : public QObject {
public:
    // Being a child of the bar, this object and its timer go when the bar is deleted, and Qt then
    // drops the event filter too.
    NoticeLifetime(InfoBar* bar, QWidget* window) : QObject(bar), bar_(bar), window_(window) {
        window->installEventFilter(this);
    }
    void startTimer(TimerFactory& timers, std::chrono::milliseconds duration) {
        timer_ = timers.startSingleShot(duration, [this] { dismiss(); });
    }
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InfoBar* bar_;
    QPointer<QWidget> window_;
    std::unique_ptr<Timer> timer_;
};

std::vector<InfoBar*> barsOf(QWidget* window) {
    std::vector<InfoBar*> out;
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* bar = dynamic_cast<InfoBar*>(child);
        if (bar && bar->property(kNoticeProperty).toBool() && bar->isVisible()) out.push_back(bar);
    }
    return out;
}

void placeBars(QWidget* window) {
    int bottom = window->height() - kMargin;
    auto bars = barsOf(window);
    // Goes from the newest bar to the oldest. In a window 600 high with bars 44 high, the newest
    // has its top at 540 and the next one at 488.
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        InfoBar* bar = *it;
        const int width = std::min(bar->sizeHint().width(), std::max(0, window->width() - 2 * kMargin));
        const int height = bar->sizeHint().height();
        bar->setGeometry((window->width() - width) / 2, bottom - height, width, height);
        bottom -= height + kGap;
    }
}

void NoticeLifetime::dismiss() {
    if (timer_) timer_->stop();
    // Hiding comes before placeBars(), which skips invisible bars; deletion happens later, so the
    // bar still exists at that point.
    bar_->hide();
    bar_->deleteLater();
    if (window_) placeBars(window_);
}

bool NoticeLifetime::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) placeBars(window_);
    return false;
}

}  // namespace

InfoBar* displayInfoBar(QWidget* context, InfoBarNotice notice, std::chrono::milliseconds duration,
                        TimerFactory& timers) {
    if (!context) return nullptr;
    QWidget* window = context->window();
    auto* bar = new InfoBar(notice.title, notice.severity, notice.content, window);
    bar->setProperty(kNoticeProperty, true);
    auto* lifetime = new NoticeLifetime(bar, window);
    if (notice.closable) bar->setOnClose([lifetime] { lifetime->dismiss(); }, notice.closeGlyph);
    if (notice.linkText)
        bar->setLink(*notice.linkText, [lifetime, onLink = std::move(notice.onLink)] {
            // The helper outlives this call because dismiss() only schedules the deletion.
            lifetime->dismiss();
            if (onLink) onLink();
        });
    // Must precede placeBars(), which would not find a hidden bar.
    bar->show();
    bar->raise();
    placeBars(window);
    lifetime->startTimer(timers, duration);
    return bar;
}

std::vector<InfoBar*> shownInfoBars(QWidget* context) {
    if (!context) return {};
    return barsOf(context->window());
}

}  // namespace tolvo
