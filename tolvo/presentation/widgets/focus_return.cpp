#include "presentation/widgets/focus_return.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>
#include <vector>

namespace tolvo {
namespace {

// Where the keys go back to, nearest first: the control that held them as a window opened, then
// what opened that control's window, and so on; a window in the list stands for whichever of its
// controls held the keys last.
using Openers = std::vector<QPointer<QWidget>>;

// A window that takes the keys from another as it opens and gives them back as it closes.
bool givesKeysBack(const QWidget* window) {
    if (!window->isWindow() || window->testAttribute(Qt::WA_ShowWithoutActivating) ||
        (window->windowFlags() & Qt::WindowDoesNotAcceptFocus))
        return false;
    switch (window->windowType()) {
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Popup:
        case Qt::Tool:
            return true;
        case Qt::Window:
            return window->parentWidget() != nullptr;
        default:
            return false;
    }
}

bool takesKeys(const QWidget* control) {
    return control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus);
}

// A modal dialog in front leaves the windows behind it without the keys.
bool blocked(const QWidget* window) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return false;
    for (const QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == modal) return false;
    return true;
}

// A control of `window` that takes the keys: the one that held them last, or its first stop.
QWidget* controlOf(QWidget* window) {
    if (QWidget* last = window->focusWidget(); last && takesKeys(last)) return last;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (takesKeys(w) && !w->focusProxy()) return w;
    return nullptr;
}

// The control of `opener` that the keys can go to now, or null.
QWidget* landingOf(QWidget* opener) {
    QWidget* window = opener->window();
    if (!window->isVisible() || blocked(window)) return nullptr;
    if (opener == window) return controlOf(window);
    return takesKeys(opener) ? opener : nullptr;
}

// A control that Tab stops at holds the keys in the active window, or a popup has them.
bool keysHeld() {
    if (QApplication::activePopupWidget()) return true;
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* active = QApplication::activeWindow();
    return focus && active && focus->window() == active && active->isVisible() && takesKeys(focus);
}

class FocusReturnGuard : public QObject {
public:
    FocusReturnGuard() {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now) last_ = now;
        });
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
            if (!now) activationGone();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!givesKeysBack(window)) return false;
        if (type == QEvent::Show)
            opened(window);
        else
            closed(window);
        return false;
    }

private:
    void opened(QWidget* window) {
        QWidget* from = QApplication::focusWidget();
        const auto inside = [window](const QWidget* w) { return w && (w == window || window->isAncestorOf(w)); };
        if (!from || inside(from)) from = last_;
        if (inside(from)) from = nullptr;
        Openers openers;
        if (from) {
            openers.push_back(from);
            // The opener's window, closed since or not, goes back to where it was opened from.
            const auto before = openers_.constFind(from->window());
            if (before != openers_.constEnd()) {
                for (const auto& o : *before)
                    if (o && o != window && openers.size() < kMostOpeners) openers.push_back(o);
            } else {
                openers.push_back(from->window());
            }
        } else {
            // Nothing holds the keys (the window that had them has just closed, and the platform
            // activated no other): opened from where that one was.
            for (const auto& o : closedLast_)
                if (o && o != window) openers.push_back(o);
        }
        openers_.insert(window, openers);
        shown_.insert(window);
        if (!window->property(kWatched).toBool()) {
            window->setProperty(kWatched, true);
            connect(window, &QObject::destroyed, this, [this](QObject* gone) {
                // A window deleted while shown gets no hide.
                if (shown_.remove(gone)) giveBackSoon(nullptr, openers_.value(gone));
                openers_.remove(gone);
            });
        }
    }

    void closed(QWidget* window) {
        // The openers stay while the window lives: a window opened from it after it closed (the
        // sheet a file chooser led to) goes back the same way.
        if (!shown_.remove(window)) return;
        closedLast_ = openers_.value(window);
        giveBackSoon(window, closedLast_);
    }

    // Once the events of the close have run (the platform's own activation, a handler that puts
    // the keys elsewhere, the dialog that a question closes with it).
    void giveBackSoon(QWidget* window, Openers openers) {
        QTimer::singleShot(0, this, [this, closed = QPointer<QWidget>(window), openers = std::move(openers)] {
            if (closed && closed->isVisible()) return;
            // The platform may take the activation from the window a moment after the close (as
            // the closed window's own goes): the keys are given back once more then.
            lastGiven_ = openers;
            sinceGiven_.start();
            giveBack(openers);
        });
    }

    static void giveBack(const Openers& openers) {
        if (keysHeld()) return;
        // A modal window still open in front takes them: the windows behind it cannot.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            if (QWidget* control = controlOf(modal)) {
                if (QApplication::activeWindow() != modal) modal->activateWindow();
                if (QApplication::focusWidget() != control) control->setFocus(Qt::ActiveWindowFocusReason);
                return;
            }
        }
        for (const auto& opener : openers) {
            if (!opener) continue;
            QWidget* control = landingOf(opener);
            if (!control) continue;
            if (QApplication::activeWindow() != control->window()) control->window()->activateWindow();
            // As a control gets the keys back from a popup or another window: a ring it showed
            // before lights again.
            if (QApplication::focusWidget() != control) control->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }

    // No window of the application active any more right after a close gave the keys back: the
    // closed window's activation went with it, not to another application.
    void activationGone() {
        if (lastGiven_.empty() || !sinceGiven_.isValid() || sinceGiven_.elapsed() > kLateActivationMs) return;
        QTimer::singleShot(0, this, [this] {
            if (QGuiApplication::focusWindow()) return;
            giveBack(std::exchange(lastGiven_, {}));
        });
    }

    static constexpr int kLateActivationMs = 1000;
    Openers lastGiven_;
    QElapsedTimer sinceGiven_;
    static constexpr const char* kWatched = "tolvoFocusReturnWatched";
    // Nearest first, at most this many: a chain of windows each opened from the last.
    static constexpr std::size_t kMostOpeners = 16;
    QHash<const QObject*, Openers> openers_;
    QSet<const QObject*> shown_;
    // Where the window that closed last was opened from.
    Openers closedLast_;
    QPointer<QWidget> last_;
};

}  // namespace

void FocusReturn::install() {
    static FocusReturnGuard* guard = nullptr;
    if (guard || !qApp) return;
    guard = new FocusReturnGuard;
    guard->setParent(qApp);
    qApp->installEventFilter(guard);
}

}  // namespace tolvo
