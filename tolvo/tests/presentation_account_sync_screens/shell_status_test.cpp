/*
 * Puts the shell's status widgets through what a user does and checks what they show: the sync
 * button, the encryption indicator, the notification bell and the CLI banner. The text functions
 * are called with fixed values, while the widgets follow a bloc, an event bus or a callback that
 * the test feeds. Where a bloc is involved, the order is to act, wait for the bloc, call drain()
 * and then assert, because the widget catches up with the state only after the bloc has emitted
 * it. The fixtures declare the window after the bloc it watches, so the window and its child
 * widget go first.
 */
#include "presentation/shell_status/shell_status.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "testing/fake_account_context_store.h"
#include "testing/fake_clock.h"
#include "tests/presentation_account_sync_screens/screen_helpers.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"
#include "tests/presentation_bloc_sync/sync_stack.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

TEST(SyncButtonTextsTest, TooltipsAndBadges) {
    // The text functions take the present time as an argument, so a fixed instant makes the ages
    // below exact differences that do not depend on the machine's clock.
    const auto now = Clock::TimePoint(std::chrono::seconds(1'000'000));
    SyncOffline offline;
    offline.pendingChangesCount = 3;
    EXPECT_EQ(SyncButtonWidget::tooltipMessage(offline, now), QStringLiteral("Offline - 3 changes pending"));
    // The isOffline flag outweighs the kind of state: this error gives the offline text with its
    // own count of 2, while the error further down, without the flag, gives its message.
    SyncError failedButOffline;
    failedButOffline.isOffline = true;
    failedButOffline.pendingChangesCount = 2;
    EXPECT_EQ(SyncButtonWidget::tooltipMessage(failedButOffline, now), QStringLiteral("Offline - 2 changes pending"));
    EXPECT_EQ(SyncButtonWidget::tooltipMessage(SyncInProgress{}, now),
              QStringLiteral("Syncing... (click for details)"));
    SyncError error;
    error.message = "Server error";
    EXPECT_EQ(SyncButtonWidget::tooltipMessage(error, now), QStringLiteral("Sync error: Server error"));
    SyncIdle idle;
    EXPECT_EQ(SyncButtonWidget::tooltipMessage(idle, now), QStringLiteral("Click to sync"));
    idle.pendingChangesCount = 5;
    EXPECT_EQ(SyncButtonWidget::tooltipMessage(idle, now), QStringLiteral("5 changes to sync"));
    // The count goes back to zero first, so that the texts in the loop come from the last sync
    // time and not from "5 changes to sync".
    idle.pendingChangesCount = 0;
    // Ages are cut down to the whole unit, not rounded: 59 min 59 s is still 59m and 23 h 59 min
    // is still 23h. Exactly 60 min and exactly 24 h already count in the next larger unit.
    for (const auto& [ago, text] :
         std::vector<std::pair<std::chrono::seconds, const char*>>{{30s, "Synced just now"},
                                                                   {59min + 59s, "Synced 59m ago"},
                                                                   {60min, "Synced 1h ago"},
                                                                   {23h + 59min, "Synced 23h ago"},
                                                                   {24h, "Synced 1d ago"}}) {
        idle.lastSyncTime = now - ago;
        EXPECT_EQ(SyncButtonWidget::tooltipMessage(idle, now), QLatin1String(text));
    }
    // Two digits are printed as they are, up to 99; 150 no longer fits and becomes "99+".
    EXPECT_EQ(SyncButtonWidget::badgeText(9), QStringLiteral("9"));
    EXPECT_EQ(SyncButtonWidget::badgeText(99), QStringLiteral("99"));
    EXPECT_EQ(SyncButtonWidget::badgeText(150), QStringLiteral("99+"));
    EXPECT_EQ(NotificationBellWidget::tooltipFor(0), QStringLiteral("No notifications"));
    EXPECT_EQ(NotificationBellWidget::tooltipFor(1), QStringLiteral("1 unread notification"));
    EXPECT_EQ(NotificationBellWidget::tooltipFor(2), QStringLiteral("2 unread notifications"));
}

// A viewer sees no badge; a press opens the dialog of the workspace, or asks for a sync when the
// dialog cannot open.
struct SyncButtonTest : TwoDevicesTest {
    // Lets CurrentWorkspaceBloc be built without a real sync behind it: registering does nothing,
    // and the initial sync is a future that is ready at once, so nothing here has to wait for it.
    struct NoStarts : WorkspaceSyncStarter {
        void registerWorkspace(std::int64_t) override {}
        Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t) override {
            return makeReadyFuture(Result<InitialSyncOutcome>(InitialSyncOutcome{true, {}}));
        }
    };
};

TEST_F(SyncButtonTest, PressingOpensTheDialogOrAsksForASync) {
    // The change is recorded before the bloc is initialized, and the wait holds the test until the
    // state counts it. Buttons built after that start from a state with one pending change.
    pending(1, "collection", std::nullopt);
    a->bloc->add(SyncInitialized{kWorkspace, WorkspaceRole::editor});
    ASSERT_TRUE(a->probe->waitUntil([&] { return syncBase(a->bloc->state()).pendingChangesCount == 1; }));
    // No workspace is loaded: the user may not sync, and the badge stays empty.
    CurrentWorkspaceBloc workspace({.accounts = std::make_shared<testkit::FakeAccountContextStore>(),
                                    .manager = &a->contexts,
                                    .sync = std::make_shared<NoStarts>(),
                                    .clock = &clock});
    std::vector<std::int64_t> opened;
    SyncButtonWidget button(
        *a->bloc, workspace, [&](QWidget*, std::int64_t id) { opened.push_back(id); }, clock);
    drain();
    EXPECT_FALSE(button.maySync());
    EXPECT_EQ(button.shownCount(), 0);
    // The tooltip follows the bloc's state and still tells of the pending change, although the
    // badge count is 0 for a user who may not sync. The press below works without that right too,
    // since it opens the dialog.
    EXPECT_EQ(button.toolTip(), QStringLiteral("1 changes to sync"));
    tap(&button);
    EXPECT_EQ(opened, std::vector<std::int64_t>{kWorkspace});

    // The opener throws here, so the button has to catch the exception inside its click handling
    // and ask the bloc for a sync instead.
    SyncButtonWidget failing(
        *a->bloc, workspace, [](QWidget*, std::int64_t) { throw std::runtime_error("no window"); }, clock);
    // The number of states so far is also the index of the next one: with 4 states recorded, the
    // first that the tap causes is states()[4]. The wait asks for a new state as well as an idle
    // bloc, because the bloc could be idle simply for not having begun.
    const auto before = a->probe->states().size();
    tap(&failing);
    ASSERT_TRUE(until([&] { return a->probe->states().size() > before && a->bloc->idle(); }));
    EXPECT_TRUE(std::holds_alternative<SyncInProgress>(a->probe->states()[before]));
}

// Runs the indicator over a real health bloc with stubbed key operations. Member order matters:
// files comes before the database opened from it, the database and clock before the bloc that uses
// them, and window last but for the plain pointer. So window is destroyed first and deletes the
// indicator, its child, while the bloc is still alive.
struct EncryptionIndicatorTest : ::testing::Test {
    WorkspaceFixture files;
    std::shared_ptr<WorkspaceDatabase> db = files.open();
    FakeClock clock;
    int retries = 0;
    // The stubs report configured keys but never deliver one: nothing is prefetched or decrypted
    // again, and fetching all key versions returns false. That fetch is also the one that counts,
    // so retries tells how often the bloc tried.
    EncryptionHealthBloc health{
        {.database = [this] { return db; },
         .keys = {.isConfigured = [] { return true; },
                  .prefetchKeys = [](const std::vector<std::int64_t>&) { return 0; },
                  .resetCooldown = [](std::int64_t) {},
                  .fetchAllKeyVersions =
                      [this](std::int64_t) {
                          ++retries;
                          return false;
                      },
                  .reDecrypt = [](std::shared_ptr<WorkspaceDatabase>, std::int64_t) { return 0; }},
         .bus = &EncryptionEventBus::instance(),
         .timers = &clock}};
    BlocProbe<EncryptionHealthBloc> probe{health};
    QWidget window;
    EncryptionStatusIndicator* indicator = new EncryptionStatusIndicator(health, &window);

    EncryptionIndicatorTest() {
        window.resize(400, 300);
        window.show();
    }
    // Emits on the bus instance that the bloc was given, then waits for the bloc before draining,
    // so the indicator has followed the new state when the caller asserts. The other order would
    // drain too early.
    void notice(EncryptionEvent e) {
        EncryptionEventBus::instance().emitEvent(std::move(e));
        probe.settle();
        drain();
    }
};

TEST_F(EncryptionIndicatorTest, OnlyADegradedStateOpensTheFlyoutWhichClosesWhenTheStateMovesOn) {
    health.add(EncryptionHealthInitialized{7});
    probe.settle();
    drain();
    EXPECT_TRUE(indicator->isHidden());
    // The second number is the key version that the caption names, so 3 here leads to "version 3"
    // below. The first matches the id the bloc was initialized with.
    notice(EncryptionKeyMissing{7, 3});
    EXPECT_FALSE(indicator->isHidden());
    EXPECT_EQ(indicator->toolTip(), QStringLiteral("Encryption issue — click for details"));
    tap(indicator);
    ASSERT_TRUE(indicator->isFlyoutOpen());
    EXPECT_EQ(indicator->flyoutContent()->captionText(), QStringLiteral("Encryption key version 3 is missing"));
    notice(EncryptionKeyMissing{7, 4});  // another degraded state: the caption stays
    EXPECT_EQ(indicator->flyoutContent()->captionText(), QStringLiteral("Encryption key version 3 is missing"));
    // A click on the panel that no control takes leaves it open; one beside it closes it.
    tap(indicator->flyoutContent());
    drain();
    ASSERT_TRUE(indicator->isFlyoutOpen());
    auto* layer = indicator->flyoutContent()->parentWidget();
    // A point 5 px in from the lower right corner of the layer, beside the panel. The press is
    // sent by hand because tap() would hit the middle of the layer.
    const QPointF corner(layer->width() - 5, layer->height() - 5);
    QMouseEvent outside(QEvent::MouseButtonPress, corner, layer->mapToGlobal(corner), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(layer, &outside);
    drain();
    EXPECT_FALSE(indicator->isFlyoutOpen());
    tap(indicator);
    ASSERT_TRUE(indicator->isFlyoutOpen());

    // click() runs its handlers before it returns, so the flyout must already be closed on the
    // next line. The fetch goes through the bloc, which is why retries is read only after the
    // probe has settled.
    indicator->flyoutContent()->retryButton()->click();  // one retry, and the flyout closes at once
    EXPECT_FALSE(indicator->isFlyoutOpen());
    probe.settle();
    drain();
    EXPECT_EQ(retries, 1);

    // The failed retry leaves the state degraded, so the flyout opens again. The fetch event then
    // moves the state on to recovering, which closes it without a click.
    tap(indicator);
    ASSERT_TRUE(indicator->isFlyoutOpen());
    notice(EncryptionKeyFetchStarted{7});
    EXPECT_FALSE(indicator->isFlyoutOpen());
    EXPECT_EQ(indicator->toolTip(), QStringLiteral("Recovering encryption keys..."));
}

// Signing in happens in the constructor body, after the bloc, the window and the bell have been
// built. The list of shown invitations is declared before window, so it outlives the bell whose
// callback writes to it.
struct NotificationBellTest : ::testing::Test, AuthStack {
    NotificationBellTest() {
        signIn();
        window.resize(600, 600);
        window.show();
    }
    // Runs before the members are destroyed, so work the bloc still has in hand ends while the
    // repository, the window and the bell exist.
    ~NotificationBellTest() override { probe.settle(); }
    std::shared_ptr<NotificationRepository> repository =
        std::make_shared<NotificationRepository>(std::make_shared<OrganizationApiService>(client), tokens, clock);
    NotificationBloc bloc{repository, clock};
    BlocProbe<NotificationBloc> probe{bloc};
    std::vector<std::int64_t> invitationsShown;
    QWidget window;
    NotificationBellWidget* bell =
        new NotificationBellWidget(bloc,
                                   {.showInvitation = [this](QWidget*, std::int64_t id, const QString&, const QString&,
                                                             const QString&) { invitationsShown.push_back(id); },
                                    .openUrl = {}},
                                   clock, &window);
};

TEST_F(NotificationBellTest, TheFlyoutListsFiltersAndActsOnNotifications) {
    orgs.addNotification(user.id, {{"title", "Welcome"}, {"type", "general"}});
    // Two ids are in play: the returned one names the notification and finds its row later, while
    // entity_id 41 is what the bell must hand to showInvitation.
    const auto invite = orgs.addNotification(user.id, {{"title", "Join Acme"},
                                                       {"type", "invitation"},
                                                       {"action_type", "navigate"},
                                                       {"data", {{"entity_id", 41}, {"entity_name", "Acme"}}}});
    tap(bell);
    probe.settle();
    drain();
    ASSERT_TRUE(bell->isFlyoutOpen());
    auto* flyout = bell->flyoutContent();
    EXPECT_EQ(flyout->items().size(), 2u);
    EXPECT_EQ(bell->toolTip(), QStringLiteral("2 unread notifications"));

    // Nothing has been read yet, so this filter leaves an empty list and the flyout shows the
    // title for that case.
    tap(flyout->filterTab(NotificationFilter::read));
    probe.settle();
    drain();
    EXPECT_EQ(bell->flyoutContent()->emptyTitle(), QStringLiteral("No read notifications"));
    tap(bell->flyoutContent()->filterTab(NotificationFilter::all));
    probe.settle();
    drain();

    // The row is looked up by id, so the test does not depend on the order in which the flyout
    // lists the two notifications.
    NotificationItem* invitation = nullptr;
    for (auto* item : bell->flyoutContent()->items())
        if (item->notification().id == invite) invitation = item;
    ASSERT_NE(invitation, nullptr);
    EXPECT_TRUE(invitation->showsChevron());
    tap(invitation);  // marks it read, closes the flyout and opens the invitation
    probe.settle();
    drain();
    EXPECT_FALSE(bell->isFlyoutOpen());
    EXPECT_EQ(invitationsShown, std::vector<std::int64_t>{41});
    EXPECT_TRUE(orgs.notificationRead(invite));
    EXPECT_EQ(bell->toolTip(), QStringLiteral("1 unread notification"));
}

// In a window too narrow for the message on one line, the banner's message wraps and shows
// whole: cut with an ellipsis it lost what to do ("... until it is allow-listed.").
TEST(CliHealthBannerTest, ALongMessageWrapsInANarrowWindowAndShowsWhole) {
    FakeClock clock;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* banner = new CliHealthBanner(
        {.current = [] { return CliHelperStatus::blockedByPolicy; }, .listen = {}}, [] {}, clock, &window);
    column->addWidget(banner);
    // The stretch takes the spare height of the window. Without it the banner would be given all
    // the room, and a label made tall by that would pass the height checks without having wrapped.
    column->addStretch(1);
    window.resize(560, 300);
    window.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto* text = banner->findChild<QLabel*>(QStringLiteral("cliBannerMessage"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), banner->message());
    EXPECT_TRUE(banner->message().endsWith(QStringLiteral("until it is allow-listed.")));
    // Whole lines by integer division: a label 40 px high with a line spacing of 16 px counts as
    // 2. The check after it compares with the height the text needs at this width, so a last line
    // that is cut fails as well.
    const int lines = text->height() / text->fontMetrics().lineSpacing();
    EXPECT_GE(lines, 2) << "one line of " << text->width() << " px";
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the wrapped lines are cut";
}

TEST(CliHealthBannerTest, TheToastFollowsARecoveryAndTheFirstStatusIsOnlyRemembered) {
    FakeClock clock;
    // Keeps the callback that the banner registers, so the test can hand it one status after
    // another by a plain call. It is declared before the banner and so outlives it.
    std::function<void(CliHelperStatus)> deliver;
    int views = 0;
    CliHealthBanner banner(
        {.current = [] { return CliHelperStatus::failed; },
         .listen =
             [&](std::function<void(CliHelperStatus)> f) {
                 deliver = std::move(f);
                 return Subscription([] {});
             }},
        [&] { ++views; }, clock);
    EXPECT_TRUE(banner.showsBanner());
    EXPECT_EQ(banner.message(),
              QStringLiteral("Tolvo CLI did not start. Some features that depend on it may not work."));
    static_cast<QAbstractButton*>(banner.viewButton())->click();
    EXPECT_EQ(views, 1);

    deliver(CliHelperStatus::available);  // the first change after creation: no toast
    EXPECT_FALSE(banner.showsToast());
    EXPECT_TRUE(banner.isHidden());
    // The status just before decides: available after blockedByPolicy or failed is a recovery and
    // raises the toast, whereas available after checking, further down, is not.
    deliver(CliHelperStatus::blockedByPolicy);
    EXPECT_TRUE(banner.showsBanner());
    deliver(CliHelperStatus::available);
    EXPECT_TRUE(banner.showsToast());
    EXPECT_EQ(banner.message(), QStringLiteral("Tolvo CLI is now available."));
    // The toast ends by the fake clock, so 4 seconds pass without waiting. The dismissal at the
    // end of the test closes it with no time passing at all.
    clock.advance(4s);
    EXPECT_FALSE(banner.showsToast());
    EXPECT_TRUE(banner.isHidden());

    deliver(CliHelperStatus::checking);
    deliver(CliHelperStatus::available);  // from checking: nothing
    EXPECT_FALSE(banner.showsToast());
    deliver(CliHelperStatus::failed);
    deliver(CliHelperStatus::available);
    ASSERT_TRUE(banner.showsToast());
    static_cast<QAbstractButton*>(banner.dismissButton())->click();
    EXPECT_FALSE(banner.showsToast());
}

}  // namespace
}  // namespace tolvo::testing
