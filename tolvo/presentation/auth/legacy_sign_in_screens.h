#pragma once

#include <functional>
#include <memory>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "presentation/auth/auth_frame.h"
#include "presentation/auth/workos_screens.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/bloc/auth/password_reset_bloc.h"

class QLabel;

namespace tolvo {

class AuthErrorBanner;
class ButtonWidget;
class OtpInputField;
class PasswordStrengthIndicator;
class StepTransition;
class TextFieldWidget;

// What the older e-mail and password screens work with: the session (`session.auth`, the
// navigation after a sign-in, the connection check, the timers), the reset state holder, and the
// ways to their follow-up pages.
struct LegacySignInDependencies {
    AuthScreenDependencies session;       // `session.auth` and `session.timers` are required
    PasswordResetBloc* resets = nullptr;  // required by the reset screens
    std::function<void()> openSignUp{};
    std::function<void()> openForgotPassword{};
    std::function<void(const QString& email)> openResetPassword{};
    // Replaces the sign-up screen once the new account waits for its mailed code.
    std::function<void(const QString& email)> showEmailVerification{};
};

// The older sign-in of the "/login-legacy" route: e-mail and password against the backend's own
// accounts, through the session state holder.
class LoginScreen : public Themed<QWidget> {
public:
    explicit LoginScreen(LegacySignInDependencies deps, QWidget* parent = nullptr);

    TextFieldWidget* emailField() const { return email_; }
    TextFieldWidget* passwordField() const { return password_; }
    ButtonWidget* signInButton() const { return signIn_; }
    AuthLink* forgotPasswordLink() const { return forgot_; }
    AuthLink* signUpLink() const { return signUp_; }
    AuthErrorBanner* errorBanner() const { return banner_; }

    void signIn();

private:
    void onSession(const AuthState& previous, const AuthState& next);
    void refresh();

    LegacySignInDependencies deps_;
    AuthState last_;
    AuthErrorBanner* banner_;
    TextFieldWidget* email_;
    TextFieldWidget* password_;
    AuthLink* forgot_;
    ButtonWidget* signIn_;
    AuthLink* signUp_;
    Subscription subscription_;
};

// The older account creation: name, e-mail, a password with its strength, and its confirmation.
class SignupScreen : public Themed<QWidget> {
public:
    explicit SignupScreen(LegacySignInDependencies deps, QWidget* parent = nullptr);

    TextFieldWidget* nameField() const { return name_; }
    TextFieldWidget* emailField() const { return email_; }
    TextFieldWidget* passwordField() const { return password_; }
    TextFieldWidget* confirmField() const { return confirm_; }
    PasswordStrengthIndicator* strength() const { return strength_; }
    QLabel* mismatchLabel() const { return mismatch_; }
    ButtonWidget* createButton() const { return create_; }
    AuthLink* signInLink() const { return signInLink_; }
    bool canSubmit() const;

    void submit();

private:
    void onSession(const AuthState& previous, const AuthState& next);
    void refresh();
    void back(bool clearError);

    LegacySignInDependencies deps_;
    AuthState last_;
    AuthErrorBanner* banner_;
    TextFieldWidget* name_;
    TextFieldWidget* email_;
    TextFieldWidget* password_;
    PasswordStrengthIndicator* strength_;
    TextFieldWidget* confirm_;
    QLabel* mismatch_;
    ButtonWidget* create_;
    AuthLink* signInLink_;
    Subscription subscription_;
};

// The mailed reset code of the older forgot-password screen, then the new password, in three
// steps; "Resend code" waits a minute after each resend.
class ResetPasswordScreen : public Themed<QWidget> {
public:
    enum class Step { enterCode, enterNewPassword, success };
    static constexpr int kCooldownSeconds = 60;

    ResetPasswordScreen(LegacySignInDependencies deps, QString email, QWidget* parent = nullptr);
    ~ResetPasswordScreen() override;

    Step step() const { return step_; }
    QString enteredCode() const { return code_; }
    int cooldown() const { return cooldown_; }
    OtpInputField* codeInput() const { return codeInput_; }
    ButtonWidget* verifyButton() const { return verify_; }
    AuthLink* resendLink() const { return resend_; }
    QLabel* cooldownLabel() const { return cooldownLabel_; }
    TextFieldWidget* newPasswordField() const { return newPassword_; }
    TextFieldWidget* confirmField() const { return confirm_; }
    ButtonWidget* resetButton() const { return reset_; }
    ButtonWidget* backToLoginButton() const { return backToLogin_; }
    QWidget* resetFailedBanner() const { return failedBanner_; }
    bool canSubmitPassword() const;

    void submitCode();
    void resendCode();
    void submitPassword();

private:
    QWidget* buildCodeCard();
    QWidget* buildPasswordCard();
    QWidget* buildSuccessCard();
    void goTo(Step step);
    void startCooldown();
    void tick();
    void onState(const PasswordResetState& previous, const PasswordResetState& next);
    void refresh();

    LegacySignInDependencies deps_;
    QString email_;
    Step step_ = Step::enterCode;
    QString code_;
    int cooldown_ = 0;
    std::unique_ptr<Timer> timer_;
    PasswordResetState last_;
    StepTransition* steps_ = nullptr;
    QWidget* codeCard_ = nullptr;
    QWidget* passwordCard_ = nullptr;
    QWidget* successCard_ = nullptr;
    OtpInputField* codeInput_ = nullptr;
    ButtonWidget* verify_ = nullptr;
    AuthLink* resend_ = nullptr;
    QLabel* cooldownLabel_ = nullptr;
    AuthLink* skip_ = nullptr;
    QWidget* failedBanner_ = nullptr;
    TextFieldWidget* newPassword_ = nullptr;
    PasswordStrengthIndicator* strength_ = nullptr;
    TextFieldWidget* confirm_ = nullptr;
    QLabel* mismatch_ = nullptr;
    ButtonWidget* reset_ = nullptr;
    ButtonWidget* backToLogin_ = nullptr;
    Subscription subscription_;
};

}  // namespace tolvo
