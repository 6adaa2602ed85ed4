/*
 * Draws the status controls of the shell's title bar (sync button, encryption indicator,
 * notification bell), the flyouts that the last two open, and a banner about the command-line
 * helper. The sync, encryption and notification widgets hold a reference to a bloc, redraw on its
 * changed signal and answer clicks by adding events to it, so state comes back through the bloc
 * and is not set locally. To avoid needless repaints they remember what they last showed and
 * compare it with the new state. A flyout lives in a layer over the whole window, not inside the
 * button that opened it, so its owner must close it. ShellStatusControls builds or drops the title
 * bar controls as the user signs in or goes to local mode.
 */
#include "presentation/shell_status/shell_status.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/logging/app_logger.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {

namespace {

// Shared tones: blue for sync and plain information, amber for the shield, the bell and a helper
// blocked by policy.
const QColor kBlue(0x00, 0x78, 0xD4);
const QColor kAmber(0xE8, 0xA3, 0x17);

QColor alpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

// Returns the widget it was given, with its own type, so a call can wrap a `new` expression inside
// an assignment.
template <class W>
W* named(W* widget, const QString& objectName, const QString& label) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(label);
    return widget;
}

// Qt reports the main Return key and the keypad's Enter as different keys, so both are tested.
bool activates(QKeyEvent* event) {
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Draws a pill over the top right corner of `anchor`, reaching 6 px past its right edge and 6 px
// above its top. The width grows with the text but stays at least 16, the height, so a short text
// gives a circle: a 6 px digit with padding 4 needs 14 and gets 16, while an 18 px text with
// padding 6 gets 30.
void paintCountBadge(QPainter& p, const QRectF& anchor, const QString& text, const QColor& fill, const QFont& font,
                     int padding, const std::optional<QColor>& ring = std::nullopt) {
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    const double width = std::max(16.0, textWidth + 2.0 * padding);
    const QRectF box(anchor.right() - width + 6, anchor.top() - 6, width, 16);
    // The ring is a larger box painted first and then covered by the pill. It sticks out 1.5 px on
    // each side, hence the radius of 9.5 against the pill's 8.
    if (ring) paintBox(p, box.adjusted(-1.5, -1.5, 1.5, 1.5), 9.5, *ring);
    paintBox(p, box, 8, fill);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
}

// The layer that hosts a flyout: closes the flyout on a press outside its content.
class FlyoutLayer : public QWidget {
public:
    FlyoutLayer(QWidget* window, std::function<void()> onOutside) : QWidget(window), onOutside_(std::move(onOutside)) {
        setObjectName(QStringLiteral("flyoutLayer"));
        setGeometry(window->rect());
        // The layer is not in a layout, so it has to watch the window to learn of a new size.
        window->installEventFilter(this);
    }

protected:
    // A press inside the panel that no control took bubbles up to here: only a press on the layer
    // itself, outside the panel, closes it.
    void mousePressEvent(QMouseEvent* event) override {
        // Accepting the press stops it here; otherwise it would travel on to the window under the
        // flyout.
        event->accept();
        // childAt gives null only where no child widget lies under the pointer, so a press on the
        // panel's own background does not count as outside.
        if (childAt(event->position().toPoint()) == nullptr) onOutside_();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // Returning false lets the window handle its own event as usual; the filter only listens.
        return false;
    }

private:
    std::function<void()> onOutside_;
};

}  // namespace

// ---- flyout ----

void Flyout::open(QWidget* anchor, QWidget* content) {
    // One Flyout shows one panel at a time, so an earlier layer goes before the new one is built.
    close();
    QWidget* window = anchor->window();
    auto* layer = new FlyoutLayer(window, [this] { close(); });
    // The content becomes a child of the layer and is destroyed with it, so callers hand over a
    // fresh widget on each open and must not delete it. Its size is settled before the position,
    // which depends on its width.
    content->setParent(layer);
    content->adjustSize();
    const QPoint below = anchor->mapTo(window, QPoint(anchor->width() / 2, anchor->height() + 4));
    int x = below.x() - content->width() / 2;
    // Centres the panel under the anchor but keeps 4 px to the window's sides. With a window 800
    // wide, a panel 380 wide and the anchor's centre at 790, x would be 600 and becomes 416. The
    // inner max keeps the upper bound from falling below 4 in a narrow window, since std::clamp is
    // undefined when its bounds are reversed.
    x = std::clamp(x, 4, std::max(4, window->width() - content->width() - 4));
    content->move(x, below.y());
    layer_ = layer;
    content_ = content;
    layer->show();
    layer->raise();
    content->show();
}

// May be called repeatedly: after the first call both pointers are null and nothing more happens.
// The encryption flyout relies on this, as its Retry button and a change of state can both close
// it.
void Flyout::close() {
    if (layer_) {
        layer_->hide();
        // Closing is often asked for by a handler of the layer itself or of a button within it, so
        // deletion waits for the event loop instead of destroying the object whose code is still
        // running.
        layer_->deleteLater();
    }
    layer_ = nullptr;
    content_ = nullptr;
}

// ---- sync button ----

SyncButtonWidget::SyncButtonWidget(SyncBloc& sync, CurrentWorkspaceBloc& workspace, OpenDialog openDialog,
                                   const Clock& clock, QWidget* parent)
    : PointerControl(parent),
      sync_(sync),
      workspace_(workspace),
      openDialog_(std::move(openDialog)),
      clock_(clock),
      shown_(sync.state()) {
    named(this, QStringLiteral("syncButton"), QStringLiteral("Sync"));
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::attach(this, 6);
    setCursor(Qt::PointingHandCursor);
    // One turn a second, repeated without end until stopped; each step only asks for a repaint,
    // and paintEvent reads the angle.
    spin_.setStartValue(0);
    spin_.setEndValue(360);
    spin_.setDuration(1000);
    spin_.setLoopCount(-1);
    connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&sync_, &BlocBase::changed, this, [this] { onSyncState(); });
    // The user's role comes from the workspace, so a change there can show or hide the count even
    // when the sync state stays the same.
    connect(&workspace_, &BlocBase::changed, this, [this] {
        refreshTooltip();
        update();
    });
    // onSyncState starts the animation only on a change of kind, so a sync already running at
    // construction has to be started here.
    if (isSpinning()) spin_.start();
    refreshTooltip();
}

// False until the workspace is loaded, and for roles other than the three listed. It decides
// whether the count badge shows; handleTap does not ask it.
bool SyncButtonWidget::maySync() const {
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&workspace_.state());
    if (!loaded) return false;
    const auto role = workspaceRoleFromString(loaded->workspace.myRole);
    return role == WorkspaceRole::owner || role == WorkspaceRole::manager || role == WorkspaceRole::editor;
}

std::int64_t SyncButtonWidget::shownCount() const {
    return maySync() ? syncBase(shown_).pendingChangesCount : 0;
}

bool SyncButtonWidget::isSpinning() const {
    return std::holds_alternative<SyncInProgress>(shown_);
}

// Being offline wins over a running sync. Offline and error share one glyph and are told apart by
// the colour in paintEvent; 0 means there is no glyph and paintEvent draws the cloud image
// instead.
char32_t SyncButtonWidget::iconGlyph() const {
    const bool offline = syncBase(shown_).isOffline || std::holds_alternative<SyncOffline>(shown_);
    if (offline || std::holds_alternative<SyncError>(shown_)) return glyph::kCloudOffline;
    if (isSpinning()) return glyph::kSync;
    return 0;
}

// A change of the last sync time alone does not redraw the button.
void SyncButtonWidget::onSyncState() {
    const auto& next = sync_.state();
    const auto& a = syncBase(shown_);
    const auto& b = syncBase(next);
    // Has to be worked out before shown_ is overwritten, because `a` refers into shown_.
    const bool kindChanged = shown_.index() != next.index();
    if (!kindChanged && a.pendingChangesCount == b.pendingChangesCount && a.isOffline == b.isOffline &&
        a.workspaceId == b.workspaceId)
        return;
    shown_ = next;
    // A new pending count in the middle of a sync leaves the animation alone, so the icon does not
    // jump back to its starting angle.
    if (kindChanged) {
        if (isSpinning()) {
            spin_.start();
        } else {
            spin_.stop();
            spin_.setCurrentTime(0);
        }
    }
    refreshTooltip();
    update();
}

// 99 gives "99", 100 gives "99+". The notification bell and the filter tabs use the same limit.
QString SyncButtonWidget::badgeText(std::int64_t count) {
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

// The order of the tests is the order of importance: offline, running, failed, changes waiting,
// and only then the age of the last sync. The time is a parameter, so the text depends on the
// arguments alone.
QString SyncButtonWidget::tooltipMessage(const SyncState& state, Clock::TimePoint now) {
    const auto& b = syncBase(state);
    if (b.isOffline || std::holds_alternative<SyncOffline>(state))
        return QStringLiteral("Offline - %1 changes pending").arg(b.pendingChangesCount);
    if (std::holds_alternative<SyncInProgress>(state)) return QStringLiteral("Syncing... (click for details)");
    if (const auto* error = std::get_if<SyncError>(&state))
        return QStringLiteral("Sync error: ") + QString::fromStdString(error->message);
    if (b.pendingChangesCount > 0) return QStringLiteral("%1 changes to sync").arg(b.pendingChangesCount);
    if (!b.lastSyncTime) return QStringLiteral("Click to sync");
    const auto elapsed = now - *b.lastSyncTime;
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
    // Units are cut, not rounded: 59 minutes gives "59m", 119 gives "1h", 1439 gives "23h" and
    // 1440 gives "1d". A last sync time that lies in the future makes the difference negative and
    // also reads "just now".
    if (minutes < 1) return QStringLiteral("Synced just now");
    if (minutes < 60) return QStringLiteral("Synced %1m ago").arg(minutes);
    const auto hours = minutes / 60;
    if (hours > 23) return QStringLiteral("Synced %1d ago").arg(hours / 24);
    return QStringLiteral("Synced %1h ago").arg(hours);
}

void SyncButtonWidget::refreshTooltip() {
    setToolTip(tooltipMessage(shown_, clock_.now()));
}

void SyncButtonWidget::handleTap() {
    // A copy, so the id stays valid if the bloc's state is replaced while the dialog is open.
    // Without a workspace there is nothing to sync and the tap does nothing.
    const auto workspaceId = syncBase(sync_.state()).workspaceId;
    if (!workspaceId) return;
    try {
        openDialog_(this, *workspaceId);
    } catch (const std::exception& e) {
        // When the dialog cannot be opened the tap still has an effect: the failure is logged and
        // a sync is requested directly, with the role if the workspace is loaded and with none
        // otherwise.
        AppLogger::shared()
            .scoped("ui", "SyncButton")
            .warning("Could not open the sync dialog", {.function = "_handleTap", .error = LogError(e)});
        std::optional<WorkspaceRole> role;
        if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&workspace_.state()))
            role = workspaceRoleFromString(loaded->workspace.myRole);
        sync_.add(SyncRequested{false, role, true, false});
    }
}

void SyncButtonWidget::keyPressEvent(QKeyEvent* event) {
    // Gives keyboard users the same action as a click; other keys go on to the base class.
    if (activates(event)) return handleTap();
    PointerControl::keyPressEvent(event);
}

void SyncButtonWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    if (isHovered()) paintBox(p, QRectF(rect()).adjusted(2, 2, -2, -2), 6, alpha(dark ? Qt::white : Qt::black, 0.06));
    const QRectF icon((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24);
    p.save();
    // The origin moves to the icon's centre so that the rotation turns the icon in place; `local`
    // is the same 24 px square described around that origin.
    p.translate(icon.center());
    if (isSpinning()) p.rotate(spin_.currentValue().toInt());
    const QRectF local(-12, -12, 24, 24);
    const auto code = iconGlyph();
    // Tested in the same order as in iconGlyph, so that the colour chosen here belongs to the
    // glyph chosen there.
    const bool offline = syncBase(shown_).isOffline || std::holds_alternative<SyncOffline>(shown_);
    if (offline)
        paintGlyph(p, local.adjusted(2, 2, -2, -2), code, dark ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x5C, 0x5C, 0x5C));
    else if (std::holds_alternative<SyncError>(shown_))
        paintGlyph(p, local.adjusted(2, 2, -2, -2), code, dark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xD1, 0x34, 0x38));
    else if (code != 0)
        paintGlyph(p, local.adjusted(2, 2, -2, -2), code, kBlue);
    else
        p.drawPixmap(local.topLeft(), imagePixmap(QStringLiteral("cloud_sync"), 24, kBlue, devicePixelRatioF()));
    // Undoes the shift and the rotation before the badge is drawn, so the count stays upright
    // while the icon spins.
    p.restore();
    if (const auto count = shownCount(); count > 0) {
        QFont font = AppTextStyles::fluentCaption(theme()).font();
        font.setBold(true);
        font.setPixelSize(10);
        // Two or more characters get wider padding, which turns the circle into a pill.
        paintCountBadge(p, icon, badgeText(count), kBlue, font, count < 10 ? 4 : 6);
    }
}

// ---- encryption ----

EncryptionFlyoutContent::EncryptionFlyoutContent(EncryptionHealthBloc& health, std::function<void()> onClose,
                                                 QWidget* parent)
    : Themed<QWidget>(parent), health_(health) {
    setObjectName(QStringLiteral("encryptionFlyout"));
    setFixedWidth(zoomedLength(theme(), 280));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* shield = new GlyphView(glyph::kShield, 20, this);
    shield->setColor(kAmber);
    shield->setFixedSize(40, 40);
    header->addWidget(shield);
    auto* texts = new QVBoxLayout;
    auto* title = new TextLabel(QStringLiteral("Encryption Unavailable"), this);
    title->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    texts->addWidget(title);
    // Read once, while the panel is built. The fallback text serves a state that is no longer
    // degraded; the indicator closes the panel when it leaves that state.
    const auto* degraded = std::get_if<EncryptionDegraded>(&health.state());
    // The message names the missing key; it wraps rather than being cut in a flyout this narrow.
    caption_ = named(
        new QLabel(degraded ? QString::fromStdString(degraded->message) : QStringLiteral("Encryption keys unavailable"),
                   this),
        QStringLiteral("encryptionFlyoutCaption"), {});
    caption_->setWordWrap(true);
    restyleLabel(caption_, AppTextStyles::fluentCaption(theme()));
    texts->addWidget(caption_);
    header->addLayout(texts, 1);
    column->addLayout(header);
    retry_ = makeButton(
        QStringLiteral("Retry"), ButtonVariant::primary, ButtonSize::medium,
        [this, onClose = std::move(onClose)] {
            // Both calls run on a live panel: Flyout::close only schedules the deletion, even if
            // the retry changes the state at once and the indicator closes the flyout before
            // onClose does.
            health_.add(EncryptionHealthRetryRequested{});
            onClose();
        },
        glyph::kSync, this);
    named(retry_, QStringLiteral("encryptionRetry"), QStringLiteral("Retry"));
    column->addWidget(retry_);
}

QString EncryptionFlyoutContent::captionText() const {
    return caption_->text();
}

void EncryptionFlyoutContent::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    // The box is inset by 1 px, and by 3 px at the bottom, to leave room for its border and for a
    // shadow that falls 2 px downwards.
    paintBox(p, QRectF(rect()).adjusted(1, 1, -1, -3), 8, dark ? QColor(0x2B, 0x2B, 0x2B) : Qt::white,
             dark ? QColor(0x50, 0x50, 0x50) : QColor(0xE1, 0xDF, 0xDD), 1,
             BoxShadow{alpha(Qt::black, 0.18), QPointF(0, 2), 8});
}

EncryptionStatusIndicator::EncryptionStatusIndicator(EncryptionHealthBloc& health, QWidget* parent)
    : PointerControl(parent), health_(health), shownKind_(health.state().index()) {
    setObjectName(QStringLiteral("encryptionStatusIndicator"));
    spin_.setStartValue(0);
    spin_.setEndValue(360);
    spin_.setDuration(1000);
    spin_.setLoopCount(-1);
    connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&health_, &BlocBase::changed, this, [this] { onState(); });
    // An index no state has, so the onState call below cannot take its early return and sets
    // visibility, cursor and tooltip for the state found at construction.
    shownKind_ = static_cast<std::size_t>(-1);
    onState();
}

EncryptionStatusIndicator::~EncryptionStatusIndicator() {
    // The flyout's layer belongs to the window and would outlive this widget, with callbacks that
    // still point to it.
    flyout_.close();
}

// Null while the flyout is closed. The cast relies on tapped, which opens this flyout with content
// of exactly this type.
EncryptionFlyoutContent* EncryptionStatusIndicator::flyoutContent() const {
    return static_cast<EncryptionFlyoutContent*>(flyout_.content());
}

// Only a change of the state's kind redraws it.
void EncryptionStatusIndicator::onState() {
    const auto kind = health_.state().index();
    if (kind == shownKind_) return;
    // The index is taken from a sample value, so it stays right if the variant's alternatives are
    // reordered. It has to be compared before shownKind_ is replaced.
    const bool wasDegraded = shownKind_ == EncryptionHealthState(EncryptionDegraded{}).index();
    shownKind_ = kind;
    const auto& s = health_.state();
    const bool degraded = std::holds_alternative<EncryptionDegraded>(s);
    // The panel explains a problem and offers Retry, both of which are pointless once the state is
    // no longer degraded.
    if (wasDegraded && !degraded) flyout_.close();
    // Nothing is shown before the first result or while all is well; the recovering, recovered and
    // degraded states are visible.
    const bool visible =
        !std::holds_alternative<EncryptionHealthInitial>(s) && !std::holds_alternative<EncryptionHealthy>(s);
    setVisible(visible);
    setCursor(degraded ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // acceptsHover is true only in the degraded state, so a highlight left from it is removed by
    // hand when the state changes under the pointer.
    if (!degraded) clearHover();
    if (std::holds_alternative<EncryptionRecovering>(s)) {
        setToolTip(QStringLiteral("Recovering encryption keys..."));
        spin_.start();
    } else {
        spin_.stop();
        if (std::holds_alternative<EncryptionRecovered>(s))
            setToolTip(QStringLiteral("Encryption keys recovered"));
        else if (degraded)
            setToolTip(QStringLiteral("Encryption issue — click for details"));
        else
            setToolTip({});
    }
    // The indicator has no text of its own, so screen readers are given the tooltip, which is why
    // this comes after the tooltip is set.
    setAccessibleName(toolTip());
    update();
}

bool EncryptionStatusIndicator::acceptsHover() const {
    return std::holds_alternative<EncryptionDegraded>(health_.state());
}

void EncryptionStatusIndicator::tapped(QMouseEvent*) {
    // The indicator is also visible while recovering and after it, when there is nothing to open.
    if (!std::holds_alternative<EncryptionDegraded>(health_.state())) return;
    flyout_.open(this, new EncryptionFlyoutContent(health_, [this] { flyout_.close(); }));
}

void EncryptionStatusIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const auto& s = health_.state();
    if (isHovered()) paintBox(p, QRectF(rect()).adjusted(2, 2, -2, -2), 6, alpha(dark ? Qt::white : Qt::black, 0.06));
    const QRectF icon((width() - 16) / 2.0, (height() - 16) / 2.0, 16, 16);
    // The ring takes its angle from spin_, which onState runs only in the recovering state.
    if (std::holds_alternative<EncryptionRecovering>(s))
        paintProgressRing(p, icon, dark ? kAmber : QColor(0xD4, 0x92, 0x0A), 2, spin_.currentValue().toInt());
    else if (std::holds_alternative<EncryptionRecovered>(s))
        paintGlyph(p, icon, glyph::kCompleted, dark ? QColor(0x54, 0xB0, 0x54) : QColor(0x0F, 0x7B, 0x0F));
    else if (std::holds_alternative<EncryptionDegraded>(s))
        paintGlyph(p, icon, glyph::kShield, kAmber);
}

// ---- notifications ----

namespace {

struct KindLook {
    QString badge;
    char32_t icon;
    QColor color;
};

KindLook lookOf(NotificationType type, const QColor& accent) {
    switch (type) {
        case NotificationType::invitation:
            return {QStringLiteral("Invitation"), glyph::kPeople, accent};
        case NotificationType::ownershipTransfer:
            return {QStringLiteral("Transfer"), glyph::kSwitchUser, kBlue};
        default:
            return {QStringLiteral("Info"), glyph::kInfo, kBlue};
    }
}

// Looks up `key`, then `fallback` (which may be null), and takes the first that holds a non-empty
// string. With {"organization_name": "", "entity_name": "Team A"} the result is "Team A". Values
// of another type count as absent, and missing or non-object data gives `otherwise`.
QString dataText(const AppNotification& n, const char* key, const char* fallback, const QString& otherwise) {
    if (!n.data || !n.data->is_object()) return otherwise;
    for (const char* k : {key, fallback}) {
        if (!k) continue;
        const auto it = n.data->find(k);
        if (it != n.data->end() && it->is_string() && !it->get<std::string>().empty())
            return QString::fromStdString(it->get<std::string>());
    }
    return otherwise;
}

}  // namespace

NotificationItem::NotificationItem(AppNotification notification, std::function<void()> onTap,
                                   std::function<void()> onMarkAsRead, const Clock& clock, QWidget* parent)
    : PointerControl(parent), notification_(std::move(notification)), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("notification_%1").arg(notification_.id));
    setAccessibleName(QString::fromStdString(notification_.title));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(72);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    const auto look = lookOf(notification_.type, theme().accentColor().normal);
    auto* tile = new GlyphView(look.icon, 18, this);
    tile->setColor(look.color);
    tile->setFixedSize(40, 40);
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new TextLabel(QString::fromStdString(notification_.title), this);
    // Unread titles are strong, read ones plain. The item keeps its own copy of the notification,
    // and the flyout builds a new item when the state changes.
    title->setStyle(notification_.read ? AppTextStyles::fluentBody(theme()) : AppTextStyles::fluentBodyStrong(theme()));
    texts->addWidget(title);
    auto* subtitle = new QLabel(QString::fromStdString(notification_.richSubtitle()), this);
    subtitle->setWordWrap(true);
    restyleLabel(subtitle, AppTextStyles::fluentCaption(theme()));
    // Room for two lines of the caption plus 2 px, so a long subtitle cannot stretch the row: a
    // line spacing of 16 gives a limit of 34.
    subtitle->setMaximumHeight(QFontMetrics(subtitle->font()).lineSpacing() * 2 + 2);
    texts->addWidget(subtitle);
    auto* meta = new QHBoxLayout;
    auto* badge = new TextLabel(look.badge, this);
    badge->setStyle(AppTextStyles::fluentCaption(theme()));
    meta->addWidget(badge);
    meta->addStretch(1);
    auto* when = new TextLabel(QString::fromStdString(notification_.relativeTime(clock.now())), this);
    when->setStyle(AppTextStyles::fluentCaption(theme()));
    meta->addWidget(when);
    texts->addLayout(meta);
    row->addLayout(texts, 1);
    // The right edge holds either the chevron or the tick. An item that still waits for an action
    // gets the chevron, and tapping it marks it read through handleAction; the tick is for the
    // other unread items.
    if (showsChevron()) {
        row->addWidget(new GlyphView(glyph::kChevronRight, 12, this));
    } else if (!notification_.read && onMarkAsRead) {
        auto* mark = new GlyphButton(glyph::kCheckMark, 12, 4, this);
        named(mark, QStringLiteral("markRead_%1").arg(notification_.id), QStringLiteral("Mark as read"));
        mark->setToolTip(QStringLiteral("Mark as read"));
        // The callback is captured by value, since the constructor's parameter is gone by the time
        // of the click.
        connect(mark, &QAbstractButton::clicked, this, [onMarkAsRead] { onMarkAsRead(); });
        markRead_ = mark;
        row->addWidget(mark);
    }
}

// True while there is something left to act on: not completed, not expired and not merely
// informational.
bool NotificationItem::showsChevron() const {
    return !notification_.actionCompleted && !notification_.expired &&
           notification_.actionType != NotificationActionType::informational;
}

void NotificationItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    if (notification_.read) p.setOpacity(0.6);
    // The hover tint replaces the unread tint instead of adding to it; a read row without the
    // pointer stays transparent.
    QColor fill = Qt::transparent;
    if (isHovered())
        fill = alpha(dark ? Qt::white : Qt::black, 0.06);
    else if (!notification_.read)
        fill = alpha(theme().accentColor().normal, 0.06);
    paintBox(p, QRectF(rect()), 0, fill);
    if (!notification_.read) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD1, 0x34, 0x38));
        // The dot covers 5 to 11 px from the right edge and the priority mark below covers 14 to
        // 24, so an unread item of high priority shows both side by side.
        p.drawEllipse(QPointF(width() - 8, 14), 3, 3);
    }
    if (notification_.priority == NotificationPriority::high)
        paintGlyph(p, QRectF(width() - 24, 8, 10, 10), glyph::kExclamation, QColor(0xD1, 0x34, 0x38));
}

// Marks the notification read first, whatever its type, then acts on the type. Invitations and
// ownership transfers close the flyout and open a dialog; other types open their URL, if they have
// one, and leave the flyout open.
void NotificationActionHandler::handleAction(QWidget* context, NotificationBloc& bloc,
                                             const AppNotification& notification,
                                             const std::function<void()>& close) const {
    if (!notification.read) bloc.add(MarkNotificationRead{notification.id});
    // `context` is the flyout's own content, which close() condemns, so it is watched and tested
    // before each later use.
    const QPointer<QWidget> alive(context);
    if (notification.type == NotificationType::invitation || notification.type == NotificationType::ownershipTransfer)
        close();
    if (notification.type == NotificationType::invitation) {
        // "invitation_id" is preferred, and "entity_id" serves only when the first is missing or
        // not an integer: {"invitation_id": "7", "entity_id": 12} gives 12, because "7" is a
        // string.
        std::optional<std::int64_t> id;
        if (notification.data && notification.data->is_object())
            for (const char* key : {"invitation_id", "entity_id"})
                if (const auto it = notification.data->find(key);
                    !id && it != notification.data->end() && it->is_number_integer())
                    id = it->get<std::int64_t>();
        // Without an id no invitation can be opened, so the cause goes to the log and the handler
        // stops.
        if (!id) {
            AppLogger::shared()
                .scoped("ui", "Notification")
                .warning("Missing invitation_id/entity_id in notification data", {.function = "_handleInvitation"});
            return;
        }
        // The callback is optional; when it is not set the tap ends here.
        if (!alive || !showInvitation) return;
        showInvitation(
            alive, *id,
            dataText(notification, "organization_name", "entity_name", QStringLiteral("Unknown Organization")),
            dataText(notification, "role", nullptr, QStringLiteral("member")),
            dataText(notification, "inviter_name", "inviter_email", QStringLiteral("Unknown")));
        // Reloads the list after the dialog call returns, as the invitation may have been answered
        // in it. The second test is needed because the context may have been destroyed during that
        // call.
        if (alive) bloc.add(LoadNotifications{true, false});
        return;
    }
    if (notification.type == NotificationType::ownershipTransfer) {
        if (!alive) return;
        ActionDialogArgs args;
        args.title = QStringLiteral("Ownership Transfer");
        args.message =
            QStringLiteral(
                "You have a pending ownership transfer for %1.\n\nPlease check the organization "
                "settings to accept.")
                .arg(dataText(notification, "organization_name", nullptr, QStringLiteral("an organization")));
        args.positiveButtonText = QStringLiteral("OK");
        args.negativeButtonText = QString();
        CommonActionDialog::show(alive, std::move(args));
        return;
    }
    // Reached by the types without a dialog. A failure to open the address is logged and goes no
    // further, so it cannot escape into Qt's event handling.
    if (notification.actionUrl && openUrl) {
        try {
            openUrl(QString::fromStdString(*notification.actionUrl));
        } catch (const std::exception& e) {
            AppLogger::shared()
                .scoped("ui", "Notification")
                .warning("Error opening URL", {.function = "_openUrl", .error = LogError(e)});
        }
    }
}

namespace {

// A tab of the filter row, with an optional count.
class FilterTab : public PointerControl {
public:
    FilterTab(QString label, std::optional<std::int64_t> count, bool selected, std::function<void()> onTap,
              QWidget* parent)
        : PointerControl(parent),
          label_(std::move(label)),
          count_(count),
          selected_(selected),
          onTap_(std::move(onTap)) {
        setAccessibleName(label_);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
        // The pill needs 22 px, a gap of 6 and its width of 16. For a label 40 px wide with a
        // count the minimum is 80; paintEvent then starts the text at (80 - 40 - 22) / 2 = 9 and
        // the pill ends at 71, which leaves 9 px on both sides.
        setMinimumWidth(QFontMetrics(AppTextStyles::fluentCaption(theme()).font()).horizontalAdvance(label_) +
                        (count_ ? 40 : 20));
    }
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = theme().accentColor().normal;
        if (selected_) paintBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, alpha(accent, 0.12), accent, 1);
        auto style = AppTextStyles::fluentCaption(theme());
        p.setFont(style.font());
        p.setPen(selected_ ? accent : style.color);
        const int w = QFontMetrics(style.font()).horizontalAdvance(label_);
        const int x = (width() - w - (count_ ? 22 : 0)) / 2;
        p.drawText(QRect(x, 0, w + 2, height()), Qt::AlignVCenter, label_);
        if (count_) {
            const QRectF pill(x + w + 6, (height() - 16) / 2.0, 16, 16);
            paintBox(p, pill, 8, QColor(0xA8, 0x00, 0x00));
            p.setPen(Qt::white);
            p.drawText(pill, Qt::AlignCenter, SyncButtonWidget::badgeText(*count_));
        }
    }
    void tapped(QMouseEvent*) override { onTap_(); }

private:
    QString label_;
    std::optional<std::int64_t> count_;
    bool selected_;
    std::function<void()> onTap_;
};

// A small glyph action of the flyout header.
class HeaderAction : public PointerControl {
public:
    HeaderAction(char32_t code, QString tip, bool enabled, bool busy, std::function<void()> onTap, QWidget* parent)
        : PointerControl(parent), code_(code), enabled_(enabled), busy_(busy), onTap_(std::move(onTap)) {
        setToolTip(tip);
        setAccessibleName(tip);
        setFixedSize(28, 28);
        setCursor(enabled_ && !busy_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
        spin_.setStartValue(0);
        spin_.setEndValue(360);
        spin_.setDuration(1000);
        spin_.setLoopCount(-1);
        connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        if (busy_) spin_.start();
    }
    bool isActionEnabled() const { return enabled_ && !busy_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto color = AppTextStyles::fluentBody(theme()).color;
        // The ring replaces everything else, so the disabled look and the hover box below apply
        // only when not busy.
        if (busy_) return paintProgressRing(p, QRectF(7, 7, 14, 14), color, 2, spin_.currentValue().toInt());
        if (!enabled_) p.setOpacity(0.4);
        if (isHovered() && isActionEnabled()) paintBox(p, QRectF(rect()), 6, alpha(color, 0.08));
        paintGlyph(p, QRectF(6, 6, 16, 16), code_, color);
    }
    bool acceptsHover() const override { return isActionEnabled(); }
    void tapped(QMouseEvent*) override {
        // The control still receives clicks when disabled or busy, since those are flags of its
        // own and not Qt's enabled state; the test has to be made here.
        if (isActionEnabled()) onTap_();
    }

private:
    char32_t code_;
    bool enabled_, busy_;
    std::function<void()> onTap_;
    QVariantAnimation spin_;
};

}  // namespace

NotificationFlyoutContent::NotificationFlyoutContent(NotificationBloc& bloc, NotificationActionHandler actions,
                                                     const Clock& clock, std::function<void()> onClose, QWidget* parent)
    : Themed<QWidget>(parent), bloc_(bloc), actions_(std::move(actions)), clock_(clock), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("notificationFlyout"));
    setFixedWidth(380);
    setMinimumHeight(200);
    setMaximumHeight(480);
    auto* column = new QVBoxLayout(this);
    // Equal to the inset of the box drawn in paintEvent, so the content lies within the painted
    // panel and clear of its shadow.
    column->setContentsMargins(1, 1, 1, 3);
    column->setSpacing(0);
    // The one lasting child: onState replaces everything inside body_ but keeps body_ itself in
    // the outer layout.
    body_ = new QWidget(this);
    column->addWidget(body_, 1);
    connect(&bloc_, &BlocBase::changed, this, [this] { onState(); });
    onState();
    resize(380, 480);
}

// Rebuilds the whole panel from the bloc's state: header, filter tabs, and then one of a spinner,
// an error with Retry, the list or an empty message. The constructor calls it once for the first
// fill, and each change of the bloc calls it again.
void NotificationFlyoutContent::onState() {
    if (auto* old = body_->layout()) {
        while (auto* item = old->takeAt(0)) {
            if (auto* w = item->widget()) {
                // The change may have been caused by a click on a widget in this very tree, so it
                // is hidden and detached now but deleted only when the event loop runs again.
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
            delete item;
        }
        // A QWidget accepts a new layout only after the old one is gone, so this must come before
        // the QVBoxLayout made for body_ below.
        delete old;
    }
    const auto& state = bloc_.state();
    const auto* loaded = std::get_if<NotificationLoaded>(&state);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(body_);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 10, 10);
    auto* bell = new GlyphView(glyph::kRinger, 16, header);
    bell->setColor(kAmber);
    headerRow->addWidget(bell);
    auto* title = new TextLabel(QStringLiteral("Notifications"), header);
    title->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    headerRow->addWidget(title, 1);
    // Disabled when nothing is unread or no list is loaded.
    markAll_ = named(new HeaderAction(
                         glyph::kReadMail, QStringLiteral("Mark all as read"), loaded && loaded->unreadCount > 0, false,
                         [this] { bloc_.add(MarkAllNotificationsRead{}); }, header),
                     QStringLiteral("markAllRead"), QStringLiteral("Mark all as read"));
    headerRow->addWidget(markAll_);
    // Covers both the first load and a refresh that keeps the old list on screen.
    const bool refreshing = std::holds_alternative<NotificationLoading>(state) || (loaded && loaded->isRefreshing);
    refresh_ = named(new HeaderAction(
                         glyph::kSync, QStringLiteral("Refresh"), true, refreshing,
                         [this] {
                             bloc_.add(LoadNotifications{true, false});
                         },
                         header),
                     QStringLiteral("refreshNotifications"), QStringLiteral("Refresh"));
    headerRow->addWidget(refresh_);
    column->addWidget(header);

    // While loading or after an error no filter is known, and "All" is shown as selected.
    const auto current = loaded ? loaded->currentFilter : NotificationFilter::all;
    auto* tabs = new QWidget(body_);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(10, 6, 10, 6);
    tabRow->setSpacing(6);
    // The order must follow the values of NotificationFilter: tabs_ is filled by position here,
    // and filterTab reads it with the enum's value as index.
    const std::pair<NotificationFilter, QString> kTabs[] = {{NotificationFilter::all, QStringLiteral("All")},
                                                            {NotificationFilter::unread, QStringLiteral("Unread")},
                                                            {NotificationFilter::read, QStringLiteral("Read")}};
    for (int i = 0; i < 3; ++i) {
        const auto [filter, label] = kTabs[i];
        std::optional<std::int64_t> count;
        // Only "Unread" carries a count, and not when it is 0.
        if (filter == NotificationFilter::unread && loaded && loaded->unreadCount > 0) count = loaded->unreadCount;
        auto* tab = new FilterTab(
            label, count, filter == current, [this, f = filter] { bloc_.add(SetNotificationFilter{f}); }, tabs);
        tab->setObjectName(QStringLiteral("notificationTab_") + label);
        tabs_[i] = tab;
        tabRow->addWidget(tab);
    }
    tabRow->addStretch(1);
    column->addWidget(tabs);

    // They pointed into the tree just dropped. items() and emptyTitle() take null to mean that no
    // list or no empty message is shown.
    list_ = nullptr;
    rows_ = nullptr;
    emptyTitle_ = nullptr;
    auto* content = new QWidget(body_);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    if (std::holds_alternative<NotificationLoading>(state)) {
        auto* ring = new ProgressRing(24, content);
        contentColumn->addWidget(ring, 1, Qt::AlignCenter);
    } else if (const auto* error = std::get_if<NotificationError>(&state)) {
        auto* icon = new GlyphView(glyph::kErrorBadge, 24, content);
        icon->setColor(QColor(0xD1, 0x34, 0x38));
        contentColumn->addStretch(1);
        contentColumn->addWidget(icon, 0, Qt::AlignHCenter);
        auto* message = new QLabel(QString::fromStdString(error->message), content);
        message->setWordWrap(true);
        message->setAlignment(Qt::AlignCenter);
        restyleLabel(message, AppTextStyles::fluentCaption(theme()));
        contentColumn->addWidget(message);
        auto* retry = makeButton(
            QStringLiteral("Retry"), ButtonVariant::secondary, ButtonSize::small,
            [this] {
                bloc_.add(LoadNotifications{true, false});
            },
            std::nullopt, content);
        named(retry, QStringLiteral("retryNotifications"), QStringLiteral("Retry"));
        contentColumn->addWidget(retry, 0, Qt::AlignHCenter);
        contentColumn->addStretch(1);
    } else if (loaded && !loaded->filteredNotifications.empty()) {
        list_ = new QScrollArea(content);
        list_->setFocusPolicy(Qt::NoFocus);
        list_->setObjectName(QStringLiteral("notificationList"));
        list_->setWidgetResizable(true);
        list_->setFrameShape(QFrame::NoFrame);
        // Created without a parent because setWidget below hands it to the scroll area, which then
        // owns it.
        rows_ = new QWidget;
        auto* rows = new QVBoxLayout(rows_);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const auto& n : loaded->filteredNotifications) {
            const auto id = n.id;
            // Left empty for a read notification, which tells NotificationItem not to offer its
            // tick.
            std::function<void()> markRead;
            if (!n.read) markRead = [this, id] { bloc_.add(MarkNotificationRead{id}); };
            // The notification is captured by value: the state it comes from can be replaced while
            // the row still exists, for instance by the read mark that handleAction adds first.
            rows->addWidget(new NotificationItem(
                n, [this, n] { actions_.handleAction(this, bloc_, n, onClose_); }, markRead, clock_, rows_));
        }
        if (loaded->isLoadingMore) rows->addWidget(new ProgressRing(16, rows_), 0, Qt::AlignHCenter);
        // Keeps a short list at the top instead of spreading the rows over the height.
        rows->addStretch(1);
        list_->setWidget(rows_);
        connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            // Asks for more shortly before the end: with a maximum of 1000, position 901 leaves 99
            // px and triggers, 900 leaves 100 and does not.
            if (list_->verticalScrollBar()->maximum() - value < 100) reachedEnd();
        });
        contentColumn->addWidget(list_, 1);
    } else {
        // Also reached by a state that is neither loading, failed nor loaded, which is treated as
        // an empty list under "All".
        const auto filter = loaded ? loaded->currentFilter : NotificationFilter::all;
        const bool read = filter == NotificationFilter::read;
        auto* icon = new GlyphView(read ? glyph::kReadMail : glyph::kCompleted, 28, content);
        icon->setColor(Qt::gray);
        contentColumn->addStretch(1);
        contentColumn->addWidget(icon, 0, Qt::AlignHCenter);
        emptyTitle_ =
            new TextLabel(read ? QStringLiteral("No read notifications") : QStringLiteral("All caught up!"), content);
        emptyTitle_->setObjectName(QStringLiteral("notificationsEmptyTitle"));
        emptyTitle_->setStyle(AppTextStyles::fluentBodyStrong(theme()));
        emptyTitle_->setAlignment(Qt::AlignCenter);
        contentColumn->addWidget(emptyTitle_);
        auto* captionLabel = new TextLabel(
            filter == NotificationFilter::all      ? QStringLiteral("No pending notifications")
            : filter == NotificationFilter::unread ? QStringLiteral("No unread notifications")
                                                   : QStringLiteral("Read notifications will appear here"),
            content);
        captionLabel->setStyle(AppTextStyles::fluentCaption(theme()));
        captionLabel->setAlignment(Qt::AlignCenter);
        contentColumn->addWidget(captionLabel);
        contentColumn->addStretch(1);
    }
    column->addWidget(content, 1);
}

// Scrolling near the end calls this for many positions in a row; the isLoadingMore test stops
// further requests once the state says a page is on its way, and hasMore stops them at the end of
// the list.
void NotificationFlyoutContent::reachedEnd() {
    const auto* loaded = std::get_if<NotificationLoaded>(&bloc_.state());
    if (loaded && loaded->hasMore && !loaded->isLoadingMore) bloc_.add(LoadNotifications{false, true});
}

// Only direct children are searched, and the cast leaves out the progress ring that shares the
// column while more is loading.
std::vector<NotificationItem*> NotificationFlyoutContent::items() const {
    if (!rows_) return {};
    std::vector<NotificationItem*> found;
    for (auto* w : rows_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (auto* item = dynamic_cast<NotificationItem*>(w)) found.push_back(item);
    return found;
}

QWidget* NotificationFlyoutContent::filterTab(NotificationFilter filter) const {
    return tabs_[static_cast<int>(filter)];
}

QString NotificationFlyoutContent::emptyTitle() const {
    return emptyTitle_ ? emptyTitle_->text() : QString();
}

void NotificationFlyoutContent::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    paintBox(p, QRectF(rect()).adjusted(1, 1, -1, -3), 8, dark ? QColor(0x2B, 0x2B, 0x2B) : Qt::white,
             dark ? QColor(0x50, 0x50, 0x50) : QColor(0xE1, 0xDF, 0xDD), 1,
             BoxShadow{alpha(Qt::black, 0.18), QPointF(0, 2), 8});
}

NotificationBellWidget::NotificationBellWidget(NotificationBloc& bloc, NotificationActionHandler actions,
                                               const Clock& clock, QWidget* parent)
    : PointerControl(parent), bloc_(bloc), actions_(std::move(actions)), clock_(clock), shown_(bloc.state()) {
    named(this, QStringLiteral("notificationBell"), QStringLiteral("Notifications"));
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::attach(this, 6);
    setCursor(Qt::PointingHandCursor);
    connect(&bloc_, &BlocBase::changed, this, [this] { onState(); });
    setToolTip(tooltipFor(unreadCount()));
}

NotificationBellWidget::~NotificationBellWidget() {
    // As with the encryption indicator, the layer belongs to the window and its callbacks point to
    // this widget.
    flyout_.close();
}

// 0 gives "No notifications", 1 the singular, and from 2 on an "s" is added.
QString NotificationBellWidget::tooltipFor(std::int64_t unread) {
    if (unread == 0) return QStringLiteral("No notifications");
    return QStringLiteral("%1 unread notification%2").arg(unread).arg(unread >= 2 ? QStringLiteral("s") : QString());
}

// A state without a loaded list counts as 0, so the badge is absent then.
std::int64_t NotificationBellWidget::unreadCount() const {
    const auto* loaded = std::get_if<NotificationLoaded>(&shown_);
    return loaded ? loaded->unreadCount : 0;
}

void NotificationBellWidget::onState() {
    const auto& next = bloc_.state();
    const auto* a = std::get_if<NotificationLoaded>(&shown_);
    const auto* b = std::get_if<NotificationLoaded>(&next);
    // Compared before shown_ is replaced, because `a` points into it. shown_ takes the new state
    // in either case, but the bell is redrawn only when the kind or the unread count differs;
    // changes within the list concern the flyout, which listens for itself.
    const bool rebuild = shown_.index() != next.index() || (a && b && a->unreadCount != b->unreadCount);
    shown_ = next;
    if (!rebuild) return;
    setToolTip(tooltipFor(unreadCount()));
    update();
}

NotificationFlyoutContent* NotificationBellWidget::flyoutContent() const {
    return static_cast<NotificationFlyoutContent*>(flyout_.content());
}

void NotificationBellWidget::tapped(QMouseEvent*) {
    // Opening the flyout also refreshes the list. The panel starts from the state at hand and
    // follows the reload through its own connection to the bloc.
    bloc_.add(LoadNotifications{true, false});
    flyout_.open(this, new NotificationFlyoutContent(bloc_, actions_, clock_, [this] { flyout_.close(); }));
}

void NotificationBellWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    if (isHovered()) paintBox(p, QRectF(rect()).adjusted(2, 2, -2, -2), 6, alpha(dark ? Qt::white : Qt::black, 0.06));
    const QRectF icon((width() - 20) / 2.0, (height() - 20) / 2.0, 20, 20);
    paintGlyph(p, icon, glyph::kRinger, kAmber);
    if (const auto count = unreadCount(); count > 0) {
        QFont font = AppTextStyles::fluentCaption(theme()).font();
        font.setWeight(QFont::DemiBold);
        font.setPixelSize(10);
        // The ring, dark or light with the theme, sets the badge apart from the bell it overlaps.
        paintCountBadge(p, icon, SyncButtonWidget::badgeText(count), QColor(0xA8, 0x00, 0x00), font, 4,
                        dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF6, 0xF6, 0xF6));
    }
}

// ---- command-line tool banner ----

QString CliHealthBanner::bannerMessage(CliHelperStatus status) {
    switch (status) {
        case CliHelperStatus::binaryNotBundled:
            return QStringLiteral("Tolvo CLI binary is missing from this install. Reinstall Tolvo from tolvo.dev.");
        case CliHelperStatus::blockedByPolicy:
            return QStringLiteral(
                "Tolvo CLI is blocked by your endpoint security tool. Git sync, cURL import, and runner features may "
                "not work until it is allow-listed.");
        case CliHelperStatus::failed:
            return QStringLiteral("Tolvo CLI did not start. Some features that depend on it may not work.");
        default:
            return {};
    }
}

CliHealthBanner::CliHealthBanner(CliStatusSource source, std::function<void()> onView, TimerFactory& timers,
                                 QWidget* parent)
    : Themed<QWidget>(parent), source_(std::move(source)), onView_(std::move(onView)), timers_(timers) {
    setObjectName(QStringLiteral("cliHealthBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    auto* icon = new GlyphView(glyph::kErrorBadge, 16, this);
    icon_ = icon;
    row->addWidget(icon);
    // The message wraps in a narrow window: cut with an ellipsis, it lost what to do about it.
    text_ = named(styledLabel({}, AppTextStyles::fluentCaption(theme()), this, true),
                  QStringLiteral("cliBannerMessage"), {});
    row->addWidget(text_, 1);
    auto* view = makeButton(
        QStringLiteral("View"), ButtonVariant::secondary, ButtonSize::small,
        [this] {
            if (onView_) onView_();
        },
        std::nullopt, this);
    view_ = named(view, QStringLiteral("cliBannerView"), QStringLiteral("View"));
    row->addWidget(view_);
    auto* dismiss = new GlyphButton(glyph::kClose, 12, 4, this);
    dismiss->setToolTip(QStringLiteral("Dismiss"));
    connect(dismiss, &QAbstractButton::clicked, this, [this] {
        // The timer is dropped along with the toast it was meant to end. rebuild then shows the
        // banner if the status calls for one, or hides the widget.
        toastTimer_.reset();
        toast_ = false;
        rebuild();
    });
    dismiss_ = named(dismiss, QStringLiteral("cliToastDismiss"), QStringLiteral("Dismiss"));
    row->addWidget(dismiss_);
    // Stored directly and not through onStatus, so lastSeen_ stays empty and the first report has
    // no predecessor to compare with. Both functions of the source are optional.
    status_ = source_.current ? source_.current() : CliHelperStatus::unknown;
    // Comes after the child widgets are made, because a report leads to rebuild, which uses all of
    // them.
    if (source_.listen) subscription_ = source_.listen([this](CliHelperStatus s) { onStatus(s); });
    rebuild();
}

// The status met at the first build is only remembered by the first change: neither shows the toast.
void CliHealthBanner::onStatus(CliHelperStatus status) {
    // The same status is ignored only once one has been recorded; the first report passes even if
    // it equals the status read at construction.
    if (status == status_ && lastSeen_) return;
    const auto previous = lastSeen_;
    lastSeen_ = status;
    status_ = status;
    // Only the status directly before counts: failed then available shows the toast, while failed,
    // unknown, available does not.
    const bool wasBroken =
        previous && (*previous == CliHelperStatus::binaryNotBundled || *previous == CliHelperStatus::blockedByPolicy ||
                     *previous == CliHelperStatus::failed);
    if (wasBroken && status == CliHelperStatus::available) {
        toastTimer_ = timers_.startSingleShot(kToastTime, [this] {
            toast_ = false;
            rebuild();
        });
        toast_ = true;
    }
    rebuild();
}

// The toast has precedence: if the helper breaks again while it is up, the banner appears when the
// toast times out or is dismissed.
bool CliHealthBanner::showsBanner() const {
    return !toast_ && !bannerMessage(status_).isEmpty();
}

QString CliHealthBanner::message() const {
    // isHidden tells whether rebuild hid the banner itself; isVisible would also be false whenever
    // the window around it is not shown.
    return isHidden() ? QString() : text_->text();
}

// Brings all parts in line with toast_ and status_, so whatever changes either must call it
// afterwards. "View" belongs to the banner and "Dismiss" to the toast, and the two are not shown
// together.
void CliHealthBanner::rebuild() {
    const bool banner = showsBanner();
    setVisible(toast_ || banner);
    view_->setVisible(banner);
    dismiss_->setVisible(toast_);
    auto* icon = static_cast<GlyphView*>(icon_);
    if (toast_) {
        text_->setText(QStringLiteral("Tolvo CLI is now available."));
        icon->setGlyph(glyph::kCheckMark);
        icon->setColor(isDarkTheme() ? QColor(0x54, 0xB0, 0x54) : QColor(0x0F, 0x7B, 0x0F));
    } else {
        text_->setText(bannerMessage(status_));
        icon->setGlyph(status_ == CliHelperStatus::blockedByPolicy ? glyph::kShield
                       : status_ == CliHelperStatus::failed        ? glyph::kWarning
                                                                   : glyph::kErrorBadge);
        icon->setColor(status_ == CliHelperStatus::blockedByPolicy ? kAmber : QColor(0xD1, 0x34, 0x38));
    }
    restyleLabel(text_, AppTextStyles::fluentCaption(theme()));
    text_->setAccessibleName(text_->text());
    update();
}

void CliHealthBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Chosen by the same rules as the icon's colour in rebuild: green for the toast, amber for a
    // block by policy, red otherwise. It is used faintly for the background and more strongly for
    // the line along the bottom.
    const QColor tone = toast_ ? (isDarkTheme() ? QColor(0x54, 0xB0, 0x54) : QColor(0x0F, 0x7B, 0x0F))
                        : status_ == CliHelperStatus::blockedByPolicy ? kAmber
                                                                      : QColor(0xD1, 0x34, 0x38);
    p.fillRect(rect(), alpha(tone, 0.1));
    p.fillRect(QRect(0, height() - 1, width(), 1), alpha(tone, 0.4));
}

// ---- the title bar's status controls ----

ShellStatusControls::ShellStatusControls(AuthBloc& auth, Build signedInControls, QWidget* parent)
    : QWidget(parent), auth_(auth), build_(std::move(signedInControls)) {
    setObjectName(QStringLiteral("statusControls"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 8, 0);
    row_->setSpacing(4);
    connect(&auth_, &BlocBase::changed, this, [this] { onState(); });
    // At construction any state other than the two signed-in ones yields an empty row; onState is
    // more careful with later changes.
    const auto& state = auth_.state();
    present(std::holds_alternative<Authenticated>(state) || std::holds_alternative<AuthenticatedInitializing>(state));
}

void ShellStatusControls::onState() {
    const auto& state = auth_.state();
    const bool signedIn =
        std::holds_alternative<Authenticated>(state) || std::holds_alternative<AuthenticatedInitializing>(state);
    // Only a sign-in or local mode changes the row. Other states leave the controls as they are,
    // so a passing state does not tear them down.
    if (signedIn || std::holds_alternative<LocalModeActive>(state)) present(signedIn);
}

void ShellStatusControls::present(bool signedIn) {
    // Authenticated and AuthenticatedInitializing both count as signed in, so a move between them
    // keeps the existing controls and any open flyout. The test of the row's content makes sure
    // that a row still empty is built even if the flag already matches.
    if (signedIn == signedIn_ && (row_->count() > 0) == signedIn) return;
    signedIn_ = signedIn;
    // takeAt gives up ownership of the layout item but leaves the widget a child of this one, so
    // the two are deleted separately, the widget once its running handlers are done.
    while (auto* item = row_->takeAt(0)) {
        if (auto* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // Controls are created with this widget as parent and added in the order in which build_
    // returns them; when not signed in the row stays empty.
    if (signedIn && build_)
        for (auto* control : build_(this)) row_->addWidget(control);
    updateGeometry();
}

}  // namespace tolvo
