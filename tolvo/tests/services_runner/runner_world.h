#pragma once

// A workspace for runner tests: one collection with requests against a loopback server, the
// real tolvo-cli found in the build tree, and a fake clock for the wrapper's time limits.

#include <QThreadPool>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>

#include "core/cli/tolvo_cli.h"
#include "core/event_loop.h"
#include "data/workspace_database.h"
#include "model/request_data.h"
#include "services/runner/runner_cli_executor.h"
#include "testing/fake_clock.h"
#include "testing/pool_wait.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::testing {

inline constexpr int kRunLimitMs = 60000;

// True while the process exists and is not a zombie.
inline bool processAlive(std::int64_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return false;
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    return close != std::string::npos && close + 2 < all.size() && all[close + 2] != 'Z';
}

struct RunnerWorld {
    static constexpr std::int64_t kWorkspace = 1;
    static constexpr std::int64_t kCollection = 100;

    WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    FakeClock clock;
    TolvoCli cli{TolvoCliOptions{.applicationDirectory = TOLVO_BIN_DIR,
                                 .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                                 .timers = &clock}};
    std::int64_t nextId = 1000;

    RunnerWorld() {
        addWorkspace(*db, kWorkspace, "Runs");
        auto c = nodeRow(kCollection, kWorkspace, "collection");
        c.name = std::string("Shop");
        db->nodes().insert(c);
    }
    // A payload still being built on a worker holds this world's database, wrapper and clock;
    // the database's statement trace writes into the fixture. All of it must end first.
    ~RunnerWorld() { testing::waitForPoolWork(); }
    RunnerWorld(const RunnerWorld&) = delete;
    RunnerWorld& operator=(const RunnerWorld&) = delete;

    RunnerExecutorOptions options() {
        return {.database = [db = db] { return db; }, .cli = &cli, .clock = &clock};
    }

    std::int64_t addFolder(const std::string& name, std::int64_t parent = kCollection, double sortOrder = 0) {
        auto n = nodeRow(nextId, kWorkspace, "folder", parent);
        n.name = name;
        n.sortOrder = sortOrder;
        db->nodes().insert(n);
        return nextId++;
    }

    std::int64_t addRequest(const std::string& name, RequestData data, std::int64_t parent = kCollection,
                            std::optional<double> sortOrder = std::nullopt) {
        auto n = nodeRow(nextId, kWorkspace, "request", parent);
        n.name = name;
        n.sortOrder = sortOrder.value_or(static_cast<double>(nextId));
        n.requestJson = std::optional<std::string>(data.toJson());
        db->nodes().insert(n);
        return nextId++;
    }

    void updateNode(std::int64_t id, const db::NodesCompanion& changes) {
        db->nodes().update(changes, "id = ?", {db::SqlValue(id)});
    }

    static RequestData get(const std::string& url, const std::string& postscript = "") {
        RequestData r;
        r.method = "GET";
        r.url = url;
        r.postscript = postscript;
        return r;
    }
};

}  // namespace tolvo::testing
