#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "core/logging/app_logger.h"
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

struct CurrentWorkspaceInitial {};
struct CurrentWorkspaceLoading {};
struct CurrentWorkspaceLoaded {
    AccountWorkspace workspace;
};
struct CurrentWorkspaceNone {};
struct CurrentWorkspaceError {
    std::string message;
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
class CurrentWorkspaceBloc : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<AccountContextStore> accounts;
        WorkspaceContextManager* manager = nullptr;
        WorkspaceContextManager::DatabaseGetter database;  // default: the manager's getter
        std::shared_ptr<WorkspaceSyncStarter> sync;
        const Clock* clock = nullptr;
    };

    explicit CurrentWorkspaceBloc(Dependencies deps, QObject* parent = nullptr);
    ~CurrentWorkspaceBloc() override;

    // Handled on the event loop after this call returns, in the order sent.
    void add(CurrentWorkspaceEvent event);
    const CurrentWorkspaceState& state() const { return state_; }

    BroadcastChannel<ContextSwitchingState>& switchProgressStream() { return progress_; }
    std::shared_ptr<WorkspaceDatabase> activeWorkspaceDatabase() const { return database_(); }

signals:
    void stateChanged(const tolvo::CurrentWorkspaceState& state);

private:
    // Where one selection's progress goes, decided at its start.
    struct ProgressTarget {
        bool deferred = false;
    };

    void handle(const CurrentWorkspaceEvent& event);
    void onLoad();
    void onSelect(std::int64_t workspaceId);
    void onUpdate(std::int64_t workspaceId);
    void onClear();
    void onOrganizationContextChanged();
    void onWorkspaceDeleted(const HandleWorkspaceDeleted& event);
    void onSetLocal();

    void finishSelection(const AccountWorkspace& workspace, ProgressTarget target);
    void failSelection(const std::string& message, ProgressTarget target);
    void publishProgress(ProgressTarget target, const ContextSwitchingState& state);
    void publishError(ProgressTarget target, const std::string& message);

    void saveActiveWorkspaceId(std::int64_t workspaceId);
    void clearActiveWorkspaceId();
    bool isWorkspaceInitiallySynced(WorkspaceDatabase& database, std::int64_t workspaceId);
    void emitState(CurrentWorkspaceState next);

    Dependencies deps_;
    WorkspaceContextManager& manager_;
    WorkspaceContextManager::DatabaseGetter database_;
    const Clock& clock_;
    AppLogger log_;
    BroadcastChannel<ContextSwitchingState> progress_;
    CurrentWorkspaceState state_ = CurrentWorkspaceInitial{};
};

}  // namespace tolvo
