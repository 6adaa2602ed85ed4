/*
 * Drives the execution bloc through real HTTP sends to loopback servers and checks both the states
 * it emits and the rows and files it leaves in the history. A test queues an ExecuteRequest, then
 * waits on the probe while the response comes back, is shown, and is shown again once it is
 * recorded. Variables, auth and scripts reach a send from the node's parents, so several tests
 * write to the nodes table first and look for the effect in the echoed request. The last test
 * needs no bloc and calls the substitution functions directly.
 */
#include <atomic>
#include <fstream>
#include <mutex>

#include "presentation/request/hierarchy_variable_substitution.h"
#include "testing/raw_reply_server.h"
#include "tests/presentation_request/request_fixture.h"

namespace tolvo::testing {
namespace {

// Declaration order matters: the bloc uses the world's repository and the probe refers to the
// bloc, so destruction runs probe, bloc, world.
struct RequestExecutionBlocTest : ::testing::Test {
    RequestWorld w;
    std::unique_ptr<RequestExecutionBloc> bloc = w.execution();
    BlocProbe<RequestExecutionBloc> probe{*bloc};

    // Fills exactly one of the two ids: a node id for a stored request, or the ephemeral id 55
    // when `node` is empty. The default, 2, is the request RequestWorld stores inside collection
    // 1.
    ExecuteRequest send(const std::string& url, std::optional<std::int64_t> node = 2) {
        return ExecuteRequest{.requestData = RequestData{.url = url, .method = "GET"},
                              .requestName = "Users",
                              .nodeId = node,
                              .workspaceId = 1,
                              .breadcrumbPath = "Collection / Users",
                              .ephemeralSourceId = node ? std::nullopt : std::optional<std::int64_t>(55)};
    }
    // Waits for the second of the two response states, the one that carries the file path, because
    // the history can be checked only from then on. The pointer leads into the bloc's current
    // state, so read it before the next event is handled. It is null when the bloc holds some
    // other state.
    const LoadRequestResponse* saved() {
        probe.waitUntil([&] {
            const auto* r = std::get_if<LoadRequestResponse>(&bloc->state());
            return r && r->responseFilePath;
        });
        return std::get_if<LoadRequestResponse>(&bloc->state());
    }
    // Fits only the echo server's replies, which are JSON; the slow server's "fast" would not
    // parse.
    Json body(const LoadRequestResponse& r) { return Json::parse(r.response->response.body); }
};

TEST_F(RequestExecutionBlocTest, APlainSendShowsTheResponseThenRecordsItInHistory) {
    bloc->add(send(w.echoUrl("/users")));
    const auto* shown = saved();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->response->statusCode, 200);
    EXPECT_EQ(body(*shown)["path"], "/users");
    EXPECT_TRUE(std::holds_alternative<RequestExecutionLoading>(probe.states().front()));
    // First without, then with the file it was recorded in.
    const auto& states = probe.states();
    // At least loading, response without file, response with file. With exactly three states,
    // size() - 2 is index 1, the response as first shown.
    ASSERT_GE(states.size(), 3u);
    EXPECT_FALSE(std::get<LoadRequestResponse>(states[states.size() - 2]).responseFilePath);
    EXPECT_TRUE(std::filesystem::exists(*shown->responseFilePath));
    const auto row = w.requests->history().getLatestResponseByNodeId(2);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statusCode, 200);
}

// A header byte outside UTF-8 once made the record fail to store after it was shown.
TEST_F(RequestExecutionBlocTest, AResponseWithHeaderBytesOutsideUtf8IsShownAndRecorded) {
    // The reply is written byte by byte because the value must end in the single byte EB, which is
    // not valid UTF-8 there. Content-Length 2 matches the body "ok".
    testkit::RawReplyServer server("HTTP/1.1 200 OK\r\nX-Name: Zo\xEB\r\nContent-Length: 2\r\n\r\nok");
    bloc->add(send(server.baseUrl() + "/latin1"));
    const auto* shown = saved();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->response->statusCode, 200);
    // EB read as Latin-1 is U+00EB, which UTF-8 writes as the two bytes C3 AB. The lookup uses
    // lower case although the server sent "X-Name".
    EXPECT_EQ(shown->response->response.headers.get("x-name"), "Zo\xC3\xAB");
    const auto row = w.requests->history().getLatestResponseByNodeId(2);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statusCode, 200);
    // Binary mode keeps the bytes as stored, so the search below sees C3 AB and the body exactly
    // as they are on disk.
    std::ifstream file(*shown->responseFilePath, std::ios::binary);
    const std::string stored{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(stored.find("\"Zo\xC3\xAB\""), std::string::npos) << stored;
    EXPECT_TRUE(stored.ends_with("\nok")) << stored;
}

TEST_F(RequestExecutionBlocTest, AResponseShownAsItsTabClosesIsStillRecordedInHistory) {
    // The tab goes on the turn of the event loop that shows the response.
    auto subscription = bloc->listen([&](const RequestExecutionState& s) {
        // release() comes first so that the fixture does not delete the bloc a second time.
        // deleteLater() is needed because the bloc is still emitting while this listener runs.
        // Afterwards `bloc` is null, which the condition checks before it is used again.
        if (std::holds_alternative<LoadRequestResponse>(s) && bloc) bloc.release()->deleteLater();
    });
    bloc->add(send(w.echoUrl("/closing")));
    // saved() would dereference the bloc that is gone by now, so this waits on the history row
    // instead.
    EXPECT_TRUE(probe.waitUntil([&] { return !bloc && w.requests->history().getLatestResponseByNodeId(2); }));
    const auto row = w.requests->history().getLatestResponseByNodeId(2);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statusCode, 200);
}

TEST_F(RequestExecutionBlocTest, ANewSendCancelsTheRunningOneWhichShowsAndRecordsNothing) {
    bloc->add(send(w.slowUrl("/slow")));
    // Makes sure the first request is on the server before the second is added, so that a send in
    // flight is cancelled and not one still queued.
    ASSERT_TRUE(w.slowRequestsArrived(1));
    bloc->add(send(w.slowUrl("/fast")));
    const auto* shown = saved();
    ASSERT_TRUE(shown);
    EXPECT_EQ(bloc->lastCancelReason(), "New request started");
    EXPECT_EQ(shown->response->response.body, "fast");
    // Lets the held "/slow" answer go only now. If the cancelled send could still deliver, its
    // late answer would replace "fast" or add a second history row while the loop settles.
    w.slow.release();
    probe.settle();
    const auto& last = std::get<LoadRequestResponse>(bloc->state());
    EXPECT_EQ(last.response->response.body, "fast");
    EXPECT_EQ(w.requests->history().getAllResponses(1).size(), 1u);
}

TEST_F(RequestExecutionBlocTest, CancelGoesBackToTheStartAtOnce) {
    bloc->add(send(w.slowUrl("/slow")));
    ASSERT_TRUE(w.slowRequestsArrived(1));
    bloc->add(CancelRequest{});
    // The server is still holding its answer here, so the initial state cannot have come from the
    // request ending by itself.
    ASSERT_TRUE(probe.waitFor<RequestExecutionInitial>());
    EXPECT_EQ(bloc->lastCancelReason(), "Cancelled by user");
    w.slow.release();
    probe.settle();
    // Checked a second time because the released answer has now had its chance to arrive.
    EXPECT_TRUE(probe.holds<RequestExecutionInitial>());
    EXPECT_TRUE(w.requests->history().getAllResponses(1).empty());
}

TEST_F(RequestExecutionBlocTest, APreRequestScriptRunsAroundTheSendWithItsPhasesAndTests) {
    // No node id, so the scripts that run are the ones set on the request itself.
    ExecuteRequest e = send(w.echoUrl("/scripted"), std::nullopt);
    // The header set here must be in the echo, which proves that the script ran before the request
    // went out. The second script reads the response, so it can run only afterwards.
    e.requestData.prescript = "lumo.request.setHeader('X-Script', 'set');";
    e.requestData.postscript =
        "lumo.test('status is 200', () => lumo.expect(lumo.response.status).toBe(200)); console.log('done');";
    bloc->add(e);
    const auto* shown = saved();
    ASSERT_TRUE(shown);
    EXPECT_EQ(echoedHeader(body(*shown), "X-Script"), "set") << body(*shown).dump();
    ASSERT_EQ(shown->testResults.size(), 1u);
    EXPECT_TRUE(shown->testResults[0].passed);
    EXPECT_FALSE(shown->consoleOutput.empty());
    // The phase has passed by the time the response is shown, so it is searched for among all
    // recorded states.
    bool sawPreScript = false;
    for (const auto& s : probe.states())
        if (const auto* l = std::get_if<RequestExecutionLoading>(&s))
            sawPreScript = sawPreScript || l->phase == RequestExecutionPhase::executingPreScript;
    EXPECT_TRUE(sawPreScript);
}

TEST_F(RequestExecutionBlocTest, WithoutAScriptProviderScriptsNeverRun) {
    // Passing false gives this bloc a null script factory. It needs a probe of its own, since the
    // fixture's probe watches the other bloc.
    auto plain = w.execution(false);
    BlocProbe<RequestExecutionBloc> plainProbe(*plain);
    ExecuteRequest e = send(w.echoUrl("/plain"), std::nullopt);
    // Throws if it is ever run, so a plain 200 with an empty console shows that it was skipped.
    e.requestData.prescript = "throw new Error('must not run');";
    plain->add(e);
    const auto* shown = plainProbe.waitFor<LoadRequestResponse>();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->response->statusCode, 200);
    EXPECT_TRUE(shown->consoleOutput.empty());
}

TEST_F(RequestExecutionBlocTest, AFolderVariableWithoutScriptsIsReplacedBeforeThePlainSend) {
    auto folder = nodeRow(3, 1, "folder", 1);
    // The variable sits on folder 3 and request 4 lies inside it, so the value has to be found
    // through the parent. No node here has a script.
    folder.variablesData = std::string(R"([{"key":"segment","value":"from-folder","enabled":true}])");
    w.db->nodes().insert(folder);
    w.db->nodes().insert(nodeRow(4, 1, "request", 3));
    bloc->add(send(w.echoUrl("/{{ segment }}/end"), 4));
    const auto* shown = saved();
    ASSERT_TRUE(shown);
    EXPECT_EQ(body(*shown)["path"], "/from-folder/end");
}

// A stored request without scripts of its own: its collection's script puts it on the scripted
// path, and without one it is sent plainly with the auth it inherits.
TEST_F(RequestExecutionBlocTest, AStoredRequestTakesThePathItsHierarchyDecides) {
    w.db->database().execute("UPDATE nodes SET auth_data = ? WHERE id = 1",
                             {std::string(R"({"type":"AuthType.basic","username":"ann","password":"pw"})")});
    // Auth is set on collection 1 only; request 2 asks for its parent's.
    ExecuteRequest plain = send(w.echoUrl("/plain"));
    plain.requestData.auth.type = AuthType::inheritFromParent;
    bloc->add(plain);
    const auto* shown = saved();
    ASSERT_TRUE(shown);
    // Base64 of "ann:pw".
    EXPECT_EQ(echoedHeader(body(*shown), "Authorization"), "Basic YW5uOnB3") << body(*shown).dump();
    EXPECT_TRUE(shown->consoleOutput.empty());

    w.db->database().execute("UPDATE nodes SET prescript = ? WHERE id = 1",
                             {std::string("lumo.request.setHeader('X-Collection', 'yes');")});
    // The probe keeps the first send's states too; starting the search here counts only the
    // loading phases of the second send.
    const auto before = probe.states().size();
    bloc->add(send(w.echoUrl("/scripted")));
    // saved() would return at once, because the state still holds the recorded "/plain" response.
    // The echoed path tells the two apart.
    probe.waitUntil([&] {
        const auto* r = std::get_if<LoadRequestResponse>(&bloc->state());
        return r && r->responseFilePath && body(*r)["path"] == "/scripted";
    });
    shown = std::get_if<LoadRequestResponse>(&bloc->state());
    ASSERT_TRUE(shown);
    EXPECT_EQ(echoedHeader(body(*shown), "X-Collection"), "yes") << body(*shown).dump();
    bool sawPreScript = false;
    for (std::size_t i = before; i < probe.states().size(); ++i)
        if (const auto* l = std::get_if<RequestExecutionLoading>(&probe.states()[i]))
            sawPreScript = sawPreScript || l->phase == RequestExecutionPhase::executingPreScript;
    EXPECT_TRUE(sawPreScript);
}

// A request sent again while nothing was written to the workspace since its last send reads
// nothing of it before it goes out: what the last send read is kept.
TEST_F(RequestExecutionBlocTest, ASendRepeatedWhileTheWorkspaceIsUnchangedGoesOutWithoutReadingIt) {
    ExecuteRequest e = send(w.echoUrl("/again"));
    e.requestData.auth.type = AuthType::inheritFromParent;
    bloc->add(e);
    // Lets the first send finish completely, its history record included, so that none of its
    // statements are counted below.
    ASSERT_TRUE(probe.settle());
    std::mutex mutex;
    std::vector<std::string> beforeShown;
    std::atomic<bool> shown = false;
    w.db->database().run([&](db::Connection& c) {
        c.traceStatements([&](std::string_view sql) {
            std::lock_guard lock(mutex);
            // Statements after the response is shown belong to recording it and are expected, so
            // only earlier ones are collected.
            if (!shown) beforeShown.emplace_back(sql);
        });
    });
    // The trace callback holds references to locals of this test, so it is replaced by an empty
    // one on every way out, a failed ASSERT included.
    struct Untrace {
        WorkspaceDatabase& db;
        ~Untrace() {
            db.database().run([](db::Connection& c) { c.traceStatements([](std::string_view) {}); });
        }
    } untrace{*w.db};
    const auto subscription = bloc->listen([&](const RequestExecutionState& s) {
        if (std::holds_alternative<LoadRequestResponse>(s)) shown = true;
    });
    bloc->add(e);
    ASSERT_TRUE(probe.settle());
    const auto* again = std::get_if<LoadRequestResponse>(&bloc->state());
    ASSERT_TRUE(again && again->responseFilePath);
    EXPECT_EQ(body(*again)["path"], "/again");
    EXPECT_EQ(w.requests->history().getAllResponses(1).size(), 2u);
    std::lock_guard lock(mutex);
    // front() is evaluated only when the expectation fails, and then the list has an entry.
    EXPECT_TRUE(beforeShown.empty()) << beforeShown.front();
}

// A request sent again after a write to its hierarchy goes out as the hierarchy now says.
TEST_F(RequestExecutionBlocTest, ASendAfterAWriteToTheHierarchySeesTheWrite) {
    auto folder = nodeRow(3, 1, "folder", 1);
    folder.variablesData = std::string(R"([{"key":"segment","value":"one","enabled":true}])");
    w.db->nodes().insert(folder);
    w.db->nodes().insert(nodeRow(4, 1, "request", 3));
    w.db->database().execute("UPDATE nodes SET auth_data = ? WHERE id = 1",
                             {std::string(R"({"type":"AuthType.basic","username":"ann","password":"pw"})")});
    struct Change {
        const char* what;
        const char* sql;  // made before the send
        const char* path;
        const char* authorization;
    };
    // The rows build on each other and must stay in this order: the third still expects bob's auth
    // from the second. "SELECT 1" writes nothing and gives the starting point. The expected values
    // are Base64 of "ann:pw" and "bob:pw2".
    const Change changes[] = {
        {"nothing", "SELECT 1", "/one/end", "Basic YW5uOnB3"},
        {"the collection's auth",
         R"(UPDATE nodes SET auth_data = '{"type":"AuthType.basic","username":"bob","password":"pw2"}' WHERE id = 1)",
         "/one/end", "Basic Ym9iOnB3Mg=="},
        {"the folder's variable",
         R"(UPDATE nodes SET variables_data = '[{"key":"segment","value":"two","enabled":true}]' WHERE id = 3)",
         "/two/end", "Basic Ym9iOnB3Mg=="},
    };
    ExecuteRequest e = send(w.echoUrl("/{{segment}}/end"), 4);
    e.requestData.auth.type = AuthType::inheritFromParent;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        w.db->database().execute(change.sql);
        bloc->add(e);
        // From the second round on, the state already holds a recorded response, so waiting for
        // one would end too early; settling waits for the new send.
        ASSERT_TRUE(probe.settle());
        const auto* shown = std::get_if<LoadRequestResponse>(&bloc->state());
        ASSERT_TRUE(shown && shown->responseFilePath);
        EXPECT_EQ(body(*shown)["path"], change.path);
        EXPECT_EQ(echoedHeader(body(*shown), "Authorization"), change.authorization);
    }
}

TEST(HierarchyVariableSubstitution, ReplacesKnownNamesOnceAndLeavesTheRest) {
    const std::map<std::string, std::string> vars{
        {"host", "api.test"}, {"a", "1"}, {"b", "2"}, {"loop", "{{a}}"}, {"seg", "a b/c"}};
    struct Case {
        const char* in;
        const char* out;
    };
    // Values are not scanned again, so {{loop}} gives the text "{{a}}" and not "1". Unknown names,
    // an empty name and triple braces stay as typed, while blanks around a name are ignored.
    const Case cases[] = {
        {"{{host}}/users", "api.test/users"},
        {"{{ host }}/x", "api.test/x"},
        {"{{$guid}}", "{{$guid}}"},
        {"{{missing}}", "{{missing}}"},
        {"{{loop}}", "{{a}}"},
        {"{{a}}{{b}}", "12"},
        {"{{{a}}}", "{{{a}}}"},
        {"{{}}", "{{}}"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveHierarchyReferences(c.in, vars), c.out) << c.in;

    // In the URL a value's blank is an escape, so that the cleaning of the typed text keeps it;
    // elsewhere it is a blank. The query still in the URL is rows, each resolved as a row.
    RequestData r{.url = "https://{{host}}/env/{{seg}}/end?q={{seg}}"};
    r.params = {Param{.key = "p", .value = "{{seg}}"}};
    r.body.type = BodyType::formData;
    // For a file row the key is resolved but the path is left alone; the text row after it has its
    // value resolved.
    r.body.formData = {BodyFormData{.key = "{{a}}", .type = "File", .value = "/tmp/{{a}}"},
                       BodyFormData{.key = "k", .value = "{{b}}"}};
    r.auth.type = AuthType::bearer;
    r.auth.token = "{{a}}";
    r.auth.username = "kept?";
    const auto out = substituteHierarchyVariables(r, vars);
    // seg is "a b/c": its blank becomes %20, its slash stays, and the query has left the URL.
    EXPECT_EQ(out.url, "https://api.test/env/a%20b/c/end");
    // The URL's own q becomes a row ahead of the existing p, and both values keep a real blank.
    ASSERT_EQ(out.params.size(), 2u);
    EXPECT_EQ(out.params[0].key, "q");
    EXPECT_EQ(out.params[0].value, "a b/c");
    EXPECT_EQ(out.params[1].key, "p");
    EXPECT_EQ(out.params[1].value, "a b/c");
    EXPECT_EQ(out.body.formData[0].key, "1");
    EXPECT_EQ(out.body.formData[0].value, "/tmp/{{a}}");
    EXPECT_EQ(out.body.formData[1].value, "2");
    EXPECT_EQ(out.auth.type, AuthType::bearer);
    EXPECT_EQ(out.auth.token, "1");
    // Bearer auth uses the token, so the username, which belongs to another type, comes out empty.
    EXPECT_EQ(out.auth.username, "");
}

}  // namespace
}  // namespace tolvo::testing
