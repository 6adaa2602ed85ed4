/*
 * Checks how pending local environment and variable rows are sent to the server and settled
 * afterwards. The offline service creates the pending rows, pushPendingChanges collects and sends
 * them in slices, and the answers mark them synced, remove them or leave them pending. The tests
 * compare the local database, the simulated server and the recorded request bodies. Values are
 * encrypted on the way out, so giveKey has to come before the push unless the value is empty or is
 * a plain one in a workspace without encryption.
 */
#include <gtest/gtest.h>

#include "tests/services_environment_sync/env_sync_fixture.h"

namespace tolvo {
namespace {

using nlohmann::json;

struct EnvironmentPushTest : testing::EnvSyncTest {
    // Notes a failure without stopping the test and returns an empty response, so later checks
    // still have something to read. A test that expects an error calls the repository directly.
    EnvironmentBatchSyncResponse push() {
        auto answer = repo.pushPendingChanges(fx.token, ws);
        EXPECT_TRUE(answer) << answer.error().toString();
        return answer ? *answer : EnvironmentBatchSyncResponse{};
    }
    // Makes the server answer the next push with these results.
    void answerNextPush(json results) {
        fx.backend.respondWith("POST", pushPath, 200,
                               {{"success", true}, {"data", {{"results", results}, {"server_timestamp", 5}}}});
    }
};

TEST_F(EnvironmentPushTest, NothingPendingSendsNothing) {
    EXPECT_EQ(push(), EnvironmentBatchSyncResponse::empty());
    const auto made = offline.createEnvironmentOffline("Tmp", ws).id;  // never synced: removed without a call
    const auto e = syncedEnvironment("Keep");
    // The variable sits under a synced environment, so its removal rests on its own unsynced state
    // and not on that of a deleted parent.
    const auto v = offline.createVariableOffline(e, {.initialValue = "x", .variableKey = "tmp"}).id;
    offline.deleteVariableOffline(v);
    offline.deleteEnvironmentOffline(made);
    EXPECT_EQ(push(), EnvironmentBatchSyncResponse::empty());
    EXPECT_FALSE(var(v));
    EXPECT_TRUE(pushedBodies().empty());
}

TEST_F(EnvironmentPushTest, ManyChangesGoOutInSlicesOfTwoHundredInPriorityOrder) {
    giveKey();
    const auto gone = syncedEnvironment("Gone");
    // The server has to know this environment too, or the deletion would be answered with
    // not_found and the success count would miss 450.
    fx.server.addEnvironment(ws, gone, "Gone");
    // Queued before all the other changes, yet it has to end up last in the third body.
    offline.deleteEnvironmentOffline(gone);
    std::vector<std::int64_t> envs;
    for (int i = 0; i < 9; ++i) envs.push_back(offline.createEnvironmentOffline("Env " + std::to_string(i), ws).id);
    // 9 environment creations, 440 variable creations and 1 deletion make 450 changes, hence
    // slices of 200, 200 and 50.
    for (int i = 0; i < 440; ++i) {
        offline.createVariableOffline(
            envs[i % 9], {.initialValue = "v" + std::to_string(i), .variableKey = "k" + std::to_string(i)});
    }

    const auto answer = push();
    const auto bodies = pushedBodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0]["changes"].size(), 200u);
    EXPECT_EQ(bodies[1]["changes"].size(), 200u);
    EXPECT_EQ(bodies[2]["changes"].size(), 50u);
    // Environments go first so that the server has them before the variables that refer to them.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(bodies[0]["changes"][i]["entity_type"], "environment");
        EXPECT_EQ(bodies[0]["changes"][i]["operation"], "create");
    }
    EXPECT_EQ(bodies[2]["changes"].back(),
              json({{"entity_type", "environment"}, {"id", gone}, {"operation", "delete"}}));
    // Index 9 is the first variable, right behind the nine environments.
    const auto& variable = bodies[0]["changes"][9];
    EXPECT_TRUE(variable["data"]["value"].get<std::string>().starts_with("ENC:"));
    // The current value belongs to this machine and stays out of the pushed data.
    EXPECT_FALSE(variable["data"].contains("current_value"));

    // The responses of the three slices are merged into one, so the count covers all 450 changes.
    EXPECT_EQ(answer.successCount(), 450);
    EXPECT_FALSE(env(gone));
    EXPECT_TRUE(db->getPendingEnvironments(ws).empty());
    EXPECT_TRUE(db->getPendingVariables(ws).empty());
    const auto first = db->environmentVariables().select().at(0);
    EXPECT_EQ(keys.decryptWithVersion(fx.server.variable(first.id)->at("value"), ws, 1), first.initialValue);
}

TEST_F(EnvironmentPushTest, AnswersSettleRowsByTheIdThatWasSent) {
    const auto renamed = syncedEnvironment("Mine");
    offline.updateEnvironmentOffline(renamed, "Mine (2)");
    const auto deleted = syncedEnvironment("Old");
    offline.deleteEnvironmentOffline(deleted);
    const auto updated = syncedEnvironment("Other");
    offline.updateEnvironmentOffline(updated, "Other (2)");
    // Four outcomes, matched to rows by id: an applied change takes over the server's name,
    // not_found settles a deletion because the row is gone on both sides, not_found leaves an
    // update pending, and an id without a local row is passed over.
    answerNextPush(json::array({
        {{"id", renamed}, {"status", "applied"}, {"applied_data", {{"name", "Mine (server)"}}}},
        {{"id", deleted}, {"status", "rejected"}, {"reason", "not_found"}},
        {{"id", updated}, {"status", "rejected"}, {"reason", "not_found"}},
        {{"id", 424242}, {"status", "applied"}},
    }));

    const auto answer = push();
    EXPECT_EQ(answer.serverTimestamp, 5);
    EXPECT_EQ(env(renamed)->name, "Mine (server)");
    EXPECT_EQ(env(renamed)->syncStatus, "synced");
    // The snapshot is rebuilt from the server's name. The raw string needs the x delimiter because
    // the text itself contains a closing parenthesis followed by a quote, which would end a plain
    // one.
    EXPECT_EQ(env(renamed)->lastSyncedSnapshot, R"x({"name":"Mine (server)","description":""})x");
    EXPECT_FALSE(env(deleted));
    EXPECT_EQ(env(updated)->pendingSyncOperation, "update");
}

TEST_F(EnvironmentPushTest, AFailedRequestLeavesEveryCollectedRowPending) {
    std::vector<std::int64_t> envs;
    for (int i = 0; i < 3; ++i) envs.push_back(offline.createEnvironmentOffline("E" + std::to_string(i), ws).id);
    // 3 environments and 450 variables make 453 changes, so three slices of 200, 200 and 53 would
    // be due.
    for (int i = 0; i < 450; ++i) offline.createVariableOffline(envs[i % 3], {.variableKey = "k" + std::to_string(i)});
    int pushes = 0;
    fx.server.onPush([&] {
        // Queued while the first slice is being handled, the 503 hits the second one; the third is
        // then not sent.
        if (++pushes == 1) fx.backend.respondWith("POST", pushPath, 503, {{"error", "overloaded"}});
    });
    const auto answer = repo.pushPendingChanges(fx.token, ws);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), ServerException("overloaded"));
    EXPECT_EQ(pushedBodies().size(), 2u);
    // Rows of the first slice stay pending as well, although the server accepted it: rows are
    // settled after the whole push has succeeded, so the next push sends them again.
    EXPECT_EQ(db->getPendingEnvironments(ws).size(), 3u);
    EXPECT_EQ(db->getPendingVariables(ws).size(), 450u);
}

TEST_F(EnvironmentPushTest, SecretValuesNeverLeaveInTheClear) {
    const auto e = syncedEnvironment("Prod");
    fx.server.addEnvironment(ws, e, "Prod");
    const auto secret = offline.createVariableOffline(e, {.initialValue = "s3cret", .variableKey = "token"}).id;
    // An empty value has nothing to hide, so it can go out without a key.
    const auto blank = offline.createVariableOffline(e, {.initialValue = "", .variableKey = "unset"}).id;

    // no key yet: the value stays home and the row pending; the empty value goes
    auto answer = push();
    EXPECT_EQ(answer.unsent, (std::vector<EnvironmentUnsentChange>{{"variable", secret, "key_not_available",
                                                                    "Encryption key not available for workspace 7"}}));
    EXPECT_EQ(pushedBodies().at(0)["changes"].size(), 1u);
    EXPECT_EQ(pushedBodies().at(0)["changes"][0]["data"]["value"], "");
    EXPECT_EQ(var(secret)->syncStatus, "pending_push");
    EXPECT_EQ(var(blank)->syncStatus, "synced");
    EXPECT_FALSE(fx.server.variable(secret));
    // A full sync run holds the same row back and reports it as a count.
    EXPECT_EQ(sync().unsentForMissingKey, 1);

    // The row was left pending, so it goes out as soon as a key is there, without another edit.
    giveKey();
    push();
    const std::string sent = fx.server.variable(secret)->at("value");
    EXPECT_TRUE(sent.starts_with("ENC:v2:kv1:"));
    EXPECT_EQ(keys.decryptWithVersion(sent, ws, 1), "s3cret");
    EXPECT_EQ(var(secret)->initialValue, "s3cret") << "the local row stays plain";
    EXPECT_EQ(var(secret)->syncStatus, "synced");
}

// A workspace the server reports as not encrypted sends plain values as they are; a secret's value
// stays home all the same, until a key can encrypt it.
TEST_F(EnvironmentPushTest, AWorkspaceWithoutEncryptionSendsPlainValuesButNoSecret) {
    encryptionRequired = false;
    const auto e = syncedEnvironment("Dev");
    fx.server.addEnvironment(ws, e, "Dev");
    const auto v = offline.createVariableOffline(e, {.initialValue = "localhost", .variableKey = "host"}).id;
    // The type is padded and capitalised on purpose of the check: it must still be recognised as a
    // secret, or the value would go out plain like the host's.
    const auto secret =
        offline.createVariableOffline(e, {.initialValue = "s3cret", .variableKey = "token", .type = " Secret "}).id;
    const auto answer = push();
    EXPECT_EQ(answer.unsent, (std::vector<EnvironmentUnsentChange>{{"variable", secret, "key_not_available",
                                                                    "Encryption key not available for workspace 7"}}));
    EXPECT_EQ(fx.server.variable(v)->at("value"), "localhost");
    EXPECT_FALSE(fx.server.variable(secret));
    // Searches the whole body, so the value cannot slip out through another member either.
    EXPECT_EQ(pushedBodies().at(0).dump().find("s3cret"), std::string::npos);
    EXPECT_EQ(var(secret)->syncStatus, "pending_push");

    giveKey();
    push();
    const std::string sent = fx.server.variable(secret)->at("value");
    // The secret arrives encrypted even though the workspace does not ask for encryption.
    EXPECT_EQ(keys.decryptWithVersion(sent, ws, 1), "s3cret");
}

TEST_F(EnvironmentPushTest, AnEditMadeWhileThePushRunsStaysPending) {
    giveKey();
    const auto e = offline.createEnvironmentOffline("Dev", ws).id;
    const auto v = offline.createVariableOffline(e, {.initialValue = "one", .variableKey = "host"}).id;
    // Edits the row while its old value "one" is already on the way to the server.
    fx.server.onPush([&] { offline.updateVariableOffline(v, {.initialValue = std::string("two")}); });
    push();
    EXPECT_EQ(env(e)->syncStatus, "synced");
    // The answer confirms "one", not "two". Marking the row synced here would leave the edit
    // unsent.
    EXPECT_EQ(var(v)->syncStatus, "pending_push");
    EXPECT_TRUE(var(v)->lastSyncedAt) << "the server has the row now";

    // Without this the hook would edit the row again during the second push.
    fx.server.onPush({});
    push();
    // An update and not a second creation, because the first push recorded that the server has the
    // row.
    EXPECT_EQ(pushedBodies().back()["changes"][0]["operation"], "update");
    EXPECT_EQ(keys.decryptWithVersion(fx.server.variable(v)->at("value"), ws, 1), "two");
    EXPECT_EQ(var(v)->syncStatus, "synced");
}

}  // namespace
}  // namespace tolvo
