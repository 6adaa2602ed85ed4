// The sheets and confirmations of the running application walked by Tab and Shift+Tab, each
// opened by keys or a click as a user opens it: a runner preset's save, schedule, export and
// delete; a collection's readiness report and its deletion; the "New..." dialog, the question a
// closed unsaved tab asks, the expiry picker of a cookie and the help of the profile menu.
#include <QFileDialog>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "dialog_chains.h"
#include "pointer_steps.h"
#include "presentation/dialogs/cookie_manager_dialog.h"
#include "presentation/runner/runner_dialog.h"
#include "presentation/runner/runner_export_sheet.h"
#include "presentation/runner/runner_presets_view.h"
#include "presentation/runner/runner_schedule_dialog.h"

namespace tolvo {
namespace {

using pointer_steps::findWidget;
using testing::DialogChains;

// A preset saved from Create Runner by keys, then its sheets from the row's "More actions" menu:
// each goes round, and the export sheet once its suite is written.
TEST_F(DialogChains, ARunnerPresetsSheetsGoRound) {
    start();
    strip = homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView"));
    auto* tab = openNode(collectionWithTwoRequests());
    ASSERT_NE(tab, nullptr);
    QWidget* create = openRunnerPage(tab);
    ASSERT_NE(create, nullptr);

    steps[QStringLiteral("save_preset_dialog")] = [&](QDialog& dialog) {
        walks[dialog.objectName()] = testing::expectRound("save preset", {QStringLiteral("save_preset_name")});
        auto* name = dialog.findChild<QWidget*>(QStringLiteral("save_preset_name"));
        ASSERT_TRUE(testing::tabTo(name));
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QStringLiteral("Smoke"));
        ASSERT_TRUE(testing::tabTo(dialog.findChild<QWidget*>(QStringLiteral("save_preset_confirm"))));
        testing::pressOnFocus(Qt::Key_Space);
    };
    steps[QStringLiteral("runner_dialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(waitFor([&] { return dialog.view() == QStringLiteral("configuring"); }));
        ASSERT_TRUE(testing::tabTo(dialog.action(QStringLiteral("Save"))));
        testing::pressOnFocus(Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return tab->hasDot(NodeTabContent::runner); }));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    ASSERT_TRUE(testing::tabTo(create));
    testing::pressOnFocus(Qt::Key_Space);
    walked(QStringLiteral("save_preset_dialog"));
    backToWindow();

    RunnerPresetsView* view = nullptr;
    ASSERT_TRUE(waitFor([&] {
        view = findWidget<RunnerPresetsView>(tab);
        return view && view->rowCount() == 1;
    }));
    auto* more = view->findChild<QToolButton*>(QStringLiteral("preset_more"));
    ASSERT_NE(more, nullptr);

    // Opened by keys, the menu marks the entry the arrows are on as a focused button shows its focus.
    {
        bool looked = false;
        pointer_steps::whenReady(
            [more] { return more->menu() && more->menu()->isVisible(); },
            [more, &looked] {
                QMenu* menu = more->menu();
                QTest::keyClick(menu, Qt::Key_Down);
                QAction* current = menu->activeAction();
                EXPECT_NE(current, nullptr) << "Down chose no entry";
                if (current) {
                    EXPECT_TRUE(testing::currentItemMarked(menu, menu->actionGeometry(current),
                                                           [menu] { QTest::keyClick(menu, Qt::Key_Down); }));
                }
                looked = true;
                QTest::keyClick(menu, Qt::Key_Escape);
            });
        ASSERT_TRUE(testing::tabTo(more));
        testing::pressOnFocus(Qt::Key_Space);
        EXPECT_TRUE(waitFor([&] { return looked; })) << "Space on More actions opened no menu";
        EXPECT_TRUE(testing::keysBackIn(window(), "after the preset's menu closed"));
    }

    steps[QStringLiteral("runner_schedule_dialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerScheduleDialog&>(d);
        ASSERT_TRUE(waitFor([&] { return !dialog.isLoading(); }));
        drainEvents();
        walks[dialog.objectName()] = testing::expectRound(
            "schedule", {QStringLiteral("schedule_frequency"), QStringLiteral("schedule_enabled")});
    };
    ASSERT_TRUE(testing::chooseFromMenuByKeys(more, QStringLiteral("schedule")));
    walked(QStringLiteral("runner_schedule_dialog"));
    backToWindow();

    testkit::TempDir out;
    steps[QStringLiteral("runnerExportFolderChooser")] = [&](QDialog& d) {
        static_cast<QFileDialog&>(d).setDirectory(QString::fromStdString(out.path().string()));
        d.accept();
    };
    steps[QStringLiteral("runner_export_sheet")] = [&](QDialog& d) {
        auto& sheet = static_cast<RunnerExportSheet&>(d);
        ASSERT_TRUE(waitFor([&] { return sheet.view() != QStringLiteral("exporting"); }));
        ASSERT_EQ(sheet.view(), QStringLiteral("success")) << sheet.bloc().state().error;
        drainEvents();
        walks[d.objectName()] = testing::expectRound("export", {QStringLiteral("export_close")});
    };
    ASSERT_TRUE(testing::chooseFromMenuByKeys(more, QStringLiteral("export")));
    walked(QStringLiteral("runner_export_sheet"));
    backToWindow();

    // Return acts on every button of the preset's row as Space does: "Schedule" makes the
    // schedule, the interval pill opens its menu, the clock toggles it.
    {
        auto* schedule = view->findChild<QWidget*>(QStringLiteral("preset_schedule_create"));
        ASSERT_TRUE(schedule && waitFor([&] { return schedule->isVisible(); }));
        ASSERT_TRUE(testing::tabTo(schedule));
        testing::pressOnFocus(Qt::Key_Return);
        auto* toggle = view->findChild<QToolButton*>(QStringLiteral("preset_schedule_toggle"));
        ASSERT_TRUE(toggle && waitFor([&] { return toggle->isVisible(); })) << "Return on Schedule made none";
        auto* interval = view->findChild<QToolButton*>(QStringLiteral("preset_schedule_interval"));
        ASSERT_TRUE(interval && waitFor([&] { return interval->isVisible() && interval->menu(); }));
        ASSERT_TRUE(testing::tabTo(interval));
        bool opened = false;
        pointer_steps::whenReady([interval] { return interval->menu() && interval->menu()->isVisible(); },
                                 [interval, &opened] {
                                     opened = true;
                                     QTest::keyClick(interval->menu(), Qt::Key_Escape);
                                 });
        testing::pressOnFocus(Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return opened; })) << "Return on the interval pill opened no menu";
        EXPECT_TRUE(testing::keysBackIn(window(), "after the interval menu closed"));
        EXPECT_EQ(QApplication::focusWidget(), interval)
            << testing::describe(QApplication::focusWidget()).toStdString();
        const QString before = toggle->toolTip();
        ASSERT_TRUE(testing::tabTo(toggle));
        testing::pressOnFocus(Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return toggle->toolTip() != before; })) << "Return on the clock toggle did nothing";
    }

    ASSERT_TRUE(testing::chooseFromMenuByKeys(more, QStringLiteral("delete")));
    walked(QStringLiteral("Delete Preset"));
}

// A collection's overview: its readiness report and the question its deletion asks; the "New..."
// dialog of Ctrl+N, and what closing an unsaved request with Ctrl+W asks.
TEST_F(DialogChains, TheOverviewsNewAndCloseQuestionsGoRound) {
    start();
    strip = homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView"));
    auto* tab = openNode(collectionWithTwoRequests());
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->findChild<QWidget*>(QStringLiteral("overviewReadiness")); }));
    // Tab takes the overview's controls in the order they stand: the Share-with-AI switch, then
    // the actions from left to right.
    ASSERT_TRUE(waitFor([&] { return tab->findChild<QWidget*>(QStringLiteral("shareAiSwitch")); }));
    ASSERT_TRUE(testing::tabTo(tab->findChild<QWidget*>(QStringLiteral("shareAiSwitch"))));
    for (const char* next : {"overviewExport", "overviewReadiness", "overviewDuplicate", "overviewDelete"}) {
        testing::pressOnFocus(Qt::Key_Tab);
        EXPECT_EQ(testing::describe(QApplication::focusWidget()).section(QLatin1Char(' '), 0, 0),
                  QString::fromLatin1(next));
    }
    for (const char* button : {"overviewReadiness", "overviewDelete"}) {
        ASSERT_TRUE(testing::tabTo(tab->findChild<QWidget*>(QString::fromLatin1(button)))) << button;
        testing::pressOnFocus(Qt::Key_Space);
        backToWindow();
    }
    walked(QStringLiteral("agentReadinessReportDialog"));
    walked(QStringLiteral("Delete Collection"));

    press(Qt::Key_N, Qt::ControlModifier);
    walked(QStringLiteral("newItemDialog"));
    backToWindow();

    ASSERT_NE(newRequestByKeys(), nullptr);
    WindowsOsApp::requestAppFocus();
    press(Qt::Key_W, Qt::ControlModifier);
    walked(QStringLiteral("unsavedChangesDialog"));
}

// A cookie's editor, from the cookie manager's "Add Cookie": its calendar button opens the
// expiry picker, which goes round its date, time, presets and buttons.
TEST_F(DialogChains, TheExpiryPickerOfACookieGoesRound) {
    auto* tab = openNewRequestByKeys();
    ASSERT_NE(tab, nullptr);
    steps[QStringLiteral("cookieManagerDialog")] = [&](QDialog& dialog) {
        auto& manager = static_cast<SimpleCookieManagerDialog&>(dialog);
        ASSERT_TRUE(testing::tabTo(manager.addButton()));
        testing::pressOnFocus(Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return manager.addMenu()->isVisible(); }));
        QTest::keyClick(manager.addMenu(), Qt::Key_Down);
        QTest::keyClick(manager.addMenu(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return walks.contains(QStringLiteral("dateTimePickerDialog")); })) << opened();
    };
    steps[QStringLiteral("cookieEditDialog")] = [&](QDialog& dialog) {
        auto* calendar = dialog.findChild<QWidget*>(QStringLiteral("cookieExpiryPicker"));
        ASSERT_NE(calendar, nullptr);
        if (!calendar->isEnabled()) {
            ASSERT_TRUE(testing::tabTo(dialog.findChild<QWidget*>(QStringLiteral("cookieSession"))));
            testing::pressOnFocus(Qt::Key_Space);
        }
        ASSERT_TRUE(testing::tabTo(calendar));
        testing::pressOnFocus(Qt::Key_Space);
    };
    ASSERT_TRUE(testing::tabTo(tab->cookiesButton()));
    testing::pressOnFocus(Qt::Key_Space);
    const auto& picker = walked(QStringLiteral("dateTimePickerDialog"));
    for (const char* stop : {"expiryDate", "expiryTime", "expiryPreset_1Hour", "expirySet"})
        EXPECT_GE(picker.indexOf(QString::fromLatin1(stop)), 0) << stop << "\n" << picker.report();
}

// The help of the profile menu, opened by keys from the avatar (Space, Down to the entry,
// Return) and with the pointer; each time the keys come back to the window with a ring.
TEST_F(DialogChains, TheHelpOfTheProfileMenuGoesRound) {
    start();
    auto* avatar = find<QWidget>(QStringLiteral("userProfileAvatar"));
    ASSERT_NE(avatar, nullptr);
    const auto shownHelp = [&]() -> QWidget* {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == QStringLiteral("profileMenu_HelpFAQ") && widget->isVisible()) return widget;
        return nullptr;
    };
    for (const bool byKeys : {true, false}) {
        SCOPED_TRACE(byKeys ? "by keys" : "by the pointer");
        walks.clear();
        if (byKeys) {
            WindowsOsApp::requestAppFocus();
            ASSERT_TRUE(testing::tabTo(avatar));
            testing::pressOnFocus(Qt::Key_Space);
        } else {
            click(avatar);
        }
        ASSERT_TRUE(waitFor([&] { return shownHelp() != nullptr; }));
        if (byKeys) {
            // The open menu takes the keys, Down first onto its first entry.
            QWidget* menu = shownHelp()->window();
            ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == menu; }));
            const auto keysOn = [&] { return menu->focusWidget() ? menu->focusWidget() : menu; };
            for (int i = 0; i < 12 && menu->focusWidget() != shownHelp(); ++i) QTest::keyClick(keysOn(), Qt::Key_Down);
            ASSERT_EQ(menu->focusWidget(), shownHelp()) << testing::describe(menu->focusWidget()).toStdString();
            QTest::keyClick(keysOn(), Qt::Key_Return);
        } else {
            click(shownHelp());
        }
        walked(QStringLiteral("helpFaqDialog"));
        backToWindow();
    }
}

}  // namespace
}  // namespace tolvo
