/*
 * Turns Qt key events into the KeyPress form of the shortcut manager and tells it where the
 * keyboard focus is. RootShortcutDispatcher::handle converts the event, supplies two focus
 * questions as closures and reports whether a shortcut took the press. The text-input question
 * searches the focused widget, its ancestors and a few levels of its descendants.
 */
#include "presentation/shortcuts/shortcut_dispatch.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tolvo {
namespace {

// Depth-first search in which `depth` counts the levels still open: 1 looks at direct children
// alone, since the recursive call then gets 0 and stops. The limit bounds the work done when a
// large container has the focus.
bool containsEditableText(const QWidget* widget, int depth) {
    if (depth < 1) return false;
    for (const auto* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (isTextInput(child)) return true;
        if (containsEditableText(child, depth - 1)) return true;
    }
    return false;
}

}  // namespace

KeyPress keyPressOf(const QKeyEvent& event) {
    const auto modifiers = event.modifiers();
    KeyPress press;
    press.key = event.key() == Qt::Key_Backtab ? Qt::Key_Tab : event.key();
    press.control = modifiers.testFlag(Qt::ControlModifier);
    press.alt = modifiers.testFlag(Qt::AltModifier);
    // Backtab sets Shift by itself, so the pair always comes out as Tab with Shift even if the
    // event lacks the modifier flag.
    press.shift = modifiers.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab;
    press.meta = modifiers.testFlag(Qt::MetaModifier);
    press.keyDown = event.type() == QEvent::KeyPress;
    press.repeat = event.isAutoRepeat();
    return press;
}

bool isTextInput(const QWidget* widget) {
    if (widget == nullptr) return false;
    // The casts and inherits() also accept subclasses. Asking for the editor by class name avoids
    // including its header.
    return qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr || widget->inherits("QsciScintillaBase");
}

bool isTextInputFocused(const QWidget* focused) {
    if (focused == nullptr) return false;
    // The walk starts at the focused widget itself, then climbs, which catches a focused part
    // inside an editor.
    for (const QWidget* w = focused; w != nullptr; w = w->parentWidget())
        if (isTextInput(w)) return true;
    return containsEditableText(focused, 4);
}

RootShortcutDispatcher::RootShortcutDispatcher(AppShortcutManager& manager, const ShortcutCallbacks& callbacks,
                                               std::function<QWidget*()> treeFocusNode)
    : manager_(manager), callbacks_(callbacks), treeFocusNode_(std::move(treeFocusNode)) {}

bool RootShortcutDispatcher::handle(const QKeyEvent& event) const {
    const ShortcutFocus focus{
        .textInputFocused = [] { return isTextInputFocused(QApplication::focusWidget()); },
        .treeFocused =
            [this] {
                QWidget* tree = treeFocusNode_ ? treeFocusNode_() : nullptr;
                QWidget* focused = QApplication::focusWidget();
                // isAncestorOf is false for the widget itself, hence the separate equality test.
                return tree != nullptr && focused != nullptr && (focused == tree || tree->isAncestorOf(focused));
            },
    };
    return manager_.handleKeyEvent(keyPressOf(event), callbacks_, focus) == KeyResult::handled;
}

}  // namespace tolvo
