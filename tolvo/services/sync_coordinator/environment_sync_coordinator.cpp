/*
 * Synchronises the environments of a workspace in the background, with at most one run per
 * workspace at a time and a minimum spacing between unforced runs. syncNow uses the dependencies
 * kept earlier, while syncEnvironments is handed its own; both end in runBlocking. That method
 * takes a claim, calls the repository, records the outcome and gives the claim back. The kept
 * dependencies and the per-workspace maps are guarded by mutex_, which is not held during the
 * repository call. Failures reach the caller as false, with the reason in the log.
 */
#include "services/sync_coordinator/environment_sync_coordinator.h"

#include <cstdio>

#include "core/installed_instance.h"
#include "core/required.h"

namespace tolvo {

namespace {

constexpr const char* kEnvironments = "environments";

}  // namespace

EnvironmentSyncCoordinator& EnvironmentSyncCoordinator::instance() {
    // An installed object takes precedence at each call; the static one is built on the first call
    // that finds none and has just a clock and a refresh bus set.
    if (auto* installed = InstalledInstance<EnvironmentSyncCoordinator>::installed()) return *installed;
    static EnvironmentSyncCoordinator coordinator([] {
        Options options;
        options.clock = &Clock::system();
        options.refresh = &EntityRefreshEventBus::instance();
        return options;
    }());
    return coordinator;
}

void EnvironmentSyncCoordinator::install(EnvironmentSyncCoordinator* object) {
    InstalledInstance<EnvironmentSyncCoordinator>::install(object);
}

EnvironmentSyncCoordinator::EnvironmentSyncCoordinator(Options options)
    : options_(std::move(options)),
      clock_(required(options_.clock, "EnvironmentSyncCoordinator: clock")),
      refresh_(required(options_.refresh, "EnvironmentSyncCoordinator: entity refresh bus")) {}

// Formats as h:mm:ss.micros with hours unpadded and unbounded: 3725000042 microseconds give
// 1:02:05.000042.
std::string EnvironmentSyncCoordinator::elapsedText(std::chrono::microseconds elapsed) {
    const auto total = elapsed.count();
    const auto micros = total % 1000000;
    const auto seconds = (total / 1000000) % 60;
    const auto minutes = (total / 60000000) % 60;
    const auto hours = total / 3600000000LL;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%06lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds), static_cast<long long>(micros));
    return text;
}

void EnvironmentSyncCoordinator::initializeNetworkListener(std::shared_ptr<EnvironmentApiService> api,
                                                           std::shared_ptr<AuthDatabase> accounts,
                                                           WorkspaceDatabaseGetter databaseGetter,
                                                           std::shared_ptr<EnvironmentSyncRepository> repository,
                                                           std::shared_ptr<AuthTokenRepository> tokens,
                                                           std::int64_t workspaceId) {
    {
        std::lock_guard lock(mutex_);
        // Replaces the whole set under one lock, so a reader never sees services of one workspace
        // paired with the id of another.
        kept_ = {std::move(api),        std::move(accounts), std::move(databaseGetter),
                 std::move(repository), std::move(tokens),   workspaceId};
    }
    options_.logger.logSyncProgress(
        workspaceId, "init", "Dependencies cached for manual sync (network listener owned by EnvironmentSyncBloc)");
}

// Returns a copy, so a sync under way keeps its services alive even if dispose() clears the kept
// ones.
EnvironmentSyncDependencies EnvironmentSyncCoordinator::dependencies() const {
    std::lock_guard lock(mutex_);
    return kept_;
}

void EnvironmentSyncCoordinator::dispose() {
    std::lock_guard lock(mutex_);
    // Clears just the dependencies; claims, last sync times and held-back counts stay, and a
    // running sync is not stopped.
    kept_ = {};
}

Future<bool> EnvironmentSyncCoordinator::syncNow() {
    const auto kept = dependencies();
    if (!kept.isComplete()) {
        options_.logger.logSyncSkipped(0, "Environment syncNow dependencies not initialized");
        return makeReadyFuture(false);
    }
    return runInBackground([this, kept]() -> bool {
        const auto workspaceId = *kept.workspaceId;
        try {
            // Called before the claim is taken, so an exception here is logged and leaves nothing
            // to release.
            kept.databaseGetter();
            // The final true is force: a manual sync ignores the minimum spacing but still gives
            // way to a run in progress.
            return runBlocking(*kept.accounts, *kept.repository, *kept.tokens, workspaceId, true);
        } catch (const std::exception& e) {
            options_.logger.logSyncFailure(workspaceId, LogError(e));
            return false;
        }
    });
}

Future<bool> EnvironmentSyncCoordinator::syncEnvironments(std::shared_ptr<AuthDatabase> accounts,
                                                          std::shared_ptr<EnvironmentSyncRepository> repository,
                                                          std::shared_ptr<AuthTokenRepository> tokens,
                                                          std::int64_t workspaceId, bool force) {
    // The shared pointers are copied into the task and live as long as it does; the coordinator is
    // captured as a bare pointer and must outlive the task.
    return runInBackground([=, this]() -> bool {
        try {
            return runBlocking(*accounts, *repository, *tokens, workspaceId, force);
        } catch (const std::exception& e) {
            options_.logger.logSyncFailure(workspaceId, LogError(e));
            return false;
        }
    });
}

Future<std::int64_t> EnvironmentSyncCoordinator::getPendingEnvironmentCount() {
    const auto kept = dependencies();
    // Needs just the getter and the workspace id, so it can count even when isComplete() would
    // refuse a sync.
    if (!kept.databaseGetter || !kept.workspaceId) return makeReadyFuture(std::int64_t{0});
    return runInBackground([kept]() -> std::int64_t {
        try {
            auto database = kept.databaseGetter();
            return static_cast<std::int64_t>(database->getPendingEnvironments(*kept.workspaceId).size() +
                                             database->getPendingVariables(*kept.workspaceId).size());
        } catch (...) {
            // A failed count is also given as 0, so 0 does not prove that nothing is pending.
            return 0;
        }
    });
}

// The count stored by the latest run whose repository step succeeded; a later failure there leaves
// it as it was, and an unknown workspace gives 0.
std::int64_t EnvironmentSyncCoordinator::heldBackChanges(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    const auto it = heldBack_.find(workspaceId);
    return it == heldBack_.end() ? 0 : it->second;
}

// Checks and marks under one lock, so two threads cannot both claim the same workspace. Every
// successful claim must be paired with one release(), or later syncs of that workspace are skipped
// as in progress.
bool EnvironmentSyncCoordinator::claim(std::int64_t workspaceId, bool force) {
    std::lock_guard lock(mutex_);
    if (inProgress_[workspaceId]) {
        options_.logger.logSyncSkipped(workspaceId, "Environment sync already in progress");
        return false;
    }
    if (!force) {
        const auto last = lastSync_.find(workspaceId);
        if (last != lastSync_.end() && clock_.now() - last->second < minimumSpacing) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock_.now() - last->second);
            options_.logger.logSyncSkipped(workspaceId, "Environment sync too recent (" + elapsedText(elapsed) + ")");
            return false;
        }
    }
    inProgress_[workspaceId] = true;
    return true;
}

void EnvironmentSyncCoordinator::release(std::int64_t workspaceId, bool succeeded) {
    std::lock_guard lock(mutex_);
    inProgress_[workspaceId] = false;
    // Only success moves the time, so a failed run can be retried at once without force.
    if (succeeded) lastSync_[workspaceId] = clock_.now();
}

bool EnvironmentSyncCoordinator::runBlocking(AuthDatabase& accounts, EnvironmentSyncRepository& repository,
                                             AuthTokenRepository& tokens, std::int64_t workspaceId, bool force) {
    if (options_.isLocalMode && options_.isLocalMode()) {
        options_.logger.logSyncSkipped(workspaceId, "local mode");
        return false;
    }
    // Stands outside the try block: a refused claim belongs to another run, and the handler below
    // would release it.
    if (!claim(workspaceId, force)) return false;
    try {
        options_.logger.logSyncStart(workspaceId, kEnvironments);
        accounts.updateSyncStatus(kEnvironments, "syncing");
        const auto token = tokens.getAccessToken();
        // Thrown so that a missing token takes the same path as other failures, which releases the
        // claim and records the status.
        if (!token || token->empty()) throw std::runtime_error("Not authenticated");
        if (options_.ensureAllKeysAvailable) {
            options_.logger.logSyncProgress(workspaceId, "encryption",
                                            "Encryption readiness: " + options_.ensureAllKeysAvailable(workspaceId));
        }
        const auto outcome = repository.syncEnvironments(*token, true, workspaceId);
        if (!outcome) throw std::runtime_error(outcome.error().toString());
        {
            // The scope ends before release(), which locks mutex_ itself.
            std::lock_guard lock(mutex_);
            heldBack_[workspaceId] = outcome->unsentForMissingKey;
        }
        accounts.markSynced(kEnvironments);
        refresh_.notifyEnvironmentsRefreshed();
        options_.logger.logSyncComplete(workspaceId);
        release(workspaceId, true);
        return true;
    } catch (const std::exception& e) {
        options_.logger.logSyncFailure(workspaceId, LogError(e));
        // Released before the status is written, because that write may throw as well and would
        // otherwise leave the workspace claimed.
        release(workspaceId, false);
        // A failure to record the failure reaches syncNow's own guard.
        accounts.updateSyncStatus(kEnvironments, "failed", std::string(e.what()));
        return false;
    }
}

}  // namespace tolvo
