#pragma once

#include <gtest/gtest.h>

#include "repository/environments/environment_offline_repository.h"
#include "repository/environments/environment_repository.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {

class FakeSyncMetadata : public SyncMetadataSource {
public:
    std::optional<SyncMetadataRecord> record;
    std::optional<SyncMetadataRecord> getSyncMetadata(const std::string& entityType) override {
        return record && record->entityType == entityType ? record : std::nullopt;
    }
};

// Both environment repositories over one real workspace database holding workspaces 1 and 2.
struct EnvironmentTest : ::testing::Test {
    WorkspaceFixture f;
    FakeClock clock;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    std::shared_ptr<FakeSyncMetadata> meta = std::make_shared<FakeSyncMetadata>();
    EnvironmentRepository::VariableCache variableCache{clock, clock};
    EnvironmentRepository repo{
        [this] { return db; },
        {.syncMetadata = meta, .variableCache = &variableCache, .clock = &clock, .timers = &clock}};
    EnvironmentOfflineRepository offline{[this] { return db; }, clock};

    void SetUp() override {
        if (!SnowflakeIDGenerator::isInitialized()) SnowflakeIDGenerator::initializeOffline();
        addWorkspace(*db, 1);
        addWorkspace(*db, 2);
    }

    db::Environment env(std::int64_t id) { return *db->getEnvironmentRaw(id); }
    db::EnvironmentVariable var(std::int64_t id) {
        return *db->environmentVariables().selectFirst({.where = "id = ?", .params = {id}});
    }
    // Marks a row as once synchronised, as the environment sync would.
    void markSynced(std::int64_t environmentId) { db->markEnvironmentAsSynced(environmentId, std::nullopt); }
    void markVariableSynced(std::int64_t variableId) { db->markVariableAsSynced(variableId, std::nullopt); }

    std::int64_t addVariable(std::int64_t environmentId, const std::string& key) {
        auto row = db::EnvironmentVariablesCompanion::insert(environmentId, 99);
        row.variableKey = std::optional<std::string>(key);
        return repo.insertEnvironmentVariable(row);
    }
    std::vector<std::int64_t> orders(std::int64_t environmentId) {
        std::vector<std::int64_t> out;
        for (const auto& v : db->environmentVariables().select(
                 {.where = "environment_id = ?", .params = {environmentId}, .orderBy = "order_index"})) {
            out.push_back(v.orderIndex);
        }
        return out;
    }
};

}  // namespace tolvo::testing
