#pragma once

#include <optional>

#include "presentation/theme/themed.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

enum class InfoBarSeverity { info, success, warning, error };

struct InfoBarColors {
    QColor background, border, icon;
};
InfoBarColors infoBarColors(InfoBarSeverity severity, bool isDark, const QColor& accent);

// The toolkit's information bar: a severity icon, a bold title and optional content.
class InfoBar : public Themed<QWidget> {
public:
    InfoBar(QString title, InfoBarSeverity severity, std::optional<QString> content = std::nullopt,
            QWidget* parent = nullptr);
    QString title() const { return title_; }
    InfoBarSeverity severity() const { return severity_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    InfoBarSeverity severity_;
    std::optional<QString> content_;
};

}  // namespace tolvo
