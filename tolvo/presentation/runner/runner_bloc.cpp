/*
 * Takes a runner from loading its requests, through choosing and ordering them, to a run and its
 * result, with the state's type deciding which events count. A start waits in the run queue for
 * its turn, then the service executes it and reports snapshots that become new states. The shared
 * Run record ties these stages together: its flags tell late callbacks whether they may still
 * emit, and it holds the callback that gives the queue turn back. A run that got its turn must
 * release it on each way out, or the queue would not go on.
 */
#include "presentation/runner/runner_bloc.h"

#include <algorithm>

#include "core/logging/app_logger.h"
#include "core/validation/url_param_utils.h"
#include "services/runner/runner_execution_queue.h"
#include "services/runner/runner_execution_service.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger().scoped("execution", "Runner");
    return logger;
}

}  // namespace

RunnerBloc::RunnerBloc(RunnerBlocOptions options, QObject* parent)
    : Bloc(RunnerInitial{}, parent), options_(std::move(options)) {
    // Later code uses the service and the queue without checking them, so a missing one fails at
    // construction.
    if (!options_.service) throw std::invalid_argument("RunnerBloc needs an execution service");
    if (!options_.queue) throw std::invalid_argument("RunnerBloc needs the run queue");
    if (!options_.clock) options_.clock = &Clock::system();
}

RunnerBloc::~RunnerBloc() {
    *alive_ = false;
    // The alive flag is already down, so a snapshot that arrives during or after this cancel is
    // ignored.
    cancelCurrentRun(true);
}

std::optional<std::int64_t> RunnerBloc::runProcessId() const {
    return options_.service->processId();
}

void RunnerBloc::on(const LoadRunnerRequests& e) {
    emitState(RunnerLoading{.nodeId = e.nodeId});
    work(
        [service = options_.service, nodeId = e.nodeId] { return service->loadRequestsForNode(nodeId); },
        [this, e](std::vector<LoadedRequest> loaded) {
            // In the tree's order, as loaded; a preset's own order first.
            std::vector<RunnerRequestItem> items;
            // Each shows the address its tab's field shows: the URL with the query of its rows.
            for (auto& r : loaded)
                items.push_back({r.id, r.name, r.method, UrlParamUtils::constructUrlWithParams(r.url, r.request.params),
                                 r.parentName, r.sortOrder});
            if (e.requestOrder)
                orderByRequestOrder(items, *e.requestOrder, [](const RunnerRequestItem& i) { return i.id; });
            std::set<std::int64_t> selected;
            if (e.selectedRequestIds)
                for (const auto& item : items)
                    if (e.selectedRequestIds->contains(item.id)) selected.insert(item.id);
            // Stored ids that are no longer loaded drop out, and a selection left empty means all.
            // With requests 4 and 5 loaded, a stored {4, 9} selects 4, while a stored {9} selects
            // both.
            if (selected.empty())
                for (const auto& item : items) selected.insert(item.id);
            emitState(RunnerConfiguring{.nodeId = e.nodeId,
                                        .requests = std::move(items),
                                        .selectedRequestIds = std::move(selected),
                                        .config = e.config.value_or(RunnerConfig{})});
        },
        [this, nodeId = e.nodeId](std::exception_ptr failure) {
            log().error("Error loading requests", {.error = LogError(errorDetail(failure))});
            emitState(RunnerError{.message = "Failed to load requests: " + errorDetail(failure), .nodeId = nodeId});
        });
}

void RunnerBloc::on(const UpdateRunnerConfig& e) {
    if (const auto* s = std::get_if<RunnerConfiguring>(&state())) {
        // The handlers change a copy because the pointer looks into the current state, which
        // emitState replaces.
        auto next = *s;
        next.config = e.config;
        emitState(std::move(next));
    }
}

void RunnerBloc::on(const ToggleRequestSelection& e) {
    if (const auto* s = std::get_if<RunnerConfiguring>(&state())) {
        auto next = *s;
        // An erase that removes nothing means the request was not selected, so it is added. An id
        // outside the list does no harm to a start, which goes through the listed requests.
        if (!next.selectedRequestIds.erase(e.requestId)) next.selectedRequestIds.insert(e.requestId);
        emitState(std::move(next));
    }
}

void RunnerBloc::on(const SelectAllRequests&) {
    if (const auto* s = std::get_if<RunnerConfiguring>(&state())) {
        auto next = *s;
        for (const auto& r : next.requests) next.selectedRequestIds.insert(r.id);
        emitState(std::move(next));
    }
}

void RunnerBloc::on(const DeselectAllRequests&) {
    if (const auto* s = std::get_if<RunnerConfiguring>(&state())) {
        auto next = *s;
        next.selectedRequestIds.clear();
        emitState(std::move(next));
    }
}

void RunnerBloc::on(const ReorderRequests& e) {
    const auto* s = std::get_if<RunnerConfiguring>(&state());
    if (!s) return;
    const int size = static_cast<int>(s->requests.size());
    if (e.oldIndex < 0 || e.oldIndex >= size) return;
    // The new index counts positions before the item is taken out, so a move down loses one. In A
    // B C D, moving 0 to 3 gives target 2 and B C A D; moving 3 to 1 keeps target 1 and gives A D
    // B C. A new index equal to the size puts the item last.
    const int target = e.oldIndex < e.newIndex ? e.newIndex - 1 : e.newIndex;
    if (target < 0 || target > size - 1) return;
    auto next = *s;
    auto item = next.requests[static_cast<std::size_t>(e.oldIndex)];
    next.requests.erase(next.requests.begin() + e.oldIndex);
    next.requests.insert(next.requests.begin() + target, std::move(item));
    emitState(std::move(next));
}

void RunnerBloc::on(const StartRunner& e) {
    RunnerConfig config;
    std::vector<std::int64_t> ids;
    if (const auto* s = std::get_if<RunnerConfiguring>(&state())) {
        config = e.config.value_or(s->config);
        // Going through the list rather than the selected set keeps the order the user arranged.
        for (const auto& r : s->requests)
            if (s->isSelected(r.id)) ids.push_back(r.id);
    } else if (std::holds_alternative<RunnerCompleted>(state()) || std::holds_alternative<RunnerError>(state())) {
        if (!e.config || !e.config->hasSelectedRequests())
            return emitState(RunnerError{.message = "No requests selected to run", .nodeId = e.nodeId});
        config = *e.config;
        // These states hold no request list to choose from, so the event's config has to name the
        // ids itself.
        ids = config.selectedRequestIds;
    } else {
        return emitState(RunnerError{.message = "Cannot start runner from current state", .nodeId = e.nodeId});
    }
    if (ids.empty()) return emitState(RunnerError{.message = "No requests selected to run", .nodeId = e.nodeId});
    // The command-line tool would refuse it and end the run with an error: refuse it here, in words.
    if (const auto problem = runnerConfigProblem(config))
        return emitState(RunnerError{.message = *problem, .nodeId = e.nodeId});

    // The running and completed states carry this config, so it must name the ids that were really
    // chosen.
    config = config.copyWith({.selectedRequestIds = ids});
    // Shown as running from here on, even while it waits in the queue; the started flag of the run
    // tells the two apart.
    emitState(RunnerRunning{.nodeId = e.nodeId,
                            .progress = RunnerProgress::running(static_cast<int>(ids.size()), now()),
                            .config = config});

    // An earlier run may still be stopping. Detaching it keeps its last snapshot from replacing
    // the state just emitted.
    cancelCurrentRun(true);
    auto run = std::make_shared<Run>();
    current_ = run;
    std::weak_ptr<bool> alive = alive_;
    options_.queue->enqueue("manual:" + std::to_string(e.nodeId),
                            [this, alive, run, e, config](std::function<void()> done) {
                                // Stored before the checks, because a run that gives up its turn
                                // below does so through this callback.
                                run->releaseQueue = std::move(done);
                                if (alive.expired() || !*alive.lock() || run->cancelled || run->detached)
                                    return release(run);
                                runTask(run, e, config);
                            });
}

void RunnerBloc::runTask(std::shared_ptr<Run> run, StartRunner start, RunnerConfig config) {
    // Set before the service is called, so that a cancel from now on also stops the service.
    run->started = true;
    std::weak_ptr<bool> alive = alive_;
    RunnerStreamListener listener{
        .onProgress =
            [this, alive, run, nodeId = start.nodeId, config](const RunnerProgress& p) {
                if (alive.expired() || !*alive.lock()) return;
                onSnapshot(run, nodeId, config, p);
            },
        .onFailure =
            [this, alive, run, nodeId = start.nodeId](std::exception_ptr failure) {
                if (alive.expired() || !*alive.lock()) return;
                log().error("Execution error", {.error = LogError(errorDetail(failure))});
                if (!run->detached)
                    emitState(RunnerError{.message = "Execution failed: " + errorDetail(failure), .nodeId = nodeId});
                release(run);
            }};
    options_.service->executeRequests(config, start.nodeId, start.workspaceId, std::move(listener),
                                      start.parallelLimit);
}

void RunnerBloc::onSnapshot(const std::shared_ptr<Run>& run, std::int64_t nodeId, const RunnerConfig& config,
                            const RunnerProgress& p) {
    if (p.status == RunnerStatus::running) {
        // After a cancel the service may still report progress; letting it through would turn the
        // cancelled result back into a running one.
        if (!run->cancelled && !run->detached)
            emitState(RunnerRunning{.nodeId = nodeId, .progress = p, .config = config});
        return;
    }
    // A run that was cancelled but not detached still gets here, and its own final snapshot
    // replaces the interim result. Any end other than an error, a cancel included, shows as
    // completed.
    if (!run->detached) {
        if (p.status == RunnerStatus::error)
            emitState(
                RunnerError{.message = p.errorMessage.value_or("Execution failed"), .nodeId = nodeId, .progress = p});
        else
            emitState(RunnerCompleted{.nodeId = nodeId, .progress = p, .config = config});
    }
    release(run);
}

void RunnerBloc::release(const std::shared_ptr<Run>& run) {
    // Can be reached twice for one run, once when it is detached and again at its last snapshot.
    // The callback is moved out, so the turn is given back once.
    if (auto done = std::move(run->releaseQueue)) done();
    // A moved-from std::function has no specified content, so it is emptied explicitly.
    run->releaseQueue = nullptr;
}

void RunnerBloc::cancelCurrentRun(bool detach) {
    if (!current_) return;
    current_->cancelled = true;
    current_->detached = current_->detached || detach;
    // The flags are set first, since the service may report while it is being stopped. A run still
    // waiting has given the service nothing to stop.
    if (current_->started) options_.service->cancel();
    if (detach) {
        // A run that reports to nobody any more lets the queue go on at once; a waiting one is
        // released by its own task when its turn comes.
        release(current_);
        current_.reset();
    }
}

void RunnerBloc::on(const CancelRunner&) {
    // A cancel that arrives once the run has ended (the user confirmed it late) changes nothing:
    // the finished results stay.
    const auto* s = std::get_if<RunnerRunning>(&state());
    if (!s) return;
    // Copied, because the cancel below can bring in a last snapshot that replaces the state the
    // pointer looks into.
    const RunnerRunning running = *s;
    // Not detached, so the results the run reports as it ends are still shown.
    cancelCurrentRun(false);
    const bool waiting = current_ && !current_->started;
    // The run's own last snapshot may have come in while it was stopped; it holds.
    if (std::holds_alternative<RunnerRunning>(state()))
        emitState(RunnerCompleted{.nodeId = running.nodeId,
                                  .progress = running.progress.copyWith(RunnerStatus::cancelled, now()),
                                  .config = running.config});
    // A run cancelled in the queue never starts; nothing else will report for it.
    if (waiting) current_.reset();
}

void RunnerBloc::on(const ResetRunner&) {
    // Detached before the state is reset, so no late report can replace the initial state.
    cancelCurrentRun(true);
    emitState(RunnerInitial{});
}

}  // namespace tolvo
