#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "core/timer.h"
#include "model/organization/organization.h"
#include "presentation/bloc/account_lists/organization_list_bloc.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/bloc/organization/invitation_bloc.h"
#include "presentation/bloc/organization/organization_details_bloc.h"
#include "presentation/dialogs/workspace/dialog_blocks.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar.h"
#include "presentation/workspace/current_organization_bloc.h"

class QLabel;

namespace tolvo {

class ButtonWidget;
class TextFieldWidget;
class DangerZoneSection;
class OverlayActionsMenu;
class DropdownControl;

// "Owner", "Admin" or "Member".
QString memberRoleLabel(MemberRole role);
// Earlier creation first; two organizations whose creation time cannot both be read go by name.
void sortOrganizationsByCreation(std::vector<Organization>& organizations);
// Asks for the exact name of the organization before it is deleted; true when it was typed.
bool confirmOrganizationDeletion(QWidget* parent, const Organization& organization);

// The application's state holders the organization dialog and its pages work with.
struct ManageOrganizationsDependencies {
    OrganizationListBloc* organizations = nullptr;           // required
    OrganizationDetailsBloc* details = nullptr;              // required
    MemberManagementBloc* members = nullptr;                 // required
    InvitationBloc* invitations = nullptr;                   // required
    AuthBloc* auth = nullptr;                                // required
    CurrentOrganizationBloc* currentOrganization = nullptr;  // required
    // The create-organization flow: the dialog when signed in, the sign-in sheet otherwise.
    std::function<void(QWidget* context)> createOrganization{};
    const Clock* clock = nullptr;    // required
    TimerFactory* timers = nullptr;  // required
};

// ---- members

// The Members page of one organization: member cards with search, counts and the actions the
// acting user's role allows (change role, disable, enable, remove).
class OrganizationMembersSection : public Themed<QWidget> {
public:
    OrganizationMembersSection(const ManageOrganizationsDependencies& deps, std::int64_t organizationId,
                               std::vector<OrganizationMember> members, MemberRole currentUserRole,
                               std::int64_t currentUserId, QWidget* parent = nullptr);
    // The members of a reload; the search text stays.
    void setMembers(std::vector<OrganizationMember> members);

    // "Jan 5, 2025" in the time zone the text gives; unreadable text unchanged.
    static QString formatJoinedDate(const QString& joinedAt);
    // "3d ago", "2h ago", "5m ago" or "just now"; none when the text cannot be read.
    static std::optional<QString> formatDisabledTime(const QString& disabledAt, Clock::TimePoint now);

    TextFieldWidget* searchField() const { return search_; }
    QStringList shownMembers() const { return shown_; }
    QString activeBadgeText() const;
    std::optional<QString> disabledBadgeText() const;
    OverlayActionsMenu* actionsFor(std::int64_t userId) const;
    QStringList actionLabelsFor(std::int64_t userId) const;
    bool isBusyFor(std::int64_t userId) const { return rings_.count(userId) > 0; }
    QWidget* refreshControl() const { return refreshControl_; }

    void changeRole(const OrganizationMember& member);
    void confirmRemove(const OrganizationMember& member);
    void confirmDisable(const OrganizationMember& member);
    void confirmEnable(const OrganizationMember& member);

private:
    void rebuildHeader();
    void rebuildRefreshSlot();
    void rebuildList();
    void onMemberState(const MemberManagementState& state);
    void reload();
    void notice(const QString& text, InfoBarSeverity severity);
    void showDisabledUserAlert();
    bool isManageable(const OrganizationMember& member) const;

    ManageOrganizationsDependencies deps_;
    std::int64_t organizationId_;
    std::vector<OrganizationMember> members_;
    MemberRole currentUserRole_;
    std::int64_t currentUserId_;
    QString searchQuery_;
    TextFieldWidget* search_ = nullptr;
    QWidget* badges_ = nullptr;
    QWidget* refreshSlot_ = nullptr;
    QWidget* refreshControl_ = nullptr;
    QWidget* listHost_ = nullptr;
    QStringList shown_;
    std::map<std::int64_t, OverlayActionsMenu*> menus_;
    std::map<std::int64_t, QStringList> actionLabels_;
    std::map<std::int64_t, QWidget*> rings_;
    Subscription memberSubscription_;
    Subscription detailsSubscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- settings

// The Settings page: the organization's name and domain, and its deletion.
class OrganizationSettingsSection : public Themed<QWidget> {
public:
    OrganizationSettingsSection(const ManageOrganizationsDependencies& deps, Organization organization,
                                std::function<void(const Organization&)> onUpdated, std::function<void()> closeHost,
                                QWidget* parent = nullptr);
    TextFieldWidget* nameField() const { return name_; }
    TextFieldWidget* domainField() const { return domain_; }
    ButtonWidget* saveButton() const { return save_; }
    QWidget* readOnlyNote() const { return readOnlyNote_; }
    DangerZoneSection* dangerZone() const { return danger_; }
    std::optional<QString> nameError() const { return nameError_; }
    std::optional<QString> domainError() const { return domainError_; }
    bool hasChanges() const;
    void save();
    void confirmDelete();

private:
    void refresh();
    void rebuildDangerZone();
    void onDetails(const OrganizationDetailsState& state);
    void onList(const OrganizationListState& state);
    void notice(const QString& text, InfoBarSeverity severity);

    ManageOrganizationsDependencies deps_;
    Organization organization_;
    std::function<void(const Organization&)> onUpdated_;
    std::function<void()> closeHost_;
    bool mayEdit_;
    bool mayDelete_;
    std::optional<QString> nameError_;
    std::optional<QString> domainError_;
    TextFieldWidget* name_;
    QLabel* nameErrorLabel_;
    TextFieldWidget* domain_;
    QLabel* domainErrorLabel_;
    ButtonWidget* save_ = nullptr;
    QWidget* readOnlyNote_ = nullptr;
    QWidget* dangerHost_;
    DangerZoneSection* danger_ = nullptr;
    bool dangerLoading_ = false;
    Subscription detailsSubscription_;
    Subscription listSubscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- invitations

// The valid addresses of a typed list split at commas, semicolons and line breaks, in the order
// typed; repeats stay and invalid pieces are dropped.
QStringList parseInvitationEmails(const QString& text);
// "Expires in 3 days", "Expires tomorrow", "Expires in 1 hour", "Expires soon", "Expired today"...
QString invitationExpiryDescription(Clock::TimePoint expiresAt, Clock::TimePoint now);

// Invites one or many addresses with one role for all or a role per address.
class CreateInvitationDialog : public ContentDialog {
public:
    CreateInvitationDialog(InvitationBloc& invitations, std::int64_t organizationId, QString organizationName,
                           QWidget* parent);
    using ContentDialog::show;

    TextFieldWidget* addressField() const { return addresses_; }
    QWidget* uniformChip() const { return uniformChip_; }
    QWidget* customChip() const { return customChip_; }
    QWidget* roleSegment(MemberRole role) const;
    DropdownControl* roleDropdown(int row) const;
    ButtonWidget* sendButton() const { return send_; }
    ButtonWidget* cancelButton() const { return cancel_; }
    QStringList badgeTexts() const { return badgeTexts_; }
    QStringList customRows() const { return customRows_; }
    bool isCustomMode() const { return customMode_; }
    MemberRole uniformRole() const { return uniformRole_; }
    MemberRole roleForEmail(const QString& email) const;
    bool showsProgress() const { return progress_ != nullptr; }

    void setCustomMode(bool custom);
    void setUniformRole(MemberRole role);
    void setRoleForEmail(const QString& email, MemberRole role);
    void sendInvitations();

private:
    void rebuild();
    void rebuildBadges(int count);
    void rebuildRoles(const QStringList& emails);
    void rebuildProgress();
    void refreshButtons(int count);
    void onState(const InvitationState& state);

    InvitationBloc& invitations_;
    std::int64_t organizationId_;
    MemberRole uniformRole_ = MemberRole::member;
    bool customMode_ = false;
    std::map<QString, MemberRole> customRoles_;
    InvitationState previous_;
    TextFieldWidget* addresses_;
    QWidget* badges_;
    QWidget* uniformChip_;
    QWidget* customChip_;
    QWidget* rolesHost_;
    QWidget* progressHost_;
    QWidget* progress_ = nullptr;
    ButtonWidget* cancel_;
    ButtonWidget* send_;
    QStringList badgeTexts_;
    QStringList customRows_;
    std::map<MemberRole, QWidget*> segments_;
    std::vector<DropdownControl*> dropdowns_;
    Subscription subscription_;
};

// The addresses a bulk invitation could not reach, with their reasons; sends them again.
class FailedInvitationsDialog : public ContentDialog {
public:
    FailedInvitationsDialog(std::vector<FailedInvitation> failures, std::function<void()> onRetry, QWidget* parent);
    using ContentDialog::show;
    QString titleText() const { return title_; }
    QStringList rows() const { return rows_; }
    ButtonWidget* retryButton() const { return retry_; }
    ButtonWidget* closeButton() const { return close_; }

private:
    QString title_;
    QStringList rows_;
    ButtonWidget* retry_;
    ButtonWidget* close_;
};

// The Invitations page of one organization: its pending invitations, searched by address,
// invited and revoked by owners and admins.
class OrganizationInvitationsSection : public Themed<QWidget> {
public:
    OrganizationInvitationsSection(const ManageOrganizationsDependencies& deps, std::int64_t organizationId,
                                   QString organizationName, MemberRole currentUserRole, QWidget* parent = nullptr);

    std::int64_t organizationId() const { return organizationId_; }
    bool isLoading() const { return isLoading_; }
    bool isRefreshing() const { return isRefreshing_; }
    std::optional<QString> errorMessage() const { return error_; }
    TextFieldWidget* searchField() const { return search_; }
    ButtonWidget* inviteButton() const { return invite_; }
    QWidget* refreshControl() const { return refreshControl_; }
    QString pendingBadgeText() const;
    QStringList shownAddresses() const { return shownAddresses_; }
    QWidget* revokeButton(std::int64_t invitationId) const;
    bool isRevoking(std::int64_t invitationId) const { return rings_.count(invitationId) > 0; }
    QString statusText(std::int64_t invitationId) const;
    QString expiryText(std::int64_t invitationId) const;
    ButtonWidget* retryButton() const { return retry_; }
    QString bodyKind() const { return bodyKind_; }  // "loading", "error", "empty" or "list"

    void loadInvitations(bool forceRefresh = false);
    void showCreateInvitationDialog();
    void showFailedInvitationsDialog(std::vector<FailedInvitation> failures);
    void showPartialFailureToast(const QString& text, std::vector<FailedInvitation> failures);
    void confirmRevoke(const SentInvitation& invitation);

private:
    void initializeFromBlocState();
    std::vector<SentInvitation> pendingInvitations() const;
    void onState(const InvitationState& state);
    void rebuild();
    void success(const QString& text);
    void error(const QString& text);
    bool mayInvite() const;

    ManageOrganizationsDependencies deps_;
    std::int64_t organizationId_;
    QString organizationName_;
    MemberRole currentUserRole_;
    QString searchText_;
    std::optional<std::vector<SentInvitation>> invitations_;
    bool isLoading_ = true;
    bool isRefreshing_ = false;
    std::optional<QString> error_;
    QLabel* pendingBadge_ = nullptr;
    TextFieldWidget* search_ = nullptr;
    ButtonWidget* invite_ = nullptr;
    QWidget* refreshSlot_ = nullptr;
    QWidget* refreshControl_ = nullptr;
    QWidget* body_ = nullptr;
    ButtonWidget* retry_ = nullptr;
    QString bodyKind_;
    QStringList shownAddresses_;
    std::map<std::int64_t, QWidget*> revokes_;
    std::map<std::int64_t, QWidget*> rings_;
    std::map<std::int64_t, std::pair<QString, QString>> rowTexts_;  // status, expiry
    QPointer<CreateInvitationDialog> createDialog_;
    Subscription subscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- overview

// The read-only Overview page: identity and badges, dates and role, the members of the last 48 hours.
class OrganizationOverviewPage : public Themed<QWidget> {
public:
    OrganizationOverviewPage(Organization organization, std::vector<OrganizationMember> members, Clock::TimePoint now,
                             std::function<void()> viewAllMembers, QWidget* parent = nullptr);
    QStringList badgeTexts() const { return badges_; }
    QStringList detailLabels() const;
    QString detailValue(const QString& label) const;
    bool showsRecentMembers() const { return recent_ != nullptr; }
    QStringList recentMemberNames() const { return recentNames_; }
    ButtonWidget* viewAllButton() const { return viewAll_; }

private:
    QStringList badges_;
    std::vector<std::pair<QString, QString>> details_;
    QWidget* recent_ = nullptr;
    QStringList recentNames_;
    ButtonWidget* viewAll_ = nullptr;
};

// ---- the dialog

// The organizations the user belongs to: a list of cards with create and delete, and the details of
// one organization with its Overview, Members, Invitations and Settings pages.
class ManageOrganizationsDialogV2 : public ManagementDialog {
public:
    enum class View { list, details };
    enum class Section { overview, members, invitations, settings };

    ManageOrganizationsDialogV2(ManageOrganizationsDependencies deps, std::optional<Organization> initialOrganization,
                                QWidget* parent);
    ~ManageOrganizationsDialogV2() override;
    using ContentDialog::show;
    static void show(QWidget* context, ManageOrganizationsDependencies deps,
                     std::optional<Organization> initialOrganization = std::nullopt);

    View view() const { return view_; }
    Section section() const { return section_; }
    std::optional<Organization> selectedOrganization() const { return selected_; }
    QString titleText() const;
    void selectSection(Section section);

    void showDetails(const Organization& organization);
    void backToList();
    void confirmDelete(const Organization& organization);

protected:
    void done(int result) override;

private:
    void rebuildList();
    void rebuildDetails();
    void rebuildSection(bool force);
    void onListState(const OrganizationListState& state);
    void handleCurrentOrgDeleted();

    ManageOrganizationsDependencies deps_;
    View view_ = View::list;
    Section section_ = Section::overview;
    std::optional<Organization> selected_;
    bool cacheCleared_ = false;
    std::optional<std::int64_t> hoveredOrganizationId_;
    // The invitations page is kept while the dialog shows the same organization.
    OrganizationInvitationsSection* invitationsPage_ = nullptr;
    Subscription listSubscription_;
    Subscription detailsSubscription_;
    Subscription currentSubscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
