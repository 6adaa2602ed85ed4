#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

using testing::addWorkspace;
using testing::nodeRow;
using testing::WorkspaceFixture;

std::int64_t nodeCount(db::Database& database) {
    return std::get<std::int64_t>(database.query("SELECT count(*) FROM nodes").rows.front().front());
}

// Two connections to one workspace file, as the application and another program holding it open.
struct ReadTransactionTest : ::testing::Test {
    WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> reader = f.open();
    std::shared_ptr<WorkspaceDatabase> writer;

    void SetUp() override {
        addWorkspace(*reader, 1);
        reader->nodes().insert(nodeRow(1, 1, "collection"));
        writer = f.open();
    }
};

TEST_F(ReadTransactionTest, EveryReadInItSeesTheFileAsAtTheFirstAndAWriterIsNotHeldUp) {
    db::Database& database = reader->database();
    const auto seen = database.readTransaction([&] {
        const std::int64_t first = nodeCount(database);
        // Another connection commits between the two reads: it is not kept waiting for the reader.
        writer->nodes().insert(nodeRow(2, 1, "request", 1));
        return std::pair{first, nodeCount(database)};
    });
    EXPECT_EQ(seen.first, 1);
    EXPECT_EQ(seen.second, 1) << "a read in the transaction saw a commit made after its first read";
    EXPECT_EQ(nodeCount(database), 2);
}

TEST_F(ReadTransactionTest, AWriteInItCommitsWithItAndAFailureRollsItBack) {
    db::Database& database = reader->database();
    std::atomic<int> heard = 0;
    auto watch = database.watch("SELECT count(*) FROM nodes", {}, {"nodes"}, [&](const db::ResultSet&) { ++heard; });
    const int heardAtStart = heard;

    // A write and a nested transaction inside it (a savepoint) commit with it; the watches hear
    // of it once it has.
    database.readTransaction([&] {
        reader->nodes().insert(nodeRow(2, 1, "request", 1));
        database.transaction([&] { reader->nodes().insert(nodeRow(3, 1, "request", 1)); });
    });
    EXPECT_EQ(nodeCount(database), 3);
    EXPECT_EQ(nodeCount(writer->database()), 3);
    EXPECT_GT(heard, heardAtStart);

    const int heardBeforeFailure = heard;
    EXPECT_THROW(database.readTransaction([&] {
        reader->nodes().insert(nodeRow(4, 1, "request", 1));
        throw std::runtime_error("refused");
    }),
                 std::runtime_error);
    EXPECT_EQ(nodeCount(database), 3);
    EXPECT_EQ(heard, heardBeforeFailure);

    // Reads alone tell no watch of a change.
    EXPECT_EQ(database.readTransaction([&] { return nodeCount(database); }), 3);
    EXPECT_EQ(heard, heardBeforeFailure);
}

}  // namespace
}  // namespace tolvo
