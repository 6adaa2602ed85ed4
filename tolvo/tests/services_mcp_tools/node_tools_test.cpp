// The read, create, update and delete tools through the official client library, on a real
// workspace database, with the user's answers given through the application's dialogs.
#include <gtest/gtest.h>

#include <regex>

#include "mcp_tools_fixture.h"
#include "testing/event_loop_wait.h"
#include "utils/collection_utils.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpToolsTest;

// Seeds one workspace for the tests below. Shared collection 10 "Shop API" holds folder 11
// "Orders" with request 12, folder 13 "Users" with request 14, and request 15 directly; collection
// 20 "Private" holds request 21. The tests address these nodes by fixed ID, name and path, so a
// changed ID, name or sort order breaks expectations in several of them at once.
class NodeToolsTest : public McpToolsTest {
protected:
    // The rows go in before the tools start and before the tree loads, so the first load already
    // contains them. Tests that add further nodes do so after this has finished.
    void SetUp() override {
        McpToolsTest::SetUp();
        addNode(10, "collection", std::nullopt, [](db::NodesCompanion& c) {
            c.name = "Shop API";
            c.isSharedWithAI = true;
            c.sortOrder = 1;
            // The token is here to be looked for later: reading collection 10 must give it back
            // masked.
            c.authData = std::optional<std::string>(R"({"type":"bearer","token":"secret-token"})");
            // Two variables, the second with the string "no" where a boolean would be usual. The
            // tools take it as disabled, which is why the collection reports one variable and not
            // two.
            c.variablesData = std::string(R"([{"key":"host","value":"h"},{"key":"x","value":"y","enabled":"no"}])");
        });
        addNode(11, "folder", 10, [](db::NodesCompanion& c) {
            c.name = "Orders";
            c.sortOrder = 1;
        });
        addNode(12, "request", 11, [](db::NodesCompanion& c) {
            c.name = "List orders";
            c.sortOrder = 1;
            c.requestJson = std::optional<std::string>(
                R"({"method":"GET","url":"{{host}}/orders","headers":[{"key":"Authorization","value":"Bearer abc"}]})");
        });
        addNode(13, "folder", 10, [](db::NodesCompanion& c) {
            c.name = "Users";
            c.sortOrder = 2;
        });
        // Has the same name as request 12 on purpose. The bare name "List orders" is therefore
        // ambiguous, while "Orders/List orders" and "Users/List orders" each lead to one request.
        addNode(14, "request", 13, [](db::NodesCompanion& c) {
            c.name = "List orders";
            c.requestJson = std::optional<std::string>(R"({"method":"GET","url":"{{host}}/users/orders"})");
        });
        // The method is stored in lower case, so the tests can tell answers that repeat the stored
        // text ("post") from those that normalise it ("POST").
        addNode(15, "request", 10, [](db::NodesCompanion& c) {
            c.name = "Health";
            c.sortOrder = 3;
            c.requestJson = std::optional<std::string>(R"({"method":"post","url":"{{host}}/health"})");
        });
        // Sharing with AI is not switched on here, so the tools must answer for this collection
        // and its request 21 as if neither existed.
        addNode(20, "collection", std::nullopt, [](db::NodesCompanion& c) {
            c.name = "Private";
            c.sortOrder = 2;
        });
        addNode(21, "request", 20, [](db::NodesCompanion& c) { c.name = "Secret"; });
        startTools();
        // Loading is asynchronous: the event only asks for it, and the event loop has to run until
        // the state becomes CollectionLoaded. Without the wait, a test could act on a tree that is
        // still empty.
        tree->add(GetCollectionDataEvent{1, false});
        ASSERT_TRUE(runEventLoopUntil([&] { return std::holds_alternative<CollectionLoaded>(tree->state()); }, 20000));
    }
    // Flattens a session's output to one string per call, in call order, so that r[i] answers the
    // i-th entry sent. A plain answer stays as it is, a tool error gets "!" in front and a
    // protocol error gets "rpc ". A refused dialog, for example, reads "!User denied the action."
    static Json results(const Json& out) {
        Json texts = Json::array();
        for (const auto& r : out["results"]) {
            // The protocol error is tested first because the other branch reads isError and text,
            // which are looked up only when there is no rpcError.
            texts.push_back(r.contains("rpcError")
                                ? "rpc " + r["rpcError"]["message"].get<std::string>()
                                : (r["isError"].get<bool>() ? "!" : "") + r["text"].get<std::string>());
        }
        return texts;
    }
};

TEST_F(NodeToolsTest, ReadToolsShowOnlyTheSharedCollectionsWithEverySecretMasked) {
    // The last calls probe how an ID is read: 21 exists but is not shared, 12 is sent as a number
    // and not as a string, and 10 is a collection and not a request.
    const auto out = session(Json::parse(R"([
        {"name": "list_collections"},
        {"name": "list_requests"},
        {"name": "list_requests", "arguments": {"parent_id": "11"}},
        {"name": "list_requests", "arguments": {"parent_id": "20"}},
        {"name": "get_request", "arguments": {"id": "Orders/List orders"}},
        {"name": "get_request", "arguments": {"id": "List orders"}},
        {"name": "get_request", "arguments": {"id": "21"}},
        {"name": "get_request", "arguments": {"id": 12}},
        {"name": "get_request", "arguments": {"id": "10"}}
    ])"));
    const auto tools = out["tools"];
    // Must stop the test when it fails, since the next statement copies the first thirteen names
    // by iterator. More tools may follow them; only the order of these thirteen is fixed.
    ASSERT_GE(tools.size(), 13u);
    EXPECT_EQ(Json(std::vector<Json>(tools.begin(), tools.begin() + 13)),
              Json::parse(R"(["ping","list_collections","list_requests","get_request","create_collection",
                  "create_folder","create_request","update_collection","update_folder","update_request",
                  "delete_collection","delete_folder","delete_request"])"));
    const auto r = results(out);

    // A tool's answer is JSON carried as text inside the session's own JSON, so it has to be
    // parsed a second time before its fields can be read.
    const auto collections = Json::parse(r[0].get<std::string>());
    ASSERT_EQ(collections["count"], 1);
    const auto& shop = collections["collections"][0];
    EXPECT_EQ(shop["id"], "10");
    // Requests are counted through the whole subtree: 12 in "Orders", 14 in "Users" and 15
    // directly below the collection make 3.
    EXPECT_EQ(shop["requestCount"], 3);
    EXPECT_EQ(shop["folderCount"], 2);
    EXPECT_EQ(shop["hasCollectionAuth"], true);
    EXPECT_EQ(shop["collectionVariableCount"], 1) << "a variable enabled as \"no\" does not count";
    // Folders come in sort order, "Orders" with 1 and "Users" with 2, so index 1 is "Users".
    EXPECT_EQ(shop["folders"][1], Json::parse(R"({"id":"13","name":"Users","requestCount":1})"));

    const auto all = Json::parse(r[1].get<std::string>());
    EXPECT_EQ(all["count"], 3);
    // The listing repeats what is stored: the method keeps its lower case and {{host}} is not
    // resolved. IDs are given as strings, although the database holds numbers.
    EXPECT_EQ(all["requests"][2], Json::parse(R"({"id":"15","name":"Health","method":"post",
                                                  "url":"{{host}}/health","parentId":"10"})"));
    EXPECT_EQ(Json::parse(r[2].get<std::string>())["requests"][0]["id"], "12");
    // A parent that is not shared gets a plain "not found", so the answer does not tell the client
    // that collection 20 exists. Request 21 is treated the same way further down.
    EXPECT_EQ(r[3], "!Parent \"20\" not found. Pass a collection name or numeric ID of a collection / folder.");

    const auto request = Json::parse(r[4].get<std::string>());
    EXPECT_EQ(request["id"], "12");
    EXPECT_EQ(request["request"]["headers"][0]["value"], "[REDACTED]");
    // An ambiguous name is never settled by picking a match. Each candidate is listed with its
    // folder, collection and ID, followed by the path syntax that would have been unique.
    EXPECT_EQ(r[5],
              "!Ambiguous request name 'List orders' \xE2\x80\x94 found 2 matches:\n"
              "  \xE2\x80\xA2 \"List orders\" in folder \"Orders\" in Shop API (ID: 12)\n"
              "  \xE2\x80\xA2 \"List orders\" in folder \"Users\" in Shop API (ID: 14)\n"
              "Please use the folder path syntax: \"FolderName/List orders\" or the numeric ID.");
    EXPECT_EQ(r[6], "!Request '21' not found.");
    // The numeric 12 does not count as an ID, so the tool answers as if none had been given and
    // lists the requests. Unlike list_requests, this listing shows the method of "Health" in upper
    // case.
    EXPECT_TRUE(
        r[7].get<std::string>().starts_with("No request specified. Available requests:\n\nCollection: "
                                            "\"Shop API\"\n  \xE2\x80\xA2 GET List orders (ID: 12)\n"))
        << r[7];
    EXPECT_NE(r[7].get<std::string>().find("POST Health (ID: 15)"), std::string::npos);
    // An ID that belongs to a collection is answered with that collection, its auth masked, and
    // without a "request" field.
    const auto collection = Json::parse(r[8].get<std::string>());
    EXPECT_EQ(collection["auth"]["token"], "[REDACTED]");
    EXPECT_FALSE(collection.contains("request"));
}

// A tool called without its collection or request lists them and shows how to call it again. A
// client that follows the example, with an ID from the listing, gets an answer and not the
// listing once more: the example names the argument that this tool reads.
TEST_F(NodeToolsTest, TheListingsExampleNamesTheArgumentTheToolReads) {
    // Pairs a tool with an ID it can work on: request 12 or collection 10, depending on what the
    // tool takes.
    struct Case {
        std::string tool;
        std::string id;
    };
    const std::vector<Case> cases{
        {"get_request", "12"},      {"export_as_curl", "12"},         {"get_response_timeline", "12"},
        {"update_request", "12"},   {"list_readiness_reports", "10"}, {"save_readiness_report", "10"},
        {"update_collection", "10"}};
    // The first round calls each tool without arguments, which makes it answer with its listing.
    // The second round is built from those answers and keeps the same order, so one index fits
    // cases, listed, followed and answered.
    Json listings = Json::array();
    for (const auto& c : cases) listings.push_back(Json{{"name", c.tool}});
    const auto listed = results(session(listings));
    Json followed = Json::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto text = listed[i].get<std::string>();
        // The match keeps iterators into text and not copies, so text has to be a named variable
        // that lives as long as example is read.
        std::smatch example;
        // Captures the argument name from the printed example: from `Example: { "id": ` it takes
        // id. The assertion has to stop the test on a miss, because the capture is used right
        // after it.
        ASSERT_TRUE(std::regex_search(text, example, std::regex(R"re(Example: \{ "([^"]+)": )re"))) << text;
        followed.push_back(Json{{"name", cases[i].tool}, {"arguments", {{example[1].str(), cases[i].id}}}});
    }
    const auto answered = results(session(followed));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto text = answered[i].get<std::string>();
        // Only a repeated listing fails here. An update called with nothing but an ID may still
        // answer with an error, and that counts as having read the argument.
        EXPECT_FALSE(text.starts_with("No request specified") || text.starts_with("No collection specified"))
            << cases[i].tool << " with " << followed[i]["arguments"].dump() << ": " << text;
    }
}

TEST_F(NodeToolsTest, CreatesAreAskedForAndEachCompletesOnTheNodeItInserted) {
    // One answer for each dialog, used in order. Seven calls are sent but only the first four get
    // as far as a dialog; the other three fail on their arguments before the user is asked.
    answers = {false, true, true, true};
    // Some arguments are deliberately of the wrong kind. The token is a number and is stored as
    // the string "42"; the header list holds a bare 5, which is dropped, leaving one header.
    const auto out = session(Json::parse(R"([
        {"name": "create_collection", "arguments": {"name": "Denied"}},
        {"name": "create_collection", "arguments": {"name": "Billing", "authType": "bearer",
            "authConfig": {"token": 42}, "variables": [{"key": "base", "value": "b"}], "prescript": "let a = 1;"}},
        {"name": "create_folder", "arguments": {"name": "Nested", "collection_id": "Shop API",
            "parent_folder_id": "Orders"}},
        {"name": "create_request", "arguments": {"name": "Create order", "parent_id": "Orders",
            "parent_collection_id": "Shop API", "method": "post", "url": "https://x.test/orders",
            "headers": [{"key": "Accept", "value": "application/json"}, 5], "bodyType": "json",
            "body": "{\"a\":1}", "authType": "inherit"}},
        {"name": "create_request", "arguments": {"name": "X", "parent_id": "Orders"}},
        {"name": "create_folder", "arguments": {"name": "Y", "parent_folder_id": "Orders"}},
        {"name": "create_collection", "arguments": {"name": "   "}}
    ])"));
    const auto r = results(out);
    EXPECT_EQ(r[0], "!User denied the action.");
    // Also proves that the three calls with bad arguments opened no dialog. It has to stop the
    // test, since the texts are read by index below.
    ASSERT_EQ(dialogTexts.size(), 4u);
    EXPECT_EQ(dialogTexts[0], "An AI client wants to create a new collection \"Denied\" with shared with AI: no.");
    // The user must see what the script does before allowing it, so the dialog gives its size and
    // its full text. "let a = 1;" is one line of 10 characters.
    EXPECT_EQ(dialogTexts[1],
              "An AI client wants to create a new collection \"Billing\" with shared with AI: no, "
              "auth (bearer), pre-script, variables.\n\nPre-request script (1 line, 10 characters), runs before "
              "every request sent in \"Billing\", with its variables and secrets in reach. The whole script is "
              "shown below.\n\nPre-request script:\nlet a = 1;");
    // The parent is named as well as numbered: the user sees where the new item goes.
    EXPECT_EQ(dialogTexts[2],
              "An AI client wants to create a folder named \"Nested\" under node 11 (folder \"Orders\").");
    // The dialog describes the request as it will be stored and not as it was sent: "post" is
    // shown as POST, "json" as a raw body, and one header remains of the two entries. The host is
    // taken out of the URL to show where the request goes.
    EXPECT_EQ(dialogTexts[3],
              "An AI client wants to create a POST request \"Create order\" (https://x.test/orders) "
              "inside node Orders (folder \"Orders\") with 1 header(s), body (raw), auth (inherit). When sent, it "
              "goes to x.test.");

    // Cuts the new node's ID out of a success message: in "(id: 23)." the number starts 5
    // characters after the match and stoll stops at the bracket. A text without an ID gives -1, so
    // the node lookup finds nothing and the assertion prints the answer.
    const auto id = [](const Json& text) {
        const auto s = text.get<std::string>();
        const auto at = s.find("(id: ");
        return at == std::string::npos ? -1 : std::stoll(s.substr(at + 5));
    };
    const auto billing = node(id(r[1]));
    ASSERT_TRUE(billing) << r[1];
    EXPECT_EQ(r[1], "Collection \"Billing\" created successfully (id: " + std::to_string(billing->id) + ").");
    EXPECT_FALSE(billing->isSharedWithAI) << "a new collection stays private unless the agent asks";
    EXPECT_EQ(Json::parse(*billing->authData)["token"], "42");
    EXPECT_EQ(billing->prescript, "let a = 1;");
    EXPECT_EQ(Json::parse(billing->variablesData)[0]["key"], "base");

    const auto nested = node(id(r[2]));
    ASSERT_TRUE(nested) << r[2];
    // The folder name "Orders" was resolved inside "Shop API", so the new folder hangs below node
    // 11.
    EXPECT_EQ(nested->parentId, 11);
    const auto order = node(id(r[3]));
    ASSERT_TRUE(order) << r[3];
    EXPECT_EQ(order->parentId, 11);
    // Reads the request back through the application's own parser, which shows that "json" and
    // "inherit" were translated to the stored types and not kept as the client spelled them.
    const auto stored = RequestData::fromJson(*order->requestJson);
    EXPECT_EQ(stored.method, "POST");
    EXPECT_EQ(stored.headers.size(), 1u);
    EXPECT_EQ(stored.body.type, BodyType::raw);
    EXPECT_EQ(stored.auth.type, AuthType::inheritFromParent);
    // A folder name alone is refused even though only one folder here is called "Orders". The
    // collection must be given, so a call does not come to mean something else when a second such
    // folder appears.
    EXPECT_EQ(r[4],
              "!Parent \"Orders\" is not a collection. For a folder name, supply `parent_collection_id` so the "
              "folder can be resolved unambiguously.");
    EXPECT_EQ(r[5], "!`collection_id` is required when `parent_folder_id` is set.");
    // A name of blanks is treated as no name at all.
    EXPECT_EQ(r[6], "!Missing required \"name\" parameter.");
    // The tree takes up the new node asynchronously, after the call has been answered, so the
    // check has to keep the event loop running. The state is fetched again on each pass because it
    // can change in between.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto* loaded = std::get_if<CollectionLoaded>(&tree->state());
            return loaded && CollectionUtils::findNodeById(loaded->collectionModelList, order->id);
        },
        20000))
        << "the open tree shows the new request";
}

TEST_F(NodeToolsTest, UpdatesWriteOnlyWhatWasAllowedAndGiven) {
    // The answers belong to the first three calls. The remaining three are turned down or answered
    // with a listing before any dialog.
    answers = {false, true, true};
    const auto out = session(Json::parse(R"([
        {"name": "update_request", "arguments": {"id": "12", "url": "https://denied.test"}},
        {"name": "update_request", "arguments": {"id": "Orders/List orders", "url": "{{host}}/v2/orders",
            "bodyContentType": "xml"}},
        {"name": "update_collection", "arguments": {"id": "Shop API", "name": "Shop", "prescript": ""}},
        {"name": "update_folder", "arguments": {"id": "Orders"}},
        {"name": "update_collection", "arguments": {"id": "10", "name": "   ", "shareWithAI": "true"}},
        {"name": "update_collection"}
    ])"));
    const auto r = results(out);
    EXPECT_EQ(r[0], "!User denied the action.");
    // The message repeats the reference the client used, here the path, and then names what was
    // changed. The content type is reported as "body", the part of the request it belongs to.
    EXPECT_EQ(r[1], "Request Orders/List orders updated: url\xE2\x86\x92{{host}}/v2/orders, body.");
    EXPECT_EQ(r[2], "Collection Shop API updated: name\xE2\x86\x92\"Shop\", pre-script.");
    EXPECT_EQ(r[3], "!When passing a folder name, `collection_id` is required to disambiguate across collections.");
    // A blank name and the string "true" in place of a boolean are both ignored. With nothing else
    // in the call, no field is left to update.
    EXPECT_EQ(r[4], "!At least one updatable field must be provided.");
    EXPECT_TRUE(r[5].get<std::string>().starts_with("No collection specified.")) << r[5];

    // The denied call must have left no trace: the URL comes from the second call, while the
    // method and the header keep their original values.
    const auto request = RequestData::fromJson(*node(12)->requestJson);
    EXPECT_EQ(request.url, "{{host}}/v2/orders");
    EXPECT_EQ(request.method, "GET");
    ASSERT_EQ(request.headers.size(), 1u) << "headers not given stay";
    EXPECT_EQ(request.body.rawMode, "XML");
    // The new name is written by way of the tree and may reach the database after the answer has
    // gone out, so it is waited for and not read once.
    ASSERT_TRUE(runEventLoopUntil([&] { return node(10)->name == "Shop"; }, 20000)) << "renamed through the tree";
    EXPECT_EQ(node(10)->prescript, "");
}

TEST_F(NodeToolsTest, DeletionsAlwaysShowTheDeletionDialogEvenWithAutoApprove) {
    // Auto-approve is switched on to show that it does not reach deletions: both deletions below
    // still open their dialog and one of them is denied.
    McpSettings::setAutoApproveActions(true);
    answers = {false, true};
    const auto out = session(Json::parse(R"([
        {"name": "delete_request", "arguments": {"id": "Users/List orders"}},
        {"name": "delete_folder", "arguments": {"id": "11"}},
        {"name": "delete_folder", "arguments": {"id": "Orders", "collection_id": "Shop API"}},
        {"name": "delete_folder"}
    ])"));
    // Order matters in these calls. Folder 11 is deleted by its ID first, so the next call, which
    // names the same folder "Orders", has to find nothing.
    const auto r = results(out);
    EXPECT_EQ(r[0], "!User denied the deletion.");
    EXPECT_EQ(r[1], "Folder \"Orders\" deleted successfully.");
    EXPECT_EQ(dialogTexts, (std::vector<std::string>{"Delete REQUEST", "Delete FOLDER"}));
    // A deletion may mark the row through deletedAt or remove it. Node 14 must exist unmarked,
    // while for node 12 either outcome passes.
    EXPECT_TRUE(node(14) && !node(14)->deletedAt);
    EXPECT_FALSE(node(12) && !node(12)->deletedAt) << "the folder went with its request";
    EXPECT_EQ(r[2], "!Folder 'Orders' not found.") << "the folder has gone";
    EXPECT_EQ(r[3], "!Missing required \"id\" parameter.");

    // Without a window neither kind of call may go through. The creation fails too, although
    // auto-approve is still on, and each gets its own message.
    windowOpen = false;
    EXPECT_EQ(call("delete_request", Json{{"id", "15"}}), "!App UI is not available for confirmation dialog.");
    EXPECT_EQ(call("create_folder", Json{{"name", "Z"}, {"collection_id", "10"}}), "!App UI is not available.");
}

// A client gives up on its call after 60 seconds: a deletion dialog left open is cancelled
// before, so that the agent hears the denial and nothing is deleted after it stopped waiting.
TEST_F(NodeToolsTest, ADeletionDialogNobodyAnswersIsCancelledBeforeTheServerGivesUp) {
    // An empty optional stands for a dialog that is shown but never answered. The dialog text is
    // still recorded, and the cancelled dialog is reported with the same words as a denial.
    answers = {std::nullopt};
    EXPECT_EQ(call("delete_request", Json{{"id", "15"}}), "!User denied the deletion.");
    EXPECT_EQ(dialogTexts, (std::vector<std::string>{"Delete REQUEST"}));
    EXPECT_TRUE(node(15) && !node(15)->deletedAt);
}

TEST_F(NodeToolsTest, ATreeThatRefusesTheInsertionFailsThatCallNotALaterOne) {
    // A folder without a parent is refused by the tree itself.
    auto refused = ui->addNode(McpNewNode{.name = "Loose",
                                          .type = NodeType::folder,
                                          .parentId = std::nullopt,
                                          .workspaceId = 1,
                                          .request = std::nullopt});
    // Sent before the first insertion has been settled, so two are pending at once. If the tree's
    // refusal were matched to the wrong call, this one would carry the error.
    auto accepted = ui->addNode(McpNewNode{
        .name = "Fine", .type = NodeType::folder, .parentId = 10, .workspaceId = 1, .request = std::nullopt});
    ASSERT_TRUE(runEventLoopUntil([&] { return refused.isReady() && accepted.isReady(); }, 20000));
    // Asserted before the try block, because a future that holds no error would not throw there
    // and the message would go unchecked.
    ASSERT_TRUE(refused.hasError());
    try {
        refused.value();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unable to add Folder/Request.");
    }
    // The accepted insertion yields the ID of its own new node, which is why the name can be
    // checked through it.
    EXPECT_EQ(node(accepted.value())->name, "Fine");
}

// Puts a different marker value in each place a credential can sit: URL query, parameter, header,
// form field, URL-encoded field and history URL. A leak then tells from its text which path missed
// the masking.
TEST_F(NodeToolsTest, ARequestSavedByTheAppShowsNoSecretOfItsBodyOrQueryAnywhere) {
    addNode(16, "request", 10, [](db::NodesCompanion& c) {
        c.name = "Login";
        c.sortOrder = 4;
        RequestData r{.url = "{{host}}/login?api_key=k-query-1&page=2", .method = "POST"};
        r.params = {Param{.key = "access_token", .value = "at-param-3"}};
        r.headers = {Header{.key = "X-Shop-Secret", .value = "hd-custom-6"}};
        // The body is of the form type, yet a URL-encoded field is filled in as well. The unused
        // variant is stored along with the rest, so it must be masked too.
        r.body.type = BodyType::formData;
        r.body.formData = {BodyFormData{.key = "username", .value = "ann"},
                           BodyFormData{.key = "password", .value = "pw-form-1"},
                           BodyFormData{.key = "apiKey", .value = "ak-form-4"}};
        r.body.urlEncoded = {URLEncoded{.key = "client_secret", .value = "cs-url-2"}};
        c.requestJson = std::optional<std::string>(r.toJson());  // as the app stores it
    });
    // A past response for request 16, carrying a key of its own in the URL. The history is stored
    // apart from the request, so masking the request alone would not cover it.
    db::ResponseHistoryCompanion h;
    h.id = 900;
    h.requestName = std::string("Login");
    h.requestMethod = std::string("POST");
    h.requestUrl = std::string("http://shop.test/login?api_key=k-hist-5&page=2");
    h.requestData = std::string("{}");
    // Despite its name, this field is given the ID of the request node, and the history resource
    // is read below with that same ID.
    h.collectionNodeId = std::optional<std::int64_t>(16);
    h.workspaceId = std::optional<std::int64_t>(1);
    h.responseFilePath = std::string();
    h.statusCode = std::optional<std::int64_t>(200);
    h.timestamp = db::DateTime::fromTimePoint(clock.now());
    db->responseHistory().insert(h);

    // Sends one request through seven exits: three reading tools, two resources and two tools that
    // build a prompt from it. Resource reads come back through results like tool answers.
    const auto out = session(Json::parse(R"([
        {"name": "get_request", "arguments": {"id": "16"}},
        {"name": "list_requests"},
        {"resource": "tolvo://requests/16"},
        {"resource": "tolvo://history/16"},
        {"name": "export_as_curl", "arguments": {"id": "16", "multi_line": false}},
        {"name": "optimize_request", "arguments": {"request_id": "16"}},
        {"name": "debug_api_error", "arguments": {"request_id": "16"}}
    ])"));
    const auto r = results(out);
    ASSERT_EQ(r.size(), 7u) << out;
    // Checks each marker against each answer, also where the marker would not be expected. The
    // exact texts below then show that harmless values survive.
    for (const auto& text : r) {
        const auto t = text.get<std::string>();
        for (const char* secret :
             {"k-query-1", "at-param-3", "pw-form-1", "ak-form-4", "cs-url-2", "k-hist-5", "hd-custom-6"}) {
            EXPECT_EQ(t.find(secret), std::string::npos) << secret << " in " << t;
        }
    }
    const auto request = Json::parse(r[0].get<std::string>());
    EXPECT_EQ(request["request"]["url"], "{{host}}/login?api_key=[REDACTED]&page=2");
    EXPECT_EQ(request["request"]["body"]["formData"][0]["value"], "ann") << "only secrets are masked";
    EXPECT_EQ(request["request"]["body"]["formData"][1]["value"], "[REDACTED]");
    EXPECT_EQ(Json::parse(r[3].get<std::string>())["entries"][0]["url"],
              "http://shop.test/login?api_key=[REDACTED]&page=2");
    // The notice names just what the command really contains. client_secret is missing from it
    // because the body is sent as form data and the URL-encoded field is not part of the command.
    // Only the arguments that need quotes get them.
    EXPECT_EQ(
        r[4],
        "curl -X POST -H \"X-Shop-Secret: [REDACTED]\" -F username=ann -F \"password=[REDACTED]\" -F "
        "\"apiKey=[REDACTED]\" -L --compressed -g \"{{host}}/login?api_key=[REDACTED]&page=2&access_token=[REDACTED]\""
        "\n\nSecrets were held back from this command: the api_key param, the access_token param, the X-Shop-Secret "
        "header, the form field password and the form field apiKey read [REDACTED]. Put the real values in their "
        "place before running it.");
}

// The collection's AI Audit tab lists the calls that named its requests by name or path too.
TEST_F(NodeToolsTest, ACallNamingItsRequestOrCollectionByNameIsLoggedUnderThatCollection) {
    session(Json::parse(R"([
        {"name": "get_request", "arguments": {"id": "Orders/List orders"}},
        {"name": "list_requests", "arguments": {"parent_id": "Shop API"}},
        {"name": "get_request", "arguments": {"id": "12"}},
        {"name": "get_request", "arguments": {"id": "No such request"}},
        {"name": "list_collections"}
    ])"));
    // Keyed by the call's numeric request ID, so the map restores the order of the calls whatever
    // order the rows were written in. As text, "10" would sort before "9".
    std::map<int, std::optional<std::int64_t>> byRequest;  // rows are written once their collection is known
    for (const auto& row : auditRows()) {
        if (row.operationType == "tool_call") byRequest[std::stoi(row.requestId.value_or("0"))] = row.collectionId;
    }
    std::vector<std::optional<std::int64_t>> logged;
    for (const auto& [id, collection] : byRequest) logged.push_back(collection);
    // The first three calls lead to collection 10 by path, by collection name and by ID. The
    // unknown request and the general listing belong to no collection and are logged without one.
    EXPECT_EQ(logged, (std::vector<std::optional<std::int64_t>>{10, 10, 10, std::nullopt, std::nullopt}));
}

// The audit log knows a request's credentials, not only secret-sounding names: an agent that
// copies the stored API key into a header of its own leaves no trace of it in the log.
TEST_F(NodeToolsTest, AnUpdateRepeatingTheRequestsStoredCredentialKeepsItOutOfTheAuditLog) {
    // The key is stored under the neutral name "X-Shop", so it can be recognised by its value and
    // not by how its name sounds.
    addNode(17, "request", 10, [](db::NodesCompanion& c) {
        c.name = "Stock";
        RequestData r{.url = "{{host}}/stock", .method = "GET"};
        r.auth.type = AuthType::apiKey;
        r.auth.apiKey = "X-Shop";
        r.auth.apiValue = "k-stored-9";
        c.requestJson = std::optional<std::string>(r.toJson());
    });
    // The denied call matters as much as the allowed one: both are logged with their arguments.
    // The second hides the key inside a longer value, "x k-stored-9", under the harmless name "q",
    // so comparing whole values would not be enough.
    answers = {false, true};
    const auto out = session(Json::parse(R"([
        {"name": "update_request", "arguments": {"id": "17", "headers": [{"key": "X-Shop", "value": "k-stored-9"}]}},
        {"name": "update_request", "arguments": {"id": "Stock", "params": [{"key": "q", "value": "x k-stored-9"}]}}
    ])"));
    const auto r = results(out);
    EXPECT_EQ(r[0], "!User denied the action.");
    EXPECT_EQ(r[1], "Request Stock updated: params (1).");
    int calls = 0;
    for (const auto& row : auditRows()) {
        if (row.operationType != "tool_call") continue;
        ++calls;
        EXPECT_EQ(row.detailsJson.value_or("").find("k-stored-9"), std::string::npos) << *row.detailsJson;
        // Requires the mask itself to be present. Otherwise a row logged without any details would
        // pass the check above.
        EXPECT_NE(row.detailsJson.value_or("").find("[REDACTED]"), std::string::npos) << *row.detailsJson;
    }
    // Keeps the loop from passing on an empty log: both calls must have been found and checked.
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tolvo::mcp
