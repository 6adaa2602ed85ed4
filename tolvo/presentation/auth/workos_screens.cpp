/*
 * Builds the sign-in pages (the sign-in and sign-up form, the code entry page, and the forgotten
 * and reset password pages) and the glue between them. The widgets hold little state of their own:
 * user actions become events added to the bloc in deps.workos, and that bloc's states come back
 * through listen() callbacks, which call refresh() to derive the look of the page again. Some
 * states also open a further page through the navigator, using route names and argument keys that
 * generateRoute() must recognise. A finished sign-in is passed on to the session bloc by
 * forwardSignInToSession(), and navigateAfterSignIn() turns the resulting session changes into
 * route changes.
 */
#include "presentation/auth/workos_screens.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/future.h"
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

constexpr const char* kNoConnection = "Please check your internet connection and try again.";

// Returns the same pointer with its own type, so a call can wrap a `new` expression and still be
// assigned to a typed member. The object name is the key for findChild() and style sheets; the
// label is what assistive tools read out.
template <class W>
W* named(W* widget, const QString& objectName, const QString& label) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(label);
    return widget;
}

// Tests which alternative a state variant currently holds, ignoring its contents. Where the
// contents are needed, the code uses std::get_if instead.
template <class S, class V>
bool holds(const V& v) {
    return std::holds_alternative<S>(v);
}

// An empty result means the address is valid; otherwise it holds the message to show. Callers
// therefore read `!emailProblem(x)` as "x is fine".
std::optional<QString> emailProblem(const QString& value) {
    const auto problem = ErrorHandler::validateEmail(value.toStdString());
    if (!problem) return std::nullopt;
    return QString::fromStdString(*problem);
}

// Locks the text without disabling the field, so its contents can still be selected and copied
// while a request runs. A field without a line edit is left alone.
void setReadOnly(TextFieldWidget* field, bool readOnly) {
    if (field->lineEdit()) field->lineEdit()->setReadOnly(readOnly);
}

// Equal stretches on both sides keep the items in the middle. Adding a widget to the layout also
// reparents it to the new row, whatever parent it was created with, so an item's parentWidget() is
// this row; WorkOSAuthForm::refresh() relies on that to hide the row around the cancel link.
QWidget* centred(QWidget* parent, std::initializer_list<QWidget*> items) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addStretch(1);
    for (auto* w : items) line->addWidget(w);
    line->addStretch(1);
    return row;
}

void showError(QWidget* context, const AuthScreenDependencies& deps, const QString& message) {
    ErrorNotices::showError(context, message, *deps.timers);
}

// Bloc states carry their messages as std::string; this overload converts them and hands over to
// the QString one, so callers can pass either kind.
void showError(QWidget* context, const AuthScreenDependencies& deps, const std::string& message) {
    showError(context, deps, QString::fromStdString(message));
}

// Names only the reveal button inside the field; the field itself is returned for the caller to
// name, because its label differs from page to page. Leaving out the validator leaves the props
// without one, as the reset page does, since that page makes its checks in submit().
TextFieldWidget* passwordBox(QWidget* parent, const QString& placeholder, std::function<void(const QString&)> changed,
                             std::function<void(const QString&)> submitted,
                             std::function<std::optional<QString>(const QString&)> validator = {}) {
    TextFieldProps props;
    props.placeholder = placeholder;
    props.obscureText = true;
    props.showVisibilityToggle = true;
    props.onChanged = std::move(changed);
    props.onSubmitted = std::move(submitted);
    props.validator = std::move(validator);
    auto* field = new TextFieldWidget(props, parent);
    named(field->visibilityToggle(), QStringLiteral("passwordReveal"), QStringLiteral("Show password"));
    return field;
}

}  // namespace

// Two outcomes count as a completed external sign-in: a plain success, sent on with no invitation,
// and a sign-in with a pending invitation, which travels along in the last field. Every other
// state is ignored. The callback keeps `to` by reference, so that bloc has to outlive the
// listening.
Subscription forwardSignInToSession(WorkOSAuthBloc& from, AuthBloc& to) {
    return from.listen([&to](const WorkOSAuthState& state) {
        if (const auto* done = std::get_if<WorkOSAuthSuccess>(&state))
            to.add(
                ExternalAuthCompleted{done->user, done->accessToken, done->expiresAt, done->workspaceId, std::nullopt});
        else if (const auto* invited = std::get_if<WorkOSPendingInvitation>(&state))
            to.add(ExternalAuthCompleted{invited->user, invited->accessToken, invited->expiresAt, invited->workspaceId,
                                         invited->invitation});
    });
}

QString signInUnavailableText() {
    return QStringLiteral(
        "Sign-in is not available: no backend is set up for this copy of Tolvo. Your work stays on this computer.");
}

// A missing signInAvailable callback counts as available; only a callback that returns false
// withdraws sign-in.
bool signInOffered(const AuthScreenDependencies& deps) {
    return !deps.signInAvailable || deps.signInAvailable();
}

// Runs `send` only if sign-in is offered and the connection check passes. The check may block, so
// it runs in the background, and `send` runs later, not before this function returns. Callers must
// therefore capture the values they want to send instead of reading the fields again inside
// `send`.
void whenOnline(QWidget* context, const AuthScreenDependencies& deps, std::function<void()> send) {
    if (!signInOffered(deps)) return showError(context, deps, signInUnavailableText());
    // The page can be closed while the check is still running. The guarded pointer becomes null
    // when the widget is destroyed, and then neither the error nor `send` runs.
    const QPointer<QWidget> alive(context);
    // Copies the check and the timers pointer out of `deps`, since the struct belongs to a widget
    // that may be gone by the time the continuation runs. With no hasConnection callback the
    // result is true and the request goes ahead.
    runInBackground([check = deps.hasConnection] {
        return !check || check();
    }).then([alive, timers = deps.timers, send = std::move(send)](bool online) {
        if (!alive) return;
        if (!online) {
            ErrorNotices::showError(alive, QString::fromLatin1(kNoConnection), *timers);
            return;
        }
        send();
    });
}

// Maps a change of session state to a route. In each branch the route change is the last step, so
// nothing is read from `deps` once the navigator has been called.
void navigateAfterSignIn(const AuthScreenDependencies& deps, const AuthState& previous, const AuthState& next) {
    // Compares the kind of state, not its contents. Going from Authenticated to Authenticated with
    // another workspace has equal indexes and does nothing, so an update within a session does not
    // throw the user back to "/home" or reload the organizations.
    if (previous.index() == next.index()) return;
    const auto replace = [&deps](const char* route) {
        if (deps.navigator.replace) deps.navigator.replace(QLatin1String(route), {});
    };
    if (holds<AuthenticatedInitializing>(next)) {
        replace("/initializing");
    } else if (const auto* signedIn = std::get_if<Authenticated>(&next)) {
        // The workspace selection and both load events are added before the route changes, so they
        // are already on their way when "/home" opens. Each bloc is optional and is skipped when
        // null.
        if (signedIn->selectedWorkspaceId && deps.currentWorkspace)
            deps.currentWorkspace->add(SelectWorkspace{*signedIn->selectedWorkspaceId});
        if (deps.organizations) deps.organizations->add(LoadOrganizations{false});
        if (deps.currentOrganization) deps.currentOrganization->add(LoadCurrentOrganization{});
        replace("/home");
    } else if (const auto* invited = std::get_if<PendingInvitationAvailable>(&next)) {
        // An invitation goes to a callback and leaves the current route in place, unlike the other
        // branches.
        if (deps.showJoinOrganization) deps.showJoinOrganization(*invited);
    } else if (holds<AuthenticatedNeedsWorkspace>(next)) {
        replace("/create-workspace");
    }
}

// ---- WorkOSAuthForm

WorkOSAuthForm::WorkOSAuthForm(AuthScreenDependencies deps, std::function<void(bool)> onModeChanged,
                               std::function<void(std::optional<QString>)> onForgotPassword, QWidget* parent)
    : Themed<QWidget>(parent),
      deps_(std::move(deps)),
      onModeChanged_(std::move(onModeChanged)),
      onForgotPassword_(std::move(onForgotPassword)) {
    setObjectName(QStringLiteral("workosAuthForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Read once, here; refresh() uses the stored value for the buttons and the links. whenOnline()
    // asks signInOffered() again for each request it handles, so a later change is noticed there
    // but does not alter the look of the form.
    offered_ = signInOffered(deps_);
    unavailable_ =
        styledLabel(signInUnavailableText(),
                    AppTextStyles::fluentBody(theme(), pick(theme().isDark(), 0xFFE8A317, 0xFFD4920A)), this);
    named(unavailable_, QStringLiteral("signInUnavailableNotice"), signInUnavailableText());
    unavailable_->setWordWrap(true);
    unavailable_->setVisible(!offered_);
    column->addWidget(unavailable_);
    google_ = new SocialLoginButton(OAuthProvider::google, this);
    github_ = new SocialLoginButton(OAuthProvider::github, this);
    column->addWidget(google_);
    column->addWidget(github_);
    cancelOAuth_ = named(new AuthLink(QStringLiteral("Cancel"), {}, this), QStringLiteral("cancelOAuth"),
                         QStringLiteral("Cancel"));
    // The link gets its action once and keeps it; refresh() shows or hides its whole row instead.
    cancelOAuth_->setAction([this] { deps_.workos->add(OAuthCancelled{}); });
    column->addWidget(centred(this, {cancelOAuth_}));
    column->addWidget(new AuthDivider(QStringLiteral("or continue with email"), this));

    TextFieldProps nameProps;
    nameProps.placeholder = QStringLiteral("Full name");
    // The name is demanded only in sign-up mode. In sign-in mode this validator passes, so
    // submit() can validate all three fields without the hidden one blocking it. A name made only
    // of spaces counts as empty.
    nameProps.validator = [this](const QString& v) -> std::optional<QString> {
        if (signUp_ && v.trimmed().isEmpty()) return QStringLiteral("Please enter your name");
        return std::nullopt;
    };
    nameProps.onSubmitted = [this](const QString&) { submit(); };
    name_ = named(new TextFieldWidget(nameProps, this), QStringLiteral("fullNameField"), QStringLiteral("Full name"));
    column->addWidget(name_);

    TextFieldProps emailProps;
    emailProps.placeholder = QStringLiteral("Email address");
    emailProps.keyboardType = Qt::ImhEmailCharactersOnly;
    emailProps.validator = [](const QString& v) { return emailProblem(v); };
    // Each edit re-decides whether the e-mail link can be asked for.
    emailProps.onChanged = [this](const QString&) { refresh(); };
    emailProps.onSubmitted = [this](const QString&) { submit(); };
    email_ =
        named(new TextFieldWidget(emailProps, this), QStringLiteral("emailField"), QStringLiteral("Email address"));
    column->addWidget(email_);

    // Each edit calls refresh(), which the requirements list needs to follow the text. The
    // validator reads signUp_ when it runs, not when it is created, so one field serves both modes
    // after toggleMode().
    password_ = passwordBox(
        this, QStringLiteral("Password"), [this](const QString&) { refresh(); }, [this](const QString&) { submit(); },
        [this](const QString& v) -> std::optional<QString> {
            const auto problem = ErrorHandler::validatePassword(v.toStdString(), signUp_);
            if (!problem) return std::nullopt;
            return QString::fromStdString(*problem);
        });
    named(password_, QStringLiteral("passwordField"), QStringLiteral("Password"));
    column->addWidget(password_);
    requirements_ = new PasswordRequirementsIndicator(this);
    column->addWidget(requirements_);

    forgotRow_ = new QWidget(this);
    auto* forgotLine = new QHBoxLayout(forgotRow_);
    forgotLine->setContentsMargins(0, 0, 0, 0);
    forgotLine->addStretch(1);
    forgot_ = named(new AuthLink(QStringLiteral("Forgot password?"), {}, forgotRow_),
                    QStringLiteral("forgotPasswordLink"), QStringLiteral("Forgot password?"));
    forgotLine->addWidget(forgot_);
    column->addWidget(forgotRow_);

    ButtonProps submitProps;
    submitProps.text = QStringLiteral("Sign in");
    submitProps.size = ButtonSize::large;
    submit_ = named(new ButtonWidget(submitProps, this), QStringLiteral("submitButton"), QStringLiteral("Sign in"));
    column->addWidget(submit_);

    magicLink_ = named(new AuthLink(QStringLiteral("Sign in with email link"), {}, this),
                       QStringLiteral("magicLinkLink"), QStringLiteral("Sign in with email link"));
    magicSending_ = styledLabel(QStringLiteral("Sending magic link..."), AppTextStyles::fluentCaption(theme()), this);
    magicSending_->setObjectName(QStringLiteral("magicLinkSending"));
    // The link and the "Sending" caption share one row and swap places in refresh(), so the row
    // stays while the request runs.
    magicRow_ = centred(this, {magicLink_, magicSending_});
    column->addWidget(magicRow_);

    togglePrompt_ = styledLabel(QStringLiteral("Don't have an account? "), AppTextStyles::secondaryText(theme()), this);
    toggle_ = named(new AuthLink(
                        QStringLiteral("Sign up"), [this] { toggleMode(); }, this),
                    QStringLiteral("modeToggleLink"), QStringLiteral("Sign up"));
    column->addWidget(centred(this, {togglePrompt_, toggle_}));

    google_->setAccessibleName(google_->label());
    github_->setAccessibleName(github_->label());
    // Subscribing and the first refresh() come last because refresh() touches nearly every widget
    // created above; a call before they exist would go through unset pointers.
    subscription_ = deps_.workos->listen([this](const WorkOSAuthState&) { refresh(); });
    refresh();
}

// True while the bloc is working on a request that the form must not overlap. The password reset
// state is in the list because the same bloc also serves the password pages. refresh() locks the
// fields with this, and submit() uses it to ignore repeated presses.
bool WorkOSAuthForm::isBusy() const {
    const auto& s = deps_.workos->state();
    return holds<WorkOSAuthenticating>(s) || holds<MagicLinkSending>(s) || holds<OAuthInProgress>(s) ||
           holds<WorkOSPasswordResetting>(s);
}

// Recomputes the whole form from three inputs: the bloc's state, the mode in signUp_ and the
// current field texts. It keeps no record of what it showed before, so it can be called after any
// change and in any order.
void WorkOSAuthForm::refresh() {
    const auto& state = deps_.workos->state();
    const bool busy = isBusy();
    const auto* oauth = std::get_if<OAuthInProgress>(&state);
    const bool sendingLink = holds<MagicLinkSending>(state);
    // Returns an empty function when sign-in is not offered, which leaves the provider button
    // without an action.
    const auto providerAction = [this](OAuthProvider provider) -> std::function<void()> {
        if (!offered_) return {};
        return [this, provider] { deps_.workos->add(OAuthLoginRequested{provider}); };
    };
    // While a provider sign-in runs, both buttons lose their action, but only the chosen one is
    // marked as in progress. With OAuthInProgress for github, this call passes an empty action and
    // false, and the next passes an empty action and true.
    google_->setState(oauth ? std::function<void()>() : providerAction(OAuthProvider::google),
                      oauth && oauth->provider == OAuthProvider::google);
    github_->setState(oauth ? std::function<void()>() : providerAction(OAuthProvider::github),
                      oauth && oauth->provider == OAuthProvider::github);
    // Hides the row made by centred(), not just the link, so that no empty line with its spacing
    // stays behind in the column.
    cancelOAuth_->parentWidget()->setVisible(oauth != nullptr);

    name_->setVisible(signUp_);
    for (auto* field : {name_, email_, password_}) setReadOnly(field, busy);
    password_->lineEdit()->setPlaceholderText(signUp_ ? QStringLiteral("Create a password")
                                                      : QStringLiteral("Password"));
    const QString password = password_->text();
    requirements_->setVisible(signUp_ && !password.isEmpty());
    // isVisibleTo() tells whether the list would show once the form does. isVisible() would be
    // false until the window is on screen, and the list would then miss its password.
    if (requirements_->isVisibleTo(this)) requirements_->setPassword(password);

    forgotRow_->setVisible(!signUp_);
    forgot_->setAction(busy || !offered_ ? std::function<void()>() : [this] { forgotPassword(); });

    // Starts from the button's current props so that settings made in the constructor, such as the
    // size, survive; only the fields assigned below change.
    ButtonProps props = submit_->props();
    const QString idle = signUp_ ? QStringLiteral("Create account") : QStringLiteral("Sign in");
    // Sending an e-mail link disables the button but does not put it in its loading state, because
    // that request has its own caption further down. For MagicLinkSending, busy is true and
    // spinning is false, so the text stays "Sign in".
    const bool spinning = busy && !sendingLink;
    props.text = spinning ? (signUp_ ? QStringLiteral("Creating account...") : QStringLiteral("Signing in...")) : idle;
    props.isLoading = spinning;
    props.isDisabled = busy || !offered_;
    props.onPressed = [this] { submit(); };
    submit_->setProps(props);
    submit_->setAccessibleName(props.text);

    magicRow_->setVisible(!signUp_);
    magicSending_->setVisible(sendingLink);
    magicLink_->setVisible(!sendingLink);
    const QString email = email_->text().trimmed();
    // The link works only with an address that passes validation. The empty check comes first, so
    // the validator is not run on a blank field.
    const bool linkable = offered_ && !busy && !email.isEmpty() && !emailProblem(email);
    magicLink_->setAction(linkable ? std::function<void()>([this] { requestMagicLink(); }) : std::function<void()>());

    togglePrompt_->setText(signUp_ ? QStringLiteral("Already have an account? ")
                                   : QStringLiteral("Don't have an account? "));
    toggle_->setText(signUp_ ? QStringLiteral("Sign in") : QStringLiteral("Sign up"));
}

// Reached from the button and from the submit callbacks of all three fields, so the busy check has
// to be here as well as in the button's disabled state.
void WorkOSAuthForm::submit() {
    if (isBusy()) return;
    bool valid = true;
    // validate() stands on the left of && so that it runs for each field even after one has
    // failed. With the operands swapped, the first failure would skip the rest and their errors
    // would not appear.
    for (auto* field : {name_, email_, password_}) valid = field->validate() && valid;
    if (!valid) return;
    // The texts are copied before the connection check starts, so edits made meanwhile do not
    // change what is sent. The address and name are trimmed; the password is not, since spaces may
    // be part of it. The callbacks capture the bloc pointer and these copies, not the form.
    const auto email = email_->text().trimmed().toStdString();
    const auto password = password_->text().toStdString();
    if (signUp_) {
        const auto name = name_->text().trimmed().toStdString();
        whenOnline(this, deps_, [bloc = deps_.workos, email, password, name] {
            bloc->add(WorkOSSignUpRequested{email, password, name});
        });
    } else {
        whenOnline(this, deps_, [bloc = deps_.workos, email, password] {
            bloc->add(WorkOSSignInRequested{email, password});
        });
    }
}

void WorkOSAuthForm::requestMagicLink() {
    const auto email = email_->text().trimmed();
    // refresh() already gives the link no action for an empty address; this check repeats the rule
    // at the point of sending.
    if (email.isEmpty()) return showError(this, deps_, QStringLiteral("Please enter your email address"));
    whenOnline(this, deps_, [bloc = deps_.workos, e = email.toStdString()] { bloc->add(MagicLinkRequested{e}); });
}

// The mode flips first, so that everything after it, the validators included, sees the new mode.
// The password and name are dropped but the address is kept, as it is useful in both modes. Errors
// from the old mode are cleared because its rules no longer apply.
void WorkOSAuthForm::toggleMode() {
    signUp_ = !signUp_;
    password_->setText({});
    name_->setText({});
    for (auto* field : {name_, email_, password_}) field->clearError();
    refresh();
    if (onModeChanged_) onModeChanged_(signUp_);
    // The other form opens on its first field, not on the link back; once the press that
    // switched has ended (it leaves the keys on the link).
    QTimer::singleShot(0, this, [this] {
        // Focus moves only if it is still on the toggle link. If the user has already gone to
        // another field by the time this runs, it stays there.
        if (window()->focusWidget() != toggle_) return;
        TextFieldWidget* first = signUp_ ? name_ : email_;
        if (first->lineEdit() && first->lineEdit()->isVisible()) first->lineEdit()->setFocus(Qt::TabFocusReason);
    });
}

// A callback given to the constructor takes precedence over the navigator. An empty address is
// passed as a null QVariant, which generateRoute() turns into "no address", so the next page opens
// with a blank field.
void WorkOSAuthForm::forgotPassword() {
    const auto email = email_->text().trimmed();
    const std::optional<QString> given = email.isEmpty() ? std::nullopt : std::optional(email);
    if (onForgotPassword_) return onForgotPassword_(given);
    QVariantMap args;
    args[QStringLiteral("email")] = given ? QVariant(*given) : QVariant();
    if (deps_.navigator.push) deps_.navigator.push(QStringLiteral("/auth/forgot-password"), args);
}

// ---- WorkOSAuthScreen

namespace {

QString cardTitle(bool signUp) {
    return signUp ? QStringLiteral("Create your account") : QStringLiteral("Welcome back");
}
QString cardSubtitle(bool signUp) {
    return signUp ? QStringLiteral("Sign up to get started with Tolvo")
                  : QStringLiteral("Sign in to continue to Tolvo");
}

}  // namespace

WorkOSAuthScreen::WorkOSAuthScreen(AuthScreenDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("workosAuthScreen"));
    setAccessibleName(QStringLiteral("Sign in"));
    // The callback uses card_, which is only assigned by the next statement. That works because
    // the form calls it from toggleMode(), not from its constructor. The card in turn takes the
    // finished form as its content, so the two cannot be created the other way round.
    form_ =
        new WorkOSAuthForm(deps_, [this](bool signUp) { card_->setTexts(cardTitle(signUp), cardSubtitle(signUp)); });
    card_ = new AuthFormCard({.title = cardTitle(false), .subtitle = cardSubtitle(false), .showProgress = true}, form_);
    scaffold_ = new AuthScaffold(card_, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scaffold_);
    workosSubscription_ = deps_.workos->listen([this](const WorkOSAuthState& s) { onWorkOSState(s); });
    if (deps_.auth) {
        // The current state is stored before listening starts, so the first change is compared
        // with the state at the time the page was built and not with an empty one.
        lastSession_ = deps_.auth->state();
        sessionSubscription_ = deps_.auth->listen([this](const AuthState& next) {
            // Stores the new state and hands back the old one in a single step, before onSession()
            // runs. Since onSession() may replace this page, no member is touched after it.
            const auto previous = std::exchange(lastSession_, next);
            onSession(previous, next);
        });
    }
}

// The three error states end in a message; whatever is left is offered to openFollowUpPage(),
// which ignores states that have no page.
void WorkOSAuthScreen::onWorkOSState(const WorkOSAuthState& state) {
    if (const auto* e = std::get_if<WorkOSEmailError>(&state)) return showError(this, deps_, e->message);
    if (const auto* e = std::get_if<MagicLinkError>(&state)) return showError(this, deps_, e->message);
    if (const auto* e = std::get_if<OAuthError>(&state)) return showError(this, deps_, e->message);
    openFollowUpPage(deps_.navigator, state);
}

// Returns true only if it asked the navigator to open a page. The argument keys are a contract
// with generateRoute(), which returns no page for these two routes when one of its required keys
// is missing.
bool openFollowUpPage(const AuthNavigator& navigator, const WorkOSAuthState& state) {
    if (!navigator.push) return false;
    if (const auto* pending = std::get_if<WorkOSEmailVerificationPending>(&state)) {
        navigator.push(QStringLiteral("/auth/verification"),
                       {{QStringLiteral("email"), QString::fromStdString(pending->email)},
                        {QStringLiteral("pendingAuthToken"), QString::fromStdString(pending->pendingAuthToken)}});
        return true;
    }
    if (const auto* sent = std::get_if<MagicLinkSent>(&state)) {
        // Brings the time point to whole milliseconds, the unit QDateTime expects, and marks it as
        // UTC so the result does not depend on the local time zone. Fractions of a millisecond are
        // cut off.
        const auto sentAt = std::chrono::duration_cast<std::chrono::milliseconds>(sent->sentAt.time_since_epoch());
        navigator.push(QStringLiteral("/auth/magic-link"),
                       {{QStringLiteral("email"), QString::fromStdString(sent->email)},
                        {QStringLiteral("sentAt"), QDateTime::fromMSecsSinceEpoch(sentAt.count(), Qt::UTC)},
                        {QStringLiteral("expiresInSeconds"), QVariant::fromValue(sent->expiresInSeconds)}});
        return true;
    }
    return false;
}

void WorkOSAuthScreen::onSession(const AuthState& previous, const AuthState& next) {
    navigateAfterSignIn(deps_, previous, next);
}

// ---- CodeBoxes

CodeBoxes::CodeBoxes(std::function<void()> onComplete, QWidget* parent)
    : Themed<QWidget>(parent), onComplete_(std::move(onComplete)) {
    setObjectName(QStringLiteral("codeBoxes"));
    setAccessibleName(QStringLiteral("Verification code"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    for (int i = 0; i < kLength; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("codeBox%1").arg(i));
        box->setAccessibleName(QStringLiteral("Digit %1").arg(i + 1));
        box->setFixedSize(48, 56);
        box->setAlignment(Qt::AlignCenter);
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        // The filter sees key presses before the box does, which lets eventFilter() replace a
        // digit where the line edit would insert a second one next to it.
        box->installEventFilter(this);
        // No maximum length is set on the box, on purpose for pasting: the full text has to arrive
        // here so that onChanged() can pass it to paste(). A limit of one character would cut a
        // pasted code down to its first digit.
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString& v) { onChanged(i, v); });
        boxes_[i] = box;
        row->addWidget(box);
    }
    row->addStretch(1);
    // Must follow the loop, because restyle() goes through all entries of boxes_.
    restyle();
}

// Empty boxes add nothing, so the length of the result equals the number of filled boxes as long
// as each holds one digit. That is why a length of kLength is taken as "complete". A shorter
// result does not show where the gaps are.
QString CodeBoxes::code() const {
    QString code;
    for (auto* box : boxes_) code += box->text();
    return code;
}

int CodeBoxes::focusedBox() const {
    for (int i = 0; i < kLength; ++i)
        if (boxes_[i]->hasFocus()) return i;
    return -1;
}

void CodeBoxes::setBoxesEnabled(bool enabled) {
    for (auto* box : boxes_) box->setEnabled(enabled);
}

// setText() emits textChanged at once, which would run onChanged() and move the focus. The flag
// makes that call return immediately, so code can fill or clear boxes without being mistaken for
// typing.
void CodeBoxes::setBox(int index, const QString& text) {
    updating_ = true;
    boxes_[index]->setText(text);
    updating_ = false;
}

// Reacts to one box's new text: two or more characters are a paste, a single non-digit is erased,
// a digit moves the focus on, and an emptied box moves it back. The first and last boxes have no
// neighbour on one side, hence the index checks.
void CodeBoxes::onChanged(int index, const QString& value) {
    if (updating_) return;
    if (value.size() >= 2) return paste(index, value);
    if (value.size() == 1 && !(value[0] >= u'0' && value[0] <= u'9')) return setBox(index, {});
    if (value.size() == 1 && index < kLength - 1) boxes_[index + 1]->setFocus(Qt::OtherFocusReason);
    if (value.isEmpty() && index > 0) boxes_[index - 1]->setFocus(Qt::OtherFocusReason);
    // While a full code is being typed over, completion is held back. With 123456 entered, typing
    // 9 in the third box gives 129456, which is full but half edited, so nothing is submitted
    // until the last box is typed.
    if (code().size() == kLength && !overtyping_ && onComplete_) onComplete_();
}

// Keeps only the digits 0 to 9, so "123-456" is read as 123456. Anything the boxes cannot hold is
// dropped.
void CodeBoxes::paste(int index, const QString& text) {
    QString digits;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9') digits += c;
    if (digits.isEmpty()) return setBox(index, {});  // nothing usable: the box stays empty
    // A full code always starts at the first box, wherever it was pasted; a shorter one starts at
    // the box that received it. In a six-box row, "12" pasted into the box with index 3 fills 3
    // and 4, while "123456" pasted there fills 0 to 5.
    const int start = digits.size() >= kLength ? 0 : index;
    // The box that received the paste holds its first digit, or is emptied when it lies before the start.
    setBox(index, {});
    for (int k = 0; k < digits.size() && start + k < kLength; ++k) setBox(start + k, digits.mid(k, 1));
    // Focus goes to the first empty box, which may lie before the pasted digits, or to the last
    // box when there is no gap.
    int target = kLength - 1;
    for (int i = 0; i < kLength; ++i) {
        if (boxes_[i]->text().isEmpty()) {
            target = i;
            break;
        }
    }
    boxes_[target]->setFocus(Qt::OtherFocusReason);
    if (code().size() == kLength && onComplete_) onComplete_();
}

// Handles two things for the boxes: focus changes redraw the borders, and a key that yields a code
// character is handled here in full. Other keys, such as those for deleting or moving, go on to
// the line edit.
bool CodeBoxes::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) restyle();
    if (event->type() == QEvent::KeyPress) {
        // For an object that is not a box, std::find returns the end, which gives an index of
        // kLength. The check on the next line then skips it instead of reading past the array.
        const int index = static_cast<int>(std::find(boxes_.begin(), boxes_.end(), watched) - boxes_.begin());
        const auto typed = index < kLength ? typedCodeCharacter(*static_cast<QKeyEvent*>(event)) : std::nullopt;
        if (typed) {
            // The key's character takes the place of what the box held; typed over a full code, it
            // is complete again only once its last box is typed.
            overtyping_ = code().size() == kLength && index < kLength - 1;
            const QString text(*typed);
            // setText() emits no signal when the text stays the same. Typing 5 over a 5 would then
            // leave the focus where it is, so onChanged() is called directly in that case.
            if (boxes_[index]->text() == text)
                onChanged(index, text);
            else
                boxes_[index]->setText(text);
            // The flag covers this one key press only; textChanged has already been handled by
            // now, because the signal is delivered within setText(). Returning true keeps the line
            // edit from inserting the character again.
            overtyping_ = false;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CodeBoxes::onThemeChanged() {
    restyle();
}

// Runs on every focus change and theme change, since the border depends on both: 2 px in the
// accent colour for the box with focus, 1 px in a neutral colour for the rest.
void CodeBoxes::restyle() {
    const auto& t = theme();
    const bool dark = t.isDark();
    const auto style = AppTextStyles::fluentTitle(t).withSize(24);
    for (auto* box : boxes_) {
        const bool focused = box->hasFocus();
        box->setFont(style.font());
        box->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: %3px solid %4; "
                                          "border-radius: 6px; } QLineEdit:disabled { color: %5; }")
                               .arg(pick(dark, 0xFF2D2D3D, 0xFFF5F5F5).name(), style.color.name(),
                                    QString::number(focused ? 2 : 1),
                                    (focused ? t.accentColor().normal : pick(dark, 0xFF4D4D5D, 0xFFD0D0D0)).name(),
                                    pick(dark, 0xFF8A8886, 0xFFA19F9D).name()));
    }
}

// ---- WorkOSCodeScreen

WorkOSCodeScreen::WorkOSCodeScreen(Kind kind, AuthScreenDependencies deps, QString email, QWidget* parent)
    : Themed<QWidget>(parent), kind_(kind), deps_(std::move(deps)), email_(std::move(email)) {
    // One class serves both code pages. The kind chooses the texts, the states to watch and the
    // events to send; the boxes, the countdown and the layout are shared.
    const bool magic = kind_ == Kind::magicLink;
    setObjectName(magic ? QStringLiteral("magicLinkScreen") : QStringLiteral("verificationScreen"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // Filling the last box submits by itself, so the button is needed only to try the same code
    // again or to be told that the code is incomplete.
    boxes_ = new CodeBoxes([this] { verify(); }, content);
    column->addWidget(boxes_);
    ButtonProps props;
    props.text = magic ? QStringLiteral("Verify code") : QStringLiteral("Verify");
    props.size = ButtonSize::large;
    props.onPressed = [this] { verify(); };
    verify_ = named(new ButtonWidget(props, content), QStringLiteral("verifyButton"), props.text);
    column->addWidget(verify_);
    auto* prompt =
        styledLabel(QStringLiteral("Didn't receive the code? "), AppTextStyles::secondaryText(theme()), content);
    resend_ = named(new AuthLink({}, {}, content), QStringLiteral("resendLink"), QStringLiteral("Resend"));
    column->addWidget(centred(content, {prompt, resend_}));
    bottom_ = new AuthLink(
        magic ? QStringLiteral("Use a different method") : QStringLiteral("Back to sign up"), [this] { cancel(); },
        content);
    named(bottom_, QStringLiteral("codeBottomLink"), bottom_->text());
    column->addWidget(centred(content, {bottom_}));
    card_ = new AuthFormCard({.title = magic ? QStringLiteral("Check your email") : QStringLiteral("Verify your email"),
                              .subtitle = (magic ? QStringLiteral("We sent a verification code to ")
                                                 : QStringLiteral("Enter the verification code sent to ")) +
                                          email_,
                              .showProgress = true,
                              .showBack = true,
                              .onBack = [this] { cancel(); }},
                             content);
    setAccessibleName(card_->title());
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(new AuthScaffold(card_, this));
    subscription_ = deps_.workos->listen([this](const WorkOSAuthState& s) { onState(s); });
    // Runs after all widgets exist, because startCountdown() calls refresh() itself.
    startCountdown();
    refresh();
    // The page opens with the keys on its first digit, as the code is what it asks for.
    QTimer::singleShot(0, this, [this] {
        auto* first = boxes_->findChild<QLineEdit*>(QStringLiteral("codeBox0"));
        if (first && first->isVisible() && !boxes_->isAncestorOf(window()->focusWidget()))
            first->setFocus(Qt::TabFocusReason);
    });
}

WorkOSCodeScreen::~WorkOSCodeScreen() = default;

// Each kind has its own "verifying" state. Asking only for the matching one keeps this page from
// locking its boxes because of the other flow.
bool WorkOSCodeScreen::isVerifying() const {
    return kind_ == Kind::magicLink ? holds<MagicLinkVerifying>(deps_.workos->state())
                                    : holds<WorkOSEmailVerifying>(deps_.workos->state());
}

// Used when the page opens and again after each resend. Assigning timer_ replaces the earlier
// timer, and canResend_ is cleared so the link is inactive until the new countdown has run out.
void WorkOSCodeScreen::startCountdown() {
    countdown_ = kCountdownSeconds;
    canResend_ = false;
    timer_ = deps_.timers->startRepeating(std::chrono::seconds(1), [this] { tick(); });
    refresh();
}

// Zero is shown for one full tick before the link opens. Counting from 3, the ticks give 2, 1 and
// 0, and the fourth one enables the link and stops the timer.
void WorkOSCodeScreen::tick() {
    if (countdown_ == 0) {
        canResend_ = true;
        timer_->stop();
    } else {
        --countdown_;
    }
    refresh();
}

void WorkOSCodeScreen::refresh() {
    const bool verifying = isVerifying();
    boxes_->setBoxesEnabled(!verifying);
    ButtonProps props = verify_->props();
    props.isLoading = verifying;
    props.isDisabled = verifying;
    props.text = verifying ? QStringLiteral("Verifying...")
                           : (kind_ == Kind::magicLink ? QStringLiteral("Verify code") : QStringLiteral("Verify"));
    verify_->setProps(props);
    verify_->setAccessibleName(props.text);
    if (canResend_) {
        resend_->setText(kind_ == Kind::magicLink ? QStringLiteral("Resend") : QStringLiteral("Resend code"));
        resend_->setAction([this] { resend(); });
    } else {
        // Without an action the link only shows the remaining seconds; the branch above gives it
        // its action once the wait is over.
        resend_->setText(QStringLiteral("Resend (%1 s)").arg(countdown_));
        resend_->setAction({});
    }
    // Only the magic link page blocks its bottom link during verification; the verification page
    // keeps the action given in the constructor.
    if (kind_ == Kind::magicLink) bottom_->setAction(verifying ? std::function<void()>() : [this] { cancel(); });
}

void WorkOSCodeScreen::onState(const WorkOSAuthState& state) {
    refresh();
    // The look is updated even while the page is hidden, but messages are shown only on a visible
    // page, so that an error meant for another page in front does not appear here too.
    if (!isVisible()) return;
    if (kind_ == Kind::verification) {
        if (const auto* e = std::get_if<WorkOSEmailError>(&state)) showError(this, deps_, e->message);
    } else if (const auto* e = std::get_if<MagicLinkError>(&state)) {
        showError(this, deps_, e->message);
    }
}

// Called by the button and by CodeBoxes when the last digit arrives. The isVerifying() check makes
// the second call harmless if both come for the same code.
void WorkOSCodeScreen::verify() {
    const auto code = boxes_->code();
    if (code.size() != CodeBoxes::kLength)
        return showError(this, deps_, QStringLiteral("Please enter the complete 6-digit code"));
    if (isVerifying()) return;
    if (kind_ == Kind::magicLink)
        deps_.workos->add(MagicLinkCodeSubmitted{code.toStdString()});
    else
        deps_.workos->add(WorkOSVerifyEmailRequested{code.toStdString()});
}

void WorkOSCodeScreen::resend() {
    if (!canResend_) return;
    if (kind_ == Kind::magicLink) {
        deps_.workos->add(MagicLinkResendRequested{});
        startCountdown();
        return;
    }
    deps_.workos->add(WorkOSResendVerificationRequested{});
    startCountdown();
    // Only the verification page confirms with a notice; the magic link branch has returned by now
    // and shows just the restarted countdown.
    ErrorNotices::showSuccess(this, *deps_.timers);
}

// The back arrow and the bottom link both lead here. The closing_ flag lets the event and the pop
// happen once, since a second pop would take away the page underneath as well. The timer is
// dropped first so that no tick reaches a page that is closing.
void WorkOSCodeScreen::cancel() {
    if (closing_) return;
    closing_ = true;
    timer_.reset();
    if (kind_ == Kind::magicLink)
        deps_.workos->add(MagicLinkCancelled{});
    else
        deps_.workos->add(WorkOSVerificationCancelled{});
    if (deps_.navigator.pop) deps_.navigator.pop();
}

// ---- WorkOSForgotPasswordScreen

WorkOSForgotPasswordScreen::WorkOSForgotPasswordScreen(AuthScreenDependencies deps, std::optional<QString> email,
                                                       QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("forgotPasswordScreen"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);

    // The form and the confirmation are both built up front and swapped by visibility. The typed
    // address thus stays in email_, where the confirmation text reads it and "Try a different
    // email" finds it again.
    form_ = new QWidget(content);
    auto* formColumn = new QVBoxLayout(form_);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(12);
    TextFieldProps emailProps;
    emailProps.placeholder = QStringLiteral("Email address");
    emailProps.keyboardType = Qt::ImhEmailCharactersOnly;
    emailProps.onSubmitted = [this](const QString&) { submit(); };
    email_ =
        named(new TextFieldWidget(emailProps, form_), QStringLiteral("emailField"), QStringLiteral("Email address"));
    email_->setText(email.value_or(QString()));
    formColumn->addWidget(email_);
    ButtonProps sendProps;
    sendProps.text = QStringLiteral("Send reset link");
    sendProps.size = ButtonSize::large;
    sendProps.onPressed = [this] { submit(); };
    send_ = named(new ButtonWidget(sendProps, form_), QStringLiteral("sendResetLink"), sendProps.text);
    formColumn->addWidget(send_);
    back_ = named(new AuthLink(
                      QStringLiteral("Back to sign in"), [this] { backToSignIn(); }, form_),
                  QStringLiteral("backToSignInLink"), QStringLiteral("Back to sign in"));
    formColumn->addWidget(centred(form_, {back_}));
    column->addWidget(form_);

    confirmation_ = new QWidget(content);
    auto* done = new QVBoxLayout(confirmation_);
    done->setContentsMargins(0, 0, 0, 0);
    done->setSpacing(12);
    done->addWidget(makeSuccessBadge(confirmation_), 0, Qt::AlignHCenter);
    auto* note = styledLabel(QStringLiteral("If an account exists with this email, you will receive password reset "
                                            "instructions."),
                             AppTextStyles::fluentBody(theme()), confirmation_, true);
    note->setAlignment(Qt::AlignCenter);
    done->addWidget(note);
    ButtonProps backProps;
    backProps.text = QStringLiteral("Back to sign in");
    backProps.size = ButtonSize::large;
    backProps.onPressed = [this] { backToSignIn(); };
    backButton_ =
        named(new ButtonWidget(backProps, confirmation_), QStringLiteral("backToSignInButton"), backProps.text);
    done->addWidget(backButton_);
    tryDifferent_ = named(new AuthLink(
                              QStringLiteral("Try a different email"),
                              [this] {
                                  // Only the page's own flag is reset. The bloc keeps its state,
                                  // so refresh() has to be called by hand, as no new state arrives
                                  // to trigger it.
                                  sent_ = false;
                                  refresh();
                              },
                              confirmation_),
                          QStringLiteral("tryDifferentEmail"), QStringLiteral("Try a different email"));
    done->addWidget(centred(confirmation_, {tryDifferent_}));
    column->addWidget(confirmation_);

    card_ = new AuthFormCard(
        {.title = {}, .subtitle = {}, .showProgress = true, .showBack = true, .onBack = [this] { backToSignIn(); }},
        content);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(new AuthScaffold(card_, this));
    subscription_ = deps_.workos->listen([this](const WorkOSAuthState& s) { onState(s); });
    refresh();
}

// sent_ decides which half is shown, and the bloc's state decides whether the form is locked. The
// subtitle is built from the field's text, which is why the address must not be cleared after
// sending.
void WorkOSForgotPasswordScreen::refresh() {
    if (sent_) {
        card_->setTexts(QStringLiteral("Check your email"),
                        QStringLiteral("We sent password reset instructions to ") + email_->text().trimmed());
    } else {
        card_->setTexts(QStringLiteral("Reset your password"),
                        QStringLiteral("Enter your email address and we'll send you instructions to reset your "
                                       "password."));
    }
    setAccessibleName(card_->title());
    form_->setVisible(!sent_);
    confirmation_->setVisible(sent_);
    const bool sending = holds<WorkOSPasswordResetting>(deps_.workos->state());
    setReadOnly(email_, sending);
    ButtonProps props = send_->props();
    props.isLoading = sending;
    props.isDisabled = sending;
    props.text = sending ? QStringLiteral("Sending...") : QStringLiteral("Send reset link");
    send_->setProps(props);
    send_->setAccessibleName(props.text);
    back_->setAction(sending ? std::function<void()>() : [this] { backToSignIn(); });
}

void WorkOSForgotPasswordScreen::onState(const WorkOSAuthState& state) {
    // A hidden page updates its look but shows no error and does not switch to the confirmation.
    if (!isVisible()) return refresh();
    if (const auto* e = std::get_if<WorkOSEmailError>(&state)) showError(this, deps_, e->message);
    // The flag outlasts the state that set it: later states do not bring the form back, only "Try
    // a different email" does.
    if (holds<WorkOSForgotPasswordSent>(state)) sent_ = true;
    refresh();
}

// Unlike the sign-in form, this page reports problems as notices and not at the field. The empty
// case is tested before the format so that it gets its own message.
void WorkOSForgotPasswordScreen::submit() {
    if (holds<WorkOSPasswordResetting>(deps_.workos->state())) return;
    const auto email = email_->text().trimmed();
    if (email.isEmpty()) return showError(this, deps_, QStringLiteral("Please enter your email address"));
    if (const auto problem = emailProblem(email)) return showError(this, deps_, *problem);
    deps_.workos->add(WorkOSForgotPasswordRequested{email.toStdString()});
}

void WorkOSForgotPasswordScreen::backToSignIn() {
    // The arrow, the link and the button all come here; the flag limits them to a single pop.
    if (closing_) return;
    closing_ = true;
    if (deps_.navigator.pop) deps_.navigator.pop();
}

// ---- WorkOSResetPasswordScreen

WorkOSResetPasswordScreen::WorkOSResetPasswordScreen(AuthScreenDependencies deps, std::optional<QString> token,
                                                     QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)), token_(std::move(token)) {
    setObjectName(QStringLiteral("resetPasswordScreen"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // Goes to the first page of the stack instead of one page back, as the other pages do. The
    // lambda is copied into the link, the button and the card's back arrow.
    const auto backToSignIn = [this] {
        if (deps_.navigator.popToFirst) deps_.navigator.popToFirst();
    };

    form_ = new QWidget(content);
    auto* formColumn = new QVBoxLayout(form_);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(8);
    // This box is given no submit callback; only the confirmation box below calls submit(). Both
    // call refresh() on each edit, because the mismatch line depends on the two texts together.
    newPassword_ = passwordBox(form_, QStringLiteral("New password"), [this](const QString&) { refresh(); }, {});
    named(newPassword_, QStringLiteral("newPasswordField"), QStringLiteral("New password"));
    formColumn->addWidget(newPassword_);
    requirements_ = new PasswordRequirementsIndicator(form_);
    formColumn->addWidget(requirements_);
    confirm_ = passwordBox(
        form_, QStringLiteral("Confirm new password"), [this](const QString&) { refresh(); },
        [this](const QString&) { submit(); });
    named(confirm_, QStringLiteral("confirmPasswordField"), QStringLiteral("Confirm new password"));
    formColumn->addWidget(confirm_);
    mismatch_ = styledLabel(QStringLiteral("Passwords do not match"),
                            AppTextStyles::fluentCaption(theme(), pick(isDarkTheme(), 0xFFFF6B6B, 0xFFD13438)), form_);
    mismatch_->setObjectName(QStringLiteral("passwordMismatch"));
    formColumn->addWidget(mismatch_);
    ButtonProps resetProps;
    resetProps.text = QStringLiteral("Reset password");
    resetProps.icon = glyph::kLock;
    resetProps.size = ButtonSize::large;
    resetProps.onPressed = [this] { submit(); };
    reset_ = named(new ButtonWidget(resetProps, form_), QStringLiteral("resetPasswordButton"), resetProps.text);
    formColumn->addWidget(reset_);
    auto* back = named(new AuthLink(QStringLiteral("Back to sign in"), backToSignIn, form_),
                       QStringLiteral("backToSignInLink"), QStringLiteral("Back to sign in"));
    formColumn->addWidget(centred(form_, {back}));
    column->addWidget(form_);

    success_ = new QWidget(content);
    auto* done = new QVBoxLayout(success_);
    done->setContentsMargins(0, 0, 0, 0);
    done->setSpacing(12);
    done->addWidget(makeSuccessBadge(success_), 0, Qt::AlignHCenter);
    auto* note = styledLabel(QStringLiteral("You can now sign in with your new password."),
                             AppTextStyles::fluentBody(theme()), success_, true);
    note->setAlignment(Qt::AlignCenter);
    done->addWidget(note);
    ButtonProps signInProps;
    signInProps.text = QStringLiteral("Sign in");
    signInProps.size = ButtonSize::large;
    signInProps.onPressed = backToSignIn;
    signIn_ = named(new ButtonWidget(signInProps, success_), QStringLiteral("signInButton"), signInProps.text);
    done->addWidget(signIn_);
    column->addWidget(success_);

    card_ = new AuthFormCard(
        {.title = {}, .subtitle = {}, .showProgress = true, .showBack = true, .onBack = backToSignIn}, content);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(new AuthScaffold(card_, this));
    subscription_ = deps_.workos->listen([this](const WorkOSAuthState& s) { onState(s); });
    refresh();
}

// Before done_ is set the form is shown; afterwards the success panel takes its place and the back
// arrow disappears, leaving "Sign in" as the way on.
void WorkOSResetPasswordScreen::refresh() {
    if (done_) {
        card_->setTexts(QStringLiteral("Password reset!"),
                        QStringLiteral("Your password has been successfully reset."));
    } else {
        card_->setTexts(QStringLiteral("Create new password"),
                        QStringLiteral("Enter a new password for your account."));
    }
    setAccessibleName(card_->title());
    card_->setShowBack(!done_);
    form_->setVisible(!done_);
    success_->setVisible(done_);
    const bool busy = holds<WorkOSPasswordResetting>(deps_.workos->state());
    setReadOnly(newPassword_, busy);
    setReadOnly(confirm_, busy);
    const auto password = newPassword_->text();
    requirements_->setVisible(!password.isEmpty());
    requirements_->setPassword(password);
    // The warning waits until something is typed in the second box. With "abc" in the first, an
    // empty second box shows nothing, "ab" shows the warning and "abc" removes it.
    mismatch_->setVisible(!confirm_->text().isEmpty() && confirm_->text() != password);
    ButtonProps props = reset_->props();
    props.isLoading = busy;
    props.isDisabled = busy;
    props.text = busy ? QStringLiteral("Resetting...") : QStringLiteral("Reset password");
    reset_->setProps(props);
    reset_->setAccessibleName(props.text);
}

void WorkOSResetPasswordScreen::onState(const WorkOSAuthState& state) {
    if (const auto* e = std::get_if<WorkOSEmailError>(&state)) showError(this, deps_, e->message);
    // Nothing sets done_ back to false, so the page stays on the success panel whatever states
    // follow.
    if (holds<WorkOSPasswordResetSuccess>(state)) done_ = true;
    refresh();
}

// The checks run from the first field downwards, so the message concerns the earliest problem. A
// missing or empty token is reported last, after the passwords have passed. The passwords are
// compared and sent exactly as typed, without trimming.
void WorkOSResetPasswordScreen::submit() {
    if (holds<WorkOSPasswordResetting>(deps_.workos->state())) return;
    const auto password = newPassword_->text();
    if (password.isEmpty()) return showError(this, deps_, QStringLiteral("Please enter a new password"));
    if (!PasswordRequirementsIndicator::isPasswordValid(password))
        return showError(this, deps_, QStringLiteral("Password does not meet requirements"));
    if (confirm_->text() != password) return showError(this, deps_, QStringLiteral("Passwords do not match"));
    if (!token_ || token_->isEmpty()) return showError(this, deps_, QStringLiteral("Invalid reset token"));
    deps_.workos->add(WorkOSResetPasswordRequested{token_->toStdString(), password.toStdString()});
}

// ---- routes

QWidget* WorkOSAuthCoordinator::generateRoute(const QString& name, const std::optional<QVariantMap>& arguments,
                                              const AuthScreenDependencies& deps, QWidget* parent) {
    // Gives the same answer, no value, for missing arguments, a missing key and a null entry. The
    // forgot-password and reset-password pages pass that on as "not given".
    const auto text = [&](const char* key) -> std::optional<QString> {
        if (!arguments) return std::nullopt;
        const auto it = arguments->find(QLatin1String(key));
        if (it == arguments->end() || it->isNull()) return std::nullopt;
        return it->toString();
    };
    if (name == QLatin1String("/auth/magic-link")) {
        // All three keys have to be present for the page to open, although only the address is
        // handed to it. openFollowUpPage() supplies each of them.
        if (!arguments || !arguments->contains(QStringLiteral("email")) ||
            !arguments->contains(QStringLiteral("sentAt")) || !arguments->contains(QStringLiteral("expiresInSeconds")))
            return nullptr;
        return new WorkOSMagicLinkSentScreen(deps, *text("email"), parent);
    }
    if (name == QLatin1String("/auth/verification")) {
        if (!arguments || !arguments->contains(QStringLiteral("email")) ||
            !arguments->contains(QStringLiteral("pendingAuthToken")))
            return nullptr;
        return new WorkOSVerificationScreen(deps, *text("email"), parent);
    }
    if (name == QLatin1String("/auth/forgot-password"))
        return new WorkOSForgotPasswordScreen(deps, text("email"), parent);
    if (name == QLatin1String("/auth/reset-password"))
        return new WorkOSResetPasswordScreen(deps, text("token"), parent);
    // Null means that this function has no page for the name or that a required argument was
    // missing; the caller has to check for it. A page that is returned belongs to `parent`, or to
    // the caller if `parent` is null.
    return nullptr;
}

}  // namespace tolvo
