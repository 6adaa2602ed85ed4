#include "internal/runner/runner.h"
#include "internal/output/time_stamp.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <map>
#include <set>
#include <thread>

namespace tolvo::cli::runner {
namespace {

using logger::Int;
using logger::String;

std::map<std::string, const config::FolderScript*> folderIndex(const std::vector<config::FolderScript>& scripts) {
    std::map<std::string, const config::FolderScript*> index;
    for (const auto& f : scripts) index[f.folderId] = &f;  // a later entry with the same id wins
    return index;
}

using Loaded = std::variant<config::Request, std::string>;

Loaded load(const config::RequestSource& source, std::size_t index) {
    try {
        return source.load(index);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// A request whose file could not be read again when the run reached it.
RequestResult unreadResult(std::size_t index, std::string error, logger::Logger& log) {
    log.Error("Request failed", {logger::Err(error)});
    RequestResult r = NewErrorResult(static_cast<int>(index), "", "", "", "", utcTimestamp(), std::move(error));
    r.ErrorName = "Unreadable Request";
    r.NotSent = true;
    return r;
}

// Reads a sequential run's requests from their source on a thread of its own, a few ahead of
// the run, so that reading and parsing files does not hold the run up and only those few are
// held at a time.
class ReadAhead {
public:
    explicit ReadAhead(const config::RequestSource& source) : source_(source), reader_([this] { read(); }) {}
    ~ReadAhead() {
        {
            std::lock_guard lock(mu_);
            stop_ = true;
        }
        readerCv_.notify_one();
        reader_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next request in order.
    Loaded take() {
        std::unique_lock lock(mu_);
        takerCv_.wait(lock, [this] { return !ready_.empty(); });
        Loaded next = std::move(ready_.front());
        ready_.pop_front();
        // The reader, waiting while all were ready, is woken when half are left rather than for
        // each request taken: a wake-up is a system call of the run's own thread.
        const bool refill = ready_.size() == kRefill;
        lock.unlock();
        if (refill) readerCv_.notify_one();
        return next;
    }

private:
    static constexpr std::size_t kAhead = 16;
    static constexpr std::size_t kRefill = kAhead / 2;

    void read() {
        for (std::size_t i = 0; i < source_.size(); ++i) {
            {
                std::unique_lock lock(mu_);
                if (ready_.size() >= kAhead) readerCv_.wait(lock, [this] { return stop_ || ready_.size() <= kRefill; });
                if (stop_) return;
            }
            Loaded next = load(source_, i);
            {
                std::lock_guard lock(mu_);
                ready_.push_back(std::move(next));
            }
            takerCv_.notify_one();
        }
    }

    const config::RequestSource& source_;
    std::mutex mu_;
    std::condition_variable readerCv_;  // the reader waits for room
    std::condition_variable takerCv_;   // the run waits for its next request
    std::deque<Loaded> ready_;
    bool stop_ = false;
    std::thread reader_;  // last: it starts once the rest is made
};

}  // namespace

RunScopes RunScopes::of(const config::InputPayload& payload) {
    RunScopes scopes;
    scopes.base.insert(payload.environmentVariables.begin(), payload.environmentVariables.end());
    for (const auto& [k, v] : payload.variables) scopes.base[k] = v;
    scopes.folders = &payload.folderVariables;
    scopes.overrides = &payload.overrides;
    return scopes;
}

std::vector<std::string> HiddenEnvironmentWarnings(const config::InputPayload& payload) {
    std::vector<std::string> out;
    if (payload.environmentVariables.empty() || payload.requestSource) return out;
    std::set<std::string> warned;
    const std::string environment = payload.environmentName.empty() ? std::string("the environment's")
                                                                    : "environment " + payload.environmentName + "'s";
    const auto warn = [&](const std::string& name, const char* winner) {
        if (!payload.environmentVariables.contains(name) || !warned.insert(name).second) return;
        out.push_back("{{" + name + "}}: " + winner + " value is used; " + environment + " is hidden");
    };
    for (const auto& request : payload.requests) {
        // The innermost scope that defines a name is the one whose value is sent.
        for (const auto& [name, value] : request.variables) warn(name, "the request's");
        const auto chain = FolderChain(request);
        for (auto id = chain.rbegin(); id != chain.rend(); ++id)
            if (const auto it = payload.folderVariables.find(*id); it != payload.folderVariables.end())
                for (const auto& [name, value] : it->second) warn(name, "the folder's");
        for (const auto& [name, value] : payload.variables) warn(name, "the collection's");
    }
    return out;
}

std::vector<std::string> FolderChain(const config::Request& request) {
    if (!request.folderPath.empty()) return request.folderPath;
    if (!request.folderId.empty()) return {request.folderId};
    return {};
}

templating::Variables RunScopes::of(const config::Request& request) const {
    templating::Variables out = base;
    if (folders && !folders->empty())
        for (const auto& id : FolderChain(request))
            if (const auto it = folders->find(id); it != folders->end())
                for (const auto& [k, v] : it->second) out[k] = v;
    for (const auto& [k, v] : request.variables) out[k] = v;
    if (overrides)
        for (const auto& [k, v] : *overrides) out[k] = v;
    return out;
}

void RunContext::cancel() {
    {
        std::lock_guard lock(mu_);
        cancelled_ = true;
    }
    cv_.notify_all();
}

bool RunContext::waitFor(std::chrono::nanoseconds delay) {
    std::unique_lock lock(mu_);
    return !cv_.wait_for(lock, delay, [this] { return cancelled_.load(); });
}

void Tally::add(const RequestResult& r) {
    const auto outcome = OutcomeOf(r);
    (outcome == common::RequestOutcome::passed ? counts_.Success : counts_.Failure)++;
    if (outcome == common::RequestOutcome::notSent) ++counts_.NotSent;
    for (const auto& t : r.Tests) (t.Passed ? counts_.Tests.Passed : counts_.Tests.Failed)++;
    // A script that failed is a failed test: the tests it did not reach would leave the count
    // all passed. The app's run view counts the same.
    if (r.ScriptError) ++counts_.ScriptErrors, ++counts_.Tests.Failed;
    ++counts_.Total;
    failed_ = failed_ || outcome != common::RequestOutcome::passed;
}

Summary Tally::summary(std::chrono::nanoseconds duration) const {
    Summary s = counts_;
    s.Tests.Total = s.Tests.Passed + s.Tests.Failed;
    s.Duration = std::chrono::duration<double>(duration).count();
    s.Timestamp = utcTimestamp();
    return s;
}

Summary BuildSummary(const std::vector<RequestResult>& results, std::chrono::nanoseconds duration) {
    Tally tally;
    for (const auto& r : results) tally.add(r);
    return tally.summary(duration);
}

void RunSequential(RunContext& ctx, const RunRequests& requests, const RunScopes& scopes,
                   std::chrono::nanoseconds delay, const ResultCallback& deliver, lumo::Runtime* runtime,
                   const std::string* scriptsUnavailable, const std::optional<config::ScriptPair>& collectionScripts,
                   const std::vector<config::FolderScript>& folderScripts, bool bail, logger::Logger& log,
                   const RunSettings& settings, const std::string& filesRoot) {
    const auto folders = folderIndex(folderScripts);
    // The variables the runtime was last set to: most requests of a run share their scopes.
    std::optional<templating::Variables> runtimeScope;
    http::CookieJar jar;
    http::Connection connection;
    std::optional<ReadAhead> reader;
    if (requests.source && !requests.source->inMemory()) reader.emplace(*requests.source);
    for (std::size_t j = 0; j < requests.size(); ++j) {
        const auto completed = Int("completedRequests", static_cast<std::int64_t>(j));
        if (ctx.cancelled()) {
            log.Info("Run cancelled", {completed});
            return;
        }
        if (j > 0 && delay > std::chrono::nanoseconds::zero() && !ctx.waitFor(delay)) {
            log.Info("Run cancelled during delay", {completed});
            return;
        }
        Loaded loaded;
        if (requests.source) {
            loaded = reader ? reader->take() : load(*requests.source, j);
            if (auto* error = std::get_if<std::string>(&loaded)) {
                deliver(unreadResult(j, std::move(*error), log));
                if (bail) return;
                continue;
            }
        }
        const auto& request = requests.source ? std::get<config::Request>(loaded) : (*requests.held)[j];
        if (log.wants(logger::kDebug))
            log.Debug("Executing request", {Int("index", static_cast<std::int64_t>(j)), String("name", request.name),
                                            String("method", request.method)});
        const templating::Variables variables = scopes.of(request);
        if (runtime && (!runtimeScope || *runtimeScope != variables)) {
            runtime->UseVariables(lumo::VariableMap(variables.begin(), variables.end()));
            runtimeScope = variables;
        }
        PipelineEnv env;
        env.runVariables = &variables;
        env.runtime = runtime;
        env.scriptsUnavailable = scriptsUnavailable;
        env.collectionScripts = collectionScripts ? &*collectionScripts : nullptr;
        for (const auto& id : FolderChain(request))
            if (const auto it = folders.find(id); it != folders.end()) env.folderScripts.push_back(it->second);
        env.jar = &jar;
        env.connection = &connection;
        env.log = &log;
        env.settings = &settings;
        env.filesRoot = filesRoot;
        env.cancelled = &ctx.flag();
        RequestResult result = executeRequest(static_cast<int>(j), request, env);
        const bool stop = bail && FailsRun(result);
        deliver(std::move(result));
        if (stop) return;
    }
}

// Up to the limit of requests run at once, on that many worker threads that
// take the requests in payload order. A worker checks the stop flag and the
// cancellation before it starts its next request, so bail and cancellation
// only stop new starts; requests in flight run to their end.
void RunParallel(RunContext& ctx, const RunRequests& requests, const RunScopes& scopes, int parallelLimit,
                 const ResultCallback& deliver, bool bail, logger::Logger& log, const RunSettings& settings,
                 const std::string& filesRoot) {
    std::size_t next = 0;
    bool stop = false;
    std::mutex mu;  // guards next and stop
    std::mutex deliverMu;
    http::CookieJar jar;
    const std::size_t capacity = parallelLimit > 0 ? static_cast<std::size_t>(parallelLimit) : requests.size();

    // Each worker keeps its connections and its engine VM from one request to the next. Every
    // request with scripts gets a runtime as a fresh one starts (variables and tests of its own):
    // the worker hands its next request the same runtime, started over, whose next script gets a
    // context of its own whenever one before may have left something in it (lumo::Runtime).
    const auto worker = [&] {
        http::Connection connection;
        const jsc::ContextGroup engines;
        lumo::RuntimeOptions scriptOptions = settings.scripts;
        scriptOptions.group = &engines;
        std::unique_ptr<lumo::Runtime> kept;
        while (true) {
            std::size_t index = 0;
            {
                std::lock_guard lock(mu);
                if (stop || ctx.cancelled() || next >= requests.size()) return;
                index = next++;
            }
            Loaded loaded;
            if (requests.source) {
                loaded = load(*requests.source, index);
                if (auto* error = std::get_if<std::string>(&loaded)) {
                    RequestResult result = unreadResult(index, std::move(*error), log);
                    if (bail) {
                        std::lock_guard lock(mu);
                        stop = true;
                    }
                    std::lock_guard lock(deliverMu);
                    deliver(std::move(result));
                    continue;
                }
            }
            const config::Request& request =
                requests.source ? std::get<config::Request>(loaded) : (*requests.held)[index];
            const templating::Variables variables = scopes.of(request);
            // A request without scripts would leave a fresh runtime untouched, so none is made.
            const bool scripted = !request.prescript.empty() || !request.postscript.empty();
            std::unique_ptr<lumo::Runtime> runtime;
            std::optional<std::string> unavailable;  // why no runtime could be made for its scripts
            if (scripted && kept) {
                runtime = std::move(kept);
                runtime->StartOver(lumo::VariableMap(variables.begin(), variables.end()));
            } else if (scripted) {
                if (auto made =
                        lumo::NewRuntime(lumo::VariableMap(variables.begin(), variables.end()), nullptr, scriptOptions))
                    runtime = std::move(*made);
                else
                    unavailable = std::move(made.error());
            }
            PipelineEnv env;
            env.runVariables = &variables;
            env.runtime = runtime.get();
            env.scriptsUnavailable = unavailable ? &*unavailable : nullptr;
            env.parallel = true;
            env.jar = &jar;
            env.connection = &connection;
            env.log = &log;
            env.settings = &settings;
            env.filesRoot = filesRoot;
            env.cancelled = &ctx.flag();
            RequestResult result = executeRequest(static_cast<int>(index), request, env);
            if (runtime) kept = std::move(runtime);
            if (bail && FailsRun(result)) {
                std::lock_guard lock(mu);
                stop = true;
            }
            std::lock_guard lock(deliverMu);
            deliver(std::move(result));
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < std::min(capacity, requests.size()); ++i) workers.emplace_back(worker);
    for (auto& t : workers) t.join();
}

RunOutcome Runner::Run(RunContext& ctx, const ResultCallback& callback) const {
    const auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<logger::Logger> logHolder = Logger ? Logger : logger::Nop();
    logger::Logger& out = *logHolder;

    const RunScopes scopes = RunScopes::of(Payload);

    const bool parallel = Payload.mode == "parallel";
    std::unique_ptr<lumo::Runtime> runtime;
    std::optional<std::string> scriptsUnavailable;
    if (!parallel) {
        // Set to each request's variables as the run reaches it.
        auto made = lumo::NewRuntime(lumo::VariableMap(), Stderr, Settings.scripts);
        if (made)
            runtime = std::move(*made);
        else
            scriptsUnavailable = std::move(made.error());
    }
    for (const auto& warning : HiddenEnvironmentWarnings(Payload)) {
        out.Warn(warning);
        if (Stderr) *Stderr << "Warning: " << warning << "\n";
    }
    out.Info("Starting run",
             {String("mode", Payload.mode), Int("requestCount", static_cast<std::int64_t>(Payload.requestCount()))});

    std::vector<RequestResult> results;
    Tally tally;
    const ResultCallback deliver = [&](const RequestResult& result) {
        tally.add(result);
        if (callback) callback(result);
        if (KeepResults) results.push_back(result);
    };
    if (parallel) {
        RunParallel(ctx, RunRequests(Payload), scopes, Payload.parallelLimit, deliver, Bail, out, Settings,
                    Payload.filesRoot);
        // Parallel requests finish in any order; the kept results are in payload order.
        std::sort(results.begin(), results.end(),
                  [](const RequestResult& a, const RequestResult& b) { return a.Index < b.Index; });
    } else {
        const auto delay = std::chrono::nanoseconds(static_cast<long long>(Payload.delay * 1e9));
        RunSequential(ctx, RunRequests(Payload), scopes, delay, deliver, runtime.get(),
                      scriptsUnavailable ? &*scriptsUnavailable : nullptr, Payload.collectionScripts,
                      Payload.folderScripts, Bail, out, Settings, Payload.filesRoot);
    }

    const auto duration = std::chrono::steady_clock::now() - start;
    RunOutcome outcome;
    outcome.summary = tally.summary(duration);
    out.Info("Run completed", {Int("success", outcome.summary.Success), Int("failure", outcome.summary.Failure),
                               Int("total", outcome.summary.Total), logger::Duration("duration", duration)});
    // A stopped run did not do what it was asked, whatever its finished requests say: the
    // request it cut off failed, and those it never started leave the run failed too.
    const auto requested = static_cast<std::size_t>(Payload.requestCount());
    const auto ran = static_cast<std::size_t>(outcome.summary.Total);
    outcome.notRun = ran < requested ? requested - ran : 0;
    outcome.cancelled = ctx.cancelled();
    if (outcome.cancelled) out.Info("Run cancelled", {Int("notRun", static_cast<std::int64_t>(outcome.notRun))});
    outcome.exitCode = tally.failed() || (outcome.cancelled && outcome.notRun > 0) ? 1 : 0;
    outcome.results = std::move(results);
    return outcome;
}

}  // namespace tolvo::cli::runner
