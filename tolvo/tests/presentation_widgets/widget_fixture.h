/*
 * Each test gets a fresh 800 by 600 host window, and the theme state shared by the process is
 * reset around it. SetUp builds from the stored preferences up to the manager and then the window
 * that uses it, and TearDown takes them down in the opposite order. Widgets handed to place()
 * belong to host and die with it.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <memory>

#include "core/event_loop.h"
#include "core/preferences_store.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_persistence.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/themed.h"

namespace tolvo {

// A shown window with its own theme manager (dark or light, green accent unless told),
// and pointer and key helpers that deliver events the way the platform does.
class WidgetFixture : public ::testing::Test {
protected:
    // A subclass that overrides this must call it before using host or manager, which are null
    // until then.
    void SetUp() override {
        // Persistence and the brightness reader are process-wide, so leftovers are cleared and
        // both are set up before the manager initializes.
        ThemePersistence::reset();
        ThemePersistence::initialize(&prefs);
        setPlatformBrightnessReader([this] { return brightness; });
        manager = std::make_unique<EnhancedThemeManager>();
        manager->initialize();
        // Set explicitly, so expected colours do not depend on defaults.
        manager->setThemeMode(AppThemeMode::light);
        manager->setThemeColor(AppThemeColor::green);
        host = std::make_unique<QWidget>();
        provideThemeManager(host.get(), manager.get());
        host->resize(800, 600);
        host->show();
        QCursor::setPos(4000, 4000);  // keep the pointer off the controls unless a test hovers them
    }
    void TearDown() override {
        // host was given a plain pointer to the manager, so the window and its children go first.
        // The brightness reader captures this and must be removed before the fixture dies.
        host.reset();
        manager.reset();
        setPlatformBrightnessReader({});
        ThemePersistence::reset();
    }

    template <class W>
    W* place(W* widget, QRect geometry = QRect()) {
        widget->setParent(host.get());
        if (geometry.isNull()) {
            widget->adjustSize();
        } else {
            widget->setGeometry(geometry);
        }
        // setParent() leaves a widget hidden, even under a visible parent.
        widget->show();
        return widget;
    }
    void dark() { manager->setThemeMode(AppThemeMode::dark); }
    QColor accent() const { return manager->accentColor().normal; }

    // The point (-1, -1) stands for the centre.
    static void click(QWidget* w, QPoint at = QPoint(-1, -1)) {
        const QPointF pos = at == QPoint(-1, -1) ? QPointF(w->rect().center()) : QPointF(at);
        QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        // On release, Qt's list of held buttons no longer contains the released one.
        QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    static void hover(QWidget* w) {
        const QPointF pos(w->rect().center());
        QEnterEvent enter(pos, pos, w->mapToGlobal(pos));
        QApplication::sendEvent(w, &enter);
    }
    static void unhover(QWidget* w) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
    // Delivery is synchronous. Keys such as Escape need no text, but a line edit inserts a
    // character only if text carries it.
    static void key(QWidget* w, int k, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &release);
    }

    InMemoryPreferencesStore prefs;
    PlatformBrightness brightness = PlatformBrightness::light;
    std::unique_ptr<EnhancedThemeManager> manager;
    std::unique_ptr<QWidget> host;
};

}  // namespace tolvo
