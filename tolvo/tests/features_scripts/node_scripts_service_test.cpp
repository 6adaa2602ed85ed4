#include <gtest/gtest.h>

#include <functional>

#include "features/scripts/domain/services/node_scripts_service.h"
#include "scripts_workspace_fixture.h"

namespace tolvo {
namespace {

using NodeScripts = testing::ScriptsWorkspaceTest;

db::NodesCompanion scripts(std::string pre, std::string post, std::string vars = "[]") {
    db::NodesCompanion c;
    c.prescript = std::move(pre);
    c.postscript = std::move(post);
    c.variablesData = std::move(vars);
    return c;
}

TEST_F(NodeScripts, LoadsTheHierarchyOutermostFirst) {
    setColumns(100, scripts("c()", "", R"([{"key":"a","value":"2"},{"key":"b","value":"2"}])"));
    setColumns(200, scripts("", "", R"([{"key":"a","value":"3"},{"key":"off","value":"x","isEnabled":0}])"));
    setColumns(300, scripts("", "", R"([{"key":"on","isEnabled":1},{"key":"bare"}])"));
    setColumns(400, scripts("column script", ""));
    addEnvironmentVariable(2, "a", "1", "0");
    addEnvironmentVariable(3, "hidden", "x", "x", false);
    addEnvironmentVariable(4, "gone", "x", "x", true, true);
    const NodeScriptsService service;
    const ScriptsHierarchy h = service.loadScriptsHierarchy(*db, 400, 1);
    EXPECT_EQ(h.collectionId, 100);
    ASSERT_EQ(h.folders.size(), 2u);
    EXPECT_EQ(h.folders[0].nodeId, 200);
    EXPECT_EQ(h.activeEnvironmentId, 50);
    EXPECT_EQ(h.environmentVariables, (OrderedTextMap{{"host", "api.test"}, {"a", "1"}}));
    EXPECT_EQ(h.folders[1].variables, (OrderedTextMap{{"on", ""}, {"bare", ""}}));
    EXPECT_EQ(h.resolvedVariables(),
              (OrderedTextMap{{"host", "api.test"}, {"a", "3"}, {"b", "2"}, {"on", ""}, {"bare", ""}}));
    // The request's JSON holds the scripts of a request, not its columns.
    EXPECT_FALSE(h.request->hasPreScript());
    EXPECT_TRUE(h.hasPreScripts());
    EXPECT_EQ(h.toString(), "ScriptsHierarchy(collection: 100, folders: 2, request: 400, hasScripts: true)");
}

TEST_F(NodeScripts, RequestJsonScriptsAndBadVariableLists) {
    setColumns(400, scripts("column", "column"));
    db::NodesCompanion json;
    json.requestJson = std::optional<std::string>(
        R"J({"preScript":"lumo.log(1)","postscript":"  \n","variablesData":"[{\"key\":\"k\",\"enabled\":\"yes\"}]"})J");
    setColumns(400, json);
    const NodeScriptsService service;
    const auto r = service.loadNodeScripts(*db, 400);
    EXPECT_EQ(r.prescript, "lumo.log(1)");
    EXPECT_FALSE(r.hasPostScript());
    EXPECT_TRUE(r.variables.empty());
    json.requestJson = std::optional<std::string>(R"({"prescript":" ","postscript":""})");
    setColumns(400, json);
    EXPECT_FALSE(service.nodeHasScripts(*db, 400));
}

TEST_F(NodeScripts, HierarchyHasScriptsLooksAtAncestorColumns) {
    const NodeScriptsService service;
    EXPECT_FALSE(service.hierarchyHasScripts(*db, 400));
    setColumns(200, scripts("", "lumo.test('x', true)"));
    EXPECT_TRUE(service.hierarchyHasScripts(*db, 400));
    EXPECT_FALSE(service.hierarchyHasScripts(*db, 999));
}

TEST_F(NodeScripts, EditingAFolderListsItLast) {
    const NodeScriptsService service;
    const auto h = service.loadHierarchyForEditing(*db, 300, "Folder", std::nullopt);
    ASSERT_EQ(h.folders.size(), 2u);
    EXPECT_EQ(h.folders[1].nodeId, 300);
    EXPECT_EQ(h.collectionId, 100);
    EXPECT_FALSE(h.request);
    EXPECT_EQ(service.loadHierarchyForEditing(*db, 400, "request", std::nullopt), ScriptsHierarchy{});
}

TEST_F(NodeScripts, WalksStopOnALoopAndPassOverOtherTypes) {
    db::NodesCompanion loop;
    loop.parentId = std::optional<std::int64_t>(300);
    setColumns(200, loop);  // 300 -> 200 -> 300 ...
    db::NodesCompanion upper;
    upper.type = std::string("Collection");
    setColumns(100, upper);
    const NodeScriptsService service;
    const auto h = service.loadScriptsHierarchy(*db, 400, 1);
    EXPECT_FALSE(h.collectionId);
    ASSERT_EQ(h.folders.size(), 2u);
    EXPECT_FALSE(service.hierarchyHasScripts(*db, 400));
}

// A send reads the hierarchy once for the script check and its variables: what it finds is what
// the check and the load find on their own, for every shape of hierarchy.
struct SendReadCase {
    const char* name;
    std::function<void(testing::ScriptsWorkspaceTest&)> shape;
    std::int64_t node = 400;
    bool scripts = false;
};

db::NodesCompanion requestJson(std::string text) {
    db::NodesCompanion c;
    c.requestJson = std::optional<std::string>(std::move(text));
    return c;
}

const SendReadCase kSendReadCases[] = {
    {"VariablesAtEveryLevel",
     [](auto& t) {
         t.setColumns(100, scripts("", " ", R"([{"key":"a","value":"1"}])"));
         t.setColumns(200, scripts("\n", "", R"([{"key":"a","value":"2"},{"key":"b","value":"2"}])"));
         t.setColumns(300, scripts("", "", R"([{"key":"off","value":"x","isEnabled":0}])"));
         t.addEnvironmentVariable(2, "a", "0", "0");
     }},
    {"ScriptInTheRequestsJson", [](auto& t) { t.setColumns(400, requestJson(R"J({"preScript":"lumo.log(1)"})J")); },
     400, true},
    {"BlankScriptsInTheJsonOverScriptsInTheColumns",
     [](auto& t) {
         t.setColumns(400, scripts("column()", "column()"));
         t.setColumns(400, requestJson(R"({"prescript":" ","postscript":"","variablesData":"[{\"key\":\"r\"}]"})"));
     }},
    {"JsonThatDoesNotDecodeAndScriptsInTheColumns",
     [](auto& t) {
         t.setColumns(400, scripts("", "column()"));
         t.setColumns(400, requestJson("{"));
     },
     400, true},
    {"PostResponseScriptInAFolder", [](auto& t) { t.setColumns(200, scripts("", "lumo.test('x', true)")); }, 400, true},
    {"PreRequestScriptInTheCollection", [](auto& t) { t.setColumns(100, scripts("c()", "")); }, 400, true},
    {"LoopInTheParents",
     [](auto& t) {
         db::NodesCompanion loop;
         loop.parentId = std::optional<std::int64_t>(300);
         t.setColumns(200, loop);
     }},
    {"CollectionOfAnotherSpellingPassedOver",
     [](auto& t) {
         db::NodesCompanion upper;
         upper.type = std::string("Collection");
         t.setColumns(100, upper);
     }},
    {"FolderWithScriptsOfItsOwn", [](auto& t) { t.setColumns(300, scripts("f()", "")); }, 300, true},
    {"FolderWithoutScripts", [](auto&) {}, 300},
    {"NodeThatIsNotThere", [](auto&) {}, 999},
};

struct SendReads : testing::ScriptsWorkspaceTest, ::testing::WithParamInterface<SendReadCase> {};

TEST_P(SendReads, FindWhatTheScriptCheckAndTheHierarchyLoadFind) {
    GetParam().shape(*this);
    const NodeScriptsService service;
    const std::int64_t node = GetParam().node;
    const bool hasScripts = service.hierarchyHasScripts(*db, node);
    EXPECT_EQ(hasScripts, GetParam().scripts);
    const auto read = db->database().readTransaction([&] { return service.hierarchyWithoutScripts(*db, node, 1); });
    if (hasScripts) {
        EXPECT_FALSE(read);
        return;
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, service.loadScriptsHierarchy(*db, node, 1));
}

INSTANTIATE_TEST_SUITE_P(Hierarchies, SendReads, ::testing::ValuesIn(kSendReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvo
