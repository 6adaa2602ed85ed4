#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QWidget>
#include <vector>

#include "core/event_loop.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"

namespace tolvo::testing {

// A left click on the middle of a widget, as the user gives it: on the widget as it is laid out,
// so a widget just shown has its size before it is clicked.
inline void tap(QWidget* w) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPointF pos(w->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// The widgets below `root` of class T (which needs no Q_OBJECT, unlike findChildren).
template <class T>
std::vector<T*> widgetsOf(const QWidget& root) {
    std::vector<T*> out;
    for (auto* w : root.findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
    return out;
}

// Delivers what is queued now, deferred deletions included.
inline void drain() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace tolvo::testing
