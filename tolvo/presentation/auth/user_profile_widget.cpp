/*
 * Shows the session as a round avatar button that opens a popup menu of account, import and help
 * actions. The auth holder's changed signal leads to onAuthState, which compares the new state
 * with shown_ and has render rebuild the button unless only a token refresh took place. A click
 * runs openMenu, which builds a fresh MenuCard from the current state and fills it through
 * addEntry. Each entry closes the card, then runs a hook from deps_ or a method of the widget. The
 * three private classes paint themselves from the theme and handle their own keys.
 */
#include "presentation/auth/user_profile_widget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "core/required.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/focus_ring.h"

namespace tolvo {

namespace {

constexpr char32_t kPersonGlyph = 0xE77B;
constexpr char32_t kHelpGlyph = glyph::kInfo;
constexpr char32_t kSignOutGlyph = glyph::kSwitchUser;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Signed in, or signed in while the token is refreshed.
const User* signedInUser(const AuthState& state) {
    // The result points into the state passed in, so it must not be kept once that state can
    // change. Local mode and the other states give null.
    if (const auto* a = std::get_if<Authenticated>(&state)) return &a->user;
    if (const auto* r = std::get_if<TokenRefreshing>(&state)) return &r->user;
    return nullptr;
}

// The initials in an accent gradient, or the person icon on grey in local mode.
class Avatar : public Themed<QAbstractButton> {
public:
    Avatar(QString initials, int size, bool interactive, QWidget* parent)
        : Themed<QAbstractButton>(parent), initials_(std::move(initials)) {
        // The extra 8 pixels leave 4 on each side for what is drawn outside the circle: the hover
        // glow reaches at most 4 (at the bottom), the focus ring 2.5 plus half its 2-pixel pen,
        // 3.5 in all. With size 48 the widget is 56 wide and the circle starts at 4. Larger
        // outlines would be clipped.
        setFixedSize(size + 8, size + 8);
        setAttribute(Qt::WA_Hover, interactive);
        if (interactive) setCursor(Qt::PointingHandCursor);
        setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
        size_ = size;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle((width() - size_) / 2.0, (height() - size_) / 2.0, size_, size_);
        const QColor accent = theme().accentColor().normal;
        // Empty initials are the only sign of local mode here, so a user without initials gets the
        // person icon too.
        const bool local = initials_.isEmpty();
        if (underMouse()) {
            QColor glow = local ? QColor(128, 128, 128, 70) : accent;
            // The accent colour comes without the wanted transparency, so alpha is set here for
            // both cases.
            glow.setAlpha(70);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(circle.adjusted(-3, -2, 3, 4));
        }
        p.setPen(Qt::NoPen);
        if (local) {
            p.setBrush(isDarkTheme() ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 20));
            p.drawEllipse(circle);
            const qreal icon = size_ * 0.5;
            paintGlyph(p, QRectF(circle.center().x() - icon / 2, circle.center().y() - icon / 2, icon, icon),
                       kPersonGlyph, isDarkTheme() ? QColor(0xC8, 0xC8, 0xC8) : QColor(0x5C, 0x5C, 0x5C));
            paintFocus(p, circle);
            // The gradient and the text belong to the initials only; the focus ring is drawn in
            // both branches, last, so that it lies on top.
            return;
        }
        QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
        gradient.setColorAt(0, accent.lighter(120));
        gradient.setColorAt(1, accent.darker(120));
        p.setBrush(gradient);
        p.drawEllipse(circle);
        QFont font = this->font();
        // The text scales with the circle: a size of 48 gives 19.2, cut to 19 pixels.
        font.setPixelSize(static_cast<int>(size_ * 0.4));
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(circle, Qt::AlignCenter, initials_);
        paintFocus(p, circle);
    }
    // The kit's focus indicator around the circle.
    void paintFocus(QPainter& p, const QRectF& circle) {
        if (!hasFocus()) return;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme().accentColor().normal, 2));
        p.drawEllipse(circle.adjusted(-2.5, -2.5, 2.5, 2.5));
    }
    bool event(QEvent* e) override {
        // paintEvent reads underMouse(), so entering and leaving both ask for a repaint. The event
        // still goes on to the base class.
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return Themed<QAbstractButton>::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // QAbstractButton reacts to Space by itself but not to Return or Enter; click() sends them
        // through the same clicked signal.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return click();
        Themed<QAbstractButton>::keyPressEvent(e);
    }

private:
    QString initials_;
    int size_ = 30;
};

// One entry of the menu: icon and label, the error colour when destructive.
class MenuEntry : public Themed<QAbstractButton> {
public:
    MenuEntry(char32_t icon, const QString& label, bool destructive, QWidget* parent)
        : Themed<QAbstractButton>(parent), icon_(icon), destructive_(destructive) {
        setText(label);
        setAccessibleName(label);
        setAttribute(Qt::WA_Hover, true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(34);
        FocusRing::attach(this, 4);
    }

protected:
    // Return acts as Space does; Up and Down go through the entries.
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                click();
                return;
            case Qt::Key_Up:
            case Qt::Key_Down:
                // Moves along the tab chain, which follows the order in which the entries were
                // created. The header's avatar takes no focus and is passed over.
                focusNextPrevChild(e->key() == Qt::Key_Down);
                return;
            default:
                Themed<QAbstractButton>::keyPressEvent(e);
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) {
            p.setPen(Qt::NoPen);
            // A pressed entry is fainter than a hovered one: alpha 12 against 20 on dark, 10
            // against 14 on light.
            p.setBrush(isDarkTheme() ? QColor(255, 255, 255, isDown() ? 12 : 20) : QColor(0, 0, 0, isDown() ? 10 : 14));
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 4, 4);
        }
        const QColor color = destructive_ ? (isDarkTheme() ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xD1, 0x34, 0x38))
                                          : (isDarkTheme() ? QColor(Qt::white) : QColor(0x1A, 0x1A, 0x1A));
        paintGlyph(p, QRectF(16, (height() - 16) / 2.0, 16, 16), icon_, color);
        auto style = AppTextStyles::fluentBody(theme());
        p.setFont(style.font());
        p.setPen(color);
        // The text starts at 44: 16 of margin, 16 of icon and a gap of 12. Taking 52 off the width
        // leaves 8 free on the right. Without the mnemonic flag the ampersand in "Help & FAQ" is
        // drawn as it stands.
        p.drawText(QRect(44, 0, width() - 52, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return Themed<QAbstractButton>::event(e);
    }

private:
    char32_t icon_;
    bool destructive_;
};

// The menu's card.
class MenuCard : public Themed<QFrame> {
public:
    // As a popup the card closes on a click outside it. The translucent background keeps the
    // corners outside the rounded shape from being filled.
    explicit MenuCard(QWidget* parent) : Themed<QFrame>(parent, Qt::Popup | Qt::FramelessWindowHint) {
        setAttribute(Qt::WA_TranslucentBackground, true);
    }

protected:
    // Before an entry holds the keys, Down goes to the first and Up to the last.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
            focusNextPrevChild(e->key() == Qt::Key_Down);
            return;
        }
        // The base class must get the other keys, since it is what closes a popup on Escape.
        Themed<QFrame>::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(isDarkTheme() ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26), 1));
        p.setBrush(isDarkTheme() ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xF9, 0xF9, 0xF9));
        // The half-pixel inset puts the 1-pixel border on pixel centres and keeps it inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

}  // namespace

UserProfileWidget::UserProfileWidget(UserProfileDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    // These three are used later without a null test. The hooks and the local import parts are
    // optional and are tested before use or before the entry that needs them is added.
    requireDependency(deps_.auth, "UserProfileWidget", "the session state holder");
    requireDependency(deps_.workspace, "UserProfileWidget", "the current workspace state holder");
    requireDependency(deps_.timers, "UserProfileWidget", "a timer factory");
    setObjectName(QStringLiteral("userProfile"));
    setAccessibleName(QStringLiteral("Profile"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    connect(deps_.auth, &BlocBase::changed, this, [this] {
        // A copy, because onAuthState overwrites shown_ while it still holds a reference to its
        // argument.
        const auto previous = shown_;
        if (previous) onAuthState(*previous);
    });
    // Must come after the row layout is made, as render adds the avatar to layout().
    render();
}

UserProfileWidget::~UserProfileWidget() {
    // The menu is also a child of this widget, but deleting it here takes it down while the
    // members its entries use still exist.
    if (menu_) delete menu_.data();
}

void UserProfileWidget::onAuthState(const AuthState& previous) {
    const auto& next = deps_.auth->state();
    // A token refresh keeps the avatar as it is.
    const auto* refreshing = std::get_if<TokenRefreshing>(&previous);
    // Authenticated, TokenRefreshing, then Authenticated with an equal user passes without a
    // rebuild, so the button keeps its focus and hover. If the refresh comes back with a different
    // user, the avatar is built again.
    const auto* back = std::get_if<Authenticated>(&next);
    const bool keep =
        (std::holds_alternative<Authenticated>(previous) && std::holds_alternative<TokenRefreshing>(next)) ||
        (refreshing && back && back->user == refreshing->user);
    // Stored even when the avatar is kept, so that the next change is compared with the latest
    // state.
    shown_ = next;
    if (!keep) render();
}

QAbstractButton* UserProfileWidget::avatar() const {
    return dynamic_cast<QAbstractButton*>(button_);
}

void UserProfileWidget::onThemeChanged() {
    render();
}

void UserProfileWidget::render() {
    shown_ = deps_.auth->state();
    // Deleted at once, not deferred, so render must not run from inside the avatar's own click
    // handling.
    delete button_;
    button_ = nullptr;
    const auto* user = std::get_if<Authenticated>(&*shown_) ? signedInUser(*shown_) : nullptr;
    const bool local = std::holds_alternative<LocalModeActive>(*shown_);
    if (!user && !local) {
        // With nothing to show the widget takes no room in its parent's layout.
        setFixedSize(0, 0);
        return;
    }
    // setFixedSize(0, 0) set both the minimum and the maximum; without lifting them a later avatar
    // would stay squeezed to nothing.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    auto* avatar = new Avatar(user ? q(user->initials()) : QString(), kAvatar, true, this);
    avatar->setObjectName(QStringLiteral("userProfileAvatar"));
    avatar->setAccessibleName(user ? q(user->fullName) : QStringLiteral("Local Mode"));
    avatar->setToolTip(avatar->accessibleName());
    connect(avatar, &QAbstractButton::clicked, this, [this] { openMenu(); });
    layout()->addWidget(avatar);
    button_ = avatar;
}

bool UserProfileWidget::shouldOfferLocalImport() const {
    // Without either of these parts there is no offer. Otherwise a local database must exist and
    // the user must not have skipped its import.
    if (!deps_.localPreferences || !deps_.localDatabaseExists) return false;
    return deps_.localDatabaseExists() && !deps_.localPreferences->hasSkippedLocalImport();
}

QAbstractButton* UserProfileWidget::entry(const QString& label) const {
    if (!menu_) return nullptr;
    // The search also meets the header's avatar, but that has no text and so cannot match an
    // entry's label. The label must match exactly.
    for (auto* b : menu_->findChildren<QAbstractButton*>())
        if (b->text() == label) return b;
    return nullptr;
}

// Needs menu_ and its layout in place. The order of calls sets both the order on screen and the
// order for the arrow keys.
void UserProfileWidget::addEntry(char32_t icon, const QString& label, bool destructive, std::function<void()> action) {
    auto* entry = new MenuEntry(icon, label, destructive, menu_);
    // Spaces and ampersands are dropped from the name: "Help & FAQ" becomes profileMenu_HelpFAQ.
    entry->setObjectName(QStringLiteral("profileMenu_") + QString(label).remove(u' ').remove(u'&'));
    connect(entry, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        // Every entry first closes the menu, then acts.
        if (menu_) menu_->close();
        if (action) action();
    });
    menu_->layout()->addWidget(entry);
}

void UserProfileWidget::openMenu() {
    // Points into the session state, so it serves only while the menu is built; no entry's action
    // captures it.
    const auto* user = signedInUser(deps_.auth->state());
    const bool local = std::holds_alternative<LocalModeActive>(deps_.auth->state());
    if (!user && !local) return;
    // Asked anew at each opening for a signed-in user. In local mode the old value stays, but the
    // entry also requires a user.
    if (user) offerLocalImport_ = shouldOfferLocalImport();
    // A closed menu may still await its deferred deletion; removing it first leaves one menu at a
    // time.
    if (menu_) delete menu_.data();
    menu_ = new MenuCard(this);
    menu_->setObjectName(QStringLiteral("profileMenu"));
    menu_->setAccessibleName(QStringLiteral("Profile menu"));
    menu_->setFixedWidth(kMenuWidth);
    menu_->setAttribute(Qt::WA_DeleteOnClose, true);
    auto* column = new QVBoxLayout(menu_);
    column->setContentsMargins(4, 12, 4, 6);
    column->setSpacing(0);

    auto* header = new QWidget(menu_);
    header->setObjectName(QStringLiteral("profileMenuHeader"));
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(10, 0, 10, 8);
    line->setSpacing(10);
    auto* big = new Avatar(user ? q(user->initials()) : QString(), 48, false, header);
    big->setObjectName(QStringLiteral("profileMenuAvatar"));
    big->setAccessibleName(user ? q(user->initials()) : QStringLiteral("Local Mode"));
    line->addWidget(big);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString title = user ? q(user->fullName) : QStringLiteral("Local Mode");
    const QString subtitle = user ? q(user->email) : QStringLiteral("Not signed in");
    auto* name = new TextLabel(title, header);
    name->setObjectName(QStringLiteral("profileMenuName"));
    name->setAccessibleName(title);
    name->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    texts->addWidget(name);
    auto* mail = new TextLabel(subtitle, header);
    mail->setObjectName(QStringLiteral("profileMenuEmail"));
    mail->setAccessibleName(subtitle);
    mail->setStyle(AppTextStyles::fluentCaption(theme()));
    if (user) mail->setToolTip(subtitle);
    texts->addWidget(mail);
    line->addLayout(texts, 1);
    column->addWidget(header);

    const auto divider = [this, column] {
        auto* rule = new QWidget(menu_);
        rule->setObjectName(QStringLiteral("profileMenuDivider"));
        rule->setFixedHeight(1);
        rule->setAttribute(Qt::WA_StyledBackground, true);
        rule->setStyleSheet(isDarkTheme() ? QStringLiteral("background: rgba(255,255,255,0.08);")
                                          : QStringLiteral("background: rgba(0,0,0,0.08);"));
        column->addSpacing(4);
        column->addWidget(rule);
        column->addSpacing(4);
    };
    // The hook is copied because the entry runs it long after this function has returned. An empty
    // hook makes the entry only close the menu, and window() is looked up at the click.
    const auto open = [this](const std::function<void(QWidget*)>& hook) {
        return [this, hook] {
            if (hook) hook(window());
        };
    };
    divider();
    if (user) addEntry(kPersonGlyph, QStringLiteral("Profile Settings"), false, open(deps_.openProfile));
    addEntry(glyph::kSettings, QStringLiteral("Settings"), false, open(deps_.openSettings));
    divider();
    addEntry(glyph::kImport, QStringLiteral("Import"), false, [this] { importIntoWorkspace(); });
    if (user && offerLocalImport_)
        addEntry(glyph::kDownload, QStringLiteral("Import Local Data"), false, [this] { importLocalData(); });
    addEntry(kHelpGlyph, QStringLiteral("Help & FAQ"), false, open(deps_.openHelp));
    divider();
    if (user)
        addEntry(kSignOutGlyph, QStringLiteral("Sign Out"), true, [this] { confirmSignOut(); });
    else
        addEntry(kPersonGlyph, QStringLiteral("Log In"), false, open(deps_.signIn));

    // The height must be settled from the entries before the menu is placed and shown. It is
    // centred under the anchor: a centre at x = 500 and a menu 200 wide put its left edge at 400,
    // 4 pixels below the button.
    menu_->adjustSize();
    auto* anchor = button_ ? button_ : this;
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height() + 4));
    menu_->move(below.x() - menu_->width() / 2, below.y());
    menu_->show();
}

void UserProfileWidget::importIntoWorkspace() {
    // Read at the click rather than when the menu opened. Unless a workspace is loaded, nothing
    // happens.
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state());
    if (loaded && deps_.importInto) deps_.importInto(window(), loaded->workspace.id);
}

void UserProfileWidget::importLocalData() {
    // The offer comes back: the skip choice and any deferral are forgotten first.
    deps_.localPreferences->setSkippedLocalImport(false);
    deps_.localPreferences->clearDeferral();
    // The check starts only after the delay, and localDataImport is tested when the timer fires.
    // The handle is kept in a member because the wait outlasts this call.
    importPause_ = deps_.timers->startSingleShot(kImportOfferDelay, [this] {
        if (deps_.localDataImport) deps_.localDataImport->add(CheckLocalData{});
    });
}

void UserProfileWidget::confirmSignOut() {
    // The confirm action captures the auth pointer and not this widget, so it does not depend on
    // the widget still being there; the auth holder must outlive the dialog. Cancel has no action
    // of its own.
    CommonActionDialog::show(window(), {.title = QStringLiteral("Sign Out"),
                                        .message = QStringLiteral("Are you sure you want to sign out?"),
                                        .positiveButtonText = QStringLiteral("Sign Out"),
                                        .onPositivePressed = [auth = deps_.auth] { auth->add(LogoutRequested{}); },
                                        .negativeButtonText = QStringLiteral("Cancel"),
                                        .onNegativePressed = {},
                                        .positiveButtonVariant = ButtonVariant::danger,
                                        .customContent = nullptr,
                                        .barrierDismissible = false});
}

}  // namespace tolvo
