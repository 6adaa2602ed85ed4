// Sends that get no status from a faulty or silent server, as a user meets them: the response
// panel says what went wrong and shows no status code, size or body; the history keeps the
// failure with no status; and an agent reading the history through the MCP server counts no
// server error that never happened.
#include <QLabel>
#include <QThreadPool>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/mcp/mcp_server.h"
#include "presentation/common/response_viewer/code_forge_response_viewer.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/common/response_viewer/response_placeholders.h"
#include "repository/history/response_history_repository.h"
#include "request_tab_fixture.h"
#include "testing/compressed_bodies.h"
#include "testing/raw_reply_server.h"
#include "testing/slow_server.h"
#include "testing/tls_loopback_server.h"
#include "tests/core_mcp/mcp_test_support.h"

namespace tolvo::testing {
namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Takes every request to "/never" and answers none until it goes: no time-out of its own ends a
// send to it.
class NeverAnswers : public testkit::LoopbackServer {
public:
    NeverAnswers() {
        http().Get("/never", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            arrived_.push_back(req.target);
            gone_.wait(lock, [this] { return going_; });
            res.status = 204;
        });
        start();
    }
    ~NeverAnswers() {
        {
            std::lock_guard lock(mutex_);
            going_ = true;
        }
        gone_.notify_all();
        stop();
    }
    // The targets of the requests that arrived, in order.
    std::vector<std::string> arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

private:
    std::mutex mutex_;
    std::condition_variable gone_;
    std::vector<std::string> arrived_;
    bool going_ = false;
};

struct SendFailures : RequestTabApp {
    // Clicks Send and waits until the outcome is shown and stored.
    const ResponseWithMetrics* sendAndStore(TabContentWidget* tab) {
        click(tab->sendButton());
        if (!stored(tab)) return nullptr;
        return std::get<LoadRequestResponse>(tab->executionBloc().state()).response.get();
    }

    // A session with the application's MCP server, and one tool call's answer as JSON.
    std::string openMcpSession() {
        using namespace mcp::testsupport;
        auto& server = mcp::McpServer::instance();
        EXPECT_TRUE(waitFor([&] { return server.isRunning(); }, 30000));
        return initializeProbe(*server.port()).header("Mcp-Session-Id");
    }
    Json callTool(const std::string& session, const std::string& name, const Json& arguments) {
        using namespace mcp::testsupport;
        const auto reply = post(*mcp::McpServer::instance().port(),
                                message(2, "tools/call", Json{{"name", name}, {"arguments", arguments}}),
                                {{"Mcp-Session-Id", session}});
        const Json text = reply.json()["result"]["content"][0]["text"];
        return text.is_string() ? Json::parse(text.get<std::string>(), nullptr, false) : Json(reply.body);
    }
};

TEST_F(SendFailures, EachIsShownAndStoredAsWhatWentWrongWithNoStatusAndTheAgentCountsNoServerError) {
    std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
    while (manyHeaders.size() < 400 * 1024) manyHeaders += "X-Filler: " + std::string(80, 'f') + "\r\n";
    testkit::RawReplyServer cutHead("HTTP/1.1 500 Internal Server Error\r\nContent-Le");
    testkit::RawReplyServer endlessHead(manyHeaders);
    testkit::RawReplyServer shortBody("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello");
    testkit::RawReplyServer dropped("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhel",
                                    testkit::RawReplyServer::Ending::reset);
    testkit::TlsLoopbackServer selfSigned;
    testkit::SlowServer silent;
    testkit::RawReplyServer plainPort("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    const auto compressedReply = [](const char* coding, const std::string& bytes) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: ") + coding +
               "\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" + bytes;
    };
    const std::string gzip = testkit::gzipped(R"({"cut":")" + std::string(4000, 'p') + "\"}");
    testkit::RawReplyServer cutGzip(compressedReply("gzip", gzip.substr(0, gzip.size() / 2)));
    testkit::RawReplyServer badBrotli(compressedReply("br", testkit::notBrotli()));
    std::string tlsToPlainPort = plainPort.baseUrl() + "/";
    tlsToPlainPort.replace(0, std::string_view("http").size(), "https");
    const struct {
        const char* name;
        std::string url;
        QString title;
        std::string says;  // the beginning of the message
    } cases[] = {
        {"a head cut off", cutHead.baseUrl() + "/", QStringLiteral("Malformed Response"),
         "The server sent a malformed HTTP response: the response head is incomplete."},
        {"headers without end", endlessHead.baseUrl() + "/", QStringLiteral("Malformed Response"),
         "The server sent a malformed HTTP response: the response head is larger than 256 KB."},
        {"a connection the server reset", dropped.baseUrl() + "/", QStringLiteral("Connection Error"),
         "Connection error: the server reset the connection before its response was complete."},
        {"a body shorter than its Content-Length", shortBody.baseUrl() + "/", QStringLiteral("Incomplete Response"),
         "The server answered \"200 OK\" but closed the connection after 5 of the 100 body bytes its Content-Length "
         "announced"},
        {"a certificate nobody vouches for", selfSigned.baseUrl() + "/", QStringLiteral("SSL Certificate Error"),
         "SSL certificate verification failed."},
        // Named by the field that set the time-out, which the message names too.
        {"a server that never answers", silent.baseUrl() + "/slow", QStringLiteral("Request Timeout"),
         "Request timeout: the server sent nothing for 1 s after the request was sent (the Request Timeout in "
         "Request Settings, Timeouts tab)."},
        // A compressed body is whole or it is no answer, as a short identity body is none.
        {"a gzip body cut short", cutGzip.baseUrl() + "/", QStringLiteral("Incomplete Response"),
         "The gzip body ends before its compressed stream does: the response is incomplete."},
        {"a body that is no brotli", badBrotli.baseUrl() + "/", QStringLiteral("Malformed Response"),
         "The server sent a malformed HTTP response: the body is not in its Content-Encoding (br)."},
        // No TLS version range would help: the port does not speak TLS.
        {"TLS asked of a plain HTTP port", tlsToPlainPort, QStringLiteral("SSL/TLS Error"),
         "SSL/TLS handshake failed: the server did not answer in TLS, as a plain HTTP port does."},
    };
    ASSERT_NE(openNewRequest(), nullptr);
    auto defaults = app->services().requestSettings->readGlobalSettingsOrThrow();
    defaults.httpConfiguration.connectionTimeout = 1;
    defaults.httpConfiguration.requestTimeout = 1;  // the silent server holds its answer for ten seconds
    app->services().requestSettings->saveGlobalSettings(defaults);

    std::vector<std::int64_t> nodes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestData request;
        request.url = c.url;
        TabContentWidget* tab = openStoredRequest(request, c.name);
        ASSERT_NE(tab, nullptr);
        nodes.push_back(tab->tabBloc().tabContentId());
        const ResponseWithMetrics* outcome = sendAndStore(tab);
        ASSERT_NE(outcome, nullptr);

        // The screen: what went wrong, no number and no size a server never sent, no body.
        OptimizedResponseViewer* panel = tab->responsePanel();
        ASSERT_TRUE(waitFor([&] { return panel->failureNotice()->isVisible(); }));
        // The chip has room for the whole title in this window ("SSL Certificate Error" too).
        EXPECT_EQ(panel->statusBadge()->text(), c.title);
        EXPECT_EQ(panel->failureNotice()->title(), c.title);
        EXPECT_TRUE(panel->failureNotice()->message().startsWith(QString::fromStdString(c.says)))
            << panel->failureNotice()->message().toStdString();
        EXPECT_FALSE(panel->bodyView()->isVisible());
        EXPECT_FALSE(panel->size()->isVisible());
        EXPECT_EQ(panel->failureNotice()->message().toStdString(), outcome->failure.value_or(""));

        // The history: the row has no status, the file the message and no body.
        const auto row = app->services().history->getLatestResponseByNodeId(nodes.back());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->statusCode, std::nullopt);
        EXPECT_EQ(row->statusMessage, c.title.toStdString());
        const std::string written = fileText(row->responseFilePath);
        ASSERT_TRUE(written.starts_with("LUMO_V2\n")) << written;
        const auto file = nlohmann::json::parse(written.substr(8, written.find('\n', 8) - 8), nullptr, false);
        ASSERT_TRUE(file.is_object()) << written;
        EXPECT_TRUE(file["statusCode"].is_null());
        EXPECT_EQ(file["error"], outcome->failure.value_or(""));
        EXPECT_EQ(written.find("success"), std::string::npos) << "no made-up body";
    }
    silent.release();

    // The agent: the collections are shared with it, and it reads the history.
    for (const auto node : nodes)
        app->services().collections->updateShareWithAI(*app->services().collections->getNodeById(node)->parentId, true);
    const std::string session = openMcpSession();
    ASSERT_FALSE(session.empty());
    const Json found = callTool(session, "search_responses", Json{{"query", "127.0.0.1"}});
    ASSERT_EQ(found["count"], std::size(cases)) << found;
    for (const auto& match : found["matches"]) {
        EXPECT_TRUE(match["statusCode"].is_null()) << match;
        EXPECT_TRUE(match["error"].is_string()) << match;
    }
    const Json patterns = callTool(session, "detect_error_patterns", Json::object());
    EXPECT_EQ(patterns["totalErrors"], std::size(cases)) << patterns;
    ASSERT_EQ(patterns["byStatusCode"].size(), 1u) << patterns;
    EXPECT_EQ(patterns["byStatusCode"][0]["bucket"], "network") << "no 4xx or 5xx the servers never sent";
    for (const auto& sample : patterns["errorSamples"]) {
        EXPECT_EQ(sample["statusCode"], 0) << sample;
        EXPECT_NE(sample["errorSnippet"], "(no body available)") << sample;
    }
}

// Cancelled while the server has not answered, the send is over on the screen too: the button
// reads "Send" again and the response pane leaves "Sending request..." for the panel, with the
// request's earlier response when it has one.
TEST_F(SendFailures, ACancelledSendLeavesTheLoadingViewForThePanel) {
    NeverAnswers silent;
    TabContentWidget* fresh = openNewRequest();
    ASSERT_NE(fresh, nullptr);
    RequestData request;
    request.url = url("/echo");
    TabContentWidget* answered = openStoredRequest(request, "Answered before");
    ASSERT_NE(answered, nullptr);
    ASSERT_TRUE(send(answered));
    ASSERT_TRUE(stored(answered));

    struct Case {
        const char* what;
        TabContentWidget* tab;
        QString status;  // what the panel's status shows after the cancel
    };
    for (const Case& c :
         {Case{"a new request", fresh, QString()}, Case{"one with a response", answered, QStringLiteral("200 OK")}}) {
        SCOPED_TRACE(c.what);
        click(strip->headers()[c.tab == fresh ? 0 : 1]);
        ASSERT_TRUE(waitFor([&] { return strip->shownContent() == c.tab; }));
        typeInto(c.tab->urlField()->lineEdit(), QString::fromStdString(silent.baseUrl() + "/never"));
        const std::size_t before = silent.arrived().size();
        click(c.tab->sendButton());
        ASSERT_TRUE(waitFor([&] { return silent.arrived().size() == before + 1; }));
        ASSERT_TRUE(waitFor([&] { return c.tab->loadingText()->isVisible(); }));
        EXPECT_EQ(c.tab->sendButton()->props().text, QStringLiteral("Cancel"));

        click(c.tab->sendButton());
        EXPECT_TRUE(waitFor([&] { return c.tab->responsePanel()->isVisible(); }));
        EXPECT_FALSE(c.tab->loadingText()->isVisible());
        EXPECT_EQ(c.tab->sendButton()->props().text, QStringLiteral("Send"));
        auto* status = c.tab->responsePanel()->statusBadge();
        if (c.status.isEmpty())
            EXPECT_FALSE(status->isVisible());
        else
            EXPECT_TRUE(waitFor([&] { return status->isVisible() && status->text() == c.status; }))
                << status->text().toStdString();
    }
}

// The user edits a stored request, sends it at once to a server that never answers and quits
// while it waits: the send ends with the quit, not by its own time-outs (half a minute), so no
// worker outlives the quit's wait for them (and the services its job uses); the edit, typed too
// short a time ago to have been written yet, is there at the next start, as the server received
// it.
TEST_F(SendFailures, QuittingWhileASendWaitsOnASilentServerEndsTheSendAndKeepsTheEditJustTyped) {
    NeverAnswers silent;
    ASSERT_NE(openNewRequest(), nullptr);
    RequestData request;
    request.url = silent.baseUrl() + "/never";
    TabContentWidget* tab = openStoredRequest(request, "Silent");
    ASSERT_NE(tab, nullptr);
    const std::int64_t node = tab->tabBloc().tabContentId();
    typeInto(tab->urlField()->lineEdit(), QStringLiteral("?q=1"), false);
    click(tab->sendButton());
    ASSERT_TRUE(waitFor([&] { return silent.arrived().size() == 1; }));
    EXPECT_TRUE(std::holds_alternative<RequestExecutionLoading>(tab->executionBloc().state()));

    app->shutDown();
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0) << "a worker outlived the quit's wait";

    stop();
    start();
    const RequestData saved = app->services().requests->getPersisted(node);
    EXPECT_EQ(saved.url, silent.baseUrl() + "/never");
    ASSERT_EQ(saved.params.size(), 1u);
    EXPECT_EQ(saved.params[0].key + "=" + saved.params[0].value, "q=1");
    EXPECT_EQ(silent.arrived(), std::vector<std::string>{"/never?q=1"}) << "what was sent, once";
}

}  // namespace
}  // namespace tolvo::testing
