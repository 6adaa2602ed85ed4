/*
 * Follows a keyboard shortcut from key press to effect. The capture dialog is fed key events and
 * must accept, reject or report a conflict. The page then opens that dialog through a prompt
 * driver, and the new combination has to reach the manager, the page's labels and a dispatcher
 * built on the same manager. The last test opens the settings dialog on a chosen category and
 * switches between its pages.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>

#include "core/preferences_store.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/shortcuts/shortcut_dispatch.h"
#include "presentation/widgets/settings/keyboard_shortcuts_page.h"
#include "presentation/widgets/settings/request_settings_content.h"
#include "presentation/widgets/settings/request_settings_tabs.h"
#include "settings_world.h"

namespace tolvo::testing {
namespace {

constexpr auto kCtrl = Qt::ControlModifier;

struct Shortcuts {
    InMemoryPreferencesStore preferences;
    AppShortcutManager manager{preferences};
    Shortcuts() { manager.initialize(); }
};

TEST(KeyCaptureDialog, TakesCombinationsWithAModifierAndNamesTheirOwner) {
    Shortcuts s;
    struct Case {
        // One key press and what the dialog should show afterwards. An empty error or conflict
        // means that none is shown.
        int key;
        Qt::KeyboardModifiers modifiers;
        bool captured;
        QString error;
        QString conflict;
    };
    const QString noModifier = QStringLiteral("Shortcut must include a modifier key (Ctrl, Alt, Shift)");
    const std::vector<Case> cases{
        {Qt::Key_A, {}, false, noModifier, {}},
        {Qt::Key_F, {}, false, noModifier, {}},  // the letter F is no function key
        {Qt::Key_F5, {}, true, {}, {}},
        {Qt::Key_A, Qt::ShiftModifier, true, {}, {}},
        {Qt::Key_A, Qt::MetaModifier, true, {}, {}},
        {Qt::Key_F4, Qt::AltModifier, false, QStringLiteral("This shortcut is reserved by the system"), {}},
        {Qt::Key_F4, kCtrl | Qt::AltModifier, true, {}, {}},
        {Qt::Key_S, kCtrl, true, {}, QStringLiteral("Already used by \"Save Request\". Saving will reassign it.")},
        {Qt::Key_Comma, kCtrl, true, {}, {}},  // the action's own combination
    };
    // The dialog edits openSettings, so pressing its present combination, Ctrl and comma, is no
    // conflict, while Ctrl+S belongs to another action.
    KeyCaptureDialog dialog(QStringLiteral("Settings"), s.manager.getBinding(ShortcutAction::openSettings),
                            ShortcutAction::openSettings, s.manager, nullptr);
    dialog.show();
    dialog.press(Qt::Key_Control, kCtrl);  // a modifier alone changes nothing
    EXPECT_FALSE(dialog.captured() || dialog.errorText());
    // The cases share one dialog and run in order, so each also checks that the one before left
    // nothing behind: Alt+F4 has to drop the Meta+A captured just before it.
    for (const auto& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(&dialog, &press);
        const auto name = QKeySequence(c.key | c.modifiers.toInt()).toString().toStdString();
        EXPECT_EQ(dialog.captured().has_value(), c.captured) << name;
        EXPECT_EQ(dialog.errorText().value_or(QString()), c.error) << name;
        EXPECT_EQ(dialog.conflict() ? dialog.conflictText()->text() : QString(), c.conflict) << name;
        // Save depends only on a captured combination. A conflict leaves it active, because saving
        // reassigns the shortcut.
        EXPECT_EQ(dialog.saveButton()->isInactive(), !c.captured) << name;
    }
    // Escape closes the dialog without a result even with Ctrl held, although Ctrl with another
    // key would be captured.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, kCtrl);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.result());
}

TEST(KeyboardShortcutsPage, ARebindFromThePageIsWhatTheShellAnswersTo) {
    Shortcuts s;
    KeyboardShortcutsContent page(s.manager);
    page.resize(600, 700);
    page.show();
    auto* row = page.row(ShortcutAction::openSettings);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->keyLabels(), (QStringList{QStringLiteral("Ctrl"), QStringLiteral(",")}));
    // One row covers the whole range from Ctrl+1 to Ctrl+8 and is found under the first tab's
    // action, so the second tab's action has no row.
    EXPECT_EQ(page.row(ShortcutAction::switchToTab1)->keyLabels(),
              (QStringList{QStringLiteral("Ctrl"), QStringLiteral("1"), QStringLiteral("Ctrl"), QStringLiteral("8")}));
    EXPECT_EQ(page.row(ShortcutAction::switchToTab2), nullptr);
    EXPECT_FALSE(page.row(ShortcutAction::nextItem)->isEditable());

    // The driver must be in place before the row is clicked, since it presses the keys and saves
    // in the dialog that the click opens. The reference cast throws if some other dialog appears.
    ModalDialogs::setDriver([](QDialog& d) {
        auto& capture = dynamic_cast<KeyCaptureDialog&>(d);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_K, kCtrl | Qt::ShiftModifier);
        QApplication::sendEvent(&capture, &press);
        capture.saveButton()->click();
    });
    // The row sits at the foot of the list: scrolled to, as a user would.
    page.findChild<QScrollArea*>(QStringLiteral("shortcutsScroll"))->ensureWidgetVisible(row);
    QTest::mouseClick(row, Qt::LeftButton);
    // Cleared at once, so that later dialogs are not taken for a key capture.
    ModalDialogs::setDriver({});
    drainEvents();
    // The row is looked up again after the events have run, in case the change made the page
    // rebuild its list.
    row = page.row(ShortcutAction::openSettings);
    EXPECT_TRUE(row->showsCustomisedDot());
    EXPECT_EQ(row->keyLabels(), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("K")}));

    // The shell's key handling follows the manager the page changed.
    int opened = 0;
    ShortcutCallbacks callbacks;
    callbacks.set(ShortcutAction::openSettings, [&] { ++opened; });
    RootShortcutDispatcher dispatcher(s.manager, callbacks);
    EXPECT_TRUE(dispatcher.handle(QKeyEvent(QEvent::KeyPress, Qt::Key_K, kCtrl | Qt::ShiftModifier)));
    // The former combination must stop working after the rebind, and the count of 1 confirms that
    // only the new one ran the callback.
    EXPECT_FALSE(dispatcher.handle(QKeyEvent(QEvent::KeyPress, Qt::Key_Comma, kCtrl)));
    EXPECT_EQ(opened, 1);

    // Switched off, the list takes no input and nothing can be restored; restoring clears the dot.
    page.enabledSwitch()->click();
    drainEvents();
    EXPECT_FALSE(s.manager.enabled());
    EXPECT_FALSE(page.list()->isEnabled());
    EXPECT_TRUE(page.restoreButton()->isInactive());
    // The shortcuts are switched on again first, because the restore button is inactive while they
    // are off.
    page.enabledSwitch()->click();
    drainEvents();
    page.restoreButton()->click();
    drainEvents();
    EXPECT_FALSE(page.row(ShortcutAction::openSettings)->showsCustomisedDot());
    EXPECT_FALSE(s.manager.isCustomized(ShortcutAction::openSettings));
}

TEST(SettingsDialog, OpensOnTheAskedPageAndSwitchesPages) {
    SettingsWorld w;
    Shortcuts s;
    SettingsDialog dialog({.shortcuts = &s.manager, .requestSettings = w.settings, .timers = &w.clock},
                          SettingsCategory::shortcuts, nullptr);
    dialog.show();
    // No scripts page is supplied here, so the list has four categories and leaves scripts out.
    EXPECT_EQ(dialog.listed(),
              (std::vector<SettingsCategory>{SettingsCategory::theme, SettingsCategory::requestDefaults,
                                             SettingsCategory::shortcuts, SettingsCategory::about}));
    EXPECT_NE(dynamic_cast<KeyboardShortcutsContent*>(dialog.page()), nullptr);
    QTest::mouseClick(dialog.sideItem(SettingsCategory::requestDefaults), Qt::LeftButton);
    EXPECT_EQ(dialog.selected(), SettingsCategory::requestDefaults);
    // The page is asked for again after each switch, since the dialog now shows a different
    // widget.
    EXPECT_NE(dynamic_cast<RequestSettingsContent*>(dialog.page()), nullptr);
    // Its Save row does not sit on the dialog's bottom edge.
    drainEvents();
    auto* save = dialog.page()->findChild<QWidget*>(QStringLiteral("saveSettingsButton"));
    ASSERT_NE(save, nullptr);
    // Maps the button's lower edge into the panel's coordinates and measures what is left below
    // it. In a panel 600 high, a button ending at 580 leaves 20, which meets the minimum of 16.
    EXPECT_GE(dialog.panel()->height() - save->mapTo(dialog.panel(), QPoint(0, save->height())).y(), 16);
    QTest::mouseClick(dialog.sideItem(SettingsCategory::about), Qt::LeftButton);
    EXPECT_NE(dialog.page()->findChild<QLabel*>(QStringLiteral("aboutVersion")), nullptr);
}

}  // namespace
}  // namespace tolvo::testing
