/*
 * Builds a modal sign-in sheet from two stacked pages, a prompt that says why an account is needed
 * and a login page with the form, and closes it when a sign-in gets somewhere. The WorkOS listener
 * turns request states into the busy flags and the inline error, while the session listener
 * decides when the user is signed in. Both feed refresh(), dismiss() or closeThen(), which are the
 * places where the page, the size and the closing are settled. Steps that need a page of their own
 * go through closeThen(), so they start after the sheet has closed.
 */
#include "presentation/auth/auth_gate_sheet.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {

namespace {

constexpr char32_t kErrorGlyph = 0xE783;
constexpr int kFormWidth = 440;

template <class S, class V>
bool holds(const V& v) {
    return std::holds_alternative<S>(v);
}

// OAuthInProgress is left out on purpose: waiting for the browser is tracked in browserSignIn_,
// and the user may still close the sheet then, whereas the states listed here block closing.
bool isLoadingState(const WorkOSAuthState& state) {
    return holds<WorkOSAuthenticating>(state) || holds<WorkOSEmailVerifying>(state) ||
           holds<MagicLinkVerifying>(state) || holds<MagicLinkSending>(state) || holds<WorkOSPasswordResetting>(state);
}

QColor errorRed(bool dark) {
    return pick(dark, 0xFFFF6B6B, 0xFFD13438);
}

QColor surface(bool dark) {
    return pick(dark, 0xFF2D2D2D, 0xFFFFFFFF);
}

QString formTitle(bool signUp) {
    return signUp ? QStringLiteral("Create your account") : QStringLiteral("Welcome back");
}

QString formSubtitle(bool signUp) {
    return signUp ? QStringLiteral("Sign up to get started with Tolvo")
                  : QStringLiteral("Sign in to continue to Tolvo");
}

// A rounded panel in the surface colour with a thin border.
class SurfacePanel : public Themed<QWidget> {
public:
    explicit SurfacePanel(QWidget* parent) : Themed<QWidget>(parent) {}

protected:
    // The outline is inset by half a pixel so that the 1-wide pen falls on whole pixels inside the
    // widget: at a width of 320 it runs from 0.5 to 319.5 and its stroke covers 0 to 1 and 319 to
    // 320.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        p.setPen(QPen(dark ? withOpacity(Qt::white, 0.08) : withOpacity(Qt::black, 0.08), 1));
        p.setBrush(surface(dark));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The feature's icon in an accent-tinted circle.
class FeatureBadge : public Themed<QWidget> {
public:
    FeatureBadge(char32_t icon, QWidget* parent) : Themed<QWidget>(parent), icon_(icon) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(theme().accentColor().normal, 0.1));
        p.drawEllipse(QRectF(rect()));
        // The 40-wide glyph is centred in the 64-wide circle, as (64 - 40) / 2 gives the offset of
        // 12.
        paintGlyph(p, QRectF(12, 12, 40, 40), icon_, AppTextStyles::secondaryText(theme()).color);
    }

private:
    char32_t icon_;
};

}  // namespace

// The sync case breaks out to the return after the switch, so that text also serves as the
// fallback and the function returns a value on each path.
AuthGateFeatureInfo authGateFeatureInfo(AuthGateFeature feature) {
    switch (feature) {
        case AuthGateFeature::workspaceExport:
            return {QStringLiteral("Sign in to export workspace"),
                    QStringLiteral("Export your collections, environments, and workspace to share or back up."),
                    glyph::kExport};
        case AuthGateFeature::sync:
            break;
    }
    return {QStringLiteral("Sign in to sync"),
            QStringLiteral("Keep your collections and requests in sync across devices."), glyph::kSync};
}

QString authGateSheetStateName(AuthGateSheetState state) {
    return state == AuthGateSheetState::gate ? QStringLiteral("AuthGateSheetState.gate")
                                             : QStringLiteral("AuthGateSheetState.login");
}

// ---- AuthInlineError

AuthInlineError::AuthInlineError(QWidget* parent) : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("authInlineError"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 12);
    row->setSpacing(8);
    glyph_ = new QLabel(this);
    glyph_->setFixedSize(16, 16);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("authInlineErrorText"));
    text_->setWordWrap(true);
    row->addWidget(glyph_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    // Hidden from the start, so the line takes no room above the form until a message arrives.
    setVisible(false);
    restyle();
}

// An empty string counts as no message: it is stored as nullopt, so message() and the visibility
// agree. The text also becomes the accessible name, which is cleared together with it.
void AuthInlineError::setMessage(const std::optional<QString>& message) {
    message_ = message && !message->isEmpty() ? message : std::nullopt;
    text_->setText(message_.value_or(QString()));
    setAccessibleName(message_.value_or(QString()));
    setVisible(message_.has_value());
}

void AuthInlineError::onThemeChanged() {
    restyle();
}

// Runs at construction and again on a theme change, because the glyph is a pixmap with its colour
// baked in and has to be drawn anew.
void AuthInlineError::restyle() {
    const QColor red = errorRed(isDarkTheme());
    // The pixmap is sized in device pixels and then given the ratio, so painting still uses 16 by
    // 16 units. At a ratio of 1.5 it holds 24 by 24 pixels and stays sharp.
    QPixmap icon(16 * devicePixelRatioF(), 16 * devicePixelRatioF());
    icon.setDevicePixelRatio(devicePixelRatioF());
    icon.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label; a pixmap
        // should not be copied while a painter is still active on it.
        QPainter p(&icon);
        paintGlyph(p, QRectF(0, 0, 16, 16), kErrorGlyph, red);
    }
    glyph_->setPixmap(icon);
    restyleLabel(text_, AppTextStyles::fluentCaption(theme(), red));
}

// ---- AuthGateSheet

AuthGateSheet::AuthGateSheet(AuthScreenDependencies deps, AuthGateFeature feature, bool startInLoginState,
                             QWidget* parent)
    : ContentDialog(authGateFeatureInfo(feature).title, parent),
      deps_(std::move(deps)),
      feature_(feature),
      state_(startInLoginState ? AuthGateSheetState::login : AuthGateSheetState::gate) {
    setObjectName(QStringLiteral("authGateSheet"));
    setAccessibleName(QStringLiteral("Sign in"));
    useOwnTitleBar();
    setBarrierDismissible(false);
    // The order of the two pages matters: refresh() picks them by index, 0 for the gate and 1 for
    // the login page.
    pages_ = new QStackedWidget;
    pages_->addWidget(buildGate());
    pages_->addWidget(buildLogin());
    setContent(pages_);
    // Listening starts after both pages exist, since onWorkOSState() writes to the error line and
    // refresh() to the close button.
    workosSubscription_ = deps_.workos->listen([this](const WorkOSAuthState& s) { onWorkOSState(s); });
    if (deps_.auth) {
        // The current session is noted first, so that the first change has a real predecessor to
        // be compared with. Without a session holder the sheet still works but does not follow the
        // session.
        lastSession_ = deps_.auth->state();
        sessionSubscription_ = deps_.auth->listen([this](const AuthState& next) {
            // The exchange stores the new state and hands back the old one in a single step, so
            // lastSession_ is already up to date while onSession() runs.
            const auto previous = std::exchange(lastSession_, next);
            onSession(previous, next);
        });
    }
    // A request still running from before keeps the sheet busy; an older failure is not shown.
    const auto& now = deps_.workos->state();
    loading_ = isLoadingState(now);
    browserSignIn_ = holds<OAuthInProgress>(now);
    refresh();
}

void AuthGateSheet::show(QWidget* context, AuthScreenDependencies deps, AuthGateFeature feature,
                         bool startInLoginState) {
    ModalDialog<AuthGateSheet> sheet(std::move(deps), feature, startInLoginState,
                                     context ? context->window() : nullptr);
    sheet.exec();
}

// Skips the gate page. The feature is still needed for the dialog's title and for the gate page,
// which is built in any case.
void AuthGateSheet::showLogin(QWidget* context, AuthScreenDependencies deps) {
    show(context, std::move(deps), AuthGateFeature::sync, true);
}

QWidget* AuthGateSheet::buildGate() {
    const auto info = authGateFeatureInfo(feature_);
    auto* card = new SurfacePanel(nullptr);
    card->setObjectName(QStringLiteral("authGatePrompt"));
    card->setFixedWidth(320);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(12);
    column->addWidget(new FeatureBadge(info.icon, card), 0, Qt::AlignHCenter);
    auto* title = styledLabel(info.title, AppTextStyles::primaryText(theme(), 16).withWeight(600), card, true);
    title->setObjectName(QStringLiteral("authGateTitle"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* description = styledLabel(info.description, AppTextStyles::secondaryText(theme()), card, true);
    description->setObjectName(QStringLiteral("authGateDescription"));
    description->setAlignment(Qt::AlignHCenter);
    column->addWidget(description);
    column->addSpacing(4);
    signIn_ = new ButtonWidget(
        {.text = QStringLiteral("Sign In"), .onPressed = [this] { transitionToLogin(); }, .size = ButtonSize::medium},
        card);
    signIn_->setObjectName(QStringLiteral("authGateSignIn"));
    signIn_->setAccessibleName(QStringLiteral("Sign In"));
    column->addWidget(signIn_);
    // The link leaves through dismiss() directly, without the checks of handleClose().
    auto* notNow = new AuthLink(
        QStringLiteral("Not now"), [this] { dismiss(); }, card);
    notNow->setObjectName(QStringLiteral("authGateNotNow"));
    notNow_ = notNow;
    column->addWidget(notNow, 0, Qt::AlignHCenter);
    // The card has a fixed width, so a plain holder fills the page and keeps the card in its
    // middle.
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(card, 0, Qt::AlignCenter);
    return holder;
}

QWidget* AuthGateSheet::buildLogin() {
    login_ = new SurfacePanel(nullptr);
    login_->setObjectName(QStringLiteral("authGateLogin"));
    auto* row = new QHBoxLayout(login_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    branding_ = new AuthBrandingPanel(login_);
    // Both page halves are fixed and add up to the wide panel size set in refresh(): 920 - 440
    // leaves 480 for the branding. Change these widths together.
    branding_->setFixedWidth(920 - kFormWidth);
    row->addWidget(branding_);

    auto* panel = new QWidget(login_);
    panel->setObjectName(QStringLiteral("authGateFormPanel"));
    panel->setFixedWidth(kFormWidth);
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 8, 8, 0);
    outer->setSpacing(0);
    close_ = new GlyphButton(glyph::kClose, 16, 6, panel);
    close_->setObjectName(QStringLiteral("authGateClose"));
    close_->setAccessibleName(QStringLiteral("Close"));
    connect(close_, &QAbstractButton::clicked, this, [this] { handleClose(); });
    outer->addWidget(close_, 0, Qt::AlignRight);
    auto* scroll = new QScrollArea(panel);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(32, 0, 24, 28);
    column->setSpacing(6);
    error_ = new AuthInlineError(inner);
    column->addWidget(error_);
    title_ = styledLabel(formTitle(false), AppTextStyles::primaryText(theme(), 20), inner, true);
    title_->setObjectName(QStringLiteral("authGateFormTitle"));
    column->addWidget(title_);
    subtitle_ = styledLabel(formSubtitle(false), AppTextStyles::secondaryText(theme()), inner, true);
    subtitle_->setObjectName(QStringLiteral("authGateFormSubtitle"));
    column->addWidget(subtitle_);
    column->addSpacing(16);
    // The form reports back through two callbacks: the first follows its switch between sign-in
    // and sign-up, the second handles a forgotten password by closing the sheet and pushing the
    // reset page.
    form_ = new WorkOSAuthForm(
        deps_, [this](bool signUp) { setMode(signUp); },
        [this](std::optional<QString> email) {
            // The address is captured by value because the callback runs after the sheet has
            // closed. With no address the page gets an empty argument map.
            closeThen([email](const AuthNavigator& navigator) {
                if (!navigator.push) return;
                QVariantMap args;
                if (email) args[QStringLiteral("email")] = *email;
                navigator.push(QStringLiteral("/auth/forgot-password"), args);
            });
        },
        inner);
    column->addWidget(form_);
    column->addStretch(1);
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false);  // the scroll area turns it on; the form shows the sheet's surface
    outer->addWidget(scroll, 1);
    row->addWidget(panel);
    return login_;
}

// Tests the panel's own hidden flag rather than isVisible(), so the answer does not depend on
// whether the sheet itself is on screen.
bool AuthGateSheet::showsBranding() const {
    return branding_ && !branding_->isHidden();
}

QString AuthGateSheet::titleText() const {
    return title_->text();
}

// The login page is put up before the event is sent, so a session change that follows finds the
// sheet already in its login state.
void AuthGateSheet::transitionToLogin() {
    state_ = AuthGateSheetState::login;
    refresh();
    if (deps_.auth) deps_.auth->add(LoginFromLocalMode{});
}

// Ends the dialog with done() rather than reject(), so the busy check in reject() does not apply.
// That lets onSession() close the sheet even if loading_ is still set. On a sheet that is not
// visible the call does nothing.
void AuthGateSheet::dismiss() {
    if (isVisible()) done(QDialog::Rejected);
}

// Repeats the checks of reject() because dismiss() goes past them: a running request keeps the
// sheet open, and a pending browser sign-in is cancelled before closing.
void AuthGateSheet::handleClose() {
    if (loading_) return;
    if (browserSignIn_) deps_.workos->add(OAuthCancelled{});
    dismiss();
}

// Escape and every other way of closing the sheet: refused while a sign-in request runs; a
// browser sign-in that was waiting is called off.
void AuthGateSheet::reject() {
    if (loading_) return;
    if (browserSignIn_) deps_.workos->add(OAuthCancelled{});
    ContentDialog::reject();
}

// An error from the mode just left would make no sense under the new title, so it is cleared with
// the switch.
void AuthGateSheet::setMode(bool signUp) {
    title_->setText(formTitle(signUp));
    subtitle_->setText(formSubtitle(signUp));
    error_->setMessage(std::nullopt);
}

// The follow-up waits for the next turn of the event loop, which lets the dialog's exec() return
// first. The timer is tied to the parent widget and not to the sheet, because the sheet is a local
// of show() and its end would drop the timer. Navigator and callback are therefore copied or moved
// into the lambda, and nothing in it may touch this object. If the parent has gone by then, the
// callback is not run.
void AuthGateSheet::closeThen(std::function<void(const AuthNavigator&)> then) {
    const auto navigator = deps_.navigator;
    QPointer<QWidget> root = parentWidget();
    loading_ = false;
    browserSignIn_ = false;
    dismiss();
    QTimer::singleShot(0, root ? static_cast<QObject*>(root.data()) : QCoreApplication::instance(),
                       [root, navigator, then = std::move(then)] {
                           if (root) then(navigator);
                       });
}

// The flags are updated first and refresh() runs only when one of them changed. A request that
// starts clears the old error, and a failure state then sets its own message, so the error of the
// latest attempt is what remains.
void AuthGateSheet::onWorkOSState(const WorkOSAuthState& state) {
    const bool loading = isLoadingState(state);
    const bool browser = holds<OAuthInProgress>(state);
    if (loading != loading_ || browser != browserSignIn_) {
        loading_ = loading;
        browserSignIn_ = browser;
        if (loading) error_->setMessage(std::nullopt);
        refresh();
    }
    if (const auto* e = std::get_if<WorkOSEmailError>(&state)) error_->setMessage(QString::fromStdString(e->message));
    if (const auto* e = std::get_if<MagicLinkError>(&state)) error_->setMessage(QString::fromStdString(e->message));
    if (const auto* e = std::get_if<OAuthError>(&state)) error_->setMessage(QString::fromStdString(e->message));
    // The error line is kept up to date even while the sheet is hidden, but a follow-up page is
    // opened only from a sheet that is on screen.
    if (!isVisible()) return;
    // The state is captured by value, as the reference passed to the listener may no longer be
    // valid when the callback runs.
    if (holds<WorkOSEmailVerificationPending>(state) || holds<MagicLinkSent>(state))
        closeThen([state](const AuthNavigator& navigator) { openFollowUpPage(navigator, state); });
}

// Whatever a sign-in inside the sheet ends in closes it: the workspace (or the workspace set-up
// the initialization screen leads to for a user without one), or the organization join.
void AuthGateSheet::onSession(const AuthState& previous, const AuthState& next) {
    // Compares which alternative the state holds, not its contents: an Authenticated that follows
    // another Authenticated is ignored.
    if (previous.index() == next.index()) return;
    if (holds<Authenticated>(next) || holds<AuthenticatedNeedsWorkspace>(next)) return dismiss();
    if (const auto* invited = std::get_if<PendingInvitationAvailable>(&next)) {
        // The invitation and the function that shows it are copied, because both are used after
        // the sheet has closed.
        closeThen([show = deps_.showJoinOrganization, invitation = *invited](const AuthNavigator&) {
            if (show) show(invitation);
        });
    }
}

// Applies state_ and loading_ to the widgets, and has to be called after either of them changes.
void AuthGateSheet::refresh() {
    // The width that counts is that of the window behind the sheet. On the login page a window
    // 1200 wide gives 920 by 640 with the branding, one 900 wide gives 440 by 640 without it. A
    // sheet with no parent is treated as wide.
    const bool wide = !parentWidget() || parentWidget()->window()->width() >= kWideWidth;
    if (state_ == AuthGateSheetState::gate) {
        pages_->setCurrentIndex(0);
        setPanelSize(QSize(360, 420));
    } else {
        pages_->setCurrentIndex(1);
        branding_->setVisible(wide);
        setPanelSize(QSize(wide ? 920 : kFormWidth, 640));
    }
    // The close button is disabled and faded to 40 percent while a request runs, which matches the
    // refusal in handleClose() and reject().
    close_->setEnabled(!loading_);
    close_->setColor(loading_ ? withOpacity(AppTextStyles::secondaryText(theme()).color, 0.4)
                              : AppTextStyles::secondaryText(theme()).color);
}

}  // namespace tolvo
