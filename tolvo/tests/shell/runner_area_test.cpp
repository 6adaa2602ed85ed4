// The collection runner of the running application: a collection tab's Runner page, a preset
// made, run and exported there, and the exported suite run by the real tolvo-cli as a CI job
// would, with nothing set from outside: the suite carries the collection's variables.
#include <signal.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "app/process_objects.h"
#include "app_fixture.h"
#include "core/validation/url_param_utils.h"
#include "jwt_shown.h"
#include "model/variable.h"
#include "pointer_steps.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/common/response_viewer/response_placeholders.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/request/request_tab_view.h"
#include "presentation/runner/runner_dialog.h"
#include "presentation/runner/runner_export_sheet.h"
#include "presentation/runner/runner_presets_view.h"
#include "presentation/runner/runner_progress_view.h"
#include "presentation/tree/node_tab_content.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/dialogs.h"
#include "repository/settings/request_settings_repository.h"
#include "testing/dot_env_secrets.h"
#include "testing/event_loop_wait.h"
#include "testing/full_backlog_listener.h"
#include "testing/loopback_server.h"
#include "testing/process.h"
#include "testing/raw_reply_server.h"
#include "testing/slow_server.h"
#include "testing/temp_dir.h"
#include "testing/tls_loopback_server.h"

namespace tolvo {
namespace {

using pointer_steps::chooseFromMenu;
using pointer_steps::click;
using pointer_steps::findWidget;
using pointer_steps::whenReady;

constexpr int kLimitMs = 60000;

struct RunnerArea : testing::RunningApplication {
    // What each dialog that opens modally gets done to it, by its object name.
    std::map<QString, std::function<void(QDialog&)>> answers;
    std::vector<QString> dialogs;

    void SetUp() override {
        RunningApplication::SetUp();
        ModalDialogs::setDriver([this](QDialog& dialog) {
            dialogs.push_back(dialog.objectName());
            if (const auto it = answers.find(dialog.objectName()); it != answers.end()) it->second(dialog);
        });
    }
    void TearDown() override {
        stop();
        RunningApplication::TearDown();
        ModalDialogs::setDriver({});
    }
    static bool waitFor(const std::function<bool()>& condition) { return runEventLoopUntil(condition, kLimitMs); }
    // Clicks the Runner page of the collection tab shown in `strip`: that tab, and the page's
    // button that makes its first preset once shown (null when either did not come).
    std::pair<NodeTabContent*, QWidget*> openRunnerPage(TabViewWidget* strip) {
        NodeTabContent* tab = nullptr;
        EXPECT_TRUE(waitFor([&] {
            tab = strip->shownContent() ? findWidget<NodeTabContent>(strip->shownContent()) : nullptr;
            return tab && tab->subTabButton(NodeTabContent::runner);
        }));
        if (!tab) return {};
        click(tab->subTabButton(NodeTabContent::runner));
        QWidget* create = nullptr;
        EXPECT_TRUE(waitFor([&] {
            create = tab->findChild<QWidget*>(QStringLiteral("runner_presets_create_first"));
            return create && create->isVisible();
        }));
        return {tab, create && create->isVisible() ? create : nullptr};
    }
    // What the export sheet showed once the preset of `tab` (its only one) was exported for CI,
    // through the preset's menu, into `out`, picked in the platform's folder dialog.
    struct ExportedSuite {
        bool exported = false;
        QStringList sections;
        QString command;
    };
    ExportedSuite exportThePresetForCi(NodeTabContent* tab, const testkit::TempDir& out) {
        RunnerPresetsView* view = nullptr;
        EXPECT_TRUE(waitFor([&] {
            view = findWidget<RunnerPresetsView>(tab);
            return view && view->rowCount() == 1;
        }));
        if (!view) return {};
        ExportedSuite shown;
        answers[QStringLiteral("runner_export_sheet")] = [&](QDialog& d) {
            auto& sheet = static_cast<RunnerExportSheet&>(d);
            ASSERT_TRUE(waitFor([&] { return sheet.view() != QStringLiteral("exporting"); }));
            ASSERT_EQ(sheet.view(), QStringLiteral("success")) << sheet.bloc().state().error;
            auto* command = sheet.findChild<QLabel*>(QStringLiteral("export_command"));
            ASSERT_NE(command, nullptr);
            shown.sections = sheet.sections();
            shown.command = command->text();
            shown.exported = true;
            click(sheet.button(QStringLiteral("export_close")));
        };
        answers[QStringLiteral("runnerExportFolderChooser")] = [&](QDialog& d) {
            static_cast<QFileDialog&>(d).setDirectory(QString::fromStdString(out.path().string()));
            d.accept();
        };
        chooseFromMenu(view->findChild<QToolButton*>(QStringLiteral("preset_more")), QStringLiteral("export"));
        drainEvents();
        return shown;
    }
};

// What a server received, request by request, without what differs from run to run.
std::vector<std::string> received(const testkit::LoopbackServer& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        out.push_back(r.method + " " + r.path + " key=" + r.header("X-Key") + " body=" + r.body);
    return out;
}

TEST_F(RunnerArea, APresetMadeRunAndExportedInTheAppCountsTheSameWhenItsSuiteRunsAsACiJob) {
    testkit::EchoServer server;
    server.start();
    start();
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));

    // Three requests in the tree's order: one passes its test, one fails it, one finds no server.
    auto& nodes = *app->services().collections;
    const auto request = [](const std::string& url, const std::string& test) {
        RequestData r;
        r.method = "GET";
        r.url = url;
        Header key;
        key.key = "X-Key";
        key.value = "{{apiKey}}";
        r.headers = {key};
        r.postscript = "lumo.test('status', () => lumo.expect(lumo.response.status).toBe(" + test + "));";
        return r;
    };
    nodes.createRequestInCollection("Passes", collection, request("{{baseUrl}}/passes", "200"), workspaceId());
    nodes.createRequestInCollection("Fails a test", collection, request("{{baseUrl}}/fails", "201"), workspaceId());
    nodes.createRequestInCollection("Refused", collection, request("http://127.0.0.1:9/never", "200"), workspaceId());
    auto db = app->services().workspaceDatabase();
    ASSERT_TRUE(db);
    db::NodesCompanion variables;
    variables.variablesData = std::string(R"([{"key":"baseUrl","value":")" + server.baseUrl() +
                                          R"(","enabled":true},{"key":"apiKey","value":"k-1","enabled":true}])");
    db->nodes().update(variables, "id = ?", {db::SqlValue(collection)});

    NodeTabContent* tab = nullptr;
    ASSERT_TRUE(waitFor([&] {
        tab = strip->shownContent() ? findWidget<NodeTabContent>(strip->shownContent()) : nullptr;
        return tab && tab->subTabButton(NodeTabContent::runner);
    }));
    EXPECT_FALSE(tab->hasDot(NodeTabContent::runner));
    click(tab->subTabButton(NodeTabContent::runner));
    QWidget* create = nullptr;
    ASSERT_TRUE(waitFor([&] {
        create = tab->findChild<QWidget*>(QStringLiteral("runner_presets_create_first"));
        return create && create->isVisible();
    }));

    // The runner dialog: save the three as a preset, then run them.
    RunnerProgress appRun;
    answers[QStringLiteral("save_preset_dialog")] = [](QDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("save_preset_name"));
        ASSERT_NE(name, nullptr);
        name->clear();
        QTest::keyClicks(name, QStringLiteral("CI Smoke"));
        click(dialog.findChild<QWidget*>(QStringLiteral("save_preset_confirm")));
    };
    answers[QStringLiteral("runner_dialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(waitFor([&] { return dialog.view() == QStringLiteral("configuring"); }));
        EXPECT_EQ(dialog.footer()->text(), QStringLiteral("3 of 3 requests selected"));
        click(dialog.action(QStringLiteral("Save")));
        ASSERT_TRUE(waitFor([&] { return tab->hasDot(NodeTabContent::runner); }));
        click(dialog.action(QStringLiteral("Run")));
        ASSERT_TRUE(waitFor([&] { return std::holds_alternative<RunnerCompleted>(dialog.bloc().state()); }));
        appRun = std::get<RunnerCompleted>(dialog.bloc().state()).progress;
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    click(create);
    ASSERT_EQ(appRun.status, RunnerStatus::completed);
    EXPECT_EQ(appRun.passedRequests, 1);
    EXPECT_EQ(appRun.failedRequests, 2);
    EXPECT_EQ(appRun.notSentRequests(), 0) << "a refused connection is a failure of a request that left";
    const auto appSent = received(server);
    ASSERT_EQ(appSent.size(), 2u);
    server.clearRequests();

    // Export the preset for CI into a folder picked in the platform's dialog. The suite carries the
    // collection's plain variables, so the sheet asks a CI job for no baseUrl (it once asked for
    // every variable, and the suite then failed every request without them).
    testkit::TempDir out;
    const auto shown = exportThePresetForCi(tab, out);
    ASSERT_TRUE(shown.exported);
    // apiKey is a secret by its name: the suite keeps its value in the git-ignored .env, and the
    // sheet asks a CI job for it alone.
    EXPECT_TRUE(shown.sections.contains(QStringLiteral("Variables to set in CI")))
        << shown.sections.join(u',').toStdString();

    // The CI job: the suite run as its "Run with" line says, with nothing set from outside.
    testkit::ProcessOptions ci;
    const auto suite = out.path() / "ci-smoke";
    const auto job = testkit::runProcess(
        {testkit::programPath("tolvo-cli").string(), "run", "--preset",
         (suite / "runners" / "ci-smoke.runner.yaml").string(), "--dir", suite.string(), "--format", "ndjson"},
        ci);
    EXPECT_EQ(job.exitCode, 1) << job.err;
    ASSERT_NE(job.out.rfind("{\"type\":\"summary\""), std::string::npos) << job.out << job.err;
    const auto summary = nlohmann::json::parse(job.out.substr(job.out.rfind("{\"type\":\"summary\"")));
    EXPECT_EQ(summary["success"], appRun.passedRequests) << summary.dump();
    EXPECT_EQ(summary["failure"], appRun.failedRequests) << summary.dump();
    EXPECT_EQ(summary["notSent"], appRun.notSentRequests()) << summary.dump();
    EXPECT_EQ(received(server), appSent);

    // Deleting the preset takes the dot away.
    answers[QStringLiteral("commonDeletionDialog")] = [](QDialog& dialog) {
        for (auto* b : buttonWidgets(dialog))
            if (b->props().text == QStringLiteral("Delete")) return click(b);
    };
    auto* view = findWidget<RunnerPresetsView>(tab);
    ASSERT_NE(view, nullptr);
    chooseFromMenu(view->findChild<QToolButton*>(QStringLiteral("preset_more")), QStringLiteral("delete"));
    EXPECT_TRUE(waitFor([&] { return !tab->hasDot(NodeTabContent::runner); })) << ::testing::PrintToString(dialogs);
}

// What a server received for each request: its target and the headers an auth puts there (a JWT
// as its claims and whether the typed secret signed it).
std::vector<std::string> authSent(const testkit::LoopbackServer& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        out.push_back(r.method + " " + r.target +
                      " auth=" + testing::jwtShown(r.header("Authorization"), "jwt-secret-5") +
                      " key=" + r.header("X-Key") + " sig=" + r.header("X-Sig"));
    std::sort(out.begin(), out.end());
    return out;
}

// Secrets typed as they are into the requests' auth (a Basic password, a bearer token, an API key
// value in a header and in the query, a JWT secret) are in no file of the suite the Runner exports
// for CI: the request files refer to variables of their own, whose values are in the suite's
// git-ignored .env and whose names the sheet asks a CI job for. Run as its README says, from its
// folder with that .env, the suite sends each request as the request's tab sends it; so does the
// job of the workflow the export wrote, from a checkout without .env, given the secrets it names.
TEST_F(RunnerArea, SecretsTypedIntoAuthStayOutOfTheExportedSuiteWhichSendsWhatSendSends) {
    testkit::EchoServer server;
    server.start();
    start();
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));

    struct Kind {
        const char* name;
        Auth auth;
        std::string secret;
    };
    const auto auth = [](AuthType type, std::function<void(Auth&)> fill) {
        Auth a;
        a.type = type;
        fill(a);
        return a;
    };
    const std::vector<Kind> kinds = {
        {"Login", auth(AuthType::basic, [](Auth& a) { a.username = "ann", a.password = "pw-basic-1"; }), "pw-basic-1"},
        {"Items", auth(AuthType::bearer, [](Auth& a) { a.token = "tok-bearer-2"; }), "tok-bearer-2"},
        {"Key header", auth(AuthType::apiKey, [](Auth& a) { a.apiKey = "X-Key", a.apiValue = "key-header-3"; }),
         "key-header-3"},
        {"Key query",
         auth(AuthType::apiKey, [](Auth& a) { a.apiKey = "k", a.apiValue = "key-query-4", a.apiIn = "query"; }),
         "key-query-4"},
        {"Signed",
         auth(AuthType::jwt, [](Auth& a) { a.jwtSecret = "jwt-secret-5", a.jwtPayload = R"({"sub":"ci","iat":1})"; }),
         "jwt-secret-5"},
    };
    auto& nodes = *app->services().collections;
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        RequestData r;
        r.method = "GET";
        r.url = server.baseUrl() + "/r" + std::to_string(i);
        r.auth = kinds[i].auth;
        if (i == 2) {
            // A secret variable of the request's own, which a header sends.
            Variable sig = Variable::empty(0);
            sig.key = "sig";
            sig.value = "sig-secret-6";
            sig.isSecret = true;
            r.variablesData = Variable::listToText({sig});
            Header header;
            header.key = "X-Sig";
            header.value = "{{sig}}";
            r.headers = {header};
        }
        ids.push_back(nodes.createRequestInCollection(kinds[i].name, collection, r, workspaceId()));
    }

    // A preset of the five, exported for CI into a folder picked in the platform's dialog.
    const auto [tab, create] = openRunnerPage(strip);
    ASSERT_NE(create, nullptr);
    answers[QStringLiteral("save_preset_dialog")] = [](QDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("save_preset_name"));
        ASSERT_NE(name, nullptr);
        name->clear();
        QTest::keyClicks(name, QStringLiteral("CI Auth"));
        click(dialog.findChild<QWidget*>(QStringLiteral("save_preset_confirm")));
    };
    answers[QStringLiteral("runner_dialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(waitFor([&] { return dialog.view() == QStringLiteral("configuring"); }));
        click(dialog.action(QStringLiteral("Save")));
        ASSERT_TRUE(waitFor([&] { return tab->hasDot(NodeTabContent::runner); }));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    click(create);
    testkit::TempDir out;
    const auto shown = exportThePresetForCi(tab, out);
    ASSERT_TRUE(shown.exported);
    EXPECT_TRUE(shown.sections.contains(QStringLiteral("Variables to set in CI")))
        << shown.sections.join(u',').toStdString();

    const auto suite = out.path() / "ci-auth";
    std::vector<std::string> secrets = {"sig-secret-6"};
    for (const auto& kind : kinds) secrets.push_back(kind.secret);
    const std::string dotEnv = testkit::dotEnvHoldingEvery(suite, secrets);
    const std::string sample = testkit::readFile(suite / ".env.sample");
    // Each under the name of the request it belongs to, the request's secret variable too.
    const auto own = [&](std::size_t i, const char* what) { return "REQUEST_" + std::to_string(ids[i]) + "__" + what; };
    for (const auto& name : {own(0, "AUTH__PASSWORD"), own(1, "AUTH__TOKEN"), own(2, "AUTH__VALUE"),
                             own(3, "AUTH__VALUE"), own(4, "AUTH__SECRET"), own(2, "SIG")})
        EXPECT_NE(sample.find("\n" + name + "=\n"), std::string::npos) << name << "\n" << sample;

    // Each request sent from its own tab.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::size_t before = strip->headers().size();
        app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                             .tabName = kinds[i].name,
                                             .tabType = TabType::apiRequest,
                                             .sourceId = ids[i],
                                             .method = "GET"});
        TabContentWidget* tab = nullptr;
        ASSERT_TRUE(waitFor([&] {
            tab = strip->headers().size() == before + 1 ? dynamic_cast<TabContentWidget*>(strip->shownContent())
                                                        : nullptr;
            return tab && tab->isVisible() && !tab->tabBloc().state().needsLoading;
        }));
        click(tab->sendButton());
        ASSERT_TRUE(waitFor([&] { return server.requests().size() == i + 1; })) << kinds[i].name;
    }
    const auto sentBySend = authSent(server);
    server.clearRequests();

    // The README's run, from the suite's folder, with nothing set from outside.
    const std::string readme = testkit::readFile(suite / "README.md");
    const auto local = readme.substr(readme.find("## Run Locally"));
    const auto begin = local.find("\ntolvo-cli ") + 1;
    const std::string command = local.substr(begin, local.find('\n', begin) - begin);
    testkit::ProcessOptions ci;
    ci.workingDirectory = suite;
    ci.env["PATH"] = testkit::programPath("tolvo-cli").parent_path().string() + ":/usr/bin:/bin";
    ci.env["TOLVO_VAR_sig"] = "sig-secret-6";  // as the README's "export TOLVO_VAR_sig=..." line has it
    const auto job = testkit::runProcess({"/bin/sh", "-c", command}, ci);
    EXPECT_EQ(job.exitCode, 0) << command << "\n" << job.out << job.err;
    EXPECT_EQ(authSent(server), sentBySend);

    // The CI job of the workflow the export wrote: a checkout has no .env (git ignores it), and
    // the job passes each secret from the CI store by the name the workflow gives it.
    std::map<std::string, std::string> store;  // CI secret name -> value
    for (std::size_t at = 0; at < dotEnv.size();) {
        const auto end = std::min(dotEnv.find('\n', at), dotEnv.size());
        const std::string entry = dotEnv.substr(at, end - at);
        if (const auto eq = entry.find('='); eq != std::string::npos)
            store[QString::fromStdString(entry.substr(0, eq)).toUpper().toStdString()] = entry.substr(eq + 1);
        at = end + 1;
    }
    ASSERT_EQ(store.size(), kinds.size() + 1) << dotEnv;
    std::string step = testkit::readFile(suite / ".github/workflows/tolvo-api-tests.yml");
    step = step.substr(step.find("tolvo-cli run"));
    step = step.substr(0, step.find("\n\n"));
    for (const auto& [name, value] : store)
        EXPECT_NE(step.find("=${{ secrets." + name + " }}"), std::string::npos) << name << "\n" << step;
    for (auto at = step.find("${{ secrets."); at != std::string::npos; at = step.find("${{ secrets.")) {
        const auto end = step.find(" }}", at);
        step.replace(at, end + 3 - at, store[step.substr(at + 12, end - at - 12)]);
    }
    std::filesystem::remove(suite / ".env");
    ci.env.erase("TOLVO_VAR_sig");
    server.clearRequests();
    const auto ciJob = testkit::runProcess({"/bin/sh", "-c", step}, ci);
    EXPECT_EQ(ciJob.exitCode, 0) << step << "\n" << ciJob.out << ciJob.err;
    EXPECT_EQ(authSent(server), sentBySend);
}

// A small JSON API of the user's own: a login that hands out a token, items behind that bearer
// token and a key header, a 404 and a 422 with error bodies.
struct ItemsApi : testkit::LoopbackServer {
    ItemsApi() {
        const auto allowed = [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Authorization") == "Bearer t-1" && req.get_header_value("X-Key") == "k-1")
                return true;
            res.status = 401;
            res.set_content(R"({"error":"unauthorized"})", "application/json");
            return false;
        };
        http().Post("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"token":"t-1"})", "application/json");
        });
        http().Get(R"(/items/(\d+))", [allowed](const httplib::Request& req, httplib::Response& res) {
            if (!allowed(req, res)) return;
            if (req.matches[1] == "3") return res.set_content(R"({"id":3,"name":"pen"})", "application/json");
            res.status = 404;
            res.set_content(R"({"error":"not found"})", "application/json");
        });
        http().Post("/items", [allowed](const httplib::Request& req, httplib::Response& res) {
            if (!allowed(req, res)) return;
            res.status = req.body.find("\"name\"") == std::string::npos ? 422 : 201;
            res.set_content(res.status == 422 ? R"({"errors":[{"field":"name","message":"is required"}]})" : "{}",
                            "application/json");
        });
    }
};

// What the API received, request by request.
std::vector<std::string> receivedBy(const testkit::LoopbackServer& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        out.push_back(r.method + " " + r.path + " auth=" + r.header("Authorization") + " key=" + r.header("X-Key"));
    return out;
}

// The negative-path tests of a CI collection pass where the API answers what they expect, in the
// app's runner and in the exported suite run as the export's "Run with" line says: with the
// environment the app ran with (its secret from .env) and the token a login script stores.
TEST_F(RunnerArea, NegativeTestsPassAndTheExportedSuiteRunsAsItsRunWithLineSays) {
    ItemsApi server;
    server.start();
    start();
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));
    auto db = app->services().workspaceDatabase();
    ASSERT_TRUE(db);
    Auth bearer;
    bearer.type = AuthType::bearer;
    bearer.token = "{{token}}";
    db::NodesCompanion collectionAuth;
    collectionAuth.authData = std::optional<std::string>(bearer.toMap().dump());
    db->nodes().update(collectionAuth, "id = ?", {db::SqlValue(collection)});

    auto& environments = *app->services().environments;
    const auto dev = environments.insertEnvironment("Dev", workspaceId());
    const auto variable = [&](const std::string& key, const std::string& value, const std::string& type, int order) {
        auto row = db::EnvironmentVariablesCompanion::insert(dev, order);
        row.variableKey = std::optional<std::string>(key);
        row.initialValue = std::optional<std::string>(value);
        row.currentValue = std::optional<std::string>(value);
        row.type = std::optional<std::string>(type);
        environments.insertEnvironmentVariable(row);
    };
    variable("baseUrl", server.baseUrl(), "default", 0);
    variable("apiKey", "k-1", "secret", 1);
    auto& holder = *app->holders().environments;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& e : holder.currentEnvironments())
            if (e.id == dev) return true;
        return false;
    }));
    holder.add(SetActiveEnvironment{workspaceId(), dev});
    ASSERT_TRUE(waitFor([&] { return holder.activeEnvironmentId() == dev; }));

    const auto request = [](const std::string& method, const std::string& path, int expected,
                            const std::string& bodyCheck) {
        RequestData r;
        r.method = method;
        r.url = "{{baseUrl}}" + path;
        r.auth.type = AuthType::inheritFromParent;
        Header key;
        key.key = "X-Key";
        key.value = "{{apiKey}}";
        r.headers = {key};
        r.postscript = "lumo.test('answers " + std::to_string(expected) +
                       "', () => { lumo.expect(lumo.response.status).toBe(" + std::to_string(expected) + "); " +
                       bodyCheck + " });";
        return r;
    };
    RequestData login;
    login.method = "POST";
    login.url = "{{baseUrl}}/login";
    login.postscript = "lumo.environment.set('token', lumo.response.json().token);";
    auto& nodes = *app->services().collections;
    nodes.createRequestInCollection("Login", collection, login, workspaceId());
    nodes.createRequestInCollection("Get item", collection, request("GET", "/items/3", 200, ""), workspaceId());
    nodes.createRequestInCollection(
        "Missing item", collection,
        request("GET", "/items/99", 404, "lumo.expect(lumo.response.json().error).toBe('not found');"), workspaceId());
    auto invalid = request("POST", "/items", 422, "lumo.expect(lumo.response.json().errors[0].field).toBe('name');");
    invalid.body.type = BodyType::raw;
    invalid.body.rawContent = "{}";
    nodes.createRequestInCollection("Invalid item", collection, invalid, workspaceId());

    const auto [tab, create] = openRunnerPage(strip);
    ASSERT_NE(create, nullptr);
    RunnerProgress appRun;
    QString failedShown;
    answers[QStringLiteral("save_preset_dialog")] = [](QDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("save_preset_name"));
        ASSERT_NE(name, nullptr);
        name->clear();
        QTest::keyClicks(name, QStringLiteral("CI Smoke"));
        click(dialog.findChild<QWidget*>(QStringLiteral("save_preset_confirm")));
    };
    answers[QStringLiteral("runner_dialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(waitFor([&] { return dialog.view() == QStringLiteral("configuring"); }));
        click(dialog.action(QStringLiteral("Save")));
        ASSERT_TRUE(waitFor([&] { return tab->hasDot(NodeTabContent::runner); }));
        click(dialog.action(QStringLiteral("Run")));
        ASSERT_TRUE(waitFor([&] { return std::holds_alternative<RunnerCompleted>(dialog.bloc().state()); }));
        appRun = std::get<RunnerCompleted>(dialog.bloc().state()).progress;
        drainEvents();
        failedShown = dialog.progressView()->summaryValue(QStringLiteral("Failed"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    click(create);
    ASSERT_EQ(appRun.status, RunnerStatus::completed);
    EXPECT_EQ(appRun.passedRequests, 4);
    EXPECT_EQ(appRun.failedRequests, 0);
    EXPECT_EQ(failedShown, QStringLiteral("0"));
    const auto appSent = receivedBy(server);
    EXPECT_EQ(appSent, (std::vector<std::string>{"POST /login auth= key=", "GET /items/3 auth=Bearer t-1 key=k-1",
                                                 "GET /items/99 auth=Bearer t-1 key=k-1",
                                                 "POST /items auth=Bearer t-1 key=k-1"}));
    server.clearRequests();

    // Export the preset for CI; take the command the sheet shows.
    testkit::TempDir out;
    const auto shown = exportThePresetForCi(tab, out);
    ASSERT_TRUE(shown.exported);
    const auto suite = out.path() / "ci-smoke";
    EXPECT_EQ(shown.command.toStdString(), "tolvo-cli run --preset " +
                                               (suite / "runners/ci-smoke.runner.yaml").string() + " --dir " +
                                               suite.string() + " --env Dev");

    // The command as a user pastes it into a shell, with the JUnit report a CI job keeps.
    testkit::ProcessOptions shell;
    shell.env["PATH"] = testkit::programPath("tolvo-cli").parent_path().string() + ":/usr/bin:/bin";
    const auto job = testkit::runProcess({"/bin/sh", "-c", shown.command.toStdString() + " --format junit"}, shell);
    EXPECT_EQ(job.exitCode, 0) << job.err;
    EXPECT_NE(job.out.find("tests=\"4\" failures=\"0\" errors=\"0\""), std::string::npos) << job.out;
    EXPECT_EQ(receivedBy(server), appSent);
}

// A run long enough to be shown in many snapshots, of requests in two folders whose positions
// are not the order they were made in: the results table lists every request the server
// received, once each, in the order it received them, each marked as its test came out.
TEST_F(RunnerArea, ALongRunShowsEveryRequestTheServerReceivedOnceInItsOrder) {
    testkit::EchoServer server;
    server.start();
    start();
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));

    constexpr int kPerFolder = 150;
    auto db = app->services().workspaceDatabase();
    ASSERT_TRUE(db);
    std::vector<std::string> treeOrder;  // the paths in the tree's order
    std::set<std::string> failing;
    db->transaction([&] {
        const auto at = db::DateTime::now();
        std::int64_t made = 0;
        const auto add = [&](const std::string& type, const std::string& name, std::int64_t parent, double position) {
            auto n =
                db::NodesCompanion::insert(type, name, "long-run-" + std::to_string(++made), workspaceId(), at, at);
            n.parentId = std::optional<std::int64_t>(parent);
            n.sortOrder = position;
            if (type == "request") {
                RequestData r;
                r.method = "GET";
                r.url = server.baseUrl() + name;
                const bool fails = made % 7 == 0;
                if (fails) failing.insert(name);
                r.postscript = std::string("lumo.test('status', () => lumo.expect(lumo.response.status).toBe(") +
                               (fails ? "201" : "200") + "));";
                n.requestJson = std::optional<std::string>(r.toJson());
            }
            return db->nodes().insert(n);
        };
        // The second folder is made first; each folder's requests are made from the last position.
        const auto second = add("folder", "Second", collection, 2);
        const auto first = add("folder", "First", collection, 1);
        for (const auto& [folder, label] : {std::pair{first, std::string("first")}, {second, std::string("second")}}) {
            for (int i = kPerFolder - 1; i >= 0; --i) add("request", "/" + label + "/" + std::to_string(i), folder, i);
            for (int i = 0; i < kPerFolder; ++i) treeOrder.push_back("/" + label + "/" + std::to_string(i));
        }
    });

    const auto [tab, create] = openRunnerPage(strip);
    ASSERT_NE(create, nullptr);

    struct Row {
        std::string path;
        bool passed = false;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> shown;
    int snapshotsWithResults = 0;
    QString success, failed;
    answers[QStringLiteral("runner_dialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(waitFor([&] { return dialog.view() == QStringLiteral("configuring"); }));
        EXPECT_EQ(dialog.footer()->text(), QStringLiteral("300 of 300 requests selected"));
        click(dialog.action(QStringLiteral("Run")));
        int lastCount = 0;
        ASSERT_TRUE(waitFor([&] {
            const int rows = dialog.progressView()->results()->rowCount();
            if (rows != lastCount) ++snapshotsWithResults;
            lastCount = rows;
            return std::holds_alternative<RunnerCompleted>(dialog.bloc().state());
        }));
        drainEvents();
        auto* table = dialog.progressView()->results();
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString name = table->item(row, 2)->text();
            const std::string url = name.section(u'\n', 1).toStdString();
            shown.push_back(Row{
                .path = url.substr(server.baseUrl().size()),
                .passed = table->item(row, 0)->data(Qt::AccessibleTextRole).toString() == QStringLiteral("Passed")});
        }
        success = dialog.progressView()->summaryValue(QStringLiteral("Success"));
        failed = dialog.progressView()->summaryValue(QStringLiteral("Failed"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    click(create);

    std::vector<Row> sent;
    for (const auto& r : server.requests()) sent.push_back(Row{.path = r.path, .passed = !failing.contains(r.path)});
    std::vector<std::string> sentPaths;
    for (const auto& r : sent) sentPaths.push_back(r.path);
    EXPECT_EQ(sentPaths, treeOrder);
    ASSERT_EQ(shown.size(), sent.size());
    EXPECT_TRUE(shown == sent);
    EXPECT_GT(snapshotsWithResults, 1);
    EXPECT_EQ(success.toInt() + failed.toInt(), 2 * kPerFolder);
    EXPECT_EQ(failed.toInt(), static_cast<int>(failing.size()));
}

// A request whose params are written as the URL shows them (an escape, a "+" for a space, an
// escaped "&") reaches the server with the same query from the collection run as from its tab.
TEST_F(RunnerArea, ACollectionRunSendsTheQueryTheRequestTabSends) {
    testkit::EchoServer server;
    server.start();
    start();
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));

    RequestData request;
    request.method = "GET";
    request.url = server.baseUrl() + "/notes";
    request.params = {Param{.key = "tag", .value = "caf%C3%A9"}, Param{.key = "q", .value = "a+b%26c", .order = 1}};
    const auto node =
        app->services().collections->createRequestInCollection("List notes", collection, request, workspaceId());

    const auto [collectionTab, create] = openRunnerPage(strip);
    ASSERT_NE(create, nullptr);
    answers[QStringLiteral("runner_dialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(waitFor([&] { return dialog.view() == QStringLiteral("configuring"); }));
        click(dialog.action(QStringLiteral("Run")));
        ASSERT_TRUE(waitFor([&] { return std::holds_alternative<RunnerCompleted>(dialog.bloc().state()); }));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    click(create);
    ASSERT_EQ(server.requests().size(), 1u);

    const std::size_t before = strip->headers().size();
    app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                         .tabName = "List notes",
                                         .tabType = TabType::apiRequest,
                                         .sourceId = node,
                                         .method = "GET"});
    TabContentWidget* tab = nullptr;
    ASSERT_TRUE(waitFor([&] {
        tab = strip->headers().size() == before + 1 ? dynamic_cast<TabContentWidget*>(strip->shownContent()) : nullptr;
        return tab && tab->isVisible() && !tab->tabBloc().state().needsLoading;
    }));
    click(tab->sendButton());
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 2; }));

    // The same query text, pair for pair in the rows' order.
    const auto requests = server.requests();
    EXPECT_EQ(requests[1].target, "/notes?tag=caf%C3%A9&q=a+b%26c");
    EXPECT_EQ(requests[0].target, requests[1].target);
}

// The runner against servers that answer badly, as a user meets it: each row names what went
// wrong, shows no status no server sent and how long the attempt took, and counts it failed; only
// the request that never left is "Not sent". A row shows the URL that went out, its query
// included. Sent from a request tab, the same requests are named the same way, and a connection
// that is never made ends at the connect time-out, long before the total one, with one text.
TEST_F(RunnerArea, EachTransportFailureIsNamedAndFailedAsTheRequestTabNamesItAndOnlyTheUnsentIsNotSent) {
    testkit::RawReplyServer cutHead("HTTP/1.1 500 Internal Server Error\r\nContent-Le");
    std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
    while (manyHeaders.size() < 400 * 1024) manyHeaders += "X-Filler: " + std::string(80, 'f') + "\r\n";
    testkit::RawReplyServer endlessHead(manyHeaders);
    testkit::RawReplyServer noStatusLine("hello, no HTTP here\r\n\r\n");
    testkit::RawReplyServer shortBody("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello");
    testkit::TlsLoopbackServer selfSigned;
    testkit::SlowServer silent;
    testkit::FullBacklogListener unanswered;  // a connect there waits until the client gives up
    const int closedPort = [] {
        testkit::LoopbackServer s;
        s.start();
        return s.port();
    }();
    testkit::EchoServer echo;
    echo.start();
    start();
    // The silent server holds its answer for ten seconds; the run and the tab give up after one:
    // the total time-out of the system's settings, or a request's own receive time-out.
    auto defaults = app->services().requestSettings->readGlobalSettingsOrThrow();
    defaults.httpConfiguration.totalTimeout = 1;
    app->services().requestSettings->saveGlobalSettings(defaults);
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));
    auto& nodes = *app->services().collections;
    const struct {
        const char* name;
        std::string url;
        QString status;  // the Status column
        // The request's own time-outs (receive, total), over the system's.
        std::optional<std::pair<int, int>> timeouts{};
        int connectTimeout = 0;  // the request's own, with receive and total time-outs of 20 s
    } rows[] = {
        {"Cut head", cutHead.baseUrl() + "/a", QStringLiteral("Malformed Response")},
        {"Endless head", endlessHead.baseUrl() + "/a", QStringLiteral("Malformed Response")},
        {"No status line", noStatusLine.baseUrl() + "/a", QStringLiteral("Malformed Response")},
        {"Short body", shortBody.baseUrl() + "/a", QStringLiteral("Incomplete Response")},
        {"Self-signed", selfSigned.baseUrl() + "/a", QStringLiteral("SSL Certificate Error")},
        {"Never sent", "{{nowhere}}/a", QStringLiteral("Unresolved Variable")},
        {"Stalled", silent.baseUrl() + "/slow", QStringLiteral("Total Timeout")},
        {"Stalled past its receive time-out", silent.baseUrl() + "/slow", QStringLiteral("Request Timeout"),
         std::pair{1, 20}},
        {"Refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/a", QStringLiteral("Connection Error")},
        {"Never connected", unanswered.baseUrl() + "/a", QStringLiteral("Connection Timeout"), std::nullopt, 1},
        {"Answered", echo.baseUrl() + "/items?page=2", QStringLiteral("200")},
    };
    std::vector<std::int64_t> ids;
    for (const auto& r : rows) {
        RequestData request;
        request.method = "GET";
        request.url = r.url;
        // The answered request's query stands in its param rows, as the tab keeps a typed query.
        if (const auto q = r.url.find('?'); q != std::string::npos) {
            request = UrlParamUtils::withQueryAsParams(request);
            request.url = r.url.substr(0, q);
        }
        ids.push_back(nodes.createRequestInCollection(r.name, collection, request, workspaceId()));
        if (r.timeouts || r.connectTimeout > 0) {
            RequestSettingsModel own;
            own.requestId = ids.back();
            own.inheritanceMode = InheritanceMode::override;
            own.sectionModes.httpMode = InheritanceMode::override;
            own.httpConfiguration.requestTimeout = r.timeouts ? r.timeouts->first : 20;
            own.httpConfiguration.totalTimeout = r.timeouts ? r.timeouts->second : 20;
            if (r.connectTimeout > 0) own.httpConfiguration.connectionTimeout = r.connectTimeout;
            app->services().requestSettings->saveRequestSettings(ids.back(), own);
        }
    }

    const auto [tab, create] = openRunnerPage(strip);
    ASSERT_NE(create, nullptr);
    struct Row {
        QString status, name, time;
    };
    std::vector<Row> shown;
    std::map<QString, QString> summary;
    QString totals;
    RunnerProgress ran;
    QStringList listed;  // Create Runner's URL column
    answers[QStringLiteral("runner_dialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(waitFor([&] { return dialog.view() == QStringLiteral("configuring"); }));
        QAbstractItemModel* requests = dialog.requestTable()->model();
        ASSERT_TRUE(waitFor([&] { return requests->rowCount() == static_cast<int>(std::size(rows)); }));
        for (int row = 0; row < requests->rowCount(); ++row) listed << requests->index(row, 3).data().toString();
        click(dialog.action(QStringLiteral("Run")));
        ASSERT_TRUE(waitFor([&] { return std::holds_alternative<RunnerCompleted>(dialog.bloc().state()); }))
            << dialog.view().toStdString() << " " << dialog.progressView()->results()->rowCount() << " "
            << (std::holds_alternative<RunnerError>(dialog.bloc().state())
                    ? std::get<RunnerError>(dialog.bloc().state()).message
                    : std::string());
        drainEvents();
        QTableWidget* table = dialog.progressView()->results();
        for (int row = 0; row < table->rowCount(); ++row)
            shown.push_back({table->item(row, 3)->text(), table->item(row, 2)->text(), table->item(row, 4)->text()});
        for (const char* card : {"Success", "Failed", "Not sent", "Avg Time"})
            summary[QString::fromLatin1(card)] = dialog.progressView()->summaryValue(QString::fromLatin1(card));
        totals = dialog.progressView()->totalsText();
        ran = std::get<RunnerCompleted>(dialog.bloc().state()).progress;
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    click(create);
    ASSERT_EQ(shown.size(), std::size(rows));
    ASSERT_EQ(listed.size(), static_cast<qsizetype>(std::size(rows)));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(listed[static_cast<qsizetype>(i)], QString::fromStdString(rows[i].url)) << "what the run sends";
        EXPECT_EQ(shown[i].status, rows[i].status);
        const QStringList lines = shown[i].name.split(u'\n');
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], QString::fromLatin1(rows[i].name));
        if (rows[i].status == QStringLiteral("200")) {
            EXPECT_EQ(lines.size(), 2) << "an answer needs no line of why";
            EXPECT_EQ(lines[1], QString::fromStdString(rows[i].url)) << "the query that went out";
        } else {
            ASSERT_EQ(lines.size(), 3);
            EXPECT_TRUE(lines[2].startsWith(rows[i].status + QStringLiteral(": "))) << lines[2].toStdString();
        }
        if (std::string_view(rows[i].name) == "Refused") {
            EXPECT_TRUE(lines.back().contains(QStringLiteral("was refused"))) << lines.back().toStdString();
            EXPECT_FALSE(lines.back().contains(QStringLiteral("internet"))) << lines.back().toStdString();
            continue;  // refused at once: it may well take no measurable time
        }
        if (rows[i].connectTimeout > 0) {
            const QString clause = QStringLiteral(
                                       "the connection to 127.0.0.1:%1 was not made within 1 s, the "
                                       "request's connect time-out")
                                       .arg(unanswered.port());
            EXPECT_TRUE(lines.back().contains(clause)) << lines.back().toStdString();
            EXPECT_LT(ran.results[i].duration, std::chrono::seconds(10)) << "the connect time-out, not the total";
        }
        // Loopback answers come within a millisecond; a request that never left took no time.
        EXPECT_EQ(shown[i].time == QStringLiteral("\u2014"), rows[i].status == QStringLiteral("Unresolved Variable"))
            << shown[i].time.toStdString();
        EXPECT_NE(shown[i].time, QStringLiteral("0ms"));
    }
    // Each request is in one card, and the line under them says how they add up.
    EXPECT_EQ(summary[QStringLiteral("Success")], QStringLiteral("1"));
    EXPECT_EQ(summary[QStringLiteral("Failed")], QStringLiteral("9"));
    EXPECT_EQ(summary[QStringLiteral("Not sent")], QStringLiteral("1"));
    EXPECT_EQ(totals, QStringLiteral("11 requests: 1 succeeded, 9 failed, 1 not sent"));
    // The average is of the ten requests that left.
    std::chrono::milliseconds sent{0};
    for (const auto& r : ran.results) sent += r.notSent ? std::chrono::milliseconds(0) : r.duration;
    const auto average = sent / 10;
    EXPECT_EQ(summary[QStringLiteral("Avg Time")],
              average.count() == 0 ? QStringLiteral("<1ms") : QString::fromStdString(formatRunnerDuration(average)));
    // What the servers received: every request but the unsent one reached its server.
    EXPECT_EQ(cutHead.connections(), 1);
    EXPECT_EQ(endlessHead.connections(), 1);
    EXPECT_EQ(noStatusLine.connections(), 1);
    EXPECT_EQ(shortBody.connections(), 1);
    ASSERT_EQ(echo.requests().size(), 1u);
    EXPECT_EQ(echo.requests()[0].target, "/items?page=2");

    ASSERT_TRUE(silent.waitForSlowRequests(2));

    // The same requests sent from their tabs: the response panel names each failure as the
    // runner's row does.
    for (std::size_t i = 0; i + 1 < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const std::size_t before = strip->headers().size();
        app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                             .tabName = rows[i].name,
                                             .tabType = TabType::apiRequest,
                                             .sourceId = ids[i],
                                             .method = "GET"});
        TabContentWidget* request = nullptr;
        ASSERT_TRUE(waitFor([&] {
            request = strip->headers().size() == before + 1 ? dynamic_cast<TabContentWidget*>(strip->shownContent())
                                                            : nullptr;
            return request && request->isVisible() && !request->tabBloc().state().needsLoading;
        }));
        const auto clicked = std::chrono::steady_clock::now();
        click(request->sendButton());
        auto* notice = request->responsePanel()->failureNotice();
        ASSERT_TRUE(waitFor([&] { return notice->isVisible(); }));
        if (rows[i].connectTimeout > 0) {
            EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(10))
                << "the connect time-out, not the total";
            // The run's line and the tab's notice tell the same of it.
            const QString line = shown[i].name.split(u'\n').back();
            const QString told = line.mid(line.indexOf(QStringLiteral("the connection to")));
            EXPECT_TRUE(notice->message().contains(told))
                << notice->message().toStdString() << " / " << told.toStdString();
            EXPECT_FALSE(notice->message().contains(QStringLiteral("internet"))) << notice->message().toStdString();
        }
        EXPECT_EQ(notice->title(), rows[i].status);
        EXPECT_EQ(request->responsePanel()->statusBadge()->text(), rows[i].status);
        if (std::string_view(rows[i].name) == "Refused") {
            EXPECT_TRUE(notice->message().contains(QStringLiteral("was refused"))) << notice->message().toStdString();
            EXPECT_FALSE(notice->message().contains(QStringLiteral("internet"))) << notice->message().toStdString();
        }
        if (std::string_view(rows[i].name) == "Never sent") {
            EXPECT_TRUE(notice->message().contains(QStringLiteral("{{nowhere}}"))) << notice->message().toStdString();
        }
    }
    EXPECT_TRUE(silent.waitForSlowRequests(4)) << "the tabs sent the stalled requests once more";
    silent.release();
}

// A client certificate the request's settings name but that cannot be shown (no such file, no
// certificate in it, no such key file, a passphrase that does not open the key): the request is
// not sent, from its tab, from the app's runner or from tolvo-cli, and each says the same of it,
// naming the file. The server, which asks for no certificate, receives only the request whose
// certificate is sound.
TEST_F(RunnerArea, ABrokenClientCertificateFailsTheRequestBeforeItLeavesAlikeInTheTabTheRunAndTolvoCli) {
    testkit::TlsLoopbackServer server;
    const auto& certs = server.certificates();
    testkit::TempDir files;
    const std::string garbage = files.file("garbage.pem").string();
    { std::ofstream(garbage) << "-----BEGIN CERTIFICATE-----\nnot a certificate\n-----END CERTIFICATE-----\n"; }
    const std::string lockedKey = files.file("locked.key").string();
    const auto locked = testkit::runProcess({"/usr/bin/openssl", "pkey", "-in", certs.clientKey.string(), "-aes256",
                                             "-passout", "pass:right", "-out", lockedKey});
    ASSERT_EQ(locked.exitCode, 0) << locked.err;
    const std::string cert = certs.clientCert.string();
    const std::string key = certs.clientKey.string();
    const std::string missing = files.file("missing.pem").string();
    const struct {
        const char* name;
        ClientCertificateConfig certificate;
        std::string told;  // what is said of it; empty: it is sound and the request is answered
    } rows[] = {
        {"No certificate file",
         {.certificatePath = missing, .keyPath = key},
         "the client certificate file \"" + missing + "\" does not exist"},
        {"No certificate in the file",
         {.certificatePath = garbage, .keyPath = key},
         "the client certificate file \"" + garbage + "\" holds no PEM certificate"},
        {"No key file",
         {.certificatePath = cert, .keyPath = missing},
         "the private key file \"" + missing + "\" does not exist"},
        {"Wrong passphrase",
         {.certificatePath = cert, .keyPath = lockedKey, .passphrase = "wrong"},
         "the Passphrase does not open the private key in \"" + lockedKey + "\""},
        {"Sound certificate", {.certificatePath = cert, .keyPath = lockedKey, .passphrase = "right"}, ""},
    };
    start();
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));
    std::vector<std::int64_t> ids;
    nlohmann::json payload = nlohmann::json::array();
    for (const auto& r : rows) {
        RequestData request;
        request.method = "GET";
        request.url = server.baseUrl() + "/a";
        ids.push_back(
            app->services().collections->createRequestInCollection(r.name, collection, request, workspaceId()));
        RequestSettingsModel own;
        own.requestId = ids.back();
        own.inheritanceMode = InheritanceMode::override;
        own.sectionModes.securityMode = InheritanceMode::override;
        own.securityConfiguration.sslVerification = false;  // the server's certificate is its own
        own.securityConfiguration.clientCertificate = r.certificate;
        own.securityConfiguration.clientCertificate.enabled = true;
        app->services().requestSettings->saveRequestSettings(ids.back(), own);
        payload.push_back({{"id", r.name},
                           {"name", r.name},
                           {"method", "GET"},
                           {"url", request.url},
                           {"verifySsl", false},
                           {"clientCertificate",
                            {{"certificatePath", r.certificate.certificatePath},
                             {"keyPath", r.certificate.keyPath},
                             {"passphrase", r.certificate.passphrase},
                             {"format", "PEM"}}}});
    }

    // The app's runner.
    const auto [tab, create] = openRunnerPage(strip);
    ASSERT_NE(create, nullptr);
    std::vector<std::pair<QString, QString>> shown;  // status, the row's last line
    QString notSent;
    answers[QStringLiteral("runner_dialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(waitFor([&] { return dialog.view() == QStringLiteral("configuring"); }));
        ASSERT_TRUE(
            waitFor([&] { return dialog.requestTable()->model()->rowCount() == static_cast<int>(std::size(rows)); }));
        click(dialog.action(QStringLiteral("Run")));
        ASSERT_TRUE(waitFor([&] { return std::holds_alternative<RunnerCompleted>(dialog.bloc().state()); }));
        drainEvents();
        QTableWidget* table = dialog.progressView()->results();
        for (int row = 0; row < table->rowCount(); ++row)
            shown.emplace_back(table->item(row, 3)->text(), table->item(row, 2)->text().split(u'\n').back());
        notSent = dialog.progressView()->summaryValue(QStringLiteral("Not sent"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    click(create);
    ASSERT_EQ(shown.size(), std::size(rows));
    EXPECT_EQ(notSent, QStringLiteral("4")) << "no broken certificate's request left";
    EXPECT_EQ(server.requestCount(), 1);

    // tolvo-cli on its own, on the same requests.
    testkit::ProcessOptions input;
    input.input = nlohmann::json{{"version", "1.0"}, {"requests", payload}}.dump();
    const auto cli = testkit::runProcess({testkit::programPath("tolvo-cli").string(), "--format", "ndjson"}, input);
    std::map<std::string, nlohmann::json> results;
    for (const auto& line : QString::fromStdString(cli.out).split(u'\n', Qt::SkipEmptyParts)) {
        const auto event = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (event.is_object() && event.value("type", "") == "result") results[event.value("name", "")] = event;
    }
    ASSERT_EQ(results.size(), std::size(rows)) << cli.out << cli.err;
    EXPECT_EQ(server.requestCount(), 2);

    // Each request's tab.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const auto& r = rows[i];
        const auto& event = results[r.name];
        const std::size_t before = strip->headers().size();
        app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                             .tabName = r.name,
                                             .tabType = TabType::apiRequest,
                                             .sourceId = ids[i],
                                             .method = "GET"});
        TabContentWidget* request = nullptr;
        ASSERT_TRUE(waitFor([&] {
            request = strip->headers().size() == before + 1 ? dynamic_cast<TabContentWidget*>(strip->shownContent())
                                                            : nullptr;
            return request && request->isVisible() && !request->tabBloc().state().needsLoading;
        }));
        click(request->sendButton());
        auto* panel = request->responsePanel();
        if (r.told.empty()) {
            ASSERT_TRUE(waitFor([&] { return panel->statusBadge()->text().startsWith(QStringLiteral("200")); }))
                << panel->statusBadge()->text().toStdString();
            EXPECT_EQ(shown[i].first, QStringLiteral("200"));
            EXPECT_EQ(event["statusCode"], 200) << event;
            continue;
        }
        auto* notice = panel->failureNotice();
        ASSERT_TRUE(waitFor([&] { return notice->isVisible(); }));
        const QString told = QString::fromStdString(r.told);
        EXPECT_EQ(notice->title(), QStringLiteral("Client Certificate Error"));
        EXPECT_TRUE(notice->message().contains(told)) << notice->message().toStdString();
        EXPECT_EQ(shown[i].first, QStringLiteral("Client Certificate Error"));
        EXPECT_TRUE(shown[i].second.contains(told)) << shown[i].second.toStdString();
        EXPECT_EQ(event.value("errorName", ""), "Client Certificate Error") << event;
        EXPECT_NE(event.value("error", "").find(r.told), std::string::npos) << event;
        EXPECT_EQ(event.value("notSent", false), true) << event;
    }
    EXPECT_EQ(server.requestCount(), 3) << "only the sound certificate's request reached the server, once a path";
}

// A run that waits on a slow answer: its elapsed time goes on while no result comes; cancelled
// then, it keeps the request it was waiting on in its rows and cards (failed, "Cancelled"), the
// cards add up to the rows, and the average time is of the requests that left.
TEST_F(RunnerArea, WhileARequestWaitsTheTimeRunsAndACancelledRunKeepsItInItsRowsAndCards) {
    testkit::SlowServer slow;
    start();
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));
    auto& nodes = *app->services().collections;
    const std::pair<const char*, std::string> requests[] = {{"Never sent", "{{nowhere}}/a"},
                                                            {"Fast", slow.baseUrl() + "/fast"},
                                                            {"Slow", slow.baseUrl() + "/slow"},
                                                            {"After", slow.baseUrl() + "/fast?after"}};
    for (const auto& [name, url] : requests) {
        RequestData request;
        request.method = "GET";
        request.url = url;
        nodes.createRequestInCollection(name, collection, request, workspaceId());
    }
    const auto [tab, create] = openRunnerPage(strip);
    ASSERT_NE(create, nullptr);

    QStringList elapsedWhileWaiting, statuses;
    int rowsWhileWaiting = -1;
    std::map<QString, QString> cards;
    QString totals;
    RunnerProgress ended;
    answers[QStringLiteral("commonActionDialog")] = [&](QDialog& confirm) {
        click(confirm.findChild<QWidget*>(QStringLiteral("commonActionPositive")));
    };
    answers[QStringLiteral("runner_dialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(waitFor([&] { return dialog.view() == QStringLiteral("configuring"); }));
        ASSERT_TRUE(waitFor([&] { return dialog.requestTable()->model()->rowCount() == 4; }));
        click(dialog.action(QStringLiteral("Run")));
        RunnerProgressView* view = dialog.progressView();
        ASSERT_TRUE(waitFor([&] { return slow.waitForSlowRequests(1, std::chrono::milliseconds(0)); }));
        ASSERT_TRUE(waitFor([&] { return view->results()->rowCount() == 2; }));
        // No result comes while the server holds its answer; the time goes on all the same.
        elapsedWhileWaiting << view->elapsedText();
        ASSERT_TRUE(waitFor([&] {
            if (view->elapsedText() != elapsedWhileWaiting.back()) elapsedWhileWaiting << view->elapsedText();
            return elapsedWhileWaiting.size() >= 3;
        }));
        rowsWhileWaiting = view->results()->rowCount();
        ASSERT_TRUE(std::holds_alternative<RunnerRunning>(dialog.bloc().state()));
        click(dialog.action(QStringLiteral("Cancel")));
        ASSERT_TRUE(waitFor([&] {
            return view->title() == QStringLiteral("Run Cancelled") && view->results()->rowCount() == 3;
        })) << view->title().toStdString()
            << " " << view->results()->rowCount();
        drainEvents();
        for (int row = 0; row < view->results()->rowCount(); ++row) statuses << view->results()->item(row, 3)->text();
        for (const char* card : {"Success", "Failed", "Not sent", "Avg Time"})
            cards[QString::fromLatin1(card)] = view->summaryValue(QString::fromLatin1(card));
        totals = view->totalsText();
        ended = std::get<RunnerCompleted>(dialog.bloc().state()).progress;
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    click(create);
    EXPECT_EQ(rowsWhileWaiting, 2);
    EXPECT_GE(elapsedWhileWaiting.size(), 3) << elapsedWhileWaiting.join(u' ').toStdString();
    EXPECT_EQ(statuses,
              (QStringList{QStringLiteral("Unresolved Variable"), QStringLiteral("200"), QStringLiteral("Cancelled")}));
    EXPECT_EQ(cards[QStringLiteral("Success")], QStringLiteral("1"));
    EXPECT_EQ(cards[QStringLiteral("Failed")], QStringLiteral("1"));
    EXPECT_EQ(cards[QStringLiteral("Not sent")], QStringLiteral("1"));
    EXPECT_EQ(totals, QStringLiteral("3 requests: 1 succeeded, 1 failed, 1 not sent; 1 not run"));
    ASSERT_EQ(ended.results.size(), 3u);
    EXPECT_EQ(ended.status, RunnerStatus::cancelled);
    const auto waited = ended.results[2].duration;
    EXPECT_GE(waited.count(), 100) << "the cancelled request had been going for some ticks";
    const auto average = (ended.results[1].duration + waited) / 2;
    EXPECT_EQ(cards[QStringLiteral("Avg Time")], QString::fromStdString(formatRunnerDuration(average)))
        << "of the two that left";
    // The server had the two requests that left (the held one is written down once it answers);
    // the one after the cancelled one never came.
    slow.release();
    ASSERT_TRUE(waitFor([&] { return slow.requests().size() >= 2; }));
    std::vector<std::string> targets;
    for (const auto& r : slow.requests()) targets.push_back(r.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/fast", "/slow"}));
}

// Asked to end from outside while a run is in flight (a session's log-out, a service manager's
// stop: a SIGTERM to the process), the application asks nobody anything: the run is cancelled,
// its dialog closes, the event loop ends, and the shut-down that follows is over within seconds.
TEST_F(RunnerArea, ATerminationSignalDuringARunCancelsItAndEndsTheApplicationWithoutAQuestion) {
    testkit::SlowServer slow;
    endOnSignals = true;
    start();
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));
    auto& nodes = *app->services().collections;
    for (const auto& [name, url] : {std::pair<const char*, std::string>{"Slow", slow.baseUrl() + "/slow"},
                                    std::pair<const char*, std::string>{"After", slow.baseUrl() + "/fast?after"}}) {
        RequestData request;
        request.method = "GET";
        request.url = url;
        nodes.createRequestInCollection(name, collection, request, workspaceId());
    }
    const auto [tab, create] = openRunnerPage(strip);
    ASSERT_NE(create, nullptr);

    std::chrono::steady_clock::time_point signalled{};
    bool closed = false;
    answers[QStringLiteral("runner_dialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(waitFor([&] { return dialog.view() == QStringLiteral("configuring"); }));
        ASSERT_TRUE(waitFor([&] { return dialog.requestTable()->model()->rowCount() == 2; }));
        click(dialog.action(QStringLiteral("Run")));
        ASSERT_TRUE(waitFor([&] { return slow.waitForSlowRequests(1, std::chrono::milliseconds(0)); }));
        ASSERT_TRUE(std::holds_alternative<RunnerRunning>(dialog.bloc().state()));
        signalled = std::chrono::steady_clock::now();
        ::kill(::getpid(), SIGTERM);
        closed = waitFor([&] { return !dialog.isVisible(); });
    };
    // The program's own loop, which the request ends.
    QTimer::singleShot(0, create, [create] { click(create); });
    QTimer::singleShot(std::chrono::milliseconds(static_cast<int>(kLimitMs * testkit::waitScale())),
                       [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0) << "the loop did not end on the signal";
    EXPECT_TRUE(closed) << "the run's dialog stayed open";
    EXPECT_EQ(dialogs, std::vector<QString>{QStringLiteral("runner_dialog")}) << "a question was asked";
    app->shutDown();
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_LT(took, std::chrono::seconds(5) * testkit::waitScale())
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms from the signal to the end";
    // The run's tolvo-cli ends by itself within moments, long before the held answer would come.
    EXPECT_TRUE(runEventLoopUntil([&] { return app->processObjects().cli->runningChildren() == 0; }, 3000))
        << "the run's tolvo-cli is still running";
    // The held request was dropped; the one after it never left.
    slow.release();
    drainEvents();
    for (const auto& r : slow.requests()) EXPECT_NE(r.target, "/fast?after");
}

// Zoomed in by keys, Create Runner's table shows every method whole, "DELETE" and "OPTIONS" too.
TEST_F(RunnerArea, ZoomedInByKeysTheRequestTableShowsEveryMethodWhole) {
    start();
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));
    for (const char* method : {"DELETE", "OPTIONS", "GET"}) {
        RequestData request;
        request.method = method;
        request.url = "http://127.0.0.1:9/" + std::string(method);
        app->services().collections->createRequestInCollection(method, collection, request, workspaceId());
    }
    press(Qt::Key_Equal, Qt::ControlModifier);
    press(Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_DOUBLE_EQ(app->zoom().zoomLevel(), 1.2);

    const auto [tab, create] = openRunnerPage(strip);
    ASSERT_NE(create, nullptr);
    std::vector<std::pair<QString, int>> cut;  // a method and the room it lacks
    int rows = 0;
    answers[QStringLiteral("runner_dialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(waitFor([&] { return dialog.view() == QStringLiteral("configuring"); }));
        QTableView* table = dialog.requestTable();
        ASSERT_TRUE(waitFor([&] { return table->isVisible() && table->model()->rowCount() == 3; }));
        rows = table->model()->rowCount();
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = table->model()->index(row, 1);
            QFont font = table->font();
            font = qvariant_cast<QFont>(index.data(Qt::FontRole)).resolve(font);
            const QString text = index.data().toString();
            const int needed = QFontMetrics(font).horizontalAdvance(text) +
                               2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2;
            if (table->columnWidth(1) < needed) cut.emplace_back(text, needed - table->columnWidth(1));
        }
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    click(create);
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(cut.empty()) << cut.front().first.toStdString() << " lacks " << cut.front().second << " px";
}

}  // namespace
}  // namespace tolvo
