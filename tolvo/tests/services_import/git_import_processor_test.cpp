/*
 * Drives GitImportProcessor with hand-made entities and checks the rows, counts and messages an
 * import leaves in a workspace database. The order is the same throughout: a test puts in the rows
 * that must already exist, takes the index if the import is to match against them, hands entities
 * to process() one by one, and calls flush() for the result. Rows are looked up afterwards by
 * name, because an imported row gets an id of its own. Most of the state sits in the fixture's
 * database, so an index has to be taken after the rows it should know and before the processor
 * that uses it.
 */
#include "services/import/git_import_processor.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <atomic>
#include <mutex>
#include <set>

#include "import_fixture.h"
#include "model/request_data.h"
#include "model/request_settings_model.h"
#include "testing/event_loop_wait.h"

namespace tolvo::testing {
namespace {

// Builds one record of the stream. The id is optional because warnings and errors carry none, and
// a test can leave it out of a request to see it refused; the data is an empty object unless
// given, so a field that is not named is truly absent.
ImportedEntity entity(std::string type, std::optional<std::int64_t> id, std::string name, Json data = Json::object()) {
    ImportedEntity e;
    e.type = std::move(type);
    e.id = id;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

class GitImportProcessorTest : public ::testing::Test {
protected:
    // The tests that import twice build both processors on this one database; the staging test
    // makes a fixture of its own for each pass instead.
    ImportFixture fx;

    // A missing row fails the test under its name before the empty parent is returned. Without
    // that check, a request that was never stored would look the same as one stored at the root,
    // and the check on "Nowhere" would pass for the wrong reason.
    std::optional<std::int64_t> parentOf(const std::string& name) {
        auto n = fx.node(name);
        EXPECT_TRUE(n) << name;
        return n ? n->parentId : std::nullopt;
    }
    // The row must exist: the result is dereferenced unchecked, so this is for names the import
    // has surely stored.
    std::int64_t idOf(const std::string& name) { return fx.node(name)->id; }
};

// Each entity breaks its parent link in a different way, and all six must still be stored without
// an error. Where a collection of this import is named as well, the entity falls back to it; where
// none is, it has no parent at all.
TEST_F(GitImportProcessorTest, ParentsOutsideTheImportOrInACycleLandAtTheCollectionRoot) {
    // A row of another workspace that a hostile file names as a parent.
    addWorkspace(*fx.db, 2, "Other");
    fx.db->nodes().insert(nodeRow(777, 2, "collection"));

    // No index is passed, so nothing is there to match and the entities come in as new rows.
    auto p = fx.processor();
    p->process(entity("collection", 1, "Shop"));
    // The shortest cycle: the folder names itself. Only that link is given up, so the request
    // inside it keeps the folder as its parent.
    p->process(entity("folder", 2, "Loop", {{"parentFolderId", 2}, {"parentCollectionId", 1}}));
    p->process(entity("request", 3, "Inside loop", {{"parentFolderId", 2}, {"url", "u"}}));
    p->process(entity("folder", 4, "Stray", {{"parentFolderId", 999}, {"parentCollectionId", 1}}));
    p->process(entity("request", 5, "Foreign", {{"folderId", 777}, {"collectionId", 1}}));
    p->process(entity("request", 6, "Nowhere", {{"folderId", 777}}));
    // Id 3 does belong to this import, but to a request, which cannot hold a folder. A parent
    // therefore has to be of the right kind and not merely a known id.
    p->process(entity("folder", 7, "Under a request", {{"parentFolderId", 3}, {"parentCollectionId", 1}}));
    const auto r = p->flush();
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.folders, 3);
    EXPECT_EQ(r.requests, 3);

    const auto shop = idOf("Shop");
    EXPECT_EQ(parentOf("Loop"), shop);
    EXPECT_EQ(parentOf("Inside loop"), idOf("Loop"));
    EXPECT_EQ(parentOf("Stray"), shop);
    EXPECT_EQ(parentOf("Foreign"), shop);
    // Row 777 exists in the database but belongs to workspace 2, and no collection is named to
    // fall back to, so the request ends up without a parent.
    EXPECT_EQ(parentOf("Nowhere"), std::nullopt);
    EXPECT_EQ(parentOf("Under a request"), shop);
    // Imported rows never keep the stream's ids.
    EXPECT_FALSE(fx.db->nodes().selectFirst({.where = "id IN (1, 2, 3)"}));
}

// An import is all or nothing. The trigger belongs to the connection and fires on inserts into
// main.nodes, so staging goes through and the refusal comes only while the rows are written.
TEST_F(GitImportProcessorTest, AnImportRefusedHalfWayShowsNothingAsDoneAndImportsWholeOnceItCan) {
    // The workspace's connection refuses one request of several chunks when the import writes it.
    fx.db->database().execute(
        "CREATE TEMP TRIGGER refuse_one BEFORE INSERT ON main.nodes WHEN NEW.name = 'Item 321' "
        "BEGIN SELECT RAISE(ABORT, 'refused here'); END");
    // With chunks of 200 the requests go in as 200, 200 and 50. Item 321 falls in the second
    // chunk, so rows were already written when the refusal comes and have to be taken back.
    constexpr int kRequests = 450;
    // Each call takes a fresh index and a new processor, so the second import depends on nothing
    // but what the first one left in the database.
    auto importAll = [&] {
        auto p = fx.processor(fx.index());
        p->process(entity("collection", 1, "Shop"));
        p->process(entity("folder", 2, "Items", {{"parentCollectionId", 1}}));
        for (int i = 0; i < kRequests; ++i)
            p->process(
                entity("request", 10 + i, "Item " + std::to_string(i),
                       {{"folderId", 2}, {"collectionId", 1}, {"url", "https://shop.test/" + std::to_string(i)}}));
        return p->flush();
    };

    const auto refused = importAll();
    // The counts are zero too, although the collection, the folder and a first chunk came before
    // the refused row; a caller that reports them must not show work that was undone.
    EXPECT_EQ(refused.collections + refused.folders + refused.requests, 0);
    EXPECT_TRUE(refused.collectionIds.empty());
    ASSERT_EQ(refused.errors.size(), 1u);
    // The message gives the number of all requests of the import, not that of the refused chunk,
    // followed by the database's own text.
    EXPECT_EQ(refused.errors.front(), "Nothing was imported: Could not save 450 request(s): refused here");
    // The select has no type filter, so this covers the collection and the folder as well as the
    // requests.
    EXPECT_TRUE(fx.db->nodes().select({}).empty());

    fx.db->database().execute("DROP TRIGGER temp.refuse_one");
    const auto whole = importAll();
    EXPECT_TRUE(whole.errors.empty()) << whole.errors.front();
    EXPECT_EQ(whole.requests, kRequests);
    EXPECT_EQ(fx.nodes("request").size(), static_cast<std::size_t>(kRequests));
    // Item 449 is the last request of the short third chunk, so its parent shows that the links
    // hold up to the very end.
    EXPECT_EQ(fx.node("Item 449")->parentId, std::optional<std::int64_t>(idOf("Items")));
    // What was staged for either import is gone from the connection.
    const auto left = fx.db->database().query("SELECT count(*) FROM temp.sqlite_master WHERE type = 'table'");
    // A table left behind would stay for as long as the connection does, and both the refused and
    // the completed import have to clear theirs.
    EXPECT_EQ(std::get<std::int64_t>(left.rows.front().front()), 0);
}

// The stored requests are made on pool threads, chunks side by side, and staged in the stream's
// order. With pool threads free, chunks that take longer to make (every third one has large
// bodies) finish after the ones behind them; with every pool thread busy the import still ends
// (the wait makes and stages what is queued itself). Either way the rows go in as the stream
// gave them, each with its own stored request, the listener hears each chunk in turn, and once
// the processor is gone nothing of it holds the workspace database: a pool task that starts later
// finds the staging closed and leaves at once.
TEST_F(GitImportProcessorTest, RequestsAreStagedInTheStreamsOrderAndNothingOfTheImportHoldsTheDatabaseAfterIt) {
    for (const bool poolBusy : {false, true}) {
        SCOPED_TRACE(poolBusy ? "every pool thread busy" : "pool threads free");
        ImportFixture local;
        auto* pool = QThreadPool::globalInstance();
        std::mutex gate;
        // The gate is locked before any task starts, so each blocking task stops at it and keeps
        // its pool thread until the unlock below.
        std::unique_lock closed(gate);
        std::atomic<int> busy = 0;
        if (poolBusy) {
            for (int i = 0; i < pool->maxThreadCount(); ++i)
                pool->start([&] {
                    // Counted before the wait, so the number tells how many threads are taken
                    // rather than how many tasks are finished.
                    ++busy;
                    std::lock_guard wait(gate);
                });
            // The import may begin only when every thread is held; a thread still free could take
            // its chunks and the busy case would not be tested.
            ASSERT_TRUE(runEventLoopUntil([&] { return busy == pool->maxThreadCount(); }, 10000));
        }

        // Taken before the processor gets its own copy of the pointer, so any later surplus is
        // something the import still holds.
        const long holders = local.db.use_count();
        constexpr int kRequests = 2650;  // 14 chunks, the last one short
        // Filled from the listener, which may run on a pool thread, hence the mutex beside it.
        std::vector<int> heard;
        std::mutex heardMutex;
        {
            // Held in an inner scope so that the processor is destroyed before the holders are
            // counted again.
            auto p = std::make_unique<GitImportProcessor>(
                GitImportProcessorOptions{.database = local.db,
                                          .workspaceId = ImportFixture::kWorkspace,
                                          .newId = [ids = local.ids] { return ++*ids; },
                                          .clock = &local.clock,
                                          .onStaged =
                                              [&](int staged) {
                                                  std::lock_guard lock(heardMutex);
                                                  heard.push_back(staged);
                                              }});
            p->existingIndex = local.index();
            p->process(entity("collection", 1, "Shop"));
            const std::string large(20000, 'x');
            for (int i = 0; i < kRequests; ++i) {
                Json data{{"collectionId", 1}, {"url", "https://shop.test/" + std::to_string(i)}};
                // The division gives the chunk and the remainder picks every third: request 599 is
                // in chunk 2 and stays small, request 600 is in chunk 3 and gets a body of over
                // 20000 characters. Chunks 0, 3, 6, 9 and 12 are the slow ones.
                if (i / 200 % 3 == 0) {
                    data["bodyType"] = "raw";
                    data["bodyData"] = "{\"n\": " + std::to_string(i) + ", \"pad\": \"" + large + "\"}";
                }
                p->process(entity("request", 10 + i, "Item " + std::to_string(i), std::move(data)));
            }
            // In the busy pass the gate is still closed here, so this returns only if the import
            // can finish without a pool thread.
            const auto r = p->flush();
            EXPECT_TRUE(r.errors.empty()) << r.errors.front();
            EXPECT_EQ(r.requests, kRequests);
        }
        // The first count is made while the blocked threads are still held, so a task left in the
        // queue must not own the database either.
        EXPECT_EQ(local.db.use_count(), holders);
        // Lets the blocked tasks end, after which the pool gets to whatever the import left
        // queued. In the free pass nobody waits at the gate and this changes nothing.
        closed.unlock();
        // The tasks use the gate and the counter by reference, so they must be over before this
        // pass of the loop ends.
        EXPECT_TRUE(pool->waitForDone(10000));
        // Counted again once the late tasks have run, to show that none of them took hold of the
        // database.
        EXPECT_EQ(local.db.use_count(), holders);

        std::vector<int> chunks;
        // The listener hears running totals, not chunk sizes: 200, 400 and so on to 2600, then
        // 2650 for the short chunk of 50.
        for (int staged = 200; staged < kRequests; staged += 200) chunks.push_back(staged);
        chunks.push_back(kRequests);
        EXPECT_EQ(heard, chunks);
        // The name comes from the row and the address from its stored request, so a request saved
        // with the wrong row shows up even when the row order is right.
        const auto rows = local.db->database().query(
            "SELECT name, json_extract(request_json, '$.url') FROM nodes WHERE type = 'request' ORDER BY rowid");
        ASSERT_EQ(rows.rows.size(), static_cast<std::size_t>(kRequests));
        for (int i = 0; i < kRequests; ++i) {
            const auto& row = rows.rows[static_cast<std::size_t>(i)];
            // An assertion ends the test at the first row out of place, where a softer check could
            // report thousands.
            ASSERT_EQ(std::get<std::string>(row[0]), "Item " + std::to_string(i));
            ASSERT_EQ(std::get<std::string>(row[1]), "https://shop.test/" + std::to_string(i));
        }
    }
}

// Five variables k0 to k4 exist and the file brings k0, k1, k2, one without a key and a new one.
// Matches are made by key: three rows are updated, two are added, and k3 and k4, which the file
// lacks, are marked deleted.
TEST_F(GitImportProcessorTest, AnEnvironmentImportedOverAnExistingOneKeepsTheDevicesCurrentValues) {
    auto env = db::EnvironmentsCompanion::insert("Staging", 1);
    env.id = 50;
    fx.db->environments().insert(env);
    for (int i = 0; i < 5; ++i) {
        auto v = db::EnvironmentVariablesCompanion::insert(50, i);
        v.id = 60 + i;
        v.variableKey = std::optional<std::string>("k" + std::to_string(i));
        v.initialValue = std::optional<std::string>("old");
        v.currentValue = std::optional<std::string>("mine" + std::to_string(i));
        fx.db->environmentVariables().insert(v);
    }
    // The index is what ties the imported "Staging" to row 50; the stream's id 9 plays no part in
    // it.
    auto p = fx.processor(fx.index());
    p->process(entity("environment", 9, "Staging",
                      {{"variables", Json::array({{{"key", "k0"}, {"value", "new0"}},
                                                  {{"key", "k1"}, {"value", 42}, {"enabled", false}},
                                                  {{"value", "no key"}},
                                                  {{"key", "k2"}, {"value", "new2"}, {"type", "secret"}},
                                                  {{"key", "fresh"}, {"value", "f"}}})}}));
    const auto r = p->flush();
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.environments, 1);
    EXPECT_EQ(r.variables, 5);  // the one without a key too, for the user to name
    EXPECT_EQ(r.variablesDeleted, 2);
    EXPECT_EQ(r.touchedEnvironmentIds, (std::set<std::int64_t>{50}));

    // Copies one variable out by id; the id must exist, since the result is dereferenced
    // unchecked.
    auto var = [&](std::int64_t id) {
        return *fx.db->environmentVariables().selectFirst({.where = "id = ?", .params = {db::SqlValue(id)}});
    };
    // The file's value replaces the initial value only. The current value belongs to this device
    // and stays "mine0".
    EXPECT_EQ(var(60).initialValue, "new0");
    EXPECT_EQ(var(60).currentValue, "mine0");
    EXPECT_EQ(var(60).pendingSyncOperation, "update");
    // The file holds the number 42, which is stored as text.
    EXPECT_EQ(var(61).initialValue, "42");
    EXPECT_EQ(var(61).visible, false);
    EXPECT_EQ(var(61).currentValue, "mine1");
    EXPECT_EQ(var(62).type, "secret");
    // The position in the file counts the variable without a key: k0 is 0, k1 is 1, the keyless
    // one 2, so k2 comes to 3.
    EXPECT_EQ(var(62).orderIndex, 3);
    // The row is kept with a deletion time and a pending "delete", so that the removal can still
    // be synced.
    EXPECT_TRUE(var(63).deletedAt.has_value());
    EXPECT_EQ(var(63).pendingSyncOperation, "delete");
    EXPECT_TRUE(var(64).deletedAt.has_value());
    auto fresh = fx.db->environmentVariables().selectFirst({.where = "variable_key = 'fresh'"});
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->environmentId, 50);
    EXPECT_EQ(fresh->pendingSyncOperation, "create");
    // A variable new to the device has no current value; the file's value is not copied into it.
    EXPECT_EQ(fresh->currentValue, std::nullopt);
    EXPECT_EQ(fx.db->environments().count(), 1);
}

TEST_F(GitImportProcessorTest, RequestsAreMappedToTheApplicationsRecord) {
    auto p = fx.processor();
    p->process(entity("collection", 1, "C", {{"authType", "inherit"}}));
    struct Case {
        const char* name;
        Json data;
    };
    // Each name serves as the request's name and as the key to look it up below, so the names must
    // differ.
    const std::vector<Case> cases{
        {"raw json by text", {{"bodyType", "raw"}, {"bodyData", "   {\"a\":1}"}}},
        {"raw html", {{"bodyType", "raw"}, {"bodyData", "<!DOCTYPE HTML><html></html>"}}},
        {"raw xml", {{"bodyType", "raw"}, {"bodyData", "<note/>"}}},
        {"vendor json", {{"bodyType", "raw"}, {"bodyContentType", "application/vnd.x+json"}, {"bodyData", "x"}}},
        {"empty raw", {{"bodyType", "raw"}, {"bodyData", ""}, {"method", "post"}}},
        {"graphql", {{"bodyType", "graphql"}, {"bodyData", R"({"query":"{ a }","variables":{"n":1}})"}}},
        {"bare graphql", {{"bodyType", "graphql"}, {"bodyData", "{ a }"}}},
        {"urlencoded", {{"bodyType", "x_www_form_urlencoded"}, {"bodyData", "a=1&&b=&=x&c"}}},
        {"headers",
         {{"headers", Json::array({{{"key", "A"}, {"value", "1"}, {"isEnabled", false}, {"active", true}},
                                   {{"key", "B"}, {"value", 2}},
                                   {{"value", "no key"}}})},
          {"authType", "bearer"},
          {"isAuthOverridden", true},
          {"authConfigData", R"({"bearerToken":"t"})"}}},
    };
    std::int64_t id = 10;
    for (const auto& c : cases) {
        Json data = c.data;
        data["collectionId"] = 1;
        p->process(entity("request", id++, c.name, data));
    }
    ASSERT_TRUE(p->flush().errors.empty());
    // Reads the stored text back through the application's own reader, so the checks see what the
    // application would see.
    auto request = [&](const char* name) { return RequestData::fromJson(*fx.node(name)->requestJson); };
    // With no content type given, the mode is told from the text, and the leading spaces do not
    // hide the brace.
    EXPECT_EQ(request("raw json by text").body.rawMode, "JSON");
    EXPECT_EQ(request("raw html").body.rawMode, "HTML");
    EXPECT_EQ(request("raw xml").body.rawMode, "XML");
    // Here the content type decides: the body "x" is not JSON, yet the "+json" ending gives the
    // mode.
    EXPECT_EQ(request("vendor json").body.rawMode, "JSON");
    EXPECT_EQ(request("empty raw").body.type, BodyType::none);
    EXPECT_EQ(request("empty raw").method, "POST");
    EXPECT_EQ(request("raw xml").method, "GET");
    EXPECT_EQ(request("graphql").body.graphqlQuery, "{ a }");
    EXPECT_EQ(request("graphql").body.graphqlVariables, R"({"n":1})");
    // "{ a }" starts like an object but does not parse as JSON, so the whole body is taken as the
    // query and the variables become an empty object.
    EXPECT_EQ(request("bare graphql").body.graphqlQuery, "{ a }");
    EXPECT_EQ(request("bare graphql").body.graphqlVariables, "{}");
    const auto fields = request("urlencoded").body.urlEncoded;
    // Rows without a key that hold a value stay, as the source had them.
    std::vector<std::string> shown;
    for (const auto& f : fields) shown.push_back(f.key + "=" + f.value);
    // Split at each "&", the body gives "a=1", an empty piece, "b=", "=x" and "c". The empty piece
    // is dropped and "c" gets an empty value.
    EXPECT_EQ(shown, (std::vector<std::string>{"a=1", "b=", "=x", "c="}));
    const auto headers = request("headers").headers;
    ASSERT_EQ(headers.size(), 3u);
    // The header says isEnabled false and active true; isEnabled wins. The next header has neither
    // flag and counts as active.
    EXPECT_FALSE(headers[0].active);
    EXPECT_TRUE(headers[1].active);
    EXPECT_EQ(headers[1].value, "2");
    EXPECT_EQ(headers[2].key + "=" + headers[2].value, "=no key");
    EXPECT_EQ(request("headers").auth.type, AuthType::bearer);
    EXPECT_EQ(request("headers").auth.token, "t");
    // A request that says nothing about authentication takes it from its parent.
    EXPECT_EQ(request("raw xml").auth.type, AuthType::inheritFromParent);
    EXPECT_TRUE(fx.node("C")->authData.has_value());
}

// A request's own settings from a file are stored as its settings, read by the one reader of a
// run request's settings: a time-out below a second (0 among them, "none" to some writers) is
// none the settings page takes and reads as its default; the proxy and its password come along.
TEST_F(GitImportProcessorTest, ARequestsSettingsAreStoredAsTheSettingsPageTakesThem) {
    auto p = fx.processor();
    p->process(entity("collection", 1, "C", {{"authType", "inherit"}}));
    p->process(entity("request", 10, "R",
                      {{"collectionId", 1},
                       {"settings",
                        {{"timeout", 0},
                         {"receiveTimeout", 0.4},
                         {"connectTimeout", 0},
                         {"maxRedirects", 0},
                         {"verifySsl", false},
                         {"proxy",
                          {{"type", "http"},
                           {"host", "proxy.test"},
                           {"port", 8080},
                           {"username", "pu"},
                           {"password", "proxy-pw"},
                           {"bypassList", Json::array()}}}}}}));
    ASSERT_TRUE(p->flush().errors.empty());
    const auto rows = fx.db->requestSettings().select();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].requestId, fx.node("R")->id);
    const auto stored = RequestSettingsModel::fromJson(rows[0].settingsJson);
    // The three time-outs in the file are 0, 0.4 and 0, all below a second, so each reads as 30.
    EXPECT_EQ(stored.httpConfiguration.totalTimeout, 30);
    EXPECT_EQ(stored.httpConfiguration.requestTimeout, 30);
    EXPECT_EQ(stored.httpConfiguration.connectionTimeout, 30);
    // Zero is a real choice for redirects and is kept, unlike the zero time-outs.
    EXPECT_EQ(stored.httpConfiguration.maxRedirects, 0);
    EXPECT_FALSE(stored.securityConfiguration.sslVerification);
    // The file has no flag for the proxy or its login; that they are given is enough to switch
    // both on.
    EXPECT_TRUE(stored.proxyConfiguration.enabled);
    EXPECT_EQ(stored.proxyConfiguration.host, "proxy.test");
    EXPECT_EQ(stored.proxyConfiguration.port, 8080);
    EXPECT_TRUE(stored.proxyConfiguration.authentication.enabled);
    EXPECT_EQ(stored.proxyConfiguration.authentication.password, "proxy-pw");
}

TEST_F(GitImportProcessorTest, StreamRecordsCapsAndPresetsFollowTheirRules) {
    auto p = fx.processor();
    p->process(entity("warning", std::nullopt, "w"));
    p->process(entity("error", std::nullopt, ""));
    // A request cannot be stored without an id. It adds an error, but the entities after it are
    // still imported.
    p->process(entity("request", std::nullopt, "no id"));
    p->process(entity("collection", 1, "C"));
    p->process(entity("request", 11, "A", {{"collectionId", 1}}));
    p->process(entity("request", 12, "B", {{"collectionId", 1}}));
    // Of the four entries, 11 maps to A, "x" is no number and is dropped, 12.7 is cut to 12 and
    // maps to B, and 99 names nothing.
    p->process(entity("runner_preset", 20, "P",
                      {{"collectionId", 1}, {"selectedRequestIds", Json::array({11, "x", 12.7, 99})}}));
    // Entities of a type that is not imported add no error even without an id, yet they count
    // towards the limit, so this loop alone uses it up.
    for (int i = 0; i < GitImportProcessor::kMaxEntities; ++i) p->process(entity("hash_map", std::nullopt, ""));
    // Comes after the limit is reached, so it must leave no row, while what came before it is
    // still stored.
    p->process(entity("collection", 2, "Dropped"));
    const auto r = p->flush();
    EXPECT_EQ(r.errors, (std::vector<std::string>{"Unknown error", "A request is missing its 'id' field."}));
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0].message, "Unknown warning");
    EXPECT_EQ(r.warnings[0].entity, "w");
    EXPECT_EQ(r.warnings[1].type, "truncated");
    EXPECT_EQ(r.warnings[1].message,
              "Import truncated at 50000 entities \u2014 file is larger than supported. Some collections, requests, or "
              "environments may be missing.");
    EXPECT_FALSE(fx.node("Dropped"));
    EXPECT_EQ(r.runnerPresets, 1);
    const auto preset = fx.db->runnerPresets().selectFirst({});
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->collectionId, idOf("C"));
    // Ids of this import are mapped; one that names nothing of the workspace is dropped.
    EXPECT_EQ(preset->selectedRequestIdsData, "[" + std::to_string(idOf("A")) + "," + std::to_string(idOf("B")) + "]");
    EXPECT_EQ(preset->sortOrder, 0.0);
    EXPECT_EQ(preset->syncStatus, "local");
}

// Entities are matched by their chain of names, and a request whose name has changed is still
// found by its method and address under the same parents.
TEST_F(GitImportProcessorTest, TheIndexMatchesByChainAndByMethodAndUrl) {
    auto shop = nodeRow(1, 1, "collection");
    shop.name = std::string("Shop");
    fx.db->nodes().insert(shop);
    // Differs from the first collection only in case. The two count as separate entries, and the
    // import of "Shop" must leave this one alone.
    auto lower = nodeRow(2, 1, "collection");
    lower.name = std::string("shop");
    fx.db->nodes().insert(lower);
    auto admin = nodeRow(3, 1, "folder", 1);
    admin.name = std::string("Admin");
    fx.db->nodes().insert(admin);
    auto list = nodeRow(4, 1, "request", 3);
    list.name = std::string("List users");
    // Stored as "get" while the file says "GET"; the match works only if the method's case is
    // ignored.
    list.requestJson = std::optional<std::string>(R"({"method":"get","url":"U"})");
    fx.db->nodes().insert(list);
    const auto index = fx.index();
    EXPECT_EQ(index.toString(),
              "ExistingEntityIndex(collections=2, folders=1, requests=1 (+1 by url), environments=0, variables=0, "
              "runnerPresets=0)");

    auto p = fx.processor(index);
    p->process(entity("collection", 100, "Shop"));
    p->process(entity("folder", 101, "Admin", {{"parentCollectionId", 100}}));
    p->process(entity("request", 102, "Renamed", {{"parentFolderId", 101}, {"method", "GET"}, {"url", "U"}}));
    ASSERT_TRUE(p->flush().errors.empty());
    EXPECT_EQ(fx.db->nodes().count(), 4);
    // No request is called "Renamed" under Admin, so the name finds nothing and the method and
    // address lead to row 4, which keeps its id and takes the new name.
    EXPECT_EQ(fx.node("Renamed")->id, 4);
    EXPECT_EQ(fx.node("Renamed")->pendingSyncOperation, "update");
    EXPECT_EQ(fx.node("shop")->pendingSyncOperation, "none");
}

TEST_F(GitImportProcessorTest, TheIndexTakesTheMethodAndUrlOfWellFormedRequestsOnly) {
    auto shop = nodeRow(1, 1, "collection");
    shop.name = std::string("Shop");
    fx.db->nodes().insert(shop);
    // Pairs a stored request with the key it should give, or a null pointer for none. A method
    // that is absent or null counts as GET, but a method of another type, such as 7, leaves the
    // request out altogether.
    const std::vector<std::pair<const char*, const char*>> cases{
        {R"({"method":"post","url":"https://a.test/1","body":{"type":"raw"}})", "Shop/POST:https://a.test/1"},
        {R"({"url":"https://a.test/2"})", "Shop/GET:https://a.test/2"},
        {R"({"method":null,"url":"https://a.test/3"})", "Shop/GET:https://a.test/3"},
        {R"({"url":"https://a.test/\u00e9"})", "Shop/GET:https://a.test/\xc3\xa9"},
        {R"({"method":7,"url":"https://a.test/4"})", nullptr},
        {R"({"url":""})", nullptr},
        {R"({"url":5})", nullptr},
        {R"({"url":{"raw":"https://a.test/5"}})", nullptr},
        {R"(["https://a.test/6"])", nullptr},
        {R"({"url":"https://a.test/7")", nullptr},
        {"", nullptr},
    };
    std::set<std::string> expected;
    std::int64_t id = 10;
    for (const auto& [json, key] : cases) {
        auto request = nodeRow(id, 1, "request", 1);
        // The id moves on only here, after the row has taken it, so the row and its name carry the
        // same number.
        request.name = "Request " + std::to_string(id++);
        request.requestJson = std::optional<std::string>(json);
        fx.db->nodes().insert(request);
        if (key) expected.insert(key);
    }
    std::set<std::string> keys;
    for (const auto& [key, unused] : fx.index().requestsByUrl) keys.insert(key);
    // Comparing whole sets catches an unexpected key as well as a missing one; four of the eleven
    // requests give a key.
    EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace tolvo::testing
