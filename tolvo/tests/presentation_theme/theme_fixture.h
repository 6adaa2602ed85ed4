/*
 * Gives each test a theme manager over a settings file in a temporary directory and resets the
 * static state around it. SetUp prepares ThemePersistence, the brightness reader and the Mica flag
 * before it builds the manager, and TearDown destroys the manager before it takes them away.
 * Brightness and build are read through callbacks, so a test can change the fields while the
 * manager lives.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/settings_preferences_store.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_persistence.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "testing/temp_dir.h"

namespace tolvo {

// Counts the theme manager's change notifications.
struct ChangeCounter {
    explicit ChangeCounter(EnhancedThemeManager& manager) {
        // The lambda keeps this counter's address for as long as the manager lives, so the counter
        // must not be moved and the manager must not signal a change after it is gone.
        QObject::connect(&manager, &EnhancedThemeManager::changed, &manager, [this] { ++count_; });
    }
    int count() const { return count_; }
    void clear() { count_ = 0; }
    int count_ = 0;
};

class FakeAccentSource : public AccentColorSource {
public:
    std::optional<AccentSwatch> shades;
    std::optional<AccentSwatch> readShades() const override { return shades; }
};

// A theme manager over a real settings file, with a recording backdrop, a fake accent
// source, and a platform brightness and Windows build the test controls.
class ThemeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ThemePersistence::reset();
        settings = std::make_unique<SettingsPreferencesStore>(QString::fromStdString(dir.file("prefs.ini").string()));
        ThemePersistence::initialize(settings.get());
        setPlatformBrightnessReader([this] { return brightness; });
        EnhancedThemeManager::setMicaAvailable(false);
        manager = std::make_unique<EnhancedThemeManager>(
            EnhancedThemeManager::Platform{backdrop, accent, [this] { return build; }});
    }
    void TearDown() override {
        manager.reset();
        // The reader captures the fixture, so it is dropped before the fixture ends.
        setPlatformBrightnessReader({});
        ThemePersistence::reset();
        // The flag is static and would carry over into the next test, so throwaway managers take a
        // window until it clears.
        while (EnhancedThemeManager::earlyMicaApplied()) {
            QWidget w;
            EnhancedThemeManager(EnhancedThemeManager::Platform{}).setContext(&w);
        }
        EnhancedThemeManager::setMicaAvailable(false);
    }

    testkit::TempDir dir;
    std::unique_ptr<SettingsPreferencesStore> settings;
    PlatformBrightness brightness = PlatformBrightness::light;
    int build = 0;
    std::shared_ptr<SolidColorBackdrop> backdrop = std::make_shared<SolidColorBackdrop>();
    std::shared_ptr<FakeAccentSource> accent = std::make_shared<FakeAccentSource>();
    std::unique_ptr<EnhancedThemeManager> manager;
};

}  // namespace tolvo
