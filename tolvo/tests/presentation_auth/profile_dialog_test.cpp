/*
 * Runs the profile dialog and the dialogs it opens against a signed-in user on the fake backend,
 * and checks both what they show and which requests they cause. A test prepares the backend's
 * answers first, because building the dialog already starts the load, then waits on a probe for
 * the holder's state and drains events before reading widgets. Edit and verification dialogs are
 * modal, so they are operated by a driver callback installed before the tap that opens them. The
 * profile holder is shared by the dialogs of one test, which lets a second dialog reuse a loaded
 * profile.
 */
#include "presentation/auth/profile_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/text_inputs.h"
#include "testing/event_loop_wait.h"
#include "tests/presentation_account_sync_screens/screen_helpers.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

// The profile of a signed-in user on the fake backend, with the real profile and e-mail
// verification state holders.
struct ProfileDialogTest : ::testing::Test, AuthStack {
    // Runs after the member initializers, so both holders and their probes exist before the
    // sign-in.
    ProfileDialogTest() { signIn(); }
    ~ProfileDialogTest() override {
        // The driver is set for the whole program, and the tests' drivers capture local variables
        // by reference. It is removed here so that no later dialog calls into a test that has
        // ended.
        ModalDialogs::setDriver({});
        settle();
    }

    ProfileDialogDependencies deps() { return {.profile = &profile, .verification = &verification, .timers = &clock}; }
    void settle() {
        profileProbe.settle();
        verificationProbe.settle();
        drain();
    }
    QStringList bars(QWidget* w) {
        QStringList out;
        for (auto* bar : shownInfoBars(w)) out << bar->title();
        return out;
    }
    // Prepares the answer to a profile load, starting from the fake user and replacing the three
    // fields the dialog shows. It must be called before the load it is meant for.
    void answerMe(const std::string& fullName, bool verified, const std::string& createdAt = "2024-03-05T10:00:00Z") {
        auto j = user.toJson();
        j["full_name"] = fullName;
        j["email_verified"] = verified;
        j["created_at"] = createdAt;
        backend.respondWith("GET", "/api/v0/auth/me", 200, testkit::FakeBackend::envelope(j));
    }

    UserProfileBloc profile{api, profileStore, tokenStore};
    BlocProbe<UserProfileBloc> profileProbe{profile};
    EmailVerificationBloc verification{api, profileStore, tokenStore, clock};
    BlocProbe<EmailVerificationBloc> verificationProbe{verification};
};

// This mask differs from the one on the verification screen: "abc" gains three stars here and one
// there, while a two-letter name gives "a*" in both. Dates are written day first without leading
// zeros. The second date is 23:30 at five hours behind UTC, which is 04:30 UTC on the next day,
// hence the 6th.
TEST(ProfileTexts, MasksAndDates) {
    EXPECT_EQ(maskedEmail(QStringLiteral("abc@x.io")), QStringLiteral("abc***@x.io"));
    EXPECT_EQ(maskedEmail(QStringLiteral("ab@x.io")), QStringLiteral("a*@x.io"));
    EXPECT_EQ(maskedEmail(QStringLiteral("a@b@x.io")), QStringLiteral("a@b@x.io"));
    EXPECT_EQ(maskedEmail(QStringLiteral("nobody")), QStringLiteral("nobody"));
    EXPECT_EQ(formatJoinedDate(QStringLiteral("2024-03-05T10:00:00Z")), QStringLiteral("5/3/2024"));
    EXPECT_EQ(formatJoinedDate(QStringLiteral("2024-03-05T23:30:00-05:00")), QStringLiteral("6/3/2024"));
    EXPECT_EQ(formatJoinedDate(QStringLiteral("soon")), QStringLiteral("soon"));
}

TEST_F(ProfileDialogTest, TheProfileLoadsAndShowsItsAccountRows) {
    answerMe("Ada Byron King", true);
    ProfileDialog dialog(deps(), nullptr);
    dialog.show();
    EXPECT_EQ(dialog.viewKind(), QStringLiteral("loading"));
    ASSERT_TRUE(profileProbe.waitFor<ProfileLoaded>());
    drain();
    EXPECT_EQ(dialog.viewKind(), QStringLiteral("profile"));
    // Only the first two of the three names give initials: Ada and Byron make AB.
    EXPECT_EQ(dialog.initialsText(), QStringLiteral("AB"));
    EXPECT_EQ(dialog.displayName(), QStringLiteral("Ada Byron King"));
    EXPECT_EQ(dialog.joinedText(), QStringLiteral("Joined 5/3/2024"));
    EXPECT_TRUE(dialog.showsVerified());
    EXPECT_EQ(dialog.verifyButton(), nullptr);
    EXPECT_FALSE(dialog.showsOffline());

    // Opened again on a loaded profile: shown at once, without a new load.
    const auto loads = backend.requestsTo("GET", "/api/v0/auth/me").size();
    ProfileDialog again(deps(), nullptr);
    EXPECT_EQ(again.viewKind(), QStringLiteral("profile"));
    settle();
    // Settling first gives a load that should not happen the time to reach the backend, so an
    // equal count is meaningful.
    EXPECT_EQ(backend.requestsTo("GET", "/api/v0/auth/me").size(), loads);
}

TEST_F(ProfileDialogTest, AnEmptyNameFallsBackToTheAddress) {
    answerMe("", true);
    ProfileDialog dialog(deps(), nullptr);
    ASSERT_TRUE(profileProbe.waitFor<ProfileLoaded>());
    drain();
    // With no name, both the initial and the heading come from the address. The separate e-mail
    // label is then absent, so the address is not shown twice.
    EXPECT_EQ(dialog.initialsText(), QStringLiteral("A"));
    EXPECT_EQ(dialog.displayName(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(dialog.fullNameValue(), QStringLiteral("Not set"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("profileEmail")), nullptr);
}

TEST_F(ProfileDialogTest, TheNameIsEditedWithItsRules) {
    ProfileDialog dialog(deps(), nullptr);
    dialog.show();
    ASSERT_TRUE(profileProbe.waitFor<ProfileLoaded>());
    drain();
    // An ASSERT inside the driver leaves only the driver, not the test. The counter shows that the
    // driver ran to its end, and that it ran once.
    int saves = 0;
    ModalDialogs::setDriver([&](QDialog& d) {
        auto* field = d.findChild<TextFieldWidget*>(QStringLiteral("fullNameField"));
        ASSERT_NE(field, nullptr);
        auto* save = buttonWidgetWithText(d, QStringLiteral("Save"));
        // Leaves two characters once trimmed, one short of the minimum of three.
        field->lineEdit()->setText(QStringLiteral("  Al "));
        save->click();
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("fullNameError"))->text(),
                  QStringLiteral("Full name must be at least 3 characters."));
        // Blanks trim to nothing, which is reported as missing and not as too short, so the check
        // for an empty name comes first.
        field->lineEdit()->setText(QStringLiteral("   "));
        save->click();
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("fullNameError"))->text(),
                  QStringLiteral("Full name is required."));
        EXPECT_TRUE(d.isVisible());
        field->lineEdit()->setText(QStringLiteral(" Ada Lovelace "));
        save->click();
        ++saves;
    });
    tap(dialog.editButton());
    settle();
    ASSERT_EQ(saves, 1);
    const auto puts = backend.requestsTo("PUT", "/api/v0/auth/me");
    ASSERT_EQ(puts.size(), 1u);
    // The name was typed with a blank on each side; the request must carry the trimmed form.
    EXPECT_EQ(nlohmann::json::parse(puts[0].body).at("full_name"), "Ada Lovelace");
    EXPECT_EQ(dialog.displayName(), QStringLiteral("Ada Lovelace"));

    // The unchanged name sends nothing.
    ModalDialogs::setDriver([](QDialog& d) { buttonWidgetWithText(d, QStringLiteral("Save"))->click(); });
    tap(dialog.editButton());
    settle();
    EXPECT_EQ(backend.requestsTo("PUT", "/api/v0/auth/me").size(), 1u);

    // A refused update keeps the previous user and says why.
    backend.respondWith("PUT", "/api/v0/auth/me", 503, {{"success", false}, {"error", "down"}});
    ModalDialogs::setDriver([](QDialog& d) {
        d.findChild<TextFieldWidget*>(QStringLiteral("fullNameField"))
            ->lineEdit()
            ->setText(QStringLiteral("Other Name"));
        buttonWidgetWithText(d, QStringLiteral("Save"))->click();
    });
    // Taken before the edit, so that the reload after the refused update can be told from earlier
    // loads.
    const auto loads = backend.requestsTo("GET", "/api/v0/auth/me").size();
    tap(dialog.editButton());
    ASSERT_TRUE(runEventLoopUntil([&] { return !bars(&dialog).isEmpty(); }, 10000));
    EXPECT_TRUE(bars(&dialog).front().contains(QStringLiteral(" — "))) << bars(&dialog).front().toStdString();
    // ...and shows again what the backend holds.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            // Both conditions are needed. The holder may still be in a loaded state from before
            // the reload, and the request is counted before its reply has been handled.
            return backend.requestsTo("GET", "/api/v0/auth/me").size() > loads &&
                   std::holds_alternative<ProfileLoaded>(profile.state());
        },
        10000));
    drain();
    EXPECT_EQ(dialog.displayName(), QStringLiteral("Ada Lovelace"));
}

TEST_F(ProfileDialogTest, TheAddressIsVerifiedWithTheMailedCode) {
    answerMe("Ada", false);
    ProfileDialog dialog(deps(), nullptr);
    dialog.show();
    ASSERT_TRUE(profileProbe.waitFor<ProfileLoaded>());
    drain();
    ASSERT_NE(dialog.verifyButton(), nullptr);
    EXPECT_FALSE(dialog.showsVerified());
    // Prepared before the verification dialog opens, because the reload follows the verification
    // without giving the test a chance to step in.
    answerMe("Ada", true);  // the reload after the verification
    bool checked = false;
    ModalDialogs::setDriver([&](QDialog& d) {
        auto* v = dynamic_cast<ProfileEmailVerificationDialog*>(&d);
        ASSERT_NE(v, nullptr);
        // The driver has pressed nothing yet, so opening the dialog is what sent this first mail.
        ASSERT_TRUE(verificationProbe.waitFor<VerificationEmailSent>());
        drain();
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("maskedAddress"))->text(),
                  QStringLiteral("We sent a verification code to\nada***@example.com"));
        // Resend starts the cooldown at once.
        tap(v->resendLink());
        EXPECT_EQ(v->cooldown(), 60);
        EXPECT_FALSE(v->resendLink()->isVisible());
        verificationProbe.settle();
        // Box i receives the digit i + 1, so the first five boxes hold 1 to 5. Five digits leave
        // the button inactive.
        for (int i = 0; i < 5; ++i) QTest::keyClicks(v->codeInput()->box(i), QString::number(i + 1));
        EXPECT_TRUE(v->verifyButton()->isInactive());
        QTest::keyClicks(v->codeInput()->box(5), QStringLiteral("6"));  // the sixth digit verifies
        ASSERT_TRUE(verificationProbe.waitFor<EmailVerificationCompleted>());
        drain();
        EXPECT_TRUE(v->isVerified());
        // The success view closes by itself on the fake clock, half a second after the
        // verification, without a real wait.
        clock.advance(500ms);
        EXPECT_FALSE(v->isVisible());
        checked = true;
    });
    tap(dialog.verifyButton());
    // Can be checked straight after the tap because the modal dialog, and the driver with it, has
    // finished by the time the tap returns.
    ASSERT_TRUE(checked);
    ASSERT_TRUE(profileProbe.waitUntil([&] { return dialog.showsVerified(); }));
    // One mail from opening the dialog and one from the resend link.
    EXPECT_EQ(backend.requestsTo("POST", "/api/v0/auth/email/send-verification").size(), 2u);
}

TEST_F(ProfileDialogTest, AProfileThatCannotBeLoadedShowsTheErrorView) {
    profileStore->deleteProfile();  // no local copy to fall back on
    // Up to five loads are refused, so a repeated request also fails and cannot turn the error
    // into a loaded profile.
    backend.respondWith("GET", "/api/v0/auth/me", 503, {{"success", false}, {"error", "down"}}, 5);
    ProfileDialog dialog(deps(), nullptr);
    dialog.show();
    // Waits for any state past the start and the loading, not for the error itself. An unexpected
    // outcome then fails at the check below instead of running into a timeout.
    ASSERT_TRUE(profileProbe.waitUntil([&] {
        return !std::holds_alternative<ProfileLoading>(profile.state()) &&
               !std::holds_alternative<UserProfileInitial>(profile.state());
    }));
    drain();
    const auto* e = std::get_if<ProfileError>(&profile.state());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->errorType, ProfileErrorType::loadFailed);
    EXPECT_EQ(dialog.viewKind(), QStringLiteral("error"));
    // A failed load is told by the view alone, while a refused update above is told by a notice.
    EXPECT_TRUE(bars(&dialog).isEmpty());
}

}  // namespace
}  // namespace tolvo::testing
