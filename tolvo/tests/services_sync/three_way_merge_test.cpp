/*
 * Checks how a base list, a local list and a server list merge into one. The first tests hand
 * ready-made snapshots to ThreeWayMerge::merge and look at the snapshots' own equality and
 * readers. The later ones feed raw JSON to EntityListMerge, which must also accept differing field
 * spellings and decide single values inside an entry. Results are mostly compared as text, so
 * entry order and field order are part of what is checked. No database or shared state is
 * involved.
 */
#include <gtest/gtest.h>

#include "services/sync/entity_list_merge.h"
#include "services/sync/three_way_merge.h"

namespace tolvo {
namespace {

using nlohmann::json;

// The key is derived from the id, so snapshots built with one id differ only in value, and that
// value tells which side won.
ParameterMergeSnapshot param(const std::string& id, const std::string& value) {
    return {id, "k" + id, value, true, 0};
}

std::vector<std::string> describe(const std::vector<ParameterMergeSnapshot>& items) {
    std::vector<std::string> out;
    for (const auto& p : items) out.push_back(p.id + "=" + p.value);
    return out;
}

struct MergeCase {
    const char* name;
    std::vector<ParameterMergeSnapshot> base, local, server;
    std::vector<std::string> merged;
};

TEST(ThreeWayMergeTest, OutcomePerKeyFollowsTheMergeTable) {
    // The values b, l and s name the side they came from. A deletion beats an edit: base a=b,
    // server a=s and no local entry give an empty list, and a deletion on the server drops a=l in
    // the same way. When both sides changed or added an entry, the server's is kept.
    const std::vector<MergeCase> cases = {
        {"added on the backend", {}, {}, {param("a", "s")}, {"a=s"}},
        {"added locally", {}, {param("a", "l")}, {}, {"a=l"}},
        {"added on both sides", {}, {param("a", "l")}, {param("a", "s")}, {"a=s"}},
        {"deleted locally", {param("a", "b")}, {}, {param("a", "s")}, {}},
        {"deleted on the backend", {param("a", "b")}, {param("a", "l")}, {}, {}},
        {"changed locally", {param("a", "b")}, {param("a", "l")}, {param("a", "b")}, {"a=l"}},
        {"changed on the backend", {param("a", "b")}, {param("a", "l")}, {param("a", "s")}, {"a=s"}},
        {"deleted on both sides", {param("a", "b")}, {}, {}, {}},
        {"order: server keys, then local-only keys",
         {},
         {param("a", "l"), param("b", "l")},
         {param("c", "s"), param("a", "s")},
         {"c=s", "a=s", "b=l"}},
    };
    for (const auto& c : cases) {
        // Vectors compare element by element, so the last case also fixes the order: c and a as
        // the server lists them, then b.
        EXPECT_EQ(describe(ThreeWayMerge::merge(c.base, c.local, c.server)), c.merged) << c.name;
    }
}

TEST(ThreeWayMergeTest, SnapshotEqualityIgnoresIdAndVariableValues) {
    HeaderMergeSnapshot a{"1", "X-A", "v", true, false, 1};
    HeaderMergeSnapshot b{"2", "X-A", "v", true, false, 1};
    EXPECT_EQ(a, b);
    // Objects that compare equal must hash alike, or unordered containers would treat them as
    // different, so the hash has to leave the id out too.
    EXPECT_EQ(std::hash<HeaderMergeSnapshot>{}(a), std::hash<HeaderMergeSnapshot>{}(b));
    // A differing value alone does not make two variables unequal, so it cannot register as a
    // change in the merge.
    EXPECT_EQ(VariableMergeSnapshot::fromMap(json{{"key", "k"}, {"value", "x"}}),
              VariableMergeSnapshot::fromMap(json{{"key", "k"}, {"value", "y"}}));
    // An empty id cannot identify an entry, so the key takes its place.
    EXPECT_EQ(VariableMergeSnapshot::fromMap(json{{"id", ""}, {"key", "k"}}).mergeKey(), "k");
    EXPECT_EQ(a.toString(),
              "HeaderMergeSnapshot(id: 1, key: X-A, value: v, isEnabled: true, isSecret: false, order: 1.0)");
}

TEST(ThreeWayMergeTest, ReadersRaiseOnWrongFieldTypes) {
    // A field of the wrong type raises, while an absent one takes a default. That default differs
    // by type: a parameter without the flag is disabled, a variable is enabled.
    EXPECT_THROW(ParameterMergeSnapshot::fromMap(json{{"id", 5}}), MergeTypeError);
    EXPECT_THROW(HeaderMergeSnapshot::fromMap(json{{"order", "1"}}), MergeTypeError);
    EXPECT_FALSE(ParameterMergeSnapshot::fromMap(json::object()).isEnabled);
    EXPECT_TRUE(VariableMergeSnapshot::fromMap(json::object()).isEnabled);
}

TEST(ThreeWayMergeTest, ParameterValueEditedOnlyLocallySurvivesAServerChange) {
    // The enabled flag appears as isEnabled with 0 or 1 and as active with a boolean; both
    // spellings have to be read as the same field.
    json base = json::array({{{"id", "p"}, {"key", "p"}, {"value", "1"}, {"isEnabled", 1}, {"order", 0}}});
    json local = json::array({{{"id", "p"}, {"key", "p"}, {"value", "2"}, {"active", true}, {"order", 0}}});
    json server = json::array({{{"id", "p"}, {"key", "p"}, {"value", "1"}, {"isEnabled", 0}, {"order", 0}}});
    auto merged = EntityListMerge::threeWayMergeParams(base, local, server);
    // The server's change of the flag wins, but its value still equals the base's 1, so the local
    // 2 survives. The text also fixes the field order: id stands before active, which a
    // key-sorting JSON object would not print.
    EXPECT_EQ(merged.dump(), R"([{"id":"p","key":"p","value":"2","active":false,"order":0.0}])");

    // Now the server has moved the value from 1 to 3 as well, so the local 2 gives way.
    server[0]["value"] = "3";
    EXPECT_EQ(EntityListMerge::threeWayMergeParams(base, local, server)[0]["value"], "3");
}

TEST(ThreeWayMergeTest, RenamedHeaderTakesTheLocalValue) {
    json base = json::array({{{"id", "h"}, {"key", "X-Old"}, {"value", "a"}, {"isEnabled", 1}}});
    json local = json::array({{{"id", "h"}, {"key", "X-Old"}, {"value", "mine"}, {"active", true}, {"isAuto", true}}});
    json server = json::array({{{"id", "h"}, {"key", "X-New"}, {"value", "a"}, {"isEnabled", 1}, {"isSecret", 1}}});
    auto merged = EntityListMerge::threeWayMergeHeaders(base, local, server);
    // The entries are paired by id, since the key differs between the sides. The server value is
    // still the base's a, so mine is kept under the new key. The local isAuto does not appear in
    // the output.
    EXPECT_EQ(merged.dump(), R"([{"id":"h","key":"X-New","value":"mine","active":true,"isSecret":true,"order":0.0}])");
}

TEST(ThreeWayMergeTest, VariablesKeepLocalValuesAndNeverTakeServerValues) {
    auto local = R"([{"id":"1","key":"k","value":"v","isEnabled":true}])";
    auto server = R"([{"id":"1","key":"k","isEnabled":0,"value":"leak"},{"id":"2","key":"n","value":"leak"}])";
    // Entry 1 takes the disabled flag from the server but keeps v, and entry 2, new from the
    // server, gets an empty value. Neither lets the server's value through.
    EXPECT_EQ(EntityListMerge::threeWayMergeVariablesInRequestJson(nullptr, local, server),
              R"([{"id":"1","key":"k","value":"v","enabled":false,"order":0.0},)"
              R"({"id":"2","key":"n","value":"","enabled":true,"order":0.0}])");

    // Two local entries share the key k under different ids. The result holds one k entry, with
    // the id and value of the second and the flag and order of the first.
    auto twoLocal = R"([{"id":"a","key":"k","value":"first","isEnabled":false,"order":1},)"
                    R"({"id":"b","key":"k","value":"second","isEnabled":true,"order":2}])";
    EXPECT_EQ(EntityListMerge::threeWayMergeVariablesInRequestJson(nullptr, twoLocal, R"([{"id":"z","key":"z"}])"),
              R"([{"id":"z","key":"z","value":"","enabled":true,"order":0.0},)"
              R"({"id":"b","key":"k","value":"second","enabled":false,"order":1.0}])");
}

TEST(ThreeWayMergeTest, VariablesWithoutBaseOrServerKeepTheLocalText) {
    // The local text is returned as it stands, even where it does not parse, so a caller gets back
    // exactly what it had stored.
    EXPECT_EQ(EntityListMerge::threeWayMergeVariablesInRequestJson(nullptr, "not json", "[]"), "not json");
    EXPECT_EQ(EntityListMerge::mergeVariablesData(json::object(), "{broken", std::nullopt), "{broken");
}

TEST(ThreeWayMergeTest, FolderVariablesFallBackToTheSnapshotsVariablesList) {
    // The base list sits under variables as a real array rather than as text. If it were not
    // picked up, entry 1 would look like a local addition and stay in the result.
    json snapshot = {{"variables", json::array({{{"id", "1"}, {"key", "k"}}})}};
    // Deleted on the backend since the base: gone, whatever the local value.
    EXPECT_EQ(EntityListMerge::mergeVariablesData(snapshot, R"([{"id":"1","key":"k","value":"v"}])",
                                                  R"([{"id":"2","key":"n"}])"),
              R"([{"id":"2","key":"n","value":"","enabled":true,"order":0.0}])");
}

}  // namespace
}  // namespace tolvo
