// The tests of a request's post-response script in the running application: sent from its tab
// in the tree, and judged in the response panel's Scripts view.
#include <QLabel>

#include "app_fixture.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/common/response_viewer/script_results_views.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/tree/collection_tree_view.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"

namespace tolvo {
namespace {

// Upper bound in milliseconds for the waits below, which watch a condition instead of sleeping for
// a fixed time.
constexpr int kLimitMs = 60000;

struct ScriptTests : testing::RunningApplication {
    void TearDown() override {
        shutDownKeepingTabs();
        RunningApplication::TearDown();
    }
    static bool waitFor(const std::function<bool()>& condition) { return runEventLoopUntil(condition, kLimitMs); }
};

// A null point, which for QPoint means (0, 0), stands for the widget's centre. A failed assertion
// here returns from this helper only; the calling test runs on unless it checks for fatal
// failures.
void click(QWidget* widget, QPoint at = {}) {
    ASSERT_NE(widget, nullptr);
    if (at.isNull()) at = widget->rect().center();
    QTest::mouseMove(widget, at);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// Clicks the tree's row of a node once the tree shows it.
void clickTreeRow(std::int64_t id) {
    CollectionTreeView* tree = nullptr;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            // Looked up afresh on each pass, since there may be no current tree yet, and a row
            // below 0 means the node is not in it.
            tree = CollectionTreeView::current();
            return tree && tree->model().rowOf(id) >= 0;
        },
        kLimitMs));
    auto* list = tree->list();
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // list around it.
    const QRect rect = list->visualRect(tree->model().index(tree->model().rowOf(id), 0));
    click(list->viewport(), rect.center());
}

TEST_F(ScriptTests, AnAsyncTestThatRejectsFailsInTheTestResultsOfItsRequest) {
    testkit::EchoServer server;
    server.start();
    start();
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    // Fills strip and collection; the macro ends the test if an assertion inside the helper
    // failed, before either is used.
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));

    ASSERT_TRUE(waitFor([&] {
        auto* tree = CollectionTreeView::current();
        return tree && tree->model().rowOf(collection) >= 0;
    }));
    RequestData request;
    request.method = "GET";
    request.url = server.baseUrl() + "/checked";
    // The first test passes on a 200. The second returns a promise that rejects, so a runner that
    // ignored the promise would report 2/2 passed.
    request.postscript =
        "lumo.test('status', () => lumo.expect(lumo.response.status).toBe(200));"
        " lumo.test('async', async () => { throw new Error('late') });";
    const auto id =
        app->services().collections->createRequestInCollection("Checked", collection, request, workspaceId());
    // The request was created through the service, so this event tells the tree's bloc of the new
    // node before its row is awaited.
    app->holders().collections->add(RefreshAfterRequestCreated{.nodeId = id, .parentId = collection});
    clickTreeRow(id);
    QWidget* send = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The URL must match as well as the button be ready: a Send button alone could belong to
        // another tab's content.
        send = strip->shownContent() ? strip->shownContent()->findChild<QWidget*>(QStringLiteral("requestSendButton"))
                                     : nullptr;
        auto* url = send ? static_cast<EnvironmentVariableSuggestBox*>(
                               strip->shownContent()->findChild<QWidget*>(QStringLiteral("requestUrlField")))
                         : nullptr;
        return send && send->isVisible() && send->isEnabled() && url &&
               url->lineEdit()->text().toStdString() == request.url;
    }));
    click(send);

    OptimizedResponseViewer* panel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        panel = static_cast<OptimizedResponseViewer*>(
            strip->shownContent()->findChild<QWidget*>(QStringLiteral("responsePanel")));
        return panel && panel->state().current() && panel->tab(3) && panel->tab(3)->isVisible();
    }));
    // Asserted, not expected, because the next line indexes the first request.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/checked");
    click(panel->tab(3));
    TestResultsView* results = nullptr;
    // Both rows must be there before the summary is read, or it could count an unfinished run.
    ASSERT_TRUE(waitFor([&] {
        results = static_cast<TestResultsView*>(panel->findChild<QWidget*>(QStringLiteral("testResultsView")));
        return results && results->isVisible() && results->rowCount() == 2;
    }));
    EXPECT_EQ(results->summaryText().toStdString(), "1/2 passed");
    EXPECT_FALSE(results->summaryIsSuccess());
    click(results->row(1));
    // The message widget is null until the click has expanded the row.
    ASSERT_TRUE(waitFor([&] { return results->expandedMessage(1) != nullptr; }));
    auto* message = qobject_cast<QLabel*>(results->expandedMessage(1));
    ASSERT_NE(message, nullptr);
    // The row shows the bare message of the thrown Error, without an "Error:" prefix.
    EXPECT_EQ(message->text().toStdString(), "late");
}

}  // namespace
}  // namespace tolvo
