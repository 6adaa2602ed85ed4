#include "presentation/dialogs/organization/manage_organizations_dialog.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "model/date_time.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/dialogs/workspace/dialog_blocks.h"
#include "presentation/dialogs/workspace/manage_workspaces_dialog.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/clear_layout.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {

namespace {

constexpr std::chrono::seconds kNoticeTime{3};
constexpr char32_t kGroupGlyph = 0xE902;
constexpr char32_t kMailGlyph = 0xE715;
constexpr char32_t kContactGlyph = 0xE77B;

template <class W>
W* named(W* widget, const QString& objectName, const QString& label) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(label);
    return widget;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

const std::vector<Organization>* organizationsOf(const OrganizationListState& state) {
    return std::visit(
        [](const auto& s) -> const std::vector<Organization>* {
            if constexpr (requires { s.organizations; })
                return &s.organizations;
            else
                return nullptr;
        },
        state);
}

std::optional<std::int64_t> currentOrganizationId(const CurrentOrganizationBloc& bloc) {
    if (const auto* loaded = std::get_if<CurrentOrganizationLoaded>(&bloc.state())) return loaded->organization.id;
    return std::nullopt;
}

// One organization of the list: tile, name with the current tag, role, members, delete and chevron.
class OrganizationCard : public Themed<QWidget> {
public:
    OrganizationCard(const Organization& org, bool current, std::function<void()> onOpen,
                     std::function<void()> onDelete, std::function<void(bool)> onHover, QWidget* parent)
        : Themed<QWidget>(parent), current_(current), onOpen_(std::move(onOpen)), onHover_(std::move(onHover)) {
        setObjectName(QStringLiteral("organizationCard_%1").arg(org.id));
        setAccessibleName(q(org.name));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(64);
        const bool dark = isDarkTheme();
        const auto roleLabel = memberRoleLabel(org.role());
        const QColor roleColor = RoleColors::getRoleColor(roleLabel, dark);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(10);
        auto* tile = new QFrame(this);
        tile->setFixedSize(40, 40);
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                .arg(RoleColors::getRoleBackgroundColor(roleLabel, dark).name(QColor::HexArgb)));
        auto* g = new GlyphView(kGroupGlyph, 18, tile);
        g->setColor(roleColor);
        g->setGeometry(11, 11, 18, 18);
        line->addWidget(tile);
        auto* texts = new QWidget(this);
        auto* column = new QVBoxLayout(texts);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* nameRow = new QWidget(texts);
        auto* nameLine = rowOf(nameRow, 6);
        auto* name = styledLabel(q(org.name), AppTextStyles::fluentBody(theme()).withWeight(600), nameRow);
        name->setMinimumWidth(0);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        nameLine->addWidget(name, 1);
        if (current) {
            const QColor accent = theme().accentColor().normal;
            auto style = AppTextStyles::fluentCaption(theme(), accent).withWeight(600).withSize(10);
            style.letterSpacing = 0.5;
            auto* tag = styledLabel(QStringLiteral("CURRENT"), style, nameRow);
            tag->setObjectName(QStringLiteral("currentOrganizationTag"));
            tag->setContentsMargins(6, 1, 6, 1);
            tag->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;")
                                   .arg(withOpacity(accent, 0.15).name(QColor::HexArgb)));
            nameLine->addWidget(tag);
        }
        nameLine->addStretch(0);
        column->addWidget(nameRow);
        auto* meta = new QWidget(texts);
        auto* metaLine = rowOf(meta, 8);
        metaLine->addWidget(new RoleBadge(roleLabel, dark, meta));
        auto* count = styledLabel(QStringLiteral("%1 members").arg(org.memberCount),
                                  AppTextStyles::fluentCaption(theme(), pick(dark, 0xFF9D9D9D, 0xFF5C5C5C)), meta);
        count->setObjectName(QStringLiteral("memberCount"));
        metaLine->addWidget(count);
        metaLine->addStretch(1);
        column->addWidget(meta);
        line->addWidget(texts, 1);
        if (org.role() == MemberRole::owner) {
            auto* del = new GlyphButton(glyph::kDelete, 14, 6, this);
            named(del, QStringLiteral("deleteOrganization_%1").arg(org.id), QStringLiteral("Delete"));
            del->setColor(pick(dark, 0xFFFF6B6B, 0xFFD13438));
            connect(del, &QAbstractButton::clicked, this, [onDelete = std::move(onDelete)] { onDelete(); });
            deleteButton_ = del;
            line->addWidget(del);
        }
        auto* chevron = new GlyphView(glyph::kChevronRight, 12, this);
        chevron->setColor(pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
        chevron->setFixedSize(14, 14);
        line->addWidget(chevron);
        look_.setDuration(150);
        look_.setEasingCurve(QEasingCurve::OutCubic);
        look_.setStartValue(0.0);
        look_.setEndValue(1.0);
        connect(&look_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    QWidget* deleteButton() const { return deleteButton_; }

protected:
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    void hideEvent(QHideEvent*) override { look_.stop(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onOpen_();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        const QColor accent = theme().accentColor().normal;
        QColor fill = pick(dark, 0xFF2D2D2D, 0xFFFFFFFF), border = pick(dark, 0xFF3D3D3D, 0xFFE1DFDD);
        double width = 0.75;
        if (current_) {
            fill = withOpacity(accent, 0.08);
            border = withOpacity(accent, 0.5);
            width = 1.5;
        } else {
            const double t =
                look_.state() == QAbstractAnimation::Running ? look_.currentValue().toDouble() : (hovered_ ? 1.0 : 0.0);
            const double mix = hovered_ ? t : 1.0 - t;
            const QColor hover = pick(dark, 0xFF383838, 0xFFF3F2F1);
            fill = QColor::fromRgbF(fill.redF() + (hover.redF() - fill.redF()) * mix,
                                    fill.greenF() + (hover.greenF() - fill.greenF()) * mix,
                                    fill.blueF() + (hover.blueF() - fill.blueF()) * mix);
        }
        paintBox(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8, fill, border, width);
    }

private:
    void setHovered(bool hovered) {
        if (hovered_ == hovered) return;
        hovered_ = hovered;
        if (onHover_) onHover_(hovered);
        look_.stop();
        look_.start();
    }

    bool current_;
    bool hovered_ = false;
    std::function<void()> onOpen_;
    std::function<void(bool)> onHover_;
    QWidget* deleteButton_ = nullptr;
    QVariantAnimation look_;
};

QColor purpleColor(bool dark) {
    return pick(dark, 0xFFB388EB, 0xFF744DA9);
}
QColor blueColor(bool dark) {
    return pick(dark, 0xFF4FC3F7, 0xFF0078D4);
}

}  // namespace

QString memberRoleLabel(MemberRole role) {
    switch (role) {
        case MemberRole::owner:
            return QStringLiteral("Owner");
        case MemberRole::admin:
            return QStringLiteral("Admin");
        case MemberRole::member:
            break;
    }
    return QStringLiteral("Member");
}

void sortOrganizationsByCreation(std::vector<Organization>& organizations) {
    std::stable_sort(organizations.begin(), organizations.end(), [](const Organization& a, const Organization& b) {
        const auto ta = parseIsoTimestamp(a.createdAt);
        const auto tb = parseIsoTimestamp(b.createdAt);
        if (ta && tb) return *ta < *tb;
        return a.name < b.name;
    });
}

// ---- overview

OrganizationOverviewPage::OrganizationOverviewPage(Organization org, std::vector<OrganizationMember> members,
                                                   Clock::TimePoint now, std::function<void()> viewAllMembers,
                                                   QWidget* parent)
    : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("organizationOverview"));
    setAccessibleName(QStringLiteral("Overview"));
    const bool dark = isDarkTheme();
    const QString roleLabel = memberRoleLabel(org.role());
    const QColor roleColor = RoleColors::getRoleColor(roleLabel, dark);
    const bool hasDomain = org.domain && !org.domain->empty();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(24);

    auto* hero = new QWidget(page);
    auto* heroLine = rowOf(hero, 16);
    auto* tile = new QFrame(hero);
    tile->setFixedSize(64, 64);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 16px;")
                            .arg(RoleColors::getRoleBackgroundColor(roleLabel, dark).name(QColor::HexArgb)));
    auto* tileGlyph = new GlyphView(kGroupGlyph, 32, tile);
    tileGlyph->setColor(roleColor);
    tileGlyph->setGeometry(16, 16, 32, 32);
    heroLine->addWidget(tile, 0, Qt::AlignTop);
    auto* heroText = new QWidget(hero);
    auto* heroColumn = columnOf(heroText, 6);
    heroColumn->addWidget(styledLabel(q(org.name), AppTextStyles::fluentSubtitle(theme()), heroText));
    auto* chips = new QWidget(heroText);
    auto* chipLine = rowOf(chips, 8);
    std::vector<std::tuple<char32_t, QString, QColor>> badgeList = {
        {glyph::kPeople,
         org.memberCount == 1 ? QStringLiteral("1 Member") : QStringLiteral("%1 Members").arg(org.memberCount),
         theme().accentColor().normal},
        {glyph::kFolder,
         org.workspaceCount == 1 ? QStringLiteral("1 Workspace")
                                 : QStringLiteral("%1 Workspaces").arg(org.workspaceCount),
         purpleColor(dark)},
        {kContactGlyph, roleLabel, roleColor}};
    if (hasDomain) badgeList.emplace_back(glyph::kGlobe, q(*org.domain), blueColor(dark));
    for (const auto& [icon, text, color] : badgeList) {
        chipLine->addWidget(new BadgeChip(icon, text, color, chips));
        badges_ << text;
    }
    chipLine->addStretch(1);
    heroColumn->addWidget(chips);
    heroLine->addWidget(heroText, 1);
    column->addWidget(hero);

    column->addWidget(sectionHeadingRow(QStringLiteral("Details"), page));
    details_ = {{QStringLiteral("Created"), formatWorkspaceDate(q(org.createdAt))},
                {QStringLiteral("Updated"), formatWorkspaceDate(q(org.updatedAt))},
                {QStringLiteral("Your Role"), roleLabel}};
    std::vector<char32_t> icons = {glyph::kCalendar, glyph::kHistory, kContactGlyph};
    if (hasDomain) {
        details_.emplace_back(QStringLiteral("Domain"), q(*org.domain));
        icons.push_back(glyph::kGlobe);
    } else {
        details_.emplace_back(QStringLiteral("Members"), QString::number(org.memberCount));
        icons.push_back(glyph::kPeople);
    }
    std::vector<std::tuple<char32_t, QString, QWidget*>> rows;
    for (std::size_t i = 0; i < details_.size(); ++i)
        rows.emplace_back(icons[i], details_[i].first, detailValueLabel(details_[i].second, page));
    column->addWidget(detailBox(page, rows));

    // Members who joined in the last 48 hours, the first three of them.
    std::vector<OrganizationMember> recent;
    const auto since = now - std::chrono::hours(48);
    for (const auto& m : members) {
        const auto joined = parseIsoTimestamp(m.joinedAt);
        if (joined && *joined > since) recent.push_back(m);
        if (recent.size() == 3) break;
    }
    if (!recent.empty()) {
        recent_ = new QWidget(page);
        recent_->setObjectName(QStringLiteral("recentMembers"));
        auto* rc = columnOf(recent_, 8);
        viewAll_ = named(makeButton(QStringLiteral("View all"), ButtonVariant::secondary, ButtonSize::small,
                                    std::move(viewAllMembers), std::nullopt, recent_),
                         QStringLiteral("viewAllMembers"), QStringLiteral("View all"));
        rc->addWidget(sectionHeadingRow(QStringLiteral("Recent Members"), recent_, viewAll_));
        auto* box = new QFrame(recent_);
        box->setObjectName(QStringLiteral("recentBox"));
        box->setStyleSheet(QStringLiteral("QFrame#recentBox { border: 1px solid %1; border-radius: 8px; }")
                               .arg(pick(dark, 0xFF505050, 0xFFE1DFDD).name()));
        auto* bc = columnOf(box, 0);
        bc->setContentsMargins(12, 0, 12, 0);
        for (std::size_t i = 0; i < recent.size(); ++i) {
            const auto& m = recent[i];
            const QString shown = m.userName.empty() ? q(m.userEmail) : q(m.userName);
            recentNames_ << shown;
            const QString mRole = memberRoleLabel(m.memberRole());
            auto* item = new QWidget(box);
            item->setFixedHeight(44);
            auto* line = rowOf(item, 10);
            line->addWidget(new MemberAvatar(initialOf(m.userName, m.userEmail), mRole, 28, item));
            auto* name = styledLabel(shown, AppTextStyles::fluentBody(theme()), item);
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            line->addWidget(name, 1);
            line->addWidget(new RoleBadge(mRole, dark, item));
            bc->addWidget(item);
            if (i + 1 < recent.size()) {
                auto* rule = new QFrame(box);
                rule->setFixedHeight(1);
                rule->setStyleSheet(
                    QStringLiteral("background: %1; border: none;").arg(pick(dark, 0xFF505050, 0xFFE1DFDD).name()));
                bc->addWidget(rule);
            }
        }
        rc->addWidget(box);
        column->addWidget(recent_);
    }
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll);
}

QStringList OrganizationOverviewPage::detailLabels() const {
    QStringList out;
    for (const auto& [l, v] : details_) out << l;
    return out;
}

QString OrganizationOverviewPage::detailValue(const QString& label) const {
    for (const auto& [l, v] : details_)
        if (l == label) return v;
    return {};
}

// ---- the dialog

ManageOrganizationsDialogV2::ManageOrganizationsDialogV2(ManageOrganizationsDependencies deps,
                                                         std::optional<Organization> initialOrganization,
                                                         QWidget* parent)
    : ContentDialog(QStringLiteral("Manage Organizations"), parent),
      deps_(std::move(deps)),
      openedOnOne_(initialOrganization.has_value()) {
    setObjectName(QStringLiteral("manageOrganizationsDialog"));
    setAccessibleName(QStringLiteral("Manage Organizations"));
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(800, 600));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleHost_ = new QWidget(body);
    columnOf(titleHost_, 0);
    column->addWidget(titleHost_);
    views_ = new QStackedWidget(body);
    listPage_ = new QWidget;
    auto* listColumn = new QVBoxLayout(listPage_);
    listColumn->setContentsMargins(20, 12, 20, 8);
    auto* scroll = new QScrollArea(listPage_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    listContent_ = new QWidget;
    columnOf(listContent_, 8);
    scroll->setWidget(listContent_);
    listColumn->addWidget(scroll);
    listPage_->setMinimumHeight(400);
    views_->addWidget(listPage_);
    detailsPage_ = new QWidget;
    auto* detailsColumn = new QVBoxLayout(detailsPage_);
    detailsColumn->setContentsMargins(0, 0, 0, 8);
    auto* split = new QWidget(detailsPage_);
    auto* splitLine = rowOf(split, 0);
    sidePanel_ = new QWidget(split);
    sidePanel_->setFixedWidth(200);
    auto* sideColumn = columnOf(sidePanel_, 2);
    sideColumn->setContentsMargins(8, 12, 8, 12);
    splitLine->addWidget(sidePanel_);
    auto* rule = new QFrame(split);
    rule->setFixedWidth(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(pick(isDarkTheme(), 0xFF3D3D3D, 0xFFE1DFDD).name()));
    splitLine->addWidget(rule);
    sectionHost_ = new QWidget(split);
    columnOf(sectionHost_, 0);
    splitLine->addWidget(sectionHost_, 1);
    detailsColumn->addWidget(split, 1);
    if (!openedOnOne_) {
        auto* backRow = new QWidget(detailsPage_);
        auto* backLine = rowOf(backRow, 0);
        backLine->setContentsMargins(20, 0, 20, 0);
        backLine->addStretch(1);
        back_ = named(makeButton(
                          QStringLiteral("Back"), ButtonVariant::secondary, ButtonSize::small, [this] { backToList(); },
                          glyph::kChevronLeft, backRow),
                      QStringLiteral("backToOrganizations"), QStringLiteral("Back"));
        backLine->addWidget(back_);
        detailsColumn->addWidget(backRow);
    }
    views_->addWidget(detailsPage_);
    column->addWidget(views_, 1);
    actions_ = new QWidget(body);
    auto* actionLine = rowOf(actions_, 8);
    actionLine->setContentsMargins(20, 8, 20, 16);
    actionLine->addStretch(1);
    refresh_ = named(makeButton(
                         QStringLiteral("Refresh"), ButtonVariant::secondary, ButtonSize::small,
                         [this] { deps_.organizations->add(RefreshOrganizations{}); }, glyph::kSync, actions_),
                     QStringLiteral("refreshOrganizations"), QStringLiteral("Refresh"));
    actionLine->addWidget(refresh_);
    create_ = named(makeButton(
                        QStringLiteral("Create"), ButtonVariant::primary, ButtonSize::small,
                        [this] {
                            if (deps_.createOrganization) deps_.createOrganization(this);
                        },
                        glyph::kAdd, actions_),
                    QStringLiteral("createOrganization"), QStringLiteral("Create"));
    actionLine->addWidget(create_);
    column->addWidget(actions_);
    setContent(body);

    listSubscription_ = deps_.organizations->listen([this](const OrganizationListState& s) { onListState(s); });
    detailsSubscription_ = deps_.details->listen([this](const OrganizationDetailsState&) { rebuildSection(false); });
    currentSubscription_ = deps_.currentOrganization->listen([this](const CurrentOrganizationState&) {
        if (view_ == View::list) rebuildList();
    });
    deps_.organizations->add(LoadOrganizations{false});
    if (initialOrganization) {
        selected_ = initialOrganization;
        view_ = View::details;
        deps_.details->add(LoadOrganizationDetails{initialOrganization->id});
        deps_.invitations->add(LoadOrganizationInvitations{initialOrganization->id, false});
    }
    rebuildTitle();
    rebuildList();
    rebuildDetails();
}

ManageOrganizationsDialogV2::~ManageOrganizationsDialogV2() {
    *alive_ = false;
    // The pages listen to the application's state holders: they go before the dialog's state.
    if (sectionWidget_ != invitationsPage_) delete sectionWidget_;
    sectionWidget_ = nullptr;
    delete invitationsPage_;
    invitationsPage_ = nullptr;
}

void ManageOrganizationsDialogV2::show(QWidget* context, ManageOrganizationsDependencies deps,
                                       std::optional<Organization> initialOrganization) {
    ManageOrganizationsDialogV2 dialog(std::move(deps), std::move(initialOrganization), context);
    ModalDialogs::exec(dialog);
}

void ManageOrganizationsDialogV2::done(int result) {
    // However the dialog closes, the invitation lists it fetched are dropped.
    if (!cacheCleared_) {
        cacheCleared_ = true;
        deps_.invitations->add(ClearOrganizationInvitationsCache{std::nullopt});
    }
    ContentDialog::done(result);
}

QString ManageOrganizationsDialogV2::titleText() const {
    if (view_ == View::list) return QStringLiteral("Manage Organizations");
    return selected_ ? q(selected_->name) : QStringLiteral("Organization Details");
}

void ManageOrganizationsDialogV2::rebuildTitle() {
    if (titleBar_) {
        titleBar_->hide();
        titleBar_->deleteLater();
    }
    titleBar_ = new DialogTitleBar(
        titleText(), [this] { closeWith(false); }, nullptr, titleHost_);
    titleBar_->setAccessibleName(titleText());
    titleHost_->layout()->addWidget(titleBar_);
}

void ManageOrganizationsDialogV2::notice(const QString& text, InfoBarSeverity severity) {
    displayInfoBar(this, {.title = text, .severity = severity, .closable = false}, kNoticeTime, *deps_.timers);
}

QStringList ManageOrganizationsDialogV2::cardNames() const {
    QStringList out;
    for (auto* card : listContent_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (card->objectName().startsWith(QStringLiteral("organizationCard_")) && !card->isHidden())
            out << card->accessibleName();
    return out;
}

QWidget* ManageOrganizationsDialogV2::card(std::int64_t organizationId) const {
    const auto it = cards_.find(organizationId);
    return it == cards_.end() ? nullptr : it->second;
}

QWidget* ManageOrganizationsDialogV2::deleteButton(std::int64_t organizationId) const {
    const auto it = deleteButtons_.find(organizationId);
    return it == deleteButtons_.end() ? nullptr : it->second;
}

void ManageOrganizationsDialogV2::rebuildList() {
    clearLayout(listContent_->layout());
    cards_.clear();
    deleteButtons_.clear();
    auto* layout = static_cast<QVBoxLayout*>(listContent_->layout());
    const auto& state = deps_.organizations->state();
    const bool refreshing = std::holds_alternative<OrganizationListLoadedRefreshing>(state);
    ButtonProps rp = refresh_->props();
    rp.text = refreshing ? QStringLiteral("Refreshing...") : QStringLiteral("Refresh");
    rp.isLoading = refreshing;
    rp.onPressed = refreshing ? std::function<void()>() : [this] { deps_.organizations->add(RefreshOrganizations{}); };
    refresh_->setProps(rp);
    refresh_->setAccessibleName(rp.text);
    status_.clear();
    offline_ = false;
    if (std::holds_alternative<OrganizationListInitial>(state)) return;
    if (std::holds_alternative<OrganizationListLoading>(state)) {
        auto* block = new QWidget(listContent_);
        block->setFixedHeight(350);
        auto* bc = columnOf(block, 0);
        bc->addStretch(1);
        bc->addWidget(new ProgressRing(32, block), 0, Qt::AlignHCenter);
        bc->addStretch(1);
        layout->addWidget(block);
        return;
    }
    const auto* organizations = organizationsOf(state);
    if (!organizations || organizations->empty()) {
        auto* empty = new EmptyStateView(kGroupGlyph, QStringLiteral("No Organizations"),
                                         QStringLiteral("Create your first organization to get started"), listContent_);
        empty->setObjectName(QStringLiteral("noOrganizations"));
        layout->addWidget(empty);
        return;
    }
    const auto* loaded = std::get_if<OrganizationListLoaded>(&state);
    const bool inProgress = refreshing || std::holds_alternative<OrganizationCreating>(state) ||
                            std::holds_alternative<OrganizationDeleting>(state);
    const bool offline = loaded && (loaded->isStale || loaded->isFromCache);
    std::optional<std::string> updated;
    if (loaded) updated = loaded->lastUpdatedText(*deps_.clock);
    if (const auto* r = std::get_if<OrganizationListLoadedRefreshing>(&state))
        updated = r->lastUpdatedText(*deps_.clock);
    const bool dark = isDarkTheme();
    if (offline && !inProgress) {
        offline_ = true;
        status_ = QStringLiteral("Offline");
        const QColor amber = pick(dark, 0xFFE8A317, 0xFFD4920A);
        auto* banner = new QFrame(listContent_);
        banner->setObjectName(QStringLiteral("offlineBanner"));
        banner->setAccessibleName(QStringLiteral("Offline"));
        banner->setStyleSheet(
            QStringLiteral("QFrame#offlineBanner { background: %1; border: 1px solid %2; border-radius: 6px; }")
                .arg(withOpacity(amber, 0.1).name(QColor::HexArgb), withOpacity(amber, 0.3).name(QColor::HexArgb)));
        auto* bl = rowOf(banner, 6);
        bl->setContentsMargins(10, 6, 10, 6);
        auto* w = new GlyphView(glyph::kWarning, 12, banner);
        w->setColor(amber);
        w->setFixedSize(14, 14);
        bl->addWidget(w);
        bl->addWidget(
            styledLabel(QStringLiteral("Offline"), AppTextStyles::fluentBody(theme(), amber).withWeight(500), banner));
        bl->addWidget(styledLabel(QStringLiteral("• Changes will sync when connected"),
                                  AppTextStyles::fluentCaption(theme(), amber), banner));
        bl->addStretch(1);
        layout->addWidget(banner);
    } else {
        status_ = updated ? QStringLiteral("Updated ") + q(*updated) : QStringLiteral("Not synced");
        auto* line = new QWidget(listContent_);
        auto* ll = rowOf(line, 6);
        auto* clock = new GlyphView(glyph::kClock, 12, line);
        clock->setColor(pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
        clock->setFixedSize(14, 14);
        ll->addWidget(clock);
        auto* text = styledLabel(status_, AppTextStyles::fluentCaption(theme()), line);
        text->setObjectName(QStringLiteral("syncStatus"));
        ll->addWidget(text);
        ll->addStretch(1);
        layout->addWidget(line);
    }
    auto held = *organizations;
    sortOrganizationsByCreation(held);
    const auto currentId = currentOrganizationId(*deps_.currentOrganization);
    for (const auto& org : held) {
        auto* card = new OrganizationCard(
            org, currentId == org.id, [this, org] { showDetails(org); }, [this, org] { confirmDelete(org); },
            [this, id = org.id](bool in) {
                if (in)
                    hoveredOrganizationId_ = id;
                else if (hoveredOrganizationId_ == id)
                    hoveredOrganizationId_.reset();
            },
            listContent_);
        cards_[org.id] = card;
        if (auto* del = card->deleteButton()) deleteButtons_[org.id] = del;
        layout->addWidget(card);
    }
    layout->addStretch(1);
}

void ManageOrganizationsDialogV2::onListState(const OrganizationListState& state) {
    if (view_ != View::list) return;
    rebuildList();
    if (const auto* created = std::get_if<OrganizationCreated>(&state)) {
        notice(QStringLiteral("Organization \"") + q(created->organization.name) +
                   QStringLiteral("\" created successfully!"),
               InfoBarSeverity::success);
    } else if (const auto* deleted = std::get_if<OrganizationDeleted>(&state)) {
        if (currentOrganizationId(*deps_.currentOrganization) == deleted->orgId) return handleCurrentOrgDeleted();
        notice(QStringLiteral("Organization deleted successfully"), InfoBarSeverity::success);
    } else if (const auto* error = std::get_if<OrganizationListError>(&state)) {
        notice(q(error->message), InfoBarSeverity::error);
    }
}

void ManageOrganizationsDialogV2::handleCurrentOrgDeleted() {
    closeWith(true);
    // The switch waits until the frame without the dialog has been drawn.
    QTimer::singleShot(0, deps_.currentOrganization,
                       [current = deps_.currentOrganization] { current->add(SelectPersonal{}); });
}

QStringList ManageOrganizationsDialogV2::sectionEntries() const {
    QStringList out;
    for (const auto& [section, label] : entries_) out << label;
    return out;
}

void ManageOrganizationsDialogV2::selectSection(Section section) {
    section_ = section;
    rebuildDetails();
}

void ManageOrganizationsDialogV2::rebuildDetails() {
    views_->setCurrentWidget(view_ == View::list ? listPage_ : detailsPage_);
    actions_->setVisible(view_ == View::list);
    clearLayout(sidePanel_->layout());
    entries_.clear();
    if (view_ == View::details && selected_) {
        entries_.emplace_back(Section::overview, QStringLiteral("Overview"));
        if (selected_->isAdmin()) {
            entries_.emplace_back(Section::members, QStringLiteral("Members"));
            entries_.emplace_back(Section::invitations, QStringLiteral("Invitations"));
            entries_.emplace_back(Section::settings, QStringLiteral("Settings"));
        }
        for (const auto& [section, label] : entries_) {
            const char32_t icon = section == Section::overview      ? glyph::kInfo
                                  : section == Section::members     ? glyph::kPeople
                                  : section == Section::invitations ? kMailGlyph
                                                                    : glyph::kSettings;
            auto* item = new SidebarNavigationItem({.icon = icon,
                                                    .label = label,
                                                    .selected = section == section_,
                                                    .onTap = [this, s = section] { selectSection(s); }},
                                                   theme(), sidePanel_);
            named(item, QStringLiteral("section_") + label.toLower(), label);
            sidePanel_->layout()->addWidget(item);
        }
        static_cast<QVBoxLayout*>(sidePanel_->layout())->addStretch(1);
    }
    rebuildSection(true);
}

void ManageOrganizationsDialogV2::dropSection() {
    if (sectionWidget_ && sectionWidget_ == invitationsPage_) {
        invitationsPage_->hide();
    } else if (sectionWidget_) {
        sectionWidget_->hide();
        sectionWidget_->deleteLater();
    }
    sectionWidget_ = nullptr;
}

void ManageOrganizationsDialogV2::rebuildSection(bool force) {
    if (view_ != View::details) return dropSection();
    const auto& state = deps_.details->state();
    std::optional<Organization> org = selected_;
    std::optional<std::vector<OrganizationMember>> members;
    bool firstLoad = false;
    if (const auto* s = std::get_if<OrganizationDetailsLoaded>(&state)) {
        org = s->organization;
        members = s->members;
    } else if (const auto* s = std::get_if<OrganizationUpdating>(&state)) {
        org = s->organization;
        members = s->members;
    } else if (const auto* s = std::get_if<OrganizationUpdated>(&state)) {
        org = s->organization;
        members = s->members;
    } else if (const auto* s = std::get_if<OrganizationDetailsLoading>(&state)) {
        firstLoad = !s->organization;
        if (s->organization) org = s->organization;
        members = s->members;
    }
    // Details of another organization than the one shown are not this page's.
    if (org && selected_ && org->id != selected_->id) {
        org = selected_;
        members.reset();
    }
    const std::pair<Section, std::int64_t> key{section_, org ? org->id : -1};
    // The editing pages keep their state while their organization stays the same.
    if (!force && sectionWidget_ && key == sectionKey_ && !firstLoad) {
        if (section_ == Section::settings || section_ == Section::invitations) return;
        if (section_ == Section::members) {
            if (auto* m = dynamic_cast<OrganizationMembersSection*>(sectionWidget_)) {
                m->setMembers(members.value_or(std::vector<OrganizationMember>{}));
                return;
            }
        }
    }
    dropSection();
    sectionKey_ = key;
    const auto placeholder = [this](QWidget* w) {
        sectionWidget_ = w;
        sectionHost_->layout()->addWidget(w);
        w->show();
    };
    const auto centredText = [&](const QString& text) {
        auto* l = styledLabel(text, AppTextStyles::secondaryText(theme()), sectionHost_);
        l->setAlignment(Qt::AlignCenter);
        l->setObjectName(QStringLiteral("sectionPlaceholder"));
        placeholder(l);
    };
    const auto ring = [&] {
        auto* holder = new QWidget(sectionHost_);
        auto* hc = columnOf(holder, 0);
        hc->addStretch(1);
        hc->addWidget(new ProgressRing(32, holder), 0, Qt::AlignCenter);
        hc->addStretch(1);
        placeholder(holder);
    };
    if (!selected_) return centredText(QStringLiteral("No organization selected"));
    switch (section_) {
        case Section::overview:
            if (firstLoad) return ring();
            if (!org) return centredText(QStringLiteral("No organization data"));
            return placeholder(new OrganizationOverviewPage(
                *org, members.value_or(std::vector<OrganizationMember>{}), deps_.clock->now(),
                [this] { selectSection(Section::members); }, sectionHost_));
        case Section::members: {
            if (!org) return centredText(QStringLiteral("No organization data"));
            if (firstLoad) return ring();
            std::int64_t userId = 0;
            if (const auto* a = std::get_if<Authenticated>(&deps_.auth->state())) userId = a->user.id;
            return placeholder(new OrganizationMembersSection(deps_, org->id,
                                                              members.value_or(std::vector<OrganizationMember>{}),
                                                              org->role(), userId, sectionHost_));
        }
        case Section::invitations:
            if (!org) return centredText(QStringLiteral("No organization data"));
            if (invitationsPage_ && invitationsPage_->organizationId() != org->id) {
                delete invitationsPage_;
                invitationsPage_ = nullptr;
            }
            if (!invitationsPage_)
                invitationsPage_ =
                    new OrganizationInvitationsSection(deps_, org->id, q(org->name), org->role(), sectionHost_);
            return placeholder(invitationsPage_);
        case Section::settings:
            if (!org) return centredText(QStringLiteral("No organization data"));
            return placeholder(new OrganizationSettingsSection(
                deps_, *org,
                [this](const Organization& updated) {
                    selected_ = updated;
                    rebuildTitle();
                },
                [this, id = org->id] {
                    // Deleted from its own page: the open context must not stay on it either.
                    if (currentOrganizationId(*deps_.currentOrganization) == id) return handleCurrentOrgDeleted();
                    closeWith(true);
                },
                sectionHost_));
    }
}

void ManageOrganizationsDialogV2::showDetails(const Organization& organization) {
    selected_ = organization;
    view_ = View::details;
    section_ = Section::overview;
    deps_.details->add(LoadOrganizationDetails{organization.id});
    rebuildTitle();
    rebuildDetails();
}

void ManageOrganizationsDialogV2::backToList() {
    if (selected_) deps_.invitations->add(ClearOrganizationInvitationsCache{selected_->id});
    view_ = View::list;
    selected_.reset();
    dropSection();
    delete invitationsPage_;
    invitationsPage_ = nullptr;
    rebuildTitle();
    rebuildDetails();
    rebuildList();
}

void ManageOrganizationsDialogV2::confirmDelete(const Organization& organization) {
    const std::weak_ptr<bool> alive = alive_;
    const bool confirmed = TypeToConfirmDeletionDialog::show(
        this, {.itemName = q(organization.name),
               .title = QStringLiteral("Delete Organization"),
               .warningMessage = QStringLiteral("This will permanently delete:\n• All workspaces\n"
                                                "• All collections and requests\n• All members\n• All invitations"),
               .confirmWord = q(organization.name),
               .caseSensitive = true});
    if (!confirmed || alive.expired()) return;
    deps_.organizations->add(DeleteOrganization{organization.id, organization.name});
}

}  // namespace tolvo
