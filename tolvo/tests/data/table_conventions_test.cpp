#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

using namespace tolvo::db;
using testing::addWorkspace;
using testing::at;
using testing::nodeRow;
using testing::WorkspaceFixture;

std::string refusal(const std::function<void()>& write) {
    try {
        write();
    } catch (const InvalidDataError& e) {
        return e.what();
    }
    return "accepted";
}

TEST(InsertCheck, RefusalNamesEachFailingFieldInColumnOrder) {
    WorkspaceFixture f;
    auto db = f.open();
    SelectedEnvironmentCompanion selection;
    selection.workspaceId = 3;
    EXPECT_EQ(refusal([&] { db->selectedEnvironment().insert(selection); }),
              "Sorry, SelectedEnvironmentCompanion(id: Value.absent(), workspaceId: Value(3), environmentId: "
              "Value.absent()) cannot be used for that because: \n"
              "\u2022 environmentId: This value was required, but isn't present\n");

    NodesCompanion node;
    node.name = std::string("n");
    node.parentId = std::optional<std::int64_t>();  // a present NULL is fine on a nullable column
    const auto failures = NodesTable::validateIntegrity(node, true);
    std::vector<std::string> fields;
    for (const auto& failure : failures) fields.push_back(failure.field);
    EXPECT_EQ(fields, (std::vector<std::string>{"type", "uuid", "workSpaceId", "createdAt", "updatedAt"}));
    EXPECT_TRUE(NodesTable::validateIntegrity(node, false).empty());
}

TEST(InsertCheck, NullInNotNullColumnIsRefusedAlsoOnUpdate) {
    WorkspaceFixture f;
    auto db = f.open();
    addWorkspace(*db, 1);
    // A typed companion cannot hold NULL in a non-optional column; the map form shows the rule.
    EXPECT_EQ(WorkspacesTable::validateIntegrity(ColumnMap{{"name", nullptr}}, false),
              (std::vector<FieldFailure>{{"name", kNotNullableMessage}}));
    EXPECT_TRUE(WorkspacesTable::validateIntegrity(ColumnMap{{"description", nullptr}}, false).empty());
    // An update that carries nothing writes nothing.
    EXPECT_EQ(db->workspaces().update(WorkspacesCompanion{}, "id = ?", {std::int64_t{1}}), 0);
}

TEST(InsertCheck, EnvironmentNameIsOneToHundredUtf16Units) {
    struct Case {
        std::string name;
        const char* reason;
    };
    std::string emoji50;
    for (int i = 0; i < 50; ++i) emoji50 += "\xF0\x9F\x98\x80";  // 2 UTF-16 units each
    for (const auto& c : {Case{"a", nullptr}, Case{std::string(100, 'x'), nullptr}, Case{emoji50, nullptr},
                          Case{"", "Must at least be 1 characters long."},
                          Case{std::string(101, 'x'), "Must at most be 100 characters long."},
                          Case{emoji50 + "a", "Must at most be 100 characters long."}}) {
        SCOPED_TRACE(c.name.size());
        EnvironmentsCompanion update;
        update.name = c.name;
        const auto failures = EnvironmentsTable::validateIntegrity(update, false);
        if (c.reason == nullptr) {
            EXPECT_TRUE(failures.empty());
        } else {
            EXPECT_EQ(failures, (std::vector<FieldFailure>{{"name", c.reason}}));
        }
    }
}

TEST(TextForms, RowsAndCompanionsPrintTheirFields) {
    WorkspaceActiveEnvironmentCompanion companion;
    companion.workspaceId = 3;
    EXPECT_EQ(WorkspaceActiveEnvironmentTable::toString(companion),
              "WorkspaceActiveEnvironmentCompanion(id: Value.absent(), workspaceId: Value(3), environmentId: "
              "Value.absent(), updatedAt: Value.absent())");

    const DateTime utc = DateTime::fromMilliseconds(1740820500123, true);
    EXPECT_EQ(WorkspaceActiveEnvironmentTable::toString(WorkspaceActiveEnvironmentData{7, 3, 12, utc}),
              "WorkspaceActiveEnvironmentData(id: 7, workspaceId: 3, environmentId: 12, updatedAt: "
              "2025-03-01 09:15:00.123Z)");

    const EncryptionKey key{1, 2, Bytes(32, 0xAB), true, utc, std::nullopt};
    const auto text = EncryptionKeysTable::toString(key);
    EXPECT_NE(text.find("encryptedKey: [32 bytes]"), std::string::npos);
    EXPECT_NE(text.find("expiresAt: null"), std::string::npos);
    EncryptionKeysCompanion keyCompanion;
    keyCompanion.encryptedKey = Bytes(32, 0xAB);
    EXPECT_NE(EncryptionKeysTable::toString(keyCompanion).find("encryptedKey: Value([32 bytes])"), std::string::npos);
    EXPECT_NE(EncryptionKeysTable::toString(keyCompanion).find("rowid: Value.absent())"), std::string::npos);

    EncryptionKey sameBytes = key;
    EXPECT_EQ(sameBytes, key);
    EXPECT_EQ(EncryptionKeysTable::hash(sameBytes), EncryptionKeysTable::hash(key));
    sameBytes.encryptedKey[31] = 0xAC;
    EXPECT_NE(sameBytes, key);
}

TEST(RowJson, KeysInColumnOrderWithMillisecondTimes) {
    Node node;
    node.id = 1;
    node.type = "request";
    node.createdAt = DateTime::fromSeconds(1700000000);
    node.updatedAt = node.createdAt;
    const auto json = NodesTable::toJson(node);
    std::vector<std::string> keys;
    for (const auto& [k, v] : json.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id",           "parentId",
                                              "type",         "name",
                                              "description",  "uuid",
                                              "workSpaceId",  "requestJson",
                                              "authData",     "lastResponseFilePath",
                                              "isExpanded",   "isSharedWithAI",
                                              "sortOrder",    "version",
                                              "syncStatus",   "pendingSyncOperation",
                                              "lastSyncedAt", "lastSyncedSnapshot",
                                              "deletedAt",    "prescript",
                                              "postscript",   "variablesData",
                                              "createdAt",    "updatedAt"}));
    EXPECT_EQ(json["createdAt"], 1700000000000LL);
    EXPECT_TRUE(json["parentId"].is_null());
    EXPECT_EQ(json["isExpanded"], false);
    const EncryptionKey key{1, 2, Bytes{1, 2, 255}, false, node.createdAt, std::nullopt};
    EXPECT_EQ(EncryptionKeysTable::toJson(key)["encryptedKey"], tolvo::common::OrderedJson({1, 2, 255}));
}

TEST(StoredValues, DateTimesKeepWholeSecondsAndComeBackLocal) {
    WorkspaceFixture f;
    auto db = f.open();
    auto w = WorkspacesCompanion::insert("w", DateTime::fromMilliseconds(1700000000750, true));
    w.id = 1;
    db->workspaces().insert(w);
    const auto row = db->getWorkspace(1).value();
    EXPECT_EQ(row.createdAt, DateTime::fromSeconds(1700000000));
    EXPECT_FALSE(row.createdAt.utc);
    EXPECT_EQ(std::get<std::int64_t>(db->database().query("SELECT created_at FROM workspaces").rows[0][0]), 1700000000);
    // Left out on insert: the client default (now) and the SQL defaults.
    EXPECT_LE(std::abs(row.updatedAt.secondsSinceEpoch() - DateTime::now().secondsSinceEpoch()), 5);
    EXPECT_EQ(row.role, "owner");
    EXPECT_EQ(row.workspaceType, "non-shared");
    EXPECT_EQ(row.conflictResolutionMode, "automatic_lww");
    EXPECT_EQ(row.memberCount, 0);
}

TEST(StoredValues, BooleansAreCheckedZeroOrOneAndReadAsNonZero) {
    WorkspaceFixture f;
    auto db = f.open();
    addWorkspace(*db, 1);
    auto tab = TabEntryCompanion{};
    tab.id = 5;
    tab.workspaceId = 1;
    tab.tabName = std::string("t");
    tab.tabType = std::string("apiRequest");
    tab.tabOrder = 1;
    tab.sourceId = 9;
    tab.breadcrumbText = std::string("A / t");
    db->tabEntry().insert(tab);
    const auto stored = db->tabEntry().select().at(0);
    EXPECT_EQ(stored.method, "GET");
    EXPECT_EQ(stored.settingsData, "");
    EXPECT_FALSE(stored.isActive);
    EXPECT_EQ(stored.responseFilePath, std::nullopt);
    EXPECT_THROW(db->database().execute("UPDATE tab_entry SET is_active = 2"), DatabaseError);

    // Whole-row replace writes NULLs; a companion update leaves absent columns alone.
    TabEntryCompanion reopened;
    reopened.isActive = true;
    reopened.responseFilePath = std::optional<std::string>("/tmp/r.json");
    auto row = TabEntryTable::copyWith(stored, reopened);
    EXPECT_EQ(TabEntryTable::copyWith(row, TabEntryCompanion{}), row);
    db->tabEntry().replace(row);
    EXPECT_EQ(db->tabEntry().select().at(0), row);
    row.responseFilePath.reset();
    db->tabEntry().replace(row);
    EXPECT_EQ(db->tabEntry().select().at(0).responseFilePath, std::nullopt);
}

TEST(StoredValues, RowReaderReadsBehindAPrefixAndRefusesNullInNotNull) {
    ResultSet result;
    result.columns = {"w.id", "w.name", "w.created_at"};
    result.rows = {{std::int64_t{4}, std::string("x"), std::int64_t{1}}};
    EXPECT_THROW(WorkspacesTable::readAll(result, "w"), RowReadError);  // w.updated_at is missing
    result.columns = {"id", "workspace_id", "environment_id", "updated_at"};
    result.rows = {{std::int64_t{1}, std::string("2"), 3.9, std::int64_t{0}}};
    const auto rows = WorkspaceActiveEnvironmentTable::readAll(result);
    EXPECT_EQ(rows.at(0).workspaceId, 2);
    EXPECT_EQ(rows.at(0).environmentId, 3);
    result.rows = {{std::int64_t{1}, std::string("two"), std::int64_t{3}, std::int64_t{0}}};
    EXPECT_THROW(WorkspaceActiveEnvironmentTable::readAll(result), RowReadError);
}

TEST(Upsert, ChangesOnlyTheCarriedColumns) {
    WorkspaceFixture f;
    auto db = f.open();
    auto full = WorkspacesCompanion::insert("Old", at(1700000000));
    full.id = 1;
    full.role = std::string("viewer");
    full.memberCount = 4;
    full.updatedAt = at(1700000100);
    full.lastSyncedSnapshot = std::optional<std::string>("{}");
    db->workspaces().insert(full);

    auto partial = WorkspacesCompanion::insert("New", at(1700000200));
    partial.id = 1;
    partial.syncStatus = std::string("synced");
    db->workspaces().upsert(partial);
    const auto row = db->getWorkspace(1).value();
    EXPECT_EQ(row.name, "New");
    EXPECT_EQ(row.syncStatus, "synced");
    EXPECT_EQ(row.role, "viewer");
    EXPECT_EQ(row.memberCount, 4);
    EXPECT_EQ(row.updatedAt, at(1700000100));
    EXPECT_EQ(row.lastSyncedSnapshot, "{}");
}

TEST(Defaults, RowsInsertedWithOnlyTheirRequiredColumns) {
    WorkspaceFixture f;
    auto db = f.open();
    addWorkspace(*db, 1);
    db->nodes().insert(nodeRow(10, 1, "collection"));
    const auto node = db->getNodeIncludingDeleted(10).value();
    EXPECT_EQ(node.sortOrder, 0.0);
    EXPECT_FALSE(node.isExpanded);
    EXPECT_FALSE(node.isSharedWithAI);
    EXPECT_EQ(node.prescript, "");
    EXPECT_EQ(node.variablesData, "[]");
    EXPECT_EQ(node.version, 1);
    EXPECT_EQ(node.syncStatus, "local");
    EXPECT_EQ(node.pendingSyncOperation, "none");

    CookiesCompanion cookie;
    cookie.name = std::string("sid");
    cookie.value = std::string("1");
    cookie.domain = std::string("example.com");
    cookie.workspaceId = 1;
    cookie.createdAt = at(1);
    cookie.updatedAt = at(1);
    db->cookies().insert(cookie);
    const auto c = db->cookies().select().at(0);
    EXPECT_EQ(std::tie(c.path, c.secure, c.httpOnly, c.sessionCookie, c.enabled, c.source),
              std::make_tuple(std::string("/"), false, false, false, true, std::string("manual")));
    EXPECT_THROW(db->cookies().insert(cookie), DatabaseError);  // same name, domain, path, workspace
    cookie.path = std::string("/other");
    db->cookies().insert(cookie);

    auto preset = RunnerPresetsCompanion::insert("p", 1, at(1), at(1));
    preset.id = 20;
    preset.collectionId = std::optional<std::int64_t>(10);
    db->runnerPresets().insert(preset);
    const auto p = db->runnerPresets().select().at(0);
    EXPECT_EQ(std::tie(p.executionMode, p.delayBetweenRequests, p.parallelLimit, p.selectedRequestIdsData, p.isDefault),
              std::make_tuple(std::string("sequential"), 0.0, std::int64_t{5}, std::string("[]"), false));
    RunnerSchedulesCompanion schedule;
    schedule.id = 30;
    schedule.presetId = 20;
    schedule.workspaceId = 1;
    schedule.nextRunAt = at(2);
    schedule.createdAt = at(1);
    schedule.updatedAt = at(1);
    db->runnerSchedules().insert(schedule);
    const auto s = db->runnerSchedules().select().at(0);
    EXPECT_EQ(std::tie(s.interval, s.isEnabled, s.notifyOnCompletion, s.consecutiveFailureCount, s.lastRunStatus),
              std::make_tuple(std::string("1h"), true, true, std::int64_t{0}, std::optional<std::string>()));

    // Deleting the collection keeps the preset with no collection; deleting the preset takes its schedules.
    db->hardDeleteNode(10);
    EXPECT_EQ(db->runnerPresets().select().at(0).collectionId, std::nullopt);
    db->runnerPresets().remove("id = ?", {std::int64_t{20}});
    EXPECT_TRUE(db->runnerSchedules().select().empty());
}

TEST(Defaults, AuditIdsNeverComeBackAfterDeletes) {
    WorkspaceFixture f;
    auto db = f.open();
    const auto entry = McpAuditLogsCompanion::insert(at(1), "tool_call", "tools/call");
    const auto first = db->mcpAuditLogs().insert(entry);
    const auto second = db->mcpAuditLogs().insert(entry);
    EXPECT_GT(second, first);
    const auto row = db->mcpAuditLogs().select({.where = "id = ?", .params = {second}}).at(0);
    EXPECT_TRUE(row.success);
    EXPECT_EQ(row.toolName, std::nullopt);
    db->mcpAuditLogs().remove();
    EXPECT_GT(db->mcpAuditLogs().insert(entry), second);
}

TEST(References, DeletingAWorkspaceCascadesOrDetachesAsDeclared) {
    WorkspaceFixture f;
    auto db = f.open();
    addWorkspace(*db, 1);
    addWorkspace(*db, 2);
    db->nodes().insert(nodeRow(10, 1, "collection"));
    db->nodes().insert(nodeRow(11, 1, "folder", 10));
    db->nodes().insert(nodeRow(12, 1, "request", 11));
    EXPECT_THROW(db->nodes().insert(nodeRow(13, 1, "request", 999)), DatabaseError);
    auto env = EnvironmentsCompanion::insert("Dev", 1);
    env.id = 40;
    db->environments().insert(env);
    db->setActiveEnvironment(1, 40);
    auto history = ResponseHistoryCompanion{};
    history.id = 50;
    history.requestName = std::string("r");
    history.requestMethod = std::string("GET");
    history.requestUrl = std::string("http://x");
    history.requestData = std::string("{}");
    history.responseFilePath = std::string("/f");
    history.timestamp = at(1);
    history.workspaceId = std::optional<std::int64_t>(1);
    history.collectionNodeId = std::optional<std::int64_t>(12);
    db->responseHistory().insert(history);
    RequestSettingsCompanion settings;
    settings.id = 60;
    settings.requestId = std::optional<std::int64_t>(12);
    settings.settingsJson = std::string("{}");
    settings.createdAt = at(1);
    settings.updatedAt = at(1);
    db->requestSettings().insert(settings);
    settings.id = 61;
    EXPECT_THROW(db->requestSettings().insert(settings), DatabaseError);  // unique request_id
    settings.requestId = std::optional<std::int64_t>();
    db->requestSettings().insert(settings);
    settings.id = 62;
    db->requestSettings().insert(settings);  // system rows (both NULL) never collide
    db->storeEncryptionKeyVersions(1, {{1, Bytes(32, 1)}}, 1);
    db->updateLastPushAt(1);

    db->hardDeleteNode(11);  // a folder: its request and the request's settings go too
    EXPECT_FALSE(db->getNodeIncludingDeleted(12));
    EXPECT_EQ(db->requestSettings().count(), 2);
    EXPECT_EQ(db->responseHistory().select().at(0).collectionNodeId, std::nullopt);

    db->hardDeleteWorkspaceById(1);
    EXPECT_TRUE(db->nodes().select().empty());
    EXPECT_TRUE(db->environments().select().empty());
    EXPECT_FALSE(db->getActiveEnvironmentId(1));
    EXPECT_FALSE(db->getSyncStatus(1));
    EXPECT_EQ(db->responseHistory().select().at(0).workspaceId, std::nullopt);
    EXPECT_EQ(db->getAvailableKeyVersions(1), std::vector<std::int64_t>{1});
    EXPECT_EQ(db->getAllWorkspaces().size(), 1u);
}

}  // namespace
}  // namespace tolvo
