// JSON-RPC dispatch through the real HTTP endpoint: tools, resources, prompts, the guards in
// front of tools, and the time-out of a request that nothing answers.
#include <gtest/gtest.h>

#include "common/text/base64.h"
#include "common/text/hex.h"
#include "common/text/percent.h"
#include "mcp_doubles.h"
#include "mcp_test_support.h"
#include "testing/event_loop_wait.h"

namespace tolvo::mcp {
namespace {

using namespace testsupport;

// Builds the params of a tools/call request. With arguments left out the object still carries an
// empty "arguments", so a test that wants the name missing or the arguments of another type writes
// its params by hand.
Json callParams(const std::string& name, Json arguments = Json::object()) {
    Json p = Json::object();
    p["name"] = name;
    p["arguments"] = std::move(arguments);
    return p;
}

// Runs a server whose tools, resource and prompt are the doubles. The fixture and the server share
// echo, held and collections, so a test can read from the counters whether a request got as far as
// the double, and can resolve held's promise itself.
class McpDispatchTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        server->start();
        // The order of these three calls is what tools/list has to repeat: echo, boom, held,
        // behind the ping that the server offers without a registration here.
        server->tools().registerTool(echo);
        server->tools().registerTool(std::make_shared<ThrowingTool>());
        server->tools().registerTool(held);
        server->resources().registerResource(collections);
        server->prompts().registerPrompt(std::make_shared<PromptDouble>());
    }
    // Returns the whole JSON-RPC reply, so that a test picks "result" or "error" itself. It waits
    // for that reply, which is why the tests of held send from the background instead: their
    // promise is resolved by the test after the request has gone out. The id matters too: the same
    // id, tool and arguments sent again within 60 seconds get the earlier reply, so tests that
    // count calls pass a new id each time.
    Json call(Json id, const std::string& tool, Json arguments = Json::object(), httplib::Headers headers = {}) {
        return post(port(), message(std::move(id), "tools/call", callParams(tool, std::move(arguments))), headers)
            .json();
    }
    Json read(Json id, const std::string& uri) {
        return post(port(), message(std::move(id), "resources/read", Json{{"uri", uri}})).json();
    }

    std::shared_ptr<EchoTool> echo = std::make_shared<EchoTool>();
    std::shared_ptr<HeldTool> held = std::make_shared<HeldTool>();
    std::shared_ptr<CollectionDouble> collections = std::make_shared<CollectionDouble>();
};

TEST_F(McpDispatchTest, InitializeAnswersWithTheServersIdentityWhateverVersionIsAsked) {
    // The client asks for 2099-01-01 and is told 2024-11-05: the server states its own version and
    // does not repeat the one it was asked for.
    const auto reply = post(port(), message(1, "initialize", Json{{"protocolVersion", "2099-01-01"}})).json();
    EXPECT_EQ(reply["result"]["protocolVersion"], "2024-11-05");
    EXPECT_EQ(reply["result"]["serverInfo"]["name"], "tolvo");
    EXPECT_EQ(reply["result"]["capabilities"],
              Json::parse(R"({"resources":{"subscribe":true},"tools":{},"prompts":{},"sampling":{}})"));
}

TEST_F(McpDispatchTest, ToolsAreListedInRegistrationOrderWithPingFirst) {
    const auto reply = post(port(), message(1, "tools/list")).json();
    std::vector<std::string> names;
    for (const auto& t : reply["result"]["tools"]) names.push_back(t["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"ping", "echo", "boom", "held"}));
    // The tool ping, reached through tools/call, answers with the text "pong"; the JSON-RPC method
    // ping answers with an empty result.
    EXPECT_EQ(call(2, "ping")["result"], Json::parse(R"({"content":[{"type":"text","text":"pong"}],"isError":false})"));
}

TEST_F(McpDispatchTest, ToolCallsAnswerWithResultsAndRefusalsWithErrors) {
    // The tool dumps what it was given, so b before a shows that members keep the client's order
    // on their way to the tool. A JSON type that sorts its keys would give {"a":2,"b":1}.
    EXPECT_EQ(call(1, "echo", Json{{"b", 1}, {"a", 2}})["result"]["content"][0]["text"], R"({"b":1,"a":2})");
    // Arguments that are no object run the tool with none.
    const auto textArgs = post(port(), message(2, "tools/call", Json{{"name", "echo"}, {"arguments", "x"}})).json();
    EXPECT_EQ(textArgs["result"]["content"][0]["text"], "{}");

    // An exception out of a tool becomes a result with isError set, not a JSON-RPC error, and the
    // file path in its text is replaced before the client sees it.
    const auto thrown = call(3, "boom")["result"];
    EXPECT_TRUE(thrown["isError"].get<bool>());
    EXPECT_EQ(thrown["content"][0]["text"], "Tool \"boom\" failed: could not open [PATH_REDACTED]");

    // Calls that reach no tool are JSON-RPC errors instead: -32601 for a name nobody registered,
    // -32602 when there is no name at all.
    EXPECT_EQ(call(4, "nope")["error"], (Json{{"code", -32601}, {"message", "Tool not found: nope"}}));
    const auto noName = post(port(), message(5, "tools/call", Json::object())).json();
    EXPECT_EQ(noName["error"], (Json{{"code", -32602}, {"message", "tools/call requires string \"name\" parameter"}}));
}

// One filter at the server's boundary masks every answer by each secret the workspace holds,
// whatever built the answer and however it encodes the secret: a tool's text (here one that
// repeats what it was given, as an echoing server does), a resource and a prompt. A JSON answer
// stays JSON, its numbers and names as they were.
TEST_F(McpDispatchTest, EveryAnswerIsMaskedByEachSecretOfTheWorkspaceInEveryFormItTakes) {
    const std::string password = "pw-77/Zq-secret";
    // Records the workspace whose secrets the filter asked for, and stays empty as long as it asks
    // for none.
    std::optional<std::int64_t> askedFor;
    server->setWorkspaceIdGetter([] { return std::optional<std::int64_t>(41); });
    // The password also stands in the list as "ada:" + password, so the credentials of a Basic
    // header are a secret of their own. "Shop API" is the name of collection 7 and serves the
    // resource check below; "4321" serves the two pins.
    server->setAnswerFilter(McpAnswerFilter([&](std::int64_t workspace) {
        askedFor = workspace;
        return std::vector<std::string>{password, "ada:" + password, "Shop API", "4321"};
    }));
    const auto echoed = call(1, "echo",
                             Json{{"basic", "Basic " + common::base64Encode("ada:" + password)},
                                  {"inLocation", "http://x/next?p=" + common::percentEncode(password)},
                                  {"hex", common::hexUpper(password)},
                                  {"inBase64", common::base64Encode("{\"token\":\"" + password + "\"}")},
                                  {"escaped", "say \"" + password + "\""},
                                  {"pin", 4321},
                                  {"pinText", "pin 4321, not 43210"},
                                  {password, "a name"}});
    const auto text = echoed["result"]["content"][0]["text"].get<std::string>();
    // Parsing without exceptions yields a discarded value when masking has broken the JSON;
    // is_object() is then false and the test stops with the text shown.
    const auto shown = Json::parse(text, nullptr, false);
    ASSERT_TRUE(shown.is_object()) << text;
    EXPECT_EQ(askedFor, 41);
    EXPECT_EQ(shown["basic"], "Basic [REDACTED]");
    EXPECT_EQ(shown["inLocation"], "http://x/next?p=[REDACTED]");
    EXPECT_EQ(shown["hex"], "[REDACTED]");
    EXPECT_EQ(shown["escaped"], "say \"[REDACTED]\"");
    EXPECT_EQ(shown["pin"], 4321) << "a number is no text a secret can be read from";
    // The secret 4321 is masked where it stands alone, but not as the first four digits of the
    // longer number 43210.
    EXPECT_EQ(shown["pinText"], "pin [REDACTED], not 43210");
    // The password was also sent as a member's name, so names are masked as well as values.
    EXPECT_TRUE(shown.contains("[REDACTED]")) << text;
    // Here the password is in the middle of a longer encoded text, so it has no encoded form that
    // stands alone. The check asks for a mark somewhere in the value and leaves open how much
    // around it is masked.
    const auto inBase64 = shown["inBase64"].get<std::string>();
    EXPECT_NE(inBase64.find("[REDACTED]"), std::string::npos) << inBase64;
    // Base64 turns 3 bytes into 4 characters, so the same password encodes in three ways,
    // depending on how many bytes precede it modulo 3. Filler of 0, 1 or 2 bytes produces each of
    // them. Skipping 4 characters drops the group that holds the filler; the next 12 encode bytes
    // 3 to 11 of the padded string, which with offset 2 are bytes 1 to 9 of the password. None of
    // the three may be left in the text.
    for (std::size_t offset = 0; offset < 3; ++offset) {
        const auto encoded = common::base64Encode(std::string(offset, 'x') + password);
        EXPECT_EQ(text.find(encoded.substr(4, 12)), std::string::npos) << offset << ": " << text;
    }

    EXPECT_EQ(read(2, "tolvo://collections/7")["result"]["contents"][0]["text"], R"({"id":"7","name":"[REDACTED]"})");
    const auto prompt =
        post(port(), message(3, "prompts/get", Json{{"name", "brief"}, {"arguments", {{"topic", password}}}})).json();
    EXPECT_EQ(prompt["result"]["messages"][0]["content"]["text"], "Brief for [REDACTED]");

    // Without a workspace only what a call reports counts.
    server->setWorkspaceIdGetter([] { return std::optional<std::int64_t>(); });
    // Clears the 41 of the earlier calls, so that the last check proves that this call asked for
    // no secrets.
    askedFor.reset();
    EXPECT_EQ(call(4, "echo", Json{{"p", password}})["result"]["content"][0]["text"], R"({"p":"pw-77/Zq-secret"})");
    EXPECT_FALSE(askedFor);
}

TEST_F(McpDispatchTest, TheEleventhCallOfATenPerMinuteToolIsRefusedAndRefusalsDoNotExtendTheBlock) {
    // The fake clock moves one second per call, so the ten calls are made at seconds 0 to 9 and
    // the eleventh at second 10. The first call leaves the 60 second window at second 60, hence
    // "Retry after 50s".
    server->rateLimiter().setConfig("echo", McpRateLimitConfig{.maxRequests = 10, .window = std::chrono::seconds(60)});
    // Each call has an id of its own (0 to 9, then 100, 200 and up, 300). A repeated id would get
    // the stored reply and say nothing about the limit.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(call(i, "echo").contains("result"));
        clock.setNow(clock.now() + std::chrono::seconds(1));
    }
    const auto refused = call(100, "echo");
    EXPECT_EQ(refused["error"]["code"], -32010);
    EXPECT_EQ(refused["error"]["message"],
              "Rate limit exceeded: tool 'echo' \u2014 10 requests per 60s. Retry after 50s.");
    EXPECT_EQ(echo->calls, 10);
    // Twelve more refusals at second 10. If they counted as calls, they would fill the window
    // until second 70 and the call at second 61 would be refused; since they do not, the slot of
    // the call made at second 0 is free by then.
    for (int i = 0; i < 12; ++i) call(200 + i, "echo");
    clock.setNow(clock.now() + std::chrono::seconds(51));
    EXPECT_TRUE(call(300, "echo").contains("result")) << "the oldest call has left the window";
}

TEST_F(McpDispatchTest, ARoleThatMayNotUseAToolIsRefusedAfterTheCallWasCounted) {
    // A gate refuses by throwing; returning lets the call pass. The server has to turn the
    // exception into the -32004 reply checked below.
    struct DenyEcho : McpToolGate {
        void enforce(const std::string& tool) const override {
            if (tool == "echo") throw McpToolError::accessDenied("no");
        }
    };
    server->setAccessControl(std::make_shared<DenyEcho>());
    // With room for a single call the order of the two guards shows. The first call uses up the
    // slot and is then refused by the gate; the second meets the rate limit and gets -32010. With
    // the gate in front, both would get -32004. The tool runs for neither.
    server->rateLimiter().setConfig("echo", McpRateLimitConfig{.maxRequests = 1, .window = std::chrono::seconds(60)});
    EXPECT_EQ(call(1, "echo")["error"], (Json{{"code", -32004}, {"message", "Access denied: no"}}));
    EXPECT_EQ(call(2, "echo")["error"]["code"], -32010);
    EXPECT_EQ(echo->calls, 0);
}

TEST_F(McpDispatchTest, ARepeatedDeliveryGetsTheFirstReplyWithoutRunningTheToolAgain) {
    // What makes a delivery a repeat is traced by changing one thing at a time: the same request
    // after 10 seconds is a repeat, another id is not, and neither is the same id sent within a
    // session. The counter goes 1, 1, 2, 3 accordingly.
    const auto first = call(7, "echo", Json{{"q", 1}});
    clock.setNow(clock.now() + std::chrono::seconds(10));
    EXPECT_EQ(call(7, "echo", Json{{"q", 1}}), first);
    EXPECT_EQ(echo->calls, 1);
    call(8, "echo", Json{{"q", 1}});
    EXPECT_EQ(echo->calls, 2) << "another id runs again";
    const auto session = initialize();
    call(7, "echo", Json{{"q", 1}}, {{"Mcp-Session-Id", session}});
    EXPECT_EQ(echo->calls, 3) << "a session never shares a reply with no session";
    // 71 seconds after the first delivery. The repeat at second 10 did not run the tool, and the
    // shared reply has now expired, so the same request without a session runs it a fourth time.
    clock.setNow(clock.now() + std::chrono::seconds(61));
    call(7, "echo", Json{{"q", 1}});
    EXPECT_EQ(echo->calls, 4) << "a reply is shared for 60 seconds";
}

TEST_F(McpDispatchTest, AnIdenticalRepeatWaitsForTheFirstDeliveryThatIsStillRunning) {
    // Sent from a background thread because this one has to keep the event loop running.
    auto first =
        runInBackground([p = port()] { return blockingPost(p, message(1, "tools/call", callParams("held"))); });
    // The second delivery goes out once the first is inside the tool; sent together, either could
    // arrive first.
    ASSERT_TRUE(runEventLoopUntil([&] { return held->calls == 1; }, 30000));
    auto second =
        runInBackground([p = port()] { return blockingPost(p, message(1, "tools/call", callParams("held"))); });
    drainEvents();
    // One resolve has to serve both clients, as the tool was entered once. If the second request
    // arrives only after this, it gets the stored reply, so the checks below hold either way.
    held->answer.resolve(McpToolResult::text("approved"));
    ASSERT_TRUE(runEventLoopUntil([&] { return first.isReady() && second.isReady(); }, 30000));
    EXPECT_EQ(first.value().json(), second.value().json());
    EXPECT_EQ(held->calls, 1);
}

// The application quits while a request's operation still runs (a tool waiting on a slow server):
// the server, and its cache of replies with it, goes first. The operation's late end must not
// reach the cache that went; whoever waited on it hears that it was cancelled.
TEST(McpDedupCacheTest, AnOperationThatEndsAfterTheCacheHasGoneLeavesItAloneAndItsCallerCancelled) {
    FakeClock clock;
    for (const bool fails : {false, true}) {
        auto cache = std::make_unique<McpDedupCache>(clock);
        // The promise lives outside the cache, so the operation can still end after cache.reset().
        // The clock is declared before the cache that uses it and outlives it too.
        Promise<Json> operation;
        const auto reply = cache->run("session|tools/call|1|{}", [&] { return operation.future(); });
        cache.reset();
        if (fails) {
            operation.reject(std::make_exception_ptr(std::runtime_error("down")));
        } else {
            operation.resolve(Json{{"ok", true}});
        }
        // Both endings look the same to the caller: neither the value {"ok":true} nor the
        // exception "down" comes through, but a cancellation.
        ASSERT_TRUE(runEventLoopUntil([&] { return reply.isReady(); }, 10000));
        EXPECT_TRUE(isFutureCancelled(reply.error())) << (fails ? "failed" : "answered");
    }
}

// The limit is 55 seconds of the fake clock: at 54 the request is still open, one second later it
// is answered. The two steps pin the limit from both sides.
TEST_F(McpDispatchTest, ARequestThatNothingAnswersTimesOutWithAnError) {
    auto pending =
        runInBackground([p = port()] { return blockingPost(p, message(42, "tools/call", callParams("held"))); });
    ASSERT_TRUE(runEventLoopUntil([&] { return held->calls == 1; }, 30000));
    // Before the client's own 60 s run out, the answer says that the call may still be running.
    clock.advance(std::chrono::seconds(54));
    drainEvents();
    EXPECT_FALSE(pending.isReady());
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(runEventLoopUntil([&] { return pending.isReady(); }, 30000));
    // The error carries the request's own id 42, so the client can tell which call it must check
    // before sending it again.
    EXPECT_EQ(pending.value().json(),
              Json::parse(R"({"jsonrpc":"2.0","id":42,"error":{"code":-32603,"message":"Internal error: no answer )"
                          R"(after 55s; the call may still be running in Tolvo (waiting for the user or a slow )"
                          R"(server). Check its outcome before repeating it."}})"));
    // The tool's late answer changes nothing.
    held->answer.resolve(McpToolResult::text("late"));
    drainEvents();
}

TEST_F(McpDispatchTest, ResourcesAreReadByUriWithTheirOwnErrors) {
    const auto list = post(port(), message(1, "resources/list")).json();
    // A resource is listed by its template, with {id} left as it is, while reads name a concrete
    // URI.
    EXPECT_EQ(list["result"]["resources"][0]["uri"], "tolvo://collections/{id}");
    EXPECT_EQ(read(2, "tolvo://collections/7")["result"]["contents"][0],
              Json::parse(R"({"uri":"tolvo://collections/7","mimeType":"application/json",)"
                          R"("text":"{\"id\":\"7\",\"name\":\"Shop API\"}"})"));
    // Three ways to fail. Id 8 matches the resource, whose read finds nothing: -32602, "not
    // found". The discovery URI matches no registered resource: -32602, "no handler". Id 666
    // matches and its read fails: -32603 with the text of the exception.
    EXPECT_EQ(read(3, "tolvo://collections/8")["error"],
              (Json{{"code", -32602}, {"message", "Resource not found for URI: tolvo://collections/8"}}));
    EXPECT_EQ(read(4, "tolvo://discovery")["error"],
              (Json{{"code", -32602}, {"message", "No handler for URI: tolvo://discovery"}}));
    EXPECT_EQ(read(5, "tolvo://collections/666")["error"],
              (Json{{"code", -32603}, {"message", "Resource read failed: database is locked"}}));
}

TEST_F(McpDispatchTest, SubscriptionsNeedASessionAndUnsubscribingDoesNot) {
    const Json uri{{"uri", "tolvo://collections/7"}};
    // A subscription is kept under a session id, so a request without one is refused.
    // Unsubscribing leaves the same state whether or not there was anything to remove, and answers
    // with an empty result.
    EXPECT_EQ(post(port(), message(1, "resources/subscribe", uri)).json()["error"]["code"], -32600);
    EXPECT_EQ(post(port(), message(2, "resources/unsubscribe", uri)).json()["result"], Json::object());
    const auto session = initialize();
    EXPECT_EQ(post(port(), message(3, "resources/subscribe", uri), {{"Mcp-Session-Id", session}}).json()["result"],
              Json::object());
    EXPECT_EQ(server->subscriptions().subscriptionsOf(session), std::set<std::string>{"tolvo://collections/7"});
}

TEST_F(McpDispatchTest, PromptsAreListedAndGenerated) {
    // The double declares no arguments, and the listing then leaves the "arguments" member out
    // instead of sending an empty array.
    EXPECT_EQ(post(port(), message(1, "prompts/list")).json()["result"],
              Json::parse(R"({"prompts":[{"name":"brief","description":"A brief."}]})"));
    const auto got =
        post(port(), message(2, "prompts/get", Json{{"name", "brief"}, {"arguments", {{"topic", "auth"}}}}));
    EXPECT_EQ(got.json()["result"],
              Json::parse(R"({"messages":[{"role":"user","content":{"type":"text","text":"Brief for auth"}}]})"));
    // An unknown prompt has a code of its own, -32001, unlike an unknown tool (-32601) or resource
    // (-32602).
    EXPECT_EQ(post(port(), message(3, "prompts/get", Json{{"name", "gone"}})).json()["error"],
              (Json{{"code", -32001}, {"message", "Prompt not found: gone"}}));
}

}  // namespace
}  // namespace tolvo::mcp
