#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "core/broadcast_channel.h"
#include "core/events/org_access_event_bus.h"
#include "core/events/session_expiration_event_bus.h"
#include "core/logging/app_logger.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/workspace/current_organization_bloc.h"

class QLabel;

namespace tolvo {

class ButtonWidget;

// What a session-expired dialog says for a reason.
struct SessionExpiredLook {
    QString title;
    QColor color;
    char32_t glyph;
    QString message;
    QString note;
};
SessionExpiredLook sessionExpiredLook(SessionExpirationReason reason, bool dark);
// The note of the access-revoked dialog for a reason.
QString orgAccessRevokedNote(OrgAccessRevokedReason reason);

// The three single-button account dialogs: at most 400 wide, a header, a body with an info box and
// one button. A click outside, Escape or the back action does not close them; only the button does.
class AccountStateDialog : public ContentDialog {
public:
    ButtonWidget* button() const { return button_; }
    QString titleText() const;
    QString messageText() const;
    QString noteText() const;
    void reject() override {}

    struct Parts {
        QString title;
        QColor tileColor;
        char32_t glyph = 0;
        bool titleBar = false;  // the app's dialog header instead of the tile
        QString message;
        QString note;
        std::optional<QColor> noteTint;
        QString buttonText;
        int buttonVariant = 0;  // ButtonVariant
    };

protected:
    AccountStateDialog(const Parts& parts, QWidget* parent);
    // Opens the dialog over `target` without waiting; `done` runs once it has closed.
    static void openOver(AccountStateDialog* dialog, std::function<void()> done);

private:
    ButtonWidget* button_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* note_ = nullptr;
};

class AccountSuspendedDialog : public AccountStateDialog {
public:
    static inline QString supportEmail = QStringLiteral("support@tolvo.app");
    AccountSuspendedDialog(const QString& message, std::function<void()> onSignOut, QWidget* parent);
    static void show(QWidget* target, const QString& message, std::function<void()> onSignOut,
                     std::function<void()> done = {});
};

class SessionExpiredDialog : public AccountStateDialog {
    Q_OBJECT

public:
    SessionExpiredDialog(const SessionExpiredEvent& event, std::function<void()> onSignIn, QWidget* parent);
    // Marks a sign-out under way on `bus` first, then opens the dialog.
    static void show(QWidget* target, SessionExpirationEventBus& bus, const SessionExpiredEvent& event,
                     std::function<void()> onSignIn, std::function<void()> done = {});
};

class OrgAccessRevokedDialog : public AccountStateDialog {
public:
    OrgAccessRevokedDialog(const CurrentOrganizationAccessRevoked& state, std::function<void()> onSwitch,
                           QWidget* parent);
    static void show(QWidget* target, const CurrentOrganizationAccessRevoked& state, std::function<void()> onSwitch,
                     std::function<void()> done = {});
};

// Where the listeners show their dialogs: the root navigator's current screen, or none.
using DialogTarget = std::function<QWidget*()>;

// A suspended account: the dialog once per suspension; "Sign Out" signs out and re-arms the bus.
class AccountSuspendedListener : public QObject {
public:
    AccountSuspendedListener(AccountSuspensionEventBus& bus, AuthBloc& auth, DialogTarget target,
                             QObject* parent = nullptr);
    bool isDialogPending() const { return pending_; }

private:
    void onSuspended(const AccountSuspendedEvent& event);

    AccountSuspensionEventBus& bus_;
    AuthBloc& auth_;
    DialogTarget target_;
    bool pending_ = false;
    AppLogger log_;
    Subscription subscription_;
};

// An ended session: the dialog for its reason; "Sign In" signs out so that the user can sign in
// again, and re-arms the bus.
class SessionExpiredListener : public QObject {
public:
    SessionExpiredListener(SessionExpirationEventBus& bus, AuthBloc& auth, DialogTarget target,
                           QObject* parent = nullptr);
    bool isDialogPending() const { return pending_; }

private:
    void onExpired(const SessionExpiredEvent& event);

    SessionExpirationEventBus& bus_;
    AuthBloc& auth_;
    DialogTarget target_;
    bool pending_ = false;
    Subscription subscription_;
};

// Lost access to the open organization: the dialog on entering the revoked state; its button
// moves the user to the personal context.
class OrgAccessRevokedListener : public QObject {
public:
    OrgAccessRevokedListener(CurrentOrganizationBloc& organization, DialogTarget target, QObject* parent = nullptr);

private:
    CurrentOrganizationBloc& organization_;
    DialogTarget target_;
    CurrentOrganizationState last_;
    Subscription subscription_;
};

}  // namespace tolvo
