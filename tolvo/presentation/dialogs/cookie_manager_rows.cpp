#include "presentation/dialogs/cookie_manager_rows.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

#include "presentation/dialogs/detail_text.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/tinted_box.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {
namespace {

constexpr int kCollapseLimit = 100;

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// A plain area that reports a left click released inside it.
class TapArea : public QWidget {
public:
    TapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// A text on a tinted rounded box: the badges and the count pill.
QWidget* tintedText(const QString& caption, const TextStyle& style, double radius, QWidget* parent) {
    auto* box = new TintedBox(parent, radius, 0, 0.1);
    box->setColor(style.color);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(styledLabel(caption, style, box));
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

}  // namespace

std::vector<CookieBadge> cookieBadges(const HttpCookieModel& cookie, bool dark) {
    std::vector<CookieBadge> out;
    if (cookie.sessionCookie) out.push_back({QStringLiteral("Session"), pick(dark, 0xFF9D9D9D, 0xFF5C5C5C)});
    if (!cookie.enabled) out.push_back({QStringLiteral("Disabled"), pick(dark, 0xFFFF6B6B, 0xFFD13438)});
    if (cookie.isExpired()) out.push_back({QStringLiteral("Expired"), pick(dark, 0xFFE8A317, 0xFFD4920A)});
    return out;
}

// --- CookieDomainSection

CookieDomainSection::CookieDomainSection(const CookieGroup& group, const CookieManagerView& view,
                                         const CookieRowActions& actions, QWidget* parent)
    : Themed<QWidget>(parent), domain_(group.domain), count_(static_cast<int>(group.cookies.size())) {
    const bool dark = isDarkTheme();
    const QColor accent = theme().accentColor().normal;
    const bool open = view.isDomainExpanded(group.domain);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    header_ = new TapArea([toggle = actions.toggleDomain, d = domain_] { toggle(d); }, this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    chevron_ = new GlyphView(open ? glyph::kChevronDown : glyph::kChevronRight, 12, header_);
    chevron_->setColor(pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
    row->addWidget(chevron_);
    auto* globe = new GlyphView(glyph::kGlobe, 16, header_);
    globe->setColor(accent);
    row->addWidget(globe);
    auto* title = new TextLabel(domain_.empty() ? QStringLiteral("localhost") : text(domain_), header_);
    title->setStyle(AppTextStyles::fluentTitle(theme()));
    row->addWidget(title, 1);
    row->addWidget(tintedText(countText(), AppTextStyles::fluentCaption(theme(), accent).withWeight(700), 10, header_));
    column->addWidget(header_);

    if (!open) return;
    for (const HttpCookieModel& cookie : group.cookies) {
        auto* r = new CookieRow(cookie, view, actions, this);
        rows_.push_back(r);
        column->addWidget(r);
    }
}

QString CookieDomainSection::countText() const {
    return QString::number(count_);
}

void CookieDomainSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = isDarkTheme();
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, pick(dark, 0xFF2B2B2B, 0xFFFFFFFF),
             pick(dark, 0xFF3A3A3A, 0xFFE5E5E5), 1);
}

// --- CookieRow

CookieRow::CookieRow(const HttpCookieModel& cookie, const CookieManagerView& view, const CookieRowActions& actions,
                     QWidget* parent)
    : Themed<QWidget>(parent), cookie_(cookie), badges_(cookieBadges(cookie, isDarkTheme())) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);
    column->addWidget(summary(actions));
    if (cookie_.id && view.expandedCookieId() == cookie_.id) {
        details_ = buildDetails(view, actions);
        column->addWidget(details_);
    }
    if (!cookie_.enabled) {
        auto* faded = new QGraphicsOpacityEffect(this);
        faded->setOpacity(0.5);
        setGraphicsEffect(faded);
    }
}

QWidget* CookieRow::summary(const CookieRowActions& actions) {
    const bool dark = isDarkTheme();
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    chevron_ = new GlyphButton(glyph::kChevronRight, 12, 4, line);
    chevron_->setColor(pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
    connect(chevron_, &QAbstractButton::clicked, this, [toggle = actions.toggleDetails, c = cookie_] { toggle(c); });
    row->addWidget(chevron_);

    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new TextLabel(text(cookie_.name), line);
    name->setStyle(AppTextStyles::fluentTitle(theme()));
    names->addWidget(name);
    value_ = new TextLabel(CookieManagerView::truncateValue(text(cookie_.value)), line);
    value_->setStyle(AppTextStyles::fluentBody(theme()));
    names->addWidget(value_);
    row->addLayout(names, 1);

    for (const CookieBadge& badge : badges_)
        row->addWidget(tintedText(badge.text, AppTextStyles::fluentMicro(theme(), badge.color), 4, line));

    CheckboxProps box;
    box.value = cookie_.enabled;
    box.onChanged = [set = actions.setEnabled, c = cookie_](bool on) { set(c, on); };
    enabled_ = new CheckboxWidget(std::move(box), line);
    row->addWidget(enabled_);

    items_ = {
        {glyph::kEdit, QStringLiteral("Edit"), [edit = actions.edit, c = cookie_] { edit(c); }},
        {glyph::kCopy, QStringLiteral("Duplicate"), [dup = actions.duplicate, c = cookie_] { dup(c); }},
        {glyph::kDelete, QStringLiteral("Delete"), [remove = actions.remove, c = cookie_] { remove(c); }, true},
    };
    menu_ = new OverlayActionsMenu(items_, dark, 160, 34, line);
    row->addWidget(menu_);
    return line;
}

QWidget* CookieRow::buildDetails(const CookieManagerView& view, const CookieRowActions& actions) {
    chevron_->setGlyph(glyph::kChevronDown);
    const bool dark = isDarkTheme();
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(36, 4, 12, 12);
    column->setSpacing(12);

    const auto section = [&](const QString& label, const QString& full, bool collapsible) {
        auto* part = new QWidget(box);
        auto* layout = columnOf(part, 4);
        auto* head = new QHBoxLayout;
        head->addWidget(styledLabel(label, AppTextStyles::fluentBody(theme()).withWeight(600), part));
        const bool long_ = collapsible && full.size() > kCollapseLimit;
        const bool expanded = view.isSectionExpanded(label);
        if (long_) {
            auto* toggle = new TapArea([t = actions.toggleSection, label] { t(label); }, part);
            toggle->setObjectName(QStringLiteral("toggle:") + label);
            auto* l = rowOf(toggle);
            l->addWidget(styledLabel(expanded ? QStringLiteral("Show less") : QStringLiteral("Show more"),
                                     AppTextStyles::fluentCaption(theme(), theme().accentColor().normal), toggle));
            head->addSpacing(8);
            head->addWidget(toggle);
        }
        head->addStretch(1);
        layout->addLayout(head);
        auto* value = new DetailText(long_ && !expanded ? CookieManagerView::truncateValue(full, kCollapseLimit) : full,
                                     AppTextStyles::fluentBody(theme()), dark, part);
        value->setObjectName(QStringLiteral("detail:") + label);
        layout->addWidget(value);
        column->addWidget(part);
    };

    section(QStringLiteral("Value"), text(cookie_.value), false);

    // The label column is 60 wide, or as wide as the widest label in this font.
    const TextStyle labelStyle = AppTextStyles::fluentBody(theme()).withWeight(600);
    int labelWidth = 60;
    for (const char* label : {"Domain:", "Path:", "SameSite:", "Source:", "Type:", "Expires:"})
        labelWidth = std::max(labelWidth, qCeil(labelStyle.measure(QString::fromUtf8(label)).width()) + 4);
    const auto labelRows = [&](std::vector<std::pair<QString, QString>> rows) {
        auto* col = new QVBoxLayout;
        col->setSpacing(4);
        for (const auto& [label, value] : rows) {
            auto* line = new QHBoxLayout;
            auto* l = styledLabel(label + QStringLiteral(":"), labelStyle, box);
            l->setFixedWidth(labelWidth);
            line->addWidget(l);
            auto* v = styledLabel(value, AppTextStyles::fluentBody(theme()), box);
            v->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            v->setObjectName(QStringLiteral("attribute:") + label);
            line->addWidget(v, 1);
            col->addLayout(line);
        }
        return col;
    };
    auto* columns = new QHBoxLayout;
    columns->setSpacing(24);
    columns->addLayout(
        labelRows(
            {{QStringLiteral("Domain"), cookie_.domain.empty() ? QStringLiteral("localhost") : text(cookie_.domain)},
             {QStringLiteral("Path"), text(cookie_.path)},
             {QStringLiteral("SameSite"), cookie_.sameSite ? text(*cookie_.sameSite) : QStringLiteral("None")}}),
        1);
    columns->addLayout(
        labelRows(
            {{QStringLiteral("Source"), text(cookie_.source)},
             {QStringLiteral("Type"), cookie_.sessionCookie ? QStringLiteral("Session") : QStringLiteral("Persistent")},
             {QStringLiteral("Expires"),
              cookie_.expires ? CookieManagerView::formatDateTime(*cookie_.expires) : QStringLiteral("Session")}}),
        1);
    column->addLayout(columns);

    section(QStringLiteral("Raw Cookie String"), text(CookieManagerView::buildRawCookieString(cookie_)), true);
    return box;
}

void CookieRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = isDarkTheme();
    if (!cookie_.enabled) painter.fillRect(rect(), pick(dark, 0x08FFFFFF, 0x08000000));
    painter.fillRect(QRect(0, 0, width(), 1), pick(dark, 0xFF3A3A3A, 0xFFE5E5E5));
}

}  // namespace tolvo
