#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "internal/runner/runner.h"
#include "testing/scenario_server.h"

namespace {

using namespace tolvo::cli;
using runner::RequestResult;
using runner::RunContext;
using runner::Runner;
using testing::HasSubstr;
using testing::StartsWith;

// Delays are recorded instead of waited; a wait can cancel the run.
class FakeContext : public RunContext {
public:
    bool waitFor(std::chrono::nanoseconds delay) override {
        waits.push_back(delay);
        if (cancelOnWait && waits.size() == cancelOnWait) {
            cancel();
            return false;
        }
        return true;
    }
    std::vector<std::chrono::nanoseconds> waits;
    std::size_t cancelOnWait = 0;
};

class RunnerTest : public testing::Test {
protected:
    void SetUp() override { server.start(); }

    config::Request req(const std::string& path, const std::string& name = "") {
        config::Request r;
        r.id = "req_" + std::to_string(next++);
        r.name = name.empty() ? path : name;
        r.method = "GET";
        r.url = server.baseUrl() + path;
        r.timeout = 10;
        r.followRedirects = true;
        return r;
    }

    runner::RunOutcome run(config::InputPayload payload, bool bail = false, RunContext* ctx = nullptr) {
        Runner r;
        r.Payload = std::move(payload);
        r.Bail = bail;
        r.Stderr = &console;
        logger::LoggerSettings s;
        s.level = logger::kDebug;
        s.writer = &logLines;
        s.noColor = true;
        r.Logger = logger::New(s);
        RunContext plain;
        callbacks.clear();
        return r.Run(ctx ? *ctx : plain, [this](const RequestResult& res) { callbacks.push_back(res); });
    }

    // The server records a request just after answering it; wait for that.
    tolvo::testkit::RecordedRequest lastRequest(std::size_t count) {
        for (int i = 0; i < 2000 && server.requests().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return server.requests().back();
    }

    int sent(const std::string& path) {
        int n = 0;
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }

    tolvo::testkit::ScenarioServer server;
    std::ostringstream console;
    std::ostringstream logLines;
    std::vector<RequestResult> callbacks;
    int next = 0;
};

config::InputPayload payloadOf(std::vector<config::Request> requests) {
    config::InputPayload p;
    p.requests = std::move(requests);
    return p;
}

TEST_F(RunnerTest, AFailedConnectionIsAnErrorResult) {
    auto r = req("/x", "down");
    r.url = "http://127.0.0.1:1/x";
    const auto out = run(payloadOf({r}));
    ASSERT_EQ(out.results.size(), 1u);
    const auto& res = out.results[0];
    EXPECT_EQ(res.Type, "result");
    EXPECT_EQ(res.StatusCode, std::nullopt);
    EXPECT_THAT(res.Error.value_or(""), StartsWith("request failed: "));
    EXPECT_EQ(res.ErrorName, "Connection Error");
    EXPECT_FALSE(res.NotSent) << "it was tried: a transport failure, not a request that never left";
    EXPECT_EQ(res.ResponseSize, 0);
    EXPECT_TRUE(res.Tests.empty());
    EXPECT_EQ(res.URL, "http://127.0.0.1:1/x");
    EXPECT_TRUE(std::regex_match(res.Timestamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_EQ(out.summary.Success, 0);
    EXPECT_EQ(out.summary.Failure, 1);
    EXPECT_EQ(out.summary.NotSent, 0);
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_THAT(logLines.str(), HasSubstr("Request failed | name=down error=request failed: "));
}

// A request with tests is judged by them (and by its scripts' errors); one without tests by its
// status. One rule for the summary, the exit code and bail.
TEST_F(RunnerTest, RequestsWithTestsAreJudgedByThemAndTheOthersByTheirStatus) {
    for (int code : {200, 399, 302}) {
        RequestResult r;
        r.StatusCode = code;
        EXPECT_TRUE(runner::IsSuccess(r)) << code;
    }
    for (int code : {199, 400, 500}) {
        RequestResult r;
        r.StatusCode = code;
        EXPECT_FALSE(runner::IsSuccess(r)) << code;
    }
    EXPECT_FALSE(runner::IsSuccess(RequestResult{}));

    const auto expecting = [&](int status, int expected) {
        auto r = req("/status/" + std::to_string(status));
        r.postscript = "lumo.test('t', () => lumo.expect(lumo.response.status).toBe(" + std::to_string(expected) + "))";
        return r;
    };
    auto notFollowed = req("/redirect/1");
    notFollowed.followRedirects = false;
    struct Case {
        const char* label;
        config::Request request;
        bool passes;
    };
    const Case cases[] = {
        {"a negative test that gets its 404", expecting(404, 404), true},
        {"a negative test that gets its 422", expecting(422, 422), true},
        {"a test that expects the 500 it gets", expecting(500, 500), true},
        {"a test that fails on a 200", expecting(200, 201), false},
        {"no tests and a 404", req("/status/404"), false},
        {"no tests and a 302 not followed", notFollowed, true},
        {"no tests and a 200", req("/status/200"), true},
    };
    for (const auto& c : cases) {
        const auto out = run(payloadOf({c.request}));
        EXPECT_EQ(out.exitCode, c.passes ? 0 : 1) << c.label;
        EXPECT_EQ(out.summary.Success, c.passes ? 1 : 0) << c.label;
        EXPECT_EQ(out.summary.Failure, c.passes ? 0 : 1) << c.label;
        EXPECT_EQ(out.summary.NotSent, 0) << c.label;
    }

    // A script calling what the sandbox lacks throws: that is no pass, whatever its tests said.
    auto throwing = req("/status/200");
    throwing.prescript = "pm.environment.set('a', 1)";
    throwing.postscript = "lumo.test('t', () => {})";
    auto out = run(payloadOf({throwing}));
    EXPECT_EQ(out.exitCode, 1);
    ASSERT_TRUE(out.results[0].ScriptError);
    EXPECT_EQ(out.summary.ScriptErrors, 1);
    EXPECT_EQ(out.summary.Success, 0);
    // The failed script counts as a failed test beside the one that passed.
    EXPECT_EQ(out.summary.Tests, (runner::TestSummary{1, 1, 2}));
}

TEST_F(RunnerTest, BailStopsAfterTheFirstFailure) {
    const auto out = run(payloadOf({req("/a"), req("/status/404"), req("/c")}), true);
    ASSERT_EQ(out.results.size(), 2u);
    EXPECT_EQ(callbacks.size(), 2u);
    EXPECT_EQ(out.summary.Total, 2);
    EXPECT_EQ(sent("/c"), 0);

    // A failed test and a script error stop it too.
    auto failingTest = req("/b");
    failingTest.postscript = "lumo.test('t', () => lumo.expect(1).toBe(2))";
    auto throwing = req("/b");
    throwing.postscript = "throw new Error('boom')";
    for (const auto& first : {failingTest, throwing}) {
        const auto stopped = run(payloadOf({first, req("/d")}), true);
        EXPECT_EQ(stopped.results.size(), 1u) << first.postscript;
        EXPECT_EQ(stopped.exitCode, 1);
    }
    EXPECT_EQ(sent("/d"), 0);
}

// A run that keeps no results (a long run streamed to its report) still hands every result to
// the callback and counts the same summary and exit code, in both modes.
TEST_F(RunnerTest, ResultsThatAreNotKeptStillReachTheCallbackAndTheCounts) {
    auto failingTest = req("/status/200");
    failingTest.postscript = "lumo.test('t', () => lumo.expect(1).toBe(2)); lumo.test('u', () => {})";
    auto throwing = req("/b");
    throwing.prescript = "throw new Error('boom')";
    const auto payload = payloadOf({req("/a"), failingTest, req("/status/500"), throwing});
    for (const char* mode : {"sequential", "parallel"}) {
        for (const bool keep : {true, false}) {
            Runner r;
            r.Payload = payload;
            r.Payload.mode = mode;
            r.Payload.parallelLimit = 2;
            r.KeepResults = keep;
            std::vector<int> seen;
            RunContext ctx;
            const auto out = r.Run(ctx, [&seen](const RequestResult& res) { seen.push_back(res.Index); });
            const std::string label = std::string(mode) + (keep ? " kept" : " streamed");
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3})) << label;
            EXPECT_EQ(out.results.size(), keep ? 4u : 0u) << label;
            EXPECT_EQ(out.summary.Total, 4) << label;
            EXPECT_EQ(out.summary.Success, 1) << label;
            EXPECT_EQ(out.summary.Failure, 3) << label;
            EXPECT_EQ(out.summary.NotSent, 0) << label;
            EXPECT_EQ(out.summary.Tests, (runner::TestSummary{1, 2, 3})) << label;
            EXPECT_EQ(out.summary.ScriptErrors, 1) << label;
            EXPECT_EQ(out.exitCode, 1) << label;
        }
    }
}

TEST_F(RunnerTest, DelaysComeBetweenRequestsAndCancellationEndsTheRun) {
    auto payload = payloadOf({req("/a"), req("/b"), req("/c")});
    payload.delay = 1.5;
    FakeContext ctx;
    auto out = run(payload, false, &ctx);
    EXPECT_EQ(out.results.size(), 3u);
    EXPECT_EQ(ctx.waits, (std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(1500),
                                                                std::chrono::milliseconds(1500)}));

    FakeContext cancelling;
    cancelling.cancelOnWait = 2;
    out = run(payload, false, &cancelling);
    EXPECT_EQ(out.results.size(), 2u);
    EXPECT_EQ(out.summary.Total, 2);
    EXPECT_THAT(logLines.str(), HasSubstr("Run cancelled during delay | completedRequests=2"));

    FakeContext before;
    before.cancel();
    out = run(payload, false, &before);
    EXPECT_TRUE(out.results.empty());
    // Stopped before any of its requests ran, the run did not do what it was asked: it fails.
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(out.notRun, 3u);
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_THAT(logLines.str(), HasSubstr("Run cancelled | completedRequests=0"));
}

TEST_F(RunnerTest, ScriptChainsStopAtTheirFirstFailure) {
    struct Case {
        const char* collectionPre;
        const char* folderPre;
        const char* requestPre;
        const char* requestPost;
        const char* folderPost;
        const char* collectionPost;
        std::vector<std::string> ran;
        std::vector<std::string> errorStarts;
    } cases[] = {
        {"throw new Error('c')", "mark('fp')", "mark('rp')", "", "", "", {}, {"pre-script error: Error: c"}},
        {"mark('cp')",
         "",
         "throw new Error('r')",
         "mark('post')",
         "",
         "",
         {"cp", "post"},
         {"pre-script error: Error: r"}},
        {"", "", "", "throw new Error('p')", "mark('fpost')", "mark('cpost')", {}, {"post-script error: Error: p"}},
        {"", "", "", "mark('rpost')", "", "mark('cpost')", {"rpost", "cpost"}, {}},
        {"", "", "throw 'one'", "throw 'two'", "", "", {}, {"pre-script error: one", "post-script error: two"}},
    };
    // Each script is a script of its own, as on Send: each defines the `mark` it calls.
    const auto marking = [](const char* script) {
        const std::string text = script;
        if (text.find("mark(") == std::string::npos) return text;
        return "const mark = n => lumo.variables.set('ran', (lumo.variables.get('ran') || '') + n + ';'); " + text;
    };
    for (const auto& c : cases) {
        auto r = req("/a");
        r.folderId = "f1";
        r.prescript = marking(c.requestPre);
        r.postscript = marking(c.requestPost);
        auto other =
            config::FolderScript{"f2", "other", marking("mark('wrong folder')"), marking("mark('wrong folder')")};
        auto payload = payloadOf({r});
        payload.collectionScripts = config::ScriptPair{marking(c.collectionPre), marking(c.collectionPost)};
        payload.folderScripts = {other, config::FolderScript{"f1", "old", marking("mark('stale')"), ""},
                                 config::FolderScript{"f1", "folder", marking(c.folderPre), marking(c.folderPost)}};
        const auto out = run(payload);
        ASSERT_EQ(out.results.size(), 1u);
        const auto& res = out.results[0];
        EXPECT_EQ(res.StatusCode, 200);  // a failed script never keeps the request back
        std::string want;
        for (const auto& m : c.ran) want += m + ";";
        const std::string ran = res.Variables ? res.Variables->count("ran") ? res.Variables->at("ran") : "" : "";
        EXPECT_EQ(ran, want) << c.collectionPre << "|" << c.requestPre << "|" << c.requestPost;
        if (c.errorStarts.empty()) {
            EXPECT_FALSE(res.ScriptError.has_value());
        } else {
            std::string joined;
            for (const auto& e : c.errorStarts) joined += (joined.empty() ? "" : "; ") + e;
            EXPECT_EQ(res.ScriptError.value_or(""), joined);
        }
    }
}

// One order of the scopes, as Send has it: the environment lowest, then the collection, the
// folders from the outermost in, the request, what a directory run is given from outside, and
// what a script set on top.
TEST_F(RunnerTest, VariablesResolveByScopeAsSendOrdersThem) {
    auto r = req("/echo");
    r.folderId = "inner";
    r.folderPath = {"outer", "inner"};
    r.url = server.baseUrl() + "/echo?v=" + "{{env}}.{{col}}.{{outer}}.{{inner}}.{{own}}.{{given}}.{{set}}";
    r.variables = {{"own", "request"}, {"given", "request"}, {"set", "request"}};
    r.prescript = "lumo.variables.set('set', 'script');";
    auto payload = payloadOf({r});
    for (const char* name : {"env", "col", "outer", "inner", "own", "given", "set"})
        payload.environmentVariables[name] = "environment";
    for (const char* name : {"col", "outer", "inner", "own", "given", "set"}) payload.variables[name] = "collection";
    payload.folderVariables["outer"] = {{"outer", "outer"}, {"inner", "outer"}, {"own", "outer"}};
    payload.folderVariables["inner"] = {{"inner", "inner"}, {"own", "inner"}};
    payload.folderVariables["elsewhere"] = {{"col", "elsewhere"}};
    payload.overrides = {{"given", "outside"}, {"set", "outside"}};
    const auto out = run(payload);
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(out.results[0].StatusCode, 200) << out.results[0].Error.value_or("");
    EXPECT_EQ(lastRequest(1).query, "v=environment.collection.outer.inner.request.outside.script");

    // The next request lies in another folder: the run's scripts' value stays, its scopes do not.
    auto next = req("/echo");
    next.url = server.baseUrl() + "/echo?v={{inner}}.{{set}}";
    payload.requests.push_back(next);
    server.clearRequests();
    run(payload);
    EXPECT_EQ(lastRequest(2).query, "v=collection.script");
}

// A reference with no value is not sent, wherever it stands, and the result names it; the
// desktop application's built-in functions are no variables.
TEST_F(RunnerTest, ARequestWithAReferenceWithoutAValueIsNotSent) {
    const auto with = [&](const std::function<void(config::Request&)>& put) {
        auto r = req("/echo");
        put(r);
        return r;
    };
    struct Case {
        const char* where;
        config::Request request;
        const char* named;
    } cases[] = {
        {"url", with([](auto& r) { r.url += "/{{id}}"; }), "{{id}}"},
        {"header", with([](auto& r) {
             r.headers = {{"Authorization", "Bearer {{token}}", true}};
         }),
         "{{token}}"},
        {"query", with([](auto& r) {
             r.parameters = {{"q", "{{term}}", true}};
         }),
         "{{term}}"},
        {"body", with([](auto& r) {
             r.body = config::RequestBody{"raw", R"({"a":"{{a}}"})", "application/json"};
         }),
         "{{a}}"},
        {"form", with([](auto& r) {
             r.body = config::RequestBody{"form", R"([{"key":"k","value":"{{f}}"}])", ""};
         }),
         "{{f}}"},
        {"auth", with([](auto& r) { r.auth = config::AuthConfig{.type = "bearer", .token = "{{token}}"}; }),
         "{{token}}"},
        {"two", with([](auto& r) {
             r.url += "?a={{x}}";
             r.headers = {{"X-A", "{{y}}", true}, {"X-B", "{{x}}", true}};
         }),
         "{{x}}, {{y}}"},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        const auto out = run(payloadOf({c.request}));
        ASSERT_EQ(out.results.size(), 1u);
        EXPECT_EQ(server.requests().size(), 0u) << c.where;
        EXPECT_FALSE(out.results[0].StatusCode.has_value()) << c.where;
        EXPECT_THAT(out.results[0].Error.value_or(""),
                    StartsWith(std::string("unresolved variable") + (std::string(c.where) == "two" ? "s " : " ") +
                               c.named + ":"))
            << c.where;
        EXPECT_EQ(out.exitCode, 1);
    }
    // Disabled rows are not sent, so what they refer to needs no value; a built-in function is
    // left to the send, and a variable defined empty has its value.
    server.clearRequests();
    auto fine = with([](auto& r) {
        r.headers = {{"X-Off", "{{nothing}}", false}, {"X-Id", "{{$guid}}", true}, {"X-E", "a{{empty}}", true}};
    });
    auto payload = payloadOf({fine});
    payload.variables = {{"empty", ""}};
    const auto out = run(payload);
    EXPECT_EQ(out.results[0].StatusCode, 200) << out.results[0].Error.value_or("");
    EXPECT_EQ(lastRequest(1).header("X-E"), "a");
}

// Every folder above a request has its scripts run, as Send runs them: collection, folders from
// the outermost in, request before; request, folders from the innermost out, collection after.
TEST_F(RunnerTest, TheScriptsOfEveryFolderAboveARequestRunInSendsOrder) {
    const auto mark = [](const std::string& n) {
        return "lumo.variables.set('ran', (lumo.variables.get('ran') || '') + '" + n + ";');";
    };
    auto r = req("/a");
    r.folderId = "inner";
    r.folderPath = {"outer", "middle", "inner"};
    r.prescript = mark("request-pre");
    r.postscript = mark("request-post");
    auto payload = payloadOf({r});
    payload.collectionScripts = config::ScriptPair{mark("collection-pre"), mark("collection-post")};
    payload.folderScripts = {{"inner", "Inner", mark("inner-pre"), mark("inner-post")},
                             {"outer", "Outer", mark("outer-pre"), mark("outer-post")},
                             {"elsewhere", "Other", mark("wrong"), mark("wrong")}};
    const auto out = run(payload);
    ASSERT_TRUE(out.results[0].Variables);
    EXPECT_EQ(out.results[0].Variables->at("ran"),
              "collection-pre;outer-pre;inner-pre;request-pre;request-post;inner-post;outer-post;collection-post;");
}

// A request that skips its parents' scripts runs only its own, before and after, as Send runs
// it; the request beside it still runs every one.
TEST_F(RunnerTest, ARequestThatSkipsItsParentsScriptsRunsOnlyItsOwn) {
    const auto mark = [](const std::string& n) {
        return "lumo.variables.set('ran', (lumo.variables.get('ran') || '') + '" + n + ";');";
    };
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skips" : "runs its parents'");
        auto r = req("/a");
        r.folderId = "inner";
        r.folderPath = {"outer", "inner"};
        r.prescript = mark("request-pre");
        r.postscript = mark("request-post");
        r.skipParentScripts = skip;
        auto payload = payloadOf({r});
        payload.collectionScripts = config::ScriptPair{mark("collection-pre"), mark("collection-post")};
        payload.folderScripts = {{"inner", "Inner", mark("inner-pre"), mark("inner-post")},
                                 {"outer", "Outer", mark("outer-pre"), mark("outer-post")}};
        const auto out = run(payload);
        ASSERT_TRUE(out.results[0].Variables);
        EXPECT_EQ(out.results[0].Variables->at("ran"),
                  skip ? "request-pre;request-post;"
                       : "collection-pre;outer-pre;inner-pre;request-pre;request-post;inner-post;outer-post;"
                         "collection-post;");
    }
}

TEST_F(RunnerTest, ScriptChangesAreAppliedBeforeSending) {
    auto r = req("/echo");
    r.headers = {{"X-Drop", "1", true}, {"Accept", "text/plain", true}};
    r.prescript =
        "lumo.variables.set('path', 'echo'); lumo.request.url = lumo.request.url.replace('/echo', '/{{path}}');"
        "lumo.request.method = 'post'; lumo.request.body = 'b={{path}}';"
        "lumo.request.headers.add('X-Added', 'yes'); lumo.request.headers.add('x-drop', 'again');"
        "lumo.request.headers.remove('X-DROP'); lumo.request.setAuth('bearer', 'tok');";
    const auto out = run(payloadOf({r}));
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(out.results[0].Method, "POST");
    const auto seen = lastRequest(1);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "b=echo");
    EXPECT_EQ(seen.header("X-Added"), "yes");
    EXPECT_EQ(seen.header("X-Drop"), "");
    EXPECT_EQ(seen.header("Authorization"), "Bearer tok");
    EXPECT_EQ(seen.header("Accept"), "text/plain");
}

// Variables and cookies carry through a sequential run; a global of one script does not, as each
// script on Send has an engine of its own.
TEST_F(RunnerTest, VariablesAndCookiesCarryThroughASequentialRun) {
    auto first = req("/cookie/set?sid=1");
    first.postscript = "lumo.variables.set('token', 't-' + lumo.response.status); var shared = 41;";
    auto second = req("/cookie/echo");
    second.postscript =
        "lumo.test('sees the cookie and no global', () => { lumo.expect(lumo.response.body).toBe('sid=1');"
        " lumo.expect(typeof shared).toBe('undefined'); })";
    auto plain = req("/a");
    auto out = run(payloadOf({first, second}));
    ASSERT_EQ(out.results.size(), 2u);
    EXPECT_EQ(out.results[1].Variables, (std::map<std::string, std::string>{{"token", "t-200"}}));
    ASSERT_EQ(out.results[1].Tests.size(), 1u);
    EXPECT_TRUE(out.results[1].Tests[0].Passed) << out.results[1].Tests[0].Error.value_or("");

    out = run(payloadOf({plain}));
    EXPECT_FALSE(out.results[0].Variables.has_value());
    EXPECT_FALSE(out.results[0].ScriptError.has_value());
    EXPECT_EQ(callbacks, out.results);
}

// The scripts of a sequential run share one engine, yet each declares its own top-level names:
// the collection's pre-request script and each request's test may all begin with the same
// `const`, as they do on Send. What they share goes through the variables.
TEST_F(RunnerTest, EachScriptOfASequentialRunHasItsOwnTopLevelNames) {
    auto first = req("/a", "List items");
    first.prescript = "const j = 1; let seen = 'first'; class Sig {}";
    first.postscript =
        "const j = lumo.response.status; lumo.variables.set('from', 'first');"
        " lumo.test('status', () => lumo.expect(j).toBe(200));";
    auto second = req("/a", "Upload a file");
    second.prescript = "const j = 2; let seen = 'second'; class Sig {}";
    second.postscript =
        "const j = lumo.response.status; lumo.test('status and shared', () => {"
        " lumo.expect(j).toBe(200); lumo.expect(lumo.variables.get('from')).toBe('first'); });";
    auto payload = payloadOf({first, second});
    payload.collectionScripts = config::ScriptPair{"const sig = 'collection';", "const j = 'collection';"};
    const auto out = run(std::move(payload));
    ASSERT_EQ(out.results.size(), 2u);
    for (const auto& r : out.results) {
        SCOPED_TRACE(r.Name);
        EXPECT_FALSE(r.ScriptError.has_value()) << r.ScriptError.value_or("");
        ASSERT_EQ(r.Tests.size(), 1u);
        EXPECT_TRUE(r.Tests[0].Passed) << r.Tests[0].Error.value_or("");
    }
    EXPECT_EQ(sent("/a"), 2);
}

// A collection, folder or request variable hides the environment's of the same name, as on Send;
// the run says so once for each name, naming the scope whose value goes out.
TEST_F(RunnerTest, AVariableThatHidesTheEnvironmentsIsNamedOnce) {
    auto first = req("/a", "List items");
    first.variables = {{"page", "1"}};
    auto second = req("/a", "Upload a file");
    second.folderId = "7";
    auto payload = payloadOf({first, second, req("/a", "Third")});
    payload.environmentName = "prod";
    payload.environmentVariables = {{"baseUrl", "http://prod"}, {"page", "9"}, {"token", "t"}, {"tenant", "p"}};
    payload.variables = {{"baseUrl", "http://dev"}};
    payload.folderVariables = {{"7", {{"tenant", "f"}}}};
    const auto out = run(std::move(payload));
    ASSERT_EQ(out.results.size(), 3u);
    std::vector<std::string> warnings;
    std::istringstream lines(console.str());
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("Warning: ")) warnings.push_back(line);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Warning: {{page}}: the request's value is used; environment prod's is hidden",
                            "Warning: {{baseUrl}}: the collection's value is used; environment prod's is hidden",
                            "Warning: {{tenant}}: the folder's value is used; environment prod's is hidden"}));
}

TEST_F(RunnerTest, AnEmptyRunReportsAnEmptySummary) {
    const auto out = run(config::InputPayload{});
    EXPECT_TRUE(out.results.empty());
    EXPECT_EQ(out.summary.Total, 0);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_THAT(logLines.str(), HasSubstr("Starting run | mode=sequential requestCount=0"));
    EXPECT_THAT(logLines.str(), HasSubstr("Run completed | success=0 failure=0 total=0 duration="));
}

TEST_F(RunnerTest, ACutBodyIsReported) {
    Runner r;
    r.Payload = payloadOf({req("/status/200")});
    r.Settings.maxResponseBytes = 3;
    RunContext ctx;
    const auto out = r.Run(ctx);
    EXPECT_TRUE(out.results[0].BodyTruncated);
    EXPECT_EQ(out.results[0].ResponseSize, 3);
}

// A run whose scripts cannot run (no runtime could be made for them: here their time limit is
// gone before the lumo API is defined) fails each request that has a script with why, in both
// modes, instead of sending it as if it had none and counting it passed; a request without
// scripts is not touched.
TEST_F(RunnerTest, RequestsWhoseScriptsCannotRunFailWithWhy) {
    for (const std::string mode : {"sequential", "parallel"}) {
        SCOPED_TRACE(mode);
        auto pre = req("/status/200", "pre");
        pre.prescript = "lumo.variables.set('a', '1')";
        auto post = req("/status/200", "post");
        post.postscript = "lumo.test('never', () => lumo.expect(1).toBe(1))";
        const auto plain = req("/status/200", "plain");
        Runner r;
        r.Payload = payloadOf({pre, post, plain});
        r.Payload.mode = mode;
        r.Settings.scripts.timeLimit = std::chrono::duration<double>(0);
        RunContext ctx;
        const auto out = r.Run(ctx);
        ASSERT_EQ(out.results.size(), 3u);
        EXPECT_THAT(out.results[0].ScriptError.value_or(""),
                    StartsWith("pre-script error: failed to inject lumo: script execution timed out"));
        EXPECT_THAT(out.results[1].ScriptError.value_or(""),
                    StartsWith("post-script error: failed to inject lumo: script execution timed out"));
        EXPECT_TRUE(out.results[1].Tests.empty());
        EXPECT_TRUE(FailsRun(out.results[0]));
        EXPECT_TRUE(FailsRun(out.results[1]));
        EXPECT_FALSE(out.results[2].ScriptError.has_value());
        EXPECT_FALSE(FailsRun(out.results[2]));
        EXPECT_EQ(out.exitCode, 1);
    }
}

TEST_F(RunnerTest, ScriptConsoleGoesToTheRunnersStream) {
    auto r = req("/a");
    r.prescript = "console.log('hello from', lumo.request.method)";
    run(payloadOf({r}));
    EXPECT_EQ(console.str(), "hello from GET\n");
}

}  // namespace
