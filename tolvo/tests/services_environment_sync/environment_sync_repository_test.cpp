/*
 * Runs whole sync rounds through the repository: pull the server's changes, store them, announce
 * environment changes as events, then push pending local rows and move the cursor. sync() forces a
 * run unless it is passed false. Tests prepare the simulated server and the local rows first, run,
 * and then inspect the database, the events and the recorded requests. Rows, cursor, throttle and
 * events carry over between runs within a test, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include "tests/services_environment_sync/env_sync_fixture.h"

namespace tolvo {
namespace {

using nlohmann::json;
using std::chrono::seconds;

struct EnvironmentSyncRunTest : testing::EnvSyncTest {};

TEST_F(EnvironmentSyncRunTest, AnInitialRunTakesTheServersEnvironmentsAndKeepsLocalWork) {
    // Needed before keys.encrypt below, and for the run to open the pulled token.
    giveKey();
    fx.server.addEnvironment(ws, 100, "Dev", "local machines");
    fx.server.addVariable(100, 1000, "host", "localhost", "default", true, 0);
    fx.server.addEnvironment(ws, 200, "Prod");
    fx.server.addVariable(200, 2000, "token", keys.encrypt("s3cret", ws), "secret", false, 1);
    const auto stale = syncedEnvironment("Old");                               // synced before, gone on the server
    const auto offlineOnly = offline.createEnvironmentOffline("Mine", ws).id;  // never synced

    const auto result = sync();
    EXPECT_TRUE(result.success);
    // The pushed offline environment is not in the summary, which counts what the pull changed
    // locally.
    EXPECT_EQ(result.summary(), "Environments: +2, -1 | Variables: +2");
    EXPECT_FALSE(env(stale));
    EXPECT_EQ(std::get<DeleteEnvironment>(events.at(0)).environmentId, stale);

    const auto dev = *env(100);
    EXPECT_EQ(dev.description, "local machines");
    EXPECT_EQ(dev.syncStatus, "synced");
    EXPECT_EQ(dev.lastSyncedSnapshot, R"({"name":"Dev","description":"local machines"})");
    const auto token = *var(2000);
    EXPECT_EQ(token.initialValue, "s3cret");
    // A newly pulled variable starts without a current value; the server's value goes into
    // initialValue alone.
    EXPECT_EQ(token.currentValue, "");
    EXPECT_EQ(token.visible, false);
    EXPECT_EQ(token.orderIndex, 1);
    // The snapshot holds the decrypted value, not the text that came over the wire.
    EXPECT_EQ(token.lastSyncedSnapshot, R"({"key":"token","value":"s3cret","type":"secret","visible":false})");

    // the offline environment went out in the same run, and the cursor follows the push
    EXPECT_EQ(env(offlineOnly)->syncStatus, "synced");
    EXPECT_TRUE(fx.server.environment(offlineOnly));
    EXPECT_EQ(db->getEnvironmentSyncVersion(ws), fx.server.serverTime());
    EXPECT_TRUE(db->getSyncStatus(ws)->initialEnvironmentLoadCompleted);
    // No cursor was stored yet, so the pull asks for everything. That is what allows the run to
    // treat a synced row missing from the answer as deleted.
    EXPECT_EQ(fx.backend.requestsTo("GET", pullPath).at(0).query, "");
}

TEST_F(EnvironmentSyncRunTest, AnInitialPullWithoutEnvironmentsDeletesNothing) {
    const auto kept = syncedEnvironment("Kept");
    // Unlike the stale row in the test above, this one survives: an initial answer with no
    // environments at all is not taken as proof that everything was deleted.
    EXPECT_EQ(sync().summary(), "Already up to date");
    EXPECT_TRUE(env(kept));
}

TEST_F(EnvironmentSyncRunTest, TheCursorIsReadInMillisecondsAndOnlyMovedByTimestampsTheServerGives) {
    struct Case {
        std::int64_t stored;
        const char* query;
    };
    // A stored 1767225600 is taken as seconds and multiplied by 1000, while 10000000000 is already
    // taken as milliseconds and sent unchanged. 0 means no cursor.
    const Case cases[] = {{1767225600, "since=1767225600000"}, {10000000000, "since=10000000000"}, {0, ""}};
    for (const auto& c : cases) {
        db->updateEnvironmentSyncVersion(ws, c.stored);
        fx.backend.clearReceived();
        // The answer leaves out server_timestamp, so the pull offers no new cursor.
        fx.backend.respondWith("GET", pullPath, 200, {{"success", true}, {"data", {{"environments", json::array()}}}});
        sync();
        EXPECT_EQ(fx.backend.requestsTo("GET", pullPath).at(0).query, c.query) << c.stored;
        // The stored number is also not rewritten in milliseconds; the conversion happens for the
        // request.
        EXPECT_EQ(db->getEnvironmentSyncVersion(ws), c.stored) << "nothing to push leaves the cursor";
    }
    // Gives the run something to push, so that a timestamp arrives although the pull has none.
    offline.createEnvironmentOffline("New", ws);
    fx.backend.respondWith("GET", pullPath, 200, json::object());
    sync();
    EXPECT_EQ(db->getEnvironmentSyncVersion(ws), fx.server.serverTime()) << "the push's timestamp";
}

TEST_F(EnvironmentSyncRunTest, UnforcedRunsWaitFiveMinutesUnlessTheCacheIsCleared) {
    EXPECT_EQ(sync(false).skipped, false);
    // One second short of the five minutes, so the next unforced run is still skipped.
    clock.advance(seconds(299));
    const auto skipped = sync(false);
    EXPECT_TRUE(skipped.skipped);
    EXPECT_EQ(skipped.summary(), "Sync not needed - cache still valid");
    EXPECT_FALSE(sync(true).skipped);

    // 301 seconds after the latest run the five minutes are over, whichever run started them.
    clock.advance(seconds(301));
    EXPECT_FALSE(sync(false).skipped);
    // The clock has not moved since the last run, so it is the cleared cache that lets the next
    // one through.
    repo.clearSyncCache(ws);
    EXPECT_FALSE(sync(false).skipped);

    fx.backend.clearReceived();
    // Workspace 8 is not the one this database is open for. Even a forced run is then skipped
    // before any request goes out.
    auto elsewhere = repo.syncEnvironments(fx.token, true, 8);
    EXPECT_EQ(elsewhere->summary(), "Workspace not in current database context");
    EXPECT_TRUE(fx.backend.received().empty());
}

TEST_F(EnvironmentSyncRunTest, ServerDeletionsSpareEnvironmentsWithLocalChangesButNotVariables) {
    fx.server.addEnvironment(ws, 100, "Gone");
    fx.server.addEnvironment(ws, 200, "Renamed here");
    fx.server.addEnvironment(ws, 300, "Kept");
    fx.server.addVariable(300, 3000, "a", "1");
    // Brings the rows in as synced, so that the edits below count as local changes to known rows.
    sync();
    offline.updateEnvironmentOffline(200, "Renamed locally");
    offline.updateVariableOffline(3000, {.initialValue = std::string("local edit")});
    fx.server.deleteEnvironment(100);
    fx.server.deleteEnvironment(200);
    fx.server.deleteVariable(3000);
    // Drops the events of the first run, so that index 0 below belongs to the second.
    events.clear();

    const auto result = sync();
    EXPECT_FALSE(env(100));
    EXPECT_EQ(env(200)->name, "Renamed locally");
    // The variable goes in spite of its unsent edit, which is lost; a pending change protects
    // environments but not variables.
    EXPECT_FALSE(var(3000));
    EXPECT_EQ(result.envDeleted, 1);
    EXPECT_EQ(result.varDeleted, 1);
    EXPECT_EQ(std::get<DeleteEnvironment>(events.at(0)).environmentId, 100);
    // the kept rename went out in the same run (the server no longer has it)
    EXPECT_EQ(pushedBodies().back()["changes"][0]["id"], 200);
}

TEST_F(EnvironmentSyncRunTest, PulledRowsWinButKeepTheMachinesCurrentValue) {
    fx.server.addEnvironment(ws, 100, "Dev");
    fx.server.addVariable(100, 1000, "host", "a.example");
    sync();
    // The copy is changed in one field and compared as a whole, which shows that setting the
    // current value does not mark the row for a push.
    auto before = *var(1000);
    repo.updateCurrentValueLocally("my-laptop", 1000);
    before.currentValue = "my-laptop";
    EXPECT_EQ(*var(1000), before) << "only the current value changes";

    fx.server.renameEnvironment(100, "Development");
    // Adding under an existing id replaces the server's variable, which the run then counts as an
    // update.
    fx.server.addVariable(100, 1000, "host", "b.example");
    events.clear();
    const auto result = sync();
    EXPECT_EQ(result.envUpdated, 1);
    EXPECT_EQ(result.varUpdated, 1);
    EXPECT_EQ(var(1000)->initialValue, "b.example");
    EXPECT_EQ(var(1000)->currentValue, "my-laptop");
    // The rename is announced, but the variable update brings no event of its own.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<RenameEnvironment>(events[0]).newName, "Development");
}

TEST_F(EnvironmentSyncRunTest, ValuesThatCannotBeOpenedAreStoredEncrypted) {
    EncryptionManager other(clock);
    // The same workspace and key version as the tests' own key but different key bytes, so the
    // version alone cannot make decryption succeed.
    other.setKey(ws, Bytes(32, 0x07), 1);
    const std::string sealed = other.encrypt("s3cret", ws);
    fx.server.addEnvironment(ws, 100, "Dev");
    fx.server.addVariable(100, 1000, "token", sealed);
    fx.server.addVariable(100, 1001, "empty", "");
    sync();  // no key here at all
    EXPECT_EQ(var(1000)->initialValue, sealed);
    giveKey();  // another key opens nothing either
    // Writes the variable again, so that the pull after the first run's cursor has it to deliver.
    fx.server.addVariable(100, 1000, "token", sealed);
    sync();
    // Keeping the encrypted text means a wrong key neither blanks the value nor fails the run.
    EXPECT_EQ(var(1000)->initialValue, sealed);
    EXPECT_EQ(var(1001)->initialValue, "");
}

TEST_F(EnvironmentSyncRunTest, AVariableWithoutItsEnvironmentBelongsToTheOneItCameIn) {
    // The variable carries nothing but its id, so its environment has to come from the enclosing
    // entry. The dates must be there, because a run fails on an environment without them.
    fx.backend.respondWith("GET", pullPath, 200,
                           {{"environments", json::array({{{"id", 100},
                                                           {"name", "Dev"},
                                                           {"created_at", 1704067200000},
                                                           {"updated_at", 1704067200000},
                                                           {"variables", json::array({{{"id", 1000}}})}}})}});
    EXPECT_TRUE(sync().success);
    EXPECT_EQ(var(1000)->environmentId, 100);
    EXPECT_EQ(var(1000)->type, "default");
}

TEST_F(EnvironmentSyncRunTest, FailuresBecomeFailureResultsExceptALostSession) {
    struct Case {
        int status;
        json body;
        bool offline;
        const char* message;
    };
    // 429 counts as a network problem and so as offline, while 500 does not. A 200 can fail too:
    // missing dates are read as "" and then do not parse, and an id of "1" is a string where a
    // number is needed.
    const Case cases[] = {
        {429, json::object(), true, "Network unavailable. Using cached data."},
        {500, {{"error", "db down"}}, false, "Sync failed: ServerException: db down"},
        {200,
         {{"environments", json::array({{{"id", 1}, {"name", "No dates"}}})}},
         false,
         "Sync failed: Invalid date format: \"\""},
        {200, {{"environments", json::array({{{"id", "1"}}})}}, false, "Sync failed: \"id\" is not a number"},
    };
    for (const auto& c : cases) {
        fx.backend.respondWith("GET", pullPath, c.status, c.body);
        const auto result = sync();
        EXPECT_FALSE(result.success) << c.message;
        EXPECT_EQ(result.isOffline, c.offline) << c.message;
        EXPECT_EQ(result.summary(), c.message);
        EXPECT_TRUE(repo.isSyncNeeded(ws)) << "a failed run leaves the throttle alone";
    }
    // None of the failed runs moved the cursor, so a later run still pulls from the beginning.
    EXPECT_EQ(db->getEnvironmentSyncVersion(ws), 0);

    // A rejected token comes out as an error instead of a failure result, which lets the caller
    // tell a lost session from a failed run.
    const auto lost = repo.syncEnvironments("expired-token", true, ws);
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().type, BackendExceptionType::auth);
}

TEST_F(EnvironmentSyncRunTest, AFailedPushStillEndsInSuccessWithTheCursorAtThePull) {
    offline.createEnvironmentOffline("Offline", ws);
    // Just the push is refused; the pull before it gets the simulated server's normal answer.
    fx.backend.respondWith("POST", pushPath, 429, json::object());
    const auto result = sync();
    // Success therefore does not mean that all local changes were sent.
    EXPECT_TRUE(result.success);
    EXPECT_EQ(db->getEnvironmentSyncVersion(ws), fx.server.serverTime());
    // The environment stays pending and is collected again by the next push.
    EXPECT_EQ(db->getPendingEnvironments(ws).size(), 1u);
}

}  // namespace
}  // namespace tolvo
