/*
 * Shows an organization's members as searchable cards, with counts of active and disabled people,
 * and lets a sufficiently privileged user change a role or disable, enable or remove someone. The
 * menu actions do not touch the list themselves: each asks through a dialog and then adds an event
 * to the member bloc. The bloc's states come back through onMemberState, which redraws the cards,
 * shows a notice and asks the details bloc to load again, while setMembers swaps in a new list.
 * Header, refresh slot and card list are rebuilt whole from the fields and the current bloc
 * states. Dialog callbacks hold a weak reference to alive_, because they may run after the section
 * is gone.
 */
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "model/date_time.h"
#include "model/organization/member_role_permissions.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/organization/manage_organizations_dialog.h"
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
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

constexpr std::chrono::seconds kNoticeTime{3};

// Gives the choices that changeRole offers in its dialog. The member case breaks out to the final
// return, so the function yields a value on every path, and a value outside the enum reads as
// Member.
RoleInfo organizationRoleInfo(MemberRole role) {
    switch (role) {
        case MemberRole::owner:
            return {QStringLiteral("owner"), QStringLiteral("Owner"), QStringLiteral("Full control over organization"),
                    char32_t(0xE734)};
        case MemberRole::admin:
            return {QStringLiteral("admin"), QStringLiteral("Admin"),
                    QStringLiteral("Can manage members and invitations"), char32_t(0xEA18)};
        case MemberRole::member:
            break;
    }
    return {QStringLiteral("member"), QStringLiteral("Member"), QStringLiteral("Can view and create workspaces"),
            char32_t(0xE77B)};
}

// The avatar of a member card; a disabled member's carries a blocked dot at its lower right.
class CardAvatar : public QWidget {
public:
    CardAvatar(const OrganizationMember& m, QWidget* parent) : QWidget(parent) {
        setFixedSize(40, 40);
        auto* avatar = new MemberAvatar(initialOf(m.userName, m.userEmail), memberRoleLabel(m.memberRole()), 36, this);
        avatar->move(0, 0);
        if (m.isDisabled) {
            auto* dot = new QFrame(this);
            dot->setObjectName(QStringLiteral("disabledDot"));
            // The dot spans 24 to 40 on both axes, so it fills the corner of the 40 pixel widget
            // and overhangs the 36 pixel avatar by 4. Its radius of 8 is half its side, which
            // makes it a circle, and the 10 pixel glyph at offset 3 sits centred in it (3 + 10 + 3
            // = 16).
            dot->setGeometry(24, 24, 16, 16);
            dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                   .arg(StatusColors::warning(themeManagerOf(parent).isDark()).name()));
            auto* g = new GlyphView(glyph::kBlocked, 9, dot);
            g->setColor(Qt::white);
            g->setGeometry(3, 3, 10, 10);
        }
    }
};

}  // namespace

QString OrganizationMembersSection::formatJoinedDate(const QString& joinedAt) {
    return formatWorkspaceDate(joinedAt);
}

// Gives the age of the disabling in its largest whole unit, rounded down, or nullopt when the text
// cannot be parsed. With now passed in, the result depends only on the arguments. Examples: 47
// hours gives "1d ago", 90 minutes "1h ago", 59 seconds "just now".
std::optional<QString> OrganizationMembersSection::formatDisabledTime(const QString& disabledAt, Clock::TimePoint now) {
    const auto at = parseIsoTimestamp(disabledAt.toStdString());
    if (!at) return std::nullopt;
    const auto elapsed = now - *at;
    using namespace std::chrono;
    // The tests run from the largest unit down, so the hour branch only sees less than a day and
    // the last line only 1 to 59 minutes.
    if (elapsed >= hours(24)) return QStringLiteral("%1d ago").arg(duration_cast<hours>(elapsed).count() / 24);
    if (elapsed >= hours(1)) return QStringLiteral("%1h ago").arg(duration_cast<hours>(elapsed).count());
    // A time in the future gives a negative span and ends here too, so no negative count is shown.
    if (elapsed < minutes(1)) return QStringLiteral("just now");
    return QStringLiteral("%1m ago").arg(duration_cast<minutes>(elapsed).count());
}

OrganizationMembersSection::OrganizationMembersSection(const ManageOrganizationsDependencies& deps,
                                                       std::int64_t organizationId,
                                                       std::vector<OrganizationMember> members,
                                                       MemberRole currentUserRole, std::int64_t currentUserId,
                                                       QWidget* parent)
    : Themed<QWidget>(parent),
      deps_(deps),
      organizationId_(organizationId),
      members_(std::move(members)),
      currentUserRole_(currentUserRole),
      currentUserId_(currentUserId) {
    setObjectName(QStringLiteral("organizationMembersSection"));
    setAccessibleName(QStringLiteral("Members"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    badges_ = new QWidget(this);
    rowOf(badges_, 6);
    column->addWidget(sectionTitleRow(QStringLiteral("Members"), badges_, this));
    const auto search = searchRow(this, {.placeholder = QStringLiteral("Search members..."),
                                         .objectName = QStringLiteral("memberSearch"),
                                         .onChanged = [this](const QString& text) {
                                             // The text is kept as typed; rebuildList lowers its
                                             // case when it filters. Since the query lives in a
                                             // field, it still applies when a bloc state or
                                             // setMembers redraws the list.
                                             searchQuery_ = text;
                                             rebuildList();
                                         }});
    search_ = search.field;
    refreshSlot_ = search.refreshSlot;
    column->addWidget(search.row);
    listHost_ = scrollingList(column, 6);
    // The subscriptions and the first rebuilds come after badges_, refreshSlot_ and listHost_ are
    // set, because the rebuild methods use those pointers without a null check.
    memberSubscription_ = deps_.members->listen([this](const MemberManagementState& s) { onMemberState(s); });
    // The state passed in is ignored, as rebuildRefreshSlot reads the bloc's state() itself; it
    // therefore relies on state() being up to date when listeners run.
    detailsSubscription_ = deps_.details->listen([this](const OrganizationDetailsState&) { rebuildRefreshSlot(); });
    rebuildHeader();
    rebuildRefreshSlot();
    rebuildList();
}

void OrganizationMembersSection::setMembers(std::vector<OrganizationMember> members) {
    // An equal list leaves the present cards and menus alone, so a reload that brought no change
    // does not tear them down.
    if (members == members_) return;
    members_ = std::move(members);
    rebuildHeader();
    rebuildList();
}

// Counts over all of members_, not over the search result, so typing in the search field leaves
// the badges unchanged. Five members with two disabled give "3 Active". The size is cast to a
// signed type to match the signed result of count_if.
QString OrganizationMembersSection::activeBadgeText() const {
    const auto disabled = std::count_if(members_.begin(), members_.end(), [](const auto& m) { return m.isDisabled; });
    return QStringLiteral("%1 Active").arg(static_cast<qsizetype>(members_.size()) - disabled);
}

// Returns nullopt rather than "0 Disabled", and rebuildHeader then leaves the second chip out.
std::optional<QString> OrganizationMembersSection::disabledBadgeText() const {
    const auto disabled = std::count_if(members_.begin(), members_.end(), [](const auto& m) { return m.isDisabled; });
    if (disabled == 0) return std::nullopt;
    return QStringLiteral("%1 Disabled").arg(disabled);
}

void OrganizationMembersSection::rebuildHeader() {
    clearLayout(badges_->layout());
    const bool dark = isDarkTheme();
    auto* active = countChip(activeBadgeText(), StatusColors::success(dark), badges_);
    active->setObjectName(QStringLiteral("activeCount"));
    badges_->layout()->addWidget(active);
    if (const auto disabled = disabledBadgeText()) {
        auto* chip = countChip(*disabled, StatusColors::warning(dark), badges_);
        chip->setObjectName(QStringLiteral("disabledCount"));
        badges_->layout()->addWidget(chip);
    }
}

void OrganizationMembersSection::rebuildRefreshSlot() {
    // get_if yields null unless the details are loading, hence the test of the pointer before
    // isRefresh. A first load, where isRefresh is false, keeps the plain refresh button.
    const auto* loading = std::get_if<OrganizationDetailsLoading>(&deps_.details->state());
    refreshControl_ =
        placeRefreshControl(refreshSlot_, loading && loading->isRefresh, 6, QStringLiteral("membersRefreshing"),
                            QStringLiteral("refreshMembers"), [this] { reload(); });
}

void OrganizationMembersSection::reload() {
    deps_.details->add(LoadOrganizationDetails{organizationId_});
}

void OrganizationMembersSection::notice(const QString& text, InfoBarSeverity severity) {
    displayInfoBar(this, {.title = text, .severity = severity, .closable = false}, kNoticeTime, *deps_.timers);
}

// Decides whether the current user may act on a member at all. An owner manages admins and members
// but no other owner, an admin manages plain members only, and a member manages nobody.
// rebuildList adds further conditions for the single actions.
bool OrganizationMembersSection::isManageable(const OrganizationMember& member) const {
    const auto target = member.memberRole();
    if (currentUserRole_ == MemberRole::owner) return target != MemberRole::owner;
    return currentUserRole_ == MemberRole::admin && target == MemberRole::member;
}

// Returns null when the member has no menu at present, which includes members hidden by the
// search, since menus_ is filled only for cards that are drawn. The pointer is good only until the
// next rebuildList.
OverlayActionsMenu* OrganizationMembersSection::actionsFor(std::int64_t userId) const {
    const auto it = menus_.find(userId);
    return it == menus_.end() ? nullptr : it->second;
}

// The labels in menu order, or an empty list in the same cases where actionsFor returns null.
QStringList OrganizationMembersSection::actionLabelsFor(std::int64_t userId) const {
    const auto it = actionLabels_.find(userId);
    return it == actionLabels_.end() ? QStringList() : it->second;
}

// Draws every matching member anew from members_, the search text and the member bloc's state. It
// runs on each member state, each search edit and each changed list, so nothing may be kept on a
// card that has to outlive a redraw.
void OrganizationMembersSection::rebuildList() {
    clearLayout(listHost_->layout());
    // These containers describe the cards just removed, with raw pointers to their menus and
    // rings, so they are emptied together with the layout and filled again below.
    menus_.clear();
    actionLabels_.clear();
    rings_.clear();
    shown_.clear();
    auto* layout = static_cast<QVBoxLayout*>(listHost_->layout());
    const auto needle = searchQuery_.toLower();
    std::optional<std::int64_t> busy;
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            // These four are the states of a change in progress. The constexpr test means userId
            // is only looked up on them, so other alternatives need not have such a field. A
            // change running in another organization leaves busy empty, even if it concerns the
            // same user.
            if constexpr (std::is_same_v<S, MemberRoleUpdating> || std::is_same_v<S, MemberRemoving> ||
                          std::is_same_v<S, MemberDisabling> || std::is_same_v<S, MemberEnabling>)
                if (s.organizationId == organizationId_) busy = s.userId;
        },
        deps_.members->state());
    const bool dark = isDarkTheme();
    const auto grey = StatusColors::neutral(dark);
    for (const auto& m : members_) {
        // A member filtered out here gets neither a card nor an entry in shown_, menus_ or
        // actionLabels_.
        if (!memberMatches(needle, m.userName, m.userEmail)) continue;
        const QString shown = memberShownName(m.userName, m.userEmail);
        shown_ << shown;
        const QString roleLabel = memberRoleLabel(m.memberRole());
        auto* card = memberCardFrame(QStringLiteral("memberCard_%1").arg(m.userId), shown, listHost_);
        auto* line = static_cast<QHBoxLayout*>(card->layout());
        line->addWidget(new CardAvatar(m, card));
        auto* texts = new QWidget(card);
        auto* tc = columnOf(texts, 2);
        auto* nameRow = new QWidget(texts);
        auto* nameLine = rowOf(nameRow, 6);
        auto* name = styledLabel(shown, AppTextStyles::fluentBody(theme()).withWeight(600), nameRow);
        // Ignored drops the label's own width from the layout, so a long name cannot widen the
        // card; the stretch factor then gives it the space the badge leaves. The subtitle below is
        // treated the same way.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        nameLine->addWidget(name, 1);
        if (m.isDisabled) {
            auto* badge = new QWidget(nameRow);
            badge->setObjectName(QStringLiteral("disabledBadge"));
            auto* bl = rowOf(badge, 4);
            auto* g = new GlyphView(glyph::kBlocked, 10, badge);
            g->setColor(StatusColors::warning(dark));
            g->setFixedSize(12, 12);
            bl->addWidget(g);
            bl->addWidget(
                styledLabel(QStringLiteral("Disabled"),
                            AppTextStyles::fluentCaption(theme(), StatusColors::warning(dark)).withWeight(600), badge));
            // The id selector confines the fill to the badge. A rule without a selector would also
            // reach the glyph and label inside and lay the translucent tint over itself. HexArgb
            // is needed because the default name() drops the alpha value.
            badge->setStyleSheet(QStringLiteral("QWidget#disabledBadge { background: %1; border-radius: 4px; }")
                                     .arg(withOpacity(StatusColors::warning(dark), 0.15).name(QColor::HexArgb)));
            bl->setContentsMargins(6, 1, 6, 1);
            nameLine->addWidget(badge);
        }
        tc->addWidget(nameRow);
        auto* sub = styledLabel(q(m.userEmail) + QStringLiteral(" • Joined ") + formatJoinedDate(q(m.joinedAt)),
                                AppTextStyles::fluentCaption(theme(), grey), texts);
        sub->setObjectName(QStringLiteral("memberSubtitle"));
        sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tc->addWidget(sub);
        line->addWidget(texts, 1);
        line->addWidget(new RoleBadge(roleLabel, dark, card));
        if (m.isDisabled && m.disabledAt) {
            // A disabled-at time that cannot be read shows nothing.
            if (const auto since = formatDisabledTime(q(*m.disabledAt), deps_.clock->now())) {
                auto style = AppTextStyles::fluentCaption(theme(), grey);
                auto* label = styledLabel(*since, style, card);
                QFont f = label->font();
                f.setItalic(true);
                label->setFont(f);
                label->setObjectName(QStringLiteral("disabledSince"));
                line->addWidget(label);
            }
        }
        // Collects the actions allowed for this member. An owner looking at another enabled admin
        // gets Change Role, Disable and Remove, and at a disabled one Enable and Remove. An admin
        // looking at an enabled member gets Disable and Remove, and at an owner nothing. Each
        // label is added right after its item so that both lists keep the same order.
        std::vector<PopupActionItem> items;
        QStringList labels;
        const bool manageable = isManageable(m);
        if (currentUserRole_ == MemberRole::owner && m.memberRole() != MemberRole::owner && !m.isDisabled) {
            // The actions capture m by value, because it refers to an element of members_, which
            // setMembers replaces.
            items.push_back({char32_t(0xE716), QStringLiteral("Change Role"), [this, m] { changeRole(m); }});
            labels << QStringLiteral("Change Role");
        }
        // Disable is withheld from the user's own card, and Disable and Enable exclude each other
        // through isDisabled.
        if (manageable && !m.isDisabled && m.userId != currentUserId_) {
            items.push_back({char32_t(0xE733), QStringLiteral("Disable"), [this, m] { confirmDisable(m); }});
            labels << QStringLiteral("Disable");
        }
        if (manageable && m.isDisabled) {
            items.push_back({char32_t(0xE8FB), QStringLiteral("Enable"), [this, m] { confirmEnable(m); }});
            labels << QStringLiteral("Enable");
        }
        if (manageable) {
            items.push_back({glyph::kDelete, QStringLiteral("Remove"), [this, m] { confirmRemove(m); }, true});
            labels << QStringLiteral("Remove");
        }
        // With no change in progress busy is empty, and comparing an empty optional with an id is
        // false, so no card counts as busy. The items are moved away here, which is why labels was
        // gathered separately.
        const auto end = addMemberCardEnd(card, m.userId, busy == m.userId, std::move(items));
        // Ring and menu may each be null, and only real pointers are stored, so a lookup that
        // finds an entry can use it directly.
        if (end.ring) rings_[m.userId] = end.ring;
        if (end.menu) {
            menus_[m.userId] = end.menu;
            actionLabels_[m.userId] = labels;
        }
        if (m.isDisabled) {
            // The effect covers the card with all its children, so avatar, badge and texts fade
            // together to 60 percent. The card takes ownership of it.
            auto* fade = new QGraphicsOpacityEffect(card);
            fade->setOpacity(0.6);
            card->setGraphicsEffect(fade);
        }
        layout->addWidget(card);
    }
    // Covers both an empty organization and a search without a match.
    if (shown_.isEmpty()) layout->addWidget(noMembersFoundView(listHost_));
    // The stretch takes up the spare height, which keeps a few cards at the top instead of spread
    // over the area.
    layout->addStretch(1);
}

// Asks before removing. The callback keeps just the id, as the event needs nothing else of the
// member.
void OrganizationMembersSection::confirmRemove(const OrganizationMember& member) {
    const std::weak_ptr<bool> alive = alive_;
    confirmMemberRemoval(this, member.userName, QStringLiteral("organization"), [this, alive, id = member.userId] {
        // Tested before deps_ or organizationId_ is read, since both belong to the section, which
        // may have been destroyed while the dialog was open.
        if (alive.expired()) return;
        deps_.members->add(RemoveMember{organizationId_, id});
    });
}

// Asks before enabling. The name goes into the event as well, and onMemberState takes the name for
// its success notice from the resulting state.
void OrganizationMembersSection::confirmEnable(const OrganizationMember& member) {
    ActionDialogArgs args;
    args.title = QStringLiteral("Enable Member");
    args.message = QStringLiteral("Re-enable ") + q(member.userName) +
                   QStringLiteral("? They will regain access to organization resources.");
    args.positiveButtonText = QStringLiteral("Enable");
    args.barrierDismissible = false;
    const std::weak_ptr<bool> alive = alive_;
    // The member is copied into the callback, because the reference passed in need not last until
    // the button is pressed.
    args.onPositivePressed = [this, alive, member] {
        if (alive.expired()) return;
        deps_.members->add(EnableMember{organizationId_, member.userId, member.userName});
    };
    CommonActionDialog::show(this, std::move(args));
}

// Asks before disabling, with a box that lists the consequences in place of a plain message. The
// confirmed request follows the same path as confirmEnable: check that the section is alive, then
// add the event.
void OrganizationMembersSection::confirmDisable(const OrganizationMember& member) {
    const bool dark = isDarkTheme();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("disableMemberContent"));
    auto* column = columnOf(content, 12);
    column->addWidget(
        styledLabel(QStringLiteral("Are you sure you want to disable ") + q(member.userName) + QStringLiteral("?"),
                    AppTextStyles::fluentBody(theme()), content, true));
    const QColor amber = StatusColors::warning(dark);
    auto* box = tintedFrame(QStringLiteral("disableEffects"), amber, 0.1, 0.3, content);
    auto* boxLine = rowOf(box, 10);
    boxLine->setContentsMargins(12, 10, 12, 10);
    boxLine->addWidget(coloredGlyph(glyph::kWarning, 16, 18, amber, box), 0, Qt::AlignTop);
    auto* lines = new QWidget(box);
    auto* lc = columnOf(lines, 2);
    lc->addWidget(styledLabel(QStringLiteral("This will:"), AppTextStyles::fluentBodyStrong(theme()), lines));
    for (const char* text : {"• Suspend access to all organization resources", "• Keep member in the organization list",
                             "• Allow re-enabling at any time"})
        lc->addWidget(styledLabel(QString::fromUtf8(text), AppTextStyles::fluentBody(theme()), lines, true));
    boxLine->addWidget(lines, 1);
    column->addWidget(box);
    ActionDialogArgs args;
    args.title = QStringLiteral("Disable Member");
    args.customContent = content;
    args.positiveButtonText = QStringLiteral("Disable");
    args.positiveButtonVariant = ButtonVariant::danger;
    args.barrierDismissible = false;
    const std::weak_ptr<bool> alive = alive_;
    args.onPositivePressed = [this, alive, member] {
        if (alive.expired()) return;
        deps_.members->add(DisableMember{organizationId_, member.userId, member.userName});
    };
    CommonActionDialog::show(this, std::move(args));
}

// Offers the roles that the current user may assign to this member and sends an update if a
// different one is picked. With no assignable role it shows a warning notice and opens no dialog.
void OrganizationMembersSection::changeRole(const OrganizationMember& member) {
    const auto current = member.memberRole();
    const auto roles = MemberRolePermissions::getAssignableRoles(currentUserRole_, current);
    if (roles.empty()) {
        displayInfoBar(this,
                       {.title = QStringLiteral("No Actions Available"),
                        .severity = InfoBarSeverity::warning,
                        .content = QStringLiteral("You cannot change this member's role."),
                        .closable = false},
                       kNoticeTime, *deps_.timers);
        return;
    }
    std::vector<RoleInfo> infos;
    for (auto r : roles) infos.push_back(organizationRoleInfo(r));
    const std::weak_ptr<bool> alive = alive_;
    const QString currentId = q(memberRoleName(current));
    // show hands back the choice directly instead of through a callback, so the checks follow
    // here. Cancelling or picking the present role sends nothing, and the section's own fields are
    // used only after alive has been checked.
    const auto chosen = ChangeRoleDialog::show(this, currentId, q(member.userName), std::move(infos));
    if (!chosen || *chosen == currentId || alive.expired()) return;
    // Turns the chosen text back into a role by comparing it with each role's name. Text that
    // matches none of the three ends the loop without an event.
    for (auto r : {MemberRole::owner, MemberRole::admin, MemberRole::member})
        if (q(memberRoleName(r)) == *chosen)
            return deps_.members->add(UpdateMemberRole{organizationId_, member.userId, memberRoleName(r)});
}

// Tells the user that their own account has been disabled; onMemberState calls it for a
// "forbidden" error. It runs the dialog modally and returns only once that has closed.
void OrganizationMembersSection::showDisabledUserAlert() {
    const bool dark = isDarkTheme();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("accessRestricted"));
    auto* column = columnOf(content, 10);
    auto* titleRow = new QWidget(content);
    auto* tl = rowOf(titleRow, 8);
    auto* blocked = new GlyphView(glyph::kBlocked, 18, titleRow);
    blocked->setColor(StatusColors::warning(dark));
    blocked->setFixedSize(20, 20);
    tl->addWidget(blocked);
    tl->addWidget(styledLabel(QStringLiteral("Access Restricted"), AppTextStyles::fluentSubtitle(theme()), titleRow));
    tl->addStretch(1);
    column->addWidget(titleRow);
    column->addWidget(styledLabel(QStringLiteral("Your account has been disabled by an organization administrator."),
                                  AppTextStyles::fluentBody(theme()), content, true));
    column->addWidget(styledLabel(QStringLiteral("You no longer have access to this organization's resources. "
                                                 "Please contact your organization's administrator."),
                                  AppTextStyles::fluentCaption(theme()), content, true));
    // The dialog object lives in this scope until exec returns, so the OK handler can hold the
    // plain pointer d.
    ModalDialog<ContentDialog> dialog(QString(), this);
    auto* d = dialog.get();
    d->setObjectName(QStringLiteral("accessRestrictedDialog"));
    d->setAccessibleName(QStringLiteral("Access Restricted"));
    // A click beside the dialog does not dismiss it, so the message is not lost by accident.
    d->setBarrierDismissible(false);
    // The title row with its glyph is part of the content.
    if (auto* title = d->findChild<QLabel*>(QStringLiteral("dialogTitle"))) title->hide();
    d->setContent(content);
    auto* ok = named(makeButton(
                         QStringLiteral("OK"), ButtonVariant::primary, ButtonSize::medium, [d] { d->closeWith(true); },
                         std::nullopt, nullptr),
                     QStringLiteral("accessRestrictedOk"), QStringLiteral("OK"));
    d->addAction(ok);
    dialog.exec();
}

// Reacts to each state of the member bloc. Success states that belong to this organization bring a
// notice and a reload; the reload is what fetches the changed list, since members_ is not edited
// here.
void OrganizationMembersSection::onMemberState(const MemberManagementState& state) {
    // The redraw comes first so that the cards reflect the new state, including which one is busy,
    // before a notice appears. It also has to precede the "forbidden" branch, which blocks in a
    // modal dialog.
    rebuildList();
    // get_if gives null for every alternative but the current one, so the pointer is tested before
    // the organization id is compared.
    const auto ours = [this](const auto* s) { return s && s->organizationId == organizationId_; };
    if (const auto* s = std::get_if<MemberEnabled>(&state); ours(s)) {
        notice(q(s->userName) + QStringLiteral(" has been enabled"), InfoBarSeverity::success);
        reload();
    } else if (const auto* s = std::get_if<MemberDisabled>(&state); ours(s)) {
        notice(q(s->userName) + QStringLiteral(" has been disabled"), InfoBarSeverity::success);
        reload();
    } else if (const auto* s = std::get_if<MemberRemoved>(&state); ours(s)) {
        notice(QStringLiteral("Member removed from organization"), InfoBarSeverity::success);
        reload();
    } else if (const auto* s = std::get_if<MemberRoleUpdated>(&state); ours(s)) {
        notice(QStringLiteral("Member role updated successfully"), InfoBarSeverity::success);
        reload();
    } else if (const auto* e = std::get_if<MemberManagementError>(&state)) {
        if (e->errorType == "forbidden") return showDisabledUserAlert();
        notice(q(e->message), InfoBarSeverity::error);
    }
}

}  // namespace tolvo
