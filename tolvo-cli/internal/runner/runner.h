#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/config/run_payload.h"
#include "internal/http/cookie_jar.h"
#include "internal/http/transfer.h"
#include "internal/logger/logger.h"
#include "internal/lumo/runtime.h"
#include "internal/lumo/script_effects.h"
#include "internal/records/run_records.h"
#include "internal/runner/request_pipeline.h"
#include "internal/template/template.h"

namespace tolvo::cli::runner {

// Cancellation of a run; the command layer cancels it on SIGINT/SIGTERM.
class RunContext {
public:
    virtual ~RunContext() = default;
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // The flag itself, for an exchange that watches it while it goes on.
    const std::atomic<bool>& flag() const { return cancelled_; }
    // Waits `delay` or until cancelled; false when cancelled.
    virtual bool waitFor(std::chrono::nanoseconds delay);

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mu_;
    std::condition_variable cv_;
};

using ResultCallback = std::function<void(const RequestResult&)>;

struct RunOutcome {
    std::vector<RequestResult> results;  // in payload order; empty unless the runner keeps them
    Summary summary;
    int exitCode = 0;
    // The run was stopped (a signal): the request under way ended as cancelled, the ones after
    // it did not run, and the exit code says the run failed.
    bool cancelled = false;
    std::size_t notRun = 0;  // requests of the payload that never started
};

class Runner {
public:
    config::InputPayload Payload;
    std::ostream* Stderr = nullptr;  // where a sequential run echoes script console lines
    bool Bail = false;
    // Off: each result goes only to the callback as it finishes, so a long run's memory stays
    // flat; the summary and the exit code are counted as the results come.
    bool KeepResults = true;
    std::shared_ptr<logger::Logger> Logger;
    RunSettings Settings;

    RunOutcome Run(RunContext& ctx, const ResultCallback& callback = {}) const;
};

// The variables of a run by scope, lowest first, as Send orders them: the active environment,
// the collection, the folders above a request (outermost first), the request's own, then a
// directory run's values from outside (--var, TOLVO_VAR_<NAME>).
struct RunScopes {
    templating::Variables base;  // the environment's, the collection's laid over them
    const std::map<std::string, config::VarMap>* folders = nullptr;
    const config::VarMap* overrides = nullptr;

    static RunScopes of(const config::InputPayload& payload);
    // The variables `request` resolves with before scripts change any.
    templating::Variables of(const config::Request& request) const;
};

// What a run says once for each environment variable that a collection, folder or request
// variable of the same name hides, in the order the requests first meet them:
// "{{baseUrl}}: the collection's value is used; environment prod's is hidden".
std::vector<std::string> HiddenEnvironmentWarnings(const config::InputPayload& payload);

// The folders above a request, outermost first: its folder path, or its folder alone.
std::vector<std::string> FolderChain(const config::Request& request);

// The requests of a run: the payload's own, or read one by one from its source.
struct RunRequests {
    const std::vector<config::Request>* held = nullptr;
    const config::RequestSource* source = nullptr;

    RunRequests(const std::vector<config::Request>& requests) : held(&requests) {}
    explicit RunRequests(const config::InputPayload& payload)
        : held(&payload.requests), source(payload.requestSource.get()) {}
    std::size_t size() const { return source ? source->size() : held->size(); }
};

// Each finished request's result goes to `deliver`, in the order the requests finish (one call
// at a time). The sequential run goes in payload order with one script runtime for all;
// `scriptsUnavailable`: why none could be made (see PipelineEnv).
void RunSequential(RunContext& ctx, const RunRequests& requests, const RunScopes& scopes,
                   std::chrono::nanoseconds delay, const ResultCallback& deliver, lumo::Runtime* runtime,
                   const std::string* scriptsUnavailable, const std::optional<config::ScriptPair>& collectionScripts,
                   const std::vector<config::FolderScript>& folderScripts, bool bail, logger::Logger& log,
                   const RunSettings& settings = {}, const std::string& filesRoot = {});

void RunParallel(RunContext& ctx, const RunRequests& requests, const RunScopes& scopes, int parallelLimit,
                 const ResultCallback& deliver, bool bail, logger::Logger& log, const RunSettings& settings = {},
                 const std::string& filesRoot = {});

// The counts of a run, kept as its results come.
class Tally {
public:
    void add(const RequestResult& result);
    Summary summary(std::chrono::nanoseconds duration) const;
    bool failed() const { return failed_; }  // some result fails the run

private:
    Summary counts_;
    bool failed_ = false;
};

Summary BuildSummary(const std::vector<RequestResult>& results, std::chrono::nanoseconds duration);

}  // namespace tolvo::cli::runner
