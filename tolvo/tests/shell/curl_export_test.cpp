// The cURL command of a stored request, as the request tab's export dialog shows it and as the MCP
// tool gives it to an agent, run by the real curl against a recording loopback server and
// compared with what the same server received from the tab's own Send.
#include <QDialog>
#include <QLabel>

#include "core/mcp/mcp_server.h"
#include "presentation/export_dialogs/curl_export_dialog.h"
#include "repository/cookies/cookie_repository.h"
#include "repository/settings/request_settings_repository.h"
#include "services/mcp/mcp_settings.h"
#include "testing/comparable_request.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "tests/core_mcp/mcp_test_support.h"
#include "tests/shell/request_tab_fixture.h"

namespace tolvo::testing {
namespace {

struct CurlExport : RequestTabApp {
    testkit::TempDir files;

    // A collection of the workspace with a bearer token for its requests to inherit.
    std::int64_t collectionWithBearer(const std::string& token) {
        auto& collections = *app->services().collections;
        const auto collection = collections.insertNode("Shop", "collection", workspaceId(), std::nullopt);
        Auth bearer;
        bearer.type = AuthType::bearer;
        bearer.token = token;
        collections.updateNodeAuth(collection, bearer.toMap().dump());
        return collection;
    }
    // The command the export dialog of `tab` shows once it has read the request's tree and jar
    // (once the command holds `authorization`). `also` is done to the dialog once the command is read.
    std::string exportedCommand(TabContentWidget* tab, const std::function<void(CurlExportDialog&)>& also = {},
                                const QString& authorization = QStringLiteral("Bearer")) {
        std::string command;
        answer = [&](QDialog& dialog) {
            auto* curl = dynamic_cast<CurlExportDialog*>(&dialog);
            ASSERT_NE(curl, nullptr);
            ASSERT_TRUE(waitFor([&] { return curl->shownCommand().contains(authorization); }))
                << curl->shownCommand().toStdString();
            command = curl->shownCommand().toStdString();
            if (also) also(*curl);
            dialog.reject();
        };
        click(tab->findChild<QWidget*>(QStringLiteral("requestCurlExportButton")));
        EXPECT_TRUE(waitFor([&] { return !command.empty(); }));
        answer = {};
        return command;
    }
    // The text an agent's call of `tool` on the app's MCP server answers with.
    std::string agentsAnswer(const std::string& tool, const Json& arguments) {
        auto& mcp = mcp::McpServer::instance();
        EXPECT_TRUE(waitFor([&] { return mcp.isRunning(); }));
        if (!mcp.port()) return {};
        using namespace mcp::testsupport;
        const auto init = initializeProbe(*mcp.port());
        const auto session = init.header("Mcp-Session-Id");
        EXPECT_FALSE(session.empty()) << init.body;
        const auto reply = post(*mcp.port(), message(2, "tools/call", Json{{"name", tool}, {"arguments", arguments}}),
                                {{"Mcp-Session-Id", session}});
        const auto text = reply.json().value(Json::json_pointer("/result/content/0/text"), Json());
        EXPECT_TRUE(text.is_string()) << reply.body;
        return text.is_string() ? text.get<std::string>() : std::string();
    }
    // What the server received from the command, run by the curl program.
    std::optional<testkit::RecordedRequest> runWithCurl(const std::string& command) {
        const std::size_t before = server.requests().size();
        const auto ran = testkit::runProcess({"/bin/sh", "-c", command + " > /dev/null"});
        EXPECT_EQ(ran.exitCode, 0) << command << "\n" << ran.err;
        if (server.requests().size() != before + 1) return std::nullopt;
        return server.requests().back();
    }
};

TEST_F(CurlExport, TheCommandSendsWhatTheTabsSendSendsTheAgentsOnlyRedacted) {
    ASSERT_NE(openNewRequest(), nullptr);
    auto& collections = *app->services().collections;
    const auto collection = collectionWithBearer("col-token");
    collections.updateShareWithAI(collection, true);

    const auto upload = files.write("notes, v2.txt", "uploaded bytes\n");
    RequestData request;
    request.method = "POST";
    request.url = url("/p/a%2Fb/%41?q=%41%2F&flag&sp=a%20b#frag");
    request.auth.type = AuthType::inheritFromParent;
    request.headers = {Header{.key = "X-Trace", .value = "t 1"}};
    request.body.type = BodyType::formData;
    request.body.formData = {BodyFormData{.key = "note", .value = "a; b"},
                             BodyFormData{.key = "up", .type = "File", .value = upload.string()}};
    const auto node = collections.createRequestInCollection("Upload", collection, request, workspaceId());

    HttpCookieModel cookie;
    cookie.name = "session";
    cookie.value = "jar-value";
    cookie.domain = "127.0.0.1";
    cookie.workspaceId = workspaceId();
    ASSERT_GT(app->services().cookies->saveCookie(cookie), 0);

    TabContentWidget* tab = openInTab(node, "Upload", "POST");
    ASSERT_NE(tab, nullptr);
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->header("Authorization"), "Bearer col-token") << "the send inherits the collection's token";
    EXPECT_EQ(sent->header("Cookie"), "session=jar-value");

    // The dialog names the cookies the command carries, the jar's included; without them the
    // command carries none and says so by naming none.
    QString cookiesNamed, cookiesNamedOff;
    std::string commandWithout;
    const std::string command = exportedCommand(tab, [&](CurlExportDialog& dialog) {
        auto* named = dialog.findChild<QLabel*>(QStringLiteral("curlCookiesIncluded"));
        ASSERT_NE(named, nullptr);
        cookiesNamed = named->isVisible() ? named->text() : QString();
        click(dialog.findChild<QWidget*>(QStringLiteral("curlOptionRow Include cookies")));
        ASSERT_TRUE(waitFor([&] { return !dialog.shownCommand().contains(QStringLiteral("session=")); }));
        cookiesNamedOff = named->isVisible() ? named->text() : QString();
        commandWithout = dialog.shownCommand().toStdString();
    });
    ASSERT_FALSE(command.empty());
    EXPECT_EQ(cookiesNamed, QStringLiteral("Includes: session"));
    EXPECT_EQ(cookiesNamedOff, QString());
    const auto ranWithout = runWithCurl(commandWithout);
    ASSERT_TRUE(ranWithout);
    EXPECT_EQ(ranWithout->header("Cookie"), "") << commandWithout;
    const auto ran = runWithCurl(command);
    ASSERT_TRUE(ran);
    EXPECT_EQ(testkit::comparable(*ran, true), testkit::comparable(*sent, false)) << command;

    // The agent gets the same command with the credentials it may not read redacted.
    std::string expected = command;
    for (const auto& [secret, shown] : {std::pair{"Bearer col-token", "Bearer [REDACTED]"},
                                        std::pair{"-b session=jar-value", "-b \"session=[REDACTED]\""}}) {
        const auto at = expected.find(secret);
        ASSERT_NE(at, std::string::npos) << secret << " in " << command;
        expected.replace(at, std::string(secret).size(), shown);
    }
    EXPECT_EQ(agentsAnswer("export_as_curl", Json{{"id", std::to_string(node)}}), expected);
}

// What a login script keeps for the session (not stored), a token and the account it names, goes
// into the command as it goes into the next send: the dialog's command sends what that send sent,
// the agent's is the same with the token left a placeholder, and the agent's own send sends it too.
TEST_F(CurlExport, TheCommandCarriesTheValuesALoginScriptKeptForTheSession) {
    preferences.setBool(mcp::McpSettings::kAutoApproveActionsKey, true);
    ASSERT_NE(openNewRequest(), nullptr);
    auto& collections = *app->services().collections;
    const auto collection = collectionWithBearer("{{token}}");
    collections.updateShareWithAI(collection, true);
    RequestData login;
    login.method = "POST";
    login.url = url("/login?s3ss10n");
    login.auth.type = AuthType::none;
    login.postscript =
        "const q = lumo.response.json().query;"
        "lumo.collectionVariables.set('token', q);"
        "lumo.collectionVariables.set('account', q.toUpperCase());";
    RequestData me;
    me.method = "GET";
    me.url = url("/accounts/{{account}}/me");
    me.auth.type = AuthType::inheritFromParent;
    const struct {
        const char* name;
        std::int64_t node;
    } requests[] = {{"Login", collections.createRequestInCollection("Login", collection, login, workspaceId())},
                    {"Me", collections.createRequestInCollection("Me", collection, me, workspaceId())}};
    std::optional<testkit::RecordedRequest> sent;
    TabContentWidget* tab = nullptr;
    for (const auto& [name, node] : requests) {
        tab = openInTab(node, name);
        ASSERT_NE(tab, nullptr);
        sent = send(tab);
        ASSERT_TRUE(sent);
    }
    EXPECT_EQ(sent->header("Authorization"), "Bearer s3ss10n") << "the send reads the token the script kept";
    EXPECT_EQ(sent->target, "/accounts/S3SS10N/me");

    const std::string command = exportedCommand(tab, {}, QStringLiteral("Bearer s3ss10n"));
    ASSERT_FALSE(command.empty());
    const auto ran = runWithCurl(command);
    ASSERT_TRUE(ran);
    EXPECT_EQ(testkit::comparable(*ran, true), testkit::comparable(*sent, false)) << command;

    const auto meId = std::to_string(requests[1].node);
    std::string expected = command;
    const auto at = expected.find("Bearer s3ss10n");
    ASSERT_NE(at, std::string::npos) << command;
    // A variable named like a secret stays a placeholder for an agent, as a stored one does.
    expected.replace(at, std::string("Bearer s3ss10n").size(), "Bearer {{token}}");
    const auto agents = agentsAnswer("export_as_curl", Json{{"id", meId}});
    EXPECT_EQ(agents, expected);
    EXPECT_EQ(agents.find("s3ss10n"), std::string::npos) << "the token stays hidden from the agent";

    const std::size_t before = server.requests().size();
    const auto summary = Json::parse(agentsAnswer("send_request", Json{{"id", meId}}), nullptr, false);
    EXPECT_EQ(summary.value("statusCode", 0), 200) << summary.dump();
    ASSERT_EQ(server.requests().size(), before + 1);
    EXPECT_EQ(testkit::comparable(server.requests().back(), false), testkit::comparable(*sent, false))
        << "the agent's send sends what the tab's sent";
}

// A request's own redirect limit and time-outs go into the command with the options of the same
// meaning: curl sends what Send sends, and stops a chain of redirects at the hop where Send stops
// (curl then says it reached its limit, exit 47, where Send shows that hop's answer); a request
// that follows no redirect gets no "-L"; one without compression asks for none, and gets no "--compressed".
TEST_F(CurlExport, TheCommandStopsARedirectChainWhereSendStops) {
    ASSERT_NE(openNewRequest(), nullptr);
    auto& collections = *app->services().collections;
    const auto collection = collectionWithBearer("col-token");
    const struct {
        const char* name;
        bool follow;
        int curlExit;
    } rows[] = {{"Two hops", true, 47}, {"Unfollowed", false, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RequestData request;
        request.method = "GET";
        request.url = url("/hop/0");
        request.auth.type = AuthType::inheritFromParent;
        const auto node = collections.createRequestInCollection(row.name, collection, request, workspaceId());
        RequestSettingsModel own;
        own.inheritanceMode = InheritanceMode::override;
        own.sectionModes.httpMode = InheritanceMode::override;
        own.httpConfiguration.followRedirects = row.follow;
        own.httpConfiguration.maxRedirects = 2;
        own.httpConfiguration.connectionTimeout = 7;
        own.httpConfiguration.totalTimeout = 9;
        // Without compression Send asks for none, and the command leaves out --compressed.
        own.sectionModes.performanceMode = InheritanceMode::override;
        own.performanceConfiguration.compressionEnabled = row.follow;
        app->services().requestSettings->saveRequestSettings(node, own);

        TabContentWidget* tab = openInTab(node, row.name);
        ASSERT_NE(tab, nullptr);
        std::size_t before = server.requests().size();
        const auto sent = send(tab);
        ASSERT_TRUE(sent);
        const auto bySend = targetsSince(before);
        const auto firstOfSend = server.requests()[before];
        EXPECT_EQ(bySend.size(), row.follow ? 3u : 1u);

        const std::string command = exportedCommand(tab);
        EXPECT_EQ(command.find(" -L") != std::string::npos, row.follow) << command;
        if (row.follow) {
            EXPECT_NE(command.find("--max-redirs 2"), std::string::npos) << command;
        }
        EXPECT_NE(command.find("--connect-timeout 7"), std::string::npos) << command;
        EXPECT_NE(command.find("--max-time 9"), std::string::npos) << command;
        EXPECT_EQ(command.find("--compressed") != std::string::npos, row.follow) << command;
        EXPECT_EQ(firstOfSend.header("Accept-Encoding").empty(), !row.follow);

        before = server.requests().size();
        const auto ran = testkit::runProcess({"/bin/sh", "-c", command + " > /dev/null"});
        EXPECT_EQ(ran.exitCode, row.curlExit) << command << "\n" << ran.err;
        EXPECT_EQ(targetsSince(before), bySend) << command;
        ASSERT_GT(server.requests().size(), before);
        EXPECT_EQ(testkit::comparable(server.requests()[before], true), testkit::comparable(firstOfSend, false))
            << command;
    }
}

}  // namespace
}  // namespace tolvo::testing
