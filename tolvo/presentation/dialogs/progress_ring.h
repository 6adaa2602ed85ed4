/*
 * Ties the animation to visibility: showing the ring starts it and hiding it stops it, so a hidden
 * ring asks for no repaints.
 */
#pragma once

#include <QVariantAnimation>

#include "presentation/theme/themed.h"

namespace tolvo {

// An indeterminate progress ring in the accent colour.
class ProgressRing : public Themed<QWidget> {
public:
    explicit ProgressRing(int size = 32, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(size_, size_); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override { spin_.start(); }
    void hideEvent(QHideEvent*) override { spin_.stop(); }

private:
    int size_;
    QVariantAnimation spin_;
};

}  // namespace tolvo
