/*
 * Supplies text rules and moving or painted pieces for the account screens. The text functions are
 * pure and depend on their argument alone. The widgets run their animations only while shown: the
 * ring starts and stops with its show and hide events, and the step transition jumps to its final
 * position when it is hidden or was never visible.
 */
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "presentation/auth/account_screens.h"
#include "presentation/home/loading_screens.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {

QString maskedEmailAddress(const QString& email) {
    const auto parts = email.split(QLatin1Char('@'));
    if (parts.size() != 2) return email;
    const auto& name = parts[0];
    const auto start = name.size() > 2 ? name.left(3) : name.left(1);
    return start + QStringLiteral("*@") + parts[1];
}

// Zero and negative values give the plain label, 59 gives "Resend in 59s", and from 60 on minutes
// appear with seconds padded to two digits: 125 gives "Resend in 2:05".
QString resendCountdownText(int seconds) {
    if (seconds < 1) return QStringLiteral("Resend code");
    if (seconds < 60) return QStringLiteral("Resend in %1s").arg(seconds);
    return QStringLiteral("Resend in %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Returns the first problem found, or nullopt for an acceptable code. The input is neither trimmed
// nor upper-cased here, so "abc234" fails the symbol test; a caller that wants to accept it must
// convert it first.
std::optional<QString> invitationCodeProblem(const QString& code) {
    if (code.isEmpty()) return QStringLiteral("Please enter an invitation code");
    if (code.size() != 6) return QStringLiteral("Invitation code must be 6 characters");
    // Static, so the pattern is built on the first call that gets this far and then reused.
    static const QRegularExpression symbols(QStringLiteral("^[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]+$"));
    if (!symbols.match(code).hasMatch())
        return QStringLiteral("Invalid code format. Use only letters A-Z (except O, I) and numbers 2-9.");
    return std::nullopt;
}

// ---- SpinningRing

SpinningRing::SpinningRing(int side, double stroke, QWidget* parent) : Themed<QWidget>(parent), stroke_(stroke) {
    setObjectName(QStringLiteral("progressRing"));
    setAccessibleName(QStringLiteral("Loading"));
    setFixedSize(side, side);
    spin_.setStartValue(0);
    spin_.setEndValue(360);
    spin_.setDuration(1000);
    // A loop count of -1 repeats without end, and 360 degrees looks the same as 0, so the wrap
    // shows no jump. Nothing but hideEvent stops the animation.
    spin_.setLoopCount(-1);
    connect(&spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toInt();
        update();
    });
}

void SpinningRing::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    spin_.start();
}

void SpinningRing::hideEvent(QHideEvent* e) {
    spin_.stop();
    QWidget::hideEvent(e);
}

void SpinningRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the stroke lies outside the arc's path, so the path moves in by that much plus half a
    // pixel for the soft edge. A stroke of 4 gives an inset of 2.5 on each side.
    const double inset = stroke_ / 2 + 0.5;
    paintProgressRing(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), theme().accentColor().normal, stroke_,
                      angle_);
}

// ---- AuthGradientBackground

AuthGradientBackground::AuthGradientBackground(QWidget* parent) : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("authGradientBackground"));
}

void AuthGradientBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor accent = theme().accentColor().normal;
    const QRectF area(rect());
    p.fillRect(rect(), buildGradient(isDarkTheme(), accent, area));
    // The overlay: two faint glows of the accent, top left and bottom right.
    const struct {
        QPointF centre;
        double radius, opacity;
    } glows[] = {{area.topLeft() + QPointF(area.width() * 0.2, area.height() * 0.2), area.width() * 0.35, 0.16},
                 {area.bottomRight() - QPointF(area.width() * 0.15, area.height() * 0.15), area.width() * 0.4, 0.12}};
    for (const auto& g : glows) {
        // The lower bound of 1 keeps the gradient's radius positive when the widget has no width.
        QRadialGradient glow(g.centre, std::max(1.0, g.radius));
        glow.setColorAt(0, withOpacity(accent, g.opacity));
        glow.setColorAt(1, withOpacity(accent, 0));
        // Filling the whole area is enough to draw a circle, since beyond the radius the gradient
        // continues with its fully transparent end colour.
        p.fillRect(area, glow);
    }
}

// ---- StepTransition

StepTransition::StepTransition(QWidget* first, QWidget* parent) : QWidget(parent), current_(first) {
    setObjectName(QStringLiteral("stepTransition"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(first);
    motion_.setStartValue(0.0);
    motion_.setEndValue(1.0);
    motion_.setDuration(300);
    motion_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { place(v.toDouble()); });
    connect(&motion_, &QVariantAnimation::finished, this, [this] { place(1.0); });
}

// Replaces the current card with next and slides and fades it in. With Previous::keep the old card
// stays a hidden child that can be shown again; otherwise it is deleted, and the caller must not
// use it any more.
void StepTransition::show(QWidget* next, Previous previous) {
    if (next == current_) return;
    // Stopping midway does not emit finished, so the old card's effect is still attached and has
    // to be removed below.
    motion_.stop();
    if (current_) {
        column_->removeWidget(current_);
        current_->hide();
        // Qt deletes the effect when it is replaced, so fade_ must be cleared along with it, here
        // and in place.
        if (fade_) current_->setGraphicsEffect(nullptr);
        fade_ = nullptr;
        if (previous == Previous::keep)
            current_->setParent(this);
        else
            current_->deleteLater();
    }
    current_ = next;
    column_->addWidget(next);
    fade_ = new QGraphicsOpacityEffect(next);
    next->setGraphicsEffect(fade_);
    next->show();
    // Sets the start position before the first animation tick, so the new card does not flash at
    // full opacity.
    place(0.0);
    if (isVisible())
        motion_.start();
    else
        place(1.0);
}

// Places the card for progress t from 0 to 1. The left margin starts at 3% of the card's width: at
// 400 pixels it is 12 for t = 0 and 6 for t = 0.5. Repeating t = 1 is harmless, which matters
// because both the last value and the finished signal ask for it.
void StepTransition::place(double t) {
    if (!current_) return;
    const int offset = qRound((1.0 - t) * 0.03 * current_->width());
    column_->setContentsMargins(offset, 0, -0, 0);
    if (t >= 1.0) {
        // Text drawn through the effect is less crisp; it goes once the card is in place.
        if (fade_) current_->setGraphicsEffect(nullptr);
        fade_ = nullptr;
        column_->setContentsMargins(0, 0, 0, 0);
    } else if (fade_) {
        fade_->setOpacity(t);
    }
}

void StepTransition::hideEvent(QHideEvent* e) {
    // A stopped animation would leave the card shifted and half faded when the widget is shown
    // again, so it is moved to its end state by hand.
    if (motion_.state() == QAbstractAnimation::Running) {
        motion_.stop();
        place(1.0);
    }
    QWidget::hideEvent(e);
}

}  // namespace tolvo
