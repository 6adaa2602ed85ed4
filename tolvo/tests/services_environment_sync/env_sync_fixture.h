#pragma once

#include <gtest/gtest.h>

#include "core/event_loop.h"
#include "core/events/event_buses.h"
#include "repository/environments/environment_offline_repository.h"
#include "services/environment_sync/environment_sync_repository.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "tests/services_environment_sync/env_backend_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {

// The environment sync over a real workspace database holding workspace 7, the
// fake backend's environment routes, and a key manager of its own.
struct EnvSyncTest : ::testing::Test {
    static constexpr std::int64_t ws = 7;

    EnvBackendFixture fx;
    WorkspaceFixture f;
    FakeClock clock;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    WorkspaceDatabaseGetter getter = [this] { return db; };
    EnvironmentRepository::VariableCache variableCache{clock, clock};
    std::shared_ptr<EnvironmentRepository> environments = std::make_shared<EnvironmentRepository>(
        getter, EnvironmentRepositoryOptions{.variableCache = &variableCache, .clock = &clock, .timers = &clock});
    EnvironmentOfflineRepository offline{getter, clock};
    EncryptionManager keys{clock};
    bool encryptionRequired = true;
    EnvironmentEventBus environmentEvents;
    EnvironmentSyncRepository repo{getter, fx.api, environments, options()};
    std::vector<EnvironmentEvent> events;
    Subscription listening = environmentEvents.listen([this](const auto& e) { events.push_back(e); });

    const std::string pullPath = "/api/v1/workspaces/7/sync/env-batch-pull";
    const std::string pushPath = "/api/v1/workspaces/7/sync/env-batch-push";

    EnvironmentSyncRepository::Options options() {
        EnvironmentSyncRepository::Options o;
        o.encryption = &keys;
        o.clock = &clock;
        o.events = &environmentEvents;
        o.keys.encryptionRequired = [this](std::int64_t) { return encryptionRequired; };
        return o;
    }

    void SetUp() override {
        if (!SnowflakeIDGenerator::isInitialized()) SnowflakeIDGenerator::initializeOffline();
        addWorkspace(*db, ws);
    }

    void giveKey() { keys.setKey(ws, Bytes(32, 0x42), 1); }

    EnvironmentSyncResult sync(bool force = true) {
        auto result = repo.syncEnvironments(fx.token, force, ws);
        EXPECT_TRUE(result) << result.error().toString();
        drainEvents();
        return result ? *result : EnvironmentSyncResult{};
    }

    std::optional<db::Environment> env(std::int64_t id) { return db->getEnvironmentRaw(id); }
    std::optional<db::EnvironmentVariable> var(std::int64_t id) {
        return db->environmentVariables().selectFirst({.where = "id = ?", .params = {id}});
    }
    // A local environment that was synchronised before.
    std::int64_t syncedEnvironment(const std::string& name) {
        const auto id = offline.createEnvironmentOffline(name, ws).id;
        db->markEnvironmentAsSynced(id, std::nullopt);
        return id;
    }
    std::int64_t syncedVariable(std::int64_t environmentId, const std::string& key, const std::string& value) {
        const auto id = offline.createVariableOffline(environmentId, {.initialValue = value, .variableKey = key}).id;
        db->markVariableAsSynced(id, std::nullopt);
        return id;
    }
    std::vector<nlohmann::json> pushedBodies() {
        std::vector<nlohmann::json> out;
        for (const auto& r : fx.backend.requestsTo("POST", pushPath)) out.push_back(nlohmann::json::parse(r.body));
        return out;
    }
};

}  // namespace tolvo::testing
