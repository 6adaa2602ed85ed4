#include <gtest/gtest.h>

#include <map>

#include "core/auth/auth_resolver.h"

namespace tolvo {
namespace {

Auth authOf(AuthType type) {
    Auth a;
    a.type = type;
    return a;
}

std::string authText(AuthType type) {
    return authOf(type).toMap().dump();
}

// Nodes in memory, with a count of reads.
struct Nodes : AuthNodeLookup {
    std::map<std::int64_t, AuthTreeNode> rows;
    std::vector<CollectionItemModel> tree;
    int reads = 0;

    std::optional<AuthTreeNode> nodeById(std::int64_t id) override {
        ++reads;
        const auto it = rows.find(id);
        return it == rows.end() ? std::nullopt : std::optional(it->second);
    }
    std::vector<CollectionItemModel> nodesHierarchy(std::int64_t) override { return tree; }

    void add(std::int64_t id, std::optional<std::int64_t> parent, std::string type, std::string name,
             std::optional<std::string> authData, std::optional<std::string> requestJson = std::nullopt) {
        rows[id] = {id, parent, std::move(type), std::move(name), 1, std::move(requestJson), std::move(authData)};
    }
};

CollectionItemModel item(std::int64_t id, std::optional<std::int64_t> parent, NodeType type, std::string name,
                         Auth auth) {
    CollectionItemModel m;
    m.id = id;
    m.parentId = parent;
    m.type = type;
    m.name = std::move(name);
    if (type == NodeType::request) {
        m.requestData = RequestData{};
        m.requestData->auth = auth;
    } else {
        m.authData = auth;
    }
    return m;
}

TEST(AuthResolverTest, WalksPastInheritingFoldersToTheNearestAuthAndStopsAtANoAuthFolder) {
    auto nodes = std::make_shared<Nodes>();
    nodes->add(1, std::nullopt, "collection", "API", authText(AuthType::basic));
    nodes->add(2, 1, "folder", "Users", authText(AuthType::inheritFromParent));
    nodes->add(3, 2, "request", "Get", std::nullopt);
    nodes->add(4, 1, "folder", "Public", authText(AuthType::none));
    nodes->add(5, 4, "folder", "Plain", std::nullopt);  // nothing stored: it inherits
    nodes->add(6, 5, "request", "Status", std::nullopt);
    AuthResolver resolver(nodes);
    // "No auth" chosen on a folder: its requests that inherit send no credential.
    EXPECT_EQ(resolver.resolveAuthSource(6), ResolvedAuthSource::none());
    RequestData inherits;
    inherits.auth = authOf(AuthType::inheritFromParent);
    EXPECT_EQ(resolver.resolveAuthForRequest(inherits, 6).type, AuthType::none);
    const auto source = resolver.resolveAuthSource(3);
    EXPECT_EQ(source.auth.type, AuthType::basic);
    EXPECT_EQ(source.sourceType, NodeType::collection);
    EXPECT_EQ(source.sourceName, "API");

    RequestData own;
    own.auth = authOf(AuthType::bearer);
    nodes->reads = 0;
    EXPECT_EQ(resolver.resolveAuthForRequest(own, 3).type, AuthType::bearer);
    EXPECT_EQ(nodes->reads, 0);
    own.auth = authOf(AuthType::inheritFromParent);
    EXPECT_EQ(resolver.resolveAuthForRequest(own, 3).type, AuthType::basic);
    EXPECT_EQ(resolver.resolveAuthSource(1), ResolvedAuthSource::none());  // no parent
}

TEST(AuthResolverTest, BrokenAuthTextFallsBackToTheRequestJsonAndCyclesEnd) {
    auto nodes = std::make_shared<Nodes>();
    nodes->add(1, 2, "folder", "A", "not json", R"({"auth":)" + authText(AuthType::apiKey) + "}");
    nodes->add(2, 1, "folder", "B", authText(AuthType::inheritFromParent));
    nodes->add(3, 2, "request", "R", std::nullopt);
    AuthResolver resolver(nodes);
    EXPECT_EQ(resolver.resolveAuthSource(3).auth.type, AuthType::apiKey);
    nodes->rows[1].requestJson.reset();
    EXPECT_EQ(resolver.resolveAuthSource(3), ResolvedAuthSource::none());  // 2 -> 1 -> 2 stops
}

TEST(AuthResolverTest, ChainListsEachLevelUpToTheEffectiveOne) {
    auto nodes = std::make_shared<Nodes>();
    nodes->add(3, 2, "request", "Get", std::nullopt);
    nodes->tree = {item(1, std::nullopt, NodeType::collection, "API", authOf(AuthType::apiKey))};
    nodes->tree[0].collectionItemList = {item(2, 1, NodeType::folder, "Users", authOf(AuthType::inheritFromParent))};
    nodes->tree[0].collectionItemList[0].collectionItemList = {
        item(3, 2, NodeType::request, "Get", authOf(AuthType::inheritFromParent))};
    const auto chain = AuthResolver(nodes).getAuthInheritanceChain(3);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].label, "Request \"Get\"");
    EXPECT_EQ(chain[1].label, "Folder \"Users\"");
    EXPECT_EQ(chain[2].toString(), "Collection \"API\": apiKey (effective)");
}

TEST(AuthResolverTest, TreeVariantStopsAtNoAuthAndSurvivesCycles) {
    auto root = item(1, std::nullopt, NodeType::collection, "API", authOf(AuthType::bearer));
    auto folder = item(2, 1, NodeType::folder, "F", authOf(AuthType::none));
    folder.collectionItemList = {item(3, 2, NodeType::request, "inherits", authOf(AuthType::inheritFromParent)),
                                 item(4, 2, NodeType::request, "none", authOf(AuthType::none))};
    root.collectionItemList = {folder};
    auto loopA = item(10, 11, NodeType::folder, "A", authOf(AuthType::inheritFromParent));
    auto loopB = item(11, 10, NodeType::folder, "B", authOf(AuthType::inheritFromParent));
    loopB.collectionItemList = {item(12, 11, NodeType::request, "lost", authOf(AuthType::inheritFromParent))};
    const auto result = AuthResolver::resolveAuthForMultipleRequestsFromTree({3, 4, 3, 99, 12}, {root, loopA, loopB});
    EXPECT_EQ(result.at(3).type, AuthType::none) << "the folder's no auth, not the collection's token";
    EXPECT_EQ(result.at(4).type, AuthType::none);
    EXPECT_EQ(result.at(99), Auth{});
    EXPECT_EQ(result.at(12), Auth{});
}

}  // namespace
}  // namespace tolvo
