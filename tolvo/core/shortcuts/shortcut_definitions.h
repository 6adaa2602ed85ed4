#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo {

// One key combination: the trigger key as the keyboard reports it in the active layout (a
// Qt::Key value) and the four modifier flags; `meta` is the Windows key. Key 0 binds nothing: an
// action whose key was given to another one.
struct KeyBinding {
    int key = 0;
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;

    bool operator==(const KeyBinding&) const = default;
    bool bound() const { return key != 0; }
};

// The application's keyboard actions. The order is the matching order of the key dispatch (the
// first action whose binding matches decides), and the names are the stored form.
enum class ShortcutAction {
    closeTab,
    forceCloseTab,
    switchNextTab,
    switchPreviousTab,
    switchToTab1,
    switchToTab2,
    switchToTab3,
    switchToTab4,
    switchToTab5,
    switchToTab6,
    switchToTab7,
    switchToTab8,
    switchToLastTab,
    reopenLastClosedTab,
    searchTabs,
    focusSidebar,
    focusWorkbench,
    searchSidebar,
    nextItem,
    previousItem,
    expandItem,
    expandAll,
    collapseItem,
    collapseAll,
    selectItem,
    renameItem,
    cutItem,
    copyItem,
    pasteItem,
    duplicateItem,
    deleteItem,
    focusRequestUrl,
    saveRequest,
    sendRequest,
    sendAndDownloadRequest,
    zoomIn,
    zoomOut,
    resetZoom,
    toggleSidebar,
    environmentSelector,
    newDialog,
    globalFind,
    importDialog,
    openSettings,
    openShortcutHelp,
};
inline constexpr std::size_t kShortcutActionCount = 45;

enum class ShortcutCategory { tabs, sidebar, request, interface_, window };

struct ShortcutActionMetadata {
    ShortcutAction action{};
    ShortcutCategory category{};
    std::string label{};
    KeyBinding defaultBinding{};

    bool operator==(const ShortcutActionMetadata&) const = default;
};

// Every action in order.
const std::array<ShortcutAction, kShortcutActionCount>& allShortcutActions();
// The enumeration name ("saveRequest"), and the action of a name (case counts).
std::string_view shortcutActionName(ShortcutAction action);
std::optional<ShortcutAction> shortcutActionFromName(std::string_view name);
std::string_view shortcutCategoryName(ShortcutCategory category);

// The fixed catalogue: category, label and default binding of every action.
class ShortcutDefinitions {
public:
    ShortcutDefinitions() = delete;

    // One entry per action, in action order.
    static const std::vector<ShortcutActionMetadata>& all();
    static const ShortcutActionMetadata& metadata(ShortcutAction action);
    static KeyBinding getDefault(ShortcutAction action);
    // The categories in the order of their first action, each with its actions in order.
    static std::vector<std::pair<ShortcutCategory, std::vector<ShortcutActionMetadata>>> grouped();
};

// The two text forms of a binding: the stored text ("ctrl+shift+t") and the labels the user
// sees, one per key ("Ctrl", "Shift", "T").
class ShortcutSerializer {
public:
    ShortcutSerializer() = delete;

    // "none" for a binding that binds nothing.
    static std::string toStorageString(const KeyBinding& binding);
    // None when the last part names no key; unknown modifier words are skipped.
    static std::optional<KeyBinding> fromStorageString(std::string_view text);
    // UTF-8 texts; Enter and the arrows are glyphs of the icon font. None for a binding that binds
    // nothing.
    static std::vector<std::string> toKeyLabels(const KeyBinding& binding);
    // One line of plain text for a menu row ("Ctrl+Shift+T", "Alt+Right", "Ctrl+="); empty for a
    // binding that binds nothing.
    static std::string toMenuText(const KeyBinding& binding);

    // The stored name of a trigger key; keys outside the table get the toolkit's label in lower
    // case ("page up"), and keys it has no label for the character they type. Every name reads
    // back.
    static std::string keyToString(int key);
    static std::optional<int> stringToKey(std::string_view name);
    static std::string keyToDisplayString(int key);
};

}  // namespace tolvo
