// A response body cut at the size the application keeps, sent by an agent through the MCP
// server: its answer says the body was cut, the history keeps the mark, and the request's tab
// shows the notice whole in the smallest window.
#include <QLabel>

#include <fstream>

#include "core/mcp/mcp_server.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "request_tab_fixture.h"
#include "services/mcp/mcp_settings.h"
#include "tests/core_mcp/mcp_test_support.h"

namespace tolvo::testing {
namespace {

struct CutBody : RequestTabApp {
    Json callTool(const std::string& name, const Json& arguments) {
        using namespace mcp::testsupport;
        auto& server = mcp::McpServer::instance();
        EXPECT_TRUE(waitFor([&] { return server.isRunning(); }, 30000));
        const int port = *server.port();
        const auto opened = initializeProbe(port);
        // A body of over 100 MB takes its time through a sanitizer build on a busy machine.
        const auto reply = post(port, message(2, "tools/call", Json{{"name", name}, {"arguments", arguments}}),
                                {{"Mcp-Session-Id", opened.header("Mcp-Session-Id")}}, std::chrono::seconds(240));
        const Json parsed = reply.json();
        if (!parsed.is_object()) return Json{{"unreadableReply", reply.body}, {"status", reply.status}};
        // An error answer has no result: say what came instead of reading past it.
        const Json text = parsed.value(Json::json_pointer("/result/content/0/text"), Json());
        return text.is_string() ? Json::parse(text.get<std::string>(), nullptr, false) : Json(reply.body);
    }
};

TEST_F(CutBody, AnAgentsSendSaysTheBodyWasCutTheHistoryKeepsItAndTheNoticeFitsTheSmallestWindow) {
    preferences.setBool(mcp::McpSettings::kAutoApproveActionsKey, true);
    ASSERT_NE(openNewRequest(), nullptr);
    // Over 100 MB through a sanitizer build on a busy machine can take longer than the default
    // total timeout of 30 s; the cut is what this test is about, not the clock.
    auto defaults = app->services().requestSettings->readGlobalSettingsOrThrow();
    defaults.httpConfiguration.totalTimeout = 600;
    defaults.httpConfiguration.requestTimeout = 600;
    app->services().requestSettings->saveGlobalSettings(defaults);
    auto& collections = *app->services().collections;
    const auto collection = collections.insertNode("Exports", "collection", workspaceId(), std::nullopt);
    collections.updateShareWithAI(collection, true);
    RequestData request;
    request.url = url("/huge");
    const auto node = collections.createRequestInCollection("Full export", collection, request, workspaceId());

    const Json answer = callTool("send_request", Json{{"id", std::to_string(node)}});
    ASSERT_TRUE(answer.is_object()) << answer.dump().substr(0, 400);
    ASSERT_EQ(answer.value("statusCode", 0), 200) << answer.dump().substr(0, 400);
    EXPECT_EQ(answer.value("bodyTruncated", false), true);
    EXPECT_EQ(answer.value("bodyNote", std::string()),
              "The response body was larger than 100 MB and was cut: only its beginning was received.");

    const auto row = app->services().history->getLatestResponseByNodeId(node);
    ASSERT_TRUE(row);
    std::ifstream file(row->responseFilePath, std::ios::binary);
    std::string meta;
    std::getline(file, meta);  // the format's marker
    std::getline(file, meta);
    EXPECT_EQ(Json::parse(meta, nullptr, false).value("bodyTruncated", false), true) << meta;

    // In the smallest window: the request's tab lists the agent's send in its history, whose tab
    // says the stored body was cut; a send from the tab says so too, in its longer form. Each
    // notice is shown whole inside its panel.
    window()->resize(window()->minimumSize());
    const auto fitsWhole = [&](TabContentWidget* shownIn, const QString& text) {
        QLabel* notice = shownIn->responsePanel()->cutNotice();
        ASSERT_TRUE(waitFor([&] { return notice->isVisible() && notice->text() == text; }))
            << notice->text().toStdString();
        drainEvents();
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << "the notice is cut off";
        const QRect shown(notice->mapTo(shownIn->responsePanel(), QPoint(0, 0)), notice->size());
        EXPECT_TRUE(shownIn->responsePanel()->rect().contains(shown)) << "the notice runs out of the panel";
    };
    const std::size_t before = strip->headers().size();  // the index of the tab's header
    TabContentWidget* tab = openInTab(node, "Full export");
    ASSERT_NE(tab, nullptr);
    TabContentWidget* history = openNewestHistoryEntry(tab);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitFor([&] { return history->responsePanel()->statusBadge()->text() == QStringLiteral("200 OK"); }));
    fitsWhole(history, OptimizedResponseViewer::storedCutBodyNotice());

    click(strip->headers()[before]);
    ASSERT_TRUE(waitFor([&] { return strip->shownContent() == tab; }));
    ASSERT_TRUE(send(tab));
    fitsWhole(tab, OptimizedResponseViewer::cutBodyNotice());
}

}  // namespace
}  // namespace tolvo::testing
