#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "core/logging/app_logger.h"
#include "presentation/bloc/bloc.h"
#include "presentation/workspace/workspace_sync_starter.h"
#include "services/context/account_workspace.h"
#include "services/context/workspace_context_manager.h"

namespace tolvo {

struct LoadCurrentWorkspace {};
struct SelectWorkspace {
    std::int64_t workspaceId = 0;
};
struct UpdateCurrentWorkspace {
    std::int64_t workspaceId = 0;
};
struct ClearCurrentWorkspace {};
struct OrganizationContextChanged {};
struct HandleWorkspaceDeleted {
    std::int64_t deletedWorkspaceId = 0;
    std::vector<AccountWorkspace> remainingWorkspaces;
};
struct SetLocalWorkspace {};
using CurrentWorkspaceEvent =
    std::variant<LoadCurrentWorkspace, SelectWorkspace, UpdateCurrentWorkspace, ClearCurrentWorkspace,
                 OrganizationContextChanged, HandleWorkspaceDeleted, SetLocalWorkspace>;

struct CurrentWorkspaceInitial {
    bool operator==(const CurrentWorkspaceInitial&) const = default;
};
struct CurrentWorkspaceLoading {
    bool operator==(const CurrentWorkspaceLoading&) const = default;
};
struct CurrentWorkspaceLoaded {
    AccountWorkspace workspace;
    bool operator==(const CurrentWorkspaceLoaded&) const = default;
};
struct CurrentWorkspaceNone {
    bool operator==(const CurrentWorkspaceNone&) const = default;
};
struct CurrentWorkspaceError {
    std::string message;
    bool operator==(const CurrentWorkspaceError&) const = default;
};
using CurrentWorkspaceState = std::variant<CurrentWorkspaceInitial, CurrentWorkspaceLoading, CurrentWorkspaceLoaded,
                                           CurrentWorkspaceNone, CurrentWorkspaceError>;

// Loaded states compare on the workspace's id, name, updated time and role; states without
// fields equal every state of their kind.
bool sameWorkspaceState(const CurrentWorkspaceState& a, const CurrentWorkspaceState& b);

// The selected workspace among those of the current workspace database. Keeps the selection in
// the account database's active-context row, validates or replaces it whenever the
// organization context changes (send OrganizationContextChanged), and blocks the first
// selection of a workspace on this device until its first sync has run. Progress goes to the
// context manager while it defers a context switch's completion, else to switchProgressStream.
// Events are handled one at a time: each reads the database on a worker, and a later event must
// see what the earlier one stored.
class CurrentWorkspaceBloc : public Bloc<CurrentWorkspaceBloc, CurrentWorkspaceEvent, CurrentWorkspaceState> {
public:
    struct Dependencies {
        std::shared_ptr<AccountContextStore> accounts{};
        WorkspaceContextManager* manager = nullptr;
        WorkspaceContextManager::DatabaseGetter database{};  // default: the manager's getter
        std::shared_ptr<WorkspaceSyncStarter> sync{};
        const Clock* clock = nullptr;  // required
    };

    explicit CurrentWorkspaceBloc(Dependencies deps, QObject* parent = nullptr);
    ~CurrentWorkspaceBloc() override;

    BroadcastChannel<ContextSwitchingState>& switchProgressStream() { return progress_; }
    std::shared_ptr<WorkspaceDatabase> activeWorkspaceDatabase() const { return database_(); }

    // Loaded states compare on the workspace's id, name, updated time and role.
    static bool sameState(const CurrentWorkspaceState& a, const CurrentWorkspaceState& b) {
        return sameWorkspaceState(a, b);
    }

private:
    friend Bloc;
    // Where one selection's progress goes, decided at its start.
    struct ProgressTarget {
        bool deferred = false;
    };

    void on(const LoadCurrentWorkspace&);
    void on(const SelectWorkspace& e);
    void on(const UpdateCurrentWorkspace& e);
    void on(const ClearCurrentWorkspace&);
    void on(const OrganizationContextChanged&);
    void on(const HandleWorkspaceDeleted& e);
    void on(const SetLocalWorkspace&);

    void finishSelection(const AccountWorkspace& workspace, ProgressTarget target);
    void failSelection(const std::string& message, ProgressTarget target);
    void publishProgress(ProgressTarget target, const ContextSwitchingState& state);
    void publishError(ProgressTarget target, const std::string& message);

    Dependencies deps_;
    WorkspaceContextManager& manager_;
    WorkspaceContextManager::DatabaseGetter database_;
    const Clock& clock_;
    AppLogger log_;
    BroadcastChannel<ContextSwitchingState> progress_;
};

}  // namespace tolvo
