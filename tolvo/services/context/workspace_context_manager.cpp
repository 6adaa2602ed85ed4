#include "services/context/workspace_context_manager.h"

#include <charconv>
#include <filesystem>

#include "core/event_loop.h"
#include "core/installed_instance.h"
#include "core/required.h"
#include "data/database_error.h"

namespace tolvo {

namespace {

std::optional<std::int64_t> parseDecimal(const std::string& text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::int64_t requireDecimal(const std::string& text, const char* what) {
    const auto value = parseDecimal(text);
    if (!value) throw std::invalid_argument(std::string("Invalid ") + what + ": \"" + text + "\"");
    return *value;
}

Error errorOf(const std::exception& e) {
    if (dynamic_cast<const StateError*>(&e) != nullptr) return Error{"state", e.what()};
    if (dynamic_cast<const db::DatabaseError*>(&e) != nullptr) return Error{"database", e.what()};
    return Error{"error", e.what()};
}

LogMetadata orgMetadata(const std::string& orgId) {
    return LogMetadata{{"orgId", orgId}};
}

}  // namespace

// One phase of a switch: what it publishes, the work it does, whether it pauses afterwards.
struct WorkspaceContextManager::Step {
    ContextSwitchingPhase phase;
    std::function<void()> work;
    bool pauseAfter = false;
};

class WorkspaceContextManager::SwitchRun {
public:
    std::vector<Step> steps;
    std::size_t next = 0;
    std::string successText;
    std::string errorText;
    Promise<Result<void>> promise;
};

WorkspaceContextManager& WorkspaceContextManager::instance() {
    if (auto* installed = InstalledInstance<WorkspaceContextManager>::installed()) return *installed;
    throw StateError("The workspace context manager is built by the application and was not installed.");
}

void WorkspaceContextManager::install(WorkspaceContextManager* object) {
    InstalledInstance<WorkspaceContextManager>::install(object);
}

WorkspaceContextManager::WorkspaceContextManager(Options options)
    : options_(std::move(options)),
      log_(AppLogger::shared().scoped("data", "Workspace")),
      accounts_(required(options_.accounts.get(), "WorkspaceContextManager: account store")),
      holder_(required(options_.holder, "WorkspaceContextManager: database manager")),
      localMode_(required(options_.localMode, "WorkspaceContextManager: local mode service")),
      timers_(required(options_.timers, "WorkspaceContextManager: timers")) {
    reach_->manager = this;
}

WorkspaceContextManager::~WorkspaceContextManager() {
    std::lock_guard lock(reach_->mutex);
    reach_->manager = nullptr;
}

AccountContextStore& WorkspaceContextManager::accounts() {
    return accounts_;
}

// ---- current database ----

std::shared_ptr<WorkspaceDatabase> WorkspaceContextManager::getCurrentWorkspaceDb() {
    {
        std::lock_guard lock(mutex_);
        if (current_) return current_;
        if (contextType_ == kLocal) {
            throw StateError("Local mode database not initialized. Call initializeLocalMode() first.");
        }
    }
    log_.debug("Loading workspace database...", {.function = "getCurrentWorkspaceDb"});
    try {
        return loadRecordedContext();
    } catch (const std::exception& e) {
        log_.error("Error loading workspace database", {.function = "getCurrentWorkspaceDb", .error = LogError(e)});
        throw;
    }
}

std::shared_ptr<WorkspaceDatabase> WorkspaceContextManager::loadRecordedContext() {
    const auto row = accounts().getActiveContext();
    const auto user = accounts().getCurrentUser();
    if (!user) throw StateError("No authenticated user found. Cannot load workspace database.");
    const auto userId = std::to_string(user->id);
    if (row && row->userId != user->id) {
        log_.warning("ActiveContext userId mismatch - indicates incomplete logout cleanup",
                     {.function = "getCurrentWorkspaceDb",
                      .metadata = LogMetadata{{"expectedUserId", user->id},
                                              {"foundUserId", row->userId},
                                              {"contextType", row->contextType},
                                              {"orgId", row->orgId ? std::to_string(*row->orgId) : "null"}}});
        accounts().clearActiveContext();
        log_.info("Loading personal workspace for user after stale context cleanup",
                  {.function = "getCurrentWorkspaceDb"});
        return loadPersonalWorkspace(userId);
    }
    if (!row) {
        log_.info("No active context found, loading personal workspace", {.function = "getCurrentWorkspaceDb"});
        return loadPersonalWorkspace(userId);
    }
    if (row->contextType == kOrganization && row->orgId) {
        const auto orgId = std::to_string(*row->orgId);
        log_.info("Loading organization workspace",
                  {.function = "getCurrentWorkspaceDb", .metadata = orgMetadata(orgId)});
        return loadOrganizationWorkspace(orgId, std::to_string(row->userId));
    }
    log_.info("Loading personal workspace", {.function = "getCurrentWorkspaceDb"});
    return loadPersonalWorkspace(userId);
}

std::shared_ptr<WorkspaceDatabase> WorkspaceContextManager::currentWorkspaceDbSync() const {
    std::lock_guard lock(mutex_);
    if (!current_) throw StateError(kNoWorkspaceMessage);
    return current_;
}

WorkspaceContextManager::DatabaseGetter WorkspaceContextManager::databaseGetter() {
    return [reach = reach_] {
        std::lock_guard lock(reach->mutex);
        if (!reach->manager) throw StateError(kNoWorkspaceMessage);
        return reach->manager->currentWorkspaceDbSync();
    };
}

int WorkspaceContextManager::deleteOrganizationDatabaseFiles(std::int64_t orgId, std::int64_t userId) {
    const auto identifier = std::to_string(orgId) + "_user_" + std::to_string(userId);
    {
        std::lock_guard lock(mutex_);
        if (current_ && current_->type() == WorkspaceType::organization && current_->identifier() == identifier) {
            log_.warning(
                "Organization database is open; its files stay",
                {.function = "deleteOrganizationDatabaseFiles", .metadata = orgMetadata(std::to_string(orgId))});
            return 0;
        }
    }
    const auto file = WorkspaceDatabase::getDatabaseFile(WorkspaceType::organization, identifier, options_.databases);
    int removed = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code error;
        auto path = file;
        path += suffix;
        if (std::filesystem::remove(path, error)) ++removed;
        if (error)
            log_.warning("Could not remove an organization database file",
                         {.function = "deleteOrganizationDatabaseFiles",
                          .error = LogError(error.message()),
                          .metadata = orgMetadata(std::to_string(orgId))});
    }
    return removed;
}

std::optional<std::string> WorkspaceContextManager::currentContextType() const {
    std::lock_guard lock(mutex_);
    return contextType_;
}

bool WorkspaceContextManager::isLocalMode() const {
    return currentContextType() == kLocal;
}

void WorkspaceContextManager::setCurrent(std::shared_ptr<WorkspaceDatabase> database,
                                         std::optional<std::string> contextType) {
    {
        std::lock_guard lock(mutex_);
        current_ = database;
        contextType_ = std::move(contextType);
    }
    holder_.setCurrentDb(std::move(database));
}

std::shared_ptr<WorkspaceDatabase> WorkspaceContextManager::loadPersonalWorkspace(const std::string& userId) {
    try {
        auto database = WorkspaceDatabase::personal(userId, options_.databases);
        setCurrent(database, kPersonal);
        log_.info("Personal workspace loaded", {.function = "_loadPersonalWorkspace"});
        return database;
    } catch (const std::exception& e) {
        log_.error("Error loading personal workspace", {.function = "_loadPersonalWorkspace", .error = LogError(e)});
        throw;
    }
}

std::shared_ptr<WorkspaceDatabase> WorkspaceContextManager::loadOrganizationWorkspace(const std::string& orgId,
                                                                                      const std::string& userId) {
    try {
        // Checked before anything is made current, so a bad id leaves no database open.
        requireDecimal(orgId, "organization id");
        auto database = WorkspaceDatabase::organization(orgId, userId, options_.databases);
        setCurrent(database, kOrganization);
        log_.info("Organization workspace loaded",
                  {.function = "_loadOrganizationWorkspace", .metadata = orgMetadata(orgId)});
        return database;
    } catch (const std::exception& e) {
        log_.error("Error loading organization workspace",
                   {.function = "_loadOrganizationWorkspace", .error = LogError(e), .metadata = orgMetadata(orgId)});
        throw;
    }
}

void WorkspaceContextManager::closeCurrentDatabase() {
    std::shared_ptr<WorkspaceDatabase> database;
    bool wasLocal = false;
    {
        std::lock_guard lock(mutex_);
        if (!current_) return;
        database = current_;
        wasLocal = contextType_ == kLocal;
    }
    log_.debug("Closing current database...", {.function = "_closeCurrentDatabase"});
    database->closeConnection();
    setCurrent(nullptr, std::nullopt);
    if (wasLocal) localMode_.forgetCachedConnection();
}

// ---- local mode, reset, dispose ----

std::shared_ptr<WorkspaceDatabase> WorkspaceContextManager::initializeLocalMode(
    std::shared_ptr<WorkspaceDatabase> database) {
    log_.info("Initializing local mode context", {.function = "initializeLocalMode"});
    // Local mode entered again hands in the connection that is already current: closing that
    // one would leave the context on a closed database.
    bool alreadyCurrent = false;
    {
        std::lock_guard lock(mutex_);
        alreadyCurrent = current_ == database;
    }
    if (!alreadyCurrent) closeCurrentDatabase();
    setCurrent(database, kLocal);
    log_.info("Local mode context initialized", {.function = "initializeLocalMode"});
    return database;
}

void WorkspaceContextManager::resetWorkspaceDatabase() {
    log_.info("Resetting workspace database", {.function = "resetWorkspaceDatabase"});
    closeCurrentDatabase();
}

void WorkspaceContextManager::dispose() {
    log_.debug("Disposing...", {.function = "dispose"});
    closeCurrentDatabase();
    progress_.reset();
    pauseTimer_.reset();
    afterPause_ = nullptr;
}

// ---- progress ----

BroadcastChannel<ContextSwitchingState>& WorkspaceContextManager::progressStream() {
    if (!progress_) progress_ = std::make_unique<BroadcastChannel<ContextSwitchingState>>();
    return *progress_;
}

void WorkspaceContextManager::emitProgress(ContextSwitchingPhase phase) {
    progressStream().publish(ContextSwitchingState::progressOf(phase));
}

void WorkspaceContextManager::emitDeferredProgress(const ContextSwitchingState& state) {
    progressStream().publish(state);
}

void WorkspaceContextManager::completeContextSwitch() {
    deferCompletion_ = false;
    progressStream().publish(ContextSwitchingState::completed());
}

void WorkspaceContextManager::emitSwitchError() {
    progressStream().publish(
        ContextSwitchingState::failed("Organization is no longer accessible. You may have been removed."));
}

// ---- switches ----

// The eight phases of a switch: pauses where no work happens, the old database closed, the
// active-context row written, the target database loaded.
std::vector<WorkspaceContextManager::Step> WorkspaceContextManager::switchSteps(std::function<void()> recordContext,
                                                                                std::function<void()> loadTarget) {
    using P = ContextSwitchingPhase;
    return {
        {P::preparing, nullptr, true},
        {P::savingCurrentState, nullptr, true},
        {P::clearingOldData, [this] { closeCurrentDatabase(); }, false},
        {P::switchingDatabase, std::move(recordContext), false},
        {P::loadingConfiguration, std::move(loadTarget), false},
        {P::loadingCollections, nullptr, true},
        {P::loadingEnvironments, nullptr, true},
        {P::finalizing, nullptr, true},
    };
}

Future<Result<void>> WorkspaceContextManager::switchToPersonalContext(const std::string& userId) {
    log_.info("Switching to personal context", {.function = "switchToPersonalContext"});
    auto steps = switchSteps(
        [this, userId] {
            accounts().updateActiveContext(std::nullopt, kPersonal, requireDecimal(userId, "user id"), std::nullopt);
        },
        [this, userId] { loadPersonalWorkspace(userId); });
    return runSwitch(std::move(steps), "Successfully switched to personal context",
                     "Error switching to personal context");
}

Future<Result<void>> WorkspaceContextManager::switchToOrganizationContext(std::int64_t orgId, std::int64_t userId) {
    log_.info("Switching to organization context",
              {.function = "switchToOrganizationContext", .metadata = orgMetadata(std::to_string(orgId))});
    auto steps = switchSteps(
        [this, orgId, userId] { accounts().updateActiveContext(std::nullopt, kOrganization, userId, orgId); },
        [this, orgId, userId] { loadOrganizationWorkspace(std::to_string(orgId), std::to_string(userId)); });
    return runSwitch(std::move(steps), "Successfully switched to organization context",
                     "Error switching to organization context");
}

Future<Result<void>> WorkspaceContextManager::runSwitch(std::vector<Step> steps, std::string successText,
                                                        std::string errorText) {
    auto run = std::make_shared<SwitchRun>();
    run->steps = std::move(steps);
    run->successText = std::move(successText);
    run->errorText = std::move(errorText);
    auto future = run->promise.future();

    auto advance = std::make_shared<std::function<void()>>();
    *advance = [this, run, weakAdvance = std::weak_ptr<std::function<void()>>(advance)] {
        auto self = weakAdvance.lock();
        if (run->next == run->steps.size()) {
            if (!deferCompletion_) progressStream().publish(ContextSwitchingState::completed());
            log_.info(run->successText);
            run->promise.resolve(Result<void>{});
            return;
        }
        const Step& step = run->steps[run->next++];
        emitProgress(step.phase);
        try {
            if (step.work) step.work();
        } catch (const std::exception& e) {
            log_.error(run->errorText, {.error = LogError(e)});
            progressStream().publish(ContextSwitchingState::failed(e.what()));
            run->promise.resolve(Result<void>(std::unexpected(errorOf(e))));
            return;
        }
        if (step.pauseAfter) {
            pause([self] { (*self)(); });
        } else {
            (*self)();
        }
    };
    // The pause keeps the chain alive between phases; the first step runs now.
    auto keepAlive = advance;
    (*keepAlive)();
    return future;
}

void WorkspaceContextManager::pause(std::function<void()> then) {
    afterPause_ = std::move(then);
    if (!pauseTimer_) {
        pauseTimer_ = timers_.createTimer(TimerMode::singleShot, [this] {
            // Runs the next phase outside the timer's own callback.
            if (auto next = std::exchange(afterPause_, nullptr)) postToEventLoop(std::move(next));
        });
    }
    pauseTimer_->start(kPhasePause);
}

}  // namespace tolvo
