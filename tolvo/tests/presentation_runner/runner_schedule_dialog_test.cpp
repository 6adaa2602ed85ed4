/*
 * Drives the runner schedule dialog by mouse and keyboard and checks what it shows and what ends
 * up stored. A world object holds the repositories, the scheduler, the queue and the notifier on
 * one database and one clock, so that the dialog, the scheduler and the checks see the same
 * schedules. A typical test opens a dialog that has finished loading, clicks, runs the event loop
 * until a result appears, and reads the schedule back from the repository. The last test does
 * without that world, as it needs a scheduler that was never configured.
 */
#include "presentation/runner/runner_schedule_dialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidgetAction>
#include <cstdlib>

#include "presentation/runner/runner_tray.h"
#include "presentation/widgets/layout_controls.h"
#include "services/runner/runner_execution_queue.h"
#include "services/runner/runner_scheduler.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"
#include "tests/services_runner/runner_world.h"

namespace tolvo::testing {
namespace {

struct RecordingNotifier : DesktopNotifier {
    void show(const QString& id, const QString& title, const QString& body) override {
        // Throwing before the push keeps a failed notice out of the list, and the exception's text
        // is what the dialog's error box has to repeat.
        if (fail) throw std::runtime_error("no notification service");
        shown.push_back({id, title, body});
    }
    bool fail = false;
    std::vector<std::array<QString, 3>> shown;
};

// Member order carries the lifetimes: members are built from top to bottom and destroyed in
// reverse. The manager gets plain pointers to the queue and to parts of `w`, so both stand above
// it. The lambdas capture `this`, so the object has to stay where it was built.
struct ScheduleWorld {
    RunnerWorld w;
    std::atomic<std::int64_t> ids{80000};
    std::shared_ptr<RunnerPresetRepository> presets =
        std::make_shared<RunnerPresetRepository>(RunnerPresetRepositoryOptions{
            .database = [db = w.db] { return db; }, .newId = [this] { return ids++; }, .clock = &w.clock});
    std::shared_ptr<RunnerScheduleRepository> schedules =
        std::make_shared<RunnerScheduleRepository>(RunnerScheduleRepositoryOptions{
            .database = [db = w.db] { return db; }, .newId = [this] { return ids++; }, .clock = &w.clock});
    RunnerExecutionQueue queue;
    RunnerSchedulerManager manager;
    RecordingNotifier notifier;
    QWidget window;
    // Initialised last, because it already calls the preset repository, which is built on the
    // counter and the database above.
    RunnerPreset preset = presets->createPreset(
        {.workspaceId = RunnerWorld::kWorkspace, .name = "Nightly", .collectionId = RunnerWorld::kCollection});

    ScheduleWorld() {
        window.resize(900, 760);
        manager.configure({.database = [db = w.db] { return db; },
                           .schedules = schedules,
                           .presets = presets,
                           .cli = &w.cli,
                           .queue = &queue,
                           .clock = &w.clock,
                           .timers = &w.clock});
    }
    // A driver left set by a test would be called in later ones, after the locals it captured are
    // gone.
    ~ScheduleWorld() { ModalDialogs::setDriver({}); }

    std::unique_ptr<RunnerScheduleDialog> open() {
        // The dialog points into this world, so a test declares the world first and the dialog
        // goes before it.
        auto d = std::make_unique<RunnerScheduleDialog>(
            RunnerScheduleDialogArgs{
                .presetId = preset.id, .presetName = QStringLiteral("Nightly"), .workspaceId = RunnerWorld::kWorkspace},
            RunnerScheduleDialogServices{.scheduler = &manager, .notifier = &notifier, .clock = &w.clock}, schedules,
            &window);
        d->show();
        // This is an EXPECT because a failing ASSERT returns without a value, which a function
        // with a result can't do.
        EXPECT_TRUE(runEventLoopUntil([&] { return !d->isLoading(); }, kRunLimitMs));
        return d;
    }
    std::optional<RunnerSchedule> stored() const {
        // Each call reads the repository anew, so a result kept from before a change doesn't
        // follow it.
        const auto all = schedules->getForPreset(preset.id);
        return all.empty() ? std::nullopt : std::optional(all.front());
    }
};

void click(QWidget* w) {
    // A failed ASSERT leaves this helper only: the test is marked as failed and goes on without
    // the click.
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

void choose(DropdownControl* dropdown, int index) {
    // The menu is opened before its entries are looked up. The click must go to the widget
    // embedded in the entry; the cast is unchecked, so `index` has to name a widget action.
    dropdown->openMenu();
    click(static_cast<QWidgetAction*>(dropdown->menu()->actions().at(index))->defaultWidget());
}

// Where a label's text begins, in `in`'s coordinates: its first column drawn unlike its ground.
int inkLeft(QLabel* label, QWidget* in) {
    // The grabbed picture is in device pixels while widget coordinates are logical, so the column
    // found is divided by the ratio: column 24 at a ratio of 2 is 12.
    const QImage picture = label->grab().toImage();
    const QColor ground = picture.pixelColor(0, 0);
    // Columns form the outer loop, so the first hit is the leftmost one whatever its row.
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y) {
            const QColor c = picture.pixelColor(x, y);
            // Lightness runs from 0 to 255. On a ground of 255 a soft glyph edge of 200 differs by
            // 55 and is passed over, while a stroke of 26 differs by 229 and counts.
            if (std::abs(c.lightness() - ground.lightness()) > 60)
                return label->mapTo(in, QPoint(qRound(x / picture.devicePixelRatio()), 0)).x();
        }
    return -1;
}

TEST(RunnerScheduleDialogTest, TheSectionHeadersStandInTheColumnOfTheFieldsBelowThem) {
    ScheduleWorld s;
    auto dialog = s.open();
    auto* header = dialog->findChild<QLabel*>(QStringLiteral("schedule_section_schedule"));
    auto* notifications = dialog->findChild<QLabel*>(QStringLiteral("schedule_section_notifications"));
    auto* frequency = dialog->findChild<QLabel*>(QStringLiteral("schedule_frequency_label"));
    ASSERT_TRUE(header && notifications && frequency);
    // Ink is compared rather than widget geometry, because margins inside a label also move its
    // text. The field label gives the column, and must have ink before anything is measured
    // against it.
    const int column = inkLeft(frequency, dialog.get());
    ASSERT_GE(column, 0);
    EXPECT_LE(std::abs(inkLeft(header, dialog.get()) - column), 1);
    EXPECT_LE(std::abs(inkLeft(notifications, dialog.get()) - column), 1);
}

TEST(RunnerScheduleDialogTest, APresetWithoutScheduleGetsOneFromTheFormAndNothingIsWrittenBeforeSchedule) {
    ScheduleWorld s;
    auto dialog = s.open();
    EXPECT_EQ(dialog->title(), QStringLiteral("Schedule run"));
    EXPECT_EQ(dialog->statusSection(), nullptr);
    EXPECT_EQ(dialog->frequency()->caption(), QStringLiteral("Every hour"));
    EXPECT_TRUE(dialog->enabledBox()->props().value);
    EXPECT_TRUE(dialog->notifyBox()->props().value);
    EXPECT_TRUE(dialog->testButton()->isVisible());
    EXPECT_EQ(dialog->footerCaptions(), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Schedule")}));

    // The test notice goes out; a failing one explains itself in the body.
    click(dialog->testButton());
    ASSERT_TRUE(runEventLoopUntil([&] { return !s.notifier.shown.empty(); }, kRunLimitMs));
    EXPECT_TRUE(s.notifier.shown[0][0].startsWith(QStringLiteral("runner-schedule-test-")));
    EXPECT_EQ(s.notifier.shown[0][1], QStringLiteral("Test notification"));
    s.notifier.fail = true;
    click(dialog->testButton());
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog->errorBox()->isVisible(); }, kRunLimitMs));
    // Only the beginning is compared, up to the blank line, since the advice after it depends on
    // the platform.
    EXPECT_TRUE(dialog->errorBox()->text().startsWith(
        QStringLiteral("Could not send test notification: no notification service\n\n")));
#ifndef Q_OS_WIN
    // The advice points to what this desktop has.
    EXPECT_FALSE(dialog->errorBox()->text().contains(QStringLiteral("Windows")));
    EXPECT_TRUE(dialog->testHint()->text().contains(QStringLiteral("desktop's notification settings")));
#endif

    // Unticking the notice hides its test at once; the form changes write nothing.
    click(dialog->notifyBox());
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog->testButton()->isVisible(); }, kRunLimitMs));
    EXPECT_FALSE(dialog->testHint()->isVisible());
    choose(dialog->frequency(), 1);
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog->frequency()->caption() == QStringLiteral("Every 15 minutes"); },
                                  kRunLimitMs));
    // Any write still queued gets its chance to run first; without this the next check could pass
    // merely by being early.
    drainEvents();
    EXPECT_FALSE(s.stored());

    click(dialog->footerButton(QStringLiteral("Schedule")));
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog->isVisible(); }, kRunLimitMs));
    const auto created = s.stored();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->interval, "15m");
    EXPECT_TRUE(created->isEnabled);
    EXPECT_FALSE(created->notifyOnCompletion);
    EXPECT_EQ(created->workspaceId, RunnerWorld::kWorkspace);
    // An exact match needs a clock that doesn't move between the save and this line.
    EXPECT_EQ(created->nextRunAt, s.w.clock.now() + std::chrono::minutes(15));
}

// A key as the system delivers it while a menu is open: to the menu's focus widget.
void keyToPopup(Qt::Key key) {
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup);
    QWidget* target = popup->focusWidget() ? popup->focusWidget() : popup;
    QTest::keyClick(target, key);
}

TEST(RunnerScheduleDialogTest, TheFrequencyOpensOnThePressChoosesByPointerOrKeysAndThatIsWhatIsScheduled) {
    ScheduleWorld s;
    auto dialog = s.open();
    const auto menuOpen = [&] { return dialog->frequency()->menu() && dialog->frequency()->menu()->isVisible(); };

    // The press opens it; the same click's release leaves it open for the choice.
    QWidget* frequency = dialog->frequency();
    const QPoint at = frequency->rect().center();
    QTest::mouseMove(frequency, at);
    // Press and release are sent apart, so the checks can tell which of them opened the menu and
    // whether the release closed it again.
    QTest::mousePress(frequency, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(menuOpen());
    QTest::mouseRelease(frequency, Qt::LeftButton, Qt::NoModifier, at);
    drainEvents();
    ASSERT_TRUE(menuOpen());
    // It shows its entries: it opened with no room for them before, empty and unseen.
    const QMenu* shown = dialog->frequency()->menu();
    // Entry 6 is read below, so at least seven are expected; at 30 pixels each they need 210.
    EXPECT_GE(shown->height(), 7 * 30);
    auto* daily = static_cast<QWidgetAction*>(shown->actions().at(6))->defaultWidget();
    ASSERT_GE(daily->height(), 30);
    ASSERT_FALSE(daily->visibleRegion().isEmpty());
    QTest::mouseMove(daily, daily->rect().center());
    click(daily);
    ASSERT_TRUE(
        runEventLoopUntil([&] { return dialog->frequency()->caption() == QStringLiteral("Daily"); }, kRunLimitMs));
    drainEvents();
    EXPECT_FALSE(QApplication::activePopupWidget());

    // From the keyboard: Space opens it on the current entry, Up moves, Enter chooses.
    dialog->frequency()->setFocus();
    QTest::keyClick(dialog->frequency(), Qt::Key_Space);
    ASSERT_TRUE(menuOpen());
    // The current entry is Daily, so one step up lands on Every 12 hours. A menu that opened on
    // another entry would give another caption.
    keyToPopup(Qt::Key_Up);
    keyToPopup(Qt::Key_Return);
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog->frequency()->caption() == QStringLiteral("Every 12 hours"); },
                                  kRunLimitMs))
        << dialog->frequency()->caption().toStdString();
    drainEvents();

    click(dialog->footerButton(QStringLiteral("Schedule")));
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog->isVisible(); }, kRunLimitMs));
    ASSERT_TRUE(s.stored());
    EXPECT_EQ(s.stored()->interval, "12h");
}

TEST(RunnerScheduleDialogTest, AnAutoDisabledScheduleShowsItsStatusAndSwitchingItOnAgainForgetsTheFailures) {
    ScheduleWorld s;
    auto schedule = s.schedules->create(s.preset.id, RunnerWorld::kWorkspace, "45m");
    // Each call returns the changed schedule, which goes into the next call, and the update below
    // stores the result. By the fifth failure the schedule has switched itself off.
    for (int i = 0; i < 5; ++i) schedule = schedule.recordingFailure(s.w.clock.now());
    s.schedules->update(schedule);
    ASSERT_FALSE(schedule.isEnabled);

    auto dialog = s.open();
    EXPECT_EQ(dialog->title(), QStringLiteral("Edit schedule"));
    ASSERT_TRUE(dialog->statusSection());
    auto* pill = dialog->statusSection()->findChild<QWidget*>(QStringLiteral("schedule_failures"));
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Auto-disabled · 5 consecutive failures"));
    EXPECT_EQ(dialog->statusSection()->findChild<QLabel*>(QStringLiteral("schedule_next_run"))->text(),
              QStringLiteral("Auto-disabled"));
    // An interval outside the menu's choices is shown as it is, and the save below has to keep it.
    EXPECT_EQ(dialog->frequency()->caption(), QStringLiteral("Custom (45m)"));
    EXPECT_FALSE(dialog->enabledBox()->props().value);
    EXPECT_EQ(dialog->footerCaptions(),
              (QStringList{QStringLiteral("Delete schedule"), QStringLiteral("Cancel"), QStringLiteral("Save")}));

    // A run that ends while the dialog is open keeps its outcome through the save.
    s.schedules->update(s.stored()->recordingSuccess(3, 1, 4, 2.0, s.w.clock.now()));
    click(dialog->enabledBox());
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog->enabledBox()->props().value; }, kRunLimitMs));
    click(dialog->footerButton(QStringLiteral("Save")));
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog->isVisible(); }, kRunLimitMs));
    const auto saved = s.stored();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->isEnabled);
    EXPECT_EQ(saved->consecutiveFailureCount, 0);
    EXPECT_EQ(saved->interval, "45m");
    EXPECT_EQ(saved->lastRunStatus, std::optional<std::string>("partial"));
    EXPECT_EQ(saved->lastRunTotalCount, 4);
}

TEST(RunnerScheduleDialogTest, LastRunAndFailureLinesReadAsCounted) {
    RunnerSchedule s;
    EXPECT_EQ(scheduleLastRunText(s), QStringLiteral("Never run"));
    s.lastRunStatus = "partial";
    s.lastRunSuccessCount = 8;
    s.lastRunTotalCount = 10;
    s.lastRunDuration = 3.21;
    EXPECT_EQ(scheduleLastRunText(s), QStringLiteral("partial — 8/10 passed in 3.2s"));

    ScheduleWorld world;
    auto schedule = world.schedules->create(world.preset.id, RunnerWorld::kWorkspace, "1h");
    for (const auto& [failures, text] : std::vector<std::pair<int, QString>>{
             {1, QStringLiteral("1 consecutive failure")}, {2, QStringLiteral("2 consecutive failures")}}) {
        // The count is set directly, without recording failures. Each pass opens a new dialog,
        // which loads the count just stored.
        schedule.consecutiveFailureCount = failures;
        world.schedules->update(schedule);
        auto dialog = world.open();
        auto* pill = dialog->statusSection()->findChild<QWidget*>(QStringLiteral("schedule_failures"));
        ASSERT_TRUE(pill);
        EXPECT_EQ(pill->accessibleName(), text);
    }
}

TEST(RunnerScheduleDialogTest, AFailedSaveStaysOpenDeleteAsksNothingAndRunNowClosesFirst) {
    ScheduleWorld s;
    testkit::EchoServer echo;
    echo.start();
    s.w.addRequest("ping", RunnerWorld::get(echo.baseUrl() + "/ping"));
    const auto schedule = s.schedules->create(s.preset.id, RunnerWorld::kWorkspace, "1h");

    // The schedule goes away behind the dialog's back: the save says so and the dialog stays.
    auto stale = s.open();
    // Removed only after loading, so the dialog still shows a schedule that its save can't find.
    s.schedules->remove(schedule.id);
    click(stale->footerButton(QStringLiteral("Save")));
    ASSERT_TRUE(runEventLoopUntil([&] { return stale->errorBox()->isVisible(); }, kRunLimitMs));
    EXPECT_EQ(stale->errorBox()->text(), QStringLiteral("The schedule no longer exists."));
    EXPECT_TRUE(stale->isVisible());
    stale.reset();

    const auto again = s.schedules->create(s.preset.id, RunnerWorld::kWorkspace, "1h");
    auto dialog = s.open();
    bool ranWhileOpen = false;
    // The flag takes the dialog's visibility at the moment the start is announced. The callback
    // holds `dialog` by reference, so the subscription is declared after it and goes first.
    auto started =
        s.manager.runStartedPresetIds().subscribe([&](const std::int64_t&) { ranWhileOpen = dialog->isVisible(); });
    click(dialog->statusSection()->findChild<QWidget*>(QStringLiteral("schedule_run_now")));
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto now = s.stored();
            return now && now->lastRunStatus.has_value();
        },
        kRunLimitMs));
    EXPECT_FALSE(ranWhileOpen);
    EXPECT_EQ(s.stored()->lastRunStatus, std::optional<std::string>("success"));

    auto deleting = s.open();
    click(deleting->footerButton(QStringLiteral("Delete schedule")));
    ASSERT_TRUE(runEventLoopUntil([&] { return !deleting->isVisible(); }, kRunLimitMs));
    EXPECT_FALSE(s.schedules->getById(again.id));
}

TEST(RunnerScheduleDialogTest, WithoutAConfiguredSchedulerItSaysSoInstead) {
    RunnerSchedulerManager unconfigured;
    FakeClock clock;
    QWidget window;
    QString shown;
    // The driver gets the dialog that comes up instead, notes its name and presses its button to
    // end it. In another dialog the button isn't found and nothing is pressed.
    ModalDialogs::setDriver([&](QDialog& d) {
        shown = d.objectName();
        if (auto* ok = d.findChild<QAbstractButton*>(QStringLiteral("scheduler_unavailable_ok"))) ok->click();
    });
    RunnerScheduleDialog::show(&window, {.presetId = 1, .presetName = QStringLiteral("p"), .workspaceId = 1},
                               {.scheduler = &unconfigured, .notifier = nullptr, .clock = &clock});
    // The driver refers to locals of this test, and there is no world here to clear it on the way
    // out.
    ModalDialogs::setDriver({});
    EXPECT_EQ(shown, QStringLiteral("scheduler_unavailable"));
}

}  // namespace
}  // namespace tolvo::testing
