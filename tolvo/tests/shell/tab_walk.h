#pragma once

#include <gtest/gtest.h>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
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
        QString name;  // its object name and class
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
};

// Walks the Tab chain from QApplication::focusWidget() (which must be set).
TabWalk walkTabChain(TabWalkOptions options = {});

// What the walk calls a visible focus: between the look of a control with the focus and without
// it, a ring (at least a quarter of its outline changes) or a fill (a fifth of its area), each by a
// clear contrast; a caret or a faint tint is none. `control` is the control's rectangle within the
// images, which may take in some room around it.
bool showsFocus(const QImage& focused, const QImage& plain, const QRect& control);

// Whether `control` shows the kit's focus ring (presentation/widgets/focus_ring.h) now.
bool ringLit(const QWidget* control);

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
// The walk from the focused control, checked as a test: it comes back to its start with no fault
// on the way, and it passes the stops named in `expected`.
TabWalk expectRound(const std::string& screen, const QStringList& expected = {});

}  // namespace tolvo::testing
