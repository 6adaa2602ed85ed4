#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "core/timer.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/bloc/notifications/notification_bloc.h"
#include "presentation/bloc/sync/encryption_health_bloc.h"
#include "presentation/bloc/sync/sync_bloc.h"
#include "presentation/widgets/pointer_control.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QLabel;
class QHBoxLayout;
class QScrollArea;

namespace tolvo {

class ButtonWidget;
class TextLabel;

// A panel shown below an anchor, over a transparent layer that covers the anchor's window: a
// press on the layer closes it.
class Flyout {
public:
    // Opens `content` (taken) below `anchor`, centred on it.
    void open(QWidget* anchor, QWidget* content);
    void close();
    bool isOpen() const { return !layer_.isNull(); }
    QWidget* content() const { return content_; }

private:
    QPointer<QWidget> layer_;
    QPointer<QWidget> content_;
};

// ---- sync button ----

// The sync state of the current workspace at a glance, in the home page's header: the icon turns
// while a sync runs, a badge counts the changes waiting (for users who may sync), the tooltip
// explains, and a press opens the sync dialog.
class SyncButtonWidget : public PointerControl {
public:
    // Opens the sync dialog of a workspace; a failure to open it (thrown) makes the button ask for
    // a sync instead.
    using OpenDialog = std::function<void(QWidget* context, std::int64_t workspaceId)>;

    SyncButtonWidget(SyncBloc& sync, CurrentWorkspaceBloc& workspace, OpenDialog openDialog, const Clock& clock,
                     QWidget* parent = nullptr);

    static QString tooltipMessage(const SyncState& state, Clock::TimePoint now);
    static QString badgeText(std::int64_t count);

    bool maySync() const;
    std::int64_t shownCount() const;
    bool isSpinning() const;
    char32_t iconGlyph() const;  // 0: the cloud image
    QSize sizeHint() const override { return {36, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void tapped(QMouseEvent*) override { handleTap(); }
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onSyncState();
    void refreshTooltip();
    void handleTap();

    SyncBloc& sync_;
    CurrentWorkspaceBloc& workspace_;
    OpenDialog openDialog_;
    const Clock& clock_;
    SyncState shown_;
    QVariantAnimation spin_;
};

// ---- encryption status ----

// The flyout of a degraded encryption state: why, and a retry.
class EncryptionFlyoutContent : public Themed<QWidget> {
public:
    EncryptionFlyoutContent(EncryptionHealthBloc& health, std::function<void()> onClose, QWidget* parent = nullptr);
    QString captionText() const;
    ButtonWidget* retryButton() const { return retry_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    EncryptionHealthBloc& health_;
    QLabel* caption_;
    ButtonWidget* retry_;
};

// Shows nothing while keys are healthy; a ring while recovering, a check once recovered, and a
// clickable shield while degraded that opens the flyout (closed again when the state leaves
// degraded).
class EncryptionStatusIndicator : public PointerControl {
public:
    explicit EncryptionStatusIndicator(EncryptionHealthBloc& health, QWidget* parent = nullptr);
    ~EncryptionStatusIndicator() override;
    bool isFlyoutOpen() const { return flyout_.isOpen(); }
    EncryptionFlyoutContent* flyoutContent() const;
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool acceptsHover() const override;
    void tapped(QMouseEvent*) override;

private:
    void onState();

    EncryptionHealthBloc& health_;
    std::size_t shownKind_ = 0;
    Flyout flyout_;
    QVariantAnimation spin_;
};

// ---- notifications ----

// One notification in the flyout.
class NotificationItem : public PointerControl {
public:
    NotificationItem(AppNotification notification, std::function<void()> onTap, std::function<void()> onMarkAsRead,
                     const Clock& clock, QWidget* parent = nullptr);
    const AppNotification& notification() const { return notification_; }
    QWidget* markAsReadButton() const { return markRead_; }
    bool showsChevron() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void tapped(QMouseEvent*) override { onTap_(); }

private:
    AppNotification notification_;
    std::function<void()> onTap_;
    QWidget* markRead_ = nullptr;
};

// Carries out what a notification offers when clicked.
struct NotificationActionHandler {
    // Shows the invitation dialog (invitation id, organization, role, inviter) and returns when it closed.
    std::function<void(QWidget* context, std::int64_t invitationId, const QString& organization, const QString& role,
                       const QString& inviter)>
        showInvitation;
    std::function<void(const QString& url)> openUrl;

    void handleAction(QWidget* context, NotificationBloc& bloc, const AppNotification& notification,
                      const std::function<void()>& close) const;
};

// The flyout of the bell: filter tabs, mark all read, refresh, and the list with paging.
class NotificationFlyoutContent : public Themed<QWidget> {
public:
    NotificationFlyoutContent(NotificationBloc& bloc, NotificationActionHandler actions, const Clock& clock,
                              std::function<void()> onClose, QWidget* parent = nullptr);
    std::vector<NotificationItem*> items() const;
    QWidget* filterTab(NotificationFilter filter) const;
    QWidget* markAllReadButton() const { return markAll_; }
    QWidget* refreshButton() const { return refresh_; }
    QString emptyTitle() const;
    QScrollArea* list() const { return list_; }
    void reachedEnd();  // a scroll that ends within 100 pixels of the end

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void onState();

    NotificationBloc& bloc_;
    NotificationActionHandler actions_;
    const Clock& clock_;
    std::function<void()> onClose_;
    QWidget* tabs_[3] = {nullptr, nullptr, nullptr};
    QWidget* markAll_ = nullptr;
    QWidget* refresh_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* rows_ = nullptr;
    TextLabel* emptyTitle_ = nullptr;
};

// The bell with the unread count; a click opens the notifications flyout.
class NotificationBellWidget : public PointerControl {
public:
    NotificationBellWidget(NotificationBloc& bloc, NotificationActionHandler actions, const Clock& clock,
                           QWidget* parent = nullptr);
    ~NotificationBellWidget() override;
    static QString tooltipFor(std::int64_t unread);
    std::int64_t unreadCount() const;
    bool isFlyoutOpen() const { return flyout_.isOpen(); }
    NotificationFlyoutContent* flyoutContent() const;
    QSize sizeHint() const override { return {36, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void tapped(QMouseEvent*) override;

private:
    void onState();

    NotificationBloc& bloc_;
    NotificationActionHandler actions_;
    const Clock& clock_;
    NotificationState shown_;
    Flyout flyout_;
};

// ---- command-line tool banner ----

// The state of the bundled command-line tool as the CLI helper reports it.
enum class CliHelperStatus {
    unknown,
    checking,
    available,
    binaryNotBundled,
    blockedByPolicy,
    failed,
    installedOutdated
};

// Where the banner learns of status changes: the current status and a stream of new ones.
struct CliStatusSource {
    std::function<CliHelperStatus()> current;
    std::function<Subscription(std::function<void(CliHelperStatus)>)> listen;
};

// A strip across the top of the content while the tool is missing, blocked or failed, with a way to
// the CLI helper settings; and for 4 seconds a note that it is available again.
class CliHealthBanner : public Themed<QWidget> {
public:
    static constexpr std::chrono::seconds kToastTime{4};

    CliHealthBanner(CliStatusSource source, std::function<void()> onView, TimerFactory& timers,
                    QWidget* parent = nullptr);
    bool showsBanner() const;
    bool showsToast() const { return toast_; }
    QString message() const;
    QWidget* viewButton() const { return view_; }
    QWidget* dismissButton() const { return dismiss_; }

    static QString bannerMessage(CliHelperStatus status);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void onStatus(CliHelperStatus status);
    void rebuild();

    CliStatusSource source_;
    std::function<void()> onView_;
    TimerFactory& timers_;
    std::optional<CliHelperStatus> lastSeen_;
    CliHelperStatus status_ = CliHelperStatus::unknown;
    bool toast_ = false;
    std::unique_ptr<Timer> toastTimer_;
    Subscription subscription_;
    QLabel* text_ = nullptr;
    QWidget* icon_ = nullptr;
    QWidget* view_ = nullptr;
    QWidget* dismiss_ = nullptr;
};

// ---- the title bar's status controls ----

// The status controls of the home page's title bar. While a user is signed in (or a sign-in is
// finishing) they are the encryption status, the notification bell and the sync button, which
// `signedInControls` makes; in local mode there are none. They are made again only when the
// session becomes signed in, finishing a sign-in or local mode, so a passing state (a token
// refresh, a sign-out under way) leaves them as they are.
class ShellStatusControls : public QWidget {
public:
    using Build = std::function<std::vector<QWidget*>(QWidget* parent)>;

    ShellStatusControls(AuthBloc& auth, Build signedInControls, QWidget* parent = nullptr);
    bool showsSignedInControls() const { return signedIn_; }

private:
    void onState();
    void present(bool signedIn);

    AuthBloc& auth_;
    Build build_;
    QHBoxLayout* row_ = nullptr;
    bool signedIn_ = false;
};

}  // namespace tolvo
