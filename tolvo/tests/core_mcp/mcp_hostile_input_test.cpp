// What any local program can send to the server's port: bytes that are not UTF-8, ids that are
// no ids, forged hosts, bodies without end and heads without end. The server answers each and
// lives on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "common/text/utf8.h"
#include "mcp_doubles.h"
#include "mcp_test_support.h"
#include "testing/event_loop_wait.h"

namespace tolvo::mcp {
namespace {

using namespace testsupport;

// Answers with a text that is not UTF-8 (a stored name cut in the middle of a character).
class CutTextTool : public McpTool {
public:
    // With asError the cut text travels as a tool's own error, otherwise as a normal result, so
    // both kinds of reply are covered by one class.
    CutTextTool(std::string name, bool asError) : description_(describe(std::move(name))), asError_(asError) {}
    const McpToolDescription& description() const override { return description_; }
    Future<McpToolResult> call(const Json&) override {
        // The first three bytes are a whole character, the fourth opens another three-byte
        // character that never continues. The length is given so that exactly these four bytes are
        // taken.
        const std::string cut = std::string("\xE5\x90\x8D\xE5", 4);  // "名" and half of "前"
        return makeReadyFuture(asError_ ? McpToolResult::error("Body is not valid JSON: last read: '" + cut + "'")
                                        : McpToolResult::text("Requests of " + cut));
    }

private:
    McpToolDescription description_;
    bool asError_;
};

class ThrowingCutTextTool : public McpTool {
public:
    const McpToolDescription& description() const override {
        static const auto d = describe("throws_cut");
        return d;
    }
    // The third way for such a text to reach a reply: through what() of an exception. 0xFF occurs
    // nowhere in UTF-8. The space after \xFF also ends the escape; a "b" directly behind it would
    // be read as one more hex digit.
    Future<McpToolResult> call(const Json&) override { throw std::runtime_error(std::string("bad \xFF byte")); }
};

// Runs a server with one tool for each way a broken text can get into a reply: as a result, as an
// error and as an exception. Many tests here end with a plain request, because surviving the input
// counts as much as the answer to it.
class McpHostileInputTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        server->start();
        server->tools().registerTool(std::make_shared<EchoTool>());
        server->tools().registerTool(std::make_shared<CutTextTool>("cut_text", false));
        server->tools().registerTool(std::make_shared<CutTextTool>("cut_error", true));
        server->tools().registerTool(std::make_shared<ThrowingCutTextTool>());
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }

    // Writes the request byte by byte, as a JSON or HTTP library might refuse or repair what these
    // tests want to send. Content-Length counts bytes, not characters, so a body with broken UTF-8
    // is still framed correctly.
    std::string rawPost(const std::string& body) const {
        return "POST /mcp HTTP/1.1\r\nHost: " + host() +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body;
    }

    // A reply body as a strict parser reads it: well-formed UTF-8, one JSON value.
    static Json strictJson(const std::string& body) {
        // The check comes before the parse, so a body with stray bytes is reported as such. A body
        // that is no JSON gives a discarded value here, not an exception.
        EXPECT_TRUE(common::isValidUtf8(body)) << body;
        return Json::parse(body, nullptr, false);
    }

    // Asks over a new request, so it shows that the listener still accepts and answers, not merely
    // that the process is alive.
    bool stillServing() { return get("/health").status == 200; }

    HttpReply get(const std::string& path) {
        return exchange(port(), [path](httplib::Client& c) { return c.Get(path); });
    }

    Json callTool(const std::string& name, Json id = 7) {
        return post(port(), message(id, "tools/call", Json{{"name", name}, {"arguments", Json::object()}})).json();
    }
};

TEST_F(McpHostileInputTest, APathThatIsNotUtf8IsAnsweredWithoutASessionOrAClient) {
    // %FF decodes to the single byte 0xFF. The 404 repeats the path, so the reply would itself be
    // broken UTF-8 if the byte were not replaced by U+FFFD (EF BF BD).
    const auto reply = rawExchange(port(), "GET /%FF HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(strictJson(reply.body), (Json{{"error", "not_found"}, {"path", "/\xEF\xBF\xBD"}}));
    EXPECT_TRUE(stillServing());
}

// Text that is no well-formed Unicode (bytes that are not UTF-8, half of a surrogate pair as a
// client cutting a JavaScript string writes it) gets a parse error for the request's own id
// where the id itself is whole, so that the client is answered at once.
TEST_F(McpHostileInputTest, TextThatIsNotWellFormedInAnyFieldOfAMessageGetsAParseErrorForItsRequest) {
    // body is sent as it is; id is what the reply must carry, null where the request's own id
    // cannot be read.
    struct Case {
        std::string body;
        Json id;
    };
    const std::vector<Case> cases = {
        {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo","arguments":{"x":")"
         "\xFF"
         R"("}}})",
         1},
        {R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"ech)"
         "\xC3"
         R"("}})",
         "a"},
        {R"({"jsonrpc":"2.0","id":")"
         "\xE5\x90"
         R"(","method":"ping"})",
         nullptr},
        {R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{"clientInfo":{"name":")"
         "\xF0\x9F"
         R"("}}})",
         4},
        {std::string("\xFF\xFE{}"), nullptr},
        {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"echo","arguments":{"x":"\ud83d"}}})", 5},
        {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"echo","arguments":{"\ude00x":"\\ud83d"}}})",
         6},
        {R"({"jsonrpc":"2.0","id":"\ud83d","method":"ping"})", nullptr},
        {R"({"jsonrpc":"2.0","id":7,"method":"tools/call",)"
         "\xFF",
         nullptr},
    };
    for (const auto& c : cases) {
        const auto reply = rawExchange(port(), rawPost(c.body));
        // The HTTP exchange itself succeeded; the failure is told in the JSON-RPC error inside a
        // 200 reply.
        EXPECT_EQ(reply.status, 200) << c.body;
        const auto json = strictJson(reply.body);
        EXPECT_EQ(json["error"]["code"], -32700) << reply.body;
        EXPECT_EQ(json["id"], c.id) << c.body;
        EXPECT_TRUE(json["error"]["message"].get<std::string>().starts_with("Parse error: ")) << reply.body;
    }
    EXPECT_TRUE(stillServing());
}

TEST_F(McpHostileInputTest, ToolTextsCutInTheMiddleOfACharacterReachTheClientAsRepliesToTheirRequest) {
    // The lone lead byte at the end becomes one replacement character, and the whole character
    // before it stays as it was.
    const std::string replaced = "\xE5\x90\x8D\xEF\xBF\xBD";  // "名" and U+FFFD
    const auto text = callTool("cut_text");
    EXPECT_EQ(text["id"], 7);
    EXPECT_EQ(text["result"]["content"][0]["text"], "Requests of " + replaced);
    EXPECT_FALSE(text["result"]["isError"].get<bool>());

    // A text id this time: it has to come back as "e", with the cut text still marked as the
    // tool's error.
    const auto error = callTool("cut_error", "e");
    EXPECT_EQ(error["id"], "e");
    EXPECT_TRUE(error["result"]["isError"].get<bool>());
    EXPECT_EQ(error["result"]["content"][0]["text"], "Body is not valid JSON: last read: '" + replaced + "'");

    const auto thrown = callTool("throws_cut", 8);
    EXPECT_EQ(thrown["id"], 8);
    EXPECT_EQ(thrown["result"]["content"][0]["text"], "Tool \"throws_cut\" failed: bad \xEF\xBF\xBD byte");
}

TEST_F(McpHostileInputTest, OnlyATextANumberOrNullIsAnId) {
    struct Case {
        Json id;
        bool valid;
    };
    // An object, a boolean and an array are refused. A fraction such as 2.5 is a number and comes
    // back unchanged, and an explicit null is accepted, so the refusals cannot be told from the id
    // alone.
    const std::vector<Case> cases = {{Json::object({{"a", 1}}), false},
                                     {true, false},
                                     {Json::array({1}), false},
                                     {"req-1", true},
                                     {42, true},
                                     {2.5, true},
                                     {nullptr, true}};
    for (const auto& c : cases) {
        const auto reply = post(port(), message(c.id, "ping")).json();
        if (c.valid) {
            EXPECT_EQ(reply["id"], c.id);
            EXPECT_EQ(reply["result"], Json::object()) << reply.dump();
        } else {
            // An id that is no id is not repeated to the client; the error goes out with null, and
            // its code and text tell the reason.
            EXPECT_TRUE(reply["id"].is_null()) << reply.dump();
            EXPECT_EQ(reply["error"]["code"], -32600);
            EXPECT_EQ(reply["error"]["message"], "Invalid Request: id must be a string, a number or null");
        }
    }
    // A "response" whose id is no id is no response either.
    const auto fake = post(port(), Json{{"jsonrpc", "2.0"}, {"id", Json::object()}, {"result", Json::object()}});
    EXPECT_EQ(fake.json()["error"]["code"], -32600);
}

TEST_F(McpHostileInputTest, AHostOtherThanTheOneLoopbackSpellingOrASecondHostIsRefused) {
    // The local name hides the fixture's port(), hence this->port() further down.
    const std::string port = std::to_string(this->port());
    // The host is compared exactly: LOCALHOST is refused although localhost passes at the end.
    // With two Host headers the request is refused in either order, so a valid one cannot cover
    // for the other, whichever is read first.
    const std::vector<std::string> heads = {
        "Host: LOCALHOST:" + port + "\r\n",
        "Host: 127.0.0.1:" + port + "\r\nHost: evil.example\r\n",
        "Host: evil.example\r\nHost: 127.0.0.1:" + port + "\r\n",
    };
    for (const auto& head : heads) {
        const auto reply = rawExchange(this->port(), "GET /health HTTP/1.1\r\n" + head + "\r\n");
        EXPECT_EQ(reply.status, 403) << head;
        EXPECT_EQ(strictJson(reply.body)["error"], "host_not_allowed");
    }
    EXPECT_EQ(rawExchange(this->port(), "GET /health HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n").status, 200);
}

// Encodes total blanks as HTTP chunks of piece bytes, each with its size in hex in front:
// chunked(5, 2) gives chunks of 2, 2 and 1, and a size of 16384 is written as 4000. The closing
// "0\r\n\r\n" is not added, so the caller decides whether the body ever ends. piece must be above
// zero, or the loop would not move on; a total of zero gives an empty string.
std::string chunked(std::size_t total, std::size_t piece) {
    std::string out;
    char size[32];
    for (std::size_t sent = 0; sent < total; sent += piece) {
        const auto n = std::min(piece, total - sent);
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size;
        out += std::string(n, ' ');
        out += "\r\n";
    }
    return out;
}

TEST_F(McpHostileInputTest, AChunkedBodyIsCountedAsItArrivesAndRefusedPastTheLimit) {
    const std::string head = "POST /mcp HTTP/1.1\r\nHost: " + host() +
                             "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The last chunk never comes: the answer cannot wait for the end of the body.
    auto refused = runInBackground([&, port = port()] {
        RawConnection c(port);
        // 64 chunks of 16384 bytes make up the limit of 1048576, and four more go past it. As no
        // chunk announces the end, a server that waited for the whole body before counting would
        // not answer.
        c.send(head + chunked(McpServer::kMaxBodyBytes + 65536, 16384));
        return c.readToEnd();
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return refused.isReady(); }, 60000));
    const auto reply = parseRawReply(refused.value());
    EXPECT_EQ(reply.status, 413) << refused.value().substr(0, 200);
    EXPECT_NE(reply.body.find(R"({"error":"payload_too_large","limit":1048576})"), std::string::npos);

    // One mebibyte in chunks, a ping padded with blanks, is read whole.
    const std::string ping = message(1, "ping").dump();
    // Blanks after a JSON value do not change it, so this is a valid ping of exactly
    // kMaxBodyBytes. It pins the limit from the other side: the limit itself is still allowed.
    std::string exact = ping + std::string(McpServer::kMaxBodyBytes - ping.size(), ' ');
    std::string body;
    for (std::size_t at = 0; at < exact.size(); at += 65536) {
        const auto piece = exact.substr(at, 65536);
        char size[32];
        // The size line has to give the length of this very piece in hex; 65536 bytes are
        // announced as 10000.
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        body += size + piece + "\r\n";
    }
    // Here the zero chunk is sent, and the server can tell that the body is complete.
    const auto accepted = rawExchange(port(), head + body + "0\r\n\r\n");
    EXPECT_EQ(accepted.status, 200);
    EXPECT_NE(accepted.body.find(R"("result":{})"), std::string::npos) << accepted.body.substr(0, 200);
}

TEST_F(McpHostileInputTest, ADeclaredLengthPastTheLimitIsRefusedBeforeTheBodyIsSent) {
    // 314572800 bytes are 300 MiB, and none of them is sent. The answer can come from the header
    // alone; a server that read first would wait for a body that does not arrive.
    const auto reply =
        rawExchange(port(), "POST /mcp HTTP/1.1\r\nHost: " + host() +
                                "\r\nContent-Type: application/json\r\nContent-Length: 314572800\r\n\r\n");
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(strictJson(reply.body), (Json{{"error", "payload_too_large"}, {"limit", 1048576}}));
}

// A client on a slow or busy link sends the rest of a body too large long after the server has
// answered, and reads the answer only once it has sent it all: the answer still comes whole, not
// lost to a connection closed (and so reset) under the bytes still coming.
TEST_F(McpHostileInputTest, ABodyTooLargeSentSlowlyInPiecesStillGetsItsAnswerWhole) {
    // 5 MiB in pieces of 64 KiB are 80 sends with 25 ms before each, about two seconds in all. The
    // body passes the limit of 1 MiB early on, so most of it is still to come when the server can
    // already refuse it.
    constexpr std::size_t kTotal = 5 * 1024 * 1024;
    constexpr std::size_t kPiece = 64 * 1024;
    const std::string start = "POST /mcp HTTP/1.1\r\nHost: " + host() + "\r\nContent-Type: application/json\r\n";
    struct Case {
        std::string what;
        std::string head;
        std::string body;
    };
    // The two framings reach the limit in different ways: a declared length is known to be too
    // large before the body, a chunked one only by counting.
    const std::vector<Case> cases = {
        {"declared length", start + "Content-Length: " + std::to_string(kTotal) + "\r\n\r\n", std::string(kTotal, ' ')},
        {"chunked", start + "Transfer-Encoding: chunked\r\n\r\n", chunked(kTotal, 16384) + "0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        // c is taken by reference, which holds because the loop waits for this exchange before it
        // moves to the next case.
        auto exchanged = runInBackground([&c, port = port()] {
            RawConnection connection(port);
            // Turns false at the first send that fails, which also ends the loop. A server that
            // closed early would show up here as well as in a missing reply.
            bool sentAll = connection.send(c.head);
            for (std::size_t at = 0; sentAll && at < c.body.size(); at += kPiece) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                // Pieces are cut without regard to the chunks inside, so a chunk's size line may
                // be split between two sends.
                sentAll = connection.send(std::string_view(c.body).substr(at, kPiece));
            }
            return std::pair(sentAll, connection.readToEnd());
        });
        ASSERT_TRUE(runEventLoopUntil([&] { return exchanged.isReady(); }, 90000)) << c.what;
        const auto& [sentAll, raw] = exchanged.value();
        EXPECT_TRUE(sentAll) << c.what << ": the server took the whole body";
        const auto reply = parseRawReply(raw);
        EXPECT_EQ(reply.status, 413) << c.what << ": " << raw.substr(0, 200);
        EXPECT_EQ(strictJson(reply.body), (Json{{"error", "payload_too_large"}, {"limit", 1048576}})) << c.what;
    }
    EXPECT_TRUE(stillServing());
}

// Swaps the fixture's server for one with short limits on reading a request: 300 ms and 64 KiB for
// the head, 5 seconds for the request. The tests do not advance the fake clock, so a stalled
// connection has to be ended by time that really passes.
class McpSlowClientTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        const auto [first, last] = privatePortRange();
        // The assignment destroys the earlier server before start() is called on the new one.
        server = std::make_unique<McpServer>(McpServerOptions{.clock = &clock,
                                                              .timers = &clock,
                                                              .firstPort = first,
                                                              .lastPort = last,
                                                              .readLimits = {.headTime = std::chrono::milliseconds(300),
                                                                             .headBytes = 64 * 1024,
                                                                             .requestTime = std::chrono::seconds(5)}});
        server->start();
    }
};

TEST_F(McpSlowClientTest, AHeadThatNeverEndsIsCutOffAfterItsLimit) {
    // One line is 112 bytes, so the limit of 64 KiB is passed after fewer than 600 of them.
    const std::string line = "X-Filler: " + std::string(100, 'a') + "\r\n";
    auto sent = runInBackground([port = port(), line] {
        RawConnection c(port);
        std::size_t bytes = 0;
        // The head is left open: no blank line follows, so for the server each further line still
        // belongs to it.
        if (!c.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n")) return bytes;
        // At most 64 MiB: the server must have hung up long before.
        while (bytes < 64u * 1024 * 1024 && c.send(line)) bytes += line.size();
        return bytes;
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return sent.isReady(); }, 60000));
    // Well above the 64 KiB limit, because the client's count includes bytes that the socket
    // buffers accepted and the server never read.
    EXPECT_LT(sent.value(), 16u * 1024 * 1024);
    EXPECT_EQ(exchange(port(), [](httplib::Client& c) { return c.Get("/health"); }).status, 200);
}

TEST_F(McpSlowClientTest, StalledHeadsLoseTheirConnectionAndDoNotStarveOtherClients) {
    std::vector<std::unique_ptr<RawConnection>> stalled;
    // Each head stops in the middle of its Host line, so the server has 80 connections on which no
    // request is complete.
    for (int i = 0; i < 80; ++i) {
        stalled.push_back(std::make_unique<RawConnection>(port()));
        stalled.back()->send("GET /health HTTP/1.1\r\nHost: 127.0.0.1:");
    }
    // Asked while the stalled connections are still held by the vector: another client must be
    // served without waiting for them to be given up.
    EXPECT_EQ(exchange(port(), [](httplib::Client& c) { return c.Get("/health"); }).status, 200);
    auto ended = runInBackground([&] {
        for (auto& c : stalled) {
            // readToEnd blocks, hence the background thread. The text "<no end>" stands for a
            // connection that was not closed, and one of those is enough to fail.
            if (c->readToEnd() == "<no end>") return false;
        }
        return true;
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return ended.isReady(); }, 60000));
    EXPECT_TRUE(ended.value()) << "each stalled connection was closed by the server";
}

// Heads that take for ever (far longer than a client waits here) and open event streams hold
// their connections, but never the threads requests are served on: streams have threads of their
// own, and past 48 senders at once the one sending longest is closed.
class McpBusyListenerTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        const auto [first, last] = privatePortRange();
        // With 600 seconds for a head and for a request no connection ends by time-out during the
        // test, which waits 60 seconds at most for a step. Whatever is answered is answered
        // despite the stalled heads, not after them.
        server =
            std::make_unique<McpServer>(McpServerOptions{.clock = &clock,
                                                         .timers = &clock,
                                                         .firstPort = first,
                                                         .lastPort = last,
                                                         .readLimits = {.headTime = std::chrono::seconds(600),
                                                                        .headBytes = 64 * 1024,
                                                                        .requestTime = std::chrono::seconds(600)}});
        server->start();
    }
};

// A socket that opens an event stream and holds it until it is destroyed.
class OpenStream {
public:
    // When the connection fails the request is not sent, and opened() later returns false instead
    // of the constructor throwing. INADDR_LOOPBACK and the port are in host order and have to be
    // converted to network order.
    OpenStream(int port, const std::string& session) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        const std::string head = "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                 "\r\nAccept: text/event-stream\r\nMcp-Session-Id: " + session + "\r\n\r\n";
        ::send(fd_, head.data(), head.size(), MSG_NOSIGNAL);
    }
    // Closing the socket is what ends the stream for the server, so the test keeps the objects
    // alive for as long as the streams must count as open. They are held by pointer, so the vector
    // can grow without copying a descriptor's owner.
    ~OpenStream() { ::close(fd_); }
    // Waits (off the event loop) for the stream's first bytes.
    bool opened() {
        std::string got;
        char buffer[1024];
        // The keepalive comment may arrive split over several reads, so the text is gathered and
        // searched as a whole. The 30 seconds hold for each wait, not for the sum.
        while (got.find(": keepalive") == std::string::npos) {
            pollfd p{.fd = fd_, .events = POLLIN, .revents = 0};
            if (::poll(&p, 1, 30000) <= 0) return false;
            const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
            // Zero means that the server closed the connection, below zero that reading failed; in
            // both cases no stream is open.
            if (n <= 0) return false;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    int fd_;
};

TEST_F(McpBusyListenerTest, OpenStreamsAndEndlessHeadsLeaveRequestsTheirThreads) {
    const auto session = initialize();
    std::vector<std::unique_ptr<OpenStream>> streams;
    // Opens as many streams as one session may have. Each is confirmed before the next, so a
    // failure names the stream that was not accepted, and the stalled heads below meet streams
    // that are all established.
    for (std::size_t i = 0; i < McpServer::kStreamsPerSession; ++i) {
        streams.push_back(std::make_unique<OpenStream>(port(), session));
        // The plain pointer stays valid while the vector grows, as the object itself does not
        // move.
        auto open = runInBackground([s = streams.back().get()] { return s->opened(); });
        ASSERT_TRUE(runEventLoopUntil([&] { return open.isReady(); }, 60000));
        ASSERT_TRUE(open.value()) << "stream " << i;
    }
    std::vector<std::unique_ptr<RawConnection>> stalled;
    for (int i = 0; i < 80; ++i) {
        stalled.push_back(std::make_unique<RawConnection>(port()));
        stalled.back()->send("GET /health HTTP/1.1\r\nHost: 127.0.0.1:");
    }
    // Answered within a client's patience, while every stalled head may still go on for minutes.
    auto health = runInBackground([port = port()] {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(std::chrono::seconds(10));
        client.set_read_timeout(std::chrono::seconds(10));
        auto r = client.Get("/health");
        return r ? r->status : -1;
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return health.isReady(); }, 60000));
    EXPECT_EQ(health.value(), 200);
    // No tool was registered in this fixture, so the first one listed is the server's own ping.
    // The request goes over the very session whose streams are open.
    EXPECT_EQ(
        post(port(), message(2, "tools/list"), {{"Mcp-Session-Id", session}}).json()["result"]["tools"][0]["name"],
        "ping");
    // The connections closed to make room must have been stalled heads, not streams: the session
    // still has a writer for each stream.
    EXPECT_EQ(server->sessions().get(session)->writers().size(), McpServer::kStreamsPerSession)
        << "the streams stay open";
}

// Holds every call until the test answers it, as calls waiting for the user's approval do.
class WaitingTool : public McpTool {
public:
    const McpToolDescription& description() const override {
        static const auto d = describe("waiting");
        return d;
    }
    Future<McpToolResult> call(const Json&) override {
        // Each call gets a promise of its own, unlike HeldTool, where calls share one. The copy in
        // the list and the one that gives the future belong to the same answer, so resolving the
        // copy ends the call.
        Promise<McpToolResult> p;
        waiting.push_back(p);
        return p.future();
    }
    std::vector<Promise<McpToolResult>> waiting;
};

TEST_F(McpHostileInputTest, ManyCallsWaitingForTheUserAtOnceAreEachAnswered) {
    auto tool = std::make_shared<WaitingTool>();
    server->tools().registerTool(tool);
    constexpr std::size_t kCalls = 100;
    // Sized before the threads start, so no slot moves, and each client writes to the slot of its
    // own index. No lock is needed.
    std::vector<HttpReply> replies(kCalls);
    std::atomic<std::size_t> done{0};
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < kCalls; ++i) {
        clients.emplace_back([&, i, port = port()] {
            replies[i] = blockingPost(port, message(static_cast<int>(i), "tools/call",
                                                    Json{{"name", "waiting"}, {"arguments", Json::object()}}));
            // Counted after the reply is stored: when done reaches kCalls, the replies are all in
            // place.
            ++done;
        });
    }
    // Each call waits for its answer as a call waits for the user's, and the answers come once
    // every worker holds one (or every call still out has arrived).
    std::size_t answered = 0;
    const bool allAnswered = runEventLoopUntil(
        [&] {
            // Calls that have reached the tool and have no answer yet. answered is also the index
            // of the next promise to resolve.
            const auto unanswered = tool->waiting.size() - answered;
            // The second condition is for the last round. With 95 calls done and 5 waiting, the 5
            // may be fewer than the workers, but 100 - 95 is 5 as well, so nobody else is coming
            // and they are answered. By the first condition alone they would wait until the
            // time-out.
            if (unanswered >= McpHttpListener::kRequestWorkers || unanswered == kCalls - done) {
                for (; answered < tool->waiting.size(); ++answered)
                    tool->waiting[answered].resolve(McpToolResult::text("done"));
            }
            return done == kCalls;
        },
        60000);
    // After a time-out some calls may still be held. They are answered here so that the clients
    // can finish and be joined.
    for (; answered < tool->waiting.size(); ++answered) tool->waiting[answered].resolve(McpToolResult::text("done"));
    ASSERT_TRUE(runEventLoopUntil([&] { return done == kCalls; }, 60000));
    // A std::thread destroyed without a join ends the whole program, so the checks on the outcome
    // come after this line, where a failed ASSERT may leave the test.
    for (auto& c : clients) c.join();
    EXPECT_TRUE(allAnswered);
    for (std::size_t i = 0; i < kCalls; ++i) {
        ASSERT_EQ(replies[i].status, 200) << "call " << i << ": " << replies[i].body;
        // Each client sent its index as the id, so this shows that no reply went to the wrong one
        // of the hundred.
        EXPECT_EQ(replies[i].json()["id"], i);
    }
}

}  // namespace
}  // namespace tolvo::mcp
