/*
 * Builds the role picker and the overview, member and settings views of a workspace, and wires
 * them to the shared dialog context. User actions become events added to the context's details,
 * member or list objects; the member and settings sections listen to these objects, then redraw,
 * show a notice or ask for a reload. The overview page instead draws once from the data passed in.
 * Modal dialogs run in the middle of a handler, so the sections hold a weak reference to alive_
 * and test it before touching their members again. The user's role in the workspace decides which
 * editing controls are built.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/dialogs/workspace/add_workspace_member_dialog.h"
#include "presentation/dialogs/workspace/dialog_blocks.h"
#include "presentation/dialogs/workspace/manage_workspaces_dialog.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/clear_layout.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/paint_helpers.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

// ---- change-role dialog

namespace {

// A selectable row for one role, painted by hand. It holds no selection logic: a click calls
// onTap_, and the owning dialog answers with setSelected() on each card, so the highlight follows
// the dialog's selected_ id.
class RoleCard : public Themed<QWidget> {
public:
    RoleCard(RoleInfo role, bool current, std::function<void()> onTap, QWidget* parent)
        : Themed<QWidget>(parent), role_(std::move(role)), current_(current), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("roleCard_") + role_.id);
        setAccessibleName(role_.displayName);
        setCursor(Qt::PointingHandCursor);
        // The painted tile and the selection circle are placed for this height: (64 - 36) / 2 puts
        // the tile at 14 and (64 - 20) / 2 the circle at 22. ChangeRoleDialog also counts on it
        // for its panel size.
        setFixedHeight(64);
        setMinimumWidth(320);
    }
    void setSelected(bool selected) {
        selected_ = selected;
        update();
    }

protected:
    void enterEvent(QEnterEvent*) override {
        hovered_ = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hovered_ = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release, and only when the pointer is still inside, so a press can be abandoned
        // by dragging off the card.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        const QColor accent = theme().accentColor().normal;
        const QColor roleColor = RoleColors::getRoleColor(role_.displayName, dark);
        QColor border = pick(dark, 0xFF505050, 0xFFD0D0D0), fill = pick(dark, 0xFF2D2D2D, 0xFFFFFFFF);
        double width = 0.75;
        if (selected_) {
            border = accent;
            width = 2;
            fill = withOpacity(accent, dark ? 0.08 : 0.05);
        } else if (hovered_) {
            border = withOpacity(roleColor, 0.5);
            fill = pick(dark, 0xFF353535, 0xFFF5F5F5);
        }
        paintBox(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8, fill, border, width);
        const QRectF tile(12, 14, 36, 36);
        paintBox(p, tile, 6, withOpacity(roleColor, 0.15));
        paintGlyph(p, tile.adjusted(9, 9, -9, -9), role_.icon, roleColor);
        const auto nameStyle = AppTextStyles::fluentBodyStrong(theme(), selected_ ? accent : QColor()).withWeight(600);
        auto ns = nameStyle;
        if (!selected_) ns = AppTextStyles::fluentBodyStrong(theme()).withWeight(600);
        ns.paint(p, QRectF(60, 10, 200, 22), role_.displayName);
        if (current_) {
            // The badge follows the measured name, so its place varies with the text: a name 50
            // wide puts it at 60 + 50 + 8 = 118.
            const double x = 60 + ns.measure(role_.displayName).width() + 8;
            const QColor blue = StatusColors::info(dark);
            paintBox(p, QRectF(x, 13, 52, 16), 4, withOpacity(blue, 0.15));
            AppTextStyles::fluentCaption(theme(), blue)
                .paint(p, QRectF(x, 13, 52, 16), QStringLiteral("Current"), Qt::AlignCenter);
        }
        AppTextStyles::fluentCaption(theme(), StatusColors::neutral(dark))
            .paint(p, QRectF(60, 34, width - 60 - 44, 20), role_.description);
        const QRectF circle(this->width() - 34, 22, 20, 20);
        if (selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(circle);
            paintGlyph(p, circle.adjusted(4, 4, -4, -4), glyph::kCheckMark, Qt::white);
        } else {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(pick(dark, 0xFF8A8886, 0xFFA19F9D), 1.5));
            p.drawEllipse(circle);
        }
    }

private:
    RoleInfo role_;
    bool current_;
    std::function<void()> onTap_;
    bool selected_ = false;
    bool hovered_ = false;
};

}  // namespace

// Starts with the current role selected. cards_ is filled in the order of roles_, and card() and
// refresh() rely on the two having matching indexes, so neither may be reordered or filtered
// alone.
ChangeRoleDialog::ChangeRoleDialog(QString currentRoleId, QString memberName, std::vector<RoleInfo> roles,
                                   QWidget* parent)
    : ContentDialog(QStringLiteral("Change Role"), parent),
      current_(currentRoleId),
      selected_(currentRoleId),
      roles_(std::move(roles)) {
    setObjectName(QStringLiteral("changeRoleDialog"));
    // Each role adds 72: a card of 64 and the 8 of column spacing. Three roles give a height of
    // 120 + 216 = 336.
    setPanelSize(QSize(440, 120 + 72 * static_cast<int>(roles_.size())));
    auto* body = new QWidget;
    auto* column = columnOf(body, 8);
    column->addWidget(styledLabel(QStringLiteral("Select a new role for ") + memberName + QStringLiteral(":"),
                                  AppTextStyles::fluentBody(theme()), body, true));
    for (const auto& role : roles_) {
        auto* card = new RoleCard(
            role, role.id == current_, [this, id = role.id] { select(id); }, body);
        cards_.push_back(card);
        column->addWidget(card);
    }
    setContent(body);
    cancel_ = named(makeButton(
                        QStringLiteral("Cancel"), ButtonVariant::secondary, ButtonSize::small,
                        [this] { closeWith(false); }, std::nullopt, nullptr),
                    QStringLiteral("cancelChangeRole"), QStringLiteral("Cancel"));
    save_ = named(new ButtonWidget({.text = QStringLiteral("Save"), .size = ButtonSize::small, .icon = glyph::kSave}),
                  QStringLiteral("saveRole"), QStringLiteral("Save"));
    addAction(cancel_);
    addAction(save_);
    // Must come last: refresh() uses save_ and every card, and it gives Save its handler, which
    // the construction above leaves out.
    refresh();
}

// Blocks in exec() until the dialog closes. The handle is tested before it is read, and a dialog
// that gives no result yields nullopt, which changeRole() takes as no change.
std::optional<QString> ChangeRoleDialog::show(QWidget* parent, QString currentRoleId, QString memberName,
                                              std::vector<RoleInfo> roles) {
    ModalDialog<ChangeRoleDialog> dialog(std::move(currentRoleId), std::move(memberName), std::move(roles), parent);
    dialog.exec();
    return dialog ? dialog->result() : std::nullopt;
}

// Finds a card by role id through the shared index; an id that is not on offer gives nullptr, so
// callers must test the result.
QWidget* ChangeRoleDialog::card(const QString& roleId) const {
    for (std::size_t i = 0; i < roles_.size(); ++i)
        if (roles_[i].id == roleId) return cards_[i];
    return nullptr;
}

void ChangeRoleDialog::select(const QString& roleId) {
    selected_ = roleId;
    refresh();
}

// Brings the cards and the Save button in line with selected_. It can be run at will once the
// constructor has made them, since it rewrites their whole state each time.
void ChangeRoleDialog::refresh() {
    for (std::size_t i = 0; i < roles_.size(); ++i)
        static_cast<RoleCard*>(cards_[i])->setSelected(roles_[i].id == selected_);
    ButtonProps props = save_->props();
    // Save has a handler only while the choice differs from the current role. With editor current,
    // choosing viewer sets the handler and going back to editor clears it. result_ is set before
    // closeWith() so that it is ready when exec() returns.
    props.onPressed = selected_ == current_ ? std::function<void()>() : [this] {
        result_ = selected_;
        closeWith(true);
    };
    save_->setProps(props);
}

// ---- overview

WorkspaceOverviewPage::WorkspaceOverviewPage(const WorkspaceDialogContext& context, Workspace ws,
                                             std::optional<std::vector<WorkspaceMember>> members,
                                             std::function<void()> viewAllMembers, QWidget* parent)
    : Themed<QWidget>(parent) {
    // The page is filled once from the constructor's arguments, and nothing here subscribes to
    // later changes. badges_, details_, security_ and recentNames_ keep the shown texts next to
    // the widgets, so a row changed in one place must be changed in the other.
    setObjectName(QStringLiteral("workspaceOverview"));
    setAccessibleName(QStringLiteral("Overview"));
    const bool dark = isDarkTheme();
    const auto accent = theme().accentColor().normal;
    const auto role = ws.role();
    const QString roleLabel = workspaceRoleLabel(role);
    // A workspace's own theme color wins over the color of the user's role. The tile behind the
    // glyph makes the same choice with a value of 0.2, so the two tests must stay alike.
    const QColor wsColor =
        ws.themeColor ? parseWorkspaceColor(q(*ws.themeColor)) : RoleColors::getRoleColor(roleLabel, dark);
    const QColor tileColor = ws.themeColor ? withOpacity(parseWorkspaceColor(q(*ws.themeColor)), 0.2)
                                           : RoleColors::getRoleBackgroundColor(roleLabel, dark, 0.2);
    auto* column = scrollingColumn(this, QMargins(20, 16, 20, 16), 24);
    auto* page = column->parentWidget();

    // Hero block.
    auto* hero = new QWidget(page);
    auto* heroLine = rowOf(hero, 16);
    heroLine->addWidget(
        glyphTile(ws.isShared() ? glyph::kPeople : char32_t(0xE77B), 64, 32, 16, wsColor, tileColor, hero), 0,
        Qt::AlignTop);
    auto* heroText = new QWidget(hero);
    auto* heroColumn = columnOf(heroText, 6);
    heroColumn->addWidget(styledLabel(q(ws.name), AppTextStyles::fluentTitle(theme()), heroText));
    auto* chips = new QWidget(heroText);
    auto* chipLine = rowOf(chips, 8);
    const QString members1 =
        ws.memberCount == 1 ? QStringLiteral("1 Member") : QStringLiteral("%1 Members").arg(ws.memberCount);
    const std::tuple<char32_t, QString, QColor> badgeList[] = {
        {glyph::kPeople, members1, accent},
        {char32_t(0xE779), roleLabel, RoleColors::getRoleColor(roleLabel, dark)},
        ws.isShared() ? std::tuple{glyph::kPeople, QStringLiteral("Shared"), StatusColors::info(dark)}
                      : std::tuple{glyph::kLock, QStringLiteral("Private"), StatusColors::neutral(dark)}};
    for (const auto& [icon, text, color] : badgeList) {
        chipLine->addWidget(new BadgeChip(icon, text, color, chips));
        badges_ << text;
    }
    chipLine->addStretch(1);
    heroColumn->addWidget(chips);
    if (ws.description && !ws.description->empty()) {
        auto* d = styledLabel(q(*ws.description), AppTextStyles::fluentBody(theme(), StatusColors::neutral(dark)),
                              heroText, true);
        d->setObjectName(QStringLiteral("workspaceDescription"));
        heroColumn->addWidget(d);
    }
    heroLine->addWidget(heroText, 1);
    column->addWidget(hero);

    // Details block.
    auto* exportLink = named(makeButton(
                                 QStringLiteral("Export"), ButtonVariant::secondary, ButtonSize::small,
                                 [this, ctx = context, ws] {
                                     // The handler holds copies of the context and the workspace
                                     // because it runs after the constructor's parameters are
                                     // gone. Without a requestExport callback the click does
                                     // nothing.
                                     if (ctx.deps.requestExport) ctx.deps.requestExport(this, ws.id, q(ws.name));
                                 },
                                 glyph::kExport, page),
                             QStringLiteral("exportWorkspace"), QStringLiteral("Export"));
    column->addWidget(sectionHeadingRow(QStringLiteral("Details"), page, exportLink));
    // The order of these five rows is tied to detailIcons below, which is read by the same index.
    // A row added here needs an icon at the same place, or the loop reads past the end of the
    // array.
    details_ = {{QStringLiteral("Created"), formatWorkspaceDate(q(ws.createdAt))},
                {QStringLiteral("Updated"), formatWorkspaceDate(q(ws.updatedAt))},
                {QStringLiteral("Your Role"), roleLabel},
                {QStringLiteral("Visibility"), ws.isShared() ? QStringLiteral("Shared") : QStringLiteral("Private")},
                {QStringLiteral("Sync"), QStringLiteral("Automatic (Last Write Wins)")}};
    const char32_t detailIcons[] = {glyph::kCalendar, glyph::kHistory, char32_t(0xE779),
                                    ws.isShared() ? glyph::kPeople : glyph::kLock, glyph::kSync};
    std::vector<std::tuple<char32_t, QString, QWidget*>> rows;
    for (std::size_t i = 0; i < details_.size(); ++i)
        rows.emplace_back(detailIcons[i], details_[i].first, detailValueLabel(details_[i].second, page));
    column->addWidget(detailBox(page, rows));

    // Security block: what the server said of this workspace's encryption when it last synced (the
    // record's own status text is not told apart per workspace); a key of this device for it means
    // the server encrypts it.
    column->addWidget(sectionHeadingRow(QStringLiteral("Security"), page));
    // Callbacks in deps may be unset, so each is tested before the call: no hasKey callback counts
    // as no key, and the version is asked for only when there is a key.
    const bool hasKey = context.deps.hasKey && context.deps.hasKey(ws.id);
    const auto version = hasKey && context.deps.keyVersion ? context.deps.keyVersion(ws.id) : std::nullopt;
    auto encrypted = context.deps.encryptionEnabled ? context.deps.encryptionEnabled(ws.id) : std::nullopt;
    // A key only fills in an absent answer; an explicit false from encryptionEnabled stands even
    // when the device has a key.
    if (!encrypted && hasKey) encrypted = true;
    QColor bandColor = StatusColors::success(dark);
    if (!encrypted) {
        securityTitle_ = QStringLiteral("Encryption Not Yet Known");
        securityCaption_ = QStringLiteral("Shown once this workspace has synced with the server");
        bandColor = StatusColors::neutral(dark);
    } else if (*encrypted) {
        securityTitle_ = QStringLiteral("End-to-End Encrypted");
        securityCaption_ = QStringLiteral("Workspace data is encrypted before leaving your device");
    } else {
        securityTitle_ = QStringLiteral("Not End-to-End Encrypted");
        securityCaption_ = QStringLiteral(
            "The server keeps this workspace's data as it is sent, without end-to-end "
            "encryption");
        bandColor = StatusColors::warning(dark);
    }
    auto* security = new QWidget(page);
    auto* securityColumn = columnOf(security, 8);
    auto* band = new QWidget(security);
    auto* bandLine = rowOf(band, 10);
    auto* shield = new GlyphView(glyph::kShield, 16, band);
    shield->setColor(bandColor);
    shield->setFixedSize(32, 32);
    bandLine->addWidget(shield);
    auto* bandText = new QWidget(band);
    auto* btc = columnOf(bandText, 0);
    auto* title = styledLabel(securityTitle_, AppTextStyles::fluentBodyStrong(theme()).withWeight(600), bandText);
    title->setObjectName(QStringLiteral("securityTitle"));
    btc->addWidget(title);
    btc->addWidget(styledLabel(securityCaption_, AppTextStyles::fluentCaption(theme()), bandText, true));
    bandLine->addWidget(bandText, 1);
    securityColumn->addWidget(band);
    std::vector<std::tuple<char32_t, QString, QWidget*>> keyRows;
    const QString cipher = !encrypted   ? QStringLiteral("Unknown")
                           : *encrypted ? QStringLiteral("AES-256-GCM")
                                        : QStringLiteral("None");
    security_.emplace_back(QStringLiteral("Encryption"), cipher);
    keyRows.emplace_back(glyph::kLock, QStringLiteral("Encryption"), detailValueLabel(cipher, page));
    // An unknown state counts as encrypted here, so the status row still appears. With no key and
    // no answer the box shows Encryption: Unknown and Status: Pending; with an explicit false it
    // has the single row Encryption: None.
    if (encrypted.value_or(true)) {
        if (version) {
            security_.emplace_back(QStringLiteral("Key Version"), QStringLiteral("v%1").arg(*version));
            keyRows.emplace_back(char32_t(0xE8D7), QStringLiteral("Key Version"),
                                 detailValueLabel(security_.back().second, page));
        }
        const QString status = hasKey ? QStringLiteral("Active") : QStringLiteral("Pending");
        security_.emplace_back(QStringLiteral("Status"), status);
        keyRows.emplace_back(
            glyph::kCheckMark, QStringLiteral("Status"),
            detailValueLabel(status, page, hasKey ? StatusColors::success(dark) : StatusColors::error(dark), 600));
    }
    securityColumn->addWidget(detailBox(security, keyRows));
    column->addWidget(security);

    // Recent members.
    if (ws.isShared() && members && !members->empty()) {
        recent_ = new QWidget(page);
        recent_->setObjectName(QStringLiteral("recentMembers"));
        auto* rc = columnOf(recent_, 8);
        viewAll_ = named(makeButton(QStringLiteral("View all"), ButtonVariant::secondary, ButtonSize::small,
                                    std::move(viewAllMembers), std::nullopt, recent_),
                         QStringLiteral("viewAllMembers"), QStringLiteral("View all"));
        rc->addWidget(sectionHeadingRow(QStringLiteral("Recent Members"), recent_, viewAll_));
        // Takes the first three in the order passed in, without sorting: five members show indexes
        // 0 to 2, two members show both.
        for (std::size_t i = 0; i < members->size() && i < 3; ++i) {
            const auto& m = (*members)[i];
            const QString shown = memberShownName(m.userName, m.email);
            recentNames_ << shown;
            auto* item = new QWidget(recent_);
            auto* line = rowOf(item, 10);
            const QString mRole = workspaceRoleLabel(workspaceRoleFromString(m.role));
            line->addWidget(new MemberAvatar(initialOf(m.userName, m.email), mRole, 32, item));
            line->addWidget(styledLabel(shown, AppTextStyles::fluentBody(theme()), item), 1);
            line->addWidget(new RoleBadge(mRole, dark, item));
            rc->addWidget(item);
        }
        column->addWidget(recent_);
    }
    column->addStretch(1);
}

QString WorkspaceOverviewPage::detailValue(const QString& label) const {
    for (const auto& [l, v] : details_)
        if (l == label) return v;
    return {};
}

// Joins the pairs in the order they were shown, for example Encryption: AES-256-GCM, then Key
// Version: v3, then Status: Active.
QStringList WorkspaceOverviewPage::securityRows() const {
    QStringList out;
    for (const auto& [l, v] : security_) out << l + QStringLiteral(": ") + v;
    return out;
}

// ---- members

namespace {

// Describes a role for the picker. The id travels further than the other fields: changeRole()
// compares the chosen one with workspaceRoleName() and sends it in the update event, so both
// spellings must agree.
RoleInfo workspaceRoleInfo(WorkspaceRole role) {
    switch (role) {
        case WorkspaceRole::owner:
            return {QStringLiteral("owner"), QStringLiteral("Owner"), QStringLiteral("Full control over workspace"),
                    char32_t(0xE734)};
        case WorkspaceRole::manager:
            return {QStringLiteral("manager"), QStringLiteral("Manager"),
                    QStringLiteral("Can manage collections and members"), char32_t(0xE779)};
        case WorkspaceRole::editor:
            return {QStringLiteral("editor"), QStringLiteral("Editor"),
                    QStringLiteral("Can edit collections, requests, and environments"), char32_t(0xE70F)};
        case WorkspaceRole::viewer:
            break;
    }
    return {QStringLiteral("viewer"), QStringLiteral("Viewer"), QStringLiteral("Read-only access"), char32_t(0xE890)};
}

}  // namespace

// Draws either a single note or the full member list, and only the second case subscribes to state
// changes.
WorkspaceMembersSection::WorkspaceMembersSection(WorkspaceDialogContext& context, Workspace workspace,
                                                 std::vector<WorkspaceMember> members, QWidget* parent)
    : Themed<QWidget>(parent), context_(context), workspace_(std::move(workspace)), members_(std::move(members)) {
    setObjectName(QStringLiteral("workspaceMembersSection"));
    setAccessibleName(QStringLiteral("Members"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    if (workspace_.isNonShared()) {
        auto* bar = new InfoBar(QStringLiteral("Private Workspace"), InfoBarSeverity::info,
                                QStringLiteral("This is a private workspace. Only you can access it."), this);
        named(bar, QStringLiteral("privateWorkspaceNote"), QStringLiteral("Private Workspace"));
        column->addWidget(bar);
        column->addStretch(1);
        // Stops before listHost_ and the subscriptions are set up. rebuildList() tests listHost_
        // for this reason, so setMembers() may still be called on a private workspace.
        return;
    }
    const bool dark = isDarkTheme();
    count_ = styledLabel({}, AppTextStyles::fluentCaption(theme(), StatusColors::success(dark)).withWeight(600), this);
    count_->setObjectName(QStringLiteral("activeCount"));
    column->addWidget(sectionTitleRow(QStringLiteral("Members"), count_, this));
    const auto role = workspace_.role();
    const auto search =
        searchRow(this, {.placeholder = QStringLiteral("Search members..."),
                         .objectName = QStringLiteral("memberSearch"),
                         .searchGlyph = false,
                         .onChanged =
                             [this](const QString& text) {
                                 query_ = text;
                                 rebuildList();
                             },
                         .action = [this, role](QWidget* row) -> QWidget* {
                             if (role != WorkspaceRole::owner && role != WorkspaceRole::manager) return nullptr;
                             add_ = named(makeButton(
                                              QStringLiteral("Add Member"), ButtonVariant::primary, ButtonSize::small,
                                              [this] { addMembers(); }, char32_t(0xECC8), row),
                                          QStringLiteral("addMemberButton"), QStringLiteral("Add Member"));
                             return add_;
                         }});
    search_ = search.field;
    refreshSlot_ = search.refreshSlot;
    column->addWidget(search.row);
    // Everything rebuildList() draws into, namely count_, refreshSlot_ and listHost_, must be set
    // before the listeners and the first call below.
    listHost_ = scrollingList(column, 6);
    const std::weak_ptr<bool> alive = alive_;
    memberSubscription_ = context_.members->listen([this](const WorkspaceMemberState& s) { onMemberState(s); });
    // A details change redraws the list for the sake of the refresh ring; new members come in
    // through setMembers().
    detailsSubscription_ = context_.details->listen([this](const WorkspaceDetailsState&) { rebuildList(); });
    rebuildList();
}

void WorkspaceMembersSection::setMembers(std::vector<WorkspaceMember> members) {
    if (members == members_) return;
    members_ = std::move(members);
    rebuildList();
}

// Decides whether a card gets the action menu. An owner is never a target, not even for another
// owner; owners may act on all other roles, managers on editors and viewers only. So a manager
// gets no menu on a fellow manager, and editors and viewers get none at all.
bool WorkspaceMembersSection::mayActOn(const WorkspaceMember& member) const {
    const auto actor = workspace_.role();
    const auto target = workspaceRoleFromString(member.role);
    if (target == WorkspaceRole::owner) return false;
    if (actor == WorkspaceRole::owner) return true;
    return actor == WorkspaceRole::manager && (target == WorkspaceRole::editor || target == WorkspaceRole::viewer);
}

QStringList WorkspaceMembersSection::shownMembers() const {
    return QStringList(shown_.begin(), shown_.end());
}

// Gives nullptr when the last rebuild made no menu for that member, for instance because the
// search hid the card. Don't keep the pointer, since rebuildList() replaces the cards.
OverlayActionsMenu* WorkspaceMembersSection::actionsFor(std::int64_t userId) const {
    const auto it = menus_.find(userId);
    return it == menus_.end() ? nullptr : it->second;
}

bool WorkspaceMembersSection::isBusyFor(std::int64_t userId) const {
    // A member is busy while its card carries a ring, so this reflects the last rebuild, and a
    // busy member hidden by the search counts as idle.
    return rings_.count(userId) > 0;
}

// Rebuilds the whole list from members_, query_ and the states of the details and member objects.
// No card is updated in place, so a change in one of these is shown by calling it again.
void WorkspaceMembersSection::rebuildList() {
    if (!listHost_) return;
    clearLayout(listHost_->layout());
    // These maps hold pointers to widgets of the cards just cleared, so they are emptied together
    // with the layout.
    menus_.clear();
    rings_.clear();
    shown_.clear();
    // Counts all members, not the ones the search leaves: five members with one match still read 5
    // Active.
    count_->setText(QStringLiteral("%1 Active").arg(members_.size()));
    // The refresh slot: a ring while a reload runs.
    const auto* loading = std::get_if<WorkspaceDetailsLoading>(&context_.details->state());
    placeRefreshControl(refreshSlot_, loading && loading->isRefresh, 6, QString(), QStringLiteral("refreshMembers"),
                        [this] { context_.details->add(LoadWorkspaceDetails{workspace_.id}); });
    auto* layout = static_cast<QVBoxLayout*>(listHost_->layout());
    const auto needle = query_.toLower();
    const auto& state = context_.members->state();
    // At most one member is busy, since the state holds one alternative at a time and the two
    // tests can't both match.
    std::optional<std::int64_t> busy;
    if (const auto* s = std::get_if<WorkspaceMemberRoleUpdating>(&state)) busy = s->userId;
    if (const auto* s = std::get_if<WorkspaceMemberRemoving>(&state)) busy = s->userId;
    const bool dark = isDarkTheme();
    for (const auto& m : members_) {
        if (!memberMatches(needle, m.userName, m.email)) continue;
        const QString shown = memberShownName(m.userName, m.email);
        shown_.push_back(shown);
        const QString roleLabel = workspaceRoleLabel(workspaceRoleFromString(m.role));
        auto* card = memberCardFrame(QStringLiteral("memberCard"), shown, listHost_);
        auto* line = static_cast<QHBoxLayout*>(card->layout());
        line->addWidget(new MemberAvatar(initialOf(m.userName, m.email), roleLabel, 36, card));
        auto* texts = new QWidget(card);
        auto* tc = columnOf(texts, 0);
        tc->addWidget(styledLabel(shown, AppTextStyles::fluentBody(theme()).withWeight(500), texts));
        tc->addWidget(styledLabel(q(m.email), AppTextStyles::fluentCaption(theme()), texts));
        line->addWidget(texts, 1);
        line->addWidget(new RoleBadge(roleLabel, dark, card));
        std::vector<PopupActionItem> items;
        // Each action owns a copy of the member, because m refers into members_, which
        // setMembers() can replace before the click.
        if (mayActOn(m))
            items = {{char32_t(0xE716), QStringLiteral("Change Role"), [this, m] { changeRole(m); }},
                     {glyph::kDelete, QStringLiteral("Remove"), [this, m] { confirmRemove(m); }, true}};
        const auto end = addMemberCardEnd(card, m.userId, busy == m.userId, std::move(items));
        // Either pointer may be null, and only a real one is stored, so that isBusyFor() can
        // answer by the presence of the key.
        if (end.ring) rings_[m.userId] = end.ring;
        if (end.menu) menus_[m.userId] = end.menu;
        layout->addWidget(card);
    }
    // shown_ is empty both for a list without members and for a search without matches, and both
    // get the same view.
    if (shown_.empty()) layout->addWidget(noMembersFoundView(listHost_));
    layout->addStretch(1);
}

// The removal is only requested here; the section learns the outcome in onMemberState(). The
// handler takes the id by value and tests alive first, since the section may be gone by the time
// the user confirms.
void WorkspaceMembersSection::confirmRemove(const WorkspaceMember& member) {
    const std::weak_ptr<bool> alive = alive_;
    confirmMemberRemoval(this, member.userName, QStringLiteral("workspace"), [this, alive, id = member.userId] {
        if (alive.expired()) return;
        context_.members->add(RemoveWorkspaceMember{workspace_.id, id});
    });
}

void WorkspaceMembersSection::changeRole(const WorkspaceMember& member) {
    const auto current = workspaceRoleFromString(member.role);
    const auto roles = WorkspaceRolePermissions::getAssignableRoles(workspace_.role(), current);
    if (roles.empty()) {
        context_.showWarning(QStringLiteral("No Actions Available — You cannot change this member's role."));
        return;
    }
    std::vector<RoleInfo> infos;
    for (auto r : roles) infos.push_back(workspaceRoleInfo(r));
    const std::weak_ptr<bool> alive = alive_;
    const auto chosen =
        ChangeRoleDialog::show(this, q(workspaceRoleName(current)), q(member.userName), std::move(infos));
    // The order matters: show() blocks while other events run, so the section may have been
    // destroyed meanwhile. The tests use only locals, and context_ is touched after alive has been
    // checked. A cancelled dialog or the role the member already has sends nothing.
    if (!chosen || *chosen == q(workspaceRoleName(current)) || alive.expired()) return;
    context_.members->add(UpdateWorkspaceMemberRole{workspace_.id, member.userId, chosen->toStdString()});
}

void WorkspaceMembersSection::addMembers() {
    // The dialog needs an organization id, so a workspace without one gets a warning instead. The
    // dereference of orgId below relies on this return.
    if (!workspace_.orgId) {
        context_.showWarning(QStringLiteral("Personal Workspace — Cannot add members to personal workspaces."));
        return;
    }
    const std::weak_ptr<bool> alive = alive_;
    const auto added =
        AddWorkspaceMemberDialog::show(this, context_, workspace_.id, *workspace_.orgId, members_, workspace_.role());
    if (added == true && !alive.expired()) context_.details->add(LoadWorkspaceDetails{workspace_.id});
}

void WorkspaceMembersSection::onMemberState(const WorkspaceMemberState& state) {
    // Redraws first on every state, so that the ring appears when a change starts and goes when it
    // ends, failure included. A successful change then reloads the details, as members_ is not
    // edited in place.
    rebuildList();
    if (std::holds_alternative<WorkspaceMemberRoleUpdated>(state)) {
        context_.showSuccess(QStringLiteral("Member role updated successfully"));
        context_.details->add(LoadWorkspaceDetails{workspace_.id});
    } else if (std::holds_alternative<WorkspaceMemberRemoved>(state)) {
        context_.showSuccess(QStringLiteral("Member removed from workspace"));
        context_.details->add(LoadWorkspaceDetails{workspace_.id});
    } else if (const auto* e = std::get_if<WorkspaceMemberError>(&state)) {
        context_.showError(q(e->message));
    }
}

// ---- settings

WorkspaceSettingsSection::WorkspaceSettingsSection(WorkspaceDialogContext& context, Workspace workspace,
                                                   std::function<void(const Workspace&)> onUpdated, QWidget* parent)
    : Themed<QWidget>(parent),
      context_(context),
      workspace_(std::move(workspace)),
      onUpdated_(std::move(onUpdated)),
      selectedColor_(workspace_.themeColor) {
    setObjectName(QStringLiteral("workspaceSettingsSection"));
    setAccessibleName(QStringLiteral("Settings"));
    const auto role = workspace_.role();
    // Two separate rights: a manager may save the details but not delete the workspace.
    mayEdit_ = role == WorkspaceRole::owner || role == WorkspaceRole::manager;
    mayDelete_ = role == WorkspaceRole::owner;
    auto* column = scrollingColumn(this, QMargins(20, 16, 20, 16), 8);
    auto* page = column->parentWidget();
    column->addWidget(styledLabel(QStringLiteral("Workspace Details"), AppTextStyles::fluentSubtitle(theme()), page));
    column->addWidget(styledLabel(QStringLiteral("Workspace Name *"), AppTextStyles::fluentBodyStrong(theme()), page));
    TextFieldProps np;
    np.placeholder = QStringLiteral("My Workspace");
    np.maxLength = 100;
    np.onChanged = [this](const QString&) {
        // A message under the name belongs to the text that was tried, so typing removes it; a new
        // check waits for the next save().
        nameError_.reset();
        refresh();
    };
    name_ =
        named(new TextFieldWidget(np, page), QStringLiteral("workspaceNameField"), QStringLiteral("Workspace Name"));
    name_->setText(q(workspace_.name));
    column->addWidget(name_);
    nameErrorLabel_ = styledLabel({}, AppTextStyles::validationError(theme()), page, true);
    nameErrorLabel_->setObjectName(QStringLiteral("workspaceNameError"));
    column->addWidget(nameErrorLabel_);
    column->addWidget(
        styledLabel(QStringLiteral("Description (Optional)"), AppTextStyles::fluentBodyStrong(theme()), page));
    TextFieldProps dp;
    dp.placeholder = QStringLiteral("Workspace for...");
    dp.maxLines = 3;
    dp.maxLength = 500;
    dp.onChanged = [this](const QString&) { refresh(); };
    description_ = named(new TextFieldWidget(dp, page), QStringLiteral("workspaceDescriptionField"),
                         QStringLiteral("Description (Optional)"));
    description_->setText(q(workspace_.description.value_or("")));
    column->addWidget(description_);
    if (mayEdit_) {
        auto* row = new QWidget(page);
        auto* line = rowOf(row, 0);
        line->addStretch(1);
        // save_ is created in this branch only, which is why save() tests it before asking about
        // the focus.
        save_ = named(makeButton(
                          QStringLiteral("Save Changes"), ButtonVariant::primary, ButtonSize::medium,
                          [this] { save(); }, glyph::kSave, row),
                      QStringLiteral("saveWorkspaceSettings"), QStringLiteral("Save Changes"));
        line->addWidget(save_);
        column->addWidget(row);
    } else {
        name_->setEnabled(false);
        description_->setEnabled(false);
        readOnlyNote_ = styledLabel(QStringLiteral("Only the workspace owner or manager can modify these settings."),
                                    AppTextStyles::fluentCaption(theme()), page, true);
        readOnlyNote_->setObjectName(QStringLiteral("readOnlyNote"));
        column->addWidget(readOnlyNote_);
    }
    column->addSpacing(16);
    dangerHost_ = new QWidget(page);
    columnOf(dangerHost_, 0);
    column->addWidget(dangerHost_);
    column->addStretch(1);
    detailsSubscription_ = context_.details->listen([this](const WorkspaceDetailsState& s) { onDetails(s); });
    listSubscription_ = context_.list->listen([this](const WorkspaceListState& s) { onList(s); });
    // Both calls read the present state instead of waiting for the next change, so a section
    // opened during an update or a deletion shows it from the start.
    rebuildDangerZone();
    refresh();
}

// Compares the text as typed with the stored record. An absent description counts as empty text,
// so an untouched empty field is no change.
bool WorkspaceSettingsSection::hasChanges() const {
    return name_->text() != q(workspace_.name) || description_->text() != q(workspace_.description.value_or(""));
}

// Shows or hides the name error and sets the Save button from the present state. An update in
// progress is read from the details object rather than kept in a flag here.
void WorkspaceSettingsSection::refresh() {
    nameErrorLabel_->setText(nameError_.value_or(QString()));
    nameErrorLabel_->setVisible(nameError_.has_value());
    updateSaveButton(save_, std::holds_alternative<WorkspaceUpdating>(context_.details->state()), hasChanges(),
                     [this] { save(); });
}

void WorkspaceSettingsSection::rebuildDangerZone() {
    const auto* deleting = std::get_if<WorkspaceDeleting>(&context_.list->state());
    // The list state may concern another workspace, so the ids are compared: deleting workspace 7
    // leaves the section of workspace 5 unmarked.
    const bool loading = deleting && deleting->workspaceId == workspace_.id;
    // Every list event gets here, so the zone is built only the first time or when the loading
    // flag flips; otherwise its button would be replaced with no visible change.
    if (danger_ && loading == dangerLoading_) return;
    dangerLoading_ = loading;
    danger_ =
        placeDangerZone(dangerHost_,
                        {.title = QStringLiteral("Delete Workspace"),
                         .description = QStringLiteral("Once you delete a workspace, there is no going back."),
                         .actionLabel = QStringLiteral("Delete Workspace"),
                         .canPerformAction = mayDelete_,
                         .isLoading = loading,
                         .onAction = [this] { confirmDelete(); },
                         .permissionMessage = QStringLiteral("Only the workspace owner can delete this workspace.")},
                        QStringLiteral("workspaceDangerZone"));
}

// Checks the trimmed name, in the order empty, under 2, over 100, and stops with the first
// message. A single letter between two spaces has length 1 after trimming and is refused.
void WorkspaceSettingsSection::save() {
    nameError_.reset();
    const auto name = name_->text().trimmed();
    if (name.isEmpty())
        nameError_ = QStringLiteral("Workspace name is required");
    else if (name.size() < 2)
        nameError_ = QStringLiteral("Name must be at least 2 characters");
    else if (name.size() > 100)
        nameError_ = QStringLiteral("Name must not exceed 100 characters");
    if (nameError_) return refresh();
    const auto description = description_->text().trimmed();
    // The button turns off while the change is saved: the focus stays in the form instead of
    // moving on to the danger zone's delete button.
    if (auto* focused = QApplication::focusWidget();
        save_ && focused && (focused == save_ || save_->isAncestorOf(focused)))
        name_->lineEdit()->setFocus(Qt::OtherFocusReason);
    // The focus has to move before this event is added, since the update it starts turns the
    // button off. A description that is blank after trimming is sent as nullopt. selectedColor_
    // starts as the stored theme color and goes along, so that saving a new name keeps the color.
    context_.details->add(UpdateWorkspaceSettings{
        workspace_.id, name.toStdString(),
        description.isEmpty() ? std::nullopt : std::optional(description.toStdString()), selectedColor_});
    refresh();
}

void WorkspaceSettingsSection::onDetails(const WorkspaceDetailsState& state) {
    if (const auto* updated = std::get_if<WorkspaceUpdated>(&state);
        updated && updated->workspace.id == workspace_.id) {
        context_.showSuccess(QStringLiteral("Workspace updated successfully"));
        // The stored copy is replaced before refresh() runs, so that hasChanges() measures against
        // what was saved.
        workspace_ = updated->workspace;
        if (onUpdated_) onUpdated_(updated->workspace);
        context_.deps.currentWorkspace->add(UpdateCurrentWorkspace{workspace_.id});
        context_.list->add(LoadWorkspaces{true});
    } else if (const auto* error = std::get_if<WorkspaceDetailsError>(&state)) {
        const auto message = q(error->message);
        // A message containing the word name, in any letter case, is shown under the name field,
        // others as a general error. Name already used goes to the field; Request timed out does
        // not.
        if (message.toLower().contains(QStringLiteral("name")))
            nameError_ = message;
        else
            context_.showError(message);
    }
    refresh();
}

void WorkspaceSettingsSection::onList(const WorkspaceListState& state) {
    rebuildDangerZone();
    if (const auto* deleted = std::get_if<WorkspaceDeleted>(&state); deleted && deleted->workspaceId == workspace_.id) {
        std::vector<AccountWorkspace> remaining;
        for (const auto& w : deleted->workspaces) remaining.push_back(accountWorkspaceOf(w));
        context_.deps.currentWorkspace->add(HandleWorkspaceDeleted{workspace_.id, remaining});
        // Comes last because closing the dialog may destroy this section, and workspace_ was still
        // needed above.
        if (context_.closeDialog) context_.closeDialog();
    } else if (const auto* error = std::get_if<WorkspaceListError>(&state)) {
        context_.showError(q(error->message));
    }
}

void WorkspaceSettingsSection::confirmDelete() {
    const std::weak_ptr<bool> alive = alive_;
    const bool confirmed = TypeToConfirmDeletionDialog::show(
        this, {.itemName = q(workspace_.name),
               .title = QStringLiteral("Delete Workspace"),
               .warningMessage = QStringLiteral("This will permanently delete:\n• All collections and requests\n"
                                                "• All environments\n• All workspace settings")});
    // The confirmation dialog blocks while other events run, so alive is tested before context_ or
    // workspace_ is read again. This only requests the deletion; onList() hands over the remaining
    // workspaces and closes the dialog once it is reported.
    if (!confirmed || alive.expired()) return;
    context_.list->add(DeleteWorkspace{workspace_.id, workspace_.orgId});
}

}  // namespace tolvo
