/*
 * Checks which variables a node sees from itself and the folders and collection around it. Each
 * test loads a scope into the bloc, waits for the probe to count a new state and compares the
 * options; a change on the event bus makes the bloc read again.
 */
#include <gtest/gtest.h>

#include "presentation/common/bloc/variable_scope_bloc.h"
#include "repository/common/workspace_database_getter.h"
#include "testing/bloc_probe.h"
#include "tests/features_scripts/scripts_workspace_fixture.h"

namespace tolvo::testing {
namespace {

db::NodesCompanion variables(std::string json) {
    db::NodesCompanion c;
    c.variablesData = std::move(json);
    return c;
}

// Gives each option as name=value@scope, so one comparison covers all three; a missing value reads
// as empty.
QStringList described(const VariableOptions& options) {
    QStringList out;
    for (const auto& o : options) out << o.name + u'=' + o.value.value_or(QString()) + u'@' + o.scope;
    return out;
}

// Collection 100 > folder 200 > folder 300 of the scripts fixture, with variables on each.
struct VariableScopeTest : ScriptsWorkspaceTest {
    // Declared before the factory below, which takes it in its initializer.
    ScriptSettings scriptSettings;
    ScriptExecutionFactory scripts{fixedWorkspaceDatabase(db), {}, nullptr, scriptSettings};
    CollectionEventBus bus;

    void SetUp() override {
        ScriptsWorkspaceTest::SetUp();
        setColumns(100, variables(R"([{"key":"host","value":"c"},{"key":"base","value":"b"},{"key":"","value":"x"}])"));
        // The entry with isEnabled 0 must not be offered, nor the collection's entry with an empty
        // key.
        setColumns(200, variables(R"([{"key":"host","value":"f1"},{"key":"off","value":"x","isEnabled":0}])"));
        setColumns(300, variables(R"([{"key":"host","value":"f2"},{"key":"deep","value":"d"}])"));
    }
};

TEST_F(VariableScopeTest, InnerFoldersReplaceOuterNamesAndGoLast) {
    VariableScopeBloc bloc({&scripts, nullptr, &bus});
    BlocProbe probe(bloc);
    bloc.add(LoadVariableScope{300, QStringLiteral("folder")});
    ASSERT_TRUE(probe.waitForCount(1));
    // host goes from c to f1 to f2 along the path, and the replacing entry moves behind base.
    EXPECT_EQ(described(bloc.state().options),
              (QStringList{QStringLiteral("base=b@Collection"), QStringLiteral("host=f2@Folder"),
                           QStringLiteral("deep=d@Folder")}));
    bloc.add(LoadVariableScope{100, QStringLiteral("collection")});
    ASSERT_TRUE(probe.waitForCount(2));
    EXPECT_EQ(described(bloc.state().options),
              (QStringList{QStringLiteral("host=c@Collection"), QStringLiteral("base=b@Collection")}));
}

TEST_F(VariableScopeTest, AChangeOfAnyNodesVariablesReloads) {
    VariableScopeBloc bloc({&scripts, nullptr, &bus});
    BlocProbe probe(bloc);
    bloc.add(LoadVariableScope{200, QStringLiteral("folder")});
    ASSERT_TRUE(probe.waitForCount(1));
    setColumns(200, variables(R"([{"key":"fresh","value":"1"}])"));
    // Node 999 is not on the path of folder 200, yet its event must cause a reload.
    bus.emitEvent(NodeVariablesChanged{999});
    ASSERT_TRUE(probe.waitForCount(2));
    EXPECT_TRUE(described(bloc.state().options).contains(QStringLiteral("fresh=1@Folder")));
}

TEST_F(VariableScopeTest, WithoutTheScriptingServicesTheListStaysEmpty) {
    VariableScopeBloc bloc({nullptr, nullptr, &bus});
    BlocProbe probe(bloc);
    bloc.add(LoadVariableScope{300, QStringLiteral("folder")});
    // No state is expected, so the test waits for quiet instead of a count.
    ASSERT_TRUE(probe.settle());
    EXPECT_TRUE(probe.states().empty());
    EXPECT_TRUE(bloc.state().options.empty());
}

}  // namespace
}  // namespace tolvo::testing
