#pragma once

// Steps a test takes by the pointer in the running application: a click, a menu's entry, and a
// step run from whichever event loop runs once its widget is ready.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace tolvo::pointer_steps {

// A move of the pointer onto the middle of `widget`, then a press and release of the left button.
inline void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseMove(widget, widget->rect().center());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// The widget of type W at or below `root` (these widgets have no meta-object of their own:
// findChild cannot tell them from other widgets).
template <class W>
W* findWidget(QWidget* root) {
    if (auto* w = dynamic_cast<W*>(root)) return w;
    for (QWidget* child : root->findChildren<QWidget*>())
        if (auto* w = dynamic_cast<W*>(child)) return w;
    return nullptr;
}

// Runs `step` from the event loop once `ready` holds: from whichever loop runs then, a menu's or
// a platform dialog's own.
inline void whenReady(std::function<bool()> ready, std::function<void()> step) {
    QMetaObject::invokeMethod(
        qApp,
        [ready = std::move(ready), step = std::move(step)]() mutable {
            if (ready())
                step();
            else
                whenReady(std::move(ready), std::move(step));
        },
        Qt::QueuedConnection);
}

// Clicks the entry named `key` of the menu `button` opens, by the pointer.
inline void chooseFromMenu(QToolButton* button, const QString& key) {
    ASSERT_NE(button, nullptr);
    whenReady([button] { return button->menu() && button->menu()->isVisible(); },
              [button, key] {
                  QMenu* menu = button->menu();
                  for (QAction* a : menu->actions()) {
                      if (a->objectName() != key) continue;
                      const QPoint at = menu->actionGeometry(a).center();
                      QTest::mouseMove(menu, at);
                      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
                      return;
                  }
                  ADD_FAILURE() << "no menu entry " << key.toStdString();
                  menu->close();
              });
    click(button);
}

}  // namespace tolvo::pointer_steps
