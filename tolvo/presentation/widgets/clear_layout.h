#pragma once

#include <QLayout>
#include <QWidget>

namespace tolvo {

// Empties `layout`: its widgets are hidden at once and deleted on a later turn of the loop, so
// a handler running inside one of them returns before it goes.
inline void clearLayout(QLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

}  // namespace tolvo
