/*
 * Checks how a local database is summed up as counts and how those counts become text. The text
 * cases use hand-built summaries and need no database; the inspector cases open one through a
 * WorkspaceFixture, insert rows and compare the returned summary as a whole. A count left out of
 * an expected value must therefore be zero.
 */
#include "services/local_mode/local_data_inspector.h"

#include <gtest/gtest.h>

#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

TEST(LocalDataSummaryText, NamesEachNonZeroCountInOrder) {
    struct Case {
        LocalDataSummary summary;
        const char* text;
    };
    // A zero count drops out of the text, so folderCount 1 and variableCount 1 give "1 folder, 1
    // variable". Counts of one and more are mixed to cover singular and plural, "entry" and
    // "entries" included.
    const std::vector<Case> cases{
        {{.collectionCount = 1, .requestCount = 3, .historyCount = 2}, "1 collection, 3 requests, 2 history entries"},
        {{.folderCount = 1, .variableCount = 1}, "1 folder, 1 variable"},
        {{.environmentCount = 2, .presetCount = 1, .historyCount = 1}, "2 environments, 1 preset, 1 history entry"},
        {{}, "No data"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.summary.summary(), c.text);
    EXPECT_TRUE(LocalDataSummary{}.isEmpty());
    EXPECT_FALSE(LocalDataSummary{.presetCount = 1}.isEmpty());
}

TEST(LocalDataInspectorTest, CountsLiveRowsAndLeavesHiddenCollectionsOut) {
    testing::WorkspaceFixture f;
    auto db = f.open();
    testing::addWorkspace(*db, 1);
    testing::addWorkspace(*db, 2);
    auto named = [](std::int64_t id, std::int64_t ws, const std::string& type, const std::string& name,
                    std::optional<std::int64_t> parent = std::nullopt) {
        auto n = testing::nodeRow(id, ws, type, parent);
        n.name = name;
        return n;
    };
    // Four collections go in and two are expected: 1 and 2 count although their workspaces differ,
    // 3 and 4 are left out for their reserved names.
    db->nodes().insert(named(1, 1, "collection", "API"));
    db->nodes().insert(named(2, 2, "collection", "Other workspace"));
    db->nodes().insert(named(3, 1, "collection", "__UNTITLED__"));
    db->nodes().insert(named(4, 1, "collection", "__HISTORY__"));
    // A reserved name hides a collection but not other kinds, so this folder counts. Request 6
    // counts too, though its parent is the hidden collection 3.
    db->nodes().insert(named(5, 1, "folder", "__HISTORY__", 1));
    db->nodes().insert(named(6, 1, "request", "__UNTITLED__", 3));
    auto gone = named(7, 1, "request", "Deleted", 1);
    gone.deletedAt = std::optional<db::DateTime>(testing::at(1700000001));
    db->nodes().insert(gone);

    auto env = db::EnvironmentsCompanion::insert("Dev", 1);
    env.id = 1;
    db->environments().insert(env);
    auto deletedEnv = db::EnvironmentsCompanion::insert("Old", 1);
    deletedEnv.id = 2;
    deletedEnv.deletedAt = std::optional<db::DateTime>(testing::at(1700000001));
    db->environments().insert(deletedEnv);
    auto var = db::EnvironmentVariablesCompanion::insert(1, 0);
    var.id = 1;
    db->environmentVariables().insert(var);

    const auto summary = LocalDataInspector::inspect(*db);
    EXPECT_EQ(
        summary,
        (LocalDataSummary{
            .collectionCount = 2, .requestCount = 1, .folderCount = 1, .environmentCount = 1, .variableCount = 1}));
}

TEST(LocalDataInspectorTest, AFailureCountsAsNothing) {
    testing::WorkspaceFixture f;
    auto db = f.open();
    // With the connection closed the counting cannot succeed, and inspect has to return an empty
    // summary rather than throw.
    db->closeConnection();
    EXPECT_TRUE(LocalDataInspector::inspect(*db).isEmpty());
}

}  // namespace
}  // namespace tolvo
