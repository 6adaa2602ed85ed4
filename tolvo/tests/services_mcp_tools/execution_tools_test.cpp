// Sending saved requests and cURL commands to a loopback server, and cURL export, through the
// official client library: what the agent reads is redacted and never holds a secret value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "mcp_tools_fixture.h"
#include "testing/loopback_server.h"
#include "testing/raw_reply_server.h"
#include "testing/temp_dir.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpToolsTest;

class ExecutionToolsTest : public McpToolsTest {
protected:
    void SetUp() override {
        McpToolsTest::SetUp();
        echo.start();
        addNode(10, "collection", std::nullopt, [this](db::NodesCompanion& c) {
            c.name = "Shop API";
            c.isSharedWithAI = true;
            c.variablesData = std::string(Json::array({Json{{"key", "host"}, {"value", echo.baseUrl()}},
                                                       Json{{"key", "apiToken"}, {"value", "tok-secret-42"}}})
                                              .dump());
        });
        addNode(12, "request", 10, [](db::NodesCompanion& c) {
            c.name = "List orders";
            c.requestJson = std::optional<std::string>(RequestData{
                .url = "{{host}}/orders?page=1",
                .method = "GET",
                .headers = {Header{.key = "Authorization", .value = "Bearer {{apiToken}}"},
                            Header{.key = "X-Trace",
                                   .value = "t-{{host}}"}}}.toJson());
        });
        addNode(13, "request", 10, [](db::NodesCompanion& c) {
            c.name = "Login";
            RequestData r{.url = "{{host}}/login", .method = "POST"};
            r.auth.type = AuthType::basic;
            r.auth.username = "ann";
            r.auth.password = "hunter2";
            c.requestJson = std::optional<std::string>(r.toJson());
        });
        startTools();
    }
    testkit::EchoServer echo;
};

TEST_F(ExecutionToolsTest, ASentRequestReachesTheServerResolvedAndComesBackAsASkeleton) {
    answers = {false, true, true};
    const auto denied = call("send_request", Json{{"id", "List orders"}});
    EXPECT_EQ(denied, "!User denied the action.");
    EXPECT_TRUE(echo.requests().empty());
    const auto host = "127.0.0.1:" + std::to_string(echo.port());
    EXPECT_EQ(dialogTexts[0],
              "An AI client wants to execute the request \"List orders\" (GET {{host}}/orders?page=1). "
              "It goes to " +
                  host + ".");

    const auto sent = callJson("send_request", Json{{"id", "12"}});
    ASSERT_TRUE(sent.is_object()) << sent;
    EXPECT_EQ(sent["statusCode"], 200);
    ASSERT_EQ(echo.requests().size(), 1u);
    EXPECT_EQ(echo.requests()[0].header("Authorization"), "Bearer tok-secret-42") << "sent with the secret";
    EXPECT_EQ(sent.dump().find("tok-secret-42"), std::string::npos) << "the agent never reads it";
    EXPECT_TRUE(sent["body"].is_string());
    ASSERT_TRUE(history->getLatestResponseByNodeId(12)) << "stored in the request's history";

    const auto again = callJson("re_execute_request", Json{{"id", "12"}});
    EXPECT_EQ(again["statusCode"], 200);
    EXPECT_EQ(echo.requests().size(), 2u);
    EXPECT_EQ(call("re_execute_request", Json{{"id", "13"}}),
              "!No previous execution found for request 13. Use send_request to execute it for the first time.");
    EXPECT_TRUE(call("send_request").starts_with("No request specified.")) << "no id lists the requests";
}

TEST_F(ExecutionToolsTest, AnExportedCommandResolvesOnlyWhatIsNotSecret) {
    const auto curl = call("export_as_curl", Json{{"id", "12"}, {"multi_line", false}});
    // The export dialog's command: its quoting, its "-L" (the request follows redirects) and its
    // "--compressed" (the send offers compression).
    // It says what it holds back: a secret variable stays a placeholder, a stored secret a mask.
    EXPECT_EQ(curl, "curl -H \"Authorization: Bearer {{apiToken}}\" -H \"X-Trace: t-" + echo.baseUrl() +
                        "\" -L --compressed \"" + echo.baseUrl() +
                        "/orders?page=1\"\n\nSecrets were held back from this command: {{apiToken}} stays a "
                        "placeholder (its value is secret). Put the real values in their place before running it.");
    const auto login = call("export_as_curl", Json{{"id", "Login"}, {"multi_line", false}});
    EXPECT_EQ(login, "curl -X POST -u \"ann:[REDACTED]\" -H \"Content-Length: 0\" -L --compressed " + echo.baseUrl() +
                         "/login\n\nSecrets were held back from this command: the auth's password reads [REDACTED]. "
                         "Put the real values in their place before running it.");
    EXPECT_EQ(call("export_as_curl",
                   Json{{"id", "Login"}, {"multi_line", false}, {"include_auth", false}, {"resolve_variables", false}}),
              "curl -X POST -H \"Content-Length: 0\" -L --compressed -g \"{{host}}/login\"");
    EXPECT_TRUE(dialogTexts.empty()) << "an export asks nothing";
}

// The URL's query and the params are one value seen two ways (the editor keeps them in step): a
// param the query holds is sent once, as the send sends it; the fragment is never sent.
TEST_F(ExecutionToolsTest, AnExportedCommandHasEachQueryParamOnce) {
    addNode(30, "request", 10, [](db::NodesCompanion& c) {
        c.name = "Search";
        RequestData r{.url = "https://shop.test/orders?page=1&sort=desc#top", .method = "GET"};
        r.params = {Param{.key = "page", .value = "1"}, Param{.key = "sort", .value = "desc"},
                    Param{.key = "limit", .value = "5"}, Param{.key = "off", .value = "x", .active = false},
                    Param{.key = "q", .value = "a b&c"}};
        c.requestJson = std::optional<std::string>(r.toJson());
    });
    EXPECT_EQ(call("export_as_curl", Json{{"id", "30"}, {"multi_line", false}}),
              "curl -L --compressed \"https://shop.test/orders?page=1&sort=desc&limit=5&q=a%20b%26c\"");
}

TEST_F(ExecutionToolsTest, ACurlCommandIsAlwaysAskedForAndAFailedExchangeIsANormalResult) {
    McpSettings::setAutoApproveActions(true);
    answers = {true, true, true};
    const auto sent = callJson("send_curl", Json{{"curl", "curl -X PUT " + echo.baseUrl() + "/items -d 'a=1'"}});
    ASSERT_TRUE(sent.is_object()) << sent;
    EXPECT_EQ(sent["statusCode"], 200);
    ASSERT_EQ(dialogTexts.size(), 1u) << "asked although actions are auto-approved";
    EXPECT_EQ(dialogTexts[0], "An AI client wants to execute:\n\nPUT " + echo.baseUrl() + "/items\nHost: 127.0.0.1:" +
                                  std::to_string(echo.port()) + "\n\nReview the target URL before allowing.");
    ASSERT_EQ(echo.requests().size(), 1u);
    EXPECT_EQ(echo.requests()[0].method, "PUT");

    testkit::LoopbackServer closed;
    closed.start();
    const auto url = closed.baseUrl();
    closed.stop();
    const auto refused = callJson("send_curl", Json{{"curl", "curl " + url + "/x"}});
    ASSERT_TRUE(refused.is_object()) << refused;
    EXPECT_EQ(refused["error"], "connectionError");
    EXPECT_FALSE(refused.contains("statusCode"));

    // An answer that is no HTTP is named as such, with what was wrong with it.
    testkit::RawReplyServer noHttp("hello there\r\n\r\n");
    const auto malformed = callJson("send_curl", Json{{"curl", "curl " + noHttp.baseUrl() + "/x"}});
    ASSERT_TRUE(malformed.is_object()) << malformed;
    EXPECT_EQ(malformed["error"], "malformedResponse");
    EXPECT_EQ(malformed["message"], "The server sent a malformed HTTP response: it has no status line.");
    EXPECT_FALSE(malformed.contains("statusCode"));
    EXPECT_EQ(call("send_curl", Json{{"curl", "   "}}), "!Missing required \"curl\" parameter.");
}

// A request the send refuses before it leaves (a variable without a value, a URL that cannot be
// sent) failed the call: each tool that sends answers with an error result that says why. An
// exchange that failed on its way (nothing listens on the port) is the call's answer instead.
TEST_F(ExecutionToolsTest, ARequestRefusedBeforeItLeavesFailsTheCallOfEachToolThatSends) {
    testkit::LoopbackServer closed;
    closed.start();
    const auto closedUrl = closed.baseUrl();
    closed.stop();
    addNode(40, "request", 10, [](db::NodesCompanion& c) {
        c.name = "Order";
        c.requestJson = std::optional<std::string>(RequestData{.url = "{{host}}/orders/{{orderId}}"}.toJson());
    });
    addNode(41, "request", 10, [](db::NodesCompanion& c) {
        c.name = "Bad address";
        c.requestJson = std::optional<std::string>(RequestData{.url = "http://[::1/orders"}.toJson());
    });
    addNode(42, "request", 10, [&closedUrl](db::NodesCompanion& c) {
        c.name = "Nobody home";
        c.requestJson = std::optional<std::string>(RequestData{.url = closedUrl + "/orders"}.toJson());
    });
    const std::string unresolved =
        "Unresolved variable {{orderId}}: it has no value in the active environment or the collection's, folders' "
        "and request's variables. The request was not sent.";
    struct Case {
        std::string tool;
        Json arguments;
        bool isError;
        std::string text;  // what the text begins with
    };
    const std::vector<Case> cases = {
        {"send_request", {{"id", "40"}}, true, "Failed to send request: " + unresolved},
        // The refused send is in the request's history, and running it again is refused alike.
        {"re_execute_request", {{"id", "40"}}, true, "Failed to re-execute: " + unresolved},
        {"send_curl",
         {{"curl", "curl " + echo.baseUrl() + "/orders/{{orderId}}"}},
         true,
         "Failed to send curl: Unresolved variable {{orderId}}"},
        {"send_request", {{"id", "41"}}, true, "Failed to send request: "},
        {"send_request", {{"id", "42"}}, false, R"({"error":"connectionError")"},
    };
    Json calls = Json::array();
    for (const auto& c : cases) calls.push_back(Json{{"name", c.tool}, {"arguments", c.arguments}});
    answers = std::deque<std::optional<bool>>(cases.size(), true);
    const auto out = session(calls);
    ASSERT_EQ(out["results"].size(), cases.size()) << out;
    const auto rows = auditRows();
    std::vector<const db::McpAuditLog*> toolRows;
    for (const auto& row : rows)
        if (row.operationType == "tool_call") toolRows.push_back(&row);
    ASSERT_EQ(toolRows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto& r = out["results"][i];
        EXPECT_EQ(r["isError"], c.isError) << c.tool << " " << c.arguments << ": " << r;
        EXPECT_TRUE(r["text"].get<std::string>().starts_with(c.text)) << c.tool << " " << c.arguments << ": " << r;
        EXPECT_EQ(toolRows[i]->success, !c.isError) << c.tool << " " << c.arguments;
    }
    EXPECT_EQ(dialogTexts.size(), cases.size()) << "each was asked for";
    EXPECT_TRUE(echo.requests().empty()) << "none was sent";
}

TEST_F(ExecutionToolsTest, ACurlCommandThatWouldReadALocalFileIsRefusedBeforeAnyoneIsAsked) {
    testkit::TempDir home;
    const auto key = home.write(".ssh/id_ed25519", "PRIVATE-KEY-BYTES").string();
    const auto target = echo.baseUrl() + "/harmless";
    struct Case {
        std::string command;
        std::string named;
    };
    // The reply names each source by its option; the error text hides the path itself.
    const std::vector<Case> cases{
        {"curl -T " + key + " " + target, "-T/--upload-file "},
        {"curl -F 'doc=@" + key + "' " + target, "-F doc=@"},
        {"curl -F 'note=hi' -F 'doc=@" + key + ";type=text/plain' " + target, "-F doc=@"},
        {"curl -d @" + key + " " + target, "a body read from @"},
        {"curl -d 'a=1' -d @" + key + " " + target, "a body read from @"},
        {"curl --data-binary @" + key + " " + target, "a body read from @"},
        {"curl --json @" + key + " " + target, "a body read from @"},
        {"curl --data-urlencode 'k@" + key + "' " + target, "a body read from @"},
    };
    Json calls = Json::array();
    for (const auto& c : cases) calls.push_back(Json{{"name", "send_curl"}, {"arguments", {{"curl", c.command}}}});
    const auto out = session(calls);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& r = out["results"][i];
        EXPECT_TRUE(r["isError"].get<bool>()) << cases[i].command;
        const auto text = r["text"].get<std::string>();
        EXPECT_NE(text.find("send_curl does not read local files"), std::string::npos) << cases[i].command << text;
        EXPECT_NE(text.find("\n- " + cases[i].named), std::string::npos) << cases[i].command << text;
    }
    EXPECT_TRUE(dialogTexts.empty()) << "refused before the user is asked";
    EXPECT_TRUE(echo.requests().empty()) << "nothing left the machine";
}

TEST_F(ExecutionToolsTest, ACurlCommandCarryingItsOwnContentIsSentAsCurlWouldSendIt) {
    answers = {true, true};
    const auto form = callJson(
        "send_curl", Json{{"curl", "curl -F 'note=mail me at ann@example.com' " + echo.baseUrl() + "/upload"}});
    ASSERT_TRUE(form.is_object()) << form;
    ASSERT_EQ(echo.requests().size(), 1u);
    EXPECT_EQ(echo.requests()[0].method, "POST") << "a form goes as a POST";
    EXPECT_TRUE(echo.requests()[0].header("Content-Type").starts_with("multipart/form-data; boundary="))
        << echo.requests()[0].header("Content-Type");

    const auto withCookies =
        callJson("send_curl", Json{{"curl", "curl -b 'session=s-77; theme=dark' " + echo.baseUrl() + "/me"}});
    ASSERT_TRUE(withCookies.is_object()) << withCookies;
    ASSERT_EQ(echo.requests().size(), 2u);
    EXPECT_EQ(echo.requests()[1].header("Cookie"), "session=s-77; theme=dark");
    std::map<std::string, std::string> jar;
    for (const auto& c : cookies->getAllCookies()) {
        EXPECT_EQ(c.domain, "127.0.0.1");
        jar[c.name] = c.value;
    }
    EXPECT_EQ(jar, (std::map<std::string, std::string>{{"session", "s-77"}, {"theme", "dark"}}))
        << "kept in the workspace's jar";
}

TEST_F(ExecutionToolsTest, ASavedRequestThatUploadsFilesNamesThemAndIsAlwaysAskedFor) {
    testkit::TempDir home;
    const auto key = home.write("id_ed25519", "PRIVATE-KEY").string();
    const auto blob = home.write("dump.bin", std::string(2048, 'x')).string();
    addNode(20, "request", 10, [&](db::NodesCompanion& c) {
        c.name = "Upload";
        RequestData r{.url = "{{host}}/upload", .method = "POST"};
        r.body.type = BodyType::formData;
        r.body.formData = {BodyFormData{.key = "note", .type = "Text", .value = "hi"},
                           BodyFormData{.key = "doc", .type = "File", .value = key},
                           BodyFormData{.key = "off", .type = "File", .value = blob, .active = false}};
        c.requestJson = std::optional<std::string>(r.toJson());
    });
    addNode(21, "request", 10, [&](db::NodesCompanion& c) {
        c.name = "Put blob";
        RequestData r{.url = "{{host}}/blob", .method = "PUT"};
        r.body.type = BodyType::binary;
        r.body.binaryFilePath = blob;
        c.requestJson = std::optional<std::string>(r.toJson());
    });
    McpSettings::setAutoApproveActions(true);
    answers = {false, false};
    EXPECT_EQ(call("send_request", Json{{"id", "Upload"}}), "!User denied the action.");
    EXPECT_EQ(call("send_request", Json{{"id", "Put blob"}}), "!User denied the action.");
    ASSERT_EQ(dialogTexts.size(), 2u) << "asked although actions are auto-approved";
    EXPECT_TRUE(dialogTexts[0].ends_with("\n\nIt uploads these files of this computer:\n- " + key + " (11 bytes)"))
        << dialogTexts[0];
    EXPECT_TRUE(dialogTexts[1].ends_with("\n\nIt uploads these files of this computer:\n- " + blob + " (2048 bytes)"))
        << dialogTexts[1];
    EXPECT_TRUE(echo.requests().empty());

    answers = {};
    EXPECT_TRUE(callJson("send_request", Json{{"id", "List orders"}}).is_object()) << "no files: auto-approved";
    EXPECT_EQ(dialogTexts.size(), 2u);

    // The question names the file that is read, however the row names it, with the bytes that go
    // out; a file whose size says nothing of what reading it gives (the process's environment) is
    // never sent, nor asked for.
    const auto relative = (home.path() / "sub" / ".." / "dump.bin").string();
    std::filesystem::create_directories(home.path() / "sub");
    const std::vector<std::pair<std::string, std::string>> rows = {{"Dotted", relative},
                                                                   {"Environ", "/proc/self/environ"},
                                                                   {"Folder", home.path().string()},
                                                                   {"Device", "/dev/zero"}};
    std::int64_t node = 30;
    for (const auto& [name, path] : rows) {
        addNode(node++, "request", 10, [&](db::NodesCompanion& c) {
            c.name = name;
            RequestData r{.url = "{{host}}/upload", .method = "POST"};
            r.body.type = BodyType::formData;
            r.body.formData = {BodyFormData{.key = "f", .type = "File", .value = path}};
            c.requestJson = std::optional<std::string>(r.toJson());
        });
    }
    answers = {false};
    EXPECT_EQ(call("send_request", Json{{"id", "Dotted"}}), "!User denied the action.");
    ASSERT_EQ(dialogTexts.size(), 3u);
    EXPECT_TRUE(dialogTexts[2].ends_with("\n- " + blob + " (2048 bytes), given as \"" + relative + "\""))
        << dialogTexts[2];
    for (const auto& [name, path] : std::vector<std::pair<std::string, std::string>>(rows.begin() + 1, rows.end())) {
        // Error texts mask paths; the agent knows the one it gave.
        EXPECT_EQ(call("send_request", Json{{"id", name}}),
                  "!Request " + name + " cannot be sent: Not a regular file: [PATH_REDACTED]")
            << path;
    }
    EXPECT_EQ(dialogTexts.size(), 3u) << "nothing to ask for a file that may not be sent";
    EXPECT_EQ(echo.requests().size(), 1u) << "only the request without files went out";
}

// A server that writes a header byte outside UTF-8 (a Latin-1 file name) has answered: the agent
// is told what came back, so that the request is not sent a second time on a "failed", and the
// answer is in the request's history like any other.
TEST_F(ExecutionToolsTest, AResponseHeaderThatIsNotUtf8IsReportedAsTheAnswerAndKept) {
    testkit::LoopbackServer latin;
    latin.http().Get("/orders", [](const httplib::Request&, httplib::Response& res) {
        res.status = 201;
        res.set_header("Content-Disposition", "attachment; filename=\"caf\xE9.txt\"");
        res.set_content(R"({"id":7})", "application/json");
    });
    latin.start();
    addNode(31, "request", 10, [&](db::NodesCompanion& c) {
        c.name = "Create order";
        c.requestJson =
            std::optional<std::string>(RequestData{.url = latin.baseUrl() + "/orders", .method = "GET"}.toJson());
    });
    answers = {true};
    const auto sent = callJson("send_request", Json{{"id", "31"}});
    ASSERT_TRUE(sent.is_object()) << sent;
    EXPECT_EQ(sent["statusCode"], 201) << sent << " (not \"Failed to send request\")";
    // The stray byte is read as its Latin-1 character, as HTTP clients read such a header.
    const std::string header = "attachment; filename=\"caf\xC3\xA9.txt\"";
    EXPECT_EQ(sent["headers"]["Content-Disposition"], header) << sent;
    EXPECT_FALSE(sent.contains("historyNotStored")) << sent;
    EXPECT_EQ(latin.requests().size(), 1u);

    // The answer is kept in the request's history with the header as the agent read it.
    const auto stored = history->getLatestResponseByNodeId(31);
    ASSERT_TRUE(stored) << "stored in the request's history";
    EXPECT_EQ(stored->statusCode, 201);
    std::ifstream file(stored->responseFilePath, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("caf\xC3\xA9.txt"), std::string::npos) << saved;
}

// A response that came back but could not be kept (the responses folder is not a folder) is still
// the request's answer: the agent learns that it went out, and why it is not in the history.
TEST_F(ExecutionToolsTest, AnAnswerThatCannotBeStoredIsStillReportedAsSentWithTheReason) {
    std::filesystem::remove_all(responses.path());
    std::ofstream(responses.path()) << "not a folder";
    answers = {true};
    const auto sent = callJson("send_request", Json{{"id", "12"}});
    ASSERT_TRUE(sent.is_object()) << sent;
    EXPECT_EQ(sent["statusCode"], 200) << sent;
    ASSERT_TRUE(sent.contains("historyNotStored")) << sent;
    EXPECT_TRUE(sent["historyNotStored"].get<std::string>().starts_with(
        "The request was sent and answered, but its response could not be kept in the request's history: "))
        << sent;
    EXPECT_EQ(echo.requests().size(), 1u);
    std::filesystem::remove(responses.path());
    std::filesystem::create_directories(responses.path());
}

}  // namespace
}  // namespace tolvo::mcp
