#pragma once

#include <gtest/gtest.h>

#include <QThreadPool>
#include <memory>

#include "core/cache/tab_caches.h"
#include "core/events/event_buses.h"
#include "features/scripts/presentation/script_execution_factory.h"
#include "network/dio_request_data_source.h"
#include "presentation/request/request_execution_bloc.h"
#include "presentation/request/request_tab_bloc.h"
#include "repository/requests/request_repository.h"
#include "testing/bloc_probe.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "testing/slow_server.h"
#include "tests/data/workspace_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {

// A header of the echo server's answer, whatever case it came in.
inline std::string echoedHeader(const Json& echo, std::string name) {
    const auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    if (!echo.contains("headers")) return {};
    for (const auto& [key, value] : echo["headers"].items())
        if (lower(key) == lower(name)) return value.get<std::string>();
    return {};
}

// Scripted sends read their settings here: the defaults.
class DefaultSettingsSource : public EffectiveSettingsSource {
public:
    RequestSettingsModel getEffectiveSettings(std::optional<std::int64_t>, std::optional<std::int64_t>,
                                              std::optional<std::int64_t>) override {
        return {};
    }
};

// A real workspace database with collection 1 and request 2 inside it, the request repository
// over it sending through the real HTTP layer, and loopback servers to send to.
struct RequestWorld {
    WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    testkit::TempDir responses;
    FakeClock clock;
    ResponseFileManager files{responses.path(), nullptr, clock};
    testkit::EchoServer echo;  // answers with a JSON echo of what it got
    testkit::SlowServer slow;  // "/slow" waits until released, "/fast" answers at once
    std::shared_ptr<RequestRepository> requests;
    TabContentCache cache{clock};
    CollectionEventBus events;
    ScriptSettings scriptSettings;
    std::unique_ptr<ScriptExecutionFactory> scripts;

    RequestWorld() {
        SnowflakeIDGenerator::initializeOffline();
        addWorkspace(*db, 1);
        db->nodes().insert(nodeRow(1, 1, "collection"));
        auto request = nodeRow(2, 1, "request", 1);
        request.requestJson = std::optional<std::string>(stored().toJson());
        db->nodes().insert(request);
        echo.start();
        DioRequestDataSource::Collaborators collaborators;
        collaborators.client = DioRequestDataSource::createRequestClient();
        auto source = std::make_shared<DioRequestDataSource>(std::move(collaborators));
        requests = std::make_shared<RequestRepository>(
            fixedWorkspaceDatabase(db),
            RequestRepositoryOptions{.dataSource = source,
                                     .files = &files,
                                     .collections = {.tabContent = &cache, .clock = &clock, .timers = &clock},
                                     .clock = &clock});
        scripts = std::make_unique<ScriptExecutionFactory>(fixedWorkspaceDatabase(db),
                                                           ScriptExecutionFactory::sendThrough(source),
                                                           std::make_shared<DefaultSettingsSource>(), scriptSettings);
        scripts->initialize();
    }
    ~RequestWorld() {
        slow.release();
        // Writes and sends still running reach this world's database and servers.
        if (auto* pool = QThreadPool::globalInstance())
            while (!pool->waitForDone(10)) drainEvents(1);
        drainEvents();
        scripts->dispose();
    }

    RequestData stored() const { return RequestData{.url = "https://api.test/users", .method = "GET"}; }

    RequestTabDependencies tabDeps() {
        return {.requests = requests, .cache = &cache, .events = &events, .timers = &clock, .userId = [] { return 7; }};
    }
    std::unique_ptr<RequestTabBloc> tab(std::int64_t id = 2, TabType type = TabType::apiRequest) {
        return std::make_unique<RequestTabBloc>(tabDeps(), id, type, 1);
    }
    std::unique_ptr<RequestExecutionBloc> execution(bool withScripts = true) {
        return createRequestExecutionBloc(requests, withScripts ? scripts.get() : nullptr,
                                          [this] { return scriptSettings.toExecutionConfig(); });
    }
    std::string echoUrl(const std::string& path = "/echo") const { return echo.baseUrl() + path; }
    std::string slowUrl(const std::string& path) const { return slow.baseUrl() + path; }
    RequestData persisted(std::int64_t id = 2) { return requests->getPersisted(id); }
    // Runs the event loop until `count` requests for "/slow" have reached the slow server.
    bool slowRequestsArrived(int count) {
        return runEventLoopUntil([&] { return slow.waitForSlowRequests(count, std::chrono::milliseconds(0)); }, 20000);
    }
};

}  // namespace tolvo::testing
