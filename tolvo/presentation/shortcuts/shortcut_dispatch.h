#pragma once

#include <QKeyEvent>
#include <QWidget>
#include <functional>

#include "core/shortcuts/app_shortcut_manager.h"

namespace tolvo {

// A key event as the dispatch reads it. Qt names Shift+Tab "Backtab"; the dispatch sees Tab
// with Shift, as the bindings say.
KeyPress keyPressOf(const QKeyEvent& event);

// An editable text field (line, text and plain-text edits) or the code editor of the request and
// script editors, which is recognised by its type's name.
bool isTextInput(const QWidget* widget);
// Whether a text input has the keyboard focus: the focused control is one, or one of its
// ancestors is, or one of its descendants down to four levels below is.
bool isTextInputFocused(const QWidget* focused);

// The root key handler: key presses that no control took reach the root focus node and are
// offered to the shortcuts here.
class RootShortcutDispatcher {
public:
    // `callbacks` (not owned) outlives the dispatcher; `treeFocusNode` answers the mounted
    // collection tree's focus node, or nothing while none is mounted.
    RootShortcutDispatcher(AppShortcutManager& manager, const ShortcutCallbacks& callbacks,
                           std::function<QWidget*()> treeFocusNode = {});

    // True when a shortcut took the press.
    bool handle(const QKeyEvent& event) const;

private:
    AppShortcutManager& manager_;
    const ShortcutCallbacks& callbacks_;
    std::function<QWidget*()> treeFocusNode_;
};

}  // namespace tolvo
