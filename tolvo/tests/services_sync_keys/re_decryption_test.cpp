/*
 * Runs the pass that opens encrypted values left in the database, over node requests, node auth
 * data and environment variables. Each test stores rows, executes the use case for the workspace
 * and compares its counts with the rows read back. The use case shares the fixture's database,
 * field encryptor and clock, so withholding a key, moving the clock or replacing the key storage
 * changes what a run can open.
 */
#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "services/sync_keys/re_decryption_use_case.h"
#include "tests/services_sync_keys/key_path_fixture.h"

namespace tolvo {
namespace {

using ordered_json = tolvo::common::OrderedJson;
using testing::EventLog;
using testing::KeyPathFixture;

struct ReDecryptionTest : ::testing::Test {
    KeyPathFixture f;
    const std::int64_t ws = KeyPathFixture::workspaceId;
    ReDecryptionUseCase useCase{f.db, f.fields, f.clock};
    std::int64_t environmentId = 0;

    ReDecryptionTest() {
        // The workspace comes first because the environment row refers to it.
        testing::addWorkspace(*f.db, ws);
        f.fakeKeys.rotate(ws);
        environmentId = f.db->environments().insert(db::EnvironmentsCompanion::insert("Dev", ws));
    }

    void addNode(std::int64_t id, std::optional<std::string> requestJson, std::optional<std::string> auth,
                 std::string variables = "[]") {
        auto row = testing::nodeRow(id, ws, "request");
        row.requestJson = requestJson;
        row.authData = auth;
        row.variablesData = variables;
        // Stored as synced, so a write that marked the row for upload would show up in the test.
        row.syncStatus = std::string("synced");
        f.db->nodes().insert(row);
    }
    std::int64_t addVariable(std::optional<std::string> current, std::optional<std::string> initial) {
        auto row = db::EnvironmentVariablesCompanion::insert(environmentId, 0);
        row.currentValue = current;
        row.initialValue = initial;
        return f.db->environmentVariables().insert(row);
    }
    db::Node node(std::int64_t id) { return f.db->getNodeIncludingDeleted(id).value(); }
    std::optional<std::string> currentValue(std::int64_t id) {
        // Dereferences the row without a check, so the id must be one that addVariable returned.
        return f.db->environmentVariables().selectFirst({.where = "id = ?", .params = {id}})->currentValue;
    }
};

TEST_F(ReDecryptionTest, OpensStoredValuesOnceTheKeyIsThereAndWritesThemBack) {
    const auto auth = f.encryptedWith(1, R"({"type":"bearer","token":"t0k"})");
    ordered_json request = {{"method", "GET"},
                            {"headers", ordered_json::array({{{"key", "X-Api"}, {"value", f.encryptedWith(1, "k3y")}},
                                                             {{"key", "Plain"}, {"value", "p"}}})},
                            {"url", "https://example.com"}};
    addNode(1, request.dump(), auth);
    addNode(2, R"({"method":"GET"})", std::nullopt);  // nothing to do
    const auto variable = addVariable(f.encryptedWith(1, "secret"), "[Encrypted - key not available]");

    // The key is missing and the backend has none yet: nothing changes.
    f.fakeKeys.withhold(ws, 1);
    auto first = useCase.execute(ws);
    EXPECT_EQ(first.scanned, 4);  // request_json, auth_data, current_value, initial_value
    EXPECT_EQ(first.success, 0);
    EXPECT_EQ(first.failed, 3);  // the placeholder is found but not worked on
    // A failed value keeps its ciphertext; overwriting it would leave nothing for a later run to
    // open.
    EXPECT_EQ(node(1).authData, auth);

    // The key arrives.
    f.fakeKeys.withhold(ws, 1, false);
    f.passCooldown();
    // Needed besides the cooldown: the new fetch must reach the backend and not an answer cached
    // before the key was released.
    WorkspaceApiService::clearHierarchyCache();
    EventLog events;
    auto second = useCase.execute(ws);
    // Three of the four scanned values are opened, and the placeholder counts neither as success
    // nor as failure. The duration is 0ms because the fake clock stands still during the run.
    EXPECT_EQ(second.toString(), "ReDecryptionResult(scanned: 4, success: 3, failed: 0, duration: 0ms)");
    const auto row = node(1);
    EXPECT_EQ(row.authData, R"({"type":"bearer","token":"t0k"})");
    request["headers"][0]["value"] = "k3y";
    // Compared as text, so any change of member order or spacing would fail even if the JSON meant
    // the same.
    EXPECT_EQ(row.requestJson, request.dump());  // members in their order
    EXPECT_EQ(row.syncStatus, "synced");         // not marked for sync
    EXPECT_EQ(currentValue(variable), "secret");
    const auto texts = events.take();
    // Only the first and last events are fixed, since those of the key fetch fall between them.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), "EncryptionReDecryptionStarted(workspace: 41, fields: 3)");
    EXPECT_EQ(texts.back(), "EncryptionReDecryptionCompleted(workspace: 41, success: 3, failed: 0)");

    auto third = useCase.execute(ws);  // only the placeholder is still found
    EXPECT_EQ(third.scanned, 1);
    EXPECT_EQ(third.success + third.failed, 0);
    // With only a placeholder left there is no work, and a run without work publishes no start or
    // completion.
    EXPECT_TRUE(events.take().empty());
}

TEST_F(ReDecryptionTest, UnwrapsTheServersBodyFormEvenWithoutEncryptedValues) {
    const ordered_json wrapped = {{"activeRawContentType", "json"}, {"rawJSON", R"({"a":1})"}};
    // The body is JSON text within JSON, with two spaces in front, so recognising the wrapped form
    // must not depend on the first character. Nothing here is encrypted, which shows that the scan
    // also picks up rows for this form alone.
    ordered_json request = {{"method", "POST"}, {"body", {{"rawContent", "  " + wrapped.dump()}, {"rawMode", "Text"}}}};
    addNode(1, request.dump(), std::nullopt);
    EXPECT_EQ(useCase.execute(ws).success, 1);
    const auto stored = ordered_json::parse(node(1).requestJson.value());
    EXPECT_EQ(stored["body"]["rawContent"], R"({"a":1})");  // the inner text as it was written
    // The mode follows the wrapper's "json" and replaces the stored "Text".
    EXPECT_EQ(stored["body"]["rawMode"], "JSON");
}

TEST_F(ReDecryptionTest, AValueChangedSinceTheScanIsLeftAlone) {
    const auto variable = addVariable(f.encryptedWith(1, "secret"), std::nullopt);
    // With the key in the database the run loads it through loadKey, the point where the edit
    // below is slipped in.
    f.db->storeEncryptionKeyVersions(ws, {{1, f.fakeKeys.key(ws, 1)}}, 1);
    // The user edits the value while the run loads the stored key to open it.
    auto storage = f.storage();
    // The capture copies the old loader before the assignment replaces it, so the new one can call
    // it without calling itself. By the time it runs, the scan has already read the ciphertext.
    storage.loadKey = [this, variable, load = storage.loadKey](std::int64_t id) {
        f.db->database().execute("UPDATE environment_variables SET current_value = 'edited' WHERE id = ?", {variable});
        return load(id);
    };
    // Replaces the storage that the fixture's constructor wired, since changing the local copy
    // alone would have no effect.
    f.keys.initialize({f.token, f.api, nullptr, storage, f.user.id});
    auto result = useCase.execute(ws);
    EXPECT_EQ(result.success, 0);
    // The key was found, but the row no longer holds the scanned text, so the result is not
    // written and counts as a failure.
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(currentValue(variable), "edited");
}

}  // namespace
}  // namespace tolvo
