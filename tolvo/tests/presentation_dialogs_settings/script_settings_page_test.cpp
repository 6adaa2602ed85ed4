/*
 * Checks the Scripts page in both directions: clicks and picks on the page must reach the settings
 * store and its preferences, and changes made on the store must show on the page. The fixture puts
 * a real store over in-memory preferences and shows the page on top of it. A second store over the
 * same preferences then proves that values were written out and not just held in memory. The
 * remaining tests cover the wording of the execution order and the page's place in the settings
 * dialog.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QTest>

#include "core/preferences_store.h"
#include "core/shortcuts/app_shortcut_manager.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/widgets/settings/request_settings_tabs.h"
#include "presentation/widgets/settings/script_settings_page.h"
#include "settings_world.h"

namespace tolvo::testing {
namespace {

// The Scripts page over a script settings store on real (in-memory) preferences, shown.
struct ScriptSettingsPageTest : ::testing::Test {
    SettingsWorld w;
    InMemoryPreferencesStore preferences;
    // The store asks for its preferences through a callback, so they are declared before it. The
    // page is declared last and is destroyed before the store it was built on.
    ScriptSettings settings{[this] { return &preferences; }};
    std::unique_ptr<ScriptSettingsView> page;

    void SetUp() override {
        page = std::make_unique<ScriptSettingsView>(settings);
        page->resize(640, 900);
        page->show();
    }
    void click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }
    // findText gives -1 when no entry matches, and the check stops before that would clear the
    // selection. Setting the index emits currentIndexChanged, the signal that a user's pick causes
    // too.
    void choose(QComboBox* box, const QString& text) {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
    }
};

TEST_F(ScriptSettingsPageTest, AFirstStartShowsTheDefaultsAndEachChangeIsStored) {
    // The fixture never calls initialize() itself, yet the store is ready by the time the page is
    // up.
    EXPECT_TRUE(settings.isInitialized());
    EXPECT_TRUE(page->hierarchySwitch()->isChecked());
    EXPECT_TRUE(page->collectionSwitch()->isChecked());
    EXPECT_TRUE(page->folderSwitch()->isChecked());
    EXPECT_EQ(page->executionOrderText()->text(), ScriptSettingsView::executionOrderDescription(true, true));
    EXPECT_EQ(page->modePicker()->currentText(), QStringLiteral("Runtime Only"));
    EXPECT_EQ(page->modeBadge()->property("badgeKind").toString(), QStringLiteral("info"));
    EXPECT_EQ(page->timeoutPicker()->currentText(), QStringLiteral("30 sec"));
    EXPECT_FALSE(page->failSwitch()->isChecked());
    EXPECT_TRUE(page->consoleSwitch()->isChecked());

    // Switching the levels off hides their rows; on again shows them as they were.
    click(page->collectionSwitch());
    EXPECT_EQ(page->executionOrderText()->text(), ScriptSettingsView::executionOrderDescription(false, true));
    // The collection switch is already off at this point. Turning the hierarchy off and on must
    // bring that choice back, not the default, which is on.
    click(page->hierarchySwitch());
    EXPECT_FALSE(page->levelRows()->isVisible());
    EXPECT_TRUE(page->hierarchyWarning()->isVisible());
    click(page->hierarchySwitch());
    EXPECT_TRUE(page->levelRows()->isVisible());
    EXPECT_FALSE(page->collectionSwitch()->isChecked());

    choose(page->timeoutPicker(), QStringLiteral("2 min"));
    choose(page->modePicker(), QStringLiteral("Persist to Database"));
    click(page->failSwitch());
    click(page->consoleSwitch());
    // The badge was "info" for the runtime mode, and persisting to the database turns it into
    // "warning".
    EXPECT_EQ(page->modeBadge()->property("badgeKind").toString(), QStringLiteral("warning"));
    EXPECT_TRUE(
        page->modeCaption()->text().startsWith(QStringLiteral("Values that scripts set with lumo.environment")));

    // What the page set is what a fresh store reads back from the preferences.
    ScriptSettings reread{[this] { return &preferences; }};
    // This store is separate from the one behind the page and knows only what it reads from the
    // shared preferences.
    reread.initialize();
    // The "2 min" entry is stored in seconds, so 2 times 60 gives 120.
    EXPECT_EQ(reread.scriptTimeoutSeconds(), 120);
    EXPECT_EQ(reread.variablePersistenceMode(), VariablePersistenceMode::persist);
    EXPECT_FALSE(reread.runCollectionScripts());
    EXPECT_TRUE(reread.runFolderScripts());
    EXPECT_TRUE(reread.failRequestOnScriptError());
    EXPECT_FALSE(reread.enableConsoleLogging());
}

TEST_F(ScriptSettingsPageTest, ChangesMadeElsewhereShowAtOnce) {
    // No events are run between these setters and the checks, so the page has to follow the store
    // directly and not on a later turn of the event loop.
    settings.setRunFolderScripts(false);
    settings.setScriptTimeoutSeconds(90);
    EXPECT_FALSE(page->folderSwitch()->isChecked());
    EXPECT_EQ(page->executionOrderText()->text(), ScriptSettingsView::executionOrderDescription(true, false));
    // A time-out none of the offers names is shown as it is.
    EXPECT_EQ(page->timeoutPicker()->currentText(), QStringLiteral("90 sec"));
}

TEST(ScriptSettingsPageRules, TheExecutionOrderNamesTheLevelsThatRun) {
    // The first argument stands for the collection level and the second for the folder level.
    EXPECT_TRUE(ScriptSettingsView::executionOrderDescription(true, false)
                    .endsWith(QStringLiteral("Folder scripts are skipped.")));
    EXPECT_TRUE(ScriptSettingsView::executionOrderDescription(false, true)
                    .endsWith(QStringLiteral("Collection scripts are skipped.")));
    EXPECT_EQ(ScriptSettingsView::executionOrderDescription(false, false),
              QStringLiteral("Only request-level scripts will run. Both collection and folder scripts are disabled."));
}

TEST(ScriptSettingsPageDialog, TheSettingsDialogListsTheScriptsPageWhenItIsGiven) {
    SettingsWorld w;
    InMemoryPreferencesStore preferences;
    AppShortcutManager shortcuts{preferences};
    ScriptSettings settings{[&preferences] { return &preferences; }};
    // The page is supplied as a factory that gets its parent from the dialog. The lambda holds the
    // store by reference, so the store is declared before the dialog and outlives it.
    SettingsDialog dialog(
        {.shortcuts = &shortcuts,
         .requestSettings = w.settings,
         .scriptsPage = [&settings](QWidget* parent) { return new ScriptSettingsView(settings, parent); },
         .timers = &w.clock},
        SettingsCategory::scripts, nullptr);
    const auto listed = dialog.listed();
    EXPECT_NE(std::ranges::find(listed, SettingsCategory::scripts), listed.end());
    EXPECT_NE(dynamic_cast<ScriptSettingsView*>(dialog.page()), nullptr);
}

}  // namespace
}  // namespace tolvo::testing
