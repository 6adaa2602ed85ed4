// The runner tools through the official client library: presets of shared collections only,
// a confirmed run in the application's run queue through the real tolvo-cli against a loopback
// server, and what an agent learns of it.
#include <gtest/gtest.h>

#include "features/runner/data/repositories/runner_preset_repository.h"
#include "features/runner/data/repositories/runner_schedule_repository.h"
#include "mcp_tools_fixture.h"
#include "repository/common/entity_ids.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"
#include "testing/raw_reply_server.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpToolsTest;

// Drives the runner tools and resources against presets that differ in one respect each: scope,
// sharing, workspace or having nothing to run. A run starts with execute_preset, which asks the
// user and returns a runId at once, and is then followed by polling get_run_status until it is no
// longer running. The requests point at a local echo server, so the tests can count what was
// really sent and search the replies for its address. SetUp keeps the preset ids in members for
// the tests to use.
class RunnerToolsTest : public McpToolsTest {
protected:
    void SetUp() override {
        McpToolsTest::SetUp();
        // The server has to be up before the requests are added, because addRequest builds their
        // URLs from its base address.
        echo.start();
        addSharedCollection(10, "Shop API");
        addNode(11, "folder", 10, [](db::NodesCompanion& c) { c.name = "Orders"; });
        addRequest(12, 11, 1, "List orders", "/orders",
                   "lumo.test('ok', () => lumo.expect(lumo.response.status).toBe(200))");
        // This test compares 1 with 2 and fails whatever the server answers, so a run of Shop API
        // gives one success and one failure.
        addRequest(13, 11, 2, "Broken", "/broken", "lumo.test('bad', () => lumo.expect(1).toBe(2))");
        addNode(20, "collection", std::nullopt, [](db::NodesCompanion& c) { c.name = "Private"; });
        // A folder inside the unshared collection, so that a preset can be tied to it through a
        // folder id alone.
        addNode(21, "folder", 20, [](db::NodesCompanion& c) { c.name = "Inner"; });
        // Shared but without requests: its preset is listed and can be started, and the run then
        // fails.
        addSharedCollection(30, "Empty");
        RunnerPresetRepository presets(
            RunnerPresetRepositoryOptions{.database = [this] { return db; }, .newId = &newEntityId, .clock = &clock});
        smoke = presets.createPreset({.workspaceId = 1, .name = "Smoke", .collectionId = 10}).id;
        // Bound by folder only, with one request picked by hand. Picked requests are what
        // requestCount reports, so it is 1 here and 0 for Smoke.
        folderRun = presets
                        .createPreset({.workspaceId = 1,
                                       .name = "Orders only",
                                       .description = "Just the orders",
                                       .folderId = 11,
                                       .executionMode = PresetExecutionMode::parallel,
                                       .selectedRequestIds = {12}})
                        .id;
        // Its folder belongs to Private, so the tools must treat this preset as if it did not
        // exist.
        hidden = presets.createPreset({.workspaceId = 1, .name = "Private run", .folderId = 21}).id;
        empty = presets.createPreset({.workspaceId = 1, .name = "Nothing", .collectionId = 30}).id;
        otherWorkspace = presets.createPreset({.workspaceId = 2, .name = "Elsewhere"}).id;
        // With neither collection nor folder this preset is still listed, but a run of it has no
        // scope and fails.
        unbound = presets.createPreset({.workspaceId = 1, .name = "Unbound"}).id;
        // Ties the life of the runs to the server: stopping it forgets them, which the restart at
        // the end of the refusal test relies on.
        lifecycle->setOnStopped([this] { runs->clear(); });
        startTools();
    }
    void addRequest(std::int64_t id, std::int64_t parent, double order, const std::string& name,
                    const std::string& path, const std::string& postscript) {
        // The sort order fixes the place in the results: List orders with 1 comes before Broken
        // with 2.
        addNode(id, "request", parent, [&](db::NodesCompanion& c) {
            c.name = name;
            c.sortOrder = order;
            c.requestJson = std::optional<std::string>(
                RequestData{.url = echo.baseUrl() + path, .method = "GET", .postscript = postscript}.toJson());
        });
    }
    // Polls get_run_status until the run has left "running".
    Json finished(const std::string& runId) {
        // Kept outside the polling lambda so that the last reply can be returned, and printed if
        // the wait runs out.
        Json status;
        // An EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns one. After a timeout the caller gets the last status and fails on its own
        // checks.
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                status = callJson("get_run_status", Json{{"runId", runId}});
                // Any status other than "running" ends the wait, including "not_found" or a reply
                // with no status at all.
                return status.value("status", "") != "running";
            },
            120000))
            << status;
        return status;
    }

    testkit::EchoServer echo;
    std::int64_t smoke = 0, folderRun = 0, hidden = 0, empty = 0, otherWorkspace = 0, unbound = 0;
};

TEST_F(RunnerToolsTest, OnlyPresetsOfSharedCollectionsAreListed) {
    const auto all = callJson("list_presets");
    ASSERT_TRUE(all.is_object()) << all;
    std::map<std::string, Json> byName;
    for (const auto& p : all["presets"]) byName[p["name"]] = p;
    // Left out are "Private run", whose folder is not shared, and "Elsewhere" from workspace 2.
    EXPECT_EQ(byName.size(), 4u);
    for (const auto* name : {"Smoke", "Orders only", "Nothing", "Unbound"}) EXPECT_TRUE(byName.contains(name)) << name;
    // The map would hide a preset listed twice under one name; the count would not.
    EXPECT_EQ(all["count"], 4);
    // Comparing the whole text also proves that no further key is present, such as a collectionId
    // for a preset bound to a folder.
    EXPECT_EQ(byName["Orders only"].dump(),
              Json::parse(R"({"id":")" + std::to_string(folderRun) +
                          R"(","name":"Orders only","executionMode":"parallel","requestCount":1,"isDefault":false,)"
                          R"("description":"Just the orders","folderId":"11","lastRunSuccessCount":0,)"
                          R"("lastRunFailureCount":0,"lastRunTotalCount":0})")
                  .dump());
    // The collection filter wins over the folder filter.
    const auto byCollection = callJson("list_presets", Json{{"collectionId", 10}, {"folderId", 11}});
    ASSERT_EQ(byCollection["count"], 1) << byCollection;
    EXPECT_EQ(byCollection["presets"][0]["name"], "Smoke");
    // A folder in an unshared collection gives an empty list, not an error.
    EXPECT_EQ(callJson("list_presets", Json{{"folderId", 21}})["count"], 0);
    // An id as the other tools hand it out, a decimal text, names the same; so does one past what
    // a JavaScript number holds exactly. A text that is no id is refused.
    const auto byText = callJson("list_presets", Json{{"folderId", "11"}});
    ASSERT_EQ(byText["count"], 1) << byText;
    EXPECT_EQ(byText["presets"][0]["name"], "Orders only");
    EXPECT_EQ(callJson("list_presets", Json{{"collectionId", "10"}})["count"], 1);
    // This is 2^53 + 1, the first whole number a double cannot hold. The count of 0 shows it was
    // accepted as an id and matched nothing.
    EXPECT_EQ(callJson("list_presets", Json{{"collectionId", "9007199254740993"}})["count"], 0);
    EXPECT_EQ(call("list_presets", Json{{"folderId", "eleven"}}).rfind("!", 0), 0u);
}

TEST_F(RunnerToolsTest, AConfirmedRunIsFollowedToItsSummaryWithoutUrlsOrBodies) {
    // The first call is denied and the second allowed, in the order the session sends them. The
    // second also has spaces around its id, which must be ignored.
    answers = {false, true};
    const auto out = session(Json::array({
        Json{{"name", "execute_preset"}, {"arguments", Json{{"presetId", std::to_string(smoke)}}}},
        Json{{"name", "execute_preset"}, {"arguments", Json{{"presetId", " " + std::to_string(smoke) + " "}}}},
    }));
    EXPECT_EQ(out["results"][0]["text"], "User denied the action.");
    // Two dialogs: the user is asked again for the second call, although the preset is the same.
    ASSERT_EQ(dialogTexts.size(), 2u);
    // "Requests: 0" counts requests picked by hand. Smoke has none, so its run covers the whole
    // collection, which is two requests.
    EXPECT_EQ(dialogTexts[0],
              "An AI assistant wants to send real HTTP requests using a Runner preset.\nPreset: Smoke\nRequests: "
              "0\nMode: Sequential\nScope: Collection ID 10");
    const auto started = Json::parse(out["results"][1]["text"].get<std::string>());
    EXPECT_EQ(started["status"], "running");
    EXPECT_EQ(started["presetId"], std::to_string(smoke));
    EXPECT_EQ(started["presetName"], "Smoke");
    const auto runId = started["runId"].get<std::string>();
    EXPECT_EQ(runId.size(), 36u);

    const auto status = finished(runId);
    // "completed" says that the run reached its end, not that it passed; one of its requests fails
    // below.
    ASSERT_EQ(status["status"], "completed") << status;
    EXPECT_EQ(status["summary"]["success"], 1);
    EXPECT_EQ(status["summary"]["failure"], 1);
    EXPECT_EQ(status["summary"]["total"], 2);
    // The summary counts requests and this block counts script tests. The figures agree here
    // because each request carries exactly one test.
    EXPECT_EQ(status["summary"]["tests"], Json::parse(R"({"passed":1,"failed":1,"total":2})"));
    ASSERT_EQ(status["results"].size(), 2u);
    EXPECT_EQ(status["results"][0]["name"], "List orders");
    EXPECT_EQ(status["results"][0]["statusCode"], 200);
    EXPECT_EQ(status["results"][0]["tests"], Json::parse(R"([{"name":"ok","passed":true}])"));
    EXPECT_EQ(status["results"][1]["passed"], false);
    EXPECT_EQ(status["results"][1]["tests"][0]["name"], "bad");
    EXPECT_TRUE(status["results"][1]["tests"][0].contains("error"));
    // The whole reply is searched, not single fields, so an address inside an error text would be
    // caught as well.
    EXPECT_EQ(status.dump().find(echo.baseUrl()), std::string::npos) << "no URL reaches the agent";
    // Two requests for the one allowed run, so the denied call sent nothing.
    EXPECT_EQ(echo.requests().size(), 2u);
}

// A request that reached a server and got no usable answer is a failure the agent reads by its
// name, with no status; only the request that never left is not sent.
TEST_F(RunnerToolsTest, AnAgentReadsEachTransportFailureByNameAndOnlyTheUnsentAsNotSent) {
    // The header promises 100 bytes and the body has 5, so the answer stays incomplete in spite of
    // its 200 status line.
    testkit::RawReplyServer shortBody("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello");
    addSharedCollection(40, "Flaky");
    // No value for "nowhere" is set in this test, so the second URL cannot be resolved and the
    // request stops before it is sent.
    const std::pair<const char*, std::string> requests[] = {
        {"Short body", shortBody.baseUrl() + "/download"},
        {"Never sent", "{{nowhere}}/report"},
    };
    // The requests get ids 41 and 42 and sort orders 0 and 1, so the results can be read by index.
    for (std::size_t i = 0; i < std::size(requests); ++i)
        addNode(41 + static_cast<std::int64_t>(i), "request", 40, [&](db::NodesCompanion& c) {
            c.name = requests[i].first;
            c.sortOrder = static_cast<double>(i);
            c.requestJson =
                std::optional<std::string>(RequestData{.url = requests[i].second, .method = "GET"}.toJson());
        });
    RunnerPresetRepository presets(
        RunnerPresetRepositoryOptions{.database = [this] { return db; }, .newId = &newEntityId, .clock = &clock});
    const auto flaky = presets.createPreset({.workspaceId = 1, .name = "Flaky run", .collectionId = 40}).id;
    answers = {true};
    const auto started = callJson("execute_preset", Json{{"presetId", std::to_string(flaky)}});
    ASSERT_EQ(started.value("status", ""), "running") << started;

    const auto status = finished(started["runId"].get<std::string>());
    ASSERT_EQ(status["status"], "completed") << status;
    ASSERT_EQ(status["results"].size(), 2u) << status;
    const auto& cut = status["results"][0];
    EXPECT_EQ(cut["name"], "Short body");
    // Passes whether the key is absent or null; what must not appear is the 200 from the cut
    // answer.
    EXPECT_FALSE(cut.contains("statusCode") && !cut["statusCode"].is_null()) << cut;
    EXPECT_EQ(cut["errorName"], "Incomplete Response") << cut;
    // The key is left out for a request that was sent, rather than given as false.
    EXPECT_FALSE(cut.contains("notSent")) << cut;
    EXPECT_EQ(cut["passed"], false);
    const auto& unsent = status["results"][1];
    EXPECT_EQ(unsent["errorName"], "Unresolved Variable") << unsent;
    EXPECT_EQ(unsent["notSent"], true) << unsent;
    EXPECT_EQ(status["summary"]["success"], 0);
    // An unsent request is also a failure: the 2 here include the 1 counted under notSent.
    EXPECT_EQ(status["summary"]["failure"], 2);
    EXPECT_EQ(status["summary"]["notSent"], 1);
    EXPECT_EQ(shortBody.connections(), 1) << "the failed request reached its server";
    EXPECT_EQ(status.dump().find(shortBody.baseUrl()), std::string::npos) << "no URL reaches the agent";
}

// Ids this large lose digits as numbers in a JavaScript client, so they are given as texts.
TEST_F(RunnerToolsTest, RefusedPresetsAndFailedRunsSayWhy) {
    // Three replies are ready though only two calls may ask, so a dialog too many would show up in
    // the count below.
    answers = {true, true, true};
    const auto out = session(Json::array({
        Json{{"name", "execute_preset"}, {"arguments", Json{{"presetId", 4.5}}}},
        Json{{"name", "execute_preset"}, {"arguments", Json{{"presetId", true}}}},
        Json{{"name", "execute_preset"}, {"arguments", Json{{"presetId", "12abc"}}}},
        Json{{"name", "execute_preset"}, {"arguments", Json{{"presetId", std::to_string(hidden)}}}},
        Json{{"name", "execute_preset"}, {"arguments", Json{{"presetId", std::to_string(otherWorkspace)}}}},
        Json{{"name", "execute_preset"}, {"arguments", Json{{"presetId", std::to_string(empty)}}}},
        Json{{"name", "execute_preset"}, {"arguments", Json{{"presetId", std::to_string(unbound)}}}},
        Json{{"name", "get_run_status"}, {"arguments", Json{{"runId", ""}}}},
        Json{{"name", "get_run_status"}, {"arguments", Json{{"runId", "nope"}}}},
    }));
    const auto& r = out["results"];
    ASSERT_EQ(r.size(), 9u) << out;
    // 4.5 and true are no usable id at all and share one message. "12abc" is a text but no
    // integer, gets its own message and is not read as 12.
    EXPECT_EQ(r[0]["text"], "Missing or invalid \"presetId\" parameter.");
    EXPECT_EQ(r[1]["text"], "Missing or invalid \"presetId\" parameter.");
    EXPECT_EQ(r[2]["text"], "Invalid \"presetId\" \xE2\x80\x94 expected integer.");
    // A preset outside the shared collections is reported as not found, whereas one from another
    // workspace is told apart by its own message.
    EXPECT_EQ(r[3]["text"], "Preset not found: " + std::to_string(hidden));
    EXPECT_EQ(r[4]["text"], "Preset " + std::to_string(otherWorkspace) +
                                " belongs to a different workspace and is not accessible from the active session.");
    // Only the empty and the unbound preset reach the user; the five calls before them stop
    // earlier.
    EXPECT_EQ(dialogTexts.size(), 2u) << "nothing refused before the dialog asks the user";
    EXPECT_EQ(r[7]["text"], "Missing or empty \"runId\" parameter.");
    // An unknown run gets a structured reply with a status of its own, while an empty id only gets
    // a message.
    EXPECT_EQ(r[8]["text"], R"({"runId":"nope","status":"not_found","error":"No run found with ID \"nope\". Run IDs )"
                            R"(are valid for the current app session only."})");

    // Lack of requests is noticed only after the start: execute_preset still hands out a runId,
    // and the reason is read from the run's status.
    const auto nothing = finished(Json::parse(r[5]["text"].get<std::string>())["runId"]);
    EXPECT_EQ(nothing["status"], "failed");
    EXPECT_EQ(nothing["error"], "No requests to execute");
    EXPECT_FALSE(nothing.contains("results"));
    const auto unboundRun = Json::parse(r[6]["text"].get<std::string>())["runId"].get<std::string>();
    EXPECT_EQ(finished(unboundRun)["error"], "Preset has neither collectionId nor folderId \xE2\x80\x94 cannot run.");

    // A restarted server knows none of the earlier runs.
    lifecycle->stop("test");
    // The stop above ran the callback from SetUp, which cleared the runs. The server must be
    // started again before it can be asked about the old id.
    startTools();
    EXPECT_EQ(callJson("get_run_status", Json{{"runId", unboundRun}})["status"], "not_found");
}

// The runner resources show what list_presets shows, and never a URL.
TEST_F(RunnerToolsTest, TheRunnerResourcesShowVisiblePresetsAndTheirSchedulesOnly) {
    RunnerPresetRepository presets(
        RunnerPresetRepositoryOptions{.database = [this] { return db; }, .newId = &newEntityId, .clock = &clock});
    // Of the four ids, 999 does not exist and 21 is a folder of the unshared collection. The list
    // still counts 4, while the detail names just 13 and 12, in the order they were picked.
    const auto mixed =
        presets
            .createPreset(
                {.workspaceId = 1, .name = "Mixed", .collectionId = 10, .selectedRequestIds = {13, 999, 21, 12}})
            .id;
    RunnerScheduleRepository schedules(
        RunnerScheduleRepositoryOptions{.database = [this] { return db; }, .newId = &newEntityId, .clock = &clock});
    auto failing = schedules.create(smoke, 1, "1h");
    // Five failures in a row are enough for the schedule to be shown as disabled, and the four set
    // below are not, so the two cases mark the limit from both sides.
    failing.consecutiveFailureCount = 5;
    // The changed count exists only in the local object until it is written back.
    schedules.update(failing);
    auto struggling = schedules.create(mixed, 1, "1d");
    struggling.consecutiveFailureCount = 4;
    schedules.update(struggling);
    // The schedule of a hidden preset must be missing from the list, which is why two are expected
    // there and not three.
    schedules.create(hidden, 1, "1h");

    int nextId = 0;  // a repeated request id would get the duplicate cache's earlier reply
    // Returns the parsed document, or the error message as a JSON string, so a test can compare
    // either outcome in the same way.
    const auto text = [&](const std::string& uri) {
        const auto reply = rpc("resources/read", Json{{"uri", uri}}, ++nextId);
        if (!reply.contains("result")) return Json(reply["error"]["message"]);
        EXPECT_EQ(reply["result"]["contents"][0]["uri"], uri);
        return Json::parse(reply["result"]["contents"][0]["text"].get<std::string>());
    };
    const auto list = text("tolvo://runner/presets");
    EXPECT_EQ(list["workspaceId"], "1");
    // The four presets that list_presets shows, plus Mixed.
    EXPECT_EQ(list["count"], 5);
    std::map<std::string, Json> byName;
    for (const auto& p : list["presets"]) byName[p["name"]] = p;
    EXPECT_FALSE(byName.contains("Private run"));
    EXPECT_FALSE(byName.contains("Elsewhere"));
    EXPECT_EQ(byName["Mixed"]["requestCount"], 4);
    EXPECT_EQ(byName["Mixed"]["detailUri"], "tolvo://runner/presets/" + std::to_string(mixed));

    const auto detail = text("tolvo://runner/presets/" + std::to_string(mixed));
    EXPECT_EQ(detail["selectedRequests"],
              Json::parse(R"([{"id":"13","name":"Broken"},{"id":"12","name":"List orders"}])"));
    EXPECT_EQ(detail["collectionId"], "10");
    // The limit was not given when the preset was created, so this is the default value.
    EXPECT_EQ(detail["parallelLimit"], 5);
    EXPECT_FALSE(detail.contains("description"));
    // Both selected requests have http URLs, so any address copied into the detail would be found
    // here.
    EXPECT_EQ(detail.dump().find("http"), std::string::npos);
    // Malformed ids, hidden presets and those of another workspace all get the same answer. Here,
    // unlike in execute_preset, the other workspace is not mentioned.
    for (const auto& id : {std::string("0"), std::string("-1"), std::string("abc"), std::to_string(hidden),
                           std::to_string(otherWorkspace), std::to_string(mixed) + "x"}) {
        const auto uri = "tolvo://runner/presets/" + id;
        EXPECT_EQ(text(uri), "Resource not found for URI: " + uri) << id;
    }

    const auto listed = text("tolvo://runner/schedules");
    ASSERT_EQ(listed["count"], 2) << listed;
    std::map<std::string, Json> byPreset;
    // Keyed by preset name, so the checks do not depend on the order in which schedules are
    // listed.
    for (const auto& s : listed["schedules"]) byPreset[s["presetName"]] = s;
    EXPECT_EQ(byPreset["Smoke"]["isAutoDisabled"], true);
    EXPECT_EQ(byPreset["Smoke"]["interval"], "1h");
    EXPECT_EQ(byPreset["Mixed"]["isAutoDisabled"], false);
    EXPECT_EQ(byPreset["Mixed"]["consecutiveFailureCount"], 4);
    EXPECT_TRUE(byPreset["Mixed"].contains("nextRunDescription"));

    // Without a workspace the resource lists and reads nothing.
    workspace.reset();
    EXPECT_EQ(text("tolvo://runner/presets"), "Resource not found for URI: tolvo://runner/presets");
    // The reply is kept in a variable because, before C++23, looping over part of a temporary
    // would read it after its destruction.
    const Json resources = rpc("resources/list", Json::object(), ++nextId);
    // Resources that can no longer be read must not be offered in the listing either.
    for (const auto& r : resources["result"]["resources"])
        EXPECT_FALSE(r["uri"].get<std::string>().starts_with("tolvo://runner")) << r;
}

}  // namespace
}  // namespace tolvo::mcp
