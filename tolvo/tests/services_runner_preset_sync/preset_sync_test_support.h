/*
 * Gives preset sync tests a client with its own workspace database and a fake backend to talk to
 * over HTTP. A test puts rows into the client's database or presets on the server, calls push or
 * pull, and then reads the rows, the cursor or the requests the backend received. Push and pull
 * share one API object, whose retry timers fire on the next loop turn, so the event loop has to
 * run for a retry to happen.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/event_loop.h"
#include "core/events/org_access_event_bus.h"
#include "services/runner_preset_sync/runner_preset_batch_pull_use_case.h"
#include "services/runner_preset_sync/runner_preset_batch_push_use_case.h"
#include "services/runner_preset_sync/runner_preset_cursor.h"
#include "testing/fake_backend_preset_routes.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::testing {

// Timers that fire on the next event loop turn, whatever their interval: retries never wait.
class ImmediateTimers : public TimerFactory {
public:
    // The mode is ignored: one start posts one call, even for a repeating timer.
    std::unique_ptr<Timer> createTimer(TimerMode, std::function<void()> onTimeout) override {
        return std::make_unique<Immediate>(std::move(onTimeout));
    }

private:
    struct Immediate : Timer {
        // The callback is held by shared pointer so that a posted call can still run it if the
        // timer object is destroyed meanwhile, even from inside the callback.
        explicit Immediate(std::function<void()> f) : fire(std::make_shared<std::function<void()>>(std::move(f))) {}
        ~Immediate() override { stop(); }
        void start(std::chrono::milliseconds) override {
            // Each start gets a flag of its own. After stop() and a new start(), the old posted
            // call still sees its own false flag and does nothing; a single reused flag would
            // bring it back to life.
            active = std::make_shared<bool>(true);
            // Captures the two shared pointers and not this, because the timer may be gone by the
            // next turn.
            postToEventLoop([fire = fire, alive = active] {
                if (*alive) (*fire)();
            });
        }
        void stop() override {
            // The flag is null until the first start, so stopping an unstarted timer, as the
            // destructor may do, has no effect.
            if (active) *active = false;
        }
        bool isActive() const override { return active && *active; }
        std::shared_ptr<std::function<void()>> fire;
        std::shared_ptr<bool> active;
    };
};

// One client device: its own workspace database (workspaces 1 and 2) and the preset sync.
struct PresetClient {
    WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    // The API and use cases receive plain pointers to the clock, timers and buses, so these are
    // declared first and destroyed last.
    FakeClock clock;
    ImmediateTimers timers;
    OrgAccessEventBus orgBus;
    AccountSuspensionEventBus suspensionBus;
    std::shared_ptr<RunnerPresetSyncApi> api;
    std::shared_ptr<RunnerPresetBatchApplier> applier;
    std::unique_ptr<RunnerPresetBatchPushUseCase> push;
    std::unique_ptr<RunnerPresetBatchPullUseCase> pull;

    explicit PresetClient(const std::string& baseUrl) {
        addWorkspace(*db, 1);
        addWorkspace(*db, 2);
        BackendClientSetup setup;
        setup.deviceId = [] { return std::optional<std::string>("device-1"); };
        setup.orgAccessBus = &orgBus;
        setup.suspensionBus = &suspensionBus;
        api = std::make_shared<RunnerPresetSyncApi>(std::make_shared<AppDioClient>(baseUrl, setup),
                                                    RunnerPresetSyncApiSetup{.timers = &timers, .clock = &clock});
        applier = std::make_shared<RunnerPresetBatchApplier>(fixedWorkspaceDatabase(db), &clock);
        push = std::make_unique<RunnerPresetBatchPushUseCase>(fixedWorkspaceDatabase(db), api, &clock);
        pull = std::make_unique<RunnerPresetBatchPullUseCase>(fixedWorkspaceDatabase(db), api, applier);
    }

    void addNode(std::int64_t id, const std::string& type, std::optional<std::int64_t> parent = {},
                 std::int64_t workspace = 1) {
        db->nodes().insert(nodeRow(id, workspace, type, parent));
    }
    // A preset row with local changes not pushed yet.
    void addPreset(std::int64_t id, const std::string& name, std::optional<std::int64_t> collection,
                   const std::string& operation = "create", std::int64_t workspace = 1) {
        db::RunnerPresetsCompanion c;
        c.id = id;
        c.name = name;
        c.workspaceId = workspace;
        c.collectionId = collection;
        c.executionMode = std::string("Sequential");
        // The row names requests 11 and 12 whether or not addNode has created them.
        c.selectedRequestIdsData = std::string("[11,12]");
        c.createdAt = at(1700000000);
        c.updatedAt = at(1700000000);
        // Together with the operation below, this marks the row as waiting for a push.
        c.syncStatus = std::string("pending_push");
        c.pendingSyncOperation = operation;
        db->runnerPresets().insert(c);
    }
    std::optional<db::RunnerPreset> preset(std::int64_t id) {
        return db->runnerPresets().selectFirst({.where = "id = ?", .params = {id}});
    }
    std::int64_t cursor(std::int64_t workspace = 1) { return RunnerPresetCursor::get(*db, workspace); }
};

// A fake backend with preset routes and a signed-in user.
struct PresetSyncTest : ::testing::Test {
    // Order matters: the server registers with the backend, and the client needs its base URL at
    // construction.
    testkit::FakeBackend backend;
    testkit::FakeRunnerPresets server{backend};
    std::string token;
    PresetClient client{backend.baseUrl()};

    void SetUp() override {
        const auto user = backend.addUser("dev@tolvo.test", "pw", "Dev");
        token = backend.issueTokens(user.id).accessToken;
    }
    static nlohmann::json serverPreset(std::int64_t id, std::optional<std::int64_t> collection,
                                       nlohmann::json extra = {}) {
        nlohmann::json p = {{"id", id}, {"name", "Preset " + std::to_string(id)}};
        // The key is present even without a collection, as an explicit null.
        p["collection_id"] = collection ? nlohmann::json(*collection) : nlohmann::json(nullptr);
        // The default argument is a null value, which update() would reject, hence the check. Keys
        // in extra replace those set above: an extra name "X" wins over "Preset 5".
        if (extra.is_object()) p.update(extra);
        return p;
    }
    // Returns the whole query string of each pull, not a parsed number, so a test can see which
    // cursor was sent.
    std::vector<std::string> pullSinces() {
        std::vector<std::string> out;
        for (const auto& r : backend.received()) {
            if (r.path.find("batch-pull") != std::string::npos) out.push_back(r.query);
        }
        return out;
    }
};

}  // namespace tolvo::testing
