/*
 * Runs one workspace sync as a chain of futures: preflight, pull, push, then the runner presets.
 * One shared Run travels through the chain, carrying the inputs of the call and gathering the
 * result, so the use case keeps no state of a single run in its own members. A failed pull or push
 * ends the chain with its error, a denied preflight ends it early with an ordinary result, and an
 * unanswered preflight lets it go on. Continuations that use this are bound to lifetime_.
 */
#include "services/sync_coordinator/batch_sync_use_case.h"

#include "core/required.h"
#include "services/sync_coordinator/sync_result_mapping.h"

namespace tolvo {

namespace {

template <class T>
Future<Result<BatchSyncResult>> failedWith(const Result<T>& step) {
    return makeReadyFuture(Result<BatchSyncResult>(std::unexpected(step.error())));
}

}  // namespace

// State of one call, held by shared_ptr in each continuation so that it outlives call() itself.
// The steps write to it one after another, which is why it has no lock.
struct BatchSyncUseCase::Run {
    std::string token;
    bool pullOnly = false;
    BatchSyncProgressCallback onProgress;
    std::int64_t workspaceId = 0;
    Clock::TimePoint startedAt;
    bool fullPull = false;
    BatchSyncResult result;

    void report(const std::string& phase, const std::string& message) const {
        if (onProgress) onProgress({phase, message, std::nullopt, std::nullopt});
    }
    // Adapts the three-argument progress of a step to the callback of the run by adding the phase.
    // It captures a copy of the callback rather than the Run, so the returned function stays
    // usable on its own.
    SyncStepProgress forward(std::string phase) const {
        return [callback = onProgress, phase](const std::string& message, std::optional<std::int64_t> current,
                                              std::optional<std::int64_t> total) {
            if (callback) callback({phase, message, current, total});
        };
    }
};

// The clock is read from parts_, not from the moved-from argument; this relies on parts_ being
// declared before clock_ in the class.
BatchSyncUseCase::BatchSyncUseCase(BatchSyncUseCaseParts parts)
    : parts_(std::move(parts)), clock_(required(parts_.clock, "BatchSyncUseCase: clock")) {
    required(parts_.directives.get(), "BatchSyncUseCase: preflight directive handler");
}

Future<Result<BatchSyncResult>> BatchSyncUseCase::call(const std::string& accessToken, bool pullOnly,
                                                       BatchSyncProgressCallback onProgress, std::int64_t workspaceId) {
    auto run = std::make_shared<Run>();
    run->token = accessToken;
    run->pullOnly = pullOnly;
    run->onProgress = std::move(onProgress);
    run->workspaceId = workspaceId;
    // Taken before the preflight request, so the duration includes the wait for its answer.
    run->startedAt = clock_.now();
    run->report("preflight", "Checking access...");
    return parts_.api->preflight(accessToken, workspaceId)
        .then(lifetime_.get(),
              [this, run](const Result<SyncPreflightResponse>& answer) { return afterPreflight(run, answer); });
}

Future<Result<BatchSyncResult>> BatchSyncUseCase::afterPreflight(std::shared_ptr<Run> run,
                                                                 const Result<SyncPreflightResponse>& answer) {
    // Without an answer no directive applies and the pull is incremental.
    if (!answer) return pullStep(run);
    if (!answer->hasAccess) {
        // Said as the failed sync shows it; the role the backend gave goes to the log.
        parts_.logger.logSyncProgress(run->workspaceId, "preflight",
                                      "Access denied (role: " + answer->role.value_or("none") + ")");
        // Denied access is returned as a value, not as an error, so a caller has to look at
        // preflightFailed as well. Neither pull nor push has run by then, and "completed" is not
        // reported.
        run->result.preflightFailed = true;
        run->result.errorMessage = kNoAccessMessage;
        run->result.duration = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - run->startedAt);
        return makeReadyFuture(Result<BatchSyncResult>(run->result));
    }
    const auto report = [run](const std::string& phase, const std::string& message) { run->report(phase, message); };
    return parts_.directives->apply(*answer, run->workspaceId, report)
        .then(lifetime_.get(), [this, run](const PreflightDirectives& directives) {
            // The only place that sets fullPull. Pull and preset pull both read it later, so the
            // directives must have finished before pullStep starts.
            run->fullPull = directives.fullPull;
            return pullStep(run);
        });
}

Future<Result<BatchSyncResult>> BatchSyncUseCase::pullStep(std::shared_ptr<Run> run) {
    run->report("pulling", "Pulling changes...");
    return parts_.pull->call(run->token, run->fullPull, run->forward("pulling"), run->workspaceId)
        .then(lifetime_.get(), [this, run](const Result<BatchPullResult>& pulled) -> Future<Result<BatchSyncResult>> {
            // Stopping here means that nothing is pushed after a failed pull, and finish() is not
            // reached.
            if (!pulled) return failedWith(pulled);
            run->result.pullResult = *pulled;
            return pushStep(run);
        });
}

// The push's server time is not taken as the pull cursor: changes that other
// clients made between this run's pull and its push would be skipped by the
// next pull. The next pull brings this push's own changes back instead, and
// they apply as no-ops.
Future<Result<BatchSyncResult>> BatchSyncUseCase::pushStep(std::shared_ptr<Run> run) {
    // Pull-only skips the push but still pulls the runner presets; pushResult stays empty, which
    // finish() relies on.
    if (run->pullOnly) return runnerPresetSteps(run);
    run->report("pushing", "Pushing changes...");
    return parts_.push->call(run->token, run->forward("pushing"), run->workspaceId)
        .then(lifetime_.get(), [this, run](const Result<BatchPushResult>& pushed) -> Future<Result<BatchSyncResult>> {
            if (!pushed) return failedWith(pushed);
            run->result.pushResult = *pushed;
            return runnerPresetSteps(run);
        });
}

Future<Result<BatchSyncResult>> BatchSyncUseCase::runnerPresetSteps(std::shared_ptr<Run> run) {
    // Starts as a finished success, so the chain below goes on unchanged when the hook is empty or
    // throws before it returns a future.
    Future<Result<void>> pulled = makeReadyFuture(Result<void>{});
    try {
        run->report("pulling", "Pulling runner presets...");
        if (parts_.pullRunnerPresets) pulled = parts_.pullRunnerPresets(run->token, run->fullPull, run->workspaceId);
    } catch (...) {
        // Runner presets never fail the run.
    }
    // The unnamed parameter drops an error value on purpose: a failed preset pull still leads to
    // the preset push.
    return pulled.then(lifetime_.get(), [this, run](const Result<void>&) -> Future<Result<BatchSyncResult>> {
        Future<Result<void>> pushed = makeReadyFuture(Result<void>{});
        if (!run->pullOnly) {
            try {
                run->report("pushing", "Pushing runner presets...");
                if (parts_.pushRunnerPresets) pushed = parts_.pushRunnerPresets(run->token, run->workspaceId);
            } catch (...) {
                // Runner presets never fail the run.
            }
        }
        return pushed.then(lifetime_.get(), [this, run](const Result<void>&) { return finish(run); });
    });
}

Result<BatchSyncResult> BatchSyncUseCase::finish(const std::shared_ptr<Run>& run) {
    // Empty after a pull-only run, so there are no counts to judge.
    if (run->result.pushResult) {
        const auto& push = *run->result.pushResult;
        // Rejected changes are logged as a failure, yet the run still returns its result as a
        // success with the counts inside.
        if (auto notice = rejectedChangesNotice(push.rejectedCount, push.acceptedCount)) {
            parts_.logger.logSyncFailure(run->workspaceId, LogError(*notice));
        }
    }
    run->result.duration = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - run->startedAt);
    run->report("completed", "Sync complete");
    return run->result;
}

}  // namespace tolvo
