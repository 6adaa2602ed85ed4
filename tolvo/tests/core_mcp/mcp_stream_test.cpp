// Event streams, notifications, server-initiated requests and the expiry of sessions.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/mcp/sampling/sampling_service.h"
#include "mcp_doubles.h"
#include "mcp_test_support.h"
#include "testing/event_loop_wait.h"

namespace tolvo::mcp {
namespace {

using namespace testsupport;

// GET /mcp held open on a worker thread; what arrives is collected.
class StreamReader {
public:
    // The request runs on a thread of its own because Get returns only when the stream ends, while
    // the test thread has to keep running the event loop. The lambda holds this, so the reader
    // must not be moved or copied.
    StreamReader(int port, std::string session) : client_("127.0.0.1", port) {
        // The waits in this class last up to 30000 ms of real time, and a stream can be silent
        // that long while the test clock stands still, so the read timeout has to be longer than
        // they are.
        client_.set_read_timeout(std::chrono::seconds(60));
        // Started in the constructor body rather than the initialiser list: the mutex, text and
        // flags the worker uses are declared after thread_ and must exist before it runs. The
        // session is copied because the parameter is gone once the constructor returns.
        thread_ = std::thread([this, session] {
            auto result = client_.Get("/mcp", {{"Mcp-Session-Id", session}, {"Accept", "text/event-stream"}},
                                      [this](const char* data, size_t length) {
                                          std::lock_guard lock(mutex_);
                                          text_.append(data, length);
                                          // Returning false would make the library cancel the
                                          // request and end the stream.
                                          return true;
                                      });
            std::lock_guard lock(mutex_);
            // 0 means the request is still open, -1 that it ended without a usable response.
            status_ = result ? result->status : -1;
            done_ = true;
        });
    }
    ~StreamReader() { close(); }
    void close() {
        // Stop comes before join: it breaks the blocked Get, which would otherwise hold the join
        // until the server ended the stream or the read timed out.
        client_.stop();
        // The check lets close() run twice, as when a test closes a stream and the destructor
        // closes it again.
        if (thread_.joinable()) thread_.join();
    }
    // Returns a copy taken under the lock, so that a caller can search it while the worker goes on
    // appending.
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    // Runs the event loop while waiting, since the server under test needs that loop to do its
    // part. The search covers everything received so far, so text that has already come once
    // matches at once; to wait for a repeat, compare count() instead.
    bool waitFor(const std::string& part) {
        return runEventLoopUntil([&] { return text().find(part) != std::string::npos; }, 30000);
    }
    bool waitUntilDone() {
        return runEventLoopUntil(
            [&] {
                std::lock_guard lock(mutex_);
                return done_;
            },
            30000);
    }
    int status() const {
        std::lock_guard lock(mutex_);
        return status_;
    }

private:
    httplib::Client client_;
    std::thread thread_;
    // Guards text_, status_ and done_, which the worker writes and the test thread reads; mutable
    // so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::string text_;
    int status_ = 0;
    bool done_ = false;
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search moves on by one character, so overlapping matches count: "aa" is found twice in
    // "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class McpStreamTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        server->start();
    }
};

TEST_F(McpStreamTest, AStreamStartsWithAKeepaliveAndGetsAHeartbeatEveryThirtySeconds) {
    const auto session = initialize();
    StreamReader stream(port(), session);
    // The keepalive shows that the server has taken the stream on. Moving the clock before that
    // could let the heartbeat fall due with no stream to carry it.
    ASSERT_TRUE(stream.waitFor(": keepalive\n\n"));
    EXPECT_EQ(server->sessions().get(session)->kind(), McpSessionKind::sseCapable);
    clock.advance(std::chrono::seconds(30));
    EXPECT_TRUE(stream.waitFor(": heartbeat\n\n"));
}

TEST_F(McpStreamTest, AWholePassOfRegistrationsSendsOneListChangedNoticePerKind) {
    const auto session = initialize();
    StreamReader stream(port(), session);
    ASSERT_TRUE(stream.waitFor(": keepalive"));
    // The event loop does not run between these registrations, so all thirty belong to one pass
    // and may produce one notice together.
    for (int i = 0; i < 30; ++i) server->tools().registerTool(std::make_shared<EchoTool>("tool_" + std::to_string(i)));
    server->resources().registerResource(std::make_shared<CollectionDouble>());
    server->resources().registerResource(std::make_shared<CollectionDouble>());
    // Lets the notices of this pass go out before the prompt is registered. The prompts notice
    // then comes last, and once it has arrived a surplus tools or resources notice would already
    // be in the text to be counted.
    drainEvents();
    server->prompts().registerPrompt(std::make_shared<PromptDouble>());
    ASSERT_TRUE(stream.waitFor("prompts/list_changed"));
    const auto text = stream.text();
    EXPECT_EQ(count(text, "notifications/tools/list_changed"), 1u) << text;
    EXPECT_EQ(count(text, "notifications/resources/list_changed"), 1u);
    EXPECT_NE(
        text.find("event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/tools/list_changed\"}\n\n"),
        std::string::npos);
}

TEST_F(McpStreamTest, OnlyTheFirstStreamOfASessionGetsNoticesAndASixthStreamIsRefused) {
    const auto session = initialize();
    StreamReader first(port(), session);
    // Each stream is waited for before the next one opens, which settles which of them is the
    // first.
    ASSERT_TRUE(first.waitFor(": keepalive"));
    StreamReader second(port(), session);
    ASSERT_TRUE(second.waitFor(": keepalive"));
    server->sendNotification("notifications/one");
    ASSERT_TRUE(first.waitFor("notifications/one"));

    std::vector<std::unique_ptr<StreamReader>> more;
    // Two streams are open already, so three more reach the limit of five.
    for (int i = 0; i < 3; ++i) {
        more.push_back(std::make_unique<StreamReader>(port(), session));
        ASSERT_TRUE(more.back()->waitFor(": keepalive"));
    }
    const auto sixth = exchange(port(), [&](httplib::Client& c) {
        return c.Get("/mcp", {{"Mcp-Session-Id", session}});
    });
    EXPECT_EQ(sixth.status, 429);
    EXPECT_EQ(sixth.json(), (Json{{"error", "stream_limit_exceeded"}, {"limit", 5}}));

    first.close();
    // The server learns of the closed stream at its next heartbeat.
    clock.advance(std::chrono::seconds(30));
    // Five streams less the closed one leaves four writers. Until the server has dropped the
    // closed one, a notice could still be sent to it and be lost.
    ASSERT_TRUE(runEventLoopUntil([&] { return server->sessions().get(session)->writers().size() == 4; }, 30000));
    server->sendNotification("notifications/two");
    EXPECT_TRUE(second.waitFor("notifications/two"));
    // Checked after the second notice has arrived: had the first also been sent here, it would
    // stand before it in the text.
    EXPECT_EQ(second.text().find("notifications/one"), std::string::npos);
}

TEST_F(McpStreamTest, AServerRequestIsAnsweredByTheClientsPost) {
    const auto id = initialize();
    StreamReader stream(port(), id);
    ASSERT_TRUE(stream.waitFor(": keepalive"));
    auto answer = server->sendServerRequest(Json{{"maxTokens", 5}}, server->sessions().get(id));
    ASSERT_TRUE(stream.waitFor("sampling/createMessage"));
    const auto frame = stream.text();
    // The 6 is the length of "data: ". The keepalive is a comment line starting with a colon, so
    // the first data line is the request itself.
    const auto data = frame.substr(frame.find("data: ") + 6);
    const auto request = Json::parse(data.substr(0, data.find('\n')));
    EXPECT_EQ(request["params"], (Json{{"maxTokens", 5}}));

    // The reply carries the id of the request, which is what ties it to the waiting future; the
    // post names no session.
    const Json response{{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", {{"model", "m"}}}};
    EXPECT_EQ(post(port(), response).status, 202);
    ASSERT_TRUE(runEventLoopUntil([&] { return answer.isReady(); }, 30000));
    // The future holds the whole JSON-RPC message, not just its result.
    EXPECT_EQ(answer.value(), response);
}

TEST_F(McpStreamTest, AServerRequestWithoutAnAnswerFailsAfterSixtySeconds) {
    const auto id = initialize();
    auto session = server->sessions().get(id);
    // With no stream there is nothing to carry the request, so it fails without the clock being
    // moved.
    EXPECT_THROW(server->sendServerRequest(Json::object(), session).wait(), McpOutboundError) << "no stream yet";
    StreamReader stream(port(), id);
    ASSERT_TRUE(stream.waitFor(": keepalive"));
    auto answer = server->sendServerRequest(Json::object(), session);
    // The client's minute runs from the ask written on its stream.
    ASSERT_TRUE(stream.waitFor("sampling/createMessage"));
    clock.advance(std::chrono::seconds(60));
    ASSERT_TRUE(runEventLoopUntil([&] { return answer.isReady(); }, 30000));
    try {
        answer.value();
        FAIL();
    } catch (const McpOutboundError& e) {
        EXPECT_EQ(e.kind(), "timeout");
    }
}

// The last server request a stream carried.
Json lastRequest(const StreamReader& stream) {
    const auto text = stream.text();
    // Takes the newest data line, whatever it holds, so call this after the request has been seen
    // on the stream and before another message can follow it.
    const auto data = text.substr(text.rfind("data: ") + 6);
    return Json::parse(data.substr(0, data.find('\n')));
}

TEST_F(McpStreamTest, SamplingAsksWithOneUserMessageAndReadsOnlyTheTextOfTheAnswer) {
    const auto plain = initialize();
    // Runs the loop until the future settles and turns the outcome into text: the message of the
    // exception, or "no failure" if a value came.
    auto failure = [](Future<SamplingResult> f) -> std::string {
        EXPECT_TRUE(runEventLoopUntil([&] { return f.isReady(); }, 30000));
        try {
            f.value();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no failure";
    };
    // This session was initialised without the sampling capability, so it is refused before any
    // stream matters.
    EXPECT_EQ(failure(McpSamplingService(*server, server->sessions().get(plain)).createMessage(5, "hi", "")),
              "SamplingUnsupportedException: Client did not advertise sampling support.");
    const auto id = initialize(Json{{"sampling", Json::object()}});
    auto session = server->sessions().get(id);
    // A question waits five seconds for the client's stream (one that has just initialised opens
    // it a moment later) and then falls back.
    auto unheard = McpSamplingService(*server, session).createMessage(5, "hi", "");
    clock.advance(std::chrono::seconds(4));
    // Runs whatever the four seconds made due, so that a future still not ready is really waiting
    // and not just unprocessed.
    drainEvents();
    EXPECT_FALSE(unheard.isReady());
    clock.advance(std::chrono::seconds(1));
    EXPECT_NE(failure(unheard).find("no SSE stream is open"), std::string::npos);

    auto early = McpSamplingService(*server, session).createMessage(7, "early", "");
    StreamReader stream(port(), id);
    ASSERT_TRUE(stream.waitFor(": keepalive"));
    ASSERT_TRUE(stream.waitFor("sampling/createMessage")) << "asked once the stream opened";
    {
        const auto request = lastRequest(stream);
        EXPECT_EQ(request["params"]["maxTokens"], 7);
        EXPECT_EQ(post(port(), Json{{"jsonrpc", "2.0"},
                                    {"id", request["id"]},
                                    {"result", {{"content", {{"type", "text"}, {"text", "heard"}}}}}})
                      .status,
                  202);
        ASSERT_TRUE(runEventLoopUntil([&] { return early.isReady(); }, 30000));
        EXPECT_EQ(early.value().text, "heard");
    }
    // Answers the latest request on the stream and returns it, so that the caller can check what
    // was asked. The new ask must have arrived first, or an older id would be answered again.
    const auto answer = [&](Json reply) {
        const auto request = lastRequest(stream);
        reply["jsonrpc"] = "2.0";
        reply["id"] = request["id"];
        EXPECT_EQ(post(port(), reply).status, 202);
        return request;
    };
    auto asked = McpSamplingService(*server, session).createMessage(50, "Explain", "");
    // Waits for a count of two because the "early" ask is already in the text and waitFor would
    // match it at once. The unheard question never reached a stream.
    ASSERT_TRUE(runEventLoopUntil([&] { return count(stream.text(), "sampling/createMessage") == 2; }, 30000));
    const auto request = answer(Json{{"result", {{"content", {{"type", "text"}, {"text", "One block"}}}}}});
    // Comparing the dumped text checks the order of the keys as well as their values.
    EXPECT_EQ(request["params"].dump(),
              R"({"messages":[{"role":"user","content":{"type":"text","text":"Explain"}}],"maxTokens":50,)"
              R"("temperature":0.3})")
        << "no systemPrompt when it is empty";
    ASSERT_TRUE(runEventLoopUntil([&] { return asked.isReady(); }, 30000));
    EXPECT_EQ(asked.value().text, "One block");

    struct Case {
        Json reply;
        const char* failure;
    };
    // A null failure marks a reply that must succeed: its text blocks "a" and "b" are joined by a
    // newline and the image between them is skipped. An error without a message gets a default
    // text but keeps its code.
    for (const auto& c :
         {Case{Json::parse(R"({"result":{"content":[{"type":"text","text":"a"},{"type":"image"},
                                                {"type":"text","text":"b"}]}})"),
               nullptr},
          Case{Json::parse(R"({"result":{"content":[{"type":"image","data":"x"}]}})"),
               "SamplingFailedException: Sampling response had no text content blocks."},
          Case{Json::parse(R"({"error":{"code":-1}})"), "SamplingFailedException (code=-1): Unknown sampling error."},
          Case{Json::parse(R"({"result":"text"})"),
               "SamplingFailedException: Sampling response missing \"result\" object."}}) {
        // Counted before asking, so that the wait below sees the new ask and not one from an
        // earlier case.
        const auto before = count(stream.text(), "sampling/createMessage");
        auto next = McpSamplingService(*server, session).createMessage(50, "Explain", "Be brief");
        ASSERT_TRUE(runEventLoopUntil([&] { return count(stream.text(), "sampling/createMessage") > before; }, 30000));
        EXPECT_EQ(answer(c.reply)["params"]["systemPrompt"], "Be brief");
        if (c.failure) {
            EXPECT_EQ(failure(next), c.failure);
        } else {
            ASSERT_TRUE(runEventLoopUntil([&] { return next.isReady(); }, 30000));
            EXPECT_EQ(next.value().text, "a\nb");
        }
    }

    // The wait ends well before a client gives up on the tool call that asked.
    const auto asks = count(stream.text(), "sampling/createMessage");
    auto silent = McpSamplingService(*server, session).createMessage(5, "hi", "");
    // The clock moves once the ask is on the stream: 39 s leave it waiting and one more ends it.
    // That is sooner than the 60 s a bare server request is given, so the failure is the sampling
    // service's own.
    ASSERT_TRUE(runEventLoopUntil([&] { return count(stream.text(), "sampling/createMessage") > asks; }, 30000));
    clock.advance(std::chrono::seconds(39));
    drainEvents();
    EXPECT_FALSE(silent.isReady());
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(failure(silent), "SamplingTimeoutException: no response in 40s");
}

TEST_F(McpStreamTest, TheSweepEndsIdleSessionsOnTheirOwnTerms) {
    // The sweep runs every 300 s from the start: here at 300 s and 600 s.
    clock.advance(std::chrono::seconds(290));
    const auto quiet = initialize();
    const auto busy = initialize();
    // Now at 500 s. The sweep at 300 s found both sessions 10 s old and left them.
    clock.advance(std::chrono::seconds(210));
    EXPECT_EQ(post(port(), message(1, "tools/list"), {{"Mcp-Session-Id", busy}}).status, 200);
    // Reaches the sweep at 600 s: quiet was last used at 290 s and busy at 500 s.
    clock.advance(std::chrono::seconds(100));
    EXPECT_FALSE(server->sessions().get(quiet)) << "idle for 310 s";
    EXPECT_TRUE(server->sessions().get(busy)) << "idle for 100 s";
    // A request naming an ended session is told so (404), so that its client starts a new one.
    EXPECT_EQ(post(port(), message(2, "tools/list"), {{"Mcp-Session-Id", quiet}}).status, 404);
}

// The app quits while agents are connected: their event streams end and their requests are cut
// on the HTTP workers at the moment the server goes. What the workers hand the event loop for
// the server (a closed stream, a request to route) is dropped with the server and never runs
// on what is left of it; a request in flight is answered or refused, never left waiting.
TEST_F(McpStreamTest, StreamsThatCloseAndRequestsThatArriveWhileTheServerGoesTouchNothingOfIt) {
    // The threads meet the dying server in a different order from run to run, so several rounds
    // give more of those orders a chance.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round destroys the server at its end, so all but the first have to build and start
        // a new one.
        if (!server) {
            server = makeServer();
            server->start();
        }
        const auto session = initialize();
        std::vector<std::unique_ptr<StreamReader>> streams;
        for (int i = 0; i < 4; ++i) {
            streams.push_back(std::make_unique<StreamReader>(port(), session));
            ASSERT_TRUE(streams.back()->waitFor(": keepalive"));
        }
        // Read while the server still exists; the agent threads use this copy and never touch the
        // server object.
        const int at = port();
        std::atomic<int> answered{0};
        std::thread agents([&] {
            std::vector<std::thread> posts;
            for (int i = 0; i < 3; ++i)
                posts.emplace_back([&, i] {
                    const auto reply = blockingPost(at, message(10 + i, "ping"), {{"Mcp-Session-Id", session}});
                    // Counts any outcome other than 0, a refusal as much as an answer.
                    if (reply.status != 0) ++answered;
                });
            for (auto& stream : streams) stream->close();
            for (auto& t : posts) t.join();
        });
        // Destroys the server on the test thread while the agents are still closing streams and
        // posting.
        server.reset();
        // Joined before the events are drained, so that nothing more can be posted afterwards, and
        // before the locals the threads hold by reference go away.
        agents.join();
        // Whatever the workers posted for the server comes due now.
        drainEvents();
        EXPECT_EQ(answered.load(), 3);
    }
}

TEST(McpSessionExpiry, EachKindOfSessionExpiresOnItsOwnTerms) {
    using std::chrono::seconds;
    // Sessions are given the time as an argument, so this test needs neither a server nor a clock,
    // just a fixed starting point.
    const Clock::TimePoint t0{seconds(1000000)};
    McpSession postOnly("a", t0);
    EXPECT_FALSE(postOnly.isExpired(t0 + seconds(299)));
    // The limit itself still counts as alive: 300 s is not expired, 301 s is.
    EXPECT_FALSE(postOnly.isExpired(t0 + seconds(300)));
    EXPECT_TRUE(postOnly.isExpired(t0 + seconds(301)));

    McpSession streaming("b", t0);
    auto writer = std::make_shared<McpSseWriter>();
    streaming.attachSseWriter(writer, t0);
    // An attached stream lifts the 300 s limit, so 3000 s without a request is still within
    // bounds.
    EXPECT_FALSE(streaming.isExpired(t0 + seconds(3000)));
    EXPECT_TRUE(streaming.isExpired(t0 + seconds(3601))) << "an hour without a request, even with a stream";
    // Closing the last stream starts a short grace of about 30 s: 29 s after it the session lives,
    // 31 s after it the session is expired, although its last request is just 131 s old.
    streaming.detachSseWriter(writer, t0 + seconds(100));
    EXPECT_FALSE(streaming.isExpired(t0 + seconds(129)));
    EXPECT_TRUE(streaming.isExpired(t0 + seconds(131)));
}

}  // namespace
}  // namespace tolvo::mcp
