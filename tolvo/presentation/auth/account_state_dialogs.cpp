/*
 * Builds and opens three single-button account dialogs and listens for the events that call for
 * them. A listener receives an event or a state change, waits for the next pass of the event loop,
 * asks its DialogTarget for a widget and hands that to the dialog's static show. Each dialog
 * reduces its input to a Parts value, from which the AccountStateDialog constructor builds the
 * whole layout; the derived constructor then attaches the button's action. Pressing the button
 * closes the dialog first and only then runs the callback that signs out or leaves the revoked
 * state.
 */
#include "presentation/auth/account_state_dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "core/logging/auth_logger.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

namespace {

// The three accents share one rule: the lighter shade goes with the dark theme and the deeper one
// with the light theme, so the glyph stands out from its background in both.
QColor red(bool dark) {
    return dark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xD1, 0x34, 0x38);
}
QColor orange(bool dark) {
    return dark ? QColor(0xFF, 0xB9, 0x00) : QColor(0xCA, 0x50, 0x10);
}
QColor blue(bool dark) {
    return dark ? QColor(0x4F, 0xC3, 0xF7) : QColor(0x00, 0x78, 0xD4);
}

// The 32 by 32 tile with a glyph in the reason's colour.
class GlyphTile : public QWidget {
public:
    GlyphTile(QColor color, char32_t glyph, QWidget* parent) : QWidget(parent), color_(color), glyph_(glyph) {
        setObjectName(QStringLiteral("dialogTile"));
        setFixedSize(32, 32);
    }

protected:
    // The glyph's 20 by 20 square starts at 6, which leaves 6 on each side of the 32 wide tile (6
    // + 20 + 6). The fill is the glyph's own colour at 15 % opacity, and without a pen the rounded
    // square gets no outline.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color_, 0.15));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        paintGlyph(p, QRectF(6, 6, 20, 20), glyph_, color_);
    }

private:
    QColor color_;
    char32_t glyph_;
};

// Makes the message and note labels. The style sheet clears background and border so that a rule
// set on a surrounding widget does not draw a second box around the text.
QLabel* wrapped(const QString& text, const TextStyle& style, QWidget* parent, const QString& name) {
    auto* label = styledLabel(text, style, parent, true);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return label;
}

}  // namespace

// Only the title comes from sessionExpirationDialogTitle; colour, glyph, message and note are
// chosen here. Keep each return in the order of the SessionExpiredLook fields, since the values
// are matched by position: title, colour, glyph, message, note. For example, refreshTokenExpired
// in the dark theme gives the clock in 0xFFB900.
SessionExpiredLook sessionExpiredLook(SessionExpirationReason reason, bool dark) {
    const auto title = QString::fromStdString(sessionExpirationDialogTitle(reason));
    switch (reason) {
        case SessionExpirationReason::refreshTokenExpired:
            return {title, orange(dark), glyph::kClock,
                    QStringLiteral("Your session has expired. Please sign in again to continue."),
                    QStringLiteral("For your security, sessions expire after a period of inactivity. Please sign in "
                                   "to continue where you left off.")};
        case SessionExpirationReason::tokenRevoked:
            return {title, blue(dark), 0xF3B1,
                    QStringLiteral("You were signed out from another device or browser. Please sign in again."),
                    QStringLiteral("This can happen when you sign out from another device or browser. Your work has "
                                   "been saved locally.")};
        case SessionExpirationReason::replayAttackDetected:
            return {title, red(dark), glyph::kShield, QStringLiteral("For your security, please sign in again."),
                    QStringLiteral("We detected unusual activity and ended your session for security. If you didn't "
                                   "sign out elsewhere, please contact support.")};
        case SessionExpirationReason::sessionNotFound:
            return {title, orange(dark), glyph::kErrorBadge,
                    QStringLiteral("Your session has ended. Please sign in again."),
                    QStringLiteral(
                        "Your session may have been ended by an administrator. Please sign in again to continue.")};
        case SessionExpirationReason::accountDeactivated:
            return {title, red(dark), 0xECE4, QStringLiteral("Your account has been suspended. Contact support."),
                    QStringLiteral("Please contact support or your organization administrator for assistance.")};
        case SessionExpirationReason::refreshFailed:
            return {title, orange(dark), glyph::kWarning,
                    QStringLiteral("Unable to restore your session. Please sign in again."),
                    QStringLiteral("This may be due to a network issue or server maintenance. Please try signing in "
                                   "again.")};
        // Any reason without a case of its own still gets a full dialog, with the same glyph and
        // colour as refreshFailed but a general text.
        default:
            return {title, orange(dark), glyph::kWarning,
                    QStringLiteral("Your session has expired. Please sign in again."),
                    QStringLiteral("Please sign in again to continue using the application.")};
    }
}

QString orgAccessRevokedNote(OrgAccessRevokedReason reason) {
    switch (reason) {
        case OrgAccessRevokedReason::disabled:
            return QStringLiteral(
                "You will be switched to your Personal workspace. Please contact an organization administrator.");
        case OrgAccessRevokedReason::removed:
            return QStringLiteral(
                "You have been removed from this organization. You will be switched to your Personal workspace.");
        case OrgAccessRevokedReason::left:
            return QStringLiteral("You will be switched to your Personal workspace.");
        case OrgAccessRevokedReason::deleted:
            return QStringLiteral(
                "The organization no longer exists. You will be switched to your Personal workspace.");
        // There is no default label, so a compiler that checks enum switches can point out a
        // reason added later. The unknown reason, and a value outside the enum, reach the general
        // sentence below.
        case OrgAccessRevokedReason::unknown:
            break;
    }
    return QStringLiteral(
        "You no longer have access to this organization. You will be switched to your Personal workspace.");
}

// ---- AccountStateDialog

AccountStateDialog::AccountStateDialog(const Parts& parts, QWidget* parent) : ContentDialog(parts.title, parent) {
    setObjectName(QStringLiteral("accountStateDialog"));
    setAccessibleName(parts.title);
    useOwnTitleBar();
    setBarrierDismissible(false);
    const bool dark = theme().isDark();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The two headers exclude each other. With titleBar set, tileColor and glyph are never read
    // and title_ stays null, which titleText has to allow for.
    if (parts.titleBar) {
        column->addWidget(new DialogTitleBar(parts.title, {}, nullptr, content));
    } else {
        auto* header = new QWidget(content);
        header->setObjectName(QStringLiteral("accountStateHeader"));
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(20, 16, 20, 16);
        row->setSpacing(12);
        row->addWidget(new GlyphTile(parts.tileColor, parts.glyph, header));
        auto style = AppTextStyles::fluentSubtitle(theme());
        title_ = styledLabel(parts.title, style, header);
        title_->setObjectName(QStringLiteral("accountStateTitle"));
        title_->setMinimumWidth(0);
        // An Ignored horizontal policy disregards the label's size hint, so a long title cannot
        // widen the dialog. The stretch of 1 below then gives the label the width left beside the
        // tile.
        title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(title_, 1);
        column->addWidget(header);
        auto* separator = new QWidget(content);
        separator->setFixedHeight(1);
        // A plain QWidget needs this attribute to paint the background its style sheet asks for;
        // without it the one pixel line could stay invisible.
        separator->setAttribute(Qt::WA_StyledBackground, true);
        separator->setStyleSheet(
            QStringLiteral("background: %1;")
                .arg((dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 24)).name(QColor::HexArgb)));
        column->addWidget(separator);
    }

    auto* body = new QWidget(content);
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(20, 20, 20, 20);
    inner->setSpacing(0);
    message_ = wrapped(parts.message, AppTextStyles::fluentBody(theme()), body, QStringLiteral("accountStateMessage"));
    inner->addWidget(message_);
    inner->addSpacing(16);
    auto* info = new QWidget(body);
    info->setObjectName(QStringLiteral("accountStateInfo"));
    info->setAttribute(Qt::WA_StyledBackground, true);
    // Without a tint the box is neutral: white in the dark theme or black in the light one, at 4 %
    // for the fill and 8 % for the border. With a tint, as in the access-revoked dialog, the same
    // two places use 10 % and 30 % of that colour.
    const QColor tint = parts.noteTint.value_or(dark ? QColor(255, 255, 255) : QColor(0, 0, 0));
    const double fillOpacity = parts.noteTint ? 0.10 : 0.04;
    const double borderOpacity = parts.noteTint ? 0.30 : 0.08;
    // The selector names the box by its object name, so the border stays on the box; a bare rule
    // would pass to the glyph and label inside it too. The name here must match the one given to
    // setObjectName above.
    info->setStyleSheet(QStringLiteral("QWidget#accountStateInfo { background: %1; border: 1px solid %2; "
                                       "border-radius: 6px; }")
                            .arg(withOpacity(tint, fillOpacity).name(QColor::HexArgb),
                                 withOpacity(tint, borderOpacity).name(QColor::HexArgb)));
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 12, 12, 12);
    infoRow->setSpacing(8);
    auto* infoGlyph = new GlyphView(glyph::kInfo, 16, info);
    infoGlyph->setColor(parts.noteTint.value_or(AppTextStyles::fluentCaption(theme()).color));
    // Top alignment keeps the glyph beside the first line when the note wraps over several.
    infoRow->addWidget(infoGlyph, 0, Qt::AlignTop);
    note_ = wrapped(parts.note, AppTextStyles::fluentCaption(theme()), info, QStringLiteral("accountStateNote"));
    infoRow->addWidget(note_, 1);
    inner->addWidget(info);
    inner->addSpacing(20);

    ButtonProps props;
    props.text = parts.buttonText;
    // The header only forward-declares ButtonWidget and carries the variant as a plain int.
    // Whatever fills Parts must therefore store a cast ButtonVariant, as suspendedParts does; left
    // alone, the value is 0.
    props.variant = static_cast<ButtonVariant>(parts.buttonVariant);
    props.size = ButtonSize::medium;
    button_ = new ButtonWidget(props, body);
    button_->setObjectName(QStringLiteral("accountStateButton"));
    button_->setAccessibleName(parts.buttonText);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button_);
    inner->addLayout(buttons);
    column->addWidget(body);
    setContent(content);
    setPanelWidths(400, 400);
}

QString AccountStateDialog::titleText() const {
    // title_ exists only with the tile header; a dialog built with titleBar answers with its
    // window title.
    return title_ ? title_->text() : windowTitle();
}
QString AccountStateDialog::messageText() const {
    return message_->text();
}
QString AccountStateDialog::noteText() const {
    return note_->text();
}

// Takes a dialog made with new: WA_DeleteOnClose lets Qt delete it after closing, so callers must
// not keep the pointer. An empty `done` is allowed, because the handler tests it before the call.
void AccountStateDialog::openOver(AccountStateDialog* dialog, std::function<void()> done) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int) {
        if (done) done();
    });
    // A menu or picker still open (the workspace picker whose reload brought the refusal) would
    // stay over the dialog and keep the keyboard from it.
    for (int left = 16; left > 0 && QApplication::activePopupWidget(); --left)
        QApplication::activePopupWidget()->close();
    // The qualified call picks QDialog's own open, which returns at once instead of running a
    // nested event loop.
    dialog->QDialog::open();
}

// ---- the three dialogs

namespace {

// supportEmail is read while the parts are put together, so a change to it shows only in dialogs
// built afterwards. noteTint stays empty, which gives the neutral info box.
AccountStateDialog::Parts suspendedParts(const QString& message, bool dark) {
    AccountStateDialog::Parts parts;
    parts.title = QStringLiteral("Account Suspended");
    parts.tileColor = red(dark);
    parts.glyph = 0xECE4;
    parts.message = message;
    parts.note = QStringLiteral("Please contact support at ") + AccountSuspendedDialog::supportEmail +
                 QStringLiteral(" for assistance.");
    parts.buttonText = QStringLiteral("Sign Out");
    parts.buttonVariant = static_cast<int>(ButtonVariant::danger);
    return parts;
}

// Title, colour and texts all depend on the reason alone, apart from the theme. The button keeps
// the default variant, unlike the danger button of the suspended dialog.
AccountStateDialog::Parts expiredParts(const SessionExpiredEvent& event, bool dark) {
    const auto look = sessionExpiredLook(event.reason, dark);
    AccountStateDialog::Parts parts;
    parts.title = look.title;
    parts.tileColor = look.color;
    parts.glyph = look.glyph;
    parts.message = look.message;
    parts.note = look.note;
    parts.buttonText = QStringLiteral("Sign In");
    return parts;
}

// Sets titleBar and leaves the tile's colour and glyph alone, since that header does not use them.
// The message comes from the event itself, the note from the reason.
AccountStateDialog::Parts revokedParts(const CurrentOrganizationAccessRevoked& state, bool dark) {
    AccountStateDialog::Parts parts;
    parts.title = QString::fromStdString(state.dialogTitle());
    parts.titleBar = true;
    parts.message = QString::fromStdString(state.event.getUserFriendlyMessage());
    parts.note = orgAccessRevokedNote(state.event.reason);
    parts.noteTint = blue(dark);
    parts.buttonText = QStringLiteral("Switch to Personal");
    return parts;
}

}  // namespace

AccountSuspendedDialog::AccountSuspendedDialog(const QString& message, std::function<void()> onSignOut, QWidget* parent)
    : AccountStateDialog(suspendedParts(message, themeManagerOf(parent).isDark()), parent) {
    setObjectName(QStringLiteral("accountSuspendedDialog"));
    // Copies the props the base constructor set, adds the action and writes them back, so the text
    // and variant survive. Starting from fresh ButtonProps would lose both.
    ButtonProps props = button()->props();
    props.onPressed = [this, onSignOut = std::move(onSignOut)] {
        // reject() does nothing in these dialogs, so closing has to go through closeWith. The
        // callback is held by this handler, so the dialog and its button must outlive that call.
        closeWith(true);
        if (onSignOut) onSignOut();
    };
    button()->setProps(props);
}

void AccountSuspendedDialog::show(QWidget* target, const QString& message, std::function<void()> onSignOut,
                                  std::function<void()> done) {
    openOver(new AccountSuspendedDialog(message, std::move(onSignOut), target), std::move(done));
}

SessionExpiredDialog::SessionExpiredDialog(const SessionExpiredEvent& event, std::function<void()> onSignIn,
                                           QWidget* parent)
    : AccountStateDialog(expiredParts(event, themeManagerOf(parent).isDark()), parent) {
    setObjectName(QStringLiteral("sessionExpiredDialog"));
    ButtonProps props = button()->props();
    props.onPressed = [this, onSignIn = std::move(onSignIn)] {
        closeWith(true);
        if (onSignIn) onSignIn();
    };
    button()->setProps(props);
}

void SessionExpiredDialog::show(QWidget* target, SessionExpirationEventBus& bus, const SessionExpiredEvent& event,
                                std::function<void()> onSignIn, std::function<void()> done) {
    // The bus is marked before the dialog is even constructed, so the mark is already in place
    // when the dialog appears.
    bus.markLogoutInProgress();
    openOver(new SessionExpiredDialog(event, std::move(onSignIn), target), std::move(done));
}

OrgAccessRevokedDialog::OrgAccessRevokedDialog(const CurrentOrganizationAccessRevoked& state,
                                               std::function<void()> onSwitch, QWidget* parent)
    : AccountStateDialog(revokedParts(state, themeManagerOf(parent).isDark()), parent) {
    setObjectName(QStringLiteral("orgAccessRevokedDialog"));
    ButtonProps props = button()->props();
    props.onPressed = [this, onSwitch = std::move(onSwitch)] {
        closeWith(true);
        if (onSwitch) onSwitch();
    };
    button()->setProps(props);
}

void OrgAccessRevokedDialog::show(QWidget* target, const CurrentOrganizationAccessRevoked& state,
                                  std::function<void()> onSwitch, std::function<void()> done) {
    openOver(new OrgAccessRevokedDialog(state, std::move(onSwitch), target), std::move(done));
}

// ---- listeners

AccountSuspendedListener::AccountSuspendedListener(AccountSuspensionEventBus& bus, AuthBloc& auth, DialogTarget target,
                                                   QObject* parent)
    : QObject(parent),
      bus_(bus),
      auth_(auth),
      target_(std::move(target)),
      log_(AppLogger::shared().scoped("security", "App")) {
    // The bus may announce from a worker; everything here happens on the UI loop.
    subscription_ = bus_.stream().subscribe([this](const AccountSuspendedEvent& event) {
        // The event is captured by value because the reference ends with the subscriber call. With
        // `this` as context, Qt drops the queued call if the listener is destroyed before it is
        // delivered.
        QMetaObject::invokeMethod(
            this, [this, event] { onSuspended(event); }, Qt::QueuedConnection);
    });
}

void AccountSuspendedListener::onSuspended(const AccountSuspendedEvent& event) {
    if (pending_) return;
    // Set at once rather than when the dialog opens: of two events that arrive before the timer
    // fires, the second is already turned away above.
    pending_ = true;
    log_.warning("Account suspended event received - showing dialog", {.function = "_onAccountSuspended"});
    QTimer::singleShot(0, this, [this, message = QString::fromStdString(event.message)] {
        // The target is asked for only when the timer fires, so the dialog opens over the screen
        // current at that moment, not the one current when the event came.
        QWidget* target = target_ ? target_() : nullptr;
        if (!target) {
            log_.warning("No Navigator context available - skipping dialog", {.function = "_onAccountSuspended"});
            // No dialog means no button to clear the flag, so it is cleared here; otherwise every
            // later event would be ignored.
            pending_ = false;
            return;
        }
        // Runs on the button press. The flag stays set for as long as the dialog is up, so further
        // events in that time open no second one; the sign-out is requested before the bus is
        // reset.
        AccountSuspendedDialog::show(target, message, [this] {
            pending_ = false;
            auth_.add(LogoutRequested{});
            bus_.reset();
        });
    });
}

SessionExpiredListener::SessionExpiredListener(SessionExpirationEventBus& bus, AuthBloc& auth, DialogTarget target,
                                               QObject* parent)
    : QObject(parent), bus_(bus), auth_(auth), target_(std::move(target)) {
    subscription_ = bus_.stream().subscribe([this](const SessionExpiredEvent& event) {
        QMetaObject::invokeMethod(
            this, [this, event] { onExpired(event); }, Qt::QueuedConnection);
    });
}

// Follows the same course as onSuspended, with a flag of its own: an expired session and a
// suspended account do not hold each other's dialogs back.
void SessionExpiredListener::onExpired(const SessionExpiredEvent& event) {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this, event] {
        QWidget* target = target_ ? target_() : nullptr;
        if (!target) {
            AuthLogger::shared().debug("Session expired dialog skipped", "_onSessionExpired",
                                       LogMetadata{{"reason", "no Navigator in context"}});
            pending_ = false;
            return;
        }
        // Here show also needs the bus, which it marks; the reset in this callback comes after the
        // logout request.
        SessionExpiredDialog::show(target, bus_, event, [this] {
            pending_ = false;
            auth_.add(LogoutRequested{});
            bus_.reset();
        });
    });
}

// last_ starts from the present state, so a revoked state that already holds at construction does
// not count as newly entered.
OrgAccessRevokedListener::OrgAccessRevokedListener(CurrentOrganizationBloc& organization, DialogTarget target,
                                                   QObject* parent)
    : QObject(parent), organization_(organization), target_(std::move(target)), last_(organization.state()) {
    subscription_ = organization_.listen([this](const CurrentOrganizationState& next) {
        // Only the change into the revoked state counts. Going from active to revoked opens the
        // dialog; a second revoked state straight after it does not, and after any other state the
        // next revoked one does again.
        const bool entered = std::holds_alternative<CurrentOrganizationAccessRevoked>(next) &&
                             !std::holds_alternative<CurrentOrganizationAccessRevoked>(last_);
        // Must come before the early return, or the next comparison would be made against an
        // outdated state.
        last_ = next;
        if (!entered) return;
        // A copy, because `next` is only a reference and the timer fires after this call has
        // returned.
        const auto state = std::get<CurrentOrganizationAccessRevoked>(next);
        QTimer::singleShot(0, this, [this, state] {
            QWidget* target = target_ ? target_() : nullptr;
            if (!target) return;
            OrgAccessRevokedDialog::show(target, state, [this] { organization_.add(DismissAccessRevoked{}); });
        });
    });
}

}  // namespace tolvo
