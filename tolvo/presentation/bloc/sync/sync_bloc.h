#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "core/preferences_store.h"
#include "data/database.h"
#include "model/workspace/workspace_role.h"
#include "presentation/bloc/bloc.h"
#include "services/context/workspace_context_manager.h"
#include "services/sync_batch/local_sync_data_source.h"
#include "services/sync_coordinator/environment_sync_coordinator.h"
#include "services/sync_coordinator/sync_coordinator.h"

namespace tolvo {

enum class SyncPhase { starting, pulling, pushing, completed, failed };
enum class SyncErrorType { offline, unauthorized, serverError, timeout, conflict, unknown };

// The kind of a sync failure by the words of its message ("offline", "401", "server", ...).
SyncErrorType categorizeSyncError(const std::string& message);
// What the sync dialog shows for a failure of that kind; `unknown` shows the message itself.
std::string syncErrorText(SyncErrorType type, const std::string& message);

// What every sync state carries.
struct SyncStateBase {
    std::optional<std::int64_t> workspaceId;
    std::int64_t pendingChangesCount = 0;
    bool isOffline = false;
    std::optional<Clock::TimePoint> lastSyncTime;
    bool operator==(const SyncStateBase&) const = default;
};

struct SyncInitial : SyncStateBase {
    bool operator==(const SyncInitial&) const = default;
};
struct SyncIdle : SyncStateBase {
    bool operator==(const SyncIdle&) const = default;
};
struct SyncInProgress : SyncStateBase {
    SyncPhase phase = SyncPhase::starting;
    std::optional<std::int64_t> currentItem;
    std::optional<std::int64_t> totalItems;
    std::optional<std::string> message;
    bool operator==(const SyncInProgress&) const = default;
};
struct SyncCompleted : SyncStateBase {
    std::int64_t downloadedCount = 0;
    std::int64_t uploadedCount = 0;
    std::chrono::milliseconds duration{0};
    // Local changes the run did not get onto the backend; they stay pending for the next one.
    std::int64_t refusedCount = 0;   // the backend refused them
    std::int64_t heldBackCount = 0;  // not sent: their secrets could not be encrypted
    bool hasChanges() const { return downloadedCount + uploadedCount > 0; }
    bool leftChangesBehind() const { return refusedCount + heldBackCount > 0; }
    // "Already up to date", else "3 downloaded, 1 uploaded" without the parts that are 0.
    std::string summary() const;
    // Why changes stayed behind, for people; empty when none did.
    std::string leftBehindText() const;
    bool operator==(const SyncCompleted&) const = default;
};
struct SyncError : SyncStateBase {
    std::string message;
    SyncErrorType errorType = SyncErrorType::unknown;
    bool isRetryable = true;
    bool operator==(const SyncError&) const = default;
};
struct SyncOffline : SyncStateBase {
    std::int64_t queuedChangesCount = 0;
    bool operator==(const SyncOffline&) const = default;
};
using SyncState = std::variant<SyncInitial, SyncIdle, SyncInProgress, SyncCompleted, SyncError, SyncOffline>;

// The four fields every state carries.
const SyncStateBase& syncBase(const SyncState& state);

struct SyncInitialized {
    std::int64_t workspaceId = 0;
    WorkspaceRole role = WorkspaceRole::viewer;
};
struct WorkspaceChanged {
    std::optional<std::int64_t> oldWorkspaceId;
    std::int64_t newWorkspaceId = 0;
    WorkspaceRole role = WorkspaceRole::viewer;
};
struct RoleChanged {
    WorkspaceRole role = WorkspaceRole::viewer;
};
struct SyncRequested {
    bool force = false;
    std::optional<WorkspaceRole> role;
    bool manualTrigger = false;
    bool isPeriodic = false;
};
struct InitialSyncRequested {};
struct PullOnlyRequested {};
struct PushOnlyRequested {};
struct SyncStarted {};
struct SyncProgressUpdated {
    SyncPhase phase = SyncPhase::starting;
    std::optional<std::int64_t> currentItem;
    std::optional<std::int64_t> totalItems;
    std::optional<std::string> message;
};
struct SyncCompletedEvent {
    std::int64_t downloadedCount = 0;
    std::int64_t uploadedCount = 0;
    std::chrono::milliseconds duration{0};
    std::int64_t refusedCount = 0;
    std::int64_t heldBackCount = 0;
};
struct SyncFailed {
    std::string message;
    bool isRetryable = true;
};
struct WentOffline {};
struct CameOnline {};
struct NetworkReconnected {};
struct PendingChangesUpdated {
    std::int64_t count = 0;
};
struct ClearSyncError {};
struct DismissSyncNotification {};
struct StartPeriodicSync {
    std::chrono::milliseconds interval{0};
};
struct StopPeriodicSync {};
struct SyncDisposed {};
struct SyncReset {};
struct DatabaseContextChanged {};
// One of the three watched counts reported a value (sent by the holder itself).
struct PendingPartCounted {
    int part = 0;  // 0 nodes, 1 environments, 2 variables
    std::int64_t count = 0;
    std::uint64_t watchGeneration = 0;
};
using SyncEvent = std::variant<SyncInitialized, WorkspaceChanged, RoleChanged, SyncRequested, InitialSyncRequested,
                               PullOnlyRequested, PushOnlyRequested, SyncStarted, SyncProgressUpdated,
                               SyncCompletedEvent, SyncFailed, WentOffline, CameOnline, NetworkReconnected,
                               PendingChangesUpdated, ClearSyncError, DismissSyncNotification, StartPeriodicSync,
                               StopPeriodicSync, SyncDisposed, SyncReset, DatabaseContextChanged, PendingPartCounted>;

struct SyncBlocDependencies {
    std::shared_ptr<LocalSyncDataSource> dataSource;
    SyncCoordinator* coordinator = nullptr;
    WorkspaceContextManager* contexts = nullptr;
    EnvironmentSyncCoordinator* environments = nullptr;
    PreferencesStore* preferences = nullptr;  // "sync_auto_interval_seconds"
    const Clock* clock = nullptr;
};

// How cloud sync of the current workspace stands: running and in which phase, how many local
// changes wait, when the last sync finished, whether the connection is lost and why the last sync
// failed. Runs go through the sync coordinator, whose notices it turns into its own states.
class SyncBloc : public Bloc<SyncBloc, SyncEvent, SyncState> {
public:
    static constexpr const char* kIntervalKey = "sync_auto_interval_seconds";
    // Set while a push of the workspace whose id follows goes on, removed once it has ended: still
    // there at start, the push was cut off (a kill, an outage) and runs again.
    static constexpr const char* kPushUnderWayKey = "sync_push_under_way_";

    explicit SyncBloc(SyncBlocDependencies deps, QObject* parent = nullptr);
    ~SyncBloc() override;

private:
    friend Bloc;
    void on(const SyncInitialized& e);
    void on(const WorkspaceChanged& e);
    void on(const RoleChanged& e);
    void on(const SyncRequested& e);
    void on(const InitialSyncRequested&);
    void on(const PullOnlyRequested&);
    void on(const PushOnlyRequested&);
    void on(const SyncStarted&);
    void on(const SyncProgressUpdated& e);
    void on(const SyncCompletedEvent& e);
    void on(const SyncFailed& e);
    void on(const WentOffline&);
    void on(const CameOnline&);
    void on(const NetworkReconnected&);
    void on(const PendingChangesUpdated& e);
    void on(const ClearSyncError&);
    void on(const DismissSyncNotification&);
    void on(const StartPeriodicSync& e);
    void on(const StopPeriodicSync&);
    void on(const SyncDisposed&);
    void on(const SyncReset&);
    void on(const DatabaseContextChanged&);
    void on(const PendingPartCounted& e);

    void subscribeCoordinator();
    void subscribePendingCounts(std::int64_t workspaceId);
    void cancelPendingCounts();
    // Nodes pending push plus environments and variables pending; none when the read failed.
    // Once every watch has counted, their total is the newer one and answers instead.
    void readPendingTotal(std::int64_t workspaceId, std::function<void(std::optional<std::int64_t>)> then);
    std::optional<std::int64_t> watchedPendingTotal() const;
    // Starts the coordinator's periodic sync from the stored interval; false without one.
    bool resumePeriodicFromPreference(const char* message);
    void onCoordinatorEvent(const SyncCoordinatorEvent& event);
    void emitIdle();
    SyncStateBase base() const { return syncBase(state()); }

    SyncBlocDependencies deps_;
    const Clock& clock_;
    std::optional<std::int64_t> workspaceId_;
    std::optional<WorkspaceRole> role_;
    std::int64_t parts_[3] = {0, 0, 0};
    unsigned countedParts_ = 0;  // one bit for each watch that has counted in this generation
    bool running_ = false;
    // A run the user asked for waited for the coordinator's run under way and is queued again:
    // that run's end is not shown as the end of the one asked for.
    bool askedRunQueued_ = false;
    // The connection was lost (or the backend was away) after the last run began.
    bool offlineSinceLastRun_ = false;
    std::uint64_t watchGeneration_ = 0;
    Subscription coordinatorEvents_;
    db::WatchSubscription watches_[3];
    Subscription contextSwitches_;
};

}  // namespace tolvo
