/*
 * Provides the older sign-in, sign-up and password-reset screens on top of a set of shared form
 * helpers. Each screen checks its dependencies, builds its widgets, subscribes to its state holder
 * and ends with refresh, which derives the whole display from the holder's state and the typed
 * text. Submitting adds an event; the resulting state returns through onSession or onState, which
 * redraw first and then raise notices or navigate. Sign-in and sign-up share the auth holder, so
 * one clears its error before leading to the other, while the reset screen moves between three
 * cards of its own.
 */
#include "presentation/auth/legacy_sign_in_screens.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/validation/error_handler.h"
#include "presentation/auth/account_screens.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/error_notices.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

constexpr char32_t kMailGlyph = 0xE715;
constexpr char32_t kContactGlyph = 0xE77B;
constexpr char32_t kAddPersonGlyph = 0xE8FA;

template <class S, class V>
bool holds(const V& v) {
    return std::holds_alternative<S>(v);
}

// Returns the pointer with its concrete type, so a new widget can be named and assigned to its
// member in one expression.
template <class W>
W* named(W* widget, const QString& objectName, const QString& label) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(label);
    return widget;
}

// No value means no problem on both sides, so this can sit directly between an ErrorHandler check
// and a field's validator.
std::optional<QString> asMessage(const std::optional<std::string>& problem) {
    if (!problem) return std::nullopt;
    return QString::fromStdString(*problem);
}

// The glyph is drawn at 14 inside a fixed 20 by 20 box, so the text of every field with such a
// prefix starts at the same place.
GlyphView* fieldGlyph(char32_t code, QWidget* parent) {
    auto* view = new GlyphView(code, 14, parent);
    view->setFixedSize(20, 20);
    return view;
}

// The submitted callback comes before the changed one, the reverse of secretBox. Both have the
// same type, so swapping them compiles without a warning.
TextFieldWidget* emailBox(QWidget* parent, std::function<void(const QString&)> submitted,
                          std::function<void(const QString&)> changed = {}) {
    TextFieldProps props;
    props.onChanged = std::move(changed);
    props.placeholder = QStringLiteral("Email address");
    props.keyboardType = Qt::ImhEmailCharactersOnly;
    props.prefix = fieldGlyph(kMailGlyph, parent);
    props.validator = [](const QString& v) { return asMessage(ErrorHandler::validateEmail(v.toStdString())); };
    props.onSubmitted = std::move(submitted);
    return named(new TextFieldWidget(props, parent), QStringLiteral("emailField"), QStringLiteral("Email address"));
}

// The placeholder doubles as the accessible name. Without a validator the field accepts any text;
// the sign-up screen relies on this and checks its passwords in canSubmit instead.
TextFieldWidget* secretBox(QWidget* parent, const QString& placeholder, const QString& objectName,
                           std::function<void(const QString&)> changed, std::function<void(const QString&)> submitted,
                           std::function<std::optional<QString>(const QString&)> validator = {}) {
    TextFieldProps props;
    props.placeholder = placeholder;
    props.obscureText = true;
    props.showVisibilityToggle = true;
    props.prefix = fieldGlyph(glyph::kLock, parent);
    props.onChanged = std::move(changed);
    props.onSubmitted = std::move(submitted);
    props.validator = std::move(validator);
    return named(new TextFieldWidget(props, parent), objectName, placeholder);
}

// Read-only keeps the text visible and selectable while a request runs. A field without a line
// edit is skipped.
void setReadOnly(TextFieldWidget* field, bool readOnly) {
    if (field->lineEdit()) field->lineEdit()->setReadOnly(readOnly);
}

QWidget* centredRow(QWidget* parent, std::initializer_list<QWidget*> items) {
    auto* row = new QWidget(parent);
    auto* line = rowOf(row, 0);
    line->addStretch(1);
    for (auto* w : items) line->addWidget(w);
    line->addStretch(1);
    return row;
}

QWidget* rightAligned(QWidget* parent, QWidget* item) {
    auto* row = new QWidget(parent);
    auto* line = rowOf(row, 0);
    line->addStretch(1);
    line->addWidget(item);
    return row;
}

// Installs the screen's only layout, so call it once per screen; Qt refuses a second layout on the
// same widget.
QWidget* scaffolded(QWidget* screen, QWidget* card) {
    auto* fill = new QVBoxLayout(screen);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* scaffold = new AuthScaffold(card, screen);
    fill->addWidget(scaffold);
    return scaffold;
}

// The password rule of the older sign-up and reset screens: ten characters with an upper-case
// letter, a lower-case letter and a digit.
bool isAcceptablePassword(const QString& password) {
    // Each flag stays set once a matching character is seen, so order does not matter.
    // "Abcdefgh12" has ten characters and passes, while "Abcdefgh1" has nine and fails. Letters
    // outside A to Z count towards the length but not as upper or lower case.
    bool upper = false, lower = false, digit = false;
    for (QChar c : password) {
        upper = upper || (c >= u'A' && c <= u'Z');
        lower = lower || (c >= u'a' && c <= u'z');
        digit = digit || (c >= u'0' && c <= u'9');
    }
    return password.size() >= 10 && upper && lower && digit;
}

// One auth holder reports failures of several operations, so a screen asks for its own operation
// and gets null for the others.
const AuthError* errorOf(const AuthState& state, AuthOperation operation) {
    const auto* error = std::get_if<AuthError>(&state);
    return error && error->operation == operation ? error : nullptr;
}

// A new error of the operation: entered from another state, or with another message.
const AuthError* newErrorOf(const AuthState& previous, const AuthState& next, AuthOperation operation) {
    // Only the state directly before is compared. The same message after an Authenticating state
    // is therefore new and is announced again, while the same message twice in a row is announced
    // once.
    const auto* error = errorOf(next, operation);
    if (!error) return nullptr;
    const auto* before = std::get_if<AuthError>(&previous);
    return before && before->message == error->message ? nullptr : error;
}

// Runs at the start of each constructor, before the holder's state is read, so a missing
// dependency ends in an exception and not in a null dereference.
void requireSession(const LegacySignInDependencies& deps, const char* screen) {
    if (!deps.session.auth || !deps.session.timers)
        throw std::invalid_argument(std::string(screen) + " needs the session");
}

// The link is built without an action; the owning screen's refresh has to set one, and sets it
// again on each call.
AuthLink* authLink(const QString& text, const QString& objectName, QWidget* parent) {
    return named(new AuthLink(text, {}, parent), objectName, text);
}

ButtonWidget* largeButton(const QString& text, const QString& objectName, std::optional<char32_t> icon,
                          QWidget* parent) {
    return named(new ButtonWidget({.text = text, .size = ButtonSize::large, .icon = icon}, parent), objectName, text);
}

// A question in the secondary text and the link that answers it, centred: "Don't have an account? Sign up".
QWidget* promptedLink(const QString& prompt, AuthLink* link, const EnhancedThemeManager& theme, QWidget* parent) {
    return centredRow(parent, {styledLabel(prompt, AppTextStyles::secondaryText(theme), parent), link});
}

PasswordStrengthIndicator* strengthIndicator(const QString& objectName, QWidget* parent) {
    auto* strength = new PasswordStrengthIndicator({}, parent);
    strength->setObjectName(objectName);
    strength->setAccessibleName(QStringLiteral("Password strength"));
    return strength;
}

QLabel* mismatchNote(const EnhancedThemeManager& theme, const QColor& red, QWidget* parent) {
    auto* mismatch =
        styledLabel(QStringLiteral("Passwords do not match"), AppTextStyles::fluentCaption(theme, red), parent);
    mismatch->setObjectName(QStringLiteral("passwordMismatch"));
    return mismatch;
}

// The strength of a typed password, and the mismatch note once both fields hold text that differs.
void showPasswordChecks(const QString& password, const QString& confirmation, PasswordStrengthIndicator* strength,
                        QLabel* mismatch) {
    // The mismatch note waits for text in both fields, so it does not appear while the second is
    // still empty: "abc" and "" show nothing, "abc" and "ab" show the note. The strength bar
    // depends on the first field alone.
    strength->setVisible(!password.isEmpty());
    strength->setPassword(password);
    mismatch->setVisible(!password.isEmpty() && !confirmation.isEmpty() && confirmation != password);
}

// The banner that names a failed step, hidden until one fails, at the top of `column`.
AuthErrorBanner* placeErrorBanner(AuthOperation operation, const QString& name, QBoxLayout* column, QWidget* parent) {
    // The title comes from the operation and also serves as the accessible name. Whether the
    // banner shows is left to the screen's refresh.
    auto* banner = new AuthErrorBanner(operation, parent);
    banner->setObjectName(name);
    banner->setAccessibleName(banner->title());
    column->addWidget(banner);
    return banner;
}

// The names of a screen and the column of its card, the banner of `operation` at the top.
struct SessionForm {
    QWidget* content;
    QVBoxLayout* column;
    AuthErrorBanner* banner;
};
SessionForm sessionForm(QWidget* screen, const QString& objectName, const QString& title, AuthOperation operation,
                        const QString& bannerName) {
    screen->setObjectName(objectName);
    screen->setAccessibleName(title);
    auto* content = new QWidget;
    auto* column = columnOf(content, 12);
    // The banner goes into a column that is still empty, which puts it above everything the caller
    // adds later.
    return {content, column, placeErrorBanner(operation, bannerName, column, content)};
}

// Hands each state of `bloc` to `onChange` with the one before it, which `last` keeps.
template <class B, class S, class F>
Subscription listenWithPrevious(B& bloc, S& last, F onChange) {
    // last is captured by reference, so it must live as long as the subscription; the callers pass
    // a member of the screen that also holds the subscription. previous is a copy taken out of
    // last and stays valid while onChange runs.
    return bloc.listen([&last, onChange](const S& next) {
        const auto previous = std::exchange(last, next);
        onChange(previous, next);
    });
}

}  // namespace

// ---- LoginScreen

LoginScreen::LoginScreen(LegacySignInDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    // Order matters from here on: check the session, store its state, build the widgets,
    // subscribe, refresh. Subscribing sooner would let a state reach refresh while its widget
    // pointers are still unset.
    requireSession(deps_, "The sign-in screen");
    last_ = deps_.session.auth->state();
    const auto [content, column, banner] =
        sessionForm(this, QStringLiteral("legacyLoginScreen"), QStringLiteral("Welcome back"), AuthOperation::login,
                    QStringLiteral("loginErrorBanner"));
    banner_ = banner;
    // password_ is assigned further down, but the lambda captures this and reads the member only
    // when Enter is pressed.
    email_ = emailBox(content, [this](const QString&) { password_->setFocus(); });
    column->addWidget(email_);
    // Sign-in checks only presence and length: an empty text is "required", nine characters are
    // too short, and ten pass. Which kinds of characters it contains is checked only where a new
    // password is chosen.
    password_ = secretBox(
        content, QStringLiteral("Password"), QStringLiteral("passwordField"), {}, [this](const QString&) { signIn(); },
        [](const QString& v) -> std::optional<QString> {
            if (v.isEmpty()) return QStringLiteral("Password is required");
            if (v.size() < 10) return QStringLiteral("Password must be at least 10 characters");
            return std::nullopt;
        });
    column->addWidget(password_);
    forgot_ = authLink(QStringLiteral("Forgot password?"), QStringLiteral("forgotPasswordLink"), content);
    column->addWidget(rightAligned(content, forgot_));
    signIn_ = largeButton(QStringLiteral("Sign In"), QStringLiteral("signInButton"), kContactGlyph, content);
    column->addWidget(signIn_);
    signUp_ = authLink(QStringLiteral("Sign up"), QStringLiteral("signUpLink"), content);
    column->addWidget(promptedLink(QStringLiteral("Don't have an account? "), signUp_, theme(), content));
    auto* card = new AuthFormCard({.title = QStringLiteral("Welcome back"),
                                   .subtitle = QStringLiteral("Sign in to continue to Tolvo"),
                                   .showProgress = true,
                                   .footer = true},
                                  content);
    scaffolded(this, card);
    subscription_ =
        listenWithPrevious(*deps_.session.auth, last_,
                           [this](const AuthState& previous, const AuthState& next) { onSession(previous, next); });
    refresh();
}

// Redraws the form from the auth state. While authenticating, the fields are read-only and the
// links and the button lose their actions, so the user can neither leave through them nor send
// twice.
void LoginScreen::refresh() {
    const auto& state = deps_.session.auth->state();
    const bool busy = holds<Authenticating>(state);
    banner_->setVisible(errorOf(state, AuthOperation::login) != nullptr);
    setReadOnly(email_, busy);
    setReadOnly(password_, busy);
    // The error is cleared before the other screen opens. The sign-up screen listens to the same
    // holder, so an old sign-in error would otherwise still be its current state.
    forgot_->setAction(busy ? std::function<void()>() : [this] {
        deps_.session.auth->add(ClearAuthError{});
        if (deps_.openForgotPassword) deps_.openForgotPassword();
    });
    signUp_->setAction(busy ? std::function<void()>() : [this] {
        deps_.session.auth->add(ClearAuthError{});
        if (deps_.openSignUp) deps_.openSignUp();
    });
    ButtonProps props = signIn_->props();
    props.text = busy ? QStringLiteral("Signing in...") : QStringLiteral("Sign In");
    props.isLoading = busy;
    props.onPressed = busy ? std::function<void()>() : [this] { signIn(); };
    signIn_->setProps(props);
    // The accessible name follows the visible text, so a screen reader is told "Signing in..." as
    // well.
    signIn_->setAccessibleName(props.text);
}

// The navigation step comes last, after the widgets of this screen have been updated and used,
// because it may lead away from it.
void LoginScreen::onSession(const AuthState& previous, const AuthState& next) {
    refresh();
    if (const auto* error = newErrorOf(previous, next, AuthOperation::login))
        ErrorNotices::showError(this, QString::fromStdString(error->message), *deps_.session.timers);
    navigateAfterSignIn(deps_.session, previous, next);
}

void LoginScreen::signIn() {
    if (holds<Authenticating>(deps_.session.auth->state())) return;
    // Both fields are validated before either result is tested. Joining the calls with a logical
    // operator would skip the second after a failure and leave its message unshown.
    const bool emailValid = email_->validate();
    const bool passwordValid = password_->validate();
    if (!emailValid || !passwordValid) return;
    const auto email = email_->text().trimmed().toStdString();
    const auto password = password_->text().toStdString();
    // The lambda holds the auth pointer and copies of the texts, not this, so the request carries
    // what was submitted even if the fields change before it runs. The email is trimmed, the
    // password is not, since spaces can be part of it.
    whenOnline(this, deps_.session, [auth = deps_.session.auth, email, password] {
        auth->add(LoginRequested{email, password});
    });
}

// ---- SignupScreen

SignupScreen::SignupScreen(LegacySignInDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    // Same order as in the sign-in screen. Here each field's change callback also runs refresh,
    // which touches the widgets of the whole form, so no field may be given text before the
    // constructor has made them all.
    requireSession(deps_, "The sign-up screen");
    last_ = deps_.session.auth->state();
    const auto [content, column, banner] =
        sessionForm(this, QStringLiteral("legacySignupScreen"), QStringLiteral("Create account"), AuthOperation::signup,
                    QStringLiteral("signupErrorBanner"));
    banner_ = banner;
    TextFieldProps nameProps;
    nameProps.placeholder = QStringLiteral("Your name");
    nameProps.prefix = fieldGlyph(kContactGlyph, content);
    nameProps.validator = [](const QString& v) { return asMessage(ErrorHandler::validateName(v.toStdString())); };
    nameProps.onChanged = [this](const QString&) { refresh(); };
    name_ =
        named(new TextFieldWidget(nameProps, content), QStringLiteral("fullNameField"), QStringLiteral("Your name"));
    column->addWidget(name_);
    email_ = emailBox(
        content, [this](const QString&) { password_->setFocus(); }, [this](const QString&) { refresh(); });
    column->addWidget(email_);
    // Neither password field has a validator. What is wrong shows through the strength bar and the
    // mismatch note, and canSubmit keeps the button disabled until both texts fit.
    password_ = secretBox(
        content, QStringLiteral("Password"), QStringLiteral("passwordField"), [this](const QString&) { refresh(); },
        [this](const QString&) { confirm_->setFocus(); });
    column->addWidget(password_);
    strength_ = strengthIndicator(QStringLiteral("passwordStrength"), content);
    column->addWidget(strength_);
    confirm_ = secretBox(
        content, QStringLiteral("Confirm password"), QStringLiteral("confirmPasswordField"),
        [this](const QString&) { refresh(); }, [this](const QString&) { submit(); });
    column->addWidget(confirm_);
    mismatch_ = mismatchNote(theme(), pick(isDarkTheme(), 0xFFFF6B6B, 0xFFD13438), content);
    column->addWidget(mismatch_);
    create_ =
        largeButton(QStringLiteral("Create Account"), QStringLiteral("createAccountButton"), kAddPersonGlyph, content);
    column->addWidget(create_);
    signInLink_ = authLink(QStringLiteral("Sign in"), QStringLiteral("signInLink"), content);
    column->addWidget(promptedLink(QStringLiteral("Already have an account? "), signInLink_, theme(), content));
    auto* card = new AuthFormCard({.title = QStringLiteral("Create account"),
                                   .subtitle = QStringLiteral("Start your API client journey"),
                                   .showProgress = true,
                                   .progress = 0.5,
                                   .showBack = true,
                                   .onBack = [this] { back(false); }},
                                  content);
    scaffolded(this, card);
    subscription_ =
        listenWithPrevious(*deps_.session.auth, last_,
                           [this](const AuthState& previous, const AuthState& next) { onSession(previous, next); });
    refresh();
}

bool SignupScreen::canSubmit() const {
    // A quick test that shows no messages and can run on each keystroke. The name needs three
    // characters after trimming, so " Al " fails; for the email an @ is enough here, because
    // submit runs the full validators. The confirmation must equal the password exactly.
    return name_->text().trimmed().size() >= 3 && email_->text().trimmed().contains(QLatin1Char('@')) &&
           isAcceptablePassword(password_->text()) && !confirm_->text().isEmpty() &&
           confirm_->text() == password_->text();
}

// Runs on each keystroke as well as on each state, since the button depends on the typed text and
// on the request. isDisabled reflects the input, while isLoading and the empty action reflect a
// running request.
void SignupScreen::refresh() {
    const auto& state = deps_.session.auth->state();
    const bool busy = holds<Authenticating>(state);
    banner_->setVisible(errorOf(state, AuthOperation::signup) != nullptr);
    for (auto* field : {name_, email_, password_, confirm_}) setReadOnly(field, busy);
    showPasswordChecks(password_->text(), confirm_->text(), strength_, mismatch_);
    ButtonProps props = create_->props();
    props.text = busy ? QStringLiteral("Creating account...") : QStringLiteral("Create Account");
    props.isLoading = busy;
    props.isDisabled = !canSubmit();
    props.onPressed = busy ? std::function<void()>() : [this] { submit(); };
    create_->setProps(props);
    create_->setAccessibleName(props.text);
    signInLink_->setAction(busy ? std::function<void()>() : [this] { back(true); });
}

// The sign-in link passes true to clear a sign-up error before returning; the card's back arrow
// passes false and only pops.
void SignupScreen::back(bool clearError) {
    if (clearError) deps_.session.auth->add(ClearAuthError{});
    if (deps_.session.navigator.pop) deps_.session.navigator.pop();
}

void SignupScreen::onSession(const AuthState& previous, const AuthState& next) {
    refresh();
    if (const auto* error = newErrorOf(previous, next, AuthOperation::signup))
        ErrorNotices::showError(this, QString::fromStdString(error->message), *deps_.session.timers);
    // Acts on entering the pending state, not on a repeat of it. The return keeps
    // navigateAfterSignIn from also handling a session that still waits for its email to be
    // verified.
    if (const auto* pending = std::get_if<EmailVerificationPending>(&next);
        pending && !holds<EmailVerificationPending>(previous)) {
        if (deps_.showEmailVerification) deps_.showEmailVerification(QString::fromStdString(pending->user.email));
        return;
    }
    navigateAfterSignIn(deps_.session, previous, next);
}

// Enter in the confirmation field arrives here even when the button is disabled, so the loading
// state and canSubmit are tested again. The name and email validators then run, both before the
// decision, so that each field can show its message.
void SignupScreen::submit() {
    if (holds<Authenticating>(deps_.session.auth->state()) || !canSubmit()) return;
    const bool nameValid = name_->validate();
    const bool emailValid = email_->validate();
    if (!nameValid || !emailValid) return;
    const auto email = email_->text().trimmed().toStdString();
    const auto password = password_->text().toStdString();
    const auto name = name_->text().trimmed().toStdString();
    whenOnline(this, deps_.session, [auth = deps_.session.auth, email, password, name] {
        auth->add(RegisterRequested{email, password, name});
    });
}

// ---- ResetPasswordScreen

ResetPasswordScreen::ResetPasswordScreen(LegacySignInDependencies deps, QString email, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)), email_(std::move(email)) {
    // The session is needed as well as the reset holder: its timers drive the cooldown and the
    // info bars, and its navigator leaves the screen.
    requireSession(deps_, "The reset screen");
    if (!deps_.resets) throw std::invalid_argument("The reset screen needs its state holder");
    // Stores the state found on opening, so a success left over from requesting the code is not
    // taken for a new one.
    last_ = deps_.resets->state();
    setObjectName(QStringLiteral("legacyResetPasswordScreen"));
    setAccessibleName(QStringLiteral("Reset password"));
    codeCard_ = buildCodeCard();
    passwordCard_ = buildPasswordCard();
    successCard_ = buildSuccessCard();
    // The transition starts on the code card. The other two cards are given the same parent, so
    // they are owned even if never shown, and are hidden explicitly because Qt otherwise shows
    // child widgets together with their parent.
    steps_ = new StepTransition(codeCard_);
    for (auto* later : {passwordCard_, successCard_}) {
        later->setParent(steps_);
        later->hide();
    }
    scaffolded(this, steps_);
    subscription_ = listenWithPrevious(
        *deps_.resets, last_,
        [this](const PasswordResetState& previous, const PasswordResetState& next) { onState(previous, next); });
    refresh();
}

ResetPasswordScreen::~ResetPasswordScreen() = default;

QWidget* ResetPasswordScreen::buildCodeCard() {
    auto* content = new QWidget;
    auto* column = columnOf(content, 12);
    auto* caption = styledLabel(QStringLiteral("Enter 6-digit code"), AppTextStyles::fluentCaption(theme()), content);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    // Both callbacks store the code first, because refresh and submitCode read code_ and not the
    // input. The first only updates the Verify button; the second sends the code without waiting
    // for a press.
    codeInput_ = new OtpInputField(
        [this](const QString& code) {
            code_ = code;
            refresh();
        },
        [this](const QString& code) {
            code_ = code;
            submitCode();
        },
        false, content);
    named(codeInput_, QStringLiteral("resetCodeInput"), QStringLiteral("Reset code"));
    column->addWidget(codeInput_);
    verify_ = largeButton(QStringLiteral("Verify"), QStringLiteral("verifyCodeButton"), std::nullopt, content);
    column->addWidget(verify_);
    resend_ = authLink(QStringLiteral("Resend code"), QStringLiteral("resendCodeLink"), content);
    // The link and the countdown share one row, and refresh shows exactly one of them depending on
    // cooldown_.
    cooldownLabel_ = styledLabel({}, AppTextStyles::secondaryText(theme()), content);
    cooldownLabel_->setObjectName(QStringLiteral("resendCooldown"));
    column->addWidget(centredRow(
        content, {styledLabel(QStringLiteral("Didn't get it? "), AppTextStyles::secondaryText(theme()), content),
                  resend_, cooldownLabel_}));
    column->addWidget(new AuthDivider(QStringLiteral("OR"), content));
    skip_ = authLink(QStringLiteral("Skip for now"), QStringLiteral("skipForNowLink"), content);
    column->addWidget(centredRow(content, {skip_}));
    return new AuthFormCard({.title = QStringLiteral("Check your inbox"),
                             .subtitle = QStringLiteral("We sent a code to\n") + maskedEmailAddress(email_),
                             .showProgress = true,
                             .progress = 0.5,
                             .showBack = true,
                             .onBack =
                                 [this] {
                                     if (deps_.session.navigator.pop) deps_.session.navigator.pop();
                                 },
                             .icon = kMailGlyph},
                            content);
}

QWidget* ResetPasswordScreen::buildPasswordCard() {
    auto* content = new QWidget;
    auto* column = columnOf(content, 12);
    const QColor red = pick(isDarkTheme(), 0xFFFF6B6B, 0xFFD13438);
    // The banner's text is fixed; the actual reason reaches the user through the info bar raised
    // in onState.
    auto* banner = tintedFrame(QStringLiteral("resetFailedBanner"), red, 0.08, 0.2, content);
    banner->setAccessibleName(QStringLiteral("Reset failed"));
    auto* bannerLine = rowOf(banner, 8);
    bannerLine->setContentsMargins(12, 8, 12, 8);
    bannerLine->addWidget(coloredGlyph(glyph::kWarning, 16, 16, red, banner));
    bannerLine->addWidget(styledLabel(QStringLiteral("Reset failed"), AppTextStyles::fluentBody(theme(), red), banner),
                          1);
    failedBanner_ = banner;
    column->addWidget(banner);
    newPassword_ = secretBox(
        content, QStringLiteral("New password"), QStringLiteral("newPasswordField"),
        [this](const QString&) { refresh(); }, [this](const QString&) { confirm_->setFocus(); });
    column->addWidget(newPassword_);
    strength_ = strengthIndicator(QStringLiteral("newPasswordStrength"), content);
    column->addWidget(strength_);
    // The validator compares with the new password as it is at that moment. An empty confirmation
    // is not reported as a mismatch, but canSubmitPassword still refuses it.
    confirm_ = secretBox(
        content, QStringLiteral("Confirm password"), QStringLiteral("confirmPasswordField"),
        [this](const QString&) { refresh(); }, [this](const QString&) { submitPassword(); },
        [this](const QString& v) -> std::optional<QString> {
            if (!v.isEmpty() && v != newPassword_->text()) return QStringLiteral("Passwords do not match");
            return std::nullopt;
        });
    column->addWidget(confirm_);
    mismatch_ = mismatchNote(theme(), red, content);
    column->addWidget(mismatch_);
    reset_ =
        largeButton(QStringLiteral("Reset Password"), QStringLiteral("resetPasswordButton"), std::nullopt, content);
    column->addWidget(reset_);
    return new AuthFormCard({.title = QStringLiteral("Create new password"),
                             .subtitle = QStringLiteral("Your new password must be different from previous passwords"),
                             .showProgress = true,
                             .showBack = true,
                             .onBack = [this] { goTo(Step::enterCode); }},
                            content);
}

QWidget* ResetPasswordScreen::buildSuccessCard() {
    auto* content = new QWidget;
    auto* column = columnOf(content, 12);
    // This button keeps one action for good, so refresh does not need to handle it.
    backToLogin_ = named(makeButton(
                             QStringLiteral("Back to Login"), ButtonVariant::primary, ButtonSize::large,
                             [this] {
                                 if (deps_.session.navigator.popToFirst) deps_.session.navigator.popToFirst();
                             },
                             std::nullopt, content),
                         QStringLiteral("backToLoginButton"), QStringLiteral("Back to Login"));
    column->addWidget(backToLogin_);
    return new AuthFormCard({.title = QStringLiteral("Password reset!"),
                             .subtitle = QStringLiteral("Your password has been successfully updated.\nYou can now "
                                                        "sign in with your new password."),
                             .icon = glyph::kCheckMark},
                            content);
}

bool ResetPasswordScreen::canSubmitPassword() const {
    return isAcceptablePassword(newPassword_->text()) && !confirm_->text().isEmpty() &&
           confirm_->text() == newPassword_->text();
}

// Moves to a step and does nothing if it is already current. The previous card is kept for two
// reasons: the back arrow of the password card returns to the code card, and refresh updates the
// widgets of the code and password cards whichever one is showing.
void ResetPasswordScreen::goTo(Step step) {
    if (step == step_) return;
    step_ = step;
    steps_->show(step == Step::enterCode          ? codeCard_
                 : step == Step::enterNewPassword ? passwordCard_
                                                  : successCard_,
                 StepTransition::Previous::keep);
    refresh();
}

void ResetPasswordScreen::refresh() {
    const auto& state = deps_.resets->state();
    const bool busy = holds<PasswordResetLoading>(state);
    // Checking a code locks only the code card, while a general loading state locks both. With
    // VerifyCodeLoading, checking is true and busy is false, so the code input is disabled and the
    // password fields stay editable.
    const bool checking = busy || holds<VerifyCodeLoading>(state);
    codeInput_->setEnabled(!checking);
    ButtonProps verify = verify_->props();
    verify.isLoading = checking;
    // Below kLength characters the button has no action, so an incomplete code cannot be sent from
    // it.
    verify.onPressed =
        checking || code_.size() < OtpInputField::kLength ? std::function<void()>() : [this] { submitCode(); };
    verify_->setProps(verify);
    // At zero the link is visible and the countdown hidden; above zero it is the other way round,
    // with 12 giving "Resend in 12s".
    resend_->setVisible(cooldown_ == 0);
    resend_->setAction(checking ? std::function<void()>() : [this] { resendCode(); });
    cooldownLabel_->setVisible(cooldown_ > 0);
    cooldownLabel_->setText(QStringLiteral("Resend in %1s").arg(cooldown_));
    skip_->setAction(checking ? std::function<void()>() : [this] {
        if (deps_.session.navigator.popToFirst) deps_.session.navigator.popToFirst();
    });

    const auto* error = std::get_if<PasswordResetError>(&state);
    // A wrong code or a failed resend arrives as the same error type, so the operation is checked
    // to keep this banner for a failed password reset.
    failedBanner_->setVisible(error && error->operation == AuthOperation::resetPassword);
    setReadOnly(newPassword_, busy);
    setReadOnly(confirm_, busy);
    showPasswordChecks(newPassword_->text(), confirm_->text(), strength_, mismatch_);
    ButtonProps reset = reset_->props();
    reset.isLoading = busy;
    reset.isDisabled = !canSubmitPassword();
    reset.onPressed = busy ? std::function<void()>() : [this] { submitPassword(); };
    reset_->setProps(reset);
}

// Sends nothing unless the code has exactly kLength characters. A successful check comes back as
// VerifyCodeSuccess, and onState then opens the password step.
void ResetPasswordScreen::submitCode() {
    if (code_.size() != OtpInputField::kLength) return;
    deps_.resets->add(VerifyResetCodeRequested{email_.toStdString(), code_.toStdString()});
}

// The cooldown starts with the request and not with the reply, so the link disappears at once.
void ResetPasswordScreen::resendCode() {
    if (cooldown_ > 0) return;
    deps_.resets->add(ForgotPasswordRequested{email_.toStdString()});
    startCooldown();
}

// The code entered in the first step is sent again with the new password, which is why code_ has
// to survive the change of card.
void ResetPasswordScreen::submitPassword() {
    if (holds<PasswordResetLoading>(deps_.resets->state()) || !canSubmitPassword()) return;
    deps_.resets->add(
        ResetPasswordRequested{email_.toStdString(), code_.toStdString(), newPassword_->text().toStdString()});
}

// Resets the count and starts a one-second repeating timer, which is created on first use and
// reused for later resends. The refresh at the end swaps the link for the countdown without
// waiting for the first tick.
void ResetPasswordScreen::startCooldown() {
    cooldown_ = kCooldownSeconds;
    if (!timer_) timer_ = deps_.session.timers->createTimer(TimerMode::repeating, [this] { tick(); });
    timer_->start(std::chrono::seconds(1));
    refresh();
}

// From 2, the first tick shows 1 and the second reaches 0, stops the timer and brings the link
// back. The count never goes below zero, even if one more tick arrives.
void ResetPasswordScreen::tick() {
    if (cooldown_ > 0) --cooldown_;
    if (cooldown_ == 0 && timer_) timer_->stop();
    refresh();
}

// Turns a new state into a change of step or an info bar. Successes count only when newly entered,
// so a repeated VerifyCodeSuccess does not pull the user back to the password step after the back
// arrow was used.
void ResetPasswordScreen::onState(const PasswordResetState& previous, const PasswordResetState& next) {
    refresh();
    auto& timers = *deps_.session.timers;
    const bool entered = previous.index() != next.index();
    if (holds<VerifyCodeSuccess>(next) && entered) return goTo(Step::enterNewPassword);
    if (holds<ResetPasswordSuccess>(next) && entered) return goTo(Step::success);
    // A resent code leaves the user on the current step and only shows the holder's message for
    // three seconds.
    if (const auto* sent = std::get_if<ForgotPasswordSuccess>(&next); sent && entered) {
        displayInfoBar(this, {.title = QString::fromStdString(sent->message), .severity = InfoBarSeverity::success},
                       std::chrono::seconds(3), timers);
        return;
    }
    if (const auto* error = std::get_if<PasswordResetError>(&next)) {
        // Errors of every reset operation are reported here, for five seconds each. The same text
        // directly after itself is skipped; after any other state in between it is shown again.
        const auto* before = std::get_if<PasswordResetError>(&previous);
        if (before && before->message == error->message) return;
        displayInfoBar(this, {.title = QString::fromStdString(error->message), .severity = InfoBarSeverity::error},
                       std::chrono::seconds(5), timers);
    }
}

}  // namespace tolvo
