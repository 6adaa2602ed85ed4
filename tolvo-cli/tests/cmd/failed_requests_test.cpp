// Requests of a run that get no usable response, as the desktop application reads them from the
// console tool's NDJSON lines: each names its failure and says how long it took, a request that
// reached a server is a failure and never "not sent", and only a request refused before any
// connection counts as not sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/compressed_bodies.h"
#include "testing/full_backlog_listener.h"
#include "testing/loopback_server.h"
#include "testing/raw_reply_server.h"
#include "testing/slow_server.h"
#include "testing/tls_loopback_server.h"
#include "tolvo-cli/tests/convert/cli_run.h"

namespace {

using nlohmann::json;

json request(const std::string& name, const std::string& url, json extra = json::object()) {
    json r{{"id", name}, {"name", name}, {"method", "GET"}, {"url", url}, {"timeout", 1.0}};
    r.update(extra);
    return r;
}

TEST(FailedRequests, EachNamesItsFailureAndOnlyThoseThatNeverLeftAreNotSent) {
    std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
    while (manyHeaders.size() < 400 * 1024) manyHeaders += "X-Filler: " + std::string(80, 'f') + "\r\n";
    tolvo::testkit::RawReplyServer cutHead("HTTP/1.1 500 Internal Server Error\r\nContent-Le");
    tolvo::testkit::RawReplyServer endlessHead(manyHeaders);
    tolvo::testkit::RawReplyServer shortBody("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello");
    tolvo::testkit::RawReplyServer noStatusLine("hello, no HTTP here\r\n\r\n");
    tolvo::testkit::TlsLoopbackServer selfSigned;
    tolvo::testkit::TlsLoopbackServer wantsCertificate(/*requireClientCertificate=*/true);
    // A compressed body whose Content-Length is its own, cut or not in its encoding.
    const auto compressedReply = [](const char* coding, const std::string& bytes) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: ") + coding +
               "\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" + bytes;
    };
    const std::string gzip = tolvo::testkit::gzipped(R"({"row":"cut","pad":")" + std::string(4000, 'p') + "\"}");
    tolvo::testkit::RawReplyServer cutGzip(compressedReply("gzip", gzip.substr(0, gzip.size() / 2)));
    tolvo::testkit::RawReplyServer badBrotli(compressedReply("br", tolvo::testkit::notBrotli()));
    tolvo::testkit::SlowServer silent;
    tolvo::testkit::EchoServer echo;
    echo.start();
    tolvo::testkit::FullBacklogListener unanswered;

    const struct {
        json request;
        const char* errorName;  // nullptr: answered
        bool notSent;
        std::string error;  // the start of the error text
    } cases[] = {
        {request("cut head", cutHead.baseUrl() + "/a"), "Malformed Response", false, "request failed: malformed"},
        {request("endless head", endlessHead.baseUrl() + "/a"), "Malformed Response", false, "request failed: "},
        {request("short body", shortBody.baseUrl() + "/a"), "Incomplete Response", false,
         "failed to read response body: "},
        {request("self-signed", selfSigned.baseUrl() + "/a"), "SSL Certificate Error", false, "request failed: SSL"},
        // The run's time-out bounds the whole exchange, as the request tab's total time-out does.
        {request("silent", silent.baseUrl() + "/slow"), "Total Timeout", false, "request failed: "},
        // Said as what happened, as Send says it.
        {request("refused", "http://127.0.0.1:9/a"), "Connection Error", false,
         "request failed: the connection to 127.0.0.1:9 was refused: no server accepts connections there"},
        {request("unresolved", "{{base}}/a"), "Unresolved Variable", true, "unresolved variable {{base}}"},
        {request("bad header", echo.baseUrl() + "/a",
                 {{"headers", json::array({{{"key", "X-Bad"}, {"value", "a\nb"}, {"enabled", true}}})}}),
         "Invalid Request", true, "failed to create request: "},
        // Named and told as Send tells it.
        {request("no status line", noStatusLine.baseUrl() + "/a"), "Malformed Response", false,
         "request failed: malformed HTTP response: it has no status line"},
        // Its own receive time-out ends the wait long before its whole time-out, named by its field.
        {request("silent past its receive time-out", silent.baseUrl() + "/slow",
                 {{"timeout", 20.0}, {"receiveTimeout", 1.0}}),
         "Request Timeout", false,
         "request failed: the server sent nothing for 1 s after the request was sent (the Request Timeout in "
         "Request Settings, Timeouts tab)"},
        // A connection that is never made ends at its own connect time-out, named by its field and told as the
        // tab tells it.
        {request("never connected", unanswered.baseUrl() + "/a", {{"timeout", 20.0}, {"connectTimeout", 1.0}}),
         "Connection Timeout", false,
         "request failed: the connection to 127.0.0.1:" + std::to_string(unanswered.port()) +
             " was not made within 1 s, the request's connect time-out: the host did not answer"},
        // A request whose settings take any certificate is answered by the same server.
        {request("self-signed, not verified", selfSigned.baseUrl() + "/a", {{"verifySsl", false}}), nullptr, false, ""},
        // A compressed body cut short or not in its encoding is no answer, as a short identity body is none.
        {request("gzip cut short", cutGzip.baseUrl() + "/a"), "Incomplete Response", false,
         "failed to read response body: the gzip body ends before its compressed stream does"},
        {request("not brotli", badBrotli.baseUrl() + "/a"), "Malformed Response", false,
         "failed to read response body: malformed HTTP response: the body is not in its Content-Encoding (br)"},
        // A server that asks for a client certificate the request has none of says so, and where to set one.
        {request("certificate wanted", wantsCertificate.baseUrl() + "/a", {{"verifySsl", false}}),
         "Client Certificate Required", false,
         "request failed: the server 127.0.0.1:" + wantsCertificate.baseUrl().substr(18) +
             " asked for a client certificate, and the request has none: set one under Client Certificate in "
             "Request Settings, Security tab"},
        // A body file that is not there: that request alone is not sent, naming the file.
        {request("missing body file", echo.baseUrl() + "/file",
                 {{"method", "POST"}, {"body", {{"type", "binary"}, {"filePath", "/nonexistent/upload.bin"}}}}),
         "Invalid Request", true,
         "failed to create request: the body file \"/nonexistent/upload.bin\" cannot be sent: File not found: "
         "/nonexistent/upload.bin"},
        {request("answered", echo.baseUrl() + "/a",
                 {{"parameters", json::array({{{"key", "page"}, {"value", "2"}, {"enabled", true}},
                                              {{"key", "off"}, {"value", "x"}, {"enabled", false}}})}}),
         nullptr, false, ""},
    };
    json requests = json::array();
    for (const auto& c : cases) requests.push_back(c.request);
    const auto run =
        convert_tests::cli({"--format", "ndjson"}, json{{"version", "1.0"}, {"requests", requests}}.dump());
    silent.release();
    EXPECT_EQ(run.exitCode, 1) << run.err;

    const auto lines = convert_tests::streamLines(run.out);
    const auto results = convert_tests::linesOfType(lines, "result");
    ASSERT_EQ(results.size(), std::size(cases)) << run.out;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& c = cases[i];
        const auto& r = results[i];
        SCOPED_TRACE(c.request["name"].get<std::string>());
        if (!c.errorName) {
            EXPECT_EQ(r["statusCode"], 200);
            EXPECT_FALSE(r.contains("errorName"));
            continue;
        }
        EXPECT_TRUE(r["statusCode"].is_null()) << r;
        EXPECT_EQ(r.value("errorName", ""), c.errorName) << r;
        EXPECT_EQ(r.value("notSent", false), c.notSent) << r;
        EXPECT_EQ(r["error"].get<std::string>().rfind(c.error, 0), 0u) << r;
    }
    // The servers saw the requests the run says left.
    EXPECT_EQ(cutHead.connections(), 1);
    EXPECT_EQ(endlessHead.connections(), 1);
    EXPECT_EQ(shortBody.connections(), 1);
    EXPECT_EQ(noStatusLine.connections(), 1);
    EXPECT_EQ(selfSigned.requestCount(), 1) << "only the request that takes any certificate got through";
    ASSERT_EQ(echo.requests().size(), 1u) << "the bad header never left";
    // The URL that went out, parameters included, is the one reported.
    EXPECT_EQ(echo.requests()[0].target, "/a?page=2");
    EXPECT_EQ(results.back()["url"], echo.baseUrl() + "/a?page=2");
    // A request that waited for its time-out took that long (the time-out and the time reported
    // are taken apart, so whole milliseconds may read one less); one that never left took nothing.
    EXPECT_GE(results[4]["responseTime"].get<int>(), 999);
    EXPECT_EQ(results[6]["responseTime"], 0);
    EXPECT_GE(results[9]["responseTime"].get<int>(), 999);
    EXPECT_LT(results[9]["responseTime"].get<int>(), 15000) << "ended by its receive time-out, not the whole one";
    EXPECT_LT(results[10]["responseTime"].get<int>(), 15000) << "ended by its connect time-out, not the whole one";

    const auto summary = convert_tests::linesOfType(lines, "summary");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["success"], 2);
    EXPECT_EQ(summary[0]["failure"], 15);
    EXPECT_EQ(summary[0]["notSent"], 3);
    EXPECT_EQ(cutGzip.connections(), 1);
    EXPECT_EQ(badBrotli.connections(), 1);
    EXPECT_EQ(wantsCertificate.requestCount(), 0);
}

}  // namespace
