/*
 * Declares the dialog that adds organization members to a workspace, together with the state it is
 * drawn from. Changes go through toggle(), setDefaultRole(), setCustomRoles() and setMemberRole(),
 * which keep selection and roles consistent; the accessors hand out widgets the dialog goes on
 * using.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "presentation/dialogs/workspace/manage_workspaces_dialog.h"

class QLabel;

namespace tolvo {

class ButtonWidget;
class DropdownControl;
class TextFieldWidget;

// Adds members of the workspace's organization to it, several at once: with one role for all
// ("Uniform") or a role per member ("Custom").
class AddWorkspaceMemberDialog : public ContentDialog {
public:
    AddWorkspaceMemberDialog(WorkspaceDialogContext& context, std::int64_t workspaceId, std::int64_t organizationId,
                             std::vector<WorkspaceMember> existing, WorkspaceRole actor, QWidget* parent);
    using ContentDialog::show;
    // A static overload with the name of the base's show() would hide it, hence the
    // using-declaration above.
    static std::optional<bool> show(QWidget* parent, WorkspaceDialogContext& context, std::int64_t workspaceId,
                                    std::int64_t organizationId, std::vector<WorkspaceMember> existing,
                                    WorkspaceRole actor);

    const std::vector<WorkspaceRole>& availableRoles() const { return roles_; }
    WorkspaceRole defaultRole() const { return defaultRole_; }
    // The uniform role; every selected member takes it, replacing a role chosen for them.
    void setDefaultRole(WorkspaceRole role);
    bool usesCustomRoles() const { return useCustomRoles_; }
    void setCustomRoles(bool custom);
    // The role a selected member is added with in custom mode.
    WorkspaceRole memberRole(std::int64_t userId) const;
    // Stores the role without redrawing the member's drop-down.
    void setMemberRole(std::int64_t userId, WorkspaceRole role);
    std::vector<OrganizationMember> availableMembers() const;
    void toggle(std::int64_t userId);
    TextFieldWidget* searchField() const { return search_; }
    ButtonWidget* addButton() const { return add_; }
    ButtonWidget* cancelButton() const { return cancel_; }
    ButtonWidget* uniformButton() const { return uniform_; }
    ButtonWidget* customButton() const { return custom_; }
    QWidget* memberRow(std::int64_t userId) const;
    QWidget* roleSegment(WorkspaceRole role) const;
    // The role drop-down of a selected member in custom mode.
    DropdownControl* memberRoleDropdown(std::int64_t userId) const;
    QWidget* customRolesHint() const { return customHint_; }
    std::optional<QString> loadError() const { return error_; }
    bool isLoading() const { return loading_; }
    void load();

private:
    void refresh();
    void rebuildList();
    void buildList();
    void orderListAfterSearch();
    void rebuildCustomRoles();
    void addMembers();
    void onMemberState(const WorkspaceMemberState& state);

    // Held by reference: the context must live longer than the dialog.
    WorkspaceDialogContext& context_;
    std::int64_t workspaceId_, organizationId_;
    std::vector<WorkspaceMember> existing_;
    std::vector<WorkspaceRole> roles_;
    WorkspaceRole defaultRole_ = WorkspaceRole::viewer;
    bool useCustomRoles_ = false;
    QString query_;
    // User ids in the order they were ticked, without duplicates, as toggle() removes an id it
    // finds.
    std::vector<std::int64_t> selected_;
    // Has an entry for each selected member and for no one else.
    std::map<std::int64_t, WorkspaceRole> memberRoles_;
    std::vector<OrganizationMember> organizationMembers_;
    bool loading_ = false;
    // Set when the last load failed; load() clears it before trying again.
    std::optional<QString> error_;
    // This and the following widget pointers have no value until the constructor assigns them, so
    // nothing may call refresh() earlier.
    TextFieldWidget* search_;
    QLabel* selectedChip_;
    QWidget* listHost_;
    ButtonWidget* uniform_;
    ButtonWidget* custom_;
    QWidget* segments_;
    QWidget* customBox_;
    QWidget* customHost_;
    QWidget* customHint_;
    ButtonWidget* add_;
    ButtonWidget* cancel_;
    // Points at the rows on show and is refilled with each rebuild of the list.
    std::map<std::int64_t, QWidget*> rows_;
    std::map<WorkspaceRole, QWidget*> segmentOf_;
    std::map<std::int64_t, DropdownControl*> dropdownOf_;
    Subscription subscription_;
    // Its expiry tells a late load answer that the dialog is gone, so it must not be shared with
    // anything that lives longer.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
