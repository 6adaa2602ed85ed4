#include "presentation/dialogs/organization/manage_organizations_dialog.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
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
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/paint_helpers.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {

namespace {

constexpr char32_t kGroupGlyph = 0xE902;
constexpr char32_t kContactGlyph = 0xE77B;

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
        // Opened by keys too: Tab comes to the card, Enter or Space opens its details.
        setFocusPolicy(Qt::StrongFocus);
        FocusRing::attach(this, 8);
        const bool dark = isDarkTheme();
        const auto roleLabel = memberRoleLabel(org.role());
        const QColor roleColor = RoleColors::getRoleColor(roleLabel, dark);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(10);
        line->addWidget(
            glyphTile(kGroupGlyph, 40, 18, 8, roleColor, RoleColors::getRoleBackgroundColor(roleLabel, dark), this));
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
                                  AppTextStyles::fluentCaption(theme(), StatusColors::neutral(dark)), meta);
        count->setObjectName(QStringLiteral("memberCount"));
        metaLine->addWidget(count);
        metaLine->addStretch(1);
        column->addWidget(meta);
        line->addWidget(texts, 1);
        deleteButton_ = addCardEnd(line, this, org.role() == MemberRole::owner,
                                   QStringLiteral("deleteOrganization_%1").arg(org.id), std::move(onDelete));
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
    void keyPressEvent(QKeyEvent* e) override {
        if (!PointerControl::isActivationKey(e->key())) return QWidget::keyPressEvent(e);
        e->accept();
        onOpen_();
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

bool confirmOrganizationDeletion(QWidget* parent, const Organization& organization) {
    return TypeToConfirmDeletionDialog::show(
        parent, {.itemName = q(organization.name),
                 .title = QStringLiteral("Delete Organization"),
                 .warningMessage = QStringLiteral("This will permanently delete:\n• All workspaces\n"
                                                  "• All collections and requests\n• All members\n• All invitations"),
                 .confirmWord = q(organization.name),
                 .caseSensitive = true});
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
    auto* column = scrollingColumn(this, QMargins(20, 16, 20, 16), 24);
    auto* page = column->parentWidget();

    auto* hero = new QWidget(page);
    auto* heroLine = rowOf(hero, 16);
    heroLine->addWidget(
        glyphTile(kGroupGlyph, 64, 32, 16, roleColor, RoleColors::getRoleBackgroundColor(roleLabel, dark), hero), 0,
        Qt::AlignTop);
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
         StatusColors::purple(dark)},
        {kContactGlyph, roleLabel, roleColor}};
    if (hasDomain) badgeList.emplace_back(glyph::kGlobe, q(*org.domain), StatusColors::info(dark));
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
            const QString shown = memberShownName(m.userName, m.userEmail);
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
    : ManagementDialog({.title = QStringLiteral("Manage Organizations"),
                        .objectName = QStringLiteral("manageOrganizationsDialog"),
                        .backName = QStringLiteral("backToOrganizations"),
                        .refreshName = QStringLiteral("refreshOrganizations"),
                        .createName = QStringLiteral("createOrganization"),
                        .cardPrefix = QStringLiteral("organizationCard_")},
                       initialOrganization.has_value(), *deps.timers,
                       {.back = [this] { backToList(); },
                        .refresh = [this] { deps_.organizations->add(RefreshOrganizations{}); },
                        .create =
                            [this] {
                                if (deps_.createOrganization) deps_.createOrganization(this);
                            }},
                       parent),
      deps_(std::move(deps)) {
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
    showTitle(titleText());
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
    ModalDialog<ManageOrganizationsDialogV2> dialog(std::move(deps), std::move(initialOrganization), context);
    dialog.exec();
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

void ManageOrganizationsDialogV2::rebuildList() {
    const auto& state = deps_.organizations->state();
    const bool refreshing = std::holds_alternative<OrganizationListLoadedRefreshing>(state);
    beginList(refreshing);
    if (std::holds_alternative<OrganizationListInitial>(state)) return;
    if (std::holds_alternative<OrganizationListLoading>(state)) return addListLoading(QString());
    const auto* organizations = organizationsOf(state);
    if (!organizations || organizations->empty()) {
        auto* empty = new EmptyStateView(kGroupGlyph, QStringLiteral("No Organizations"),
                                         QStringLiteral("Create your first organization to get started"), listHost());
        empty->setObjectName(QStringLiteral("noOrganizations"));
        return addEmptyList(empty);
    }
    addListStatusOf<OrganizationListLoaded, OrganizationListLoadedRefreshing, OrganizationCreating,
                    OrganizationDeleting>(state, *deps_.clock);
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
            listHost());
        addCard(org.id, card, card->deleteButton());
    }
    endList();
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

void ManageOrganizationsDialogV2::selectSection(Section section) {
    section_ = section;
    rebuildDetails();
}

void ManageOrganizationsDialogV2::rebuildDetails() {
    showListView(view_ == View::list, view_ == View::list);
    std::vector<SectionEntry> entries;
    if (view_ == View::details && selected_) {
        const auto entry = [&](Section section, char32_t icon, const char* label) {
            entries.push_back(
                {icon, QString::fromLatin1(label), section == section_, [this, section] { selectSection(section); }});
        };
        entry(Section::overview, glyph::kInfo, "Overview");
        if (selected_->isAdmin()) {
            entry(Section::members, glyph::kPeople, "Members");
            entry(Section::invitations, glyph::kMail, "Invitations");
            entry(Section::settings, glyph::kSettings, "Settings");
        }
    }
    setSections(entries);
    rebuildSection(true);
}

void ManageOrganizationsDialogV2::rebuildSection(bool force) {
    if (view_ != View::details) return dropSection(invitationsPage_);
    auto shown = readShownDetails<OrganizationDetailsLoading, OrganizationDetailsLoaded, OrganizationUpdating,
                                  OrganizationUpdated>(
        deps_.details->state(), selected_, [](const auto& s) -> const auto& { return s.organization; });
    auto& org = shown.item;
    auto& members = shown.members;
    const bool firstLoad = shown.firstLoad;
    // Details of another organization than the one shown are not this page's.
    if (org && selected_ && org->id != selected_->id) {
        org = selected_;
        members.reset();
    }
    // The editing pages keep their state while their organization stays the same.
    const auto kept = [&] {
        if (section_ == Section::settings || section_ == Section::invitations) return true;
        auto* page = section_ == Section::members ? dynamic_cast<OrganizationMembersSection*>(sectionWidget_) : nullptr;
        if (page) page->setMembers(members.value_or(std::vector<OrganizationMember>{}));
        return page != nullptr;
    };
    if (keepSection(force, static_cast<int>(section_), org ? org->id : -1, firstLoad, kept, invitationsPage_)) return;
    const auto noData = [this] { placeCentredText(QStringLiteral("No organization data")); };
    if (!selected_) return placeCentredText(QStringLiteral("No organization selected"));
    switch (section_) {
        case Section::overview:
            if (firstLoad) return placeRing();
            if (!org) return noData();
            return placeSection(new OrganizationOverviewPage(
                *org, members.value_or(std::vector<OrganizationMember>{}), deps_.clock->now(),
                [this] { selectSection(Section::members); }, sectionHost()));
        case Section::members: {
            if (!org) return noData();
            if (firstLoad) return placeRing();
            std::int64_t userId = 0;
            if (const auto* a = std::get_if<Authenticated>(&deps_.auth->state())) userId = a->user.id;
            return placeSection(new OrganizationMembersSection(deps_, org->id,
                                                               members.value_or(std::vector<OrganizationMember>{}),
                                                               org->role(), userId, sectionHost()));
        }
        case Section::invitations:
            if (!org) return noData();
            if (invitationsPage_ && invitationsPage_->organizationId() != org->id) {
                delete invitationsPage_;
                invitationsPage_ = nullptr;
            }
            if (!invitationsPage_)
                invitationsPage_ =
                    new OrganizationInvitationsSection(deps_, org->id, q(org->name), org->role(), sectionHost());
            return placeSection(invitationsPage_);
        case Section::settings:
            if (!org) return noData();
            return placeSection(new OrganizationSettingsSection(
                deps_, *org,
                [this](const Organization& updated) {
                    selected_ = updated;
                    showTitle(titleText());
                },
                [this, id = org->id] {
                    // Deleted from its own page: the open context must not stay on it either.
                    if (currentOrganizationId(*deps_.currentOrganization) == id) return handleCurrentOrgDeleted();
                    closeWith(true);
                },
                sectionHost()));
    }
}

void ManageOrganizationsDialogV2::showDetails(const Organization& organization) {
    selected_ = organization;
    view_ = View::details;
    section_ = Section::overview;
    deps_.details->add(LoadOrganizationDetails{organization.id});
    showTitle(titleText());
    rebuildDetails();
}

void ManageOrganizationsDialogV2::backToList() {
    if (selected_) deps_.invitations->add(ClearOrganizationInvitationsCache{selected_->id});
    view_ = View::list;
    selected_.reset();
    dropSection(invitationsPage_);
    delete invitationsPage_;
    invitationsPage_ = nullptr;
    showTitle(titleText());
    rebuildDetails();
    rebuildList();
}

void ManageOrganizationsDialogV2::confirmDelete(const Organization& organization) {
    const std::weak_ptr<bool> alive = alive_;
    if (!confirmOrganizationDeletion(this, organization) || alive.expired()) return;
    deps_.organizations->add(DeleteOrganization{organization.id, organization.name});
}

}  // namespace tolvo
