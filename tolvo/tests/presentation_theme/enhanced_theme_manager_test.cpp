#include "presentation/theme/enhanced_theme_manager.h"

#include <QApplication>
#include <cmath>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/colors.h"
#include "theme_fixture.h"

namespace tolvo {
namespace {

using ManagerTest = ThemeFixture;

TEST_F(ManagerTest, InitializeLoadsTheStoredConfigurationAndNotifies) {
    // The stored enums are numbers: 1 is read as dark and 2 as green. The text must be in place
    // before initialize reads it, and the counter must be attached before then to see the
    // notification.
    settings->setString("lumo_theme_config", R"({"themeMode":1,"themeColor":2})");
    ChangeCounter spy(*manager);
    manager->initialize();
    EXPECT_TRUE(manager->isInitialized());
    EXPECT_EQ(manager->config().themeMode, AppThemeMode::dark);
    EXPECT_EQ(manager->config().themeColor, AppThemeColor::green);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ManagerTest, FontSizeIsClampedAndAnUnchangedSizeNeitherSavesNorNotifies) {
    manager->initialize();
    ChangeCounter spy(*manager);
    // Sizes are kept between 11 and 18: 25 becomes 18 and 9 becomes 11. Each call changes the
    // stored value, so each one notifies.
    manager->setBaseFontSize(25);
    EXPECT_EQ(manager->config().baseFontSize, 18.0);
    manager->setBaseFontSize(9);
    EXPECT_EQ(manager->config().baseFontSize, 11.0);
    EXPECT_EQ(spy.count(), 2);

    // With the key removed, a save would put it back, so its absence at the end shows that nothing
    // was written.
    settings->remove("lumo_theme_config");
    manager->setBaseFontSize(11);
    // Comparisons with NaN are false, so limiting the range would not catch it. It has to be
    // turned away separately.
    manager->setBaseFontSize(std::nan(""));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(settings->contains("lumo_theme_config"));
}

TEST_F(ManagerTest, SettersSaveEachChange) {
    manager->initialize();
    manager->setThemeColor(AppThemeColor::teal);
    manager->setFontFamily(AppFontFamily::inter);
    manager->setThemeMode(AppThemeMode::light);
    // Persistence lets go of the first store and its pending values are flushed, then a second
    // store on the same file reads them back.
    ThemePersistence::reset();
    settings->sync();
    SettingsPreferencesStore reread(QString::fromStdString(dir.file("prefs.ini").string()));
    ThemePersistence::initialize(&reread);
    const ThemeConfig stored = ThemePersistence::loadThemeConfig();
    // The size 14.0 and the closing 1.0 were not set in this test, so they show what is saved
    // alongside the three changes.
    EXPECT_EQ(stored, (ThemeConfig{AppThemeMode::light, AppFontFamily::inter, 14.0, AppThemeColor::teal, 1.0}));
}

TEST_F(ManagerTest, BackdropWaitsForTheContextAndTheEarlyBackdrop) {
    manager->initialize();
    manager->setThemeMode(AppThemeMode::dark);
    // Without a window there is nothing to put a backdrop on, so the mode change alone makes no
    // request.
    EXPECT_EQ(backdrop->requestCount(), 0);

    QWidget window;
    manager->setContext(&window);
    EXPECT_EQ(backdrop->requestCount(), 1);
    EXPECT_EQ(window.palette().color(QPalette::Window), argb(0xFF202020));
    // Setting the same window again must not repeat the request.
    manager->setContext(&window);
    EXPECT_EQ(backdrop->requestCount(), 1);

    // A second manager that shares the recorder, so the request count goes on from 1.
    EnhancedThemeManager other({backdrop, accent, [] { return 0; }});
    // The flag is static and works once: it spares the next setContext its request and is cleared
    // by it. The mode change further down therefore asks for a backdrop again.
    EnhancedThemeManager::markEarlyMicaApplied();
    other.setContext(&window);
    EXPECT_EQ(backdrop->requestCount(), 1);
    EXPECT_FALSE(EnhancedThemeManager::earlyMicaApplied());
    other.setThemeMode(AppThemeMode::light);
    EXPECT_EQ(backdrop->requestCount(), 2);
}

TEST_F(ManagerTest, BackdropFollowsTheWindowsBuild) {
    struct Case {
        int build;
        BackdropRequest expected;
    };
    // Both thresholds are tested from each side: acrylic starts at 17134 and mica at 22000, while
    // the builds just below still get the older effect. Build 0 falls back to the solid colour as
    // well.
    const Case cases[] = {
        {0, {WindowEffect::solid, argb(0xFF202020), true}},
        {17133, {WindowEffect::solid, argb(0xFF202020), true}},
        {17134, {WindowEffect::acrylic, withOpacity(argb(0xFF2D2D2D), 0.8), true}},
        {21999, {WindowEffect::acrylic, withOpacity(argb(0xFF2D2D2D), 0.8), true}},
        {22000, {WindowEffect::mica, QColor(), true}},
    };
    manager->initialize();
    manager->setThemeMode(AppThemeMode::dark);
    QWidget window;
    manager->setContext(&window);
    for (const Case& c : cases) {
        build = c.build;
        // Becoming active makes the manager read the build again and renew the backdrop, which is
        // how each case takes effect.
        manager->didChangeAppLifecycleState(Qt::ApplicationActive);
        EXPECT_EQ(backdrop->lastRequest(), c.expected) << c.build;
    }
    const int count = backdrop->requestCount();
    manager->didChangeAppLifecycleState(Qt::ApplicationInactive);
    EXPECT_EQ(backdrop->requestCount(), count);

    // The build is still 22000 from the last case when the mode changes, so the request examined
    // is the one made after the build is lowered and the application becomes active again.
    manager->setThemeMode(AppThemeMode::light);
    build = 17134;
    manager->didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_EQ(backdrop->lastRequest(), (BackdropRequest{WindowEffect::acrylic, withOpacity(Qt::white, 0.8), false}));
}

TEST_F(ManagerTest, BrightnessChangesMatterOnlyInSystemModeWithAWindow) {
    manager->initialize();
    manager->setThemeMode(AppThemeMode::dark);
    QWidget window;
    manager->setContext(&window);
    // Taken after the window was set, since setting it may already have asked for a backdrop.
    const int count = backdrop->requestCount();
    ChangeCounter spy(*manager);

    // In a fixed mode the new brightness is still remembered, but nobody is notified and the
    // backdrop stays.
    brightness = PlatformBrightness::dark;
    manager->didChangePlatformBrightness();
    EXPECT_EQ(manager->lastPlatformBrightness(), PlatformBrightness::dark);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(backdrop->requestCount(), count);

    manager->setThemeMode(AppThemeMode::system);
    // Changing the mode sends a notification of its own, which must not be counted with the one
    // for the brightness.
    spy.clear();
    brightness = PlatformBrightness::light;
    manager->didChangePlatformBrightness();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(manager->isDark());
    EXPECT_EQ(backdrop->lastRequest()->dark, false);
    // The same brightness reported twice counts as no change.
    manager->didChangePlatformBrightness();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ManagerTest, AccentFollowsTheSystemOnlyForWindowsBlue) {
    manager->initialize();
    // With no system shades available, all shades of the swatch are the same blue.
    EXPECT_EQ(manager->accentColor(), AccentSwatch::uniform(argb(0xFF0078D4)));
    const AccentSwatch system{argb(0xFF111111), argb(0xFF222222), argb(0xFF333333), argb(0xFF444444),
                              argb(0xFF555555), argb(0xFF666666), argb(0xFF777777)};
    // No notification follows, so the manager must ask for the system shades each time the accent
    // is read.
    accent->shades = system;
    EXPECT_EQ(manager->accentColor(), system);
    // The system shades are still set here, but a colour other than the blue ignores them and uses
    // its own swatch.
    manager->setThemeColor(AppThemeColor::red);
    EXPECT_EQ(manager->accentColor(), AppColors::getThemeAccentColor(AppThemeColor::red));
    EXPECT_EQ(manager->accentColor().light, argb(0xFFE54855));
}

TEST_F(ManagerTest, FontScaleIsTheBaseSizeOverFourteen) {
    manager->initialize();
    for (const auto& [size, scale] : {std::pair{14.0, 1.0}, {11.0, 11.0 / 14.0}, {18.0, 18.0 / 14.0}}) {
        manager->setBaseFontSize(size);
        EXPECT_DOUBLE_EQ(manager->fontScale(), scale);
    }
    // The manager still has size 18 from the last round of the loop: 18 / 14 = 1.2857.
    EXPECT_NEAR(manager->fontScale(), 1.2857, 1e-4);
}

TEST_F(ManagerTest, GeneratedThemesCarryTheirColours) {
    manager->initialize();
    manager->setThemeColor(AppThemeColor::purple);
    const FluentTheme dark = manager->generateDarkTheme();
    const FluentTheme light = manager->generateLightTheme();
    EXPECT_TRUE(dark.dark);
    EXPECT_EQ(dark.windowBackground, argb(0xFF202020));
    EXPECT_EQ(light.windowBackground, argb(0xFFF6F6F6));
    EXPECT_EQ(dark.selectionColor, withOpacity(argb(0xFF8764B8), 0.3));
    EXPECT_EQ(light.buttonBackground.resolve(false, true, true), argb(0xFFEDEBE9));
    EXPECT_EQ(dark.filledButtonBackground.resolve(false, true, false), argb(0xFF5B2C87));
    // With the three flags all set, the colour of the first one wins.
    EXPECT_EQ(dark.filledButtonBackground.resolve(true, true, true), argb(0xFF8A8886));
    EXPECT_EQ(light.navigationIcon.resolve(false, false, true), argb(0xFF1A1A1A));
    // The second flag outranks the third: adding it changes the colour from 0xFF1A1A1A to
    // 0xFF5C5C5C.
    EXPECT_EQ(light.navigationIcon.resolve(false, true, true), argb(0xFF5C5C5C));
    EXPECT_EQ(dark.dialogBarrier.alpha(), 130);
    EXPECT_DOUBLE_EQ(dark.dialogTitle.size, 18.0);
    EXPECT_EQ(dark.dialogTitle.weight, 600);

    // The themes above are separate values that do not change afterwards, so a new one is
    // generated. Its window background is fully transparent, which lets the system's backdrop show
    // through.
    EnhancedThemeManager::setMicaAvailable(true);
    EXPECT_EQ(manager->generateDarkTheme().windowBackground.alpha(), 0);
}

TEST_F(ManagerTest, TheApplicationPaletteFollowsTheMode) {
    manager->initialize();
    manager->setThemeMode(AppThemeMode::light);
    // Applies the current mode at once, as the check straight after it needs, and again at each
    // later change of mode.
    followThemeInApplication(*manager);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), argb(0xFFF6F6F6));
    manager->setThemeMode(AppThemeMode::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), argb(0xFF202020));
    EXPECT_EQ(QApplication::palette().color(QPalette::Text), argb(0xFFFFFFFF));
}

}  // namespace
}  // namespace tolvo
