/*
 * Runs scripted requests end to end: the service executes them with a real script engine, sends
 * them over loopback HTTP to an echo server, and the tests read back what that server says it
 * received. The fixture owns the server, the data source and the service. SetUp starts the server
 * before args() asks for its base URL. Phase changes are collected in the fixture in the order
 * they are reported, so a test can compare the path of a run with the fields of its result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/text/ascii_case.h"
#include "features/scripts/presentation/script_execution_factory.h"
#include "model/text_case.h"
#include "network/dio_request_data_source.h"
#include "testing/loopback_server.h"

namespace tolvo {
namespace {

struct ScriptAwareExecution : ::testing::Test {
    testkit::EchoServer server;
    std::shared_ptr<DioRequestDataSource> source =
        std::make_shared<DioRequestDataSource>(DioRequestDataSource::Collaborators{});
    std::shared_ptr<ScriptAwareRequestExecutionService> service;
    std::vector<RequestExecutionPhase> phases;

    void SetUp() override {
        server.start();
        service = std::make_shared<ScriptAwareRequestExecutionService>(
            std::make_shared<ExecuteHierarchicalScriptsUseCase>(std::make_shared<QuickJSScriptEngine>()),
            ScriptContextBuilder{}, BuiltInFunctionsService::instance(), ScriptExecutionFactory::sendThrough(source));
    }

    ScriptAwareExecuteArgs args() {
        ScriptAwareExecuteArgs a;
        // The placeholder gets its value only from the environment variables below, so a test that
        // replaces that list has to supply base again.
        a.request.url = "{{base}}/users";
        a.request.method = "GET";
        a.environmentVariables = {{"base", server.baseUrl()}, {"who", "env"}};
        // The callback writes into the fixture and nothing clears the list, so two runs in one
        // test would add their phases to the same vector.
        a.onPhaseChange = [this](RequestExecutionPhase p) { phases.push_back(p); };
        a.config.timeout = std::chrono::seconds(5);
        return a;
    }

    // What the echo server answered it received (its own record is written after the answer).
    static Json echoed(const ScriptAwareExecutionResult& r) {
        // Without a response the empty object is parsed instead, and every field returned below
        // comes out as an empty string.
        const Json echo = Json::parse(r.response ? r.response->response.body : std::string("{}"), nullptr, false);
        const auto header = [&](const std::string& name) {
            if (!echo.contains("headers")) return std::string();
            // HTTP header names ignore case, so X-Who is found even when the server lists it as
            // x-who.
            for (const auto& [k, v] : echo["headers"].items())
                if (common::equalsIgnoringAsciiCase(k, name)) return v.get<std::string>();
            return std::string();
        };
        return Json{{"method", echo.value("method", "")}, {"path", echo.value("path", "")},
                    {"query", echo.value("query", "")},   {"x", header("X-Who")},
                    {"auth", header("Authorization")},    {"contentType", header("Content-Type")}};
    }
};

TEST_F(ScriptAwareExecution, WithoutScriptsOnlySends) {
    const auto r = service->execute(args());
    ASSERT_TRUE(r.response);
    EXPECT_EQ(r.response->statusCode, 200);
    EXPECT_EQ(phases, (std::vector{RequestExecutionPhase::preparing, RequestExecutionPhase::sendingRequest,
                                   RequestExecutionPhase::completed}));
    EXPECT_FALSE(r.preScriptResult);
    EXPECT_FALSE(r.postScriptResult);
    EXPECT_FALSE(r.hasScriptError);
    EXPECT_EQ(echoed(r)["path"], "/users");
}

TEST_F(ScriptAwareExecution, ScriptsAtThreeLevelsRunInOrderAroundTheSend) {
    auto a = args();
    a.collectionId = 1;
    a.folderId = 3;
    // Runs first, and the value it sets wins over who from the environment, both folders and the
    // request: later scripts and placeholders see 'collection'.
    a.collectionPreScript = "lumo.setVar('who', 'collection'); console.log('c');";
    a.collectionPostScript = "lumo.test('collection sees status', lumo.response.status === 200);";
    // Folders are listed from the outermost inwards, and folderVariables follows the same order.
    // The header is set as a placeholder and has become 'collection' by the time the server
    // receives it.
    a.folderScripts = {{2, "console.log('outer saw ' + lumo.getVar('who'));", "", {}},
                       {3, "lumo.request.setHeader('X-Who', '{{who}}');", "lumo.test('folder', true);", {}}};
    a.folderVariables = {{{"who", "outer"}}, {{"who", "inner"}}};
    a.requestVariables = {{"who", "request"}};
    a.request.body.type = BodyType::raw;
    a.request.body.rawContent = "{}";
    // The lower-case method reaches the server and the post-script as POST, and the function
    // placeholder in the token is replaced by its digest before the send.
    a.requestPreScript = "lumo.request.method = 'post'; lumo.request.setBearerToken('{{$md5(t)}}');";
    a.requestPostScript =
        "const echo = lumo.response.json(); lumo.test('header sent', () => lumo.expect(echo.headers['X-Who'])"
        ".toBe('collection')); lumo.test('sent request', lumo.request.method === 'POST');";
    const auto r = service->execute(a);
    ASSERT_TRUE(r.response) << r.error.value_or("");
    EXPECT_EQ(phases, (std::vector{RequestExecutionPhase::preparing, RequestExecutionPhase::executingPreScript,
                                   RequestExecutionPhase::sendingRequest, RequestExecutionPhase::executingPostScript,
                                   RequestExecutionPhase::completed}));
    EXPECT_EQ(echoed(r)["method"], "POST");
    EXPECT_EQ(echoed(r)["x"], "collection");
    EXPECT_EQ(echoed(r)["auth"], "Bearer e358efa489f58062f10dd7316b65649e");
    // Post-scripts run from the inside out: two tests from the request, one from folder 3 and one
    // from the collection make four, with the collection's at index 3. Folder 2 has no post-script
    // and adds none.
    ASSERT_EQ(r.testResults.size(), 4u);
    EXPECT_EQ(r.testResults[0].name, "header sent");
    EXPECT_EQ(r.testResults[3].name, "collection sees status");
    EXPECT_EQ(r.passedTestCount(), 4) << r.testResults[0].error.value_or("");
    ASSERT_GE(r.consoleOutput.size(), 2u);
    EXPECT_EQ(r.consoleOutput[0].toString(), "[COL-PRE] [LOG] c");
    EXPECT_EQ(r.consoleOutput[1].toString(), "[FLD-PRE] [LOG] outer saw collection");
    EXPECT_FALSE(r.hasScriptError);
}

TEST_F(ScriptAwareExecution, APreScriptErrorStopsTheRunOnlyWhenConfigured) {
    auto a = args();
    a.collectionId = 1;
    a.collectionPreScript = "console.log('before'); throw new Error('no');";
    a.requestPreScript = "lumo.request.setHeader('X-Who', 'still ran');";
    a.requestPostScript = "lumo.test('t', true);";
    a.config.failOnPreRequestScriptError = true;
    const auto stopped = service->execute(a);
    EXPECT_FALSE(stopped.response);
    EXPECT_EQ(stopped.phase, RequestExecutionPhase::executingPreScript);
    EXPECT_TRUE(stopped.hasScriptError);
    EXPECT_EQ(stopped.scriptError, ScriptError{"Error: no"});
    // Both pre-scripts have a result although the first one threw: the setting stops the run
    // before the send, not at the failing script.
    EXPECT_EQ(stopped.preScriptResult->results.size(), 2u);
    // Has to be checked before the second run, which does reach the server.
    EXPECT_TRUE(server.requests().empty());

    // The same arguments without the setting: the error is still reported, but the request goes
    // out with the header of the later pre-script, and the post-script adds its one test.
    a.config.failOnPreRequestScriptError = false;
    const auto sent = service->execute(a);
    ASSERT_TRUE(sent.response);
    EXPECT_TRUE(sent.hasScriptError);
    EXPECT_EQ(echoed(sent)["x"], "still ran");
    EXPECT_EQ(sent.testResults.size(), 1u);
    EXPECT_NE(sent.toString().find(", tests: 1/1, hasErrors: true)"), std::string::npos);
}

TEST_F(ScriptAwareExecution, ASendThatFailsSkipsThePostScripts) {
    auto a = args();
    a.request.url = "not a url";
    a.requestPostScript = "lumo.test('t', true);";
    const auto r = service->execute(a);
    EXPECT_FALSE(r.response);
    // The phase stays where the run failed, and the post-script result is left unset instead of
    // being an empty result.
    EXPECT_EQ(r.phase, RequestExecutionPhase::sendingRequest);
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.testResults.empty());
    EXPECT_FALSE(r.postScriptResult);
}

TEST_F(ScriptAwareExecution, ABodyTheScriptsDidNotTouchIsSentAsItWas) {
    auto a = args();
    a.request.method = "POST";
    a.request.body.type = BodyType::formData;
    a.request.body.formData = {BodyFormData{.key = "field", .type = "Text", .value = "value one"}};
    // Only the URL is changed. Scripts see form rows as JSON text, so writing that text back into
    // an untouched body would lose the multipart form.
    a.requestPreScript = "lumo.request.url = lumo.request.url + '?changed=1';";
    const auto r = service->execute(a);
    ASSERT_TRUE(r.response);
    EXPECT_EQ(echoed(r)["query"], "changed=1");
    EXPECT_NE(echoed(r)["contentType"].get<std::string>().find("multipart/form-data"), std::string::npos);
}

TEST_F(ScriptAwareExecution, SkippingParentScriptsKeepsTheirVariables) {
    auto a = args();
    a.collectionId = 1;
    a.collectionPreScript = "lumo.setVar('who', 'collection');";
    a.collectionVariables = {{"fromCollection", "yes"}};
    a.requestPreScript = "lumo.request.setHeader('X-Who', lumo.getVar('fromCollection') + ' ' + lumo.collection.id);";
    a.config.skipParentScripts = true;
    const auto r = service->execute(a);
    ASSERT_TRUE(r.response);
    // One result means that only the request's script ran; with the collection's there would be
    // two. The header shows that the collection's variables and id are still visible to it.
    EXPECT_EQ(r.preScriptResult->results.size(), 1u);
    EXPECT_EQ(echoed(r)["x"], "yes 1");
}

}  // namespace
}  // namespace tolvo
