// What the running application gives its request tabs, reached as a user reaches it: the active
// environment's variables in every input, the response panel's fold and history, history tabs
// with their stored response, the history panel's URLs, the Cookies button, the state a tab keeps
// while it has no view, the method colours and the JWT editor.
#include <QCheckBox>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "core/cache/tab_operation_queue.h"
#include "presentation/common/environment_variable_code_forge_editor.h"
#include "presentation/common/response_viewer/code_forge_response_viewer.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/common/response_viewer/response_placeholders.h"
#include "presentation/context_selector/context_selector.h"
#include "presentation/context_selector/environment_picker.h"
#include "presentation/dialogs/collection_selection/collection_selection_dialog.h"
#include "presentation/dialogs/cookie_edit_dialog.h"
#include "presentation/dialogs/cookie_manager_dialog.h"
#include "presentation/dialogs/cookie_manager_rows.h"
#include "presentation/environment/environment_variable_edit_modal.h"
#include "presentation/environment/environments_list_view.h"
#include "presentation/request/auth_editors.h"
#include "presentation/request/graphql_editor.h"
#include "presentation/request/request_scripts_screen.h"
#include "presentation/scripts/scripts_tab_view.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"
#include "presentation/widgets/code_editor/variable_reference.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/text_inputs.h"
#include "request_tab_fixture.h"
#include "tab_walk.h"

namespace tolvo::testing {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

struct RequestTabWiring : RequestTabApp {
    // Whether some pixel inside `area` of `image` is of `colour` (anti-aliased letters have a few
    // in their cores).
    static bool drawsColour(const QImage& image, QRect area, const QColor& colour, int tolerance = 24) {
        const qreal ratio = image.devicePixelRatio();
        area = QRect(area.topLeft() * ratio, area.size() * ratio).intersected(image.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) <= tolerance &&
                    std::abs(c.green() - colour.green()) <= tolerance &&
                    std::abs(c.blue() - colour.blue()) <= tolerance)
                    return true;
            }
        return false;
    }
    static bool known(EnvironmentVariableSuggestBox* box, const QString& name) {
        const auto& names = box->highlighter()->resolvedVariableNames();
        return names && names->contains(name);
    }
};

TEST_F(RequestTabWiring, InputsSuggestAndColourTheActiveEnvironmentsVariablesAndSendsUseThem) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    const auto dev = environmentWith("Dev", "baseUrl", server.baseUrl());
    const auto prod = environmentWith("Prod", "prodOnly", "x");
    ASSERT_NO_FATAL_FAILURE(activate(dev));

    auto* box = tab->urlField();
    typeInto(box->lineEdit(), QStringLiteral("{{"));
    ASSERT_TRUE(waitFor([&] {
        return std::ranges::any_of(box->options(), [](const auto& o) { return o.name == QStringLiteral("baseUrl"); });
    }));
    typeInto(box->lineEdit(), QStringLiteral("b"), false);
    ASSERT_TRUE(waitFor([&] { return box->suggestBox()->isOpen(); }));
    typeInto(box->lineEdit(), QStringLiteral("{{baseUrl}}/echo?from=env"));
    ASSERT_TRUE(waitFor([&] { return known(box, QStringLiteral("baseUrl")); }));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->path, "/echo");
    EXPECT_EQ(sent->query, "from=env");

    // Another active environment: its names are the known ones, in the params table too.
    ASSERT_NO_FATAL_FAILURE(activate(prod));
    ASSERT_TRUE(
        waitFor([&] { return known(box, QStringLiteral("prodOnly")) && !known(box, QStringLiteral("baseUrl")); }));
    EXPECT_TRUE(waitFor([&] { return known(tab->paramsTable()->keyBox(0), QStringLiteral("prodOnly")); }));
}

// Closing a tab takes its inputs' suggestion lists with it: the URL field's, open as Ctrl+W
// comes, and the body editor's, whose tab goes by its close button. Nothing of the closed tab is left over the window,
// the next tab suggests as before, and the application quits with that one's list still open.
TEST_F(RequestTabWiring, ATabClosedWhileASuggestionListIsOpenTakesItAlongAndTheNextTabSuggests) {
    ASSERT_NE(openNewRequest(), nullptr);
    ASSERT_NO_FATAL_FAILURE(activate(environmentWith("Dev", "baseUrl", server.baseUrl())));
    // By name: the dropdown has no meta-object of its own.
    const auto dropdowns = [&] { return window()->findChildren<QWidget*>(QStringLiteral("suggestDropdown")); };
    const auto openDropdowns = [&] { return std::ranges::count_if(dropdowns(), &QWidget::isVisible); };
    QWidget* typing = nullptr;  // where the list was opened: Ctrl+W goes there
    const auto openUrlList = [&](TabContentWidget* tab) {
        EnvironmentVariableSuggestBox* box = tab->urlField();
        typing = box->lineEdit();
        typeInto(box->lineEdit(), QStringLiteral("{{"));
        ASSERT_TRUE(waitFor([&] {
            return std::ranges::any_of(box->options(),
                                       [](const auto& o) { return o.name == QStringLiteral("baseUrl"); });
        }));
        typeInto(box->lineEdit(), QStringLiteral("b"), false);
        ASSERT_TRUE(waitFor([&] { return box->suggestBox()->isOpen(); }));
    };
    const auto openBodyList = [&](TabContentWidget* tab) {
        showSubTab(tab, TabContentWidget::kBodyTab);
        choose(tab->bodyTypePicker(), QStringLiteral("Raw"));
        choose(tab->rawModePicker(), QStringLiteral("JSON"));
        ASSERT_TRUE(waitFor([&] { return tab->rawBodyEditor() && tab->rawBodyEditor()->isVisible(); }));
        QWidget* control = tab->rawBodyEditor()->editor()->control();
        typing = control;
        click(control);
        keyClicks(control, QStringLiteral("{\"a\": \"{{b"));
        ASSERT_TRUE(waitFor([&] { return tab->rawBodyEditor()->suggestions()->isOpen(); }));
    };
    const struct {
        const char* which;
        std::function<void(TabContentWidget*)> openList;
        bool byKeys;  // Ctrl+W where the list is open, else the tab's close button
    } lists[]{{"the URL field's", openUrlList, true}, {"the body editor's", openBodyList, false}};
    for (const auto& [which, openList, byKeys] : lists) {
        SCOPED_TRACE(which);
        TabContentWidget* tab = dynamic_cast<TabContentWidget*>(strip->shownContent());
        ASSERT_NE(tab, nullptr);
        ASSERT_NO_FATAL_FAILURE(openList(tab));
        ASSERT_EQ(openDropdowns(), 1);
        const QPointer<TabContentWidget> closing = tab;
        const std::size_t before = strip->headers().size();
        answer = pressing(QStringLiteral("dontSaveButton"));
        if (byKeys) {
            QTest::keyClick(typing, Qt::Key_W, Qt::ControlModifier);
        } else {
            TabHeader* header = strip->headers().back();
            header->closeButton()->show();  // it shows under the pointer
            click(header->closeButton());
        }
        ASSERT_TRUE(waitFor([&] { return strip->headers().size() == before - 1 && !closing; }));
        answer = {};
        ASSERT_NO_FATAL_FAILURE(backToWindow());
        EXPECT_TRUE(waitFor([&] { return dropdowns().isEmpty(); }));
        click(strip->addButton());
        ASSERT_NE(shownTab(before), nullptr);
    }
    // The tab left open quits with the application while its list is shown.
    TabContentWidget* last = dynamic_cast<TabContentWidget*>(strip->shownContent());
    ASSERT_NE(last, nullptr);
    ASSERT_NO_FATAL_FAILURE(openUrlList(last));
    EXPECT_EQ(openDropdowns(), 1);
}

// The environment was made and chosen in an earlier session: a tab opened after the start offers
// its variables and the built-in functions and colours its names as known, as the send resolves
// them.
TEST_F(RequestTabWiring, AnEnvironmentActiveWhenTheAppStartsIsSuggestedAndColouredFromTheFirstTab) {
    start();
    ASSERT_NO_FATAL_FAILURE(activate(environmentWith("Dev", "baseUrl", server.baseUrl())));
    stop();

    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    auto* box = tab->urlField();
    typeInto(box->lineEdit(), QStringLiteral("{{"));
    ASSERT_TRUE(waitFor([&] {
        return std::ranges::any_of(box->options(), [](const auto& o) { return o.name == QStringLiteral("baseUrl"); });
    }));
    EXPECT_TRUE(
        std::ranges::any_of(box->options(), [](const auto& o) { return o.name.startsWith(QStringLiteral("$")); }));
    typeInto(box->lineEdit(), QStringLiteral("{{baseUrl}}/echo?from=start"));
    ASSERT_TRUE(waitFor([&] { return known(box, QStringLiteral("baseUrl")); }));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->path, "/echo");
    EXPECT_EQ(sent->query, "from=start");
}

// An environment made with "Create New...", given a variable in its tab and chosen with Alt+E:
// the request tab open since before, and one opened after, offer and colour its variable.
TEST_F(RequestTabWiring, AnEnvironmentMadeByKeysAndChosenWithAltEIsSuggestedInTheOpenTabAndANewOne) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    const auto before = strip->headers().size();

    answer = [](QDialog& dialog) {  // "Create New...": up past the close button to "New Environment"
        QTest::keyClick(&dialog, Qt::Key_Up);
        QTest::keyClick(&dialog, Qt::Key_Up);
        QTest::keyClick(&dialog, Qt::Key_Return);
    };
    ASSERT_NO_FATAL_FAILURE(backToWindow());
    WindowsOsApp::requestAppFocus();
    press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return app->services().environments->fetchEnvironments(workspaceId()).size() == 1; }));
    const auto made = app->services().environments->fetchEnvironments(workspaceId())[0].id;

    // Its tab, from the side panel's list by keys; a variable added there.
    ASSERT_NO_FATAL_FAILURE(backToWindow());
    WindowsOsApp::requestAppFocus();
    press(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return EnvironmentsListView::hasFocusStatic(); }));
    press(Qt::Key_Home);
    press(Qt::Key_Return);
    QWidget* add = nullptr;
    ASSERT_TRUE(waitFor([&] {
        add = strip->shownContent()
                  ? strip->shownContent()->findChild<QWidget*>(QStringLiteral("environmentAddVariable"))
                  : nullptr;
        return add && add->isVisible();
    }));
    answer = [&](QDialog& dialog) {
        auto& modal = dynamic_cast<EnvironmentVariableEditModal&>(dialog);
        typeInto(modal.keyField()->lineEdit(), QStringLiteral("madeUrl"));
        typeInto(modal.initialValueField()->lineEdit(), QString::fromStdString(server.baseUrl()));
        click(modal.findChild<QWidget*>(QStringLiteral("variableSave")));
    };
    click(add);
    ASSERT_TRUE(waitFor([&] { return app->services().environments->getVariablesForEnvironment(made).size() == 1; }));
    answer = {};

    // Alt+E opens the environment picker; the new environment is chosen in it.
    ASSERT_NO_FATAL_FAILURE(backToWindow());
    WindowsOsApp::requestAppFocus();
    press(Qt::Key_E, Qt::AltModifier);
    EnvironmentPickerPopover* picker = nullptr;
    ASSERT_TRUE(waitFor([&] {
        HierarchicalContextSelector* selector = nullptr;  // no meta-object of its own
        for (QWidget* w : QApplication::allWidgets())
            if (!selector) selector = dynamic_cast<HierarchicalContextSelector*>(w);
        picker = selector ? selector->environmentPicker() : nullptr;
        return picker && picker->isVisible() && picker->itemCount() == 2;
    }));
    click(picker->rowOf(1));
    ASSERT_TRUE(waitFor([&] { return app->holders().environments->activeEnvironmentId() == made; }));

    // The tab open since before.
    click(strip->headers()[before - 1]);
    ASSERT_TRUE(waitFor([&] { return strip->shownContent() == tab; }));
    auto* box = tab->urlField();
    typeInto(box->lineEdit(), QStringLiteral("{{"));
    ASSERT_TRUE(waitFor([&] {
        return std::ranges::any_of(box->options(), [](const auto& o) { return o.name == QStringLiteral("madeUrl"); });
    }));
    typeInto(box->lineEdit(), QStringLiteral("{{madeUrl}}/echo?from=made"));
    ASSERT_TRUE(waitFor([&] { return known(box, QStringLiteral("madeUrl")); }));

    // A tab opened after.
    click(strip->addButton());
    TabContentWidget* next = shownTab(before + 2);
    ASSERT_NE(next, nullptr);
    typeInto(next->urlField()->lineEdit(), QStringLiteral("{{madeUrl}}/echo?from=next"));
    ASSERT_TRUE(waitFor([&] { return known(next->urlField(), QStringLiteral("madeUrl")); }));
    const auto sent = send(next);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->query, "from=next");
}

// A reference that no scope defines is drawn in the colour of an unknown name in every input
// that holds one (the URL, a header value, the body editor and the auth fields alike, as the
// stored request opens and as the user types), and the request is not sent: the tab names every
// such reference, as a collection run does.
TEST_F(RequestTabWiring, AnUndefinedReferenceIsDrawnUnresolvedInEveryInputAndTheSendNamesIt) {
    ASSERT_NE(openNewRequest(), nullptr);
    ASSERT_NO_FATAL_FAILURE(activate(environmentWith("Dev", "known", "K")));
    RequestData stored{.url = url("/echo?q={{nope}}"), .method = "POST"};
    stored.headers = {Header{.key = "X-V", .value = "{{known}}{{nope}}"}};
    stored.body.type = BodyType::raw;
    stored.body.rawMode = "JSON";
    stored.body.rawContent = "{\"a\":\"{{nope}}\"}";
    stored.auth.type = AuthType::basic;
    stored.auth.username = "{{nope}}";
    stored.auth.password = "{{nope}}";
    TabContentWidget* tab = openStoredRequest(stored);
    ASSERT_NE(tab, nullptr);
    const QColor unresolved = variableReferenceColors(VariableReferenceKind::undefined, false).text;
    const QColor resolved = variableReferenceColors(VariableReferenceKind::defined, false).text;
    const auto drawnUnresolved = [&](QWidget* input) {
        drainEvents();
        return drawsColour(input->grab().toImage(), input->rect(), unresolved);
    };

    EXPECT_TRUE(drawnUnresolved(tab->urlField()->lineEdit()));
    showSubTab(tab, TabContentWidget::kHeadersTab);
    ASSERT_TRUE(waitFor([&] { return tab->headersTable()->shownRows() >= 1; }));
    QLineEdit* value = tab->headersTable()->valueBox(0)->lineEdit();
    EXPECT_TRUE(drawnUnresolved(value));
    EXPECT_TRUE(drawsColour(value->grab().toImage(), value->rect(), resolved));

    showSubTab(tab, TabContentWidget::kBodyTab);
    ASSERT_TRUE(waitFor([&] { return tab->rawBodyEditor() && tab->rawBodyEditor()->isVisible(); }));
    EXPECT_TRUE(drawnUnresolved(tab->rawBodyEditor()->editor()->control()));

    showSubTab(tab, TabContentWidget::kAuthTab);
    AuthFieldsEditor* fields = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (fields = tab->authScreen()->fieldsEditor()) != nullptr && fields->isVisible(); }));
    // The password is a reference, so it reads in clear, coloured.
    QLineEdit* password = fields->input(QStringLiteral("basicAuth_password"))->lineEdit();
    ASSERT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(drawnUnresolved(password));
    QLineEdit* user = fields->input(QStringLiteral("basicAuth_username"))->lineEdit();
    EXPECT_TRUE(drawnUnresolved(user));
    // Typed: a password that becomes a reference as it is typed.
    typeInto(password, QStringLiteral("{{gone}}"));
    ASSERT_TRUE(waitFor([&] { return tab->tabBloc().state().draft.auth.password == "{{gone}}"; }));
    EXPECT_TRUE(drawnUnresolved(password));

    const std::size_t before = server.requests().size();
    click(tab->sendButton());
    OptimizedResponseViewer* panel = tab->responsePanel();
    ASSERT_TRUE(waitFor([&] { return panel->failureNotice()->isVisible(); }));
    EXPECT_EQ(panel->failureNotice()->title(), QStringLiteral("Unresolved Variable"));
    EXPECT_EQ(panel->failureNotice()->message(),
              QStringLiteral("Unresolved variables {{nope}}, {{gone}}: they have no value in the active environment or "
                             "the collection's, folders' and request's variables. The request was not sent."));
    drainEvents();
    EXPECT_EQ(server.requests().size(), before) << "nothing reached the server";
}

TEST_F(RequestTabWiring, TheResponsePanelFoldsAndOpensItsHistoryEntriesAsTabsWithTheirMethodAndResponse) {
    ASSERT_NE(openNewRequest(), nullptr);
    RequestData request;
    request.method = "PUT";
    request.url = url("/echo?n=1");
    request.body.type = BodyType::raw;
    request.body.rawContent = "{}";
    TabContentWidget* tab = openStoredRequest(request);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(send(tab));
    ASSERT_TRUE(stored(tab));

    auto* panel = tab->responsePanel();
    click(panel->minimizeButton());
    ASSERT_TRUE(waitFor([&] { return tab->responseMinimized(); }));
    EXPECT_EQ(tab->responseSection()->maximumHeight(), TabContentWidget::kMinimizedResponseHeight);
    EXPECT_FALSE(panel->bodyView()->isVisible());
    click(panel->minimizeButton());
    ASSERT_TRUE(waitFor([&] { return !tab->responseMinimized() && panel->bodyView()->isVisible(); }));

    TabContentWidget* history = openNewestHistoryEntry(tab);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(strip->headers().back()->tab().tabType, TabType::historyItem);
    EXPECT_EQ(strip->headers().back()->tab().method, "PUT");
    EXPECT_EQ(history->methodPicker()->currentText(), QStringLiteral("PUT"));
    // The stored response, not an invitation to send.
    ASSERT_TRUE(waitFor([&] { return history->responsePanel()->statusBadge()->text() == QStringLiteral("200 OK"); }))
        << history->responsePanel()->statusBadge()->text().toStdString() << " file "
        << strip->headers().back()->tab().responseFilePath.value_or("<none>");
    auto* body = history->responsePanel()->bodyView();
    ASSERT_TRUE(waitFor([&] { return body->control()->text().contains(QStringLiteral("\"query\": \"n=1\"")); }))
        << body->control()->text().toStdString();
    EXPECT_FALSE(history->responsePanel()->historyButton()->isVisible());
    // Its chevron folds it as in any request tab.
    click(history->responsePanel()->minimizeButton());
    ASSERT_TRUE(waitFor([&] { return history->responseMinimized(); }));
    EXPECT_FALSE(history->responsePanel()->bodyView()->isVisible());
}

// The history panel names each send by the URL it went to: variables resolved, the params as the
// query, whichever way the request was typed.
TEST_F(RequestTabWiring, TheHistoryPanelShowsEachSendByTheUrlItWentToQueryIncluded) {
    ASSERT_NE(openNewRequest(), nullptr);
    ASSERT_NO_FATAL_FAILURE(activate(environmentWith("Dev", "baseUrl", server.baseUrl())));
    RequestData request;
    request.url = "{{baseUrl}}/items";
    request.params = {Param{.key = "page", .value = "2"}, Param{.key = "per_page", .value = "5"}};
    TabContentWidget* tab = openStoredRequest(request);
    ASSERT_NE(tab, nullptr);
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    ASSERT_TRUE(stored(tab));
    EXPECT_EQ(sent->path, "/items");
    EXPECT_EQ(sent->query, "page=2&per_page=5");

    auto* historyItem = homePage()->findChild<QWidget*>(QStringLiteral("activityBarItemHistory"));
    ASSERT_NE(historyItem, nullptr);
    click(historyItem);
    QWidget* row = nullptr;
    ASSERT_TRUE(waitFor([&] {
        row = homePage()->findChild<QWidget*>(QStringLiteral("historyItemUrl"));
        return row && row->isVisible();
    }));
    EXPECT_EQ(row->accessibleName(), q(url("/items?page=2&per_page=5")));
}

// The side panel keeps the history section while another one is shown: coming back, it lists the
// sends made meanwhile, newest first.
TEST_F(RequestTabWiring, TheHistoryPanelShownAgainListsTheSendsMadeWhileItWasAway) {
    ASSERT_NE(openNewRequest(), nullptr);
    RequestData request;
    request.url = url("/items?round=1");
    TabContentWidget* tab = openStoredRequest(request);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(send(tab));
    ASSERT_TRUE(stored(tab));

    auto* historyItem = homePage()->findChild<QWidget*>(QStringLiteral("activityBarItemHistory"));
    auto* collectionsItem = homePage()->findChild<QWidget*>(QStringLiteral("activityBarItemCollections"));
    ASSERT_TRUE(historyItem && collectionsItem);
    const auto shownUrls = [&] {
        std::vector<std::string> out;
        for (auto* row : homePage()->findChildren<QWidget*>(QStringLiteral("historyItemUrl")))
            if (row->isVisible()) out.push_back(row->accessibleName().toStdString());
        return out;
    };
    click(historyItem);
    ASSERT_TRUE(waitFor([&] { return shownUrls() == std::vector{url("/items?round=1")}; }))
        << ::testing::PrintToString(shownUrls());

    click(collectionsItem);
    ASSERT_TRUE(waitFor([&] { return shownUrls().empty(); }));
    typeInto(tab->urlField()->lineEdit(), q(url("/items?round=2")));
    ASSERT_TRUE(send(tab));
    ASSERT_TRUE(stored(tab));
    click(historyItem);
    EXPECT_TRUE(waitFor([&] {
        return shownUrls() == std::vector{url("/items?round=2"), url("/items?round=1")};
    })) << ::testing::PrintToString(shownUrls());
}

// A body cut at the size the application keeps is too large for the stored file, which keeps the
// response without it: read back from the history, the response still says it was cut.
TEST_F(RequestTabWiring, AResponseCutAtTheSizeLimitSaysSoLiveAndReadBackFromTheHistory) {
    ASSERT_NE(openNewRequest(), nullptr);
    RequestData request;
    request.url = url("/huge");
    TabContentWidget* tab = openStoredRequest(request);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(send(tab));
    ASSERT_TRUE(stored(tab));
    const auto notice = [](TabContentWidget* t) {
        return t->responsePanel()->findChild<QLabel*>(QStringLiteral("responseBodyCutNotice"));
    };
    ASSERT_NE(notice(tab), nullptr);
    EXPECT_TRUE(waitFor([&] { return notice(tab)->isVisible(); }));
    EXPECT_EQ(notice(tab)->text(), OptimizedResponseViewer::cutBodyNotice());

    TabContentWidget* history = openNewestHistoryEntry(tab);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitFor([&] { return history->responsePanel()->statusBadge()->text() == QStringLiteral("200 OK"); }));
    ASSERT_NE(notice(history), nullptr);
    EXPECT_TRUE(waitFor([&] { return notice(history)->isVisible(); }));
    EXPECT_EQ(notice(history)->text(), OptimizedResponseViewer::storedCutBodyNotice());
}

TEST_F(RequestTabWiring, ATabKeepsItsSubTabAndFoldedResponseWhileItHasNoView) {
    ASSERT_NE(openNewRequest(), nullptr);
    RequestData request;
    request.url = url("/echo");
    TabContentWidget* tab = openStoredRequest(request);
    ASSERT_NE(tab, nullptr);
    showSubTab(tab, TabContentWidget::kHeadersTab);
    click(tab->responsePanel()->minimizeButton());
    ASSERT_TRUE(waitFor([&] { return tab->responseMinimized(); }));
    const std::int64_t id = tab->tabContentId();
    const std::size_t open = strip->headers().size();
    // The view of the closed tab goes; the reopened one may be built at the same address.
    const QPointer<TabContentWidget> closedView(tab);
    TabHeader* header = strip->headers().back();
    header->closeButton()->show();  // it shows under the pointer
    click(header->closeButton());
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == open - 1; }));
    // The view leaves its state behind as it goes.
    ASSERT_TRUE(waitFor([&] { return static_cast<bool>(TabUIStateCache::instance().get(id)); }));
    WindowsOsApp::requestAppFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
    press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);  // reopen the closed tab
    TabContentWidget* again = shownTab(open);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(waitFor([&] { return closedView.isNull(); }));
    EXPECT_EQ(again->subTabs()->currentIndex(), TabContentWidget::kHeadersTab);
    EXPECT_TRUE(again->responseMinimized());
}

// A tab row write that the tab operation queue has not finished: the queue is still busy with
// the rows of earlier tabs, as on a loaded machine.
struct HeldTabWrite : TabOperation {
    Promise<Result<void>> done;
    Future<Result<void>> execute() override { return done.future(); }
    std::string description() const override { return "Held tab write"; }
};

// Ctrl+Shift+T right after a tab was closed brings that tab back, once, while tab rows are still
// being written: when the closed tab's removal waits behind earlier writes, and when the tab was
// closed before its own row was written. Either way the stored rows end as the strip shows them
// (what the next start shows), without the closed tab coming back by itself.
TEST_F(RequestTabWiring, ATabReopenedRightAfterItsCloseComesBackOnceWhileTabRowsAreStillWritten) {
    ASSERT_NE(openNewRequest(), nullptr);
    TabsBloc& holder = *app->holders().tabs;
    DebouncedTabManager& rows = DebouncedTabManager::instance();
    const auto shownIds = [&] {
        std::vector<std::int64_t> ids;
        for (TabHeader* header : strip->headers()) ids.push_back(header->tab().id);
        return ids;
    };
    const auto storedIds = [&] {
        std::vector<std::int64_t> ids;
        for (const auto& tab : app->services().tabEntries->fetchTabs(workspaceId())) ids.push_back(tab.id);
        return ids;
    };
    const auto closeShownTab = [&] {
        const std::size_t before = strip->headers().size();
        TabHeader* header = strip->headers().back();
        header->closeButton()->show();  // it shows under the pointer
        click(header->closeButton());
        ASSERT_TRUE(waitFor([&] { return strip->headers().size() == before - 1; }));
    };
    const auto reopenByKeys = [&] {
        WindowsOsApp::requestAppFocus();
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
        press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    };
    const struct {
        const char* when;
        bool beforeItsRowIsWritten;
    } cases[] = {{"its removal waits behind earlier writes", false}, {"closed before its row was written", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        ASSERT_TRUE(waitFor([&] { return holder.pendingWritesDone(); }));
        auto held = std::make_shared<HeldTabWrite>();
        if (c.beforeItsRowIsWritten) rows.scheduleOperation(held);
        RequestData request;
        request.url = url("/echo");
        request.method = "POST";
        TabContentWidget* tab = openStoredRequest(request, c.when);
        ASSERT_NE(tab, nullptr);
        const std::size_t open = strip->headers().size();
        const std::int64_t source = strip->headers().back()->tab().sourceId;
        if (!c.beforeItsRowIsWritten) {
            ASSERT_TRUE(waitFor([&] { return holder.pendingWritesDone(); }));
            rows.scheduleOperation(held);
        }
        ASSERT_NO_FATAL_FAILURE(closeShownTab());
        if (c.beforeItsRowIsWritten) {
            held->done.resolve(Result<void>());
            ASSERT_TRUE(waitFor([&] { return holder.pendingWritesDone(); }));
            EXPECT_EQ(storedIds(), shownIds()) << "the closed tab's row was written after its removal";
        } else {
            // The removal has left its pause and waits in the queue.
            ASSERT_TRUE(waitFor([&] { return rows.pendingRemovalIds().empty(); }));
        }
        ASSERT_NO_FATAL_FAILURE(reopenByKeys());
        if (!c.beforeItsRowIsWritten) held->done.resolve(Result<void>());
        TabContentWidget* again = shownTab(open);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->tabContentId(), source);
        EXPECT_EQ(strip->headers().back()->tab().sourceId, source);
        ASSERT_TRUE(waitFor([&] { return holder.pendingWritesDone(); }));
        EXPECT_EQ(strip->headers().back()->tab().method, "POST");
        EXPECT_EQ(strip->headers().size(), open);
        EXPECT_EQ(storedIds(), shownIds());
    }
}

TEST_F(RequestTabWiring, TheCookiesButtonOpensTheWorkspacesCookieManager) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->cookiesButton(), nullptr);
    click(tab->cookiesButton());
    ASSERT_TRUE(waitFor([&] { return !dialogs.empty(); }));
    EXPECT_EQ(dialogs.back(), QStringLiteral("cookieManagerDialog"));
}

// A cookie the server sets goes back with the tab's next sends; turned off in the cookie manager
// by pointer it is left out of the very next send, and turned on again it goes back with the next.
TEST_F(RequestTabWiring, ACookieTurnedOffInTheManagerIsLeftOutOfTheVeryNextSend) {
    ASSERT_NE(openNewRequest(), nullptr);
    TabContentWidget* signIn = openStoredRequest(RequestData{.url = url("/sign-in"), .method = "GET"});
    ASSERT_NE(signIn, nullptr);
    ASSERT_TRUE(send(signIn));
    ASSERT_TRUE(stored(signIn));
    TabContentWidget* tab = openStoredRequest(RequestData{.url = url("/items"), .method = "GET"});
    ASSERT_NE(tab, nullptr);
    const auto cookieSent = [&]() -> std::optional<std::string> {
        const auto sent = send(tab);
        if (!sent || !stored(tab)) return std::nullopt;
        return sent->header("Cookie");
    };
    EXPECT_EQ(cookieSent(), "sid=abc");
    EXPECT_EQ(cookieSent(), "sid=abc");

    // Clicks the row's box in the manager and waits until the row shows the cookie `enabled`.
    const auto turn = [&](bool enabled) {
        answer = [&](QDialog& dialog) {
            auto* manager = dynamic_cast<SimpleCookieManagerDialog*>(&dialog);
            ASSERT_NE(manager, nullptr);
            // The manager lists the jar by domain; a closed domain opens by a click on its header.
            CookieRow* row = nullptr;
            const auto shownRow = [&] {
                row = nullptr;
                for (auto* section : manager->sections())
                    for (auto* r : section->rows())
                        if (r->cookie().name == "sid" && r->enabledBox()->isVisible()) row = r;
                return row != nullptr;
            };
            ASSERT_TRUE(waitFor([&] {
                const auto sections = manager->sections();
                return sections.size() == 1 && sections.front()->header()->isVisible();
            }));
            if (!shownRow()) click(manager->sections().front()->header());
            ASSERT_TRUE(waitFor(shownRow));
            const QPoint at = row->enabledBox()->rect().center();
            QTest::mouseMove(row->enabledBox(), at);
            QTest::mouseClick(row->enabledBox(), Qt::LeftButton, Qt::NoModifier, at);
            ASSERT_TRUE(waitFor([&] {
                for (auto* section : manager->sections())
                    for (auto* r : section->rows())
                        if (r->cookie().name == "sid") return r->cookie().enabled == enabled;
                return false;
            }));
        };
        dialogs.clear();
        click(tab->cookiesButton());
        ASSERT_TRUE(waitFor([&] { return !dialogs.empty() && QApplication::activeModalWidget() == nullptr; }));
        answer = {};
        backToWindow();
    };
    ASSERT_NO_FATAL_FAILURE(turn(false));
    EXPECT_EQ(cookieSent(), "");
    ASSERT_NO_FATAL_FAILURE(turn(true));
    EXPECT_EQ(cookieSent(), "sid=abc");
}

// The Add Cookie form, opened from the cookie manager by pointer, fits its dialog in a window of
// the usual size: no scroll bar over a form that fits. Only in the smallest window zoomed in does
// it scroll, inside the window, with its buttons in sight. Either way the fields of a row stand
// level.
TEST_F(RequestTabWiring, TheAddCookieFormScrollsOnlyInAWindowTooSmallForIt) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    struct Seen {
        bool opened = false;
        bool barShown = false;
        int barRange = -1;
        bool panelInside = false;
        bool saveInside = false;
        QSize dialog;
        QRect path, expires;  // the fields of one row, in the form
    };
    const auto pointAndClick = [](QWidget* widget, QPoint at) {
        QTest::mouseMove(widget, at);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    };
    Seen seen;
    answer = [&](QDialog& dialog) {
        if (auto* form = dynamic_cast<CookieEditDialog*>(&dialog)) {
            auto* scroll = form->findChild<QScrollArea*>();
            ASSERT_NE(scroll, nullptr);
            ASSERT_TRUE(waitFor([&] { return form->isVisible() && scroll->viewport()->height() > 0; }));
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            const QRect panel = form->panel()->geometry();
            const QRect save(form->saveButton()->mapTo(form, QPoint(0, 0)), form->saveButton()->size());
            seen = {.opened = true,
                    .barShown = scroll->verticalScrollBar()->isVisible(),
                    .barRange = scroll->verticalScrollBar()->maximum(),
                    .panelInside = form->rect().contains(panel),
                    .saveInside = form->saveButton()->isVisible() && panel.contains(save),
                    .dialog = form->size(),
                    .path = QRect(form->pathField()->mapTo(form, QPoint(0, 0)), form->pathField()->size()),
                    .expires = QRect(form->expiresField()->mapTo(form, QPoint(0, 0)), form->expiresField()->size())};
            return;
        }
        auto* manager = dynamic_cast<SimpleCookieManagerDialog*>(&dialog);
        if (!manager) return;
        ASSERT_TRUE(waitFor([&] { return manager->addButton()->isVisible(); }));
        pointAndClick(manager->addButton(), manager->addButton()->rect().center());
        QMenu* menu = manager->addMenu();
        ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
        pointAndClick(menu, menu->actionGeometry(menu->actions().front()).center());
        ASSERT_TRUE(waitFor([&] { return seen.opened; }));
    };

    struct Case {
        const char* window;
        bool smallest;
        int zoomSteps;  // presses of Ctrl+= before the form opens
        bool scrolls;
    };
    const Case cases[] = {{"usual size", false, 0, false}, {"smallest, zoomed in", true, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        if (c.smallest) window()->resize(window()->minimumSize());
        for (int i = 0; i < c.zoomSteps; ++i) {
            WindowsOsApp::requestAppFocus();
            ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
            press(Qt::Key_Equal, Qt::ControlModifier);
        }
        QCoreApplication::processEvents();
        seen = {};
        dialogs.clear();
        click(tab->cookiesButton());
        ASSERT_TRUE(waitFor([&] { return seen.opened; }));
        EXPECT_EQ(seen.barShown, c.scrolls) << "scroll range " << seen.barRange;
        // Expires stands level with Path beside it.
        EXPECT_EQ(seen.expires.top(), seen.path.top());
        EXPECT_EQ(seen.expires.height(), seen.path.height());
        EXPECT_EQ(seen.barRange > 0, c.scrolls) << seen.barRange;
        // The dialog covers its window, never more: the panel and its buttons stay in sight.
        EXPECT_LE(seen.dialog.height(), window()->height());
        EXPECT_LE(seen.dialog.width(), window()->width());
        EXPECT_TRUE(seen.panelInside);
        EXPECT_TRUE(seen.saveInside);
        ASSERT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == nullptr; }));
        backToWindow();
    }
}

// The Cookie header the headers table lists is the one the next send carries, whatever changed the
// jar since the list was made: this tab's response, a send from another tab, a cookie switched off
// in the manager.
TEST_F(RequestTabWiring, TheListedCookieHeaderIsTheOneTheNextSendCarries) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    typeInto(tab->urlField()->lineEdit(), q(url("/set-cookie?sid=one")));
    showSubTab(tab, TabContentWidget::kHeadersTab);
    ASSERT_TRUE(waitFor([&] { return tab->autoHeadersToggle()->isVisible(); }));
    click(tab->autoHeadersToggle());
    const auto listed = [&]() -> std::string {
        for (const auto& lead : tab->headersTable()->leadRows())
            if (lead.key == "Cookie") return lead.value;
        return "(none)";
    };
    ASSERT_TRUE(waitFor([&] { return tab->headersTable()->leadRows().size() >= 2; }));
    EXPECT_EQ(listed(), "(none)");

    ASSERT_TRUE(send(tab));
    EXPECT_TRUE(waitFor([&] { return listed() == "sid=one"; })) << listed();
    auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->header("Cookie"), "sid=one");

    click(strip->addButton());
    TabContentWidget* other = shownTab(2);
    ASSERT_NE(other, nullptr);
    typeInto(other->urlField()->lineEdit(), q(url("/set-cookie?sid=two")));
    ASSERT_TRUE(send(other));
    click(strip->headers()[0]);
    ASSERT_TRUE(waitFor([&] { return strip->shownContent() == tab; }));
    EXPECT_TRUE(waitFor([&] { return listed() == "sid=two"; })) << listed();
    sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->header("Cookie"), "sid=two");
    ASSERT_TRUE(waitFor([&] { return listed() == "sid=one"; })) << listed();

    // Switched off in the manager, the cookie is neither listed nor sent.
    answer = [&](QDialog& dialog) {
        auto* manager = dynamic_cast<SimpleCookieManagerDialog*>(&dialog);
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(waitFor([&] { return manager->sections().size() == 1; }));
        click(manager->sections()[0]->header());
        ASSERT_TRUE(waitFor([&] {
            const auto sections = manager->sections();
            return sections.size() == 1 && sections[0]->rows().size() == 1 &&
                   sections[0]->rows()[0]->enabledBox()->isVisible();
        }));
        click(manager->sections()[0]->rows()[0]->enabledBox());
        ASSERT_TRUE(waitFor([&] {
            const auto sections = manager->sections();
            return sections.size() == 1 && sections[0]->rows().size() == 1 && !sections[0]->rows()[0]->cookie().enabled;
        }));
        dialog.reject();
    };
    click(tab->cookiesButton());
    answer = {};
    EXPECT_TRUE(waitFor([&] { return listed() == "(none)"; })) << listed();
    sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->header("Cookie"), "");
}

// Ctrl+Return in the URL field sends the request once: the field's own Return and the window's
// send shortcut do not both send it. The keys go to the window, as the window system gives them.
TEST_F(RequestTabWiring, CtrlReturnInTheUrlFieldSendsOnce) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    typeInto(tab->urlField()->lineEdit(), q(url("/once")));
    ASSERT_TRUE(send(tab).has_value());
    QLineEdit* field = tab->urlField()->lineEdit();
    click(field);
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    QTest::keyClick(window()->windowHandle(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return server.requests().size() >= 2; }));
    ASSERT_TRUE(
        waitFor([&] { return !std::holds_alternative<RequestExecutionLoading>(tab->executionBloc().state()); }));
    // A send by pointer last: whatever the press sent twice has arrived before it.
    ASSERT_TRUE(send(tab).has_value());
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(RequestTabWiring, EachMethodIsMarkedInItsColour) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    QComboBox* methods = tab->methodPicker();
    std::set<QRgb> colours;
    for (int i = 0; i < methods->count(); ++i) {
        const auto colour = methods->itemData(i, Qt::ForegroundRole).value<QColor>();
        EXPECT_TRUE(colour.isValid()) << methods->itemText(i).toStdString();
        EXPECT_FALSE(methods->itemIcon(i).isNull()) << methods->itemText(i).toStdString();
        colours.insert(colour.rgb());
    }
    EXPECT_GE(colours.size(), 5u);
    // The open list draws each entry's text in that colour, not only its dot.
    click(methods);
    QAbstractItemView* list = methods->view();
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); }));
    const QImage drawn = list->viewport()->grab().toImage();
    for (int i = 0; i < methods->count(); ++i) {
        const QColor colour = methods->itemData(i, Qt::ForegroundRole).value<QColor>();
        const QRect row = list->visualRect(methods->model()->index(i, 0));
        // Right of the dot: the letters only.
        const QRect letters(row.left() + 24, row.top(), row.width() - 24, row.height());
        EXPECT_TRUE(drawsColour(drawn, letters, colour)) << methods->itemText(i).toStdString();
    }
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !list->isVisible(); }));
    choose(methods, QStringLiteral("DELETE"));
    EXPECT_TRUE(methods->styleSheet().contains(
        methods->itemData(methods->currentIndex(), Qt::ForegroundRole).value<QColor>().name()));
}

// Every edit of the body reaches the list of what the transport adds: the length the preview
// shows is the length that goes out.
TEST_F(RequestTabWiring, TheHeadersPreviewFollowsEditsOfTheRawBody) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    choose(tab->methodPicker(), QStringLiteral("POST"));
    typeInto(tab->urlField()->lineEdit(), q(url("/echo")));
    showSubTab(tab, TabContentWidget::kBodyTab);
    choose(tab->bodyTypePicker(), QStringLiteral("Raw"));
    choose(tab->rawModePicker(), QStringLiteral("Text"));
    ASSERT_TRUE(waitFor([&] { return tab->rawBodyEditor() && tab->rawBodyEditor()->isVisible(); }));
    const auto typeBody = [&](const QString& text) {
        showSubTab(tab, TabContentWidget::kBodyTab);
        QWidget* control = tab->rawBodyEditor()->editor()->control();
        click(control);
        QTest::keyClick(control, Qt::Key_End, Qt::ControlModifier);
        keyClicks(control, text);
    };
    const auto previewedLength = [&] {
        for (const auto& lead : tab->headersTable()->leadRows())
            if (lead.key == "Content-Length") return lead.value;
        return std::string();
    };
    typeBody(QStringLiteral("abcdefg"));
    showSubTab(tab, TabContentWidget::kHeadersTab);
    ASSERT_TRUE(waitFor([&] { return tab->autoHeadersToggle()->isVisible(); }));
    click(tab->autoHeadersToggle());
    ASSERT_TRUE(waitFor([&] { return previewedLength() == "7"; })) << previewedLength();
    auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->body, "abcdefg");
    EXPECT_EQ(sent->header("Content-Length"), "7");

    typeBody(QStringLiteral("hïj"));
    showSubTab(tab, TabContentWidget::kHeadersTab);
    ASSERT_TRUE(waitFor([&] { return previewedLength() == "11"; })) << previewedLength();
    sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->body, "abcdefgh\xC3\xAFj");
    EXPECT_EQ(sent->header("Content-Length"), previewedLength());
}

// References in the URL and the body go out resolved: the preview lists what goes out, the
// Content-Length of the resolved body and the Host of the
// resolved URL, and the Headers count is the count of headers the server received: a row without
// a value and the empty row the table keeps for the next header are not among them.
TEST_F(RequestTabWiring, TheHeadersPreviewShowsWhatTheSendSendsWithReferencesResolved) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    const auto dev = environmentWith("Dev", "baseUrl", server.baseUrl());
    ASSERT_NO_FATAL_FAILURE(activate(dev));
    choose(tab->methodPicker(), QStringLiteral("POST"));
    typeInto(tab->urlField()->lineEdit(), QStringLiteral("{{baseUrl}}/echo"));
    ASSERT_TRUE(waitFor([&] { return known(tab->urlField(), QStringLiteral("baseUrl")); }));
    showSubTab(tab, TabContentWidget::kBodyTab);
    choose(tab->bodyTypePicker(), QStringLiteral("Raw"));
    choose(tab->rawModePicker(), QStringLiteral("Text"));
    ASSERT_TRUE(waitFor([&] { return tab->rawBodyEditor() && tab->rawBodyEditor()->isVisible(); }));
    QWidget* control = tab->rawBodyEditor()->editor()->control();
    click(control);
    keyClicks(control, QStringLiteral("a=1&b={{baseUrl}}"));
    showSubTab(tab, TabContentWidget::kHeadersTab);
    click(tab->headersTable()->addButton());
    ASSERT_TRUE(waitFor([&] { return tab->headersTable()->shownRows() >= 1; }));
    typeInto(tab->headersTable()->keyBox(0)->lineEdit(), QStringLiteral("X-One"));
    ASSERT_TRUE(waitFor([&] { return tab->headersTable()->shownRows() == 2; })) << "the empty row for the next";
    typeInto(tab->headersTable()->valueBox(0)->lineEdit(), QStringLiteral("1"));
    typeInto(tab->headersTable()->keyBox(1)->lineEdit(), QStringLiteral("X-No-Value"));
    ASSERT_TRUE(waitFor([&] { return tab->headersTable()->shownRows() == 3; }));

    const std::string body = "a=1&b=" + server.baseUrl();
    const auto lead = [&](const std::string& key) {
        for (const auto& row : tab->headersTable()->leadRows())
            if (row.key == key) return row.value;
        return std::string();
    };
    ASSERT_TRUE(waitFor([&] { return tab->autoHeadersToggle()->isVisible(); }));
    click(tab->autoHeadersToggle());
    ASSERT_TRUE(waitFor([&] { return lead("Content-Length") == std::to_string(body.size()); }))
        << lead("Content-Length");
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->body, body);
    EXPECT_EQ(sent->header("Content-Length"), lead("Content-Length"));
    EXPECT_EQ(sent->header("Host"), lead("Host"));
    int received = 0;
    for (const auto& [name, value] : sent->headers)
        if (!name.starts_with("REMOTE_") && !name.starts_with("LOCAL_")) ++received;
    EXPECT_EQ(tab->subTabs()->tabText(TabContentWidget::kHeadersTab), QStringLiteral("Headers (%1)").arg(received));
}

// Ctrl+W closes the request tab from every editor in it, as it does from the URL field: the raw
// body's, the scripts' and the GraphQL query's and variables'.
TEST_F(RequestTabWiring, CtrlWClosesTheTabFromEveryEditorOfIt) {
    ASSERT_NE(openNewRequest(), nullptr);
    const struct {
        const char* which;
        std::function<QWidget*(TabContentWidget*)> open;
    } editors[]{
        {"the raw body",
         [&](TabContentWidget* tab) -> QWidget* {
             showSubTab(tab, TabContentWidget::kBodyTab);
             choose(tab->bodyTypePicker(), QStringLiteral("Raw"));
             EXPECT_TRUE(waitFor([&] { return tab->rawBodyEditor() && tab->rawBodyEditor()->isVisible(); }));
             return tab->rawBodyEditor() ? tab->rawBodyEditor()->editor()->control() : nullptr;
         }},
        {"the pre-request script",
         [&](TabContentWidget* tab) -> QWidget* {
             showSubTab(tab, TabContentWidget::kScriptsTab);
             auto* editor = tab->scriptsScreen()->panel()->editor(ScriptKind::preRequest);
             EXPECT_TRUE(waitFor([&] { return editor->isVisible(); }));
             return editor->control();
         }},
        {"the GraphQL query",
         [&](TabContentWidget* tab) -> QWidget* {
             showSubTab(tab, TabContentWidget::kBodyTab);
             choose(tab->bodyTypePicker(), QStringLiteral("GraphQL"));
             EXPECT_TRUE(waitFor([&] { return tab->graphqlEditor() && tab->graphqlEditor()->isVisible(); }));
             return tab->graphqlEditor() ? tab->graphqlEditor()->queryEditor()->editor()->control() : nullptr;
         }},
        {"the GraphQL variables",
         [&](TabContentWidget* tab) -> QWidget* {
             showSubTab(tab, TabContentWidget::kBodyTab);
             choose(tab->bodyTypePicker(), QStringLiteral("GraphQL"));
             EXPECT_TRUE(waitFor([&] { return tab->graphqlEditor() && tab->graphqlEditor()->isVisible(); }));
             return tab->graphqlEditor() ? tab->graphqlEditor()->variablesEditor()->editor()->control() : nullptr;
         }},
    };
    for (const auto& [which, open] : editors) {
        SCOPED_TRACE(which);
        TabContentWidget* tab = dynamic_cast<TabContentWidget*>(strip->shownContent());
        ASSERT_NE(tab, nullptr);
        QWidget* control = open(tab);
        ASSERT_NE(control, nullptr);
        click(control);
        const QPointer<TabContentWidget> closing = tab;
        const std::size_t before = strip->headers().size();
        answer = pressing(QStringLiteral("dontSaveButton"));
        QTest::keyClick(control, Qt::Key_W, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return strip->headers().size() == before - 1 && !closing; }));
        answer = {};
        ASSERT_NO_FATAL_FAILURE(backToWindow());
        click(strip->addButton());
        ASSERT_NE(shownTab(before), nullptr);
    }
}

// A request not yet in a collection lists its responses as a stored one does, before it is saved
// and after; an entry opens in a tab named after its date and status.
TEST_F(RequestTabWiring, AnUnsavedRequestListsItsResponsesBeforeAndAfterItIsSaved) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    const std::int64_t shop = addNode("Shop", NodeType::collection);
    typeInto(tab->urlField()->lineEdit(), q(url("/echo?n=1")));
    ASSERT_TRUE(send(tab));
    ASSERT_TRUE(stored(tab));
    auto* panel = tab->responsePanel();
    ASSERT_TRUE(waitFor([&] { return panel->historyButton()->isVisible(); }));
    const auto listed = [&] {
        const auto& history = panel->bloc().state().history;
        return history ? history->size() : std::size_t{0};
    };
    ASSERT_TRUE(waitFor([&] { return listed() == 1; })) << listed();

    answer = [](QDialog& dialog) {
        auto& picker = static_cast<CollectionSelectionDialog&>(dialog);
        ASSERT_TRUE(waitFor([&] { return picker.row(QStringLiteral("Shop")) != nullptr; }));
        click(picker.row(QStringLiteral("Shop")));
        click(picker.saveButton());
    };
    click(tab->findChild<QWidget*>(QStringLiteral("requestSaveButton")));
    ASSERT_TRUE(waitFor([&] { return strip->headers()[0]->tab().tabType == TabType::apiRequest; }));
    ASSERT_TRUE(waitFor([&] { return !storedChildren(shop).empty(); }));
    EXPECT_TRUE(panel->historyButton()->isVisible());
    typeInto(tab->urlField()->lineEdit(), QStringLiteral("&n=2"), false);
    ASSERT_TRUE(send(tab));
    ASSERT_TRUE(waitFor([&] { return listed() == 2; })) << listed();
    EXPECT_TRUE(panel->historyButton()->isVisible());

    const auto newest = panel->bloc().state().history->front();
    TabContentWidget* entry = openNewestHistoryEntry(tab);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(strip->headers().back()->tab().tabName, newest.displayDate + " - 200");
}

// "Add Header" puts the keyboard into the row it adds.
TEST_F(RequestTabWiring, AddHeaderPutsTheKeysTypedNextIntoTheNewRow) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    typeInto(tab->urlField()->lineEdit(), q(url("/echo")));
    showSubTab(tab, TabContentWidget::kHeadersTab);
    KeyValueTable* headers = tab->headersTable();
    for (const auto& [key, value] : {std::pair{"X-First", "1"}, std::pair{"X-Second", "2"}}) {
        // The empty row that typing into the last one asks for has come.
        ASSERT_TRUE(waitFor([&] {
            return tab->tabBloc().idle() &&
                   headers->shownRows() == static_cast<int>(tab->tabBloc().state().draft.headers.size());
        }));
        const int before = headers->shownRows();
        click(headers->addButton());
        ASSERT_TRUE(waitFor([&] { return headers->shownRows() == before + 1; }));
        QLineEdit* cell = headers->keyBox(before)->lineEdit();
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == cell; })) << key;
        keyClicks(QApplication::focusWidget(), QString::fromLatin1(key));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        keyClicks(QApplication::focusWidget(), QString::fromLatin1(value));
    }
    ASSERT_TRUE(waitFor([&] {
        std::vector<std::string> rows;
        for (const auto& h : tab->tabBloc().state().draft.headers)
            if (!h.key.empty()) rows.push_back(h.key + ": " + h.value);
        return rows == std::vector<std::string>{"X-First: 1", "X-Second: 2"};
    }));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->header("X-First"), "1");
    EXPECT_EQ(sent->header("X-Second"), "2");
}

TEST_F(RequestTabWiring, TheJwtEditorOpensItsAdvancedSettingsJudgesTheTokenAndCopiesIt) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    showSubTab(tab, TabContentWidget::kAuthTab);
    auto* type = tab->authScreen()->findChild<QComboBox*>(QStringLiteral("authTypePicker"));
    ASSERT_NE(type, nullptr);
    choose(type, QStringLiteral("JWT Token"));
    JwtAuthEditor* jwt = nullptr;
    ASSERT_TRUE(waitFor([&] { return (jwt = tab->authScreen()->jwtEditor()) != nullptr; }));

    // Closed at first: the header name and prefix are out of sight (and out of the Tab order).
    EXPECT_FALSE(jwt->headerName()->isVisible());
    click(jwt->advancedToggle());
    ASSERT_TRUE(waitFor([&] { return jwt->headerName()->isVisible() && jwt->prefix()->isVisible(); }));

    // No secret: the red status names the error and no token is offered.
    ASSERT_TRUE(jwt->status()->isVisible());
    EXPECT_TRUE(jwt->status()->toolTip().contains(QStringLiteral("Secret is required")));
    EXPECT_FALSE(jwt->copyTokenButton()->isVisible());

    typeInto(jwt->secret()->lineEdit(), QStringLiteral("abc"));
    ASSERT_TRUE(waitFor([&] { return jwt->copyTokenButton()->isVisible(); }));
    EXPECT_TRUE(jwt->status()->isVisible());  // a short secret: amber, with the warning
    EXPECT_EQ(jwt->status()->glyph(), glyph::kWarning);
    EXPECT_TRUE(jwt->status()->toolTip().contains(QStringLiteral("3 bytes")));
    // The whole header line is on screen at the width of the tab, above the copy buttons.
    auto* line = jwt->preview();
    ASSERT_TRUE(
        waitFor([&] { return line->isVisible() && line->text().startsWith(QStringLiteral("Authorization: ")); }));
    drainEvents();
    EXPECT_EQ(line->verticalScrollBar()->maximum(), 0) << "lines of the token are out of sight";
    const int lineBottom = line->mapTo(jwt->previewBox(), QPoint(0, line->height())).y();
    for (QWidget* button :
         {static_cast<QWidget*>(jwt->copyTokenButton()), static_cast<QWidget*>(jwt->copyHeaderButton())})
        EXPECT_GE(button->mapTo(jwt->previewBox(), QPoint(0, 0)).y(), lineBottom) << button->objectName().toStdString();
    click(jwt->copyTokenButton());
    const QString token = QApplication::clipboard()->text();
    EXPECT_TRUE(line->text().endsWith(token));
    EXPECT_EQ(token.count(u'.'), 2) << token.toStdString();
    ASSERT_TRUE(waitFor([&] { return !shownInfoBars(tab).empty(); }));
    EXPECT_EQ(shownInfoBars(tab).back()->title(), QStringLiteral("Copied to clipboard"));
    click(jwt->copyHeaderButton());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Bearer ") + token);
    // What the preview says is what goes out.
    const auto sent = [&] {
        typeInto(tab->urlField()->lineEdit(), q(url("/echo")));
        return send(tab);
    }();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->header("Authorization"), (QStringLiteral("Bearer ") + token).toStdString());
}

// The JWT fields and their token are taller together than the pane of a window of the usual size.
// There the token line and its copy buttons stay whole under the fields, which scroll; in the
// smallest window, where that would leave the fields a strip narrower than the payload box, the
// two scroll together. Either way Tab goes through every field and the preview in order, each
// shown whole when it has the focus, and on out of the pane.
TEST_F(RequestTabWiring, TheJwtPaneShowsTheWholeTokenLineAndEveryFieldWholeByTab) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    showSubTab(tab, TabContentWidget::kAuthTab);
    choose(tab->authScreen()->findChild<QComboBox*>(QStringLiteral("authTypePicker")), QStringLiteral("JWT Token"));
    JwtAuthEditor* jwt = nullptr;
    ASSERT_TRUE(waitFor([&] { return (jwt = tab->authScreen()->jwtEditor()) != nullptr; }));
    typeInto(jwt->secret()->lineEdit(), QStringLiteral("a-secret-of-thirty-two-bytes-ok!"));
    auto* line = jwt->preview();
    ASSERT_TRUE(waitFor([&] { return jwt->copyTokenButton()->isVisible() && line->text().contains(u'.'); }));
    click(jwt->advancedToggle());
    ASSERT_TRUE(waitFor([&] { return jwt->prefix()->isVisible(); }));
    auto* scroll = tab->authScreen()->findChild<QScrollArea*>(QStringLiteral("authorizationScroll"));
    ASSERT_NE(scroll, nullptr);
    // Whole on the screen: nothing that holds it clips it.
    const auto shownWhole = [](QWidget* w) {
        if (!w->isVisible()) return false;
        QRect shown(w->mapTo(w->window(), QPoint(0, 0)), w->size());
        for (QWidget* p = w->parentWidget(); p && p != w->window(); p = p->parentWidget())
            shown &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
        return shown.size() == w->size();
    };
    const QStringList order = {QStringLiteral("jwtAlgorithm"),        QStringLiteral("jwtSecret"),
                               QStringLiteral("jwtSecretBase64"),     QStringLiteral("jwtPayload"),
                               QStringLiteral("jwtAdvancedSettings"), QStringLiteral("jwtHeaderName"),
                               QStringLiteral("jwtPrefix"),           QStringLiteral("jwtTokenPreview"),
                               QStringLiteral("jwtCopyToken"),        QStringLiteral("jwtCopyHeader")};
    // The control of the pane that holds the focus (a box's line edit stands for the box); none
    // when the focus is out of the pane.
    const auto paneStop = [&]() -> QWidget* {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !tab->authScreen()->isAncestorOf(focus)) return nullptr;
        for (QWidget* w = focus; w != tab->authScreen(); w = w->parentWidget())
            if (order.contains(w->objectName())) return w;
        return focus;
    };

    for (const QSize size : {QSize(1280, 800), window()->minimumSize()}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window()->resize(size);
        ASSERT_TRUE(waitFor([&] { return window()->size() == size; }));
        drainEvents();
        scroll->verticalScrollBar()->setValue(0);
        drainEvents();
        const bool usualWindow = size == QSize(1280, 800);
        if (usualWindow) {
            EXPECT_TRUE(shownWhole(line)) << "the token line is cut";
            EXPECT_TRUE(shownWhole(jwt->copyTokenButton()));
            EXPECT_TRUE(shownWhole(jwt->copyHeaderButton()));
            EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the fields fit: nothing here to show";
            // At rest the fields' view cuts no field in two: each is whole or out of sight below.
            for (const QString& name : order) {
                auto* field = tab->authScreen()->findChild<QWidget*>(name);
                if (!field || !field->isVisible() || !scroll->widget()->isAncestorOf(field)) continue;
                const QRect inView =
                    QRect(field->mapTo(scroll->viewport(), QPoint(0, 0)), field->size()) & scroll->viewport()->rect();
                EXPECT_TRUE(inView.isEmpty() || inView.size() == field->size())
                    << name.toStdString() << " is cut: " << inView.height() << " of " << field->height() << " px shown";
            }
        }
        EXPECT_EQ(line->verticalScrollBar()->maximum(), 0) << "lines of the token are out of sight";

        // The picker's list had the keys last: the window takes them again, as a click on it does.
        window()->activateWindow();
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window(); }));
        click(jwt->secret()->lineEdit());
        testing::pressOnFocus(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_TRUE(waitFor([&] { return paneStop() == jwt->algorithm(); }));
        QStringList passed;
        for (int presses = 0; presses < 30 && paneStop(); ++presses) {
            QWidget* stop = paneStop();
            const QString name = stop->objectName().isEmpty() ? testing::describe(stop) : stop->objectName();
            if (passed.isEmpty() || passed.back() != name) {
                passed << name;
                EXPECT_TRUE(shownWhole(stop)) << name.toStdString() << " is cut";
            }
            testing::pressOnFocus(Qt::Key_Tab);
            drainEvents();
        }
        EXPECT_EQ(passed, order);
        EXPECT_EQ(paneStop(), nullptr) << "Tab stays in the pane";
        // Tabbed to at the end, the copy buttons brought the token line above them into sight.
        EXPECT_TRUE(shownWhole(line)) << "the token line is cut";
    }
}

}  // namespace
// Records the widgets of these names that were shown, wherever in the window they are.
class ShownWidgets : public QObject {
public:
    explicit ShownWidgets(QStringList names) : names_(std::move(names)) { qApp->installEventFilter(this); }
    ~ShownWidgets() override { qApp->removeEventFilter(this); }
    bool seen(const QString& name) const { return seen_.contains(name); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && names_.contains(watched->objectName())) seen_ << watched->objectName();
        return false;
    }

private:
    QStringList names_;
    QSet<QString> seen_;
};

// A stored request's tab shows its placeholder until the request is read, then the two panes;
// while a send is in flight the response pane's bar moves, and it stops once the answer is in.
TEST_F(RequestTabWiring, ATabShowsItsPlaceholderWhileItLoadsAndItsBarWhileItSends) {
    TabContentWidget* first = openNewRequest();
    ASSERT_NE(first, nullptr);
    ShownWidgets shown({QStringLiteral("requestTabSkeleton"), QStringLiteral("requestProgressBar")});
    RequestData request;
    request.method = "GET";
    request.url = url("/slow");
    TabContentWidget* tab = openStoredRequest(request);
    ASSERT_NE(tab, nullptr);
    auto* skeleton = tab->findChild<QWidget*>(QStringLiteral("requestTabSkeleton"));
    auto* panes = tab->findChild<QWidget*>(QStringLiteral("requestResponseDivider"));
    ASSERT_TRUE(skeleton && panes);
    EXPECT_TRUE(shown.seen(QStringLiteral("requestTabSkeleton")));
    EXPECT_TRUE(waitFor([&] { return !skeleton->isVisible() && panes->isVisible(); }));

    auto* bar = dynamic_cast<FluentLoadingIndicator*>(tab->findChild<QWidget*>(QStringLiteral("requestProgressBar")));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isRunning());
    click(tab->sendButton());
    EXPECT_TRUE(waitFor([&] { return bar->isVisible() && bar->isRunning(); }));
    server.releaseSlow();
    EXPECT_TRUE(waitFor([&] { return !bar->isVisible() && !bar->isRunning(); }));
    EXPECT_TRUE(shown.seen(QStringLiteral("requestProgressBar")));
}

}  // namespace tolvo::testing
