// The keyboard shortcuts of the root window on the running application: key presses go to the
// focused control and reach the shortcuts only when no control took them.
#include <QLineEdit>

#include "app_fixture.h"
#include "presentation/theme/app_text_styles.h"
#include "testing/event_loop_wait.h"

namespace tolvo {
namespace {

using Shortcuts = testing::RunningApplication;

TEST_F(Shortcuts, ToggleSidebarFromTheRootAndFromInsideTheSidebarSearchField) {
    start();
    ASSERT_TRUE(homePage()->sidebarOpen());
    press(Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_FALSE(homePage()->sidebarOpen());
    press(Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_TRUE(homePage()->sidebarOpen());

    // Ctrl+F focuses the sidebar's search field; keys the field does not take still reach the
    // shortcuts there.
    press(Qt::Key_F, Qt::ControlModifier);
    auto* search = find<QLineEdit>(QStringLiteral("sidebarSearchField"));
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == search; }, 5000));
    press(Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_FALSE(homePage()->sidebarOpen());
}

TEST_F(Shortcuts, ZoomScalesEveryTextAndIsStored) {
    start();
    auto& theme = app->theme();
    const double bodySize = AppTextStyles::fluentBody(theme).size;
    press(Qt::Key_Equal, Qt::ControlModifier);
    press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(app->zoom().zoomLevel(), 1.2);
    EXPECT_EQ(preferences.getDouble(ZoomManager::kPreferenceKey), 1.2);
    EXPECT_EQ(theme.textScale(), 1.2);
    EXPECT_DOUBLE_EQ(AppTextStyles::fluentBody(theme).size, bodySize * 1.2);
    press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(app->zoom().zoomLevel(), 1.1);
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(theme.textScale(), 1.0);
    EXPECT_DOUBLE_EQ(AppTextStyles::fluentBody(theme).size, bodySize);
}

TEST_F(Shortcuts, StoredZoomAndBindingsApplyAtStart) {
    preferences.setDouble(ZoomManager::kPreferenceKey, 1.5);
    preferences.setString(AppShortcutManager::kPreferenceKey,
                          R"({"enabled": true, "bindings": {"toggleSidebar": "f5"}})");
    start();
    ASSERT_TRUE(runEventLoopUntil([&] { return app->theme().textScale() == 1.5; }, 5000));
    press(Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_TRUE(homePage()->sidebarOpen()) << "the default binding no longer acts";
    press(Qt::Key_F5);
    EXPECT_FALSE(homePage()->sidebarOpen());
}

TEST_F(Shortcuts, DisabledShortcutsDoNothingButArrowsStayAtTheRootAndTabMovesOn) {
    preferences.setString(AppShortcutManager::kPreferenceKey, R"({"enabled": false})");
    start();
    press(Qt::Key_Backslash, Qt::ControlModifier);
    press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_TRUE(homePage()->sidebarOpen());
    EXPECT_EQ(app->zoom().zoomLevel(), 1.0);
    for (const int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right}) {
        press(key);
        EXPECT_EQ(QApplication::focusWidget(), window()->rootFocus()) << key;
    }
    // Tab goes from the root to the first control of the page, Shift+Tab to the last; neither
    // comes back to the root, which shows nothing focused.
    press(Qt::Key_Tab);
    QWidget* first = QApplication::focusWidget();
    EXPECT_NE(first, window()->rootFocus());
    EXPECT_TRUE(homePage()->isAncestorOf(first));
    WindowsOsApp::requestAppFocus();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* last = QApplication::focusWidget();
    EXPECT_NE(last, window()->rootFocus());
    EXPECT_NE(last, first);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first) << "Tab goes round from the last control to the first";
    WindowsOsApp::requestAppFocus();
    app->shortcuts().setEnabled(true);
    press(Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_FALSE(homePage()->sidebarOpen());
}

TEST_F(Shortcuts, ATextFieldKeepsItsOwnKeys) {
    start();
    auto* search = find<QLineEdit>(QStringLiteral("sidebarSearchField"));
    search->setFocus();
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == search; }, 5000));
    QTest::keyClicks(search, QStringLiteral("users"));
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(search->cursorPosition(), 3) << "arrows move the caret, not the tree";
    press(Qt::Key_A, Qt::ControlModifier);  // the field selects all; no shortcut has Ctrl+A
    EXPECT_EQ(search->selectedText(), QStringLiteral("users"));
    EXPECT_EQ(QApplication::focusWidget(), search);
}

}  // namespace
}  // namespace tolvo
