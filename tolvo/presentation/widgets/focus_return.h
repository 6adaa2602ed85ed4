#pragma once

namespace tolvo {

// The keyboard comes back when a dialog, a menu or a popup closes: to the control that held it
// as the window opened, or, when that control is gone or hidden (an item of a flyout that closed
// first, a dialog that closed with the question it asked), to the one that opened its window, and
// so on; the control shows its ring as it did. A window that gave the keys to a control of its
// choosing as it closed (the field of a tab it opened) keeps that. Without this, no window holds
// the keyboard where the platform activates none as a window goes (a window manager whose
// window to activate has gone too, or the offscreen platform), and Tab and the shortcuts do
// nothing until a click.
class FocusReturn {
public:
    // From now on, for every window of the application.
    static void install();
};

}  // namespace tolvo
