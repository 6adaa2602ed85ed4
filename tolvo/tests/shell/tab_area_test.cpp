// The tab area of the running application: the welcome screen, the strip and its prompts,
// driven through their controls over the real local workspace.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>

#include "app/application.h"
#include "core/credential_store.h"
#include "core/preferences_store.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/home/home_page.h"
#include "presentation/widgets/dialogs.h"
#include "testing/temp_dir.h"
#include "windows_os_app.h"

namespace tolvo {
namespace {

struct TabAreaTest : ::testing::Test {
    testkit::TempDir home;
    InMemoryPreferencesStore preferences;
    InMemoryCredentialStore credentials;
    std::unique_ptr<TolvoApplication> app;
    std::vector<QString> prompts;
    QString answer;  // the button pressed in the next prompt

    void SetUp() override {
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        ModalDialogs::setDriver([this](QDialog& dialog) {
            prompts.push_back(dialog.objectName());
            if (auto* button = dialog.findChild<QAbstractButton*>(answer)) button->click();
        });
    }
    void TearDown() override {
        stop();
        ModalDialogs::setDriver({});
    }

    // Starts the application on the profile and waits for the tab area of the local workspace.
    TabViewWidget* start() {
        app = std::make_unique<TolvoApplication>(TolvoApplication::Options{
            .stores = {.preferences = &preferences, .credentials = &credentials},
            .linkServerName = QStringLiteral("tolvo-tabs-test-") + QString::number(QCoreApplication::applicationPid()),
            .showWindow = false,
        });
        app->start();
        app->rootWindow()->resize(1280, 800);
        app->rootWindow()->show();
        auto& workspace = *app->holders().currentWorkspace;
        EXPECT_TRUE(runEventLoopUntil([&] { return std::holds_alternative<CurrentWorkspaceLoaded>(workspace.state()); },
                                      30000));
        TabViewWidget* strip = nullptr;
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                auto* page = MyWindowsHomePage::current();
                strip = page ? page->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
                return strip && strip->isVisible() && app->holders().tabs->tabs() != nullptr;
            },
            10000));
        return strip;
    }
    void stop() {
        if (!app) return;
        app->shutDown();
        app.reset();
    }
    std::int64_t workspaceId() const {
        return std::get<CurrentWorkspaceLoaded>(app->holders().currentWorkspace->state()).workspace.id;
    }
    std::vector<TabModel> storedTabs() const { return app->services().tabEntries->fetchTabs(workspaceId()); }

    static bool waitFor(const std::function<bool()>& condition) { return runEventLoopUntil(condition, 10000); }
    static std::vector<std::string> names(TabViewWidget* strip) {
        std::vector<std::string> out;
        for (auto* header : strip->headers())
            out.push_back(header->tab().tabName + (header->tab().isActive ? " *" : ""));
        return out;
    }
    static QString shownName(TabViewWidget* strip) {
        return strip->shownContent() ? strip->shownContent()->accessibleName() : QString();
    }
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }
    static TabHeader* header(TabViewWidget* strip, const std::string& name) {
        for (auto* h : strip->headers())
            if (h->tab().tabName == name) return h;
        return nullptr;
    }
    static void clickClose(TabViewWidget* strip, const std::string& name) {
        TabHeader* h = header(strip, name);
        ASSERT_NE(h, nullptr) << name;
        h->closeButton()->show();  // it shows under the pointer
        h->closeButton()->click();
    }
};

TEST_F(TabAreaTest, TabsOpenSwitchAndCloseThroughTheWelcomeScreenAndTheStrip) {
    TabViewWidget* strip = start();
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
    EXPECT_TRUE(prompts.empty());

    // The unsaved request asks first: "Cancel" keeps it, "Don't Save" deletes it and closes.
    answer = QStringLiteral("cancelButton");
    clickClose(strip, "Untitled Request");
    ASSERT_TRUE(waitFor([&] { return prompts.size() == 1; }));
    EXPECT_EQ(prompts.back(), QStringLiteral("unsavedChangesDialog"));
    QApplication::processEvents();
    EXPECT_EQ(names(strip), (std::vector<std::string>{"Untitled Request *"}));

    answer = QStringLiteral("dontSaveButton");
    clickClose(strip, "Untitled Request");
    ASSERT_TRUE(waitFor([&] { return strip->headers().empty() && strip->welcomePage()->isVisible(); }));
    EXPECT_EQ(prompts.size(), 2u);
    EXPECT_FALSE(app->services().collections->nodeExists(request.sourceId));
    EXPECT_TRUE(waitFor([&] { return storedTabs().empty(); })) << "the closed tabs' rows are deleted";
}

TEST_F(TabAreaTest, TheOpenTabsComeBackAtTheNextStart) {
    TabViewWidget* strip = start();
    ASSERT_NE(strip, nullptr);
    click(strip->welcomePage()->findChild<QWidget*>(QStringLiteral("createCollectionButton")));
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 1; }));
    click(strip->addButton());
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 2; }));
    click(header(strip, "New Collection"));
    // The rows follow the tabs in the background.
    ASSERT_TRUE(waitFor([&] {
        const auto rows = storedTabs();
        return rows.size() == 2 && rows[0].isActive && !rows[1].isActive;
    }));
    stop();

    strip = start();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 2; }));
    EXPECT_EQ(names(strip), (std::vector<std::string>{"New Collection *", "Untitled Request"}));
    EXPECT_EQ(shownName(strip), QStringLiteral("New Collection"));
}

}  // namespace
}  // namespace tolvo
