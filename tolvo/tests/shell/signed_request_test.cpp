// A request signed by its pre-request script: the "Generate HMAC Signature" snippet signs the URL
// as it goes out (variables put in, the query joined and escaped), so that a server that signs
// what it received gets the same signature, on Send and in a run of the collection by tolvo-cli.
#include "app_fixture.h"
#include "common/crypto/digest.h"
#include "features/scripts/data/models/script_templates.h"
#include "pointer_steps.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/request/request_tab_view.h"
#include "presentation/runner/runner_dialog.h"
#include "presentation/tree/node_tab_content.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"

namespace tolvo {
namespace {

// Sends one stored GET request twice, from its tab and through the runner dialog, and recomputes
// the HMAC from what a local echo server recorded. The URL draws its variables from two places,
// the collection's own data and the active environment, so both must be in place before the first
// send. App state changes by events, so the test polls the event loop after them before it touches
// a widget. The first recorded request is kept as the yardstick for the run. The limit is in
// milliseconds and bounds one wait, not the whole test.
constexpr int kLimitMs = 60000;

std::string snippet(const std::string& id) {
    for (const auto& t : ScriptTemplates::all())
        if (t.id == id) return t.code;
    // ADD_FAILURE marks the test failed but does not leave it, so the caller carries on with an
    // empty script.
    ADD_FAILURE() << "no snippet " << id;
    return {};
}

using pointer_steps::findWidget;
using SignedRequest = testing::DrivenApplication;

TEST_F(SignedRequest, TheSnippetSignsTheUrlAsTheServerReceivesItOnSendAndInARun) {
    testkit::EchoServer server;
    server.start();
    start();
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    // A fatal assertion in the helper returns from the helper alone; without this wrapper the test
    // would go on with a null strip and collection 0.
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));
    auto db = app->services().workspaceDatabase();
    ASSERT_TRUE(db);
    db::NodesCompanion variables;
    // The server's address is spliced into the JSON, so the server must already be started. The
    // plus in "x+y" is deliberate: it has to arrive as %2B.
    variables.variablesData = std::string(R"([{"key":"baseUrl","value":")" + server.baseUrl() +
                                          R"(","enabled":true},{"key":"apiSecret","value":"s3cret","enabled":true},)"
                                          R"({"key":"itemId","value":"7","enabled":true},)"
                                          R"({"key":"tag","value":"x+y","enabled":true}])");
    db->nodes().update(variables, "id = ?", {db::SqlValue(collection)});
    // The page comes from the active environment, as a run's variables do.
    const auto environment = app->services().environments->insertEnvironment("Dev", workspaceId());
    auto page = db::EnvironmentVariablesCompanion::insert(environment, workspaceId());
    page.variableKey = std::optional<std::string>("page");
    page.initialValue = std::optional<std::string>("2");
    page.currentValue = std::optional<std::string>("2");
    app->services().environments->insertEnvironmentVariable(page);
    auto& environments = *app->holders().environments;
    environments.add(GetEnvironments{workspaceId(), true});
    // The environment was inserted through the service, so wait until the holder lists it before
    // asking to make it active.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            return std::ranges::any_of(environments.currentEnvironments(),
                                       [&](const auto& e) { return e.id == environment; });
        },
        kLimitMs));
    environments.add(SetActiveEnvironment{workspaceId(), environment});
    ASSERT_TRUE(runEventLoopUntil([&] { return environments.activeEnvironmentId() == environment; }, kLimitMs));

    RequestData r;
    r.method = "GET";
    r.url = "{{baseUrl}}/items/{{itemId}}";
    // One parameter per case: a variable from the environment, a space that becomes %20, a
    // variable whose value needs escaping, and an inactive one that must not reach the query.
    r.params = {Param{.key = "page", .value = "{{page}}"}, Param{.key = "q", .value = "a b"},
                Param{.key = "tag", .value = "{{tag}}"}, Param{.key = "off", .value = "1", .active = false}};
    r.auth.type = AuthType::none;
    r.prescript = snippet("generate_hmac");
    const auto id = app->services().collections->createRequestInCollection("Signed", collection, r, workspaceId());
    app->holders().collections->add(RefreshAfterRequestCreated{.nodeId = id, .parentId = collection});

    // What the server signs: the method and the URL it was sent to, as the request line has it.
    const auto expectedSignature = [&](const testkit::RecordedRequest& got) {
        // The target starts with a slash, so the signed text reads GET, the base URL, then
        // /items/7?page=2&q=a%20b&tag=x%2By, with nothing between the parts.
        return common::hmacHex(common::Digest::sha256, "s3cret", got.method + server.baseUrl() + got.target);
    };

    // Counted before the tab is added, so that the wait below cannot take a tab already on show
    // for the new one.
    const std::size_t tabs = strip->headers().size();
    app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                         .tabName = "Signed",
                                         .tabType = TabType::apiRequest,
                                         .sourceId = id,
                                         .method = "GET"});
    TabContentWidget* tab = nullptr;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            tab =
                strip->headers().size() == tabs + 1 ? dynamic_cast<TabContentWidget*>(strip->shownContent()) : nullptr;
            return tab && tab->isVisible() && !tab->tabBloc().state().needsLoading && tab->sendButton()->isEnabled();
        },
        kLimitMs));
    click(tab->sendButton());
    const LoadRequestResponse* shown = nullptr;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            // This points into the bloc's state, so it is read right after the wait and not kept
            // for later.
            shown = std::get_if<LoadRequestResponse>(&tab->executionBloc().state());
            return !server.requests().empty() && shown;
        },
        kLimitMs));
    EXPECT_FALSE(shown->hasScriptError) << shown->scriptErrorMessage.value_or("");
    // A copy, because the server's list is cleared below while the run is still compared with this
    // request.
    const auto sent = server.requests().front();
    EXPECT_EQ(sent.target, "/items/7?page=2&q=a%20b&tag=x%2By");
    EXPECT_EQ(sent.header("X-Signature"), expectedSignature(sent)) << sent.target;
    // Leaves the run's request as the only one recorded, which the later count of 1 relies on.
    server.clearRequests();

    // The collection run in the runner: the app hands it to tolvo-cli.
    NodeTabContent* collectionTab = nullptr;
    app->holders().tabs->add(AddTabEvent{
        .workspaceId = workspaceId(), .tabName = "Collection", .tabType = TabType::collection, .sourceId = collection});
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            collectionTab = strip->shownContent() ? findWidget<NodeTabContent>(strip->shownContent()) : nullptr;
            return collectionTab && collectionTab->isVisible() && collectionTab->subTabButton(NodeTabContent::runner);
        },
        kLimitMs));
    click(collectionTab->subTabButton(NodeTabContent::runner));
    QWidget* create = nullptr;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            create = collectionTab->findChild<QWidget*>(QStringLiteral("runner_presets_create_first"));
            return create && create->isVisible();
        },
        kLimitMs));
    RunnerProgress run;
    // Set before the click that opens the dialog: the results are checked straight after that
    // click, so the handler must have finished by then.
    answer = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.view() == QStringLiteral("configuring"); }, kLimitMs));
        click(dialog.action(QStringLiteral("Run")));
        ASSERT_TRUE(runEventLoopUntil([&] { return std::holds_alternative<RunnerCompleted>(dialog.bloc().state()); },
                                      kLimitMs));
        // Copied out before Escape closes the dialog that holds the state.
        run = std::get<RunnerCompleted>(dialog.bloc().state()).progress;
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    click(create);
    // Fatal, since front() on an empty list is undefined; it also catches a handler that stopped
    // at one of its own assertions and left the run empty.
    ASSERT_EQ(run.results.size(), 1u);
    // The streamed part is evaluated only on failure, when the error is present, so the
    // dereference never meets an empty optional.
    EXPECT_FALSE(run.results.front().scriptError.has_value()) << *run.results.front().scriptError;
    ASSERT_EQ(server.requests().size(), 1u);
    const auto ran = server.requests().front();
    EXPECT_EQ(ran.target, sent.target);
    // Recomputed from the run's own request, not compared with the first signature.
    EXPECT_EQ(ran.header("X-Signature"), expectedSignature(ran)) << ran.target;
}

}  // namespace
}  // namespace tolvo
