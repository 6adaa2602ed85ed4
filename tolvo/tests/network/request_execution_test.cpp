/*
 * Sends requests through the whole execution path to loopback servers and checks both sides: what
 * arrived on the wire and what record the caller gets. Most tests build a request, pass it to
 * SendFixture and read the echo that ApiServer returns as JSON. Where a send must be stopped
 * before it leaves, the data source is called directly, since its result then holds an error
 * instead of a record. Other servers stand in for slow, TLS and malformed answers. The last tests
 * cover response records alone: how they are written, read back and worded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/text/utf8.h"
#include "network/cookies/cookie_interceptor.h"
#include "repository/cookies/cookie_repository.h"
#include "send_fixture.h"
#include "testing/raw_reply_server.h"
#include "testing/slow_server.h"
#include "testing/temp_dir.h"
#include "testing/tls_loopback_server.h"
#include "tests/cookies/memory_cookie_table.h"

namespace tolvo::testkit {
namespace {

// Echoes on every path, plus a few answers the tests need.
class ApiServer : public LoopbackServer {
public:
    // Raised on the server's threads and read by the test, hence atomic.
    std::atomic<int> flakyCalls{0};

    ApiServer() {
        // A JSON object holds one value per name, so a repeated header shows only its last value
        // here; tests for repeats read the server's own request log. The query is cut from the raw
        // target, so its percent-encoding can be compared as sent.
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            nlohmann::json headers = nlohmann::json::object();
            for (const auto& [k, v] : req.headers) headers[k] = v;
            const auto q = req.target.find('?');
            nlohmann::json files = nlohmann::json::object();
            for (const auto& [name, f] : req.files) files[name] = {{"filename", f.filename}, {"content", f.content}};
            res.set_content(nlohmann::json{{"method", req.method},
                                           {"files", files},
                                           {"query", q == std::string::npos ? "" : req.target.substr(q + 1)},
                                           {"headers", headers},
                                           {"body", req.body}}
                                .dump(),
                            "application/json");
        };
        http().Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("status body", "text/plain");
        });
        // 1048577 is one byte more than 1024 * 1024, and /exact sends just that limit: the pair
        // tests both sides of a 1 MB maximum.
        http().Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1048577, 'x'), "text/plain");
        });
        http().Get("/exact", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1048576, 'x'), "text/plain");
        });
        http().Get("/stream", [](const httplib::Request&, httplib::Response& res) {
            // Sends 40 pieces of 65536 bytes, 2.5 MB in all, without announcing a length. A failed
            // write means the client has hung up, and returning false ends the answer there.
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                const std::string piece(65536, 'y');
                for (int i = 0; i < 40; ++i)
                    if (!sink.write(piece.data(), piece.size())) return false;
                sink.done();
                return true;
            });
        });
        // The first two calls get 503 and the third 200, so a send succeeds only with at least two
        // retries.
        http().Get("/flaky", [this](const httplib::Request&, httplib::Response& res) {
            res.status = ++flakyCalls < 3 ? 503 : 200;
            res.set_content("flaky", "text/plain");
        });
        // The cookie is set on the redirect itself, and /landing echoes the headers: one send
        // shows whether the jar took the cookie and used it on the next hop.
        http().Get("/hop", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Set-Cookie", "session=abc; Path=/");
            res.set_header("Location", "/landing");
        });
        for (auto* route : {"/echo.*", "/landing"}) {
            http().Get(route, echo);
            http().Post(route, echo);
        }
        // Started last, so no request can arrive before its route exists.
        start();
    }
};

class RequestExecution : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the fixture and its connections go before the
    // server they talk to.
    ApiServer server;
    SendFixture fx;
    std::string url(const std::string& path) const { return server.baseUrl() + path; }
};

TEST_F(RequestExecution, SendsActiveHeadersWithValuesAndEveryActiveParam) {
    // The URL is wrapped in spaces and a zero-width space (the bytes E2 80 8B), as pasted text may
    // be; they must be trimmed before the address is used.
    auto r = getRequest(" " + url("/echo?a=1&b=2") + "\xE2\x80\x8B ");
    r.headers = {header("X-One", "1"), header("X-Empty", ""), header("X-Off", "x", false), header("X-One", "2")};
    r.params = {param("b", "3"), param("c", ""), param("d", "4", false), param("e", "a b")};
    const auto result = fx.send(r);
    EXPECT_EQ(result.statusCode, 200);
    EXPECT_EQ(result.statusMessage, "OK");
    const auto body = echoed(result);
    // The URL's own query first, then every row that is on, in order: repeats and empty values too.
    EXPECT_EQ(body["query"], "a=1&b=2&b=3&c=&e=a%20b");
    // A name written twice goes out twice, in row order, as HTTP allows.
    EXPECT_EQ(server.requests().back().headerValues("X-One"), (std::vector<std::string>{"1", "2"}));
    // A header with an empty value is left out, unlike the empty parameter "c" above, which is
    // sent as "c=".
    EXPECT_FALSE(body["headers"].contains("X-Empty"));
    EXPECT_FALSE(body["headers"].contains("X-Off"));
    // The client adds no User-Agent of its own; what goes out is what the user wrote.
    EXPECT_FALSE(body["headers"].contains("User-Agent"));
    EXPECT_DOUBLE_EQ(result.sizeKb, static_cast<double>(result.response.body.size()) / 1024.0);
}

TEST_F(RequestExecution, BodiesAndTheirContentTypes) {
    TempDir dir;
    const auto file = dir.write("data.bin", std::string("\x01\x02", 2));
    struct Case {
        Body body;
        std::string contentType;
        std::string sent;  // empty: not compared
    };
    Body graphql;
    graphql.type = BodyType::graphql;
    graphql.graphqlQuery = "{ me }";
    // An empty object padded with spaces counts as no variables: the expected body has only
    // "query".
    graphql.graphqlVariables = " {} ";
    // The variables go as written: a parser would round the big number and rewrite the float.
    Body typed = graphql;
    typed.graphqlVariables = "\n{\"n\":\"Zo\xC3\xAB\",\"big\":12345678901234567890123,\"f\":1.0e+2}\n";
    Body raw;
    raw.type = BodyType::raw;
    raw.rawMode = "XML";
    raw.rawContent = "<a/>";
    Body form;
    form.type = BodyType::urlEncoded;
    // The second row is on but has neither key nor value, as an unused line in an editor would be,
    // and is skipped. A value without a key is an error instead, as FailuresBeforeSendingAreErrors
    // checks.
    form.urlEncoded = {URLEncoded{.key = "q", .value = "a b&c"}, URLEncoded{.key = "", .value = "", .active = true}};
    Body binary;
    binary.type = BodyType::binary;
    binary.binaryFilePath = file.string();
    Body multipart;
    multipart.type = BodyType::formData;
    multipart.formData = {BodyFormData{.key = "f", .type = "File", .value = file.string()},
                          BodyFormData{.key = "t", .value = "text"}};
    // For multipart only the start of the content type is given and the body is not compared,
    // because the boundary is not known beforehand. Its parts are checked after the loop.
    const std::vector<Case> cases{
        {graphql, "application/json", R"({"query":"{ me }"})"},
        {typed, "application/json",
         "{\"query\":\"{ me }\",\"variables\":{\"n\":\"Zo\xC3\xAB\",\"big\":12345678901234567890123,\"f\":1.0e+2}}"},
        {raw, "application/xml", "<a/>"},
        {form, "application/x-www-form-urlencoded", "q=a+b%26c"},
        {binary, "application/octet-stream", std::string("\x01\x02", 2)},
        {multipart, "multipart/form-data; boundary=", ""},
    };
    for (const auto& c : cases) {
        auto r = getRequest(url("/echo"));
        r.method = "POST";
        r.body = c.body;
        const auto body = echoed(fx.send(r));
        // rfind with position 0 returns 0 only if the text starts with the expected type, so a
        // parameter that follows it does not matter.
        EXPECT_EQ(body["headers"]["Content-Type"].get<std::string>().rfind(c.contentType, 0), 0u) << c.contentType;
        if (!c.sent.empty()) {
            EXPECT_EQ(body["body"], c.sent);
        }
    }
    // The server has parsed the parts, so they can be compared without the boundary. The file goes
    // out under its last path component, not its full local path.
    auto r = getRequest(url("/echo"));
    r.method = "POST";
    r.body = multipart;
    const auto files = echoed(fx.send(r))["files"];
    EXPECT_EQ(files["f"]["filename"], "data.bin");
    EXPECT_EQ(files["f"]["content"], std::string("\x01\x02", 2));
    EXPECT_EQ(files["t"]["content"], "text");
}

// Variables that are no JSON object stop the send with what is wrong and where; none of them
// reaches the server, and no text from outside ends the send with an exception.
TEST_F(RequestExecution, GraphqlVariablesThatAreNoObjectStopTheSend) {
    struct Case {
        std::string variables;
        std::string message;  // the beginning of the error
    };
    // Columns count from 1: in the first row the brace after the comma is the eighth character.
    // The row with FF puts that byte, which is no valid UTF-8, at column 7. The last row nests
    // 100000 arrays and must end as an ordinary error instead of exhausting the stack.
    const std::vector<Case> cases{
        {"{\"a\":1,}", "Variables are not valid JSON at line 1, column 8: "},
        {"{\"a\":1}\n{", "Variables are not valid JSON at line 2, column 1: "},
        {"[1, 2]", "Variables must be a JSON object"},
        {"null", "Variables must be a JSON object"},
        {"{\"s\":\"\xFF\"}", "Variables are not valid JSON at line 1, column 7: "},
        {std::string(100000, '['), "Variables are not valid JSON"},
    };
    // Compared after the loop, to show that no case reached the server.
    const std::size_t before = server.requests().size();
    for (const auto& c : cases) {
        auto r = getRequest(url("/echo"));
        r.method = "POST";
        r.body.type = BodyType::graphql;
        r.body.graphqlQuery = "{ me }";
        r.body.graphqlVariables = c.variables;
        const auto result = fx.source.executeBlocking(r, nullptr, {}, std::nullopt);
        ASSERT_FALSE(result.has_value()) << c.variables.substr(0, 20);
        EXPECT_EQ(result.error().code, "invalid_argument");
        EXPECT_TRUE(result.error().message.starts_with(c.message)) << result.error().message;
        // The message may quote the input, and one input holds a byte that is not UTF-8. The error
        // has to be valid text all the same, as it is shown and stored.
        EXPECT_TRUE(common::isValidUtf8(result.error().message)) << c.variables.substr(0, 20);
    }
    EXPECT_EQ(server.requests().size(), before);
}

// Sends that share the connection pool also reuse one libcurl handle: each starts from clean
// options, whatever the one before it set.
TEST_F(RequestExecution, ASendCarriesNothingOfTheOneBefore) {
    // This send sets a method, a header, a body and a 1 MB limit; the sends after it set none of
    // them, so anything left over would show in their echo or fail the /big request.
    auto post = getRequest(url("/echo"));
    post.method = "POST";
    post.headers = {header("X-First", "1")};
    post.body.type = BodyType::raw;
    post.body.rawMode = "Text";
    post.body.rawContent = "first";
    RequestSettingsModel small;
    small.securityConfiguration.maxResponseSizeMB = 1;
    ASSERT_EQ(echoed(fx.send(post, small))["body"], "first");

    const auto after = echoed(fx.send(getRequest(url("/echo"))));
    EXPECT_EQ(after["method"], "GET");
    EXPECT_EQ(after["body"], "");
    EXPECT_FALSE(after["headers"].contains("X-First"));
    EXPECT_FALSE(after["headers"].contains("Content-Type"));
    EXPECT_EQ(fx.send(getRequest(url("/big"))).statusCode, 200);  // the size limit went with its send
}

TEST_F(RequestExecution, ManualContentTypeWinsForTextBodies) {
    auto r = getRequest(url("/echo"));
    r.method = "POST";
    // The row's name is in lower case, while the echo is looked up as "Content-Type" in JSON,
    // where case counts. The user's value has to replace the default one, under the standard
    // spelling.
    r.headers = {header("content-type", "application/vnd.test+json")};
    r.body.type = BodyType::raw;
    r.body.rawContent = "{}";
    const auto headers = echoed(fx.send(r))["headers"];
    EXPECT_EQ(headers["Content-Type"], "application/vnd.test+json");
}

TEST_F(RequestExecution, FailuresBeforeSendingAreErrors) {
    auto r = getRequest(url("/echo"));
    r.method = "POST";
    r.body.type = BodyType::urlEncoded;
    r.body.urlEncoded = {URLEncoded{.key = "", .value = "v"}};
    auto result = fx.source.executeBlocking(r, nullptr, {}, std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Invalid URL encoded data: keys cannot be empty when values are provided");
    // Rows that are off are not checked, so the same faulty row no longer stops the send.
    r.body.urlEncoded[0].active = false;
    const auto sent = fx.source.executeBlocking(r, nullptr, {}, std::nullopt);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->statusCode, 200);

    r.body.type = BodyType::binary;
    r.body.binaryFilePath = "/nonexistent/file.bin";
    EXPECT_FALSE(fx.source.executeBlocking(r, nullptr, {}, std::nullopt));
    // The bracket of the IPv6 address is never closed, so the URL cannot be parsed and the send
    // ends as an error without connecting.
    EXPECT_FALSE(fx.source.executeBlocking(getRequest("http://[::1"), nullptr, {}, std::nullopt));

    // Only a regular file is uploaded: a file whose size says nothing of its content (the
    // process's environment, 0 bytes by its size), a device or a folder is refused before sending.
    for (const char* path : {"/proc/self/environ", "/dev/zero", "/tmp"}) {
        // A binary body and a form file name their path in different fields. Both are filled, and
        // the type decides which one is read, so each path is tried through both ways of
        // uploading. /dev/zero would never come to an end if it were read.
        for (const auto type : {BodyType::binary, BodyType::formData}) {
            r.body.type = type;
            r.body.binaryFilePath = path;
            r.body.formData = {BodyFormData{.key = "f", .type = "File", .value = path}};
            const auto refused = fx.source.executeBlocking(r, nullptr, {}, std::nullopt);
            ASSERT_FALSE(refused) << path;
            EXPECT_TRUE(refused.error().message.starts_with("Not a regular file: ")) << refused.error().message;
        }
    }
}

TEST_F(RequestExecution, WhatTheTransportWouldRefuseIsAnErrorAndNothingIsSent) {
    auto r = getRequest(url("/echo"));
    // The row holds only a placeholder, so the line break appears when the variable is resolved.
    // The check therefore has to look at the final value: sent as it is, "a\r\nX-Evil: 1" would
    // become a header line of its own.
    r.headers = {header("X-Inject", "{{value}}")};
    const auto injected = fx.source.executeBlocking(r, nullptr, {{"value", "a\r\nX-Evil: 1"}}, std::nullopt);
    ASSERT_FALSE(injected);  // no status: no server answered
    EXPECT_EQ(injected.error().message,
              "Invalid request: The value of header \"X-Inject\" contains a line break or NUL");
    r.headers.clear();
    // A space in the method would put a second target into the request line.
    r.method = "GET /other";
    const auto method = fx.source.executeBlocking(r, nullptr, {}, std::nullopt);
    ASSERT_FALSE(method);
    EXPECT_TRUE(method.error().message.starts_with("Invalid request: The method")) << method.error().message;
    // The fixture's server is new for this test, so an empty log means that neither send went out.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RequestExecution, StatusTextsAndRefusedStatuses) {
    struct Case {
        int status;
        std::string text;
        bool keepsServerBody;
    };
    // A status is titled by itself (its reason phrase), never as another class, whether the
    // status check lets it through or not.
    for (const auto& c : std::vector<Case>{{206, "Partial Content", true},
                                           {404, "Not Found", true},
                                           {418, "I'm a teapot", true},
                                           {302, "Found", true}}) {
        // The 302 from /status has no Location, so there is nothing to follow and it is returned
        // like any other answer. The text for 418 has to come from the server, since statusText
        // gives "Client Error" for it when the server sends no phrase.
        const auto result = fx.send(getRequest(url("/status/" + std::to_string(c.status))));
        EXPECT_EQ(result.statusCode, c.status);
        EXPECT_EQ(result.statusMessage, c.text);
        EXPECT_EQ(result.response.body, "status body");
    }
    const auto notFound = fx.send(getRequest(url("/status/404")));
    const std::string message = notFound.toMap()["data"].get<std::string>();
    EXPECT_EQ(message, "status body");
    // "status body" is 11 bytes long.
    EXPECT_DOUBLE_EQ(notFound.sizeKb, 11.0 / 1024.0);  // the server's body, as for any answer
    EXPECT_FALSE(notFound.failure) << "a refused status is still the server's answer";
}

TEST(StatusText, TheKnownPhraseThenTheServersThenTheClass) {
    // The built-in phrase wins even over a different one from the server: 404 with "Nope" stays
    // "Not Found". A status without a built-in phrase takes the server's text, and when that is
    // empty, the name of its class: 302 gives "Redirection" and 599 "Server Error".
    EXPECT_EQ(statusText(404, "Nope"), "Not Found");
    EXPECT_EQ(statusText(451, "Unavailable For Legal Reasons"), "Unavailable For Legal Reasons");
    EXPECT_EQ(statusText(302, ""), "Redirection");
    EXPECT_EQ(statusText(418, ""), "Client Error");
    EXPECT_EQ(statusText(599, ""), "Server Error");
    EXPECT_EQ(statusText(101, ""), "Informational");
    EXPECT_EQ(statusText(299, ""), "Success");
}

TEST_F(RequestExecution, TransportFailuresBecomeTitledRecords) {
    // The server is destroyed when the lambda returns, which leaves a port number that was valid a
    // moment ago and now has no listener.
    const int closedPort = [] {
        LoopbackServer s;
        s.start();
        return s.port();
    }();
    const auto refused = fx.send(getRequest("http://127.0.0.1:" + std::to_string(closedPort) + "/"));
    EXPECT_EQ(refused.statusCode, 0);
    EXPECT_EQ(refused.statusMessage, "Connection Error");
    // Said as what happened: this machine's network works, nothing listens on the port.
    EXPECT_EQ(refused.failure, "Connection error: the connection to 127.0.0.1:" + std::to_string(closedPort) +
                                   " was refused: no server accepts connections there (check the host and port, and "
                                   "that the server is running).");
    EXPECT_TRUE(refused.response.body.empty());

    // The token is cancelled before the send begins. Even then the caller gets a titled record
    // with status 0, not an exception.
    auto cancel = std::make_shared<CancelToken>();
    cancel->cancel();
    const auto cancelled = fx.send(getRequest(url("/echo")), std::nullopt, {}, cancel);
    EXPECT_EQ(cancelled.statusCode, 0);
    EXPECT_EQ(cancelled.statusMessage, "Cancelled");
}

TEST(RequestTimeouts, ReceiveTimeoutAndCancelWhileWaiting) {
    SlowServer slow;
    SendFixture fx;
    RequestSettingsModel settings;
    // Counted in seconds, as the expected message says "1 s".
    settings.httpConfiguration.requestTimeout = 1;
    const auto late = fx.send(getRequest(slow.baseUrl() + "/slow"), settings);
    EXPECT_EQ(late.statusCode, 0) << "no server answered 408";
    EXPECT_EQ(late.statusMessage, "Request Timeout");
    // Named by the field that set it, as tolvo-cli names it.
    EXPECT_EQ(late.failure,
              "Request timeout: the server sent nothing for 1 s after the request was sent (the Request Timeout in "
              "Request Settings, Timeouts tab).");

    auto cancel = std::make_shared<CancelToken>();
    // The timed-out send above was the first slow request, so waiting for 2 means waiting until
    // this one has reached the server. Cancelling sooner would only test a send that had not
    // begun.
    std::thread canceller([cancel, &slow] {
        slow.waitForSlowRequests(2);  // cancelled while the server holds the answer
        cancel->cancel();
    });
    const auto cancelled = fx.send(getRequest(slow.baseUrl() + "/slow"), std::nullopt, {}, cancel);
    // The thread uses `slow` by reference and must have ended before the test goes on.
    canceller.join();
    EXPECT_EQ(cancelled.statusMessage, "Cancelled");
}

TEST_F(RequestExecution, SizeLimitAppliesWhileTheBodyArrives) {
    RequestSettingsModel settings;
    settings.securityConfiguration.maxResponseSizeMB = 1;
    const auto big = fx.send(getRequest(url("/big")), settings);
    EXPECT_EQ(big.statusCode, 0);
    EXPECT_EQ(big.statusMessage, "Unknown Error");
    // 1048577 / 1048576 = 1.0000009536743164. The size is given in full, since rounded to a few
    // digits it would read as 1 MB exceeding 1 MB.
    EXPECT_EQ(
        big.failure,
        "An unexpected error occurred: Response size (1.0000009536743164 MB) exceeds maximum allowed size (1 MB)");
    // The limit is inclusive: exactly 1 MB is still accepted.
    EXPECT_EQ(fx.send(getRequest(url("/exact")), settings).statusCode, 200);
    // With no announced length the limit can only be kept by counting the bytes as they come; this
    // body would reach 2.5 MB.
    const auto streamed = fx.send(getRequest(url("/stream")), settings);  // no Content-Length
    EXPECT_EQ(streamed.statusMessage, "Unknown Error");
    // Zero means no limit, not an empty response.
    settings.securityConfiguration.maxResponseSizeMB = 0;
    EXPECT_EQ(fx.send(getRequest(url("/big")), settings).statusCode, 200);
}

TEST_F(RequestExecution, RetriesWithBackOffUntilTheStatusIsAccepted) {
    RequestSettingsModel settings;
    settings.retryConfiguration.enabled = true;
    settings.retryConfiguration.maxRetries = 2;
    // The interval is in the same unit as the recorded waits. Two retries make three calls with
    // two pauses, 500 and then 1000; there is no pause before the first call or after the last.
    settings.retryConfiguration.retryInterval = 500;
    const auto result = fx.send(getRequest(url("/flaky")), settings);
    EXPECT_EQ(result.statusCode, 200);
    EXPECT_EQ(server.flakyCalls.load(), 3);
    EXPECT_EQ(fx.waits, (std::vector<std::int64_t>{500, 1000}));

    // Both counters start afresh, or the server would go on answering 200. With no retries allowed
    // the 503 comes back as a normal answer, even though retrying is enabled.
    server.flakyCalls = 0;
    fx.waits.clear();
    settings.retryConfiguration.maxRetries = 0;
    EXPECT_EQ(fx.send(getRequest(url("/flaky")), settings).statusCode, 503);
    EXPECT_TRUE(fx.waits.empty());
}

TEST_F(RequestExecution, RetriedConnectionFailureReportsTheFirstError) {
    RequestSettingsModel settings;
    settings.retryConfiguration.enabled = true;
    settings.retryConfiguration.maxRetries = 2;
    settings.retryConfiguration.retryInterval = 500;
    // A connection that fails is retried with the same pauses as a refused status. When all
    // attempts are used up, the failure still becomes a titled record.
    const auto result = fx.send(getRequest("http://127.0.0.1:1/"), settings);
    EXPECT_EQ(result.statusMessage, "Connection Error");
    EXPECT_EQ(fx.waits, (std::vector<std::int64_t>{500, 1000}));
}

TEST_F(RequestExecution, SettingsHeadersAndCachePolicyAreSent) {
    RequestSettingsModel settings;
    // Headers from the settings go through variable substitution like those of the request:
    // "{{name}}" must arrive as "resolved".
    settings.headerConfiguration.customHeaders = {{"X-Env", "{{name}}", true}};
    settings.performanceConfiguration.cachePolicy = CachePolicy::noCache;
    const auto headers = echoed(fx.send(getRequest(url("/echo")), settings, {{"name", "resolved"}}))["headers"];
    EXPECT_EQ(headers["X-Env"], "resolved");
    EXPECT_EQ(headers["Cache-Control"], "no-cache, no-store, must-revalidate");
    EXPECT_EQ(headers["Pragma"], "no-cache");
}

TEST(RequestCookies, OnlyRequestsWithAWorkspaceUseTheJar) {
    ApiServer server;
    auto table = std::make_shared<MemoryCookieTable>();
    // Held by a shared pointer because an atomic cannot be copied into the lambda; the
    // repository's functions thus keep the counter and the table alive themselves.
    auto nextId = std::make_shared<std::atomic<std::int64_t>>(1);
    auto repository = std::make_shared<CookieRepository>(
        [table] { return table; }, [nextId] { return nextId->fetch_add(1); }, [](const CookieChange&) {});
    DioRequestDataSource source({.cookieInterceptor = std::make_shared<CookieInterceptor>(repository)});
    // No workspace is given, so the cookie from the redirect must not be stored, although the
    // source has an interceptor.
    const auto anonymous = source.executeBlocking(getRequest(server.baseUrl() + "/hop"), nullptr, {}, std::nullopt);
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->statusCode, 200);  // the redirect was followed
    EXPECT_TRUE(table->rows.empty());

    // Within one send the cookie is stored from the 302 and already sent on to /landing, so the
    // interceptor has to run for each hop and not just once per send.
    const auto stored =
        source.executeBlocking(getRequest(server.baseUrl() + "/hop"), nullptr, {}, std::nullopt, {.workspaceId = 7});
    ASSERT_TRUE(stored);
    ASSERT_EQ(table->rows.size(), 1u);
    EXPECT_EQ(echoed(*stored)["headers"]["Cookie"], "session=abc");
}

TEST(RequestTls, CertificateCheckingIsPerRequest) {
    TlsLoopbackServer tls;
    SendFixture fx;
    // The default settings check the certificate, and the test server's does not pass. The failure
    // gets a title of its own, apart from ordinary connection errors.
    const auto checked = fx.send(getRequest(tls.baseUrl() + "/"));
    EXPECT_EQ(checked.statusCode, 0);
    EXPECT_EQ(checked.statusMessage, "SSL Certificate Error");
    EXPECT_TRUE(checked.failure);

    RequestSettingsModel unchecked;
    unchecked.securityConfiguration.sslVerification = false;
    const auto accepted = fx.send(getRequest(tls.baseUrl() + "/"), unchecked);
    EXPECT_EQ(accepted.statusCode, 200);
    EXPECT_EQ(accepted.response.body, "secure");

    // The unchecked connection is not reused by a later request that checks.
    EXPECT_EQ(fx.send(getRequest(tls.baseUrl() + "/")).statusMessage, "SSL Certificate Error");
}

TEST(RequestTls, ClientCertificateGoesOnlyWithTheRequestThatAsksForIt) {
    TlsLoopbackServer tls(true);
    SendFixture fx;
    RequestSettingsModel withCert;
    // Verification of the server is off in both sends, so the client certificate is the only thing
    // that can decide between them.
    withCert.securityConfiguration.sslVerification = false;
    withCert.securityConfiguration.clientCertificate = {true, tls.certificates().clientCert.string(),
                                                        tls.certificates().clientKey.string(), "", "PEM"};
    withCert.securityConfiguration.tlsVersion.minimum = TLSVersion::tls10;
    EXPECT_EQ(fx.send(getRequest(tls.baseUrl() + "/"), withCert).statusCode, 200);

    RequestSettingsModel without;
    without.securityConfiguration.sslVerification = false;
    const auto refused = fx.send(getRequest(tls.baseUrl() + "/"), without);
    // How the refusal shows is left open. The proof is the count: still 1, so the second send
    // neither got through nor used the connection that the first one had opened with its
    // certificate.
    EXPECT_NE(refused.statusCode, 200);
    EXPECT_EQ(tls.requestCount(), 1);
}

TEST(RequestTls, AServerOutsideTheTlsRangeIsToldAsTheRangeNotAsCertificates) {
    TlsLoopbackServer tls(false, true);  // TLS 1.2 at most
    SendFixture fx;
    RequestSettingsModel onlyTls13;
    // With verification off, a certificate cannot be the reason for the failure; only the versions
    // are left, as the client wants at least 1.3 and the server offers at most 1.2.
    onlyTls13.securityConfiguration.sslVerification = false;
    onlyTls13.securityConfiguration.tlsVersion.minimum = TLSVersion::tls13;
    const auto refused = fx.send(getRequest(tls.baseUrl() + "/"), onlyTls13);
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.statusCode, 0);
    EXPECT_EQ(refused.statusMessage, "SSL/TLS Error");
    const std::string message = *refused.failure;
    // The message must lead the user to the setting that helps. Advice to disable verification
    // would be useless here, since it is already disabled.
    EXPECT_NE(message.find("TLS Version Range"), std::string::npos) << message;
    EXPECT_EQ(message.find("Disable SSL verification"), std::string::npos) << message;
    // The handshake fails before any HTTP is exchanged, so the server counts no request.
    EXPECT_EQ(tls.requestCount(), 0);

    // Within the range the same server answers.
    onlyTls13.securityConfiguration.tlsVersion.minimum = TLSVersion::tls12;
    EXPECT_EQ(fx.send(getRequest(tls.baseUrl() + "/"), onlyTls13).statusCode, 200);
}

TEST(ResponseRecord, HeaderBytesOutsideUtf8ReadAsLatin1AndTheRecordStaysText) {
    // Written out byte by byte so that the reason phrase, header values and even a header name can
    // hold bytes that are not valid UTF-8.
    RawReplyServer server(
        "HTTP/1.1 200 Fine \xA7\r\n"
        "Content-Disposition: attachment; filename=\"r\xE9sum\xE9.txt\"\r\n"
        "X-Mixed: caf\xC3\xA9 \xFF\r\n"
        "X-\xE9: name\r\n"
        "Content-Length: 2\r\n\r\nok");
    SendFixture fx;
    const auto result = fx.send(getRequest(server.baseUrl() + "/"));
    EXPECT_EQ(result.statusCode, 200);
    // The byte A7 is read as Latin-1 and kept as its UTF-8 form, C2 A7.
    EXPECT_EQ(result.response.statusMessage, "Fine \xC2\xA7");
    EXPECT_EQ(result.response.headers.get("content-disposition"), "attachment; filename=\"r\xC3\xA9sum\xC3\xA9.txt\"");
    // Conversion goes by the byte, not by the value: the valid pair C3 A9 stays as it is and only
    // the stray FF becomes C3 BF. Converting the whole value would have turned the pair into four
    // bytes.
    EXPECT_EQ(result.response.headers.get("x-mixed"), "caf\xC3\xA9 \xC3\xBF");
    EXPECT_EQ(result.response.headers.get("X-\xC3\xA9"), "name");
    EXPECT_EQ(result.response.body, "ok");
    // Writing JSON with bytes that are not UTF-8 would throw, so a record that can be parsed back
    // shows that all its text was converted. Each header maps to a list of values, as a name can
    // repeat.
    const auto map = nlohmann::json::parse(result.toJson());
    EXPECT_EQ(map["headers"]["X-Mixed"][0], "caf\xC3\xA9 \xC3\xBF");
}

TEST(ResponseRecord, MapFormsAndErrorRecords) {
    // A failure has no status, no body and no size: only what went wrong.
    const auto record = DioRequestDataSource::failureRecord(12, "Internal Error", "boom");
    const auto map = record.toMap();
    std::vector<std::string> keys;
    for (const auto& [k, v] : map.items()) keys.push_back(k);
    // The keys are compared in order, so the order of writing is part of the format.
    EXPECT_EQ(keys, (std::vector<std::string>{"durationMs", "sizeKb", "statusCode", "statusMessage", "headers", "data",
                                              "error"}));
    // The map says null where the struct itself holds 0, so a reader can tell a failure from a
    // status.
    EXPECT_EQ(map["statusCode"], nullptr);
    EXPECT_EQ(map["data"], nullptr);
    EXPECT_EQ(map["error"], "boom");
    EXPECT_EQ(record.sizeKb, 0.0);
    EXPECT_EQ(record.durationMs, 12);

    // Records are read with the body under "body" but written with it under "data"; whoever
    // changes one name has to look at the other.
    const auto read = ResponseWithMetrics::fromMap(Json{{"headers", {{"a", {"1", "2"}}}},
                                                        {"body", {{"x", 1}}},
                                                        {"statusCode", 201},
                                                        {"statusMessage", "Created"},
                                                        {"durationMs", 5},
                                                        {"sizeKb", 1}});
    EXPECT_EQ(read.response.headers.values("a"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(read.toMap()["data"], (Json{{"x", 1}}));
    EXPECT_TRUE(read.hasBody);
    // A stored response whose body was not kept has no body at all, not an empty one.
    const auto bodiless = ResponseWithMetrics::fromMap(Json{
        {"statusCode", 200}, {"statusMessage", "OK"}, {"durationMs", 5}, {"sizeKb", 20480}, {"metadataOnly", true}});
    EXPECT_FALSE(bodiless.hasBody);
    // A record without its required fields is refused with an exception rather than filled up with
    // defaults.
    EXPECT_THROW(ResponseWithMetrics::fromMap(Json{{"statusCode", 1}}), RecordReadError);

    // A stored failure reads back as one, also from a file of an earlier version, which kept a
    // made-up body and status 0 for it.
    const Json storedFailures[] = {
        {{"statusCode", nullptr},
         {"statusMessage", "Request Timeout"},
         {"error", "too slow"},
         {"durationMs", 5},
         {"sizeKb", 0}},
        {{"statusCode", 0},
         {"statusMessage", "Connection Error"},
         {"body", {{"error", "too slow"}, {"success", false}}},
         {"durationMs", 5},
         {"sizeKb", 0.01}},
    };
    for (const auto& stored : storedFailures) {
        // Both forms must end up the same. In the second, the text is taken from the "error"
        // member of the stored body, and that body is then dropped, as no server ever sent it.
        const auto failure = ResponseWithMetrics::fromMap(stored);
        EXPECT_EQ(failure.failure, "too slow") << stored;
        EXPECT_EQ(failure.statusCode, 0);
        EXPECT_FALSE(failure.hasBody);
        EXPECT_TRUE(failure.response.body.empty());
    }
}

TEST(ResponseRecord, SslErrorSentences) {
    // The texts are matched without regard to case, and by a part of the message. A text that fits
    // no known cause gives an empty sentence, so the caller has nothing to add.
    EXPECT_EQ(DioRequestDataSource::describeSslError("certificate has EXPIRED"),
              "The server's certificate has expired.");
    EXPECT_EQ(DioRequestDataSource::describeSslError("self signed certificate"),
              "The certificate is self-signed or from an unknown CA.");
    EXPECT_EQ(DioRequestDataSource::describeSslError("nothing"), "");
    EXPECT_TRUE(DioRequestDataSource::isSslRelatedError("X509 failure"));
    // A version mismatch has two wordings, depending on which side gives up: an alert received
    // from the peer, or a protocol that the local library does not support. Both must be
    // recognised, while a failed certificate check must not be.
    EXPECT_TRUE(DioRequestDataSource::isTlsVersionRefusal("error:0A00042E:SSL routines::tlsv1 alert protocol version"));
    EXPECT_TRUE(DioRequestDataSource::isTlsVersionRefusal("SSL routines::unsupported protocol"));
    EXPECT_FALSE(DioRequestDataSource::isTlsVersionRefusal("certificate verify failed"));
    // A plain answer read as TLS is no refusal of versions.
    EXPECT_FALSE(DioRequestDataSource::isTlsVersionRefusal("error:0A00010B:SSL routines::wrong version number"));
    // "wrong version number" sounds like a version refusal but usually means that the server spoke
    // plain HTTP on this port, which is why it has a check of its own.
    EXPECT_TRUE(DioRequestDataSource::isPlainAnswerToTls("error:0A00010B:SSL routines::wrong version number"));
    EXPECT_FALSE(DioRequestDataSource::isSslRelatedError("refused"));
}

}  // namespace
}  // namespace tolvo::testkit
