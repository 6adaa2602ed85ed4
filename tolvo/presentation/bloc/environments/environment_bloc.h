#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/cache/environment_caches.h"
#include "core/clock.h"
#include "core/debounced_async_saver.h"
#include "core/events/environment_events.h"
#include "core/events/event_buses.h"
#include "core/timer.h"
#include "data/database.h"
#include "data/tables/environments_table.h"
#include "presentation/bloc/bloc.h"
#include "repository/environments/environment_models.h"
#include "services/environment_sync/environment_sync_exception.h"

namespace tolvo {

class EnvironmentRepository;
class EnvironmentOfflineRepository;

// ---- events ----

struct EnvironmentWorkspaceChangedEvent {
    std::int64_t workspaceId = 0;
};
struct GetEnvironments {
    std::int64_t workspaceId = 0;
    bool forceRefresh = false;
};
struct UpdateEnvironmentList {
    std::vector<EnvironmentModel> environments;
};
struct SearchEnvironment {
    std::int64_t workspaceId = 0;
    std::string query;
};
struct SelectEnv {
    std::int64_t workspaceId = 0;
    std::int64_t environmentId = 0;
};
struct SetActiveEnvironment {
    std::int64_t workspaceId = 0;
    std::optional<std::int64_t> environmentId;
};
struct AddNewEnvironment {
    std::optional<std::int64_t> workspaceId;
    std::string name;
    bool fromDialog = false;  // filled by senders, not read
};
struct DuplicateEnvironment {
    std::int64_t environmentId = 0;
};
// The live list of the watched workspace changed (posted from the database's watch).
struct EnvironmentRowsChanged {
    std::int64_t workspaceId = 0;
    std::vector<EnvironmentModel> environments;
};

// RenameEnvironment and DeleteEnvironment are the notices of the environment event bus: the
// holder takes them as requests for the current workspace and announces them on the bus once
// they are written.
using EnvironmentListEvent =
    std::variant<EnvironmentWorkspaceChangedEvent, GetEnvironments, UpdateEnvironmentList, SearchEnvironment, SelectEnv,
                 SetActiveEnvironment, AddNewEnvironment, RenameEnvironment, DuplicateEnvironment, DeleteEnvironment,
                 EnvironmentRowsChanged>;

// ---- states ----

enum class EnvironmentOperationType { create, update, remove };

struct EnvironmentInit {
    bool operator==(const EnvironmentInit&) const = default;
};
struct LoadingEnvironment {
    bool operator==(const LoadingEnvironment&) const = default;
};
struct LoadEnvironment {
    std::vector<EnvironmentModel> environments;
    std::optional<std::int64_t> activeEnvironmentId;
    std::optional<Clock::TimePoint> lastSyncedAt;
    bool isStale = false;
    std::string syncStatus = "idle";
    // The environment a create or a duplicate just made; only in the state that follows it.
    std::optional<std::int64_t> newEnvironmentId;
    bool operator==(const LoadEnvironment&) const = default;
};
struct EnvironmentOperationInProgressState {
    std::vector<EnvironmentModel> environments;
    EnvironmentOperationType operation = EnvironmentOperationType::create;
    std::optional<std::int64_t> environmentId;
    bool operator==(const EnvironmentOperationInProgressState&) const = default;
};
struct EnvironmentOperationErrorState {
    std::vector<EnvironmentModel> environments;
    std::string message;
    EnvironmentOperationType operation = EnvironmentOperationType::create;
    bool isNetworkError = false;
    std::optional<EnvironmentSyncErrorCode> errorCode;
    std::optional<std::string> suggestion;
    bool operator==(const EnvironmentOperationErrorState&) const = default;
};

using EnvironmentListState = std::variant<EnvironmentInit, LoadingEnvironment, LoadEnvironment,
                                          EnvironmentOperationInProgressState, EnvironmentOperationErrorState>;

// Names are compared trimmed and case-sensitively; an empty name is never a duplicate.
bool isDuplicateEnvName(const std::vector<EnvironmentModel>& environments, const std::string& name,
                        std::optional<std::int64_t> excludeId = std::nullopt);

struct EnvironmentBlocDependencies {
    std::shared_ptr<EnvironmentRepository> environments;
    std::shared_ptr<EnvironmentOfflineRepository> offline;
    EnvironmentEventBus* events = nullptr;
    const Clock* clock = nullptr;
    TimerFactory* timers = nullptr;
};

// The environments of the current workspace for the whole application: the list the panel
// shows, the active environment (whose variables requests are sent with), the remembered
// selection, and creating, renaming, duplicating and deleting. Every write goes to the local
// workspace database, marked for the next environment push; nothing here waits for the backend.
class EnvironmentBloc : public Bloc<EnvironmentBloc, EnvironmentListEvent, EnvironmentListState> {
public:
    explicit EnvironmentBloc(EnvironmentBlocDependencies deps, QObject* parent = nullptr);
    ~EnvironmentBloc() override;

    std::optional<std::int64_t> currentWorkspaceId() const { return workspaceId_; }
    std::optional<std::int64_t> activeEnvironmentId() const { return activeEnvironmentId_; }
    // The list of whichever list-carrying state is current, else none.
    std::vector<EnvironmentModel> currentEnvironments() const;

    // Stops the live list and drops a selection or search not yet written.
    void close();

private:
    friend Bloc;
    using List = std::vector<EnvironmentModel>;

    void on(const EnvironmentWorkspaceChangedEvent& e);
    void on(const GetEnvironments& e);
    void on(const UpdateEnvironmentList& e);
    void on(const SearchEnvironment& e);
    void on(const SelectEnv& e);
    void on(const SetActiveEnvironment& e);
    void on(const AddNewEnvironment& e);
    void on(const RenameEnvironment& e);
    void on(const DuplicateEnvironment& e);
    void on(const DeleteEnvironment& e);
    void on(const EnvironmentRowsChanged& e);

    void emitLoaded(List environments, std::optional<std::int64_t> newEnvironmentId = std::nullopt);
    void ensureSubscribedTo(std::int64_t workspaceId);
    void runSelections(const SaverValues& values);
    void runSearches(const SaverValues& values);
    // After a create or duplicate: the others unselected, the new one appended selected.
    void showCreated(std::int64_t workspaceId, const db::Environment& created);
    List cachedOrEmpty(std::int64_t workspaceId);
    void fail(const char* operation, std::exception_ptr failure) const;
    std::int64_t millisNow() const;

    static std::string mainKey(std::int64_t workspaceId) { return "main_" + std::to_string(workspaceId); }

    EnvironmentBlocDependencies deps_;
    std::optional<std::int64_t> workspaceId_;
    std::optional<std::int64_t> activeEnvironmentId_;
    // Counts the choices of the active environment, and those still being written: a list read
    // before the latest choice was stored does not take it back.
    std::uint64_t activeChoices_ = 0;
    int activeWrites_ = 0;
    // The latest read of the list: reads run on a pool and may end out of order, and an older one
    // ending last would show (and cache) a list from before a change.
    std::uint64_t listReads_ = 0;
    bool searchActive_ = false;
    std::optional<std::int64_t> watchedWorkspaceId_;
    db::WatchSubscription watch_;
    std::unique_ptr<EnvironmentCacheManager<EnvironmentModel>> cache_;
    std::unique_ptr<DebouncedAsyncSaver> selectionSaver_;
    std::unique_ptr<DebouncedAsyncSaver> searchSaver_;
    bool closed_ = false;
};

}  // namespace tolvo
