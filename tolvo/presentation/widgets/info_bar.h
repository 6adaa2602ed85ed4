#pragma once

#include <functional>
#include <optional>

#include "presentation/theme/themed.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

enum class InfoBarSeverity { info, success, warning, error };

struct InfoBarColors {
    QColor background, border, icon;
};
InfoBarColors infoBarColors(InfoBarSeverity severity, bool isDark, const QColor& accent);

// The toolkit's information bar: a severity icon, a bold title, optional content and an
// optional close button at the right end.
class InfoBar : public Themed<QWidget> {
public:
    InfoBar(QString title, InfoBarSeverity severity, std::optional<QString> content = std::nullopt,
            QWidget* parent = nullptr);
    QString title() const { return title_; }
    std::optional<QString> content() const { return content_; }
    InfoBarSeverity severity() const { return severity_; }
    // Shows a close button drawing `glyph` that calls `onClose`.
    void setOnClose(std::function<void()> onClose, char32_t glyph);
    GlyphButton* closeButton() const { return close_; }
    // Shows an underlined link with `text` before the close button; a tap calls `onTap`.
    void setLink(const QString& text, std::function<void()> onTap);
    QWidget* link() const { return link_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void onThemeChanged() override;

private:
    double closeWidth() const;
    double linkWidth() const;

    QString title_;
    InfoBarSeverity severity_;
    std::optional<QString> content_;
    GlyphButton* close_ = nullptr;
    std::function<void()> onClose_;
    QWidget* link_ = nullptr;
};

}  // namespace tolvo
