#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tolvo
