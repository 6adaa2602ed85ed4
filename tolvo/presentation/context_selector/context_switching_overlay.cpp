/*
 * Shows a frameless modal dialog that follows a context switch through eight phases and closes by
 * itself. startContextSwitch opens the dialog first and runs the caller's start function after a
 * delay. The dialog does none of the switching. Each record of the progress stream goes through
 * display() into state_, and render() fills the controls from there. A complete record leads
 * through two timers to finish(), a record with an error rejects the dialog after a delay, and an
 * expired session rejects it at once.
 */
#include "presentation/context_selector/context_switching_overlay.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/required.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

namespace {

// A round badge: the sync glyph in the accent colour on a faint accent disc (the header), or the
// step number in white on a full accent disc (the step indicator).
class RoundBadge : public QWidget {
public:
    // The fixed size keeps the disc round, since paintEvent draws an ellipse over the whole
    // widget.
    RoundBadge(int diameter, QWidget* parent) : QWidget(parent) { setFixedSize(diameter, diameter); }
    void setAccent(const QColor& accent) {
        accent_ = accent;
        update();
    }
    void setGlyph(char32_t code) {
        glyph_ = code;
        update();
    }
    void setNumber(int number) {
        number_ = number;
        update();
    }
    int number() const { return number_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // A copy, so that fading the disc leaves accent_ at full strength for the glyph drawn on
        // it.
        QColor disc = accent_;
        if (glyph_) disc.setAlphaF(0.14);
        p.setBrush(disc);
        p.drawEllipse(QRectF(rect()));
        if (glyph_) {
            // A quarter is left free on each side: a 32 pixel badge insets by 8 and draws its
            // glyph in a 16 pixel square.
            const double inset = width() * 0.25;
            paintGlyph(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), glyph_, accent_);
            return;
        }
        QFont font = p.font();
        // The digit takes 11/20 of the height, so 11 pixels in the 20 pixel step badge, and never
        // fewer than 9.
        font.setPixelSize(std::max(9, height() * 11 / 20));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

private:
    QColor accent_ = Qt::blue;
    // Zero selects the number; once a glyph is set, paintEvent returns before it reaches number_.
    char32_t glyph_ = 0;
    int number_ = 0;
};

}  // namespace

QString ContextSwitchingOverlay::titleOf(ContextSwitchType type) {
    switch (type) {
        case ContextSwitchType::toPersonal:
            return QStringLiteral("Switching to Personal");
        case ContextSwitchType::toOrganization:
            return QStringLiteral("Switching to Organization");
        case ContextSwitchType::betweenWorkspaces:
            break;
    }
    // Reached by betweenWorkspaces through its break. The switch has no default, so compilers that
    // check enum switches can point out a new enumerator without a case.
    return QStringLiteral("Switching Workspace");
}

QString ContextSwitchingOverlay::phaseName(ContextSwitchingPhase phase) {
    using P = ContextSwitchingPhase;
    switch (phase) {
        case P::preparing:
            return QStringLiteral("Preparing");
        case P::savingCurrentState:
            return QStringLiteral("Saving Current State");
        case P::clearingOldData:
            return QStringLiteral("Clearing Old Data");
        case P::switchingDatabase:
            return QStringLiteral("Switching Database");
        case P::loadingConfiguration:
            return QStringLiteral("Loading Configuration");
        case P::loadingCollections:
            return QStringLiteral("Loading Collections");
        case P::loadingEnvironments:
            return QStringLiteral("Loading Environments");
        case P::finalizing:
            break;
    }
    return QStringLiteral("Finalizing");
}

// Relies on the declaration order of the phases: the enumerator with value 0, preparing, is step
// 1. Reordering them changes the step, the percentage and the bar together.
int ContextSwitchingOverlay::stepOf(ContextSwitchingPhase phase) {
    return static_cast<int>(phase) + 1;
}

// Rounds halves up: step 1 is 12.5 and gives 13, step 3 is 37.5 and gives 38, step 8 gives 100.
// The total of 8 is also written out in the constructor's label and twice in render(), so a change
// in the number of phases has to reach all of them.
int ContextSwitchingOverlay::percentOf(ContextSwitchingPhase phase) {
    return static_cast<int>(std::floor(stepOf(phase) * 100.0 / 8.0 + 0.5));
}

ContextSwitchingOverlay::ContextSwitchingOverlay(ContextSwitchingOverlayOptions options, QWidget* parent)
    : Themed<QDialog>(parent), options_(std::move(options)) {
    // Checked on options_, because the parameter has already been moved from.
    requireDependency(options_.progress, "ContextSwitchingOverlay", "the progress stream");
    requireDependency(options_.sessions, "ContextSwitchingOverlay", "the session expiry bus");
    requireDependency(options_.timers, "ContextSwitchingOverlay", "a timer factory");
    setObjectName(QStringLiteral("contextSwitchingOverlay"));
    setAccessibleName(titleOf(options_.type));
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // A window of the alpha visual, as the application's other dialogs: one of the plain visual
    // was left unpainted over its window on X servers without a window manager. It paints its
    // own opaque background.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(400);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* badge = new RoundBadge(32, this);
    badge->setObjectName(QStringLiteral("switchBadge"));
    badge->setGlyph(glyph::kSync);
    badge_ = badge;
    header->addWidget(badge);
    title_ = new TextLabel(titleOf(options_.type), this);
    title_->setObjectName(QStringLiteral("switchTitle"));
    title_->setAccessibleName(title_->text());
    header->addWidget(title_, 1);
    column->addLayout(header);
    auto* stepRow = new QHBoxLayout;
    stepRow->setSpacing(6);
    auto* stepNumber = new RoundBadge(20, this);
    stepNumber->setObjectName(QStringLiteral("switchStepNumber"));
    stepNumber_ = stepNumber;
    stepRow->addWidget(stepNumber);
    // Shows only the total; the step number itself is painted by the badge to the left. render()
    // joins both in the accessible name.
    step_ = new TextLabel(QStringLiteral("of  8"), this);
    step_->setObjectName(QStringLiteral("switchStep"));
    stepRow->addWidget(step_, 1);
    column->addLayout(stepRow);
    phase_ = new TextLabel({}, this);
    phase_->setObjectName(QStringLiteral("switchPhase"));
    column->addWidget(phase_);
    message_ = new TextLabel({}, this);
    message_->setObjectName(QStringLiteral("switchMessage"));
    column->addWidget(message_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("switchProgress"));
    bar_->setAccessibleName(QStringLiteral("Switch progress"));
    // Thousandths, so that every eighth is a whole value: step 1 is 125, step 3 is 375.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    column->addWidget(bar_);
    percent_ = new TextLabel({}, this);
    percent_->setObjectName(QStringLiteral("switchPercent"));
    column->addWidget(percent_);
    errorBox_ = new QWidget(this);
    errorBox_->setObjectName(QStringLiteral("switchErrorBox"));
    errorBox_->setAttribute(Qt::WA_StyledBackground, true);
    // The selector matches the object name set above, which keeps the background and radius off
    // the icon and text inside the box.
    errorBox_->setStyleSheet(QStringLiteral("#switchErrorBox { background: #FDE7E9; border-radius: 4px; }"));
    auto* errorRow = new QHBoxLayout(errorBox_);
    errorRow->setContentsMargins(10, 8, 10, 8);
    auto* errorIcon = new GlyphView(glyph::kErrorBadge, 14, errorBox_);
    errorIcon->setColor(QColor(0x8B, 0x1A, 0x1A));
    errorRow->addWidget(errorIcon);
    errorText_ = new TextLabel({}, errorBox_);
    errorText_->setObjectName(QStringLiteral("switchError"));
    errorRow->addWidget(errorText_, 1);
    column->addWidget(errorBox_);

    // The first of two delays after completion. It may refer to fadeTimer_, created just below,
    // because it is not started before a progress record arrives.
    completeTimer_ = options_.timers->createTimer(TimerMode::singleShot, [this] {
        // Fades out, then closes.
        fadeTimer_->start(kFade);
    });
    fadeTimer_ = options_.timers->createTimer(TimerMode::singleShot, [this] { finish(); });
    errorTimer_ = options_.timers->createTimer(TimerMode::singleShot, [this] { done(QDialog::Rejected); });

    // Expiry skips both onComplete and onError. The flag lets only the first event call done().
    sessions_ = options_.sessions->stream().subscribe([this](const SessionExpiredEvent&) {
        if (closedBySession_) return;
        closedBySession_ = true;
        done(QDialog::Rejected);
    });
    // Subscribed after the controls and timers exist, since display() uses both.
    progress_ = options_.progress->subscribe([this](const ContextSwitchingState& state) { display(state); });
    onThemeChanged();
    render();  // step 1, preparing, until the first record
}

// Both callbacks capture this, so the subscriptions are let go before the rest of the dialog is
// torn down.
ContextSwitchingOverlay::~ContextSwitchingOverlay() {
    progress_ = {};
    sessions_ = {};
}

void ContextSwitchingOverlay::display(const ContextSwitchingState& state) {
    // Set by finish() alone: records that arrive during the delays after completion are still
    // shown.
    if (closing_) return;
    state_ = state;
    render();
    if (state.isComplete) completeTimer_->start(kCompleteDelay);
    if (state.error) {
        if (options_.onError) options_.onError(*state.error);
        errorTimer_->start(kErrorDelay);
    }
}

void ContextSwitchingOverlay::finish() {
    // Set before done(), so that a record arriving while the dialog closes is ignored.
    closing_ = true;
    // This dialog alone: another one opened meanwhile stays.
    done(QDialog::Accepted);
    // Runs once the dialog is hidden. With WA_DeleteOnClose, done() only schedules the deletion,
    // so options_ can still be read here.
    if (options_.onComplete) options_.onComplete();
}

void ContextSwitchingOverlay::render() {
    const int step = stepOf(state_.phase);
    static_cast<RoundBadge*>(stepNumber_)->setNumber(step);
    stepNumber_->setAccessibleName(QString::number(step));
    step_->setAccessibleName(QString::number(step) + QStringLiteral(" of  8"));
    phase_->setText(phaseName(state_.phase));
    phase_->setAccessibleName(phase_->text());
    message_->setText(QString::fromStdString(state_.description()));
    message_->setAccessibleName(message_->text());
    bar_->setValue(step * 1000 / 8);
    percent_->setText(QString::number(percentOf(state_.phase)) + QStringLiteral("%"));
    percent_->setAccessibleName(percent_->text());
    // Follows the latest record, so the box disappears again if a later one carries no error.
    errorBox_->setVisible(state_.error.has_value());
    errorText_->setText(state_.error ? QString::fromStdString(*state_.error) : QString());
    errorText_->setAccessibleName(errorText_->text());
}

void ContextSwitchingOverlay::keyPressEvent(QKeyEvent* event) {
    // A click outside or Escape does not end a switch.
    if (event->key() == Qt::Key_Escape) return event->accept();
    // Other keys keep QDialog's handling. Its Escape handling would call reject(), which is why
    // that key returns earlier.
    Themed<QDialog>::keyPressEvent(event);
}

void ContextSwitchingOverlay::paintEvent(QPaintEvent*) {
    // With a translucent background Qt does not fill the window, so the palette's Window colour,
    // set in onThemeChanged(), is painted here.
    QPainter(this).fillRect(rect(), palette().window());
}

void ContextSwitchingOverlay::onThemeChanged() {
    const bool dark = isDarkTheme();
    const auto accent = theme().accentColor().normal;
    auto palette = this->palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xF9, 0xF9, 0xF9));
    setPalette(palette);
    setAutoFillBackground(true);
    static_cast<RoundBadge*>(badge_)->setAccent(accent);
    static_cast<RoundBadge*>(stepNumber_)->setAccent(accent);
    title_->setStyle(AppTextStyles::fluentSubtitle(theme()));
    step_->setStyle(AppTextStyles::fluentCaption(theme()));
    phase_->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    message_->setStyle(AppTextStyles::fluentBody(theme()));
    percent_->setStyle(AppTextStyles::fluentCaption(theme()));
    auto errorStyle = AppTextStyles::fluentCaption(theme());
    // The same dark red in both themes, because the box behind it keeps its light background in
    // both.
    errorStyle.color = QColor(0x8B, 0x1A, 0x1A);
    errorText_->setStyle(errorStyle);
    // The radius of 3 is half the bar's height of 6, which gives round ends. The accent is part of
    // the sheet's text, so the sheet is built anew on each theme change.
    bar_->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: %1; }"
                                       "QProgressBar::chunk { border-radius: 3px; background: %2; }")
                            .arg(dark ? QStringLiteral("#3A3A3A") : QStringLiteral("#E0E0E0"), accent.name()));
}

namespace {

// Keeps the start timer alive until it fired; a child of the host, so it goes with it.
class SwitchStart : public QObject {
public:
    using QObject::QObject;
    std::unique_ptr<Timer> timer;
};

}  // namespace

void startContextSwitch(QWidget* host, ContextSwitchingOverlayOptions options, std::function<void()> start) {
    // Read before options is moved into the overlay, as the timer factory is needed again below.
    auto* timers = options.timers;
    requireDependency(timers, "startContextSwitch", "a timer factory");
    auto* overlay = new ContextSwitchingOverlay(std::move(options), host);
    // Nothing here keeps the pointer: the dialog deletes itself on closing, or goes with its host.
    overlay->setAttribute(Qt::WA_DeleteOnClose, true);
    // Returns at once instead of running a nested event loop, so the start timer can be set up
    // next. While open, the dialog is window modal: it blocks its host's window, not the whole
    // application.
    overlay->open();
    auto* holder = new SwitchStart(host);
    holder->timer = timers->startSingleShot(kContextSwitchStartDelay, [holder, start = std::move(start)] {
        // Deferred, because this function is running from the timer that holder owns; a direct
        // delete would destroy that timer, and the captured start, in the middle of the call.
        holder->deleteLater();
        if (start) start();
    });
}

}  // namespace tolvo
