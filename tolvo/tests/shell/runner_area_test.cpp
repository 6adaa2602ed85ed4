// The collection runner of the running application: a collection tab's Runner page, a preset
// made, run and exported there, and the exported suite run by the real tolvo-cli as a CI job
// would, with the variables "Copy as env" gave it.
#include <QAbstractButton>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <nlohmann/json.hpp>

#include "app_fixture.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/runner/runner_dialog.h"
#include "presentation/runner/runner_export_sheet.h"
#include "presentation/runner/runner_presets_view.h"
#include "presentation/tree/node_tab_content.h"
#include "presentation/widgets/dialogs.h"
#include "testing/loopback_server.h"
#include "testing/process.h"

namespace tolvo {
namespace {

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
    std::int64_t workspaceId() const {
        return std::get<CurrentWorkspaceLoaded>(app->holders().currentWorkspace->state()).workspace.id;
    }
    static bool waitFor(const std::function<bool()>& condition) { return runEventLoopUntil(condition, kLimitMs); }
};

void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseMove(widget, widget->rect().center());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// The widget of type W at or below `root` (these widgets have no meta-object of their own:
// findChild cannot tell them from other widgets).
template <class W>
W* findWidget(QWidget* root) {
    if (auto* w = dynamic_cast<W*>(root)) return w;
    for (QWidget* child : root->findChildren<QWidget*>())
        if (auto* w = dynamic_cast<W*>(child)) return w;
    return nullptr;
}

// Runs `step` from the event loop once `ready` holds: from whichever loop runs then, a menu's or
// a platform dialog's own.
void whenReady(std::function<bool()> ready, std::function<void()> step) {
    QMetaObject::invokeMethod(
        qApp,
        [ready = std::move(ready), step = std::move(step)]() mutable {
            if (ready())
                step();
            else
                whenReady(std::move(ready), std::move(step));
        },
        Qt::QueuedConnection);
}

// Clicks the entry named `key` of the menu `button` opens, by the pointer.
void chooseFromMenu(QToolButton* button, const QString& key) {
    ASSERT_NE(button, nullptr);
    whenReady([button] { return button->menu() && button->menu()->isVisible(); },
              [button, key] {
                  QMenu* menu = button->menu();
                  for (QAction* a : menu->actions()) {
                      if (a->objectName() != key) continue;
                      const QPoint at = menu->actionGeometry(a).center();
                      QTest::mouseMove(menu, at);
                      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
                      return;
                  }
                  ADD_FAILURE() << "no menu entry " << key.toStdString();
                  menu->close();
              });
    click(button);
}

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

    // Three requests in the tree's order: one passes its test, one fails it, one cannot be sent.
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
    nodes.createRequestInCollection("Not sent", collection, request("http://127.0.0.1:9/never", "200"), workspaceId());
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
    EXPECT_EQ(appRun.notSentRequests(), 1);
    const auto appSent = received(server);
    ASSERT_EQ(appSent.size(), 2u);
    server.clearRequests();

    // Export the preset for CI into a folder picked in the platform's dialog; copy its variables.
    RunnerPresetsView* view = nullptr;
    ASSERT_TRUE(waitFor([&] {
        view = findWidget<RunnerPresetsView>(tab);
        return view && view->rowCount() == 1;
    }));
    testkit::TempDir out;
    QString envLines;
    answers[QStringLiteral("runner_export_sheet")] = [&](QDialog& d) {
        auto& sheet = static_cast<RunnerExportSheet&>(d);
        ASSERT_TRUE(waitFor([&] { return sheet.view() != QStringLiteral("exporting"); }));
        ASSERT_EQ(sheet.view(), QStringLiteral("success")) << sheet.bloc().state().error;
        click(sheet.button(QStringLiteral("export_copy_env")));
        envLines = QApplication::clipboard()->text();
        click(sheet.button(QStringLiteral("export_close")));
    };
    whenReady([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
              [&] {
                  auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                  picker->setDirectory(QString::fromStdString(out.path().string()));
                  QMetaObject::invokeMethod(picker, "accept");
              });
    chooseFromMenu(view->findChild<QToolButton*>(QStringLiteral("preset_more")), QStringLiteral("export"));
    drainEvents();
    ASSERT_FALSE(envLines.isEmpty());

    // The CI job: the copied lines filled in, the suite run as its "Run with" line says.
    testkit::ProcessOptions ci;
    for (const QString& line : envLines.split(u'\n', Qt::SkipEmptyParts)) {
        ASSERT_TRUE(line.startsWith(QStringLiteral("TOLVO_VAR_")) && line.endsWith(u'=')) << line.toStdString();
        const std::string name = line.chopped(1).toStdString();
        const std::string key = name.substr(std::string("TOLVO_VAR_").size());
        ci.env[name] = key == "baseUrl" ? server.baseUrl() : key == "apiKey" ? std::string("k-1") : std::string();
    }
    EXPECT_TRUE(ci.env.contains("TOLVO_VAR_baseUrl")) << envLines.toStdString();
    EXPECT_TRUE(ci.env.contains("TOLVO_VAR_apiKey")) << envLines.toStdString();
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
    answers[QString()] = [](QDialog& dialog) {
        for (auto* b : dialog.findChildren<ButtonWidget*>())
            if (b->props().text == QStringLiteral("Delete")) return click(b);
    };
    chooseFromMenu(view->findChild<QToolButton*>(QStringLiteral("preset_more")), QStringLiteral("delete"));
    EXPECT_TRUE(waitFor([&] { return !tab->hasDot(NodeTabContent::runner); })) << ::testing::PrintToString(dialogs);
}

}  // namespace
}  // namespace tolvo
