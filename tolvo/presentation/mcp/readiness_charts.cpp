/*
 * Paints readiness scores in four forms: a ring with its number and grade, a flat bar, a histogram
 * of five bins and a trend line. The ring and the histogram keep the drawn state apart from the
 * data: new data sets a target, and a QVariantAnimation moves the drawn state towards it, asking
 * for a repaint at each step. Hiding either of them ends the motion at its target, so it is right
 * when shown again. The bar and the trend line have no motion and paint straight from their data.
 * Band colours and percentages come from ReadinessScoreUtils, which keeps the widgets in
 * agreement.
 */
#include "presentation/mcp/readiness_charts.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "presentation/theme/app_text_styles.h"

namespace tolvo {
namespace {

QColor secondaryColor(const EnhancedThemeManager& theme) {
    return AppTextStyles::secondaryText(theme).color;
}

// Works on its own copy, so the caller's colour keeps its opacity.
QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

}  // namespace

// ---- ring ----

ReadinessScoreRing::ReadinessScoreRing(std::int64_t score, std::int64_t maximum, int size, int strokeWidth,
                                       QWidget* parent)
    : Themed<QWidget>(parent), score_(score), maximum_(maximum), size_(size), strokeWidth_(strokeWidth) {
    setObjectName(QStringLiteral("readinessScoreRing"));
    setFixedSize(size_, size_);
    setAccessibleName(QStringLiteral("Score %1 of %2, %3").arg(score_).arg(maximum_).arg(gradeText()));
    animation_.setDuration(700);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    // The arc is drawn from fraction_, so each step of the animation only stores the new value and
    // asks for a repaint.
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        fraction_ = v.toDouble();
        update();
    });
}

// The sweep plays on the first show only. Later shows find fraction_ already at its target,
// because hideEvent and setScore put it there while the ring is out of sight.
void ReadinessScoreRing::showEvent(QShowEvent*) {
    if (shownOnce_) return;
    shownOnce_ = true;
    animateTo(targetFraction());
}

void ReadinessScoreRing::hideEvent(QHideEvent*) {
    if (!isAnimating()) return;
    animation_.stop();
    fraction_ = targetFraction();
}

// The share of the circle to fill. The clamp keeps the arc within one turn: a percent of 130 gives
// 1.0 and one of -5 gives 0.
double ReadinessScoreRing::targetFraction() const {
    return std::clamp(ReadinessScoreUtils::percent(score_, maximum_) / 100.0, 0.0, 1.0);
}

QString ReadinessScoreRing::gradeText() const {
    return QStringLiteral("Grade ") + ReadinessScoreUtils::gradeLetter(ReadinessScoreUtils::percent(score_, maximum_));
}

// A visible ring sweeps to the new score and a hidden one that was shown before jumps to it. A
// ring never shown only stores the score, since its first showEvent animates to whatever is
// current then.
void ReadinessScoreRing::setScore(std::int64_t score, std::int64_t maximum) {
    if (score == score_ && maximum == maximum_) return;
    score_ = score;
    maximum_ = maximum;
    setAccessibleName(QStringLiteral("Score %1 of %2, %3").arg(score_).arg(maximum_).arg(gradeText()));
    if (isVisible()) {
        animateTo(targetFraction());
    } else if (shownOnce_) {
        animation_.stop();
        fraction_ = targetFraction();
        update();
    }
}

// Starts from the fraction on screen, not from zero, so a change in mid-sweep carries on without a
// jump: a ring halfway at 0.4 that gets a target of 0.9 moves from 0.4 to 0.9.
void ReadinessScoreRing::animateTo(double target) {
    animation_.stop();
    animation_.setStartValue(fraction_);
    animation_.setEndValue(target);
    animation_.start();
}

void ReadinessScoreRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const double percent = ReadinessScoreUtils::percent(score_, maximum_);
    const QColor band = ReadinessScoreUtils::colorForScore(dark, percent);
    const double side = std::min(width(), height());
    // The pen is centred on the circle, so half its width lies outside. Taking that half off keeps
    // the stroke inside the widget: a side of 120 with a stroke of 10 gives a radius of 55 and an
    // outer edge at 60.
    const double radius = side / 2.0 - strokeWidth_ / 2.0;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QRectF circle(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
    QPen track(ReadinessScoreUtils::trackColor(dark), strokeWidth_, Qt::SolidLine, Qt::RoundCap);
    p.setPen(track);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
    if (fraction_ > 0) {
        // The arc starts at twelve o'clock, and its negative span runs clockwise. A fraction of
        // 0.75 is 270 degrees, a span of -4320.
        QPen arc(band, strokeWidth_, Qt::SolidLine, Qt::RoundCap);
        p.setPen(arc);
        // Qt counts angles counter-clockwise from three o'clock, in sixteenths of a degree.
        p.drawArc(circle, 90 * 16, -static_cast<int>(std::lround(fraction_ * 360.0 * 16.0)));
    }
    // The number, grade and colour come from the score itself, not from the animated fraction, so
    // they show the final result while the arc is still moving.
    auto scoreStyle = AppTextStyles::fluentTitle(theme(), band).withSize(42).withWeight(700);
    scoreStyle.height = 1.0;
    auto gradeStyle = AppTextStyles::fluentCaption(theme(), secondaryColor(theme())).withWeight(600);
    gradeStyle.letterSpacing = 0.6;
    // Matches the font size of 42 at a line height of 1.0 set above; the three must change
    // together or the text leaves its box.
    const double scoreHeight = 42;
    const double gradeHeight = gradeStyle.lineHeight();
    // Number and grade are centred as one block. With a grade line of 16 the block is 58 high and
    // starts 29 above the centre.
    const double top = centre.y() - (scoreHeight + gradeHeight) / 2.0;
    scoreStyle.paint(p, QRectF(0, top, width(), scoreHeight), QString::number(score_), Qt::AlignCenter);
    gradeStyle.paint(p, QRectF(0, top + scoreHeight, width(), gradeHeight), gradeText(), Qt::AlignCenter);
}

// ---- bar ----

ReadinessScoreBar::ReadinessScoreBar(std::int64_t score, std::int64_t maximum, int height, QWidget* parent)
    : Themed<QWidget>(parent), score_(score), maximum_(maximum), height_(height) {
    setObjectName(QStringLiteral("readinessScoreBar"));
    setAccessibleName(QStringLiteral("%1 of %2").arg(score_).arg(maximum_));
    setFixedHeight(height_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double ReadinessScoreBar::fillFraction() const {
    return std::clamp(ReadinessScoreUtils::percent(score_, maximum_) / 100.0, 0.0, 1.0);
}

void ReadinessScoreBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    // Half the height is the largest radius that fits: a bar 6 high gets 3, one 20 high gets 4.
    const double radius = std::min(4.0, height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(ReadinessScoreUtils::trackColor(dark));
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    // At a percent of 74 a bar 200 wide is filled for 148. With nothing to fill, only the track
    // remains.
    const double fill = width() * fillFraction();
    if (fill <= 0) return;
    p.setBrush(ReadinessScoreUtils::colorForScore(dark, ReadinessScoreUtils::percent(score_, maximum_)));
    p.drawRoundedRect(QRectF(0, 0, fill, height()), radius, radius);
}

// ---- histogram ----

ReadinessScoreHistogram::ReadinessScoreHistogram(std::array<int, 5> bins, int height, QWidget* parent)
    : Themed<QWidget>(parent), bins_(bins), height_(height) {
    setObjectName(QStringLiteral("readinessScoreHistogram"));
    setAccessibleName(QStringLiteral("Score distribution: %1, %2, %3, %4 and %5 endpoints")
                          .arg(bins_[0])
                          .arg(bins_[1])
                          .arg(bins_[2])
                          .arg(bins_[3])
                          .arg(bins_[4]));
    setFixedHeight(height_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    motion_.setDuration(200);
    motion_.setEasingCurve(QEasingCurve::OutCubic);
    motion_.setStartValue(0.0);
    motion_.setEndValue(1.0);
    // Moves the five bars together on one clock from 0 to 1. A bar going from 10 to 30 stands at
    // 20 when t is 0.5.
    QObject::connect(&motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        for (std::size_t i = 0; i < shown_.size(); ++i) shown_[i] = from_[i] + (to_[i] - from_[i]) * t;
        update();
    });
}

// The counts change at once and only the heights move, so during the motion the bars already carry
// their new numbers.
void ReadinessScoreHistogram::setBins(std::array<int, 5> bins) {
    if (bins == bins_) return;
    bins_ = bins;
    setAccessibleName(QStringLiteral("Score distribution: %1, %2, %3, %4 and %5 endpoints")
                          .arg(bins_[0])
                          .arg(bins_[1])
                          .arg(bins_[2])
                          .arg(bins_[3])
                          .arg(bins_[4]));
    moveBars();
}

double ReadinessScoreHistogram::labelHeight() const {
    return AppTextStyles::fluentCaption(theme()).lineHeight();
}

// What is left for bars and counts above the base line, after the label, a gap of 2 and the line's
// 0.5. A height of 80 with labels of 16 leaves 61.5. paintEvent places the line and labels by the
// same numbers, so they must change together.
double ReadinessScoreHistogram::columnHeight() const {
    return std::max(height() - labelHeight() - 2.0 - 0.5, 0.0);
}

std::array<double, 5> ReadinessScoreHistogram::targets() const {
    std::array<double, 5> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = barHeight(i, columnHeight());
    return out;
}

// Brings the bars to the heights that the current counts and size call for; setBins, resizing and
// showing all end here.
void ReadinessScoreHistogram::moveBars() {
    const auto next = targets();
    // Until the widget has been laid out on screen, and whenever it is hidden, the bars jump to
    // their places. The first call made while visible still jumps and sets laidOut_, so only
    // changes after it are animated.
    if (!laidOut_ || !isVisible()) {
        motion_.stop();
        to_ = shown_ = next;
        laidOut_ = laidOut_ || isVisible();
        update();
        return;
    }
    // Compared with the end of the motion, not with the heights on screen, so a repeated call with
    // the same result does not restart a motion under way.
    if (next == to_) return;
    motion_.stop();
    // An interrupted motion goes on from where the bars stand now.
    from_ = shown_;
    to_ = next;
    motion_.start();
}

void ReadinessScoreHistogram::resizeEvent(QResizeEvent*) {
    moveBars();
}

void ReadinessScoreHistogram::showEvent(QShowEvent*) {
    moveBars();
}

void ReadinessScoreHistogram::hideEvent(QHideEvent*) {
    if (!isAnimating()) return;
    motion_.stop();
    shown_ = to_;
}

// Scales the bins to the largest one, which fills the column less the slot for its count. With 60
// to fill, counts of 200, 50 and 4 give 60, 15 and 1.2, and the last is raised to 2 so that a
// small count stays visible. An empty bin has no bar, and the early return also avoids dividing by
// zero.
double ReadinessScoreHistogram::barHeight(std::size_t i, double columnHeight) const {
    const int largest = *std::max_element(bins_.begin(), bins_.end());
    if (largest < 1 || bins_[i] < 1) return 0;
    const double h = std::max(columnHeight - kCountSlot, 0.0) * bins_[i] / largest;
    return std::max(h, 2.0);
}

void ReadinessScoreHistogram::paintEvent(QPaintEvent*) {
    // Each bin takes the colour of the score in its middle, so 21-40 is coloured as 30. Both
    // arrays follow the order of bins_.
    static const double kMidpoints[] = {10, 30, 50, 70, 90};
    static const char* const kLabels[] = {"0-20", "21-40", "41-60", "61-80", "81-100"};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const auto secondary = secondaryColor(theme());
    const double labels = labelHeight();
    const double column = columnHeight();
    const double slot = width() / 5.0;
    const auto countStyle = AppTextStyles::fluentCaption(theme(), secondary).withWeight(600);
    const auto labelStyle = AppTextStyles::fluentCaption(theme(), secondary);
    for (std::size_t i = 0; i < bins_.size(); ++i) {
        // Leaves 2 free on either side of the bar: a width of 300 gives slots of 60 and bars of
        // 56.
        const double x = slot * static_cast<double>(i) + 2.0;
        const double w = slot - 4.0;
        const double h = shown_[i];
        // A bin whose count has dropped to zero vanishes at once, though its height in shown_ is
        // still shrinking.
        if (bins_[i] >= 1 && h > 0) {
            QPainterPath bar;
            const QRectF r(x, column - h, w, h);
            // Only the top corners are rounded, as the bar stands on the base line. The limits
            // keep the curves from crossing on small bars: one 2 high gets a radius of 1.
            const double radius = std::min({4.0, h / 2.0, w / 2.0});
            bar.moveTo(r.bottomLeft());
            bar.lineTo(r.left(), r.top() + radius);
            bar.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
            bar.lineTo(r.right() - radius, r.top());
            bar.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
            bar.lineTo(r.bottomRight());
            bar.closeSubpath();
            p.fillPath(bar, withAlpha(ReadinessScoreUtils::colorForScore(dark, kMidpoints[i]), 0.85));
            countStyle.paint(p, QRectF(x, column - h - kCountSlot, w, kCountSlot), QString::number(bins_[i]),
                             Qt::AlignHCenter | Qt::AlignBottom);
        }
        labelStyle.paint(p, QRectF(slot * static_cast<double>(i), column + 0.5 + 2.0, slot, labels),
                         QString::fromUtf8(kLabels[i]), Qt::AlignCenter);
    }
    p.fillRect(QRectF(0, column, width(), 0.5), ReadinessScoreUtils::trackColor(dark));
}

// ---- sparkline ----

ReadinessTrendSparkline::ReadinessTrendSparkline(std::vector<ReadinessTrendPoint> points,
                                                 std::optional<std::int64_t> highlighted, QWidget* parent)
    : Themed<QWidget>(parent), points_(std::move(points)), highlighted_(highlighted) {
    setObjectName(QStringLiteral("readinessTrendSparkline"));
    setAccessibleName(QStringLiteral("Score trend over %1 reports").arg(points_.size()));
    setFixedSize(sizeHint());
}

namespace {
QString oneReportHint() {
    return QStringLiteral("Trend emerges after 2+ reports");
}
// Shared by sizeHint and paintEvent, so the width reserved for the hint fits the place where it is
// drawn.
constexpr int kHintLeft = 16;
}  // namespace

// A single report is shown with a hint beside it, which may need more than the usual width. A hint
// measuring 150.3 needs 16 + 151 + 2 = 169. The colour has no bearing on the measurement.
QSize ReadinessTrendSparkline::sizeHint() const {
    if (points_.size() != 1) return {kWidth, kHeight};
    const double hint = AppTextStyles::fluentCaption(theme(), QColor()).measure(oneReportHint()).width();
    return {std::max(kWidth, kHintLeft + qCeil(hint) + 2), kHeight};
}

void ReadinessTrendSparkline::onThemeChanged() {
    // The size is fixed, so it has to be set again in case the theme's caption font measures
    // differently.
    setFixedSize(sizeHint());
    Themed<QWidget>::onThemeChanged();
}

// One scale for the whole line, so points with different maximums can be compared: a score of 40
// out of 50 is drawn at 0.4 if another report has a maximum of 100. A NaN maximum is passed over
// by std::max, and an infinite or non-positive result falls back to 100.
double ReadinessTrendSparkline::referenceMaximum() const {
    double best = 0;
    for (const auto& point : points_) best = std::max(best, point.maxScore);
    return std::isfinite(best) && best > 0 ? best : 100.0;
}

// Spreads the points evenly inside a margin of 4, which leaves room for the highlighted dot's
// radius. With a kWidth of 108, five points stand at 4, 29, 54, 79 and 104. A lone point stays at
// the left, avoiding a division by zero. A full score lies at 4 from the top and a zero score at 4
// from the bottom.
QPointF ReadinessTrendSparkline::pointAt(std::size_t i) const {
    const double w = kWidth - 8.0;
    const double h = kHeight - 8.0;
    const double n = static_cast<double>(points_.size());
    const double x = 4.0 + (n > 1 ? w * static_cast<double>(i) / (n - 1) : 0.0);
    const double share = std::clamp(points_[i].score / referenceMaximum(), 0.0, 1.0);
    return {x, 4.0 + h - h * share};
}

void ReadinessTrendSparkline::paintEvent(QPaintEvent*) {
    // The code below needs at least one point: size() - 1 would wrap round on an empty list.
    if (points_.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = theme().accentColor().normal;
    if (points_.size() == 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        // One report makes no trend, so its dot sits at mid-height whatever its score.
        p.drawEllipse(QRectF(0, kHeight / 2.0 - 4, 8, 8));
        const auto style = AppTextStyles::fluentCaption(theme(), withAlpha(secondaryColor(theme()), 0.8));
        style.paint(p, QRectF(kHintLeft, 0, width() - kHintLeft, kHeight), oneReportHint());
        return;
    }
    // The same height that pointAt gives a zero score, so the shaded area closes exactly on the
    // base of the scale.
    const double bottom = kHeight - 4.0;
    QPainterPath area;
    area.moveTo(pointAt(0).x(), bottom);
    for (std::size_t i = 0; i < points_.size(); ++i) area.lineTo(pointAt(i));
    area.lineTo(pointAt(points_.size() - 1).x(), bottom);
    area.closeSubpath();
    p.fillPath(area, withAlpha(accent, 0.15));
    QPainterPath line;
    line.moveTo(pointAt(0));
    for (std::size_t i = 1; i < points_.size(); ++i) line.lineTo(pointAt(i));
    p.setPen(QPen(accent, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    const QColor background = isDarkTheme() ? QColor(0x2D, 0x2D, 0x2D) : QColor(Qt::white);
    p.setPen(Qt::NoPen);
    // Dots come after the area and the line so that they lie on top of both.
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const auto at = pointAt(i);
        if (highlighted_ && points_[i].reportId == *highlighted_) {
            // The larger disc in a background colour leaves a ring 1 wide around the accent dot,
            // which sets it off from the line. With no matching report id, the points all get the
            // small dot.
            p.setBrush(background);
            p.drawEllipse(at, 4, 4);
            p.setBrush(accent);
            p.drawEllipse(at, 3, 3);
        } else {
            p.setBrush(accent);
            p.drawEllipse(at, 2, 2);
        }
    }
}

}  // namespace tolvo
