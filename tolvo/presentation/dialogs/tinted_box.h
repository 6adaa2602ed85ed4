#pragma once

#include <QColor>
#include <QWidget>

namespace tolvo {

// A box drawn in one colour: a thin border of it over the same colour at low opacity.
class TintedBox : public QWidget {
public:
    explicit TintedBox(QWidget* parent = nullptr, double radius = 4, double borderWidth = 0.75,
                       double fillOpacity = 0.1)
        : QWidget(parent), radius_(radius), borderWidth_(borderWidth), fillOpacity_(fillOpacity) {}
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_ = Qt::gray;
    double radius_, borderWidth_, fillOpacity_;
};

}  // namespace tolvo
