// A developer's first scripts in the running application, against an API of their own on
// loopback: a login whose post-response script keeps the token that the collection's Bearer auth
// sends on every later request (sent by hand and in runs, in either persistence mode), and a
// script that throws, which the response and the runner both say.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/process_objects.h"
#include "app_fixture.h"
#include "pointer_steps.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/common/environment_variable_tooltip.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/common/response_viewer/response_placeholders.h"
#include "presentation/common/response_viewer/response_view_tab.h"
#include "presentation/common/variable_highlight_text_editing_controller.h"
#include "presentation/context_selector/context_selector.h"
#include "presentation/context_selector/environment_picker.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/runner/runner_dialog.h"
#include "presentation/runner/runner_progress_view.h"
#include "presentation/scripts/console_output_view.h"
#include "presentation/scripts/scripts_tab_view.h"
#include "presentation/tree/node_tab_content.h"
#include "presentation/widgets/settings/script_settings_page.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"

namespace tolvo {
namespace {

constexpr int kLimitMs = 60000;

// POST /login answers a new token each time; GET /items answers 200 to the latest token as a
// Bearer and 401 to anything else.
class LoginServer : public testkit::LoopbackServer {
public:
    LoginServer() {
        http().Post("/login", [this](const httplib::Request&, httplib::Response& res) {
            while (holdLogins) {
                loginHeld = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            res.set_content(nlohmann::json{{"token", "tok-" + std::to_string(++logins_)}}.dump(), "application/json");
        });
        http().Get("/items", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Authorization") == "Bearer tok-" + std::to_string(logins_.load())) {
                res.set_content(R"({"items":[1,2]})", "application/json");
            } else {
                res.status = 401;
                res.set_content(R"({"error":"unauthorized"})", "application/json");
            }
        });
        start();
    }
    ~LoginServer() { holdLogins = false; }
    // What the server received at /items, as the Authorization header of each.
    std::vector<std::string> itemsAuthorization() const {
        std::vector<std::string> out;
        for (const auto& r : requests())
            if (r.path == "/items") out.push_back(r.header("Authorization"));
        return out;
    }

    // While set, a login waits for its answer (`loginHeld` tells that one is waiting).
    std::atomic<bool> holdLogins{false};
    std::atomic<bool> loginHeld{false};

private:
    std::atomic<int> logins_{0};
};

using pointer_steps::findWidget;

struct ScriptJourney : testing::DrivenApplication {
    LoginServer server;
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    std::int64_t login = 0;
    std::int64_t folder = 0;
    std::int64_t items = 0;
    std::int64_t environment = 0;

    static bool waitLong(const std::function<bool()>& condition) { return runEventLoopUntil(condition, kLimitMs); }
    static void pointAndClick(QWidget* widget, QPoint at = {}) {
        ASSERT_NE(widget, nullptr);
        if (at.isNull()) at = widget->rect().center();
        QTest::mouseMove(widget, at);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    }

    // The API's collection, made on the welcome page: its auth is Bearer {{token}}; "Login"
    // keeps the token its answer gives, "Items" in the folder "Protected" takes the collection's
    // auth. The environment "Dev" holds the base URL and no token, and is active.
    void makeTheApi(const std::string& loginScript = "lumo.environment.set('token', lumo.response.json().token)") {
        start();
        ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));
        auto db = app->services().workspaceDatabase();
        ASSERT_TRUE(db);
        Auth bearer;
        bearer.type = AuthType::bearer;
        bearer.token = "{{token}}";
        db::NodesCompanion auth;
        auth.authData = std::optional<std::string>(bearer.toMap().dump());
        db->nodes().update(auth, "id = ?", {db::SqlValue(collection)});

        auto& nodes = *app->services().collections;
        RequestData post;
        post.method = "POST";
        post.url = "{{baseUrl}}/login";
        post.auth.type = AuthType::none;
        post.body.type = BodyType::raw;
        post.body.rawMode = "JSON";
        post.body.rawContent = R"({"user":"dev","password":"pw"})";
        post.postscript = loginScript;
        login = nodes.createRequestInCollection("Login", collection, post, workspaceId());
        app->holders().collections->add(RefreshAfterRequestCreated{.nodeId = login, .parentId = collection});
        folder = addNode("Protected", NodeType::folder, collection);
        RequestData get;
        get.method = "GET";
        get.url = "{{baseUrl}}/items";
        get.auth.type = AuthType::inheritFromParent;
        items = nodes.createRequestInCollection("Items", folder, get, workspaceId());
        app->holders().collections->add(RefreshAfterRequestCreated{.nodeId = items, .parentId = folder});

        auto& environments = *app->services().environments;
        environment = environments.insertEnvironment("Dev", workspaceId());
        auto row = db::EnvironmentVariablesCompanion::insert(environment, workspaceId());
        row.variableKey = std::optional<std::string>("baseUrl");
        row.initialValue = std::optional<std::string>(server.baseUrl());
        row.currentValue = std::optional<std::string>(server.baseUrl());
        environments.insertEnvironmentVariable(row);
        auto& list = *app->holders().environments;
        list.add(GetEnvironments{workspaceId(), true});
        ASSERT_TRUE(waitLong([&] {
            return std::ranges::any_of(list.currentEnvironments(), [&](const auto& e) { return e.id == environment; });
        }));
        list.add(SetActiveEnvironment{workspaceId(), environment});
        ASSERT_TRUE(waitLong([&] { return list.activeEnvironmentId() == environment; }));
    }

    // Opens the request in its tab; its Send button once it can be pressed.
    QWidget* openForSending(std::int64_t id, const std::string& path) {
        app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                             .tabName = id == login   ? "Login"
                                                        : id == items ? "Items"
                                                                      : "Me",
                                             .tabType = TabType::apiRequest,
                                             .sourceId = id,
                                             .method = id == login ? "POST" : "GET"});
        QWidget* send = nullptr;
        EXPECT_TRUE(waitLong([&] {
            auto* shownTab = strip->shownContent();
            send = shownTab ? shownTab->findChild<QWidget*>(QStringLiteral("requestSendButton")) : nullptr;
            auto* url = shownTab ? static_cast<EnvironmentVariableSuggestBox*>(
                                       shownTab->findChild<QWidget*>(QStringLiteral("requestUrlField")))
                                 : nullptr;
            return send && send->isVisible() && send->isEnabled() && url &&
                   url->lineEdit()->text().toStdString().ends_with(path);
        }));
        return send;
    }
    // Opens the request in its tab and presses its Send; the panel of its answer.
    OptimizedResponseViewer* sendFromTree(std::int64_t id, const std::string& path) {
        QWidget* send = openForSending(id, path);
        if (!send) return nullptr;
        const auto before = server.requests().size();
        pointAndClick(send);
        OptimizedResponseViewer* panel = nullptr;
        EXPECT_TRUE(waitLong([&] {
            panel = static_cast<OptimizedResponseViewer*>(
                strip->shownContent()->findChild<QWidget*>(QStringLiteral("responsePanel")));
            return server.requests().size() > before && panel && panel->state().current() &&
                   panel->statusBadge()->isVisible();
        }));
        return panel;
    }
    // Opens the collection's or the folder's tab; its content once it is shown.
    NodeTabContent* openNodeTab(std::int64_t node) {
        app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                             .tabName = node == collection ? "Collection" : "Protected",
                                             .tabType = node == collection ? TabType::collection : TabType::folder,
                                             .sourceId = node});
        NodeTabContent* tab = nullptr;
        EXPECT_TRUE(waitLong([&] {
            const bool active = std::ranges::any_of(
                strip->headers(), [&](TabHeader* h) { return h->tab().isActive && h->tab().sourceId == node; });
            tab = active && strip->shownContent() ? findWidget<NodeTabContent>(strip->shownContent()) : nullptr;
            return tab && tab->isVisible() && tab->subTabButton(NodeTabContent::runner);
        }));
        return tab;
    }
    // Runs the collection or the folder from the Runner page of its tab, every request selected.
    RunnerProgress runFromTab(std::int64_t node) {
        NodeTabContent* tab = openNodeTab(node);
        if (!tab) return {};
        pointAndClick(tab->subTabButton(NodeTabContent::runner));
        QWidget* create = nullptr;
        EXPECT_TRUE(waitLong([&] {
            create = tab->findChild<QWidget*>(QStringLiteral("runner_presets_create_first"));
            return create && create->isVisible();
        }));
        RunnerProgress run;
        answer = [&](QDialog& d) {
            auto& dialog = static_cast<RunnerDialog&>(d);
            ASSERT_TRUE(waitLong([&] { return dialog.view() == QStringLiteral("configuring"); }));
            pointAndClick(dialog.action(QStringLiteral("Run")));
            if (whileRunning) {
                ASSERT_NO_FATAL_FAILURE(whileRunning());
            }
            ASSERT_TRUE(waitLong([&] { return std::holds_alternative<RunnerCompleted>(dialog.bloc().state()); }));
            run = std::get<RunnerCompleted>(dialog.bloc().state()).progress;
            if (onRunEnded) onRunEnded(dialog);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        };
        pointAndClick(create);
        answer = {};
        return run;
    }
    std::function<void(RunnerDialog&)> onRunEnded;
    std::function<void()> whileRunning;  // after Run is pressed, before the run ends

    // Chooses the persistence mode on the settings' Scripts page, with the pointer and keys.
    void choosePersistence(const QString& mode) {
        bool chosen = false;
        answer = [&](QDialog& d) {
            auto& dialog = static_cast<SettingsDialog&>(d);
            pointAndClick(dialog.sideItem(SettingsCategory::scripts));
            ScriptSettingsView* page = nullptr;
            ASSERT_TRUE(waitLong([&] {
                page = findWidget<ScriptSettingsView>(&dialog);
                return page && page->modePicker()->isVisible();
            }));
            QComboBox* box = page->modePicker();
            pointAndClick(box);
            ASSERT_TRUE(waitLong([&] { return box->view()->isVisible(); }));
            QTest::keyClick(box->view(), box->findText(mode) > box->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
            QTest::keyClick(box->view(), Qt::Key_Return);
            ASSERT_TRUE(waitLong([&] { return box->currentText() == mode; }));
            // The texts say what the mode does, and nothing of a server in local mode.
            for (QLabel* text : {page->modeCaption(), page->modeBadgeText()}) {
                EXPECT_FALSE(text->text().contains(QStringLiteral("server"))) << text->text().toStdString();
                EXPECT_FALSE(text->text().contains(QStringLiteral("isolated"))) << text->text().toStdString();
            }
            chosen = true;
            QTest::keyClick(&dialog, Qt::Key_Escape);
        };
        ASSERT_NO_FATAL_FAILURE(backToWindow());
        WindowsOsApp::requestAppFocus();
        press(Qt::Key_Comma, Qt::ControlModifier);
        answer = {};
        ASSERT_TRUE(chosen);
        ASSERT_NO_FATAL_FAILURE(backToWindow());
    }
    // Alt+E opens the environment picker; a click on row `row` (0: "No Environment") makes
    // `environmentId` the active one.
    void chooseEnvironment(int row, std::int64_t environmentId) {
        ASSERT_NO_FATAL_FAILURE(backToWindow());
        WindowsOsApp::requestAppFocus();
        press(Qt::Key_E, Qt::AltModifier);
        EnvironmentPickerPopover* picker = nullptr;
        ASSERT_TRUE(waitLong([&] {
            HierarchicalContextSelector* selector = nullptr;  // no meta-object of its own
            for (QWidget* w : QApplication::allWidgets())
                if (!selector) selector = dynamic_cast<HierarchicalContextSelector*>(w);
            picker = selector ? selector->environmentPicker() : nullptr;
            return picker && picker->isVisible() && picker->itemCount() > row && picker->rowOf(row);
        }));
        pointAndClick(picker->rowOf(row));
        ASSERT_TRUE(waitLong([&] { return app->holders().environments->activeEnvironmentId() == environmentId; }));
    }
    // A second environment "Staging" with the same base URL and a token of its own.
    std::int64_t addStaging() {
        auto& environments = *app->services().environments;
        const std::int64_t staging = environments.insertEnvironment("Staging", workspaceId());
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{{"baseUrl", server.baseUrl()},
                                                                                         {"token", "staging-own"}}) {
            auto row = db::EnvironmentVariablesCompanion::insert(staging, workspaceId());
            row.variableKey = std::optional<std::string>(key);
            row.initialValue = std::optional<std::string>(value);
            row.currentValue = std::optional<std::string>(value);
            environments.insertEnvironmentVariable(row);
        }
        auto& list = *app->holders().environments;
        list.add(GetEnvironments{workspaceId(), true});
        EXPECT_TRUE(waitLong([&] {
            return std::ranges::any_of(list.currentEnvironments(), [&](const auto& e) { return e.id == staging; });
        }));
        return staging;
    }
    // The current value of the live variable `key` of `of` (Dev when none), as stored.
    std::optional<std::string> storedEnvironmentValue(const std::string& key, std::int64_t of = 0) {
        const auto db = app->services().workspaceDatabase();
        const auto rows = db->environmentVariables().select(
            {.where = "environment_id = ? AND variable_key = ? AND deleted_at IS NULL",
             .params = {db::SqlValue(of ? of : environment), db::SqlValue(key)}});
        if (rows.empty()) return std::nullopt;
        return rows.front().currentValue.value_or("");
    }
};

// "Runtime Only": the token the login's script kept goes out on every later send and run of the
// session, the environment stays as it was, and a run's login gives the next send its token.
TEST_F(ScriptJourney, ATokenALoginScriptKeepsIsSentByEveryLaterSendAndRunInRuntimeOnly) {
    ASSERT_NO_FATAL_FAILURE(makeTheApi());
    auto* panel = sendFromTree(login, "/login");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->scriptErrorBar()->isVisible());
    panel = sendFromTree(items, "/items");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(server.itemsAuthorization(), std::vector<std::string>{"Bearer tok-1"});
    EXPECT_TRUE(panel->statusBadge()->text().startsWith(QStringLiteral("200")))
        << panel->statusBadge()->text().toStdString();

    // A run of the folder alone starts from it.
    const RunnerProgress folderRun = runFromTab(folder);
    EXPECT_EQ(folderRun.passedRequests, 1);
    EXPECT_EQ(server.itemsAuthorization(), (std::vector<std::string>{"Bearer tok-1", "Bearer tok-1"}));

    // The collection's run (its folder first) logs in again: the next send by hand takes the new
    // token.
    const RunnerProgress collectionRun = runFromTab(collection);
    EXPECT_EQ(collectionRun.passedRequests, 2);
    panel = sendFromTree(items, "/items");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(server.itemsAuthorization(),
              (std::vector<std::string>{"Bearer tok-1", "Bearer tok-1", "Bearer tok-1", "Bearer tok-2"}));
    EXPECT_EQ(storedEnvironmentValue("token"), std::nullopt);

    // Kept for the session only: after a restart {{token}} has no value, and Send refuses the
    // request, naming it, as a run does; nothing reaches the server.
    stop();
    strip = startTabs();
    ASSERT_NE(strip, nullptr);
    QWidget* send = openForSending(items, "/items");
    ASSERT_NE(send, nullptr);
    const auto before = server.requests().size();
    pointAndClick(send);
    panel = static_cast<OptimizedResponseViewer*>(
        strip->shownContent()->findChild<QWidget*>(QStringLiteral("responsePanel")));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitLong([&] { return panel->failureNotice()->isVisible(); }));
    EXPECT_EQ(panel->failureNotice()->title(), QStringLiteral("Unresolved Variable"));
    EXPECT_TRUE(panel->failureNotice()->message().contains(QStringLiteral("{{token}}")))
        << panel->failureNotice()->message().toStdString();
    drainEvents();
    EXPECT_EQ(server.requests().size(), before);
}

// "Runtime Only": the editors of a tab open before the login know the token its script kept for
// the session. The URL field colours {{token}} as known, its hover card says the value, and that
// is the value the send carries; a later login's value reaches the open tab as well.
TEST_F(ScriptJourney, TheEditorsKnowATokenALoginScriptKeptForTheSessionWithTheValueASendUses) {
    ASSERT_NO_FATAL_FAILURE(makeTheApi());
    RequestData get;
    get.method = "GET";
    get.url = "{{baseUrl}}/items?session={{token}}";
    get.auth.type = AuthType::inheritFromParent;
    const std::int64_t me = app->services().collections->createRequestInCollection("Me", folder, get, workspaceId());
    app->holders().collections->add(RefreshAfterRequestCreated{.nodeId = me, .parentId = folder});
    const std::string path = "session={{token}}";

    ASSERT_NE(openForSending(me, path), nullptr);
    auto* url = static_cast<EnvironmentVariableSuggestBox*>(
        strip->shownContent()->findChild<QWidget*>(QStringLiteral("requestUrlField")));
    ASSERT_NE(url, nullptr);
    const auto tokenColour = [&] {
        const QString text = url->lineEdit()->text();
        for (const auto& piece : url->highlighter()->pieces())
            if (text.mid(piece.start, piece.length) == QStringLiteral("{{token}}")) return piece.kind;
        return std::optional<VariableReferenceKind>();
    };
    // The pointer rests over {{token}}: the card that shows.
    const auto hoverToken = [&]() -> EnvironmentVariableTooltipContent* {
        QLineEdit* input = url->lineEdit();
        // The pointer leaves the field first, so that the card is this hover's.
        QTest::mouseMove(strip->headers().front(), strip->headers().front()->rect().center());
        EXPECT_TRUE(waitLong([&] { return !url->hoverCard() || !url->hoverCard()->card(); }));
        const int at = static_cast<int>(input->text().indexOf(QStringLiteral("{{token}}"))) + 3;
        int x = 0;
        while (x < input->width() && input->cursorPositionAt(QPoint(x, input->height() / 2)) < at) ++x;
        QTest::mouseMove(input, QPoint(x, input->height() / 2));
        EXPECT_TRUE(waitLong([&] { return url->hoverCard() && url->hoverCard()->card(); }));
        return url->hoverCard() ? url->hoverCard()->card() : nullptr;
    };
    EXPECT_EQ(tokenColour(), VariableReferenceKind::undefined) << "nothing holds a token yet";
    const auto hasToken = [](EnvironmentVariableSuggestBox* field, const std::string& value) {
        return field && std::ranges::any_of(field->options(), [&](const RequestUrlOptionModel& o) {
                   return o.name == QStringLiteral("token") && o.value == QString::fromStdString(value);
               });
    };

    for (const std::string token : {"tok-1", "tok-2"}) {
        SCOPED_TRACE(token);
        ASSERT_NE(sendFromTree(login, "/login"), nullptr);
        // The login's own tab, shown all along, hears of the new value.
        auto* loginUrl = static_cast<EnvironmentVariableSuggestBox*>(
            strip->shownContent()->findChild<QWidget*>(QStringLiteral("requestUrlField")));
        EXPECT_TRUE(waitLong([&] { return hasToken(loginUrl, token); }));
        ASSERT_NE(openForSending(me, path), nullptr);
        ASSERT_EQ(strip->shownContent()->findChild<QWidget*>(QStringLiteral("requestUrlField")), url)
            << "the tab open before the login";
        EXPECT_TRUE(waitLong([&] { return hasToken(url, token); }));
        EXPECT_EQ(tokenColour(), VariableReferenceKind::defined);
        auto* card = hoverToken();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->option().scope, QStringLiteral("Environment"));
        EXPECT_EQ(card->valueLabel(), QStringLiteral("Current"));
        const std::string shown = card->valueText().toStdString();
        EXPECT_EQ(shown, token);

        ASSERT_NE(sendFromTree(me, path), nullptr);
        const auto received = server.requests().back();
        EXPECT_EQ(received.query, "session=" + shown);
        EXPECT_EQ(received.header("Authorization"), "Bearer " + shown);
    }
}

// "Runtime Only": the token the login's script set on the environment Dev counts while Dev is the
// active environment. Switched to Staging by the picker, the send carries Staging's own token and
// the editors show it; back on Dev, the kept token goes out again.
TEST_F(ScriptJourney, ATokenKeptForOneEnvironmentIsNotSentUnderAnother) {
    ASSERT_NO_FATAL_FAILURE(makeTheApi());
    const std::int64_t staging = addStaging();
    const auto shownToken = [&] {
        auto* url = static_cast<EnvironmentVariableSuggestBox*>(
            strip->shownContent()->findChild<QWidget*>(QStringLiteral("requestUrlField")));
        for (const auto& o : url->options())
            if (o.name == QStringLiteral("token")) return o.value.value_or(QString()).toStdString();
        return std::string();
    };

    ASSERT_NE(sendFromTree(login, "/login"), nullptr);
    ASSERT_NE(sendFromTree(items, "/items"), nullptr);
    EXPECT_EQ(server.itemsAuthorization().back(), "Bearer tok-1");

    ASSERT_NO_FATAL_FAILURE(chooseEnvironment(2, staging));
    ASSERT_NE(sendFromTree(items, "/items"), nullptr);
    EXPECT_EQ(server.itemsAuthorization().back(), "Bearer staging-own");
    EXPECT_TRUE(waitLong([&] { return shownToken() == "staging-own"; })) << shownToken();

    ASSERT_NO_FATAL_FAILURE(chooseEnvironment(1, environment));
    ASSERT_NE(sendFromTree(items, "/items"), nullptr);
    EXPECT_EQ(server.itemsAuthorization().back(), "Bearer tok-1");
    EXPECT_TRUE(waitLong([&] { return shownToken() == "tok-1"; })) << shownToken();
}

// A run resolves with the environment active when it starts. Staging made active while its login
// waits for the answer (the runner's dialog holds the window: the agent's manage_environment does
// this, with the event the picker sends) leaves the token the login's script sets to Dev, the run's
// environment: kept for Dev in "Runtime Only", written to Dev in "Persist to Database"; Staging's
// sends keep Staging's own token.
TEST_F(ScriptJourney, ARunsLoginKeepsItsTokenForTheRunsEnvironmentWhenAnotherBecomesActiveMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(makeTheApi());
    const std::int64_t staging = addStaging();
    auto& list = *app->holders().environments;
    whileRunning = [&] {
        ASSERT_TRUE(waitLong([&] { return server.loginHeld.load(); }));
        list.add(SetActiveEnvironment{workspaceId(), staging});
        ASSERT_TRUE(waitLong([&] { return list.activeEnvironmentId() == staging; }));
        server.holdLogins = false;
    };
    for (const auto& mode : {QStringLiteral("Runtime Only"), QStringLiteral("Persist to Database")}) {
        SCOPED_TRACE(mode.toStdString());
        if (mode != QStringLiteral("Runtime Only")) {
            ASSERT_NO_FATAL_FAILURE(choosePersistence(mode));
        }
        ASSERT_NO_FATAL_FAILURE(chooseEnvironment(1, environment));
        server.loginHeld = false;
        server.holdLogins = true;
        runFromTab(collection);
        const std::string token = "tok-" + std::string(mode == QStringLiteral("Runtime Only") ? "1" : "2");
        if (mode != QStringLiteral("Runtime Only")) {
            EXPECT_TRUE(waitLong([&] { return storedEnvironmentValue("token") == token; }))
                << storedEnvironmentValue("token").value_or("(none)");
        }
        EXPECT_EQ(storedEnvironmentValue("token", staging), "staging-own");

        ASSERT_EQ(list.activeEnvironmentId(), staging);
        ASSERT_NE(sendFromTree(items, "/items"), nullptr);
        EXPECT_EQ(server.itemsAuthorization().back(), "Bearer staging-own");
        ASSERT_NO_FATAL_FAILURE(chooseEnvironment(1, environment));
        ASSERT_NE(sendFromTree(items, "/items"), nullptr);
        EXPECT_EQ(server.itemsAuthorization().back(), "Bearer " + token);
    }
    whileRunning = {};
    ASSERT_NO_FATAL_FAILURE(choosePersistence(QStringLiteral("Runtime Only")));
}

// "Persist to Database": the token is written to the active environment (which had no such
// variable: it is added), and goes out after a restart too; a run's login writes it as well.
TEST_F(ScriptJourney, ATokenALoginScriptKeepsIsWrittenToTheEnvironmentInPersistToDatabase) {
    ASSERT_NO_FATAL_FAILURE(makeTheApi());
    ASSERT_NO_FATAL_FAILURE(choosePersistence(QStringLiteral("Persist to Database")));
    ASSERT_EQ(app->services().process->scriptSettings->variablePersistenceMode(), VariablePersistenceMode::persist);
    ASSERT_NE(sendFromTree(login, "/login"), nullptr);
    ASSERT_TRUE(waitLong([&] { return storedEnvironmentValue("token") == "tok-1"; }));
    ASSERT_NE(sendFromTree(items, "/items"), nullptr);
    EXPECT_EQ(server.itemsAuthorization(), std::vector<std::string>{"Bearer tok-1"});

    const RunnerProgress run = runFromTab(collection);
    EXPECT_EQ(run.passedRequests, 2);
    ASSERT_TRUE(waitLong([&] { return storedEnvironmentValue("token") == "tok-2"; }));

    stop();
    strip = startTabs();
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(sendFromTree(items, "/items"), nullptr);
    EXPECT_EQ(server.itemsAuthorization().back(), "Bearer tok-2");
    ASSERT_NO_FATAL_FAILURE(choosePersistence(QStringLiteral("Runtime Only")));
}

// "Persist to Database": a script typed into the collection's editor while a send's script
// stores a collection variable. The page reads the stored variable while the typed text still
// waits to be saved: the editor keeps the text and the keys, and the text is what is stored,
// after a restart too.
TEST_F(ScriptJourney, AScriptTypedWhileASendStoresACollectionVariableIsKeptAndStored) {
    ASSERT_NO_FATAL_FAILURE(makeTheApi("lumo.collectionVariables.set('token', lumo.response.json().token)"));
    ASSERT_NO_FATAL_FAILURE(choosePersistence(QStringLiteral("Persist to Database")));
    const auto storedNode = [&] { return app->services().collections->getNodeById(collection).value(); };

    // The login goes out; its answer waits while the collection's script is typed.
    server.holdLogins = true;
    pointAndClick(openForSending(login, "/login"));
    ASSERT_TRUE(waitLong([&] { return server.loginHeld.load(); }));
    NodeTabContent* tab = openNodeTab(collection);
    ASSERT_NE(tab, nullptr);
    pointAndClick(tab->subTabButton(NodeTabContent::scripts));
    const auto editor = [&]() -> CodeForgeEditor* {
        auto* scripts = findWidget<ScriptsTabView>(tab);
        return scripts ? scripts->editor(ScriptKind::preRequest) : nullptr;
    };
    ASSERT_TRUE(waitLong([&] { return editor() && editor()->isVisible(); }));
    pointAndClick(editor()->control());
    ASSERT_TRUE(waitLong([&] { return QApplication::focusWidget() == editor()->control(); }));
    QString typed;
    const auto type = [&](const QString& keys) {
        for (const QChar key : keys) {
            QWidget* focus = QApplication::focusWidget();
            if (!editor() || focus != editor()->control()) return false;
            QTest::keyClick(focus, key.toLatin1());
            typed += key;
        }
        return true;
    };
    ASSERT_TRUE(type(QStringLiteral("// typed while the login ran ")));

    // The answer comes; the keys go on, each well within the rest before a save, until the page
    // shows the token the login's script stored.
    server.holdLogins = false;
    const auto tokenShown = [&] {
        return tree() && tree()->scriptsNodeId == collection && tree()->scriptsVariablesData &&
               tree()->scriptsVariablesData->find("tok-1") != std::string::npos;
    };
    for (int key = 0; key < 3000 && !tokenShown(); ++key) {
        ASSERT_TRUE(type(QStringLiteral("x"))) << "the keys went elsewhere after " << typed.toStdString();
        runEventLoopUntil(tokenShown, 20);
    }
    ASSERT_TRUE(tokenShown());
    EXPECT_NE(storedNode().variablesData.find("tok-1"), std::string::npos);
    EXPECT_TRUE(type(QStringLiteral(" and after"))) << "the keys went elsewhere after " << typed.toStdString();
    EXPECT_EQ(editor()->text(), typed);
    EXPECT_TRUE(waitLong([&] { return storedNode().prescript == typed.toStdString(); }))
        << "stored: " << storedNode().prescript;
    EXPECT_EQ(editor()->text(), typed);

    stop();
    strip = startTabs();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(storedNode().prescript, typed.toStdString());
    tab = openNodeTab(collection);
    ASSERT_NE(tab, nullptr);
    pointAndClick(tab->subTabButton(NodeTabContent::scripts));
    EXPECT_TRUE(waitLong([&] { return editor() && editor()->text() == typed; }))
        << (editor() ? "the editor holds: " + editor()->text().toStdString() : std::string("no editor"));
    ASSERT_NO_FATAL_FAILURE(choosePersistence(QStringLiteral("Runtime Only")));
}

// A post-response script that throws (a script written for another tool, with its `pm`): the
// response says so above every view, the Scripts view is there with its mark and the error line
// whole in a console that wraps it, and the runner's row says why it failed when chosen.
TEST_F(ScriptJourney, AScriptThatThrowsShowsOnTheResponseAndOnItsRunnerRow) {
    ASSERT_NO_FATAL_FAILURE(makeTheApi("pm.environment.set('token', pm.response.json().token)"));
    auto* panel = sendFromTree(login, "/login");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->statusBadge()->text().startsWith(QStringLiteral("200")))
        << panel->statusBadge()->text().toStdString();
    ASSERT_TRUE(waitLong([&] { return panel->scriptErrorBar()->isVisible(); }));
    const QString message = panel->scriptErrorText()->text();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Script error: ReferenceError"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("pm"))) << message.toStdString();
    ResponseViewTab* scripts = panel->tab(3);
    ASSERT_TRUE(scripts->isVisible());
    EXPECT_TRUE(scripts->hasAlert());

    pointAndClick(panel->scriptErrorShowButton());
    ConsoleOutputView* console = nullptr;
    ASSERT_TRUE(waitLong([&] {
        console = findWidget<ConsoleOutputView>(panel->scriptsView());
        return console && console->isVisible();
    }));
    EXPECT_TRUE(console->wraps());
    const QString lines = console->lines()->toPlainText();
    EXPECT_TRUE(lines.contains(QStringLiteral("[REQ-POST]"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(message)) << lines.toStdString();
    EXPECT_EQ(console->lines()->horizontalScrollBar()->maximum(), 0) << lines.toStdString();

    // The runner: the login's row failed, and says why once chosen.
    QString details;
    onRunEnded = [&](RunnerDialog& dialog) {
        auto* table = dialog.progressView()->results();
        ASSERT_GE(table->rowCount(), 1);
        EXPECT_FALSE(dialog.progressView()->details()->isVisible());
        int row = 0;
        while (row < table->rowCount() && !table->item(row, 2)->text().startsWith(QStringLiteral("Login"))) ++row;
        ASSERT_LT(row, table->rowCount());
        pointAndClick(table->viewport(), table->visualItemRect(table->item(row, 2)).center());
        ASSERT_TRUE(waitLong([&] { return dialog.progressView()->details()->isVisible(); }));
        details = dialog.progressView()->details()->text();
    };
    const RunnerProgress run = runFromTab(collection);
    EXPECT_EQ(run.failedRequests, 2);
    EXPECT_TRUE(details.contains(QStringLiteral("Login: failed"))) << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("Script error: post-script error: ReferenceError")))
        << details.toStdString();
}

}  // namespace
}  // namespace tolvo
