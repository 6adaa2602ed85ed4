#pragma once

#include <QBoxLayout>
#include <QVariantAnimation>
#include <QWidget>

#include "presentation/theme/themed.h"

namespace tolvo {

// The shimmer placeholder effect: every block inside is painted grey with a light band
// sweeping across the whole arrangement.
class Shimmer : public Themed<QWidget> {
public:
    explicit Shimmer(QWidget* parent = nullptr);
    double phase() const { return animation_.currentValue().toDouble(); }
    QColor baseColor() const;
    QColor highlightColor() const;

private:
    QVariantAnimation animation_;
};

// One placeholder block: a rectangle (fixed or full width) or a circle.
class SkeletonBlock : public QWidget {
public:
    static constexpr double kDefaultRadius = 4;
    SkeletonBlock(double width, double height, double radius = kDefaultRadius, bool circle = false,
                  QWidget* parent = nullptr);
    bool isCircle() const { return circle_; }
    bool isFullWidth() const { return width_ <= 0; }
    double radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double width_;
    double radius_;
    bool circle_;
};

// A box drawn with a border and an optional fill, in the skeleton's border colour.
class SkeletonPanel : public Themed<QWidget> {
public:
    struct Look {
        double borderWidth = 1;
        bool top = true, right = true, bottom = true, left = true;
        double topRadius = 0, bottomRadius = 0;
        bool filled = false;
        quint32 darkFill = 0, lightFill = 0;
    };
    explicit SkeletonPanel(Look look, QWidget* parent = nullptr);
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look look_;
};

// Small builders for the arrangements.
namespace skeleton {
SkeletonBlock* block(double width, double height, double radius = SkeletonBlock::kDefaultRadius);
SkeletonBlock* full(double height, double radius = SkeletonBlock::kDefaultRadius);
SkeletonBlock* circle(double diameter);
QHBoxLayout* row(QWidget* owner = nullptr, int spacing = 0);
QVBoxLayout* column(QWidget* owner = nullptr, int spacing = 0);
void margins(QBoxLayout* layout, int horizontal, int vertical);
}  // namespace skeleton

}  // namespace tolvo
