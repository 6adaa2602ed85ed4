/*
 * Drives the profile avatar and its menu through a real AuthBloc and CurrentWorkspaceBloc on a
 * fake backend. A test brings the session into a state, mounts the widget, opens the menu and
 * clicks entries by label. The callbacks handed to the widget just append a word to `opened`, so
 * the tests read from that vector which entry led where and in what order. The clock, the local
 * preferences and the local-database flag are shared with the widget and can change while it is
 * mounted.
 */
#include "presentation/auth/user_profile_widget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "presentation/widgets/dialogs.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "tests/presentation_account_sync_screens/screen_helpers.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

// Answers at once with a finished initial sync, so selecting a workspace in these tests waits for
// no sync work.
struct NoStarts : WorkspaceSyncStarter {
    void registerWorkspace(std::int64_t) override {}
    Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t) override {
        return makeReadyFuture(Result<InitialSyncOutcome>(InitialSyncOutcome{true, {}}));
    }
};

// The avatar over the real session state holder on the fake backend.
struct UserProfileTest : ::testing::Test, AuthStack {
    // The dialog driver is static state and would outlive the test, so it is taken out first. The
    // widget goes before the probe settles, so that the last states reach no widget, and the
    // background work ends while the members it may use still exist.
    ~UserProfileTest() override {
        ModalDialogs::setDriver({});
        widget.reset();
        probe.settle();
        postAuth->waitForBackgroundWork();
    }
    void mount() {
        widget = std::make_unique<UserProfileWidget>(UserProfileDependencies{
            .auth = bloc.get(),
            .workspace = &current,
            .timers = &clock,
            .localDataImport = nullptr,
            .localPreferences = &localPrefs,
            .localDatabaseExists = [this] { return localDatabase; },
            .openProfile = [this](QWidget*) { opened.push_back("profile"); },
            .openSettings = [this](QWidget*) { opened.push_back("settings"); },
            .openHelp = [this](QWidget*) { opened.push_back("help"); },
            .signIn = [this](QWidget*) { opened.push_back("sign-in"); },
            .importInto = [this](QWidget*, std::int64_t id) { opened.push_back("import " + std::to_string(id)); }});
        widget->show();
        drain();
    }
    // Needs an open menu, since `menu()` is null while none is open. The object name prefix keeps
    // other buttons out of the list.
    QStringList entries() const {
        QStringList out;
        for (auto* b : widget->menu()->findChildren<QAbstractButton*>())
            if (b->objectName().startsWith(QStringLiteral("profileMenu_"))) out << b->text();
        return out;
    }
    // Opens the menu anew for each click. A missing label ends just this helper, not the calling
    // test, because a gtest ASSERT returns from the function it stands in.
    void choose(const QString& label) {
        widget->openMenu();
        auto* entry = widget->entry(label);
        ASSERT_NE(entry, nullptr) << label.toStdString();
        entry->click();
        drain();
        EXPECT_EQ(widget->menu(), nullptr);  // every entry closes the menu first
    }

    std::unique_ptr<AuthBloc> bloc = std::make_unique<AuthBloc>(authDependencies());
    BlocProbe<AuthBloc> probe{*bloc};
    CurrentWorkspaceBloc current{
        {.accounts = store, .manager = &manager, .sync = std::make_shared<NoStarts>(), .clock = &clock}};
    std::unique_ptr<UserProfileWidget> widget;
    std::vector<std::string> opened;
    // Read through the lambda given in mount(), so a test can change it after the widget exists.
    bool localDatabase = false;
};

TEST(UserInitials, TwoWordsOneWordOrNone) {
    // Three words still give two letters: "ada byron lovelace" becomes "AB" and the third word is
    // ignored. An empty name falls back to "U".
    for (const auto& [name, initials] :
         std::vector<std::pair<std::string, std::string>>{{"ada byron lovelace", "AB"}, {"grace", "G"}, {"", "U"}}) {
        User u;
        u.fullName = name;
        EXPECT_EQ(u.initials(), initials) << name;
    }
}

TEST_F(UserProfileTest, LocalModeOffersSignInAndNothingIsShownWhileSigningIn) {
    mount();
    EXPECT_EQ(widget->avatar(), nullptr);  // the first state: neither signed in nor local mode
    bloc->add(AppStarted{});
    ASSERT_TRUE(probe.waitFor<LocalModeActive>());
    drain();
    ASSERT_NE(widget->avatar(), nullptr);
    EXPECT_EQ(widget->avatar()->accessibleName(), QStringLiteral("Local Mode"));

    widget->avatar()->click();
    ASSERT_NE(widget->menu(), nullptr);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Settings"), QStringLiteral("Import"),
                                      QStringLiteral("Help & FAQ"), QStringLiteral("Log In")}));
    choose(QStringLiteral("Import"));  // no workspace loaded: nothing opens
    choose(QStringLiteral("Log In"));
    choose(QStringLiteral("Settings"));
    EXPECT_EQ(opened, (std::vector<std::string>{"sign-in", "settings"}));
}

TEST_F(UserProfileTest, TheSignedInMenuKeepsItsAvatarThroughARefreshAndSignsOutOnlyWhenConfirmed) {
    const auto alpha = orgs.addWorkspace("Alpha", std::nullopt, user.id);
    signIn();
    bloc->add(AppStarted{});
    ASSERT_TRUE(probe.waitFor<Authenticated>());
    current.add(SelectWorkspace{alpha});
    // Import hands over the id of the loaded workspace, so the load has to be finished before the
    // menu is used.
    ASSERT_TRUE(
        runEventLoopUntil([&] { return std::holds_alternative<CurrentWorkspaceLoaded>(current.state()); }, 10000));
    mount();
    auto* avatar = widget->avatar();
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->accessibleName(), QString::fromStdString(user.fullName));

    // A local-mode database not skipped adds "Import Local Data" between "Import" and "Help & FAQ".
    localDatabase = true;
    widget->openMenu();
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Profile Settings"), QStringLiteral("Settings"),
                                      QStringLiteral("Import"), QStringLiteral("Import Local Data"),
                                      QStringLiteral("Help & FAQ"), QStringLiteral("Sign Out")}));
    // The entry needs both conditions: here the database exists but was skipped, below it is not
    // skipped but gone.
    localPrefs.setSkippedLocalImport(true);
    widget->openMenu();
    EXPECT_FALSE(entries().contains(QStringLiteral("Import Local Data")));
    localPrefs.setSkippedLocalImport(false);
    localDatabase = false;
    widget->openMenu();
    EXPECT_FALSE(entries().contains(QStringLiteral("Import Local Data")));

    choose(QStringLiteral("Import"));
    choose(QStringLiteral("Profile Settings"));
    choose(QStringLiteral("Help & FAQ"));
    EXPECT_EQ(opened, (std::vector<std::string>{"import " + std::to_string(alpha), "profile", "help"}));

    // A token refresh leaves the avatar in place.
    const auto before = probe.states().size();
    clock.advance(3600s - 300s);
    // Authenticated already holds before the refresh, so waiting for it alone would succeed at
    // once. Two further states are needed to show that the refresh ran.
    ASSERT_TRUE(probe.waitUntil([&] { return probe.states().size() >= before + 2 && probe.holds<Authenticated>(); }));
    drain();
    EXPECT_EQ(widget->avatar(), avatar);

    // Cancelling the confirmation keeps the session; confirming signs out.
    ModalDialogs::setDriver([](QDialog& d) { buttonWidgetWithText(d, QStringLiteral("Cancel"))->click(); });
    choose(QStringLiteral("Sign Out"));
    // Gives a sign-out started by mistake time to show before the state is checked.
    probe.settle();
    EXPECT_TRUE(probe.holds<Authenticated>());
    ModalDialogs::setDriver([](QDialog& d) { buttonWidgetWithText(d, QStringLiteral("Sign Out"))->click(); });
    choose(QStringLiteral("Sign Out"));
    ASSERT_TRUE(probe.waitUntil([&] { return !probe.holds<Authenticated>(); }));
}

}  // namespace
}  // namespace tolvo::testing
