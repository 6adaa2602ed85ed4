/*
 * Checks that script settings are read from a preferences store, clamped to their limits, written
 * back and announced to listeners. The fixture joins one in-memory store to one settings object
 * and counts notifications. Values meant to be loaded have to be in the store before initialize is
 * called.
 */
#include <gtest/gtest.h>

#include "features/scripts/domain/services/script_settings.h"

namespace tolvo {
namespace {

struct SettingsTest : ::testing::Test {
    InMemoryPreferencesStore store;
    // The callback returns the address of store, which is declared first and so outlives settings.
    ScriptSettings settings{[this] { return &store; }};
    int notices = 0;
    void SetUp() override {
        settings.addListener([this] { ++notices; });
    }
};

TEST_F(SettingsTest, LoadsStoredValuesOnce) {
    // The capitalised "Persist" is not recognised and gives runtimeOnly; the setter writes
    // "persist". The timeout of 0 is raised to 1 second, hence 1000 ms in the config.
    store.setString(ScriptSettings::kModeKey, "Persist");
    store.setBool(ScriptSettings::kFailKey, true);
    store.setDouble(ScriptSettings::kTimeoutKey, 0);
    settings.initialize();
    EXPECT_EQ(settings.variablePersistenceMode(), VariablePersistenceMode::runtimeOnly);
    EXPECT_TRUE(settings.failRequestOnScriptError());
    EXPECT_EQ(settings.scriptTimeoutSeconds(), 1);
    EXPECT_EQ(notices, 1);
    settings.initialize();
    EXPECT_EQ(notices, 1);
    const auto config = settings.toExecutionConfig();
    EXPECT_TRUE(config.failOnPreRequestScriptError);
    EXPECT_TRUE(config.failOnPostResponseScriptError);
    EXPECT_TRUE(config.enablePreRequestScripts);
    EXPECT_EQ(config.timeout, std::chrono::milliseconds(1000));
}

TEST_F(SettingsTest, SettersClampWriteAndNotifyOnChangeOnly) {
    settings.initialize();
    settings.setScriptTimeoutSeconds(500);
    EXPECT_EQ(store.getDouble(ScriptSettings::kTimeoutKey), 300);
    settings.setScriptTimeoutSeconds(2.5);
    EXPECT_EQ(settings.scriptTimeout(), std::chrono::milliseconds(2500));
    // Repeating the current value 2.5 must not notify.
    const int before = notices;
    settings.setScriptTimeoutSeconds(2.5);
    EXPECT_EQ(notices, before);
    settings.setVariablePersistenceMode(VariablePersistenceMode::persist);
    EXPECT_EQ(store.getString(ScriptSettings::kModeKey), "persist");
    settings.setRunFolderScripts(false);
    EXPECT_EQ(store.getBool(ScriptSettings::kFolderKey), false);
}

TEST(ScriptSettingsText, FormatsTimeouts) {
    // Minutes are whole and rounded down: 90 / 60 gives 1, so 90 seconds reads "1 min".
    const std::pair<int, std::string> cases[] = {{5, "5 sec"},  {30, "30 sec"}, {60, "1 min"},
                                                 {90, "1 min"}, {120, "2 min"}, {300, "5 min"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(ScriptSettings::formatTimeout(seconds), text);
}

}  // namespace
}  // namespace tolvo
