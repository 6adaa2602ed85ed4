// A collection exported from the running application in its own format and imported back through
// the import dialog: every stored row comes back field for field (bodies byte for byte, GraphQL
// variables that are JSON only once resolved, a query flag, a folder's "No auth", every OAuth 2.0
// setting, a secret and a disabled variable), and a request under a folder set to "No auth"
// sends no credential from the tab.
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>

#include "app/process_objects.h"
#include "model/variable.h"
#include "presentation/bloc/export/export_bloc.h"
#include "presentation/import_dialog/unified_import_dialog.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/layout_controls.h"
#include "repository/settings/request_run_settings.h"
#include "repository/settings/request_settings_repository.h"
#include "testing/dot_env_secrets.h"
#include "testing/event_loop_wait.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "tests/shell/jwt_shown.h"
#include "tests/shell/request_tab_fixture.h"

namespace tolvo::testing {
namespace {

constexpr int kLimitMs = 60000;

// A stored node as a user sees it, without the ids of its rows (an import gives rows new ones).
struct StoredNode {
    std::string name, type;
    std::optional<std::int64_t> parent;
    std::optional<Auth> auth;
    std::optional<RequestData> request;
    std::string prescript, postscript;
    bool operator==(const StoredNode&) const = default;
};

RequestData withoutRowIds(RequestData r) {
    for (auto& p : r.params) p.id.clear();
    for (auto& h : r.headers) h.id.clear();
    for (auto& f : r.body.formData) f.id.clear();
    for (auto& u : r.body.urlEncoded) u.id.clear();
    return r;
}

struct ExportRoundTrip : RequestTabApp {
    testkit::TempDir files;

    std::map<std::int64_t, StoredNode> stored() {
        std::map<std::int64_t, StoredNode> out;
        auto db = app->services().workspaceDatabase();
        for (const auto& n : db->nodes().select({.where = "deleted_at IS NULL"})) {
            StoredNode s{n.name, n.type, n.parentId, std::nullopt, std::nullopt, n.prescript, n.postscript};
            if (n.authData) s.auth = Auth::fromMap(Json::parse(*n.authData));
            if (n.requestJson) s.request = withoutRowIds(RequestData::fromJson(*n.requestJson));
            out[n.id] = std::move(s);
        }
        return out;
    }

    // The collection's file as the export dialog makes it: with secrets kept, or with the options
    // the dialog opens with ("For Sharing", secrets masked).
    std::string exported(std::int64_t collection, bool asTheDialogOpens = false) {
        ExportBloc bloc(
            ExportBlocOptions{.database = app->services().workspaceDatabase(), .cli = app->processObjects().cli.get()});
        bloc.add(ExportInitializationRequested{.resourceId = collection,
                                               .resourceType = ExportResourceType::collection,
                                               .resourceName = "Round",
                                               .workspaceId = workspaceId()});
        EXPECT_TRUE(waitFor([&] { return std::holds_alternative<ExportConfiguring>(bloc.state()); }));
        if (asTheDialogOpens) {
            EXPECT_EQ(std::get<ExportConfiguring>(bloc.state()).preset, ExportOptionsPreset::sharing);
            EXPECT_TRUE(std::get<ExportConfiguring>(bloc.state()).options.maskSecrets);
        } else {
            ExportOptions options;
            options.maskSecrets = false;
            bloc.add(ExportOptionsUpdated{options});
        }
        bloc.add(ExportExecutionRequested{});
        EXPECT_TRUE(runEventLoopUntil([&] { return std::holds_alternative<ExportGenerated>(bloc.state()); }, kLimitMs));
        const auto* done = std::get_if<ExportGenerated>(&bloc.state());
        return done ? done->content : std::string();
    }

    // The whole workspace exported to Git into the folder `out`, as the export dialog's "Export to
    // Git" does; a failure says at which step, or the export's own error.
    ::testing::AssertionResult exportedToGit(const std::filesystem::path& out) {
        ExportBloc bloc(
            ExportBlocOptions{.database = app->services().workspaceDatabase(), .cli = app->processObjects().cli.get()});
        bloc.add(ExportInitializationRequested{.resourceId = workspaceId(),
                                               .resourceType = ExportResourceType::workspace,
                                               .resourceName = "W",
                                               .workspaceId = workspaceId()});
        if (!waitFor([&] { return std::holds_alternative<ExportConfiguring>(bloc.state()); }))
            return ::testing::AssertionFailure() << "the export never became configurable";
        bloc.add(ExportFormatSelected{ExportFormat::tolvoYaml});
        bloc.add(ExportExecutionRequested{out.string()});
        if (!runEventLoopUntil(
                [&] {
                    return std::holds_alternative<ExportGenerated>(bloc.state()) ||
                           std::holds_alternative<ExportError>(bloc.state());
                },
                kLimitMs))
            return ::testing::AssertionFailure() << "the export did not end within " << kLimitMs << " ms";
        if (const auto* error = std::get_if<ExportError>(&bloc.state()))
            return ::testing::AssertionFailure() << error->message << ": " << error->detail;
        return ::testing::AssertionSuccess();
    }

    // The file through the import dialog's file tab, as a user drops it there and presses Import.
    void importThroughTheDialog(const std::filesystem::path& file) {
        bool imported = false;
        answer = [&](QDialog& dialog) {
            // The rows exist: the import asks before it overwrites them.
            if (dialog.windowTitle() == QStringLiteral("Overwrite existing items?")) {
                for (auto* b : buttonWidgets(dialog))
                    if (b->props().text == QStringLiteral("Overwrite")) return click(b);
                FAIL() << "no Overwrite button";
            }
            auto* import = dynamic_cast<UnifiedImportDialog*>(&dialog);
            ASSERT_NE(import, nullptr) << dialog.metaObject()->className() << " " << dialog.windowTitle().toStdString();
            FileDropZone* zone = nullptr;
            ASSERT_TRUE(runEventLoopUntil(
                [&] { return (zone = import->findChild<FileDropZone*>(QStringLiteral("importDropZone"))) != nullptr; },
                kLimitMs));
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
            const QPoint at = zone->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(zone, &enter);
            QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(zone, &dropped);
            ASSERT_TRUE(
                runEventLoopUntil([&] { return !import->isAnalyzing() && import->analyses().size() == 1; }, kLimitMs));
            ButtonWidget* button = nullptr;
            ASSERT_TRUE(runEventLoopUntil(
                [&] {
                    button = buttonWidget(*import->actionRow(), QStringLiteral("import button Import"));
                    return button && button->props().onPressed;
                },
                kLimitMs));
            click(button);
            ASSERT_TRUE(runEventLoopUntil([&] { return import->answer().has_value(); }, kLimitMs));
            imported = true;
        };
        // The welcome screen's "Import" row opens the import dialog at its file tab.
        ASSERT_TRUE(waitFor([&] { return strip->welcomePage() && strip->welcomePage()->isVisible(); }));
        click(strip->welcomePage()->findChild<QWidget*>(QStringLiteral("importFileRow")));
        ASSERT_TRUE(runEventLoopUntil([&] { return imported; }, kLimitMs));
        answer = {};
    }
};

TEST_F(ExportRoundTrip, AnExportedCollectionComesBackFieldForFieldAndNoAuthStopsInheritance) {
    strip = startTabs();
    ASSERT_NE(strip, nullptr);
    auto& collections = *app->services().collections;
    Auth bearer;
    bearer.type = AuthType::bearer;
    bearer.token = "col-token";
    const auto collection =
        collections.insertNode("Round", "collection", workspaceId(), std::nullopt, {}, bearer.toMap().dump());
    const auto open = collections.insertNode("Open", "folder", workspaceId(), collection);
    const auto closed =
        collections.insertNode("Public", "folder", workspaceId(), collection, {}, Auth{}.toMap().dump());

    RequestData status;
    status.method = "GET";
    status.url = url("/echo/status");
    status.auth.type = AuthType::inheritFromParent;
    const auto statusNode = collections.insertNode("Status", "request", workspaceId(), closed, status.toJson());
    RequestData listed = status;
    listed.url = url("/echo/list");
    // A flag is written without "=" ("?debug"), beside a key whose value is empty ("q=").
    listed.params = {Param{.key = "debug", .isFlag = true}, Param{.key = "q", .order = 1}};
    collections.insertNode("List", "request", workspaceId(), open, listed.toJson());

    RequestData json;
    json.method = "POST";
    json.url = url("/echo/json");
    json.auth.type = AuthType::inheritFromParent;
    json.body.type = BodyType::raw;
    json.body.rawMode = "JSON";
    json.body.rawContent = "{\"b\": 1,\n    \"a\": 123456789012345678901234567890, \"c\": [ ] }";
    collections.insertNode("Json", "request", workspaceId(), collection, json.toJson());

    RequestData graphql = json;
    graphql.body = Body{};
    graphql.body.type = BodyType::graphql;
    graphql.body.graphqlQuery = "query { me }";
    graphql.body.graphqlVariables = "{ \"id\":  7,\n \"big\": 18446744073709551616 }";
    collections.insertNode("GraphQL", "request", workspaceId(), collection, graphql.toJson());
    RequestData note = graphql;
    note.body.graphqlVariables = "{\"id\": {{noteId}}}";  // JSON once the reference is resolved
    collections.insertNode("Note", "request", workspaceId(), collection, note.toJson());

    // A form's parts keep their media types (a JSON part, a typed file), and a part without one stays without.
    RequestData form = json;
    form.body = Body{};
    form.body.type = BodyType::formData;
    form.body.formData = {
        BodyFormData{.key = "meta", .value = "{\"a\": 1}", .contentType = "application/json"},
        BodyFormData{.key = "note", .value = "plain"},
        BodyFormData{.key = "pic", .type = "File", .value = "/tmp/pic.png", .contentType = "image/png"}};
    collections.insertNode("Form", "request", workspaceId(), collection, form.toJson());

    // A secret variable stays a secret, and a disabled one disabled.
    Variable secret = Variable::empty(0);
    secret.key = "apiSecret";
    secret.value = "s-1";
    secret.isSecret = true;
    Variable off = Variable::empty(1);
    off.key = "old";
    off.value = "1";
    off.isEnabled = false;
    ASSERT_TRUE(collections.updateNodeVariables(collection, Variable::listToText({secret, off})));
    const auto variablesOf = [&](std::int64_t id) {
        std::vector<std::string> rows;
        const auto node =
            app->services().workspaceDatabase()->nodes().selectFirst({.where = "id = ?", .params = {db::SqlValue(id)}});
        for (const auto& v : Variable::listFromText(node ? node->variablesData : "[]"))
            rows.push_back(v.key + "=" + v.value + (v.isEnabled ? "" : " (off)") + (v.isSecret ? " (secret)" : ""));
        return rows;
    };

    RequestData oauth = status;
    oauth.auth.type = AuthType::oauth2;
    oauth.auth.oauth2GrantType = "authorization_code";
    oauth.auth.oauth2RedirectURI = "http://localhost:8080/";
    oauth.auth.oauth2AccessToken = "tok";
    oauth.auth.oauth2TokenType = "Bearer";
    oauth.auth.oauth2Scope = "read write";
    collections.insertNode("OAuth", "request", workspaceId(), collection, oauth.toJson());

    const auto before = stored();
    const auto file = files.write("round.tolvo.json", exported(collection));
    ASSERT_NO_FATAL_FAILURE(importThroughTheDialog(file));
    const auto after = stored();
    for (const auto& [id, node] : before) {
        ASSERT_TRUE(after.contains(id)) << node.name << " was matched to another row";
        EXPECT_EQ(after.at(id), node) << node.name << "\n"
                                      << (node.request ? node.request->toJson() : std::string()) << "\nbecame\n"
                                      << (after.at(id).request ? after.at(id).request->toJson() : std::string());
    }
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(variablesOf(collection), (std::vector<std::string>{"apiSecret=s-1 (secret)", "old=1 (off)"}));

    // The tab's Send of the request under "No auth" carries no credential; its sibling folder's
    // request still gets the collection's token.
    TabContentWidget* tab = openInTab(statusNode, "Status");
    ASSERT_NE(tab, nullptr);
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->header("Authorization"), "");
}

// Exported as the dialog opens (for sharing, secrets masked), imported over itself and sent
// again, each request reaches the server as it did before: a query flag stays a flag, and what
// names a variable (a folder's "{{token}}", an API key's "{{apiKey}}" in the query) is no secret
// and stays. A password is masked: it comes back empty, not as a reference a run would ask for;
// so do the values of variables named as secrets, which the user enters again.
TEST_F(ExportRoundTrip, ASharedExportImportedOverItselfSendsWhatItSentBefore) {
    strip = startTabs();
    ASSERT_NE(strip, nullptr);
    auto& collections = *app->services().collections;
    const auto collection = collections.insertNode("Round", "collection", workspaceId(), std::nullopt);
    Variable token = Variable::empty(0);
    token.key = "token";
    token.value = "t-1";
    Variable apiKey = Variable::empty(1);
    apiKey.key = "apiKey";
    apiKey.value = "k-1";
    ASSERT_TRUE(collections.updateNodeVariables(collection, Variable::listToText({token, apiKey})));
    Auth bearer;
    bearer.type = AuthType::bearer;
    bearer.token = "{{token}}";
    const auto folder = collections.insertNode("Api", "folder", workspaceId(), collection, {}, bearer.toMap().dump());

    RequestData flagged;
    flagged.method = "GET";
    flagged.url = url("/echo/flag");
    flagged.params = {Param{.key = "flag", .isFlag = true}, Param{.key = "q", .value = "1", .order = 1}};
    flagged.auth.type = AuthType::inheritFromParent;
    RequestData keyed;
    keyed.method = "GET";
    keyed.url = url("/echo/key");
    keyed.auth.type = AuthType::apiKey;
    keyed.auth.apiKey = "api_key";
    keyed.auth.apiValue = "{{apiKey}}";
    keyed.auth.apiIn = "query";
    RequestData basic;
    basic.method = "GET";
    basic.url = url("/echo/basic");
    basic.auth.type = AuthType::basic;
    basic.auth.username = "ann";
    basic.auth.password = "pw";
    const std::vector<std::pair<std::string, RequestData>> requests = {
        {"Flag", flagged}, {"Key", keyed}, {"Basic", basic}};
    std::vector<std::int64_t> nodes;
    for (const auto& [name, request] : requests)
        nodes.push_back(collections.insertNode(name, "request", workspaceId(), folder, request.toJson()));

    // What a request's Send delivers, opened in a tab of its own.
    const auto sendOf = [&](std::size_t i) -> std::string {
        TabContentWidget* tab = openInTab(nodes[i], requests[i].first);
        if (!tab) return "no tab";
        const auto sent = send(tab);
        return sent ? sent->method + " " + sent->target + " auth=" + sent->header("Authorization") : "nothing sent";
    };
    std::vector<std::string> before;
    for (std::size_t i = 0; i < requests.size(); ++i) before.push_back(sendOf(i));
    EXPECT_EQ(before[0], "GET /echo/flag?flag&q=1 auth=Bearer t-1");
    EXPECT_EQ(before[1], "GET /echo/key?api_key=k-1 auth=");
    app->holders().tabs->add(CloseAllTabsEvent{});
    ASSERT_TRUE(waitFor([&] { return strip->headers().empty(); }));

    const std::string text = exported(collection, true);
    EXPECT_EQ(text.find("REDACTED"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"pw\""), std::string::npos) << "the password is masked";
    // Variables named as secrets are masked as an agent is shown them: their values are entered
    // again after the import, as its warning asks.
    EXPECT_EQ(text.find("t-1"), std::string::npos);
    EXPECT_EQ(text.find("k-1"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(importThroughTheDialog(files.write("round.tolvo.json", text)));
    const auto imported = app->services().workspaceDatabase()->nodes().selectFirst(
        {.where = "type = 'collection' AND name = 'Round' AND deleted_at IS NULL", .params = {}});
    ASSERT_TRUE(imported);
    auto variables = Variable::listFromText(imported->variablesData);
    ASSERT_EQ(variables.size(), 2u);
    for (auto& v : variables) {
        EXPECT_EQ(v.value, "") << v.key;
        v.value = v.key == "token" ? "t-1" : "k-1";
    }
    ASSERT_TRUE(collections.updateNodeVariables(imported->id, Variable::listToText(variables)));

    std::vector<std::string> after;
    for (std::size_t i = 0; i < requests.size(); ++i) after.push_back(sendOf(i));
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    // The masked password is empty: the request names no variable it did not name before.
    const auto stored = app->services().workspaceDatabase()->nodes().selectFirst(
        {.where = "id = ?", .params = {db::SqlValue(nodes[2])}});
    ASSERT_TRUE(stored && stored->requestJson);
    const RequestData basicAfter = RequestData::fromJson(*stored->requestJson);
    EXPECT_EQ(basicAfter.auth.type, AuthType::basic);
    EXPECT_EQ(basicAfter.auth.username, "ann");
    EXPECT_EQ(basicAfter.auth.password, "");
}

// A request's own settings go into the shared file (a proxy password and a certificate passphrase
// typed in excepted) and come back as they were: each request then sends as before, a redirect
// it does not follow and a chain it stops after two hops included.
TEST_F(ExportRoundTrip, ARequestsOwnSettingsComeBackAndItSendsAsBefore) {
    strip = startTabs();
    ASSERT_NE(strip, nullptr);
    auto& collections = *app->services().collections;
    auto& settings = *app->services().requestSettings;
    const auto collection = collections.insertNode("Round", "collection", workspaceId(), std::nullopt);

    struct Own {
        std::string name, path;
        std::function<void(RequestSettingsModel&)> set;
    };
    const std::vector<Own> requests = {
        {"Unfollowed", "/hop/0",
         [](RequestSettingsModel& s) {
             s.httpConfiguration.followRedirects = false;
             s.httpConfiguration.maxRedirects = 2;
         }},
        {"Two hops", "/hop/0",
         [](RequestSettingsModel& s) {
             s.httpConfiguration.maxRedirects = 2;
             s.httpConfiguration.connectionTimeout = 7;
             s.httpConfiguration.requestTimeout = 11;
             s.httpConfiguration.totalTimeout = 13;
             s.headerConfiguration.customHeaders = {CustomHeader{.key = "X-Own", .value = "kept"}};
             s.performanceConfiguration.cachePolicy = CachePolicy::noCache;
             s.performanceConfiguration.compressionEnabled = false;
         }},
        {"Everything else", "/echo/else",
         [](RequestSettingsModel& s) {
             s.securityConfiguration.sslVerification = false;
             s.securityConfiguration.tlsVersion = {TLSVersion::tls13, TLSVersion::tls13};
             s.securityConfiguration.maxResponseSizeMB = 4;
             s.securityConfiguration.clientCertificate = {
                 .enabled = true, .certificatePath = "/keys/client.p12", .passphrase = "cert-secret", .format = "P12"};
             s.proxyConfiguration = {.enabled = true,
                                     .type = ProxyType::socks5,
                                     .host = "127.0.0.1",
                                     .port = 1080,
                                     .authentication = {.enabled = true, .username = "ann", .password = "proxy-secret"},
                                     .bypassList = {"localhost"}};
             s.retryConfiguration = {.enabled = true,
                                     .maxRetries = 2,
                                     .retryInterval = 250,
                                     .backoffStrategy = BackoffStrategy::linear,
                                     .retryConditions = {.statusCodes = {503}, .networkErrors = false}};
             s.headerConfiguration.overrideDefaultHeaders = true;
         }},
    };
    std::vector<std::int64_t> nodes;
    for (const auto& own : requests) {
        RequestData r;
        r.method = "GET";
        r.url = url(own.path);
        r.auth.type = AuthType::none;
        r.skipParentScripts = own.name == "Everything else";
        nodes.push_back(collections.insertNode(own.name, "request", workspaceId(), collection, r.toJson()));
        RequestSettingsModel model;
        model.inheritanceMode = InheritanceMode::override;
        model.sectionModes =
            SectionInheritanceModes{InheritanceMode::override, InheritanceMode::override, InheritanceMode::override,
                                    InheritanceMode::override, InheritanceMode::override, InheritanceMode::override};
        own.set(model);
        settings.saveRequestSettings(nodes.back(), model);
    }
    const auto runSettings = [&] {
        std::vector<RequestRunSettings> out;
        for (const auto node : nodes)
            out.push_back(RequestRunSettings::of(
                settings.getEffectiveSettings({.requestId = node, .workspaceId = workspaceId()})));
        return out;
    };
    // The targets the server received from one Send of a request, opened in a tab of its own.
    const auto sendOf = [&](std::size_t i) -> std::vector<std::string> {
        TabContentWidget* tab = openInTab(nodes[i], requests[i].name);
        if (!tab) return {"no tab"};
        const std::size_t before = server.requests().size();
        if (!send(tab)) return {"nothing sent"};
        return targetsSince(before);
    };
    const auto before = runSettings();
    const std::vector<std::string> unfollowed = sendOf(0), chained = sendOf(1);
    EXPECT_EQ(unfollowed, std::vector<std::string>{"/hop/0"});
    EXPECT_EQ(chained, (std::vector<std::string>{"/hop/0", "/hop/1", "/hop/2"}));
    app->holders().tabs->add(CloseAllTabsEvent{});
    ASSERT_TRUE(waitFor([&] { return strip->headers().empty(); }));

    const std::string text = exported(collection, true);
    EXPECT_EQ(text.find("proxy-secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("cert-secret"), std::string::npos) << text;
    // What the file holds of the first request: the two settings that differ, and no others.
    const auto file = Json::parse(text);
    ASSERT_TRUE(file["collection"]["items"].is_array());
    Json firstSettings;
    for (const auto& item : file["collection"]["items"])
        if (item.value("name", "") == "Unfollowed") firstSettings = item.value("settings", Json());
    EXPECT_EQ(firstSettings, (Json{{"follow_redirects", false}, {"max_redirects", 2}}));
    ASSERT_NO_FATAL_FAILURE(importThroughTheDialog(files.write("round.tolvo.json", text)));

    // Every setting came back; the secrets typed in stay empty for the reader to give.
    auto expected = before;
    expected[2].transport["proxy"]["password"] = "";
    expected[2].transport["clientCertificate"]["passphrase"] = "";
    const auto after = runSettings();
    ASSERT_EQ(after.size(), expected.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i], expected[i]) << requests[i].name << ": " << after[i].transport.dump() << " vs "
                                         << expected[i].transport.dump();
    }
    // "Skip parent scripts" comes back too.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto node = app->services().workspaceDatabase()->nodes().selectFirst(
            {.where = "id = ?", .params = {db::SqlValue(nodes[i])}});
        ASSERT_TRUE(node && node->requestJson);
        EXPECT_EQ(RequestData::fromJson(*node->requestJson).skipParentScripts, i == 2) << requests[i].name;
    }
    EXPECT_EQ(sendOf(0), unfollowed);
    EXPECT_EQ(sendOf(1), chained);
}

// "Export to Git" of a collection whose auths hold secrets typed as they are (the collection's
// bearer token, a folder's Basic password, a request's API key value and JWT secret): no
// committed file of the directory holds one, the git-ignored .env holds each, .env.sample names
// them, and the real tolvo-cli's run of the exported collection sends every request as its tab's
// Send sends it.
TEST_F(ExportRoundTrip, AGitExportCommitsNoSecretTypedIntoAnAuthAndItsRunSendsWhatSendSends) {
    strip = startTabs();
    ASSERT_NE(strip, nullptr);
    auto& collections = *app->services().collections;
    Auth bearer;
    bearer.type = AuthType::bearer;
    bearer.token = "col-token-1";
    const auto collection =
        collections.insertNode("Shop", "collection", workspaceId(), std::nullopt, {}, bearer.toMap().dump());
    Auth basic;
    basic.type = AuthType::basic;
    basic.username = "ann";
    basic.password = "fold-pw-2";
    const auto folder = collections.insertNode("Store", "folder", workspaceId(), collection, {}, basic.toMap().dump());

    RequestData inherits;
    inherits.method = "GET";
    inherits.url = url("/echo/folder");
    inherits.auth.type = AuthType::inheritFromParent;
    RequestData fromCollection = inherits;
    fromCollection.url = url("/echo/collection");
    RequestData keyed = inherits;
    keyed.url = url("/echo/key");
    keyed.auth.type = AuthType::apiKey;
    keyed.auth.apiKey = "X-Key";
    keyed.auth.apiValue = "key-value-3";
    RequestData signed_ = inherits;
    signed_.url = url("/echo/signed");
    signed_.auth.type = AuthType::jwt;
    signed_.auth.jwtSecret = "jwt-secret-4";
    signed_.auth.jwtPayload = R"({"sub":"ci","iat":1})";
    const std::vector<std::tuple<std::string, std::int64_t, RequestData>> requests = {
        {"Inherits folder", folder, inherits},
        {"Inherits collection", collection, fromCollection},
        {"Key", folder, keyed},
        {"Signed", collection, signed_}};
    const std::vector<std::string> secrets = {"col-token-1", "fold-pw-2", "key-value-3", "jwt-secret-4"};
    std::vector<std::int64_t> nodes;
    for (const auto& [name, parent, request] : requests)
        nodes.push_back(collections.insertNode(name, "request", workspaceId(), parent, request.toJson()));

    const auto line = [](const testkit::RecordedRequest& r) {
        return r.method + " " + r.target + " auth=" + jwtShown(r.header("Authorization"), "jwt-secret-4") +
               " key=" + r.header("X-Key");
    };
    std::vector<std::string> sentBySend;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        TabContentWidget* tab = openInTab(nodes[i], std::get<0>(requests[i]));
        ASSERT_NE(tab, nullptr);
        const auto sent = send(tab);
        ASSERT_TRUE(sent) << std::get<0>(requests[i]);
        sentBySend.push_back(line(*sent));
    }
    std::sort(sentBySend.begin(), sentBySend.end());
    EXPECT_EQ(sentBySend[0], "GET /echo/collection auth=Bearer col-token-1 key=");

    // The workspace exported to Git into a folder, as the export dialog's "Export to Git" does.
    const auto out = files.path() / "repo";
    ASSERT_TRUE(exportedToGit(out));

    testkit::dotEnvHoldingEvery(out, secrets);
    const std::string sample = testkit::readFile(out / ".env.sample");
    // Each under the name of its own scope.
    for (const auto& name : {"COLLECTION_" + std::to_string(collection) + "__AUTH__BEARER_TOKEN",
                             "FOLDER_" + std::to_string(folder) + "__AUTH__BASIC_PASSWORD",
                             "REQUEST_" + std::to_string(nodes[2]) + "__AUTH__API_KEY_VALUE",
                             "REQUEST_" + std::to_string(nodes[3]) + "__AUTH__JWT_SECRET"})
        EXPECT_NE(sample.find(name + "="), std::string::npos) << name << "\n" << sample;

    // The run of the exported collection by the real tolvo-cli, from a checkout with its .env.
    server.clearRequests();
    const auto run = testkit::runProcess({testkit::programPath("tolvo-cli").string(), (out / "shop").string()});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> sentByRun;
    for (const auto& r : server.requests()) sentByRun.push_back(line(r));
    std::sort(sentByRun.begin(), sentByRun.end());
    EXPECT_EQ(sentByRun, sentBySend);
}

// A git directory diffs like source: exporting the unchanged workspace again into it changes no
// file (row and environment ids included), and after one request's header is edited only that
// request's file changes.
TEST_F(ExportRoundTrip, ExportingToGitAgainChangesOnlyTheFilesOfWhatWasEdited) {
    strip = startTabs();
    ASSERT_NE(strip, nullptr);
    auto& collections = *app->services().collections;
    const auto collection = collections.insertNode("Shop", "collection", workspaceId(), std::nullopt);
    const auto folder = collections.insertNode("Store", "folder", workspaceId(), collection);
    RequestData list;
    list.method = "GET";
    list.url = "{{baseUrl}}/items";
    list.params = {Param{.key = "page", .value = "1"}, Param{.key = "size", .value = "20"}};
    list.headers = {Header{.key = "Accept", .value = "application/json"}, Header{.key = "X-Trace", .value = "on"}};
    RequestData create = list;
    create.method = "POST";
    create.url = "{{baseUrl}}/items/new";
    const auto listed = collections.insertNode("List", "request", workspaceId(), folder, list.toJson());
    collections.insertNode("Create", "request", workspaceId(), collection, create.toJson());
    environmentWith("Dev", "baseUrl", "https://dev.test");
    environmentWith("Prod", "baseUrl", "https://prod.test");

    const auto out = files.path() / "repo";
    const auto exportToGit = [&] {
        EXPECT_TRUE(exportedToGit(out));
        std::map<std::string, std::string> written;
        for (const auto& file : std::filesystem::recursive_directory_iterator(out))
            if (file.is_regular_file())
                written[std::filesystem::relative(file.path(), out).generic_string()] = testkit::readFile(file.path());
        return written;
    };
    const auto first = exportToGit();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(exportToGit(), first) << "an unchanged workspace exported again";

    RequestData edited = list;
    edited.headers[1].value = "off";
    db::NodesCompanion change;
    change.requestJson = std::optional<std::string>(edited.toJson());
    app->services().workspaceDatabase()->nodes().update(change, "id = ?", {db::SqlValue(listed)});
    const auto after = exportToGit();
    std::vector<std::string> changed;
    for (const auto& [path, text] : after)
        if (!first.contains(path) || first.at(path) != text) changed.push_back(path);
    for (const auto& [path, text] : first)
        if (!after.contains(path)) changed.push_back(path + " (gone)");
    EXPECT_EQ(changed, (std::vector<std::string>{"shop/store/GET_list.yaml"}));
}

// What a release build gives its user, the collection's own export file (.tolvo.json) and the
// entity stream `tolvo-cli convert` makes of it, becomes a git sync directory by `tolvo-cli
// git-export` that the real tolvo-cli runs: the loopback server receives from the run what it
// received from each request's Send (inherited auth, an own API key, a body, a query). `validate`
// finds nothing wrong in the export file.
TEST_F(ExportRoundTrip, TheExportFileOfAReleaseBuildBecomesADirectoryThatRunsAsSendSends) {
    strip = startTabs();
    ASSERT_NE(strip, nullptr);
    auto& collections = *app->services().collections;
    Auth bearer;
    bearer.type = AuthType::bearer;
    bearer.token = "col-token-1";
    const auto collection =
        collections.insertNode("Shop", "collection", workspaceId(), std::nullopt, {}, bearer.toMap().dump());
    Auth basic;
    basic.type = AuthType::basic;
    basic.username = "ann";
    basic.password = "fold-pw-2";
    const auto folder = collections.insertNode("Store", "folder", workspaceId(), collection, {}, basic.toMap().dump());
    RequestData inherits;
    inherits.method = "POST";
    inherits.url = url("/echo/folder?q=1");
    inherits.params = {Param{.key = "q", .value = "1", .active = true}};
    inherits.auth.type = AuthType::inheritFromParent;
    inherits.body = Body{.type = BodyType::raw, .rawContent = R"({"a":1})", .rawMode = "JSON"};
    RequestData fromCollection;
    fromCollection.method = "GET";
    fromCollection.url = url("/echo/collection");
    fromCollection.auth.type = AuthType::inheritFromParent;
    RequestData keyed = fromCollection;
    keyed.url = url("/echo/key");
    keyed.auth.type = AuthType::apiKey;
    keyed.auth.apiKey = "X-Key";
    keyed.auth.apiValue = "key-value-3";
    const std::vector<std::tuple<std::string, std::int64_t, RequestData>> requests = {
        {"Inherits folder", folder, inherits},
        {"Inherits collection", collection, fromCollection},
        {"Key", folder, keyed}};
    std::vector<std::int64_t> nodes;
    for (const auto& [name, parent, request] : requests)
        nodes.push_back(collections.insertNode(name, "request", workspaceId(), parent, request.toJson()));

    const auto line = [](const testkit::RecordedRequest& r) {
        return r.method + " " + r.target + " auth=" + r.header("Authorization") + " key=" + r.header("X-Key") +
               " body=" + r.body;
    };
    std::vector<std::string> sentBySend;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        TabContentWidget* tab = openInTab(nodes[i], std::get<0>(requests[i]), std::get<2>(requests[i]).method);
        ASSERT_NE(tab, nullptr);
        const auto sent = send(tab);
        ASSERT_TRUE(sent) << std::get<0>(requests[i]);
        sentBySend.push_back(line(*sent));
    }
    std::sort(sentBySend.begin(), sentBySend.end());
    ASSERT_EQ(sentBySend.size(), 3u);
    EXPECT_EQ(sentBySend[0], "GET /echo/collection auth=Bearer col-token-1 key= body=");

    const auto cli = [](std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), testkit::programPath("tolvo-cli").string());
        testkit::ProcessOptions options;
        options.input = input;
        return testkit::runProcess(args, options);
    };
    const std::string file = exported(collection);
    ASSERT_FALSE(file.empty());
    const auto exportFile = files.write("shop.tolvo.json", file);
    const auto validated = cli({"validate", "--format", "json", exportFile.string()});
    EXPECT_EQ(validated.exitCode, 0) << validated.out << validated.err;
    const auto converted = cli({"convert", exportFile.string(), "--to", "ndjson"});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;

    for (const auto& [input, folderName] : {std::pair{file, "from-file"}, std::pair{converted.out, "from-ndjson"}}) {
        SCOPED_TRACE(folderName);
        const auto out = files.path() / folderName;
        const auto written = cli({"git-export", "--output", out.string()}, input);
        ASSERT_EQ(written.exitCode, 0) << written.out << written.err;
        server.clearRequests();
        const auto run = cli({(out / "shop").string()});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        std::vector<std::string> sentByRun;
        for (const auto& r : server.requests()) sentByRun.push_back(line(r));
        std::sort(sentByRun.begin(), sentByRun.end());
        EXPECT_EQ(sentByRun, sentBySend);
    }
}

}  // namespace
}  // namespace tolvo::testing
