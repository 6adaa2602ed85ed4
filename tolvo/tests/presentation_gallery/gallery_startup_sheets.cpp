// The start-up screens, the e-mail verification and join-organization screens and the
// account-state dialogs, over real state holders and the fake backend on loopback.
#include <QDateTime>
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "core/event_loop.h"
#include "gallery.h"
#include "presentation/auth/account_screens.h"
#include "presentation/auth/account_state_dialogs.h"
#include "presentation/widgets/text_inputs.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend_invitation_routes.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo::gallery {
namespace {

// The signed-in setting shared by the initialization, verification and join sheets. Its blocs are
// members, so they exist before the constructor body signs in, and they stay alive as long as the
// world does.
struct StartupWorld : testing::AuthStack {
    StartupWorld() {
        manager.initializeLocalMode(localMode.initializeLocalMode());
        signIn();
        // The default of 0 is applied before the constructor body runs, so the id stored here is
        // not overwritten.
        acme = orgs.addOrganization("Acme Payments", user.id);
    }
    // Hands out addresses of this world's members, so a screen must not outlive the world. The
    // timers are the system's and run in real time, which is why the sheets pump the event loop.
    AccountScreenDependencies deps() {
        return {.auth = &auth,
                .emailVerification = &verification,
                .orgInvitation = &invitation,
                .timers = &TimerFactory::system()};
    }
    // Describes an invitation for the signed-in user without registering it in the backend. The
    // expiry is the real current time plus the hours: 72 gives 259200 seconds ahead, -2 gives 7200
    // seconds ago, an invitation already expired.
    PendingInvitationAvailable invited(std::int64_t hours) const {
        PendingInvitationAvailable state;
        state.user = User{user.id, user.email, user.fullName, true, true, user.createdAt, std::nullopt};
        state.invitation.orgName = "Acme Payments";
        state.invitation.role = "editor";
        state.invitation.expiresAt =
            QDateTime::currentDateTimeUtc().addSecs(hours * 3600).toString(Qt::ISODate).toStdString();
        return state;
    }
    AuthBloc auth{authDependencies()};
    EmailVerificationBloc verification{api, profileStore, tokenStore, clock};
    OrgInvitationBloc invitation{std::make_shared<OrganizationApiService>(client), profileStore, tokenStore};
    testkit::FakeInvitations invitations{backend, orgs};
    std::int64_t acme = 0;
};

// Built on first use and shared by several sheets, so whatever one sheet does to the blocs or the
// fake backend is still there for the next.
StartupWorld& world() {
    static StartupWorld& instance = keep<StartupWorld>();
    return instance;
}

// A stored session whose token has expired and whose refresh gets no answer: the splash screen
// keeps waiting on the check, as it does at every start, instead of leaving at once.
struct SplashWorld : testing::AuthStack {
    SplashWorld() {
        signIn();
        // Must follow signIn(): the token's lifetime is counted from the sign-in, and only a later
        // jump of the clock makes it expire.
        clock.advance(std::chrono::hours(2));
    }
    AccountScreenDependencies deps() {
        // Armed here, before the screen that receives these dependencies exists, so the refresh is
        // already held when the check sends it. The hold covers the next request, so each new
        // screen has to call deps() again.
        backend.holdNext("POST", "/api/v0/auth/refresh");
        return {.auth = &auth, .timers = &TimerFactory::system()};
    }
    AuthBloc auth{authDependencies()};
};

SplashWorld& splashWorld() {
    static SplashWorld& instance = keep<SplashWorld>();
    return instance;
}

// A local database that is there with nothing in it: the splash screen says what is wrong.
struct DamagedDatabaseWorld : testing::AuthStack {
    DamagedDatabaseWorld() {
        std::filesystem::create_directories(localMode.localDbFile().parent_path());
        // The unnamed stream creates or empties the file and closes it at the end of the
        // statement, leaving zero bytes on disk.
        std::ofstream(localMode.localDbFile(), std::ios::trunc);
    }
    AccountScreenDependencies deps() { return {.auth = &auth, .timers = &TimerFactory::system()}; }
    AuthBloc auth{authDependencies()};
};

// A data folder that cannot be written (a file stands where it would be made, which holds for
// root too): the splash screen names the folder and offers only to try again.
struct UnwritableFolderWorld : testing::AuthStack {
    UnwritableFolderWorld() { std::ofstream(files.dir.path() / "data", std::ios::trunc); }
    AccountScreenDependencies deps() { return {.auth = &auth, .timers = &TimerFactory::system()}; }
    WorkspaceDatabase::Options unwritableOptions() {
        auto options = files.options();
        // The folder lies beneath "data", which the constructor has made a regular file, so
        // creating the directory fails. The lambda keeps a pointer to this object, which therefore
        // must not be moved.
        options.directory = [this] { return files.dir.path() / "data" / "tolvo"; };
        return options;
    }
    // Takes the usual dependencies and swaps only the local mode service, so the rest behaves as
    // in the other worlds.
    AuthBlocDependencies withUnwritableFolder() {
        auto d = authDependencies();
        d.localMode = &unwritable;
        return d;
    }
    // Declared before auth because auth is given its address while being constructed.
    LocalModeService unwritable{unwritableOptions(), clock};
    AuthBloc auth{withUnwritableFolder()};
};

// Resizes before showing, so the first layout already has the final size, then lets the event loop
// run for a while so that pending layout and painting can take place.
QWidget* fullWindow(QWidget* screen, int ms = 150, int width = 1280, int height = 860) {
    screen->resize(width, height);
    screen->show();
    pump(ms);
    return screen;
}

// A plain window for the dialogs to stand on. It is shown at once because a child widget becomes
// visible only when its parent is.
QWidget* backdrop(int width, int height) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, height);
    window->show();
    return window;
}

// The splash screen once its entrance (a fade of 800 ms) has ended.
QWidget* splashWindow(SplashScreen* screen) {
    fullWindow(screen);
    // The result is null if no child has this name. The wait below then never sees its condition
    // met and runs to its limit.
    QWidget* column = screen->findChild<QWidget*>(QStringLiteral("splashColumn"));
    // The fade is a graphics effect on the column, so the absence of an effect is taken as its
    // end.
    runEventLoopUntil([column] { return column && column->graphicsEffect() == nullptr; }, 5000);
    pump(100);
    return screen;
}

// Waits until the bloc has no event left in work, with a limit of 5000. Call it after add(),
// otherwise the bloc may still be idle from before and the wait ends at once.
template <class B>
void settle(B& bloc) {
    runEventLoopUntil([&bloc] { return bloc.idle(); }, 5000);
}

std::vector<Sheet> startupSheets() {
    return {
        {QStringLiteral("splash-screen"),
         [](QWidget*&) { return splashWindow(new SplashScreen(splashWorld().deps())); }},
        {QStringLiteral("splash-screen-damaged-database"),
         [](QWidget*&) {
             // Static because the screen keeps pointers into this world after the lambda has
             // returned.
             static DamagedDatabaseWorld damaged;
             auto* screen = new SplashScreen(damaged.deps());
             settle(damaged.auth);  // no session: the screen asks for local mode, which finds the file damaged
             return splashWindow(screen);
         }},
        {QStringLiteral("splash-screen-unwritable-folder"),
         [](QWidget*&) {
             static UnwritableFolderWorld unwritable;
             auto* screen = new SplashScreen(unwritable.deps());
             // Lets the failed start of local mode finish first, so the splash screen has its
             // message before the wait for the fade begins.
             settle(unwritable.auth);
             return splashWindow(screen);
         }},
        {QStringLiteral("initialization-screen"),
         [](QWidget*&) {
             auto* screen = new InitializationScreen(world().deps());
             // The phase is set by hand; no real initialization has to run for the screen to show
             // it.
             screen->showPhase(InitializationPhase::syncingCollections);
             return fullWindow(screen, 1600);
         }},
        {QStringLiteral("initialization-screen-narrow"),
         [](QWidget*&) {
             auto* screen = new InitializationScreen(world().deps());
             screen->showPhase(InitializationPhase::finalizing);
             return fullWindow(screen, 1600, 820, 620);
         }},
        {QStringLiteral("email-verification-screen"),
         [](QWidget*&) {
             auto* screen = new EmailVerificationScreen(world().deps(), QString::fromStdString(world().user.email));
             // Two digits are filled in and the other boxes left alone, which shows a half-typed
             // code.
             screen->codeInput()->box(0)->setText(QStringLiteral("4"));
             screen->codeInput()->box(1)->setText(QStringLiteral("2"));
             return fullWindow(screen);
         }},
        {QStringLiteral("email-verification-failed"),
         [](QWidget*&) {
             auto& w = world();
             // The reply is arranged before the event is added, as the request follows from it.
             // The screen is shown in between, so it is already there when the bloc reports the
             // failure.
             w.backend.respondWith("POST", "/api/v0/auth/email/verify", 400,
                                   {{"success", false}, {"error", "Invalid verification code"}});
             auto* screen = new EmailVerificationScreen(w.deps(), QString::fromStdString(w.user.email));
             fullWindow(screen);
             // The event goes straight to the bloc, past the input boxes, so they stay empty while
             // the screen reacts to the result.
             w.verification.add(VerifyEmailRequested{w.user.email, "111111"});
             settle(w.verification);
             pump(150);
             return static_cast<QWidget*>(screen);
         }},
        {QStringLiteral("email-verification-success"),
         [](QWidget*&) {
             auto& w = world();
             auto* screen = new EmailVerificationScreen(w.deps(), QString::fromStdString(w.user.email));
             fullWindow(screen);
             // Same path as the failed sheet, with another code and without a reply arranged here.
             // The pump afterwards is longer, 450 instead of 150.
             w.verification.add(VerifyEmailRequested{w.user.email, "123456"});
             settle(w.verification);
             pump(450);
             return static_cast<QWidget*>(screen);
         }},
        {QStringLiteral("join-organization-screen"),
         [](QWidget*&) {
             auto* screen = new JoinOrganizationScreen(world().deps(), world().invited(72));
             // Only part of a code is entered and joinAction() is not called, so this sheet sends
             // nothing.
             screen->codeField()->setText(QStringLiteral("K7Q"));
             return fullWindow(screen);
         }},
        {QStringLiteral("join-organization-failed-expired"),
         [](QWidget*&) {
             auto& w = world();
             // The -2 puts the expiry two hours in the past. Unlike the success sheet, this one
             // registers no invitation before it tries to join.
             auto* screen = new JoinOrganizationScreen(w.deps(), w.invited(-2));
             fullWindow(screen);
             screen->codeField()->setText(QStringLiteral("NPEE42"));
             screen->joinAction();
             settle(w.invitation);
             pump(150);
             return static_cast<QWidget*>(screen);
         }},
        {QStringLiteral("join-organization-success"),
         [](QWidget*&) {
             auto& w = world();
             // Registers a real invitation in the fake backend, so that the join below can be
             // answered with success.
             const auto id = w.invitations.addInvitation(w.acme, w.user.email, "editor", w.user.id);
             auto* screen = new JoinOrganizationScreen(w.deps(), w.invited(5));
             fullWindow(screen);
             // The code is read back from the backend, not written out here. The dereference
             // relies on the id having just been added.
             screen->codeField()->setText(QString::fromStdString(*w.invitations.codeOf(id)));
             screen->joinAction();
             settle(w.invitation);
             pump(450);
             return static_cast<QWidget*>(screen);
         }},
        {QStringLiteral("account-suspended-dialog"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(720, 520);
             auto* dialog = new AccountSuspendedDialog(
                 QStringLiteral("Your account has been suspended by an administrator."), {}, window);
             // Names the QWidget version outright, which shows the dialog and returns at once,
             // whatever show() the dialog class may have of its own.
             dialog->QWidget::show();
             pump(100);
             // The dialog is what the picture is about; the window behind it is still returned, as
             // it was given to the dialog as its parent.
             grab = dialog;
             return window;
         }},
        {QStringLiteral("session-expired-dialog"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(720, 520);
             // The event is made by hand, so the dialog appears without any session having
             // expired. The empty braces leave its callback unset.
             auto* dialog = new SessionExpiredDialog(SessionExpiredEvent::refreshExhausted(), {}, window);
             dialog->QWidget::show();
             pump(100);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("session-signed-out-dialog"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(720, 520);
             // The same dialog class as in the sheet before; only the reason in the event differs,
             // and that selects the signed-out case.
             auto* dialog = new SessionExpiredDialog(
                 SessionExpiredEvent("revoked", SessionExpirationReason::tokenRevoked), {}, window);
             dialog->QWidget::show();
             pump(100);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("org-access-revoked-dialog"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(720, 520);
             // The revoked event carries the organization's name itself, so no world or backend is
             // needed to fill in the text.
             auto* dialog = new OrgAccessRevokedDialog(
                 CurrentOrganizationAccessRevoked{
                     OrgAccessRevokedEvent(7, OrgAccessRevokedReason::deleted, std::string("Acme Payments")), 1},
                 {}, window);
             dialog->QWidget::show();
             pump(100);
             grab = dialog;
             return window;
         }},
    };
}

}  // namespace

// Stands outside the unnamed namespace but can still name startupSheets(), which is visible
// throughout this source file.
TOLVO_GALLERY_SHEETS(startupSheets);

}  // namespace tolvo::gallery
