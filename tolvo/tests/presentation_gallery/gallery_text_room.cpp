// With TOLVO_GALLERY_ROOM set, the gallery names on stderr each text of a sheet that has less room
// than it asks for (its size hint), to find the labels to look at closely in the pictures.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <cstdio>

#include "gallery.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo::gallery {

namespace {
// The text a control shows, or none for a control that is not checked here.
QString shownText(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->wordWrap() ? QString() : label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* box = qobject_cast<QComboBox*>(w)) return box->currentText();
    if (auto* label = dynamic_cast<TextLabel*>(w)) return label->text();
    if (dynamic_cast<PointerControl*>(w)) return w->accessibleName();
    return {};
}
}  // namespace

void reportTightTexts(QWidget* root, const QString& sheet) {
    if (qEnvironmentVariableIsEmpty("TOLVO_GALLERY_ROOM")) return;
    for (auto* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->width() <= 0) continue;
        const QString text = shownText(w);
        if (text.isEmpty()) continue;
        const QSize hint = w->sizeHint();
        if (hint.width() <= w->width() + 1 && hint.height() <= w->height() + 1) continue;
        std::fprintf(stderr, "gallery: tight text in %s: %s (%s) asks %dx%d, has %dx%d: \"%s\"\n", qPrintable(sheet),
                     qPrintable(w->objectName()), w->metaObject()->className(), hint.width(), hint.height(), w->width(),
                     w->height(), qPrintable(text.left(40)));
    }
}

}  // namespace tolvo::gallery
