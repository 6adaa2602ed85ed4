// The Tab walk's rule for a focus a user sees, on drawn looks of a control: a ring round it or a
// fill of it counts, and so do an accent bar along a field's long edge and a ring round or a fill
// of one item of it; a caret, a faint tint, a short mark or a dot does not.
#include <gtest/gtest.h>
#include <QPainter>

#include <functional>

#include "tab_walk.h"

namespace tolvo {
namespace {

TEST(TabWalkLooks, ARingABarOrAFillCountsACaretATintOrAMarkDoesNot) {
    const QRect control(3, 3, 240, 32);  // in an image with the room for a ring around it
    const QColor accent(0x00, 0x78, 0xD4);
    struct Case {
        const char* look;
        std::function<void(QPainter&)> draw;
        bool shows;
    };
    const Case cases[] = {
        {"a ring on the edge",
         [&](QPainter& p) {
             p.setPen(QPen(accent, 2));
             p.drawRoundedRect(QRectF(control).adjusted(1, 1, -1, -1), 4, 4);
         },
         true},
        {"a ring around it, outside",
         [&](QPainter& p) {
             p.setPen(QPen(accent, 2));
             p.drawRect(QRectF(control).adjusted(-2, -2, 2, 2));
         },
         true},
        {"a border that turns accent",
         [&](QPainter& p) { p.setPen(accent), p.drawRect(control.adjusted(0, 0, -1, -1)); }, true},
        {"a fill of clear contrast",
         [&](QPainter& p) { p.fillRect(control.adjusted(4, 4, -4, -4), QColor(0x00, 0x78, 0xD4, 64)); }, true},
        {"a caret", [&](QPainter& p) { p.fillRect(QRect(control.left() + 8, control.top() + 4, 1, 16), Qt::black); },
         false},
        {"a faint tint", [&](QPainter& p) { p.fillRect(control, QColor(0, 0, 0, 14)); }, false},
        {"a dotted frame",
         [&](QPainter& p) {
             p.setRenderHint(QPainter::Antialiasing, false);
             p.setPen(QPen(accent, 1, Qt::DotLine));
             p.drawRect(control.adjusted(0, 0, -1, -1));
         },
         true},
        {"an accent bar along the bottom",
         [&](QPainter& p) {
             p.fillRect(QRect(control.left() + 2, control.bottom() - 1, control.width() - 4, 2), accent);
         },
         true},
        {"a short mark",
         [&](QPainter& p) { p.fillRect(QRect(control.left() + 8, control.bottom() - 1, 10, 2), accent); }, false},
        {"a ring round one item of it",
         [&](QPainter& p) {
             p.setPen(QPen(accent, 2));
             p.drawRoundedRect(QRectF(control.left() + 4, control.top() + 3, 20, 18), 4, 4);
         },
         true},
        {"a fill of one item of it",
         [&](QPainter& p) { p.fillRect(QRect(control.left() + 4, control.top() + 3, 20, 18), accent); }, true},
        {"a ring round a row, its left side on the row's accent bar already there",
         [&](QPainter& p) {
             const QRect item(control.left() + 4, control.top() + 4, 200, 24);
             p.fillRect(QRect(item.left(), item.top(), item.width(), 1), accent);
             p.fillRect(QRect(item.left(), item.bottom(), item.width(), 1), accent);
             p.fillRect(QRect(item.right(), item.top(), 1, item.height()), accent);
         },
         true},
        {"two sides of a row (a corner)",
         [&](QPainter& p) {
             const QRect item(control.left() + 4, control.top() + 4, 200, 24);
             p.fillRect(QRect(item.left(), item.bottom(), item.width(), 1), accent);
             p.fillRect(QRect(item.right(), item.top(), 1, item.height()), accent);
         },
         false},
        {"a dot beside its text",
         [&](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(accent);
             p.drawEllipse(QRectF(control.left() + 30, control.top() + 8, 7, 7));
         },
         false},
        {"a caret and a word bolder",
         [&](QPainter& p) {
             p.fillRect(QRect(control.left() + 8, control.top() + 4, 1, 16), Qt::black);
             p.fillRect(QRect(control.left() + 14, control.top() + 10, 9, 1), Qt::black);
         },
         false},
        {"nothing", [](QPainter&) {}, false},
    };
    QImage plain(control.adjusted(-3, -3, 3, 3).size() + QSize(3, 3), QImage::Format_ARGB32);
    plain.fill(QColor(0xF3, 0xF3, 0xF3));
    {
        QPainter p(&plain);
        p.setPen(QColor(0xE1, 0xDF, 0xDD));
        p.drawRect(control.adjusted(0, 0, -1, -1));  // the control's own border at rest
    }
    for (const auto& c : cases) {
        QImage focused = plain.copy();
        {
            QPainter p(&focused);
            p.setRenderHint(QPainter::Antialiasing);
            c.draw(p);
        }
        EXPECT_EQ(testing::showsFocus(focused, plain, control), c.shows) << c.look;
    }
}

}  // namespace
}  // namespace tolvo
