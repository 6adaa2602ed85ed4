// A collection of 2,000 requests run through the application's runner (requests loaded from an
// encrypted workspace database, the payload built, tolvo-cli streamed and every result turned
// into a snapshot) against tolvo-cli run directly on the same payload, in the same run. The
// goal is the application's run within 1.2 times the direct one (the "ratio" of the run in
// turns).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/loopback/keep_alive_server.h"
#include "core/cli/tolvo_cli.h"
#include "core/event_loop.h"
#include "data/database_key_service.h"
#include "data/database_log.h"
#include "data/workspace_database.h"
#include "model/request_data.h"
#include "services/runner/runner_execution_service.h"
#include "services/runner/runner_payload_builder.h"
#include "testing/event_loop_wait.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvo;

constexpr int kRequests = 2000;
constexpr std::int64_t kCollection = 10;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "tolvo_app_runner_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

struct World {
    // Blocks in read on each kept-alive connection: a server that polls between requests (as the
    // HTTP library's does, some 25 ms a request) would set the pace of both runs.
    bench::KeepAliveServer server{"{}"};
    fs::path dir = fs::temp_directory_path() / ("tolvo_app_runner_bench_" + std::to_string(::getpid()));
    DatabaseKeyService keys{[] { return DeviceIdentity{"bench-device", ""}; }, DatabaseLog::shared()};
    std::shared_ptr<WorkspaceDatabase> db;
    TolvoCli cli{TolvoCliOptions{.applicationDirectory = TolvoCliOptions::defaultBuildTreeDirectory(),
                                 .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                                 .timers = &TimerFactory::system()}};
    fs::path payloadFile = dir / "payload.json";

    World() {
        app();
        fs::create_directories(dir);
        WorkspaceDatabase::Options options;
        options.directory = [d = dir] { return d; };
        options.keys = &keys;
        options.log = &DatabaseLog::shared();
        options.clock = &Clock::system();
        db = std::make_shared<WorkspaceDatabase>(WorkspaceType::local, "local", options);
        const auto at = db::DateTime::now();
        auto w = db::WorkspacesCompanion::insert("Bench", at);
        w.id = 1;
        db->workspaces().insert(w);
        auto c = db::NodesCompanion::insert("collection", "Bench", "uuid-c", 1, at, at);
        c.id = kCollection;
        db->nodes().insert(c);
        db->transaction([&] {
            for (int i = 0; i < kRequests; ++i) {
                RequestData r;
                r.method = "GET";
                r.url = server.url("/items/" + std::to_string(i));
                r.postscript = "lumo.test('ok', () => lumo.expect(lumo.response.status).toBe(200))";
                auto n = db::NodesCompanion::insert("request", "Request " + std::to_string(i),
                                                    "uuid-" + std::to_string(i), 1, at, at);
                n.id = 1000 + i;
                n.parentId = std::optional<std::int64_t>(kCollection);
                n.sortOrder = i;
                n.requestJson = std::optional<std::string>(r.toJson());
                db->nodes().insert(n);
            }
        });
        // The same payload the application sends, for the direct run.
        RunnerExecutionService service({.database = [d = db] { return d; }, .cli = &cli});
        const auto requests = service.loadRequestsForNode(kCollection);
        const AuthResolver auth(databaseAuthNodeLookup(*db));
        const NodeScriptsService scripts;
        std::ofstream(payloadFile) << RunnerPayloadBuilder(*db, auth, scripts).build({}, 5, requests, 1).encodeUtf8();
    }
    ~World() {
        db->closeConnection();
        db.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

World& world() {
    static World w;
    return w;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// False when tolvo-cli failed.
bool runCliDirectly(World& w) {
    const std::string command =
        "'" + w.cli.binaryPath().string() + "' --format ndjson < '" + w.payloadFile.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Empty when every request passed, else what went wrong.
std::string runThroughTheApplication(World& w) {
    // Paced as the application's runner dialog paces it.
    RunnerExecutionService service({.database = [d = w.db] { return d; },
                                    .cli = &w.cli,
                                    .clock = &Clock::system(),
                                    .snapshotTimers = &TimerFactory::system()});
    // The dialog names every request it runs.
    RunnerConfig config;
    for (int i = 0; i < kRequests; ++i) config.selectedRequestIds.push_back(1000 + i);
    std::optional<RunnerProgress> last;
    service.executeRequests(config, kCollection, 1,
                            {.onProgress =
                                 [&](const RunnerProgress& p) {
                                     if (p.isFinished()) last = p;
                                 },
                             .onFailure = [&](std::exception_ptr) { last = RunnerProgress::failed("failed"); }});
    runEventLoopUntil([&] { return last.has_value(); });
    if (last->status == RunnerStatus::completed && last->passedRequests == kRequests) return {};
    std::string why = "the run did not pass every request: " + std::to_string(last->passedRequests) + " passed, " +
                      std::to_string(last->failedRequests) + " failed";
    if (last->errorMessage) why += ", " + *last->errorMessage;
    for (const auto& r : last->results)
        if (!r.success) {
            why += "; first failure: " + r.requestName + " status " + std::to_string(r.statusCode) + " " +
                   r.error.value_or("");
            break;
        }
    return why;
}

void BM_CliRunDirectly(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state)
        if (!runCliDirectly(w)) state.SkipWithError("tolvo-cli run failed");
    state.counters["requests"] = kRequests;
}

void BM_RunThroughTheApplication(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state)
        if (const auto why = runThroughTheApplication(w); !why.empty()) state.SkipWithError(why.c_str());
    state.counters["requests"] = kRequests;
}

// The two runs in turns, so that both meet the same load of a shared machine: the medians of
// each and the median of the ratios of each pair.
void BM_ApplicationAgainstCliInTurns(benchmark::State& state) {
    auto& w = world();
    std::vector<double> cli, application, ratios;
    for (auto _ : state) {
        auto at = std::chrono::steady_clock::now();
        if (!runCliDirectly(w)) state.SkipWithError("tolvo-cli run failed");
        cli.push_back(millisecondsSince(at));
        at = std::chrono::steady_clock::now();
        if (const auto why = runThroughTheApplication(w); !why.empty()) state.SkipWithError(why.c_str());
        application.push_back(millisecondsSince(at));
        ratios.push_back(application.back() / cli.back());
    }
    const auto median = [](std::vector<double> v) {
        std::ranges::sort(v);
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["cli_ms"] = median(cli);
    state.counters["app_ms"] = median(application);
    state.counters["ratio"] = median(ratios);
}

// The application's part before tolvo-cli gets its payload: the requests read from the database and the
// payload built, which the run above includes.
void BM_PayloadFromTheDatabase(benchmark::State& state) {
    auto& w = world();
    RunnerExecutionService service({.database = [d = w.db] { return d; }, .cli = &w.cli});
    const AuthResolver auth(databaseAuthNodeLookup(*w.db));
    const NodeScriptsService scripts;
    double loadMs = 0, buildMs = 0, encodeMs = 0;
    RunnerConfig config;
    for (int i = 0; i < kRequests; ++i) config.selectedRequestIds.push_back(1000 + i);
    for (auto _ : state) {
        auto at = std::chrono::steady_clock::now();
        const auto requests = selectRequests(service.loadRequestsForNode(kCollection), config);
        loadMs += millisecondsSince(at);
        at = std::chrono::steady_clock::now();
        const auto payload = RunnerPayloadBuilder(*w.db, auth, scripts).build({}, 5, requests, 1);
        buildMs += millisecondsSince(at);
        at = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(payload.encodeUtf8());
        encodeMs += millisecondsSince(at);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["load_ms"] = loadMs / runs;
    state.counters["build_ms"] = buildMs / runs;
    state.counters["encode_ms"] = encodeMs / runs;
    state.counters["requests"] = kRequests;
}

BENCHMARK(BM_CliRunDirectly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RunThroughTheApplication)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApplicationAgainstCliInTurns)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_PayloadFromTheDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
