/*
 * Checks how keyboard shortcuts are loaded from preferences, changed, saved and matched against
 * key presses. The base fixture joins an in-memory store to a manager and counts its change
 * notices; tests put JSON in the store before initialize(), or change bindings and read the JSON
 * back. The derived fixture adds callbacks that record which action ran, and two flags that stand
 * for the typing and tree focus state. A second manager on the same store plays the part of the
 * next start.
 */
#include "core/shortcuts/app_shortcut_manager.h"

#include <gtest/gtest.h>

#include <Qt>
#include <string>

#include "common/json/ordered_json.h"
#include "core/event_loop.h"
#include "core/preferences_store.h"
#include "testing/event_loop_wait.h"
#include "tests/core/testing_log_destination.h"

namespace tolvo {
namespace {

using A = ShortcutAction;

const KeyBinding kCtrlW{.key = Qt::Key_W, .control = true};
const KeyBinding kF5{.key = Qt::Key_F5};

// The store is declared before the manager, which is built on it and must not outlive it. The log
// sink used below comes from the base class.
class Manager : public RecordingDestinationTest {
protected:
    InMemoryPreferencesStore prefs;
    AppShortcutManager manager{prefs};
    int notices = 0;

    // The base set-up has to run first. The connection ends with the manager, a member of this
    // fixture, so the captured pointer stays valid for as long as notices can arrive.
    void SetUp() override {
        RecordingDestinationTest::SetUp();
        QObject::connect(&manager, &AppShortcutManager::changed, [this] { ++notices; });
    }
    void store(const std::string& text) { prefs.setString(AppShortcutManager::kPreferenceKey, text); }
    // Needs a value in the store, since the optional is dereferenced unchecked. Members keep their
    // order, which lets tests compare the dumped text exactly.
    tolvo::common::OrderedJson stored() const {
        return tolvo::common::OrderedJson::parse(*prefs.getString(AppShortcutManager::kPreferenceKey));
    }
    std::size_t warnings(const std::string& message) const {
        return std::count_if(sink->calls.begin(), sink->calls.end(), [&](const auto& c) {
            return c.message == message && c.level == LogLevel::warn && c.component == "ShortcutManager";
        });
    }
};

TEST_F(Manager, WithNothingStoredEverythingIsOnAndDefault) {
    manager.initialize();
    EXPECT_EQ(notices, 1) << "initialising notifies even when nothing was loaded";
    EXPECT_TRUE(manager.enabled());
    for (const auto action : allShortcutActions()) {
        EXPECT_FALSE(manager.isCustomized(action));
        EXPECT_EQ(manager.getBinding(action), ShortcutDefinitions::getDefault(action));
    }
}

// Five bindings are stored and four remain: the unknown action is dropped without a warning, and
// the entries after it still load.
TEST_F(Manager, LoadsTheSwitchAndBindingsInStoredOrderSkippingWhatItDoesNotKnow) {
    store(R"({"enabled": false, "bindings": {"openSettings": "f5", "noSuchAction": "ctrl+q",
              "sendRequest": "ctrl+page up", "saveRequest": "ctrl+s", "closeTab": "alt+w"}})");
    manager.initialize();
    EXPECT_FALSE(manager.enabled());
    EXPECT_EQ(manager.getBinding(A::openSettings), kF5);
    EXPECT_EQ(manager.getBinding(A::sendRequest), (KeyBinding{.key = Qt::Key_PageUp, .control = true}));
    EXPECT_TRUE(manager.isCustomized(A::saveRequest)) << "a stored default still counts as customised";
    ASSERT_EQ(manager.customBindings().size(), 4u);
    EXPECT_EQ(manager.customBindings()[0].first, A::openSettings);
    EXPECT_EQ(manager.customBindings()[3].first, A::closeTab);
    EXPECT_EQ(warnings("Error loading preferences"), 0u);
}

TEST_F(Manager, SwitchAloneKeepsTheDefaults) {
    store(R"({"enabled": false})");
    manager.initialize();
    EXPECT_FALSE(manager.enabled());
    EXPECT_TRUE(manager.customBindings().empty());
}

// The switch is read before the bindings, and a bad value ends the load without undoing what was
// read before it. A switch of "no" therefore leaves no bindings, though one follows it. In the
// last case the switch and openSettings are kept, the 7 stops the load, and closeTab is not
// reached, which gives one binding.
TEST_F(Manager, BrokenStoredValuesStopTheLoadWhereTheyAreWithOneWarning) {
    struct Case {
        std::string stored;
        bool enabled;
        std::size_t bindings;
    };
    const std::vector<Case> cases = {
        {"not json", true, 0},
        {"[1, 2]", true, 0},
        {R"({"enabled": "no", "bindings": {"openSettings": "f5"}})", true, 0},
        {R"({"enabled": false, "bindings": []})", false, 0},
        {R"({"enabled": false, "bindings": {"openSettings": "f5", "saveRequest": 7, "closeTab": "alt+w"}})", false, 1},
    };
    for (const auto& c : cases) {
        // Fresh preferences and a cleared log keep the cases apart, so the count of one warning
        // belongs to this case alone.
        InMemoryPreferencesStore fresh;
        fresh.setString(AppShortcutManager::kPreferenceKey, c.stored);
        AppShortcutManager m(fresh);
        sink->calls.clear();
        m.initialize();
        EXPECT_EQ(m.enabled(), c.enabled) << c.stored;
        EXPECT_EQ(m.customBindings().size(), c.bindings) << c.stored;
        EXPECT_EQ(warnings("Error loading preferences"), 1u) << c.stored;
    }
}

// A stored value far larger than any configuration (edited by hand or damaged) is read off the
// UI loop: what it binds applies when the notice comes. A change made before that is saved whole
// over the stored text, and is what stays.
TEST_F(Manager, AValueFarLargerThanAnyConfigurationIsReadOffTheLoopAndAChangeMadeMeanwhileStays) {
    std::string members;
    // None of these names is an action, so they add bulk but no bindings; openSettings, placed
    // last, shows that the value was read to its end.
    for (int i = 0; i < 20000; ++i) members += "\"member" + std::to_string(i) + "\": \"ctrl+q\", ";
    store(R"({"enabled": false, "bindings": {)" + members + R"("openSettings": "f5"}})");
    // Guards the premise: at or below this size the test would no longer exercise the read off the
    // loop.
    ASSERT_GT(prefs.getString(AppShortcutManager::kPreferenceKey)->size(), AppShortcutManager::kReadInPlaceBytes);
    manager.initialize();
    // initialize() returns before the value is applied, so the loop has to turn until the notice
    // arrives; checking sooner would see the defaults.
    ASSERT_TRUE(runEventLoopUntil([&] { return notices == 1; }, 60000));
    EXPECT_FALSE(manager.enabled());
    ASSERT_EQ(manager.customBindings().size(), 1u);
    EXPECT_EQ(manager.getBinding(A::openSettings), kF5);
    EXPECT_EQ(warnings("Error loading preferences"), 0u);

    AppShortcutManager next(prefs);
    int nextNotices = 0;
    QObject::connect(&next, &AppShortcutManager::changed, [&] { ++nextNotices; });
    next.initialize();
    EXPECT_EQ(nextNotices, 0) << "the notice follows the read";
    // Made while the read is still under way. It notifies at once and the finished read notifies
    // again, which is why two notices are awaited below.
    next.rebind(A::closeTab, {.key = Qt::Key_Q, .control = true});
    ASSERT_TRUE(runEventLoopUntil([&] { return nextNotices == 2; }, 60000));
    // The large value says false and binds openSettings. Neither shows up, so the late result was
    // discarded whole rather than merged with the change.
    EXPECT_TRUE(next.enabled());
    ASSERT_EQ(next.customBindings().size(), 1u);
    EXPECT_EQ(next.customBindings()[0].first, A::closeTab);
    EXPECT_EQ(stored().dump(), R"({"enabled":true,"bindings":{"closeTab":"ctrl+q"}})");
}

TEST_F(Manager, ChangesWriteTheWholeConfigurationAndNotify) {
    manager.rebind(A::openSettings, kF5);
    manager.rebind(A::closeTab, {.key = Qt::Key_Q, .control = true});
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(stored().dump(), R"({"enabled":true,"bindings":{"openSettings":"f5","closeTab":"ctrl+q"}})");

    // Giving an action its default binding drops the entry instead of storing the default. This
    // differs from loading, where a stored default is kept as a custom binding.
    manager.rebind(A::openSettings, ShortcutDefinitions::getDefault(A::openSettings));
    EXPECT_FALSE(manager.isCustomized(A::openSettings)) << "rebinding to the default removes the entry";
    EXPECT_EQ(stored()["bindings"].dump(), R"({"closeTab":"ctrl+q"})");

    manager.setEnabled(false);
    EXPECT_EQ(stored().dump(), R"({"enabled":false,"bindings":{"closeTab":"ctrl+q"}})");

    manager.resetToDefault(A::saveRequest);  // nothing to reset still writes and notifies
    // Three rebinds, one switch change and this reset make five notices.
    EXPECT_EQ(notices, 5);

    // Clears the bindings but leaves the switch as it was, here off, and the next start reads it
    // as off too.
    manager.resetAllToDefaults();
    EXPECT_EQ(stored().dump(), R"({"enabled":false,"bindings":{}})");
    EXPECT_TRUE(manager.customBindings().empty());

    AppShortcutManager reloaded(prefs);
    reloaded.initialize();
    EXPECT_FALSE(reloaded.enabled());
}

TEST_F(Manager, BindingOnAKeyOutsideTheNamedTableSurvivesTheNextStart) {
    manager.rebind(A::openSettings, {.key = Qt::Key_PageUp, .control = true});
    // The key is stored by a name with a space in it. The load must turn that same text back into
    // the key, or the binding would be lost at the next start.
    EXPECT_EQ(stored()["bindings"]["openSettings"], "ctrl+page up");
    AppShortcutManager next(prefs);
    next.initialize();
    EXPECT_EQ(next.getBinding(A::openSettings), (KeyBinding{.key = Qt::Key_PageUp, .control = true}));
}

// "Already used by ... Saving will reassign it.": the key moves, and the action it came from binds
// nothing (stored as such) until it is rebound or reset.
TEST_F(Manager, RebindingToAKeyInUseTakesItFromTheOtherAction) {
    // Ctrl+S is the default of saveRequest, so this takes a key from an action that had no stored
    // entry.
    const KeyBinding ctrlS{.key = Qt::Key_S, .control = true};
    manager.rebind(A::searchTabs, ctrlS);
    EXPECT_EQ(manager.getBinding(A::searchTabs), ctrlS);
    EXPECT_FALSE(manager.getBinding(A::saveRequest).bound());
    EXPECT_EQ(manager.findConflict(ctrlS, A::searchTabs), std::nullopt);
    // The action that lost the key gets an explicit "none". Leaving it out would bring its default
    // back on the next load, and two actions would share Ctrl+S.
    EXPECT_EQ(stored()["bindings"].dump(), R"({"saveRequest":"none","searchTabs":"ctrl+s"})");

    ShortcutCallbacks callbacks;
    std::vector<A> ran;
    // Giving each action a callback means the bindings alone decide which one runs.
    for (const auto action : allShortcutActions()) callbacks.set(action, [&ran, action] { ran.push_back(action); });
    EXPECT_EQ(manager.handleKeyEvent({.key = Qt::Key_S, .control = true}, callbacks, {}), KeyResult::handled);
    EXPECT_EQ(ran, std::vector<A>{A::searchTabs});

    AppShortcutManager next(prefs);
    next.initialize();
    EXPECT_FALSE(next.getBinding(A::saveRequest).bound()) << "the unbound action stays unbound";
    // The reset replaces the stored "none", so the default applies again.
    next.resetToDefault(A::saveRequest);
    EXPECT_EQ(next.getBinding(A::saveRequest), ctrlS);
}

TEST_F(Manager, FindConflictNamesTheFirstOtherActionWithThatBinding) {
    EXPECT_EQ(manager.findConflict(kCtrlW, A::openSettings), A::closeTab);
    EXPECT_EQ(manager.findConflict(kCtrlW, A::closeTab), std::nullopt) << "the action itself is skipped";
    manager.rebind(A::openSettings, kCtrlW);  // Close Tab gives the key up
    EXPECT_EQ(manager.findConflict(kCtrlW, A::openSettings), std::nullopt);
    // Asked on behalf of closeTab, the same key now reports openSettings, because the earlier
    // rebind moved it there.
    EXPECT_EQ(manager.findConflict(kCtrlW, A::closeTab), A::openSettings);
    manager.setEnabled(false);
    EXPECT_EQ(manager.findConflict(kCtrlW, A::closeTab), A::openSettings) << "the switch plays no part";
}

// The dispatch, with a callback that records which action ran.
class Dispatch : public Manager {
protected:
    ShortcutCallbacks callbacks;
    std::vector<A> ran;
    bool typing = false;
    bool tree = false;

    void SetUp() override {
        Manager::SetUp();
        for (const auto action : allShortcutActions()) {
            // These five navigation actions get no callback, so a test can tell a key that is
            // merely taken from one that runs an action.
            if (action == A::nextItem || action == A::previousItem || action == A::expandItem ||
                action == A::collapseItem || action == A::selectItem)
                continue;
            callbacks.set(action, [this, action] { ran.push_back(action); });
        }
    }
    // The two focus questions are answered when the press is handled, so a test can change typing
    // or tree between presses without rebuilding anything.
    KeyResult press(KeyPress p) {
        return manager.handleKeyEvent(p, callbacks, {[this] { return typing; }, [this] { return tree; }});
    }
};

TEST_F(Dispatch, ExactModifiersPickTheAction) {
    EXPECT_EQ(press({.key = Qt::Key_S, .control = true}), KeyResult::handled);
    EXPECT_EQ(press({.key = Qt::Key_S, .control = true, .shift = true}), KeyResult::ignored) << "extra Shift";
    // Alt makes this forceCloseTab rather than closeTab on Ctrl+W. Modifiers are matched as a
    // whole, so a binding with fewer of them does not catch the press.
    EXPECT_EQ(press({.key = Qt::Key_W, .control = true, .alt = true}), KeyResult::handled);
    EXPECT_EQ(press({.key = Qt::Key_9, .control = true}), KeyResult::handled);
    EXPECT_EQ(press({.key = Qt::Key_S, .control = true, .repeat = true}), KeyResult::ignored) << "a repeat";
    EXPECT_EQ(press({.key = Qt::Key_S, .control = true, .keyDown = false}), KeyResult::ignored) << "a release";
    EXPECT_EQ(press({.key = Qt::Key_Q, .control = true}), KeyResult::ignored);
    EXPECT_EQ(ran, (std::vector<A>{A::saveRequest, A::forceCloseTab, A::switchToLastTab}));
}

TEST_F(Dispatch, TypingSilencesTheItemShortcutsButNotTheOthers) {
    typing = true;
    // Tree focus is on as well, so the ignored presses below are due to typing and not to a
    // missing tree focus.
    tree = true;
    for (const int key : {Qt::Key_X, Qt::Key_C, Qt::Key_V, Qt::Key_D, Qt::Key_E, Qt::Key_N})
        EXPECT_EQ(press({.key = key, .control = true}), KeyResult::ignored) << key;
    EXPECT_EQ(press({.key = Qt::Key_Down}), KeyResult::ignored) << "the text field moves its own caret";
    EXPECT_EQ(press({.key = Qt::Key_S, .control = true}), KeyResult::handled) << "Ctrl+S in the code editor saves";
    EXPECT_EQ(press({.key = Qt::Key_Delete}), KeyResult::handled) << "delete is not silent while typing";
    EXPECT_EQ(ran, (std::vector<A>{A::saveRequest, A::deleteItem}));
}

TEST_F(Dispatch, TreeShortcutsNeedTheTreeFocused) {
    const std::vector<KeyPress> treeKeys = {{.key = Qt::Key_X, .control = true}, {.key = Qt::Key_C, .control = true},
                                            {.key = Qt::Key_V, .control = true}, {.key = Qt::Key_Delete},
                                            {.key = Qt::Key_Right, .alt = true}, {.key = Qt::Key_Left, .alt = true}};
    // Without tree focus the keys are reported as ignored, which leaves them to whatever else
    // handles the press.
    for (const auto& k : treeKeys) EXPECT_EQ(press(k), KeyResult::ignored);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(press({.key = Qt::Key_D, .control = true}), KeyResult::handled) << "duplicate needs no tree focus";
    tree = true;
    for (const auto& k : treeKeys) EXPECT_EQ(press(k), KeyResult::handled);
    // The list follows the order of the presses: duplicateItem ran before the tree was focused,
    // then the six tree keys in the order of treeKeys.
    EXPECT_EQ(ran, (std::vector<A>{A::duplicateItem, A::cutItem, A::copyItem, A::pasteItem, A::deleteItem, A::expandAll,
                                   A::collapseAll}));
}

// The result is handled although no callback exists for these keys and the tree flag is still
// false. It takes typing, as tested above, or the switch being off to let them through.
TEST_F(Dispatch, TreeNavigationKeysAreTakenWithoutAnAction) {
    for (const int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left, Qt::Key_Return})
        EXPECT_EQ(press({.key = key}), KeyResult::handled) << key;
    EXPECT_TRUE(ran.empty());
}

// A rebinding takes the keys from the other action; stored bindings (of an older version, or
// written by hand) can still share them.
TEST_F(Dispatch, TheEarlierActionWinsASharedBindingAndAnActionWithoutCallbackPassesItOn) {
    // Loading does not settle conflicts the way rebind() does. openSettings now shares Ctrl+W with
    // closeTab's default, and globalFind shares Ctrl+C with copyItem, which needs the tree focus
    // that is missing here.
    store(R"({"enabled": true, "bindings": {"openSettings": "ctrl+w", "globalFind": "ctrl+c"}})");
    manager.initialize();
    EXPECT_EQ(press({.key = Qt::Key_W, .control = true}), KeyResult::handled);
    EXPECT_EQ(ran, (std::vector<A>{A::closeTab}));

    // An empty callback counts as none, so the search goes past closeTab to the next action on
    // Ctrl+W, openSettings.
    callbacks.set(A::closeTab, {});
    EXPECT_EQ(press({.key = Qt::Key_W, .control = true}), KeyResult::handled);
    EXPECT_EQ(ran.back(), A::openSettings);

    // A silenced action ends the search: the later action on the same keys does not run.
    EXPECT_EQ(press({.key = Qt::Key_C, .control = true}), KeyResult::ignored);
    EXPECT_EQ(ran.back(), A::openSettings);
}

TEST_F(Dispatch, DisabledShortcutsIgnoreEveryPress) {
    manager.setEnabled(false);
    EXPECT_EQ(press({.key = Qt::Key_S, .control = true}), KeyResult::ignored);
    // The switch is checked ahead of the navigation keys too, which would otherwise be taken even
    // without a callback.
    EXPECT_EQ(press({.key = Qt::Key_Down}), KeyResult::ignored);
    EXPECT_TRUE(ran.empty());
}

TEST_F(Dispatch, CustomBindingsReplaceTheDefault) {
    manager.rebind(A::saveRequest, kF5);
    // The default key is given up completely: Ctrl+S neither saves nor counts as handled once the
    // action has moved to F5.
    EXPECT_EQ(press({.key = Qt::Key_S, .control = true}), KeyResult::ignored);
    EXPECT_EQ(press({.key = Qt::Key_F5}), KeyResult::handled);
    EXPECT_EQ(ran, (std::vector<A>{A::saveRequest}));
}

}  // namespace
}  // namespace tolvo
