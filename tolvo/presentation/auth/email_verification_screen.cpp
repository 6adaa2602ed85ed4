/*
 * Lets the user type a mailed code, ask for a new one or skip, and leaves for the next route once
 * the session says so. User actions only send events to the e-mail verification holder; its states
 * come back through onVerification(), which updates the flags and calls refresh() to bring the
 * controls into line. Navigation is left to onSession(), so a verified code by itself shows a
 * waiting card and does not change the route. The countdown and the short notices run on the
 * timers passed in with the dependencies.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "presentation/auth/account_screens.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

template <class S, class V>
bool holds(const V& v) {
    return std::holds_alternative<S>(v);
}

// How long the error bar and the "Code sent!" row stay up.
constexpr std::chrono::seconds kErrorTime{5};
constexpr std::chrono::seconds kCodeSentTime{3};

QColor successGreen(bool dark) {
    return dark ? QColor(0x54, 0xB0, 0x54) : QColor(0x0F, 0x7B, 0x0F);
}

// Equal stretches on both sides keep the items in the middle. Hidden items take no room in the
// layout, so the resend row centres itself again when its ring, link and countdown replace one
// another.
QWidget* centredRow(QWidget* parent, std::initializer_list<QWidget*> items, const QString& name) {
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addStretch(1);
    for (auto* w : items) line->addWidget(w, 0, Qt::AlignVCenter);
    line->addStretch(1);
    return row;
}

}  // namespace

EmailVerificationScreen::EmailVerificationScreen(AccountScreenDependencies deps, QString email, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)), email_(std::move(email)) {
    // Checked before any widget is built, since refresh() and the listeners use these three
    // without testing them. The navigator and the workspace and organization holders are optional
    // and tested where they are used.
    if (!deps_.auth || !deps_.emailVerification || !deps_.timers)
        throw std::invalid_argument("The e-mail verification screen needs its holders and timers");
    setObjectName(QStringLiteral("emailVerificationScreen"));
    setAccessibleName(QStringLiteral("Verify your email"));
    // The cast relies on buildEntry() returning the card itself and not a wrapper around it.
    entryCard_ = static_cast<AuthFormCard*>(buildEntry());
    steps_ = new StepTransition(entryCard_, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(new AuthScaffold(steps_, this));

    verificationSubscription_ =
        deps_.emailVerification->listen([this](const EmailVerificationState& s) { onVerification(s); });
    authSubscription_ = deps_.auth->listen([this](const AuthState& s) { onSession(s); });
    // Comes last because it ends in refresh(), which touches the widgets made by buildEntry() and
    // reads the holder's state.
    startCountdown();
}

EmailVerificationScreen::~EmailVerificationScreen() = default;

AuthFormCard* EmailVerificationScreen::card() const {
    return step_ == Step::success && successCard_ ? successCard_ : entryCard_;
}

QWidget* EmailVerificationScreen::buildEntry() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    banner_ = new AuthErrorBanner(AuthOperation::emailVerification, content);
    banner_->setObjectName(QStringLiteral("verificationErrorBanner"));
    banner_->setAccessibleName(banner_->title());
    column->addWidget(banner_);
    auto* caption = styledLabel(QStringLiteral("Enter 6-digit code"), AppTextStyles::secondaryText(theme()), content);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    // The first callback just records the input. The second stores the code as well before it
    // submits, because verifyAction() reads typed_ and not an argument.
    code_ = new OtpInputField([this](const QString& code) { typed_ = code; },
                              [this](const QString& code) {
                                  typed_ = code;
                                  verifyAction();
                              },
                              false, content);
    code_->setObjectName(QStringLiteral("verificationCode"));
    code_->setAccessibleName(QStringLiteral("Verification code"));
    column->addWidget(code_);
    ButtonProps props;
    props.text = QStringLiteral("Verify Email");
    props.icon = glyph::kCheckMark;
    props.size = ButtonSize::large;
    // No action is set here; refresh() supplies it together with the loading and disabled flags.
    verify_ = new ButtonWidget(props, content);
    verify_->setObjectName(QStringLiteral("verifyEmailButton"));
    verify_->setAccessibleName(props.text);
    column->addWidget(verify_);

    auto* check = new GlyphView(glyph::kCheckMark, 16, content);
    check->setColor(successGreen(isDarkTheme()));
    codeSentLabel_ = styledLabel(QStringLiteral("Code sent!"),
                                 AppTextStyles::fluentBody(theme(), successGreen(isDarkTheme())), content);
    codeSentLabel_->setObjectName(QStringLiteral("codeSentLabel"));
    codeSentRow_ = centredRow(content, {check, codeSentLabel_}, QStringLiteral("codeSentRow"));
    column->addWidget(codeSentRow_);

    auto* prompt =
        styledLabel(QStringLiteral("Didn't receive the code? "), AppTextStyles::secondaryText(theme()), content);
    resendRing_ = new SpinningRing(14, 2, content);
    resend_ = new AuthLink(
        QStringLiteral("Resend code"), [this] { resendAction(); }, content);
    resend_->setObjectName(QStringLiteral("resendCodeLink"));
    resend_->setAccessibleName(QStringLiteral("Resend code"));
    countdownLabel_ = styledLabel(resendCountdownText(countdown_), AppTextStyles::secondaryText(theme()), content);
    countdownLabel_->setObjectName(QStringLiteral("resendCountdown"));
    // The row holds the ring, the link and the countdown at once, and refresh() decides which of
    // them shows.
    promptRow_ = centredRow(content, {prompt, resendRing_, resend_, countdownLabel_}, QStringLiteral("resendRow"));
    column->addWidget(promptRow_);
    column->addWidget(new AuthDivider(QStringLiteral("OR"), content));
    skip_ = new AuthLink(
        QStringLiteral("Skip for now"), [this] { skipAction(); }, content);
    skip_->setObjectName(QStringLiteral("skipVerificationLink"));
    skip_->setAccessibleName(QStringLiteral("Skip for now"));
    column->addWidget(centredRow(content, {skip_}, QStringLiteral("skipRow")));

    auto* card =
        new AuthFormCard({.title = QStringLiteral("Verify your email"),
                          .subtitle = QStringLiteral("We sent a verification code to\n") + maskedEmailAddress(email_),
                          .showProgress = true,
                          .progress = 0.75,
                          .showBack = false,
                          .icon = char32_t(0xE715)},
                         content);
    card->setObjectName(QStringLiteral("verificationCard"));
    return card;
}

// Built only when verification completes. The card offers nothing to press: it stays until
// onSession() replaces the route.
QWidget* EmailVerificationScreen::buildSuccess() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(16);
    column->addWidget(new SpinningRing(36, 4.5, content), 0, Qt::AlignHCenter);
    auto* wait = styledLabel(QStringLiteral("Please wait..."), AppTextStyles::secondaryText(theme()), content);
    wait->setAlignment(Qt::AlignCenter);
    column->addWidget(wait);
    auto* card = new AuthFormCard(
        {.title = QStringLiteral("Email verified!"),
         .subtitle = QStringLiteral("Your email has been successfully verified.\nRedirecting to the app..."),
         .showProgress = false,
         .showBack = false,
         .icon = glyph::kCheckMark},
        content);
    card->setObjectName(QStringLiteral("verifiedCard"));
    return card;
}

bool EmailVerificationScreen::inProgress() const {
    return holds<EmailVerificationInProgress>(deps_.emailVerification->state());
}

// The old timer is dropped before the new one starts, so two of them never lower the countdown
// together. It does not set countdown_ itself; a caller that wants a full wait does so first.
void EmailVerificationScreen::startCountdown() {
    countdownTimer_.reset();
    countdownTimer_ = deps_.timers->startRepeating(std::chrono::seconds(1), [this] { tick(); });
    refresh();
}

void EmailVerificationScreen::tick() {
    if (countdown_ > 0) --countdown_;
    // From 1 the count drops to 0, the timer stops and refresh() swaps the label for the link. The
    // timer is stopped and not reset, because this code runs inside that timer's own callback.
    if (countdown_ <= 0 && countdownTimer_) countdownTimer_->stop();
    refresh();
}

// Derives the whole entry card from the holder's state, typed_ and the flags, so it can be called
// after any change. Once the success step is reached it does nothing.
void EmailVerificationScreen::refresh() {
    if (step_ != Step::enterCode) return;
    const bool busy = inProgress();
    banner_->setVisible(holds<EmailVerificationError>(deps_.emailVerification->state()));
    for (int i = 0; i < OtpInputField::kLength; ++i) code_->box(i)->setEnabled(!busy);
    ButtonProps props = verify_->props();
    props.isLoading = busy;
    props.isDisabled = typed_.size() != OtpInputField::kLength;
    // An empty function takes the action away while a check is running; the two links below are
    // treated the same way, which greys them.
    props.onPressed = busy ? std::function<void()>() : [this] { verifyAction(); };
    verify_->setProps(props);
    codeSentRow_->setVisible(codeSent_);
    promptRow_->setVisible(!codeSent_);
    // One of three shows at a time: the ring while a mail is being sent, the countdown from 1
    // upwards, the link below 1. With resending_ false, a count of 12 shows the label and a count
    // of 0 the link. While codeSent_ is set the whole row is hidden instead.
    resendRing_->setVisible(resending_);
    resend_->setVisible(!resending_ && countdown_ < 1);
    resend_->setAction(busy ? std::function<void()>() : [this] { resendAction(); });
    countdownLabel_->setVisible(!resending_ && countdown_ >= 1);
    countdownLabel_->setText(resendCountdownText(countdown_));
    skip_->setAction(busy ? std::function<void()>() : [this] { skipAction(); });
}

void EmailVerificationScreen::verifyAction() {
    // The conditions of the button are tested again because the code field calls this directly,
    // without going through the button.
    if (inProgress() || typed_.size() != OtpInputField::kLength) return;
    deps_.emailVerification->add(VerifyEmailRequested{email_.toStdString(), typed_.toStdString()});
}

void EmailVerificationScreen::resendAction() {
    if (countdown_ >= 1 || resending_) return;
    // The flags are set before the event goes out, so an answer that arrives during add() is not
    // overwritten. resending_ stays set until the holder reports either a sent mail or an error.
    resending_ = true;
    codeSent_ = false;
    refresh();
    deps_.emailVerification->add(SendVerificationEmailRequested{});
}

// Does not navigate: the screen is left when the session changes in response.
void EmailVerificationScreen::skipAction() {
    deps_.emailVerification->add(SkipEmailVerification{});
}

void EmailVerificationScreen::onVerification(const EmailVerificationState& state) {
    // After the route has been replaced nothing more is updated, and the initial state carries no
    // news.
    if (left_ || holds<EmailVerificationInitial>(state)) return;
    if (const auto* error = std::get_if<EmailVerificationError>(&state)) {
        resending_ = false;
        // The same message repeated brings up a single bar. A new attempt clears lastError_ below,
        // so the same failure of a later attempt is announced again.
        if (error->message != lastError_) {
            lastError_ = error->message;
            displayInfoBar(this, {.title = QString::fromStdString(error->message), .severity = InfoBarSeverity::error},
                           kErrorTime, *deps_.timers);
        }
    } else if (holds<EmailVerificationCompleted>(state)) {
        // A second completed state must not build another card or restart the transition.
        if (step_ != Step::success) {
            step_ = Step::success;
            countdownTimer_.reset();
            successCard_ = static_cast<AuthFormCard*>(buildSuccess());
            steps_->show(successCard_);
            setAccessibleName(successCard_->title());
        }
    } else if (holds<VerificationEmailSent>(state)) {
        resending_ = false;
        codeSent_ = true;
        // Set before startCountdown(), whose refresh() already shows the new value.
        countdown_ = kCountdownSeconds;
        startCountdown();
        // The countdown keeps running behind the notice, so the label reappears about three
        // seconds further down. Assigning the timer also replaces the one of an earlier notice.
        codeSentTimer_ = deps_.timers->startSingleShot(kCodeSentTime, [this] {
            codeSent_ = false;
            refresh();
        });
    } else if (holds<EmailVerificationInProgress>(state)) {
        lastError_.reset();
    }
    refresh();
}

// The first state with a destination wins. Other session states leave the screen where it is.
void EmailVerificationScreen::onSession(const AuthState& state) {
    if (left_) return;
    const auto replace = [this](const char* route) {
        // Set before navigating, so that state changes set off by the new route cannot replace it
        // a second time.
        left_ = true;
        countdownTimer_.reset();
        if (deps_.navigator.replace) deps_.navigator.replace(QLatin1String(route), {});
    };
    if (holds<AuthenticatedInitializing>(state)) {
        replace("/initializing");
    } else if (const auto* signedIn = std::get_if<Authenticated>(&state)) {
        // The workspace is selected and the organization loads are requested before the route
        // changes, so these events are already sent when the home page is opened. A missing
        // holder, or a session with no selected workspace, simply skips its step.
        if (signedIn->selectedWorkspaceId && deps_.currentWorkspace)
            deps_.currentWorkspace->add(SelectWorkspace{*signedIn->selectedWorkspaceId});
        if (deps_.organizations) deps_.organizations->add(LoadOrganizations{false});
        if (deps_.currentOrganization) deps_.currentOrganization->add(LoadCurrentOrganization{});
        replace("/home");
    } else if (holds<AuthenticatedNeedsWorkspace>(state)) {
        replace("/create-workspace");
    }
}

}  // namespace tolvo
