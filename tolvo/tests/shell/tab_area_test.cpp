// The tab area of the running application: the welcome screen, the strip, its prompts and the
// tab shortcuts, driven through their controls and keys over the real local workspace.
#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>

#include "app_fixture.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/global_find_dialog/global_find_dialog.h"
#include "presentation/widgets/new_item_dialog/new_item_dialog.h"
#include "presentation/widgets/tab_search_dialog/tab_search_dialog.h"

namespace tolvo {
namespace {

struct TabArea : testing::DrivenApplication {
    std::vector<TabModel> storedTabs() const { return app->services().tabEntries->fetchTabs(workspaceId()); }

    // Opens the collection tab of "Create Collection" and two new requests beside it.
    void openThreeTabs(TabViewWidget* strip) {
        click(strip->welcomePage()->findChild<QWidget*>(QStringLiteral("createCollectionButton")));
        ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 1; })) << ::testing::PrintToString(names(strip));
        click(strip->addButton());
        ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 2; }));
        click(strip->addButton());
        ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 3; }));
        WindowsOsApp::requestAppFocus();
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == window()->rootFocus(); }));
    }
};

TEST_F(TabArea, TabsOpenSwitchAndCloseThroughTheWelcomeScreenAndTheStrip) {
    TabViewWidget* strip = startTabs();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->welcomePage()->isVisible());
    EXPECT_TRUE(strip->headers().empty());

    // "Create Collection" makes the collection and opens it in a tab.
    click(strip->welcomePage()->findChild<QWidget*>(QStringLiteral("createCollectionButton")));
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 1; }));
    const TabModel collection = strip->headers()[0]->tab();
    EXPECT_EQ(collection.tabType, TabType::collection);
    EXPECT_EQ(names(strip), (std::vector<std::string>{"New Collection *"}));
    EXPECT_TRUE(app->services().collections->nodeExists(collection.sourceId));
    EXPECT_EQ(shownName(strip), QStringLiteral("New Collection"));

    // "+" opens a new unsaved request beside it.
    click(strip->addButton());
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 2; }));
    EXPECT_EQ(names(strip), (std::vector<std::string>{"New Collection", "Untitled Request *"}));
    const TabModel request = strip->headers()[1]->tab();
    EXPECT_EQ(request.tabType, TabType::orphanedRequest);
    EXPECT_TRUE(app->services().collections->nodeExists(request.sourceId));
    EXPECT_EQ(shownName(strip), QStringLiteral("Untitled Request"));

    // A click on a header switches to it.
    click(header(strip, "New Collection"));
    ASSERT_TRUE(waitFor([&] { return shownName(strip) == QStringLiteral("New Collection"); }));
    EXPECT_EQ(names(strip), (std::vector<std::string>{"New Collection *", "Untitled Request"}));

    // A saved tab closes at once; the leftmost remaining tab takes over.
    clickClose(strip, "New Collection");
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 1; }));
    EXPECT_EQ(names(strip), (std::vector<std::string>{"Untitled Request *"}));
    EXPECT_TRUE(dialogs.empty());

    // The unsaved request asks first: "Cancel" keeps it, "Don't Save" deletes it and closes.
    answer = pressing(QStringLiteral("cancelButton"));
    clickClose(strip, "Untitled Request");
    ASSERT_TRUE(waitFor([&] { return dialogs.size() == 1; }));
    EXPECT_EQ(dialogs.back(), QStringLiteral("unsavedChangesDialog"));
    drainEvents();
    EXPECT_EQ(names(strip), (std::vector<std::string>{"Untitled Request *"}));

    answer = pressing(QStringLiteral("dontSaveButton"));
    clickClose(strip, "Untitled Request");
    ASSERT_TRUE(waitFor([&] { return strip->headers().empty() && strip->welcomePage()->isVisible(); }));
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_FALSE(app->services().collections->nodeExists(request.sourceId));
    EXPECT_TRUE(waitFor([&] { return storedTabs().empty(); })) << "the closed tabs' rows are deleted";
}

TEST_F(TabArea, TheOpenTabsComeBackAtTheNextStart) {
    TabViewWidget* strip = startTabs();
    ASSERT_NE(strip, nullptr);
    ASSERT_NO_FATAL_FAILURE(openThreeTabs(strip));
    click(header(strip, "New Collection"));
    // The rows follow the tabs in the background.
    ASSERT_TRUE(waitFor([&] {
        const auto rows = storedTabs();
        return rows.size() == 3 && rows[0].isActive && !rows[1].isActive && !rows[2].isActive;
    }));
    stop();

    strip = startTabs();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 3; }));
    EXPECT_EQ(names(strip), (std::vector<std::string>{"New Collection *", "Untitled Request", "Untitled Request"}));
    EXPECT_EQ(shownName(strip), QStringLiteral("New Collection"));
}

// Removals and tab switches wait a moment before they are written; quitting in that moment
// must neither bring the closed tab back nor leave no tab active (the closed tab's pending
// switch, written after the close, made the deleted row the active one).
TEST_F(TabArea, ATabClosedJustBeforeQuittingStaysClosed) {
    TabViewWidget* strip = startTabs();
    ASSERT_NE(strip, nullptr);
    ASSERT_NO_FATAL_FAILURE(openThreeTabs(strip));
    ASSERT_TRUE(waitFor([&] { return storedTabs().size() == 3; }));
    press(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers()[0]->tab().isActive; }));
    press(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 2; }));
    press(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers()[0]->tab().isActive; }));
    stop();

    strip = startTabs();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 2; }));
    EXPECT_EQ(names(strip), (std::vector<std::string>{"Untitled Request *", "Untitled Request"}));
}

TEST_F(TabArea, ShortcutsSwitchCloseReopenAndSearchTabs) {
    TabViewWidget* strip = startTabs();
    ASSERT_NE(strip, nullptr);
    ASSERT_NO_FATAL_FAILURE(openThreeTabs(strip));
    ASSERT_EQ(names(strip), (std::vector<std::string>{"New Collection", "Untitled Request", "Untitled Request *"}));

    press(Qt::Key_Tab, Qt::ControlModifier);  // from the last tab round to the first
    ASSERT_TRUE(waitFor([&] { return strip->headers()[0]->tab().isActive; }));
    press(Qt::Key_9, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers()[2]->tab().isActive; }));
    press(Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers()[1]->tab().isActive; }));

    // Ctrl+W on an unsaved request asks first, as its close button does.
    answer = pressing(QStringLiteral("cancelButton"));
    press(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return dialogs.size() == 1; }));
    EXPECT_EQ(dialogs.back(), QStringLiteral("unsavedChangesDialog"));
    ASSERT_NO_FATAL_FAILURE(backToWindow());

    // The saved collection tab closes at once and comes back with Ctrl+Shift+T, after the others.
    press(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers()[0]->tab().isActive; }));
    press(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 2; }));
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(names(strip), (std::vector<std::string>{"Untitled Request *", "Untitled Request"}));
    press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 3; }));
    EXPECT_EQ(names(strip), (std::vector<std::string>{"Untitled Request", "Untitled Request", "New Collection *"}));

    // Ctrl+Shift+A searches the tabs; Enter on the one match activates it.
    answer = [](QDialog& dialog) {
        auto* search = dynamic_cast<TabSearchDialog*>(&dialog);
        ASSERT_NE(search, nullptr);
        QTest::keyClicks(search->searchBox(), QStringLiteral("untitled"));
        ASSERT_EQ(search->filteredTabs().size(), 2u);
        QTest::keyClick(search->searchBox(), Qt::Key_Down);
        QTest::keyClick(search->searchBox(), Qt::Key_Return);
    };
    press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers()[1]->tab().isActive; }));
    EXPECT_EQ(dialogs.back(), QStringLiteral("tabSearchDialog"));
}

TEST_F(TabArea, RequestShortcutsRunTheActionsTheActiveTabRegistered) {
    TabViewWidget* strip = startTabs();
    ASSERT_NE(strip, nullptr);
    ASSERT_NO_FATAL_FAILURE(openThreeTabs(strip));
    std::vector<std::string> ran;
    const auto registerFor = [&](const TabModel& tab, const std::string& name) {
        app->tabActions().registerActions(tab.sourceId,
                                          TabActions{.save = [&ran, name] { ran.push_back("save " + name); },
                                                     .send = [&ran, name] { ran.push_back("send " + name); }});
    };
    registerFor(strip->headers()[1]->tab(), "first");
    registerFor(strip->headers()[2]->tab(), "second");

    press(Qt::Key_S, Qt::ControlModifier);
    press(Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers()[1]->tab().isActive; }));
    press(Qt::Key_Return, Qt::ControlModifier);
    // A collection tab has no request actions.
    press(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers()[0]->tab().isActive; }));
    press(Qt::Key_S, Qt::ControlModifier);
    drainEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"save second", "send first"}));
}

TEST_F(TabArea, TheNewItemDialogsRequestAsksBeforeClosingDontSaveDropsItAndReopeningBringsItBackAsItWas) {
    TabViewWidget* strip = startTabs();
    ASSERT_NE(strip, nullptr);
    // Enter on the first option, "New Request"; without a collection to put it in there is no
    // "New Folder".
    answer = [](QDialog& dialog) {
        auto* newItem = dynamic_cast<NewItemDialog*>(&dialog);
        ASSERT_NE(newItem, nullptr);
        EXPECT_TRUE(newItem->isOptionEnabled(1));
        EXPECT_FALSE(newItem->isOptionEnabled(2));
        QTest::keyClick(newItem, Qt::Key_Return);
    };
    press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 1; }));
    EXPECT_EQ(dialogs, (std::vector<QString>{QStringLiteral("newItemDialog")}));
    EXPECT_EQ(strip->headers()[0]->tab().tabName, "Untitled Request");
    // It is in no collection yet: closing it asks, as the "+" tab's request does.
    EXPECT_EQ(strip->headers()[0]->tab().tabType, TabType::orphanedRequest);
    ASSERT_NO_FATAL_FAILURE(backToWindow());
    answer = pressing(QStringLiteral("cancelButton"));
    press(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return dialogs.size() == 2; }));
    EXPECT_EQ(dialogs.back(), QStringLiteral("unsavedChangesDialog"));
    drainEvents();
    ASSERT_EQ(strip->headers().size(), 1u);

    // A URL typed into it, then "Don't Save": its node is deleted and the tab closes. Reopening
    // the last closed tab brings it back as it was, URL and all; "Don't Save" then drops it again.
    const auto request = strip->headers()[0]->tab().sourceId;
    const auto urlField = [&]() -> QLineEdit* {
        QWidget* shown = strip->shownContent();
        auto* box = shown ? dynamic_cast<EnvironmentVariableSuggestBox*>(
                                shown->findChild<QWidget*>(QStringLiteral("requestUrlField")))
                          : nullptr;
        return box && box->isVisible() ? box->lineEdit() : nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return urlField() != nullptr; }));
    QTest::mouseClick(urlField(), Qt::LeftButton, Qt::NoModifier, urlField()->rect().center());
    QTest::keyClicks(urlField(), QStringLiteral("http://127.0.0.1:9/kept"));
    ASSERT_EQ(urlField()->text(), QStringLiteral("http://127.0.0.1:9/kept"));
    for (int round = 0; round < 2; ++round) {
        answer = pressing(QStringLiteral("dontSaveButton"));
        ASSERT_NO_FATAL_FAILURE(backToWindow());
        press(Qt::Key_W, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return strip->headers().empty(); }));
        EXPECT_FALSE(app->services().collections->nodeExists(request));
        if (round == 1) break;
        ASSERT_NO_FATAL_FAILURE(backToWindow());
        press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 1; }));
        EXPECT_EQ(names(strip), (std::vector<std::string>{"Untitled Request *"}));
        EXPECT_EQ(strip->headers()[0]->tab().sourceId, request);
        EXPECT_EQ(strip->headers()[0]->tab().tabType, TabType::orphanedRequest);
        EXPECT_TRUE(app->services().collections->nodeExists(request));
        ASSERT_TRUE(waitFor([&] {
            return urlField() && urlField()->text() == QStringLiteral("http://127.0.0.1:9/kept");
        })) << (urlField() ? urlField()->text().toStdString() : "no URL field")
            << " stored: " << app->services().collections->getNodeRequestJson(request).value_or("(none)");
    }

    answer = [](QDialog& dialog) { click(dialog.findChild<QWidget*>(QStringLiteral("newCollectionOption"))); };
    ASSERT_NO_FATAL_FAILURE(backToWindow());
    press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 1; }));
    EXPECT_EQ(names(strip), (std::vector<std::string>{"New Collection *"}));
    EXPECT_EQ(strip->headers()[0]->tab().tabType, TabType::collection);
    EXPECT_TRUE(app->services().collections->nodeExists(strip->headers()[0]->tab().sourceId));
}

// The welcome screen's import rows show their whole names in the narrowest window zoomed in:
// the cards stand side by side while the rows fit so, and one below the other otherwise.
TEST_F(TabArea, TheWelcomeScreensImportRowsShowTheirWholeNamesInTheNarrowestWindowZoomedIn) {
    TabViewWidget* strip = startTabs();
    ASSERT_NE(strip, nullptr);
    const struct {
        const char* name;
        QSize window;
        int zoomSteps;  // presses of Ctrl+= before the look
        bool sideBySide;
    } cases[] = {{"wide", {1400, 900}, 0, true}, {"800 px wide, zoomed in", {800, 600}, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window()->resize(c.window);
        for (int i = 0; i < c.zoomSteps; ++i) {
            WindowsOsApp::requestAppFocus();
            ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
            press(Qt::Key_Equal, Qt::ControlModifier);
        }
        QWidget *recent = nullptr, *import = nullptr;
        ASSERT_TRUE(waitFor([&] {
            recent = strip->welcomePage()->findChild<QWidget*>(QStringLiteral("recentCard"));
            import = strip->welcomePage()->findChild<QWidget*>(QStringLiteral("importCard"));
            return recent && import && recent->isVisible() && import->isVisible();
        }));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(recent->y() == import->y(), c.sideBySide) << recent->y() << " " << import->y();
        // A row paints its icon and a gap (34 px) before the name and keeps 28 px for its chevron.
        for (const char* name : {"importCurlRow", "importFileRow"}) {
            auto* row = import->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(row, nullptr) << name;
            const double label = AppTextStyles::fluentBody(app->theme()).measure(row->accessibleName()).width();
            EXPECT_GE(row->width() - 34 - 28, label) << name << " at " << row->width() << " px";
        }
    }
}

TEST_F(TabArea, GlobalFindOpensTheChosenItemAndAnOpenOneIsActivatedNotOpenedTwice) {
    TabViewWidget* strip = startTabs();
    ASSERT_NE(strip, nullptr);
    click(strip->welcomePage()->findChild<QWidget*>(QStringLiteral("createCollectionButton")));
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 1; }));
    click(strip->addButton());
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(backToWindow());

    std::vector<std::string> found;
    answer = [&found](QDialog& dialog) {
        auto* find = dynamic_cast<GlobalFindDialog*>(&dialog);
        ASSERT_NE(find, nullptr);
        QTest::keyClicks(find->searchBox(), QStringLiteral("new coll"));
        // The stored names may arrive after the keys; they are searched then.
        ASSERT_TRUE(waitFor([&] { return !find->results().empty(); }));
        for (const auto& result : find->results())
            found.push_back(result.name.toStdString() + " " + result.kind.toStdString());
        QTest::keyClick(find->searchBox(), Qt::Key_Down);
        QTest::keyClick(find->searchBox(), Qt::Key_Return);
    };
    press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return strip->headers()[0]->tab().isActive; }));
    EXPECT_EQ(found, (std::vector<std::string>{"New Collection Collection"}));
    EXPECT_EQ(dialogs, (std::vector<QString>{QStringLiteral("globalFindDialog")}));
    drainEvents();
    EXPECT_EQ(names(strip), (std::vector<std::string>{"New Collection *", "Untitled Request"}));
}

TEST_F(TabArea, TheWelcomeScreenListsTheNewestStoredResponsesAndOpensOneAsAHistoryTab) {
    TabViewWidget* strip = startTabs();
    ASSERT_NE(strip, nullptr);
    click(strip->welcomePage()->findChild<QWidget*>(QStringLiteral("createCollectionButton")));
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 1; }));
    const std::int64_t node = strip->headers()[0]->tab().sourceId;
    for (const char* name : {"first", "second", "third", "fourth", "fifth", "sixth"}) {
        RequestData request;
        request.method = "POST";
        request.url = "https://example.test/";
        StoredResponse response;
        response.statusCode = 200;
        response.body = std::string("{}");
        app->services().history->saveResponseWithHistory(
            {.collectionNodeId = node, .workspaceId = workspaceId(), .request = request, .requestName = name},
            response);
    }
    ASSERT_EQ(app->services().history->getAllHistoryItems(workspaceId()).size(), 6u);
    clickClose(strip, "New Collection");
    ASSERT_TRUE(waitFor([&] { return strip->headers().empty() && storedTabs().empty(); }));
    stop();

    // The history is read when the welcome screen first shows.
    strip = startTabs();
    ASSERT_NE(strip, nullptr);
    QList<QWidget*> rows;
    ASSERT_TRUE(waitFor([&] {
        rows = strip->welcomePage()->findChildren<QWidget*>(QStringLiteral("recentItemRow"));
        return rows.size() == 5;
    })) << rows.size();
    EXPECT_EQ(rows.front()->accessibleName(), QStringLiteral("sixth"));
    click(rows.front());
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 1; }));
    EXPECT_EQ(strip->headers()[0]->tab().tabType, TabType::historyItem);
    EXPECT_EQ(strip->headers()[0]->tab().tabName, "sixth");
}

}  // namespace
}  // namespace tolvo
