#pragma once

#include <QMargins>
#include <QWidget>

class QPainter;
class QScrollArea;
#include <functional>

#include "presentation/theme/themed.h"

namespace tolvo {

// The kit's focus indicator for a control that draws none of its own under the application's
// style sheets (a drop-down, a list, a table, a row, an avatar): a border 2 pixels wide in the
// accent colour over the control's edge while it holds the keyboard focus. A press of the pointer
// that gave it the focus lights nothing: the pointer itself shows where the focus went.
class FocusRing : public Themed<QWidget> {
public:
    // The ring of `control`, made on the first call; `radius` rounds its corners.
    static FocusRing* attach(QWidget* control, qreal radius = 4);
    // From now on the application's plain toolkit controls (push, tool and check buttons, radio
    // buttons, line, text and number boxes, drop-downs, plain lists), which draw no focus of
    // their own under its style sheets, get a ring as they first take the focus. A control that
    // shows its focus itself is marked with `showsOwnFocus`. Return and Enter then press a focused
    // push or tool button as Space does, or open its menu.
    static void coverPlainControls();
    static void showsOwnFocus(QWidget* control);
    bool isLit() const { return lit_ && shows(); }
    // For a control that shows its focus itself while `needed` is false (a list on its cursor
    // row): the ring then stays dark. Call `refresh` when what `needed` reads changes.
    void onlyWhile(std::function<bool()> needed);
    // Draws the ring `inset` inside the control's edge (round the part of a tab its label and
    // mark take, away from a bar along its edge).
    void setInset(const QMargins& inset);
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FocusRing(QWidget* control, qreal radius);
    void light(bool lit);
    bool shows() const { return !needed_ || needed_(); }

    QWidget* control_;
    qreal radius_;
    QMargins inset_;
    bool lit_ = false;
    // Lit when the focus went to a popup of the control (a drop-down's list), to light again when
    // it comes back.
    bool litBeforePopup_ = false;
    // The focus last left for a popup or another window (not for another control of its own).
    bool wentAway_ = false;
    // The control holds the focus (between a focus-in and the focus-out after it).
    bool focused_ = false;
    std::function<bool()> needed_;
};

// `scroll` brings into view the control of its page that takes the keyboard, also when the keys
// come in from outside it (Tab from the controls above or below): the scroll area's own
// following works only for the stops passed inside it. It keeps `kFocusViewMargin` pixels of the
// page on each side of the control in view too.
void keepFocusInView(QScrollArea* scroll);

// Puts the Tab stops of `subtree` right after those of `anchor`. A control made after the screen
// around it (a page built on its first visit, a row added later) goes to the end of the window's
// Tab order; this gives it the place where it stands. Stops that hand the focus on to another
// (a focus proxy) are left where they are: Tab passes them by.
void placeFocusChainAfter(QWidget* anchor, QWidget* subtree);
inline constexpr int kFocusViewMargin = 8;

// The mark of the current item of a list or a menu that the keys move through (its keyboard
// choice): the ring's border round `box`, as clear against the list as a focused button's ring
// against what is round it. A fill alone would be as faint as the pointer's hover.
void paintCurrentItemMark(QPainter& painter, const QRectF& box, qreal radius, const QColor& accent, bool dark);

}  // namespace tolvo
