/*
 * Checks the sync dialog and the text functions behind it, from formatting a countdown up to two
 * devices that converge over one backend. A dialog test records changes with pending(), opens the
 * dialog on a device's bloc and services, acts through the dialog's controls and waits before it
 * reads the widgets. There are two things to wait for: the device's sync bloc, through its probe
 * or until(), and the dialog's own list of pending changes, through settle(). Confirmations are
 * answered by a driver set on ModalDialogs before the control is pressed. The countdown and the
 * timers run on the fixture's clock.
 */
#include "presentation/sync/sync_dialog.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>

#include "presentation/widgets/selection_controls.h"
#include "testing/event_loop_wait.h"
#include "tests/presentation_account_sync_screens/screen_helpers.h"
#include "tests/presentation_bloc_sync/sync_stack.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

TEST(SyncTextsTest, CountdownAgeClockAndRemainingSeconds) {
    // 250 seconds are 4 full minutes and 10 over; the seconds keep two digits and the minutes are
    // shown even when they are 0.
    EXPECT_EQ(formatCountdown(250), QStringLiteral("4:10"));
    EXPECT_EQ(formatCountdown(10), QStringLiteral("0:10"));
    const auto now = Clock::TimePoint(std::chrono::seconds(1'000'000'000));
    // A last sync 5 seconds ahead of the present, as clocks that disagree can give, reads "now"
    // and not a negative age.
    EXPECT_EQ(lastSyncAge(now + 5s, now), QStringLiteral("now"));
    EXPECT_EQ(lastSyncAge(now - 59min, now), QStringLiteral("59m ago"));
    EXPECT_EQ(lastSyncAge(now - 60min, now), QStringLiteral("1h ago"));
    EXPECT_EQ(lastSyncAge(now - 24h, now), QStringLiteral("1d ago"));
    // Builds the instant from local date and time, so the expected hour holds in whatever time
    // zone the test runs. The cases cover the turns of the 12-hour clock: hour 0 is 12 AM, hour 12
    // stays 12 PM, and 13 becomes 1 PM.
    const auto at = [](int h, int m) {
        const QDateTime local(QDate(2026, 3, 1), QTime(h, m));
        return Clock::TimePoint(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
    };
    EXPECT_EQ(lastSyncedAtText(at(0, 5)), QStringLiteral("Last synced 12:05 AM"));
    EXPECT_EQ(lastSyncedAtText(at(12, 30)), QStringLiteral("Last synced 12:30 PM"));
    EXPECT_EQ(lastSyncedAtText(at(13, 7)), QStringLiteral("Last synced 1:07 PM"));
    EXPECT_EQ(changesToSyncText(1), QStringLiteral("1 change to sync"));
    EXPECT_EQ(changesToSyncText(2), QStringLiteral("2 changes to sync"));
    // A known next run counts, not the interval: 10 seconds are left although the interval is 240.
    // A run overdue by a second gives 0 and not -1, and with no interval there is nothing to
    // count.
    EXPECT_EQ(secondsRemaining(240, now + 10s, now), 10);
    EXPECT_EQ(secondsRemaining(240, std::nullopt, now), 240);  // just switched on: the full interval
    EXPECT_EQ(secondsRemaining(240, now - 1s, now), 0);
    EXPECT_EQ(secondsRemaining(std::nullopt, std::nullopt, now), 0);
}

TEST(SyncTextsTest, TheStatusCardPicksTheFirstMatchingSituation) {
    // Being offline comes before the count: three changes are pending, and the title is still
    // "Offline".
    SyncOffline offline;
    offline.pendingChangesCount = 3;
    EXPECT_EQ(statusCardContent(offline, 3).title, QStringLiteral("Offline"));
    SyncError error;
    error.message = "Disk full";
    error.errorType = SyncErrorType::unknown;
    EXPECT_EQ(statusCardContent(error, 0).detail, QStringLiteral("Disk full"));
    EXPECT_EQ(statusCardContent(SyncInProgress{}, 0).detail, QStringLiteral("Synchronizing..."));
    EXPECT_EQ(statusCardContent(SyncIdle{}, 1).detail, QStringLiteral("1 change to sync"));
    EXPECT_EQ(statusCardContent(SyncIdle{}, 0).title, QStringLiteral("All Synced"));
    // A run that left changes unsent (a pull only, a push cut off) is not complete.
    SyncCompleted done;
    EXPECT_EQ(statusCardContent(done, 0).title, QStringLiteral("Sync Complete"));
    EXPECT_EQ(statusCardContent(done, 0).detail, QStringLiteral("Already up to date"));
    // The count of a completed run is taken from the state itself, as the second argument stays 0
    // here. For the idle state above it is the second argument, 1 or 0, that turns the card from
    // "1 change to sync" to "All Synced".
    done.pendingChangesCount = 2401;
    EXPECT_EQ(statusCardContent(done, 0).title, QStringLiteral("Changes Pending"));
    EXPECT_EQ(statusCardContent(done, 0).detail, QStringLiteral("2401 changes to sync"));
}

struct SyncDialogTest : TwoDevicesTest {
    std::vector<std::int64_t> environmentReloads;

    // Hands the dialog plain pointers to the device and to this fixture, so both must outlive it;
    // the tests keep the dialog in a local variable, which is gone before TearDown. One clock
    // serves as time and as timers, so advancing it moves the countdown and the timers together.
    SyncDialogServices services(SyncDevice& d) {
        return {.sync = d.bloc.get(),
                .coordinator = d.coordinator.get(),
                .preferences = &d.preferences,
                .database = [db = d.db] { return db; },
                .reloadEnvironments = [this](std::int64_t id) { environmentReloads.push_back(id); },
                .collections = &collections,
                .environments = &environments,
                .clock = &clock,
                .timers = &clock};
    }
    // The bloc is initialized and settled before the dialog is built, so the dialog starts from a
    // ready state. It is then shown and settled, so the caller finds the list loaded and the
    // widgets laid out.
    std::unique_ptr<SyncDialog> open(SyncDevice& d) {
        d.bloc->add(SyncInitialized{kWorkspace, WorkspaceRole::editor});
        d.probe->settle();
        auto dialog = std::make_unique<SyncDialog>(kWorkspace, services(d), nullptr);
        dialog->resize(550, 500);
        dialog->show();
        settle(*dialog);
        return dialog;
    }
    // Waits for the dialog's list of pending changes and not for the sync bloc. A test that has
    // changed the sync state must wait for that through the probe or until() as well.
    void settle(SyncDialog& dialog) {
        runEventLoopUntil([&] { return dialog.pendingChanges().idle(); }, 10000);
        drain();
    }
    // Presses "Sync Now" and waits for the run and the reload of the list after it.
    void syncNow(SyncDialog& dialog, SyncDevice& d) {
        // Marks where the new states begin, so a SyncCompleted from an earlier run does not count.
        // An idle bloc alone is not enough, as it may not have begun, and all the new states are
        // searched because the bloc may have moved on from the completed one.
        const auto before = d.probe->states().size();
        dialog.syncNowButton()->click();
        ASSERT_TRUE(until([&] {
            if (!d.bloc->idle()) return false;
            for (std::size_t i = before; i < d.probe->states().size(); ++i)
                if (std::holds_alternative<SyncCompleted>(d.probe->states()[i])) return true;
            return false;
        }));
        settle(dialog);
    }
    // The drivers are lambdas that capture by reference in a test body that has ended by now, so
    // the driver is removed before the base class tears down.
    void TearDown() override {
        ModalDialogs::setDriver({});
        TwoDevicesTest::TearDown();
    }

    CollectionEventBus collections;
    EnvironmentEventBus environments;
};

TEST_F(SyncDialogTest, TheMainViewShowsStatusThePreviewAndTheLinkToAllChanges) {
    pending(1, "collection", std::nullopt);
    pending(2, "folder", 1);
    pending(3, "request", 2, "create", kWorkspace, R"({"method":"delete"})");
    auto dialog = open(*a);
    EXPECT_EQ(dialog->titleText(), QStringLiteral("Sync"));
    EXPECT_EQ(dialog->statusCard()->content().title, QStringLiteral("Changes Pending"));
    EXPECT_EQ(dialog->statusCard()->content().detail, QStringLiteral("3 changes to sync"));
    EXPECT_EQ(dialog->previewRows().size(), 3u);
    EXPECT_EQ(dialog->viewAllLink(), nullptr);  // three items: no link

    // This change goes into the database without the dialog's doing, so the list is told to load
    // again. With four changes the preview no longer shows them all, and the link names the full
    // number, 4.
    pending(4, "request", 2);
    dialog->pendingChanges().add(LoadPendingChanges{kWorkspace});
    settle(*dialog);
    ASSERT_NE(dialog->viewAllLink(), nullptr);
    EXPECT_EQ(dialog->viewAllLink()->accessibleName(), QStringLiteral("View all 4 changes"));
    tap(dialog->viewAllLink());
    EXPECT_TRUE(dialog->showsAllChanges());
    EXPECT_EQ(dialog->titleText(), QStringLiteral("Pending Changes"));
}

// At the dialog's own size the main view's column is taller than its room: it scrolls, and every
// control keeps the height it asks for (the interval chips, the link to all changes and the
// advanced actions were squeezed to nothing, so they could be neither seen nor clicked).
TEST_F(SyncDialogTest, TheMainViewScrollsRatherThanSqueezingItsControls) {
    pending(1, "collection", std::nullopt);
    pending(2, "folder", 1);
    // Ids 3 to 6 make six changes in all, enough for the link to appear among the controls that
    // are measured.
    for (std::int64_t id = 3; id <= 6; ++id) pending(id, "request", 2);
    auto dialog = open(*a);
    tap(dialog->advancedHeader());
    settle(*dialog);
    ASSERT_TRUE(dialog->isAdvancedExpanded());
    ASSERT_NE(dialog->viewAllLink(), nullptr);
    std::vector<QWidget*> controls{dialog->viewAllLink(), dialog->pushButton(), dialog->pullButton(),
                                   dialog->discardAllButton()};
    for (auto* chip : dialog->intervalChips()) controls.push_back(chip);
    // The link, three buttons and five interval chips make 9. Without this check a missing chip
    // would go unnoticed, because the loop would just measure fewer controls.
    ASSERT_EQ(controls.size(), 9u);
    for (auto* control : controls) {
        // isVisibleTo() is also true for a control that is scrolled out of view, so this asks
        // whether it is hidden, while the height below tells whether it was squeezed.
        ASSERT_TRUE(control->isVisibleTo(dialog.get())) << control->objectName().toStdString();
        EXPECT_EQ(control->height(), control->sizeHint().height()) << control->objectName().toStdString();
    }
}

// A run that left changes behind says why in at most two lines under the title, the second cut
// with an ellipsis at the card's width; the whole text is the tooltip.
TEST_F(SyncDialogTest, TheReasonChangesWereLeftBehindTakesTwoLinesUnderTheTitle) {
    auto dialog = open(*a);
    // The end of a run is fed to the bloc directly, with one change refused and two held back, so
    // no real sync has to be brought into that situation.
    a->bloc->add(SyncCompletedEvent{
        .downloadedCount = 2, .uploadedCount = 1, .duration = 1200ms, .refusedCount = 1, .heldBackCount = 2});
    ASSERT_TRUE(until([&] { return a->bloc->idle(); }));
    settle(*dialog);
    const QString whole = dialog->statusCard()->content().detail;
    ASSERT_TRUE(whole.contains(QStringLiteral("encryption key")));
    auto* title = dialog->statusCard()->findChild<QWidget*>(QStringLiteral("syncStatusTitle"));
    auto* detail = dialog->statusCard()->findChild<QLabel*>(QStringLiteral("syncStatusDetail"));
    ASSERT_TRUE(title && detail);
    // The dialog is resized in place, so the text has to be broken anew for the narrower card and
    // not just once when it is first shown.
    for (const int width : {550, 420}) {
        dialog->resize(width, 500);
        settle(*dialog);
        const QStringList lines = detail->text().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), 2) << detail->text().toStdString();
        EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << detail->text().toStdString();
        const QFontMetrics metrics(detail->font());
        // The label holds lines that are already broken, so each must fit its inner width, or the
        // end of a line would be cut off.
        for (const auto& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), detail->contentsRect().width());
        EXPECT_GE(detail->height(), metrics.lineSpacing() * 2) << "the two lines are shown whole";
        // Both positions are mapped to the dialog, since y values relative to different parents
        // could not be compared. The top of the detail must not lie above the lower edge of the
        // title.
        EXPECT_GE(detail->mapTo(dialog.get(), QPoint(0, 0)).y(),
                  title->mapTo(dialog.get(), QPoint(0, title->height())).y())
            << "under the title, not over it";
        EXPECT_EQ(detail->toolTip(), whole);
    }
}

// Two instances of the app, one backend: both converge through the dialog's "Sync Now".
TEST_F(SyncDialogTest, TwoInstancesConvergeThroughSyncNowAndTheListIsReadAgain) {
    pending(1, "collection", std::nullopt);
    pending(2, "request", 1);
    auto first = open(*a);
    auto second = open(*b);
    // The device with the changes syncs first, so that the backend has them when the second one
    // asks. Swapped, the second would find nothing and the trees would differ.
    syncNow(*first, *a);
    EXPECT_TRUE(first->previewRows().empty());
    EXPECT_EQ(first->statusCard()->content().title, QStringLiteral("Sync Complete"));
    syncNow(*second, *b);
    EXPECT_EQ(b->tree(), a->tree());

    // The rename is written to the second device's database directly, so its dialog must load the
    // list again to show the one row. That device then syncs before the first, again so that the
    // change is there to fetch.
    SyncBatchTest::rename(*b->db, 2, "Login");
    second->pendingChanges().add(LoadPendingChanges{kWorkspace});
    settle(*second);
    ASSERT_EQ(second->previewRows().size(), 1u);
    syncNow(*second, *b);
    syncNow(*first, *a);
    EXPECT_EQ(a->tree(), b->tree());
    EXPECT_EQ(a->tree(), (std::vector<std::string>{"1 collection collection 1 synced", "2 request Login synced"}));
    EXPECT_FALSE(first->lastSyncedText().isEmpty());
}

TEST_F(SyncDialogTest, DiscardingFromThePreviewAndDiscardAllAfterTheConfirmation) {
    pending(1, "collection", std::nullopt);
    pending(2, "collection", std::nullopt);
    auto dialog = open(*a);
    auto* row = dialog->previewRows().front();
    ASSERT_NE(row->discardButton(), nullptr);
    row->discardButton()->click();
    settle(*dialog);
    EXPECT_EQ(dialog->previewRows().size(), 1u);
    // The lookup includes deleted nodes, so an empty answer means that the discard removed the
    // node and did not merely mark it as deleted.
    EXPECT_FALSE(db->getNodeIncludingDeleted(1));

    tap(dialog->advancedHeader());
    EXPECT_TRUE(dialog->isAdvancedExpanded());
    // The list and the sync bloc's count are updated separately. The preview already shows one
    // row, but the state of the buttons is read only once the bloc counts 1 too.
    ASSERT_TRUE(a->probe->waitUntil([&] { return syncBase(a->bloc->state()).pendingChangesCount == 1; }));
    drain();
    EXPECT_TRUE(dialog->discardAllButton()->isActionEnabled());
    // Must be set before the tap, as it answers the confirmation that the tap brings up. If the
    // dialog has no button with this text nothing is pressed, and the checks for node 2 and the
    // empty preview fail.
    ModalDialogs::setDriver([&](QDialog& confirm) {
        if (auto* discard = buttonWidgetWithText(confirm, QStringLiteral("Discard All"))) discard->click();
    });
    tap(dialog->discardAllButton());
    settle(*dialog);
    EXPECT_FALSE(db->getNodeIncludingDeleted(2));
    EXPECT_TRUE(dialog->previewRows().empty());
}

TEST_F(SyncDialogTest, OfflineKeepsOnlyDiscardAllAndTheAutomaticIntervalCountsDown) {
    pending(1, "collection", std::nullopt);
    auto dialog = open(*a);
    ASSERT_TRUE(a->probe->waitUntil([&] { return syncBase(a->bloc->state()).pendingChangesCount == 1; }));
    drain();
    EXPECT_TRUE(dialog->pushButton()->isActionEnabled());
    source->set({ConnectivityKind::none});
    ASSERT_TRUE(until([&] { return a->probe->holds<SyncOffline>(); }));
    drain();
    EXPECT_FALSE(dialog->pushButton()->isActionEnabled());
    EXPECT_FALSE(dialog->pullButton()->isActionEnabled());
    EXPECT_TRUE(dialog->discardAllButton()->isActionEnabled());
    EXPECT_TRUE(dialog->syncNowButton()->isInactive());
    EXPECT_EQ(dialog->statusCard()->content().title, QStringLiteral("Offline"));

    // "Manual" at first; "4 min" stores the interval and counts down to the coordinator's next run.
    ASSERT_EQ(dialog->intervalChips().size(), 5u);
    EXPECT_TRUE(dialog->intervalChips()[0]->isSelected());
    EXPECT_TRUE(dialog->countdownText().isEmpty());
    // Chip 0 is "Manual" and chip 2 is "4 min", which is stored as 240 seconds and shown as 4:00.
    tap(dialog->intervalChips()[2]);
    a->probe->settle();
    drain();
    EXPECT_EQ(a->preferences.getInt(SyncBloc::kIntervalKey), 240);
    EXPECT_TRUE(dialog->intervalChips()[2]->isSelected());
    EXPECT_EQ(dialog->countdownText(), QStringLiteral("Next in 4:00"));
    // 230 of the 240 seconds pass, which leaves 10 and stops short of the run itself, so the
    // countdown is read before a sync could start it over.
    clock.advance(230s);
    drain();
    EXPECT_EQ(dialog->countdownText(), QStringLiteral("Next in 0:10"));
    tap(dialog->intervalChips()[0]);
    a->probe->settle();
    drain();
    // Going back to manual removes the stored key and does not write a 0, and the coordinator is
    // left with no next run to count down to.
    EXPECT_FALSE(a->preferences.contains(SyncBloc::kIntervalKey));
    EXPECT_FALSE(a->coordinator->nextPeriodicSyncAt());
    EXPECT_TRUE(dialog->countdownText().isEmpty());
}

TEST_F(SyncDialogTest, TheAllChangesViewGroupsSelectsAndDiscardsTheSelection) {
    pending(1, "collection", std::nullopt);
    pending(2, "folder", 1);
    pending(3, "request", 2);
    pending(4, "request", 2);
    auto dialog = open(*a);
    dialog->navigateToAllChanges();
    drain();
    EXPECT_EQ(dialog->groupHeadings(),
              (std::vector<QString>{QStringLiteral("Collections (1)"), QStringLiteral("Folders (1)"),
                                    QStringLiteral("Requests (2)")}));
    EXPECT_EQ(dialog->selectionText(), QStringLiteral("No items selected"));
    EXPECT_TRUE(dialog->discardSelectedButton()->isHidden());

    auto rows = dialog->allChangesRows();
    ASSERT_EQ(rows.size(), 4u);
    // Rows are numbered through the groups in the order of the headings: collection 1, folder 2,
    // then requests 3 and 4, so index 3 is request 4.
    tap(rows[3]);  // request 4
    settle(*dialog);
    EXPECT_EQ(dialog->selectionText(), QStringLiteral("1 selected"));
    EXPECT_EQ(dialog->discardSelectedButton()->props().text, QStringLiteral("Discard 1"));

    // One row is selected already; the action selects the rest and turns into its opposite. The
    // second tap clears the selection, which hides the discard button again.
    tap(dialog->selectAllAction());
    settle(*dialog);
    EXPECT_EQ(dialog->selectAllAction()->text(), QStringLiteral("Deselect All"));
    tap(dialog->selectAllAction());
    settle(*dialog);
    EXPECT_TRUE(dialog->discardSelectedButton()->isHidden());

    // The rows are asked for again, not taken from the vector above, because the dialog has been
    // through several updates since then.
    tap(dialog->allChangesRows()[3]);
    settle(*dialog);
    // The confirmation's button carries the same text as the one that opens it, so the search is
    // confined to the confirmation dialog.
    ModalDialogs::setDriver([&](QDialog& confirm) {
        if (auto* discard = buttonWidgetWithText(confirm, QStringLiteral("Discard 1"))) discard->click();
    });
    dialog->discardSelectedButton()->click();
    settle(*dialog);
    EXPECT_FALSE(db->getNodeIncludingDeleted(4));
    EXPECT_EQ(dialog->allChangesRows().size(), 3u);

    dialog->backButton()->click();
    EXPECT_FALSE(dialog->showsAllChanges());
}

}  // namespace
}  // namespace tolvo::testing
