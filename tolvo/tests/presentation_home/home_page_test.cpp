/*
 * Drives a MyWindowsHomePage inside a real window and checks what it shows and what it asks of its
 * surroundings. The fixture hands the page callbacks that write into a Recorded struct, while
 * plain flags and a fake clock supply the answers the page needs. Workspace changes enter as
 * events on a CurrentWorkspaceBloc whose state the page follows, so a test loads the local
 * workspace first and then taps, types, resizes or reports lifecycle changes. Refresh limits are
 * tested by moving the clock; the pause in typing is waited out on the event loop.
 */
#include "presentation/home/home_page.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include "presentation/widgets/common_views.h"
#include "testing/event_loop_wait.h"
#include "tests/services_context/context_fixture.h"

namespace tolvo {
namespace {

struct Recorded {
    // Pairs the id of the workspace just loaded with the id of the one before it, which is nullopt
    // when there was none.
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> loaded;
    std::vector<std::pair<SliderSelection, QString>> searches;
    int cleared = 0;
    int treeFocus = 0;
    std::vector<std::string> refreshes;
    std::vector<std::string> lifecycle;  // what the lifecycle changes asked for, in order
};

// The window owns the page as its Qt child, so page is a plain pointer. Members are destroyed in
// reverse order: window, and the page with it, goes before seen and bloc, which the page still
// refers to through its callbacks and its workspace pointer. Keep window declared after both.
struct HomePageTest : ::testing::Test, testing::ContextFixture {
    CurrentWorkspaceBloc bloc{CurrentWorkspaceBloc::Dependencies{
        .accounts = accounts, .manager = &manager, .sync = nullptr, .clock = &clock}};
    Recorded seen;
    QWidget window;
    MyWindowsHomePage* page = nullptr;
    // The page reads these three through callbacks, so a test can change them after SetUp and the
    // next question gets the new answer.
    bool editorRole = true;
    bool signedIn = true;
    bool connected = true;

    void SetUp() override {
        HomePageParts parts;
        parts.workspace = &bloc;
        parts.clock = &clock;
        parts.onWorkspaceLoaded = [this](const CurrentWorkspaceLoaded& l, std::optional<std::int64_t> previous) {
            seen.loaded.emplace_back(l.workspace.id, previous);
        };
        parts.onWorkspaceCleared = [this] { ++seen.cleared; };
        parts.search = [this](SliderSelection s, const QString& q) { seen.searches.emplace_back(s, q); };
        parts.focusTree = [this] { ++seen.treeFocus; };
        parts.refreshMembership = [this](const std::string& trigger) { seen.refreshes.push_back(trigger); };
        parts.signedIn = [this] { return signedIn; };
        // Answers inside the call, so a test can look at seen.refreshes as soon as it has asked
        // for a refresh.
        parts.checkConnection = [this](std::function<void(bool)> answer) { answer(connected); };
        // The inner lambda keeps the bare pointer and runs after SetUp has returned, so the text
        // must live that long, as the string literals below do.
        const auto record = [this](const char* what) { return [this, what] { seen.lifecycle.emplace_back(what); }; };
        parts.lifecycle = {.pausePolling = record("pause"),
                           .resumePolling = record("resume"),
                           .stopPolling = record("stop"),
                           .foregroundRefresh = record("foreground")};
        // Collections are the one section given an add action here: a role check, a callback that
        // does nothing, and the tooltip for when the check says no.
        parts.addActions[SliderSelection::collection] = {[this] { return editorRole; }, [] {},
                                                         QStringLiteral("Viewers cannot add collections")};
        window.resize(1000, 700);
        page = new MyWindowsHomePage(std::move(parts), &window);
        // No layout ties the page to the window, so its size is set by hand, here and in
        // resizeWindow.
        page->resize(window.size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget* shown() const { return page->findChild<QStackedWidget*>()->currentWidget(); }
    void loadLocal() {
        // The bloc loads asynchronously: wait for its state to change, then drain the queue so
        // that the page has caught up before the test looks at it.
        bloc.add(SetLocalWorkspace{});
        ASSERT_TRUE(
            runEventLoopUntil([this] { return std::holds_alternative<CurrentWorkspaceLoaded>(bloc.state()); }, 10000));
        drainEvents();
    }
    void resizeWindow(int width) {
        window.resize(width, 700);
        page->resize(window.size());
        drainEvents();
    }
    QWidget* activityItem(ActivityBarSection s) const {
        return dynamic_cast<ActivityBar*>(page->findChild<QWidget*>(QStringLiteral("activityBar")))->item(s);
    }
    void tap(ActivityBarSection s) {
        QTest::mouseClick(activityItem(s), Qt::LeftButton);
        drainEvents();
    }
};

TEST_F(HomePageTest, FollowsTheCurrentWorkspaceAndKeepsTheLayoutThroughAReload) {
    EXPECT_EQ(shown()->objectName(), QStringLiteral("themedLoadingScreen"));
    loadLocal();
    EXPECT_EQ(shown()->objectName(), QStringLiteral("workspaceLayout"));
    ASSERT_EQ(seen.loaded.size(), 1u);
    EXPECT_EQ(seen.loaded[0].first, 1);
    EXPECT_EQ(seen.loaded[0].second, std::nullopt);
    EXPECT_EQ(page->previousWorkspaceId(), 1);

    // A selection that fails shows the error with Retry; the loading state in between keeps the layout.
    accounts->signIn(7);
    manager.getCurrentWorkspaceDb();
    // The id 404 matches no workspace, so this load ends in CurrentWorkspaceError.
    bloc.add(SelectWorkspace{404});
    ASSERT_TRUE(
        runEventLoopUntil([this] { return std::holds_alternative<CurrentWorkspaceError>(bloc.state()); }, 10000));
    EXPECT_EQ(shown()->objectName(), QStringLiteral("workspaceErrorView"));
    EXPECT_EQ(page->findChild<TextLabel*>(QStringLiteral("workspaceErrorText"))->text(),
              QStringLiteral("Error loading workspace: Workspace not found"));
    // Retry ends with no current workspace, not with the local one loaded earlier. The cleared
    // counter runs from the start of the test, so the failure and the retry together reported a
    // single clearing.
    QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("workspaceRetryButton")), Qt::LeftButton);
    ASSERT_TRUE(
        runEventLoopUntil([this] { return std::holds_alternative<CurrentWorkspaceNone>(bloc.state()); }, 10000));
    EXPECT_EQ(seen.cleared, 1);
    EXPECT_EQ(page->previousWorkspaceId(), std::nullopt);
    EXPECT_EQ(shown()->objectName(), QStringLiteral("themedLoadingScreen"));
}

TEST_F(HomePageTest, TheSidebarIsSixteenPercentOfTheWindowBetween250And400) {
    loadLocal();
    // 16% of 1000 is 160, raised to 250; of 2000 it is 320, used as it stands; of 3000 it is 480,
    // cut to 400.
    for (auto [windowWidth, expected] : {std::pair{1000, 250}, {2000, 320}, {3000, 400}}) {
        resizeWindow(windowWidth);
        EXPECT_EQ(page->minSidebarWidth(), expected) << windowWidth;
    }
    // The loop left the window at 3000, where 0.4 of the width would be 1200; at 1000 the upper
    // limit is 400.
    resizeWindow(1000);
    page->dragResizeHandle(1000);
    EXPECT_EQ(page->sidebarWidth(), 400) << "at most 0.4 of the window";
    page->dragResizeHandle(-1000);
    EXPECT_EQ(page->sidebarWidth(), 250) << "at least the minimum";
}

TEST_F(HomePageTest, ActivityBarTapsSwitchCloseAndReopenTheSidebar) {
    loadLocal();
    page->searchField()->setText(QStringLiteral("users"));
    tap(ActivityBarSection::environment);
    EXPECT_EQ(page->sidebarSection(), SliderSelection::environment);
    EXPECT_TRUE(page->searchField()->text().isEmpty()) << "a change of section clears the search";
    EXPECT_EQ(page->searchField()->placeholderText(), QStringLiteral("Search environments..."));

    // Three taps on one item: the first, above, switched section, this one closes the sidebar and
    // the next opens it again. A closed sidebar reports width 0, while minSidebarWidth keeps its
    // value.
    tap(ActivityBarSection::environment);
    EXPECT_FALSE(page->sidebarOpen()) << "the active section while open closes the sidebar";
    EXPECT_EQ(page->sidebarWidth(), 0);
    tap(ActivityBarSection::environment);
    EXPECT_TRUE(page->sidebarOpen()) << "the active section while closed reopens it";
    EXPECT_EQ(page->sidebarWidth(), page->minSidebarWidth());

    // This closes the sidebar, so the navigation has to open it as well as change the section.
    // navigateToSection is static and takes no page, so it has to find the live one itself.
    page->toggleSidebar();
    MyWindowsHomePage::navigateToSection(ActivityBarSection::history);
    EXPECT_TRUE(page->sidebarOpen());
    EXPECT_EQ(page->sidebarSection(), SliderSelection::history);
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("sidebarAddButton"))->isVisible())
        << "history has no add button";
    // The bar is one stop of the Tab chain; a click on an item leaves the focus where it was.
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("activityBar"))->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(activityItem(ActivityBarSection::collection)->focusPolicy(), Qt::NoFocus);
}

TEST_F(HomePageTest, ANarrowWindowFloatsTheSidebarAndAWideOneDocksItAgain) {
    loadLocal();
    ASSERT_TRUE(page->sidebarOpen());
    // 700 counts as narrow and 1000 does not. Crossing into narrow closes a sidebar that was open,
    // so it has to be toggled before it floats.
    resizeWindow(700);
    EXPECT_TRUE(page->narrow());
    EXPECT_TRUE(page->overlay());
    EXPECT_FALSE(page->sidebarOpen());
    page->toggleSidebar();
    auto* backdrop = page->findChild<QWidget*>(QStringLiteral("sidebarBackdrop"));
    ASSERT_TRUE(backdrop->isVisible());
    // The point lies five pixels from the right edge, clear of the floating sidebar.
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(backdrop->width() - 5, 5));
    EXPECT_FALSE(page->sidebarOpen()) << "a tap beside the floating sidebar closes it";

    // Opened while floating, the sidebar stays open when the window widens and takes its docked
    // width.
    page->toggleSidebar();
    resizeWindow(1000);
    EXPECT_FALSE(page->overlay());
    EXPECT_TRUE(page->sidebarOpen());
    EXPECT_EQ(page->sidebarWidth(), 250);
}

TEST_F(HomePageTest, TheSearchWaitsForTypingToPauseAndEscapeResetsIt) {
    loadLocal();
    // The fake clock is not moved here; the search comes while the event loop runs. Two blanks
    // arrive as an empty query.
    QTest::keyClicks(page->searchField(), QStringLiteral("  "));
    ASSERT_TRUE(runEventLoopUntil([this] { return !seen.searches.empty(); }, 5000));
    EXPECT_EQ(seen.searches.back(), (std::pair{SliderSelection::collection, QString()}))
        << "blanks search for the empty text";
    // Emptied so that the entry checked after Escape cannot be the one from the blanks.
    seen.searches.clear();

    QTest::keyClicks(page->searchField(), QStringLiteral("auth"));
    QTest::keyClick(page->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    EXPECT_EQ(seen.treeFocus, 1);
    ASSERT_FALSE(seen.searches.empty());
    EXPECT_EQ(seen.searches.back().second, QString()) << "Escape resets the section's search at once";
}

TEST_F(HomePageTest, AViewerSeesADisabledAddButtonWithTheReason) {
    // The page was already built with the role allowed, so the disabled button shows that it asks
    // again later.
    editorRole = false;
    loadLocal();
    auto* add = page->findChild<QWidget*>(QStringLiteral("sidebarAddButton"));
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(add->toolTip(), QStringLiteral("Viewers cannot add collections"));
}

TEST_F(HomePageTest, MembershipRefreshesAtMostOnceInFiveSecondsOnlySignedInAndConnected) {
    loadLocal();
    // Both calls fall on the same fake instant, so the second is inside the five seconds and adds
    // nothing.
    page->onWindowFocus();
    page->onWindowFocus();
    EXPECT_EQ(seen.refreshes, (std::vector<std::string>{"window_focus"}));
    clock.advance(std::chrono::seconds(6));
    page->refreshMembershipIfDue("app_resumed");
    EXPECT_EQ(seen.refreshes, (std::vector<std::string>{"window_focus", "app_resumed"}));

    // Signed out, or without a connection, nothing is reloaded and the five seconds do not
    // start again: the next due check after either reloads at once.
    clock.advance(std::chrono::seconds(6));
    // The clock stands still from here on. Had the signed-out or the offline attempt started a new
    // interval, the last call would be refused and the count would stay at 2 instead of reaching
    // 3.
    signedIn = false;
    page->onWindowFocus();
    signedIn = true;
    connected = false;
    page->onWindowFocus();
    EXPECT_EQ(seen.refreshes.size(), 2u);
    connected = true;
    page->onWindowFocus();
    EXPECT_EQ(seen.refreshes.size(), 3u);
}

TEST_F(HomePageTest, LeavingPausesAndComingBackRefreshesAfterTwoMinutesAwayAtMostEveryFiveSeconds) {
    loadLocal();
    using S = AppLifecycleState;
    using namespace std::chrono_literals;
    struct Step {
        std::chrono::seconds wait;  // before the step
        S state;
        std::vector<std::string> asked;
    };
    // Counted from the first step, the foreground refreshes fall at 0, 8 and 248 s. The page
    // leaves at 9 s and is back at 128 s, which is 119 s away; it leaves again at 128 s and is
    // back at 248 s, exactly 120 s, which is enough. The resume at 249 s follows a departure in
    // the same instant.
    const std::vector<Step> steps = {
        {0s, S::resumed, {"resume", "foreground"}},  // never away: the first resume refreshes
        {2s, S::resumed, {"resume"}},                // within five seconds of that refresh
        {6s, S::resumed, {"resume", "foreground"}},
        {1s, S::inactive, {"pause"}},
        {119s, S::resumed, {"resume"}},  // 119 s away: too short
        {0s, S::hidden, {"pause"}},
        {120s, S::resumed, {"resume", "foreground"}},
        {1s, S::paused, {"pause"}},
        {0s, S::resumed, {"resume"}},
        {0s, S::detached, {"stop"}},
    };
    // The page keeps its state from step to step, so the order matters; the record is emptied each
    // time to show one step's requests. Membership refreshes pile up instead: resumes at 0, 8, 128
    // and 248 s pass their five-second limit, those at 2 and 249 s do not, which makes four.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        clock.advance(steps[i].wait);
        seen.lifecycle.clear();
        page->didChangeAppLifecycleState(steps[i].state);
        EXPECT_EQ(seen.lifecycle, steps[i].asked) << "step " << i;
    }
    // Each resume also ran the membership check, spaced by its own five seconds.
    EXPECT_EQ(seen.refreshes, std::vector<std::string>(4, "app_resumed"));
}

}  // namespace
}  // namespace tolvo
