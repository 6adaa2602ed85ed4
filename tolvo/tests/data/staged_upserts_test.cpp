// Rows staged ahead and moved at once must land exactly as upserting each row in turn does, and
// nothing of them may show before the move.
#include "data/staged_upserts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "workspace_fixture.h"

namespace tolvo::testing {
namespace {

using db::NodesCompanion;
using db::SqlValue;

// Every row of the table with each value's stored type, in id order.
std::vector<std::vector<SqlValue>> storedRows(WorkspaceDatabase& wdb, const std::string& table) {
    auto result = wdb.database().query("SELECT * FROM " + table + " ORDER BY id");
    return result.rows;
}

std::vector<std::string> storedTypes(WorkspaceDatabase& wdb) {
    std::vector<std::string> types;
    for (const auto& row : wdb.database()
                               .query("SELECT typeof(sort_order) || typeof(description) || typeof(request_json) || "
                                      "typeof(auth_data) FROM nodes ORDER BY id")
                               .rows)
        types.push_back(std::get<std::string>(row.front()));
    return types;
}

std::int64_t stagingTables(WorkspaceDatabase& wdb) {
    const auto r = wdb.database().query("SELECT count(*) FROM temp.sqlite_master WHERE name LIKE 'staged_%'");
    return std::get<std::int64_t>(r.rows.front().front());
}

// Rows that put the move's corners to the test: conflicts with rows already there, one id staged
// twice (the later row wins, with only its own columns), rows of different column sets taking
// turns, nulls, texts where the table keeps reals, and a real where it keeps text.
std::vector<NodesCompanion> mixedRows() {
    std::vector<NodesCompanion> rows;
    for (int i = 0; i < 7; ++i) {
        auto n = nodeRow(10 + i, 1, i % 3 == 0 ? "folder" : "request");
        n.name = "Row " + std::to_string(i);
        if (i % 2 == 0) n.requestJson = std::optional<std::string>(R"({"method":"GET","n":)" + std::to_string(i) + "}");
        if (i % 3 == 1) n.description = std::optional<std::string>();  // present, null
        if (i == 2) n.sortOrder = 2.5;
        rows.push_back(std::move(n));
    }
    // Over the rows already there: only some of their columns.
    auto over = nodeRow(1, 1, "request");
    over.name = "Replaced";
    over.authData = std::optional<std::string>(R"({"type":"bearer"})");
    rows.push_back(std::move(over));
    auto second = nodeRow(2, 1, "request");
    second.sortOrder = 7.0;
    rows.push_back(std::move(second));
    // One id three times: the second write has fewer columns than the first and comes after others.
    auto again = nodeRow(12, 1, "request");
    again.name = "Row 2 again";
    rows.push_back(std::move(again));
    // And once more with the same columns, in the same run of rows.
    auto last = nodeRow(12, 1, "request");
    last.name = "Row 2 last";
    rows.push_back(std::move(last));
    return rows;
}

void seed(WorkspaceDatabase& wdb) {
    addWorkspace(wdb, 1);
    for (std::int64_t id : {1, 2, 3}) {
        auto n = nodeRow(id, 1, "request");
        n.description = std::optional<std::string>("kept " + std::to_string(id));
        n.requestJson = std::optional<std::string>("{}");
        n.sortOrder = static_cast<double>(id);
        wdb.nodes().insert(n);
    }
}

TEST(StagedUpserts, MovedRowsAreWhatUpsertingEachRowInTurnGives) {
    const auto rows = mixedRows();
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, rows.size()}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        WorkspaceFixture one;
        WorkspaceFixture two;
        auto upserted = one.open();
        auto staged = two.open();
        seed(*upserted);
        seed(*staged);

        for (const auto& r : rows) upserted->nodes().upsert(r);

        db::StagedUpserts<db::NodesTable> stage;
        for (std::size_t start = 0; start < rows.size(); start += chunk)
            stage.stage(staged->database(), std::span(rows).subspan(start, std::min(chunk, rows.size() - start)));
        EXPECT_EQ(stage.size(), rows.size());
        staged->database().transaction([&] { EXPECT_EQ(stage.move(staged->database()), rows.size()); });
        stage.drop(staged->database());

        EXPECT_EQ(storedRows(*staged, "nodes"), storedRows(*upserted, "nodes"));
        EXPECT_EQ(storedTypes(*staged), storedTypes(*upserted));
        EXPECT_EQ(stagingTables(*staged), 0);
    }
}

TEST(StagedUpserts, AColumnLeftToTheClientDefaultIsWrittenOnInsertAndLeftAloneOnConflict) {
    WorkspaceFixture f;
    auto wdb = f.open();
    auto kept = db::WorkspacesCompanion::insert("Kept", at(1700000000));
    kept.id = 1;
    kept.updatedAt = at(1700000500);
    wdb->workspaces().insert(kept);

    auto over = db::WorkspacesCompanion::insert("Renamed", at(1700000000));
    over.id = 1;
    auto fresh = db::WorkspacesCompanion::insert("Fresh", at(1700000000));
    fresh.id = 2;
    const std::vector<db::WorkspacesCompanion> rows{over, fresh};
    const auto before = db::DateTime::now().secondsSinceEpoch();
    db::StagedUpserts<db::WorkspacesTable> stage;
    stage.stage(wdb->database(), rows);
    wdb->database().transaction([&] { stage.move(wdb->database()); });
    stage.drop(wdb->database());

    EXPECT_EQ(wdb->getWorkspace(1)->name, "Renamed");
    EXPECT_EQ(wdb->getWorkspace(1)->updatedAt, at(1700000500));
    EXPECT_EQ(wdb->getWorkspace(2)->name, "Fresh");
    EXPECT_GE(wdb->getWorkspace(2)->updatedAt.secondsSinceEpoch(), before);
}

TEST(StagedUpserts, NothingShowsBeforeTheMoveAndAFailureLeavesNothingBehind) {
    WorkspaceFixture f;
    auto wdb = f.open();
    seed(*wdb);
    const auto seeded = storedRows(*wdb, "nodes");
    std::atomic<int> heard = 0;
    auto watch =
        wdb->database().watch("SELECT count(*) FROM nodes", {}, {"nodes"}, [&](const db::ResultSet&) { ++heard; });
    const int heardAtStart = heard;

    db::StagedUpserts<db::NodesTable> stage;
    const auto rows = mixedRows();
    stage.stage(wdb->database(), rows);
    EXPECT_EQ(storedRows(*wdb, "nodes"), seeded);
    EXPECT_EQ(heard, heardAtStart) << "staging told the table's watches of a change";

    // A refused row: the error an upsert gives, and nothing of its chunk staged.
    auto refused = nodeRow(50, 1, "request");
    refused.name = db::Value<std::string>::absent();
    std::string upsertError;
    try {
        wdb->nodes().upsert(refused);
    } catch (const db::InvalidDataError& e) {
        upsertError = e.what();
    }
    ASSERT_FALSE(upsertError.empty());
    const std::vector<NodesCompanion> chunk{nodeRow(51, 1, "request"), refused};
    try {
        stage.stage(wdb->database(), chunk);
        ADD_FAILURE() << "a refused row was staged";
    } catch (const db::InvalidDataError& e) {
        EXPECT_EQ(std::string(e.what()), upsertError);
    }
    EXPECT_EQ(stage.size(), rows.size());

    // A transaction that fails after the move shows none of it.
    EXPECT_THROW(wdb->database().transaction([&] {
        stage.move(wdb->database());
        throw std::runtime_error("later write failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(storedRows(*wdb, "nodes"), seeded);

    EXPECT_GT(stagingTables(*wdb), 0);
    stage.drop(wdb->database());
    EXPECT_EQ(stagingTables(*wdb), 0);
    EXPECT_EQ(stage.size(), 0u);
}

}  // namespace
}  // namespace tolvo::testing
