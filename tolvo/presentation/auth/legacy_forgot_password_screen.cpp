/*
 * Collects an email address, asks the password-reset holder to send a reset message, and opens the
 * next screen when that succeeds. submit validates the address and adds the event; each state that
 * comes back goes through onState, which first lets refresh redraw banner, field, button and link,
 * then opens the reset screen or raises a notice. last_ keeps the previous state so that a
 * repeated success or error is acted on once.
 */
#include "presentation/auth/legacy_forgot_password_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/validation/error_handler.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/error_notices.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

// The same error type carries failures of several reset operations, so the operation is checked
// too. A failed password reset, for example, gives null here and leaves this screen's banner
// hidden.
const PasswordResetError* forgotPasswordError(const PasswordResetState& state) {
    const auto* error = std::get_if<PasswordResetError>(&state);
    return error && error->operation == AuthOperation::forgotPassword ? error : nullptr;
}

}  // namespace

// last_ is read from deps_ and not from the parameter, which has been moved from by then. This
// works because the class declares deps_ before last_, and members are initialised in that order.
// resets must not be null, as it is dereferenced before the body runs.
ForgotPasswordScreen::ForgotPasswordScreen(Dependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)), last_(deps_.resets->state()) {
    setObjectName(QStringLiteral("legacyForgotPasswordScreen"));
    setAccessibleName(QStringLiteral("Reset password"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QColor red = pick(isDarkTheme(), 0xFFFF6B6B, 0xFFD13438);
    banner_ = tintedFrame(QStringLiteral("forgotPasswordBanner"), red, 0.08, 0.2, content);
    auto* bannerLine = new QHBoxLayout(banner_);
    bannerLine->setContentsMargins(12, 8, 12, 8);
    bannerLine->setSpacing(8);
    bannerLine->addWidget(coloredGlyph(glyph::kStatusError, 16, 16, red, banner_));
    bannerLabel_ = styledLabel({}, AppTextStyles::fluentBody(theme(), red), banner_, true);
    bannerLine->addWidget(bannerLabel_, 1);
    column->addWidget(banner_);
    TextFieldProps props;
    props.placeholder = QStringLiteral("Email address");
    props.keyboardType = Qt::ImhEmailCharactersOnly;
    // Adapts the shared email check to the field: a problem becomes the message to show, and no
    // value means the address is accepted. submit runs it through validate.
    props.validator = [](const QString& v) -> std::optional<QString> {
        const auto problem = ErrorHandler::validateEmail(v.toStdString());
        return problem ? std::optional(QString::fromStdString(*problem)) : std::nullopt;
    };
    props.onSubmitted = [this](const QString&) { submit(); };
    email_ = new TextFieldWidget(props, content);
    email_->setObjectName(QStringLiteral("emailField"));
    email_->setAccessibleName(QStringLiteral("Email address"));
    column->addWidget(email_);
    send_ = new ButtonWidget(
        {.text = QStringLiteral("Send Reset Link"), .size = ButtonSize::large, .icon = glyph::kSend}, content);
    send_->setObjectName(QStringLiteral("sendResetLink"));
    send_->setAccessibleName(QStringLiteral("Send Reset Link"));
    column->addWidget(send_);
    column->addWidget(new AuthDivider(QStringLiteral("OR"), content));
    auto* row = new QWidget(content);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    line->addWidget(
        styledLabel(QStringLiteral("Remember your password? "), AppTextStyles::secondaryText(theme()), row));
    // The link and the send button start without an action; refresh at the end of the constructor
    // supplies both.
    signIn_ = new AuthLink(QStringLiteral("Sign in"), {}, row);
    signIn_->setObjectName(QStringLiteral("signInLink"));
    line->addWidget(signIn_);
    line->addStretch(1);
    column->addWidget(row);
    auto* card = new AuthFormCard({.title = QStringLiteral("Reset password"),
                                   .subtitle = QStringLiteral("Forgot your password?\nNo worries, we'll send you reset "
                                                              "instructions"),
                                   .showBack = true,
                                   .onBack = deps_.back,
                                   .icon = glyph::kLock},
                                  content);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(new AuthScaffold(card, this));
    // exchange stores the new state and returns the old one in a single step, so last_ is already
    // current when onState runs. The callback captures this; subscription_ is the last member
    // declared and so the first one destroyed.
    subscription_ = deps_.resets->listen([this](const PasswordResetState& next) {
        const auto previous = std::exchange(last_, next);
        onState(previous, next);
    });
    refresh();
}

std::optional<QString> ForgotPasswordScreen::bannerText() const {
    // isHidden reports the banner's own flag. isVisible would also be false while the window
    // around it is not shown, and the text would be missing before the first show.
    if (banner_->isHidden()) return std::nullopt;
    return bannerLabel_->text();
}

// Derives every changeable part from the holder's state, so it needs no knowledge of the previous
// one. While loading, the field is read-only and the button and sign-in link have no action; the
// text already typed stays.
void ForgotPasswordScreen::refresh() {
    const auto& state = deps_.resets->state();
    const bool busy = std::holds_alternative<PasswordResetLoading>(state);
    if (const auto* error = forgotPasswordError(state)) {
        // Only the backend's own word that the account is missing earns that title.
        bannerLabel_->setText(error->accountNotFound ? QStringLiteral("Account not found")
                                                     : QString::fromStdString(error->message));
        banner_->setVisible(true);
    } else {
        banner_->setVisible(false);
    }
    email_->lineEdit()->setReadOnly(busy);
    ButtonProps props = send_->props();
    props.isLoading = busy;
    props.onPressed = busy ? std::function<void()>() : [this] { submit(); };
    send_->setProps(props);
    signIn_->setAction(busy ? std::function<void()>() : deps_.back);
}

// Success opens the reset screen only when the state before was not success, using the address
// carried by the state and not the field's current text. An error raises a notice if none preceded
// it or its message differs, so "A" then "A" gives one notice and "A" then "B" gives two.
void ForgotPasswordScreen::onState(const PasswordResetState& previous, const PasswordResetState& next) {
    refresh();
    if (const auto* sent = std::get_if<ForgotPasswordSuccess>(&next)) {
        if (!std::holds_alternative<ForgotPasswordSuccess>(previous) && deps_.openResetPassword)
            deps_.openResetPassword(QString::fromStdString(sent->email));
        return;
    }
    if (const auto* error = forgotPasswordError(next)) {
        const auto* before = forgotPasswordError(previous);
        if (!before || before->message != error->message)
            ErrorNotices::showError(this, QString::fromStdString(error->message), *deps_.timers);
    }
}

// Enter in the field and outside callers reach this without the button, so the loading test is
// repeated to keep a second request from being sent. The address is trimmed only for the request;
// the field keeps what was typed.
void ForgotPasswordScreen::submit() {
    if (std::holds_alternative<PasswordResetLoading>(deps_.resets->state())) return;
    if (!email_->validate()) return;
    deps_.resets->add(ForgotPasswordRequested{email_->text().trimmed().toStdString()});
}

}  // namespace tolvo
