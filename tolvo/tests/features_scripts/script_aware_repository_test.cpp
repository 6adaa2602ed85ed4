/*
 * Runs scripted requests through the repository against a workspace database: stored nodes supply
 * inherited auth, scripts and variables, while a draft supplies the request being sent. SetUp
 * stores the echo server's address as the environment's host, so drafts addressed to {{host}}
 * reach it. Tests change node rows first, then execute, then check what the server received or
 * what was written back. The cookie test uses the same database through a second factory whose
 * data source has a cookie jar.
 */
#include <gtest/gtest.h>

#include "common/text/ascii_case.h"
#include "features/scripts/presentation/script_execution_factory.h"
#include "model/text_case.h"
#include "network/dio_request_data_source.h"
#include "scripts_workspace_fixture.h"
#include "testing/loopback_server.h"

#include <atomic>

namespace tolvo {
namespace {

struct ScriptAwareRepository : testing::ScriptsWorkspaceTest {
    testkit::EchoServer server;
    ScriptSettings scriptSettings;
    std::unique_ptr<ScriptExecutionFactory> factory;

    void SetUp() override {
        // The base fixture goes first because the update below already uses its database.
        ScriptsWorkspaceTest::SetUp();
        server.start();
        db::EnvironmentVariablesCompanion host;
        // Drops the seven characters of the scheme, leaving host and port, because draft() writes
        // the scheme in front of {{host}} itself.
        host.currentValue = std::optional<std::string>(server.baseUrl().substr(7));
        db->environmentVariables().update(host, "id = ?", {std::int64_t{1}});
        factory = std::make_unique<ScriptExecutionFactory>(
            [this] { return db; },
            ScriptExecutionFactory::sendThrough(
                std::make_shared<DioRequestDataSource>(DioRequestDataSource::Collaborators{})),
            nullptr, scriptSettings);
    }

    // Node 400 is the stored request below nodes 100, 200 and 300, whose rows the tests change.
    // Passing nullopt stands for a request that has not been saved.
    ExecuteWithScriptsArgs run(RequestData draft, std::optional<std::int64_t> nodeId = 400) {
        ExecuteWithScriptsArgs a;
        a.nodeId = nodeId;
        a.request = std::move(draft);
        a.workspaceId = 1;
        a.config.timeout = std::chrono::seconds(5);
        return a;
    }

    // A header the echo server answered it received.
    static std::string sentHeader(const ScriptAwareExecutionResult& r, const std::string& name) {
        // A run without a response is read as an empty object, so a missing answer and a missing
        // header both give an empty string.
        const Json echo = Json::parse(r.response ? r.response->response.body : std::string("{}"), nullptr, false);
        if (!echo.contains("headers")) return "";
        for (const auto& [k, v] : echo["headers"].items())
            if (common::equalsIgnoringAsciiCase(k, name)) return v.get<std::string>();
        return "";
    }

    RequestData draft(std::string pre = "", std::string post = "") {
        RequestData r;
        r.url = "http://{{host}}/x";
        r.method = "GET";
        r.prescript = std::move(pre);
        r.postscript = std::move(post);
        return r;
    }

    void setAuth(std::int64_t id, const std::string& json) {
        db::NodesCompanion c;
        c.authData = std::optional<std::string>(json);
        setColumns(id, c);
    }
};

TEST_F(ScriptAwareRepository, InheritedAuthComesFromTheNearestFolderThatHasOne) {
    setAuth(100, R"({"type":"AuthType.basic","username":"u","password":"p"})");
    setAuth(200, R"({"type":"AuthType.bearer","token":"outer"})");
    // The nearest folder only defers to its own parent, so the search goes on from 300 to 200 and
    // stops there; the basic auth on 100 is not used.
    setAuth(300, R"({"type":"AuthType.inheritFromParent"})");
    auto d = draft();
    d.auth.type = AuthType::inheritFromParent;
    const auto r = factory->scriptAwareRepository().executeWithScripts(run(d));
    ASSERT_TRUE(r.response) << r.error.value_or("");
    EXPECT_EQ(sentHeader(r, "Authorization"), "Bearer outer");
}

TEST_F(ScriptAwareRepository, PersistsScopesOnlyWhenAskedTo) {
    db::NodesCompanion c;
    // The script belongs to the collection, yet folderAuth changes folder 300, the one nearest to
    // the request, as the check below shows.
    c.prescript = std::string("lumo.collection.set('seen', 'yes'); lumo.folderAuth.setBearerToken('folder-token');");
    setColumns(100, c);
    auto& repository = factory->scriptAwareRepository();
    ASSERT_TRUE(repository.executeWithScripts(run(draft("lumo.environment.set('host', 'kept.test');"))).response);
    // In the initial mode the collection variable lasts only for the run, while the folder's token
    // is stored all the same.
    EXPECT_EQ(node(100).variablesData, "[]");
    EXPECT_EQ(Json::parse(*node(300).authData), Json::parse(R"({"type":"AuthType.bearer","token":"folder-token"})"));

    // The repository was obtained before this change and still follows it, so the mode is not
    // fixed when the factory is built.
    scriptSettings.setVariablePersistenceMode(VariablePersistenceMode::persist);
    ASSERT_TRUE(repository.executeWithScripts(run(draft("lumo.environment.set('host', 'kept.test');"))).response);
    EXPECT_EQ(Json::parse(node(100).variablesData), Json::parse(R"([{"key":"seen","value":"yes","enabled":true}])"));
    // The stored host no longer names the echo server from here on, so another draft sent to
    // {{host}} in this test would not reach it.
    EXPECT_EQ(db->environmentVariables().select({}).front().currentValue, "kept.test");
}

TEST_F(ScriptAwareRepository, TheDraftWinsOverTheStoredRequest) {
    db::NodesCompanion c;
    // variablesData is a JSON list held as text inside the JSON, hence the second level of
    // escaping.
    c.requestJson = std::optional<std::string>(
        R"J({"url":"x","prescript":"lumo.request.setHeader('X-Stored', '1')","variablesData":"[{\"key\":\"v\",\"value\":\"stored\"}]"})J");
    setColumns(400, c);
    const auto r = factory->scriptAwareRepository().executeWithScripts(
        run(draft("lumo.request.setHeader('X-V', lumo.getVar('v'));")));
    ASSERT_TRUE(r.response);
    // The draft's pre-script replaces the stored one, so X-Stored is not set. The stored variable
    // v still reaches the draft's script.
    EXPECT_EQ(sentHeader(r, "X-Stored"), "");
    EXPECT_EQ(sentHeader(r, "X-V"), "stored");
}

TEST_F(ScriptAwareRepository, AMissingNodeAndAnUnsavedRequest) {
    const auto missing = factory->scriptAwareRepository().executeWithScripts(run(draft(), 999));
    // An unknown node is reported in the result, with the phase still at preparing.
    EXPECT_EQ(missing.error, "Node not found: 999");
    EXPECT_EQ(missing.phase, RequestExecutionPhase::preparing);
    const auto unsaved = factory->scriptAwareRepository().executeWithScripts(
        run(draft("lumo.request.setHeader('X-Id', lumo.requestVars.id + ' ' + lumo.collection.id);"), std::nullopt));
    ASSERT_TRUE(unsaved.response);
    // An unsaved request has id 0 and no collection, so the script joins 0 and null into this
    // text.
    EXPECT_EQ(sentHeader(unsaved, "X-Id"), "0 null");
}

}  // namespace
}  // namespace tolvo

#include "network/cookies/cookie_interceptor.h"
#include "repository/cookies/cookie_repository.h"
#include "repository/cookies/workspace_cookie_table.h"

namespace tolvo {
namespace {

// A scripted send goes through the workspace's cookie jar like a plain one.
TEST_F(ScriptAwareRepository, ScriptedSendsUseTheWorkspaceCookieJar) {
    testkit::LoopbackServer cookies;
    cookies.http().Get("/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=abc; Path=/");
        res.set_content("{}", "application/json");
    });
    // Answers with the Cookie header it received, which lets the post-script check the cookie by
    // reading the response body.
    cookies.http().Get("/me", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    cookies.start();
    // Kept in the test as well as in the repository, so that the stored rows can be counted at the
    // end.
    auto table = std::make_shared<WorkspaceCookieTable>(db);
    auto ids = std::make_shared<std::atomic<std::int64_t>>(1);
    auto repository =
        std::make_shared<CookieRepository>([table] { return table; }, [ids] { return ids->fetch_add(1); });
    DioRequestDataSource::Collaborators parts;
    parts.cookieInterceptor = std::make_shared<CookieInterceptor>(repository);
    // The fixture's own factory sends without a cookie interceptor, so this test needs one built
    // around the jar.
    ScriptExecutionFactory withJar([this] { return db; },
                                   ScriptExecutionFactory::sendThrough(std::make_shared<DioRequestDataSource>(parts)),
                                   nullptr, scriptSettings);
    // The pre-script moves the draft from the echo server to the cookie server. This run has to
    // come first, since it fills the jar for the next one.
    RequestData login = draft("lumo.request.url = '" + cookies.baseUrl() + "/login';");
    ASSERT_TRUE(withJar.scriptAwareRepository().executeWithScripts(run(login, std::nullopt)).response);
    RequestData me = draft("lumo.request.url = '" + cookies.baseUrl() + "/me';",
                           "lumo.test('cookie sent', () => lumo.expect(lumo.response.body).toBe('session=abc'));");
    const auto r = withJar.scriptAwareRepository().executeWithScripts(run(me, std::nullopt));
    // The count is asserted first, because a post-script that did not run would leave no result to
    // look at.
    ASSERT_EQ(r.testResults.size(), 1u);
    EXPECT_TRUE(r.testResults[0].passed) << r.testResults[0].error.value_or("");
    // The login's cookie is filed under workspace 1, the id that run() puts into the arguments
    // even for an unsaved request.
    EXPECT_EQ(table->selectByWorkspace(1).size(), 1u);
}

}  // namespace
}  // namespace tolvo
