/*
 * Takes a request from its execute event to a loading, failure or response state, and then records
 * the shown response in history. A send has an id and a cancel token held in running_, and its
 * callbacks check both so that a cancelled or replaced send shows nothing. A send without scripts
 * goes to the repository; a stored request is first checked for scripts in its hierarchy, and when
 * there are none its workspace reads are kept for the next send. Worker jobs capture copies and
 * service pointers, not this object, whose members are changed in its event handlers and
 * callbacks. Recording runs as a later event and job, whose result adds the file path to the shown
 * state and may refresh the kept reads.
 */
#include "presentation/request/request_execution_bloc.h"

#include "core/logging/app_logger.h"
#include "data/database_changes.h"
#include "features/scripts/presentation/script_execution_factory.h"
#include "presentation/request/hierarchy_variable_substitution.h"

namespace tolvo {

namespace {

AppLogger executionLog() {
    return AppLogger::shared().scoped("execution", "Request");
}

bool draftHasScripts(const RequestData& request) {
    // Whitespace alone counts as no script: a prescript of two spaces and a newline with an empty
    // postscript gives false.
    const auto blank = [](const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; };
    return !blank(request.prescript) || !blank(request.postscript);
}

Json jsonList(const auto& items) {
    Json out = Json::array();
    for (const auto& item : items) out.push_back(item.toJson());
    return out;
}

}  // namespace

std::string loadingMessage(const RequestExecutionLoading& loading) {
    return loading.message.value_or("Sending request...");
}

// self_ owns a small cell that holds the raw this pointer. Phase reports posted from a worker keep
// a weak pointer to the cell, and locking it fails once this object has gone.
RequestExecutionBloc::RequestExecutionBloc(RequestExecutionDependencies deps, QObject* parent)
    : Bloc(RequestExecutionInitial{}, parent),
      deps_(std::move(deps)),
      self_(std::make_shared<RequestExecutionBloc*>(this)) {}

RequestExecutionBloc::~RequestExecutionBloc() {
    // Jobs share ownership of the token, so a worker can still read the cancellation after this
    // object is destroyed.
    if (running_) running_->token->cancel();
    // A response shown just before the holder went is still recorded in history.
    for (const auto& left : unrecorded_) {
        // recordJob runs here, while deps_ still exists, and the job it returns no longer needs
        // this object. The null last argument turns off the re-read, since nobody is left to keep
        // its result.
        startOnThreadPool([job = recordJob(*left.event, left.shown, nullptr)] {
            try {
                job();
            } catch (const std::exception& e) {
                executionLog().warning("Background response save failed", {.error = LogError(e)});
            }
        });
    }
}

// Both tests matter. After a user cancel, running_ still holds the same id and the token gives the
// answer; after a newer send took over, the id differs as well.
bool RequestExecutionBloc::isCurrent(std::uint64_t id, const CancelTokenPtr& token) const {
    return !token->isCancelled() && running_ && running_->id == id;
}

// The token of a newer execution stays held.
void RequestExecutionBloc::release(std::uint64_t id) {
    if (running_ && running_->id == id) running_.reset();
}

void RequestExecutionBloc::cancelRunning(const std::string& reason) {
    // A second cancel of the same send does nothing, so lastCancelReason_ keeps the first reason.
    // running_ stays set here; the send's own callback releases it.
    if (!running_ || running_->token->isCancelled()) return;
    lastCancelReason_ = reason;
    running_->token->cancel();
    executionLog().debug("Request cancelled: " + reason);
}

// What scripts kept for the session that counts for the send: those of the environment it resolves with.
ExtraVariables RequestExecutionBloc::runtimeVariablesOf(const ExecuteRequest& e) const {
    ExtraVariables out;
    // Without a store of session values the result is simply empty.
    if (deps_.runtimeVariables)
        for (const auto& [name, value] : deps_.runtimeVariables->forEnvironment(e.workspaceId, e.environmentId))
            out[name] = value;
    return out;
}

void RequestExecutionBloc::on(const ExecuteRequest& request) {
    // This must come before running_ is replaced below, because running_ is where the token of the
    // earlier send is found.
    cancelRunning("New request started");
    // The jobs and callbacks outlive this handler's reference, so they share one immutable copy of
    // the event.
    const auto event = std::make_shared<const ExecuteRequest>(request);
    const ExecuteRequest& e = *event;
    const auto id = ++nextId_;
    auto token = std::make_shared<CancelToken>();
    running_ = Running{id, token};
    // A node id is enough to take the script path even when the draft has no scripts: the request
    // may inherit them from its hierarchy, which is known only after a database read. That path
    // falls back to a plain send when it finds none.
    const bool scripts = e.executeScripts && (e.nodeId || draftHasScripts(e.requestData)) && scriptsAvailable();
    executionLog().debug("Execute request: executeScripts=" + std::string(e.executeScripts ? "true" : "false") +
                         ", nodeId=" + (e.nodeId ? std::to_string(*e.nodeId) : "null") +
                         ", shouldExecuteScripts=" + (scripts ? "true" : "false"));
    executionLog().debug(scripts ? "Using script-aware execution path" : "Using standard execution path (no scripts)");
    if (scripts) {
        executeWithScripts(event, id, token);
    } else {
        executeWithoutScripts(event, id, token, runtimeVariablesOf(e));
    }
}

RequestExecution RequestExecutionBloc::plainExecution(const ExecuteRequest& e, CancelTokenPtr token,
                                                      ExtraVariables extra) {
    // A missing environment is passed on as -1, while a missing node id or ephemeral source stays
    // an empty optional.
    return RequestExecution{.request = e.requestData,
                            .cancel = std::move(token),
                            .activeEnvironmentId = e.environmentId.value_or(-1),
                            .workspaceId = e.workspaceId,
                            .nodeId = e.nodeId,
                            .ephemeralSourceId = e.ephemeralSourceId,
                            .extraVariables = std::move(extra)};
}

void RequestExecutionBloc::executeWithoutScripts(const EventPtr& e, std::uint64_t id, CancelTokenPtr token,
                                                 ExtraVariables extra) {
    auto requests = deps_.requests;
    // The token is copied into the execution rather than moved, because both callbacks capture it
    // too.
    work([requests, execution = plainExecution(*e, token, std::move(extra))] { return requests->execute(execution); },
         [this, e, id, token](Result<ResponseWithMetrics> result) {
             // After a user cancel, release clears the entry of this send; after a newer send has
             // started, it leaves that one alone.
             if (!isCurrent(id, token)) {
                 release(id);
                 return;
             }
             showPlainResult(id, e, std::move(result));
         },
         [this, id, token](std::exception_ptr failure) { failPlain(id, token, failure); });
    // Shown once the send is on its way: what listeners do with it does not hold the send up, and
    // the outcome reaches this holder on a later turn of the event loop.
    emitState(RequestExecutionLoading{});
}

// The caller has already checked that the send is current. A failure returned in the result is
// shown here, while a thrown one goes through failPlain. rereadFor is passed along only for stored
// requests and makes the recording job read the workspace again for the next send.
void RequestExecutionBloc::showPlainResult(std::uint64_t id, const EventPtr& e, Result<ResponseWithMetrics> result,
                                           EventPtr rereadFor) {
    if (!result) {
        executionLog().error("Execution error", {.error = LogError(result.error())});
        emitState(RequestExecutionFailure{.message = result.error().message});
        release(id);
        return;
    }
    showResponse(id, e, std::move(*result), LoadRequestResponse{}, std::move(rereadFor));
}

void RequestExecutionBloc::failPlain(std::uint64_t id, const CancelTokenPtr& token, std::exception_ptr failure) {
    // A cancelled send often ends in an error of its own; showing it would overwrite the state
    // that the cancel or the newer send has put up.
    if (isCurrent(id, token)) {
        executionLog().error("Execution error", {.error = LogError(errorDetail(failure))});
        emitState(RequestExecutionFailure{.message = errorDetail(failure)});
    }
    release(id);
}

namespace {

// The event a stored request without scripts is sent and recorded as: with its hierarchy's
// variables substituted when it has any.
std::shared_ptr<const ExecuteRequest> plainEventOf(const std::shared_ptr<const ExecuteRequest>& e, bool hasVariables,
                                                   const ExtraVariables& variables) {
    // Without variables the event itself is returned, not a copy.
    if (!hasVariables) {
        executionLog().debug("No scripts or variables found, using standard execution");
        return e;
    }
    executionLog().debug("No scripts but hierarchy has variables, substituting");
    // The original event is shared and immutable, and it is still needed unsubstituted for the
    // re-read after recording, so the changes go into a copy.
    auto plain = std::make_shared<ExecuteRequest>(*e);
    plain->requestData = substituteHierarchyVariables(e->requestData, variables);
    plain->executeScripts = false;
    // readStoredSend clears the same field for its reads when there are variables. The two must
    // change together, or the reads would belong to a different request than the one sent.
    plain->ephemeralSourceId.reset();
    return plain;
}

}  // namespace

struct RequestExecutionBloc::StoredSend {
    KeptReads kept{};
    std::exception_ptr failure{};  // the reads of the send failed: nothing is kept
};

// Inside one read transaction of the database worker: none when the request's hierarchy has scripts.
std::optional<RequestExecutionBloc::StoredSend> RequestExecutionBloc::readStoredSend(
    const std::shared_ptr<WorkspaceDatabase>& db, const NodeScriptsService& nodeScripts, RequestRepository& requests,
    const ExecuteRequest& e) {
    // Taken first: a write that lands after it makes what follows stale.
    const std::uint64_t changeCount = db::committedChanges();
    // The event must have a node id, which is dereferenced without a check; the callers see to
    // that.
    const auto loaded = nodeScripts.hierarchyWithoutScripts(*db, *e.nodeId, e.workspaceId);
    // An empty result tells the caller that there are scripts to run, not that something failed.
    if (!loaded) return std::nullopt;
    StoredSend out{.kept = {.database = db,
                            .changeCount = changeCount,
                            .nodeId = *e.nodeId,
                            .workspaceId = e.workspaceId,
                            .environmentId = e.environmentId,
                            .ephemeralSourceId = e.ephemeralSourceId}};
    out.kept.hasVariables = loaded->hasVariables();
    if (out.kept.hasVariables)
        for (const auto& [name, value] : loaded->resolvedVariables()) out.kept.variables[name] = value;
    // The reads of the event the request is sent as (see plainEventOf); they depend on none of
    // its texts.
    RequestExecution forReads = plainExecution(e, nullptr, {});
    if (out.kept.hasVariables) forReads.ephemeralSourceId.reset();
    try {
        out.kept.reads = requests.readForExecution(forReads);
    } catch (...) {
        // Carried as a value so that it is shown as a failed plain send. If it were thrown, it
        // would reach the error callback of executeWithScripts, which marks the failure as a
        // script error.
        out.failure = std::current_exception();
    }
    return out;
}

// Returns the kept reads when they still describe what this send would read, else null. The
// pointer leads into kept_ and is good only until the next keep, so the caller copies what it
// points to.
const RequestExecutionBloc::KeptReads* RequestExecutionBloc::keptReadsFor(const ExecuteRequest& e) const {
    if (!kept_ || !e.nodeId || !deps_.getDatabase) return nullptr;
    const KeptReads& k = *kept_;
    if (k.nodeId != *e.nodeId || k.workspaceId != e.workspaceId || k.environmentId != e.environmentId ||
        k.ephemeralSourceId != e.ephemeralSourceId)
        return nullptr;
    // The draft's auth type can change without a write to the database. Reads made while the
    // request had its own auth may hold no inherited one, and then they cannot serve a draft that
    // now inherits.
    if (e.requestData.auth.type == AuthType::inheritFromParent && !k.reads.inheritedAuth) return nullptr;
    std::shared_ptr<WorkspaceDatabase> db;
    try {
        db = deps_.getDatabase();
    } catch (const std::exception&) {
        // A failure here counts only as a miss: the worker asks for the database itself and
        // reports the error from there.
        return nullptr;
    }
    // The database is held weakly, and a workspace that was closed and opened again no longer
    // matches. Any committed write also ends the match: reads made at count 41 are refused once
    // the count is 42.
    if (!db || k.database.lock() != db || db::committedChanges() != k.changeCount) return nullptr;
    return &k;
}

// There is one slot, for the request read last. Jobs can finish out of order: if a re-read made at
// count 42 is already kept, a slower send of the same node arriving with count 41 is dropped.
// Equal counts replace, and so do reads of another node or database.
void RequestExecutionBloc::keep(KeptReads reads) {
    // Reads of the same database made earlier than the kept ones never replace them.
    if (kept_ && kept_->nodeId == reads.nodeId && kept_->database.lock() == reads.database.lock() &&
        kept_->changeCount > reads.changeCount)
        return;
    kept_ = std::move(reads);
}

// Chooses among three routes. A stored request with valid kept reads is sent at once, one whose
// hierarchy turns out to have no scripts is read and then sent plainly, and the rest runs through
// the script-aware repository. The choice is made in the worker job, and the success callback
// tells the routes apart by which fields of the outcome are filled.
void RequestExecutionBloc::executeWithScripts(const EventPtr& event, std::uint64_t id, CancelTokenPtr token) {
    const ExecuteRequest& e = *event;
    const bool hasDraftScripts = draftHasScripts(e.requestData);
    if (!e.nodeId) {
        if (!hasDraftScripts) {
            executionLog().debug("Ephemeral request without scripts, using standard execution");
            executeWithoutScripts(event, id, token, runtimeVariablesOf(e));
            return;
        }
        executionLog().debug("Ephemeral request with draft scripts, executing directly");
    }
    auto getDatabase = deps_.getDatabase;
    auto requests = deps_.requests;
    // Raw pointers, copied so that the job does not reach through this object; the services behind
    // them must outlive the job.
    const auto* nodeScripts = deps_.nodeScripts;
    const auto* scriptAware = deps_.scriptAware;
    // Read once before the job starts, so a settings change during the send does not affect it.
    const auto config = deps_.scriptConfig ? deps_.scriptConfig() : ScriptExecutionConfig{};
    // Either scripted is set, or plainEvent is set together with a result or a failure. plainEvent
    // alone means the send was cancelled before it went out.
    struct Outcome {
        std::optional<ScriptAwareExecutionResult> scripted{};
        EventPtr plainEvent{};                               // sent on the plain path, as recorded
        std::optional<Result<ResponseWithMetrics>> plain{};  // none when cancelled before the send
        std::exception_ptr plainFailure{};
        std::optional<KeptReads> fresh{};  // what this send read of the workspace
    };
    // The scripts report their phases from the worker: they reach this holder on the UI loop,
    // while it lives.
    const auto reportPhase = [weak = std::weak_ptr<RequestExecutionBloc*>(self_), id](RequestExecutionPhase phase) {
        // The id travels along so that a report from an earlier send, arriving after a newer one
        // has begun, can be told apart and dropped.
        postToEventLoop([weak, id, phase] {
            if (auto self = weak.lock()) (*self)->add(ExecutionPhaseReached{id, phase});
        });
    };
    // A stored request sent again while nothing was written to the workspace: what it read the
    // last time still holds, and it goes straight to the send.
    std::optional<KeptReads> kept;
    // Copied by value, because kept_ may be replaced by the result of a recording job while the
    // worker still uses these reads. Draft scripts have to run, so they rule out the shortcut.
    if (!hasDraftScripts)
        if (const auto* hit = keptReadsFor(e)) kept = *hit;
    // The plain send of a stored request, with what it read of the workspace.
    // What scripts set earlier in the session goes over the hierarchy's variables.
    const auto withRuntime = [runtime = runtimeVariablesOf(e)](KeptReads reads) {
        // With host=a in the hierarchy and host=b set by a script, b is sent. The parameter is a
        // copy, so session values stay out of the reads that are kept and are laid over them
        // afresh at the next send.
        for (const auto& [name, value] : runtime) reads.variables[name] = value;
        reads.hasVariables = reads.hasVariables || !runtime.empty();
        return reads;
    };
    // Sends with reads already made, whether kept from before or fresh from this job. A thrown
    // error is stored in the outcome, so that it ends in failPlain and not in the script error
    // callback.
    const auto sendStored = [event, token, requests, withRuntime](const KeptReads& kept, Outcome out) {
        const KeptReads reads = withRuntime(kept);
        out.plainEvent = plainEventOf(event, reads.hasVariables, reads.variables);
        // The last look at the token before the network is used. plain stays empty then, which the
        // success callback never sees because the cancelled token stops it first.
        if (token->isCancelled()) return out;
        try {
            out.plain = requests->send(
                requests->prepared(plainExecution(*out.plainEvent, token, reads.variables), reads.reads));
        } catch (...) {
            out.plainFailure = std::current_exception();
        }
        return out;
    };
    // One job on one worker: the script check, the hierarchy's variables and the reads of a plain
    // send share one visit to the database worker, and the send follows at once.
    work(
        [event, token, getDatabase, requests, nodeScripts, scriptAware, config, hasDraftScripts, reportPhase, kept,
         sendStored, withRuntime]() -> Outcome {
            const ExecuteRequest& e = *event;
            // This route does not open a transaction or check for scripts again: keptReadsFor has
            // established that nothing was committed since the hierarchy was found to have none.
            if (kept) {
                executionLog().debug("Script check: draftHasScripts=false, hierarchyHasScripts=false");
                return sendStored(*kept, {});
            }
            const auto db = getDatabase();
            if (!db) throw StateError(kNoWorkspaceLoadedMessage);
            if (e.nodeId && !hasDraftScripts) {
                // One transaction covers the script check, the variables and the request's reads,
                // so they all describe the same state of the workspace.
                auto stored =
                    db->database().readTransaction([&] { return readStoredSend(db, *nodeScripts, *requests, e); });
                executionLog().debug("Script check: draftHasScripts=false, hierarchyHasScripts=" +
                                     std::string(stored ? "false" : "true"));
                if (stored && stored->failure)
                    return Outcome{.plainEvent = plainEventOf(event, withRuntime(stored->kept).hasVariables,
                                                              withRuntime(stored->kept).variables),
                                   .plainFailure = stored->failure};
                // fresh takes the reads as they came from the database, before session values are
                // laid over them.
                if (stored) return sendStored(stored->kept, Outcome{.fresh = stored->kept});
            }
            // Reached with draft scripts or with scripts found in the hierarchy. In the second
            // case the plain loading text has been showing until now, and this report changes it.
            reportPhase(RequestExecutionPhase::preparing);
            ExecuteWithScriptsArgs args{.cancelToken = token,
                                        .config = config,
                                        .nodeId = e.nodeId,
                                        .onPhaseChange = reportPhase,
                                        .request = e.requestData,
                                        .workspaceId = e.workspaceId};
            return Outcome{.scripted = scriptAware->executeWithScripts(args)};
        },
        [this, event, id, token](Outcome outcome) {
            // Done before the check for a current send: what was read of the workspace holds even
            // if the send itself was cancelled or replaced.
            if (outcome.fresh) keep(std::move(*outcome.fresh));
            // failPlain makes its own check for a current send, so this can come before the one
            // below.
            if (outcome.plainEvent && outcome.plainFailure) return failPlain(id, token, outcome.plainFailure);
            if (!isCurrent(id, token)) {
                release(id);
                return;
            }
            // plain is filled here, since it is empty only after a cancel or a failure, and both
            // have been dealt with above. The substituted event is what gets recorded, while the
            // original one is used for the re-read.
            if (outcome.plainEvent) return showPlainResult(id, outcome.plainEvent, std::move(*outcome.plain), event);
            auto& result = *outcome.scripted;
            if (!result.response) {
                // An error of the request goes before one of a script. With both present, its text
                // is shown and isScriptError is false.
                std::string message = result.error         ? *result.error
                                      : result.scriptError ? result.scriptError->message
                                                           : std::string("Request execution failed");
                emitState(RequestExecutionFailure{.message = message,
                                                  .consoleOutput = result.consoleOutput,
                                                  .testResults = result.testResults,
                                                  .isScriptError = result.hasScriptError && !result.error,
                                                  .phase = result.phase});
                release(id);
                return;
            }
            LoadRequestResponse shown{.consoleOutput = result.consoleOutput,
                                      .testResults = result.testResults,
                                      .hasScriptError = result.hasScriptError,
                                      .scriptDuration = result.duration};
            // A script error does not hide a response that did arrive; its message is shown along
            // with it.
            if (result.scriptError) shown.scriptErrorMessage = result.scriptError->message;
            showResponse(id, event, std::move(*result.response), std::move(shown));
        },
        [this, id, token](std::exception_ptr failure) {
            if (isCurrent(id, token)) {
                executionLog().error("Script execution error", {.error = LogError(errorDetail(failure))});
                emitState(RequestExecutionFailure{
                    .message = errorDetail(failure), .isScriptError = true, .phase = RequestExecutionPhase::error});
            }
            release(id);
        });
    // Shown once the send is on its way (see executeWithoutScripts).
    if (hasDraftScripts || !e.nodeId) {
        emitState(RequestExecutionLoading{RequestExecutionPhase::preparing, std::string("Preparing request...")});
    } else {
        emitState(RequestExecutionLoading{});
    }
}

void RequestExecutionBloc::showResponse(std::uint64_t id, const EventPtr& e, ResponseWithMetrics response,
                                        LoadRequestResponse shown, EventPtr rereadFor) {
    // Bodies are text already when they come from the HTTP layer; the panel formats them on its
    // own worker.
    shown.response = std::make_shared<const ResponseWithMetrics>(std::move(response));
    // The state gets a copy, because shown is moved into the queue below. Recording waits for its
    // own event, so listeners have the response first; if this object goes before that event is
    // handled, the destructor records what is left in the queue.
    emitState(shown);
    release(id);
    unrecorded_.push_back({.event = e, .shown = std::move(shown), .rereadFor = std::move(rereadFor)});
    add(RecordShownResponse{});
}

void RequestExecutionBloc::on(const RecordShownResponse&) {
    if (unrecorded_.empty()) return;
    // Taken off the queue before the job starts, so that the destructor does not record it a
    // second time. An event is added for each queued response, and they are handled oldest first.
    auto next = std::move(unrecorded_.front());
    unrecorded_.pop_front();
    recordInBackground(*next.event, next.shown, std::move(next.rereadFor));
}

void RequestExecutionBloc::recordInBackground(const ExecuteRequest& e, const LoadRequestResponse& shown,
                                              EventPtr rereadFor) {
    work(
        recordJob(e, shown, std::move(rereadFor)),
        [this](Recorded out) {
            if (out.fresh) keep(std::move(*out.fresh));
            add(ResponseFileSaved{std::move(out.path)});
        },
        [](std::exception_ptr failure) {
            // A failed save is only logged: the response stays on screen without a file path.
            executionLog().warning("Background response save failed", {.error = LogError(errorDetail(failure))});
        });
}

// Gathers what the job needs from this object now and returns a function that no longer refers to
// it. The destructor relies on this to start jobs that outlive the object.
std::function<RequestExecutionBloc::Recorded()> RequestExecutionBloc::recordJob(const ExecuteRequest& e,
                                                                                const LoadRequestResponse& shown,
                                                                                EventPtr rereadFor) const {
    RecordedResponse recorded{.workspaceId = e.workspaceId,
                              .nodeId = e.nodeId ? e.nodeId : e.historyNodeId,
                              .environmentId = e.environmentId,
                              .request = e.requestData,
                              .requestName = e.requestName,
                              .breadcrumbPath = e.breadcrumbPath};
    if (shown.response) recorded.sentUrl = shown.response->sentUrl;
    recorded.sessionValues = runtimeVariablesOf(e);
    // Empty lists are left out of the record instead of being stored as empty arrays.
    if (!shown.testResults.empty()) recorded.extras.testResults = jsonList(shown.testResults);
    if (!shown.consoleOutput.empty()) recorded.extras.consoleEntries = jsonList(shown.consoleOutput);
    // The cast drops fractions of a millisecond: 1.9 ms is recorded as 1.
    if (shown.scriptDuration)
        recorded.extras.scriptDuration = std::chrono::duration_cast<std::chrono::milliseconds>(*shown.scriptDuration);
    auto requests = deps_.requests;
    auto getDatabase = deps_.getDatabase;
    const auto* nodeScripts = deps_.nodeScripts;
    // Without a database getter or the node scripts service there is nothing to read with, so the
    // job just saves.
    if (!getDatabase || !nodeScripts) rereadFor.reset();
    return [requests, recorded, response = shown.response, rereadFor, getDatabase, nodeScripts]() mutable {
        // The stored form decodes a JSON body again: off the event loop, which is showing it.
        recorded.response = RequestRepository::storedResponseOf(*response);
        // The save has to come before the re-read. If the save raises the change count from 41 to
        // 42, reads made before it would already be stale, while those made after it carry 42 and
        // serve the next send.
        Recorded out{.path = requests->saveRequestResponse(recorded).string()};
        // The write just made changed the workspace: the next send of the request would read
        // it all again before sending. Read it now instead, while the response is shown.
        if (rereadFor) {
            // The response has been saved by now, so an error in this optional step must not keep
            // the path from being returned.
            try {
                if (const auto db = getDatabase()) {
                    auto stored = db->database().readTransaction(
                        [&] { return readStoredSend(db, *nodeScripts, *requests, *rereadFor); });
                    if (stored && !stored->failure) out.fresh = std::move(stored->kept);
                }
            } catch (const std::exception&) {
                // The next send reads for itself.
            }
        }
        return out;
    };
}

void RequestExecutionBloc::on(const CancelRequest&) {
    cancelRunning("Cancelled by user");
    // Shown at once, without waiting for the worker, whose callback later finds the token
    // cancelled and only releases the entry. This happens even when nothing is running, so a
    // response on screen is cleared too.
    emitState(RequestExecutionInitial{});
}

void RequestExecutionBloc::on(const ResponseFileSaved& e) {
    if (const auto* shown = std::get_if<LoadRequestResponse>(&state())) emitState(shown->withFilePath(e.path));
}

void RequestExecutionBloc::on(const ExecutionPhaseReached& e) {
    // Reports are posted and can arrive late: one from execution 3 is dropped while execution 4
    // runs, and so is one that comes after its own send was cancelled or released.
    if (!running_ || running_->id != e.execution || running_->token->isCancelled()) return;
    if (!std::holds_alternative<RequestExecutionLoading>(state())) return;
    // The same text executeWithScripts shows at the start for draft scripts, so the first report
    // does not change the message.
    const bool first = e.phase == RequestExecutionPhase::preparing;
    emitState(RequestExecutionLoading{
        e.phase, first ? std::string("Preparing request...") : std::string(requestExecutionPhaseLabel(e.phase))});
}

std::unique_ptr<RequestExecutionBloc> createRequestExecutionBloc(std::shared_ptr<RequestRepository> requests,
                                                                 ScriptExecutionFactory* scripts,
                                                                 std::function<ScriptExecutionConfig()> scriptConfig,
                                                                 QObject* parent) {
    // Without a script factory the remaining dependencies stay empty, and then no reads are kept
    // between sends or made again after recording.
    RequestExecutionDependencies deps{.requests = std::move(requests), .scriptConfig = std::move(scriptConfig)};
    if (scripts) {
        // These pointers are not owned, so the services they point to must outlive the returned
        // object and the jobs it has started.
        deps.scriptAware = &scripts->scriptAwareRepository();
        deps.nodeScripts = &scripts->nodeScriptsService();
        deps.getDatabase = scripts->databaseGetter();
        deps.runtimeVariables = scripts->runtimeVariables();
    }
    return std::make_unique<RequestExecutionBloc>(std::move(deps), parent);
}

}  // namespace tolvo
