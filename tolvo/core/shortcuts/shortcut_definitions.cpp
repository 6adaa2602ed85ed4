/*
 * Holds the fixed table of keyboard actions and turns key bindings into text and back. The
 * catalogue is built on the first call of all() and kept for the rest of the run; metadata() and
 * getDefault() index it by the action's number, and grouped() copies it by category. Stored text
 * is written by toStorageString through keyToString and read by fromStorageString through
 * stringToKey, which try their sources of names in the same order, so a change to one needs the
 * matching change to the other. The texts for the user, toKeyLabels and toMenuText, start from the
 * same key names.
 */
#include "core/shortcuts/shortcut_definitions.h"

#include <QMetaEnum>
#include <Qt>
#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "model/enum_names.h"

namespace tolvo {
namespace {

// Names are matched to enumerators by position, and shortcutActionFromName reads them back. The
// assert below compares counts only, so two swapped names would compile and give each action the
// other's stored name.
constexpr auto kActionNames = enumNames<ShortcutAction>(
    "closeTab", "forceCloseTab", "switchNextTab", "switchPreviousTab", "switchToTab1", "switchToTab2", "switchToTab3",
    "switchToTab4", "switchToTab5", "switchToTab6", "switchToTab7", "switchToTab8", "switchToLastTab",
    "reopenLastClosedTab", "searchTabs", "focusSidebar", "focusWorkbench", "searchSidebar", "nextItem", "previousItem",
    "expandItem", "expandAll", "collapseItem", "collapseAll", "selectItem", "renameItem", "cutItem", "copyItem",
    "pasteItem", "duplicateItem", "deleteItem", "focusRequestUrl", "saveRequest", "sendRequest",
    "sendAndDownloadRequest", "zoomIn", "zoomOut", "resetZoom", "toggleSidebar", "environmentSelector", "newDialog",
    "globalFind", "importDialog", "openSettings", "openShortcutHelp");
static_assert(kActionNames.names.size() == kShortcutActionCount);

constexpr auto kCategoryNames = enumNames<ShortcutCategory>("tabs", "sidebar", "request", "interface_", "window");

// The flags left out of these initialisers stay false. That matters because bindings are compared
// whole: Ctrl+W and Ctrl+Alt+W are two different bindings, the defaults of closeTab and
// forceCloseTab.
KeyBinding ctrl(int key) {
    return {.key = key, .control = true};
}
KeyBinding ctrlAlt(int key) {
    return {.key = key, .control = true, .alt = true};
}
KeyBinding ctrlShift(int key) {
    return {.key = key, .control = true, .shift = true};
}
KeyBinding alt(int key) {
    return {.key = key, .alt = true};
}
KeyBinding bare(int key) {
    return {.key = key};
}

std::vector<ShortcutActionMetadata> buildCatalogue() {
    using A = ShortcutAction;
    using C = ShortcutCategory;
    std::vector<ShortcutActionMetadata> all = {
        {A::closeTab, C::tabs, "Close Tab", ctrl(Qt::Key_W)},
        {A::forceCloseTab, C::tabs, "Force Close Tab", ctrlAlt(Qt::Key_W)},
        {A::switchNextTab, C::tabs, "Switch to Next Tab", ctrl(Qt::Key_Tab)},
        {A::switchPreviousTab, C::tabs, "Switch to Previous Tab", ctrlShift(Qt::Key_Tab)},
        {A::switchToTab1, C::tabs, "Switch to Tab 1", ctrl(Qt::Key_1)},
        {A::switchToTab2, C::tabs, "Switch to Tab 2", ctrl(Qt::Key_2)},
        {A::switchToTab3, C::tabs, "Switch to Tab 3", ctrl(Qt::Key_3)},
        {A::switchToTab4, C::tabs, "Switch to Tab 4", ctrl(Qt::Key_4)},
        {A::switchToTab5, C::tabs, "Switch to Tab 5", ctrl(Qt::Key_5)},
        {A::switchToTab6, C::tabs, "Switch to Tab 6", ctrl(Qt::Key_6)},
        {A::switchToTab7, C::tabs, "Switch to Tab 7", ctrl(Qt::Key_7)},
        {A::switchToTab8, C::tabs, "Switch to Tab 8", ctrl(Qt::Key_8)},
        {A::switchToLastTab, C::tabs, "Switch to Last Tab", ctrl(Qt::Key_9)},
        {A::reopenLastClosedTab, C::tabs, "Reopen Last Closed Tab", ctrlShift(Qt::Key_T)},
        {A::searchTabs, C::tabs, "Search Tabs", ctrlShift(Qt::Key_A)},
        {A::focusSidebar, C::sidebar, "Focus Sidebar", ctrlAlt(Qt::Key_1)},
        {A::focusWorkbench, C::sidebar, "Focus Workbench", ctrlAlt(Qt::Key_2)},
        {A::searchSidebar, C::sidebar, "Search Sidebar", ctrl(Qt::Key_F)},
        {A::nextItem, C::sidebar, "Next Item", bare(Qt::Key_Down)},
        {A::previousItem, C::sidebar, "Previous Item", bare(Qt::Key_Up)},
        {A::expandItem, C::sidebar, "Expand Item", bare(Qt::Key_Right)},
        {A::expandAll, C::sidebar, "Expand All", alt(Qt::Key_Right)},
        {A::collapseItem, C::sidebar, "Collapse Item", bare(Qt::Key_Left)},
        {A::collapseAll, C::sidebar, "Collapse All", alt(Qt::Key_Left)},
        {A::selectItem, C::sidebar, "Select Item", bare(Qt::Key_Return)},
        {A::renameItem, C::sidebar, "Rename Item", ctrl(Qt::Key_E)},
        {A::cutItem, C::sidebar, "Cut Item", ctrl(Qt::Key_X)},
        {A::copyItem, C::sidebar, "Copy Item", ctrl(Qt::Key_C)},
        {A::pasteItem, C::sidebar, "Paste Item", ctrl(Qt::Key_V)},
        {A::duplicateItem, C::sidebar, "Duplicate Item", ctrl(Qt::Key_D)},
        {A::deleteItem, C::sidebar, "Delete Item", bare(Qt::Key_Delete)},
        {A::focusRequestUrl, C::request, "Request URL", ctrl(Qt::Key_L)},
        {A::saveRequest, C::request, "Save Request", ctrl(Qt::Key_S)},
        {A::sendRequest, C::request, "Send Request", ctrl(Qt::Key_Return)},
        {A::sendAndDownloadRequest, C::request, "Send And Download Request", ctrlAlt(Qt::Key_Return)},
        {A::zoomIn, C::interface_, "Zoom In", ctrl(Qt::Key_Equal)},
        {A::zoomOut, C::interface_, "Zoom Out", ctrl(Qt::Key_Minus)},
        {A::resetZoom, C::interface_, "Reset Zoom", ctrl(Qt::Key_0)},
        {A::toggleSidebar, C::interface_, "Toggle Sidebar", ctrl(Qt::Key_Backslash)},
        {A::environmentSelector, C::interface_, "Environment Selector", alt(Qt::Key_E)},
        {A::newDialog, C::window, "New...", ctrl(Qt::Key_N)},
        {A::globalFind, C::window, "Find", ctrlShift(Qt::Key_F)},
        {A::importDialog, C::window, "Import", ctrl(Qt::Key_O)},
        {A::openSettings, C::window, "Settings", ctrl(Qt::Key_Comma)},
        {A::openShortcutHelp, C::window, "Open Shortcut Help", ctrl(Qt::Key_Slash)},
    };
    // metadata() uses the action's number as an index, so each row must sit at its enumerator's
    // position. A row added or moved to the wrong place throws here, on the first use of the
    // catalogue, instead of handing out another action's label and keys.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (static_cast<std::size_t>(all[i].action) != i) throw std::logic_error("Shortcut catalogue out of order");
    return all;
}

// Stored names of the keys that read back.
struct NamedKey {
    int key;
    std::string_view name;
};
// These names come before the toolkit's labels in both directions, so Qt::Key_Return is stored as
// "enter" and not "return". No name here may contain '+', the separator of the stored text; the
// plus key has no row and gets its label "plus".
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Return, "enter"},  {Qt::Key_Tab, "tab"},      {Qt::Key_Escape, "escape"}, {Qt::Key_Backspace, "backspace"},
    {Qt::Key_Delete, "delete"}, {Qt::Key_Space, "space"},  {Qt::Key_Up, "up"},         {Qt::Key_Down, "down"},
    {Qt::Key_Left, "left"},     {Qt::Key_Right, "right"},  {Qt::Key_Equal, "="},       {Qt::Key_Minus, "-"},
    {Qt::Key_Backslash, "\\"},  {Qt::Key_Slash, "/"},      {Qt::Key_BracketLeft, "["}, {Qt::Key_BracketRight, "]"},
    {Qt::Key_Semicolon, ";"},   {Qt::Key_Apostrophe, "'"}, {Qt::Key_Comma, ","},       {Qt::Key_Period, "."},
};

// The toolkit's label of a key outside the table, in lower case: Qt::Key_PageUp is "page up".
std::string lowerCasedLabel(int key) {
    const char* raw = QMetaEnum::fromType<Qt::Key>().valueToKey(key);
    if (raw == nullptr) return {};
    std::string_view name(raw);
    if (name.starts_with("Key_")) name.remove_prefix(4);
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A space goes in only where a capital follows a small letter: "PageUp" becomes "page up",
        // while "F13" has no such place and becomes "f13".
        if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(name[i - 1]))) out += ' ';
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

// The keys of the toolkit's key table by their lower-cased labels, for reading them back.
const std::map<std::string, int, std::less<>>& keysByLabel() {
    // Built once, on the first lookup that gets past the other names. emplace keeps the entry
    // already there, and std::less<> lets find() take a string_view without making a string.
    static const auto table = [] {
        std::map<std::string, int, std::less<>> out;
        const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
        for (int i = 0; i < keys.keyCount(); ++i) {
            // A key with two names is written, and so read, by the first of them.
            const int key = keys.value(i);
            if (std::string label = lowerCasedLabel(key); !label.empty()) out.emplace(std::move(label), key);
        }
        return out;
    }();
    return table;
}

// A key the toolkit's table does not name (a letter of another alphabet) is written as the
// character it types, and its key is that character's upper-case code point.
std::string typedCharacter(int key) {
    // Shuts out control characters and the space, numbers past the last Unicode code point, which
    // is where Qt puts keys such as Escape and the arrows, and the surrogate range, which holds no
    // characters.
    if (key <= 0x20 || key > 0x10FFFF || (key >= 0xD800 && key <= 0xDFFF)) return {};
    // The key of a letter is its upper-case code point, so 0x416 (Ж) is written as "ж";
    // keyOfCharacter raises it again on reading.
    const QString text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&key), 1).toLower();
    if (text.isEmpty() || !text.at(0).isPrint()) return {};
    return text.toStdString();
}

std::optional<int> keyOfCharacter(std::string_view name) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUpper();
    const auto points = text.toUcs4();
    // Only a single character outside ASCII counts as a key here. An unknown word such as "foo"
    // has three code points, an empty name has none, and "ß" becomes the two letters "SS" in upper
    // case; all three give no key.
    if (points.size() != 1 || points.front() <= 0x7F) return std::nullopt;
    return static_cast<int>(points.front());
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

const std::array<ShortcutAction, kShortcutActionCount>& allShortcutActions() {
    static const auto actions = [] {
        std::array<ShortcutAction, kShortcutActionCount> out{};
        // The cast needs enumerators numbered from 0 without gaps, and kShortcutActionCount equal
        // to their number.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<ShortcutAction>(i);
        return out;
    }();
    return actions;
}

std::string_view shortcutActionName(ShortcutAction action) {
    return kActionNames.name(action);
}

std::optional<ShortcutAction> shortcutActionFromName(std::string_view name) {
    return kActionNames.fromName(name);
}

std::string_view shortcutCategoryName(ShortcutCategory category) {
    return kCategoryNames.name(category);
}

const std::vector<ShortcutActionMetadata>& ShortcutDefinitions::all() {
    // The table is never changed after this, so references from all() and metadata() stay good
    // while the program runs.
    static const std::vector<ShortcutActionMetadata> catalogue = buildCatalogue();
    return catalogue;
}

const ShortcutActionMetadata& ShortcutDefinitions::metadata(ShortcutAction action) {
    return all().at(static_cast<std::size_t>(action));
}

KeyBinding ShortcutDefinitions::getDefault(ShortcutAction action) {
    return metadata(action).defaultBinding;
}

std::vector<std::pair<ShortcutCategory, std::vector<ShortcutActionMetadata>>> ShortcutDefinitions::grouped() {
    std::vector<std::pair<ShortcutCategory, std::vector<ShortcutActionMetadata>>> groups;
    for (const auto& entry : all()) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == entry.category; });
        if (it == groups.end()) {
            groups.emplace_back(entry.category, std::vector<ShortcutActionMetadata>{});
            it = std::prev(groups.end());
        }
        it->second.push_back(entry);
    }
    return groups;
}

// Tries the fixed ranges first, then the table, the toolkit's label and last the typed character:
// Qt::Key_F1 + 4 gives "f5". The result is empty when none of them has a name.
std::string ShortcutSerializer::keyToString(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return "f" + std::to_string(key - Qt::Key_F1 + 1);
    for (const auto& named : kNamedKeys)
        if (named.key == key) return std::string(named.name);
    if (std::string label = lowerCasedLabel(key); !label.empty()) return label;
    return typedCharacter(key);
}

// Expects lower-case text, which fromStorageString provides: "t" is a key and "T" is none. Being
// one character long, "f" is taken as the letter before the function keys are tried, and "f5"
// gives Qt::Key_F1 + 4.
std::optional<int> ShortcutSerializer::stringToKey(std::string_view name) {
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return Qt::Key_A + (name[0] - 'a');
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return Qt::Key_0 + (name[0] - '0');
    for (int n = 1; n <= 12; ++n)
        if (name == "f" + std::to_string(n)) return Qt::Key_F1 + (n - 1);
    for (const auto& named : kNamedKeys)
        if (named.name == name) return named.key;
    if (const auto it = keysByLabel().find(name); it != keysByLabel().end()) return it->second;
    return keyOfCharacter(name);
}

std::string ShortcutSerializer::keyToDisplayString(int key) {
    const std::string name = keyToString(key);
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
    if (name == "enter") return "\xEE\x9D\x91";  // U+E751
    if (name == "up") return "\xEE\x9D\x8A";     // U+E74A
    if (name == "down") return "\xEE\x9D\x8B";   // U+E74B
    if (name == "left") return "\xEE\x9C\xAB";   // U+E72B
    if (name == "right") return "\xEE\x9C\xAA";  // U+E72A
    if (name == "tab") return "Tab";
    if (name == "escape") return "Esc";
    if (name == "backspace") return "Backspace";
    if (name == "delete") return "Del";
    if (name == "space") return "Space";
    // The = key is shown as "+" here; toMenuText puts "=" back, since there + joins the labels and
    // the text would read "Ctrl++".
    if (name == "=") return "+";
    // The length limit picks out function keys, such as "f5" and "f12", and leaves longer names
    // that begin with f as they are.
    if (name.size() > 1 && name.size() < 4 && name[0] == 'f') {
        std::string upper = name;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }
    return name;
}

namespace {
// Kept in lower case because fromStorageString compares it with lowered text; "None" therefore
// reads as unbound too.
constexpr std::string_view kUnbound = "none";
}  // namespace

std::string ShortcutSerializer::toStorageString(const KeyBinding& binding) {
    if (!binding.bound()) return std::string(kUnbound);
    std::string out;
    // The modifiers go out in a fixed order, so equal bindings give the same text: Ctrl+Shift+T is
    // "ctrl+shift+t" however it was made.
    if (binding.control) out += "ctrl+";
    if (binding.alt) out += "alt+";
    if (binding.shift) out += "shift+";
    if (binding.meta) out += "meta+";
    return out + keyToString(binding.key);
}

std::optional<KeyBinding> ShortcutSerializer::fromStorageString(std::string_view text) {
    const std::string lower = lowered(text);
    if (lower == kUnbound) return KeyBinding{};
    // The parts are views into `lower`, which has to live as long as they do. There is at least
    // one part even for empty text, so back() below has an element.
    std::vector<std::string_view> parts;
    std::string_view rest(lower);
    for (;;) {
        // "ctrl+shift+t" is cut into "ctrl", "shift" and "t"; text ending in + leaves an empty
        // last part, which names no key.
        const auto plus = rest.find('+');
        if (plus == std::string_view::npos) {
            parts.push_back(rest);
            break;
        }
        parts.push_back(rest.substr(0, plus));
        rest.remove_prefix(plus + 1);
    }
    KeyBinding binding;
    // Stops before the last part, which is the key. Modifiers may come in any order and may
    // repeat, and "hyper+t" reads as plain T.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "ctrl")
            binding.control = true;
        else if (parts[i] == "alt")
            binding.alt = true;
        else if (parts[i] == "shift")
            binding.shift = true;
        else if (parts[i] == "meta")
            binding.meta = true;
    }
    const auto key = stringToKey(parts.back());
    if (!key) return std::nullopt;
    binding.key = *key;
    return binding;
}

std::vector<std::string> ShortcutSerializer::toKeyLabels(const KeyBinding& binding) {
    std::vector<std::string> labels;
    if (!binding.bound()) return labels;
    if (binding.control) labels.emplace_back("Ctrl");
    if (binding.alt) labels.emplace_back("Alt");
    if (binding.shift) labels.emplace_back("Shift");
    if (binding.meta) labels.emplace_back("Win");
    // The key's label has to stay last, because toMenuText replaces the back of this list.
    labels.push_back(keyToDisplayString(binding.key));
    return labels;
}

std::string ShortcutSerializer::toMenuText(const KeyBinding& binding) {
    if (!binding.bound()) return {};
    std::vector<std::string> labels = toKeyLabels(binding);
    // The last label is the trigger key: the menu names it in plain words, not icon glyphs.
    const std::string name = keyToString(binding.key);
    // The capital is made by arithmetic on the first letter: "right" becomes "R" plus "ight". Keys
    // not named here or below keep the label toKeyLabels gave them.
    if (name == "enter" || name == "up" || name == "down" || name == "left" || name == "right")
        labels.back() = static_cast<char>(name[0] - 'a' + 'A') + name.substr(1);
    else if (name == "=")
        labels.back() = "=";
    std::string text;
    for (const auto& label : labels) text += (text.empty() ? "" : "+") + label;
    return text;
}

}  // namespace tolvo
