#include "presentation/dialogs/detail_text.h"

#include <QTextOption>
#include <QtMath>

#include "presentation/theme/colors.h"

namespace tolvo {

DetailText::DetailText(const QString& text, const TextStyle& style, bool dark, QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(style.font());
    setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; "
                                 "padding: 2px 4px; }")
                      .arg(pick(dark, 0xFF2B2B2B, 0xFFF9F9F9).name(), style.color.name(),
                           pick(dark, 0xFF3A3A3A, 0xFFE5E5E5).name()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setPlainText(text);
    fitHeight();
}

void DetailText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void DetailText::fitHeight() {
    document()->setTextWidth(viewport()->width());
    const int height = qCeil(document()->size().height()) + 2 * frameWidth() + 6;
    if (height != this->height()) setFixedHeight(height);
}

}  // namespace tolvo
