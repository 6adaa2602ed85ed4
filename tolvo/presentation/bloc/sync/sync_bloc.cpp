/*
 * Turns sync requests, coordinator notices and database counts into the single SyncState that the
 * presentation layer watches. Notices and counts come back through add() as events, and the
 * handlers emit states from them, mostly starting from a copy of the shared base so that the
 * pending count survives. SyncInitialized has to come first: it sets the workspace and role,
 * registers them with the coordinator and opens the subscriptions, and without a workspace the run
 * requests return early. The flags running_ and askedRunQueued_ decide whether the coordinator's
 * notices or the requested run itself reports the end of a run. SyncReset drops the subscriptions
 * and returns to SyncInitial.
 */
#include "presentation/bloc/sync/sync_bloc.h"

#include <utility>

#include <QString>

#include "core/logging/sync_logger.h"

namespace tolvo {

namespace {

// The rejected count includes the held-back changes, so they are subtracted to keep the two groups
// apart: 5 rejected with 2 held back gives 3 refused and 2 held back.
SyncCompletedEvent completedEvent(const WorkspaceSyncResult& result) {
    return {.downloadedCount = result.pulledChanges,
            .uploadedCount = result.pushedChanges,
            .duration = result.duration,
            .refusedCount = result.rejectedChanges - result.heldBackChanges,
            .heldBackCount = result.heldBackChanges};
}

const SyncLogger& logger() {
    return SyncLogger::shared();
}

// Starts from an explicit JSON object, so an empty list gives {} and not null. A key given twice
// keeps its last value.
LogMetadata meta(std::initializer_list<std::pair<const char*, nlohmann::json>> entries) {
    LogMetadata m = LogMetadata::object();
    for (const auto& [key, value] : entries) m[key] = value;
    return m;
}

// A default-constructed json is null, so the key stays in the log entry even when there is no id.
nlohmann::json idOrNull(const std::optional<std::int64_t>& id) {
    return id ? nlohmann::json(*id) : nlohmann::json();
}

nlohmann::json roleOrNull(const std::optional<WorkspaceRole>& role) {
    return role ? nlohmann::json(workspaceRoleName(*role)) : nlohmann::json();
}

// There is no default label, so a compiler that warns about switches can point out a phase added
// later. The return after the switch covers a value that matches no case.
SyncPhase phaseOf(WorkspaceSyncPhase phase) {
    switch (phase) {
        case WorkspaceSyncPhase::pulling:
            return SyncPhase::pulling;
        case WorkspaceSyncPhase::pushing:
            return SyncPhase::pushing;
        case WorkspaceSyncPhase::completed:
            return SyncPhase::completed;
        case WorkspaceSyncPhase::starting:
            return SyncPhase::starting;
    }
    return SyncPhase::starting;
}

SyncInProgress inProgress(SyncStateBase base, SyncPhase phase, std::optional<std::int64_t> current = std::nullopt,
                          std::optional<std::int64_t> total = std::nullopt,
                          std::optional<std::string> message = std::nullopt) {
    SyncInProgress s;
    // Assigns just the base part of s; the fields of SyncInProgress itself are set one by one
    // below.
    static_cast<SyncStateBase&>(s) = std::move(base);
    s.phase = phase;
    s.currentItem = current;
    s.totalItems = total;
    s.message = std::move(message);
    return s;
}

// Carries the shared fields over into a state of type S, whose own fields keep their defaults. S
// must derive from SyncStateBase and be default-constructible.
template <class S>
S withBase(SyncStateBase base) {
    S s;
    static_cast<SyncStateBase&>(s) = std::move(base);
    return s;
}

}  // namespace

// The first match wins, so the order of the tests is part of the result: "Server timeout" becomes
// serverError, because "server" is tested before "timeout". The text is lowercased first, so the
// parts searched for must be written in lower case.
SyncErrorType categorizeSyncError(const std::string& message) {
    const auto text = QString::fromStdString(message).toLower().toStdString();
    const auto has = [&](const char* part) { return text.find(part) != std::string::npos; };
    if (has("offline") || has("no connection")) return SyncErrorType::offline;
    if (has("unauthorized") || has("401")) return SyncErrorType::unauthorized;
    if (has("server") || has("500")) return SyncErrorType::serverError;
    if (has("timeout")) return SyncErrorType::timeout;
    if (has("conflict")) return SyncErrorType::conflict;
    return SyncErrorType::unknown;
}

std::string syncErrorText(SyncErrorType type, const std::string& message) {
    switch (type) {
        case SyncErrorType::offline:
            return "No internet connection. Changes will sync when you're back online.";
        case SyncErrorType::unauthorized:
            return "Session expired. Please log in again.";
        case SyncErrorType::serverError:
            return "Server error. Please try again later.";
        case SyncErrorType::timeout:
            return "Connection timed out. Please check your network.";
        case SyncErrorType::conflict:
            return "Sync conflicts detected. Please resolve them to continue.";
        // The raw message is shown just for an unknown type; the other types replace it with a
        // fixed text.
        case SyncErrorType::unknown:
            return message;
    }
    return message;
}

std::string SyncCompleted::summary() const {
    if (!hasChanges()) return "Already up to date";
    std::string text;
    if (downloadedCount > 0) text = std::to_string(downloadedCount) + " downloaded";
    // The comma is added only after a download part: 3 down and 2 up give "3 downloaded, 2
    // uploaded", while 2 up alone give "2 uploaded".
    if (uploadedCount > 0) text += (text.empty() ? "" : ", ") + std::to_string(uploadedCount) + " uploaded";
    return text;
}

// Empty when nothing was left behind. With 1 held back and 2 refused it reads "1 change was not
// sent: ...", then "2 changes were refused by the server.", then "They stay pending."
std::string SyncCompleted::leftBehindText() const {
    const auto changes = [](std::int64_t n) { return std::to_string(n) + (n == 1 ? " change" : " changes"); };
    std::string text;
    if (heldBackCount > 0)
        text = changes(heldBackCount) + (heldBackCount == 1 ? " was" : " were") +
               " not sent: this workspace's encryption key is not available on this device yet.";
    if (refusedCount > 0)
        text += (text.empty() ? "" : " ") + changes(refusedCount) + (refusedCount == 1 ? " was" : " were") +
                " refused by the server.";
    // Singular or plural follows the sum of both groups, so one held back and one refused already
    // take "They".
    if (!text.empty()) text += heldBackCount + refusedCount == 1 ? " It stays pending." : " They stay pending.";
    return text;
}

const SyncStateBase& syncBase(const SyncState& state) {
    // The explicit return type matters: without it the lambda would return a sliced copy, and the
    // function a reference to a temporary. The reference points into the given variant, so it must
    // not be used after that state is replaced.
    return std::visit([](const auto& s) -> const SyncStateBase& { return s; }, state);
}

// Initialisers run in the order the members are declared, so deps_ must be declared before clock_,
// which reads from it. The clock and contexts pointers must be set.
SyncBloc::SyncBloc(SyncBlocDependencies deps, QObject* parent)
    : Bloc(SyncInitial{}, parent), deps_(std::move(deps)), clock_(*deps_.clock) {
    contextSwitches_ = deps_.contexts->progressStream().subscribe([this](const ContextSwitchingState& s) {
        // A switch that completes before a workspace is set needs no event, since SyncInitialized
        // opens the count watches itself.
        if (s.isComplete && workspaceId_) add(DatabaseContextChanged{});
    });
}

SyncBloc::~SyncBloc() = default;

// ---- subscriptions ----

void SyncBloc::subscribeCoordinator() {
    // Assigning replaces the subscription held so far; SyncDisposed and SyncReset replace it with
    // an empty one.
    coordinatorEvents_ =
        deps_.coordinator->syncEvents().subscribe([this](const SyncCoordinatorEvent& e) { onCoordinatorEvent(e); });
}

void SyncBloc::onCoordinatorEvent(const SyncCoordinatorEvent& e) {
    using T = SyncCoordinatorEventType;
    switch (e.type) {
        case T::syncStarted:
        case T::initialSyncStarted:
            return add(SyncStarted{});
        case T::syncProgress:
            // A progress notice without details is dropped, leaving the state as it is.
            if (e.progress)
                add(SyncProgressUpdated{phaseOf(e.progress->phase), e.progress->current, e.progress->total,
                                        e.progress->message});
            return;
        case T::syncCompleted:
        case T::initialSyncCompleted:
            // A run this holder requested reports its own result.
            if (running_ || askedRunQueued_) return;
            if (e.result) return add(completedEvent(*e.result));
            // A completion without a result still goes through as zero counts, so the finish time
            // and the pending count are refreshed.
            return add(SyncCompletedEvent{0, 0, std::chrono::milliseconds(0)});
        case T::syncFailed:
            // Unlike a completion, a failure passes while running_ is set: the finish step of a
            // requested run adds events just for success and offline, so the failure has to come
            // from here.
            if (askedRunQueued_) return;
            return add(SyncFailed{e.error.value_or("Unknown error"), true});
        case T::periodicTick:
            // A tick takes the same path as a user's request, so the workspace, local-mode and
            // role checks apply to it too.
            return add(SyncRequested{false, role_, false, true});
        case T::wentOffline:
            return add(WentOffline{});
        case T::cameOnline:
            return add(CameOnline{});
        case T::networkReconnected:
            return add(NetworkReconnected{});
        default:
            return;
    }
}

void SyncBloc::cancelPendingCounts() {
    for (auto& w : watches_) w.cancel();
}

// The watch callbacks run on the database's worker: each count comes back as an event.
void SyncBloc::subscribePendingCounts(std::int64_t workspaceId) {
    cancelPendingCounts();
    parts_[0] = parts_[1] = parts_[2] = 0;
    countedParts_ = 0;
    // Each set of watches gets its own number, which its callbacks carry along. A count from a
    // cancelled watch that arrives late then has an old number and is dropped by the
    // PendingPartCounted handler.
    const auto generation = ++watchGeneration_;
    const auto report = [this, generation](int part) {
        return [this, generation, part](std::int64_t count) { add(PendingPartCounted{part, count, generation}); };
    };
    try {
        watches_[0] = deps_.dataSource->watchPendingPushCount(workspaceId, report(0));
        watches_[1] = deps_.dataSource->watchPendingEnvironmentCount(workspaceId, report(1));
        watches_[2] = deps_.dataSource->watchPendingEnvironmentVariableCount(workspaceId, report(2));
    } catch (const std::exception& e) {
        // A watch that could not be opened leaves its bit in countedParts_ unset, so
        // watchedPendingTotal() stays empty and readPendingTotal() uses the counts it reads
        // itself.
        logger().logBlocWarning("Failed to watch pending changes", LogError(e));
    }
}

void SyncBloc::on(const PendingPartCounted& e) {
    if (e.watchGeneration != watchGeneration_) return;
    parts_[e.part] = e.count;
    // One bit per part records that it has reported, because a count of 0 is a valid answer and
    // can't mark a missing one. A repeated count sets the same bit again.
    countedParts_ |= 1u << e.part;
    // The sum goes out after each part, with 0 for those still missing: parts of 4, 0 and 1
    // arriving in turn give 4, 4 and 5.
    add(PendingChangesUpdated{parts_[0] + parts_[1] + parts_[2]});
}

std::optional<std::int64_t> SyncBloc::watchedPendingTotal() const {
    // All three bits are needed: with parts 0 and 2 in, the mask is 0b101 and there is no total
    // yet.
    if (countedParts_ != 0b111) return std::nullopt;
    return parts_[0] + parts_[1] + parts_[2];
}

// Reads the node count, then the environment count, and passes the total to `then`. The watched
// total is looked up last and wins if it is complete by then, otherwise the two reads are added.
// If the node read fails, `then` gets the watched total or nullopt, which means unknown and not
// zero; callers choose their own fallback.
void SyncBloc::readPendingTotal(std::int64_t workspaceId, std::function<void(std::optional<std::int64_t>)> then) {
    work([source = deps_.dataSource, workspaceId] { return source->getPendingPushCount(workspaceId); },
         [this, then](std::int64_t nodes) {
             follow(deps_.environments->getPendingEnvironmentCount(), [this, then, nodes](std::int64_t environments) {
                 then(watchedPendingTotal().value_or(nodes + environments));
             });
         },
         [this, then](std::exception_ptr) { then(watchedPendingTotal()); });
}

// Returns false when no interval is saved or it is not positive, which means manual sync. A saved
// 300 starts a run every 300 seconds.
bool SyncBloc::resumePeriodicFromPreference(const char* message) {
    const auto seconds = deps_.preferences->getInt(kIntervalKey);
    if (!seconds || *seconds <= 0) return false;
    deps_.coordinator->startPeriodicSync(std::chrono::seconds(*seconds));
    logger().logBloc(message, meta({{"workspace_id", idOrNull(workspaceId_)}, {"interval_seconds", *seconds}}));
    return true;
}

// ---- workspace and role ----

void SyncBloc::on(const SyncInitialized& e) {
    logger().logBloc("SyncInitialized",
                     meta({{"workspace_id", e.workspaceId}, {"user_role", workspaceRoleName(e.role)}}));
    // The workspace and role are set before anything is subscribed, because the handlers of the
    // events that follow read them.
    workspaceId_ = e.workspaceId;
    role_ = e.role;
    deps_.coordinator->setUserRole(workspaceRoleName(e.role));
    deps_.coordinator->registerWorkspace(e.workspaceId);
    // Subscribed before connectivity monitoring starts, so that its first notice finds a listener.
    subscribeCoordinator();
    subscribePendingCounts(e.workspaceId);
    deps_.coordinator->startConnectivityMonitoring();
    // The id is captured by value because the callback may run after the event is gone. The idle
    // state waits for the count, so it starts with the number read.
    readPendingTotal(e.workspaceId, [this, id = e.workspaceId](std::optional<std::int64_t> total) {
        emitState(SyncIdle{{id, total.value_or(0), false, std::nullopt}});
        if (!resumePeriodicFromPreference("Resumed periodic sync from saved interval"))
            logger().logBloc("Initialized for workspace (manual sync mode)", meta({{"workspace_id", id}}));
        // A push that was cut off when the application last ended (a kill, an outage) goes on now,
        // at start or sign-in, not at the next "Sync Now".
        const auto cutOff = deps_.preferences->getBool(kPushUnderWayKey + std::to_string(id)).value_or(false);
        if (cutOff && total.value_or(0) > 0 && role_ && *role_ != WorkspaceRole::viewer) {
            // total has a value here, since value_or(0) > 0 rules out the empty case.
            logger().logBloc("Pushing the changes left pending", meta({{"pending", *total}}));
            add(SyncRequested{});
        }
    });
}

void SyncBloc::on(const WorkspaceChanged& e) {
    logger().logBloc("WorkspaceChanged", meta({{"old_workspace_id", idOrNull(e.oldWorkspaceId)},
                                               {"new_workspace_id", e.newWorkspaceId},
                                               {"user_role", workspaceRoleName(e.role)}}));
    // The old workspace goes first: if both ids were the same, the reverse order would undo the
    // new registration. The coordinator subscription and the connectivity monitoring from
    // SyncInitialized carry on, so they are not set up again.
    if (e.oldWorkspaceId) deps_.coordinator->unregisterWorkspace(*e.oldWorkspaceId);
    workspaceId_ = e.newWorkspaceId;
    role_ = e.role;
    deps_.coordinator->setUserRole(workspaceRoleName(e.role));
    deps_.coordinator->registerWorkspace(e.newWorkspaceId);
    subscribePendingCounts(e.newWorkspaceId);
    readPendingTotal(e.newWorkspaceId, [this, id = e.newWorkspaceId](std::optional<std::int64_t> total) {
        emitState(SyncIdle{{id, total.value_or(0), false, std::nullopt}});
        resumePeriodicFromPreference("Resumed periodic sync from saved interval (workspace change)");
    });
}

void SyncBloc::on(const RoleChanged& e) {
    // An unset role_ differs from every role, so the first role always goes through.
    if (role_ == e.role) return;
    logger().logBloc("RoleChanged", meta({{"old_role", roleOrNull(role_)}, {"new_role", workspaceRoleName(e.role)}}));
    role_ = e.role;
    deps_.coordinator->setUserRole(workspaceRoleName(e.role));
}

// ---- runs ----

void SyncBloc::on(const SyncRequested& e) {
    // Cleared before any early return: a repeated request that is turned away below must not keep
    // silencing the coordinator's notices.
    askedRunQueued_ = false;
    if (!workspaceId_) return logger().logBlocWarning("No workspace ID - cannot sync");
    if (deps_.contexts->currentContextType() == WorkspaceContextManager::kLocal)
        return logger().logBloc("Sync skipped - local mode");
    // Copied, so the callbacks below keep to the workspace the request was made for even if
    // workspaceId_ changes meanwhile.
    const auto workspaceId = *workspaceId_;
    // The event's role takes precedence over the stored one. With neither known, viewer is false
    // and the run counts as one that may push.
    const auto role = e.role ? e.role : role_;
    const bool viewer = role == WorkspaceRole::viewer;
    if (viewer) logger().logBlocWarning("Viewer attempting sync - will only allow PULL (no push)");
    const auto run = [this, e, workspaceId, viewer] {
        emitState(inProgress({workspaceId, base().pendingChangesCount, false, std::nullopt}, SyncPhase::starting));
        // Set before syncNow, so that the coordinator's completion notice for this run is already
        // skipped when it comes.
        running_ = true;
        // Written before the run and removed only on success, so a run that is killed or fails
        // leaves the mark for the next SyncInitialized. The key ends in the workspace id, which
        // keeps the marks of different workspaces apart.
        if (!viewer) deps_.preferences->setBool(kPushUnderWayKey + std::to_string(workspaceId), true);
        follow(deps_.coordinator->syncNow(workspaceId, {.force = e.force, .manualTrigger = e.manualTrigger}),
               [this, e, viewer, workspaceId](const SyncCoordinatorResult& result) {
                   // A run under way (the first pull after signing in, a periodic one) may have
                   // read the changes before the user's last edit: what the user asked for runs
                   // once it ends, instead of being dropped while its end is shown as done.
                   const auto underWay = result.status == SyncCoordinatorResultStatus::alreadySyncing && e.manualTrigger
                                             ? deps_.coordinator->runUnderWay(workspaceId)
                                             : std::nullopt;
                   // Only a manual request waits. Another one that meets alreadySyncing goes on to
                   // finish, which adds no completion for that status.
                   if (underWay) {
                       return follow(*underWay, [this, e] {
                           // askedRunQueued_ takes over from running_ in the same step. With both
                           // unset, the completion notice of the run that just ended would be
                           // shown as the end of the one the user asked for.
                           running_ = false;
                           askedRunQueued_ = true;
                           // The request passes through the whole handler again, checks included,
                           // and waits again if another run has started by then.
                           add(e);
                       });
                   }
                   const auto finish = [this, e, result, viewer, workspaceId] {
                       running_ = false;
                       if (result.status == SyncCoordinatorResultStatus::success && result.result) {
                           deps_.preferences->remove(kPushUnderWayKey + std::to_string(workspaceId));
                           auto completed = completedEvent(*result.result);
                           // The coordinator's result and the environment sync count held-back
                           // changes separately: 1 from the run and 2 from the environments are
                           // shown as 3.
                           if (!viewer) completed.heldBackCount += deps_.environments->heldBackChanges(workspaceId);
                           add(completed);
                       } else if (result.status == SyncCoordinatorResultStatus::offline)
                           add(WentOffline{});
                       // Sent whatever the status, and after the environment sync, so the periodic
                       // run counts as finished only once both parts have ended.
                       if (e.isPeriodic) deps_.coordinator->notifyPeriodicSyncCompleted();
                   };
                   // A viewer's run ends here, without the environment sync.
                   if (viewer) return finish();
                   if (!deps_.environments->dependencies().isComplete()) {
                       logger().logBlocWarning("Environment sync skipped — coordinator deps not initialized");
                       return finish();
                   }
                   // Environments follow the coordinator's run, and finish reads their held-back
                   // count afterwards. A failure here is just logged: the reported outcome stays
                   // that of the coordinator's run.
                   follow(deps_.environments->syncNow(), [finish](bool synced) {
                       if (!synced) logger().logBlocWarning("Environment sync failed");
                       finish();
                   });
               });
    };
    work([source = deps_.dataSource, workspaceId] { return source->workspaceExists(workspaceId); },
         [this, run, workspaceId](bool exists) {
             if (exists) return run();
             logger().logBlocWarning("Workspace not in current DB - stale sync context", std::nullopt,
                                     meta({{"workspace_id", workspaceId}}));
             // No in-progress state has been emitted and running_ is not set yet, so there is
             // nothing to undo. The message holds none of the words categorizeSyncError looks for,
             // so it is typed unknown and shown as written.
             add(SyncFailed{"Sync context mismatch. Please logout and login again.", false});
         },
         [run](std::exception_ptr failure) {
             logger().logBlocWarning("Error checking workspace existence", LogError(errorDetail(failure)));
             // Only a clear "does not exist" stops the run; a failed check does not.
             run();
         });
}

void SyncBloc::on(const InitialSyncRequested&) {
    if (!workspaceId_) return;
    // The result is ignored because the outcome arrives as a coordinator notice, which passes
    // since running_ is not set here. The same holds for the pull-only and push-only requests.
    follow(deps_.coordinator->performInitialSync(*workspaceId_), [](const SyncCoordinatorResult&) {});
}

void SyncBloc::on(const PullOnlyRequested&) {
    if (!workspaceId_) return;
    emitState(inProgress({workspaceId_, base().pendingChangesCount, false, std::nullopt}, SyncPhase::pulling));
    follow(deps_.coordinator->syncNow(*workspaceId_), [](const SyncCoordinatorResult&) {});
}

void SyncBloc::on(const PushOnlyRequested&) {
    if (!workspaceId_) return;
    if (role_ == WorkspaceRole::viewer) {
        logger().logBlocWarning("Viewer attempted push-only sync - BLOCKED");
        return add(SyncFailed{"Viewers cannot push changes to the server", false});
    }
    emitState(inProgress({workspaceId_, base().pendingChangesCount, false, std::nullopt}, SyncPhase::pushing));
    follow(deps_.coordinator->syncNow(*workspaceId_), [](const SyncCoordinatorResult&) {});
}

// ---- states from notices ----

void SyncBloc::on(const SyncStarted&) {
    // The copy keeps the pending count, the offline flag and the last sync time; just the
    // workspace is brought up to date.
    auto b = base();
    b.workspaceId = workspaceId_;
    emitState(inProgress(b, SyncPhase::starting, std::nullopt, std::nullopt, std::string("Starting sync...")));
}

void SyncBloc::on(const SyncProgressUpdated& e) {
    if (const auto* running = std::get_if<SyncInProgress>(&state())) {
        auto next = *running;
        next.workspaceId = workspaceId_;
        next.phase = e.phase;
        // A field missing from the update keeps its earlier value: after a total of 20, an update
        // with item 5 and no total still shows 5 of 20.
        if (e.currentItem) next.currentItem = e.currentItem;
        if (e.totalItems) next.totalItems = e.totalItems;
        if (e.message) next.message = e.message;
        return emitState(next);
    }
    // Progress that arrives in any other state starts a new in-progress state from the shared
    // fields.
    auto b = base();
    b.workspaceId = workspaceId_;
    emitState(inProgress(b, e.phase, e.currentItem, e.totalItems, e.message));
}

void SyncBloc::on(const SyncCompletedEvent& e) {
    // Taken before the recount, which ends later, so the sync time is that of the run and not of
    // the database read.
    const auto finishedAt = clock_.now();
    const auto kept = base().pendingChangesCount;
    const auto done = [this, e, finishedAt](std::int64_t count) {
        // The offline flag is read when the state is emitted, so a connection lost during the
        // recount still shows.
        emitState(SyncCompleted{{workspaceId_, count, base().isOffline, finishedAt},
                                e.downloadedCount,
                                e.uploadedCount,
                                e.duration,
                                e.refusedCount,
                                e.heldBackCount});
    };
    if (!workspaceId_) return done(kept);
    readPendingTotal(*workspaceId_, [done, kept](std::optional<std::int64_t> total) {
        if (!total) logger().logBlocWarning("Failed to refresh pending count after sync — keeping last known");
        // Only an unknown total falls back to the earlier count; a total of 0 is a real answer and
        // is shown.
        done(total.value_or(kept));
    });
}

void SyncBloc::on(const SyncFailed& e) {
    auto b = base();
    b.workspaceId = workspaceId_;
    emitState(SyncError{b, e.message, categorizeSyncError(e.message), e.isRetryable});
}

void SyncBloc::on(const WentOffline&) {
    // Stays set until NetworkReconnected takes it; CameOnline leaves it alone.
    offlineSinceLastRun_ = true;
    auto b = base();
    b.workspaceId = workspaceId_;
    b.isOffline = true;
    emitState(SyncOffline{b, b.pendingChangesCount});
}

void SyncBloc::emitIdle() {
    auto b = base();
    b.workspaceId = workspaceId_;
    // This sets it apart from the idle state after ClearSyncError or DismissSyncNotification,
    // which keep the offline flag as it was.
    b.isOffline = false;
    emitState(withBase<SyncIdle>(b));
}

void SyncBloc::on(const CameOnline&) {
    emitIdle();
}

// The offline card promises that changes sync on reconnecting: the ones waiting go now.
void SyncBloc::on(const NetworkReconnected&) {
    emitIdle();
    // Read and cleared in one step, so a second reconnect notice without another outage starts
    // nothing.
    const bool waited = std::exchange(offlineSinceLastRun_, false);
    // With 3 changes waiting after an outage one run is requested; with none waiting, or a
    // requested run still going, none is.
    if (waited && base().pendingChangesCount > 0 && !running_) add(SyncRequested{.role = role_});
}

void SyncBloc::on(const PendingChangesUpdated& e) {
    // Idle and in-progress states take the new count in place, and an initial one becomes idle. An
    // error or offline state matches no branch and stays, so a count change doesn't wipe its
    // message.
    const auto& s = state();
    if (const auto* idleState = std::get_if<SyncIdle>(&s)) {
        auto next = *idleState;
        next.pendingChangesCount = e.count;
        if (workspaceId_) next.workspaceId = workspaceId_;
        return emitState(next);
    }
    if (const auto* running = std::get_if<SyncInProgress>(&s)) {
        auto next = *running;
        next.workspaceId = workspaceId_;
        next.pendingChangesCount = e.count;
        return emitState(next);
    }
    if (std::holds_alternative<SyncInitial>(s))
        return emitState(SyncIdle{{workspaceId_, e.count, false, std::nullopt}});
    // A count that arrives after a completed run ends its notice, but the idle state keeps the
    // time of that run.
    if (const auto* completed = std::get_if<SyncCompleted>(&s))
        return emitState(SyncIdle{{workspaceId_, e.count, false, completed->lastSyncTime}});
}

void SyncBloc::on(const ClearSyncError&) {
    auto b = base();
    b.workspaceId = workspaceId_;
    emitState(withBase<SyncIdle>(b));
}

void SyncBloc::on(const DismissSyncNotification&) {
    // A dismissal that comes late must not replace a newer state, such as a run in progress or an
    // error.
    if (!std::holds_alternative<SyncCompleted>(state())) return;
    auto b = base();
    b.workspaceId = workspaceId_;
    emitState(withBase<SyncIdle>(b));
}

// ---- periodic sync and lifetime ----

void SyncBloc::on(const StartPeriodicSync& e) {
    // Does not save the interval: resumePeriodicFromPreference reads the preference, which is not
    // written here.
    deps_.coordinator->startPeriodicSync(e.interval);
}

void SyncBloc::on(const StopPeriodicSync&) {
    deps_.coordinator->stopPeriodicSync();
}

void SyncBloc::on(const SyncDisposed&) {
    // Subscriptions go before the coordinator is disposed, so notices sent while it shuts down no
    // longer reach this object.
    coordinatorEvents_ = {};
    cancelPendingCounts();
    deps_.coordinator->dispose();
}

void SyncBloc::on(const SyncReset&) {
    logger().logBloc("Resetting SyncBloc state (logout/user change)");
    coordinatorEvents_ = {};
    cancelPendingCounts();
    // Makes counts that are already on their way stale. Otherwise one could arrive after the reset
    // and turn the SyncInitial state below into an idle one.
    ++watchGeneration_;
    contextSwitches_ = {};
    deps_.coordinator->stopPeriodicSync();
    // Has to come before workspaceId_ is cleared, as the id is needed to unregister.
    if (workspaceId_) deps_.coordinator->unregisterWorkspace(*workspaceId_);
    workspaceId_.reset();
    role_.reset();
    // A run cut off by the reset would otherwise leave these set and hold back the completion
    // notices of the next session.
    running_ = false;
    askedRunQueued_ = false;
    emitState(SyncInitial{});
    logger().logBloc("SyncBloc reset complete - ready for new user/session");
}

void SyncBloc::on(const DatabaseContextChanged&) {
    // Opens the watches again after the context switch, starting from zero parts under a new
    // generation. The workspace is checked once more because a reset may come between the notice
    // and this event.
    if (workspaceId_) subscribePendingCounts(*workspaceId_);
}

}  // namespace tolvo
