#include "core/shortcuts/shortcut_definitions.h"

#include <gtest/gtest.h>

#include <Qt>
#include <set>

namespace tolvo {
namespace {

using Labels = std::vector<std::string>;

TEST(ShortcutDefinitions, CatalogueHasEveryActionOnceWithDistinctDefaultsAndNoWindowsKey) {
    const auto& all = ShortcutDefinitions::all();
    ASSERT_EQ(all.size(), kShortcutActionCount);
    std::set<std::string> stored;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(all[i].action), i);
        EXPECT_FALSE(all[i].defaultBinding.meta) << all[i].label;
        EXPECT_TRUE(stored.insert(ShortcutSerializer::toStorageString(all[i].defaultBinding)).second)
            << "two actions share " << ShortcutSerializer::toStorageString(all[i].defaultBinding);
    }
    EXPECT_EQ(ShortcutDefinitions::metadata(ShortcutAction::newDialog).label, "New...");
    EXPECT_EQ(ShortcutDefinitions::metadata(ShortcutAction::focusRequestUrl).label, "Request URL");
    EXPECT_EQ(ShortcutDefinitions::getDefault(ShortcutAction::sendAndDownloadRequest),
              (KeyBinding{.key = Qt::Key_Return, .control = true, .alt = true}));
    EXPECT_EQ(shortcutActionName(ShortcutAction::saveRequest), "saveRequest");
    EXPECT_EQ(shortcutActionFromName("saveRequest"), ShortcutAction::saveRequest);
    EXPECT_EQ(shortcutActionFromName("SaveRequest"), std::nullopt) << "names are case-sensitive";
}

TEST(ShortcutDefinitions, GroupedKeepsCategoryAndActionOrder) {
    const auto groups = ShortcutDefinitions::grouped();
    ASSERT_EQ(groups.size(), 5u);
    const std::vector<std::pair<ShortcutCategory, std::size_t>> expected = {{ShortcutCategory::tabs, 15},
                                                                            {ShortcutCategory::sidebar, 16},
                                                                            {ShortcutCategory::request, 4},
                                                                            {ShortcutCategory::interface_, 5},
                                                                            {ShortcutCategory::window, 5}};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].first, expected[i].first);
        EXPECT_EQ(groups[i].second.size(), expected[i].second);
    }
    EXPECT_EQ(groups[1].second.front().action, ShortcutAction::focusSidebar);
    EXPECT_EQ(groups[1].second.back().action, ShortcutAction::deleteItem);
}

TEST(ShortcutSerializer, EveryDefaultReadsBackAsItself) {
    for (const auto& entry : ShortcutDefinitions::all()) {
        const auto text = ShortcutSerializer::toStorageString(entry.defaultBinding);
        EXPECT_EQ(ShortcutSerializer::fromStorageString(text), entry.defaultBinding) << text;
    }
}

// Whatever key the capture dialog can take is written in a form that reads back as that key:
// keys of the table, keys the toolkit names, and keys it has no name for (another alphabet).
TEST(ShortcutSerializer, EveryCapturableKeyReadsBackAsItself) {
    const std::vector<int> keys = {
        Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home,      Qt::Key_Insert,     Qt::Key_F13,
        Qt::Key_F24,    Qt::Key_Plus,     Qt::Key_QuoteLeft, Qt::Key_Adiaeresis, 0x0416 /* Cyrillic Zhe */,
        0x05D0 /* Hebrew Alef */};
    for (const int key : keys) {
        const KeyBinding binding{.key = key, .control = true, .shift = true};
        const auto text = ShortcutSerializer::toStorageString(binding);
        EXPECT_EQ(ShortcutSerializer::fromStorageString(text), binding) << text;
    }
    EXPECT_EQ(ShortcutSerializer::toStorageString({.key = 0x0416, .control = true}), "ctrl+\xD0\xB6");  // "ж"
    EXPECT_EQ(ShortcutSerializer::toStorageString(KeyBinding{}), "none");
    EXPECT_TRUE(ShortcutSerializer::toKeyLabels(KeyBinding{}).empty());
}

TEST(ShortcutSerializer, StoredTextsOfBindings) {
    const std::vector<std::pair<KeyBinding, std::string>> cases = {
        {{.key = Qt::Key_T, .control = true, .shift = true}, "ctrl+shift+t"},
        {{.key = Qt::Key_Return, .control = true, .alt = true}, "ctrl+alt+enter"},
        {{.key = Qt::Key_E, .alt = true}, "alt+e"},
        {{.key = Qt::Key_Equal, .control = true}, "ctrl+="},
        {{.key = Qt::Key_Backslash, .control = true}, "ctrl+\\"},
        {{.key = Qt::Key_F5}, "f5"},
        {{.key = Qt::Key_S, .control = true, .alt = true, .shift = true, .meta = true}, "ctrl+alt+shift+meta+s"},
        {{.key = Qt::Key_PageUp, .control = true}, "ctrl+page up"},
    };
    for (const auto& [binding, text] : cases) EXPECT_EQ(ShortcutSerializer::toStorageString(binding), text);
}

TEST(ShortcutSerializer, ReadingStoredTexts) {
    const KeyBinding ctrlShiftT{.key = Qt::Key_T, .control = true, .shift = true};
    const std::vector<std::pair<std::string, std::optional<KeyBinding>>> cases = {
        {"CTRL+SHIFT+T", ctrlShiftT},
        {"shift+ctrl+t", ctrlShiftT},
        {"ctrl+shift+shift+t", ctrlShiftT},
        {"ctrl+hyper+s", KeyBinding{.key = Qt::Key_S, .control = true}},
        {"s", KeyBinding{.key = Qt::Key_S}},
        {"meta+f12", KeyBinding{.key = Qt::Key_F12, .meta = true}},
        {"ctrl+'", KeyBinding{.key = Qt::Key_Apostrophe, .control = true}},
        {"", std::nullopt},
        {"ctrl+", std::nullopt},
        {"ctrl+page up", KeyBinding{.key = Qt::Key_PageUp, .control = true}},
        {"ctrl+f13", KeyBinding{.key = Qt::Key_F13, .control = true}},
        {"none", KeyBinding{}},
        {"ctrl+none", std::nullopt},
        {"ctrl+banana", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ShortcutSerializer::fromStorageString(text), expected) << text;
}

TEST(ShortcutSerializer, KeyLabelsShownToTheUser) {
    const std::vector<std::pair<KeyBinding, Labels>> cases = {
        {{.key = Qt::Key_Equal, .control = true}, {"Ctrl", "+"}},
        {{.key = Qt::Key_Return, .control = true, .alt = true}, {"Ctrl", "Alt", "\xEE\x9D\x91"}},
        {{.key = Qt::Key_Delete}, {"Del"}},
        {{.key = Qt::Key_F5}, {"F5"}},
        {{.key = Qt::Key_S, .control = true, .alt = true, .shift = true, .meta = true},
         {"Ctrl", "Alt", "Shift", "Win", "S"}},
        {{.key = Qt::Key_Up}, {"\xEE\x9D\x8A"}},
        {{.key = Qt::Key_Left, .alt = true}, {"Alt", "\xEE\x9C\xAB"}},
        {{.key = Qt::Key_Escape}, {"Esc"}},
        {{.key = Qt::Key_Minus, .control = true}, {"Ctrl", "-"}},
        {{.key = Qt::Key_Backslash, .control = true}, {"Ctrl", "\\"}},
        {{.key = Qt::Key_1, .control = true, .alt = true}, {"Ctrl", "Alt", "1"}},
        {{.key = Qt::Key_PageUp}, {"page up"}},
    };
    for (const auto& [binding, labels] : cases)
        EXPECT_EQ(ShortcutSerializer::toKeyLabels(binding), labels) << ShortcutSerializer::toStorageString(binding);
}

}  // namespace
}  // namespace tolvo
