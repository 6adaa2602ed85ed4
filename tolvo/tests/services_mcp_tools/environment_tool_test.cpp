// manage_environment through the official client library: reads from the repository, changes
// through the environments' state holder, variables checked against the workspace.
#include <gtest/gtest.h>

#include "mcp_tools_fixture.h"
#include "presentation/bloc/environments/environment_bloc.h"
#include "repository/environments/environment_offline_repository.h"
#include "testing/event_loop_wait.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpToolsTest;

// Sets up two environments in workspace 1 and one in workspace 2. Staging holds a variable that is
// secret by its name and a plain one; the foreign variable serves to test the border between
// workspaces. The holder works on the same repository that the tests read, so they can check what
// a tool call really stored without asking another tool.
class EnvironmentToolTest : public McpToolsTest {
protected:
    void SetUp() override {
        McpToolsTest::SetUp();
        offline = std::make_shared<EnvironmentOfflineRepository>(fixedWorkspaceDatabase(db), clock);
        holder = std::make_unique<EnvironmentBloc>(EnvironmentBlocDependencies{
            .environments = environments, .offline = offline, .events = &events, .clock = &clock, .timers = &clock});
        staging = environments->insertEnvironment("Staging", 1);
        production = environments->insertEnvironment("Production", 1);
        elsewhere = environments->insertEnvironment("Other", 2);
        token = variable(staging, "apiToken", "tok-1");
        host = variable(staging, "host", "https://staging.test");
        foreign = variable(elsewhere, "host", "https://other.test");
        // The holder handles this event on the event loop, so its state is not loaded when add()
        // returns. The wait below makes sure that no tool call meets a half-loaded holder; if it
        // fails, startTools() is not reached and GoogleTest skips the test body.
        holder->add(EnvironmentWorkspaceChangedEvent{1});
        ASSERT_TRUE(runEventLoopUntil([&] { return std::holds_alternative<LoadEnvironment>(holder->state()); }, 20000));
        startTools();
    }
    // The order matters: the server side stops first, so no further tool call reaches the holder,
    // then the holder is closed and destroyed, and the base class clears up last, while the
    // repositories and the clock still exist.
    void TearDown() override {
        lifecycle->stop("test");
        holder->close();
        holder.reset();
        McpToolsTest::TearDown();
    }
    // Lends the holder to the base fixture; ownership stays here, and the pointer is null before
    // SetUp has built it and after TearDown has dropped it.
    EnvironmentBloc* environmentHolder() override { return holder.get(); }

    // Writes straight to the repository, so preparing a variable asks no question and leaves no
    // tool call in the audit. Both values start out equal, which lets a test notice if just one of
    // them changes later. No type is set, so a variable made here can be secret by its name only.
    std::int64_t variable(std::int64_t environment, const std::string& key, const std::string& value) {
        auto row = db::EnvironmentVariablesCompanion::insert(environment, 0);
        row.variableKey = std::optional<std::string>(key);
        row.initialValue = std::optional<std::string>(value);
        row.currentValue = std::optional<std::string>(value);
        return environments->insertEnvironmentVariable(row);
    }
    std::string env(Json arguments) { return call("manage_environment", std::move(arguments)); }

    // The holder keeps the address of this bus, so the bus is declared above it and is destroyed
    // after it.
    EnvironmentEventBus events;
    std::shared_ptr<EnvironmentOfflineRepository> offline;
    std::unique_ptr<EnvironmentBloc> holder;
    std::int64_t staging = 0, production = 0, elsewhere = 0, token = 0, host = 0, foreign = 0;
};

TEST_F(EnvironmentToolTest, ListsAndVariablesWithSecretsMasked) {
    const auto list = Json::parse(env({{"action", "list"}}));
    // The third environment belongs to workspace 2 and must not be counted.
    EXPECT_EQ(list["count"], 2);
    const auto variables = Json::parse(env({{"action", "list_variables"}, {"environment_id", "Staging"}}));
    ASSERT_EQ(variables["count"], 2);
    // apiToken was stored without a type, so its name alone causes the masking.
    EXPECT_EQ(variables["variables"][0]["currentValue"], "[REDACTED]");
    EXPECT_EQ(variables["variables"][0]["isRedacted"], true);
    EXPECT_EQ(variables["variables"][1]["currentValue"], "https://staging.test");
    // For a plain value the flag is left out rather than set to false.
    EXPECT_FALSE(variables["variables"][1].contains("isRedacted"));
    // The number is well formed but matches no environment, and it gets the same message as a
    // missing argument.
    EXPECT_EQ(env({{"action", "list_variables"}, {"environment_id", 5}}),
              "!Missing or invalid \"environment_id\" \xE2\x80\x94 pass a numeric ID or exact environment name.");
    EXPECT_EQ(Json::parse(env({{"action", "get_active"}}))["note"], "No environment is active for this workspace.");
    EXPECT_EQ(env({{"action", "rotate"}}), "!Unknown action: \"rotate\".");
}

TEST_F(EnvironmentToolTest, ChangesGoThroughTheHolderAfterTheUserAllowedThem) {
    // The answers are used up in the order of the calls: create, rename, add_variable, set_active
    // and update_variable, so the false falls on add_variable.
    answers = {true, true, false, true, true};
    // The reply repeats the name with its spaces as it was sent, while the stored name checked at
    // the end is the trimmed one.
    const auto created = env({{"action", "create"}, {"name", "  QA  "}});
    ASSERT_TRUE(created.starts_with("Environment \"  QA  \" created (id: ")) << created;
    EXPECT_EQ(env({{"action", "rename"}, {"environment_id", "Production"}, {"name", "Prod"}}),
              "Environment " + std::to_string(production) + " renamed to \"Prod\".");
    EXPECT_EQ(env({{"action", "add_variable"}, {"environment_id", "Staging"}, {"key", "API_TOKEN"}, {"value", "s3"}}),
              "!User denied the action.");
    // The key reads as a secret, so even the user's question shows the mask in place of s3.
    EXPECT_EQ(dialogTexts.back(),
              "Add variable \"API_TOKEN\" to environment " + std::to_string(staging) + " with value \"[REDACTED]\".");
    EXPECT_EQ(env({{"action", "set_active"}, {"environment_id", "Staging"}}),
              "Environment " + std::to_string(staging) + " set as active.");
    // Reading the active environment back proves that set_active took effect and did not merely
    // report it.
    EXPECT_EQ(Json::parse(env({{"action", "get_active"}}))["name"], "Staging");
    // host is no secret, so here the reply may repeat the new value.
    EXPECT_EQ(env({{"action", "update_variable"}, {"variable_id", std::to_string(host)}, {"value", "https://s.test"}}),
              "Variable " + std::to_string(host) + " updated: value\xE2\x86\x92\"https://s.test\".");
    // Staging already exists in this workspace, and the refusal has to come back as an error
    // instead of leaving the call waiting.
    EXPECT_TRUE(env({{"action", "create"}, {"name", "Staging"}}).starts_with("!Failed: "))
        << "a name the holder refuses fails at once";
    // Reads the repository directly, so the check does not rely on the tool that made the change.
    const auto names = environments->fetchEnvironments(1);
    std::vector<std::string> got;
    for (const auto& e : names) got.push_back(e.name);
    EXPECT_NE(std::find(got.begin(), got.end(), "QA"), got.end()) << "stored trimmed";
    EXPECT_NE(std::find(got.begin(), got.end(), "Prod"), got.end());
    // Only apiToken and host from SetUp are there.
    EXPECT_EQ(environments->getVariablesForEnvironment(staging).size(), 2u) << "the denied variable was not added";
}

// The mask an agent was shown for a secret value, written back, is no new value: the stored one
// stays, with the other changes made; alone it changes nothing.
TEST_F(EnvironmentToolTest, WritingBackTheMaskOfASecretValueKeepsTheStoredValue) {
    // A single answer is enough for two calls, because the first is turned down as no change and
    // the second is the one that needs it.
    answers = {true};
    const auto id = std::to_string(token);
    EXPECT_EQ(env({{"action", "update_variable"}, {"variable_id", id}, {"value", "[REDACTED]"}}),
              "!Nothing to change: \"[REDACTED]\" stands for the stored value, which stays.");
    // With a new key beside the mask there is something to change: the key is renamed and the
    // value is left out of the update.
    EXPECT_EQ(env({{"action", "update_variable"}, {"variable_id", id}, {"value", "[REDACTED]"}, {"key", "apiTokenV2"}}),
              "Variable " + id + " updated: key\xE2\x86\x92\"apiTokenV2\", value kept as stored.");
    const auto stored = environments->getVariablesForEnvironment(staging);
    // The search goes by id, since the key has just changed.
    const auto it = std::ranges::find_if(stored, [&](const auto& v) { return v.id == token; });
    ASSERT_NE(it, stored.end());
    // Both stored values are checked, as the mask could have overwritten either one.
    EXPECT_EQ(it->currentValue, "tok-1");
    EXPECT_EQ(it->initialValue, "tok-1");
    EXPECT_EQ(it->variableKey, "apiTokenV2");
}

// A change that would show a masked value (a secret type made default, a name that reads as a
// secret renamed to one that does not) is always put to the user, auto-approve or not, with the
// variable's name and what it means; a change that keeps the value masked follows auto-approve.
TEST_F(EnvironmentToolTest, AChangeThatUnmasksAValueIsAlwaysAskedByTheVariablesName) {
    // region is secret by its type and has a plain name, while apiToken is secret by its name and
    // has no type. The two variables cover both ways in which a value can lose its mask.
    auto row = db::EnvironmentVariablesCompanion::insert(staging, 0);
    row.variableKey = std::optional<std::string>("region");
    row.initialValue = std::optional<std::string>("acc-77");
    row.currentValue = std::optional<std::string>("acc-77");
    row.type = std::optional<std::string>("secret");
    const auto account = environments->insertEnvironmentVariable(row);
    McpSettings::setAutoApproveActions(true);
    // Both answers are needed even though auto-approve is on, because each of the next two changes
    // would unmask a value.
    answers = {false, false};
    const auto id = std::to_string(account);
    EXPECT_EQ(env({{"action", "update_variable"}, {"variable_id", id}, {"type", "default"}}),
              "!User denied the action.");
    EXPECT_EQ(env({{"action", "update_variable"}, {"variable_id", std::to_string(token)}, {"key", "label"}}),
              "!User denied the action.");
    // The questions name the variable as well as its id and state the consequence, so the user can
    // judge what would become visible.
    EXPECT_EQ(dialogTexts, (std::vector<std::string>{
                               "Update variable \"region\" (" + id +
                                   "): type\xE2\x86\x92"
                                   "default. Its value will become visible to AI clients.",
                               "Update variable \"apiToken\" (" + std::to_string(token) +
                                   "): key\xE2\x86\x92\"label\". Its value will become visible to AI clients."}));
    // Both changes were denied, so the listing still has to mask both values.
    const auto variables = Json::parse(env({{"action", "list_variables"}, {"environment_id", "Staging"}}));
    EXPECT_EQ(variables.dump().find("acc-77"), std::string::npos) << variables.dump();
    EXPECT_EQ(variables.dump().find("tok-1"), std::string::npos) << variables.dump();

    // Still masked after the change: auto-approve answers it.
    EXPECT_EQ(env({{"action", "update_variable"}, {"variable_id", std::to_string(token)}, {"key", "apiTokenV2"}}),
              "Variable " + std::to_string(token) + " updated: key\xE2\x86\x92\"apiTokenV2\".");
    // Still two questions: the new name apiTokenV2 also reads as a secret, so the value stays
    // masked and auto-approve was enough.
    EXPECT_EQ(dialogTexts.size(), 2u);
    McpSettings::setAutoApproveActions(false);
}

TEST_F(EnvironmentToolTest, AVariableOfAnotherWorkspaceOrEnvironmentIsNeverTouched) {
    // More answers than needed are ready, so a question asked by mistake would show in the dialog
    // list rather than fail for want of an answer.
    answers = {true, true};
    // The variable exists in workspace 2, but the reply treats it as not found and thus gives away
    // nothing about it.
    EXPECT_EQ(env({{"action", "update_variable"}, {"variable_id", std::to_string(foreign)}, {"value", "x"}}),
              "!Variable " + std::to_string(foreign) + " not found in this workspace.");
    // The token belongs to Staging. Naming Production as well makes the pair wrong, and the delete
    // is refused although the variable id is valid.
    EXPECT_EQ(
        env({{"action", "delete_variable"}, {"variable_id", std::to_string(token)}, {"environment_id", "Production"}}),
        "!Variable " + std::to_string(token) + " not found in environment " + std::to_string(production) + ".");
    EXPECT_TRUE(dialogTexts.empty()) << "nothing was asked";
    EXPECT_EQ(
        env({{"action", "delete_variable"}, {"variable_id", std::to_string(token)}, {"environment_id", "Staging"}}),
        "Variable " + std::to_string(token) + " deleted.");
    // The one valid delete asked one question, so the two refused calls were stopped before the
    // user was bothered.
    EXPECT_EQ(dialogTexts, std::vector<std::string>{"Delete VARIABLE"});
    EXPECT_EQ(environments->getVariablesForEnvironment(staging).size(), 1u);
    // Checks that the foreign variable kept its value after the refused update.
    EXPECT_EQ(environments->getVariablesForEnvironment(elsewhere).front().currentValue, "https://other.test");
}

TEST_F(EnvironmentToolTest, ASecretVariablesValueIsNeverShownEchoedOrLogged) {
    // conn has a name that gives nothing away, so only its stored type marks it as secret.
    auto row = db::EnvironmentVariablesCompanion::insert(staging, 0);
    row.variableKey = std::optional<std::string>("conn");
    row.type = std::optional<std::string>("secret");
    row.initialValue = std::optional<std::string>("conn-stored-0");
    row.currentValue = std::optional<std::string>("conn-stored-0");
    const auto conn = environments->insertEnvironmentVariable(row);
    // In call order, the fourth answer denies the change to apiToken and the others allow theirs.
    answers = {true, true, true, false, true};
    const auto id = std::to_string(conn);
    // Five routes by which a value can be secret: the name of a new variable, the type given with
    // a new one, the type already stored, the name of an existing one whose change is denied, and
    // a type set in the same call as the value.
    const auto out = session(Json::array(
        {Json{{"name", "manage_environment"},
              {"arguments",
               {{"action", "add_variable"},
                {"environment_id", "Staging"},
                {"key", "DB_PASSWORD"},
                {"value", "pw-add-1"}}}},
         Json{{"name", "manage_environment"},
              {"arguments",
               {{"action", "add_variable"},
                {"environment_id", "Staging"},
                {"key", "dsn"},
                {"type", "secret"},
                {"value", "dsn-add-2"}}}},
         Json{{"name", "manage_environment"},
              {"arguments", {{"action", "update_variable"}, {"variable_id", id}, {"value", "conn-upd-3"}}}},
         Json{{"name", "manage_environment"},
              {"arguments",
               {{"action", "update_variable"}, {"variable_id", std::to_string(token)}, {"value", "tok-upd-4"}}}},
         Json{{"name", "manage_environment"},
              {"arguments",
               {{"action", "update_variable"},
                {"variable_id", std::to_string(host)},
                {"type", "secret"},
                {"value", "host-upd-5"}}}}}));
    const std::vector<std::string> secrets{"pw-add-1",  "dsn-add-2",  "conn-upd-3",
                                           "tok-upd-4", "host-upd-5", "conn-stored-0"};
    const auto& results = out["results"];
    EXPECT_EQ(results[2]["text"], "Variable " + id + " updated: value\xE2\x86\x92\"[REDACTED]\".")
        << "secret by its stored type";
    EXPECT_EQ(results[3]["text"], "User denied the action.");
    // The third question belongs to the change of conn and has to mask the value just as the reply
    // does.
    EXPECT_EQ(dialogTexts.at(2), "Update variable " + id + ": value\xE2\x86\x92\"[REDACTED]\".");
    const auto rows = auditRows();
    // The denied call is recorded too, so all five calls have a row.
    EXPECT_EQ(std::ranges::count(rows, std::string("tool_call"), &db::McpAuditLog::operationType), 5);
    for (const auto& r : rows) {
        const auto details = storedText(r);
        for (const auto& secret : secrets) {
            EXPECT_EQ(details.find(secret), std::string::npos) << r.toolName.value_or("") << ": " << details;
            EXPECT_EQ(out.dump().find(secret), std::string::npos) << secret;
        }
        // The three values sent in updates share the part -upd-, so one search per question covers
        // them all.
        for (const auto& shown : dialogTexts) EXPECT_EQ(shown.find("-upd-"), std::string::npos) << shown;
    }
    // Two variables from SetUp, conn and the two added ones make five; updates do not alter the
    // count.
    EXPECT_EQ(environments->getVariablesForEnvironment(staging).size(), 5u) << "the allowed changes were made";
}

}  // namespace
}  // namespace tolvo::mcp
