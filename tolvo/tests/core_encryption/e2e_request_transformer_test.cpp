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
              {"parameters", R"([{"key":"p","value":"v"}])"},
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

// What of an address leaves in the clear: every name, flag, path and fragment as written, no
// value of the query; an address without a query is no secret of its own.
TEST_F(E2ERequestTransformerTest, AnAddressLeavesWithoutItsQueryValues) {
    manager.setKey(1, Bytes(32, 9), 4);
    E2ERequestTransformer transformer(crypto);
    const struct {
        std::string url;
        std::string sent;
    } cases[] = {
        {"https://x.example/a?token=q-771&flag&page=2#top", "https://x.example/a?token=&flag&page=#top"},
        {"{{base}}/items?key={{apiKey}}&q=a=b&&x=", "{{base}}/items?key=&q=&&x="},
        {"https://x.example/{{id}}?f={{a=b}}", "https://x.example/{{id}}?f="},
        {"https://x.example/plain", "https://x.example/plain"},
        {"ENC:v2:kv1:a:b:c", "ENC:v2:kv1:a:b:c"},
    };
    for (const auto& c : cases) {
        ojson data = {{"url", c.url}};
        ASSERT_TRUE(transformer.encryptEntity(data, 1));
        EXPECT_EQ(data["url"], c.sent) << c.url;
    }
    // Without a key, an address with query values is held back like any other secret; one without
    // is not.
    E2ERequestTransformer keyless(crypto);
    auto batch = keyless.encryptBatchPush(
        {{{"id", 1}, {"entity_type", "request"}, {"data", {{"url", "https://x.example/plain?flag"}}}}}, 2);
    EXPECT_TRUE(batch.rejected.empty());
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
