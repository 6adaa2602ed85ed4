#pragma once

// One collection run in a `tolvo-cli` child: the payload is built on a worker, streamed to the
// child's standard input, and every "result" line of its NDJSON output becomes a new
// RunnerProgress snapshot. The child's exit ends the run: completed for a normal exit (failed
// requests still count as failed), cancelled after `cancel`, error for any other end — a child
// that crashed or was killed included. Results are matched to requests by request id. Results
// that arrive in one read of the child's output share one snapshot.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "core/timer.h"
#include "features/runner/data/models/runner_records.h"
#include "services/runner/runner_failure_text.h"

namespace tolvo {

class RunScriptVariables;
class TolvoCli;
class TolvoCliRun;
class WorkspaceDatabase;

// Returns the database of the open workspace, or throws when none is open.
using WorkspaceDatabaseGetter = std::function<std::shared_ptr<WorkspaceDatabase>()>;

inline constexpr const char* kNoWorkspaceLoaded =
    "No workspace is currently loaded. Reopen a workspace in Tolvo and retry.";

struct CliTestResult {
    std::string name;
    bool passed = false;
    std::optional<std::string> error;
    double duration = 0;  // seconds
    bool operator==(const CliTestResult&) const = default;
};

// One decoded "result" line.
struct CliRequestResult {
    int index = 0;
    std::string id;
    std::string name;
    std::string method;
    std::string url;
    std::optional<int> statusCode;
    std::int64_t responseTime = 0;
    std::optional<std::int64_t> responseSize;
    std::optional<std::string> error;
    std::optional<std::string> errorName;  // the failure's kind, "Incomplete Response"
    bool notSent = false;                  // refused before it left
    std::vector<CliTestResult> tests;
    std::optional<std::string> scriptError;
    std::string timestamp;
    // What the request's scripts set, and what of it they asked to keep, by scope.
    std::map<std::string, std::string> variables;
    std::map<std::string, std::map<std::string, std::string>> scopedVariables;
    bool operator==(const CliRequestResult&) const = default;

    // None unless "type" is "result"; throws std::runtime_error on a value of the wrong kind.
    static std::optional<CliRequestResult> tryDecode(const Json& object);
};

// One decoded "summary" (or "complete") line.
struct CliSummary {
    int success = 0;
    int failure = 0;
    int total = 0;
    double duration = 0;
    std::string timestamp;
    bool operator==(const CliSummary&) const = default;

    static std::optional<CliSummary> tryDecode(const Json& object);
};

// The request a result line belongs to: the one whose id it names, else the one at its index
// (clamped into the list). The ids are looked up once, not for every line.
class RequestPositions {
public:
    explicit RequestPositions(const std::vector<LoadedRequest>& requests);
    std::size_t of(const CliRequestResult& result) const;

private:
    std::unordered_map<std::string, std::size_t> byId_;
    std::size_t count_ = 0;
};
std::size_t requestIndexForResult(const CliRequestResult& result, const std::vector<LoadedRequest>& requests);
RunnerRequestResult mapCliResult(const CliRequestResult& result, const LoadedRequest& request, RunnerTime startedAt);

struct RunnerStreamListener {
    // Every snapshot; the last one has a finished status.
    std::function<void(const RunnerProgress&)> onProgress;
    // A failure before the child started (the payload could not be built); no snapshot follows.
    std::function<void(std::exception_ptr)> onFailure;
};

struct RunnerExecutorOptions {
    WorkspaceDatabaseGetter database;
    TolvoCli* cli = nullptr;
    const Clock* clock = nullptr;
    // Paces the running snapshots: at most one per `kSnapshotInterval`, the results of the time
    // between shown together. Every snapshot copies all results so far, so one per result line
    // costs time growing with the square of the run. None: one snapshot per turn of the loop.
    TimerFactory* snapshotTimers = nullptr;
    // Where what the run's scripts set goes, and what a run starts from; none: a run's values
    // stay in the run.
    const RunScriptVariables* scriptVariables = nullptr;
};

class RunnerCliExecutor : public std::enable_shared_from_this<RunnerCliExecutor> {
public:
    static constexpr std::chrono::milliseconds kSnapshotInterval{100};

    explicit RunnerCliExecutor(RunnerExecutorOptions options);

    // Once per executor. `load` runs on a worker and gives the requests in run order; the payload
    // is built there too. Snapshots arrive on the UI loop.
    void execute(RunnerConfig config, int parallelLimit, std::function<std::vector<LoadedRequest>()> load,
                 std::int64_t workspaceId, RunnerStreamListener listener);
    // Stops the run: the child's process group is ended; while the payload is still being
    // built, the child is stopped before it has any input, so nothing is sent. The final
    // snapshot is then `cancelled`.
    void cancel();
    // The child's process id while it runs.
    std::optional<std::int64_t> processId() const;
    bool isFinished() const { return finished_; }

private:
    struct Built;
    void payloadBuilt(std::shared_ptr<Built> built, std::exception_ptr failure);
    void onChildEnded(std::exception_ptr failure);
    void endWithoutRunning(std::function<void()> tell);
    void onLine(const std::string& line);
    void onExit(std::exception_ptr failure);
    std::string failureText(const std::exception_ptr& failure) const;
    void finish(RunnerProgress last);
    void emitProgress(const RunnerProgress& p);
    void scheduleSnapshot();
    void emitRunning();
    RunnerTime now() const;

    RunnerExecutorOptions options_;
    RunnerStreamListener listener_;
    std::shared_ptr<TolvoCliRun> run_;
    std::vector<LoadedRequest> requests_;
    std::vector<RunRequestRows> sent_;
    std::vector<RunnerRequestResult> results_;
    RunnerTime startedAt_{};
    int passed_ = 0;
    int failed_ = 0;
    std::chrono::milliseconds total_{0};
    bool cancelled_ = false;
    bool finished_ = false;
    // The child is started before its payload is ready: whether it has it, whether it has
    // already ended (and how), and what to tell once it ends without having run.
    bool payloadGiven_ = false;
    bool childGone_ = false;
    std::exception_ptr earlyEnd_;
    std::function<void()> afterChild_;
    std::optional<RequestPositions> positions_;
    // Results that arrived together are shown in one snapshot, on the next turn of the loop (or
    // when the pacing timer fires).
    bool snapshotPosted_ = false;
    std::optional<RunnerTime> lastSnapshotAt_;
    std::unique_ptr<Timer> snapshotTimer_;
    std::int64_t workspaceId_ = 0;
    std::optional<std::int64_t> environmentId_;
    // The scripts' variables of each result are handed on one after another, off the UI loop.
    struct VariableWrites;
    std::shared_ptr<VariableWrites> variableWrites_;
    std::optional<int> lastIndex_;
    // How many requests the child has going at once (1 in a sequential run), which requests have
    // a result, and when the last result came: a cancelled run keeps those it stopped in flight.
    std::size_t atOnce_ = 1;
    std::chrono::milliseconds delay_{0};  // between sequential requests: the next one waits it out
    std::vector<bool> answered_;
    std::optional<RunnerTime> lastResultAt_;
    void keepStoppedInFlight(RunnerProgress& p) const;
    std::string lastName_;
};

}  // namespace tolvo
