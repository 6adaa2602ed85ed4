#include "core/theme/theme_persistence.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <memory>

#include "core/settings_preferences_store.h"
#include "core/theme/platform_brightness.h"
#include "testing/temp_dir.h"

namespace tolvo {
namespace {

class ThemePersistenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThemePersistence::reset();
        settings = openStore();
        ThemePersistence::initialize(settings.get());
    }
    void TearDown() override { ThemePersistence::reset(); }

    QString iniPath() const { return QString::fromStdString(dir.file("prefs.ini").string()); }
    std::unique_ptr<SettingsPreferencesStore> openStore() const {
        return std::make_unique<SettingsPreferencesStore>(iniPath());
    }
    // What another process would read from the file now.
    QVariant storedValue(const char* key) const {
        settings->sync();
        return QSettings(iniPath(), QSettings::IniFormat).value(QString::fromLatin1(key));
    }
    nlohmann::json storedConfigJson() const {
        return nlohmann::json::parse(storedValue(ThemePersistence::kConfigKey).toString().toStdString());
    }
    // Written as another process (or an older version) would have left it.
    void store(const char* key, const QVariant& value) {
        QSettings file(iniPath(), QSettings::IniFormat);
        file.setValue(QString::fromLatin1(key), value);
        file.sync();
        settings = openStore();
        ThemePersistence::initialize(settings.get());
    }

    testkit::TempDir dir;
    std::unique_ptr<SettingsPreferencesStore> settings;
};

TEST_F(ThemePersistenceTest, FirstStartWritesAndReturnsTheDefaultConfiguration) {
    EXPECT_EQ(ThemePersistence::loadThemeConfig(), ThemeConfig{});
    const std::string text = storedValue(ThemePersistence::kConfigKey).toString().toStdString();
    EXPECT_EQ(text, R"({"themeMode":2,"fontFamily":0,"baseFontSize":14.0,"themeColor":0,"zoomLevel":1.0})");
}

TEST_F(ThemePersistenceTest, MigratesOlderKeysAndKeepsThem) {
    store(ThemePersistence::kLegacyFontSizeKey, 1);
    store(ThemePersistence::kLegacyThemeModeKey, 1);
    store(ThemePersistence::kLegacyThemeColorKey, 4);

    const ThemeConfig expected{AppThemeMode::dark, AppFontFamily::segoeUI, 12.0, AppThemeColor::red, 1.0};
    EXPECT_EQ(ThemePersistence::loadThemeConfig(), expected);
    EXPECT_EQ(ThemeConfig::fromJson(storedConfigJson()).value(), expected);
    EXPECT_EQ(storedValue(ThemePersistence::kLegacyFontSizeKey).toInt(), 1);
    EXPECT_EQ(storedValue(ThemePersistence::kLegacyThemeModeKey).toInt(), 1);
    EXPECT_EQ(storedValue(ThemePersistence::kLegacyThemeColorKey).toInt(), 4);
}

TEST_F(ThemePersistenceTest, OlderKeysOutOfRangeGiveTheirDefaults) {
    store(ThemePersistence::kLegacyThemeModeKey, 7);
    store(ThemePersistence::kLegacyFontFamilyKey, -1);
    store(ThemePersistence::kLegacyThemeColorKey, QStringLiteral("teal"));
    EXPECT_EQ(ThemePersistence::loadThemeMode(), AppThemeMode::system);
    EXPECT_EQ(ThemePersistence::loadFontFamily(), AppFontFamily::segoeUI);
    EXPECT_EQ(ThemePersistence::loadThemeColor(), AppThemeColor::windowsBlue);
}

struct StoredTextCase {
    const char* name;
    const char* text;
    ThemeConfig expected;
};

class StoredTextTest : public ThemePersistenceTest, public ::testing::WithParamInterface<StoredTextCase> {};

TEST_P(StoredTextTest, ReadsTheStoredTextWithoutWriting) {
    store(ThemePersistence::kConfigKey, QString::fromLatin1(GetParam().text));
    EXPECT_EQ(ThemePersistence::loadThemeConfig(), GetParam().expected);
    EXPECT_EQ(storedValue(ThemePersistence::kConfigKey).toString().toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredTextTest,
    ::testing::Values(
        StoredTextCase{"olderFontSizeAndUnknownFamily",
                       R"({"themeMode":1,"fontFamily":6,"fontSize":0})",
                       {AppThemeMode::dark, AppFontFamily::segoeUI, 10.0, AppThemeColor::windowsBlue, 1.0}},
        StoredTextCase{"unclampedSizeClampedZoom",
                       R"({"baseFontSize":30,"zoomLevel":2.5})",
                       {AppThemeMode::light, AppFontFamily::segoeUI, 30.0, AppThemeColor::windowsBlue, 1.3}},
        StoredTextCase{"everyField",
                       R"({"themeMode":0,"fontFamily":3,"baseFontSize":16.0,"themeColor":7,"zoomLevel":0.8})",
                       {AppThemeMode::light, AppFontFamily::inter, 16.0, AppThemeColor::pink, 0.8}},
        StoredTextCase{"modeOutOfRange", R"({"themeMode":5})", ThemeConfig{}},
        StoredTextCase{"colorOutOfRange", R"({"themeColor":8})", ThemeConfig{}},
        StoredTextCase{"negativeFamily", R"({"fontFamily":-1})", ThemeConfig{}},
        StoredTextCase{"fractionalIndex", R"({"themeMode":1.5})", ThemeConfig{}},
        StoredTextCase{"array", "[]", ThemeConfig{}}, StoredTextCase{"notJson", "{themeMode", ThemeConfig{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThemePersistenceTest, AFailedLoadIsCachedForTheRestOfTheRun) {
    store(ThemePersistence::kConfigKey, QString::fromLatin1(R"({"themeMode":5})"));
    EXPECT_EQ(ThemePersistence::loadThemeConfig(), ThemeConfig{});
    store(ThemePersistence::kConfigKey, QString::fromLatin1(R"({"themeMode":1})"));
    EXPECT_EQ(ThemePersistence::loadThemeConfig(), ThemeConfig{});
}

TEST_F(ThemePersistenceTest, SaveWritesTheJsonAndReplacesTheCache) {
    const ThemeConfig config{AppThemeMode::dark, AppFontFamily::inter, 16.0, AppThemeColor::teal, 1.0};
    ASSERT_TRUE(ThemePersistence::saveThemeConfig(config));
    EXPECT_EQ(ThemePersistence::cachedConfig(), config);
    EXPECT_EQ(
        storedConfigJson(),
        nlohmann::json::parse(R"({"themeMode":1,"fontFamily":3,"baseFontSize":16.0,"themeColor":5,"zoomLevel":1.0})"));
    ThemePersistence::reset();
    auto again = openStore();
    ThemePersistence::initialize(again.get());
    EXPECT_EQ(ThemePersistence::loadThemeConfig(), config);
}

TEST_F(ThemePersistenceTest, AFailedSaveReturnsFalseAndKeepsTheCache) {
    const ThemeConfig first = ThemePersistence::loadThemeConfig();
    struct RefusingStore : InMemoryPreferencesStore {
        void setString(const std::string&, const std::string&) override { throw std::runtime_error("disk full"); }
    } unwritable;
    ThemePersistence::initialize(&unwritable);
    EXPECT_FALSE(ThemePersistence::saveThemeConfig(first.copyWith({.themeMode = AppThemeMode::dark})));
    EXPECT_EQ(ThemePersistence::loadThemeConfig(), first);
}

TEST(ThemeConfigTest, TextFormAndCopyWith) {
    const ThemeConfig config;
    EXPECT_EQ(config.toString(),
              "ThemeConfig(themeMode: AppThemeMode.system, fontFamily: AppFontFamily.segoeUI, baseFontSize: 14.0, "
              "themeColor: AppThemeColor.windowsBlue, zoomLevel: 1.0)");
    ThemeConfig zoomed = config;
    zoomed.zoomLevel = 1.2;
    const ThemeConfig copy = zoomed.copyWith({.baseFontSize = 12.5, .themeColor = AppThemeColor::green});
    EXPECT_EQ(copy, (ThemeConfig{AppThemeMode::system, AppFontFamily::segoeUI, 12.5, AppThemeColor::green, 1.2}));
}

TEST(ThemeConfigTest, SystemModeFollowsThePlatformBrightnessWhenAsked) {
    PlatformBrightness platform = PlatformBrightness::light;
    setPlatformBrightnessReader([&] { return platform; });
    const ThemeConfig system;
    EXPECT_FALSE(isDark(system));
    platform = PlatformBrightness::dark;
    EXPECT_TRUE(isDark(system));
    EXPECT_FALSE(isDark(system.copyWith({.themeMode = AppThemeMode::light})));
    EXPECT_TRUE(isDark(system.copyWith({.themeMode = AppThemeMode::dark})));
    setPlatformBrightnessReader({});
}

}  // namespace
}  // namespace tolvo
