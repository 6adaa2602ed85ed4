#pragma once

#include <functional>
#include <optional>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "presentation/auth/auth_frame.h"
#include "presentation/bloc/auth/password_reset_bloc.h"

class QLabel;

namespace tolvo {

class ButtonWidget;
class TextFieldWidget;

// The older forgot-password screen: asks the backend to mail a reset code. A failure shows a
// banner in the card and an error notice; the banner says "Account not found" only when the
// backend said so, and names the actual failure otherwise.
class ForgotPasswordScreen : public Themed<QWidget> {
public:
    struct Dependencies {
        PasswordResetBloc* resets = nullptr;                            // required
        std::function<void(const QString& email)> openResetPassword{};  // the code screen for the address
        std::function<void()> back{};
        TimerFactory* timers = nullptr;  // required
    };
    explicit ForgotPasswordScreen(Dependencies deps, QWidget* parent = nullptr);

    TextFieldWidget* emailField() const { return email_; }
    ButtonWidget* sendButton() const { return send_; }
    AuthLink* signInLink() const { return signIn_; }
    // The banner's text while it is shown.
    std::optional<QString> bannerText() const;
    void submit();

private:
    void onState(const PasswordResetState& previous, const PasswordResetState& next);
    void refresh();

    Dependencies deps_;
    PasswordResetState last_;
    QWidget* banner_;
    QLabel* bannerLabel_;
    TextFieldWidget* email_;
    ButtonWidget* send_;
    AuthLink* signIn_;
    Subscription subscription_;
};

}  // namespace tolvo
