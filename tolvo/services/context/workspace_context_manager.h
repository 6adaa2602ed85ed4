#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/broadcast_channel.h"
#include "core/error.h"
#include "core/future.h"
#include "core/logging/app_logger.h"
#include "core/timer.h"
#include "data/database_manager.h"
#include "data/workspace_database.h"
#include "services/context/account_context_store.h"
#include "services/context/context_switching_state.h"
#include "services/local_mode/local_mode_service.h"

namespace tolvo {

// The collaborators of the manager.
struct WorkspaceContextManagerOptions {
    std::shared_ptr<AccountContextStore> accounts{};  // required
    WorkspaceDatabase::Options databases{};           // directory, keys, log and clock of opened databases
    DatabaseManager* holder = nullptr;                // required
    LocalModeService* localMode = nullptr;            // required
    TimerFactory* timers = nullptr;                   // required
};

// The single owner of the workspace database the application works on: the local-mode
// database, the signed-in user's personal database, or the user's database of one
// organization. Opens the context the account database records, switches between personal
// and organization contexts while publishing eight progress phases, and mirrors its current
// database into the DatabaseManager.
//
// Use it from the UI event loop; `currentWorkspaceDbSync` and `databaseGetter` may be called
// from any thread. Operations do not guard against overlapping: a switch, reset or local-mode
// start must end before the next begins.
class WorkspaceContextManager {
public:
    using Options = WorkspaceContextManagerOptions;
    using DatabaseGetter = std::function<std::shared_ptr<WorkspaceDatabase>()>;

    static constexpr const char* kPersonal = "personal";
    static constexpr const char* kOrganization = "organization";
    static constexpr const char* kLocal = "local";
    static constexpr const char* kNoWorkspaceMessage =
        "No workspace is currently loaded. Reopen a workspace in Tolvo and retry.";
    static constexpr std::chrono::milliseconds kPhasePause{100};

    static WorkspaceContextManager& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(WorkspaceContextManager* object);
    // The account store `instance` uses; set once at start-up, before first use.

    // Throws std::invalid_argument when the holder, local mode service or timers are missing.
    explicit WorkspaceContextManager(Options options);
    ~WorkspaceContextManager();
    WorkspaceContextManager(const WorkspaceContextManager&) = delete;
    WorkspaceContextManager& operator=(const WorkspaceContextManager&) = delete;

    // The open database, else the one of the recorded active context (personal when none is
    // recorded). Throws StateError (local mode without a database, no signed-in user) or the
    // account database's failure.
    std::shared_ptr<WorkspaceDatabase> getCurrentWorkspaceDb();
    // The open database; throws StateError kNoWorkspaceMessage when none is open.
    std::shared_ptr<WorkspaceDatabase> currentWorkspaceDbSync() const;
    // A getter for repositories: `currentWorkspaceDbSync` of this manager.
    DatabaseGetter databaseGetter();

    std::optional<std::string> currentContextType() const;
    bool isLocalMode() const;

    // Switches with progress on `progressStream`. The future resolves when done; a failure is
    // also published as an error state.
    Future<Result<void>> switchToPersonalContext(const std::string& userId);
    Future<Result<void>> switchToOrganizationContext(std::int64_t orgId, std::int64_t userId);

    // Closes the current database and makes `database` current with context "local".
    std::shared_ptr<WorkspaceDatabase> initializeLocalMode(std::shared_ptr<WorkspaceDatabase> database);
    void resetWorkspaceDatabase();
    // Removes the files of `userId`'s database of an organization (the database, its write-ahead
    // log and shared memory) unless it is the open one. Returns how many files were removed.
    int deleteOrganizationDatabaseFiles(std::int64_t orgId, std::int64_t userId);
    // Closes the current database and the progress channel; the next `progressStream` is new.
    void dispose();

    BroadcastChannel<ContextSwitchingState>& progressStream();
    void emitDeferredProgress(const ContextSwitchingState& state);
    // Clears the deferred-completion flag and publishes the completion state.
    void completeContextSwitch();
    // Publishes "Organization is no longer accessible. You may have been removed."
    void emitSwitchError();

    // While set, a finished switch does not publish its completion; the current workspace
    // state holder publishes it once a workspace is chosen.
    bool deferCompletion() const { return deferCompletion_; }
    void setDeferCompletion(bool defer) { deferCompletion_ = defer; }

private:
    struct Step;
    class SwitchRun;

    AccountContextStore& accounts();
    std::shared_ptr<WorkspaceDatabase> loadPersonalWorkspace(const std::string& userId);
    std::shared_ptr<WorkspaceDatabase> loadOrganizationWorkspace(const std::string& orgId, const std::string& userId);
    std::shared_ptr<WorkspaceDatabase> loadRecordedContext();
    void setCurrent(std::shared_ptr<WorkspaceDatabase> database, std::optional<std::string> contextType);
    void closeCurrentDatabase();
    void emitProgress(ContextSwitchingPhase phase);
    std::vector<Step> switchSteps(std::function<void()> recordContext, std::function<void()> loadTarget);
    Future<Result<void>> runSwitch(std::vector<Step> steps, std::string successText, std::string errorText);
    void pause(std::function<void()> then);

    Options options_;
    AppLogger log_;
    AccountContextStore& accounts_;
    DatabaseManager& holder_;
    LocalModeService& localMode_;
    TimerFactory& timers_;

    // What the database getter reaches the manager through: work on a worker that still holds
    // the getter once the manager is gone (the application shut down under it) finds no
    // workspace instead of a freed manager.
    struct Reach {
        std::mutex mutex;
        const WorkspaceContextManager* manager = nullptr;
    };
    std::shared_ptr<Reach> reach_ = std::make_shared<Reach>();

    mutable std::mutex mutex_;
    std::shared_ptr<WorkspaceDatabase> current_;
    std::optional<std::string> contextType_;

    std::unique_ptr<BroadcastChannel<ContextSwitchingState>> progress_;
    bool deferCompletion_ = false;
    std::unique_ptr<Timer> pauseTimer_;
    std::function<void()> afterPause_;
};

}  // namespace tolvo
