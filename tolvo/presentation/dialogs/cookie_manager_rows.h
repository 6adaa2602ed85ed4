#pragma once

#include <QLabel>
#include <functional>
#include <vector>

#include "presentation/dialogs/cookie_manager_view.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/selection_controls.h"

namespace tolvo {

// What the rows of the cookie manager ask of it.
struct CookieRowActions {
    std::function<void(const std::string& domain)> toggleDomain;
    std::function<void(const HttpCookieModel&)> toggleDetails;
    std::function<void(const HttpCookieModel&, bool enabled)> setEnabled;
    std::function<void(const HttpCookieModel&)> edit, duplicate, remove;
    std::function<void(const QString& label)> toggleSection;
};

struct CookieBadge {
    QString text;
    QColor color;
    bool operator==(const CookieBadge&) const = default;
};
// "Session", "Disabled", "Expired", each only when it applies.
std::vector<CookieBadge> cookieBadges(const HttpCookieModel& cookie, bool isDark);

class CookieRow;

// One domain's box: a header that opens and closes it, then its cookie rows while open.
class CookieDomainSection : public Themed<QWidget> {
public:
    CookieDomainSection(const CookieGroup& group, const CookieManagerView& view, const CookieRowActions& actions,
                        QWidget* parent = nullptr);
    const std::string& domain() const { return domain_; }
    QWidget* header() const { return header_; }
    GlyphView* chevron() const { return chevron_; }
    QString countText() const;
    const std::vector<CookieRow*>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string domain_;
    int count_;
    QWidget* header_;
    GlyphView* chevron_;
    std::vector<CookieRow*> rows_;
};

// One cookie: its summary line and, while open, its details.
class CookieRow : public Themed<QWidget> {
public:
    CookieRow(const HttpCookieModel& cookie, const CookieManagerView& view, const CookieRowActions& actions,
              QWidget* parent = nullptr);
    const HttpCookieModel& cookie() const { return cookie_; }
    GlyphButton* chevron() const { return chevron_; }
    TextLabel* valueLabel() const { return value_; }
    CheckboxWidget* enabledBox() const { return enabled_; }
    OverlayActionsMenu* actionsMenu() const { return menu_; }
    const std::vector<PopupActionItem>& menuItems() const { return items_; }
    const std::vector<CookieBadge>& badges() const { return badges_; }
    QWidget* details() const { return details_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* summary(const CookieRowActions& actions);
    QWidget* buildDetails(const CookieManagerView& view, const CookieRowActions& actions);

    HttpCookieModel cookie_;
    std::vector<CookieBadge> badges_;
    std::vector<PopupActionItem> items_;
    GlyphButton* chevron_ = nullptr;
    TextLabel* value_ = nullptr;
    CheckboxWidget* enabled_ = nullptr;
    OverlayActionsMenu* menu_ = nullptr;
    QWidget* details_ = nullptr;
};

}  // namespace tolvo
