#pragma once

#include <gtest/gtest.h>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace tolvo::testing {

// One walk of a window's Tab chain by keys, from the control that holds the keyboard focus: Tab
// pressed on whatever holds it until the focus comes back to where it started, then Shift+Tab the
// same way round. At every stop the walk checks what a user sees: the control shows (it is not
// hidden, empty or scrolled away) and it shows the focus as `showsFocus` means it (a ring or a
// fill; a caret or a faint tint is not enough). It stops at the first trap (a stop that Tab does not leave, a round
// that does not come back, a focus that leaves the window or goes nowhere).
struct TabWalk {
    struct Stop {
        QPointer<QWidget> widget;  // null once its dialog is gone
        QString objectName;
        QString name;    // its object name and class
        QString region;  // the part of the window it stands in (readingRegion)
        QRect box;       // where it stands in its window, as laid out (readingBox)
        struct Part {
            quintptr id;  // the part's address, which tells two of one name apart
            QString name;
            QRect box;
        };
        std::vector<Part> parts;  // the parts that hold it, the outermost first
    };
    std::vector<Stop> stops;  // in Tab order, the first stop included
    QStringList faults;       // empty when the chain is sound
    bool returned = false;    // Tab came back to the first stop

    // The names of the stops in order, and every fault: for a failure message.
    std::string report() const;
    // The index of the first stop named `objectName`, -1 when the walk passed no such stop.
    int indexOf(const QString& objectName) const;
};

struct TabWalkOptions {
    int limit = 120;         // Tab presses at most before the walk counts as a trap
    bool backwards = true;   // also walk the round with Shift+Tab and compare
    bool checkLooks = true;  // compare each stop's look with and without the focus
    // Compare the Tab order with where the stops stand: the parts of the window one after the
    // other, and in each part top to bottom, then left to right (readingOrderFaults).
    bool checkOrder = true;
};

// Walks the Tab chain from QApplication::focusWidget() (which must be set).
TabWalk walkTabChain(TabWalkOptions options = {});

// Where `widget` stands in its window as laid out: its rectangle in the window's coordinates,
// with what a scroll area scrolled away counted back in (a page's controls keep their places
// however far the page is scrolled as Tab goes through it).
QRect readingBox(const QWidget* widget);
// The part of its window that `widget` stands in, as a user's eye takes the window in: the
// nearest of its holders that the screen marks as a part (presentation/widgets/reading_order.h:
// the title bar, the activity bar, the sidebar, the tab strip, a tab's page, its response panel,
// a settings dialog's list of pages and its page), or its window.
QString readingRegion(const QWidget* widget);
// What is wrong with the order of `stops` (one round of Tab, the first stop first) against the
// order a user reads them in: each part of the window is gone through at one go, the parts come
// in the order they stand (top to bottom, then left to right), and in each part so do its stops.
// The round may begin anywhere: it is read from the first stop of a part.
QStringList readingOrderFaults(const std::vector<TabWalk::Stop>& stops);

// What the walk calls a visible focus: between the look of a control with the focus and without
// it, a ring (at least a quarter of its outline changes) or a fill (a fifth of its area), each by a
// clear contrast; a caret or a faint tint is none. `control` is the control's rectangle within the
// images, which may take in some room around it.
bool showsFocus(const QImage& focused, const QImage& plain, const QRect& control);

// Whether `control` shows the kit's focus ring (presentation/widgets/focus_ring.h) now.
bool ringLit(const QWidget* control);

// After a dialog, menu or popup opened from `window` has closed: waits until a control of
// `window` holds the keyboard and, with `ringed`, shows it holds it as the walk's stops must (a
// ring or a fill), as it shows now, without the focus taken again; `what` names what closed.
::testing::AssertionResult keysBackIn(const QWidget* window, const std::string& what, bool ringed = true);

// Whether the current item of the list or menu `list`, at `item` (its rectangle in `list`), is
// marked as clearly as a stop must show its focus (showsFocus): its look now against its look
// once `elsewhere` has moved the list's current item off it.
::testing::AssertionResult currentItemMarked(QWidget* list, const QRect& item, const std::function<void()>& elsewhere);

// A description of `widget` for messages: object name (or accessible name) and class.
QString describe(const QWidget* widget);
// What a test calls an open dialog: its object name; the kit's confirmation and deletion
// questions, which share one object name each, and a dialog with no name, by their title.
QString dialogName(const QDialog& dialog);

// Tab pressed on whatever holds the focus (Escape first on a code editor, as its hint says)
// until `target` holds it; a failure names the stops passed when it never came.
::testing::AssertionResult tabTo(QWidget* target, int limit = 120);
// The same for a control a screen may draw anew while Tab goes (a list that reloads): `target`
// names the one shown at each step.
::testing::AssertionResult tabTo(const std::function<QWidget*()>& target, int limit = 120);
// `key` pressed on whatever holds the focus.
void pressOnFocus(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The entry named `entry` of the menu `button` opens, chosen by keys: Tab to the button, Space,
// Down until the entry is the current one, Return. Fails when the menu never opened or has no
// such entry (then Escape closes it).
::testing::AssertionResult chooseFromMenuByKeys(QToolButton* button, const QString& entry);
// The walk from the focused control, checked as a test: it comes back to its start with no fault
// on the way, and it passes the stops named in `expected`.
TabWalk expectRound(const std::string& screen, const QStringList& expected = {});

}  // namespace tolvo::testing
