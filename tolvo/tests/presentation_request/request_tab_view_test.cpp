#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <mutex>

#include "core/cli/tolvo_cli.h"
#include "core/cli/windows_proxy_resolver.h"
#include "presentation/common/environment_variable_code_forge_editor.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/request/auth_editors.h"
#include "presentation/request/graphql_editor.h"
#include "presentation/request/inherited_auth_view.h"
#include "presentation/request/key_value_table.h"
#include "presentation/request/oauth2_auth_section.h"
#include "presentation/request/request_save_flow.h"
#include "presentation/request/request_scripts_screen.h"
#include "presentation/request/request_tab_view.h"
#include "presentation/request/request_variables_screen.h"
#include "presentation/theme/glyph.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/tree/node_auth_bloc.h"
#include "presentation/variables_editor/variables_editor_view.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/text_inputs.h"
#include "repository/cookies/cookie_repository.h"
#include "repository/cookies/workspace_cookie_table.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_oauth_server.h"
#include "testing/graphql_server.h"
#include "tests/presentation_request/request_fixture.h"
#include "tests/presentation_widgets/widget_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// One request tab in a shown window over a real workspace database, sending through the real
// HTTP layer to loopback servers.
class RequestTabViewTest : public WidgetFixture {
protected:
    void TearDown() override {
        delete view;
        view = nullptr;
        WidgetFixture::TearDown();
    }

    TabContentWidget* open(std::int64_t id = 2, TabType type = TabType::apiRequest,
                           std::string breadcrumb = "Collection 1 / Users") {
        RequestTabServices services{
            .tab = w.tabDeps(),
            .scripts = w.scripts.get(),
            .scriptConfig = [this] { return w.scriptSettings.toExecutionConfig(); },
            .actions = &actions,
            .currentWorkspaceId = [this] { return workspace; },
            .inputs = {.theme = manager.get(), .timers = &w.clock, .clock = &w.clock},
            .response = {.theme = manager.get(),
                         .timers = &w.clock,
                         .history = history,
                         .currentWorkspaceId = [this] { return workspace; },
                         .temporaryDirectory = q(w.responses.path().string())},
            .collections = collections,
            .exportCurl = [this](QWidget*, const RequestData& request, std::int64_t nodeId,
                                 const QString& title) { curlExports.emplace_back(request.url, nodeId, title); },
            .parseCurl = parseCurl,
            .canEdit = [this] { return editor; },
            .chooseCollection =
                [this](QWidget*, std::int64_t workspaceId, const std::string& suggested) {
                    asked.push_back(suggested);
                    EXPECT_EQ(workspaceId, 1);
                    return choice;
                },
            .graphql = {.introspection = &introspection, .cache = &schemaCache},
            .pickFile =
                [this](QWidget*) {
                    ++fileDialogs;
                    return pickedFile;
                },
            .authResolver = authResolver,
            .migrateSettings =
                [this](std::optional<std::int64_t>, std::int64_t newId, std::int64_t oldId, std::int64_t) {
                    std::lock_guard lock(migratedMutex);
                    migrated.emplace_back(oldId, newId);
                },
        };
        if (cookies) services.tab.cookies = cookies;
        view = place(new TabContentWidget(services, TabModel{.id = 100,
                                                             .workspaceId = 1,
                                                             .tabName = "Users",
                                                             .tabType = type,
                                                             .sourceId = id,
                                                             .breadcrumbText = std::move(breadcrumb)}),
                     QRect(0, 0, 1000, 800));
        EXPECT_TRUE(runEventLoopUntil([&] { return !view->tabBloc().state().needsLoading; }, 10000));
        settle();
        return view;
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            // A send that is running (a held server answer) does not hold the test up. The tab's
            // own writes end first: a change the test writes as another window would must not
            // meet one of them still waiting (two savers flush at once when the clock jumps).
            runEventLoopUntil(
                [&] {
                    const bool running = std::holds_alternative<RequestExecutionLoading>(view->executionBloc().state());
                    return view->tabBloc().idle() && !view->tabBloc().writingDraft() &&
                           (running || view->executionBloc().idle());
                },
                10000);
            drainEvents();
        }
    }
    void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        settle();
    }
    const LoadRequestResponse* recorded() {
        runEventLoopUntil(
            [&] {
                const auto* r = std::get_if<LoadRequestResponse>(&view->executionBloc().state());
                return r && r->responseFilePath;
            },
            20000);
        settle();
        return std::get_if<LoadRequestResponse>(&view->executionBloc().state());
    }
    Json echoed() {
        const auto* r = recorded();
        return r ? Json::parse(r->response->response.body) : Json();
    }
    // Sends through the tab's send action and waits for this send's own recorded response.
    Json sendAndEcho() {
        const auto* before = std::get_if<LoadRequestResponse>(&view->executionBloc().state());
        const ResponsePtr previous = before ? before->response : nullptr;
        view->send();
        runEventLoopUntil(
            [&] {
                const auto* r = std::get_if<LoadRequestResponse>(&view->executionBloc().state());
                return r && r->response != previous && r->responseFilePath;
            },
            20000);
        return echoed();
    }

    RequestWorld w;
    GraphQLIntrospectionService introspection;
    GraphQLSchemaCache schemaCache;
    std::shared_ptr<AuthResolver> authResolver{};
    std::optional<QString> pickedFile{};  // what the file dialog answers
    int fileDialogs = 0;
    std::shared_ptr<ResponseHistoryRepository> history =
        std::make_shared<ResponseHistoryRepository>(fixedWorkspaceDatabase(w.db), &w.files, &w.clock);
    TabActionsRegistry actions;
    std::optional<std::int64_t> workspace = 1;
    std::function<Future<Json>(std::string)> parseCurl{};
    std::shared_ptr<ICookieRepository> cookies{};
    bool editor = true;
    CollectionBloc* collections = nullptr;
    std::optional<CollectionSelectionResult> choice{};  // what the collection picker answers
    std::vector<std::string> asked;                     // the names the picker proposed
    std::mutex migratedMutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> migrated;
    TabContentWidget* view = nullptr;
    std::vector<std::tuple<std::string, std::int64_t, QString>> curlExports;  // URL, node, title
};

TEST_F(RequestTabViewTest, TypingAUrlAndPressingSendShowsTheResponseAndKeepsTheEdit) {
    open();
    EXPECT_EQ(view->urlField()->lineEdit()->text(), q("https://api.test/users"));
    EXPECT_EQ(view->sendButton()->accessibleName(), q("Send"));
    typeInto(view->urlField()->lineEdit(), q(w.echoUrl("/users?page=2")));
    // The params table follows the URL.
    ASSERT_EQ(view->paramsTable()->rows().size(), 1u);
    EXPECT_EQ(view->paramsTable()->keyBox(0)->lineEdit()->text(), q("page"));
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    const Json body = echoed();
    EXPECT_EQ(body["path"], "/users");
    EXPECT_EQ(body["query"], "page=2");
    ASSERT_TRUE(view->responsePanel()->state().current());
    EXPECT_EQ(view->responsePanel()->state().current()->statusCode, 200);
    EXPECT_EQ(view->responseSection()->currentWidget(), view->responsePanel());
    EXPECT_EQ(w.requests->history().getLatestResponseByNodeId(2)->statusCode, 200);
    // The edit reaches the node 300 ms after the last key.
    w.clock.advance(300ms);
    EXPECT_TRUE(runEventLoopUntil([&] { return w.persisted().url == w.echoUrl("/users"); }, 10000));
    EXPECT_EQ(w.persisted().params.at(0).value, "2");
}

TEST_F(RequestTabViewTest, CredentialsWrittenInTheUrlAreKeptAndSent) {
    open();
    const std::string url = "http://ann:p%40ss@127.0.0.1:" + std::to_string(w.echo.port()) + "/private";
    typeInto(view->urlField()->lineEdit(), q(url));
    EXPECT_EQ(view->tabBloc().state().draft.url, url);
    const Json body = sendAndEcho();
    EXPECT_EQ(body["path"], "/private");
    EXPECT_EQ(echoedHeader(body, "Authorization"), "Basic YW5uOnBAc3M=");  // ann:p@ss
}

TEST_F(RequestTabViewTest, AFormDataFileAndABinaryBodyArePickedAndSent) {
    const auto write = [&](const char* name, const char* content) {
        const auto path = w.responses.path() / name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs(content, f);
        std::fclose(f);
        return q(path.string());
    };
    open();
    typeInto(view->urlField()->lineEdit(), q(w.echoUrl("/upload")));
    view->methodPicker()->setCurrentText(q("POST"));
    view->subTabs()->setCurrentIndex(TabContentWidget::kBodyTab);
    view->bodyTypePicker()->setCurrentText(q("Form Data"));
    settle();
    auto* rows = view->formDataTable();
    QTest::mouseClick(view->addFormDataButton(), Qt::LeftButton);
    settle();
    typeInto(rows->keyBox(0)->lineEdit(), q("note"));
    typeInto(rows->valueBox(0)->lineEdit(), q("hi"));
    typeInto(rows->keyBox(1)->lineEdit(), q("upload"));
    typeInto(rows->valueBox(1)->lineEdit(), q("typed"));
    rows->typeBox(1)->setCurrentIndex(1);
    emit rows->typeBox(1)->activated(1);
    settle();
    EXPECT_EQ(view->tabBloc().state().draft.body.formData[1].type, "File");
    EXPECT_EQ(view->tabBloc().state().draft.body.formData[1].value, "") << "a new type starts without a value";
    ASSERT_TRUE(rows->pickFileButton(1)->isVisibleTo(view));
    EXPECT_FALSE(rows->pickFileButton(0)->isVisibleTo(view));
    pickedFile = write("report.txt", "file-bytes");
    rows->pickFileButton(1)->click();
    settle();
    EXPECT_EQ(q(view->tabBloc().state().draft.body.formData[1].value), *pickedFile);
    Json echoed = sendAndEcho();
    EXPECT_TRUE(echoedHeader(echoed, "Content-Type").starts_with("multipart/form-data; boundary="));
    EXPECT_EQ(echoed["parts"]["upload"]["filename"], "report.txt") << echoed.dump();
    EXPECT_EQ(echoed["parts"]["upload"]["content"], "file-bytes");
    EXPECT_EQ(echoed["parts"]["note"]["content"], "hi");

    view->bodyTypePicker()->setCurrentText(q("Binary"));
    settle();
    ASSERT_TRUE(view->binaryBrowseButton()->isVisibleTo(view));
    pickedFile = write("payload.bin", "binary-bytes");
    view->binaryBrowseButton()->click();
    settle();
    EXPECT_EQ(view->binaryFileName()->text(), q("payload.bin"));
    ASSERT_TRUE(view->binaryRemoveButton()->isVisibleTo(view));
    echoed = sendAndEcho();
    EXPECT_EQ(echoed["body"], "binary-bytes");
    EXPECT_EQ(echoedHeader(echoed, "Content-Type"), "application/octet-stream");
    view->binaryRemoveButton()->click();
    settle();
    EXPECT_EQ(view->tabBloc().state().draft.body.binaryFilePath, "");
    EXPECT_TRUE(view->binaryBrowseButton()->isVisibleTo(view));
    pickedFile.reset();  // cancelled: nothing changes
    view->binaryBrowseButton()->click();
    settle();
    EXPECT_EQ(view->tabBloc().state().draft.body.binaryFilePath, "");
    EXPECT_EQ(fileDialogs, 3);
}

TEST_F(RequestTabViewTest, TheCurlExportButtonOpensTheDialogForTheDraftAsTyped) {
    open();
    ASSERT_NE(view->curlExportButton(), nullptr);
    EXPECT_EQ(view->curlExportButton()->toolTip(), q("Export as cURL"));
    typeInto(view->urlField()->lineEdit(), q("https://api.test/orders"));
    QTest::mouseClick(view->curlExportButton(), Qt::LeftButton);
    using Opened = std::tuple<std::string, std::int64_t, QString>;
    EXPECT_EQ(curlExports, (std::vector<Opened>{{"https://api.test/orders", 2, q("Export cURL")}}));
}

TEST_F(RequestTabViewTest, ParamsHeadersAndARawBodyTypedIntoTheirTablesAreSent) {
    open();
    typeInto(view->urlField()->lineEdit(), q(w.echoUrl("/post")));
    view->methodPicker()->setCurrentText(q("POST"));
    QTest::mouseClick(view->paramsTable()->addButton(), Qt::LeftButton);
    settle();
    typeInto(view->paramsTable()->keyBox(0)->lineEdit(), q("q"));
    typeInto(view->paramsTable()->valueBox(0)->lineEdit(), q("tolvo"));
    EXPECT_EQ(view->urlField()->lineEdit()->text(), q(w.echoUrl("/post?q=tolvo")));
    EXPECT_EQ(view->paramsTable()->shownRows(), 2);  // and a new empty row

    view->subTabs()->setCurrentIndex(TabContentWidget::kHeadersTab);
    QTest::mouseClick(view->headersTable()->addButton(), Qt::LeftButton);
    settle();
    typeInto(view->headersTable()->keyBox(0)->lineEdit(), q("X-Trace"));
    typeInto(view->headersTable()->valueBox(0)->lineEdit(), q("abc"));
    EXPECT_TRUE(view->subTabs()->tabText(TabContentWidget::kHeadersTab).startsWith(q("Headers (")));

    view->subTabs()->setCurrentIndex(TabContentWidget::kBodyTab);
    view->bodyTypePicker()->setCurrentText(q("Raw"));
    settle();
    EXPECT_EQ(view->rawModePicker()->currentText(), q("JSON"));
    auto* control = view->rawBodyEditor()->editor()->control();
    control->setFocus();
    QTest::keyClicks(control, q("{\"n\":1}"));
    settle();
    EXPECT_EQ(view->tabBloc().state().draft.body.rawContent, "{\"n\":1}");

    ASSERT_TRUE(actions.get(2));
    actions.get(2)->send();  // what Ctrl+Enter runs in the active tab
    const Json body = echoed();
    EXPECT_EQ(body["method"], "POST");
    EXPECT_EQ(body["query"], "q=tolvo");
    EXPECT_EQ(echoedHeader(body, "X-Trace"), "abc");
    EXPECT_EQ(echoedHeader(body, "Content-Type"), "application/json");
    EXPECT_EQ(body["body"], "{\"n\":1}");
    // Structural edits are in the node at once; the body a second after the last key.
    w.clock.advance(1s);
    EXPECT_TRUE(runEventLoopUntil(
        [&] {
            const auto r = w.persisted();
            std::vector<std::string> keys;
            for (const auto& h : r.headers) keys.push_back(h.key);
            // The body's Content-Type at the top, the typed header and the empty row after it.
            return r.method == "POST" && r.body.rawContent == "{\"n\":1}" &&
                   keys == std::vector<std::string>{"Content-Type", "X-Trace", ""};
        },
        10000));
}

TEST_F(RequestTabViewTest, EachRowTableStartsEmptyItsAddActionAppendsARowAndTheLastRowGrowsTheTable) {
    open();
    struct Case {
        const char* name;
        int subTab;
        std::optional<QString> bodyType;
        KeyValueTable* table;
        QWidget* add;
        QString title, text;
        std::function<std::size_t(const RequestData&)> rowsOf;
        bool blanksGrow;  // form rows grow on any key; params and headers need a non-blank one
    };
    const Case cases[] = {
        {"params", TabContentWidget::kParamsTab, std::nullopt, view->paramsTable(), view->paramsTable()->addButton(),
         q("No Parameters added"), q("Click 'Add Param' to get started"),
         [](const RequestData& r) { return r.params.size(); }, false},
        {"headers", TabContentWidget::kHeadersTab, std::nullopt, view->headersTable(),
         view->headersTable()->addButton(), q("No Headers added"), q("Click 'Add Header' to get started"),
         [](const RequestData& r) { return r.headers.size(); }, false},
        {"form data", TabContentWidget::kBodyTab, q("Form Data"), view->formDataTable(), view->addFormDataButton(),
         q("No form data added"), q("Click 'Add Form Data' to get started"),
         [](const RequestData& r) { return r.body.formData.size(); }, true},
        {"url-encoded", TabContentWidget::kBodyTab, q("URL Encoded"), view->urlEncodedTable(),
         view->addUrlEncodedButton(), q("No URL encoded data added"), q("Click 'Add URL Encoded' to get started"),
         [](const RequestData& r) { return r.body.urlEncoded.size(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->subTabs()->setCurrentIndex(c.subTab);
        if (c.bodyType) view->bodyTypePicker()->setCurrentText(*c.bodyType);
        settle();
        auto* table = c.table;
        ASSERT_TRUE(table->showsEmptyState());
        EXPECT_TRUE(table->emptyState()->isVisibleTo(view));
        EXPECT_EQ(table->emptyState()->findChild<QLabel*>(q("title"))->text(), c.title);
        EXPECT_EQ(table->emptyState()->findChild<QLabel*>(q("subtitle"))->text(), c.text);
        ASSERT_TRUE(c.add->isVisibleTo(view));

        QTest::mouseClick(c.add, Qt::LeftButton);
        settle();
        EXPECT_FALSE(table->showsEmptyState());
        ASSERT_EQ(table->shownRows(), 1);
        EXPECT_EQ(table->keyBox(0)->lineEdit()->text(), QString());
        EXPECT_EQ(c.rowsOf(view->tabBloc().state().draft), 1u);
        EXPECT_EQ(c.rowsOf(w.persisted()), 0u) << "an added empty row waits for the next write";

        typeInto(table->keyBox(0)->lineEdit(), q("  "));
        EXPECT_EQ(table->shownRows(), c.blanksGrow ? 2 : 1);
        typeInto(table->keyBox(0)->lineEdit(), q("k"));
        ASSERT_EQ(table->shownRows(), 2) << "the first content of the last row gives an empty row below it";
        typeInto(table->valueBox(0)->lineEdit(), q("v"));
        EXPECT_EQ(table->shownRows(), 2) << "only the last row grows the table";
        EXPECT_EQ(table->keyBox(1)->lineEdit()->text(), QString());

        table->removeButton(1)->click();
        settle();
        table->removeButton(0)->click();
        settle();
        EXPECT_EQ(c.rowsOf(view->tabBloc().state().draft), 0u);
        EXPECT_TRUE(table->showsEmptyState()) << "removing the last row shows the empty state again";
    }
}

// Drags row `from` of `table` by its handle and drops it on the upper half of row `onto`, or
// below the last row when `onto` is the number of rows.
void dragRow(KeyValueTable* table, int from, int onto) {
    auto* list = table->dragHandle(from)->parentWidget()->parentWidget()->parentWidget();
    auto* grip = table->dragHandle(from);
    // The handle shows while the pointer is over its row.
    QWidget* row = table->keyBox(from)->parentWidget();
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), row->mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(row, &enter);
    ASSERT_TRUE(grip->isVisible());
    QTest::mouseMove(grip, grip->rect().center());
    QTest::mousePress(grip, Qt::LeftButton, {}, grip->rect().center());
    const auto* target = onto < table->shownRows() ? table->keyBox(onto)->parentWidget() : nullptr;
    const QPoint at = target ? target->mapTo(list, QPoint(10, target->height() / 4))
                             : table->keyBox(onto - 1)->parentWidget()->geometry().bottomLeft() + QPoint(10, 3);
    QTest::mouseMove(grip, grip->mapFrom(list, at));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFrom(list, at));
}

TEST_F(RequestTabViewTest, RowsMoveByTheirHandlesAndTheNewOrderReachesTheNode) {
    RequestData stored{.url = w.echoUrl("/rows"), .method = "POST"};
    stored.params = {Param{.key = "a", .order = 1}, Param{.key = "b", .order = 2}, Param{.key = "c", .order = 3},
                     Param{.order = 4}};
    stored.headers = {Header{.key = "A", .order = 1}, Header{.key = "B", .order = 2}, Header{.key = "C", .order = 3}};
    stored.body.type = BodyType::formData;
    stored.body.formData = {BodyFormData{.key = "a"}, BodyFormData{.key = "b"}, BodyFormData{.key = "c"}};
    stored.body.urlEncoded = {URLEncoded{.key = "a"}, URLEncoded{.key = "b"}, URLEncoded{.key = "c"}};
    w.requests->persistToNode(2, stored);
    open();
    const auto keys = [](const auto& rows) {
        std::string out;
        for (const auto& r : rows) out += r.key.empty() ? "_" : r.key;
        return out;
    };
    struct Case {
        const char* name;
        int subTab;
        std::optional<QString> bodyType;
        KeyValueTable* table;
        std::function<std::string(const RequestData&)> stored;
        int from, onto;
        std::string expected;
    };
    const Case cases[] = {
        // Below the trailing empty row means just above it; the order numbers follow.
        {"params", TabContentWidget::kParamsTab, std::nullopt, view->paramsTable(),
         [&](const RequestData& r) { return keys(r.params); }, 0, 4, "bca_"},
        {"headers", TabContentWidget::kHeadersTab, std::nullopt, view->headersTable(),
         [&](const RequestData& r) { return keys(r.headers); }, 2, 0, "CAB"},
        {"form data", TabContentWidget::kBodyTab, q("Form Data"), view->formDataTable(),
         [&](const RequestData& r) { return keys(r.body.formData); }, 0, 2, "bac"},
        {"url-encoded", TabContentWidget::kBodyTab, q("URL Encoded"), view->urlEncodedTable(),
         [&](const RequestData& r) { return keys(r.body.urlEncoded); }, 1, 3, "acb"},
    };
    // The trailing empty row has no handle; a drop after the last header moves nothing, nor does
    // pressing elsewhere in a row and moving.
    EXPECT_FALSE(view->paramsTable()->hasDragHandle(3));
    EXPECT_TRUE(view->paramsTable()->hasDragHandle(2));
    // A handle shows while the pointer is over its row.
    auto* grip = view->paramsTable()->dragHandle(2);
    EXPECT_EQ(grip->color().alpha(), 0);
    hover(view->paramsTable()->keyBox(2)->parentWidget());
    EXPECT_TRUE(runEventLoopUntil([&] { return grip->color().alpha() == 255; }, 5000));
    unhover(view->paramsTable()->keyBox(2)->parentWidget());
    EXPECT_TRUE(runEventLoopUntil([&] { return grip->color().alpha() == 0; }, 5000));
    view->subTabs()->setCurrentIndex(TabContentWidget::kHeadersTab);
    settle();
    dragRow(view->headersTable(), 0, 3);
    auto* key = view->headersTable()->keyBox(0)->lineEdit();
    QTest::mousePress(key, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseMove(key, QPoint(4, 200));
    QTest::mouseRelease(key, Qt::LeftButton, {}, QPoint(4, 200));
    settle();
    EXPECT_EQ(keys(view->tabBloc().state().draft.headers), "ABC");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->subTabs()->setCurrentIndex(c.subTab);
        if (c.bodyType) view->bodyTypePicker()->setCurrentText(*c.bodyType);
        settle();
        const std::string before = c.stored(w.persisted());
        // A drop where the row stands moves nothing.
        dragRow(c.table, c.from, c.from + 1);
        settle();
        EXPECT_EQ(c.stored(w.persisted()), before);
        dragRow(c.table, c.from, c.onto);
        settle();
        EXPECT_TRUE(runEventLoopUntil([&] { return c.stored(w.persisted()) == c.expected; }, 10000))
            << "a move is written at once: " << c.stored(w.persisted());
        EXPECT_EQ(c.stored(view->tabBloc().state().draft), c.expected);
        EXPECT_EQ(c.table->keyBox(0)->lineEdit()->text(), q(c.expected.substr(0, 1)));
    }
    const auto params = w.persisted().params;
    EXPECT_TRUE(params[0].order < params[1].order && params[1].order < params[2].order);
    const auto headers = w.persisted().headers;  // a Content-Type of the url-encoded body came first
    EXPECT_TRUE(headers[1].order < headers[2].order && headers[2].order < headers[3].order);
}

TEST_F(RequestTabViewTest, AutomaticHeadersAreListedOnAskingAndClashingKeysAreMarked) {
    RequestData stored{.url = w.echoUrl("/auto"), .method = "GET"};
    stored.auth.type = AuthType::bearer;
    stored.auth.token = "t0k";
    stored.headers = {Header{.key = "authorization", .value = "mine", .order = 1},
                      Header{.key = "X-Trace", .value = "1", .order = 2},
                      Header{.key = "x-trace", .value = "2", .order = 3}, Header{.key = "Z", .order = 4},
                      Header{.key = "host", .value = "mine.test", .order = 5}};
    w.requests->persistToNode(2, stored);
    open();
    view->subTabs()->setCurrentIndex(TabContentWidget::kHeadersTab);
    w.clock.advance(500ms);
    settle();
    const auto automatic = [&] { return view->tabBloc().state().autoHeaders; };
    const auto at = [&](const std::string& key) {
        const auto list = automatic();
        return static_cast<int>(std::ranges::find(list, key, &Header::key) - list.begin());
    };
    ASSERT_LT(at("Accept-Encoding"), static_cast<int>(automatic().size()));
    EXPECT_EQ(at("Host"), static_cast<int>(automatic().size())) << "the request's own Host row goes in its place";
    auto* table = view->headersTable();
    auto* toggle = view->autoHeadersToggle();
    ASSERT_TRUE(toggle->isVisibleTo(view));
    EXPECT_EQ(toggle->props().text, QStringLiteral("Show auto headers (%1)").arg(automatic().size()));
    EXPECT_TRUE(table->leadRows().empty()) << "hidden until asked for";
    // The taller toggle beside it does not stretch the add action.
    auto* add = table->findChild<QWidget*>(QStringLiteral("headerAdd"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->height(), add->sizeHint().height());

    // What becomes of each row: the authentication writes over "authorization"; both trace rows
    // go out; "Z" has no value and the own Host replaces the automatic one, so neither is marked.
    const auto marked = [&] {
        std::vector<char32_t> out;
        for (int i = 0; i < table->shownRows(); ++i)
            out.push_back(table->keyMark(i)->isVisibleTo(view) ? table->keyMark(i)->glyph() : 0);
        return out;
    };
    EXPECT_EQ(marked(), (std::vector<char32_t>{glyph::kWarning, glyph::kInfo, glyph::kInfo, 0, 0}));
    EXPECT_EQ(table->keyMark(0)->toolTip(),
              q("Not sent: the Authorization header of the Auth tab goes out in its place"));
    EXPECT_EQ(table->keyMark(1)->toolTip(),
              q("Sent 2 times, in row order: a server may join the values into one, separated by commas"));

    QTest::mouseClick(toggle, Qt::LeftButton);
    settle();
    EXPECT_EQ(toggle->props().text, QStringLiteral("Hide auto headers (%1)").arg(automatic().size()));
    ASSERT_EQ(table->leadRows().size(), automatic().size());
    EXPECT_EQ(table->shownRows(), 5) << "the request's own rows follow";
    const int auth = at("Authorization");
    EXPECT_EQ(table->leadValueText(auth), QString::fromUtf8("Bearer •••")) << "its credentials hidden";
    EXPECT_EQ(table->leadIcon(auth)->glyph(), glyph::kShield);
    EXPECT_EQ(table->leadIcon(auth)->toolTip(), q("Bearer Token\nTo modify, go to Auth tab"));
    EXPECT_FALSE(table->leadIcon(auth)->isVisibleTo(view));
    QTest::mouseMove(table->leadRow(auth), QPoint(30, table->leadRow(auth)->height() / 2));
    EXPECT_TRUE(table->leadIcon(auth)->isVisibleTo(view)) << "shown while the pointer is over its row";
    const int encoding = at("Accept-Encoding");
    EXPECT_EQ(table->leadIcon(encoding)->toolTip(), q("Auto-generated Accept-Encoding"));
    EXPECT_EQ(table->leadIcon(encoding)->glyph(), glyph::kInfo);

    // Each is sent as shown: its box is ticked and cannot be changed here.
    for (int i = 0; i < static_cast<int>(table->leadRows().size()); ++i) {
        EXPECT_TRUE(table->leadActiveBox(i)->isChecked()) << i;
        QTest::mouseClick(table->leadActiveBox(i), Qt::LeftButton);
        EXPECT_TRUE(table->leadActiveBox(i)->isChecked()) << i;
    }
    settle();
    EXPECT_TRUE(std::ranges::all_of(automatic(), &Header::active));

    // A manual row dropped onto the automatic rows stays; removing one takes the manual row.
    auto* grip = table->dragHandle(3);
    hover(table->keyBox(3)->parentWidget());
    QTest::mouseMove(grip, grip->rect().center());
    QTest::mousePress(grip, Qt::LeftButton, {}, grip->rect().center());
    const QPoint onto = grip->mapFromGlobal(table->leadRow(0)->mapToGlobal(QPoint(30, 2)));
    QTest::mouseMove(grip, onto);
    QTest::mouseRelease(grip, Qt::LeftButton, {}, onto);
    settle();
    EXPECT_EQ(view->tabBloc().state().draft.headers.at(3).key, "Z");
    table->removeButton(0)->click();
    settle();
    EXPECT_EQ(view->tabBloc().state().draft.headers.front().key, "X-Trace");

    QTest::mouseClick(toggle, Qt::LeftButton);
    settle();
    EXPECT_TRUE(table->leadRows().empty());
    EXPECT_TRUE(toggle->props().text.startsWith(q("Show auto headers (")));
}

TEST_F(RequestTabViewTest, TabInAParamOrHeaderCellGoesToTheValueThenToTheNextRowsKey) {
    RequestData stored{.url = w.echoUrl("/tab"), .method = "GET"};
    stored.params = {Param{.key = "a", .order = 1}, Param{.key = "b", .order = 2}};
    stored.headers = {Header{.key = "A", .order = 1}, Header{.key = "B", .order = 2}};
    w.requests->persistToNode(2, stored);
    open();
    w.clock.advance(500ms);
    settle();
    view->subTabs()->setCurrentIndex(TabContentWidget::kHeadersTab);
    settle();
    QTest::mouseClick(view->autoHeadersToggle(), Qt::LeftButton);  // the automatic rows are passed over
    settle();
    ASSERT_FALSE(view->headersTable()->leadRows().empty());
    for (const auto& [subTab, table] : {std::pair{TabContentWidget::kParamsTab, view->paramsTable()},
                                        std::pair{TabContentWidget::kHeadersTab, view->headersTable()}}) {
        SCOPED_TRACE(subTab);
        view->subTabs()->setCurrentIndex(subTab);
        settle();
        table->keyBox(0)->lineEdit()->setFocus();
        QTest::keyClick(table->keyBox(0)->lineEdit(), Qt::Key_Tab);
        EXPECT_TRUE(table->valueBox(0)->lineEdit()->hasFocus());
        QTest::keyClick(table->valueBox(0)->lineEdit(), Qt::Key_Tab);
        EXPECT_TRUE(table->keyBox(1)->lineEdit()->hasFocus());
        QTest::keyClick(table->keyBox(1)->lineEdit(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_FALSE(table->keyBox(1)->lineEdit()->hasFocus()) << "Shift+Tab goes back the usual way";
        EXPECT_FALSE(table->valueBox(1)->lineEdit()->hasFocus());
    }
}

TEST_F(RequestTabViewTest, EmptyRowsAreNeitherSentNorMakeAnOpenedRequestUnsaved) {
    RequestData stored{.url = w.echoUrl("/rows"), .method = "POST"};
    stored.params = {Param{.key = "page", .value = "1"}, Param{}};
    stored.headers = {Header{.key = "X-Kept", .value = "yes"}, Header{}};
    stored.body.type = BodyType::urlEncoded;
    stored.body.urlEncoded = {URLEncoded{.key = "a", .value = "1"}, URLEncoded{}};
    w.requests->persistToNode(2, stored);
    open();
    EXPECT_TRUE(view->tabBloc().state().draft.contentEqualsIgnoringIds(view->tabBloc().state().persisted));
    EXPECT_FALSE(view->tabBloc().state().canSave()) << "a stored empty row is no unsaved change";
    EXPECT_EQ(view->paramsTable()->shownRows(), 2);

    view->subTabs()->setCurrentIndex(TabContentWidget::kHeadersTab);
    QTest::mouseClick(view->headersTable()->addButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(view->tabBloc().state().draft.headers.size(), 3u);
    const Json body = sendAndEcho();
    EXPECT_EQ(body["query"], "page=1");
    EXPECT_EQ(echoedHeader(body, "X-Kept"), "yes");
    for (const auto& [name, value] : body["headers"].items()) EXPECT_FALSE(name.empty()) << value.dump();
    EXPECT_EQ(body["body"], "a=1");
}

TEST_F(RequestTabViewTest, WhileARequestRunsSendReadsCancelAndANewSendReplacesIt) {
    open();
    typeInto(view->urlField()->lineEdit(), q(w.slowUrl("/slow")));
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(w.slowRequestsArrived(1));
    settle();
    EXPECT_EQ(view->sendButton()->accessibleName(), q("Cancel"));
    EXPECT_EQ(view->responseSection()->currentWidget()->findChild<QLabel*>(QStringLiteral("requestPhaseText")),
              view->loadingText());
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(std::holds_alternative<RequestExecutionInitial>(view->executionBloc().state()));
    EXPECT_EQ(view->sendButton()->accessibleName(), q("Send"));

    // Sending again while the second slow send runs cancels it with its own reason.
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(w.slowRequestsArrived(2));
    typeInto(view->urlField()->lineEdit(), q(w.slowUrl("/fast")));
    view->send();
    const auto* shown = recorded();
    ASSERT_TRUE(shown);
    EXPECT_EQ(view->executionBloc().lastCancelReason(), "New request started");
    EXPECT_EQ(shown->response->response.body, "fast");
    w.slow.release();
    settle();
    EXPECT_EQ(w.requests->history().getAllResponses(1).size(), 1u);
}

TEST_F(RequestTabViewTest, AFailedSendShowsItsMessageAndClearsSendAndDownload) {
    open();
    typeInto(view->urlField()->lineEdit(), q("http://127.0.0.1:1/unreachable"));
    view->sendAndDownload();
    EXPECT_TRUE(view->downloadAfterSend());
    // A refused connection comes back as an error response; a failure ends the send the same way.
    runEventLoopUntil([&] { return !view->downloadAfterSend(); }, 20000);
    EXPECT_FALSE(std::holds_alternative<RequestExecutionLoading>(view->executionBloc().state()));
    settle();
    EXPECT_FALSE(view->downloadAfterSend());
}

TEST_F(RequestTabViewTest, WithoutAWorkspaceNothingIsSent) {
    workspace.reset();
    open();
    view->sendAndDownload();
    settle();
    EXPECT_TRUE(std::holds_alternative<RequestExecutionInitial>(view->executionBloc().state()));
    EXPECT_FALSE(view->downloadAfterSend());
}

TEST_F(RequestTabViewTest, ClosingTheTabWritesWhatWasTypedAndUnregistersItsActions) {
    open();
    typeInto(view->urlField()->lineEdit(), q("https://api.test/typed-then-closed"));
    EXPECT_TRUE(actions.get(2));
    delete view;
    view = nullptr;
    EXPECT_FALSE(actions.get(2));
    EXPECT_TRUE(runEventLoopUntil([&] { return w.persisted().url == "https://api.test/typed-then-closed"; }, 10000));
}

TEST_F(RequestTabViewTest, AnOutsideChangeReplacesWhatTheEditorsShow) {
    open();
    RequestData outside = w.stored();
    outside.url = "https://api.test/from-elsewhere";
    outside.body.type = BodyType::raw;
    outside.body.rawContent = "outside";
    w.requests->persistToNode(2, outside);
    EXPECT_TRUE(runEventLoopUntil(
        [&] { return view->urlField()->lineEdit()->text() == q("https://api.test/from-elsewhere"); }, 10000));
    settle();
    EXPECT_EQ(view->rawBodyEditor()->editor()->text(), q("outside"));
    EXPECT_EQ(view->bodyTypePicker()->currentText(), q("Raw"));
}

TEST_F(RequestTabViewTest, TestScriptIsADryRunWithTheRequestsOwnVariablesAndASendRunsTheScriptForReal) {
    open();
    typeInto(view->urlField()->lineEdit(), q(w.echoUrl("/scripted")));
    view->tabBloc().add(UpdateVariablesData{R"([{"key":"who","value":"own","isEnabled":true},)"
                                            R"({"key":"off","value":"x","isEnabled":false}])"});
    view->subTabs()->setCurrentIndex(TabContentWidget::kScriptsTab);
    settle();
    auto* screen = view->scriptsScreen();
    ASSERT_NE(screen, nullptr);
    auto* panel = screen->panel();
    CodeForgeEditor* pre = panel->editor(ScriptKind::preRequest);
    pre->replaceRange(0, 0,
                      q("lumo.request.setHeader('X-Trace', 'abc');\n"
                        "console.log('dry', lumo.request.method, lumo.variables.get('who'), "
                        "String(lumo.variables.get('off')));"));
    settle();
    const auto consoleText = [&] { return ScriptsTabView::consoleAsText(view->tabBloc().state().consoleEntries); };

    QTest::mouseClick(panel->testButton(), Qt::LeftButton);
    ASSERT_TRUE(runEventLoopUntil([&] { return consoleText().contains(q("Script completed in")); }, 20000));
    settle();
    EXPECT_TRUE(panel->consoleShown());
    EXPECT_TRUE(consoleText().contains(q("Running pre-request script...")));
    EXPECT_TRUE(consoleText().contains(q("dry GET own undefined"))) << consoleText().toStdString();
    for (const auto& line : view->tabBloc().state().consoleEntries) EXPECT_EQ(line.source, ConsoleSource::requestPre);
    EXPECT_TRUE(w.echo.requests().empty());                      // a dry run sends nothing
    EXPECT_TRUE(view->tabBloc().state().draft.headers.empty());  // nor changes the request

    // After the response: the fixed sample, whatever the request.
    QTest::mouseClick(panel->segment(ScriptKind::postResponse), Qt::LeftButton);
    panel->editor(ScriptKind::postResponse)
        ->replaceRange(0, 0,
                       q("console.log(lumo.response.status, lumo.response.statusText, lumo.response.responseTime, "
                         "lumo.response.json().message);"));
    settle();
    QTest::mouseClick(panel->testButton(), Qt::LeftButton);
    ASSERT_TRUE(runEventLoopUntil([&] { return consoleText().contains(q("200 OK 100 Test response")); }, 20000))
        << consoleText().toStdString();
    QTest::mouseClick(panel->segment(ScriptKind::preRequest), Qt::LeftButton);

    // A script that fails still closes its run.
    pre->replaceRange(0, static_cast<int>(pre->text().size()), q("throw new Error('boom');"));
    settle();
    QTest::mouseClick(panel->testButton(), Qt::LeftButton);
    ASSERT_TRUE(runEventLoopUntil([&] { return consoleText().contains(q("Script error: ")); }, 20000));
    EXPECT_TRUE(consoleText().contains(q("boom")));
    EXPECT_FALSE(screen->isRunning());

    // Scripts changed from outside: a fresh panel on the new text, back on the pre-request script.
    const int before = screen->generation();
    w.clock.advance(1000ms);  // the tab's own edits reach the node first
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto stored = w.persisted();
            return stored.url == w.echoUrl("/scripted") && stored.prescript == "throw new Error('boom');" &&
                   view->tabBloc().idle();
        },
        10000));
    settle();
    RequestData outside = w.persisted();
    outside.prescript = "console.log('from elsewhere');";
    w.requests->persistToNode(2, outside);
    ASSERT_TRUE(runEventLoopUntil([&] { return screen->generation() > before; }, 10000));
    EXPECT_EQ(screen->panel()->editor(ScriptKind::preRequest)->text(), q("console.log('from elsewhere');"));
    EXPECT_FALSE(screen->panel()->consoleShown());
    pre = screen->panel()->editor(ScriptKind::preRequest);

    pre->replaceRange(0, static_cast<int>(pre->text().size()), q("lumo.request.setHeader('X-Trace', 'abc');"));
    settle();
    EXPECT_EQ(echoedHeader(sendAndEcho(), "X-Trace"), "abc");
    // The script is the node's after its pause.
    w.clock.advance(1000ms);
    EXPECT_TRUE(runEventLoopUntil([&] { return w.persisted().prescript.find("X-Trace") != std::string::npos; }, 10000));
}

TEST_F(RequestTabViewTest, TheVariablesSubTabWritesEachEditAndTakesVariablesChangedElsewhere) {
    open();
    view->subTabs()->setCurrentIndex(TabContentWidget::kVariablesTab);
    settle();
    auto* screen = view->variablesScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->editor()->emptyText()->text(), q("No request-level variables defined"));
    EXPECT_TRUE(screen->editor()->emptyState()->isVisible());

    screen->editor()->addButton()->click();
    settle();
    auto* key = screen->editor()->row(0)->keyField()->lineEdit();
    key->setFocus();
    QTest::keyClicks(key, q("region"));
    QTest::keyClicks(screen->editor()->row(0)->valueField()->lineEdit(), q("eu"));
    settle();
    auto rows = Variable::listFromText(view->tabBloc().state().draft.variablesData);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, "region");
    EXPECT_EQ(rows[0].value, "eu");
    EXPECT_EQ(key->cursorPosition(), 6);
    const int firstRevision = screen->revision();

    // Its own write coming back, and a reload with the same variables, keep the editor.
    w.clock.advance(300ms);
    ASSERT_TRUE(
        runEventLoopUntil([&] { return w.persisted().variablesData.find("region") != std::string::npos; }, 10000));
    settle();
    EXPECT_EQ(screen->revision(), firstRevision);
    w.requests->persistToNode(2, w.persisted());
    settle();
    EXPECT_EQ(screen->revision(), firstRevision);

    // Other variables from elsewhere: a fresh editor on them. An element that is not an object is
    // an empty row with a fresh id, written back whole with the next edit.
    RequestData outside = w.persisted();
    outside.variablesData = R"([{"id":"k1","key":"token","value":"t","isEnabled":true,"order":1},7])";
    w.requests->persistToNode(2, outside);
    ASSERT_TRUE(runEventLoopUntil([&] { return screen->revision() > firstRevision; }, 10000));
    settle();
    ASSERT_EQ(screen->editor()->rows().size(), 2u);
    EXPECT_EQ(screen->editor()->row(0)->keyField()->text(), q("token"));
    EXPECT_EQ(screen->editor()->row(1)->keyField()->text(), q(""));
    QTest::keyClicks(screen->editor()->row(1)->keyField()->lineEdit(), q("x"));
    settle();
    rows = Variable::listFromText(view->tabBloc().state().draft.variablesData);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].key, "x");
    EXPECT_EQ(rows[1].id.size(), 36u);

    // Text that is not a list shows an empty editor and stays stored until an edit.
    EXPECT_TRUE(RequestVariablesScreen::parseVariables("{not json").empty());
    EXPECT_TRUE(RequestVariablesScreen::parseVariables(R"({"a":1})").empty());
}

// The save flow, with the notices it shows answered by OK.
class SaveFlowTest : public RequestTabViewTest {
protected:
    void SetUp() override {
        RequestTabViewTest::SetUp();
        ModalDialogs::setDriver([this](QDialog& dialog) {
            auto* notice = dynamic_cast<SaveNoticeDialog*>(&dialog);
            ASSERT_NE(notice, nullptr);
            notices.emplace_back(notice->findChild<QLabel*>(QStringLiteral("saveNoticeTitle"))->text(),
                                 notice->findChild<QLabel*>(QStringLiteral("saveNoticeBody"))->text());
            QTest::mouseClick(buttonWidget(*notice, QStringLiteral("saveNoticeOk")), Qt::LeftButton);
        });
    }
    void TearDown() override {
        ModalDialogs::setDriver({});
        RequestTabViewTest::TearDown();
    }
    void pressSave() {
        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        runEventLoopUntil([&] { return !view->isSaving(); }, 10000);
        settle();
    }
    // An unsaved request, node 5, with no parent.
    TabContentWidget* openUnsaved() {
        auto node = nodeRow(5, 1, "request");
        node.requestJson =
            std::optional<std::string>(RequestData{.url = "https://api.test/orders/42", .method = "post"}.toJson());
        w.db->nodes().insert(node);
        return open(5, TabType::orphanedRequest, "Untitled Request");
    }

    std::vector<std::pair<QString, QString>> notices;
};

TEST_F(SaveFlowTest, AnUnsavedRequestIsPlacedInTheChosenFolderAndTheTabFollowsIt) {
    w.db->nodes().insert(nodeRow(3, 1, "folder", 1));
    openUnsaved();
    ASSERT_TRUE(view->saveButton()->isVisible());
    EXPECT_TRUE(view->saveButton()->isEnabled());
    EXPECT_FALSE(view->viewOnlyBadge()->isVisible());

    // Cancelling the picker saves nothing and leaves the cursor in the URL field.
    pressSave();
    EXPECT_EQ(asked, std::vector<std::string>{"POST 42"});
    EXPECT_FALSE(w.requests->collections().getNodeById(5)->parentId);
    EXPECT_TRUE(view->urlField()->lineEdit()->hasFocus());

    choice = CollectionSelectionResult{.selectedParentId = 3, .requestName = "Order 42"};
    pressSave();
    ASSERT_TRUE(runEventLoopUntil([&] { return view->tabBloc().state().effectiveSourceId.has_value(); }, 10000));
    settle();
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(w.requests->collections().getNodeById(5)->parentId, 3);
    EXPECT_EQ(view->breadcrumbText(), q("collection 1 / folder 3 / Order 42"));
    EXPECT_FALSE(view->saveButton()->isVisible());
    EXPECT_EQ(view->tabContentId(), 5);
    EXPECT_TRUE(actions.get(5));
    {
        std::lock_guard lock(migratedMutex);
        EXPECT_EQ(migrated, (std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 5}}));
    }
}

TEST_F(SaveFlowTest, ASavedHistoryItemMovesTheTabToTheNewRequest) {
    choice = CollectionSelectionResult{.selectedParentId = 1, .requestName = "Again"};
    open(77, TabType::historyItem, "History");
    typeInto(view->urlField()->lineEdit(), q(w.echoUrl("/again")));
    pressSave();
    ASSERT_TRUE(runEventLoopUntil([&] { return view->tabBloc().state().effectiveSourceId.has_value(); }, 10000));
    settle();
    const auto saved = view->tabContentId();
    EXPECT_NE(saved, 77);
    EXPECT_EQ(w.persisted(saved).url, w.echoUrl("/again"));
    // The shortcuts of the tab reach it under the new id, and it sends as a stored request.
    ASSERT_TRUE(actions.get(saved));
    actions.get(saved)->send();
    ASSERT_TRUE(recorded());
    EXPECT_EQ(w.requests->collections().getNodeById(saved)->parentId, 1);
    EXPECT_EQ(view->breadcrumbText(), q("collection 1 / Again"));
}

TEST_F(SaveFlowTest, WhoMayPlaceARequestAndWhatTheyAreTold) {
    editor = false;
    openUnsaved();
    // An unsaved request can be pressed even by a viewer, who is then told why nothing happens.
    EXPECT_TRUE(view->saveButton()->isEnabled());
    EXPECT_TRUE(view->viewOnlyBadge()->isVisible());
    EXPECT_EQ(view->saveButton()->toolTip(), q("Viewers cannot save changes to the server"));
    pressSave();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, q("Viewer Access"));
    EXPECT_TRUE(asked.empty());

    // Two presses in a row start one flow.
    editor = true;
    notices.clear();
    view->save();
    view->save();
    runEventLoopUntil([&] { return !view->isSaving(); }, 10000);
    settle();
    EXPECT_EQ(asked.size(), 1u);

    // An automatic save refused for a request outside any collection is explained once.
    view->tabBloc().add(PersistRequest{999});
    ASSERT_TRUE(runEventLoopUntil([&] { return !notices.empty(); }, 10000));
    settle();
    EXPECT_EQ(notices[0], (std::pair{q("Save Error"),
                                     q("This request cannot be saved because it is not part of any collection. Please "
                                       "add it to a collection first.")}));
    EXPECT_FALSE(view->tabBloc().state().blocPersistentSave);
    EXPECT_FALSE(view->isSaving());
}

TEST_F(SaveFlowTest, AStoredRequestIsMarkedSavedWithoutAPicker) {
    open();
    EXPECT_FALSE(view->saveButton()->isVisible());
    typeInto(view->urlField()->lineEdit(), q("https://api.test/changed"));
    EXPECT_TRUE(view->tabBloc().state().canSave());
    actions.get(2)->save();
    runEventLoopUntil([&] { return !view->isSaving(); }, 10000);
    settle();
    EXPECT_FALSE(view->tabBloc().state().canSave());
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(notices.empty());
}

// A request two levels down, in a folder whose name holds the separator, with the tree's
// state holder to open ancestors with.
class BreadcrumbTest : public RequestTabViewTest {
protected:
    void SetUp() override {
        RequestTabViewTest::SetUp();
        auto collection = nodeRow(11, 1, "collection");
        collection.name = "Shop";
        collection.variablesData = std::string(
            R"([{"key":"a","value":"from-collection","enabled":true},{"key":"b","value":"from-collection","enabled":true}])");
        w.db->nodes().insert(collection);
        auto folder = nodeRow(12, 1, "folder", 11);
        folder.name = "Team / Ops";
        folder.variablesData = std::string(R"([{"key":"b","value":"from-folder","enabled":true}])");
        w.db->nodes().insert(folder);
        auto request = nodeRow(13, 1, "request", 12);
        request.name = "List";
        RequestData data{.url = w.echoUrl("/list"), .method = "GET"};
        data.variablesData =
            R"([{"key":"c","value":"from-request","enabled":true},{"key":"d","value":"off","enabled":false}])";
        request.requestJson = std::optional<std::string>(data.toJson());
        w.db->nodes().insert(request);
        tree = std::make_unique<CollectionBloc>(CollectionBlocDependencies{
            .repository = std::make_shared<CollectionRepository>(
                fixedWorkspaceDatabase(w.db),
                CollectionRepositoryOptions{.tabContent = &w.cache, .clock = &w.clock, .timers = &w.clock}),
            .collectionEvents = &w.events,
            .syncEvents = &sync,
            .timers = &w.clock});
        collections = tree.get();
    }
    void TearDown() override {
        RequestTabViewTest::TearDown();
        tree.reset();
    }
    TabContentWidget* openList() {
        open(13, TabType::apiRequest, "Shop / Team / Ops / List");
        EXPECT_TRUE(runEventLoopUntil([&] { return view->ancestorIds().has_value(); }, 10000));
        settle();
        return view;
    }
    std::vector<std::pair<QString, bool>> shownParts() const {
        std::vector<std::pair<QString, bool>> out;
        for (auto* part : view->breadcrumb()->parts()) out.emplace_back(part->name(), part->isLink());
        return out;
    }

    BroadcastChannel<SyncCoordinatorEvent> sync;
    std::unique_ptr<CollectionBloc> tree;
};

TEST_F(BreadcrumbTest, TheNamesOfTheNodesLinkToTheAncestorsAndFollowRenames) {
    openList();
    EXPECT_EQ(view->ancestorIds(), (std::vector<std::int64_t>{12, 11}));
    using Parts = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(shownParts(), (Parts{{q("Shop"), true}, {q("Team / Ops"), true}, {q("List"), false}}));

    const struct {
        std::int64_t node;
        const char* name;
        Parts parts;
    } renames[] = {
        {12, "Ops", {{q("Shop"), true}, {q("Ops"), true}, {q("List"), false}}},
        {13, "List all", {{q("Shop"), true}, {q("Ops"), true}, {q("List all"), false}}},
        {99, "Elsewhere", {{q("Shop"), true}, {q("Ops"), true}, {q("List all"), false}}},
    };
    for (const auto& r : renames) {
        w.events.emitEvent(NodeRenamed{.nodeId = r.node, .newName = r.name});
        drainEvents();
        EXPECT_EQ(shownParts(), r.parts) << r.name;
    }
    EXPECT_EQ(view->breadcrumbText(), q("Shop / Ops / List all"));
    // Its request variables mark the Variables sub-tab; it has no params.
    EXPECT_TRUE(view->subTabDot(TabContentWidget::kVariablesTab)->isVisible());
    EXPECT_FALSE(view->subTabDot(TabContentWidget::kParamsTab)->isVisible());

    // The first link opens the collection: the tree selects it.
    QTest::mouseClick(view->breadcrumb()->parts()[0], Qt::LeftButton);
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            w.clock.advance(CollectionBloc::kSelectionDebounce);
            const auto* loaded = std::get_if<CollectionLoaded>(&tree->state());
            return loaded && loaded->selectedId == 11;
        },
        10000));
}

TEST_F(BreadcrumbTest, TheEditorsSuggestTheVariablesOfEveryLevelTheNearestWinning) {
    openList();
    ASSERT_TRUE(runEventLoopUntil([&] { return view->tabBloc().state().hierarchyVariables.size() == 3; }, 10000));
    const auto scoped = [](const char* name, const char* value, const char* scope) {
        return RequestUrlOptionModel::fromScopedVariable(q(name), q(value), q(scope));
    };
    EXPECT_EQ(view->tabBloc().state().hierarchyVariables,
              (VariableOptions{scoped("a", "from-collection", "Collection"), scoped("b", "from-folder", "Folder"),
                               scoped("c", "from-request", "Request")}));

    // A change of the folder's variables reaches the tab below it.
    w.db->database().execute("UPDATE nodes SET variables_data = ? WHERE id = 12",
                             {std::string(R"([{"key":"e","value":"new","enabled":true}])")});
    w.events.emitEvent(NodeVariablesChanged{.nodeId = 12});
    EXPECT_TRUE(runEventLoopUntil(
        [&] {
            const auto& shown = view->tabBloc().state().hierarchyVariables;
            return std::ranges::any_of(shown,
                                       [](const RequestUrlOptionModel& o) { return o.name == QStringLiteral("e"); });
        },
        10000));
}

TEST(RequestTabViewRules, TheSubTabsThatHoldSomethingCarryADot) {
    const auto with = [](auto change) {
        RequestTabState state;
        change(state);
        return TabContentWidget::subTabsWithContent(state);
    };
    using Dots = std::vector<bool>;
    const struct {
        const char* what;
        Dots dots;
    } cases[] = {
        {"nothing", with([](RequestTabState&) {})},
        {"an inactive param", with([](RequestTabState& s) { s.draft.params = {Param{.key = "q", .active = false}}; })},
        {"blank rows", with([](RequestTabState& s) {
             s.draft.params = {Param{.key = " "}};
             s.draft.headers = {Header{.value = "\t"}};
         })},
        {"inherited auth", with([](RequestTabState& s) { s.draft.auth.type = AuthType::inheritFromParent; })},
        {"an api key with only a value", with([](RequestTabState& s) {
             Auth key;
             key.type = AuthType::apiKey;
             Json map = key.toMap();
             map["value"] = "secret";
             s.draft.auth = Auth::fromMap(map);
         })},
        {"an inactive header",
         with([](RequestTabState& s) { s.draft.headers = {Header{.key = "X", .active = false}}; })},
        {"an active automatic header",
         with([](RequestTabState& s) { s.autoHeaders = {Header{.key = "Host", .value = "a"}}; })},
        {"a raw body", with([](RequestTabState& s) {
             s.draft.body.type = BodyType::raw;
             s.draft.body.rawContent = "{}";
         })},
        {"a GraphQL body without a query", with([](RequestTabState& s) {
             s.draft.body.type = BodyType::graphql;
             s.draft.body.graphqlVariables = "{}";
         })},
        {"a raw text under another type", with([](RequestTabState& s) {
             s.draft.body.type = BodyType::none;
             s.draft.body.rawContent = "{}";
         })},
    };
    const Dots expected[] = {
        {false, false, false, false, false, false}, {true, false, false, false, false, false},
        {false, false, false, false, false, false}, {false, true, false, false, false, false},
        {false, true, false, false, false, false},  {false, false, true, false, false, false},
        {false, false, true, false, false, false},  {false, false, false, true, false, false},
        {false, false, false, false, false, false}, {false, false, false, false, false, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].dots, expected[i]) << cases[i].what;
}

TEST(SaveFlowRules, SuggestedNames) {
    const std::string long31(31, 'a');
    const std::string long30(30, 'a');
    const struct {
        std::string method, url, name;
    } cases[] = {
        {"get", "https://api.test/users/", "GET users"},
        {"post", "https://api.test", "POST api.test"},
        {" GET ", "  ", "GET Request"},
        {"", "", "New Request"},
        {"GET", "?" + long31, "GET ?" + long30.substr(0, 29) + "..."},
        {"GET", "?" + long30.substr(0, 29), "GET ?" + long30.substr(0, 29)},
        {"GET", "http://[::1", "GET http://[::1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(suggestedRequestName(RequestData{.url = c.url, .method = c.method}), c.name)
            << c.method << " " << c.url;
}

TEST(RequestTabViewRules, NamesAndFileExtensions) {
    EXPECT_EQ(TabContentWidget::requestNameOf("Api / Users / Get one "), "Get one");
    EXPECT_EQ(TabContentWidget::requestNameOf(""), "");
    EXPECT_EQ(TabContentWidget::responseFileExtension("application/json; charset=utf-8"), QStringLiteral("json"));
    EXPECT_EQ(TabContentWidget::responseFileExtension("application/xhtml+xml"), QStringLiteral("html"));
    EXPECT_EQ(TabContentWidget::responseFileExtension("text/javascript"), QStringLiteral("js"));
    EXPECT_EQ(TabContentWidget::responseFileExtension(""), QStringLiteral("txt"));
}

}  // namespace
}  // namespace tolvo::testing

namespace tolvo::testing {
namespace {

class RequestAuthTest : public RequestTabViewTest {
protected:
    AuthorizationScreen* authTab() {
        view->subTabs()->setCurrentIndex(TabContentWidget::kAuthTab);
        settle();
        return view->authScreen();
    }
    void pick(AuthorizationScreen* screen, AuthType type) {
        const auto& labels = authLabels();
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i].first == type) {
                screen->typePicker()->setCurrentIndex(static_cast<int>(i));
                emit screen->typePicker()->activated(static_cast<int>(i));
            }
        settle();
    }
    QLineEdit* field(AuthorizationScreen* screen, const char* name) {
        auto* box = screen->fieldsEditor()->input(QString::fromLatin1(name));
        EXPECT_NE(box, nullptr) << name;
        return box->lineEdit();
    }
};

TEST_F(RequestAuthTest, EachSchemeTypedIntoItsEditorIsSentAsItsHeaderOrQuery) {
    open();
    typeInto(view->urlField()->lineEdit(), q(w.echoUrl("/auth")));
    auto* screen = authTab();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->noticeText(), q("This request does not use any authorization"));

    pick(screen, AuthType::basic);
    typeInto(field(screen, "basicAuth_username"), q("ann"));
    typeInto(field(screen, "basicAuth_password"), q("pw"));
    EXPECT_FALSE(screen->fieldsEditor()->isShownInClear(QStringLiteral("basicAuth_password")));
    EXPECT_EQ(echoedHeader(sendAndEcho(), "Authorization"), "Basic YW5uOnB3");

    // Nothing carries over between schemes.
    pick(screen, AuthType::bearer);
    EXPECT_EQ(view->tabBloc().state().draft.auth.username, "");
    typeInto(field(screen, "bearerAuth_token"), q("t0k"));
    EXPECT_EQ(echoedHeader(sendAndEcho(), "Authorization"), "Bearer t0k");

    pick(screen, AuthType::apiKey);
    typeInto(field(screen, "apiKeyKey"), q("api_key"));
    typeInto(field(screen, "apiKeyValue"), q("secret"));
    auto* addTo = screen->fieldsEditor()->choice(QStringLiteral("apiKeyAddTo"));
    addTo->setCurrentIndex(1);
    emit addTo->activated(1);
    settle();
    EXPECT_EQ(view->tabBloc().state().draft.auth.apiIn, "query");
    EXPECT_EQ(sendAndEcho()["query"], "api_key=secret");
    // The auth reaches the node with the next text write.
    w.clock.advance(300ms);
    EXPECT_TRUE(runEventLoopUntil([&] { return w.persisted().auth.apiValue == "secret"; }, 10000));
}

TEST_F(RequestAuthTest, AnApiKeySentInTheQueryIsShownAboveTheParamsMaskedAndReadOnly) {
    open();
    auto* params = view->paramsTable();
    ASSERT_TRUE(params->showsEmptyState());
    auto* screen = authTab();
    pick(screen, AuthType::apiKey);
    typeInto(field(screen, "apiKeyKey"), q("api_key"));
    typeInto(field(screen, "apiKeyValue"), q("abc{{token}}"));
    EXPECT_TRUE(params->leadRows().empty())
        << "a key sent in a header is no param: " << view->tabBloc().state().draft.auth.apiIn;
    auto* addTo = screen->fieldsEditor()->choice(QStringLiteral("apiKeyAddTo"));
    addTo->setCurrentIndex(1);
    emit addTo->activated(1);
    settle();

    view->subTabs()->setCurrentIndex(TabContentWidget::kParamsTab);
    settle();
    EXPECT_FALSE(params->showsEmptyState());
    ASSERT_EQ(params->leadRows().size(), 1u);
    EXPECT_TRUE(params->leadRow(0)->isVisibleTo(view));
    EXPECT_EQ(params->leadKeyText(0), q("api_key"));
    EXPECT_EQ(params->leadValueText(0), QString::fromUtf8("•••{{token}}"));
    EXPECT_EQ(params->leadIcon(0)->toolTip(), q("This param is managed by Authentication"));
    EXPECT_TRUE(params->leadIcon(0)->isVisibleTo(view));
    EXPECT_TRUE(params->leadActiveBox(0)->isChecked());
    EXPECT_FALSE(params->leadActiveBox(0)->isEnabled());
    EXPECT_EQ(params->shownRows(), 0) << "nor is it one of the request's params";
    EXPECT_TRUE(view->tabBloc().state().draft.params.empty());

    // A param of the request's own comes below it.
    QTest::mouseClick(params->addButton(), Qt::LeftButton);
    settle();
    typeInto(params->keyBox(0)->lineEdit(), q("page"));
    ASSERT_EQ(params->shownRows(), 2);
    EXPECT_EQ(params->leadRows().size(), 1u);
    EXPECT_LT(params->leadRow(0)->y(), params->keyBox(0)->parentWidget()->y());
    EXPECT_EQ(view->tabBloc().state().draft.params.size(), 2u);

    // Without a key name there is nothing to show.
    screen = authTab();
    auto* keyName = field(screen, "apiKeyKey");
    keyName->setFocus();
    keyName->selectAll();
    QTest::keyClick(keyName, Qt::Key_Delete);
    settle();
    EXPECT_TRUE(params->leadRows().empty());
}

TEST(RequestTabViewRules, AnApiKeyValueIsMaskedButItsReferencesStayReadable) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"{{token}}", "{{token}}"},
        {"{{a}}x{{b}}", "{{a}}x{{b}}"},  // begins and ends as a reference: shown as it is
        {"secret", "••••••"},
        {"abc{{token}}", "•••{{token}}"},
        {"{{token}}!", "{{token}}•"},
        {"a{{b}}c{{d", "•{{b}}••••"},  // a "{{" without its "}}" is hidden like other text
        {"}}{{", "••••"},
    };
    for (const auto& [value, shown] : cases)
        EXPECT_EQ(TabContentWidget::obscureAuthValue(QString::fromUtf8(value)), QString::fromUtf8(shown)) << value;
}

TEST_F(RequestAuthTest, ASecretThatIsAReferenceIsReadableAndTheToggleIsPerVisit) {
    open();
    auto* screen = authTab();
    pick(screen, AuthType::bearer);
    auto* token = field(screen, "bearerAuth_token");
    typeInto(token, q("{{token}}"));
    EXPECT_TRUE(screen->fieldsEditor()->isShownInClear(QStringLiteral("bearerAuth_token")));
    EXPECT_FALSE(screen->fieldsEditor()->showToggle(QStringLiteral("bearerAuth_token"))->isVisibleTo(screen));
    typeInto(token, q("plain"));
    EXPECT_FALSE(screen->fieldsEditor()->isShownInClear(QStringLiteral("bearerAuth_token")));
    screen->fieldsEditor()->showToggle(QStringLiteral("bearerAuth_token"))->click();
    EXPECT_TRUE(screen->fieldsEditor()->isShownInClear(QStringLiteral("bearerAuth_token")));
    view->subTabs()->setCurrentIndex(TabContentWidget::kParamsTab);
    screen = authTab();
    EXPECT_EQ(field(screen, "bearerAuth_token")->text(), q("plain"));
    EXPECT_FALSE(screen->fieldsEditor()->isShownInClear(QStringLiteral("bearerAuth_token")));
}

TEST_F(RequestAuthTest, AJwtIsSignedFromItsFieldsAndSent) {
    open();
    typeInto(view->urlField()->lineEdit(), q(w.echoUrl("/jwt")));
    auto* screen = authTab();
    pick(screen, AuthType::jwt);
    ASSERT_TRUE(screen->jwtEditor());
    EXPECT_EQ(screen->jwtEditor()->preview()->text(), q("Configure fields above to generate token"));
    typeInto(screen->jwtEditor()->secret()->lineEdit(), q("a-secret-that-is-long-enough-for-hs256!!"));
    EXPECT_TRUE(screen->jwtEditor()->preview()->text().startsWith(q("Authorization: Bearer ey")));
    EXPECT_TRUE(echoedHeader(sendAndEcho(), "Authorization").starts_with("Bearer ey"));
}

TEST_F(RequestAuthTest, AnInheritedAuthNamesTheCollectionItComesFromAndATokenFetchedIsSent) {
    Auth bearer;
    bearer.type = AuthType::bearer;
    bearer.token = "from-collection";
    auto collection = nodeRow(20, 1, "collection");
    collection.name = "Secured";
    collection.authData = std::optional<std::string>(bearer.toMap().dump());
    w.db->nodes().insert(collection);
    auto request = nodeRow(21, 1, "request", 20);
    RequestData inherits{.url = w.echoUrl("/inherited"), .method = "GET"};
    inherits.auth.type = AuthType::inheritFromParent;
    request.requestJson = std::optional<std::string>(inherits.toJson());
    w.db->nodes().insert(request);
    authResolver = std::make_shared<AuthResolver>(repositoryAuthNodeLookup(std::make_shared<CollectionRepository>(
        fixedWorkspaceDatabase(w.db),
        CollectionRepositoryOptions{.tabContent = &w.cache, .clock = &w.clock, .timers = &w.clock})));
    open(21, TabType::apiRequest, "Secured / Inherits");
    auto* screen = authTab();
    ASSERT_NE(screen->inheritedView(), nullptr);
    EXPECT_TRUE(runEventLoopUntil(
        [&] { return screen->inheritedView()->headline()->text() == q("Inheriting Bearer Token"); }, 10000));
    EXPECT_EQ(screen->inheritedView()->source()->text(), q("from Collection: Secured"));
    EXPECT_EQ(echoedHeader(sendAndEcho(), "Authorization"), "Bearer from-collection");

    // OAuth 2.0 in the request's own editor: a token fetched goes into the draft and is sent.
    testkit::FakeOAuthServer tokens;
    tokens.start();
    pick(screen, AuthType::oauth2);
    ASSERT_NE(screen->oauth2Editor(), nullptr);
    typeInto(screen->oauth2Editor()->fields()->input(QStringLiteral("oauth2TokenURL"))->lineEdit(),
             q(tokens.tokenUrl()));
    screen->oauth2Editor()->primaryButton()->click();
    ASSERT_TRUE(
        runEventLoopUntil([&] { return view->tabBloc().state().draft.auth.oauth2AccessToken == "tok-1"; }, 20000));
    EXPECT_EQ(echoedHeader(sendAndEcho(), "Authorization"), "Bearer tok-1");
}

TEST(AuthEditorTables, EverySchemeHasALabelAndTheFieldEditorsTheirRows) {
    EXPECT_EQ(authLabels().size(), 12u);
    EXPECT_EQ(authLabel(AuthType::inheritFromParent), QStringLiteral("Inherit auth from parent"));
    for (auto type : {AuthType::basic, AuthType::bearer, AuthType::apiKey, AuthType::digest, AuthType::hawk,
                      AuthType::ntlm, AuthType::awsSigV4, AuthType::oauth1})
        EXPECT_FALSE(authFieldsOf(type).empty()) << authLabel(type).toStdString();
    EXPECT_TRUE(authFieldsOf(AuthType::none).empty());
}

}  // namespace
}  // namespace tolvo::testing

namespace tolvo::testing {
namespace {

// Commands pasted into the URL field, parsed by the real tolvo-cli.
class CurlPasteTest : public RequestTabViewTest {
protected:
    void SetUp() override {
        RequestTabViewTest::SetUp();
        parseCurl = [this](std::string command) { return cli.parseCurl(std::move(command)); };
        cookies = std::make_shared<CookieRepository>(
            [db = w.db]() -> std::shared_ptr<ICookieTable> { return std::make_shared<WorkspaceCookieTable>(db); },
            [ids = std::make_shared<std::atomic<std::int64_t>>(500)] { return ids->fetch_add(1); });
        open();
    }
    QLineEdit* url() { return view->urlField()->lineEdit(); }
    // Pastes `text` over the whole field in one change, as the clipboard does.
    void paste(const QString& text) {
        url()->setFocus();
        url()->selectAll();
        url()->insert(text);
        settle();
    }
    void leave() {
        url()->clearFocus();
        settle();
    }
    bool until(const std::function<bool()>& done) { return runEventLoopUntil(done, 20000) && (settle(), true); }

    TolvoCli cli{TolvoCliOptions{.applicationDirectory = TOLVO_BIN_DIR,
                                 .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                                 .timers = &TimerFactory::system()}};
};

TEST_F(CurlPasteTest, ACommandIsAppliedWhenTheFieldIsLeftItsCookiesStoredAndUndoPutsTheRequestBack) {
    paste(q("curl 'https://x.test/a?q=1' -H 'X-A: b' -b 'sid=1; theme=dark' -X PUT"));
    // Nothing reaches the draft while the user stays in the field.
    EXPECT_EQ(view->tabBloc().state().draft.url, "https://api.test/users");
    leave();
    ASSERT_TRUE(until([&] { return view->tabBloc().state().curlPasteSnapshot.has_value(); }));
    const auto& draft = view->tabBloc().state().draft;
    EXPECT_EQ(draft.method, "PUT");
    EXPECT_EQ(url()->text(), q("https://x.test/a?q=1"));
    EXPECT_EQ(url()->cursorPosition(), url()->text().size());
    EXPECT_EQ(view->methodPicker()->currentText(), q("PUT"));
    EXPECT_TRUE(view->curlBanner()->isVisible());
    EXPECT_EQ(view->curlBannerText()->text(), q("Applied cURL"));
    ASSERT_TRUE(until([&] { return cookies->fetchCookies(1).size() == 2; }));
    for (const auto& cookie : cookies->fetchCookies(1)) EXPECT_EQ(cookie.domain, "x.test");

    QTest::mouseClick(view->curlUndoLink(), Qt::LeftButton);
    settle();
    EXPECT_EQ(url()->text(), q("https://api.test/users"));
    EXPECT_EQ(view->methodPicker()->currentText(), q("GET"));
    EXPECT_FALSE(view->curlBanner()->isVisible());
}

TEST_F(CurlPasteTest, ACommandThatCannotBeAppliedPutsThePreviousUrlBackAndSaysWhy) {
    const struct {
        const char* command;
        const char* message;
    } cases[] = {
        {"curl -X PROPFIND https://x.test/a",
         "Unsupported HTTP method \"PROPFIND\". Allowed: GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS."},
        // The CLI's own reason, first line only.
        {"curl -X POST -H 'A: b' --data-raw xyz", "Error: no URL found in curl command"},
    };
    for (const auto& c : cases) {
        paste(q(c.command));
        leave();
        ASSERT_TRUE(until([&] { return view->tabBloc().state().curlPasteError.has_value(); })) << c.command;
        EXPECT_EQ(*view->tabBloc().state().curlPasteError, c.message);
        EXPECT_EQ(url()->text(), q("https://api.test/users"));
        EXPECT_EQ(view->tabBloc().state().draft, w.stored());
        EXPECT_EQ(view->curlBannerText()->text(), q("Couldn't parse cURL: ") + q(c.message));
        EXPECT_FALSE(view->curlUndoLink()->isVisible());
        QTest::mouseClick(view->curlBannerClose(), Qt::LeftButton);
        settle();
        EXPECT_FALSE(view->curlBanner()->isVisible());
    }
}

TEST_F(CurlPasteTest, AnEditedPasteIsAnAddressEscapeLeavesTheFieldAndANewAddressUndoesTheApplied) {
    paste(q("curl https://x.test/first"));
    QTest::keyClick(url(), Qt::Key_Backspace);
    leave();
    EXPECT_EQ(view->tabBloc().state().draft.url, "curl https://x.test/firs");
    EXPECT_FALSE(view->tabBloc().state().curlPasteSnapshot);

    paste(q("curl https://x.test/second -H 'X-B: c'"));
    QTest::keyClick(url(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(url()->hasFocus());
    ASSERT_TRUE(until([&] { return view->tabBloc().state().curlPasteSnapshot.has_value(); }));
    EXPECT_EQ(view->tabBloc().state().draft.url, "https://x.test/second");

    // An address pasted within the undo period replaces the command's request by the one before it.
    paste(q("https://fresh.test/path"));
    EXPECT_EQ(url()->text(), q("https://fresh.test/path"));
    EXPECT_FALSE(view->tabBloc().state().curlPasteSnapshot);
    const auto& draft = view->tabBloc().state().draft;
    EXPECT_EQ(draft.url, "https://fresh.test/path");
    EXPECT_EQ(draft.headers, RequestData{}.headers);
    EXPECT_EQ(draft.prescript, w.stored().prescript);
}

TEST(CurlPasteRules, RecognitionFailuresAndRequests) {
    CurlPasteTracker typed;
    // Typed key by key, a command is never a paste.
    QString text;
    for (QChar c : QStringLiteral("curl https://x.test/a")) {
        const QString before = text;
        text += c;
        EXPECT_FALSE(typed.takeChange(text, before, before)) << text.toStdString();
    }
    CurlPasteTracker pasted;
    EXPECT_TRUE(pasted.takeChange(QStringLiteral("CURL\\\n https://x.test/a"), QStringLiteral("https://old.test/"),
                                  QStringLiteral("https://old.test/?a=1")));
    const auto leaving = pasted.leave();
    ASSERT_TRUE(leaving);
    EXPECT_TRUE(leaving->convert);
    EXPECT_EQ(leaving->revert, QStringLiteral("https://old.test/?a=1"));
    EXPECT_FALSE(pasted.pending());

    EXPECT_TRUE(replacesWithAddress(QStringLiteral("https://b.test/x"), QStringLiteral("https://a.test/y")));
    EXPECT_FALSE(replacesWithAddress(QStringLiteral("https://a.test/yz"), QStringLiteral("https://a.test/y")));
    EXPECT_FALSE(replacesWithAddress(QStringLiteral("ftp://b.test/x"), QStringLiteral("https://a.test/y")));

    const struct {
        std::exception_ptr failure;
        const char* message;
    } failures[] = {
        {std::make_exception_ptr(TolvoCliTimeoutException("slow", 10s)), "cURL parser timed out"},
        {std::make_exception_ptr(TolvoCliException("parse-curl", 1, "  first line\nsecond line\n")), "first line"},
        {std::make_exception_ptr(TolvoCliException("parse-curl", 1, " \n ")), "Failed to parse cURL command"},
        {std::make_exception_ptr(TolvoCliNotFoundError("tolvo-cli not found")),
         "cURL parser unavailable: tolvo-cli not found"},
        {std::make_exception_ptr(std::runtime_error("pipe broke")), "Failed to parse cURL: pipe broke"},
    };
    for (const auto& f : failures) EXPECT_EQ(curlParseFailureMessage(f.failure), f.message);

    EXPECT_EQ(curlPasteRequest(Json{{"url", ""}}).error(), "cURL command is missing a URL");
    EXPECT_EQ(curlPasteRequest(Json{{"url", "https://x.test/"}, {"method", "patch"}})->method, "PATCH");
    EXPECT_TRUE(curlPasteRequest(Json{{"url", 5}}).error().starts_with("Failed to translate cURL output: "));
}

}  // namespace
}  // namespace tolvo::testing

namespace tolvo::testing {
namespace {

// A GraphQL body against a loopback GraphQL endpoint.
class GraphQLBodyTest : public RequestTabViewTest {
protected:
    void useGraphQL() {
        view->subTabs()->setCurrentIndex(TabContentWidget::kBodyTab);
        view->bodyTypePicker()->setCurrentIndex(5);
        settle();
        ASSERT_EQ(view->tabBloc().state().draft.body.type, BodyType::graphql);
    }
    void fetch() {
        view->fetchSchemaButton()->click();
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return !view->schemaBloc()->state().loading && view->schemaBloc()->idle(); }, 20000));
        settle();
    }
    QString caption() const { return view->fetchSchemaButton()->props().text; }
    std::size_t introspections() const { return server.requests().size(); }

    testkit::GraphQLServer server;
};

TEST_F(GraphQLBodyTest, FetchSchemaUsesTheSharedCacheReFetchAsksAgainAndAFailureKeepsTheSchema) {
    open();
    typeInto(view->urlField()->lineEdit(), q(server.endpoint()));
    view->subTabs()->setCurrentIndex(TabContentWidget::kHeadersTab);
    QTest::mouseClick(view->headersTable()->addButton(), Qt::LeftButton);
    settle();
    typeInto(view->headersTable()->keyBox(0)->lineEdit(), q("Authorization"));
    typeInto(view->headersTable()->valueBox(0)->lineEdit(), q("Bearer live"));
    useGraphQL();
    EXPECT_EQ(caption(), q("Fetch Schema"));
    EXPECT_EQ(view->fetchSchemaButton()->toolTip(), q("Fetch GraphQL schema via introspection"));
    ASSERT_NE(view->graphqlEditor(), nullptr);
    EXPECT_FALSE(view->graphqlEditor()->explorerButton()->isVisibleTo(view));

    fetch();
    ASSERT_TRUE(view->schemaBloc()->state().schema);
    EXPECT_EQ(caption(), q("Re-fetch"));
    EXPECT_EQ(view->fetchSchemaButton()->toolTip(), q("Re-fetch schema from server"));
    EXPECT_TRUE(view->graphqlEditor()->explorerButton()->isVisibleTo(view));
    EXPECT_EQ(introspections(), 1u);
    EXPECT_EQ(server.lastAuthorization(), "Bearer live");

    // Another tab with the same URL text finds the schema without a request.
    GraphQLSchemaBloc other({.introspection = &introspection, .cache = &schemaCache});
    other.add(FetchGraphQLSchema{server.endpoint(), {}});
    ASSERT_TRUE(runEventLoopUntil([&] { return other.state().schema != nullptr; }, 10000));
    EXPECT_EQ(introspections(), 1u);

    fetch();  // "Re-fetch" always asks
    EXPECT_EQ(introspections(), 2u);
    const auto schema = view->schemaBloc()->state().schema;
    server.answer(500, "oops");
    fetch();
    EXPECT_EQ(view->schemaBloc()->state().schema, schema) << "a failed re-fetch keeps the schema";
    EXPECT_TRUE(view->schemaWarning()->isVisibleTo(view));
    EXPECT_EQ(view->schemaWarning()->toolTip(), q("Server error (500). Try again later."));
    EXPECT_EQ(caption(), q("Re-fetch"));

    // Another body type forgets the schema.
    view->bodyTypePicker()->setCurrentIndex(3);
    settle();
    useGraphQL();
    EXPECT_EQ(caption(), q("Fetch Schema"));
    EXPECT_FALSE(view->schemaWarning()->isVisibleTo(view));

    view->urlField()->lineEdit()->setFocus();
    view->urlField()->lineEdit()->selectAll();
    QTest::keyClick(view->urlField()->lineEdit(), Qt::Key_Backspace);
    settle();
    fetch();
    EXPECT_EQ(view->schemaWarning()->toolTip(), q("Enter a URL first"));
    EXPECT_EQ(introspections(), 3u);
}

TEST_F(GraphQLBodyTest, TheEditorReportsAfterAPauseAndABodyChangedElsewhereGivesAFreshEditor) {
    open();
    useGraphQL();
    QPointer<GraphQLEditor> editor = view->graphqlEditor();
    drainEvents();
    EXPECT_EQ(editor->variablesEditor()->editor()->text(), QString()) << "\"{}\" shows as an empty editor";
    editor->queryEditor()->editor()->control()->setFocus();
    QTest::keyClicks(editor->queryEditor()->editor()->control(), q("{ me }"));
    EXPECT_EQ(view->tabBloc().state().draft.body.graphqlQuery, "");
    w.clock.advance(300ms);
    settle();
    EXPECT_EQ(view->tabBloc().state().draft.body.graphqlQuery, "{ me }");
    EXPECT_EQ(view->tabBloc().state().draft.body.graphqlVariables, "{}");

    RequestData elsewhere = view->tabBloc().state().draft;
    elsewhere.body.graphqlQuery = "{ users { id } }";
    w.requests->persistToNode(2, elsewhere);
    ASSERT_TRUE(runEventLoopUntil([&] { return editor.isNull() && view->graphqlEditor(); }, 10000));
    drainEvents();
    EXPECT_EQ(view->graphqlEditor()->queryEditor()->editor()->text(), q("{ users { id } }"));
}

TEST(GraphQLBodyRules, IntrospectionCarriesTheActiveHeadersWithKeyAndValueTheLaterWinning) {
    const std::vector<Header> headers{{.key = "A", .value = "1"},
                                      {.key = "B", .value = "off", .active = false},
                                      {.key = "", .value = "x"},
                                      {.key = "C", .value = ""},
                                      {.key = "A", .value = "2"}};
    EXPECT_EQ(introspectionHeaders(headers), (std::map<std::string, std::string>{{"A", "2"}}));
}

}  // namespace
}  // namespace tolvo::testing
