#pragma once

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "presentation/theme/themed.h"

namespace tolvo {

// A themed control that follows the pointer: entering sets the hover state while
// `acceptsHover` allows it, leaving always clears it, and a left press released inside the
// control is a tap. Space, Return and Enter while it has the keyboard focus go to `activated`,
// so a control that takes focus acts on the keyboard as it does on a tap.
class PointerControl : public Themed<QWidget> {
public:
    explicit PointerControl(QWidget* parent = nullptr) : Themed<QWidget>(parent) {}
    bool isHovered() const { return hovered_; }

    static bool isActivationKey(int key) {
        return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    }

protected:
    virtual bool acceptsHover() const { return true; }
    virtual void tapped(QMouseEvent*) {}
    virtual void hoverChanged() { update(); }
    // True when the key was used; a held key acts once.
    virtual bool activated() { return false; }
    void clearHover() { hovered_ = false; }

    // The frame of a focused control, inside `area`: a solid ring 2 pixels wide, as the kit's
    // `FocusRing` draws, in the accent colour, or in `color` where the control is filled with the
    // accent. A dotted hairline was lost between the dots on a small control or a tinted row.
    void paintFocusFrame(QPainter& painter, const QRectF& area, const QColor& color = {}) const {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color.isValid() ? color : theme().accentColor().normal, 2));
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), 4, 4);
        painter.restore();
    }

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
    void keyPressEvent(QKeyEvent* event) override {
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (isActivationKey(event->key()) && plain) {
            if (event->isAutoRepeat() ? focusPolicy() != Qt::NoFocus : activated()) return;
        }
        QWidget::keyPressEvent(event);
    }

    bool hovered_ = false;
};

}  // namespace tolvo
