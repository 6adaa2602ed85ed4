#include "collection_test_support.h"
#include "repository/collections/node_content_rules.h"
#include "tests/repository_support/tab_rows.h"

namespace tolvo::testing {
namespace {

struct RecordingCommitter : NodeChangeCommitter {
    std::vector<std::pair<std::int64_t, std::string>> calls;
    void commitNodeChange(const db::Node& node, const std::string& operation) override {
        calls.emplace_back(node.id, operation);
    }
};

struct NodeContentTest : CollectionRepositoryTest {
    std::shared_ptr<RecordingCommitter> committer = std::make_shared<RecordingCommitter>();

    void SetUp() override {
        CollectionRepositoryTest::SetUp();
        repo = std::make_unique<CollectionRepository>(
            fixedWorkspaceDatabase(db), CollectionRepositoryOptions{.userId = [] { return std::int64_t{0}; },
                                                                    .committer = committer,
                                                                    .tabContent = &tabContent,
                                                                    .clock = &clock,
                                                                    .timers = &clock});
        add(1, "collection", {}, [](auto& c) {
            c.name = std::string("API");
            c.variablesData = std::string(R"([{"id":1,"key":"host","value":"a","order":1,"isEnabled":true}])");
        });
        markSynced(1, 3);
    }
};

struct VariablesCase {
    const char* next;
    bool marks;
};

TEST_F(NodeContentTest, OnlyStructuralVariableChangesMarkTheNode) {
    const VariablesCase cases[] = {
        {R"([{"id":1,"key":"host","value":"b","order":1,"enabled":true}])", false},  // value only
        {R"([{"id":1,"key":"host","value":"b","order":2,"enabled":true}])", true},   // order
        {R"([{"id":1,"key":"url","value":"b","order":2,"enabled":true}])", true},    // key
        {R"([{"id":1,"key":"url","value":"b","order":2,"enabled":false}])", true},   // switched off
    };
    std::int64_t version = 3;
    for (const auto& c : cases) {
        clock.setNow(clock.now() + std::chrono::seconds(10));
        const auto before = node(1);
        EXPECT_TRUE(repo->updateNodeVariables(1, c.next));
        const auto after = node(1);
        EXPECT_EQ(after.variablesData, c.next);
        if (c.marks) ++version;
        EXPECT_EQ(after.version, version) << c.next;
        EXPECT_EQ(after.updatedAt == before.updatedAt, !c.marks) << c.next;
    }
    EXPECT_EQ(committer->calls.size(), 3u);
}

TEST(NodeContentRules, StripsValuesAndReadsBadTextAsEmpty) {
    EXPECT_EQ(NodeContentRules::stripVariableValues(R"([{"key":"k","value":"v","isEnabled":1}, 5])"),
              R"([{"id":null,"key":"k","order":0.0,"enabled":true},{}])");
    EXPECT_EQ(NodeContentRules::stripVariableValues(R"([{"key":"k","order":"1"}])"), "[]");
    EXPECT_EQ(NodeContentRules::stripVariableValues("{oops"), "[]");
    EXPECT_FALSE(NodeContentRules::hasVariableStructureChanged(std::nullopt, "[]"));
    EXPECT_TRUE(NodeContentRules::isAuthDataEqual(std::nullopt, ""));
    EXPECT_TRUE(NodeContentRules::isAuthDataEqual(R"({"type":"AuthType.basic","username":"u"})",
                                                  R"({"username":"u","type":"AuthType.basic"})"));
    EXPECT_FALSE(NodeContentRules::isAuthDataEqual(R"({"type":"AuthType.basic"})", "[]"));
}

TEST_F(NodeContentTest, ScriptsAuthAndNamesAreMarkedAndCommitted) {
    EXPECT_TRUE(repo->updateNodePreScript(1, "lumo.log(1)"));
    EXPECT_TRUE(repo->updateNodePreScript(1, "lumo.log(1)"));  // unchanged: skipped
    EXPECT_EQ(node(1).version, 4);
    EXPECT_EQ(node(1).pendingSyncOperation, "update");
    EXPECT_EQ(repo->updateNodeAuth(1, R"({"type":"AuthType.bearer","token":"t"})"), 1);
    EXPECT_EQ(repo->updateNodeAuth(1, R"({"token":"t","type":"AuthType.bearer"})"), 0);
    EXPECT_TRUE(repo->updateNodeInfo(1, "API v2"));
    EXPECT_EQ(node(1).name, "API v2");
    EXPECT_EQ(committer->calls.size(), 3u);
    EXPECT_EQ(committer->calls.back(), (std::pair<std::int64_t, std::string>{1, "update"}));

    add(2, "folder", 1);  // never synchronised
    EXPECT_TRUE(repo->updateNodePostScript(2, "x"));
    EXPECT_EQ(node(2).version, 1);
    EXPECT_EQ(node(2).pendingSyncOperation, "create");
}

TEST_F(NodeContentTest, RenameRewritesTabsEvenWhenTheNameIsUnchanged) {
    insertTab(*db, 500, 1, 1, "old tab", "collection");

    EXPECT_EQ(repo->renameNodeName(1, "API"), 0);
    EXPECT_EQ(db->tabEntry().selectFirst()->tabName, "API");
    EXPECT_EQ(node(1).version, 3);
    EXPECT_EQ(repo->renameNodeName(1, "Renamed"), 1);
    EXPECT_EQ(node(1).name, "Renamed");
    EXPECT_EQ(node(1).version, 4);
    EXPECT_EQ(repo->renameNodeName(99, "x"), 0);
}

TEST_F(NodeContentTest, SharingWithAIMarksWithoutCommitting) {
    repo->updateShareWithAI(1, true);
    repo->updateShareWithAI(1, true);
    EXPECT_TRUE(node(1).isSharedWithAI);
    EXPECT_EQ(node(1).version, 4);
    EXPECT_TRUE(committer->calls.empty());
}

}  // namespace
}  // namespace tolvo::testing
