/*
 * Checks how database nodes become the changes a push sends, and how pulled records become local
 * request JSON. The build functions for requests, folders and collections take a node, resolve its
 * parents through the known nodes where it has any, and convert rows, auth and body to server
 * names. Secret header values are replaced by placeholders on the way. The last test joins the
 * formatter to the two encryption transformers, where encryptEntity and decryptEntity change the
 * same data in place before buildRequestJson rebuilds the address.
 */
#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "core/encryption/e2e_request_transformer.h"
#include "services/sync/sync_entity_format.h"
#include "services/sync_keys/e2e_response_transformer.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using nlohmann::json;
using ojson = tolvo::common::OrderedJson;

// Gives the node a pending update and both scripts, so a test sets only what it is about.
db::Node node(std::int64_t id, std::string type, std::optional<std::int64_t> parent = std::nullopt) {
    db::Node n;
    n.id = id;
    n.type = std::move(type);
    n.parentId = parent;
    n.name = "n" + std::to_string(id);
    n.pendingSyncOperation = "update";
    n.prescript = "pre";
    n.postscript = "post";
    return n;
}

TEST(SyncEntityFormatTest, RequestChangeCarriesConvertedFieldsInOrder) {
    // The request sits in folder 2, which sits in collection 1, so finding the collection takes a
    // walk of two steps up through these nodes.
    NodesById known = {{1, node(1, "collection")}, {2, node(2, "folder", 1)}};
    auto request = node(3, "request", 2);
    request.pendingSyncOperation = "restore";
    request.requestJson =
        json{
            {"url", "https://api.example/u"},
            {"method", "POST"},
            {"queryParams", json::array({{{"key", " a "}, {"value", ""}},
                                         {{"key", ""}, {"value", "  "}},
                                         {{"key", "b"}, {"value", "1"}, {"active", true}}})},
            {"headers", json::array({{{"id", "h"},
                                      {"key", "Authorization"},
                                      {"value", "Bearer abc"},
                                      {"active", true},
                                      {"isAuto", true}}})},
            {"auth", {{"type", "AuthType.bearer"}, {"token", "t"}}},
            {"environmentId", 9},
            {"variablesData", R"([{"id":"v","key":"k","value":"secret","enabled":true},{"key":"  "}])"},
        }
            .dump();
    auto change = SyncEntityFormat::buildRequestChange(request, known);
    // The pending "restore" is sent to the server as a create.
    EXPECT_EQ(change.operation, "create");
    EXPECT_EQ(change.entityType, "request");
    std::vector<std::string> keys;
    // The object keeps insertion order, so this compares the order of the fields as well as their
    // names.
    for (const auto& [k, v] : change.data.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"name",
                                              "sort_order",
                                              "description",
                                              "parent_collection_id",
                                              "parent_folder_id",
                                              "auth_type",
                                              "auth_config",
                                              "is_auth_overridden",
                                              "method",
                                              "url",
                                              "parameters",
                                              "headers",
                                              "body_type",
                                              "body_data",
                                              "body_content_type",
                                              "request_type",
                                              "prescript",
                                              "postscript",
                                              "skip_parent_scripts",
                                              "variables_data"}));
    EXPECT_EQ(change.data["parent_collection_id"], 1);
    EXPECT_EQ(change.data["parent_folder_id"], 2);
    EXPECT_EQ(change.data["auth_type"], "bearer");
    // The row with a blank key and value is dropped and the others are numbered anew, so b, third
    // in the source, gets order 1.0. The key " a " is trimmed, and a row without an active flag
    // goes out disabled.
    EXPECT_EQ(change.data["parameters"].dump(),
              R"([{"id":"","key":"a","value":"","isEnabled":0,"isSecret":0,"order":0.0},)"
              R"({"id":"","key":"b","value":"1","isEnabled":1,"isSecret":0,"order":1.0}])");
    EXPECT_EQ(change.data["headers"][0]["value"], "Bearer <your_bearer_token>");
    // The variable's value stays on the device: just its id, key and enabled flag are sent. The
    // row with a blank key is dropped.
    EXPECT_EQ(change.data["variables_data"].dump(), R"([{"id":"v","key":"k","isEnabled":1}])");
    // The chosen environment is part of the local request JSON but not of the change.
    EXPECT_FALSE(change.data.contains("environmentId"));
}

TEST(SyncEntityFormatTest, UnreadableRequestJsonFallsBackButKeepsRowFields) {
    auto request = node(3, "request", 1);
    // params is text where rows are expected, so the request part is given up as a whole: even the
    // readable url "x" is replaced by an empty one. The auth type is still found, and the parent
    // and the scripts come from the node itself.
    request.requestJson = json{{"params", "oops"}, {"url", "x"}, {"auth", {{"type", "AuthType.basic"}}}}.dump();
    auto data = SyncEntityFormat::buildRequestChange(request, {{1, node(1, "collection")}}).data;
    EXPECT_EQ(data["method"], "GET");
    EXPECT_EQ(data["url"], "");
    EXPECT_EQ(data["body_type"], "none");
    EXPECT_EQ(data["auth_type"], "basic");
    EXPECT_EQ(data["parent_collection_id"], 1);
    EXPECT_EQ(data["prescript"], "pre");
}

TEST(SyncEntityFormatTest, SensitiveHeaderValuesArePlaceholdersUnlessOnlyReferences) {
    // A value made up of a scheme and a complete {{reference}} holds no secret and passes
    // unchanged. "{{a}} {{b" has an unclosed reference and is replaced. "Bearer" keeps its scheme
    // in front of the placeholder, while an unknown scheme such as "Custom" is replaced whole.
    // Headers outside the sensitive names are left alone.
    struct Case {
        const char* key;
        const char* value;
        const char* pushed;
    } cases[] = {
        {"Authorization", "Bearer {{token}}", "Bearer {{token}}"},
        {"Authorization", "Bearer abc", "Bearer <your_bearer_token>"},
        {"Authorization", "Custom abc", "<redacted_auth>"},
        {"Authorization", "{{a}} {{b", "<redacted_auth>"},
        {"Set-Cookie", "sid=1", "<redacted_set_cookie>"},
        {"X-API-Key", "k", "<redacted_x_api_key>"},
        {"X-Trace", "abc", "abc"},
    };
    for (const auto& c : cases) {
        // The rows are converted first, because the sanitizer works on rows in server form.
        auto rows = SyncEntityFormat::convertToServerFormat(json::array({{{"key", c.key}, {"value", c.value}}}));
        EXPECT_EQ(SyncEntityFormat::sanitizeHeadersForPush(rows)[0]["value"], c.pushed) << c.key << ": " << c.value;
    }
}

TEST(SyncEntityFormatTest, FolderAndCollectionChanges) {
    auto folder = node(5, "folder", 4);
    NodesById known = {{1, node(1, "collection")}, {4, node(4, "folder", 1)}};
    auto folderData = SyncEntityFormat::buildFolderChange(folder, known).data;
    // Folder 5 lies in folder 4, so its direct parent is 4 while its collection, one step further
    // up, is 1.
    EXPECT_EQ(folderData["parent_collection_id"], 1);
    EXPECT_EQ(folderData["parent_folder_id"], 4);
    // A folder with no auth stored goes out as "none" and not overridden, which a pull reads as
    // inheriting.
    EXPECT_EQ(folderData["auth_type"], "none");
    EXPECT_EQ(folderData["is_auth_overridden"], false);

    auto collection = SyncEntityFormat::buildCollectionChange(node(1, "collection")).data;
    EXPECT_EQ(collection["is_hidden"], false);
    // A collection is the top of the tree: it names no parent collection and has no inherited auth
    // to override.
    EXPECT_FALSE(collection.contains("parent_collection_id"));
    EXPECT_FALSE(collection.contains("is_auth_overridden"));

    // A parent outside the known nodes is taken as the collection.
    auto orphan = SyncEntityFormat::resolveParentIds(node(8, "request", 77), known);
    EXPECT_EQ(orphan.collectionId, 77);
    EXPECT_EQ(orphan.parentFolderId, std::nullopt);
}

TEST(SyncEntityFormatTest, PulledRequestBecomesLocalRequestJson) {
    // The record is left empty apart from its headers, so the checks below also show the defaults
    // for the other fields.
    BatchRequestDTO record;
    record.headers =
        std::vector<ojson>{ojson{{"id", 42}, {"key", "A"}, {"value", "b"}, {"isEnabled", 0}}, ojson{{"key", "K"}}};
    auto json = ojson::parse(SyncEntityFormat::buildRequestJson(record));
    EXPECT_EQ(json["method"], "GET");
    EXPECT_EQ(json["url"], "");
    EXPECT_TRUE(json["environmentId"].is_null());
    EXPECT_EQ(json["variablesData"], "[]");
    // The number 42 becomes the text id "42". The second row has just a key: its value becomes
    // empty, it counts as active, and no id is made up for it. Neither row has an order, so both
    // get 0.0.
    EXPECT_EQ(
        json["headers"].dump(),
        R"([{"id":"42","key":"A","value":"b","active":false,"order":0.0},{"key":"K","value":"","active":true,"order":0.0}])");
    // A record with no auth type inherits from its parent instead of switching auth off.
    EXPECT_EQ(json["auth"]["type"], "AuthType.inheritFromParent");
    EXPECT_EQ(json["body"]["type"], "BodyType.none");

    // Unlike the id, a key that is a number is not converted; building the JSON throws.
    record.parameters = std::vector<ojson>{ojson{{"key", 1}}};
    EXPECT_THROW(SyncEntityFormat::buildRequestJson(record), nlohmann::json::type_error);
}

// A request pushed with end-to-end encryption reaches another device with its whole address:
// the values its parameters repeat come back from them, any other query (one an agent wrote into
// the address alone) and a user's credentials come in the address, encrypted.
TEST(SyncEntityFormatTest, APulledAddressIsTheAddressThatWasPushed) {
    FakeClock clock;
    EncryptionManager manager{clock};
    // The key is stored for workspace 1 under version 4. The calls below have to use the same
    // workspace, and the decrypting function the same version, or the values could not be read
    // back.
    manager.setKey(1, Bytes(32, 9), 4);
    E2EFieldCryptoImpl crypto{manager};
    E2ERequestTransformer push(crypto);
    E2EResponseTransformer pull([&](const std::string& value, std::int64_t workspace) {
        // The prefix decides: values sent in the open pass through unchanged, so encrypted and
        // plain fields can be mixed in one record.
        return value.starts_with("ENC:") ? manager.decryptWithVersion(value, workspace, 4) : value;
    });
    // Builds a parameter row in local form, enabled unless told otherwise.
    const auto row = [](const std::string& key, const std::string& value, bool active = true) {
        return nlohmann::json{{"key", key}, {"value", value}, {"active", active}};
    };
    // Each case tries to make the rebuilt address differ. The disabled "off" row must not be added
    // to the query. A row named "key" holding abc does not stand for api_key in the address. With
    // api_key={{key}} in the address and "old" in the row, the address wins. In the last case the
    // token row has no counterpart in the address, which must not gain a query.
    const struct {
        std::string url;
        nlohmann::json params;
    } cases[] = {
        {"https://x.example/a?token=q 771&flag&page=2#top",
         {row("token", "q 771"), row("flag", ""), row("off", "1", false), row("page", "2")}},
        {"https://x.example/x?api_key=abc", nlohmann::json::array()},
        {"https://x.example/x?api_key=abc", {row("key", "abc")}},
        {"https://x.example/x?api_key=abc&page=2", {row("api_key", "abc")}},
        {"https://x.example/x?api_key={{key}}", {row("api_key", "old")}},
        {"https://user:pw@x.example/a", nlohmann::json::array()},
        {"https://x.example/a", {row("token", "q")}},
    };
    for (const auto& c : cases) {
        // The rows go in server form, as a push would send them, because the transformer works on
        // the outgoing fields.
        ojson data = {{"url", c.url}, {"parameters", SyncEntityFormat::convertToServerFormat(c.params)}};
        ASSERT_TRUE(push.encryptEntity(data, 1));
        const auto sent = data["url"].get<std::string>();
        // An address sent encrypted is one "ENC:" value (whose random text may hold any letters);
        // one sent in the open holds neither secret.
        if (!sent.starts_with("ENC:")) {
            EXPECT_EQ(sent.find("abc"), std::string::npos) << sent;
            EXPECT_EQ(sent.find("pw"), std::string::npos) << sent;
        }
        // Works on the very object that was encrypted, so the pull sees exactly what the push
        // produced.
        pull.decryptEntity(data, 1);
        BatchRequestDTO record;
        record.url = data["url"].get<std::string>();
        record.parameters = std::vector<ojson>(data["parameters"].begin(), data["parameters"].end());
        // buildRequestJson may fill in values from the parameters, so this compares its result
        // with the address first typed, not with the one that was sent.
        EXPECT_EQ(ojson::parse(SyncEntityFormat::buildRequestJson(record))["url"], c.url) << c.url;
    }
    // Sent whole (an older push, a peer that sends it so): nothing to fill in.
    BatchRequestDTO whole;
    whole.url = "https://x.example/a?token=q";
    whole.parameters = std::vector<ojson>{ojson{{"key", "token"}, {"value", "q"}, {"isEnabled", 1}}};
    // The address already holds token=q, so the matching row must not add it a second time.
    EXPECT_EQ(ojson::parse(SyncEntityFormat::buildRequestJson(whole))["url"], "https://x.example/a?token=q");
}

}  // namespace
}  // namespace tolvo
