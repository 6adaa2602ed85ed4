#pragma once

#include <QObject>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/logging/app_logger.h"
#include "core/shortcuts/shortcut_definitions.h"

namespace tolvo {

class PreferencesStore;

// One key event as the dispatch sees it: the trigger key and the modifier keys held at that
// moment. Only a first press counts; repeats and releases never run an action.
struct KeyPress {
    int key = 0;
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
    bool keyDown = true;
    bool repeat = false;
};

// What the dispatch asks about the keyboard focus, when it needs to.
struct ShortcutFocus {
    std::function<bool()> textInputFocused{};  // an editable text field or the code editor
    std::function<bool()> treeFocused{};       // the mounted collection tree (itself or inside it)
};

// One callback per action; the five tree-navigation actions never have one.
class ShortcutCallbacks {
public:
    void set(ShortcutAction action, std::function<void()> callback);
    const std::function<void()>& get(ShortcutAction action) const;

private:
    std::array<std::function<void()>, kShortcutActionCount> callbacks_{};
};

enum class KeyResult { handled, ignored };

// The user's keyboard-shortcut configuration for the whole run: one switch for all shortcuts and
// the bindings that replace defaults action by action. Stored under "tolvo_keyboard_shortcuts"
// as {"enabled": …, "bindings": {action name: stored key text}}; every change writes the whole
// configuration, then notifies through `changed` (the switch notifies first and writes after).
class AppShortcutManager : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kPreferenceKey = "tolvo_keyboard_shortcuts";

    // `preferences` (not owned) outlives the manager.
    explicit AppShortcutManager(PreferencesStore& preferences, QObject* parent = nullptr);

    // Loads the stored configuration and notifies, whether or not anything was stored. A stored
    // text of more than kReadInPlaceBytes is read on a worker: the notice follows once it is
    // read, and the bindings stay as they were until then.
    void initialize();
    static constexpr std::size_t kReadInPlaceBytes = 64 * 1024;

    bool enabled() const { return enabled_; }
    KeyBinding getBinding(ShortcutAction action) const;
    bool isCustomized(ShortcutAction action) const;
    // Gives `binding` to `action`, taken from any other action that has it (which then binds
    // nothing until it is rebound or reset). A binding equal to the default removes the custom
    // entry.
    void rebind(ShortcutAction action, const KeyBinding& binding);
    void resetToDefault(ShortcutAction action);
    void resetAllToDefaults();
    void setEnabled(bool value);
    // The first other action, in action order, whose effective binding equals `binding`.
    std::optional<ShortcutAction> findConflict(const KeyBinding& binding, ShortcutAction action) const;
    // The custom bindings in the order they were made.
    const std::vector<std::pair<ShortcutAction, KeyBinding>>& customBindings() const { return custom_; }

    // Picks the action of a key press and runs its callback. Silent while typing: cut, copy,
    // paste, duplicate, rename and "New..."; only while the collection tree has the focus: cut,
    // copy, paste, delete, expand all and collapse all; the tree's own navigation keys are taken
    // without an action (outside text inputs). The first matching action decides.
    KeyResult handleKeyEvent(const KeyPress& press, const ShortcutCallbacks& callbacks,
                             const ShortcutFocus& focus) const;

    static bool sameBinding(const KeyBinding& a, const KeyBinding& b) { return a == b; }

signals:
    void changed();

private:
    struct Stored;
    static Stored readStored(const std::string& text);
    void apply(const Stored& stored);
    // Whether the stored text is being read on a worker (which notifies when done).
    bool loadFromPrefs();
    void saveToPrefs();
    void eraseCustom(ShortcutAction action);
    void setCustom(ShortcutAction action, const KeyBinding& binding);

    PreferencesStore& preferences_;
    AppLogger log_;
    bool enabled_ = true;
    std::vector<std::pair<ShortcutAction, KeyBinding>> custom_{};
    std::uint64_t changes_ = 0;  // configurations saved
};

}  // namespace tolvo
