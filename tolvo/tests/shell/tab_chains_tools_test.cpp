// The dialogs of the running application's tools walked by Tab and Shift+Tab as a user with only
// the keyboard goes round them, each reached as a user reaches it: the command-line tool's
// questions in Settings and the page each leaves, the question an agent's tool call asks, and the
// offer to import local data after a sign-in with the question its "Not Needed" asks.
#include <QClipboard>
#include <optional>

#include "agent_fixture.h"
#include "dialog_chains.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/settings/cli_helper_page.h"
#include "sign_in_fixture.h"
#include "tab_walk.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend_sync_routes.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;
using testing::DialogChains;

// Settings' command-line tool page by keys: Install asks, Space on its Install puts the command on
// the PATH and the page offers Remove; Remove asks, and Space on its Remove takes it away again.
// Each question and the page after each answer go round.
TEST_F(DialogChains, TheCommandLineToolsQuestionsAndThePagesTheyLeaveGoRound) {
    start();
    bool ran = false;
    steps[QStringLiteral("settingsDialog")] = [&](QDialog& d) {
        auto& settings = static_cast<SettingsDialog&>(d);
        ASSERT_TRUE(testing::tabTo(settings.sideItem(SettingsCategory::cliHelper)));
        testing::pressOnFocus(Qt::Key_Return);
        ASSERT_EQ(settings.selected(), SettingsCategory::cliHelper);
        struct Step {
            QString button, question, after;
        };
        for (const auto& step :
             {Step{QStringLiteral("Install"), QStringLiteral("Add Tolvo CLI to PATH?"), QStringLiteral("Remove")},
              Step{QStringLiteral("Remove"), QStringLiteral("Remove Tolvo CLI from PATH?"),
                   QStringLiteral("Install")}}) {
            steps[step.question] = [&, step](QDialog& prompt) {
                drainEvents();
                walks[step.question] = testing::expectRound(step.question.toStdString());
                ASSERT_TRUE(testing::tabTo(buttonWidgetWithText(prompt, step.button)));
                testing::pressOnFocus(Qt::Key_Space);
            };
            // The page is drawn again when its check of the command ends: the button is taken
            // once the check is over and the button takes a press.
            auto* page = settings.findChild<CliHelperSettingsTab*>();
            ASSERT_NE(page, nullptr);
            const auto ready = [&](const QString& text) {
                auto* button = buttonWidgetWithText(settings, text);
                return button && button->isVisible() && !button->isInactive() &&
                       !page->pills().join(QLatin1Char(' ')).contains(QStringLiteral("Checking"));
            };
            ASSERT_TRUE(waitFor([&] { return ready(step.button); })) << step.button.toStdString();
            drainEvents();
            // The page may be drawn again on the way (a check that ends late): Tab goes to the
            // button shown at each step.
            ASSERT_TRUE(testing::tabTo([&]() -> QWidget* { return buttonWidgetWithText(settings, step.button); }));
            testing::pressOnFocus(Qt::Key_Space);
            walked(step.question);
            ASSERT_TRUE(waitFor([&] { return ready(step.after); })) << step.after.toStdString();
            ASSERT_TRUE(testing::keysBackIn(&settings, "after the answer " + step.button.toStdString()));
            drainEvents();
            testing::expectRound("the command-line tool's page after " + step.button.toStdString());
        }
        ran = true;
    };
    press(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(fs::exists(home.path() / ".local" / "bin" / "tolvo-cli")) << "Remove by keys left the command";
}

// The question an agent's send asks: round it by keys, then Allow by keys, and the request is sent.
struct AgentChains : testing::AgentSession {};

TEST_F(AgentChains, TheQuestionAnAgentsToolCallAsksGoesRoundAndAllowsByKeys) {
    std::optional<testing::TabWalk> walk;
    answer = [&](QDialog& dialog) {
        auto* confirm = dynamic_cast<McpConfirmDialog*>(&dialog);
        ASSERT_NE(confirm, nullptr) << dialog.objectName().toStdString();
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.isAncestorOf(QApplication::focusWidget()); }, kLimitMs))
            << "nothing in the question takes the keyboard";
        drainEvents();
        walk = testing::expectRound("agent's question",
                                    {QStringLiteral("mcpConfirmDeny"), QStringLiteral("mcpConfirmAllow")});
        ASSERT_TRUE(testing::tabTo(confirm->allowButton()));
        testing::pressOnFocus(Qt::Key_Space);
    };
    ASSERT_NO_FATAL_FAILURE(startServing());
    RequestData request;
    request.method = "POST";
    request.url = echo.baseUrl() + "/orders";
    request.body.type = BodyType::raw;
    request.body.type = BodyType::raw;
    request.body.rawContent = R"({"item":"tea","count":2})";
    const auto id = addRequest("Order", request);
    EXPECT_FALSE(call("send_request", Json{{"id", std::to_string(id)}}).starts_with("!"));
    ASSERT_TRUE(walk.has_value()) << "the send asked nothing";
    ASSERT_EQ(echo.requests().size(), 1u) << "Allow by keys sent nothing";
    EXPECT_EQ(echo.requests().back().body, request.body.rawContent);
}

// An agent's readiness report of a collection, opened by keys from its overview: the weakest
// endpoint's row of the score distribution opens that endpoint's details, which go round and
// whose "Copy request ID" by keys copies the id the agent gave.
TEST_F(AgentChains, AnEndpointsDetailsInAnAgentsReadinessReportGoRound) {
    std::map<QString, testing::TabWalk> walks;
    std::function<void(QDialog&)> inReport;
    answer = [&, allow = answer](QDialog& dialog) {
        if (dynamic_cast<McpConfirmDialog*>(&dialog)) return allow(dialog);
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.isAncestorOf(QApplication::focusWidget()); }, kLimitMs))
            << dialog.objectName().toStdString() << ": nothing in it takes the keyboard";
        drainEvents();
        if (dialog.objectName() == QLatin1String("agentReadinessReportDialog")) return inReport(dialog);
        walks[dialog.objectName()] =
            testing::expectRound(dialog.objectName().toStdString(),
                                 {QStringLiteral("readinessEndpointClose"), QStringLiteral("readinessEndpointCopy")});
        ASSERT_TRUE(testing::tabTo(dialog.findChild<QWidget*>(QStringLiteral("readinessEndpointCopy"))));
        testing::pressOnFocus(Qt::Key_Space);
    };
    ASSERT_NO_FATAL_FAILURE(startServing());
    // A collection of the tree, made as the user makes one and shared with AI.
    collection = addNode("Shop API", NodeType::collection);
    app->services().collections->updateShareWithAI(collection, true);
    RequestData request;
    request.method = "GET";
    request.url = echo.baseUrl() + "/orders";
    const auto id = addRequest("List orders", request);
    const Json endpoint{{"requestId", std::to_string(id)},
                        {"requestName", "List orders"},
                        {"method", "GET"},
                        {"url", request.url},
                        {"score", 40},
                        {"issues", {"No description"}}};
    ASSERT_FALSE(call("save_readiness_report", Json{{"collectionId", std::to_string(collection)},
                                                    {"overallScore", 40},
                                                    {"summary", "Names are vague."},
                                                    {"categories", Json::array()},
                                                    {"endpointScores", Json::array({endpoint})}})
                     .starts_with("!"));

    inReport = [&](QDialog& report) {
        QWidget* toggle = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                toggle = report.findChild<QWidget*>(QStringLiteral("readinessDistributionToggle"));
                return toggle && toggle->isVisible();
            },
            kLimitMs))
            << "the report shows no score distribution";
        ASSERT_TRUE(testing::tabTo(toggle));
        testing::pressOnFocus(Qt::Key_Space);
        QWidget* weakest = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                weakest = report.findChild<QWidget*>(QStringLiteral("readinessBottomEndpointRow"));
                return weakest && weakest->isVisible();
            },
            kLimitMs))
            << "Space on the distribution did not open it";
        // The rows under the distribution's header come right after it.
        testing::pressOnFocus(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), weakest) << "Tab from the distribution's header went elsewhere";
        testing::pressOnFocus(Qt::Key_Return);
        ASSERT_TRUE(walks.contains(QStringLiteral("readinessEndpointDialog"))) << "Enter on the row opened nothing";
    };
    ASSERT_NO_FATAL_FAILURE(backToWindow());  // from the agent's question
    cursorTo(collection);
    press(Qt::Key_Return);
    auto* strip = homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView"));
    NodeTabContent* tab = nullptr;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            tab = dynamic_cast<NodeTabContent*>(strip->shownContent());
            return tab && tab->nodeId() == collection && tab->findChild<QWidget*>(QStringLiteral("overviewReadiness"));
        },
        kLimitMs));
    ASSERT_TRUE(testing::tabTo(tab->findChild<QWidget*>(QStringLiteral("overviewReadiness"))));
    testing::pressOnFocus(Qt::Key_Space);
    ASSERT_TRUE(walks.contains(QStringLiteral("readinessEndpointDialog")));
    EXPECT_EQ(QApplication::clipboard()->text(), QString::number(id));
}

// The offer to import local data after a sign-in, with its choice of workspace, and the question
// "Not Needed" asks, left without an answer; then Import All by keys brings the local collection
// into the tree.
struct ImportChains : testing::RunningApplicationOnFakeBackend {};

TEST_F(ImportChains, TheOfferToImportLocalDataAndItsQuestionGoRound) {
    const auto ada = backend.addUser("ada@example.com", "Password-123", "Ada Lovelace");
    addSyncedWorkspace("Alpha", ada.id);
    // With a second workspace the offer asks which one the data goes to.
    addSyncedWorkspace("Beta", ada.id);
    start();
    ASSERT_NO_FATAL_FAILURE(clickCreateCollectionOnceItIsActive());
    const auto inTree = [] { return treeNames().contains(QStringLiteral("New Collection")); };
    ASSERT_TRUE(runEventLoopUntil(inTree, kLimitMs));

    std::map<QString, testing::TabWalk> walks;
    bool imported = false;
    onDialog = [&](QDialog& dialog) {
        if (auto* sheet = dynamic_cast<AuthGateSheet*>(&dialog)) {
            logInOnSheet(*sheet, QStringLiteral("ada@example.com"), QStringLiteral("Password-123"));
            return;
        }
        const QString name = testing::dialogName(dialog);
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.isAncestorOf(QApplication::focusWidget()); }, kLimitMs))
            << name.toStdString() << ": nothing in it takes the keyboard";
        drainEvents();
        if (name != QLatin1String("localDataImportDialog")) {
            walks[name] = testing::expectRound(name.toStdString());
            return;  // the question goes unanswered
        }
        walks[name] = testing::expectRound(name.toStdString(),
                                           {QStringLiteral("importWorkspacePicker"), QStringLiteral("importAll")});
        ASSERT_TRUE(testing::tabTo(dialog.findChild<QWidget*>(QStringLiteral("importNotNeeded"))));
        testing::pressOnFocus(Qt::Key_Space);
        ASSERT_TRUE(walks.contains(QStringLiteral("Delete Local Data?"))) << "Not Needed asked nothing";
        ASSERT_TRUE(dialog.isVisible()) << "a question left without an answer closed the offer";
        ASSERT_TRUE(testing::keysBackIn(&dialog, "after the question closed"));
        ASSERT_TRUE(testing::tabTo(dialog.findChild<QWidget*>(QStringLiteral("importAll"))));
        testing::pressOnFocus(Qt::Key_Space);
        imported = runEventLoopUntil(
            [&] { return std::holds_alternative<LocalDataImported>(app->holders().localDataImport->state()); },
            kLimitMs);
    };
    chooseInProfileMenuByKeys(QStringLiteral("Log In"));
    ASSERT_TRUE(runEventLoopUntil([&] { return walks.contains(QStringLiteral("localDataImportDialog")); }, kLimitMs))
        << "no offer to import the local collection";
    ASSERT_TRUE(runEventLoopUntil([&] { return imported; }, kLimitMs)) << "Import All by keys imported nothing";
    EXPECT_TRUE(testing::keysBackIn(window(), "after the offer to import closed"));
    EXPECT_TRUE(runEventLoopUntil(inTree, kLimitMs));
}

}  // namespace
}  // namespace tolvo
