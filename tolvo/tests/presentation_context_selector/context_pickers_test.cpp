/*
 * Tests the organization and workspace pickers on a fake backend, with the application's own state
 * holders behind them. Most checks are about order: choosing a row dismisses the picker at once,
 * but its action runs on a later turn of the event loop. So the dismissal count is read right
 * after the input, and the recorded actions after drain(). Time stands on a fake clock that
 * until() or a test moves on. The text helpers and the start of the switching overlay are tested
 * without the fixture.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QScrollArea>
#include <QTest>
#include <QThreadPool>
#include <QTimeZone>
#include <QToolButton>

#include "core/responses/response_file_manager.h"
#include "presentation/context_selector/context_switching_overlay.h"
#include "presentation/context_selector/organization_picker.h"
#include "presentation/context_selector/workspace_picker.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/common_views.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "testing/pool_wait.h"
#include "testing/temp_dir.h"
#include "tests/presentation_account_sync_screens/screen_helpers.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

// Answers an initial sync at once with a ready result, so switching a workspace does not wait for
// one.
struct NoStarts : WorkspaceSyncStarter {
    void registerWorkspace(std::int64_t) override {}
    Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t) override {
        return makeReadyFuture(Result<InitialSyncOutcome>(InitialSyncOutcome{true, {}}));
    }
};

// What the pickers asked to open outside themselves.
struct Opened {
    std::vector<ContextSwitchType> switches;
    int dismissed = 0;
    int createdOrganizations = 0;
    // An id comes from the settings button of an organization's row; an empty value comes from the
    // "Manage Organizations" row, which names none.
    std::vector<std::optional<std::int64_t>> managedOrganizations;
    // The organization the new workspace should belong to; empty in the personal context.
    std::vector<std::optional<std::int64_t>> createdWorkspaces;
    std::vector<std::int64_t> imports;
    std::vector<std::optional<std::string>> managedWorkspaces;

    // The returned callbacks write into this object through `this`, so it has to outlive the
    // pickers that hold them.
    ContextPickerActions actions() {
        return {
            .switchContext =
                [this](ContextSwitchType type, BroadcastChannel<ContextSwitchingState>&, std::function<void()> start) {
                    // Plays the overlay: the kind of switch is noted and the switch starts without
                    // a pause. The progress channel is not used.
                    switches.push_back(type);
                    start();
                },
            .createOrganization = [this] { ++createdOrganizations; },
            .manageOrganizations = [this](std::optional<std::int64_t> id) { managedOrganizations.push_back(id); },
            .createWorkspace = [this](std::optional<std::int64_t> org) { createdWorkspaces.push_back(org); },
            .importInto = [this](std::int64_t id) { imports.push_back(id); },
            .manageWorkspaces =
                [this](std::optional<Workspace> w) {
                    // Only the name is kept, which is enough to tell which workspace was passed,
                    // or that none was.
                    managedWorkspaces.push_back(w ? std::optional<std::string>(w->name) : std::nullopt);
                }};
    }
};

// A signed-in user on the fake backend with the application's context and list state holders.
struct ContextPickersTest : ::testing::Test, AuthStack {
    ContextPickersTest() {
        signIn();
        manager.getCurrentWorkspaceDb();
    }
    ~ContextPickersTest() override {
        settleAll();
        // A picker's list refresh may still ask the backend on a worker: it ends before the
        // backend and the fake clock its time limits run on go.
        testing::waitForPoolWork();
    }

    // Settles the state holders and then runs the event loop, three times over. They feed each
    // other: the current workspace follows the organization, and the workspace list reads its id.
    // A holder that was settled early in one round can therefore have new work by the end of it.
    void settleAll() {
        for (int i = 0; i < 3; ++i) {
            BlocProbe<OrganizationListBloc>(organizations).settle();
            BlocProbe<WorkspaceListBloc>(workspaces).settle();
            BlocProbe<CurrentOrganizationBloc>(organization).settle();
            BlocProbe<CurrentWorkspaceBloc>(current).settle();
            drain();
        }
    }
    // The organization list as the backend answers it: each record with its role, date and
    // suspension.
    void answerOrganizations(const std::vector<std::tuple<std::int64_t, std::string, bool>>& records) {
        auto body = testkit::FakeBackend::envelope({{"organizations", nlohmann::json::array()}});
        for (const auto& [id, created, disabled] : records) {
            // Starts from a copy of the backend's own record and overrides role, date and
            // suspension. The answer keeps the order of `records`, so a test can send the list
            // unsorted.
            auto o = *orgs.organization(id);
            o["my_role"] = "member";
            o["created_at"] = created;
            o["is_disabled"] = disabled;
            body["data"]["organizations"].push_back(o);
        }
        body["data"]["total"] = records.size();
        backend.respondWith("GET", "/api/v0/org", 200, body, 20);
    }
    static void key(QWidget* w, Qt::Key k) { QTest::keyClick(w, k); }
    // Runs the loop with time moving on (the switches pause on the fake clock) until `done`.
    bool until(const std::function<bool()>& done) {
        // At most 300 rounds of 100 ms, which is 30 seconds on the fake clock. The condition is
        // asked once more at the end, so a timeout returns false.
        for (int i = 0; i < 300 && !done(); ++i) {
            clock.advance(100ms);
            runEventLoopUntil(done, 10);
        }
        return done();
    }
    bool personal() { return std::holds_alternative<CurrentOrganizationPersonal>(organization.state()); }

    testkit::TempDir responses;
    ResponseFileManager responseFiles{responses.path(), nullptr, clock};
    // The repository gets plain pointers to the file manager and the clock. The file manager is
    // declared before it and thus destroyed after the fixture's own reference to it.
    std::shared_ptr<ResponseHistoryRepository> history =
        std::make_shared<ResponseHistoryRepository>(manager.databaseGetter(), &responseFiles, &clock);
    EntityRefreshEventBus refreshBus;
    OrganizationListBloc organizations{{.accountDatabase = db,
                                        .repository = links.organizationRepository,
                                        .accessBus = &orgBus,
                                        .databases = &holder,
                                        .refreshBus = &refreshBus,
                                        .clock = &clock,
                                        .timers = &clock}};
    CurrentWorkspaceBloc current{
        {.accounts = store, .manager = &manager, .sync = std::make_shared<NoStarts>(), .clock = &clock}};
    CurrentOrganizationBloc organization{{.accounts = store,
                                          .organizations = links.organizations,
                                          .workspaces = links.workspaces,
                                          .manager = &manager,
                                          .holder = &holder,
                                          .bus = &orgBus,
                                          .timers = &clock}};
    // The organization's id is read through a lambda at the time of the call, so a list loaded
    // after a switch belongs to the new organization.
    WorkspaceListBloc workspaces{
        {.currentOrganizationId = [this] { return currentOrganizationIdOf(organization.state()); },
         .repository = links.workspaceRepository,
         .history = history,
         .clock = &clock,
         .timers = &clock}};
    Opened opened;
    // Declared last and so destroyed first: the link between the two holders ends while both still
    // exist.
    Subscription following = followOrganizationState(organization, current);
};

TEST(ContextPickerTexts, CreationOrderAgesAndSyncNotes) {
    struct Item {
        std::string name, createdAt;
    };
    // Joins the names in their sorted order, so a whole ordering can be compared as one short
    // string.
    const auto order = [](std::vector<Item> items) {
        std::string out;
        for (const auto& i : inCreationOrder(std::move(items), &readIsoTime)) out += i.name;
        return out;
    };
    // B's time has a fraction of a second, so the reader must accept both forms.
    EXPECT_EQ(order({{"C", "2026-03-03T10:00:00Z"}, {"A", "2026-03-01T10:00:00Z"}, {"B", "2026-03-02T10:00:00.5Z"}}),
              "ABC");
    EXPECT_EQ(order({{"Zed", "2026-03-01T10:00:00Z"}, {"Alpha", "someday"}}), "AlphaZed");  // unreadable: by name

    // Values are rounded to the nearest unit: 150 s is 2.5 minutes and gives "3m", 100 minutes is
    // 1.67 hours and gives "2h", and 75 days is 2.5 months of 30 days and gives "3mo". From hours
    // upward a result of one gets a "~", as with 30 hours, which is 1.25 days and gives "~1d". A
    // time in the future, here -5, counts as "now".
    for (const auto& [seconds, text] : std::vector<std::pair<double, const char*>>{{-5, "now"},
                                                                                   {30, "now"},
                                                                                   {60, "1m"},
                                                                                   {150, "3m"},
                                                                                   {50 * 60, "~1h"},
                                                                                   {100 * 60, "2h"},
                                                                                   {30 * 3600, "~1d"},
                                                                                   {2.5 * 86400, "3d"},
                                                                                   {40 * 86400.0, "~1mo"},
                                                                                   {75 * 86400.0, "3mo"},
                                                                                   {400 * 86400.0, "~1y"},
                                                                                   {3 * 365 * 86400.0, "3y"}})
        EXPECT_EQ(shortAgeText(seconds), QString::fromLatin1(text)) << seconds;

    // The order in which the states win: a refresh under way hides staleness, and staleness hides
    // a known time, so "5m ago" is not shown here. With neither of them and no time, the note says
    // "Not synced".
    EXPECT_EQ(syncNoteOf({.stale = true, .refreshing = false, .lastUpdated = QStringLiteral("5m ago")}, {}),
              QStringLiteral("Offline"));
    EXPECT_EQ(syncNoteOf({.stale = true, .refreshing = true, .lastUpdated = std::nullopt}, {}),
              QStringLiteral("Syncing..."));
    EXPECT_EQ(syncNoteOf({}, {}), QStringLiteral("Not synced"));
    EXPECT_EQ(syncNoteOf({.stale = false, .refreshing = false, .lastUpdated = QStringLiteral("3s ago")},
                         QStringLiteral("Updated ")),
              QStringLiteral("Updated 3s ago"));
}

TEST_F(ContextPickersTest, TheOrganizationPickerSwitchesByClickAtOnceAndByKeyBehindTheOverlay) {
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "member", user.fullName, user.email);
    const auto beta = orgs.addOrganization("Beta", user.id);
    orgs.addMember(beta, user.id, "member", user.fullName, user.email);
    const auto frozen = orgs.addOrganization("Frozen", user.id);
    orgs.addMember(frozen, user.id, "member", user.fullName, user.email);
    // Puts the user in the personal context first, so "Personal" is the active row when the picker
    // opens.
    organization.add(LoadCurrentOrganization{});
    ASSERT_TRUE(until([&] { return personal(); }));
    // Listed out of creation order, one of them suspended.
    answerOrganizations({{beta, "2026-01-02T00:00:00Z", false},
                         {frozen, "2026-01-03T00:00:00Z", true},
                         {acme, "2026-01-01T00:00:00Z", false}});

    // Here onDismiss only counts; the picker is neither hidden nor deleted by it. That is why the
    // same picker can take more input after each dismissal.
    auto picker = std::make_unique<OrganizationPickerPopover>(
        OrganizationPickerDependencies{.organization = &organization,
                                       .organizations = &organizations,
                                       .clock = &clock,
                                       .onDismiss = [this] { ++opened.dismissed; },
                                       .showHeader = true,
                                       .actions = opened.actions()});
    picker->show();
    settleAll();
    // The list comes from a worker, so the test waits for three entries before it touches a row.
    ASSERT_TRUE(runEventLoopUntil([&] { return picker->shownOrganizations().size() == 3; }, 10000));
    // The rows follow the dates 1, 2 and 3 January, not the order beta, frozen, acme in which the
    // backend listed them.
    EXPECT_EQ(picker->rowOf(1)->accessibleName(), QStringLiteral("Acme"));
    EXPECT_EQ(picker->rowOf(2)->accessibleName(), QStringLiteral("Beta"));
    EXPECT_EQ(picker->rowOf(3)->accessibleName(), QStringLiteral("Frozen"));
    // Row 0 is "Personal", rows 1 to 3 are the organizations, row 4 creates one and row 5 manages
    // them.
    EXPECT_EQ(picker->itemCount(), 6);
    EXPECT_EQ(picker->focusedIndex(), 0);
    EXPECT_NE(picker->rowOf(0)->findChild<QWidget*>(QStringLiteral("pickerCheck")), nullptr);  // personal is active
    EXPECT_TRUE(widgetsOf<RoleBadge>(*picker->rowOf(3)).empty());  // suspended: no role, no settings
    EXPECT_EQ(picker->rowOf(3)->findChild<QToolButton*>(), nullptr);
    EXPECT_NE(picker->rowOf(3)->findChild<QWidget*>(QStringLiteral("suspendedBadge")), nullptr);

    // Clicking the suspended one keeps the picker open; clicking "Personal" (active) only closes.
    tap(picker->rowOf(3));
    EXPECT_EQ(opened.dismissed, 0);
    tap(picker->rowOf(0));
    EXPECT_EQ(opened.dismissed, 1);
    // Actions are put off until the loop runs, so an empty list proves something only after this.
    drain();
    EXPECT_TRUE(opened.switches.empty());

    // The arrows wrap: up from "Personal" reaches "Manage Organizations"; Enter on the suspended
    // one does nothing.
    key(picker.get(), Qt::Key_Up);
    EXPECT_EQ(picker->focusedIndex(), 5);
    // From 5 over 4 to 3, the suspended "Frozen". The arrows do stop on it although it cannot be
    // chosen.
    key(picker.get(), Qt::Key_Up);
    key(picker.get(), Qt::Key_Up);
    EXPECT_EQ(picker->focusedIndex(), 3);
    key(picker.get(), Qt::Key_Return);
    // Still the one dismissal from "Personal": Enter on the suspended row has not closed the
    // picker.
    EXPECT_EQ(opened.dismissed, 1);

    // Enter on "Beta": closed, then the overlay and the switch.
    BlocProbe<CurrentOrganizationBloc> probe(organization);
    // One step up from row 3 is row 2, "Beta".
    key(picker.get(), Qt::Key_Up);
    key(picker.get(), Qt::Key_Return);
    EXPECT_EQ(opened.dismissed, 2);
    EXPECT_TRUE(opened.switches.empty());  // after the picker has gone
    drain();
    ASSERT_EQ(opened.switches, std::vector<ContextSwitchType>{ContextSwitchType::toOrganization});
    // The switching state is only passed through, so the recorded states are searched; the current
    // state may already be a later one.
    ASSERT_TRUE(probe.waitUntil([&] {
        for (const auto& s : probe.states())
            if (const auto* sw = std::get_if<CurrentOrganizationSwitching>(&s); sw && sw->targetOrgId == beta)
                return true;
        return false;
    }));

    // The settings button and the action rows open their dialogs once the picker has closed.
    tap(picker->rowOf(5));
    tap(picker->rowOf(4));
    EXPECT_TRUE(opened.managedOrganizations.empty());
    drain();
    EXPECT_EQ(opened.managedOrganizations, (std::vector<std::optional<std::int64_t>>{std::nullopt}));
    EXPECT_EQ(opened.createdOrganizations, 1);
    // The button inside the row, not the row itself: it passes Acme's id and does not switch to
    // Acme.
    picker->rowOf(1)->findChild<QToolButton*>()->click();
    drain();
    EXPECT_EQ(opened.managedOrganizations.back(), acme);
    // The fixture is destroyed after this line. Ending with both holders idle keeps the switch
    // from still running while its parts are taken down.
    ASSERT_TRUE(until([&] { return organization.idle() && current.idle(); }));  // the switch runs to its end
}

TEST_F(ContextPickersTest, AnOpenedPickerFocusesTheActiveOrganization) {
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    const auto beta = orgs.addOrganization("Beta", user.id);
    orgs.addMember(beta, user.id, "owner", user.fullName, user.email);
    organizations.add(LoadOrganizations{true});
    // Beta becomes current before the picker exists, so the focus has to come from the state found
    // on opening, not from a later change.
    organization.add(SelectOrganization{beta});
    ASSERT_TRUE(until([&] { return std::holds_alternative<CurrentOrganizationLoaded>(organization.state()); }));
    settleAll();
    OrganizationPickerPopover picker({.organization = &organization,
                                      .organizations = &organizations,
                                      .clock = &clock,
                                      .onDismiss = [this] { ++opened.dismissed; },
                                      .showHeader = false,
                                      .actions = opened.actions()});
    picker.show();
    settleAll();
    const auto shown = picker.shownOrganizations();
    ASSERT_EQ(shown.size(), 2u);
    // The order of the two is not fixed by this test, so Beta's place is looked up. Row 0 is
    // "Personal", so the entry at index 0 of the list is row 1.
    const int position = shown[0].id == beta ? 1 : 2;
    EXPECT_EQ(picker.focusedIndex(), position);
    // With showHeader false the title line is not just hidden: it is not created.
    EXPECT_EQ(picker.findChild<QWidget*>(QStringLiteral("pickerTitleLine")), nullptr);
    tap(picker.rowOf(position));  // the active one: only closes
    drain();
    EXPECT_EQ(opened.dismissed, 1);
    EXPECT_TRUE(opened.switches.empty());
}

TEST_F(ContextPickersTest, TheWorkspacePickerListsTheContextsWorkspacesAndSwitchesBehindTheOverlay) {
    const auto acme = orgs.addOrganization("Acme", user.id);
    orgs.addMember(acme, user.id, "owner", user.fullName, user.email);
    // Both belong to no organization, which makes them the workspaces of the personal context. The
    // one in Acme must stay out of the list.
    const auto one = orgs.addWorkspace("One", std::nullopt, user.id);
    const auto two = orgs.addWorkspace("Two", std::nullopt, user.id, "shared");
    orgs.addWorkspace("Of Acme", acme, user.id);
    organization.add(LoadCurrentOrganization{});
    ASSERT_TRUE(until([&] { return personal(); }));

    WorkspacePickerPopover picker({.organization = &organization,
                                   .workspace = &current,
                                   .workspaces = &workspaces,
                                   .clock = &clock,
                                   .onDismiss = [this] { ++opened.dismissed; },
                                   .showHeader = true,
                                   .actions = opened.actions()});
    picker.show();
    settleAll();
    // Exactly two entries: a third would mean that Acme's workspace had slipped in.
    ASSERT_TRUE(runEventLoopUntil([&] { return picker.shownWorkspaces().size() == 2; }, 10000));
    EXPECT_EQ(picker.rowOf(0)->accessibleName(), QStringLiteral("One"));
    EXPECT_EQ(picker.rowOf(1)->accessibleName(), QStringLiteral("Two"));
    EXPECT_NE(picker.rowOf(1)->findChild<QWidget*>(QStringLiteral("sharedWorkspaceMark")), nullptr);
    EXPECT_EQ(picker.rowOf(0)->findChild<QWidget*>(QStringLiteral("sharedWorkspaceMark")), nullptr);
    // Two workspaces and three action rows, of which row 2 creates a workspace and row 3 imports
    // into the current one.
    EXPECT_EQ(picker.itemCount(), 5);
    auto* note = picker.findChild<TextLabel*>(QStringLiteral("pickerSyncNote"));
    ASSERT_NE(note, nullptr);
    // Only the beginning is compared, since the age after it depends on the time that has passed.
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Updated "))) << note->text().toStdString();

    // No workspace is current: "Import Workspace…" is grey, ignores clicks, and Enter only closes.
    auto* import = picker.rowOf(3);
    EXPECT_EQ(import->accessibleName(), QStringLiteral("Import Workspace\u2026"));
    EXPECT_FALSE(import->isEnabled());
    tap(import);
    EXPECT_EQ(opened.dismissed, 0);
    // The focus starts on row 0, so three steps down reach row 3. Being disabled, the row ignores
    // the mouse, yet the arrows still land on it.
    for (int i = 0; i < 3; ++i) key(&picker, Qt::Key_Down);
    ASSERT_EQ(picker.focusedIndex(), 3);
    key(&picker, Qt::Key_Return);
    drain();
    EXPECT_EQ(opened.dismissed, 1);
    // Checked after the drain: Enter has closed the picker, but with no current workspace there is
    // nothing to import into.
    EXPECT_TRUE(opened.imports.empty());

    // A click on "Two" closes, then shows the overlay and switches.
    tap(picker.rowOf(1));
    EXPECT_EQ(opened.dismissed, 2);
    drain();
    ASSERT_EQ(opened.switches, std::vector<ContextSwitchType>{ContextSwitchType::betweenWorkspaces});
    // The switch pauses on the fake clock, so waiting without moving the time would not get it to
    // its end.
    ASSERT_TRUE(until([&] {
        const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&current.state());
        return loaded && loaded->workspace.id == two;
    }));
    EXPECT_NE(picker.rowOf(1)->findChild<QWidget*>(QStringLiteral("pickerCheck")), nullptr);
    // "Two" is current now, so the import row has a target and is enabled in the same open picker.
    EXPECT_TRUE(picker.rowOf(3)->isEnabled());
    tap(picker.rowOf(1));  // the current one only closes
    // This tap and the next are made before the loop runs; each must leave its own record.
    tap(picker.rowOf(3));
    tap(picker.rowOf(2));
    drain();
    // Still the one switch from before: tapping the current workspace has added none.
    EXPECT_EQ(opened.switches.size(), 1u);
    // The import goes into the current workspace, whose id is passed along. The create row passes
    // no organization, as the context is personal.
    EXPECT_EQ(opened.imports, std::vector<std::int64_t>{two});
    EXPECT_EQ(opened.createdWorkspaces, (std::vector<std::optional<std::int64_t>>{std::nullopt}));
    picker.rowOf(0)->findChild<QToolButton*>()->click();
    drain();
    EXPECT_EQ(opened.managedWorkspaces, (std::vector<std::optional<std::string>>{"One"}));
    (void)one;
}

TEST_F(ContextPickersTest, WorkspaceSubtitlesPreferTheDescriptionThenTheAge) {
    // Only subtitleOf() is used, so the picker is neither shown nor given callbacks.
    WorkspacePickerPopover picker({.organization = &organization,
                                   .workspace = &current,
                                   .workspaces = &workspaces,
                                   .clock = &clock,
                                   .onDismiss = {},
                                   .showHeader = true,
                                   .actions = {}});
    Workspace w;
    w.description = "Team APIs";
    EXPECT_EQ(picker.subtitleOf(w), QStringLiteral("Team APIs"));
    // An empty description counts as none, and the subtitle falls back to the age. With an
    // unreadable date it becomes "Updated recently" instead of showing an age worked out from
    // nothing.
    w.description = "";
    w.updatedAt = "not a date";
    EXPECT_EQ(picker.subtitleOf(w), QStringLiteral("Updated recently"));
    // Writes the UTC time that lies `ago` before the fake clock's now. Qt::ISODate drops the
    // milliseconds, so the stamp can be up to a second too old; the ages used here are far enough
    // from a rounding limit for that not to matter.
    const auto stamp = [&](std::chrono::seconds ago) {
        return QDateTime::fromMSecsSinceEpoch(clock.nowMs() - ago.count() * 1000, QTimeZone::utc())
            .toString(Qt::ISODate)
            .toStdString();
    };
    w.updatedAt = stamp(30s);
    EXPECT_EQ(picker.subtitleOf(w), QStringLiteral("Updated now"));
    // 100 minutes are 1.67 hours, which round to 2.
    w.updatedAt = stamp(100min);
    EXPECT_EQ(picker.subtitleOf(w), QStringLiteral("Updated 2h"));
    // Forty days, written in hours; a little over one month, hence the "~".
    w.updatedAt = stamp(40 * 24h);
    EXPECT_EQ(picker.subtitleOf(w), QStringLiteral("Updated ~1mo"));
}

TEST(ContextSwitchStart, TheOverlayIsUpBeforeTheSwitchStartsAndGoesWhenItCompletes) {
    FakeClock clock;
    SessionExpirationEventBus sessions(clock);
    BroadcastChannel<ContextSwitchingState> progress;
    QWidget host;
    // A child widget counts as visible only when its parent is shown, so without this the
    // isVisible() check below would fail.
    host.show();
    int started = 0;
    startContextSwitch(&host,
                       {.type = ContextSwitchType::betweenWorkspaces,
                        .progress = &progress,
                        .sessions = &sessions,
                        .timers = &clock,
                        .onComplete = {},
                        .onError = {}},
                       [&] { ++started; });
    // No time has passed yet: the overlay must be there as soon as the call returns, before the
    // switch has begun.
    auto* overlay = host.findChild<ContextSwitchingOverlay*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    // The switch starts exactly 100 ms after the overlay goes up, not at 99. That gap lets the
    // overlay appear before the switch gets going.
    clock.advance(99ms);
    EXPECT_EQ(started, 0);
    clock.advance(1ms);
    EXPECT_EQ(started, 1);
    // Completion arrives through the channel, not from the start callback, which has long
    // returned.
    progress.publish(ContextSwitchingState::completed());
    drain();
    // Closing runs on the fake clock too. The time is moved on in two steps with a turn of the
    // event loop after each, because a timer set while the loop runs counts only from that point.
    clock.advance(500ms);
    drain();
    clock.advance(200ms);
    drain();
    EXPECT_EQ(host.findChild<ContextSwitchingOverlay*>(), nullptr);  // closed and deleted
}

}  // namespace
}  // namespace tolvo::testing
