/*
 * Takes stored requests through loading, payload building and a real tolvo-cli child against
 * loopback servers, and checks the progress snapshots that come back. Most run tests follow one
 * pattern: fill a RunnerWorld, start a RunnerExecutionService with a Recorder as listener, run the
 * event loop until the Recorder has seen the end, then read the last snapshot. Nothing arrives
 * unless the event loop runs, so every step that waits goes through it. Other tests call the
 * loader, the payload builder, the result mapping, the refusal texts and the queue directly,
 * without starting a run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>

#include "features/scripts/domain/services/run_script_variables.h"
#include "features/scripts/domain/services/script_runtime_variables.h"
#include "features/scripts/domain/services/script_settings.h"
#include "network/oauth2_token_service.h"
#include "services/runner/runner_execution_queue.h"
#include "services/runner/runner_execution_service.h"
#include "services/runner/runner_failure_text.h"
#include "services/runner/runner_payload_builder.h"
#include "testing/auth_challenge_server.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"
#include "testing/oauth_api_server.h"
#include "testing/process.h"
#include "testing/slow_server.h"
#include "tests/services_runner/runner_world.h"

namespace tolvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Collects the snapshots of one run.
struct Recorder {
    // Kept in order of arrival. The last one holds the results gathered so far, and tests also
    // count the entries to tell how far a run has come.
    std::vector<RunnerProgress> snapshots;
    // Set when a run could not get going at all, such as for a selection that names an unknown
    // request. A run that ended badly later reports an error status in its last snapshot instead.
    std::exception_ptr failure;
    // The callbacks hold a pointer to this Recorder, so it must stay where it is and outlive the
    // run it listens to.
    RunnerStreamListener listener() {
        return {.onProgress = [this](const RunnerProgress& p) { snapshots.push_back(p); },
                .onFailure = [this](std::exception_ptr e) { failure = e; }};
    }
    // Either ending counts, a failure or a finished snapshot. Waiting for the snapshot alone would
    // run into the time limit when a run fails without sending one.
    bool finished() const { return failure || (!snapshots.empty() && snapshots.back().isFinished()); }
    // Needs at least one snapshot. A run that ended through the failure callback may have none,
    // which is why tests check for a failure or rule it out before reading this.
    const RunnerProgress& last() const { return snapshots.back(); }
    // Returns false when the time limit passes. True only means that the run ended, not that it
    // went well, so the caller still has to check the status.
    bool waitFinished() {
        return runEventLoopUntil([this] { return finished(); }, kRunLimitMs);
    }
    // What the run had said when a wait ran out.
    std::string told() const {
        if (failure) return "the run failed before its first snapshot";
        if (snapshots.empty()) return "no snapshot";
        return std::to_string(snapshots.size()) + " snapshots, the last: " + last().toString() + " " +
               last().errorMessage.value_or("");
    }
};

// Builds a script with exactly one test, so the number of tests in a run can be worked out from
// the number of requests. Given 201 against a server that answers 200, it makes a request fail by
// its test alone.
std::string testScript(int expectedStatus) {
    return "lumo.test('status', () => lumo.expect(lumo.response.status).toBe(" + std::to_string(expectedStatus) + "))";
}

// The run order is the tree's: depth first, a folder and all below it before the requests beside
// it, each by position; never requests of different folders interleaved by their positions.
TEST(RunnerRequestsTest, LoadsRequestsBelowANodeInTheTreesOrderAndNarrowsThemToTheSelection) {
    RunnerWorld w;
    // The positions are chosen to disagree with the expected order. Nested has position 9, yet its
    // request comes before a and b at 1 and 2; early has 0.5, yet it comes after everything in F1
    // at 1, because folders go before the requests beside them.
    const auto f1 = w.addFolder("F1", RunnerWorld::kCollection, 1);
    const auto a = w.addRequest("a", RunnerWorld::get("http://x/a"), f1, 1);
    const auto nested = w.addFolder("Nested", f1, 9);
    const auto n1 = w.addRequest("n1", RunnerWorld::get("http://x/n1"), nested, 1);
    const auto b = w.addRequest("b", RunnerWorld::get("http://x/b"), f1, 2);
    const auto direct = w.addRequest("direct", RunnerWorld::get("http://x/d"), RunnerWorld::kCollection, 1.5);
    const auto early = w.addRequest("early", RunnerWorld::get("http://x/e"), RunnerWorld::kCollection, 0.5);
    // Only the folder is marked as deleted, not the request in it. The request must vanish from
    // the run all the same.
    const auto gone = w.addFolder("Gone", RunnerWorld::kCollection, 3);
    w.addRequest("hidden", RunnerWorld::get("http://x/h"), gone, 1);
    w.updateNode(gone, [] {
        db::NodesCompanion c;
        c.deletedAt = std::optional(at(1700000100));
        return c;
    }());
    // A request whose stored data cannot be parsed is left out of the loaded list instead of
    // failing the load.
    auto broken = nodeRow(w.nextId++, RunnerWorld::kWorkspace, "request", RunnerWorld::kCollection);
    broken.requestJson = std::optional<std::string>("not json");
    w.db->nodes().insert(broken);

    RunnerExecutionService service(w.options());
    const auto loaded = service.loadRequestsForNode(RunnerWorld::kCollection);
    std::vector<std::int64_t> ids;
    for (const auto& r : loaded) ids.push_back(r.id);
    EXPECT_THAT(ids, ElementsAre(n1, a, b, early, direct));
    EXPECT_EQ(loaded[0].parentName, "Nested");
    EXPECT_EQ(loaded[1].parentName, "F1");
    // A request directly below the collection gets the collection's name as its parent name.
    EXPECT_EQ(loaded[3].parentName, "Shop");

    // A preset's own order first, the rest in the tree's order.
    auto presetOrder = loaded;
    // The wanted order contains an unknown id and names one request twice. The unknown id is
    // passed over and the repeated one placed once, so the list keeps its five requests.
    orderByRequestOrder(presetOrder, {direct, 424242, b, direct}, [](const LoadedRequest& r) { return r.id; });
    ids.clear();
    for (const auto& r : presetOrder) ids.push_back(r.id);
    EXPECT_THAT(ids, ElementsAre(direct, b, n1, a, early));
    // Loading below a node that does not exist gives an empty list and no error.
    EXPECT_TRUE(service.loadRequestsForNode(424242).empty());

    // A selection sets the order as well as the choice: {b, a} runs b first although the tree has
    // a before it.
    std::vector<std::int64_t> picked;
    for (const auto& r : selectRequests(loaded, RunnerConfig{.selectedRequestIds = {b, a}})) picked.push_back(r.id);
    EXPECT_THAT(picked, ElementsAre(b, a));
    // An id that names no request of the node stops the run: it never passes with fewer.
    for (const std::vector<std::int64_t>& chosen : {std::vector<std::int64_t>{b, a, 99}, {99}}) {
        try {
            selectRequests(loaded, RunnerConfig{.selectedRequestIds = chosen});
            // Reached only when no exception was thrown, which would mean that an unknown id was
            // silently dropped.
            ADD_FAILURE() << "no error for a request that cannot be found";
        } catch (const std::runtime_error& e) {
            // The message counts the ids not found against all that were chosen, so the list of
            // three gives "1 of the 3" and the list with just the unknown id gives "1 of the 1".
            EXPECT_NE(std::string(e.what()).find("1 of the " + std::to_string(chosen.size()) +
                                                 " chosen requests cannot be found (ids 99)"),
                      std::string::npos)
                << e.what();
        }
    }
    // A request named twice runs twice, whole both times.
    const auto twice = selectRequests(loaded, RunnerConfig{.selectedRequestIds = {b, a, b}});
    // In the loaded order n1, a, b, early, direct, index 2 is b and index 1 is a. Comparing whole
    // requests shows that the second use of b did not get an emptied one.
    ASSERT_EQ(twice.size(), 3u);
    EXPECT_EQ(twice[0], loaded[2]);
    EXPECT_EQ(twice[1], loaded[1]);
    EXPECT_EQ(twice[2], loaded[2]);
}

// A collection large enough that its requests are decoded and written in several slices at once:
// every request comes back once, in the tree's order, and the payload lists them in that order.
TEST(RunnerRequestsTest, ALargeTreeComesBackWholeInTheTreesOrderAndItsPayloadListsItThus) {
    RunnerWorld w;
    std::vector<std::int64_t> expected;
    std::vector<std::string> urls;
    // The inserts share one transaction, so more than 800 rows are committed once and not row by
    // row.
    w.db->transaction([&] {
        // Second is made before First but has the later position, so an order by id would put the
        // two folders the wrong way round.
        const auto second = w.addFolder("Second", RunnerWorld::kCollection, 2);
        const auto first = w.addFolder("First", RunnerWorld::kCollection, 1);
        for (const auto folder : {first, second}) {
            // Made last-first, two to a position: the position decides, then the id, so of each
            // pair the odd one (made first) goes first.
            std::map<int, std::int64_t> made;
            for (int i = 399; i >= 0; --i) {
                const std::string url = "http://x/" + std::to_string(folder) + "/" + std::to_string(i);
                // Integer division puts two requests on one position: 399 and 398 both get 199, 1
                // and 0 both get 0.
                made[i] = w.addRequest("r" + std::to_string(i), RunnerWorld::get(url), folder, i / 2);
            }
            // Writes down the expected order pair by pair: 1, 0, 3, 2 and so on up to 399, 398.
            // The odd one was made first and has the lower id, which settles the tie.
            for (int pair = 0; pair < 200; ++pair)
                for (const int i : {2 * pair + 1, 2 * pair}) expected.push_back(made[i]);
        }
        // An unreadable request in the middle of the second folder must drop out without a gap or
        // a shift in what surrounds it, also where the work is split into slices.
        auto broken = nodeRow(w.nextId++, RunnerWorld::kWorkspace, "request", second);
        broken.requestJson = std::optional<std::string>("not json");
        broken.sortOrder = 50;
        w.db->nodes().insert(broken);
        // Position 0 does not bring this request to the front; it stands beside the folders and
        // therefore comes after everything in them.
        const auto direct = w.addRequest("direct", RunnerWorld::get("http://x/direct"), RunnerWorld::kCollection, 0);
        expected.push_back(direct);
    });

    RunnerExecutionService service(w.options());
    const auto loaded = service.loadRequestsForNode(RunnerWorld::kCollection);
    std::vector<std::int64_t> ids;
    for (const auto& r : loaded) ids.push_back(r.id);
    EXPECT_EQ(ids, expected);
    // Two folders of 400 and the direct request make 801, without the unreadable one. First fills
    // the indexes 0 to 399, Second 400 to 799, and the direct request is at 800.
    ASSERT_EQ(loaded.size(), 801u);
    EXPECT_EQ(loaded[0].parentName, "First");
    EXPECT_EQ(loaded[400].parentName, "Second");
    EXPECT_EQ(loaded[800].url, "http://x/direct");

    const AuthResolver auth(databaseAuthNodeLookup(*w.db));
    const NodeScriptsService scripts;
    const auto payload = RunnerPayloadBuilder(*w.db, auth, scripts).build({}, 5, loaded, RunnerWorld::kWorkspace);
    const std::string text = payload.encodeUtf8();
    // The payload can be written directly as text or turned into a JSON document first. Both must
    // give the same bytes, so a field added to one has to be added to the other.
    EXPECT_EQ(text, payload.toJson().dump());
    std::vector<std::int64_t> sent;
    const Json document = Json::parse(text);
    // Ids travel as strings in the payload, so they are turned back into numbers before the
    // comparison.
    for (const auto& r : document.at("requests")) sent.push_back(std::stoll(r.at("id").get<std::string>()));
    EXPECT_EQ(sent, expected);
}

TEST(RunnerPayloadTest, CarriesBodiesAsTheRequestsHaveThemWithTheHierarchysScriptsVariablesAndAuth) {
    RunnerWorld w;
    testkit::TempDir files;
    // The length is passed because the data starts with a zero byte, where a plain C string would
    // end.
    const auto binaryFile = files.write("photo.bin", std::string("\x00\x01\xff", 3));
    const auto upload = files.write("notes.txt", "hello");

    w.updateNode(RunnerWorld::kCollection, [] {
        db::NodesCompanion c;
        // A script of blanks and an empty one both count as no script, so the payload's
        // collectionScripts must be null.
        c.prescript = std::string("  ");
        c.postscript = std::string("");
        // The second variable has no "enabled" field and is still expected in the payload, so a
        // missing field means enabled.
        c.variablesData = std::string(R"([{"key":"base","value":"c","enabled":true},{"key":"k","value":"c"}])");
        return c;
    }());
    const auto outer = w.addFolder("Outer");
    const auto inner = w.addFolder("Inner", outer);
    // Only the inner folder gets a script, an auth and variables. The outer one stays bare, to
    // show that it appears in a request's folder path but not among the folder scripts or
    // variables.
    w.updateNode(inner, [] {
        db::NodesCompanion c;
        c.prescript = std::string("console.log('inner')");
        c.authData = std::optional<std::string>(R"({"type":"AuthType.bearer","token":"folder-token"})");
        c.variablesData = std::string(R"([{"key":"base","value":"folder","enabled":true}])");
        return c;
    }());
    auto env = db::EnvironmentsCompanion::insert("Stage", RunnerWorld::kWorkspace);
    env.id = 7;
    w.db->environments().insert(env);
    // The environment has to be made active for its variables to reach the payload.
    w.db->setActiveEnvironment(RunnerWorld::kWorkspace, 7);
    // The variable host has an empty current value, so its initial value "x" is used. The other
    // one is marked as not visible and is left out.
    for (auto [key, initial, current, visible] :
         {std::tuple{"host", "x", "", true}, std::tuple{"hidden", "h", "", false}}) {
        auto v = db::EnvironmentVariablesCompanion::insert(7, 0);
        v.variableKey = std::optional<std::string>(key);
        v.initialValue = std::optional<std::string>(initial);
        v.currentValue = std::optional<std::string>(current);
        v.visible = std::optional<bool>(visible);
        w.db->environmentVariables().insert(v);
    }

    RequestData binary = RunnerWorld::get("{{base}}/bin");
    // Stored in lower case, expected as "POST" in the payload.
    binary.method = "post";
    binary.body.type = BodyType::binary;
    binary.body.binaryFilePath = binaryFile.string();
    binary.auth.type = AuthType::inheritFromParent;
    RequestData form = RunnerWorld::get("{{base}}/form");
    form.body.type = BodyType::formData;
    // Three kinds of row: a text whose quote must survive being nested in JSON, a file that is
    // sent with its contents, and a row switched off that must not appear.
    form.body.formData = {BodyFormData{.key = "note", .type = "Text", .value = "a\"b"},
                          BodyFormData{.key = "file", .type = "File", .value = upload.string()},
                          BodyFormData{.key = "off", .value = "x", .active = false}};
    form.auth = Auth{.type = AuthType::digest, .digestUsername = "u", .digestPassword = "p"};
    RequestData encoded = RunnerWorld::get("{{base}}/enc");
    encoded.body.type = BodyType::urlEncoded;
    // Only the first of these rows may be sent. The second is inactive and the third has no name.
    encoded.body.urlEncoded = {URLEncoded{.key = "a b", .value = "1&2"}, URLEncoded{.key = "b", .active = false},
                               URLEncoded{.key = "", .value = "x"}};
    // No password is set, so the payload has no password field, not an empty one.
    encoded.auth = Auth{.type = AuthType::basic, .username = "ann"};
    RequestData oauth1 = RunnerWorld::get("{{base}}/o1");
    // OAuth 1 ends up as a null auth in the payload, unlike the digest and basic auth above.
    oauth1.auth.type = AuthType::oauth1;
    oauth1.body.type = BodyType::raw;
    oauth1.body.rawMode = "XML";

    std::vector<LoadedRequest> requests;
    // The blank URL comes last, so the four requests that remain keep the indexes 0 to 3 by which
    // they are checked.
    for (auto [name, data, parent] :
         {std::tuple{"bin", binary, inner}, std::tuple{"form", form, inner},
          std::tuple{"enc", encoded, RunnerWorld::kCollection}, std::tuple{"o1", oauth1, outer},
          std::tuple{"blank", RunnerWorld::get(" "), outer}}) {
        const auto id = w.addRequest(name, data, parent);
        requests.push_back({.id = id, .name = name, .method = data.method, .url = data.url, .request = data});
    }

    const AuthResolver auth(databaseAuthNodeLookup(*w.db));
    const NodeScriptsService scripts;
    const Json doc = Json::parse(RunnerPayloadBuilder(*w.db, auth, scripts)
                                     .build(RunnerConfig{}, 5, requests, RunnerWorld::kWorkspace)
                                     .encodeUtf8());

    EXPECT_TRUE(doc["collectionScripts"].is_null());
    ASSERT_EQ(doc["folderScripts"].size(), 1u);
    EXPECT_EQ(doc["folderScripts"][0]["folderId"], std::to_string(inner));
    // Each scope on its own, for the tool to order as Send does: the collection's, then each
    // folder's by its id, the folders above a request named on it.
    EXPECT_EQ(doc["variables"], Json::parse(R"({"base":"c","k":"c"})"));
    EXPECT_EQ(doc["folderVariables"], (Json{{std::to_string(inner), Json{{"base", "folder"}}}}));
    EXPECT_EQ(doc["environmentVariables"], Json::parse(R"({"host":"x"})"));
    // The text is compared to make sure that the number is written as a decimal. Compared as a
    // number, 0 and 0.0 would be equal.
    EXPECT_EQ(doc["delay"].dump(), "0.0");

    const auto& r = doc["requests"];
    ASSERT_EQ(r.size(), 4u) << "the request without a URL is left out";
    EXPECT_EQ(r[0]["id"], std::to_string(requests[0].id));
    EXPECT_EQ(r[0]["method"], "POST");
    EXPECT_EQ(r[0]["folderId"], std::to_string(inner));
    // The path lists the folders from the outermost to the one that holds the request; folderId
    // repeats the last of them.
    EXPECT_EQ(r[0]["folderPath"], (Json{std::to_string(outer), std::to_string(inner)}));
    // A binary body is carried in base64, since JSON text cannot hold arbitrary bytes. The three
    // bytes written at the start become four characters.
    EXPECT_EQ(r[0]["body"],
              Json::parse(R"({"type":"binary","content":"AAH/","contentType":"application/octet-stream"})"));
    // The request inherits, and the nearest folder with an auth supplies it. The stored name
    // "AuthType.bearer" is shortened to "bearer" for the tool.
    EXPECT_EQ(r[0]["auth"], Json::parse(R"({"type":"bearer","token":"folder-token"})"));
    EXPECT_EQ(r[0]["timeout"].dump(), "30.0");

    EXPECT_EQ(r[1]["body"]["type"], "formdata");
    // The form's rows are a JSON text inside the JSON document, so the content has to be parsed
    // once more. Comparing parsed values leaves spacing out of it.
    EXPECT_EQ(Json::parse(r[1]["body"]["content"].get<std::string>()), Json::parse(R"([{"key":"note","value":"a\"b"},
                  {"key":"file","fileName":"notes.txt","contentType":"application/octet-stream","contentBase64":"aGVsbG8="}])"));
    EXPECT_EQ(r[1]["auth"], Json::parse(R"({"type":"digest","username":"u","password":"p"})"));

    // A request directly in the collection has no folderId key at all, where a folder's request
    // has the id as a string.
    EXPECT_FALSE(r[2].contains("folderId"));
    EXPECT_EQ(r[2]["body"]["content"], R"([{"key":"a b","value":"1&2"}])");
    EXPECT_EQ(r[2]["auth"], Json::parse(R"({"type":"basic","username":"ann"})"));

    EXPECT_TRUE(r[3]["auth"].is_null());
    EXPECT_EQ(r[3]["body"]["contentType"], "application/xml");

    // A body file that is gone is named by its path instead of its bytes, for the run to refuse
    // that request alone (naming the file) and send the others; nothing else of the run changes.
    std::filesystem::remove(binaryFile);
    std::filesystem::remove(upload);
    // The payload is built again from the same requests. Files are read during the build, so their
    // removal shows up here and not when the requests were loaded.
    const Json without = Json::parse(RunnerPayloadBuilder(*w.db, auth, scripts)
                                         .build(RunnerConfig{}, 5, requests, RunnerWorld::kWorkspace)
                                         .encodeUtf8());
    const auto& gone = without["requests"];
    ASSERT_EQ(gone.size(), 4u);
    EXPECT_EQ(gone[0]["body"]["filePath"], binaryFile.string());
    // The binary body keeps an empty content beside the path, while the form's file row has the
    // path in place of its contentBase64 field.
    EXPECT_EQ(gone[0]["body"]["content"], "");
    EXPECT_EQ(Json::parse(gone[1]["body"]["content"].get<std::string>())[1],
              (Json{{"key", "file"},
                    {"fileName", "notes.txt"},
                    {"contentType", "application/octet-stream"},
                    {"filePath", upload.string()}}));
    for (std::size_t i = 2; i < 4; ++i) EXPECT_EQ(gone[i], r[i]) << i;
}

// What the tool needs to send a request as Send does: the request's own variables, which of its
// parameters are flags, and a GraphQL body's query and variables' text as written.
TEST(RunnerPayloadTest, CarriesEachRequestsVariablesFlagsAndGraphqlTextsAsWritten) {
    RunnerWorld w;
    RequestData data = RunnerWorld::get("{{base}}/q");
    // The flag parameter has no value and is sent with "flag": true. The ordinary one carries no
    // flag field, so its absence means false.
    data.params = {Param{.key = "a", .value = "1"}, Param{.key = "debug", .isFlag = true}};
    // The switched off variable must not reach the payload, so only id is expected.
    data.variablesData = R"([{"key":"id","value":"7","enabled":true},{"key":"off","value":"x","enabled":false}])";
    data.body.type = BodyType::graphql;
    data.body.graphqlQuery = "query { note(id: {{id}}) { text } }";
    // With the bare {{id}} in it this text is not valid JSON until the variable is filled in. It
    // must therefore travel as a string, including the blanks at both ends; parsing it while
    // building the payload would fail.
    data.body.graphqlVariables = " {\"id\": {{id}}} ";
    const auto id = w.addRequest("q", data, RunnerWorld::kCollection);
    const AuthResolver auth(databaseAuthNodeLookup(*w.db));
    const NodeScriptsService scripts;
    const Json doc = Json::parse(
        RunnerPayloadBuilder(*w.db, auth, scripts)
            .build(RunnerConfig{}, 5, {{.id = id, .name = "q", .method = "GET", .url = data.url, .request = data}},
                   RunnerWorld::kWorkspace)
            .encodeUtf8());
    const auto& r = doc["requests"][0];
    EXPECT_EQ(r["variables"], Json::parse(R"({"id":"7"})"));
    EXPECT_EQ(r["parameters"], Json::parse(R"([{"key":"a","value":"1","enabled":true},
                                               {"key":"debug","value":"","enabled":true,"flag":true}])"));
    EXPECT_EQ(r["body"]["type"], "graphql");
    // The GraphQL content is itself a JSON text with the query and the variables as strings, both
    // compared with the source text character by character.
    EXPECT_EQ(Json::parse(r["body"]["content"].get<std::string>()),
              (Json{{"query", data.body.graphqlQuery}, {"variables", data.body.graphqlVariables}}));
}

// "No auth" chosen on a folder ends the inheritance of the requests below it in the app's run;
// a folder without an auth of its own passes the collection's on.
TEST(RunnerPayloadTest, AFolderSetToNoAuthGivesItsInheritingRequestsNone) {
    RunnerWorld w;
    // Makes an update that sets nothing but the auth, leaving the node's other columns out of the
    // companion.
    const auto withAuth = [](std::string auth) {
        db::NodesCompanion c;
        c.authData = std::optional<std::string>(std::move(auth));
        return c;
    };
    w.updateNode(RunnerWorld::kCollection, withAuth(R"({"type":"AuthType.bearer","token":"col-token"})"));
    const auto closed = w.addFolder("Public");
    w.updateNode(closed, withAuth(R"({"type":"AuthType.none"})"));
    const auto inner = w.addFolder("Inner", closed);  // inherits, and so ends at "Public" too
    // This folder has no auth data at all, which is not the same as "none": it lets the
    // collection's token through to its request.
    const auto open = w.addFolder("Plain");
    std::vector<LoadedRequest> requests;
    for (auto [name, parent] : {std::pair{"public", closed}, std::pair{"inner", inner}, std::pair{"plain", open}}) {
        RequestData data = RunnerWorld::get("https://api.test/" + std::string(name));
        data.auth.type = AuthType::inheritFromParent;
        const auto id = w.addRequest(name, data, parent);
        requests.push_back({.id = id, .name = name, .method = data.method, .url = data.url, .request = data});
    }
    const AuthResolver auth(databaseAuthNodeLookup(*w.db));
    const NodeScriptsService scripts;
    const Json doc = Json::parse(RunnerPayloadBuilder(*w.db, auth, scripts)
                                     .build(RunnerConfig{}, 5, requests, RunnerWorld::kWorkspace)
                                     .encodeUtf8());
    const auto& r = doc["requests"];
    ASSERT_EQ(r.size(), 3u);
    // Null and an explicit type "none" both make the tool send no auth, so either form is
    // accepted.
    const auto sendsNone = [](const Json& a) { return a.is_null() || a == Json::parse(R"({"type":"none"})"); };
    EXPECT_TRUE(sendsNone(r[0]["auth"])) << r[0]["auth"].dump();
    EXPECT_TRUE(sendsNone(r[1]["auth"])) << r[1]["auth"].dump();
    EXPECT_EQ(r[2]["auth"], Json::parse(R"({"type":"bearer","token":"col-token"})"));
}

TEST(RunnerRunTest, TwentyRequestsWithTestsReportEachResultByIdAndAFailingTestFailsItsRequest) {
    RunnerWorld w;
    testkit::EchoServer echo;
    echo.start();
    const auto folder = w.addFolder("Orders");
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 20; ++i) {
        // Request 7 alone expects 201 from a server that answers 200, which gives one failed test
        // and 19 requests that pass.
        const int expected = i == 7 ? 201 : 200;
        ids.push_back(w.addRequest("r" + std::to_string(i),
                                   RunnerWorld::get(echo.baseUrl() + "/r" + std::to_string(i), testScript(expected)),
                                   i % 2 ? folder : RunnerWorld::kCollection, i));
    }
    // Run in an order other than the stored one: results still land on their own requests.
    std::vector<std::int64_t> order(ids.rbegin(), ids.rend());

    RunnerExecutionService service(w.options());
    Recorder rec;
    service.executeRequests(RunnerConfig{.selectedRequestIds = order}, RunnerWorld::kCollection,
                            RunnerWorld::kWorkspace, rec.listener());
    ASSERT_TRUE(rec.waitFinished());
    // A failure would leave no snapshot to read, so it has to be ruled out before the last one is
    // used.
    ASSERT_FALSE(rec.failure);
    const auto& last = rec.last();
    EXPECT_EQ(last.status, RunnerStatus::completed) << last.errorMessage.value_or("");
    EXPECT_EQ(last.totalRequests, 20);
    EXPECT_EQ(last.completedRequests, 20);
    EXPECT_EQ(last.passedRequests, 19);
    EXPECT_EQ(last.failedRequests, 1);
    EXPECT_EQ(last.totalTests(), 20);
    EXPECT_EQ(last.totalFailedTests(), 1);
    ASSERT_EQ(last.results.size(), 20u);
    for (const auto& result : last.results) {
        // The echo server's paths equal the request names, so the URL of a result proves which
        // request it came from.
        EXPECT_EQ("/" + result.requestName, result.url.substr(echo.baseUrl().size()));
        // The place of the id in the list of ids made at the start gives the expected name, which
        // ties id and name together whatever order the results came in.
        EXPECT_EQ(result.requestName, "r" + std::to_string(std::ranges::find(ids, result.requestId) - ids.begin()));
        EXPECT_EQ(result.success, result.requestId != ids[7]);
    }
    // Running snapshots grow with the results as they come, then the final one.
    ASSERT_GE(rec.snapshots.size(), 2u);
    // Leaves out the last snapshot, which has the finished status. One snapshot may bring several
    // results, but each must bring at least one more than the one before.
    for (std::size_t i = 0; i + 1 < rec.snapshots.size(); ++i) {
        EXPECT_EQ(rec.snapshots[i].status, RunnerStatus::running);
        EXPECT_EQ(rec.snapshots[i].completedRequests, static_cast<int>(rec.snapshots[i].results.size()));
        if (i > 0) {
            EXPECT_GT(rec.snapshots[i].completedRequests, rec.snapshots[i - 1].completedRequests);
        }
    }
    EXPECT_EQ(rec.snapshots[0].results[0].requestId, ids[19]);
}

// The run view and tolvo-cli's own summary count one run alike: passed, failed (a failed test, a
// script error, a bad status of a request without tests, or no answer at all) and, of the
// failures, not sent (never left).
TEST(RunnerRunTest, TheRunsCountsAreTheToolsSummaryOfTheSamePayload) {
    RunnerWorld w;
    testkit::LoopbackServer server;
    server.http().Get("/ok",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "text/json"); });
    server.http().Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    server.start();
    // Seven requests, each for one case. The first and "expects its 500" pass, which makes 2; the
    // other five fail, and of those only the last was not sent. The results are later read by
    // these positions.
    w.addRequest("passes", RunnerWorld::get(server.baseUrl() + "/ok", testScript(200)));
    w.addRequest("fails a test", RunnerWorld::get(server.baseUrl() + "/ok", testScript(201)));
    auto throws = RunnerWorld::get(server.baseUrl() + "/ok");
    throws.prescript = "throw new Error('boom')";
    w.addRequest("script throws", throws);
    // A test that passes outweighs the bad status: the same 500 fails the request below that has
    // no tests.
    w.addRequest("expects its 500", RunnerWorld::get(server.baseUrl() + "/broken", testScript(500)));
    w.addRequest("bad status", RunnerWorld::get(server.baseUrl() + "/broken"));
    // Nothing is expected to listen on this port, so the connection is refused. That counts as
    // failed but not as "not sent", because the attempt was made.
    w.addRequest("refused", RunnerWorld::get("http://127.0.0.1:9/none"));
    // The variable is defined nowhere, so the URL cannot be completed and the request stays back.
    w.addRequest("not sent", RunnerWorld::get("{{nowhere}}/none"));

    RunnerExecutionService service(w.options());
    Recorder rec;
    service.executeRequests(RunnerConfig{}, RunnerWorld::kCollection, RunnerWorld::kWorkspace, rec.listener());
    ASSERT_TRUE(rec.waitFinished()) << rec.told();
    const auto& app = rec.last();
    ASSERT_EQ(app.status, RunnerStatus::completed) << rec.told();

    // Builds the payload a second time, from the same stored requests, and gives it to the tool
    // without the service in between. The tool's own summary can then be compared with the app's
    // counts.
    const auto requests = service.loadRequestsForNode(RunnerWorld::kCollection);
    const AuthResolver auth(databaseAuthNodeLookup(*w.db));
    const NodeScriptsService scripts;
    const auto payload =
        RunnerPayloadBuilder(*w.db, auth, scripts).build({}, 5, requests, RunnerWorld::kWorkspace).encodeUtf8();
    testkit::ProcessOptions options;
    options.input = payload;
    const auto direct =
        testkit::runProcess({testkit::programPath("tolvo-cli").string(), "--format", "ndjson"}, options);
    // The tool ends with exit code 1 because requests failed. A refused payload ends with 2, so
    // this also shows that the run took place.
    ASSERT_EQ(direct.exitCode, 1) << direct.err;
    // The output has one JSON document per line. The search goes backwards for the last summary,
    // and the text from there to the end is parsed.
    const auto summaryLine = direct.out.substr(direct.out.rfind("{\"type\":\"summary\""));
    const Json summary = Json::parse(summaryLine);

    EXPECT_EQ(app.passedRequests, 2);
    EXPECT_EQ(app.failedRequests, 5);
    EXPECT_EQ(app.notSentRequests(), 1);
    ASSERT_EQ(app.results.size(), 7u);
    EXPECT_EQ(app.results[5].errorName, "Connection Error");
    EXPECT_FALSE(app.results[5].notSent);
    EXPECT_EQ(app.results[6].errorName, "Unresolved Variable");
    EXPECT_TRUE(app.results[6].notSent);
    EXPECT_EQ(summary["success"], app.passedRequests) << summaryLine;
    EXPECT_EQ(summary["failure"], app.failedRequests) << summaryLine;
    EXPECT_EQ(summary["notSent"], app.notSentRequests()) << summaryLine;
    EXPECT_EQ(summary["tests"]["failed"], app.totalFailedTests()) << summaryLine;
    EXPECT_EQ(summary["tests"]["passed"], app.totalPassedTests()) << summaryLine;
}

// Two requests whose tests both begin with `const j = lumo.response.json();`, as the app's own
// snippet writes them: each passes on Send, and each passes in the run, where one engine runs
// every script; a collection pre-request script with a top-level `const` does not stop them.
// A script that throws counts as a failed test in the run's totals.
TEST(RunnerRunTest, EachScriptOfARunDeclaresItsOwnNamesAndAFailedScriptIsAFailedTest) {
    RunnerWorld w;
    testkit::LoopbackServer server;
    server.http().Get("/items", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"items":[1,2]})", "application/json");
    });
    server.start();
    // Both requests use this same script. If the scripts shared one scope, the second "const j"
    // would be a redeclaration and throw.
    const std::string test =
        "const j = lumo.response.json();\nlumo.test('has items', () => lumo.expect(j.items.length).toBe(2));";
    w.addRequest("List items", RunnerWorld::get(server.baseUrl() + "/items", test));
    w.addRequest("Upload a file", RunnerWorld::get(server.baseUrl() + "/items", test));
    auto throws = RunnerWorld::get(server.baseUrl() + "/items");
    throws.postscript = "throw new Error('boom')";
    w.addRequest("Throws", throws);
    // A collection script belongs to every request of the run, so its top-level const is declared
    // three times here.
    w.updateNode(RunnerWorld::kCollection, [] {
        db::NodesCompanion c;
        c.prescript = std::string("const signature = 'sig';");
        return c;
    }());

    RunnerExecutionService service(w.options());
    Recorder rec;
    service.executeRequests(RunnerConfig{}, RunnerWorld::kCollection, RunnerWorld::kWorkspace, rec.listener());
    ASSERT_TRUE(rec.waitFinished()) << rec.told();
    const auto& last = rec.last();
    ASSERT_EQ(last.results.size(), 3u) << rec.told();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(last.results[i].scriptError) << last.results[i].scriptError.value_or("");
        ASSERT_EQ(last.results[i].testResults.size(), 1u) << last.results[i].requestName;
        EXPECT_TRUE(last.results[i].testResults[0].passed) << last.results[i].requestName;
    }
    // The third request has no test of its own. Its script error adds one failed test, which makes
    // three tests in total with one failed.
    EXPECT_TRUE(last.results[2].scriptError);
    EXPECT_EQ(last.passedRequests, 2);
    EXPECT_EQ(last.totalTests(), 3);
    EXPECT_EQ(last.totalFailedTests(), 1);
}

// The params table adds an empty row, ticked, once its last row is ticked. Send leaves out a row
// without a name; so does the run, which tolvo-cli would otherwise refuse before any request.
TEST(RunnerRunTest, RowsWithoutANameAreLeftOutOfTheRunAsSendLeavesThemOut) {
    RunnerWorld w;
    testkit::EchoServer echo;
    echo.start();
    auto request = RunnerWorld::get(echo.baseUrl() + "/items", testScript(200));
    // The second row is empty but ticked, so it cannot be left out for being inactive; the empty
    // name alone must be the reason. The headers below have the same kind of row.
    request.params = {Param{.key = "limit", .value = "2", .active = true, .order = 0},
                      Param{.key = "", .value = "", .active = true, .order = 1}};
    request.headers = {Header{.key = "X-Kept", .value = "1", .active = true},
                       Header{.key = "", .value = "", .active = true}};
    w.addRequest("List items", request);

    RunnerExecutionService service(w.options());
    Recorder rec;
    service.executeRequests(RunnerConfig{}, RunnerWorld::kCollection, RunnerWorld::kWorkspace, rec.listener());
    ASSERT_TRUE(rec.waitFinished()) << rec.told();
    const auto& last = rec.last();
    ASSERT_EQ(last.status, RunnerStatus::completed) << rec.told() << last.errorMessage.value_or("");
    EXPECT_EQ(last.passedRequests, 1);
    ASSERT_EQ(echo.requests().size(), 1u);
    // The query is compared as a whole, so a trace of the empty row, such as a trailing "&" or
    // "=", would fail.
    EXPECT_EQ(echo.requests()[0].query, "limit=2");
    EXPECT_EQ(echo.requests()[0].header("X-Kept"), "1");
}

TEST(RunnerRunTest, BinaryFormAndEncodedBodiesAndDigestAuthReachTheServerAsTheRequestsHaveThem) {
    RunnerWorld w;
    testkit::EchoServer echo;
    echo.start();
    testkit::AuthChallengeServer challenge;
    testkit::LoopbackServer forms;
    // The handlers run on the server's own threads while the test reads on its thread, so the
    // collected parts and the binary body are used only under this lock.
    std::mutex partsMutex;
    std::vector<httplib::MultipartFormData> parts;
    forms.http().Post("/form", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(partsMutex);
        for (const auto& [name, part] : req.files) parts.push_back(part);
        res.set_content("ok", "text/plain");
    });
    testkit::TempDir files;
    // Holds a zero byte and bytes that are not valid UTF-8. The length 7 is given so that the zero
    // byte does not cut the string short, and any conversion to text on the way would change the
    // data.
    const std::string bytes("\x89PNG\x00\x01\xfe", 7);
    const auto image = files.write("image.png", bytes);

    std::string binaryBody;
    forms.http().Post("/bin", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(partsMutex);
        binaryBody = req.body;
        res.set_content("ok", "text/plain");
    });
    forms.start();
    RequestData binary = RunnerWorld::get(forms.baseUrl() + "/bin");
    binary.method = "POST";
    binary.body.type = BodyType::binary;
    binary.body.binaryFilePath = image.string();
    RequestData form = RunnerWorld::get(forms.baseUrl() + "/form");
    form.method = "POST";
    form.body.type = BodyType::formData;
    // The form value is a variable, so the tool has to fill it in inside the form's rows too, not
    // only in URLs.
    form.body.formData = {BodyFormData{.key = "who", .type = "Text", .value = "{{name}}"},
                          BodyFormData{.key = "pic", .type = "File", .value = image.string()}};
    RequestData encoded = RunnerWorld::get(echo.baseUrl() + "/enc");
    encoded.method = "POST";
    encoded.body.type = BodyType::urlEncoded;
    // The value contains a blank, "&" and "=" so that they must be encoded. The variable is filled
    // in first and encoded with the rest: its ë becomes the two UTF-8 bytes %C3%AB.
    encoded.body.urlEncoded = {URLEncoded{.key = "q", .value = "a b&c={{name}}"}};
    RequestData digest = RunnerWorld::get(challenge.baseUrl() + "/digest", testScript(200));
    digest.auth = Auth{.type = AuthType::digest, .digestUsername = "Mufasa", .digestPassword = "Circle Of Life"};
    w.updateNode(RunnerWorld::kCollection, [] {
        db::NodesCompanion c;
        c.variablesData = std::string(R"([{"key":"name","value":"Zoë","enabled":true}])");
        return c;
    }());
    for (auto [name, data] :
         {std::pair{"bin", binary}, std::pair{"form", form}, std::pair{"enc", encoded}, std::pair{"digest", digest}})
        w.addRequest(name, data);

    RunnerExecutionService service(w.options());
    Recorder rec;
    service.executeRequests(RunnerConfig{}, RunnerWorld::kCollection, RunnerWorld::kWorkspace, rec.listener());
    ASSERT_TRUE(rec.waitFinished());
    EXPECT_EQ(rec.last().status, RunnerStatus::completed) << rec.last().errorMessage.value_or("");
    for (const auto& r : rec.last().results) EXPECT_TRUE(r.success) << r.toString();

    // Requests are looked up by path. A path called twice would keep its last request only, but
    // here each path is used once.
    std::map<std::string, testkit::RecordedRequest> seen;
    for (const auto& r : echo.requests()) seen[r.path] = r;
    {
        std::lock_guard lock(partsMutex);
        EXPECT_EQ(binaryBody, bytes);
        ASSERT_EQ(parts.size(), 2u);
        // The form lists "who" first, but the parts are read from a map that httplib sorts by
        // name, so "pic" comes first.
        EXPECT_EQ(parts[0].name, "pic");
        EXPECT_EQ(parts[0].filename, "image.png");
        EXPECT_EQ(parts[0].content_type, "application/octet-stream");
        EXPECT_EQ(parts[0].content, bytes);
        EXPECT_EQ(parts[1].name, "who");
        EXPECT_EQ(parts[1].content, "Zoë");
    }
    EXPECT_EQ(seen["/enc"].body, "q=a+b%26c%3DZo%C3%AB");
    EXPECT_EQ(seen["/enc"].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_THAT(challenge.digestAnswer(), HasSubstr("username=\"Mufasa\""));
}

// The app's run through tolvo-cli, of a collection whose OAuth 2.0 token ran out: the run renews
// it once with its refresh token and both requests that inherit it reach the API with the new
// one; a request of the password grant without a token is not sent and says why.
TEST(RunnerRunTest, AnExpiredTokenIsRenewedInTheRunAndARequestWhoseTokenCannotBeHadIsNotSent) {
    RunnerWorld w;
    testkit::OAuthApiServer api;
    api.start();
    const auto issued = api.issueExpired();
    // One auth is shared by the collection and the third request. It holds a token that has run
    // out and a refresh token to renew it with.
    Auth expired;
    expired.type = AuthType::oauth2;
    expired.oauth2GrantType = "password";
    expired.oauth2TokenURL = api.tokenUrl();
    expired.oauth2ClientId = "ledger";
    expired.oauth2ClientSecret = "s3cret";
    expired.oauth2AccessToken = issued.accessToken;
    expired.oauth2RefreshToken = issued.refreshToken;
    // The expiry lies 60 seconds in the past, so the token counts as expired from the start and no
    // waiting is needed.
    expired.oauth2TokenExpiresAt = isoLocalDateTime(std::chrono::system_clock::now() - std::chrono::seconds(60));
    w.updateNode(RunnerWorld::kCollection, [&] {
        db::NodesCompanion c;
        c.authData = std::optional<std::string>(expired.toMap().dump());
        return c;
    }());
    for (const char* name : {"one", "two"}) {
        RequestData r = RunnerWorld::get(api.baseUrl() + "/api/" + name);
        r.auth.type = AuthType::inheritFromParent;
        w.addRequest(name, r);
    }
    RequestData withoutToken = RunnerWorld::get(api.baseUrl() + "/api/three");
    // The third request has its own copy with the password grant but neither an access token nor a
    // refresh token. With nothing to renew, the run has no way to get a token for it.
    withoutToken.auth = expired;
    withoutToken.auth.oauth2AccessToken.clear();
    withoutToken.auth.oauth2RefreshToken.clear();
    withoutToken.auth.oauth2TokenExpiresAt.clear();
    w.addRequest("three", withoutToken);

    RunnerExecutionService service(w.options());
    Recorder rec;
    service.executeRequests(RunnerConfig{}, RunnerWorld::kCollection, RunnerWorld::kWorkspace, rec.listener());
    ASSERT_TRUE(rec.waitFinished()) << rec.told();
    const auto& results = rec.last().results;
    ASSERT_EQ(results.size(), 3u) << rec.told();
    EXPECT_TRUE(results[0].success) << results[0].toString();
    EXPECT_TRUE(results[1].success) << results[1].toString();
    EXPECT_FALSE(results[2].success);
    EXPECT_TRUE(results[2].notSent) << results[2].toString();
    EXPECT_EQ(results[2].errorName, "Access Token Unavailable");
    EXPECT_THAT(results[2].error.value_or(""), HasSubstr("no access token for the OAuth 2.0 Password grant"));
    // Two requests inherit the same expired token, yet the token server is asked once. A renewal
    // per request would spend the refresh token twice.
    ASSERT_EQ(api.tokenRequests().size(), 1u);
    EXPECT_EQ(api.tokenRequests()[0].form, "grant_type=refresh_token&refresh_token=" + issued.refreshToken);
    // Both calls carry the renewed token, and there are only two, which also proves that the third
    // request never reached the API.
    EXPECT_EQ(api.apiBearers(), (std::vector<std::string>{"access-2", "access-2"}));
}

// A run of a fast request and one the server holds until released.
struct HeldRun {
    // Members are built in this order, and the service is made from the options of w, so w has to
    // stand before it.
    RunnerWorld w;
    testkit::SlowServer server;
    RunnerExecutionService service{w.options()};
    Recorder rec;

    // The requests run one after another in this order. While "slow" is held, "fast" is done and
    // "never" has not begun, and the tests rely on exactly that state.
    HeldRun() {
        w.addRequest("fast", RunnerWorld::get(server.baseUrl() + "/fast"));
        w.addRequest("slow", RunnerWorld::get(server.baseUrl() + "/slow"));
        w.addRequest("never", RunnerWorld::get(server.baseUrl() + "/fast"));
    }
    // A destructor's body runs before the members are destroyed, so the held request is let go
    // while the server still exists, also when a test stopped early.
    ~HeldRun() { server.release(); }

    // Starts the run and waits until the child holds the slow request; returns the child's pid.
    std::int64_t startAndHold() {
        // One snapshot means that the result of "fast" has arrived, and the server's own count
        // shows that "slow" has reached it. Both are needed to know that the run is in the middle
        // of the second request.
        service.executeRequests(RunnerConfig{}, RunnerWorld::kCollection, RunnerWorld::kWorkspace, rec.listener());
        EXPECT_TRUE(runEventLoopUntil([&] { return rec.snapshots.size() == 1; }, kRunLimitMs));
        EXPECT_TRUE(server.waitForSlowRequests(1));
        const auto pid = service.processId();
        EXPECT_TRUE(pid);
        // Without a child this gives 0, and the failed check above has already marked the test.
        return pid.value_or(0);
    }
};

TEST(RunnerRunTest, CancelMidRunEndsTheChildAtOnceAndKeepsTheResultsSoFar) {
    HeldRun run;
    const auto pid = run.startAndHold();
    // Checked before the cancel, because otherwise a child that had ended by itself would make the
    // later check pass for the wrong reason.
    ASSERT_TRUE(processAlive(pid));
    run.service.cancel();
    ASSERT_TRUE(run.rec.waitFinished());
    // The process must be gone by the time the run reports its end, not some time afterwards.
    EXPECT_FALSE(processAlive(pid));
    const auto& last = run.rec.last();
    EXPECT_EQ(last.status, RunnerStatus::cancelled);
    // The held request was in flight: it stays in the results, failed as cancelled.
    EXPECT_EQ(last.completedRequests, 2);
    ASSERT_EQ(last.results.size(), 2u);
    EXPECT_EQ(last.results[0].requestName, "fast");
    EXPECT_EQ(last.results[1].requestName, "slow");
    EXPECT_EQ(last.results[1].errorName, std::optional<std::string>("Cancelled"));
    // Only the held request counts as failed. The third had not started and appears in neither the
    // results nor the counts.
    EXPECT_EQ(last.failedRequests, 1);
    EXPECT_EQ(run.w.cli.runningChildren(), 0);
}

// Cancelled while a sequential run waits out its delay before the next request: that request had
// not left, so the run keeps only what was answered.
TEST(RunnerRunTest, ACancelDuringTheDelayBetweenRequestsKeepsNoRequestThatHadNotLeft) {
    RunnerWorld w;
    testkit::SlowServer server;
    w.addRequest("fast", RunnerWorld::get(server.baseUrl() + "/fast"));
    w.addRequest("after the delay", RunnerWorld::get(server.baseUrl() + "/slow"));
    RunnerExecutionService service(w.options());
    Recorder rec;
    // The delay of 30 seconds is far longer than the test needs, so the cancel falls between the
    // first result and the second request.
    service.executeRequests(RunnerConfig{.delaySeconds = 30}, RunnerWorld::kCollection, RunnerWorld::kWorkspace,
                            rec.listener());
    ASSERT_TRUE(runEventLoopUntil([&] { return rec.snapshots.size() == 1; }, kRunLimitMs)) << rec.told();
    service.cancel();
    ASSERT_TRUE(rec.waitFinished()) << rec.told();
    const auto& last = rec.last();
    EXPECT_EQ(last.status, RunnerStatus::cancelled);
    ASSERT_EQ(last.results.size(), 1u) << last.toString();
    EXPECT_EQ(last.results[0].requestName, "fast");
    EXPECT_EQ(last.failedRequests, 0);
    // The wait time is zero, so this only asks whether a request has arrived by now, without
    // holding up the test.
    EXPECT_FALSE(server.waitForSlowRequests(1, std::chrono::milliseconds(0)));
}

// Paced snapshots: results that arrive within the interval wait for it, and none is lost.
TEST(RunnerRunTest, PacedSnapshotsShowTheResultsThatWaitedOnceTheIntervalPassesAndTheLastHasAll) {
    RunnerWorld w;
    testkit::SlowServer server;
    w.addRequest("fast", RunnerWorld::get(server.baseUrl() + "/fast"));
    w.addRequest("second", RunnerWorld::get(server.baseUrl() + "/fast"));
    w.addRequest("slow", RunnerWorld::get(server.baseUrl() + "/slow"));
    // The pacing has a clock of its own: moved on while the test waits, the wrapper's clock
    // would reach the run's time limit on a slow machine.
    FakeClock pacing;
    auto options = w.options();
    // The service keeps a pointer to this clock, so the clock is declared before it and is
    // destroyed after it.
    options.snapshotTimers = &pacing;
    RunnerExecutionService service(options);
    Recorder rec;
    service.executeRequests(RunnerConfig{}, RunnerWorld::kCollection, RunnerWorld::kWorkspace, rec.listener());
    // Every pass of the wait moves the pacing clock on by one interval. Results held back are thus
    // released however many passes the child takes to deliver them.
    const auto snapshotShows = [&](int completed) {
        return runEventLoopUntil(
            [&] {
                pacing.advance(RunnerCliExecutor::kSnapshotInterval);
                return !rec.snapshots.empty() && rec.snapshots.back().completedRequests >= completed;
            },
            kRunLimitMs);
    };
    ASSERT_TRUE(snapshotShows(1)) << rec.told();
    ASSERT_TRUE(server.waitForSlowRequests(1)) << rec.told();
    ASSERT_TRUE(snapshotShows(2)) << rec.told();
    // Two results can make at most two snapshots. More would mean that intervals without a new
    // result send one as well.
    EXPECT_LE(rec.snapshots.size(), 2u);
    EXPECT_EQ(rec.snapshots.back().status, RunnerStatus::running);
    // Lets the third request finish. The closing snapshot must hold its result without the pacing
    // clock being moved any further.
    server.release();
    ASSERT_TRUE(rec.waitFinished());
    EXPECT_EQ(rec.last().status, RunnerStatus::completed);
    ASSERT_EQ(rec.last().results.size(), 3u);
    EXPECT_EQ(rec.last().results[2].requestName, "slow");
}

TEST(RunnerRunTest, AChildKilledFromOutsideIsAFailedRunNotACompletedOne) {
    HeldRun run;
    const auto pid = run.startAndHold();
    // SIGKILL cannot be caught, so the child has no chance to write a closing summary. The service
    // must notice the end of the process and the absent summary by itself.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(run.rec.waitFinished());
    const auto& last = run.rec.last();
    EXPECT_EQ(last.status, RunnerStatus::error);
    EXPECT_TRUE(last.errorMessage);
    // Only the answered request is kept. After a cancel the held one is listed as cancelled, but
    // here it is not added.
    EXPECT_EQ(last.completedRequests, 1);
    EXPECT_EQ(last.passedRequests, 1);
}

// A run says it ended only once what its scripts set is kept: a send right after the end (an
// agent's, which waits for the run's status) reads those values. Here the keeping waits on the
// database until the child has ended and its last line was read.
TEST(RunnerRunTest, TheRunEndsOnlyOnceWhatItsScriptsSetIsKept) {
    RunnerWorld w;
    testkit::EchoServer echo;
    echo.start();
    w.addRequest("sets", RunnerWorld::get(echo.baseUrl() + "/a", "lumo.collectionVariables.set('token', 'kept');"));
    ScriptRuntimeVariables runtime;
    ScriptSettings settings;
    // Values set by scripts must be in the persisting mode, because only then does the run ask for
    // the database and enter the blocking callback below.
    settings.setVariablePersistenceMode(VariablePersistenceMode::persist);
    std::mutex mutex;
    std::condition_variable changed;
    // The three flags mark the steps of keeping the values: the database was asked for, the test
    // let it go on, and the database was handed over. They are read and written under the mutex.
    bool asked = false, released = false, given = false;
    // This callback blocks until the test sets released. The test sets it from its own thread, so
    // the callback has to run on another one; on the event loop's thread it would wait for itself.
    RunScriptVariables variables(runtime, settings, [&] {
        std::unique_lock lock(mutex);
        asked = true;
        changed.wait(lock, [&] { return released; });
        given = true;
        return w.db;
    });
    auto options = w.options();
    options.scriptVariables = &variables;
    RunnerExecutionService service(options);
    Recorder rec;
    bool keptAtTheEnd = false;
    auto listener = rec.listener();
    // The new callback takes a copy of the recorder's own before replacing it, so snapshots are
    // still recorded. At the final snapshot it notes whether the database had been handed over by
    // then.
    listener.onProgress = [&, record = listener.onProgress](const RunnerProgress& p) {
        if (p.isFinished()) {
            std::lock_guard lock(mutex);
            keptAtTheEnd = given;
        }
        record(p);
    };
    service.executeRequests(RunnerConfig{}, RunnerWorld::kCollection, RunnerWorld::kWorkspace, listener);
    const auto holding = [&] {
        std::lock_guard lock(mutex);
        return asked;
    };
    ASSERT_TRUE(runEventLoopUntil(holding, kRunLimitMs)) << rec.told();
    // The child must be gone while the keeping is still blocked, or the test would prove nothing.
    // A run that finishes too early also ends this wait, so the error shows up at the last check
    // and not as a time limit.
    ASSERT_TRUE(runEventLoopUntil([&] { return w.cli.runningChildren() == 0 || rec.finished(); }, kRunLimitMs));
    // Handles what is already queued, which gives a premature end of the run the chance to be
    // delivered before the block is lifted.
    drainEvents();
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    // Sent after the lock is given up, so the waiting thread can take the mutex as soon as it
    // wakes.
    changed.notify_all();
    ASSERT_TRUE(rec.waitFinished()) << rec.told();
    EXPECT_EQ(rec.last().status, RunnerStatus::completed);
    EXPECT_TRUE(keptAtTheEnd) << "the run ended while what its script set was still being kept";
}

TEST(RunnerRunTest, ACancelWhileThePayloadIsBuiltSendsNothing) {
    HeldRun run;
    run.service.executeRequests(RunnerConfig{}, RunnerWorld::kCollection, RunnerWorld::kWorkspace, run.rec.listener());
    // Called directly after the start, with no event loop turn in between, so the run cannot have
    // moved on to sending.
    run.service.cancel();
    ASSERT_TRUE(run.rec.waitFinished());
    // The cancelled snapshot is the only one. It still names the three requests that were loaded,
    // although none was sent.
    ASSERT_EQ(run.rec.snapshots.size(), 1u);
    EXPECT_EQ(run.rec.last().status, RunnerStatus::cancelled);
    EXPECT_EQ(run.rec.last().totalRequests, 3);
    EXPECT_TRUE(run.server.requests().empty());
    EXPECT_EQ(run.w.cli.runningChildren(), 0);
}

TEST(RunnerRunTest, RefusalsOfTheToolAndEmptyRunsEndInErrorSnapshots) {
    RunnerWorld w;
    RunnerExecutionService service(w.options());
    Recorder empty;
    service.executeRequests(RunnerConfig{}, RunnerWorld::kCollection, RunnerWorld::kWorkspace, empty.listener());
    ASSERT_TRUE(empty.waitFinished());
    // A collection without requests is not a failure in the callback's sense; it ends in an
    // ordinary snapshot with the fixed "nothing to run" content.
    ASSERT_FALSE(empty.failure);
    EXPECT_EQ(empty.last(), RunnerProgress::nothingToRun());
    EXPECT_EQ(w.cli.runningChildren(), 0);
    // A selection that names a request the collection lacks is a failed run, never a run of fewer.
    Recorder missing;
    service.executeRequests(RunnerConfig{.selectedRequestIds = {999}}, RunnerWorld::kCollection,
                            RunnerWorld::kWorkspace, missing.listener());
    ASSERT_TRUE(missing.waitFinished());
    // An unknown id ends through the failure callback, so there is no snapshot to look at and the
    // text is taken from the exception.
    ASSERT_TRUE(missing.failure);
    EXPECT_THAT(runnerFailureText(missing.failure), HasSubstr("1 of the 1 chosen requests cannot be found (ids 999)"));
    EXPECT_EQ(w.cli.runningChildren(), 0);

    // The tool refuses a negative delay; its message reaches the run's error.
    w.addRequest("one", RunnerWorld::get("http://127.0.0.1:9/"));
    Recorder refused;
    service.executeRequests(RunnerConfig{.delaySeconds = -1}, RunnerWorld::kCollection, RunnerWorld::kWorkspace,
                            refused.listener());
    ASSERT_TRUE(refused.waitFinished());
    EXPECT_EQ(refused.last().status, RunnerStatus::error);
    // Exit code 2 stands for a refused payload here, in contrast to the 1 of a run with failed
    // requests.
    EXPECT_THAT(refused.last().errorMessage.value_or(""), HasSubstr("tolvo-cli run failed (exit 2)"));
    EXPECT_THAT(refused.last().errorMessage.value_or(""), HasSubstr("delay"));
    // The app can find the same problem before a run starts. A delay below zero is reported, a
    // fraction of a second is accepted.
    EXPECT_TRUE(runnerConfigProblem(RunnerConfig{.delaySeconds = -1}));
    EXPECT_FALSE(runnerConfigProblem(RunnerConfig{.delaySeconds = 0.5}));

    // Without an open workspace the run fails before anything starts.
    RunnerExecutionService closed({.database = [] { return std::shared_ptr<WorkspaceDatabase>(); }, .cli = &w.cli});
    Recorder none;
    closed.executeRequests(RunnerConfig{}, RunnerWorld::kCollection, RunnerWorld::kWorkspace, none.listener());
    ASSERT_TRUE(none.waitFinished());
    ASSERT_TRUE(none.failure);
}

// A payload that tolvo-cli refuses for one request names it in the app's words: the request by
// its name, not by its place from 0.
TEST(RunnerRunTest, ARequestTheToolRefusesIsNamedAsTheUserKnowsIt) {
    RunnerWorld w;
    w.addRequest("List items", RunnerWorld::get("http://127.0.0.1:9/items"));
    auto copy = RunnerWorld::get("http://127.0.0.1:9/files");
    // Stored in lower case; the message shows it in capitals, as the payload sends methods.
    copy.method = "propfind";  // a method of WebDAV, which a run does not send
    w.addRequest("Upload a file", copy);
    RunnerExecutionService service(w.options());
    Recorder rec;
    service.executeRequests(RunnerConfig{}, RunnerWorld::kCollection, RunnerWorld::kWorkspace, rec.listener());
    ASSERT_TRUE(rec.waitFinished()) << rec.told();
    EXPECT_EQ(rec.last().status, RunnerStatus::error);
    // The tool counts requests from 0 and would call this one request[1]. The app looks up that
    // place in what it sent and puts the name there.
    EXPECT_EQ(rec.last().errorMessage.value_or(""), "Request \"Upload a file\": invalid HTTP method 'PROPFIND'");
}

// The tool's refusal of a request's row, in the app's words: the row's number in the request's
// own "Params" or "Headers" table (rows the run left out counted), from 1.
TEST(RunnerFailureText, ARefusedRowIsNamedByItsRequestAndItsRowInTheTable) {
    // The lists hold the table rows that were sent, counted from 0. In the second request row 1 of
    // the parameters was left out, so parameter[2] is table row 3, shown to the user as row 4;
    // header[0] is table row 1, shown as row 2.
    const std::vector<RunRequestRows> requests{{.name = "List items", .parameters = {0, 1}, .headers = {0}},
                                               {.name = "Upload a file", .parameters = {0, 2, 3}, .headers = {1, 2}}};
    // Pairs of tool output and expected text. Where the output names no known request or row, or
    // is not about a request, there is no translation, and the caller can tell this from the empty
    // optional.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Error: request[1]: parameter[2] has empty key\n", "Request \"Upload a file\": row 4 of Params has no name"},
        {"Warning: x\nError: request[1]: header[0] has empty key\n",
         "Request \"Upload a file\": row 2 of Headers has no name"},
        {"Error: request[0]: 'url' is required\n", "Request \"List items\" has no URL"},
        {"Error: request[0]: invalid HTTP method 'FETCH'\n", "Request \"List items\": invalid HTTP method 'FETCH'"},
        {"Error: request[2]: 'url' is required\n", std::nullopt},           // no such request
        {"Error: request[1]: parameter[9] has empty key\n", std::nullopt},  // no such row
        {"Error: request[x]: 'url' is required\n", std::nullopt},
        {"Error: 'delay' must be >= 0, got -1.000000\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, expected] : cases) EXPECT_EQ(payloadRefusalText(output, requests), expected) << output;
}

TEST(RunnerResultMappingTest, ResultLinesDecodeAndMapByIdThenByClampedIndex) {
    const std::vector<LoadedRequest> requests{
        {.id = 10, .name = "a", .method = "GET", .url = "u"}, {.id = 20, .name = "b"}, {.id = 30, .name = "c"}};
    auto decode = [](const char* line) { return CliRequestResult::tryDecode(Json::parse(line)); };
    // The id wins over the index: index 0 would be the first request, but id "30" belongs to the
    // third, at 2.
    EXPECT_EQ(requestIndexForResult(*decode(R"({"type":"result","index":0,"id":"30"})"), requests), 2u);
    // No request has this id, so the index decides and is held within the list: 7 becomes the last
    // place, 2, and the -1 below becomes 0.
    EXPECT_EQ(requestIndexForResult(*decode(R"({"type":"result","index":7,"id":"req_7"})"), requests), 2u);
    EXPECT_EQ(requestIndexForResult(*decode(R"({"type":"result","index":-1})"), requests), 0u);
    // A line of another type is not an error and gives an empty optional. A result line with a
    // field of the wrong type throws instead, so a damaged result cannot pass unnoticed.
    EXPECT_FALSE(decode(R"({"type":"summary"})"));
    EXPECT_THROW(decode(R"({"type":"result","statusCode":"200"})"), std::runtime_error);
    EXPECT_THROW(CliSummary::tryDecode(Json::parse(R"({"type":"complete","tests":[]})")), std::runtime_error);
    // A fraction in a count is cut off and not rounded, so 2.9 gives 2.
    EXPECT_EQ(CliSummary::tryDecode(Json::parse(R"({"type":"complete","failure":2.9})"))->failure, 2);

    // An empty name is replaced by that of the loaded request, and a null status becomes 0, which
    // cannot be confused with a real HTTP status.
    const auto refused = mapCliResult(
        *decode(R"({"type":"result","name":"","statusCode":null,"error":"connection refused"})"), requests[0], {});
    EXPECT_EQ(refused.requestName, "a");
    EXPECT_EQ(refused.statusCode, 0);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.error, "connection refused");
    // Without tests a status from 200 to 399 succeeds, and 199 and 400 are the nearest ones that
    // fail. A failed test or a script error turns even a 200 into a failure.
    struct Case {
        const char* line;
        bool success;
    };
    for (const auto& c :
         {Case{R"({"type":"result","statusCode":399})", true}, Case{R"({"type":"result","statusCode":400})", false},
          Case{R"({"type":"result","statusCode":199})", false},
          Case{R"({"type":"result","statusCode":200,"tests":[{"name":"t","passed":false}]})", false},
          Case{R"({"type":"result","statusCode":200,"scriptError":"boom"})", false}})
        EXPECT_EQ(mapCliResult(*decode(c.line), requests[0], {}).success, c.success) << c.line;
    const auto timed = mapCliResult(
        *decode(R"({"type":"result","tests":[{"name":"t","passed":true,"duration":0.0126},5]})"), requests[0], {});
    ASSERT_EQ(timed.testResults.size(), 1u);
    // The tool gives the duration in seconds: 0.0126 is 12.6 ms, rounded to 13. The 5 in the list
    // of tests is not an object and is skipped.
    EXPECT_EQ(timed.testResults[0].durationMs(), 13);
}

TEST(RunnerQueueTest, TasksStartOneAfterAnotherInOrderAndAFailedOneDoesNotBlock) {
    RunnerExecutionQueue queue;
    std::vector<std::string> log;
    // Sized beforehand so that each task can store its done callback at its own index. The test
    // then decides when a task ends.
    std::vector<std::function<void()>> finish(4);
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value, since the loop variable is gone by the time the later
        // tasks start.
        queue.enqueue("t" + std::to_string(i), [&, i](std::function<void()> done) {
            log.push_back("start " + std::to_string(i));
            finish[i] = done;
        });
    }
    // The first task starts during enqueue, without the event loop, so three of the four are
    // waiting.
    EXPECT_EQ(queue.pending(), 3);
    EXPECT_THAT(log, ElementsAre("start 0"));
    finish[0]();
    finish[0]();  // a second call changes nothing
    ASSERT_TRUE(runEventLoopUntil([&] { return log.size() == 2; }, kRunLimitMs));
    // Runs what is still queued, so that a start wrongly caused by the second call would be in the
    // log before it is counted.
    drainEvents();
    EXPECT_EQ(log.size(), 2u);
    finish[1]();  // as a failed task does
    ASSERT_TRUE(runEventLoopUntil([&] { return log.size() == 3; }, kRunLimitMs));
    finish[2]();
    ASSERT_TRUE(runEventLoopUntil([&] { return log.size() == 4; }, kRunLimitMs));
    EXPECT_THAT(log, ElementsAre("start 0", "start 1", "start 2", "start 3"));
    // Nothing is waiting any more, but the last task is still running; the queue is idle only
    // after its done callback.
    EXPECT_EQ(queue.pending(), 0);
    finish[3]();
    EXPECT_TRUE(queue.isIdle());
}

}  // namespace
}  // namespace tolvo::testing
