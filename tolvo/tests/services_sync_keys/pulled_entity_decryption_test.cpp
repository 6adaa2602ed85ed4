/*
 * Checks how encrypted fields of pulled entities are opened, and what stays behind when they
 * cannot be. Values are encrypted with the fake backend's keys through a separate manager, then
 * given to the batch transformer or straight to the field encryptor, which look for the key in
 * memory, in the database and at last at the backend. Besides the texts, the tests count hierarchy
 * requests and compare published events, because both show which of these sources answered. A
 * version must be rotated on the backend before a value can be encrypted with it.
 */
#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "core/encryption/encryption_errors.h"
#include "services/sync_keys/e2e_response_transformer.h"
#include "tests/services_sync_keys/key_path_fixture.h"

namespace tolvo {
namespace {

using ordered_json = tolvo::common::OrderedJson;
using testing::EventLog;
using testing::KeyPathFixture;

struct PulledEntityDecryptionTest : ::testing::Test {
    KeyPathFixture f;
    const std::int64_t ws = KeyPathFixture::workspaceId;
    // Built on decryptOrKeep, so a value that cannot be opened stays ciphertext in the pulled data
    // instead of becoming a placeholder.
    E2EResponseTransformer transformer{
        [this](const std::string& value, std::int64_t id) { return f.fields.decryptOrKeep(value, id); }};
};

TEST_F(PulledEntityDecryptionTest, KeysDeliveredByTheBackendOpenPulledEntities) {
    f.fakeKeys.rotate(ws);
    const auto token = f.encryptedWith(1, "Bearer abc");
    const auto body = f.encryptedWith(1, R"({"name":"caf\u00e9"})");
    // List fields arrive in several forms: here `headers` is JSON text, `query_params` a real
    // array and `variables` text that is no JSON. The transformer has to give each back in the
    // form it came in, which is why the headers are checked to be a string again.
    ordered_json headers = ordered_json::array({{{"key", "A"}, {"value", "plain"}},
                                                {{"key", "Authorization"}, {"value", token}},
                                                {{"key", "C"}, {"value", ""}}});
    ordered_json data = {
        {"requests", ordered_json::array(
                         {{{"id", 1},
                           {"url", f.encryptedWith(1, "https://shop.example/?token=q")},
                           {"body_content", body},
                           {"auth_config", f.encryptedWith(1, R"({"token":"t"})")},
                           {"headers", headers.dump()},
                           {"query_params", ordered_json::array({{{"key", "q"}, {"value", f.encryptedWith(1, "42")}}})},
                           {"variables", "not json"}}})},
        {"folders", ordered_json::array({"not an object", {{"variables_data", f.encryptedWith(1, "x")}}})},
        {"environments", ordered_json::array({{{"value", token}}})},
    };
    // No key in memory or in the database: the backend's bundle is fetched once.
    transformer.decryptBatchPull(data, ws);
    const auto& request = data["requests"][0];
    EXPECT_EQ(request["url"], "https://shop.example/?token=q");
    EXPECT_EQ(request["body_content"], R"({"name":"caf\u00e9"})");
    EXPECT_EQ(request["auth_config"], R"({"token":"t"})");
    ASSERT_TRUE(request["headers"].is_string());
    const auto opened = ordered_json::parse(request["headers"].get<std::string>());
    EXPECT_EQ(opened[0]["value"], "plain");
    EXPECT_EQ(opened[1]["value"], "Bearer abc");
    // Checks the first member's name, since a parser that sorts or hashes members would change the
    // text written back.
    EXPECT_EQ(opened[1].begin().key(), "key");  // members keep their order
    EXPECT_EQ(request["query_params"][0]["value"], "42");
    EXPECT_EQ(request["variables"], "not json");
    // A text in a list field that is not a list of objects is left alone.
    EXPECT_EQ(data["folders"][1]["variables_data"].get<std::string>().substr(0, 4), "ENC:");
    // The same token was opened inside the headers; directly on an environment it is left as it
    // came.
    EXPECT_EQ(data["environments"][0]["value"], token);
    // Several values needed the key, yet one request was enough: the first miss installs it and
    // the others find it.
    EXPECT_EQ(f.backend.requestsTo("GET", "/api/v0/collections/hierarchy").size(), 1u);
    // The fetched key was also stored, so a later run can open values without the backend.
    EXPECT_EQ(f.db->getAvailableKeyVersions(ws), (std::vector<std::int64_t>{1}));
}

TEST_F(PulledEntityDecryptionTest, AMissingKeyVersionDegradesAndRecoversWhenTheKeyArrives) {
    f.fakeKeys.rotate(ws);
    f.fakeKeys.rotate(ws);
    // Version 1 can still be delivered, so the workspace ends up with a key, but not the one this
    // value needs. That is the degraded state, as opposed to having no key at all.
    f.fakeKeys.withhold(ws, 2);
    const auto secret = f.encryptedWith(2, "s3cret");
    ordered_json data = {{"requests", ordered_json::array({{{"bodyContent", secret}}})}};

    transformer.decryptBatchPull(data, ws);
    EXPECT_EQ(data["requests"][0]["bodyContent"], secret);  // kept for a later re-decryption, no placeholder
    EXPECT_EQ(f.keys.ensureAllKeysAvailable(ws), EncryptionReadinessResult::degraded);  // within the cooldown
    // Past the cooldown a new fetch is allowed, so this answer rests on what the backend delivers
    // and not on the wait.
    f.passCooldown();
    EXPECT_EQ(f.keys.ensureAllKeysAvailable(ws), EncryptionReadinessResult::degraded);  // still withheld

    f.fakeKeys.withhold(ws, 2, false);
    f.passCooldown();
    EventLog events;
    EXPECT_EQ(f.keys.ensureAllKeysAvailable(ws), EncryptionReadinessResult::fetchedMissingKeys);
    // Success appears twice for one fetch: processing a bundle publishes it once by itself, and
    // the fetch around it publishes it again. The missing version 2 is reported before the fetch
    // starts.
    EXPECT_EQ(events.take(), (std::vector<std::string>{
                                 "EncryptionKeyMissing(workspace: 41, version: 2)",
                                 "EncryptionKeyFetchStarted(workspace: 41)",
                                 "EncryptionKeyFetchSucceeded(workspace: 41, versions: [2, 1])",
                                 "EncryptionKeyFetchSucceeded(workspace: 41, versions: [2, 1])",
                             }));
    EXPECT_EQ(f.keys.ensureAllKeysAvailable(ws), EncryptionReadinessResult::ready);
    // The second pass works on the same data, which is possible only because the first left the
    // ciphertext in place.
    transformer.decryptBatchPull(data, ws);
    EXPECT_EQ(data["requests"][0]["bodyContent"], "s3cret");
}

TEST_F(PulledEntityDecryptionTest, OlderVersionsOpenThroughTheStoredKeysWithoutARefresh) {
    f.fakeKeys.rotate(ws);
    f.fakeKeys.rotate(ws);
    f.fakeKeys.rotate(ws);
    const auto oldValue = f.encryptedWith(2, "old");
    // The database holds versions 2 and 3 and memory only 3, so a value of version 2 has to be
    // opened through the stored key.
    f.db->storeEncryptionKeyVersions(ws, {{2, f.fakeKeys.key(ws, 2)}, {3, f.fakeKeys.key(ws, 3)}}, 3);
    f.manager.setKey(ws, f.fakeKeys.key(ws, 3), 3);
    EXPECT_EQ(f.fields.decryptWithKeyRotationRetry(oldValue, ws), "old");
    EXPECT_TRUE(f.manager.hasKeyVersion(ws, 2));
    // Loading an older version must not mark the current key as stale, for nothing was wrong with
    // it.
    EXPECT_FALSE(f.manager.isKeyStale(ws));
    // A legacy value without its version: current first, then older stored ones.
    f.manager.removeKey(ws);
    // Starts again from version 3, because the first half brought version 2 into memory.
    f.manager.setKey(ws, f.fakeKeys.key(ws, 3), 3);
    auto legacy = oldValue;
    // Cuts the four characters ":kv2", so the text no longer says which key it needs. If the
    // marker were not found, erase would throw std::out_of_range.
    legacy.erase(legacy.find(":kv2"), 4);
    EXPECT_EQ(f.fields.decryptWithKeyRotationRetry(legacy, ws), "old");
    // The backend has all three versions, so only the absence of requests proves that the stored
    // keys did the work.
    EXPECT_TRUE(f.backend.requestsTo("GET", "/api/v0/collections/hierarchy").empty());
}

TEST_F(PulledEntityDecryptionTest, ValuesThatCannotBeOpenedAnswerTheirPlaceholder) {
    f.fakeKeys.rotate(ws);
    const auto value = f.encryptedWith(1, "x");
    // Keys of the workspace cannot be had: nothing stored, and the backend has none.
    const std::int64_t keyless = ws + 1;
    EventLog events;
    EXPECT_EQ(f.fields.decryptWithKeyRotationRetry(value, keyless), "[Encrypted - key not available]");
    // The version is -1 because no key of any version is at hand. Missing is published twice, once
    // before the fetch and once after it has failed.
    EXPECT_EQ(events.take(),
              (std::vector<std::string>{"EncryptionKeyMissing(workspace: 42, version: -1)",
                                        "EncryptionKeyFetchStarted(workspace: 42)",
                                        "EncryptionKeyFetchFailed(workspace: 42, error: No workspace_data returned)",
                                        "EncryptionKeyMissing(workspace: 42, version: -1)"}));
    // A wrong key and a malformed value: refreshed, fetched (once per cooldown), then the rotation text.
    f.manager.setKey(ws, Bytes(32, 9), 1);
    // The wrong key has the right length and version number, so nothing but the failed decryption
    // can reveal it.
    EXPECT_EQ(f.fields.decryptWithKeyRotationRetry(value, ws), "x");  // the fetch brought the right key
    EXPECT_EQ(f.fields.decryptWithKeyRotationRetry("ENC:v3:a:b:c", ws), "[Decryption failed - key may have rotated]");
    EXPECT_EQ(f.fields.decryptOrKeep("ENC:v3:a:b:c", ws), "ENC:v3:a:b:c");
    // One request for workspace 42 and one for the wrong key of 41. The malformed value comes
    // within the cooldown of the second, as the clock has not moved, and adds none.
    EXPECT_EQ(f.backend.requestsTo("GET", "/api/v0/collections/hierarchy").size(), 2u);
}

TEST(FieldEncryptorTexts, PlaceholdersAreRecognisedAndEncryptingTwiceIsHarmless) {
    for (const char* text : {"[Encrypted - key not available]", "[Decryption failed - key may have rotated]",
                             "[Encrypted - Unable to decrypt]"}) {
        EXPECT_TRUE(FieldEncryptor::isDecryptionPlaceholder(text)) << text;
    }
    for (const char* text : {"", "[Encrypted]", "ENC:v2:x"})
        EXPECT_FALSE(FieldEncryptor::isDecryptionPlaceholder(text));
    FakeClock clock;
    EncryptionManager manager{clock};
    WorkspaceKeyService keys{manager, clock};
    FieldEncryptor fields{keys, manager};
    // This key service was never initialized and has nowhere to load from. Encrypting must then
    // throw, since returning the text would let plain data pass as encrypted.
    EXPECT_THROW(fields.encryptField("x", 5), KeyNotAvailableException);
    manager.setKey(5, Bytes(32, 1), 1);
    const auto once = fields.encryptField("x", 5);
    // Text that is already encrypted comes back unchanged, so one decryption is enough however
    // often a field was encrypted.
    EXPECT_EQ(fields.encryptField(once, 5), once);
    EXPECT_EQ(fields.encryptField("", 5), "");
    EXPECT_EQ(fields.decryptOrKeep(once, 5), "x");
    EXPECT_EQ(fields.decryptOrKeep("plain", 5), "plain");
}

}  // namespace
}  // namespace tolvo
