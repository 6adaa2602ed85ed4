#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/broadcast_channel.h"
#include "presentation/bloc/account_lists/workspace_list_bloc.h"
#include "presentation/bloc/workspace_details/workspace_details_bloc.h"
#include "presentation/dialogs/workspace/dialog_blocks.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar.h"
#include "presentation/workspace/current_organization_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"
#include "repository/organization/organization_repository.h"

class QLabel;

namespace tolvo {

class ButtonWidget;
class TextFieldWidget;
class CheckboxWidget;
class DangerZoneSection;
class OverlayActionsMenu;

// The display name of a workspace role: "Owner", "Manager", "Editor" or "Viewer".
QString workspaceRoleLabel(WorkspaceRole role);
// A stored theme colour: "#3A7BD5" and "3A7BD5" are opaque, eight digits carry their own alpha;
// anything unreadable gives the default blue.
QColor parseWorkspaceColor(const QString& text);
// "Mar 7, 2025" for an ISO-8601 date-time, as stored (no move to local time); other text unchanged.
QString formatWorkspaceDate(const QString& iso);
// The workspace as the current-workspace holder keeps it.
AccountWorkspace accountWorkspaceOf(const Workspace& workspace);
// Earlier creation first; two workspaces whose creation time cannot both be read go by name.
std::vector<Workspace> workspacesInCreationOrder(std::vector<Workspace> workspaces);

struct ManageWorkspacesDependencies {
    std::shared_ptr<WorkspaceRepository> repository;
    std::shared_ptr<ResponseHistoryRepository> history;
    std::shared_ptr<OrganizationRepository> organizations;   // the add-member dialog reads its members
    CurrentWorkspaceBloc* currentWorkspace = nullptr;        // required
    CurrentOrganizationBloc* currentOrganization = nullptr;  // required
    // The end-to-end key facts of this device for a workspace.
    std::function<bool(std::int64_t workspaceId)> hasKey{};
    std::function<std::optional<std::int64_t>(std::int64_t workspaceId)> keyVersion{};
    // Whether the server keeps the workspace end-to-end encrypted, as it last said; none: not known.
    std::function<std::optional<bool>(std::int64_t workspaceId)> encryptionEnabled{};
    // The overview's "Export" link; none leaves the link without action.
    std::function<void(QWidget* context, std::int64_t workspaceId, const QString& name)> requestExport{};
    const Clock* clock = nullptr;    // required
    TimerFactory* timers = nullptr;  // required
};

// What the sections of the dialog share: its own state holders and the application's.
struct WorkspaceDialogContext {
    ManageWorkspacesDependencies deps;
    WorkspaceListBloc* list = nullptr;
    WorkspaceDetailsBloc* details = nullptr;
    WorkspaceMemberBloc* members = nullptr;
    std::function<void()> closeDialog;
    std::function<void(const QString&)> showSuccess;
    std::function<void(const QString&)> showError;
    std::function<void(const QString&)> showWarning;
};

// ---- change-role dialog

struct RoleInfo {
    QString id;
    QString displayName;
    QString description;
    char32_t icon = 0;
};

// Picks a new role for one member among the roles the caller allows; returns the chosen id.
class ChangeRoleDialog : public ContentDialog {
public:
    ChangeRoleDialog(QString currentRoleId, QString memberName, std::vector<RoleInfo> roles, QWidget* parent);
    using ContentDialog::show;
    static std::optional<QString> show(QWidget* parent, QString currentRoleId, QString memberName,
                                       std::vector<RoleInfo> roles);
    QString selectedRoleId() const { return selected_; }
    void select(const QString& roleId);
    QWidget* card(const QString& roleId) const;
    ButtonWidget* saveButton() const { return save_; }
    ButtonWidget* cancelButton() const { return cancel_; }
    std::optional<QString> result() const { return result_; }

private:
    void refresh();

    QString current_;
    QString selected_;
    std::vector<RoleInfo> roles_;
    std::vector<QWidget*> cards_;
    ButtonWidget* save_;
    ButtonWidget* cancel_;
    std::optional<QString> result_;
};

// ---- sections

// The read-only Overview page: identity and badges, dates, role, visibility, keys, recent members.
class WorkspaceOverviewPage : public Themed<QWidget> {
public:
    WorkspaceOverviewPage(const WorkspaceDialogContext& context, Workspace workspace,
                          std::optional<std::vector<WorkspaceMember>> members, std::function<void()> viewAllMembers,
                          QWidget* parent = nullptr);
    QStringList badgeTexts() const { return badges_; }
    QString detailValue(const QString& label) const;
    QStringList securityRows() const;
    // The title and caption of the Security block: what is true of this workspace's encryption.
    QString securityTitle() const { return securityTitle_; }
    QString securityCaption() const { return securityCaption_; }
    bool showsRecentMembers() const { return recent_ != nullptr; }
    QStringList recentMemberNames() const { return recentNames_; }
    ButtonWidget* viewAllButton() const { return viewAll_; }

private:
    QStringList badges_;
    std::vector<std::pair<QString, QString>> details_;
    std::vector<std::pair<QString, QString>> security_;
    QString securityTitle_, securityCaption_;
    QWidget* recent_ = nullptr;
    QStringList recentNames_;
    ButtonWidget* viewAll_ = nullptr;
};

// The Members page of a shared workspace: search, add, change roles, remove.
class WorkspaceMembersSection : public Themed<QWidget> {
public:
    WorkspaceMembersSection(WorkspaceDialogContext& context, Workspace workspace, std::vector<WorkspaceMember> members,
                            QWidget* parent = nullptr);
    void setMembers(std::vector<WorkspaceMember> members);

    TextFieldWidget* searchField() const { return search_; }
    ButtonWidget* addButton() const { return add_; }
    QStringList shownMembers() const;
    OverlayActionsMenu* actionsFor(std::int64_t userId) const;
    bool isBusyFor(std::int64_t userId) const;
    QLabel* countBadge() const { return count_; }

    void confirmRemove(const WorkspaceMember& member);
    void changeRole(const WorkspaceMember& member);
    void addMembers();

private:
    void rebuildList();
    void onMemberState(const WorkspaceMemberState& state);
    bool mayActOn(const WorkspaceMember& member) const;

    WorkspaceDialogContext& context_;
    Workspace workspace_;
    std::vector<WorkspaceMember> members_;
    QString query_;
    TextFieldWidget* search_ = nullptr;
    ButtonWidget* add_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* refreshSlot_ = nullptr;
    QWidget* listHost_ = nullptr;
    std::map<std::int64_t, OverlayActionsMenu*> menus_;
    std::map<std::int64_t, QWidget*> rings_;
    std::vector<QString> shown_;
    Subscription memberSubscription_;
    Subscription detailsSubscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The Settings page: name and description, and the deletion of the workspace.
class WorkspaceSettingsSection : public Themed<QWidget> {
public:
    WorkspaceSettingsSection(WorkspaceDialogContext& context, Workspace workspace,
                             std::function<void(const Workspace&)> onUpdated, QWidget* parent = nullptr);
    TextFieldWidget* nameField() const { return name_; }
    TextFieldWidget* descriptionField() const { return description_; }
    ButtonWidget* saveButton() const { return save_; }
    DangerZoneSection* dangerZone() const { return danger_; }
    std::optional<QString> nameError() const { return nameError_; }
    QLabel* readOnlyNote() const { return readOnlyNote_; }
    bool hasChanges() const;
    void save();
    void confirmDelete();

private:
    void refresh();
    void rebuildDangerZone();
    void onDetails(const WorkspaceDetailsState& state);
    void onList(const WorkspaceListState& state);

    WorkspaceDialogContext& context_;
    Workspace workspace_;
    std::function<void(const Workspace&)> onUpdated_;
    std::optional<std::string> selectedColor_;
    bool mayEdit_;
    bool mayDelete_;
    std::optional<QString> nameError_;
    TextFieldWidget* name_;
    QLabel* nameErrorLabel_;
    TextFieldWidget* description_;
    ButtonWidget* save_ = nullptr;
    QLabel* readOnlyNote_ = nullptr;
    QWidget* dangerHost_;
    DangerZoneSection* danger_ = nullptr;
    bool dangerLoading_ = false;
    Subscription detailsSubscription_;
    Subscription listSubscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- the dialog

// The workspaces of the current context: a list of cards with create and delete, and the
// details of one workspace with its Overview, Members and Settings sections. It owns its own
// list, details and member state holders for as long as it is open.
class ManageWorkspacesDialog : public ManagementDialog {
public:
    enum class View { list, details };
    enum class Section { overview, members, settings };

    ManageWorkspacesDialog(ManageWorkspacesDependencies deps, std::optional<Workspace> initialWorkspace,
                           QWidget* parent);
    ~ManageWorkspacesDialog() override;
    using ContentDialog::show;
    static void show(QWidget* context, ManageWorkspacesDependencies deps,
                     std::optional<Workspace> initialWorkspace = std::nullopt);

    View view() const { return view_; }
    Section section() const { return section_; }
    std::optional<Workspace> selectedWorkspace() const { return selected_; }
    QString titleText() const;
    void selectSection(Section section);
    WorkspaceListBloc& listBloc() { return list_; }
    WorkspaceDetailsBloc& detailsBloc() { return details_; }
    WorkspaceMemberBloc& memberBloc() { return members_; }

    void showDetails(const Workspace& workspace);
    void backToList();
    void showCreateDialog();
    void confirmDelete(const Workspace& workspace);

private:
    void rebuildList();
    void rebuildDetails();
    void rebuildSection(bool force);
    void onListState(const WorkspaceListState& state);

    ManageWorkspacesDependencies deps_;
    WorkspaceListBloc list_;
    WorkspaceDetailsBloc details_;
    WorkspaceMemberBloc members_;
    WorkspaceDialogContext context_;
    View view_ = View::list;
    Section section_ = Section::overview;
    std::optional<Workspace> selected_;
    Subscription listSubscription_;
    Subscription detailsSubscription_;
    Subscription currentSubscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
