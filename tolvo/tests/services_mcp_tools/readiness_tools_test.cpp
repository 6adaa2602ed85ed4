// The readiness tools through the official client library: the audit brief, reports saved
// after confirmation with what changed since the last one, and reading them back.
#include <gtest/gtest.h>

#include "mcp_tools_fixture.h"
#include "presentation/mcp/agent_readiness_report_dialog.h"
#include "presentation/mcp/readiness_report_detail_view.h"
#include "repository/agent_readiness/agent_readiness_repository.h"
#include "testing/event_loop_wait.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpToolsTest;

// Drives the readiness tools through a client session against one tree: a shared collection with
// two requests, and an unshared one named Private. The path runs from the audit brief, which hands
// out a JSON shape, to save_readiness_report, which checks its arguments, asks the user and then
// stores, and on to the list and get tools. Replies to the confirmation dialog come from answers
// in order, and dialogTexts records what was shown. The reports member works on the fixture's
// database, so a test can look at stored rows or plant ones the tool would refuse.
class ReadinessToolsTest : public McpToolsTest {
protected:
    void SetUp() override {
        McpToolsTest::SetUp();
        addSharedCollection(10, "Shop API");
        // Orders sits between the collection and request 12, so the brief has to walk into folders
        // to find both requests.
        addNode(11, "folder", 10, [](db::NodesCompanion& c) { c.name = "Orders"; });
        addNode(12, "request", 11, [](db::NodesCompanion& c) {
            c.name = "List orders";
            c.description = std::optional<std::string>("All orders");
            // The brief has to print this URL with the variable left unresolved and the token
            // value redacted, and the lower-case method as GET.
            RequestData r{.url = "{{host}}/orders?token=abc", .method = "get"};
            // The second header is inactive, which is why the brief is expected to say "headers:
            // 1".
            r.headers = {Header{.key = "Accept", .value = "json"}, Header{.key = "X", .value = "y", .active = false}};
            r.auth.type = AuthType::bearer;
            c.requestJson = std::optional<std::string>(r.toJson());
        });
        addNode(13, "request", 10, [](db::NodesCompanion& c) {
            c.name = "Blank";
            c.sortOrder = 5;
            // A description of spaces only has to count as none, so the brief says "described:
            // no". This node also has no request JSON, hence the "?" method and empty URL there.
            c.description = std::optional<std::string>("  ");
        });
        addNode(20, "collection", std::nullopt, [](db::NodesCompanion& c) { c.name = "Private"; });
        startTools();
    }
    // Score and maximum are taken as Json, so a test can pass a value of another type. With the
    // default maximum of 20, a score of 10 stands for 50%.
    static Json category(const std::string& name, Json score, Json max = 20) {
        return Json{
            {"name", name}, {"score", std::move(score)}, {"maxScore", std::move(max)}, {"findings", Json::array()}};
    }
    // Keys in extra are merged last and win over the defaults, so passing overallScore 100
    // replaces the 60. Parsing runs with exceptions off: a refusal text becomes a discarded value,
    // which the caller's is_object check then reports instead of a throw.
    Json save(Json categories, const std::string& summary = "Fine.", Json extra = Json::object()) {
        Json args{{"collectionId", "Shop API"}, {"overallScore", 60}, {"summary", summary}, {"categories", categories}};
        args.update(extra);
        return Json::parse(call("save_readiness_report", args), nullptr, false);
    }
    // The lambda reads db at the time of use. This member is built before SetUp runs, so a handle
    // taken here would be too early.
    AgentReadinessRepository reports{[this] { return db; }, &clock};
};

TEST_F(ReadinessToolsTest, TheAuditBriefListsEveryRequestAndTheShapeToReturn) {
    const auto text = call("audit_agent_readiness", Json{{"collection_id", "10"}});
    // Searching backwards from position 0 can only match at the very start, so 0 means the brief
    // begins with this text while the rest stays unpinned.
    EXPECT_EQ(
        text.rfind("Audit the \"Shop API\" collection for AI-agent readiness and return a structured score "
                   "report.\n\n## Inventory (2 endpoints)\n\n"
                   "- **12** GET `{{host}}/orders?token=[REDACTED]` \xE2\x80\x94 \"List orders\" \xE2\x80\x94 auth: "
                   "bearer, headers: 1, described: yes\n"
                   "- **13** ? `` \xE2\x80\x94 \"Blank\" \xE2\x80\x94 auth: none, headers: 0, described: no\n\n"
                   "## Audit Requested\n",
                   0),
        0u)
        << text;
    const auto open = text.find("```json\n");
    // The closing fence is searched together with the sentence after it, so another code block
    // cannot be mistaken for the end of the shape.
    const auto close = text.find("\n```\n\nReturn ONLY that JSON object");
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    // The opening marker is 8 characters long: three backticks, "json" and the line break.
    const auto shape = Json::parse(text.substr(open + 8, close - open - 8));
    EXPECT_EQ(shape["collectionId"], "10");
    EXPECT_EQ(shape["categories"][0]["maxScore"], 20);
    // Parsing and printing again must give the same text, so the shape is laid out exactly as the
    // JSON library prints it with an indent of 2.
    EXPECT_EQ(text.substr(open + 8, close - open - 8), shape.dump(2));

    // The call helper puts "!" in front of an error result, so a match at 0 means the unshared
    // collection was refused.
    EXPECT_EQ(call("audit_agent_readiness", Json{{"collection_id", "Private"}}).rfind("!", 0), 0u);
    EXPECT_NE(call("audit_agent_readiness").find("Shop API"), std::string::npos);  // the listing
    // The prompt names its argument collectionId where the tool says collection_id, yet both must
    // produce the same brief.
    const auto prompt =
        rpc("prompts/get", Json{{"name", "audit_agent_readiness"}, {"arguments", {{"collectionId", "10"}}}});
    EXPECT_EQ(prompt["result"]["messages"][0]["content"]["text"], text);
}

TEST_F(ReadinessToolsTest, SavedReportsCarryWhatChangedSinceThePreviousOne) {
    // One reply per save below, in order. The second save is denied and must leave nothing behind
    // for the third to be compared with.
    answers = {true, false, true, true};
    // The entries 3 and "x" are no objects and are dropped before storing, while the empty object
    // stays. The maximum of 20.5 is no integer, so the report falls back to 100. The summary is
    // one character longer than the dialog shows.
    const auto first = save(Json::array({category("Clarity", 10), 3, "x", Json::object()}), std::string(101, 's'),
                            Json{{"maxScore", 20.5}});
    ASSERT_TRUE(first.is_object()) << first;
    EXPECT_FALSE(first.contains("comparisonNotes"));
    EXPECT_EQ(first["maxScore"], 100);
    EXPECT_EQ(first["collectionId"], "Shop API");
    ASSERT_EQ(dialogTexts.size(), 1u);
    // The dialog cuts the summary to 100 characters plus an ellipsis; the stored row below still
    // holds all 101.
    EXPECT_EQ(dialogTexts[0],
              "Collection: Shop API\nScore: 60/100\nSummary: " + std::string(100, 's') + "\xE2\x80\xA6");
    const auto stored = reports.getById(std::stoll(first["reportId"].get<std::string>()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->categoriesData, Json::array({category("Clarity", 10), Json::object()}).dump());
    EXPECT_EQ(stored->summary, std::string(101, 's'));
    EXPECT_FALSE(stored->comparisonNotesData);

    // Had this denied report with its score of 70 been stored, the next comparison would start
    // from 70 instead of 60.
    EXPECT_EQ(call("save_readiness_report",
                   Json{{"collectionId", "10"}, {"overallScore", 70}, {"summary", "x"}, {"categories", Json::array()}}),
              "!User denied the action.");
    // Clarity goes from 10/20 to 12/20, so from 50% to 60%. Auth, with a maximum of 0, and New
    // have no counterpart in the first report and must not appear as changes.
    const auto second = save(Json::array({category("Clarity", 12), category("Auth", 5, 0), category("New", 20)}),
                             " Better. ", Json{{"overallScore", 100}, {"maxScore", 50}});
    // The arrow stands in an ordinary literal between two raw ones, because a raw string would not
    // translate its byte escapes.
    EXPECT_EQ(second["comparisonNotes"].dump(),
              Json::parse(R"({"previousScore":60,"currentScore":100,"improvementAreas":["Clarity: 50% )"
                          "\xE2\x86\x92"
                          R"( 60%"],"regressionAreas":[]})")
                  .dump());
    // Clarity falls from 60% to 55%. Those 5 points are too few to be listed, unlike the 10 gained
    // before, and the categories now left out do not count as regressions.
    const auto third = save(Json::array({category("Clarity", 11)}));
    EXPECT_EQ(third["comparisonNotes"]["improvementAreas"], Json::array());
    EXPECT_EQ(third["comparisonNotes"]["regressionAreas"], Json::array());

    const auto listed = Json::parse(call("list_readiness_reports", Json{{"collection_id", "Shop API"}}));
    EXPECT_EQ(listed["collectionId"], "10");
    ASSERT_EQ(listed["count"], 3);
    // The newest report comes first, so index 1 is the second save and index 2 the first. The
    // denied one is missing from the count of 3.
    EXPECT_EQ(listed["reports"][0]["reportId"], third["reportId"]);
    EXPECT_EQ(listed["reports"][1]["summary"], "Better.");
    EXPECT_EQ(listed["reports"][1]["maxScore"], 50);
    EXPECT_EQ(listed["reports"][2]["hasComparisonNotes"], false);
    EXPECT_EQ(listed["reports"][1]["hasComparisonNotes"], true);
    // A limit of 0 is taken literally and gives an empty list rather than some default length.
    EXPECT_EQ(Json::parse(call("list_readiness_reports", Json{{"collection_id", "10"}, {"limit", 0}}))["count"], 0);
    EXPECT_EQ(call("list_readiness_reports", Json{{"collection_id", "10"}, {"limit", "x"}}).rfind("!", 0), 0u);

    const auto got = Json::parse(call("get_readiness_report", Json{{"report_id", second["reportId"]}}));
    EXPECT_EQ(got["categories"][2]["name"], "New");
    EXPECT_EQ(got["comparisonNotes"], second["comparisonNotes"]);
    EXPECT_EQ(got["workspaceId"], "1");
    EXPECT_EQ(got["overallScore"], 100);
}

TEST_F(ReadinessToolsTest, AnAgentsAuditOfTheCollectionShowsInTheReportDialog) {
    // The agent fills in the shape the brief asks for and saves it; the user allows it.
    const auto brief = call("audit_agent_readiness", Json{{"collection_id", "Shop API"}});
    const auto open = brief.find("```json\n") + 8;
    auto report = Json::parse(brief.substr(open, brief.find("\n```\n\nReturn ONLY") - open));
    // Only some fields are filled in; the rest goes back as the brief printed it, which shows that
    // the shape itself is accepted by the save tool.
    report["overallScore"] = 68;
    report["summary"] = "Requests are grouped, but one has no request data.";
    report["categories"][0]["score"] = 12;
    // The suggestion is written as a tool call with arguments. The dialog has to recognise it and
    // offer the "Update request" action checked at the end.
    report["categories"][0]["findings"][0] =
        Json{{"severity", "warning"},
             {"message", "\"Blank\" has no method or URL."},
             {"suggestion", "update_request id=13 method=GET url={{host}}/health"}};
    report["endpointScores"][0] = Json{{"requestId", "13"}, {"requestName", "Blank"}, {"method", "GET"}, {"url", ""},
                                       {"score", 20},       {"issues", {"No URL"}}};
    answers = {true};
    const auto saved = Json::parse(call("save_readiness_report", report), nullptr, false);
    // The object check has to come first, since value() throws on anything that is not an object.
    ASSERT_TRUE(saved.is_object() && saved.value("created", false)) << saved;

    auto repository = std::make_shared<AgentReadinessRepository>([this] { return db; }, &clock);
    AgentReadinessReportDialog dialog(10, QStringLiteral("Shop API"), repository, clock, nullptr);
    dialog.show();
    // The dialog loads while the event loop runs, so its detail view may only be read once the
    // bloc is idle and the view exists.
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog.bloc().idle() && dialog.detail(); }, 30000));
    // Nothing was selected by hand: the dialog opens on the report just saved.
    EXPECT_EQ(std::to_string(dialog.detail()->reportId()), saved["reportId"].get<std::string>());
    auto* action = dialog.findChild<QAbstractButton*>(QStringLiteral("readinessSuggestionAction"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->accessibleName(), QStringLiteral("Update request"));
    EXPECT_TRUE(dialog.findChild<QWidget*>(QStringLiteral("readinessEndpointRow")));
}

TEST_F(ReadinessToolsTest, RejectedReportsNeverReachTheUser) {
    // A valid set of arguments; each case below overrides one key, so the refusal can only come
    // from that key.
    const Json base{{"collectionId", "10"}, {"overallScore", 50}, {"summary", "ok"}, {"categories", Json::array()}};
    // An empty message means that only the error flag is checked. The texts with the dash are
    // split before "100" because a hex escape would otherwise swallow the digits that follow it.
    const std::vector<std::pair<Json, std::string>> cases{
        {Json{{"overallScore", 4.5}},
         "\"overallScore\" must be an integer (0\xE2\x80\x93"
         "100)."},
        {Json{{"overallScore", "50"}},
         "\"overallScore\" must be an integer (0\xE2\x80\x93"
         "100)."},
        {Json{{"overallScore", 101}}, "\"overallScore\" must be in 0..100."},
        {Json{{"overallScore", -1}}, "\"overallScore\" must be in 0..100."},
        {Json{{"summary", " \n"}}, "\"summary\" must be a non-empty string."},
        {Json{{"summary", 3}}, "\"summary\" must be a non-empty string."},
        {Json{{"categories", Json::object()}}, "\"categories\" must be an array."},
        {Json{{"collectionId", "Private"}}, ""},
    };
    Json calls = Json::array();
    for (const auto& [change, message] : cases) {
        auto args = base;
        args.update(change);
        calls.push_back(Json{{"name", "save_readiness_report"}, {"arguments", args}});
    }
    const auto out = session(calls);
    // The results are matched to the cases by index, so the sizes must agree before the loop.
    ASSERT_EQ(out["results"].size(), cases.size()) << out;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& r = out["results"][i];
        EXPECT_TRUE(r["isError"].get<bool>()) << cases[i].first;
        if (!cases[i].second.empty()) {
            EXPECT_EQ(r["text"], cases[i].second) << cases[i].first;
        }
    }
    // The arguments are checked before the user is asked, so no dialog may have appeared for these
    // calls.
    EXPECT_TRUE(dialogTexts.empty());
    // Without a collection the reply lists the shared ones, even though other arguments are
    // missing too.
    EXPECT_NE(call("save_readiness_report", Json{{"overallScore", 5}}).find("Shop API"), std::string::npos);

    // A report of a collection no longer shared is not found; stored JSON that does not read comes back as text.
    const auto hidden = reports.insert(
        {.collectionId = 20, .collectionName = "Private", .workspaceId = 1, .overallScore = 1, .summary = "s"});
    // Written straight through the repository, since the tool accepts nothing but an array as
    // categories.
    const auto broken = reports.insert({.collectionId = 10,
                                        .collectionName = "Shop API",
                                        .workspaceId = std::nullopt,
                                        .overallScore = 1,
                                        .summary = "s",
                                        .categoriesData = "{oops",
                                        .endpointScoresData = ""});
    // The report of the unshared collection gets the same wording as 77, an id that does not
    // exist.
    const std::vector<std::pair<Json, std::string>> reads{
        {Json::object(), "!Missing required \"report_id\" parameter."},
        {Json{{"report_id", "abc"}}, "!\"report_id\" must be a numeric string."},
        {Json{{"report_id", std::to_string(hidden)}}, "!Readiness report " + std::to_string(hidden) + " not found."},
        {Json{{"report_id", "77"}}, "!Readiness report 77 not found."},
    };
    Json readCalls = Json::array();
    for (const auto& read : reads)
        readCalls.push_back(Json{{"name", "get_readiness_report"}, {"arguments", read.first}});
    const auto read = session(readCalls);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const auto& r = read["results"][i];
        // A session returns the error flag separately, so the "!" that call() would add is put
        // back here for the comparison.
        EXPECT_EQ((r["isError"].get<bool>() ? "!" : "") + r["text"].get<std::string>(), reads[i].second)
            << reads[i].first;
    }
    // The reader must not fail on the unreadable categories: they come back as the stored text,
    // and the fields without data as null.
    const auto raw = Json::parse(call("get_readiness_report", Json{{"report_id", std::to_string(broken)}}));
    EXPECT_EQ(raw["categories"], "{oops");
    EXPECT_TRUE(raw["endpointScores"].is_null());
    EXPECT_TRUE(raw["workspaceId"].is_null());
    EXPECT_TRUE(raw["comparisonNotes"].is_null());
}

}  // namespace
}  // namespace tolvo::mcp
