#pragma once

#include <QTextEdit>

#include "presentation/theme/text_style.h"

namespace tolvo {

// Read-only, selectable text in a light box that wraps anywhere (cookie values have no spaces)
// and is exactly as tall as its text.
class DetailText : public QTextEdit {
public:
    DetailText(const QString& text, const TextStyle& style, bool isDark, QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};

}  // namespace tolvo
