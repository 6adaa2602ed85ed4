// The send path of a request tab, from the tab's `ExecuteRequest` to the `LoadRequestResponse`
// state the response viewer renders, next to a bare libcurl request to the same loopback server
// in the same run. The tab's path is the application's: the execution state holder made with the
// script provider, which looks the request's hierarchy up for scripts and variables in an
// encrypted workspace database (or keeps what it read for the send before, while nothing was
// written since), then sends through the request repository and the HTTP data source on a worker
// and delivers the response on the event loop. The history write that follows each response runs
// outside the measured time, as it does not hold the response up; it leaves the threads of the
// send idle for a while, which the bare request after idle time and the data source on a pool
// worker after the same pause show the cost of. The floors are printed beside the tab's send: a
// bare libcurl send back to back and after the pause the tab's sends have between them (measured
// in the tab's run), with the data source alone and on a pool worker. The goal: the tab's send
// within 1.5 times the bare send after the same pause. The other benchmarks split the send into
// its hops. Each row gives the mean time of a send and, as the machine that runs it may be shared,
// the median one.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <functional>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <thread>
#include <vector>

#include "bench/loopback/keep_alive_server.h"
#include "core/cache/tab_caches.h"
#include "core/event_loop.h"
#include "core/responses/response_file_manager.h"
#include "data/database_key_service.h"
#include "data/database_log.h"
#include "data/workspace_database.h"
#include "features/scripts/presentation/script_execution_factory.h"
#include "network/cookies/cookie_interceptor.h"
#include "network/dio_request_data_source.h"
#include "presentation/request/request_execution_bloc.h"
#include "repository/common/workspace_database_getter.h"
#include "repository/cookies/cookie_repository.h"
#include "repository/cookies/workspace_cookie_table.h"
#include "repository/requests/request_repository.h"
#include "testing/event_loop_wait.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo {
namespace {

constexpr int kSends = 1000;
// A user reads an answer before sending again: the sends after such a pause, fewer of them.
constexpr auto kUserPause = std::chrono::milliseconds(300);
constexpr int kUserSends = 40;
constexpr std::int64_t kRequestNode = 2;
constexpr std::int64_t kUnsavedSource = 77;  // the tab of a request in no collection
const char* kBody = R"({"ok":true,"items":[1,2,3],"name":"bench"})";

struct BenchDirectory {
    std::filesystem::path path;
    BenchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvo-send-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~BenchDirectory() { std::filesystem::remove_all(path); }
};

class DefaultSettings : public EffectiveSettingsSource {
public:
    RequestSettingsModel getEffectiveSettings(std::optional<std::int64_t>, std::optional<std::int64_t>,
                                              std::optional<std::int64_t>) override {
        return {};
    }
};

bench::KeepAliveServer& server() {
    static bench::KeepAliveServer s(kBody);
    return s;
}

// The times of single sends. The machine the benchmarks run on is shared: a send that waited for
// a processor shifts the mean, while the median shows what a send takes.
struct SendTimes {
    std::vector<double> ms;
    void add(double value) { ms.push_back(value); }
    double mean() const { return ms.empty() ? 0 : std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size(); }
    double median() const {
        if (ms.empty()) return 0;
        auto sorted = ms;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        return sorted[sorted.size() / 2];
    }
    void report(benchmark::State& state) const {
        state.counters["ms/request"] = mean();
        state.counters["median"] = median();
    }
};

// The rows the ratios are printed from.
struct Floors {
    SendTimes bare;            // bare libcurl, back to back
    SendTimes bareAfterPause;  // bare libcurl after the pause the tab's sends have between them
    SendTimes tab;             // the tab's send to its response
    SendTimes source;          // DioRequestDataSource alone, on this thread
    SendTimes sourceOnPool;    // DioRequestDataSource on a pool worker, after the same pause
    SendTimes pauses;          // what the tab's sends have between them, in milliseconds
    SendTimes bareAfterUser;   // bare libcurl after a user's pause
    SendTimes tabAfterUser;    // the tab's send after a user's pause
};
Floors floors;

std::size_t discard(char*, std::size_t size, std::size_t n, void*) {
    return size * n;
}

void BM_BareCurlRequest(benchmark::State& state) {
    const std::string url = server().url("/items");
    SendTimes times;
    for (auto _ : state) {
        CURL* h = curl_easy_init();
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // as the default request settings ask
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        for (int i = 0; i < kSends; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("a bare request failed");
            times.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        curl_easy_cleanup(h);
    }
    times.report(state);
    floors.bare = times;
}

// The pause before each send, outside the measured time: the median of what the tab's sends had
// between them (2 ms when the tab's sends have not run), as the history write leaves the client
// and the server's thread idle between them.
std::chrono::microseconds tabPause() {
    const double ms = floors.pauses.ms.empty() ? 2.0 : floors.pauses.median();
    return std::chrono::microseconds(static_cast<long>(ms * 1000));
}

// The bare request after the tab's pause: the client and the server's thread wake from idle for
// every request, as they do for the tab's.
void BM_BareCurlRequestAfterTabPause(benchmark::State& state) {
    const std::string url = server().url("/items");
    const auto pause = tabPause();
    SendTimes times;
    for (auto _ : state) {
        CURL* h = curl_easy_init();
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        for (int i = 0; i < kSends; ++i) {
            std::this_thread::sleep_for(pause);
            const auto start = std::chrono::steady_clock::now();
            if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("a bare request failed");
            times.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        curl_easy_cleanup(h);
    }
    times.report(state);
    state.counters["pause ms"] = static_cast<double>(pause.count()) / 1000;
    floors.bareAfterPause = times;
}

// The bare request after a user's pause, as the tab's row of the same pause.
void BM_BareCurlRequestAfterAUsersPause(benchmark::State& state) {
    const std::string url = server().url("/items");
    SendTimes times;
    for (auto _ : state) {
        CURL* h = curl_easy_init();
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("a bare request failed");
        for (int i = 0; i < kUserSends; ++i) {
            std::this_thread::sleep_for(kUserPause);
            const auto start = std::chrono::steady_clock::now();
            if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("a bare request failed");
            times.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        curl_easy_cleanup(h);
    }
    times.report(state);
    floors.bareAfterUser = times;
}

// One workspace database holding a collection with one request, the repositories and the script
// provider the application builds, and the tab's execution state holder.
struct TabWorld {
    BenchDirectory dir;
    DatabaseKeyService keys{[] { return DeviceIdentity{"bench-device", ""}; }, DatabaseLog::shared()};
    std::shared_ptr<WorkspaceDatabase> db;
    ResponseFileManager files;
    TabContentCache cache;
    ScriptSettings scriptSettings;
    std::shared_ptr<DioRequestDataSource> source;
    std::shared_ptr<RequestRepository> requests;
    std::unique_ptr<ScriptExecutionFactory> scripts;
    std::unique_ptr<RequestExecutionBloc> execution;

    // `withCookieJar`: the data source adds the workspace's stored cookies to each send and
    // stores those of its response, as the application's does.
    explicit TabWorld(bool withScriptProvider = true, bool withCookieJar = false) : files(dir.path / "responses") {
        WorkspaceDatabase::Options options;
        options.directory = [this] { return dir.path; };
        options.keys = &keys;
        options.log = &DatabaseLog::shared();
        options.clock = &Clock::system();
        db = std::make_shared<WorkspaceDatabase>(WorkspaceType::local, "local", options);
        auto workspace = db::WorkspacesCompanion::insert("Bench", db::DateTime::now());
        workspace.id = 1;
        db->workspaces().insert(workspace);
        auto collection =
            db::NodesCompanion::insert("collection", "Bench API", "u", 1, db::DateTime::now(), db::DateTime::now());
        collection.id = 1;
        db->nodes().insert(collection);
        auto request =
            db::NodesCompanion::insert("request", "Items", "u2", 1, db::DateTime::now(), db::DateTime::now());
        request.id = kRequestNode;
        request.parentId = std::optional<std::int64_t>(1);
        request.requestJson = std::optional<std::string>(draft().toJson());
        db->nodes().insert(request);

        DioRequestDataSource::Collaborators collaborators;
        collaborators.client = DioRequestDataSource::createRequestClient();
        if (withCookieJar)
            collaborators.cookieInterceptor = std::make_shared<CookieInterceptor>(std::make_shared<CookieRepository>(
                [database = db]() -> std::shared_ptr<ICookieTable> {
                    return std::make_shared<WorkspaceCookieTable>(database);
                },
                CookieRepository::snowflakeIds()));
        source = std::make_shared<DioRequestDataSource>(std::move(collaborators));
        requests = std::make_shared<RequestRepository>(
            fixedWorkspaceDatabase(db),
            RequestRepositoryOptions{
                .dataSource = source,
                .files = &files,
                .collections = {.tabContent = &cache, .clock = &Clock::system(), .timers = &TimerFactory::system()},
                .clock = &Clock::system()});
        scripts = std::make_unique<ScriptExecutionFactory>(fixedWorkspaceDatabase(db),
                                                           ScriptExecutionFactory::sendThrough(source),
                                                           std::make_shared<DefaultSettings>(), scriptSettings);
        execution = createRequestExecutionBloc(requests, withScriptProvider ? scripts.get() : nullptr,
                                               [this] { return scriptSettings.toExecutionConfig(); });
    }
    ~TabWorld() {
        execution.reset();
        drainEvents();
        scripts->dispose();
        db->closeConnection();
    }
    static RequestData draft() { return RequestData{.url = server().url("/items"), .method = "GET"}; }

    // The reads a send of the stored request makes when nothing of them is kept, as the tab makes
    // them: in one read transaction, whether its hierarchy has scripts and its variables, then its
    // inherited auth and settings.
    void readsOfAStoredSend() const {
        const auto& nodeScripts = scripts->nodeScriptsService();
        db->database().readTransaction([&] {
            if (!nodeScripts.hierarchyWithoutScripts(*db, kRequestNode, 1)) return;
            (void)requests->readForExecution({.request = draft(), .workspaceId = 1, .nodeId = kRequestNode});
        });
    }

    // A request in no collection, as a new tab's before it is saved: its history is its response
    // file alone.
    bool unsaved = false;
    // Where the pauses between sends (the history write after each response) are noted, if anywhere.
    SendTimes* pauses = nullptr;
    // The time the event loop sits idle before each send, outside the measured time.
    std::chrono::milliseconds idleBefore{0};

    // One send as the tab makes it; true when its response reached the state.
    bool send(SendTimes& times) {
        const auto* before = std::get_if<LoadRequestResponse>(&execution->state());
        const ResponsePtr previous = before ? before->response : nullptr;
        if (idleBefore.count() > 0) {
            bool rested = false;
            QTimer::singleShot(idleBefore, [&rested] { rested = true; });
            waitFor([&] { return rested; });
        }
        const auto start = std::chrono::steady_clock::now();
        ExecuteRequest event{.requestData = draft(),
                             .requestName = "Items",
                             .nodeId = kRequestNode,
                             .workspaceId = 1,
                             .breadcrumbPath = "Bench API / Items",
                             .executeScripts = true};
        if (unsaved) {
            event.nodeId.reset();
            event.breadcrumbPath.reset();
            event.ephemeralSourceId = kUnsavedSource;
        }
        execution->add(std::move(event));
        const bool shown = waitFor([&] {
            const auto* r = std::get_if<LoadRequestResponse>(&execution->state());
            return r && r->response != previous;
        });
        times.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        const auto* shownState = std::get_if<LoadRequestResponse>(&execution->state());
        if (!shown || !shownState->response || shownState->response->statusCode != 200) return false;
        // The history write is the next thing the tab does; it does not hold the response up, and
        // the next send waits for it.
        const auto shownAt = std::chrono::steady_clock::now();
        const bool recorded = waitFor([&] {
            const auto* r = std::get_if<LoadRequestResponse>(&execution->state());
            return r && r->responseFilePath.has_value();
        });
        if (pauses)
            pauses->add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - shownAt).count());
        return recorded;
    }
    // Sleeps in the event loop as the application does (no polling), for at most 30 s.
    static bool waitFor(const std::function<bool()>& done) {
        bool expired = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] { expired = true; });
        watchdog.start(30000);
        runEventLoopUntil([&] { return expired || done(); });
        return done();
    }
};

// A warm-up send, then kSends sends per round through the tab; reports and returns the times of
// the sends. `afterWarmUp` runs between the warm-up and the rounds.
SendTimes measureTabSends(benchmark::State& state, TabWorld& world, const std::function<void()>& afterWarmUp = {}) {
    SendTimes warm;
    if (!world.send(warm)) state.SkipWithError("the first send failed");
    if (afterWarmUp) afterWarmUp();
    SendTimes times;
    for (auto _ : state) {
        for (int i = 0; i < kSends; ++i)
            if (!world.send(times)) {
                state.SkipWithError("a send failed");
                break;
            }
    }
    times.report(state);
    return times;
}

// The tab's recording of one response, made on a pool worker as the tab makes it: the stored form of
// the response, the response file and history row, and the reads a send of the stored request
// keeps for the next one.
struct Recording {
    TabWorld& world;
    std::optional<ResponseWithMetrics> sample;
    explicit Recording(TabWorld& w) : world(w) {
        auto result = world.source->executeBlocking(TabWorld::draft(), nullptr, {},
                                                    world.requests->effectiveSettingsFor(kRequestNode, 1));
        if (result) sample = std::move(*result);
    }
    void run() const {
        RecordedResponse recorded{.workspaceId = 1,
                                  .nodeId = kRequestNode,
                                  .request = TabWorld::draft(),
                                  .requestName = "Items",
                                  .response = RequestRepository::storedResponseOf(*sample),
                                  .breadcrumbPath = "Bench API / Items"};
        (void)world.requests->saveRequestResponse(recorded);
        world.readsOfAStoredSend();
    }
    // Runs it on a pool worker and waits for it in the event loop; false when it never ended.
    bool runOnPool() const {
        bool done = false;
        startOnThreadPool([&] {
            run();
            postToEventLoop([&done] { done = true; });
        });
        return TabWorld::waitFor([&] { return done; });
    }
};

void BM_TabSendToResponse(benchmark::State& state) {
    TabWorld world;
    SendTimes pauses;
    floors.tab = measureTabSends(state, world, [&] {
        server().takeConnections();
        world.pauses = &pauses;
    });
    state.counters["connections"] = static_cast<double>(server().takeConnections());
    state.counters["pause ms"] = pauses.median();
    floors.pauses = pauses;
}

// The tab's sends after a user's pause: every thread of the send has been idle for a while.
void BM_TabSendAfterAUsersPause(benchmark::State& state) {
    TabWorld world;
    SendTimes warm;
    if (!world.send(warm)) state.SkipWithError("the first send failed");
    world.idleBefore = kUserPause;
    SendTimes times;
    for (auto _ : state) {
        for (int i = 0; i < kUserSends; ++i)
            if (!world.send(times)) {
                state.SkipWithError("a send failed");
                break;
            }
    }
    times.report(state);
    floors.tabAfterUser = times;
}

// The sends of a request that is in no collection yet (a new tab's), which inherit nothing and
// whose settings are the tab's own or the defaults.
void BM_TabSendUnsaved(benchmark::State& state) {
    TabWorld world;
    world.unsaved = true;
    measureTabSends(state, world);
}

// The same sends through a data source with the workspace's cookie jar, which reads the
// workspace's cookies for each send.
void BM_TabSendWithCookieJar(benchmark::State& state) {
    TabWorld world(true, true);
    measureTabSends(state, world);
}

// Where the time goes: the same sends without the script provider (no look-up of the request's
// hierarchy for scripts and variables), and the HTTP data source alone, called on this thread.
void BM_TabSendWithoutScriptProvider(benchmark::State& state) {
    TabWorld world(false);
    measureTabSends(state, world);
}

// The request repository's send (inherited auth, effective settings, the data source) on this
// thread, without the state holder's hops to a worker and back.
void BM_RepositoryExecuteAlone(benchmark::State& state) {
    TabWorld world(false);
    double perSend = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSends; ++i) {
            const auto result =
                world.requests->execute({.request = TabWorld::draft(), .workspaceId = 1, .nodeId = kRequestNode});
            if (!result || result->statusCode != 200) state.SkipWithError("a send failed");
        }
        perSend = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kSends;
    }
    state.counters["ms/request"] = perSend;
}

void BM_DataSourceAlone(benchmark::State& state) {
    TabWorld world(false);
    const RequestSettingsModel settings = world.requests->effectiveSettingsFor(kRequestNode, 1);
    SendTimes times;
    for (auto _ : state) {
        for (int i = 0; i < kSends; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const auto result = world.source->executeBlocking(TabWorld::draft(), nullptr, {}, settings);
            times.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (!result || result->statusCode != 200) state.SkipWithError("a send failed");
        }
    }
    times.report(state);
    floors.source = times;
}

// The data source's send on a pool worker, handed over from the event loop and back: the tab's
// send without the state holder. The first argument is an idle time in microseconds before each
// send (outside the measured time; -1: the tab's pause), as the history write between a tab's
// sends leaves the threads of the send idle for a while; with the second at 1, the tab's recording
// of a response is made before each send instead (outside the measured time), as it is between the
// tab's sends.
void BM_DataSourceOnPool(benchmark::State& state) {
    TabWorld world(false);
    const Recording recording(world);
    const RequestSettingsModel settings = world.requests->effectiveSettingsFor(kRequestNode, 1);
    SendTimes times;
    const auto pause = state.range(0) < 0 ? tabPause() : std::chrono::microseconds(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < kSends; ++i) {
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
            if (state.range(1) && !recording.runOnPool()) state.SkipWithError("a recording never ended");
            const auto start = std::chrono::steady_clock::now();
            bool back = false;
            startOnThreadPool([&] {
                const auto result = world.source->executeBlocking(TabWorld::draft(), nullptr, {}, settings);
                if (!result || result->statusCode != 200) state.SkipWithError("a send failed");
                postToEventLoop([&back] { back = true; });
            });
            if (!TabWorld::waitFor([&] { return back; })) state.SkipWithError("a send never came back");
            times.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    times.report(state);
    if (state.range(0) < 0 && state.range(1) == 0) floors.sourceOnPool = times;
}

// Where the time of a send goes, hop by hop: the hand-over from the event loop to a pool worker
// and back with nothing to do, and a visit of a worker to the database worker with nothing to do.
void BM_HandOverToPoolAndBack(benchmark::State& state) {
    SendTimes times;
    for (auto _ : state) {
        for (int i = 0; i < kSends; ++i) {
            const auto start = std::chrono::steady_clock::now();
            bool back = false;
            startOnThreadPool([&back] { postToEventLoop([&back] { back = true; }); });
            if (!TabWorld::waitFor([&] { return back; })) state.SkipWithError("a hand-over never came back");
            times.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    times.report(state);
}

void BM_DatabaseVisitFromPool(benchmark::State& state) {
    TabWorld world(false);
    double perSend = 0;
    for (auto _ : state) {
        bool done = false;
        startOnThreadPool([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kSends; ++i) world.db->database().run([](db::Connection&) {});
            perSend =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kSends;
            postToEventLoop([&done] { done = true; });
        });
        TabWorld::waitFor([&] { return done; });
    }
    state.counters["ms/request"] = perSend;
}

// The reads a send of the stored request makes before it goes out when nothing of them is kept:
// whether its hierarchy has scripts, its variables, inherited auth and settings, in one visit to
// the database worker (see TabWorld::readsOfAStoredSend).
void BM_StoredRequestReads(benchmark::State& state) {
    TabWorld world;
    double perSend = 0;
    for (auto _ : state) {
        bool done = false;
        startOnThreadPool([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kSends; ++i) world.readsOfAStoredSend();
            perSend =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kSends;
            postToEventLoop([&done] { done = true; });
        });
        TabWorld::waitFor([&] { return done; });
    }
    state.counters["ms/request"] = perSend;
}

// The bare request with the tab's recording of a response before each one (outside the measured
// time), on a pool worker as the tab makes it: the stored form of the response, the response file
// and history row, and the reads a send of the stored request keeps for the next one. The tab's
// sends follow each other so; what the tab takes beyond this row is its own path's.
void BM_BareCurlRequestAfterRecording(benchmark::State& state) {
    TabWorld world;
    const Recording recording(world);
    if (!recording.sample) {
        state.SkipWithError("the sample request failed");
        return;
    }
    const std::string url = server().url("/items");
    SendTimes times;
    for (auto _ : state) {
        CURL* h = curl_easy_init();
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        for (int i = 0; i < kSends; ++i) {
            if (!recording.runOnPool()) state.SkipWithError("a recording never ended");
            const auto start = std::chrono::steady_clock::now();
            if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("a bare request failed");
            times.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        curl_easy_cleanup(h);
    }
    times.report(state);
}

void BM_Ratio(benchmark::State& state) {
    for (auto _ : state) {
    }
    const auto ratio = [](double tab, double bare) { return bare > 0 ? tab / bare : 0; };
    const auto row = [](const char* what, const SendTimes& t) {
        std::printf("  %-58s %.3f ms (median %.3f)\n", what, t.mean(), t.median());
    };
    std::printf("a send of one request, mean and median of %d:\n", kSends);
    row("bare libcurl, back to back", floors.bare);
    row(("bare libcurl after the tab's pause of " + std::to_string(floors.pauses.median()).substr(0, 5) + " ms")
            .c_str(),
        floors.bareAfterPause);
    row("the tab's send to its response", floors.tab);
    row("DioRequestDataSource alone, on this thread", floors.source);
    row("DioRequestDataSource on a pool worker after the tab's pause", floors.sourceOnPool);
    const double ofMeans = ratio(floors.tab.mean(), floors.bareAfterPause.mean());
    const double ofMedians = ratio(floors.tab.median(), floors.bareAfterPause.median());
    state.counters["tab/bare after pause"] = ofMeans;
    state.counters["tab/bare after pause median"] = ofMedians;
    std::printf(
        "the tab's send takes %.2f times the bare send after the same pause (medians: %.2f; goal: at most 1.5), "
        "%.2f times the bare send back to back (medians: %.2f)\n",
        ofMeans, ofMedians, ratio(floors.tab.mean(), floors.bare.mean()),
        ratio(floors.tab.median(), floors.bare.median()));
    row(("bare libcurl after a user's pause of " + std::to_string(kUserPause.count()) + " ms").c_str(),
        floors.bareAfterUser);
    row("the tab's send after the same pause", floors.tabAfterUser);
    const double afterUser = ratio(floors.tabAfterUser.mean(), floors.bareAfterUser.mean());
    const double afterUserMedians = ratio(floors.tabAfterUser.median(), floors.bareAfterUser.median());
    state.counters["tab/bare after a user's pause"] = afterUser;
    std::printf("after a user's pause the tab's send takes %.2f times the bare send (medians: %.2f)\n", afterUser,
                afterUserMedians);
}

BENCHMARK(BM_BareCurlRequest)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSendToResponse)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCurlRequestAfterTabPause)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSourceAlone)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSourceOnPool)->Args({-1, 0})->Args({0, 0})->Args({0, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCurlRequestAfterAUsersPause)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSendAfterAUsersPause)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratio)->Iterations(1);
BENCHMARK(BM_TabSendUnsaved)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSendWithCookieJar)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSendWithoutScriptProvider)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepositoryExecuteAlone)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCurlRequestAfterRecording)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandOverToPoolAndBack)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseVisitFromPool)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredRequestReads)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvo

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tolvo::SnowflakeIDGenerator::initializeOffline();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
