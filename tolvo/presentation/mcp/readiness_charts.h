#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "presentation/mcp/readiness_report_data.h"
#include "presentation/theme/themed.h"

namespace tolvo {

// The score as a ring that fills clockwise from the top in its band colour (animated over
// 700 ms), with the score and its grade in the middle.
class ReadinessScoreRing : public Themed<QWidget> {
public:
    ReadinessScoreRing(std::int64_t score, std::int64_t maximum, int size = 140, int strokeWidth = 10,
                       QWidget* parent = nullptr);
    // A new score animates from the fraction shown now; the same one changes nothing.
    void setScore(std::int64_t score, std::int64_t maximum);
    double targetFraction() const;
    double shownFraction() const { return fraction_; }
    bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }
    QString gradeText() const;
    QSize sizeHint() const override { return QSize(size_, size_); }

protected:
    void paintEvent(QPaintEvent*) override;
    // The ring fills in when it is first shown; hidden, it stops animating and shows its score.
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void animateTo(double target);

    std::int64_t score_;
    std::int64_t maximum_;
    int size_;
    int strokeWidth_;
    double fraction_ = 0;
    bool shownOnce_ = false;
    QVariantAnimation animation_;
};

// A full-width bar in the track colour, filled from the left in the band colour.
class ReadinessScoreBar : public Themed<QWidget> {
public:
    ReadinessScoreBar(std::int64_t score, std::int64_t maximum, int height, QWidget* parent = nullptr);
    double fillFraction() const;
    QSize sizeHint() const override { return QSize(120, height_); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::int64_t score_;
    std::int64_t maximum_;
    int height_;
};

// Five bars of endpoint counts by score band, over a base line and the band labels.
class ReadinessScoreHistogram : public Themed<QWidget> {
public:
    static constexpr int kCountSlot = 14;

    ReadinessScoreHistogram(std::array<int, 5> bins, int height = 120, QWidget* parent = nullptr);
    const std::array<int, 5>& bins() const { return bins_; }
    // New counts: each bar moves from the height it shows to its new one (200 ms, ease-out).
    void setBins(std::array<int, 5> bins);
    // The height bar `i` takes in a column `columnHeight` high.
    double barHeight(std::size_t i, double columnHeight) const;
    // The height bar `i` is drawn with now, which trails barHeight while it animates.
    double shownBarHeight(std::size_t i) const { return shown_[i]; }
    double columnHeight() const;
    bool isAnimating() const { return motion_.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override { return QSize(260, height_); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    // Hidden, the bars stop animating and stand at their heights.
    void hideEvent(QHideEvent*) override;

private:
    double labelHeight() const;
    void moveBars();
    std::array<double, 5> targets() const;

    std::array<int, 5> bins_;
    int height_;
    bool laidOut_ = false;  // the first heights are shown as they are, later changes animate
    std::array<double, 5> from_{};
    std::array<double, 5> to_{};
    std::array<double, 5> shown_{};
    QVariantAnimation motion_;
};

// The scores of a collection's reports as a line, oldest first, with one report's point
// marked; one report shows a dot and a hint instead.
class ReadinessTrendSparkline : public Themed<QWidget> {
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 40;

    ReadinessTrendSparkline(std::vector<ReadinessTrendPoint> points, std::optional<std::int64_t> highlighted,
                            QWidget* parent = nullptr);
    const std::vector<ReadinessTrendPoint>& points() const { return points_; }
    // Where point `i` is drawn (the drawing is inset by 4 on every side).
    QPointF pointAt(std::size_t i) const;
    // One report: as wide as its hint needs, at least `kWidth`.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void onThemeChanged() override;

private:
    double referenceMaximum() const;

    std::vector<ReadinessTrendPoint> points_;
    std::optional<std::int64_t> highlighted_;
};

}  // namespace tolvo
