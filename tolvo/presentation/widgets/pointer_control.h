#pragma once

#include <QMouseEvent>
#include <QWidget>

#include "presentation/theme/themed.h"

namespace tolvo {

// A themed control that follows the pointer: entering sets the hover state while
// `acceptsHover` allows it, leaving always clears it, and a left press released inside the
// control is a tap.
class PointerControl : public Themed<QWidget> {
public:
    explicit PointerControl(QWidget* parent = nullptr) : Themed<QWidget>(parent) {}
    bool isHovered() const { return hovered_; }

protected:
    virtual bool acceptsHover() const { return true; }
    virtual void tapped(QMouseEvent*) {}
    virtual void hoverChanged() { update(); }
    void clearHover() { hovered_ = false; }

    void enterEvent(QEnterEvent*) override {
        if (!acceptsHover()) return;
        hovered_ = true;
        hoverChanged();
    }
    void leaveEvent(QEvent*) override {
        hovered_ = false;
        hoverChanged();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tapped(event);
    }

    bool hovered_ = false;
};

}  // namespace tolvo
