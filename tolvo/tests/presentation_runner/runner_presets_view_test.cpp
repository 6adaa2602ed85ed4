/*
 * Checks the preset list with its schedule lines, and the tray icon that follows active schedules.
 * PresetsWorld shares one database, clock and id counter among the repositories, and connects the
 * scheduler and the bloc to them. Tests write through a repository or press widgets, then run the
 * event loop until view or tray has caught up, because changes arrive there by way of events and
 * background reads. Advancing the clock drives the status texts. Work still on the thread pool has
 * to end before a PresetsWorld is taken down, and its destructor waits for it.
 */
#include "presentation/runner/runner_presets_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/runner/runner_progress_view.h"
#include "presentation/runner/runner_tray.h"
#include "presentation/widgets/dialogs.h"
#include "services/runner/runner_execution_queue.h"
#include "services/runner/runner_scheduler.h"
#include "testing/bloc_probe.h"
#include "testing/event_loop_wait.h"
#include "tests/services_runner/runner_world.h"

namespace tolvo::testing {
namespace {

struct PresetsWorld {
    RunnerWorld w;
    // Both repositories draw from this counter, so a preset and a schedule do not get the same id
    // here: the first call gives 70000, the next 70001. It is atomic because worker threads can
    // use it as well.
    std::atomic<std::int64_t> ids{70000};
    std::shared_ptr<RunnerPresetRepository> presets =
        std::make_shared<RunnerPresetRepository>(RunnerPresetRepositoryOptions{
            .database = [db = w.db] { return db; }, .newId = [this] { return ids++; }, .clock = &w.clock});
    std::shared_ptr<RunnerScheduleRepository> schedules =
        std::make_shared<RunnerScheduleRepository>(RunnerScheduleRepositoryOptions{
            .database = [db = w.db] { return db; }, .newId = [this] { return ids++; }, .clock = &w.clock});
    RunnerExecutionQueue queue;
    RunnerSchedulerManager manager;
    RunnerPresetsBloc bloc{presets};
    BlocProbe<RunnerPresetsBloc> probe{bloc};

    PresetsWorld() {
        manager.configure({.database = [db = w.db] { return db; },
                           .schedules = schedules,
                           .presets = presets,
                           .cli = &w.cli,
                           .queue = &queue,
                           .clock = &w.clock,
                           .timers = &w.clock});
    }
    ~PresetsWorld() {
        ModalDialogs::setDriver({});
        // Reads still running on workers (the tray's and the scheduler's) use this world's
        // repositories, ids and clock: they end before those go.
        QThreadPool::globalInstance()->waitForDone();
        drainEvents();
    }
    RunnerPresetsViewServices services() {
        return {.presets = &bloc, .scheduler = &manager, .clock = &w.clock, .timers = &w.clock};
    }
    RunnerPreset add(const std::string& name, bool isDefault = false) {
        return presets->createPreset({.workspaceId = RunnerWorld::kWorkspace,
                                      .name = name,
                                      .collectionId = RunnerWorld::kCollection,
                                      .isDefault = isDefault});
    }
    // Adding the event does not load anything yet: the presets are not there when this returns, so
    // callers wait with until().
    void load() {
        bloc.add(LoadPresets{.collectionId = RunnerWorld::kCollection,
                             .workspaceId = RunnerWorld::kWorkspace,
                             .sourceName = "Collection"});
    }
    bool until(const std::function<bool()>& done) { return runEventLoopUntil(done, kRunLimitMs); }
    // Loads the presets into `view`, which shows one, and presses the create chip of its schedule
    // line; `line` is that line.
    void createScheduleOfOnlyPreset(RunnerPresetsView& view, PresetScheduleRowView*& line) {
        load();
        // A fatal assertion needs a function that returns nothing, so the line comes back through
        // the reference. A failure ends this function alone and leaves the pointer as it was,
        // which is why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(until([&] { return view.rowCount() == 1 && view.scheduleRow(0)->createChip()->isVisible(); }));
        line = view.scheduleRow(0);
        QTest::mouseClick(line->createChip(), Qt::LeftButton);
    }
};

// Finds an entry by its object name, not its text, since a text such as Remove default depends on
// the preset. Null means the menu has no such entry, which a test also uses to check that one is
// absent.
QAction* menuEntry(QToolButton* more, const QString& key) {
    for (auto* a : more->menu()->actions())
        if (a->objectName() == key) return a;
    return nullptr;
}

TEST(RunnerPresetsViewTest, ListsPresetsThatAppearFromAnyWriterAndCarriesOutTheRowCommands) {
    PresetsWorld p;
    QWidget window;
    bool created = false;
    std::optional<std::int64_t> ran;
    auto* view = new RunnerPresetsView(
        {.onCreate = [&] { created = true; }, .onRun = [&](const RunnerPreset& r) { ran = r.id; }}, p.services(),
        &window);
    // The view fills its page, as in the node tab: its states come and go in the page's room.
    (new QVBoxLayout(&window))->addWidget(view);
    window.resize(800, 600);
    window.show();
    p.load();
    // The load is handled after the view's first paint; until then the view does not say that
    // there are no presets, nor offers "Create your first preset".
    EXPECT_EQ(view->view(), QStringLiteral("loading"));
    ASSERT_TRUE(p.until([&] { return view->view() == QStringLiteral("empty"); }));
    drainEvents();  // the empty state just shown is laid out
    QTest::mouseClick(view->findChild<QWidget*>(QStringLiteral("runner_presets_create_first")), Qt::LeftButton);
    EXPECT_TRUE(created);

    // A preset written elsewhere shows up without an event from its writer.
    const auto smoke = p.add("Smoke", true);
    ASSERT_TRUE(p.until([&] { return view->rowCount() == 1; }));
    EXPECT_EQ(view->row(0)->findChild<QLabel*>(QStringLiteral("preset_name"))->text(), QStringLiteral("Smoke"));
    EXPECT_TRUE(view->row(0)->findChild<QLabel*>(QStringLiteral("preset_default_badge")));
    EXPECT_EQ(menuEntry(view->moreButton(0), QStringLiteral("toggle_default"))->text(),
              QStringLiteral("Remove default"));
    EXPECT_FALSE(menuEntry(view->moreButton(0), QStringLiteral("export")));

    menuEntry(view->moreButton(0), QStringLiteral("duplicate"))->trigger();
    ASSERT_TRUE(p.until([&] { return view->rowCount() == 2; }));
    EXPECT_EQ(view->row(1)->findChild<QLabel*>(QStringLiteral("preset_name"))->text(), QStringLiteral("Smoke (Copy)"));

    QTest::mouseClick(view->runButton(0), Qt::LeftButton);
    EXPECT_EQ(ran, smoke.id);
    // Two starts and one finish leave the preset idle again, so running is kept as a mark per
    // preset id and not as a count. The button is fetched anew in each check, as the list may
    // replace its rows.
    p.bloc.add(PresetRunStarted{smoke.id});
    p.bloc.add(PresetRunStarted{smoke.id});
    ASSERT_TRUE(p.until([&] { return view->runButton(0) && view->runButton(0)->isInactive(); }));
    p.bloc.add(PresetRunFinished{smoke.id});
    ASSERT_TRUE(p.until([&] { return view->runButton(0) && !view->runButton(0)->isInactive(); }));

    ModalDialogs::setDriver([](QDialog& confirm) {
        for (auto* w : confirm.findChildren<QWidget*>())
            if (auto* b = dynamic_cast<ButtonWidget*>(w); b && b->props().text == QStringLiteral("Delete")) b->click();
    });
    menuEntry(view->moreButton(1), QStringLiteral("delete"))->trigger();
    ASSERT_TRUE(p.until([&] { return view->rowCount() == 1; }));
    // Ids count up by one and the copy was created right after Smoke, so it is looked up as
    // smoke.id + 1: 70001 next to 70000.
    EXPECT_FALSE(p.presets->getPresetById(smoke.id + 1));
}

// Below its cards the list lets the page it stands on show, not a block of the window colour.
TEST(RunnerPresetsViewTest, BelowItsCardsTheListShowsThePageItStandsOn) {
    PresetsWorld p;
    QWidget window;
    window.setObjectName(QStringLiteral("page"));
    window.setAttribute(Qt::WA_StyledBackground);
    // The selector matches the window by object name, so the list gets no colour from this rule.
    // Finding #123456 below the cards then means that the window shows through.
    window.setStyleSheet(QStringLiteral("QWidget#page { background: #123456; }"));
    auto* layout = new QVBoxLayout(&window);
    auto* view = new RunnerPresetsView({}, p.services(), &window);
    layout->addWidget(view);
    window.resize(800, 600);
    window.show();
    p.add("Smoke");
    p.load();
    ASSERT_TRUE(p.until([&] { return view->rowCount() == 1 && view->row(0)->isVisible(); }));
    drainEvents();
    const QImage shown = window.grab().toImage();
    // In a window of 800 by 600 this is the point (400, 560). The assertion after the grab makes
    // sure it lies under the card; on the card its colour would tell nothing about the list's
    // background.
    const QPoint below(window.width() / 2, window.height() - 40);
    ASSERT_GT(below.y(), view->row(0)->mapTo(&window, QPoint(0, view->row(0)->height())).y());
    EXPECT_EQ(shown.pixelColor(below), QColor(0x12, 0x34, 0x56)) << shown.pixelColor(below).name().toStdString();
}

TEST(RunnerPresetsViewTest, TheScheduleLineCreatesSwitchesAndRetimesThePresetsSchedule) {
    PresetsWorld p;
    QWidget window;
    const auto smoke = p.add("Smoke");
    auto* view = new RunnerPresetsView({}, p.services(), &window);
    window.show();
    PresetScheduleRowView* line = nullptr;
    ASSERT_NO_FATAL_FAILURE(p.createScheduleOfOnlyPreset(*view, line));
    // The line's controls wait while a change is written; the stored schedule can show first.
    const auto idle = [&] { return line->enabledToggle()->isEnabled(); };
    ASSERT_TRUE(p.until([&] { return line->status()->isVisible() && idle(); }));
    EXPECT_EQ(line->status()->text(), QStringLiteral("in 1 hour"));
    EXPECT_EQ(line->intervalPill()->accessibleName(), QStringLiteral("Every hour"));
    EXPECT_EQ(p.schedules->getForPreset(smoke.id).size(), 1u);

    // The status counts down on the clock's one-second ticks.
    p.w.clock.advance(std::chrono::minutes(2));
    // An hour less two minutes leaves 58. The text is read straight after the advance, with no
    // event loop between, so the ticks run inside advance().
    EXPECT_EQ(line->status()->text(), QStringLiteral("in 58 minutes"));

    // The entry is triggered by object name without opening the menu. The wait after it includes
    // idle() because the toggle clicked next is disabled while the change is written, and would
    // ignore the click.
    for (auto* a : line->intervalPill()->menu()->actions())
        if (a->objectName() == QStringLiteral("interval_daily")) a->trigger();
    ASSERT_TRUE(p.until([&] { return line->intervalPill()->accessibleName() == QStringLiteral("Daily") && idle(); }));

    QTest::mouseClick(line->enabledToggle(), Qt::LeftButton);
    ASSERT_TRUE(p.until([&] { return line->status()->text() == QStringLiteral("Disabled"); }));
    EXPECT_FALSE(p.schedules->getForPreset(smoke.id).front().isEnabled);
    EXPECT_FALSE(line->intervalPill()->menu());
}

// Runs `inside` once the pill's menu is open (it blocks while open), then returns.
void whileMenuOpen(QToolButton* pill, const std::function<void(QMenu&)>& inside, const std::function<void()>& open) {
    bool ran = false;
    // Queued before open() is called, because opening the menu blocks in an event loop of its own,
    // and code after it would not run until the menu closes. That loop delivers this call. The
    // callback has to close the menu, for instance by picking an entry, or open() does not return.
    QMetaObject::invokeMethod(
        pill,
        [&] {
            ASSERT_TRUE(runEventLoopUntil([&] { return pill->menu() && pill->menu()->isVisible(); }, kRunLimitMs));
            ran = true;
            inside(*pill->menu());
        },
        Qt::QueuedConnection);
    open();
    // If open() returned without blocking, the queued call is still waiting and refers to locals
    // of this function, so it is run before they go.
    drainEvents();
    EXPECT_TRUE(ran);
}

TEST(RunnerPresetsViewTest, TheFrequencyMenuStaysOpenWhileTheStatusCountsDownAndChoosesByKeysOrPointer) {
    PresetsWorld p;
    QWidget window;
    const auto smoke = p.add("Smoke");
    auto* view = new RunnerPresetsView({}, p.services(), &window);
    window.resize(800, 600);
    window.show();
    PresetScheduleRowView* line = nullptr;
    ASSERT_NO_FATAL_FAILURE(p.createScheduleOfOnlyPreset(*view, line));
    const auto idle = [&] { return line->enabledToggle()->isEnabled(); };
    ASSERT_TRUE(p.until([&] { return line->intervalPill()->isVisible() && line->intervalPill()->menu() && idle(); }));
    auto* pill = line->intervalPill();
    const auto stored = [&] { return p.schedules->getForPreset(smoke.id).front().interval; };

    // Opened by the pointer, the menu outlives the ticks that count the status down; the keys
    // then pick the daily run.
    const auto& codes = SchedulerInterval::codes();
    // Relies on the menu listing the frequencies in the order of codes(). The first Down key goes
    // to the first entry, so reaching index n takes n + 1 presses: for index 3 the loop below runs
    // for i = 0 to 3, four times.
    const auto daily = std::find(codes.begin(), codes.end(), "daily") - codes.begin();
    whileMenuOpen(
        pill,
        [&](QMenu& menu) {
            const QMenu* opened = &menu;
            const QString before = line->status()->text();
            // Ninety seconds is more than a minute, so the countdown text has to change. The same
            // menu pointer afterwards shows that the pill kept its menu instead of building a new
            // one under the user's hand.
            p.w.clock.advance(std::chrono::seconds(90));
            EXPECT_NE(line->status()->text(), before);
            EXPECT_EQ(pill->menu(), opened);
            EXPECT_TRUE(menu.isVisible());
            for (std::ptrdiff_t i = 0; i <= daily; ++i) QTest::keyClick(&menu, Qt::Key_Down);
            QTest::keyClick(&menu, Qt::Key_Return);
        },
        [&] { QTest::mouseClick(pill, Qt::LeftButton); });
    // The pill, the stored interval and idle() are waited for together, since they can change at
    // different moments and the pill is used again next.
    ASSERT_TRUE(p.until([&] {
        return pill->accessibleName() == QStringLiteral("Daily") && stored() == "daily" && idle();
    })) << stored();

    // Opened from the keyboard, the pointer picks an entry.
    pill->setFocus();
    whileMenuOpen(
        pill,
        [&](QMenu& menu) {
            QAction* quarter = nullptr;
            for (auto* a : menu.actions())
                if (a->objectName() == QStringLiteral("interval_15m")) quarter = a;
            ASSERT_TRUE(quarter);
            const QPoint at = menu.actionGeometry(quarter).center();
            QTest::mouseMove(&menu, at);
            QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, at);
        },
        [&] { QTest::keyClick(pill, Qt::Key_Space); });
    ASSERT_TRUE(p.until([&] {
        return pill->accessibleName() == QStringLiteral("Every 15 minutes") && stored() == "15m";
    })) << stored();
}

TEST(RunnerTrayTest, TheIconStaysWhileASchedulesIsActiveAndItsMenuListsTheNextRuns) {
    PresetsWorld p;
    struct Window : TrayWindow {
        bool prevent = false;
        int shown = 0;
        bool quitted = false;
        void setPreventClose(bool on) override { prevent = on; }
        void show() override { ++shown; }
        void quit() override { quitted = true; }
    } window;
    auto standIn = std::make_unique<StandInTray>();
    // The manager takes ownership of the tray object, so a plain pointer is kept to look at it; it
    // is used here while the manager is alive.
    auto* tray = standIn.get();
    RunnerTrayManager manager(std::move(standIn), &window, p.w.clock);
    manager.configure(p.presets, p.schedules, RunnerWorld::kWorkspace);
    drainEvents();
    EXPECT_FALSE(manager.isInstalled());

    const auto nightly = p.add("Nightly");
    auto schedule = p.schedules->create(nightly.id, RunnerWorld::kWorkspace, "5m");
    ASSERT_TRUE(p.until([&] { return manager.isInstalled(); }));
    EXPECT_TRUE(tray->installed);
    // Closing the window is held back while a schedule is active and allowed again once the last
    // one is switched off, as the end of the test checks.
    EXPECT_TRUE(window.prevent);
    EXPECT_EQ(tray->tooltip, QStringLiteral("Tolvo — 1 schedule active\nNext: Nightly in 5 minutes"));
    std::vector<QString> labels;
    for (const auto& item : tray->menu) labels.push_back(item.key.isEmpty() ? QStringLiteral("-") : item.label);
    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("Show window"), QStringLiteral("-"),
                                            QStringLiteral("1 schedule active"), QStringLiteral("-"),
                                            QStringLiteral("Nightly — in 5 minutes"), QStringLiteral("-"),
                                            QStringLiteral("Quit")}));
    tray->click(QStringLiteral("show_window"));
    EXPECT_EQ(window.shown, 1);

    // The notice is made from the event alone, so the tray is not involved. The duration is given
    // to one decimal, 12.34 as 12.3s, and the wording depends on failures: 3 passed, 1 failed of 4
    // against 4/4.
    ScheduleCompletionEvent event{
        .schedule = schedule, .presetName = "Smoke", .success = 3, .failure = 1, .total = 4, .duration = 12.34};
    EXPECT_EQ(completionNotice(event), std::make_pair(QStringLiteral("Runner Completed with Failures"),
                                                      QStringLiteral("Smoke: 3 passed, 1 failed of 4 in 12.3s")));
    event.failure = 0;
    event.success = 4;
    EXPECT_EQ(completionNotice(event).second, QStringLiteral("Smoke: 4/4 requests passed in 12.3s"));

    // This is the test's own copy, so changing the flag has no effect until update() writes it.
    // The manager learns of it from the repository, hence the wait.
    schedule.isEnabled = false;
    p.schedules->update(schedule);
    ASSERT_TRUE(p.until([&] { return !manager.isInstalled(); }));
    EXPECT_FALSE(window.prevent);
    EXPECT_FALSE(tray->installed);
}

}  // namespace
}  // namespace tolvo::testing
