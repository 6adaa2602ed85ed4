#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "core/encryption/e2e_request_transformer.h"
#include "core/encryption/encryption_events.h"
#include "core/event_loop.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using ojson = tolvo::common::OrderedJson;

ojson requestChange(std::int64_t id) {
    return {{"id", id},
            {"entity_type", "request"},
            {"operation", "update"},
            {"data",
             {{"url", "https://shop.example/items?token=q"},
              {"auth_config", R"({"bearerToken":"t"})"},
              {"body_data", ""},
              {"headers", ojson::array({{{"key", "A"}, {"value", "secret"}}, {{"key", "N"}, {"value", 5}}})},
              {"parameters", R"([{"key":"token","value":"q"}])"},
              {"variables_data", ojson::array({{{"key", "k"}}})}}}};
}

class E2ERequestTransformerTest : public ::testing::Test {
protected:
    FakeClock clock;
    EncryptionManager manager{clock};
    E2EFieldCryptoImpl crypto{manager};
};

TEST_F(E2ERequestTransformerTest, EncryptsSecretFieldsOfACopy) {
    manager.setKey(1, Bytes(32, 9), 4);
    E2ERequestTransformer transformer(crypto);
    const std::vector<ojson> changes = {requestChange(10)};
    auto batch = transformer.encryptBatchPush(changes, 1);
    ASSERT_EQ(batch.changes.size(), 1u);
    const auto& data = batch.changes[0]["data"];
    EXPECT_TRUE(data["auth_config"].get<std::string>().starts_with("ENC:v2:kv4:"));
    EXPECT_EQ(manager.decryptWithVersion(data["auth_config"], 1, 4), R"({"bearerToken":"t"})");
    // The address stays readable to every peer, without the query's values: they travel encrypted
    // in the parameters.
    EXPECT_EQ(data["url"], "https://shop.example/items?token=");
    EXPECT_EQ(data["body_data"], "");
    EXPECT_TRUE(data["headers"][0]["value"].get<std::string>().starts_with("ENC:"));
    EXPECT_EQ(data["headers"][1]["value"], 5);
    auto params = ojson::parse(data["parameters"].get<std::string>());
    EXPECT_TRUE(params[0]["value"].get<std::string>().starts_with("ENC:"));
    // The caller's change, the base of its synced snapshot, stays plain text.
    EXPECT_EQ(changes[0], requestChange(10));

    ojson already = {{"auth_config", "ENC:v2:kv1:a:b:c"}};
    ASSERT_TRUE(transformer.encryptEntity(already, 1));
    EXPECT_EQ(already["auth_config"], "ENC:v2:kv1:a:b:c");
}

// What of an address leaves in the clear: every name, flag, path and fragment as written, and no
// value of the query. Values that the parameters repeat leave the address (a peer puts them back
// from the parameters); an address whose values a peer could not rebuild, or that holds a user's
// credentials, leaves encrypted whole. An address without either is no secret of its own.
TEST_F(E2ERequestTransformerTest, AnAddressLeavesWithoutItsValuesOrEncryptedWhole) {
    manager.setKey(1, Bytes(32, 9), 4);
    E2ERequestTransformer transformer(crypto);
    const auto row = [](const std::string& key, const std::string& value, bool enabled = true) {
        return ojson{{"key", key}, {"value", value}, {"isEnabled", enabled ? 1 : 0}};
    };
    const std::string encrypted = "<encrypted>";
    const struct {
        std::string url;
        ojson parameters;
        std::string sent;
    } cases[] = {
        {"https://x.example/a?token=q-771&flag&page=2#top",
         ojson::array({row("token", "q-771"), row("flag", ""), row("off", "1", false), row("page", "2")}),
         "https://x.example/a?token=&flag&page=#top"},
        // The same rows as text, as the push writes them.
        {"https://x.example/a?token=q-771", ojson(R"([{"key":"token","value":"q-771","isEnabled":1}])"),
         "https://x.example/a?token="},
        // A query the rows do not repeat: no rows, other names, other values, fewer rows.
        {"https://x.example/a?api_key=abc", ojson::array(), encrypted},
        {"https://x.example/a?api_key=abc", ojson::array({row("key", "abc")}), encrypted},
        {"https://x.example/a?api_key=abc", ojson::array({row("api_key", "old")}), encrypted},
        {"https://x.example/a?api_key=abc&page=2", ojson::array({row("api_key", "abc")}), encrypted},
        {"{{base}}/items?key={{apiKey}}&q=a=b&&x=", ojson::array(), encrypted},
        // A user and password, with or without a scheme.
        {"https://user:pw@x.example/plain", ojson::array(), encrypted},
        {"user:pw@x.example/plain?flag", ojson::array(), encrypted},
        {"https://x.example/plain", ojson::array(), "https://x.example/plain"},
        {"https://x.example/plain?flag&x=#a@b", ojson::array(), "https://x.example/plain?flag&x=#a@b"},
        {"ENC:v2:kv1:a:b:c", ojson::array(), "ENC:v2:kv1:a:b:c"},
    };
    for (const auto& c : cases) {
        ojson data = {{"url", c.url}, {"parameters", c.parameters}};
        ASSERT_TRUE(transformer.encryptEntity(data, 1));
        const auto sent = data["url"].get<std::string>();
        if (c.sent == encrypted) {
            EXPECT_TRUE(sent.starts_with("ENC:v2:kv4:")) << c.url << " -> " << sent;
            EXPECT_EQ(manager.decryptWithVersion(sent, 1, 4), c.url);
        } else {
            EXPECT_EQ(sent, c.sent) << c.url;
        }
    }
    // Without a key, an address with query values or credentials is held back like any other
    // secret; one without is not.
    E2ERequestTransformer keyless(crypto);
    auto batch = keyless.encryptBatchPush(
        {{{"id", 1}, {"entity_type", "request"}, {"data", {{"url", "https://x.example/plain?flag"}}}},
         {{"id", 2}, {"entity_type", "request"}, {"data", {{"url", "https://u:p@x.example/"}}}}},
        2);
    ASSERT_EQ(batch.rejected.size(), 1u);
    EXPECT_EQ(batch.rejected[0].change["id"], 2);
}

TEST_F(E2ERequestTransformerTest, AMissingKeyKeepsSecretsFromLeavingInTheClear) {
    E2ERequestTransformer transformer(crypto);
    ojson plainChange = {{"id", 11}, {"entity_type", "folder"}, {"data", {{"name", "f"}, {"auth_config", ""}}}};
    ojson addressOnly = {{"id", 12}, {"entity_type", "request"}, {"data", {{"url", "https://x.example/?k=v"}}}};
    auto batch = transformer.encryptBatchPush({requestChange(10), plainChange, addressOnly}, 1);
    ASSERT_EQ(batch.rejected.size(), 2u);
    EXPECT_EQ(batch.rejected[0].change["id"], 10);
    EXPECT_EQ(batch.rejected[1].change["id"], 12);
    EXPECT_EQ(batch.rejected[0].error.code, "key_not_available");
    ASSERT_EQ(batch.changes.size(), 1u);  // nothing secret in it: it may go
    EXPECT_EQ(batch.changes[0]["id"], 11);

    // A workspace that does not use end-to-end encryption sends as it is.
    E2ERequestTransformer unencrypted(crypto, [](std::int64_t) { return false; });
    auto open = unencrypted.encryptBatchPush({requestChange(13)}, 3);
    ASSERT_EQ(open.changes.size(), 1u);
    EXPECT_EQ(open.changes[0]["data"]["headers"][0]["value"], "secret");
}

TEST(EncryptionEventBusTest, OneBusAndTextForms) {
    std::vector<std::string> seen;
    auto sub = EncryptionEventBus::instance().listen([&](const EncryptionEvent& e) { seen.push_back(toString(e)); });
    EncryptionEventBus::instance().emitEvent(EncryptionKeyMissing{4});
    EncryptionEventBus::instance().emitEvent(EncryptionKeyFetchSucceeded{4, {3, 1}});
    EncryptionEventBus::instance().emitEvent(EncryptionReDecryptionCompleted{4, 2, 1});
    drainEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"EncryptionKeyMissing(workspace: 4, version: -1)",
                                              "EncryptionKeyFetchSucceeded(workspace: 4, versions: [3, 1])",
                                              "EncryptionReDecryptionCompleted(workspace: 4, success: 2, failed: 1)"}));
}

}  // namespace
}  // namespace tolvo
