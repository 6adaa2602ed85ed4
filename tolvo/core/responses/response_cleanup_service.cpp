/*
 * Runs a two-step cleanup of one workspace's response history on timers. start() arms the
 * single-shot timer, whose callback begins the first pass and then arms the repeating one. Each
 * pass chains the repository's pruning and the delete by age through futures, and running_ stays
 * set until the chain reports back.
 */
#include "core/responses/response_cleanup_service.h"

#include "core/installed_instance.h"
#include "core/logging/app_logger.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger::shared().scoped("service", "Cleanup");
    return logger;
}

}  // namespace

ResponseCleanupService::ResponseCleanupService(const Clock& clock, TimerFactory& timers) : clock_(clock) {
    daily_ = timers.createTimer(TimerMode::repeating, [this] { runCleanup(); });
    firstRun_ = timers.createTimer(TimerMode::singleShot, [this] {
        runCleanup();
        daily_->start(std::chrono::hours(24));
    });
}

ResponseCleanupService& ResponseCleanupService::instance() {
    if (auto* installed = InstalledInstance<ResponseCleanupService>::installed()) return *installed;
    static ResponseCleanupService service;
    return service;
}

void ResponseCleanupService::install(ResponseCleanupService* object) {
    InstalledInstance<ResponseCleanupService>::install(object);
}

void ResponseCleanupService::start(std::shared_ptr<ResponseHistoryCleaner> repository, std::int64_t workspaceId) {
    stop();
    repository_ = std::move(repository);
    workspaceId_ = workspaceId;
    firstRun_->start(std::chrono::seconds(120));
}

void ResponseCleanupService::stop() {
    firstRun_->stop();
    daily_->stop();
    // A pass already under way holds its own copy of the repository and is not interrupted; its
    // finish still clears running_.
    repository_.reset();
    workspaceId_.reset();
}

void ResponseCleanupService::runCleanup() {
    // A tick that comes while a pass is still waiting on its futures is skipped, not queued.
    if (running_ || !repository_ || !workspaceId_) return;
    running_ = true;
    log().info("Starting periodic cleanup", {.function = "_runCleanup"});
    auto repository = repository_;
    const std::int64_t workspace = *workspaceId_;
    const auto cutoff = clock_.now() - std::chrono::hours(24 * 7);
    auto finish = [this](const std::optional<std::string>& error) {
        if (error) {
            log().warning("Periodic cleanup failed", {.function = "_runCleanup", .error = *error});
        } else {
            log().info("Periodic cleanup completed", {.function = "_runCleanup"});
        }
        running_ = false;
    };
    try {
        repository->cleanupOldResponses(workspace).then(
            [repository, cutoff, workspace, finish](const Result<void>& pruned) {
                // A failed pruning ends the pass, so the delete by age waits for a later tick.
                if (!pruned) {
                    finish(pruned.error().message);
                    return;
                }
                repository->deleteOlderThan(cutoff, workspace).then([finish](const Result<void>& deleted) {
                    finish(deleted ? std::nullopt : std::optional<std::string>(deleted.error().message));
                });
            });
    } catch (const std::exception& e) {
        // Reached when the first repository call throws instead of giving a future; without it
        // running_ would stay set and block later passes.
        finish(std::string(e.what()));
    }
}

}  // namespace tolvo
