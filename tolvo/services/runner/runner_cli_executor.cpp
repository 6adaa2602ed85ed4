/*
 * Runs a list of requests through one tolvo-cli child process and turns its output lines into
 * progress snapshots. execute starts the child and builds the payload on the thread pool;
 * payloadBuilt then hands it to the child or ends the run early. After that onLine collects
 * results, scheduleSnapshot groups them, and onExit builds the closing snapshot, which finish
 * tells. The child may end before the payload is ready, so payloadGiven_, childGone_ and
 * cancelled_ decide which path ends the run. Variables set by scripts go through an ordered queue
 * that the closing snapshot waits for.
 */
#include "services/runner/runner_cli_executor.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "common/json/bounded_json.h"
#include "common/run/request_outcome.h"
#include "core/auth/auth_resolver.h"
#include "core/cli/tolvo_cli.h"
#include "core/event_loop.h"
#include "core/logging/app_logger.h"
#include "data/workspace_database.h"
#include "features/scripts/domain/services/run_script_variables.h"
#include "model/date_time.h"
#include "services/runner/runner_failure_text.h"
#include "services/runner/runner_payload_builder.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger().scoped("cli", "Runner");
    return logger;
}

// A null member counts as absent, so "error": null reads the same as no "error" at all. The
// pointer leads into `object` and must not outlive it.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A value that is not a string comes back as its JSON text: "id": 42 gives "42", the form in which
// RequestPositions keys its ids. An absent member gives an empty text.
std::string textOf(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return {};
    return v->is_string() ? v->get<std::string>() : v->dump();
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
    if (!member(object, key)) return std::nullopt;
    return textOf(object, key);
}

// Absent and null give nothing, but any other type throws. The exception leaves tryDecode, and
// onLine then logs the line and drops it whole.
std::optional<double> number(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) throw std::runtime_error(std::string("\"") + key + "\" is not a number");
    return v->get<double>();
}

// Cuts toward zero: 199.9 gives 199 and -0.5 gives 0. Absent gives 0 too, so a caller that must
// tell the two apart tests the optional itself, as is done for the status code and the response
// size.
std::int64_t truncated(std::optional<double> value) {
    return value ? static_cast<std::int64_t>(std::trunc(*value)) : 0;
}

}  // namespace

// Gives nothing for a line of another type, which lets onLine try it as a summary next. A result
// line with a malformed number throws instead.
std::optional<CliRequestResult> CliRequestResult::tryDecode(const Json& o) {
    if (!o.is_object() || textOf(o, "type") != "result") return std::nullopt;
    CliRequestResult r;
    r.index = static_cast<int>(truncated(number(o, "index")));
    r.id = textOf(o, "id");
    r.name = textOf(o, "name");
    r.method = textOf(o, "method");
    r.url = textOf(o, "url");
    if (const auto code = number(o, "statusCode")) r.statusCode = static_cast<int>(std::trunc(*code));
    r.responseTime = truncated(number(o, "responseTime"));
    if (const auto size = number(o, "responseSize")) r.responseSize = static_cast<std::int64_t>(std::trunc(*size));
    r.error = optionalText(o, "error");
    r.errorName = optionalText(o, "errorName");
    // Only a JSON true counts; an absent member, null or the text "true" reads as false. The same
    // holds for "passed" of a test.
    r.notSent = o.value("notSent", Json(false)) == Json(true);
    if (const Json* tests = member(o, "tests"); tests && tests->is_array()) {
        for (const auto& t : *tests) {
            if (!t.is_object()) continue;
            r.tests.push_back({textOf(t, "name"), t.value("passed", Json(false)) == Json(true),
                               optionalText(t, "error"), number(t, "duration").value_or(0)});
        }
    }
    r.scriptError = optionalText(o, "scriptError");
    r.timestamp = textOf(o, "timestamp");
    // Variables are kept as text, so a number 5 becomes "5" and a null becomes "null". A value
    // that is not an object gives an empty map.
    const auto texts = [](const Json& object) {
        std::map<std::string, std::string> out;
        if (object.is_object())
            for (const auto& [k, v] : object.items()) out[k] = v.is_string() ? v.get<std::string>() : v.dump();
        return out;
    };
    if (const Json* vars = member(o, "variables")) r.variables = texts(*vars);
    if (const Json* scopes = member(o, "scopedVariables"); scopes && scopes->is_object())
        for (const auto& [scope, vars] : scopes->items()) r.scopedVariables[scope] = texts(vars);
    return r;
}

// Both "summary" and "complete" lines are taken. The counts only go to the debug log: the run's
// own numbers come from the single results.
std::optional<CliSummary> CliSummary::tryDecode(const Json& o) {
    if (!o.is_object()) return std::nullopt;
    const std::string type = textOf(o, "type");
    if (type != "summary" && type != "complete") return std::nullopt;
    CliSummary s;
    s.success = static_cast<int>(truncated(number(o, "success")));
    s.failure = static_cast<int>(truncated(number(o, "failure")));
    s.total = static_cast<int>(truncated(number(o, "total")));
    s.duration = number(o, "duration").value_or(0);
    s.timestamp = textOf(o, "timestamp");
    if (const Json* tests = member(o, "tests")) {
        if (!tests->is_object()) throw std::runtime_error("\"tests\" is not an object");
        // Called for the check alone: a count that is not a number throws, and the values are not
        // kept.
        for (const char* key : {"passed", "failed", "total"}) number(*tests, key);
    }
    return s;
}

// When a request id occurs twice in the list, try_emplace keeps the first position, so results
// carrying that id lead to the first occurrence.
RequestPositions::RequestPositions(const std::vector<LoadedRequest>& requests) : count_(requests.size()) {
    for (std::size_t i = 0; i < requests.size(); ++i) byId_.try_emplace(std::to_string(requests[i].id), i);
}

// The id decides when it is known; otherwise the reported index is used, held within the list.
// With 3 requests, index 7 gives 2 and index -1 gives 0.
std::size_t RequestPositions::of(const CliRequestResult& result) const {
    if (!result.id.empty())
        if (const auto it = byId_.find(result.id); it != byId_.end()) return it->second;
    // Without requests the upper bound below would be -1, which std::clamp does not allow. The 0
    // returned here is no valid position, so callers must not index an empty list with it.
    if (count_ == 0) return 0;
    const auto last = static_cast<int>(count_) - 1;
    return static_cast<std::size_t>(std::clamp(result.index, 0, last));
}

// Builds the whole id map for a single lookup; for many results keep one RequestPositions, as the
// executor does.
std::size_t requestIndexForResult(const CliRequestResult& result, const std::vector<LoadedRequest>& requests) {
    return RequestPositions(requests).of(result);
}

// What the child reports wins, and the loaded request fills in whatever name, method or URL came
// empty. The id is taken from the loaded request in either case.
RunnerRequestResult mapCliResult(const CliRequestResult& r, const LoadedRequest& request, RunnerTime startedAt) {
    RunnerRequestResult out;
    out.requestId = request.id;
    out.requestName = r.name.empty() ? request.name : r.name;
    out.method = r.method.empty() ? request.method : r.method;
    out.url = r.url.empty() ? request.url : r.url;
    out.statusCode = r.statusCode.value_or(0);
    out.duration = std::chrono::milliseconds(r.responseTime);
    // A script error stands in as the error when the request itself had none. errorName belongs to
    // the request's own error, so it stays empty in that case.
    out.error = r.error ? r.error : r.scriptError;
    if (r.error) out.errorName = r.errorName;
    // A status code proves that an answer came, so it overrules a reported notSent. This has to be
    // settled before the outcome is judged below.
    out.notSent = r.notSent && !r.statusCode;
    out.scriptError = r.scriptError;
    bool testFailed = false;
    for (const auto& t : r.tests) {
        // The child gives test durations in seconds: 0.0126 becomes 12.6 and is rounded to 13
        // milliseconds.
        out.testResults.push_back({.name = t.name,
                                   .passed = t.passed,
                                   .error = t.error,
                                   .duration = std::chrono::milliseconds(std::llround(t.duration * 1000))});
        testFailed = testFailed || !t.passed;
    }
    // Judged as tolvo-cli's summary judges it: by its tests when it has any, else by its status.
    out.success =
        common::requestOutcome(
            r.statusCode,
            {.hasTests = !r.tests.empty(), .anyTestFailed = testFailed, .scriptFailed = r.scriptError.has_value()},
            out.notSent) == common::RequestOutcome::passed;
    out.responseSize = r.responseSize;
    out.orderIndex = r.index;
    out.startedAt = startedAt;
    if (!r.timestamp.empty()) out.completedAt = parseIsoTimestamp(r.timestamp);
    return out;
}

// Carries what the pool thread built over to payloadBuilt. It is filled completely before it is
// posted and not touched by the pool afterwards, so it needs no lock.
struct RunnerCliExecutor::Built {
    std::vector<LoadedRequest> requests;
    std::string payload;
    std::optional<std::int64_t> environmentId;  // the one the run resolves with
    std::vector<RunRequestRows> sent;           // the payload's requests, in its order
};

// Jobs run on the thread pool in the order they were given, one at a time.
struct RunnerCliExecutor::VariableWrites {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool running = false;

    // Queues a job and starts a worker only when none is running, which keeps the jobs in order
    // and one at a time. The worker holds `self`, so queued writes are still carried out when the
    // executor has gone.
    static void post(const std::shared_ptr<VariableWrites>& self, std::function<void()> job) {
        {
            std::lock_guard lock(self->mutex);
            self->jobs.push_back(std::move(job));
            if (self->running) return;
            self->running = true;
        }
        startOnThreadPool([self] {
            for (;;) {
                std::function<void()> next;
                {
                    std::lock_guard lock(self->mutex);
                    // The empty check and the clearing of `running` share one lock. Were they
                    // apart, a job posted in between would see a running worker, start none and be
                    // left waiting.
                    if (self->jobs.empty()) {
                        self->running = false;
                        return;
                    }
                    next = std::move(self->jobs.front());
                    self->jobs.pop_front();
                }
                // A job that throws must not end the loop: `running` would stay true, no later
                // post would start a worker, and the closing snapshot queued by finish would not
                // come.
                try {
                    next();
                } catch (...) {
                }
            }
        });
    }
    // No write is waiting or under way.
    static bool idle(const std::shared_ptr<VariableWrites>& self) {
        // The queue alone is not enough to ask, since a job is taken out of it before it runs;
        // `running` covers that one.
        std::lock_guard lock(self->mutex);
        return !self->running && self->jobs.empty();
    }
};

RunnerCliExecutor::RunnerCliExecutor(RunnerExecutorOptions options) : options_(std::move(options)) {
    // The wrapper is required, while a missing clock falls back to the system clock.
    if (!options_.cli) throw std::invalid_argument("RunnerCliExecutor needs the tolvo-cli wrapper");
    if (!options_.clock) options_.clock = &Clock::system();
}

RunnerTime RunnerCliExecutor::now() const {
    return options_.clock->now();
}

// Expects an executor that has not run yet, held by a shared_ptr: results and counts are not
// cleared here, and the callbacks rely on weak_from_this.
void RunnerCliExecutor::execute(RunnerConfig config, int parallelLimit,
                                std::function<std::vector<LoadedRequest>()> load, std::int64_t workspaceId,
                                RunnerStreamListener listener) {
    listener_ = std::move(listener);
    cancelled_ = false;
    // A parallel run without a positive limit counts as 5 at once; other modes count as 1.
    // keepStoppedInFlight uses the number to work out what had been started.
    atOnce_ = config.mode == RunnerMode::parallel ? static_cast<std::size_t>(parallelLimit > 0 ? parallelLimit : 5) : 1;
    // A delay applies only when requests go one at a time. It is capped at 86400 seconds, one day,
    // which also keeps the conversion in range; 1.5 seconds gives 1500 milliseconds.
    delay_ = atOnce_ == 1 && config.delaySeconds > 0
                 ? std::chrono::milliseconds(static_cast<std::int64_t>(std::min(config.delaySeconds, 86400.0) * 1000))
                 : std::chrono::milliseconds(0);
    startedAt_ = now();
    workspaceId_ = workspaceId;
    variableWrites_ = std::make_shared<VariableWrites>();
    std::weak_ptr<RunnerCliExecutor> weak = weak_from_this();
    // The child starts at once and gets ready while the payload is built; it is given the payload
    // when that is done. Until then it has sent nothing.
    try {
        // The callbacks hold the executor weakly, so a child that is still running does not keep
        // it alive and late lines are dropped once it has gone.
        run_ = options_.cli->startRun([weak](const std::string& line) {
            if (auto self = weak.lock()) self->onLine(line);
        });
        run_->exitCode()
            .then([weak](int) {
                if (auto self = weak.lock()) self->onChildEnded(nullptr);
            })
            .onError([weak](std::exception_ptr failure) {
                if (auto self = weak.lock()) self->onChildEnded(failure);
            });
    } catch (...) {
        // A failed start is only remembered. The payload is still built, and payloadBuilt tells
        // this failure unless the build failed, found nothing to run or the run was cancelled.
        childGone_ = true;
        earlyEnd_ = std::current_exception();
    }
    // The pool thread works on copies and captured values instead of the executor's members, which
    // have no lock.
    startOnThreadPool([weak, config = std::move(config), parallelLimit, load = std::move(load), workspaceId,
                       getDatabase = options_.database, scriptVariables = options_.scriptVariables] {
        auto built = std::make_shared<Built>();
        std::exception_ptr failure;
        try {
            built->requests = load();
            if (!built->requests.empty()) {
                // The database is asked for only when there is something to run, so an empty list
                // ends as nothing to run even without a workspace.
                auto db = getDatabase();
                if (!db) throw std::runtime_error(kNoWorkspaceLoaded);
                const AuthResolver auth(databaseAuthNodeLookup(*db));
                const NodeScriptsService scripts;
                std::vector<PayloadRowOrigins> origins;
                CliInputPayload payload = RunnerPayloadBuilder(*db, auth, scripts)
                                              .build(config, parallelLimit, built->requests, workspaceId, &origins);
                // Notes where each payload row came from, so that failureText can name a refused
                // row as the user sees it. Origins may be fewer than the requests; the missing
                // ones get empty lists.
                for (std::size_t i = 0; i < payload.requests.size(); ++i)
                    built->sent.push_back(
                        {.name = payload.requests[i].name,
                         .parameters = i < origins.size() ? origins[i].parameters : std::vector<std::size_t>{},
                         .headers = i < origins.size() ? origins[i].headers : std::vector<std::size_t>{}});
                // What scripts set earlier in the session goes over every stored value: what they
                // kept for the environment the run resolves with, whichever is active meanwhile.
                built->environmentId = payload.environmentId;
                if (scriptVariables)
                    for (const auto& [name, value] :
                         scriptVariables->startingValues(workspaceId, payload.environmentId))
                        payload.environmentVariables.set(name, value);
                // Encoded after the session's values went in, since later changes to `payload`
                // would not reach the child.
                built->payload = payload.encodeUtf8();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // The result goes back through the event loop whether the build succeeded or threw, so
        // payloadBuilt is where both are handled.
        postToEventLoop([weak, built, failure] {
            if (const auto self = weak.lock()) self->payloadBuilt(built, failure);
        });
    });
}

void RunnerCliExecutor::onChildEnded(std::exception_ptr failure) {
    if (payloadGiven_) return onExit(failure);
    // Ended before it had its payload (stopped, or it could not start): what the build found
    // decides what the run tells.
    childGone_ = true;
    earlyEnd_ = failure;
    // The member is emptied before the call, so the closing step runs once even if it leads back
    // here.
    if (afterChild_) std::exchange(afterChild_, nullptr)();
}

void RunnerCliExecutor::endWithoutRunning(std::function<void()> tell) {
    // The child has had no input and is stopped; the run ends once it has gone.
    if (childGone_ || !run_) return tell();
    // `tell` may capture a bare `this`: it is stored in the executor itself and called from
    // onChildEnded, whose caller holds a shared_ptr.
    afterChild_ = std::move(tell);
    run_->cancelNow();
}

// The order of the checks decides what the user is told: a build failure comes first, then an
// empty list, then a cancellation, and only then a child that ended early. A cancelled run whose
// list is empty therefore ends as nothing to run.
void RunnerCliExecutor::payloadBuilt(std::shared_ptr<Built> built, std::exception_ptr failure) {
    if (failure) {
        return endWithoutRunning([this, failure] {
            finished_ = true;
            run_.reset();
            log().error("Building the run payload failed", {.error = LogError(runnerFailureText(failure))});
            if (listener_.onFailure) listener_.onFailure(failure);
        });
    }
    requests_ = std::move(built->requests);
    sent_ = std::move(built->sent);
    environmentId_ = built->environmentId;
    // positions_ and answered_ must be in place before the payload is given, because onLine uses
    // both for the first result.
    positions_.emplace(requests_);
    answered_.assign(requests_.size(), false);
    if (requests_.empty()) return endWithoutRunning([this] { finish(RunnerProgress::nothingToRun()); });
    if (cancelled_) {
        // Cancelled while the payload was being built: nothing is sent.
        return endWithoutRunning([this] {
            auto p = RunnerProgress::running(static_cast<int>(requests_.size()), startedAt_);
            p.status = RunnerStatus::cancelled;
            p.completedAt = now();
            finish(p);
        });
    }
    if (childGone_) return onExit(earlyEnd_);
    // Set before the input is handed over, so that output or an exit that follows at once is
    // already treated as part of the run.
    payloadGiven_ = true;
    run_->provideInput(std::move(built->payload));
}

void RunnerCliExecutor::onLine(const std::string& line) {
    // Lines before the payload or after the end are ignored. As the payload is given only for a
    // non-empty list, the position found below is a valid index.
    if (finished_ || !payloadGiven_) return;
    try {
        const Json value = common::parseJson<Json>(line);
        if (!value.is_object()) return;
        if (const auto result = CliRequestResult::tryDecode(value)) {
            const std::size_t position = positions_->of(*result);
            const auto& request = requests_[position];
            // Marks the request as done, so that a cancellation later does not add a second row
            // for it.
            if (position < answered_.size()) answered_[position] = true;
            lastResultAt_ = now();
            // The job runs later on another thread, so it takes copies of the ids and values. Jobs
            // are posted in the order the results arrive, so of two requests setting the same
            // variable the later one is stored last.
            if (options_.scriptVariables && (!result->variables.empty() || !result->scopedVariables.empty()))
                VariableWrites::post(variableWrites_, [vars = options_.scriptVariables, workspace = workspaceId_,
                                                       environment = environmentId_, id = request.id,
                                                       set = result->variables, kept = result->scopedVariables] {
                    vars->requestRan(workspace, environment, id, set, kept);
                });
            auto mapped = mapCliResult(*result, request, startedAt_);
            total_ += mapped.duration;
            (mapped.success ? passed_ : failed_) += 1;
            lastName_ = mapped.requestName;
            lastIndex_ = result->index;
            results_.push_back(std::move(mapped));
            // Results that arrive while a snapshot is waiting need none of their own: emitRunning
            // reads the collected results only when it runs.
            if (!snapshotPosted_) scheduleSnapshot();
        } else if (const auto summary = CliSummary::tryDecode(value)) {
            log().debug("CLI summary received", {.metadata = LogMetadata{{"success", summary->success},
                                                                         {"failure", summary->failure},
                                                                         {"total", summary->total},
                                                                         {"duration", summary->duration}}});
        }
    } catch (const std::exception& e) {
        // One bad line costs only itself; the run goes on with the next.
        log().warning("NDJSON decode failed", {.metadata = LogMetadata{{"line", line}, {"error", e.what()}}});
    }
}

// Builds the closing snapshot from what onLine collected. Without a failure the run is completed
// and all requests count as done; with one, cancelled_ tells a stop the user asked for from an
// error.
void RunnerCliExecutor::onExit(std::exception_ptr failure) {
    if (finished_) return;
    RunnerProgress p;
    p.totalRequests = static_cast<int>(requests_.size());
    p.passedRequests = passed_;
    p.failedRequests = failed_;
    p.totalDuration = total_;
    p.results = results_;
    p.startedAt = startedAt_;
    p.completedAt = now();
    if (!failure) {
        p.status = RunnerStatus::completed;
        p.completedRequests = p.totalRequests;
    } else {
        p.status = cancelled_ ? RunnerStatus::cancelled : RunnerStatus::error;
        if (!cancelled_) p.errorMessage = failureText(failure);
        // Must come before the count below, so that the rows it adds for stopped requests are
        // included.
        if (cancelled_) keepStoppedInFlight(p);
        p.completedRequests = static_cast<int>(p.results.size());
    }
    finish(std::move(p));
}

std::string RunnerCliExecutor::failureText(const std::exception_ptr& failure) const {
    // A payload that tolvo-cli refused names a request by its place and a row from 0: the user
    // knows them by name and by the row's number in its table.
    try {
        // Rethrown only to learn its type: a refusal by tolvo-cli gets its own wording, and
        // anything else, or a refusal text that is not understood, falls through to the general
        // one.
        if (failure) std::rethrow_exception(failure);
    } catch (const TolvoCliException& e) {
        if (auto refused = payloadRefusalText(e.stderrText(), sent_)) return *refused;
    } catch (...) {
    }
    return runnerFailureText(failure);
}

// The child starts the requests in run order, as many at once as the run allows, and reports
// each when it is done: the first (results + at once) requests had started, and those of them
// without a result were in flight when the run was stopped. Each stays in the run's rows and
// counts, failed, for as long as it had been going.
void RunnerCliExecutor::keepStoppedInFlight(RunnerProgress& p) const {
    // With 10 requests, 5 at once and 3 results, the first 8 had started, so those of the 8
    // without a result get a row. Near the end of the list the number is held to its length.
    const std::size_t started = std::min(requests_.size(), results_.size() + atOnce_);
    const RunnerTime stoppedAt = p.completedAt.value_or(now());
    // A request in a sequential run starts when the one before it is done, so its time counts from
    // the last result. The first request, and those of a parallel run, count from the start of the
    // run.
    RunnerTime since = lastResultAt_ && atOnce_ == 1 ? *lastResultAt_ : startedAt_;
    // Stopped while a sequential run waited out its delay: the next request had not left.
    if (lastResultAt_ && atOnce_ == 1 && delay_.count() > 0) {
        // With a delay of 2 seconds and the last result at second 10, a stop at 11 adds no row. A
        // stop at 15 adds one of 3 seconds, counted from second 12.
        if (stoppedAt - *lastResultAt_ < delay_) return;
        since += delay_;
    }
    for (std::size_t i = 0; i < started && i < answered_.size(); ++i) {
        if (answered_[i]) continue;
        const LoadedRequest& request = requests_[i];
        RunnerRequestResult stopped;
        stopped.requestId = request.id;
        stopped.requestName = request.name;
        stopped.method = request.method;
        stopped.url = request.url;
        stopped.errorName = "Cancelled";
        stopped.error = "The run was cancelled before this request's response came.";
        // Held at zero, because a clock that was set back would otherwise give a negative
        // duration.
        stopped.duration = std::max(std::chrono::milliseconds(0),
                                    std::chrono::duration_cast<std::chrono::milliseconds>(stoppedAt - since));
        stopped.orderIndex = static_cast<int>(i);
        stopped.startedAt = startedAt_;
        stopped.completedAt = stoppedAt;
        p.failedRequests += 1;
        p.totalDuration += stopped.duration;
        p.results.push_back(std::move(stopped));
    }
}

void RunnerCliExecutor::finish(RunnerProgress last) {
    // Set first, so that later lines, a second exit or a snapshot already on its way change and
    // tell nothing more.
    finished_ = true;
    snapshotTimer_.reset();
    run_.reset();
    // What the run's scripts set is kept before the run says it ended, so that a send right after
    // the end (the user's, or an agent's that waited for the run) reads it.
    if (variableWrites_ && !VariableWrites::idle(variableWrites_)) {
        // The closing snapshot is queued behind the waiting writes and so follows the last of
        // them. It then returns to the event loop, since the listener must not be called from the
        // pool thread. If the executor has gone by then, nothing is told.
        VariableWrites::post(variableWrites_, [weak = weak_from_this(), last = std::move(last)] {
            postToEventLoop([weak, last] {
                if (auto self = weak.lock()) self->emitProgress(last);
            });
        });
        return;
    }
    emitProgress(last);
}

void RunnerCliExecutor::scheduleSnapshot() {
    snapshotPosted_ = true;
    auto show = [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->emitRunning();
    };
    // Without timers the snapshot comes with a later turn of the event loop and covers the results
    // handled until then.
    if (!options_.snapshotTimers) return postToEventLoop(std::move(show));
    auto wait = std::chrono::milliseconds(0);
    // The first snapshot comes without waiting. Later ones wait for the rest of the interval: 30
    // milliseconds after the last one, that is the interval less 30, and nothing once it has
    // passed.
    if (lastSnapshotAt_)
        wait = std::max(
            wait, kSnapshotInterval - std::chrono::duration_cast<std::chrono::milliseconds>(now() - *lastSnapshotAt_));
    snapshotTimer_ = options_.snapshotTimers->startSingleShot(wait, std::move(show));
}

void RunnerCliExecutor::emitRunning() {
    // Cleared before the listener is called, so that the next result can schedule a new snapshot.
    snapshotPosted_ = false;
    lastSnapshotAt_ = now();
    if (finished_) return;  // the final snapshot already holds these results
    auto p = RunnerProgress::running(static_cast<int>(requests_.size()), startedAt_);
    p.completedRequests = static_cast<int>(results_.size());
    p.passedRequests = passed_;
    p.failedRequests = failed_;
    p.totalDuration = total_;
    // The whole list so far is copied into each snapshot, which is why snapshots are spaced out
    // instead of sent for each result.
    p.results = results_;
    p.currentRequestIndex = lastIndex_;
    p.currentRequestName = lastName_;
    emitProgress(p);
}

void RunnerCliExecutor::emitProgress(const RunnerProgress& p) {
    if (listener_.onProgress) listener_.onProgress(p);
}

void RunnerCliExecutor::cancel() {
    // Set before the child is stopped, so that its exit reads as a cancellation and not as an
    // error. While the payload is still being built, payloadBuilt finds the flag and sends
    // nothing.
    cancelled_ = true;
    if (run_) run_->cancelNow();
}

std::optional<std::int64_t> RunnerCliExecutor::processId() const {
    // Nothing before execute, after the end of the run, or when the child could not be started.
    return run_ ? run_->processId() : std::nullopt;
}

}  // namespace tolvo
