/*
 * Draws one selectable label and reports a click, Space or Return through a callback. It never
 * selects itself: the owner passes count, selection and alert mark to set(), which stores them and
 * asks for a new layout and a repaint. The size hint and the painting measure the text with the
 * same style, so the width kept for the label fits what is drawn.
 */
#pragma once

#include <QKeyEvent>
#include <QPainter>
#include <functional>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {

// One view tab of the header row: its label (with a count above 0), underlined in the accent
// colour while selected, tinted while the pointer is over it, ringed while it holds the keys.
class ResponseViewTab : public PointerControl {
public:
    ResponseViewTab(QString label, std::function<void()> onTap, QWidget* parent)
        : PointerControl(parent), label_(std::move(label)), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(label_);
        // Round the label and the hover box, clear of the selected tab's bar.
        FocusRing::attach(this, 4)->setInset({2, 4, 2, 4});
    }
    // `alert`: a red mark after the label (a script of the response threw).
    void set(int count, bool selected, bool alert = false) {
        // A count of 0 or less shows the bare label: "Headers" with 3 becomes "Headers (3)".
        text_ = count > 0 ? label_ + QStringLiteral(" (") + QString::number(count) + u')' : label_;
        selected_ = selected;
        alert_ = alert;
        setObjectName(QStringLiteral("responseTab") + label_);
        setAccessibleName(alert ? label_ + QStringLiteral(", script error") : label_);
        // The count, the heavier selected weight and the mark change the size hint; without this
        // the layout would keep the old width.
        updateGeometry();
        update();
    }
    bool hasAlert() const { return alert_; }
    QString text() const { return text_; }
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override {
        // A text 60 wide asks for 80, or 90 with the alert mark.
        return {static_cast<int>(style().measure(text_).width()) + 20 + (alert_ ? kAlertWidth : 0), 36};
    }

protected:
    TextStyle style() const {
        return AppTextStyles::fluentBody(theme(), selected_ ? pick(isDarkTheme(), 0xFFFFFFFF, 0xFF1A1A1A)
                                                            : pick(isDarkTheme(), 0xFFB0B0B0, 0xFF5C5C5C))
            .withWeight(selected_ ? 500 : 400);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHovered() && !selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(pick(isDarkTheme(), 0x14FFFFFF, 0x0F000000));
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -2, -4), 4, 4);
        }
        QRectF textArea(rect());
        if (alert_) {
            // The label is centred in what is left beside the mark, so the two do not overlap. The
            // dot's centre lies 6 past the end of the text (half of 10, plus 1) and, with radius
            // 3.5, it covers 2.5 to 9.5 past it.
            textArea.setRight(textArea.right() - kAlertWidth);
            const double width = style().measure(text_).width();
            const QPointF centre(textArea.center().x() + width / 2 + kAlertWidth / 2.0 + 1, textArea.center().y());
            p.setPen(Qt::NoPen);
            p.setBrush(pick(isDarkTheme(), 0xFFFF6B6B, 0xFFC42B1C));
            p.drawEllipse(centre, 3.5, 3.5);
        }
        style().paint(p, textArea, text_, Qt::AlignCenter, false);
        // In a tab 36 high the bar runs from 33.5 to 35.5, 8 in from either side.
        if (selected_) p.fillRect(QRectF(8, height() - 2.5, width() - 16, 2), theme().accentColor().normal);
    }
    void tapped(QMouseEvent*) override {
        if (onTap_) onTap_();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return) && onTap_) return onTap_();
        PointerControl::keyPressEvent(e);
    }

private:
    static constexpr int kAlertWidth = 10;
    QString label_;
    QString text_;
    bool selected_ = false;
    bool alert_ = false;
    std::function<void()> onTap_;
};

}  // namespace tolvo
