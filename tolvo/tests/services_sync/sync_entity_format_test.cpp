#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "services/sync/sync_entity_format.h"

namespace tolvo {
namespace {

using nlohmann::json;
using ojson = tolvo::common::OrderedJson;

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
    EXPECT_EQ(change.operation, "create");
    EXPECT_EQ(change.entityType, "request");
    std::vector<std::string> keys;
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
    EXPECT_EQ(change.data["parameters"].dump(),
              R"([{"id":"","key":"a","value":"","isEnabled":0,"isSecret":0,"order":0.0},)"
              R"({"id":"","key":"b","value":"1","isEnabled":1,"isSecret":0,"order":1.0}])");
    EXPECT_EQ(change.data["headers"][0]["value"], "Bearer <your_bearer_token>");
    EXPECT_EQ(change.data["variables_data"].dump(), R"([{"id":"v","key":"k","isEnabled":1}])");
    EXPECT_FALSE(change.data.contains("environmentId"));
}

TEST(SyncEntityFormatTest, UnreadableRequestJsonFallsBackButKeepsRowFields) {
    auto request = node(3, "request", 1);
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
        auto rows = SyncEntityFormat::convertToServerFormat(json::array({{{"key", c.key}, {"value", c.value}}}));
        EXPECT_EQ(SyncEntityFormat::sanitizeHeadersForPush(rows)[0]["value"], c.pushed) << c.key << ": " << c.value;
    }
}

TEST(SyncEntityFormatTest, FolderAndCollectionChanges) {
    auto folder = node(5, "folder", 4);
    NodesById known = {{1, node(1, "collection")}, {4, node(4, "folder", 1)}};
    auto folderData = SyncEntityFormat::buildFolderChange(folder, known).data;
    EXPECT_EQ(folderData["parent_collection_id"], 1);
    EXPECT_EQ(folderData["parent_folder_id"], 4);
    EXPECT_EQ(folderData["auth_type"], "none");
    EXPECT_EQ(folderData["is_auth_overridden"], false);

    auto collection = SyncEntityFormat::buildCollectionChange(node(1, "collection")).data;
    EXPECT_EQ(collection["is_hidden"], false);
    EXPECT_FALSE(collection.contains("parent_collection_id"));
    EXPECT_FALSE(collection.contains("is_auth_overridden"));

    // A parent outside the known nodes is taken as the collection.
    auto orphan = SyncEntityFormat::resolveParentIds(node(8, "request", 77), known);
    EXPECT_EQ(orphan.collectionId, 77);
    EXPECT_EQ(orphan.parentFolderId, std::nullopt);
}

TEST(SyncEntityFormatTest, PulledRequestBecomesLocalRequestJson) {
    BatchRequestDTO record;
    record.headers =
        std::vector<ojson>{ojson{{"id", 42}, {"key", "A"}, {"value", "b"}, {"isEnabled", 0}}, ojson{{"key", "K"}}};
    auto json = ojson::parse(SyncEntityFormat::buildRequestJson(record));
    EXPECT_EQ(json["method"], "GET");
    EXPECT_EQ(json["url"], "");
    EXPECT_TRUE(json["environmentId"].is_null());
    EXPECT_EQ(json["variablesData"], "[]");
    EXPECT_EQ(
        json["headers"].dump(),
        R"([{"id":"42","key":"A","value":"b","active":false,"order":0.0},{"key":"K","value":"","active":true,"order":0.0}])");
    EXPECT_EQ(json["auth"]["type"], "AuthType.inheritFromParent");
    EXPECT_EQ(json["body"]["type"], "BodyType.none");

    record.parameters = std::vector<ojson>{ojson{{"key", 1}}};
    EXPECT_THROW(SyncEntityFormat::buildRequestJson(record), nlohmann::json::type_error);
}

// A request pushed with end-to-end encryption comes with its address's query names but not their
// values, which its parameters carry: the local request has the whole address again. An address
// whose query is not its parameters' stays as it came.
TEST(SyncEntityFormatTest, APulledAddressGetsItsQueryValuesBackFromItsParameters) {
    const auto row = [](const std::string& key, const std::string& value, bool enabled = true) {
        return ojson{{"key", key}, {"value", value}, {"isEnabled", enabled ? 1 : 0}};
    };
    const struct {
        std::string url;
        std::vector<ojson> parameters;
        std::string local;
    } cases[] = {
        {"https://x.example/a?token=&flag&page=#top",
         {row("token", "q 771"), row("flag", ""), row("off", "1", false), row("page", "2")},
         "https://x.example/a?token=q 771&flag&page=2#top"},
        // Sent whole (an older push, a peer that sends it so): nothing to fill in.
        {"https://x.example/a?token=q", {row("token", "q")}, "https://x.example/a?token=q"},
        // Names that are not the parameters', or fewer of them: as it came.
        {"https://x.example/a?token=", {row("key", "q")}, "https://x.example/a?token="},
        {"https://x.example/a?token=", {row("token", "q"), row("page", "2")}, "https://x.example/a?token="},
        {"https://x.example/a", {row("token", "q")}, "https://x.example/a"},
    };
    for (const auto& c : cases) {
        BatchRequestDTO record;
        record.url = c.url;
        record.parameters = c.parameters;
        EXPECT_EQ(ojson::parse(SyncEntityFormat::buildRequestJson(record))["url"], c.local) << c.url;
    }
}

}  // namespace
}  // namespace tolvo
