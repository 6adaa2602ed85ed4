#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "presentation/bloc/account_lists/workspace_list_bloc.h"
#include "presentation/context_selector/picker_parts.h"
#include "presentation/workspace/current_organization_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

// The short age of a past moment `seconds` ago: "now", "1m", "5m", "~1h", "3h", "~1d", "4d",
// "~1mo", "2mo", "~1y", "3y"; a moment in the future is "now".
QString shortAgeText(double seconds);

struct WorkspacePickerDependencies {
    CurrentOrganizationBloc* organization = nullptr;  // required
    CurrentWorkspaceBloc* workspace = nullptr;        // required
    WorkspaceListBloc* workspaces = nullptr;          // required
    const Clock* clock = nullptr;                     // required: ages of the list and its rows
    std::function<void()> onDismiss{};
    bool showHeader = true;
    ContextPickerActions actions{};
};

// The card that lists the workspaces of the current context (the personal space or the active
// organization), oldest first, switches the current workspace behind the switch overlay, and
// leads to creating, importing into and managing workspaces.
class WorkspacePickerPopover : public ContextListPicker {
public:
    static constexpr int kWidth = 320;

    explicit WorkspacePickerPopover(WorkspacePickerDependencies deps, QWidget* parent = nullptr);

    // The workspaces of the current context, sorted as shown.
    std::vector<Workspace> shownWorkspaces() const;
    QString subtitleOf(const Workspace& workspace) const;

protected:
    void render() override;

private:
    void initFocusedIndex();
    void choose(const Workspace& workspace);
    void manage(std::optional<Workspace> workspace);
    void create();
    void importWorkspace();
    std::optional<std::int64_t> currentWorkspaceId() const;

    WorkspacePickerDependencies deps_;
    std::optional<WorkspaceListState> lastList_;
    std::optional<CurrentOrganizationState> lastOrganization_;
    std::optional<CurrentWorkspaceState> lastWorkspace_;
};

}  // namespace tolvo
