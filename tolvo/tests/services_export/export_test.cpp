/*
 * Exports a small stored workspace and judges the result by whether it can be used: imported into
 * a fresh database, or run against a loopback server. ExportWorld fills the source database and
 * drives an ExportBloc through its events, and ImportedCopy sends the resulting file back through
 * the command-line tool. The events need their order: initialisation first, then a preset or
 * format, then execution, with the event loop run until the bloc settles after each. One test
 * looks at the JSON payload without the tool, and another puts a failing script in the tool's
 * place to see the error reported.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "core/cli/tolvo_cli.h"
#include "core/event_loop.h"
#include "model/request_data.h"
#include "presentation/bloc/export/export_bloc.h"
#include "services/export/git_export_payload_builder.h"
#include "services/import/git_import_processor.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "testing/loopback_server.h"
#include "testing/process.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::testing {
namespace {

// An upper bound in milliseconds for each wait. A wait ends as soon as its condition holds, so the
// full time passes only when something hangs.
constexpr int kLimitMs = 30000;

// A workspace with one collection (auth, scripts, variables), a folder, two requests and an
// environment with a secret.
struct ExportWorld {
    // The order of these members matters: db is opened from f, and cli is given the address of
    // clock. Members are destroyed in reverse, so each goes before what it relies on.
    WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    FakeClock clock;
    TolvoCli cli{TolvoCliOptions{.applicationDirectory = TOLVO_BIN_DIR,
                                 .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                                 .timers = &clock}};

    // The tests rely on these fixed ids: collection 10 holds folder 11 and request 13, folder 11
    // holds request 12, and environment 20 holds variable 21. The base URL is stored only as the
    // collection variable "base", so a request reaches a test server when that variable is
    // exported and resolved.
    explicit ExportWorld(const std::string& baseUrl = "https://api.example.com") {
        addWorkspace(*db, 1, "Shop workspace");
        auto c = nodeRow(10, 1, "collection");
        c.name = std::string("Shop");
        c.prescript = std::string("console.log('collection');");
        c.authData = std::optional<std::string>(R"({"type":"bearer","token":"secret-token"})");
        c.variablesData = std::string(R"([{"key":"base","value":")" + baseUrl + R"(","enabled":true}])");
        db->nodes().insert(c);
        auto folder = nodeRow(11, 1, "folder", 10);
        folder.name = std::string("Orders");
        folder.postscript = std::string("lumo.test('folder', () => {});");
        db->nodes().insert(folder);
        RequestData list;
        list.method = "GET";
        list.url = "{{base}}/orders";
        list.prescript = "console.log('request');";
        Header h;
        h.key = "Accept";
        h.value = "application/json";
        list.headers.push_back(h);
        list.auth = Auth{.type = AuthType::basic, .username = "ann", .password = "pw"};
        auto r1 = nodeRow(12, 1, "request", 11);
        r1.name = std::string("List orders");
        r1.requestJson = std::optional<std::string>(list.toJson());
        db->nodes().insert(r1);
        // The auth stays at its default here, which the payload test expects to see as "none" and
        // overridden.
        RequestData create;
        create.method = "POST";
        create.url = "{{base}}/orders";
        create.body.type = BodyType::raw;
        create.body.rawContent = "{\"qty\":2}";
        auto r2 = nodeRow(13, 1, "request", 10);
        r2.name = std::string("Create order");
        r2.requestJson = std::optional<std::string>(create.toJson());
        db->nodes().insert(r2);
        auto env = db::EnvironmentsCompanion::insert("Staging", 1);
        env.id = 20;
        db->environments().insert(env);
        auto v = db::EnvironmentVariablesCompanion::insert(20, 0);
        v.id = 21;
        v.variableKey = std::optional<std::string>("token");
        v.initialValue = std::optional<std::string>("s3cr3t");
        v.type = std::optional<std::string>("secret");
        db->environmentVariables().insert(v);
    }

    // Returns a pointer into the bloc's current state, or null if that state is not a T. The next
    // event may replace the state, so a result has to be used before run is called again on the
    // same bloc.
    template <class T>
    const T* run(ExportBloc& bloc, ExportEvent event) {
        bloc.add(std::move(event));
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                // Being idle is not enough by itself: in the initial or the generating state the
                // outcome is still to come, and the lookup below would give null.
                return bloc.idle() && !std::holds_alternative<ExportGenerating>(bloc.state()) &&
                       !std::holds_alternative<ExportInitial>(bloc.state());
            },
            kLimitMs));
        // A run that ends in ExportError also lands here and gives null when another type was
        // asked for; the callers then print the error's detail.
        return std::get_if<T>(&bloc.state());
    }
};

// Imports `file` with the real tool into workspace 1 of a fresh database.
struct ImportedCopy {
    // A fixture of its own keeps the import away from the source rows, so whatever is found here
    // came through the file.
    WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    ImportResult result;

    ImportedCopy(const std::filesystem::path& file, TolvoCli& cli, const Clock& clock) {
        addWorkspace(*db, 1);
        // The ids given out start at 5001, far from those of the source rows. The lambda shares
        // ownership of the counter, so it stays alive as long as the processor holds on to the
        // function.
        auto ids = std::make_shared<std::atomic<std::int64_t>>(5000);
        GitImportProcessor processor(GitImportProcessorOptions{
            .database = db, .workspaceId = 1, .newId = [ids] { return ++*ids; }, .clock = &clock});
        auto imported = processor.processStream(cli.convert(file));
        EXPECT_TRUE(runEventLoopUntil([&] { return imported.isReady(); }, kLimitMs));
        // After a time-out the result stays empty, which looks like an import without errors; the
        // check above has then already recorded the failure.
        if (imported.isReady()) result = imported.value();
    }
    // Looks a row up by name because the import hands out new ids. The first match wins, so names
    // have to be unique within a test.
    std::optional<db::Node> node(const std::string& name) {
        return db->nodes().selectFirst({.where = "name = ?", .params = {db::SqlValue(name)}});
    }
};

TEST(GitExportPayloadTest, CarriesTheVersionTheToolAcceptsAndLeavesOutWhatTheOptionsExclude) {
    ExportWorld w;
    GitExportPayloadBuilder builder(w.db);
    const Json full = builder.buildForWorkspace(1);
    EXPECT_EQ(full["version"], "1.0");
    EXPECT_EQ(full["workspace"]["name"], "Shop workspace");
    EXPECT_FALSE(full.contains("runnerPresets"));
    // The folder lies directly in the collection, so it has a parent collection but no parent
    // folder. It was stored without auth data, which is written as "inherit".
    ASSERT_EQ(full["folders"].size(), 1u);
    EXPECT_EQ(full["folders"][0]["parentCollectionId"], 10);
    EXPECT_TRUE(full["folders"][0]["parentFolderId"].is_null());
    EXPECT_EQ(full["folders"][0]["authType"], "inherit");
    const auto& requests = full["requests"];
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        // The payload's order of requests is not assumed; they are told apart by name.
        if (r["name"] == "List orders") {
            // A request in a folder names just the folder: its collection is null, although the
            // folder itself belongs to collection 10.
            EXPECT_TRUE(r["collectionId"].is_null());
            EXPECT_EQ(r["folderId"], 11);
            EXPECT_EQ(r["authType"], "basic");
            EXPECT_EQ(r["prescript"], "console.log('request');");
        } else {
            EXPECT_EQ(r["collectionId"], 10);
            EXPECT_EQ(r["bodyType"], "raw");
            // The stored request sets no raw mode, so "json" comes from the default.
            EXPECT_EQ(r["bodyContentType"], "json");
            EXPECT_EQ(r["authType"], "none");
            EXPECT_EQ(r["isAuthOverridden"], true);
        }
    }
    EXPECT_EQ(full["environments"][0]["variables"][0]["value"], "s3cr3t");
    EXPECT_EQ(full["environments"][0]["variables"][0]["type"], "secret");

    // Everything that can be left out is left out, and the search below goes over the whole dumped
    // text, so a leftover is found wherever it sits.
    ExportOptions none;
    none.includeScripts = false;
    none.includeAuth = false;
    none.includeVariables = false;
    const std::string lean = json_read::dump(builder.buildForCollection(10, 1, none));
    // Each text stems from something excluded: the scripts, the collection's token, the user of
    // the basic auth and the variable with its address. "ann" is short and would also match inside
    // a longer word, so a new field name with these letters would fail the test.
    for (const char* gone : {"console.log", "lumo.test", "secret-token", "ann", "{{base}}\",\"enabled", "https://api"})
        EXPECT_EQ(lean.find(gone), std::string::npos) << gone;
    // Leaving out variables does not touch the references to them; the URL keeps its {{base}}.
    EXPECT_NE(lean.find("{{base}}/orders"), std::string::npos);

    EXPECT_EQ(builder.buildEnvironmentOnly(20)["variables"][0].size(), 4u);
    try {
        builder.buildEnvironmentOnly(99);
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test,
        // so the catch below is not involved.
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Environment 99 not found");
    }
}

TEST(ExportRoundTripTest, ACollectionExportedAsTheAppsFileImportsBackThroughTheRealTool) {
    ExportWorld w;
    ExportBloc bloc(ExportBlocOptions{.database = w.db, .cli = &w.cli});
    w.run<ExportConfiguring>(bloc,
                             ExportInitializationRequested{10, ExportResourceType::collection, "Shop", 1, "cloud"});
    // The password is compared with "pw" after the import, so the secrets have to be exported
    // unmasked, as this preset does.
    w.run<ExportConfiguring>(bloc, ExportPresetApplied{ExportOptionsPreset::backup});
    const auto* generated = w.run<ExportGenerated>(bloc, ExportExecutionRequested{});
    ASSERT_TRUE(generated) << (std::holds_alternative<ExportError>(bloc.state())
                                   ? std::get<ExportError>(bloc.state()).detail
                                   : "no state");
    EXPECT_EQ(generated->fileName, "shop.tolvo");
    testkit::TempDir out;
    const auto file = out.write("shop.tolvo", generated->content);

    ImportedCopy copy(file, w.cli, w.clock);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(copy.result.errors.empty()) << copy.result.errors.front();
    // Each call queries the database again and returns a fresh copy of the row.
    auto node = [&](const char* name) { return copy.node(name); };
    ASSERT_TRUE(node("Shop"));
    ASSERT_TRUE(node("Orders"));
    // Parents are compared with the new ids in the copy, since the ids 10 and 11 of the source do
    // not carry over.
    EXPECT_EQ(node("Orders")->parentId, node("Shop")->id);
    ASSERT_TRUE(node("List orders"));
    EXPECT_EQ(node("List orders")->parentId, node("Orders")->id);
    const auto list = RequestData::fromJson(*node("List orders")->requestJson);
    EXPECT_EQ(list.url, "{{base}}/orders");
    EXPECT_EQ(list.prescript, "console.log('request');");
    EXPECT_EQ(list.auth.type, AuthType::basic);
    EXPECT_EQ(list.auth.password, "pw");
    ASSERT_EQ(list.headers.size(), 1u);
    EXPECT_EQ(list.headers[0].value, "application/json");
    const auto create = RequestData::fromJson(*node("Create order")->requestJson);
    EXPECT_EQ(create.method, "POST");
    EXPECT_EQ(create.body.rawContent, "{\"qty\":2}");
    EXPECT_EQ(node("Shop")->prescript, "console.log('collection');");
}

// Every body kind and every auth scheme with each of its fields set, as the app stores them.
std::vector<std::pair<std::string, RequestData>> everyKindOfRequest() {
    std::vector<std::pair<std::string, RequestData>> out;
    // Every request gets one active and one inactive row among both its params and its headers. An
    // export that dropped the disabled rows would therefore fail for every kind.
    auto base = [] {
        RequestData r;
        r.method = "POST";
        r.url = "{{base}}/things";
        Param on;
        on.key = "page";
        on.value = "2";
        Param off;
        off.key = "debug";
        off.value = "1";
        off.active = false;
        r.params = {on, off};
        Header h;
        h.key = "X-Trace";
        h.value = "abc";
        Header hoff;
        hoff.key = "X-Off";
        hoff.value = "1";
        hoff.active = false;
        r.headers = {h, hoff};
        return r;
    };
    {
        auto r = base();
        r.body.type = BodyType::raw;
        r.body.rawMode = "XML";
        r.body.rawContent = "<a>1</a>";
        out.emplace_back("raw xml", r);
        // The user's own spacing, key order and a number past 64 bits.
        r.body.rawMode = "JSON";
        r.body.rawContent = "{\"z\": 1,\n    \"a\": 123456789012345678901234567890, \"e\": 1.0e2 }";
        out.emplace_back("raw json", r);
    }
    {
        auto r = base();
        r.body.type = BodyType::formData;
        BodyFormData text;
        text.key = "note";
        // With "&" and "=" in the value, joining the rows without escaping would turn this one
        // field into two.
        text.value = "a&b=c";
        BodyFormData file;
        file.key = "upload";
        file.type = "File";
        // The test creates no file here: the path alone has to make the round trip, not the
        // content.
        file.value = "/tmp/report.pdf";
        BodyFormData off;
        off.key = "skip";
        off.value = "1";
        off.active = false;
        r.body.formData = {text, file, off};
        out.emplace_back("form data", r);
    }
    {
        auto r = base();
        r.body.type = BodyType::urlEncoded;
        URLEncoded amp;
        amp.key = "q";
        amp.value = "a&b=c";
        URLEncoded off;
        off.key = "off";
        off.value = "1";
        off.active = false;
        r.body.urlEncoded = {amp, off};
        out.emplace_back("url encoded", r);
    }
    {
        auto r = base();
        r.body.type = BodyType::binary;
        r.body.binaryFilePath = "/tmp/blob.bin";
        out.emplace_back("binary", r);
    }
    {
        auto r = base();
        r.body.type = BodyType::graphql;
        r.body.graphqlQuery = "query { me { id } }";
        // The number is 2 to the power of 64, one more than an unsigned 64-bit integer can hold.
        // Together with the key order and the line break it comes back only if the text is passed
        // on as typed.
        r.body.graphqlVariables = "{ \"b\": 2,\n  \"a\": 18446744073709551616 }";
        out.emplace_back("graphql", r);
    }
    // Changes just the method and the auth of the common request, so a mismatch in one of these
    // cases points to the scheme.
    const auto withAuth = [&](const char* name, Auth auth) {
        auto r = base();
        r.method = "GET";
        r.auth = std::move(auth);
        out.emplace_back(name, r);
    };
    // None and inherit both carry no credentials, yet they must not turn into each other: one
    // sends no auth, the other takes that of the parent.
    withAuth("auth none", Auth{.type = AuthType::none});
    withAuth("auth inherit", Auth{.type = AuthType::inheritFromParent});
    withAuth("auth basic", Auth{.type = AuthType::basic, .username = "ann", .password = "pw"});
    withAuth("auth bearer", Auth{.type = AuthType::bearer, .token = "tok"});
    withAuth("auth api key", Auth{.type = AuthType::apiKey, .apiKey = "X-Key", .apiValue = "v", .apiIn = "query"});
    withAuth("auth jwt", Auth{.type = AuthType::jwt,
                              .jwtAlgorithm = "HS512",
                              .jwtSecret = "s",
                              .jwtSecretBase64 = true,
                              .jwtPayload = "{\"sub\":\"1\"}",
                              .jwtHeaderName = "X-Jwt",
                              .jwtPrefix = "JWT"});
    withAuth("auth oauth2", Auth{.type = AuthType::oauth2,
                                 .oauth2GrantType = "password",
                                 .oauth2ClientId = "cid",
                                 .oauth2ClientSecret = "cs",
                                 .oauth2AuthorizationURL = "https://id.test/auth",
                                 .oauth2TokenURL = "https://id.test/token",
                                 .oauth2RedirectURI = "https://app.test/cb",
                                 .oauth2Scope = "read write",
                                 .oauth2Username = "u",
                                 .oauth2Password = "p",
                                 .oauth2AccessToken = "at",
                                 .oauth2RefreshToken = "rt",
                                 .oauth2TokenExpiresAt = "2030-01-01T00:00:00.000Z",
                                 .oauth2TokenType = "Bearer"});
    // Only two fields are set, in contrast to the full case above, so the unset ones must come
    // back as the defaults and not as values filled in on the way.
    withAuth(
        "auth oauth2 token alone",
        Auth{.type = AuthType::oauth2, .oauth2RedirectURI = "http://localhost:8080/", .oauth2AccessToken = "only"});
    withAuth("auth digest", Auth{.type = AuthType::digest,
                                 .digestUsername = "du",
                                 .digestPassword = "dp",
                                 .digestRealm = "r",
                                 .digestAlgorithm = "SHA-256"});
    withAuth("auth aws", Auth{.type = AuthType::awsSigV4,
                              .awsSigV4AccessKey = "AK",
                              .awsSigV4SecretKey = "SK",
                              .awsSigV4Region = "eu-west-1",
                              .awsSigV4Service = "s3",
                              .awsSigV4SessionToken = "st"});
    withAuth("auth oauth1", Auth{.type = AuthType::oauth1,
                                 .oauth1ConsumerKey = "ck",
                                 .oauth1ConsumerSecret = "cs",
                                 .oauth1Token = "t",
                                 .oauth1TokenSecret = "ts",
                                 .oauth1SignatureMethod = "HMAC-SHA256",
                                 .oauth1Realm = "realm"});
    withAuth("auth hawk", Auth{.type = AuthType::hawk,
                               .hawkId = "hid",
                               .hawkKey = "hkey",
                               .hawkAlgorithm = "sha1",
                               .hawkExt = "e",
                               .hawkApp = "a",
                               .hawkDlg = "d"});
    withAuth("auth ntlm",
             Auth{.type = AuthType::ntlm, .ntlmUsername = "nu", .ntlmPassword = "np", .ntlmDomain = "dom"});
    return out;
}

// Row ids and positions are the importer's own; everything else is the request.
RequestData withoutRowIds(RequestData r) {
    // The comma joins both resets into one statement, so both belong to the loop without braces.
    for (auto& p : r.params) p.id.clear(), p.order = 0;
    for (auto& h : r.headers) h.id.clear(), h.order = 0;
    for (auto& f : r.body.formData) f.id.clear();
    for (auto& f : r.body.urlEncoded) f.id.clear();
    return r;
}

TEST(ExportRoundTripTest, EveryBodyAndAuthTheAppStoresComesBackFromItsOwnExportFieldForField) {
    ExportWorld w;
    auto c = nodeRow(30, 1, "collection");
    c.name = std::string("Kinds");
    w.db->nodes().insert(c);
    // Kept in a variable because it is used twice: first to fill the database, then as what the
    // import is measured against.
    const auto requests = everyKindOfRequest();
    std::int64_t id = 100;
    for (const auto& [name, request] : requests) {
        // The first row gets id 101, clear of the ids ExportWorld has used. The name of the kind
        // becomes the name of the row, by which it is found again after the import.
        auto row = nodeRow(++id, 1, "request", 30);
        row.name = name;
        row.requestJson = std::optional<std::string>(request.toJson());
        w.db->nodes().insert(row);
    }
    ExportBloc bloc(ExportBlocOptions{.database = w.db, .cli = &w.cli});
    // Only collection 30 is exported; the Shop collection in the same database stays out of the
    // file.
    w.run<ExportConfiguring>(bloc,
                             ExportInitializationRequested{30, ExportResourceType::collection, "Kinds", 1, "cloud"});
    w.run<ExportConfiguring>(bloc, ExportPresetApplied{ExportOptionsPreset::backup});
    const auto* generated = w.run<ExportGenerated>(bloc, ExportExecutionRequested{});
    ASSERT_TRUE(generated) << (std::holds_alternative<ExportError>(bloc.state())
                                   ? std::get<ExportError>(bloc.state()).detail
                                   : "no state");
    testkit::TempDir out;
    ImportedCopy copy(out.write("kinds.tolvo", generated->content), w.cli, w.clock);
    ASSERT_TRUE(copy.result.errors.empty()) << copy.result.errors.front();
    for (const auto& [name, request] : requests) {
        // Adds the kind of request to each failure message in this pass, as the same checks run
        // for all kinds.
        SCOPED_TRACE(name);
        const auto row = copy.node(name);
        // Ends the whole test at the first missing row, since the next line would read from an
        // empty optional.
        ASSERT_TRUE(row);
        const auto back = RequestData::fromJson(row->requestJson.value_or(""));
        // Comparing the JSON covers every field toJson writes, so a field added there is checked
        // without a change here.
        EXPECT_EQ(withoutRowIds(back).toJson(), withoutRowIds(request).toJson());
    }
}

TEST(ExportRoundTripTest, AGitSyncDirectoryRunsAgainstALoopbackServerWithTheRealTool) {
    testkit::EchoServer server;
    // The server has to run before ExportWorld is built, because its address is stored as the
    // variable "base".
    server.start();
    ExportWorld w(server.baseUrl());
    // The directory format is chosen below, so it is switched on here; the other tests that export
    // a file leave it off.
    ExportBloc bloc(ExportBlocOptions{.database = w.db, .cli = &w.cli, .yamlDirectoryEnabled = true});
    w.run<ExportConfiguring>(bloc, ExportInitializationRequested{1, ExportResourceType::workspace, "Shop", 1, "cloud"});
    const auto* configuring = w.run<ExportConfiguring>(bloc, ExportFormatSelected{ExportFormat::tolvoYaml});
    ASSERT_TRUE(configuring);
    testkit::TempDir out;
    // The target travels with the event: this format writes a directory, so the bloc reports the
    // path it saved to and the tool's result.
    const auto* generated = w.run<ExportGenerated>(bloc, ExportExecutionRequested{(out.path() / "shop").string()});
    ASSERT_TRUE(generated) << (std::holds_alternative<ExportError>(bloc.state())
                                   ? std::get<ExportError>(bloc.state()).detail
                                   : "no state");
    EXPECT_EQ(generated->presavedPath, (out.path() / "shop").string());
    ASSERT_TRUE(generated->folderResult);
    // Both stored requests, the one in the folder and the one directly in the collection.
    EXPECT_EQ((*generated->folderResult)["requestsExported"], 2);

    // Runs the exported directory as a user of the tool would. The two requests reach the server
    // only if the collection's variable came along and {{base}} was resolved from it.
    const auto ran = testkit::runProcess({testkit::programPath("tolvo-cli").string(), (out.path() / "shop").string()});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(server.requests().size(), 2u) << ran.err;
}

TEST(ExportBlocTest, OptionsPresetsAndFailuresFollowTheirRules) {
    ExportWorld w;
    ExportBloc bloc(ExportBlocOptions{.database = w.db, .cli = &w.cli});
    const auto* env = w.run<ExportConfiguring>(
        bloc, ExportInitializationRequested{20, ExportResourceType::environment, "Staging", 1});
    ASSERT_TRUE(env);
    // An environment can be exported in one format only, so the list has to match exactly.
    EXPECT_EQ(env->availableFormats, std::vector<ExportFormat>{ExportFormat::tolvoEnv});
    const auto* backup = w.run<ExportConfiguring>(bloc, ExportPresetApplied{ExportOptionsPreset::backup});
    EXPECT_FALSE(backup->options.maskSecrets);
    // The same preset brings the scripts along for a collection, as the round trip above shows;
    // for an environment it leaves them off.
    EXPECT_FALSE(backup->options.includeScripts);
    const auto* generated = w.run<ExportGenerated>(bloc, ExportExecutionRequested{});
    ASSERT_TRUE(generated);
    // The variable is marked secret, and its value is still in the file because this preset does
    // not mask.
    EXPECT_NE(generated->content.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(generated->fileName, "staging.tolvo_env");

    ExportBloc yaml(ExportBlocOptions{.database = w.db, .cli = &w.cli, .yamlDirectoryEnabled = true});
    const auto* git =
        w.run<ExportConfiguring>(yaml, ExportInitializationRequested{1, ExportResourceType::workspace, "W", 1, "git"});
    // With the "git" mode the workspace format is the only one offered, even though this bloc has
    // the directory format enabled.
    EXPECT_EQ(git->availableFormats, std::vector<ExportFormat>{ExportFormat::tolvoWorkspace});
    // Initialising the same bloc again replaces the mode, and the formats picked below are
    // selected under "cloud".
    w.run<ExportConfiguring>(yaml, ExportInitializationRequested{1, ExportResourceType::workspace, "W", 1, "cloud"});
    const auto* picked = w.run<ExportConfiguring>(yaml, ExportFormatSelected{ExportFormat::tolvoEnv});
    EXPECT_FALSE(picked->options.includeScripts);
    // Choosing a format can change the options on its own, here by switching off scripts; the
    // preset then reads custom.
    EXPECT_EQ(picked->preset, ExportOptionsPreset::custom);
    w.run<ExportConfiguring>(yaml, ExportFormatSelected{ExportFormat::tolvoYaml});
    // Same format as in the directory test, but the event names no target, so the run ends in an
    // error that tells the user what to do.
    const auto* noFolder = w.run<ExportError>(yaml, ExportExecutionRequested{});
    ASSERT_TRUE(noFolder);
    EXPECT_EQ(noFolder->detail, "No output folder selected. Choose a folder and try again.");

    // A tool that fails without a word.
    testkit::TempDir fakeDir;
    // The script reads its whole input before it exits, so the sender does not run into a closed
    // pipe and the exit code 2 is what gets reported. It prints nothing, so the message has to be
    // made from the command and the code.
    const auto fake = fakeDir.write("tolvo-cli", "#!/bin/sh\ncat >/dev/null\nexit 2\n");
    // A freshly written file is not executable, so the owner's permissions are set before it can
    // be started.
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    // Differs from the tool in ExportWorld by its directory, where the script lies under the
    // tool's name. It is declared before the bloc that holds its address, so it outlives that
    // bloc.
    TolvoCli silent(TolvoCliOptions{.applicationDirectory = fakeDir.path(),
                                    .buildTreeDirectory = {},
                                    .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                                    .timers = &w.clock});
    ExportBloc failing(ExportBlocOptions{.database = w.db, .cli = &silent});
    w.run<ExportConfiguring>(failing, ExportInitializationRequested{20, ExportResourceType::environment, "Staging", 1});
    const auto* failed = w.run<ExportError>(failing, ExportExecutionRequested{});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "Export failed");
    EXPECT_EQ(failed->detail, "tolvo-cli export-tolvo-env exited with code 2.");

    // The text is lower-cased and each unsuitable character becomes an underscore: the colon and
    // the space after it give two in a row.
    EXPECT_EQ(exportFileName("My API: Orders", ExportFormat::tolvo), "my_api__orders.tolvo");
    // Five characters give four underscores: "<", ">" and "?" one each, and the two spaces
    // together one.
    EXPECT_EQ(exportFileName("<>  ?", ExportFormat::tolvo), "____.tolvo");
}

}  // namespace
}  // namespace tolvo::testing
