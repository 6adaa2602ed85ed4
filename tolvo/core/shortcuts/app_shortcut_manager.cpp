/*
 * Maps key presses to actions, using the user's bindings where they exist and the defaults
 * elsewhere. `custom_` holds the overrides, an unbound one meaning that the user's action has no
 * key; getBinding() merges them with the defaults, and both conflict search and key handling read
 * through it. Changes go to `custom_`, are saved as one JSON text and are announced with
 * changed(). initialize() has to run before stored bindings take effect. Key handling itself
 * changes no bindings: it walks the actions in their fixed order and asks the focus callbacks
 * whether the press applies.
 */
#include "core/shortcuts/app_shortcut_manager.h"

#include <algorithm>
#include <stdexcept>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "core/preferences_store.h"

namespace tolvo {
namespace {

using A = ShortcutAction;

bool silentWhileTyping(A a) {
    return a == A::cutItem || a == A::copyItem || a == A::pasteItem || a == A::duplicateItem || a == A::renameItem ||
           a == A::newDialog;
}

bool needsTreeFocus(A a) {
    return a == A::cutItem || a == A::copyItem || a == A::pasteItem || a == A::deleteItem || a == A::expandAll ||
           a == A::collapseAll;
}

bool isTreeNavigation(A a) {
    return a == A::nextItem || a == A::previousItem || a == A::expandItem || a == A::collapseItem || a == A::selectItem;
}

bool matches(const KeyPress& press, const KeyBinding& binding) {
    // Modifiers must match exactly: a binding of Ctrl+C does not react to Ctrl+Shift+C. The
    // bound() test keeps an action without a key from matching a press.
    return binding.bound() && press.key == binding.key && press.control == binding.control &&
           press.alt == binding.alt && press.shift == binding.shift && press.meta == binding.meta;
}

}  // namespace

void ShortcutCallbacks::set(ShortcutAction action, std::function<void()> callback) {
    // The enum value is the index, and at() throws std::out_of_range for an action beyond the
    // table.
    callbacks_.at(static_cast<std::size_t>(action)) = std::move(callback);
}

const std::function<void()>& ShortcutCallbacks::get(ShortcutAction action) const {
    return callbacks_.at(static_cast<std::size_t>(action));
}

AppShortcutManager::AppShortcutManager(PreferencesStore& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences), log_(AppLogger::shared().scoped("shortcuts", "ShortcutManager")) {}

void AppShortcutManager::initialize() {
    loadFromPrefs();
    emit changed();
}

KeyBinding AppShortcutManager::getBinding(ShortcutAction action) const {
    for (const auto& [a, binding] : custom_)
        if (a == action) return binding;
    return ShortcutDefinitions::getDefault(action);
}

bool AppShortcutManager::isCustomized(ShortcutAction action) const {
    return std::any_of(custom_.begin(), custom_.end(), [action](const auto& entry) { return entry.first == action; });
}

void AppShortcutManager::eraseCustom(ShortcutAction action) {
    std::erase_if(custom_, [action](const auto& entry) { return entry.first == action; });
}

void AppShortcutManager::setCustom(ShortcutAction action, const KeyBinding& binding) {
    // A binding equal to the default is dropped rather than stored, so isCustomized() turns false
    // and the action follows the default again.
    if (sameBinding(binding, ShortcutDefinitions::getDefault(action))) {
        eraseCustom(action);
        return;
    }
    auto it = std::find_if(custom_.begin(), custom_.end(), [action](const auto& e) { return e.first == action; });
    if (it != custom_.end())
        it->second = binding;
    else
        custom_.emplace_back(action, binding);
}

void AppShortcutManager::rebind(ShortcutAction action, const KeyBinding& binding) {
    // Each pass unbinds one other holder of the key, which then no longer conflicts, so the loop
    // ends. A holder whose default has a key gets an unbound override, which is saved and keeps
    // that default from returning at the next start. Passing an unbound `binding` displaces
    // nobody.
    if (binding.bound())
        while (const auto other = findConflict(binding, action)) setCustom(*other, KeyBinding{});
    setCustom(action, binding);
    saveToPrefs();
    emit changed();
}

void AppShortcutManager::resetToDefault(ShortcutAction action) {
    eraseCustom(action);
    saveToPrefs();
    emit changed();
}

void AppShortcutManager::resetAllToDefaults() {
    custom_.clear();
    saveToPrefs();
    emit changed();
}

void AppShortcutManager::setEnabled(bool value) {
    enabled_ = value;
    emit changed();
    saveToPrefs();
}

std::optional<ShortcutAction> AppShortcutManager::findConflict(const KeyBinding& binding, ShortcutAction action) const {
    // Without this test two actions that both lack a key would count as a conflict.
    if (!binding.bound()) return std::nullopt;
    for (const auto other : allShortcutActions()) {
        if (other == action) continue;
        if (sameBinding(getBinding(other), binding)) return other;
    }
    return std::nullopt;
}

KeyResult AppShortcutManager::handleKeyEvent(const KeyPress& press, const ShortcutCallbacks& callbacks,
                                             const ShortcutFocus& focus) const {
    if (!enabled_ || !press.keyDown || press.repeat) return KeyResult::ignored;
    // A missing focus callback counts as no text input here, and as no tree focus below.
    const bool typing = focus.textInputFocused && focus.textInputFocused();
    for (const auto action : allShortcutActions()) {
        if (!matches(press, getBinding(action))) continue;
        // The refusals from here on end the search, so a later action with the same binding is not
        // tried.
        if (typing && silentWhileTyping(action)) return KeyResult::ignored;
        if (needsTreeFocus(action) && !(focus.treeFocused && focus.treeFocused())) return KeyResult::ignored;
        // Navigation reports the key as handled without running a callback, even if one is
        // registered.
        if (isTreeNavigation(action)) return typing ? KeyResult::ignored : KeyResult::handled;
        if (const auto& callback = callbacks.get(action)) {
            callback();
            return KeyResult::handled;
        }
        // No callback: a later action with the same binding may still take the key.
    }
    return KeyResult::ignored;
}

void AppShortcutManager::loadFromPrefs() {
    try {
        const auto stored = preferences_.getString(kPreferenceKey);
        if (!stored) return;
        // Ordered: the custom bindings keep the stored order. Only the names read below are built:
        // a damaged value of any width is read on the UI loop at start-up in one pass.
        const auto json =
            common::parseJsonKeeping<tolvo::common::OrderedJson>(*stored, [](int depth, const std::string& key) {
                // Depth 1 holds the root's own keys and depth 2 the action names under "bindings".
                // Deeper keys pass, since they belong to a value already let through.
                if (depth == 1) return key == "enabled" || key == "bindings";
                return depth > 2 || shortcutActionFromName(key).has_value();
            });
        if (json.is_discarded()) throw std::runtime_error("stored shortcuts are not JSON");
        if (!json.is_object()) throw std::runtime_error("stored shortcuts are not a JSON object");
        if (const auto it = json.find("enabled"); it != json.end()) {
            if (!it->is_boolean()) throw std::runtime_error("\"enabled\" is not a boolean");
            // Applied at once: if a binding further on makes the load throw, this flag and the
            // bindings read before it stay in force.
            enabled_ = it->get<bool>();
        }
        const auto bindings = json.find("bindings");
        if (bindings == json.end()) return;
        if (!bindings->is_object()) throw std::runtime_error("\"bindings\" is not an object");
        for (const auto& [name, value] : bindings->items()) {
            const auto action = shortcutActionFromName(name);
            if (!action) continue;
            if (!value.is_string()) throw std::runtime_error("binding of " + name + " is not a text");
            const auto binding = ShortcutSerializer::fromStorageString(value.get<std::string>());
            // Text that does not parse skips this one binding, whereas a value that is not text
            // ends the whole load.
            if (!binding) continue;
            // Erasing first keeps a single entry for the action when initialize() runs again, and
            // places it in stored order.
            eraseCustom(*action);
            custom_.emplace_back(*action, *binding);
        }
    } catch (const std::exception& e) {
        log_.warning("Error loading preferences", {.function = "_loadFromPrefs", .error = LogError(e)});
    }
}

void AppShortcutManager::saveToPrefs() {
    try {
        // Made an object explicitly so that having no overrides saves `{}`; a null here would be
        // refused by loadFromPrefs().
        tolvo::common::OrderedJson bindings = tolvo::common::OrderedJson::object();
        for (const auto& [action, binding] : custom_)
            bindings[std::string(shortcutActionName(action))] = ShortcutSerializer::toStorageString(binding);
        tolvo::common::OrderedJson root;
        root["enabled"] = enabled_;
        root["bindings"] = std::move(bindings);
        preferences_.setString(kPreferenceKey, root.dump());
    } catch (const std::exception& e) {
        // A failed save is just logged: the change stays in force in memory for this run.
        log_.warning("Error saving preferences", {.function = "_saveToPrefs", .error = LogError(e)});
    }
}

}  // namespace tolvo
