// The built tolvo-bridge between a test acting as the AI client and the fake MCP server.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <ranges>

#include "testing/fake_mcp_server.h"
#include "testing/interactive_process.h"
#include "testing/process.h"
#include "testing/temp_dir.h"

namespace {

using nlohmann::json;
using tolvo::testkit::FakeMcpServer;
using tolvo::testkit::InteractiveProcess;
using tolvo::testkit::programPath;
using tolvo::testkit::TempDir;

json rpc(int id, const std::string& method) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
}

json initializeRequest(int id, const std::string& clientName) {
    json m = rpc(id, "initialize");
    m["params"] = {{"protocolVersion", "2024-11-05"},
                   {"capabilities", json::object()},
                   {"clientInfo", {{"name", clientName}, {"version", "1"}}}};
    return m;
}

const json kInitialized = {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}};

class BridgeProcessTest : public ::testing::Test {
protected:
    void launch(std::vector<std::string> flags = {"--verbose"}) {
        std::vector<std::string> argv{programPath("tolvo-bridge").string()};
        argv.insert(argv.end(), flags.begin(), flags.end());
        bridge = std::make_unique<InteractiveProcess>(
            argv, InteractiveProcess::Env{{"APPDATA", appData.path().string()}, {"http_proxy", std::nullopt}});
    }

    json next() {
        const auto line = bridge->readLine();
        if (!line) {
            ADD_FAILURE() << "no line on standard output; standard error:\n" << bridge->errorText();
            return nullptr;
        }
        return json::parse(*line, nullptr, false);
    }

    // A server message sent on the event stream arrives on standard output as it was.
    void expectForwarded(const std::string& method) {
        const json notification = {{"jsonrpc", "2.0"}, {"method", method}};
        server.notify(notification);
        EXPECT_EQ(next(), notification);
    }

    json call(const json& message) {
        bridge->writeLine(message.dump());
        return next();
    }

    // The handshake as an AI client does it; returns the session the server handed out.
    std::string handshake(const std::string& clientName = "test-client") {
        const json reply = call(initializeRequest(1, clientName));
        bridge->writeLine(kInitialized.dump());
        return reply["result"]["session"].get<std::string>();
    }

    std::vector<tolvo::testkit::RecordedRequest> postRequests() const {
        auto all = server.requests();
        std::erase_if(all, [](const auto& r) { return r.method != "POST"; });
        return all;
    }

    void expectCleanExit() {
        bridge->closeInput();
        EXPECT_EQ(bridge->wait(), 0) << bridge->errorText();
        EXPECT_NE(bridge->errorText().find("[tolvo-bridge] Client disconnected (stdin EOF)\n"), std::string::npos);
    }

    TempDir appData;
    FakeMcpServer server{appData.path()};
    std::unique_ptr<InteractiveProcess> bridge;
};

TEST_F(BridgeProcessTest, ForwardsRequestsWithTheSessionAndWritesTheReplies) {
    server.start();
    launch();
    const json init = call(initializeRequest(1, "client"));
    ASSERT_EQ(server.sessionIds().size(), 1u);
    const auto session = server.sessionIds()[0];
    EXPECT_EQ(init["id"], 1);
    EXPECT_EQ(init["result"]["protocolVersion"], "2024-11-05");
    EXPECT_EQ(init["result"]["session"], session);

    bridge->writeLine(kInitialized.dump());  // 202 Accepted: nothing for the client
    const json list = call(rpc(2, "tools/list"));
    EXPECT_EQ(list["id"], 2);
    EXPECT_EQ(list["result"]["session"], session);

    const auto posts = postRequests();
    const auto& last = posts.back();
    EXPECT_EQ(last.header("Mcp-Session-Id"), session);
    EXPECT_EQ(last.header("Content-Type"), "application/json");
    EXPECT_EQ(last.header("Accept"), "application/json");
    expectCleanExit();
    EXPECT_EQ(bridge->pendingOutput(), "");
    const auto log = bridge->errorText();
    EXPECT_TRUE(log.starts_with("[tolvo-bridge] Starting (pid " + std::to_string(bridge->pid()) + ")\n")) << log;
    EXPECT_NE(log.find("[tolvo-bridge] DEBUG: Session ID: " + session.substr(0, 8) + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[tolvo-bridge] DEBUG: \u2190 stdin: " + rpc(2, "tools/list").dump()), std::string::npos) << log;
}

// Each message is one line on standard output, whatever the server wrote.
TEST_F(BridgeProcessTest, RepliesAreOneLineAndANonJsonReplyIsAnErrorForItsRequest) {
    server.start();
    launch();
    handshake();
    server.scriptReply("tools/list", 200,
                       "{\n  \"jsonrpc\": \"2.0\",\n  \"id\": 2,\n  \"result\": {\"tools\": []}\n}\n");
    bridge->writeLine(rpc(2, "tools/list").dump());
    const auto pretty = bridge->readLine();
    ASSERT_TRUE(pretty);
    EXPECT_EQ(*pretty, R"({"jsonrpc":"2.0","id":2,"result":{"tools":[]}})");

    const struct {
        int status;
        const char* body;
    } broken[] = {{502, "<html><body>Bad Gateway</body></html>"}, {200, ""}};
    int id = 3;
    for (const auto& b : broken) {
        server.scriptReply("tools/call", b.status, b.body);
        const json reply = call(rpc(id, "tools/call"));
        EXPECT_EQ(reply,
                  json({{"jsonrpc", "2.0"},
                        {"id", id},
                        {"error", {{"code", -32603}, {"message", "Tolvo server sent a reply that is not JSON"}}}}))
            << b.body;
        ++id;
    }
    // A notification gets no answer, not even an error; the next request's reply is the next line.
    server.scriptReply("notifications/cancelled", 200, "oops");
    bridge->writeLine(json({{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}}).dump());
    EXPECT_EQ(call(rpc(9, "tools/list"))["id"], 9);
    expectCleanExit();
    EXPECT_EQ(bridge->pendingOutput(), "");
}

// A body the client could not match to its request (an HTTP error's own JSON, a reply for another
// id, one without "jsonrpc") would leave it waiting: it becomes an error for the request's id.
TEST_F(BridgeProcessTest, AReplyThatIsNoJsonRpcAnswerToTheRequestBecomesAnErrorForIt) {
    server.start();
    launch();
    handshake();
    const struct {
        int status;
        const char* body;
    } replies[] = {{413, R"({"error":"payload_too_large"})"},          {500, R"({"error":"internal_error"})"},
                   {200, R"({"jsonrpc":"2.0","id":99,"result":{}})"},  {200, R"({"id":3,"result":{}})"},
                   {200, R"({"jsonrpc":"2.0","id":"3","result":{}})"}, {200, R"({"jsonrpc":"2.0","id":3})"},
                   {200, R"([{"jsonrpc":"2.0","id":3,"result":{}}])"}};
    for (const auto& r : replies) {
        server.scriptReply("tools/call", r.status, r.body);
        EXPECT_EQ(
            call(rpc(3, "tools/call")),
            json({{"jsonrpc", "2.0"},
                  {"id", 3},
                  {"error",
                   {{"code", -32603}, {"message", std::string("Tolvo server sent no JSON-RPC reply: ") + r.body}}}}))
            << r.body;
    }
    server.scriptReply("tools/call", 200, R"({"jsonrpc":"2.0","id":3,"error":{"code":-32000,"message":"no"}})");
    EXPECT_EQ(call(rpc(3, "tools/call"))["error"]["code"], -32000) << "a JSON-RPC error passes as it is";
    expectCleanExit();
}

// A call the app holds (a confirmation nobody answers yet) leaves the bridge free for the next
// ones, and an answer the client gives to the app's own question goes out at once.
TEST_F(BridgeProcessTest, AHeldCallHoldsNoOtherMessage) {
    server.start();
    launch();
    handshake();
    ASSERT_TRUE(server.waitForStreams(1));
    ASSERT_TRUE(server.waitForPosts(2));  // initialize and its notification
    const auto before = server.postedMessages().size();
    server.holdReplies("tools/call");
    bridge->writeLine(rpc(5, "tools/call").dump());
    ASSERT_TRUE(server.waitForPosts(before + 1));
    EXPECT_EQ(call(rpc(6, "tools/list"))["id"], 6) << "answered while the call waits";

    const json question = {{"jsonrpc", "2.0"}, {"id", "s-1"}, {"method", "sampling/createMessage"}};
    server.notify(question);
    EXPECT_EQ(next(), question);
    const json answer = {{"jsonrpc", "2.0"}, {"id", "s-1"}, {"result", {{"content", "x"}}}};
    bridge->writeLine(answer.dump());
    ASSERT_TRUE(server.waitForPosts(before + 3));
    EXPECT_EQ(server.postedMessages().back(), answer) << "handed over while the call still waits";

    server.releaseHeld();
    EXPECT_EQ(next()["id"], 5);
    expectCleanExit();
    EXPECT_EQ(bridge->pendingOutput(), "");
}

TEST_F(BridgeProcessTest, WithoutVerboseThereAreNoDebugLines) {
    server.start();
    launch({"--unknown-flag"});
    handshake();
    expectCleanExit();
    EXPECT_EQ(bridge->errorText().find("DEBUG"), std::string::npos) << bridge->errorText();
}

// A line that is no request object is answered by the bridge itself, with the line's own id where
// one can be read (a request with a byte that is no UTF-8, one nested too deep) and null where
// none can, never 0 (which would answer a request of the client's that had the id 0).
TEST_F(BridgeProcessTest, AnswersUnreadableInputItselfWithItsOwnIdAndTrimsMessages) {
    server.start();
    launch();
    bridge->writeLine("");
    bridge->writeLine("   ");
    const auto error = [](json id, int code, const std::string& message) {
        return json{{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"error", {{"code", code}, {"message", message}}}};
    };
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        std::string line;
        json reply;
    } cases[] = {
        {"not json", error(nullptr, -32700, "Invalid JSON in request")},
        {"[1,2]", error(nullptr, -32600, "Invalid Request: batches are not supported; send one request per line")},
        {"\"text\"", error(nullptr, -32600, "Invalid Request: a message is one JSON-RPC object")},
        {"{\"jsonrpc\":\"2.0\",\"id\":12,\"method\":\"tools/call\",\"params\":{\"x\":\"\xff\"}}",
         error(12, -32700, "Invalid JSON in request")},
        // An escaped half of a surrogate pair alone is no JSON string, but the id is readable.
        {R"({"jsonrpc":"2.0","id":13,"method":"tools/call","params":{"x":"\ud800"}})",
         error(13, -32700, "Invalid JSON in request")},
        {R"({"jsonrpc":"2.0","id":"s","method":"tools/call","params":{"x":"a\udc00b"}})",
         error("s", -32700, "Invalid JSON in request")},
        {"{\"jsonrpc\":\"2.0\",\"id\":\"d\",\"method\":\"tools/call\",\"params\":" + deep + "}",
         error("d", -32600, "Invalid Request: JSON nested deeper than 256 levels")},
        {deep, error(nullptr, -32700, "Invalid JSON in request: JSON nested deeper than 256 levels")},
        // JSON objects that are no request: nothing would answer them but the bridge.
        {R"({"a":1})", error(nullptr, -32600, "Invalid Request: missing method")},
        {R"({"jsonrpc":"2.0","method":7})", error(nullptr, -32600, "Invalid Request: missing method")},
    };
    for (const auto& c : cases) {
        bridge->writeLine(c.line);
        EXPECT_EQ(next(), c.reply) << c.line.substr(0, 80);
    }
    // An id string holding an escaped half of a surrogate pair is answered with the id the client
    // wrote, byte for byte, which is what it matches its answer by.
    const struct {
        std::string line;
        std::string reply;
    } ownIds[] = {
        {R"({"jsonrpc":"2.0","id":"a\ud800b","method":"tools/list"})",
         R"({"error":{"code":-32700,"message":"Invalid JSON in request"},"id":"a\ud800b","jsonrpc":"2.0"})"},
        {R"({"id" : "<\uDC00>" , "jsonrpc":"2.0","method":"tools/list","params":{"id":"x"}})",
         R"({"error":{"code":-32700,"message":"Invalid JSON in request"},"id":"\u003c\uDC00\u003e","jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":"d\ud800","method":"tools/call","params":)" + deep + "}",
         R"({"error":{"code":-32600,"message":"Invalid Request: JSON nested deeper than 256 levels"},"id":"d\ud800","jsonrpc":"2.0"})"},
    };
    for (const auto& c : ownIds) {
        bridge->writeLine(c.line);
        EXPECT_EQ(bridge->readLine(), c.reply) << c.line.substr(0, 80);
    }
    bridge->writeLine("  \t" + rpc(7, "tools/list").dump() + "  ");
    EXPECT_EQ(next()["id"], 7);
    EXPECT_EQ(postRequests().back().body, rpc(7, "tools/list").dump());
    expectCleanExit();
}

TEST_F(BridgeProcessTest, WaitsForAnAppThatStartsAfterIt) {
    launch();
    ASSERT_TRUE(bridge->waitForError("[tolvo-bridge] Tolvo server not found yet, will discover on first request\n"));
    bridge->writeLine(initializeRequest(1, "early").dump());
    ASSERT_TRUE(bridge->waitForError("[tolvo-bridge] Waiting for Tolvo server...\n"));
    server.start();
    EXPECT_EQ(next()["result"]["method"], "initialize");
    EXPECT_TRUE(
        bridge->waitForError("[tolvo-bridge] Tolvo server found on port " + std::to_string(server.port()) + "\n"));
    expectCleanExit();
}

TEST_F(BridgeProcessTest, ForwardsEachWellFormedEventStreamMessageAsOneLine) {
    server.start();
    launch();
    handshake();
    ASSERT_TRUE(server.waitForStreams(1));
    ASSERT_TRUE(bridge->waitForError("[tolvo-bridge] DEBUG: SSE stream connected\n"));
    expectForwarded("notifications/tools/list_changed");

    // One message over two data lines of an event arrives whole on one line; what is no JSON-RPC
    // message (a bare object, a page, a comment, blank data, other fields) reaches no client.
    server.sendRaw(
        "event: message\r\ndata: {\"jsonrpc\":\"2.0\",\r\ndata: \"method\":\"notifications/split\"}\r\n\r\n"
        "data: {\"a\":1}\n\ndata: <html>oops</html>\n\n: heartbeat\n\ndata:\ndata: \nid: 4\n\n"
        "data: {\"jsonrpc\":\"2.0\",\"id\":\"s-1\",\"method\":\"sampling/createMessage\"}\n\n");
    EXPECT_EQ(next(), json({{"jsonrpc", "2.0"}, {"method", "notifications/split"}}));
    EXPECT_EQ(next(), json({{"jsonrpc", "2.0"}, {"id", "s-1"}, {"method", "sampling/createMessage"}}));
    const auto stream = server.requests();
    const auto get =
        std::find_if(stream.begin(), stream.end(), [](const auto& r) { return r.method == "GET" && r.path == "/mcp"; });
    ASSERT_NE(get, stream.end());
    EXPECT_EQ(get->header("Accept"), "text/event-stream");
    expectCleanExit();  // also while the stream is open
    EXPECT_EQ(bridge->pendingOutput(), "");
}

TEST_F(BridgeProcessTest, FollowsTheAppToItsNewPortWithANewSession) {
    server.start();
    launch();
    handshake("first");
    const auto replayed = initializeRequest(1, "second");
    EXPECT_EQ(call(replayed)["id"], 1);  // a second initialize replaces the cached one
    ASSERT_TRUE(server.waitForStreams(1));
    const int oldPort = server.port();

    server.restartOnNewPort();
    const json reply = call(rpc(5, "tools/list"));
    EXPECT_EQ(reply["id"], 5);
    EXPECT_EQ(reply["result"]["port"], server.port());
    const auto sessions = server.sessionIds();
    EXPECT_EQ(sessions.size(), 3u);
    EXPECT_EQ(reply["result"]["session"], sessions.back());

    const auto posts = postRequests();
    std::string seen;
    for (const auto& p : posts) seen += p.header("Mcp-Session-Id").substr(0, 8) + " " + p.body + "\n";
    ASSERT_GE(posts.size(), 3u);
    EXPECT_EQ(posts[posts.size() - 3].body, replayed.dump()) << seen;
    EXPECT_EQ(posts[posts.size() - 2].body, R"({"jsonrpc":"2.0","method":"notifications/initialized"})") << seen;

    // Standard error is read apart from standard output: wait for the last line before looking at the rest.
    ASSERT_TRUE(bridge->waitForError("[tolvo-bridge] Reconnected successfully\n"));
    const auto log = bridge->errorText();
    std::size_t at = 0;
    for (const std::string& line :
         {std::string("Connection lost, waiting for Tolvo to restart..."),
          "Port changed: " + std::to_string(oldPort) + " \u2192 " + std::to_string(server.port()),
          std::string("Re-initializing session..."), std::string("Session re-initialized successfully"),
          std::string("Reconnected successfully")}) {
        at = log.find("[tolvo-bridge] " + line + "\n", at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << log;
    }

    // The event stream follows to the new session; the replayed initialize's reply never reaches the client.
    ASSERT_TRUE(server.waitForStreams(1));
    expectForwarded("notifications/resources/list_changed");
    expectCleanExit();
}

// The client's notifications/initialized finds the app gone: the bridge opens a new session on the
// new port, which its replayed handshake has announced already; the new session hears it once.
TEST_F(BridgeProcessTest, ANewSessionIsAnnouncedInitializedOnceWhenTheClientsNotificationCameLate) {
    server.start();
    launch();
    const json init = initializeRequest(1, "client");
    EXPECT_EQ(call(init)["id"], 1);
    const auto before = postRequests().size();
    server.restartOnNewPort();
    bridge->writeLine(kInitialized.dump());
    ASSERT_TRUE(bridge->waitForError("[tolvo-bridge] Reconnected successfully\n"));
    EXPECT_EQ(call(rpc(2, "tools/list"))["result"]["session"], server.sessionIds().back());

    std::vector<std::string> after;
    for (const auto& p : postRequests() | std::views::drop(before)) after.push_back(p.body);
    EXPECT_EQ(after, (std::vector<std::string>{init.dump(), kInitialized.dump(), rpc(2, "tools/list").dump()}));
    expectCleanExit();
}

TEST_F(BridgeProcessTest, StartsANewSessionWhenTheAppNoLongerKnowsItsStream) {
    server.start();
    launch();
    handshake();
    ASSERT_TRUE(server.waitForStreams(1));
    const auto before = bridge->errorText().size();
    server.forgetSessions();  // as after a restart on the same port
    ASSERT_TRUE(
        bridge->waitForError("[tolvo-bridge] DEBUG: SSE returned 404\n", InteractiveProcess::kDefaultWait, before));

    const json reply = call(rpc(3, "resources/subscribe"));
    ASSERT_EQ(server.sessionIds().size(), 2u);
    EXPECT_EQ(reply["result"]["session"], server.sessionIds()[1]);
    EXPECT_TRUE(bridge->waitForError("[tolvo-bridge] Server restarted \u2014 re-initializing session...\n",
                                     InteractiveProcess::kDefaultWait, before));
    ASSERT_TRUE(server.waitForStreams(1));
    expectForwarded("notifications/prompts/list_changed");
    expectCleanExit();
}

TEST_F(BridgeProcessTest, EndsWithStatusOneWhenTheClientClosedStandardOutput) {
    server.start();
    launch();
    handshake();
    bridge->closeOutput();
    bridge->writeLine(rpc(2, "tools/list").dump());
    EXPECT_EQ(bridge->wait(), 1) << bridge->errorText();
    EXPECT_NE(bridge->errorText().find("[tolvo-bridge] ERROR: stdout write error: write /dev/stdout: Broken pipe\n"),
              std::string::npos)
        << bridge->errorText();
}

}  // namespace
