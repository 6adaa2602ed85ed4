/*
 * Keeps the preset list of one collection or folder in step with the database and runs the list
 * commands against the same repository. Database calls go through work(), which takes the call, a
 * handler for its result and one for its failure. LoadPresets has to come first, because it stores
 * the node ids that reload() later reads from the state. A change to the presets table posts
 * RefreshPresets to the event loop; that event and every successful command end in reload(), which
 * replaces the whole list.
 */
#include "presentation/runner/runner_presets_bloc.h"

#include "core/event_loop.h"
#include "core/logging/app_logger.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger().scoped("execution", "Runner");
    return logger;
}

}  // namespace

RunnerPresetsBloc::RunnerPresetsBloc(std::shared_ptr<RunnerPresetRepository> repository, QObject* parent)
    : Bloc(RunnerPresetsState{}, parent), repository_(std::move(repository)) {
    // Tests the member, because the parameter has already been moved from here.
    if (!repository_) throw std::invalid_argument("RunnerPresetsBloc needs a preset repository");
}

// The flag goes down before the watch is cancelled, so a refresh already posted to the loop finds
// it false, or the pointer expired, and does not touch this object.
RunnerPresetsBloc::~RunnerPresetsBloc() {
    *alive_ = false;
    // Cancelling waits for a callback in progress on the database's worker, never for the loop.
    if (watch_) watch_->cancel();
}

void RunnerPresetsBloc::on(const LoadPresets& e) {
    // Starts from a blank state, so the previous node's presets, error and running ids are gone
    // before the new query answers.
    emitState(RunnerPresetsState{.isLoading = true,
                                 .collectionId = e.collectionId,
                                 .folderId = e.folderId,
                                 .workspaceId = e.workspaceId,
                                 .sourceName = e.sourceName});
    if (watch_) watch_->cancel();
    watch_.reset();
    std::weak_ptr<bool> alive = alive_;
    work(
        [repository = repository_, e, alive, this] {
            auto presets = repository->getPresetsForNode(e.collectionId, e.folderId);
            std::shared_ptr<db::WatchSubscription> watch;
            // With neither id there is nothing to watch, and watch_ stays empty after the load.
            // The callback itself only posts to the event loop, so add() is called there.
            if (e.collectionId || e.folderId) {
                watch = std::make_shared<db::WatchSubscription>(repository->watchPresetTable([alive, this] {
                    postToEventLoop([alive, this] {
                        if (auto a = alive.lock(); a && *a) add(RefreshPresets{});
                    });
                }));
            }
            return std::make_pair(std::move(presets), std::move(watch));
        },
        [this, e](std::pair<std::vector<RunnerPreset>, std::shared_ptr<db::WatchSubscription>> loaded) {
            watch_ = std::move(loaded.second);
            auto next = state();
            next.isLoading = false;
            next.presets = std::move(loaded.first);
            next.error.reset();
            emitState(std::move(next));
            // Counts from state(), as next and loaded.first have both been moved from.
            log().info("Loaded " + std::to_string(state().presets.size()) + " presets for " + e.sourceName,
                       {.function = "_onLoadPresets"});
        },
        [this](std::exception_ptr failure) {
            log().error("Error loading presets", {.error = LogError(errorDetail(failure))});
            auto next = state();
            next.isLoading = false;
            next.error = "Failed to load presets: " + errorDetail(failure);
            emitState(std::move(next));
        });
}

void RunnerPresetsBloc::on(const RefreshPresets&) {
    reload();
}

void RunnerPresetsBloc::reload() {
    // The ids are copied out of the state up front, so the query does not read the bloc. Success
    // also clears an earlier error.
    work([repository = repository_, c = state().collectionId,
          f = state().folderId] { return repository->getPresetsForNode(c, f); },
         [this](std::vector<RunnerPreset> presets) {
             auto next = state();
             next.isLoading = false;
             next.presets = std::move(presets);
             next.error.reset();
             emitState(std::move(next));
         },
         [this](std::exception_ptr failure) {
             auto next = state();
             next.isLoading = false;
             next.error = "Failed to reload presets: " + errorDetail(failure);
             emitState(std::move(next));
         });
}

// Runs one repository call and re-reads the list once it succeeds. With showLoading the flag is
// raised first and lowered by reload(), or here on failure; the presets stay in the state
// meanwhile. A failed delete reads "Failed to delete preset: " plus the detail.
template <class Command>
void RunnerPresetsBloc::command(Command run, bool showLoading, std::string failurePrefix) {
    if (showLoading) {
        auto next = state();
        next.isLoading = true;
        emitState(std::move(next));
    }
    work([repository = repository_, run = std::move(run)] { run(*repository); }, [this] { reload(); },
         [this, showLoading, failurePrefix](std::exception_ptr failure) {
             log().error(failurePrefix, {.error = LogError(errorDetail(failure))});
             auto next = state();
             if (showLoading) next.isLoading = false;
             next.error = failurePrefix + ": " + errorDetail(failure);
             emitState(std::move(next));
         });
}

void RunnerPresetsBloc::on(const DuplicatePreset& e) {
    command([id = e.presetId](RunnerPresetRepository& r) { r.duplicatePreset(id); }, true,
            "Failed to duplicate preset");
}

void RunnerPresetsBloc::on(const DeletePreset& e) {
    command([id = e.presetId](RunnerPresetRepository& r) { r.deletePreset(id); }, true, "Failed to delete preset");
}

void RunnerPresetsBloc::on(const ToggleDefaultPreset& e) {
    command([id = e.presetId](RunnerPresetRepository& r) { r.toggleDefaultPreset(id); }, false,
            "Failed to toggle default preset");
}

void RunnerPresetsBloc::on(const PresetRunStarted& e) {
    // A repeated start changes nothing and emits nothing, so listeners are not made to render
    // again.
    if (state().runningPresetIds.contains(e.presetId)) return;
    auto next = state();
    next.runningPresetIds.insert(e.presetId);
    emitState(std::move(next));
}

void RunnerPresetsBloc::on(const PresetRunFinished& e) {
    if (!state().runningPresetIds.contains(e.presetId)) return;
    auto next = state();
    next.runningPresetIds.erase(e.presetId);
    emitState(std::move(next));
}

}  // namespace tolvo
