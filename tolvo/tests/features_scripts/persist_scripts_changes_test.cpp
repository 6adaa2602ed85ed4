#include <gtest/gtest.h>

#include "features/scripts/domain/usecases/persist_parent_auth_use_case.h"
#include "features/scripts/domain/usecases/persist_script_variables_use_case.h"
#include "scripts_workspace_fixture.h"

namespace tolvo {
namespace {

using Persist = testing::ScriptsWorkspaceTest;

TEST_F(Persist, NodeVariablesMergeIntoTheStoredList) {
    db::NodesCompanion c;
    c.variablesData = std::string(R"([{"key":"token","value":"a","enabled":false,"id":"v1"}])");
    setColumns(200, c);
    const auto before = node(200);
    const PersistScriptVariablesUseCase useCase;
    EXPECT_TRUE(useCase.call({{{VariablePersistenceScope::folder(200), {{"token", "b"}, {"new", "n"}}},
                               {VariablePersistenceScope::runtime(), {{"r", "x"}}}},
                              db,
                              1}));
    const auto after = node(200);
    EXPECT_EQ(
        Json::parse(after.variablesData),
        Json::parse(
            R"([{"key":"token","value":"b","enabled":false,"id":"v1"},{"key":"new","value":"n","enabled":true}])"));
    EXPECT_EQ(after.version, before.version);
    EXPECT_EQ(after.syncStatus, before.syncStatus);
}

TEST_F(Persist, ARequestKeepsItsListInsideItsJson) {
    db::NodesCompanion c;
    c.variablesData = std::string(R"([{"key":"old","value":"1"}])");
    setColumns(400, c);
    const PersistScriptVariablesUseCase useCase;
    EXPECT_TRUE(useCase.call({{{VariablePersistenceScope::request(400), {{"k", "v"}}}}, db, 1}));
    const auto row = node(400);
    const Json json = Json::parse(*row.requestJson);
    EXPECT_EQ(Json::parse(json["variablesData"].get<std::string>()),
              Json::parse(R"([{"key":"old","value":"1"},{"key":"k","value":"v","enabled":true}])"));
    EXPECT_EQ(json["url"], "https://{{host}}/x");
    EXPECT_EQ(row.variablesData, R"([{"key":"old","value":"1"}])");
    EXPECT_TRUE(useCase.call({{{VariablePersistenceScope::request(0), {{"k", "v"}}}}, db, 1}));
}

TEST_F(Persist, AListThatCannotBeParsedIsNotOverwritten) {
    db::NodesCompanion c;
    c.variablesData = std::string("not json");
    setColumns(100, c);
    const PersistScriptVariablesUseCase useCase;
    EXPECT_TRUE(useCase.call({{{VariablePersistenceScope::collection(100), {{"k", "v"}}}}, db, 1}));
    EXPECT_EQ(node(100).variablesData, "not json");
}

// The current value of a live row changes; a name the environment has no live row of (one only
// deleted) gets a new variable, its value as this device's current value, its shared initial
// value empty.
TEST_F(Persist, EnvironmentScopeWritesCurrentValuesAndAddsTheVariablesItLacks) {
    addEnvironmentVariable(2, "deleted", "x", "x", true, true);
    const PersistScriptVariablesUseCase useCase;
    EXPECT_TRUE(
        useCase.call({{{VariablePersistenceScope::environment(), {{"host", "b.test"}, {"deleted", "y"}}}}, db, 1}));
    const auto rows = db->environmentVariables().select({.orderBy = "id"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].currentValue, "b.test");
    EXPECT_EQ(rows[0].initialValue, "api.test");
    EXPECT_EQ(rows[1].currentValue, "x");
    EXPECT_EQ(rows[2].variableKey, "deleted");
    EXPECT_EQ(rows[2].currentValue, "y");
    EXPECT_EQ(rows[2].initialValue, "");
    EXPECT_FALSE(rows[2].deletedAt.has_value());
    addEnvironmentVariable(3, "host", "dup", "dup");
    EXPECT_FALSE(useCase.call({{{VariablePersistenceScope::environment(), {{"host", "c"}}}}, db, 1}));
    EXPECT_TRUE(useCase.call({{{VariablePersistenceScope::environment(), {{"host", "c"}}}}, db, 2}));
}

TEST_F(Persist, ParentAuthReplacesTheStoredAuthWhole) {
    db::NodesCompanion c;
    c.authData = std::optional<std::string>(R"({"type":"AuthType.basic","username":"u","password":"p"})");
    setColumns(100, c);
    const PersistParentAuthUseCase useCase;
    EXPECT_TRUE(
        useCase.call({100, 300, ModifiedAuth{"bearer", OrderedTextMap{{"token", "t"}}, std::nullopt},
                      ModifiedAuth{"api-key", OrderedTextMap{{"key", "k"}, {"value", "v"}}, std::nullopt}, db}));
    EXPECT_EQ(Json::parse(*node(100).authData), Json::parse(R"({"type":"AuthType.bearer","token":"t"})"));
    EXPECT_EQ(Json::parse(*node(300).authData),
              Json::parse(R"({"type":"AuthType.apiKey","key":"k","value":"v","in":"header"})"));
    EXPECT_FALSE(node(200).authData);
    EXPECT_TRUE(useCase.call({100, std::nullopt, ModifiedAuth{"Bearer", OrderedTextMap{}, std::nullopt},
                              ModifiedAuth{"none", std::nullopt, std::nullopt}, db}));
    EXPECT_EQ(Json::parse(*node(100).authData)["type"], "AuthType.bearer");
    EXPECT_EQ(
        PersistParentAuthUseCase::storedAuthFor({"jwt", OrderedTextMap{{"jwtSecretBase64", "true"}}, std::nullopt})
            ->at("jwtSecretBase64"),
        true);
    EXPECT_EQ(*PersistParentAuthUseCase::storedAuthFor({"none", OrderedTextMap{}, std::nullopt}),
              Json({{"type", "AuthType.none"}}));
}

}  // namespace
}  // namespace tolvo
