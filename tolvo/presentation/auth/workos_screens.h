#pragma once

#include <QVariantMap>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "presentation/auth/auth_frame.h"
#include "presentation/bloc/account_lists/organization_list_bloc.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/bloc/auth/workos_auth_bloc.h"
#include "presentation/workspace/current_organization_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QLabel;
class QLineEdit;

namespace tolvo {

class ButtonWidget;
class TextFieldWidget;
class AuthDivider;

// Where the sign-in screens go next: the root window's navigator in the application.
struct AuthNavigator {
    std::function<void(const QString& route, const QVariantMap& arguments)> push{};
    std::function<void(const QString& route, const QVariantMap& arguments)> replace{};
    std::function<void()> pop{};
    std::function<void()> popToFirst{};
};

struct AuthScreenDependencies {
    WorkOSAuthBloc* workos = nullptr;  // required
    AuthBloc* auth = nullptr;          // the sign-in screen follows the session through it
    CurrentWorkspaceBloc* currentWorkspace = nullptr;
    OrganizationListBloc* organizations = nullptr;
    CurrentOrganizationBloc* currentOrganization = nullptr;
    std::function<bool()> hasConnection{};  // asked off the UI thread; none counts as online
    // False when the application has no backend to sign in to; none counts as available.
    std::function<bool()> signInAvailable{};
    AuthNavigator navigator{};
    // A sign-in that brought an organization invitation replaces the sign-in screen with this.
    std::function<void(const PendingInvitationAvailable&)> showJoinOrganization{};
    TimerFactory* timers = nullptr;  // required: countdowns and notices
};

// Hands a finished sign-in of the sign-in service to the session, as ExternalAuthCompleted.
[[nodiscard]] Subscription forwardSignInToSession(WorkOSAuthBloc& from, AuthBloc& to);

// What the sign-in screens say when the application has no backend to sign in to.
QString signInUnavailableText();
bool signInOffered(const AuthScreenDependencies& deps);

// Runs `send` on the UI thread once the connection check passed; without connection it shows
// the error notice instead, and without a backend it says that sign-in is not available. Nothing
// happens when `context` is gone by then.
void whenOnline(QWidget* context, const AuthScreenDependencies& deps, std::function<void()> send);

// Where a sign-in leads once the session entered `next` from a state of another kind: the
// initialization screen, the home page (with the signed-in workspace and organizations asked
// for), the organization join or the workspace set-up. Other states lead nowhere.
void navigateAfterSignIn(const AuthScreenDependencies& deps, const AuthState& previous, const AuthState& next);

// The code page a state of the sign-in service asks for: "/auth/verification" after a sign-up
// that waits for its mailed code, "/auth/magic-link" once a sign-in code was mailed. False for
// any other state.
bool openFollowUpPage(const AuthNavigator& navigator, const WorkOSAuthState& state);

// ---- sign-in and sign-up form

// E-mail and password sign-in and sign-up, the mailed sign-in code and the browser sign-ins.
// Validation runs on submit only; the state holder's busy states make every field read-only.
class WorkOSAuthForm : public Themed<QWidget> {
public:
    WorkOSAuthForm(AuthScreenDependencies deps, std::function<void(bool signUp)> onModeChanged,
                   std::function<void(std::optional<QString> email)> onForgotPassword = {}, QWidget* parent = nullptr);

    bool isSignUp() const { return signUp_; }
    bool isBusy() const;
    TextFieldWidget* nameField() const { return name_; }
    TextFieldWidget* emailField() const { return email_; }
    TextFieldWidget* passwordField() const { return password_; }
    SocialLoginButton* googleButton() const { return google_; }
    SocialLoginButton* githubButton() const { return github_; }
    AuthLink* cancelOAuthLink() const { return cancelOAuth_; }
    AuthLink* forgotPasswordLink() const { return forgot_; }
    ButtonWidget* submitButton() const { return submit_; }
    AuthLink* magicLinkLink() const { return magicLink_; }
    QLabel* magicLinkSending() const { return magicSending_; }
    AuthLink* toggleLink() const { return toggle_; }
    PasswordRequirementsIndicator* requirements() const { return requirements_; }
    // Shown, and every way to sign in is off, while the application has no backend.
    QLabel* unavailableNotice() const { return unavailable_; }

    void submit();
    void requestMagicLink();
    void toggleMode();
    void forgotPassword();

private:
    void refresh();

    AuthScreenDependencies deps_;
    std::function<void(bool)> onModeChanged_;
    std::function<void(std::optional<QString>)> onForgotPassword_;
    bool signUp_ = false;
    bool offered_ = true;
    QLabel* unavailable_;
    SocialLoginButton* google_;
    SocialLoginButton* github_;
    AuthLink* cancelOAuth_;
    TextFieldWidget* name_;
    TextFieldWidget* email_;
    TextFieldWidget* password_;
    PasswordRequirementsIndicator* requirements_;
    QWidget* forgotRow_;
    AuthLink* forgot_;
    ButtonWidget* submit_;
    QWidget* magicRow_;
    AuthLink* magicLink_;
    QLabel* magicSending_;
    QLabel* togglePrompt_;
    AuthLink* toggle_;
    Subscription subscription_;
};

// The "/login" screen: the form in the sign-in frame. It opens the code screens the state holder
// asks for, shows its failures, and follows the session once a sign-in succeeded.
class WorkOSAuthScreen : public Themed<QWidget> {
public:
    explicit WorkOSAuthScreen(AuthScreenDependencies deps, QWidget* parent = nullptr);
    WorkOSAuthForm* form() const { return form_; }
    AuthFormCard* card() const { return card_; }
    AuthScaffold* scaffold() const { return scaffold_; }

private:
    void onWorkOSState(const WorkOSAuthState& state);
    void onSession(const AuthState& previous, const AuthState& next);

    AuthScreenDependencies deps_;
    WorkOSAuthForm* form_;
    AuthFormCard* card_;
    AuthScaffold* scaffold_;
    AuthState lastSession_;
    Subscription workosSubscription_;
    Subscription sessionSubscription_;
};

// ---- code screens

// Six one-digit boxes: typing moves on, deleting moves back, a paste spreads its digits, and a
// complete code is handed over at once.
class CodeBoxes : public Themed<QWidget> {
public:
    static constexpr int kLength = 6;
    explicit CodeBoxes(std::function<void()> onComplete, QWidget* parent = nullptr);
    QString code() const;
    QLineEdit* box(int index) const { return boxes_[index]; }
    void setBoxesEnabled(bool enabled);
    int focusedBox() const;

protected:
    void onThemeChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onChanged(int index, const QString& value);
    void paste(int index, const QString& text);
    void setBox(int index, const QString& text);
    void restyle();

    std::function<void()> onComplete_;
    std::array<QLineEdit*, kLength> boxes_{};
    bool updating_ = false;
    bool overtyping_ = false;
};

// The mailed six-digit code after an e-mail sign-up (verification) or a code request (sign-in by
// mail): the boxes, a resend link that counts down a minute, and a way back.
class WorkOSCodeScreen : public Themed<QWidget> {
public:
    enum class Kind { verification, magicLink };
    static constexpr int kCountdownSeconds = 60;

    WorkOSCodeScreen(Kind kind, AuthScreenDependencies deps, QString email, QWidget* parent = nullptr);
    ~WorkOSCodeScreen() override;

    Kind kind() const { return kind_; }
    CodeBoxes* boxes() const { return boxes_; }
    ButtonWidget* verifyButton() const { return verify_; }
    AuthLink* resendLink() const { return resend_; }
    AuthLink* bottomLink() const { return bottom_; }
    AuthFormCard* card() const { return card_; }
    int countdown() const { return countdown_; }
    bool canResend() const { return canResend_; }
    bool isCountingDown() const { return timer_ && timer_->isActive(); }

    void verify();
    void resend();
    void cancel();

private:
    void startCountdown();
    void tick();
    void onState(const WorkOSAuthState& state);
    void refresh();
    bool isVerifying() const;

    Kind kind_;
    AuthScreenDependencies deps_;
    QString email_;
    int countdown_ = kCountdownSeconds;
    bool canResend_ = false;
    bool closing_ = false;
    std::unique_ptr<Timer> timer_;
    AuthFormCard* card_;
    CodeBoxes* boxes_;
    ButtonWidget* verify_;
    AuthLink* resend_;
    AuthLink* bottom_;
    Subscription subscription_;
};

class WorkOSVerificationScreen : public WorkOSCodeScreen {
public:
    WorkOSVerificationScreen(AuthScreenDependencies deps, QString email, QWidget* parent = nullptr)
        : WorkOSCodeScreen(Kind::verification, std::move(deps), std::move(email), parent) {}
};

class WorkOSMagicLinkSentScreen : public WorkOSCodeScreen {
public:
    WorkOSMagicLinkSentScreen(AuthScreenDependencies deps, QString email, QWidget* parent = nullptr)
        : WorkOSCodeScreen(Kind::magicLink, std::move(deps), std::move(email), parent) {}
};

// ---- password reset

// Asks the sign-in service to mail reset instructions, then says so.
class WorkOSForgotPasswordScreen : public Themed<QWidget> {
public:
    WorkOSForgotPasswordScreen(AuthScreenDependencies deps, std::optional<QString> email, QWidget* parent = nullptr);

    TextFieldWidget* emailField() const { return email_; }
    ButtonWidget* sendButton() const { return send_; }
    AuthLink* backLink() const { return back_; }
    ButtonWidget* backToSignInButton() const { return backButton_; }
    AuthLink* tryDifferentLink() const { return tryDifferent_; }
    AuthFormCard* card() const { return card_; }
    bool isSent() const { return sent_; }

    void submit();
    void backToSignIn();

private:
    void onState(const WorkOSAuthState& state);
    void refresh();

    AuthScreenDependencies deps_;
    bool sent_ = false;
    bool closing_ = false;
    AuthFormCard* card_;
    QWidget* form_;
    QWidget* confirmation_;
    TextFieldWidget* email_;
    ButtonWidget* send_;
    AuthLink* back_;
    ButtonWidget* backButton_;
    AuthLink* tryDifferent_;
    Subscription subscription_;
};

// The new password chosen from a reset link's token.
class WorkOSResetPasswordScreen : public Themed<QWidget> {
public:
    WorkOSResetPasswordScreen(AuthScreenDependencies deps, std::optional<QString> token, QWidget* parent = nullptr);

    TextFieldWidget* newPasswordField() const { return newPassword_; }
    TextFieldWidget* confirmField() const { return confirm_; }
    PasswordRequirementsIndicator* requirements() const { return requirements_; }
    QLabel* mismatchLabel() const { return mismatch_; }
    ButtonWidget* resetButton() const { return reset_; }
    ButtonWidget* signInButton() const { return signIn_; }
    AuthFormCard* card() const { return card_; }
    bool isDone() const { return done_; }

    void submit();

private:
    void onState(const WorkOSAuthState& state);
    void refresh();

    AuthScreenDependencies deps_;
    std::optional<QString> token_;
    bool done_ = false;
    AuthFormCard* card_;
    QWidget* form_;
    QWidget* success_;
    TextFieldWidget* newPassword_;
    PasswordRequirementsIndicator* requirements_;
    TextFieldWidget* confirm_;
    QLabel* mismatch_;
    ButtonWidget* reset_;
    ButtonWidget* signIn_;
    Subscription subscription_;
};

// The pages of the sign-in service's follow-up routes.
struct WorkOSAuthCoordinator {
    // The page for "/auth/magic-link", "/auth/verification", "/auth/forgot-password" or
    // "/auth/reset-password", or null for any other name or a code route without its arguments.
    static QWidget* generateRoute(const QString& name, const std::optional<QVariantMap>& arguments,
                                  const AuthScreenDependencies& deps, QWidget* parent = nullptr);
};

}  // namespace tolvo
