#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/bloc/auth/email_verification_bloc.h"
#include "presentation/bloc/auth/user_profile_bloc.h"
#include "presentation/widgets/dialogs.h"

class QLabel;

namespace tolvo {

class ButtonWidget;
class OtpInputField;
class TextFieldWidget;
class ActionTextButton;

struct ProfileDialogDependencies {
    UserProfileBloc* profile = nullptr;             // required
    EmailVerificationBloc* verification = nullptr;  // required
    TimerFactory* timers = nullptr;                 // required
};

// "a*@x.io" for a two-letter name, "abc***@x.io" for longer ones; an address without exactly one
// "@" unchanged.
QString maskedEmail(const QString& email);
// "5/3/2024" (day/month/year) of an ISO-8601 time, in UTC when it names a zone; other text unchanged.
QString formatJoinedDate(const QString& iso);

// The code mailed to the signed-in user's address: six boxes, resend with a one-minute cooldown,
// errors inline; after a verification a short success view, then it closes and calls back.
class ProfileEmailVerificationDialog : public ContentDialog {
public:
    ProfileEmailVerificationDialog(ProfileDialogDependencies deps, QString email, std::function<void()> onVerified,
                                   QWidget* parent);
    OtpInputField* codeInput() const { return code_; }
    ButtonWidget* verifyButton() const { return verify_; }
    ButtonWidget* cancelButton() const { return cancel_; }
    QWidget* resendLink() const { return resend_; }
    QString resendText() const;
    std::optional<QString> errorText() const { return error_; }
    bool isVerified() const { return verified_; }
    int cooldown() const { return cooldown_; }
    void verifyCode();
    void resendCode();

private:
    void onState(const EmailVerificationState& state);
    void refresh();
    bool inProgress() const;

    ProfileDialogDependencies deps_;
    QString email_;
    std::function<void()> onVerified_;
    QString codeText_;
    int cooldown_ = 0;
    std::unique_ptr<Timer> cooldownTimer_;
    std::unique_ptr<Timer> closeTimer_;
    std::optional<QString> error_;
    bool verified_ = false;
    QWidget* entry_;
    QWidget* success_;
    QWidget* errorBox_;
    QLabel* errorLabel_;
    OtpInputField* code_;
    QLabel* resendPrompt_;
    QLabel* countdown_;
    QWidget* resend_;
    ButtonWidget* cancel_;
    ButtonWidget* verify_;
    Subscription subscription_;
};

// The signed-in user's profile: avatar, name, address and join date, with the name edited and
// the address verified from its "Account" rows. It mirrors the profile state holder.
class ProfileDialog : public ContentDialog {
public:
    ProfileDialog(ProfileDialogDependencies deps, QWidget* parent);
    using ContentDialog::show;
    static void show(QWidget* context, ProfileDialogDependencies deps);

    QString initialsText() const { return initials_; }
    QString displayName() const { return displayName_; }
    QString joinedText() const { return joined_; }
    QString fullNameValue() const { return fullNameValue_; }
    bool showsOffline() const { return offline_; }
    bool showsVerified() const { return verifiedBadge_; }
    QString viewKind() const { return kind_; }  // "loading", "profile", "error" or "none"
    QWidget* editButton() const { return edit_; }
    QWidget* verifyButton() const { return verify_; }

    void editProfile();
    void verifyEmail();

private:
    void rebuild();
    void onState(const UserProfileState& state);
    QWidget* profileView(const User& user, bool offline);

    ProfileDialogDependencies deps_;
    UserProfileState shown_;
    QWidget* body_;
    QString initials_, displayName_, joined_, fullNameValue_, kind_;
    bool offline_ = false;
    bool verifiedBadge_ = false;
    QWidget* edit_ = nullptr;
    QWidget* verify_ = nullptr;
    Subscription subscription_;
};

}  // namespace tolvo
