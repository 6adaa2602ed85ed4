#pragma once

#include <QAbstractButton>
#include <QList>
#include <QObject>
#include <QString>

#include "presentation/widgets/buttons.h"

namespace tolvo {

// ButtonWidget has no meta-object of its own, so findChild<ButtonWidget*>() and qobject_cast take
// every QAbstractButton below a widget (a GlyphButton, a QToolButton) for one, and a call on the
// result reads another type. These look the kit's buttons up by their real type.

// The ButtonWidgets below `root`, in findChildren's order; with a name, only those of that name.
inline QList<ButtonWidget*> buttonWidgets(const QObject& root, const QString& objectName = {}) {
    QList<ButtonWidget*> out;
    const auto candidates =
        objectName.isEmpty() ? root.findChildren<QAbstractButton*>() : root.findChildren<QAbstractButton*>(objectName);
    for (auto* candidate : candidates)
        if (auto* button = dynamic_cast<ButtonWidget*>(candidate)) out << button;
    return out;
}

// The first ButtonWidget of that name below `root`, or null.
inline ButtonWidget* buttonWidget(const QObject& root, const QString& objectName) {
    const auto found = buttonWidgets(root, objectName);
    return found.isEmpty() ? nullptr : found.front();
}

// The first ButtonWidget below `root` whose caption is `text`, or null.
inline ButtonWidget* buttonWidgetWithText(const QObject& root, const QString& text) {
    for (auto* button : buttonWidgets(root))
        if (button->props().text == text) return button;
    return nullptr;
}

}  // namespace tolvo
