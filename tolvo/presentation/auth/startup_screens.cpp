/*
 * Draws the two start-up screens and moves the app on from them as the session state changes.
 * SplashScreen sends AppStarted and follows the states to home, to workspace creation, to a
 * callback for a pending e-mail or invitation, or to a problem panel when local mode fails.
 * InitializationScreen shows the set-up steps, selects the workspace once and completes the
 * initialization when a workspace has loaded. Both subscribe only after their widgets exist,
 * because the handlers write to them. Both set left_ when they hand over, and ignore session
 * states from then on.
 */
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "core/logging/auth_logger.h"
#include "presentation/auth/account_screens.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/home/loading_screens.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/widgets/buttons.h"

namespace tolvo {

namespace {

// Type test for the state variants, used where only the kind of state matters; branches that read
// the payload use std::get_if.
template <class S, class V>
bool holds(const V& v) {
    return std::holds_alternative<S>(v);
}

// The product mark on its round accent tint; `scale` grows it in place, `glow` adds a soft halo.
class MarkBadge : public Themed<QWidget> {
public:
    MarkBadge(int glyphSize, int padding, bool glow, QWidget* parent)
        : Themed<QWidget>(parent), glyphSize_(glyphSize), padding_(padding), glow_(glow) {
        setObjectName(QStringLiteral("appMark"));
        setAccessibleName(QStringLiteral("Tolvo"));
        // Room for the disc and, with the glow, 12 pixels of halo on each side. The splash mark is
        // 64 + 2 * 24 = 112 wide, the initialization mark 40 + 2 * 20 + 24 = 104.
        const int side = glyphSize + 2 * padding + (glow ? 24 : 0);
        setFixedSize(side, side);
    }
    // Changes the painting only. The fixed size stays, so an animation costs repaints and does not
    // move the widgets around the mark.
    void setScale(double scale) {
        scale_ = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = theme().accentColor().normal;
        const QPointF centre = QRectF(rect()).center();
        // The origin goes to the centre before the scaling, so the shapes below are drawn around
        // (0, 0) and grow from the middle instead of from a corner.
        p.translate(centre);
        p.scale(scale_, scale_);
        const double radius = glyphSize_ / 2.0 + padding_;
        if (glow_) {
            // For glyph size 40 and padding 20 the disc has radius 40 and the halo 52, half of the
            // 104-pixel widget. The tint is even up to 0.6 * 52 = 31.2, beneath the disc, and
            // fades to nothing at the rim.
            QRadialGradient halo(QPointF(0, 0), radius + 12);
            halo.setColorAt(0.6, withOpacity(accent, 0.25));
            halo.setColorAt(1, withOpacity(accent, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(halo);
            p.drawEllipse(QPointF(0, 0), radius + 12, radius + 12);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accent, glow_ ? 0.15 : 0.10));
        p.drawEllipse(QPointF(0, 0), radius, radius);
        const double g = glyphSize_ / 2.0;
        // The glyph's rectangle is centred on the moved origin and scales together with the disc.
        paintGlyph(p, QRectF(-g, -g, glyphSize_, glyphSize_), glyph::kLightning, accent);
    }

private:
    int glyphSize_;
    int padding_;
    bool glow_;
    double scale_ = 1.0;
};

// The "API CLIENT" label on its accent chip.
QWidget* subtitleChip(QWidget* parent, EnhancedThemeManager& theme) {
    const QColor accent = theme.accentColor().normal;
    auto* chip = styledLabel(QStringLiteral("API CLIENT"),
                             AppTextStyles::authAppSubtitle(theme).withSize(12).withColor(accent), parent);
    chip->setObjectName(QStringLiteral("appSubtitleChip"));
    chip->setContentsMargins(16, 4, 16, 4);
    chip->setAlignment(Qt::AlignCenter);
    // The rule is bound to the object name, and HexArgb keeps the 0.15 opacity, which the default
    // form of name() would drop.
    chip->setStyleSheet(QStringLiteral("QLabel#appSubtitleChip { background: %1; border-radius: 4px; }")
                            .arg(withOpacity(accent, 0.15).name(QColor::HexArgb)));
    return chip;
}

// The splash passes 36 and gets the wider letter spacing with it; without a size the theme's own
// style is used untouched.
QLabel* appName(QWidget* parent, EnhancedThemeManager& theme, std::optional<double> size = std::nullopt) {
    auto style = AppTextStyles::authAppName(theme);
    if (size) {
        style = style.withSize(*size);
        style.letterSpacing = 2.0;
    }
    auto* label = styledLabel(QStringLiteral("Tolvo"), style, parent);
    label->setObjectName(QStringLiteral("appName"));
    label->setAccessibleName(QStringLiteral("Tolvo"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Lets the content cover the owner completely; the owner must not have a layout yet.
void fill(QWidget* owner, QWidget* content) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

// The signed-in hand-over every start-up screen ends in.
void goHomeSignedIn(const AccountScreenDependencies& deps, std::optional<std::int64_t> workspaceId,
                    bool selectWorkspace) {
    // Without a workspace id no workspace event is sent. With one, the splash lets the holder load
    // its current workspace, while the initialization screen selects this id explicitly.
    if (workspaceId && deps.currentWorkspace) {
        if (selectWorkspace)
            deps.currentWorkspace->add(SelectWorkspace{*workspaceId});
        else
            deps.currentWorkspace->add(LoadCurrentWorkspace{});
    }
    // The organizations are asked for with or without a workspace; holders that were not supplied
    // are skipped.
    if (deps.currentOrganization) deps.currentOrganization->add(LoadCurrentOrganization{});
    if (deps.organizations) deps.organizations->add(LoadOrganizations{false});
}

// The part of the hand-over that is left for a user without a workspace, used on the way to the
// creation screen.
void loadOrganizations(const AccountScreenDependencies& deps) {
    if (deps.currentOrganization) deps.currentOrganization->add(LoadCurrentOrganization{});
    if (deps.organizations) deps.organizations->add(LoadOrganizations{false});
}

}  // namespace

// ---- SplashScreen

SplashScreen::SplashScreen(AccountScreenDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    // The session holder is used without further checks below and in the handlers, so its absence
    // stops the construction here. The other holders and the callbacks are optional and tested
    // where they are used.
    if (!deps_.auth) throw std::invalid_argument("The splash screen needs the session holder");
    setObjectName(QStringLiteral("splashScreen"));
    setAccessibleName(QStringLiteral("Tolvo is starting"));
    const auto& log = AuthLogger::shared();
    log.info("SplashScreen initState - dispatching AppStarted", "initState");
    log.debug("SplashScreen building", "build", LogMetadata{{"is_dark", isDarkTheme()}});

    auto* background = new AuthGradientBackground(this);
    fill(this, background);
    auto* outer = new QVBoxLayout(background);
    outer->addStretch(1);
    column_ = new QWidget(background);
    column_->setObjectName(QStringLiteral("splashColumn"));
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* mark = new MarkBadge(64, 24, false, column_);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(appName(column_, theme(), 36), 0, Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(subtitleChip(column_, theme()), 0, Qt::AlignHCenter);
    column->addSpacing(64);
    // The waiting ring with its text and the problem panel share one place in the column;
    // showProblem shows one and hides the other.
    waiting_ = new QWidget(column_);
    auto* waiting = new QVBoxLayout(waiting_);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(0);
    waiting->addWidget(new SpinningRing(28, 3, waiting_), 0, Qt::AlignHCenter);
    waiting->addSpacing(16);
    auto* status = styledLabel(QStringLiteral("Initializing..."), AppTextStyles::secondaryText(theme()), waiting_);
    status->setObjectName(QStringLiteral("splashStatus"));
    status->setAlignment(Qt::AlignCenter);
    waiting->addWidget(status, 0, Qt::AlignHCenter);
    column->addWidget(waiting_, 0, Qt::AlignHCenter);
    // Creates problem_ and its labels and buttons, so it has to run before the panel is added and
    // before showProblem.
    buildProblem(column_);
    column->addWidget(problem_, 0, Qt::AlignHCenter);
    outer->addWidget(column_, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    // Starts fully transparent, so nothing flashes up before the first step of the animation. The
    // column owns the effect once it is set.
    fade_ = new QGraphicsOpacityEffect(column_);
    fade_->setOpacity(0);
    column_->setGraphicsEffect(fade_);
    // Runs evenly from 0 to 1; the handler applies the curves, because opacity and scale need
    // different ones on the same clock.
    entrance_.setStartValue(0.0);
    entrance_.setEndValue(1.0);
    entrance_.setDuration(800);
    // Halfway, at t = 0.5, OutCubic gives an opacity of 0.875. OutBack gives about 1.088, so the
    // scale is 0.8 + 0.2 * 1.088, about 1.018: the mark grows slightly past its size and settles
    // back to 1.
    connect(&entrance_, &QVariantAnimation::valueChanged, this, [this, mark](const QVariant& v) {
        const double t = v.toDouble();
        if (fade_) fade_->setOpacity(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t));
        mark->setScale(0.8 + 0.2 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(t));
    });
    connect(&entrance_, &QVariantAnimation::finished, this, [this, mark] {
        // Setting null deletes the effect. Left in place, it would go on drawing the whole column
        // through an extra image on each repaint, the spinning ring included.
        column_->setGraphicsEffect(nullptr);
        // The valueChanged handler tests this pointer before use, and the effect it named is gone.
        fade_ = nullptr;
        mark->setScale(1.0);
    });
    entrance_.start();

    // The present state is taken before listening, so the first change already has a true
    // predecessor. exchange stores the new state and passes the old one on, which onSession needs
    // to recognise a change straight from AuthInitial.
    last_ = deps_.auth->state();
    subscription_ = deps_.auth->listen([this](const AuthState& s) { onSession(std::exchange(last_, s), s); });
    // Routed here to show a damaged local database, the screen waits for the user's answer.
    showProblem(std::get_if<LocalModeFailed>(&last_));
    // Sent last, when the subscription stands, so that no answer is missed. After a local failure
    // it is not sent: starting again would take the problem off the screen before the user has
    // chosen.
    if (!holds<LocalModeFailed>(last_)) deps_.auth->add(AppStarted{});
}

// A short headline for the problem panel; problemMessage gives the details and the way out.
QString SplashScreen::problemTitle(const LocalModeFailed& failure) {
    switch (failure.problem) {
        case LocalModeProblem::damagedLog:
            return QStringLiteral("Recent changes to your workspace cannot be read");
        case LocalModeProblem::folderNotWritable:
        case LocalModeProblem::fileNotWritable:
            return QStringLiteral("Your workspace cannot be saved");
        case LocalModeProblem::busy:
            return QStringLiteral("Your workspace is in use by another program");
        case LocalModeProblem::diskFull:
            return QStringLiteral("The disk is full");
        case LocalModeProblem::unreadable:
            return QStringLiteral("Your workspace cannot be read");
        // These two share the general title after the switch. With no default label, a compiler
        // can point out a new problem value that is not handled.
        case LocalModeProblem::damaged:
        case LocalModeProblem::failed:
            break;
    }
    return QStringLiteral("Your workspace cannot be opened");
}

// Explains what happened, what was left untouched and what the user can do. The advice has to fit
// the buttons that showProblem offers for the same failure.
QString SplashScreen::problemMessage(const LocalModeFailed& failure) {
    const QString file = QString::fromStdString(failure.file);
    const QString reason = QString::fromStdString(failure.reason);
    switch (failure.problem) {
        case LocalModeProblem::damagedLog:
            // The texts go into one arg() call, which replaces the markers in a single pass; a
            // "%2" inside a file name is therefore not taken for a marker, as it could be with
            // chained calls.
            return QStringLiteral(
                       "The write-ahead log of %1 is damaged: %2. A copy of it was kept as %3.\n\n"
                       "Open the workspace as its file holds it, without those changes, or start a new "
                       "workspace; the damaged files stay beside it.")
                .arg(file, reason, QString::fromStdString(failure.keptLog));
        // For this problem the failure's file field is presented as the folder, not as the
        // database.
        case LocalModeProblem::folderNotWritable:
            return QStringLiteral(
                       "Tolvo keeps your workspace in the folder %1, and that folder cannot be written: %2. "
                       "Nothing was opened or changed.\n\n"
                       "Make the folder writable for your user, then try again.")
                .arg(file, reason);
        case LocalModeProblem::fileNotWritable:
            return QStringLiteral(
                       "The workspace database %1 can be read but not written: %2. Nothing you change could "
                       "be saved, so it was not opened.\n\n"
                       "Make the file writable for your user, then try again.")
                .arg(file, reason);
        case LocalModeProblem::busy:
            return QStringLiteral(
                       "The workspace database %1 is locked by another program (%2), so it cannot be opened "
                       "now. It is not damaged, and nothing was changed.\n\n"
                       "Close the program that holds it (another copy of Tolvo, a backup or sync tool), then "
                       "try again.")
                .arg(file, reason);
        case LocalModeProblem::diskFull:
            return QStringLiteral(
                       "The disk that holds the workspace database %1 is full (%2), so it cannot be opened. "
                       "It is not damaged, and nothing was changed.\n\n"
                       "Free some space on that disk, then try again.")
                .arg(file, reason);
        case LocalModeProblem::unreadable:
            return QStringLiteral(
                       "The workspace database %1 cannot be read: %2. It is not taken for damaged, and "
                       "nothing was changed.\n\n"
                       "Check that your user may read the file and that its disk answers, then try again.")
                .arg(file, reason);
        // The one message that names no file: it is built from the reason alone.
        case LocalModeProblem::failed:
            return QStringLiteral(
                       "Opening the workspace failed: %1.\n\n"
                       "Try again; nothing was changed.")
                .arg(reason);
        // Leaves the switch for the text below, which therefore also serves a value outside the
        // list.
        case LocalModeProblem::damaged:
            break;
    }
    return QStringLiteral(
               "The workspace database %1 is damaged: %2. Nothing was written to it.\n\n"
               "Start a new workspace to go on working; the damaged file is kept, unchanged, beside "
               "the new one.")
        .arg(file, reason);
}

// Builds the panel once, empty and hidden. showProblem fills it for the failure at hand and can do
// so repeatedly.
void SplashScreen::buildProblem(QWidget* parent) {
    problem_ = new QWidget(parent);
    problem_->setObjectName(QStringLiteral("splashProblem"));
    problem_->setAccessibleName(QStringLiteral("The workspace cannot be opened"));
    // The fixed width matters beyond the looks: showProblem measures the height of the wrapped
    // message for exactly this width.
    problem_->setFixedWidth(520);
    auto* column = new QVBoxLayout(problem_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    problemTitle_ = styledLabel({}, AppTextStyles::fluentSubtitle(theme()), problem_);
    problemTitle_->setObjectName(QStringLiteral("splashProblemTitle"));
    problemTitle_->setAlignment(Qt::AlignCenter);
    column->addWidget(problemTitle_);
    problemMessage_ = styledLabel({}, AppTextStyles::secondaryText(theme()), problem_, true);
    problemMessage_->setObjectName(QStringLiteral("splashProblemMessage"));
    // Lets the user copy the path and the reason out of the message.
    problemMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(problemMessage_);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // Both buttons start without text or action; their roles change with the problem. The second
    // stands to the left of the first, which is the main one.
    problemSecond_ = new ButtonWidget({}, problem_);
    problemSecond_->setObjectName(QStringLiteral("splashProblemSecond"));
    problemFirst_ = new ButtonWidget({}, problem_);
    problemFirst_->setObjectName(QStringLiteral("splashProblemFirst"));
    buttons->addWidget(problemSecond_);
    buttons->addWidget(problemFirst_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    problem_->hide();
}

// Renders a LocalModeFailed state in place of the waiting ring; anything else shows the ring.
void SplashScreen::showProblem(const LocalModeFailed* failure) {
    // A null pointer means that there is no failure: the ring returns, and the texts of the last
    // problem stay behind in the hidden panel.
    waiting_->setVisible(!failure);
    problem_->setVisible(failure != nullptr);
    if (!failure) return;
    problemTitle_->setText(problemTitle(*failure));
    // Set before the height is measured below, since the measurement depends on this text.
    problemMessage_->setText(problemMessage(*failure));
    problemMessage_->setAccessibleName(problemMessage_->text());
    // The centred column does not ask the wrapped text for its height: it is given here.
    problemMessage_->setMinimumHeight(problemMessage_->heightForWidth(problem_->width()));
    // The button handlers hold the session holder's pointer and their own copy of an event, and
    // nothing of this screen or of the failure, which belongs to a state that will be replaced.
    auto* auth = deps_.auth;
    const auto answer = [auth](AuthEvent event) { return [auth, event] { auth->add(event); }; };
    const auto set = [](ButtonWidget* button, const QString& text, ButtonVariant variant,
                        std::function<void()> onPressed) {
        button->setProps({.text = text, .onPressed = std::move(onPressed), .variant = variant});
        button->setAccessibleName(text);
    };
    // Only a damaged file is set aside for a new one: a workspace that cannot be written or
    // failed otherwise is the user's, whole, once the cause is put right.
    const bool damaged = failure->problem == LocalModeProblem::damaged;
    // Other problems leave one way on, so the second button is hidden; what an earlier failure put
    // into it then cannot be clicked.
    problemSecond_->setVisible(damaged || failure->onlyLog());
    // Tested before damaged, so a failure that concerns only the log offers to open the file
    // without it, even if both tests hold.
    if (failure->onlyLog()) {
        set(problemFirst_, QStringLiteral("Open Without Recent Changes"), ButtonVariant::primary,
            answer(OpenLocalWorkspaceWithoutLog{}));
        set(problemSecond_, QStringLiteral("Start New Workspace"), ButtonVariant::secondary,
            answer(StartNewLocalWorkspace{}));
    } else if (damaged) {
        set(problemFirst_, QStringLiteral("Start New Workspace"), ButtonVariant::primary,
            answer(StartNewLocalWorkspace{}));
        set(problemSecond_, QStringLiteral("Try Again"), ButtonVariant::secondary, answer(InitializeLocalMode{}));
    } else {
        set(problemFirst_, QStringLiteral("Try Again"), ButtonVariant::primary, answer(InitializeLocalMode{}));
    }
    // Nothing else on the screen takes keys: the first way on has the focus, and Return takes it.
    problemFirst_->setFocus(Qt::OtherFocusReason);
}

// Marks the screen as left before navigating, so a state that arrives during the change of route
// is ignored by onSession.
void SplashScreen::replace(const char* route) {
    left_ = true;
    // Stopping does not emit finished, so the column keeps the opacity it had when the screen is
    // left in mid-fade.
    entrance_.stop();
    if (deps_.navigator.replace) deps_.navigator.replace(QLatin1String(route), {});
}

// Decides where the start-up goes on. The branches that leave set left_; the two that ask for
// local mode do not, because the state that follows has to be handled here as well.
void SplashScreen::onSession(const AuthState& previous, const AuthState& state) {
    // Without this, a second signed-in state would send the load events and change the route once
    // more.
    if (left_) return;
    // Runs for each state, not only for failures: once the user's answer leads to another state,
    // the pointer is null and the ring is shown again.
    showProblem(std::get_if<LocalModeFailed>(&state));
    const auto& log = AuthLogger::shared();
    if (const auto* signedIn = std::get_if<Authenticated>(&state)) {
        if (signedIn->selectedWorkspaceId)
            log.info("Loading workspace from ActiveContext (no sync trigger)", "splash_listener");
        log.debug("Loading cached workspaces and organizations", "splash_listener");
        // False asks the holder for its current workspace instead of selecting the id anew. The
        // events go out before the route changes, so loading is under way when the home screen
        // opens.
        goHomeSignedIn(deps_, signedIn->selectedWorkspaceId, false);
        replace("/home");
    } else if (holds<AuthenticatedNeedsWorkspace>(state)) {
        loadOrganizations(deps_);
        replace("/create-workspace");
    } else if (const auto* pending = std::get_if<EmailVerificationPending>(&state)) {
        // These two branches leave through a callback and not through replace(), so they set the
        // flag themselves; the entrance animation is left to run out.
        left_ = true;
        if (deps_.showEmailVerification) deps_.showEmailVerification(QString::fromStdString(pending->user.email));
    } else if (const auto* invited = std::get_if<PendingInvitationAvailable>(&state)) {
        left_ = true;
        if (deps_.showJoinOrganization) deps_.showJoinOrganization(*invited);
    } else if (holds<AuthError>(state)) {
        log.info("AuthError on startup \u2014 initializing local mode", "splash_listener");
        // An error with the session does not stop the start: the app goes on with the local
        // workspace, and if that fails too, LocalModeFailed fills the problem panel.
        deps_.auth->add(InitializeLocalMode{});
    } else if (holds<Unauthenticated>(state) && holds<AuthInitial>(previous)) {
        // After any other state the shell asks for local mode itself, and bounds the attempts.
        log.info("Unauthenticated on startup \u2014 initializing local mode", "splash_listener");
        deps_.auth->add(InitializeLocalMode{});
    }
}

// ---- InitializationScreen

namespace {

// One row of the step card: the phase it stands for, its pending glyph and its text.
struct StepInfo {
    InitializationPhase phase;
    char32_t glyph;
    const char* label;
};
// The rows from top to bottom. stepLook reads this table by the same index as steps_, and it
// compares phases by value, so the rows have to follow the order of the enumerators.
constexpr StepInfo kSteps[] = {
    {InitializationPhase::loadingOrganizations, 0xE902, "Loading organizations"},
    {InitializationPhase::loadingWorkspaces, glyph::kOpenFolder, "Fetching workspaces"},
    {InitializationPhase::syncingCollections, glyph::kSync, "Syncing collections"},
    {InitializationPhase::finalizing, glyph::kCheckMark, "Finalizing setup"},
};

// The neutral grey for what is still to come; callers lower its opacity to suit a fill, a line or
// a text.
QColor greyOf(bool dark) {
    return dark ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x8A, 0x88, 0x86);
}

// The circle in front of a step: filled with a check when done, a small ring while current, the
// step's own glyph in grey while pending. Its colours move to each new look over 200 ms.
class StepCircle : public Themed<QWidget> {
public:
    StepCircle(char32_t glyph, QWidget* parent)
        : Themed<QWidget>(parent), glyph_(glyph), fill_(this, 200), border_(this, 200) {
        setFixedSize(32, 32);
        ring_ = new SpinningRing(14, 2, this);
        // Centres the ring in the circle: (32 - 14) / 2 = 9 on each side.
        ring_->move(9, 9);
        ring_->hide();
    }
    // Sets new colour targets and shows or hides the ring. The look is stored first, as paintEvent
    // and onThemeChanged read it.
    void setLook(InitializationScreen::StepLook look) {
        look_ = look;
        const bool dark = isDarkTheme();
        const QColor accent = theme().accentColor().normal;
        using L = InitializationScreen::StepLook;
        fill_.setTarget(look == L::completed ? accent
                        : look == L::current ? withOpacity(accent, 0.15)
                                             : withOpacity(greyOf(dark), 0.18));
        // The border fades to transparent instead of being switched off, so leaving the current
        // step is animated like the fill.
        border_.setTarget(look == L::current ? accent : QColor(Qt::transparent));
        ring_->setVisible(look == L::current);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn one pixel inside the widget, so the 1.5-pixel border is not cut off at the edge.
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        // Once the border has faded out completely, the pen is left out altogether.
        p.setPen(border_.current().alpha() > 0 ? QPen(border_.current(), 1.5) : QPen(Qt::NoPen));
        p.setBrush(fill_.current());
        p.drawEllipse(circle);
        using L = InitializationScreen::StepLook;
        const QRectF glyphRect(8, 8, 16, 16);
        // The current step has neither of the two glyphs, since the ring takes the middle of the
        // circle.
        if (look_ == L::completed) paintGlyph(p, glyphRect, glyph::kCheckMark, Qt::white);
        if (look_ == L::pending) paintGlyph(p, glyphRect, glyph_, withOpacity(greyOf(isDarkTheme()), 0.6));
    }
    // The targets are finished colours taken from the old theme; setting the same look again
    // computes them for the new one.
    void onThemeChanged() override { setLook(look_); }

private:
    char32_t glyph_;
    InitializationScreen::StepLook look_ = InitializationScreen::StepLook::pending;
    ColorAnimator fill_;
    ColorAnimator border_;
    SpinningRing* ring_;
};

// The short line between two step circles, in the accent colour once the step above it is
// completed.
class StepConnector : public Themed<QWidget> {
public:
    explicit StepConnector(QWidget* parent) : Themed<QWidget>(parent) { setFixedSize(32, 14); }
    void setDone(bool done) {
        done_ = done;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor c = done_ ? theme().accentColor().normal : withOpacity(greyOf(isDarkTheme()), 0.35);
        // Two pixels wide from x = 15, the middle of the 32-pixel width, which matches the circles
        // above and below.
        p.fillRect(QRectF(15, 1, 2, height() - 2), c);
    }

private:
    bool done_ = false;
};

// The 48-high bar over the initialization screen: a drag area with the mark, and the window
// buttons.
class InitializationTitleBar : public Themed<QWidget> {
public:
    explicit InitializationTitleBar(QWidget* parent) : Themed<QWidget>(parent) {
        setObjectName(QStringLiteral("initializationTitleBar"));
        setFixedHeight(48);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 0, 0);
        row->setSpacing(6);
        drag_ = new QWidget(this);
        drag_->setObjectName(QStringLiteral("titleBarDragArea"));
        drag_->setAccessibleName(QStringLiteral("Move window"));
        // The drag area is a plain widget, so its mouse presses are caught by a filter here
        // instead of by a class of its own.
        drag_->installEventFilter(this);
        auto* mark = new QHBoxLayout(drag_);
        mark->setContentsMargins(0, 0, 0, 0);
        mark->setSpacing(6);
        mark->addWidget(new HeroIcon(20, drag_));
        mark->addWidget(
            styledLabel(QStringLiteral("Tolvo"), AppTextStyles::fluentBody(theme()).withWeight(600), drag_));
        mark->addStretch(1);
        // Takes the free width, so everything left of the window buttons moves the window.
        row->addWidget(drag_, 1);
        row->addWidget(new WindowButtons(this), 0, Qt::AlignTop);
    }

protected:
    // Hands a left press on the drag area to the window system, which then moves the window
    // itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == drag_ && event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(event);
            // The handle is null as long as the window has no native counterpart; the move is
            // skipped then.
            if (m->button() == Qt::LeftButton && window()->windowHandle()) window()->windowHandle()->startSystemMove();
        }
        // The press is not swallowed: it goes on to the widget as usual.
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget* drag_;
};

}  // namespace

InitializationScreen::InitializationScreen(AccountScreenDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    // Needed without exception, as for the splash screen; the workspace holder may be absent, and
    // the steps then follow the session alone.
    if (!deps_.auth) throw std::invalid_argument("The initialization screen needs the session holder");
    setObjectName(QStringLiteral("initializationScreen"));
    setAccessibleName(QStringLiteral("Setting up your workspace"));
    AuthLogger::shared().info("InitializationScreen starting", "initState");

    auto* background = new AuthGradientBackground(this);
    fill(this, background);
    auto* outer = new QVBoxLayout(background);
    // Keeps the column clear of the 48-pixel title bar, which lies above this layout and not in
    // it.
    outer->setContentsMargins(0, 48, 0, 0);
    outer->addStretch(1);
    column_ = new QWidget(background);
    column_->setObjectName(QStringLiteral("initializationColumn"));
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* logo = new MarkBadge(40, 20, true, column_);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addWidget(appName(column_, theme()), 0, Qt::AlignHCenter);

    auto* card = new QWidget(column_);
    card->setObjectName(QStringLiteral("initializationStepCard"));
    card->setAccessibleName(QStringLiteral("Setting up your workspace"));
    card->setFixedWidth(zoomedLength(theme(), 300));
    // Has Qt paint the style sheet's background and border for this plain widget. The rule names
    // the card, so its child widgets do not inherit the border.
    card->setAttribute(Qt::WA_StyledBackground, true);
    const bool dark = isDarkTheme();
    card->setStyleSheet(
        QStringLiteral("QWidget#initializationStepCard { background: %1; border: 1px solid %2; "
                       "border-radius: 8px; }")
            .arg((dark ? QColor(0x2B, 0x2B, 0x2B, 0xE6) : QColor(0xFF, 0xFF, 0xFF, 0xE6)).name(QColor::HexArgb),
                 (dark ? QColor(0x3D, 0x3D, 0x3D) : QColor(0xE1, 0xDF, 0xDD)).name()));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(20, 20, 20, 20);
    rows->setSpacing(4);
    auto* heading = styledLabel(QStringLiteral("Setting up your workspace"),
                                AppTextStyles::fluentSubtitle(theme()).withWeight(600), card);
    heading->setObjectName(QStringLiteral("initializationHeading"));
    rows->addWidget(heading);
    rows->addSpacing(12);
    // Builds one row per entry of kSteps and a connector between neighbours: four rows, three
    // connectors. The object names count from 1, the index from 0.
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        auto* row = new QWidget(card);
        row->setObjectName(QStringLiteral("initializationStep%1").arg(i + 1));
        row->setAccessibleName(QString::fromLatin1(kSteps[i].label));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto* circle = new StepCircle(kSteps[i].glyph, row);
        line->addWidget(circle);
        auto* label = styledLabel(QString::fromLatin1(kSteps[i].label), AppTextStyles::fluentBody(theme()), row);
        line->addWidget(label, 1);
        rows->addWidget(row);
        QWidget* connector = nullptr;
        if (i + 1 < std::size(kSteps)) {
            connector = new StepConnector(card);
            rows->addWidget(connector);
        }
        // refreshSteps casts these pointers back to StepCircle and StepConnector, so nothing else
        // may be stored here. The last row's connector is null.
        steps_.push_back({circle, label, connector});
    }
    column->addWidget(card, 0, Qt::AlignHCenter);
    outer->addWidget(column_, 0, Qt::AlignHCenter);
    // Twice the stretch of the top, so the column sits above the middle: of 300 free pixels, 100
    // are above it and 200 below.
    outer->addStretch(2);

    titleBar_ = new InitializationTitleBar(this);
    // The bar is in no layout, so its place is set by hand here and again in resizeEvent. raise()
    // puts it over the background, which fills the whole screen.
    titleBar_->setGeometry(0, 0, width(), 48);
    titleBar_->raise();

    fade_ = new QGraphicsOpacityEffect(column_);
    fade_->setOpacity(0);
    column_->setGraphicsEffect(fade_);
    fadeIn_.setStartValue(0.0);
    fadeIn_.setEndValue(1.0);
    fadeIn_.setDuration(300);
    fadeIn_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&fadeIn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (fade_) fade_->setOpacity(v.toDouble());
    });
    // Removes the effect when the fade is done, as the splash does, so later repaints of the rings
    // do not pass through it.
    connect(&fadeIn_, &QVariantAnimation::finished, this, [this] {
        column_->setGraphicsEffect(nullptr);
        fade_ = nullptr;
    });
    fadeIn_.start();
    logoGrowth_.setStartValue(0.8);
    logoGrowth_.setEndValue(1.0);
    logoGrowth_.setDuration(1500);
    logoGrowth_.setEasingCurve(QEasingCurve::InOutCubic);
    // The logo is the context object, so the connection ends with it and the handler cannot reach
    // a deleted widget.
    connect(&logoGrowth_, &QVariantAnimation::valueChanged, logo,
            [logo](const QVariant& v) { logo->setScale(v.toDouble()); });
    // Applied before the start, so the mark is not painted at full size first.
    logo->setScale(0.8);
    logoGrowth_.start();
    // Gives the rows a look before the first phase is known; firstFrame or onSession corrects it.
    refreshSteps();

    authSubscription_ = deps_.auth->listen([this](const AuthState& s) { onSession(s); });
    if (deps_.currentWorkspace) {
        // Taken before listening, so a workspace that was loaded already counts as the predecessor
        // of the next state and does not look newly loaded.
        lastWorkspace_ = deps_.currentWorkspace->state();
        workspaceSubscription_ = deps_.currentWorkspace->listen([this](const CurrentWorkspaceState& next) {
            // A copy, made before the field is overwritten; onWorkspace needs both states.
            const auto previous = lastWorkspace_;
            lastWorkspace_ = next;
            onWorkspace(previous, next);
        });
    }
    // Runs when control returns to the event loop, after construction. With this screen as
    // context, the call is dropped if the screen is destroyed before that.
    QTimer::singleShot(0, this, [this] { firstFrame(); });
}

void InitializationScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (titleBar_) titleBar_->setGeometry(0, 0, width(), 48);
}

// Picks up an initialization that had begun before the screen subscribed; the listener reports
// changes, not the state found on arrival.
void InitializationScreen::firstFrame() {
    if (const auto* init = std::get_if<AuthenticatedInitializing>(&deps_.auth->state())) {
        showPhase(init->phase);
        checkSelection(*init);
    }
}

// Places a step before, at or after the current phase by the order of the enumerators. While the
// collections are syncing, the first two rows are completed, the third is current and the last is
// pending.
InitializationScreen::StepLook InitializationScreen::stepLook(int index) const {
    const auto phase = kSteps[index].phase;
    if (phase < phase_) return StepLook::completed;
    if (phase == phase_) return StepLook::current;
    return StepLook::pending;
}

void InitializationScreen::showPhase(InitializationPhase phase) {
    phase_ = phase;
    refreshSteps();
}

// Derives the look of the whole list from phase_, so it can be called again at will and also
// handles a phase that is skipped or goes back.
void InitializationScreen::refreshSteps() {
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const auto look = stepLook(static_cast<int>(i));
        static_cast<StepCircle*>(steps_[i].circle)->setLook(look);
        // Starts from the plain style in each round, so the bold of a step that was current or the
        // grey of a pending one does not stay behind.
        auto style = AppTextStyles::fluentBody(theme());
        if (look == StepLook::current) style = style.withWeight(600);
        if (look == StepLook::pending) style = style.withColor(withOpacity(greyOf(isDarkTheme()), 0.8));
        restyleLabel(steps_[i].label, style);
        if (steps_[i].connector) static_cast<StepConnector*>(steps_[i].connector)->setDone(look == StepLook::completed);
    }
}

// Selects the session's workspace the first time a state names one. States without an id leave the
// flag unset, so a later state can still do it.
void InitializationScreen::checkSelection(const AuthenticatedInitializing& state) {
    if (selectionSent_ || !state.workspaceId) return;
    // Initializing states arrive for each phase and may repeat the id; the flag keeps a later
    // phase from selecting the workspace again.
    selectionSent_ = true;
    AuthLogger::shared().logInitializationStep("Selecting workspace",
                                               LogMetadata{{"workspace_id", *state.workspaceId}});
    if (deps_.currentWorkspace) deps_.currentWorkspace->add(SelectWorkspace{*state.workspaceId});
}

void InitializationScreen::replace(const char* route) {
    left_ = true;
    if (deps_.navigator.replace) deps_.navigator.replace(QLatin1String(route), {});
}

// Follows the session: an initializing state moves the steps on, and the two final states load
// what the next screen needs and then change the route. Other states leave the screen as it is.
void InitializationScreen::onSession(const AuthState& state) {
    if (left_) return;
    if (const auto* init = std::get_if<AuthenticatedInitializing>(&state)) {
        showPhase(init->phase);
        checkSelection(*init);
    } else if (const auto* signedIn = std::get_if<Authenticated>(&state)) {
        // True selects the workspace by its id, where the splash only has the current one loaded.
        goHomeSignedIn(deps_, signedIn->selectedWorkspaceId, true);
        replace("/home");
    } else if (holds<AuthenticatedNeedsWorkspace>(state)) {
        loadOrganizations(deps_);
        replace("/create-workspace");
    }
}

// Waits for the workspace to finish loading and reports that to the session holder. The route does
// not change here: that follows in onSession, when the session becomes signed in.
void InitializationScreen::onWorkspace(const CurrentWorkspaceState& previous, const CurrentWorkspaceState& next) {
    if (left_) return;
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&next);
    // Only the step from another state into the loaded one counts. A workspace that is updated
    // while loaded sends further loaded states, which would complete the initialization again.
    if (!loaded || holds<CurrentWorkspaceLoaded>(previous)) return;
    AuthLogger::shared().logInitializationStep("Workspace loaded",
                                               LogMetadata{{"workspace_name", loaded->workspace.name}});
    deps_.auth->completeInitialization();
}

}  // namespace tolvo
