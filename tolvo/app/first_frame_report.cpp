/*
 * Watches the whole application's events for the first paint of the visible home layout and
 * reports its time once. The filter lets every event through, disarms itself on the first match,
 * and after writing closes the descriptor, unhooks and deletes itself, so nothing else has to own
 * it.
 */
#include "app/first_frame_report.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "presentation/home/home_page.h"

namespace tolvo {
namespace {

constexpr char kVariable[] = "TOLVO_HOME_FRAME_FD";

class FirstHomeFrame : public QObject {
public:
    explicit FirstHomeFrame(int fd) : fd_(fd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (painted_ || event->type() != QEvent::Paint || !watched->isWidgetType() ||
            watched->objectName() != QLatin1String("workspaceLayout"))
            return false;
        auto* layout = static_cast<QWidget*>(watched);
        auto* page = MyWindowsHomePage::current();
        // The layout must sit in the same window as the current home page; a hidden one or one in
        // another window does not count.
        if (!page || !layout->isVisible() || layout->window() != page->window()) return false;
        painted_ = true;
        // The window's pass paints every widget and then hands the frame to the display; the
        // moment is taken once that pass is over.
        QTimer::singleShot(0, this, [this] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            char line[32];
            // Seconds and nanoseconds join into one number: 5 s and 20 ns give 5000000020.
            const int n = std::snprintf(line, sizeof line, "%lld\n",
                                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            if (n > 0 && ::write(fd_, line, static_cast<size_t>(n)) < 0) {
                // The benchmark went away; nothing to tell.
            }
            ::close(fd_);
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
        });
        return false;
    }

private:
    int fd_;
    bool painted_ = false;
};

}  // namespace

void reportFirstHomeFrame() {
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue(kVariable, &ok);
    // Removed even when the value is unusable, so that child processes do not inherit it. Standard
    // streams, 0 to 2, are refused, and close-on-exec keeps the descriptor itself out of children.
    qunsetenv(kVariable);
    if (!ok || fd <= STDERR_FILENO || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return;
    auto* app = QCoreApplication::instance();
    if (!app) return;
    app->installEventFilter(new FirstHomeFrame(fd));
}

}  // namespace tolvo
