/*
 * Drives the response panel against stored responses and checks what its history menu, error view
 * and body show. The store helper writes a response through the repository into a real database
 * and real files; make builds the panel over that repository, and requestTab or setInputs hands it
 * a request tab or a single response. The settle helper then waits for the panel's bloc and the
 * body view before anything is read. The panel takes its repository in make, so a test that swaps
 * in a failing one does it before that call. The failure-message test needs no panel.
 */
#include <QMenu>
#include <QTest>

#include "common/json/ordered_json.h"
#include "network/backend/backend_exceptions.h"
#include "presentation/common/response_viewer/code_forge_response_viewer.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "repository/common/workspace_database_getter.h"
#include "services/environment_sync/environment_sync_exception.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "tests/data/workspace_fixture.h"
#include "tests/presentation_widgets/widget_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo {
namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// The panel in a request tab, over the stored responses of node 7 in a real workspace database
// and real response files.
class ResponseHistoryTest : public WidgetFixture {
protected:
    // The base fixture goes first, and the workspace row goes in before the nodes that name it.
    void SetUp() override {
        WidgetFixture::SetUp();
        SnowflakeIDGenerator::initializeOffline();
        testing::addWorkspace(*db, 1);
        db->nodes().insert(testing::nodeRow(7, 1, "request", std::nullopt));
        db->nodes().insert(testing::nodeRow(8, 1, "request", std::nullopt));
    }

    // Saves one response as if the request had just run and returns the path of its file, which
    // tests pass to responseFileSaved or delete. A body of std::monostate stands for no body.
    std::string store(int status, std::variant<std::monostate, std::string, tolvo::common::OrderedJson> body,
                      std::int64_t node = 7) {
        // A second passes before each save, so no two entries share a time and the order of newest
        // first is settled.
        clock.setNow(clock.now() + std::chrono::seconds(1));
        StoredResponse r;
        r.statusCode = status;
        r.statusMessage = status == 200 ? "OK" : "Error";
        r.headers = {{"content-type", {"application/json"}}};
        r.body = std::move(body);
        HistoryEntryInput entry{.collectionNodeId = node,
                                .workspaceId = 1,
                                .request = RequestData{.url = "https://api.test/x", .method = "GET"},
                                .requestName = "r"};
        return repo->saveResponseWithHistory(entry, r).string();
    }

    // The workspace is read through a callback from the member set here, so the panel sees the
    // member's value at the moment it asks.
    OptimizedResponseViewer* make(std::optional<std::int64_t> workspace = 1) {
        workspaceId = workspace;
        panel = place(
            new OptimizedResponseViewer(
                {.theme = manager.get(),
                 .timers = &clock,
                 .history = repo,
                 .currentWorkspaceId = [this] { return workspaceId; },
                 .temporaryDirectory = QString::fromStdString(responses.path().string())},
                {.onOpenHistoryItemInNewTab = [this](const ResponseHistoryItem& item) { opened.push_back(item); }}),
            QRect(0, 0, 900, 500));
        return panel;
    }
    // Sets the panel up as a request tab: a node with its history, and optionally the response of
    // the latest run. It returns once the panel has come to rest.
    void requestTab(ResponsePtr latest = nullptr, std::int64_t node = 7) {
        ResponsePanelInputs inputs;
        inputs.nodeId = node;
        inputs.showHistory = true;
        inputs.latestResponse = std::move(latest);
        panel->setInputs(inputs);
        settle();
    }
    void settle() {
        // The bloc comes first because the body view gets its text from the bloc's state; waiting
        // for the view alone could end before formatting has begun. The assertion leaves this
        // helper, not the test that called it.
        ASSERT_TRUE(runEventLoopUntil([&] { return panel->bloc().idle(); }, 20000));
        runEventLoopUntil([&] { return !panel->bodyView()->isProcessing(); }, 20000);
        drainEvents();
    }

    testing::WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    testkit::TempDir responses;
    FakeClock clock;
    // The order of these members matters: the file manager takes the directory and the clock, and
    // the repository takes pointers to the file manager and the clock, so each must exist before
    // the next is built.
    ResponseFileManager files{responses.path(), nullptr, clock};
    std::shared_ptr<ResponseHistoryRepository> repo =
        std::make_shared<ResponseHistoryRepository>(fixedWorkspaceDatabase(db), &files, &clock);
    std::optional<std::int64_t> workspaceId = 1;
    std::vector<ResponseHistoryItem> opened;
    OptimizedResponseViewer* panel = nullptr;
};

TEST_F(ResponseHistoryTest, TheMenuListsTheFiveNewestAndOpensAnEntryInItsOwnTab) {
    // Seven entries are stored and the menu stops at five. The 500 was saved last, so it comes
    // first, with a 200 behind it.
    for (int i = 0; i < 6; ++i) store(200, std::string("{}"));
    store(500, std::string("boom"));
    make();
    requestTab();
    const QStringList texts = panel->historyMenuTexts();
    ASSERT_EQ(texts.size(), 5);
    EXPECT_TRUE(texts[0].startsWith(q("500")));
    EXPECT_TRUE(texts[1].startsWith(q("200")));
    EXPECT_EQ(panel->historyButton()->toolTip(), q("Response History"));
    // Choosing the entry hands it to the callback; the panel does not show it itself.
    panel->historyButton()->menu()->actions()[0]->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].statusCode(), 500);
    // The panel itself shows nothing stored until Retry after a restart; here it invites to send.
    EXPECT_EQ(panel->visibleContent()->objectName(), q("enhancedResponseEmptyState"));
}

TEST_F(ResponseHistoryTest, ANewlySavedResponseJoinsTheMenuWithoutReopening) {
    store(200, std::string("{}"));
    make();
    requestTab();
    ASSERT_EQ(panel->historyMenuTexts().size(), 1);
    // Saving alone does not tell the panel; the next call does, by the path of the file.
    const std::string path = store(201, std::string("{\"new\":true}"));
    panel->responseFileSaved(path);
    settle();
    EXPECT_EQ(panel->historyMenuTexts().size(), 2);
    EXPECT_TRUE(panel->historyMenuTexts()[0].startsWith(q("201")));
}

TEST_F(ResponseHistoryTest, WithoutAWorkspaceTheMenuHasNoHistory) {
    // There is an entry to find, so the empty menu below comes from the missing workspace and not
    // from an empty store.
    store(200, std::string("{}"));
    make(std::nullopt);
    requestTab();
    EXPECT_FALSE(panel->state().loadingHistory);
    EXPECT_EQ(panel->historyMenuTexts(), QStringList{q("No history available")});
}

TEST_F(ResponseHistoryTest, AFailedLoadShowsTheErrorViewAndRetryShowsTheNewestStoredResponse) {
    store(200, tolvo::common::OrderedJson{{"stored", true}});
    bool failNext = false;
    repo = std::make_shared<ResponseHistoryRepository>(
        [this, &failNext]() -> std::shared_ptr<WorkspaceDatabase> {
            // The exchange clears the flag as it reads it, so exactly one access fails and the
            // next one gets the database again.
            if (std::exchange(failNext, false)) throw std::runtime_error("database gone");
            return db;
        },
        &files, &clock);
    make();
    requestTab();
    // The first load worked, yet no stored entry is selected without the user asking for one.
    EXPECT_EQ(panel->state().selectedHistoryIndex, -1);
    // The reload after a newly saved response fails: the error view, until Retry.
    const std::string newest = store(200, tolvo::common::OrderedJson{{"stored", "newest"}});
    // Set after the save, which goes through the same repository and could otherwise use up the
    // one failure itself.
    failNext = true;
    panel->responseFileSaved(newest);
    settle();
    ASSERT_EQ(panel->visibleContent(), panel->errorView());
    EXPECT_EQ(panel->state().errorMessage, q("An unexpected error occurred. Please try again."));
    QTest::mouseClick(panel->retryButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(panel->state().current());
    EXPECT_EQ(panel->state().current()->statusCode, 200);
    // Retry picks the entry saved last, at index 0, and not the older one with the value true.
    EXPECT_EQ(panel->state().body.compact, q("{\"stored\":\"newest\"}"));
    EXPECT_EQ(panel->state().selectedHistoryIndex, 0);
}

TEST(ResponsePanelFailureTest, TheApplicationsTypedFailuresKeepTheirOwnMessage) {
    const auto message = [](auto failure) {
        // The parameter is taken by value with its own type, so the exception pointer holds the
        // exact class and the message can depend on it.
        return ResponseViewerBloc::failureMessage(std::make_exception_ptr(failure));
    };
    EXPECT_EQ(message(NotFoundException("Request not found")), q("Request not found"));
    EXPECT_EQ(message(NetworkException("No connection")), q("No connection"));
    EXPECT_EQ(message(EnvironmentSyncException::notFound()),
              QString::fromStdString(EnvironmentSyncException::notFound().message()));
    EXPECT_EQ(message(std::runtime_error("disk I/O error")), q("An unexpected error occurred. Please try again."));
    // A null exception pointer gets the general message as well.
    EXPECT_EQ(ResponseViewerBloc::failureMessage({}), q("An unexpected error occurred. Please try again."));
}

TEST_F(ResponseHistoryTest, AStoredResponseWhoseFileIsGoneIsNoError) {
    // The file goes but the database entry stays. This runs before the failing repository is
    // swapped in, so the save does not meet the failure.
    std::filesystem::remove(store(200, std::string("x")));
    // The first load has to fail, because Retry on the error view is what makes the panel read the
    // newest stored response.
    bool failNext = true;
    repo = std::make_shared<ResponseHistoryRepository>(
        [this, &failNext]() -> std::shared_ptr<WorkspaceDatabase> {
            if (std::exchange(failNext, false)) throw std::runtime_error("database gone");
            return db;
        },
        &files, &clock);
    make();
    requestTab();
    QTest::mouseClick(panel->retryButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(panel->state().errorMessage);
    EXPECT_FALSE(panel->state().current());
    EXPECT_EQ(panel->visibleContent()->objectName(), q("enhancedResponseEmptyState"));
}

TEST_F(ResponseHistoryTest, AStoredResponseWithoutBodyShowsTheInvitationNotAnEmptyBody) {
    // The map says how large the body was but carries none, and metadataOnly marks it so. The
    // panel must not take that for an empty body.
    ResponseWithMetrics bodiless = ResponseWithMetrics::fromMap(Json{
        {"statusCode", 200}, {"statusMessage", "OK"}, {"durationMs", 5}, {"sizeKb", 20480}, {"metadataOnly", true}});
    make();
    panel->setInputs({.response = std::make_shared<const ResponseWithMetrics>(bodiless)});
    settle();
    EXPECT_TRUE(panel->state().body.metadataOnly);
    EXPECT_EQ(panel->bodyView()->isVisibleTo(panel), false);
    EXPECT_FALSE(panel->typeButton()->isVisibleTo(panel));
}

TEST_F(ResponseHistoryTest, ANewExecutionReplacesAStoredResponseAndResetsTheChosenType) {
    make();
    auto first = std::make_shared<ResponseWithMetrics>();
    first->statusCode = 200;
    first->response.body = "{\"a\":1}";
    requestTab(first);
    panel->bloc().add(SelectResponseBodyType{q("Text")});
    settle();
    EXPECT_EQ(panel->bodyView()->control()->text(), q("{\"a\":1}"));  // shown unformatted as Text
    // A copy with another body, so nothing but the body and the object differ from the first run.
    auto second = std::make_shared<ResponseWithMetrics>(*first);
    second->response.body = "[1]";
    requestTab(second);
    EXPECT_EQ(panel->state().selectedType, QString());
    EXPECT_EQ(panel->state().current(), second);
    // The indentation shows that the type is found from the content again; under the earlier
    // choice of Text this would read [1].
    EXPECT_EQ(panel->bodyView()->control()->text(), q("[\n  1\n]"));
}

TEST_F(ResponseHistoryTest, AReSentHistoryItemShowsItsNewResponse) {
    make();
    auto stored = std::make_shared<ResponseWithMetrics>();
    stored->statusCode = 200;
    stored->response.body = "old";
    panel->setInputs({.response = stored});
    settle();
    // Status and metrics are the same as before, so the panel has to notice the new response
    // object rather than a changed status.
    auto resent = std::make_shared<ResponseWithMetrics>(*stored);
    resent->response.body = "new";
    panel->setInputs({.response = resent});
    settle();
    EXPECT_EQ(panel->state().current(), resent);
    EXPECT_EQ(panel->bodyView()->control()->text(), q("new"));
}

}  // namespace
}  // namespace tolvo
