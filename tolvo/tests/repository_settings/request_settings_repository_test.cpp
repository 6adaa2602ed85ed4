/*
 * Checks which level supplies a request's effective settings: the request, its collection or the
 * system defaults. Most tests use the request timeout as a marker, with a different number at each
 * level, so the resolved number shows where the section came from. Request 2 in collection 1 is
 * the common setup. Other tests cover settings held by a tab, the walk up to the collection, the
 * cache of resolved settings and the handling of rows that carry both a request and a collection
 * id.
 */
#include <gtest/gtest.h>

#include "repository/settings/request_settings_repository.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "tests/repository_support/tab_rows.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {
namespace {

// A collection 1 holding request 2; the request's tab carries per-tab settings in some tests.
struct SettingsTest : TwoWorkspacesTest {
    FakeClock clock;
    std::unique_ptr<RequestSettingsRepository> repo;

    void SetUp() override {
        TwoWorkspacesTest::SetUp();
        SnowflakeIDGenerator::initializeOffline();
        repo = std::make_unique<RequestSettingsRepository>(fixedWorkspaceDatabase(db), nullptr, &clock);
        db->nodes().insert(nodeRow(1, 1, "collection"));
        db->nodes().insert(nodeRow(2, 1, "request", 1));
    }

    // Sets the timeout and the mode of the HTTP section only; the other sections keep their
    // defaults.
    static RequestSettingsModel withTimeout(std::int64_t seconds, InheritanceMode httpMode) {
        RequestSettingsModel m;
        m.httpConfiguration.requestTimeout = seconds;
        m.sectionModes.httpMode = httpMode;
        return m;
    }

    std::int64_t timeoutFor(std::optional<std::int64_t> request, std::optional<std::int64_t> workspace = 1) {
        return repo->getEffectiveSettings({.requestId = request, .workspaceId = workspace})
            .httpConfiguration.requestTimeout;
    }
};

// Resolving without a request or workspace also writes: it leaves one system row, recognised by
// having neither a request id nor a collection id.
TEST_F(SettingsTest, WithNoRowsTheDefaultsApplyAndAreStored) {
    EXPECT_EQ(repo->getEffectiveSettings({}), RequestSettingsModel{});
    EXPECT_EQ(db->requestSettings().count({.where = "request_id IS NULL AND collection_id IS NULL"}), 1);
}

struct ModeCase {
    InheritanceMode requestMode;
    InheritanceMode collectionMode;
    std::int64_t expected;
};

TEST_F(SettingsTest, EachSectionComesFromTheLevelItsModeNames) {
    // The request holds 10, the collection 20 and the defaults 30. In the third case the request
    // defers to its collection, which defers to the system, giving 30. In the last the request
    // names the system directly, so the collection's 20 is passed over.
    const ModeCase cases[] = {
        {InheritanceMode::override, InheritanceMode::override, 10},
        {InheritanceMode::collection, InheritanceMode::override, 20},
        {InheritanceMode::collection, InheritanceMode::system, 30},
        {InheritanceMode::system, InheritanceMode::override, 30},
    };
    for (const auto& c : cases) {
        repo->saveRequestSettings(2, withTimeout(10, c.requestMode));
        repo->saveCollectionSettings(1, withTimeout(20, c.collectionMode));
        EXPECT_EQ(timeoutFor(2), c.expected) << enumName(c.requestMode) << "/" << enumName(c.collectionMode);
    }
}

TEST_F(SettingsTest, ALegacyOverrideAppliesAllOfItsSections) {
    // The HTTP section says "system", which alone would give 30. The override on the row as a
    // whole wins, so the result is 5.
    RequestSettingsModel legacy = withTimeout(5, InheritanceMode::system);
    legacy.inheritanceMode = InheritanceMode::override;
    db::RequestSettingsCompanion row;
    row.id = std::int64_t{900};
    row.requestId = std::optional<std::int64_t>(2);
    row.inheritanceMode = std::string("override");
    row.settingsJson = legacy.toJson();
    row.createdAt = at(1700000000);
    row.updatedAt = at(1700000000);
    db->requestSettings().insert(row);
    EXPECT_EQ(timeoutFor(2), 5);
}

TEST_F(SettingsTest, TabSettingsStandInForAMissingRequestRow) {
    insertTab(*db, 50, 1, 2);
    repo->saveEphemeralSettings(2, 1, withTimeout(7, InheritanceMode::override));
    // Request 2 has no settings row yet, so the value can only come from the tab.
    EXPECT_EQ(timeoutFor(2), 7);

    repo->migrateEphemeralSettings(1, 2, 2, 1);
    const auto migrated = repo->getRequestSettings(2);
    ASSERT_TRUE(migrated);
    EXPECT_EQ(migrated->sectionModes.httpMode, InheritanceMode::override);
    EXPECT_EQ(migrated->sectionModes.proxyMode,
              InheritanceMode::collection);  // followed the system, now the collection
}

TEST_F(SettingsTest, TheWalkToTheCollectionReadsAtMostTwentyRowsAndStopsOnACycle) {
    // At depth 19 the walk reads the request, 18 folders and the collection, exactly 20 rows. At
    // depth 20 there are 19 folders, so the collection would be row 21 and is not found.
    for (int depth : {19, 20}) {
        db->nodes().remove();
        db->nodes().insert(nodeRow(100, 1, "collection"));
        for (int i = 1; i < depth; ++i) db->nodes().insert(nodeRow(100 + i, 1, "folder", 100 + i - 1));
        db->nodes().insert(nodeRow(500, 1, "request", 100 + depth - 1));  // `depth` levels below
        EXPECT_EQ(repo->findCollectionIdForNode(500).has_value(), depth == 19) << depth;
    }
    db->nodes().insert(nodeRow(600, 1, "folder"));
    db->nodes().insert(nodeRow(601, 1, "folder", 600));
    // The loop can be closed only once both folders exist. The walk then ends with no collection
    // instead of running on.
    db->database().execute("UPDATE nodes SET parent_id = 601 WHERE id = 600");
    EXPECT_EQ(repo->findCollectionIdForNode(601), std::nullopt);
}

TEST_F(SettingsTest, ResolutionsAreCachedUntilASaveAndPerWorkspace) {
    repo->saveRequestSettings(2, withTimeout(10, InheritanceMode::override));
    EXPECT_EQ(timeoutFor(2), 10);
    // Plain SQL goes past the repository, so the cached 10 survives until a save or a different
    // workspace forces a new resolution.
    db->database().execute("DELETE FROM request_settings WHERE request_id = 2");
    EXPECT_EQ(timeoutFor(2), 10);     // cached
    EXPECT_EQ(timeoutFor(2, 2), 30);  // another workspace resolves afresh
    repo->saveCollectionSettings(1, withTimeout(20, InheritanceMode::system));
    // The request's row is gone and the collection's HTTP mode is "system", so a fresh resolution
    // gives 30, neither the cached 10 nor the collection's 20.
    EXPECT_EQ(timeoutFor(2), 30);  // the save cleared the cache
}

TEST_F(SettingsTest, AnotherDatabaseNeverSeesTheCacheOfTheFirst) {
    auto current = db;
    // The callback reads the variable by reference, so assigning to it later switches the
    // repository to another database.
    RequestSettingsRepository switching([&current] { return current; }, nullptr, &clock);
    switching.saveRequestSettings(2, withTimeout(10, InheritanceMode::override));
    EXPECT_EQ(switching.getEffectiveSettings({.requestId = 2, .workspaceId = 1}).httpConfiguration.requestTimeout, 10);

    auto other = f.open(WorkspaceType::personal, "user-1");
    addWorkspace(*other, 1);
    other->nodes().insert(nodeRow(1, 1, "collection"));
    // The same ids as in the first database, so a cache looking only at ids would wrongly answer
    // 10.
    other->nodes().insert(nodeRow(2, 1, "request", 1));
    current = other;
    EXPECT_EQ(switching.getEffectiveSettings({.requestId = 2, .workspaceId = 1}).httpConfiguration.requestTimeout, 30);
}

TEST_F(SettingsTest, SavingACollectionDetachesItsRequestRowsAndDeletingRemovesThem) {
    const auto importRow = [this] {
        db::RequestSettingsCompanion imported;  // an imported row carries both ids
        imported.id = std::int64_t{901};
        imported.requestId = std::optional<std::int64_t>(2);
        imported.collectionId = std::optional<std::int64_t>(1);
        imported.inheritanceMode = std::string("system");
        imported.settingsJson = RequestSettingsModel{}.toJson();
        imported.createdAt = at(1700000000);
        imported.updatedAt = at(1700000000);
        db->requestSettings().insert(imported);
    };
    importRow();
    // The row belongs to request 2 as well, but carrying the collection's id is enough for it to
    // be deleted.
    repo->deleteCollectionSettings(1);
    EXPECT_EQ(db->requestSettings().count({.where = "id = 901"}), 0);

    // The same row id can be inserted again because the deletion above removed it. This time the
    // save keeps the row and only clears its collection id.
    importRow();
    repo->saveCollectionSettings(1, withTimeout(20, InheritanceMode::override));
    EXPECT_EQ(db->requestSettings().selectFirst({.where = "id = 901"})->collectionId, std::nullopt);
    EXPECT_EQ(repo->getCollectionSettings(1)->httpConfiguration.requestTimeout, 20);

    repo->resetRequestToInherited(2, 1);
    EXPECT_EQ(repo->getRequestSettings(2)->sectionModes.httpMode, InheritanceMode::collection);
    // The row-level mode reads "system" although the sections now follow the collection; the
    // section modes decide the level.
    EXPECT_EQ(db->requestSettings().selectFirst({.where = "request_id = 2"})->inheritanceMode, "system");
}

}  // namespace
}  // namespace tolvo::testing
