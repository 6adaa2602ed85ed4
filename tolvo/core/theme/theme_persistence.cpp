#include "core/theme/theme_persistence.h"

#include <QSettings>
#include <memory>

namespace tolvo {
namespace {

struct PersistenceState {
    QSettings* store = nullptr;
    std::unique_ptr<QSettings> ownStore;
    std::optional<ThemeConfig> cachedConfig;
};

PersistenceState& state() {
    static PersistenceState s;
    return s;
}

// The integer under `key` when it lies in 0..count-1.
std::optional<int> readIndex(QSettings& prefs, const char* key, int count) {
    if (prefs.status() != QSettings::NoError) return std::nullopt;
    const QVariant value = prefs.value(QString::fromLatin1(key));
    bool ok = false;
    const int index = value.toInt(&ok);
    if (!value.isValid() || !ok || index < 0 || index >= count) return std::nullopt;
    return index;
}

struct LoadFailure {};

ThemeConfig migrateLegacyKeys(QSettings& prefs) {
    const QVariant sizeValue = prefs.value(QString::fromLatin1(ThemePersistence::kLegacyFontSizeKey));
    bool ok = false;
    const int sizeIndex = sizeValue.toInt(&ok);
    ThemeConfig config;
    config.baseFontSize = sizeValue.isValid() && ok ? fontSizeFromLegacyIndex(sizeIndex) : 14.0;
    config.themeMode = ThemePersistence::loadThemeMode();
    config.fontFamily = ThemePersistence::loadFontFamily();
    config.themeColor = ThemePersistence::loadThemeColor();
    config.zoomLevel = 1.0;
    ThemePersistence::saveThemeConfig(config);
    return config;
}

ThemeConfig readStoredConfig(QSettings& prefs) {
    if (prefs.status() != QSettings::NoError) throw LoadFailure{};
    const QVariant stored = prefs.value(QString::fromLatin1(ThemePersistence::kConfigKey));
    if (!stored.isValid()) return migrateLegacyKeys(prefs);
    if (stored.typeId() != QMetaType::QString && stored.typeId() != QMetaType::QByteArray) throw LoadFailure{};
    const nlohmann::json json =
        nlohmann::json::parse(stored.toString().toStdString(), nullptr, /*allow_exceptions=*/false);
    auto config = ThemeConfig::fromJson(json);  // a discarded parse is not an object and fails here
    if (!config) throw LoadFailure{};
    return *config;
}

}  // namespace

void ThemePersistence::initialize(QSettings* store) {
    auto& s = state();
    if (store) {
        s.store = store;
        s.ownStore.reset();
    } else if (!s.store) {
        prefs();
    }
}

QSettings& ThemePersistence::prefs() {
    auto& s = state();
    if (!s.store) {
        s.ownStore = std::make_unique<QSettings>();
        s.store = s.ownStore.get();
    }
    return *s.store;
}

ThemeConfig ThemePersistence::loadThemeConfig() {
    auto& s = state();
    if (s.cachedConfig) return *s.cachedConfig;
    ThemeConfig config;
    try {
        config = readStoredConfig(prefs());
    } catch (...) {
        config = ThemeConfig{};
    }
    s.cachedConfig = config;
    return config;
}

bool ThemePersistence::saveThemeConfig(const ThemeConfig& config) {
    try {
        QSettings& store = prefs();
        store.setValue(QString::fromLatin1(kConfigKey), QString::fromStdString(config.toJson().dump()));
        store.sync();
        if (store.status() != QSettings::NoError) return false;
        state().cachedConfig = config;
        return true;
    } catch (...) {
        return false;
    }
}

AppThemeMode ThemePersistence::loadThemeMode() {
    const auto index = readIndex(prefs(), kLegacyThemeModeKey, kAppThemeModeCount);
    return index ? static_cast<AppThemeMode>(*index) : AppThemeMode::system;
}

AppFontFamily ThemePersistence::loadFontFamily() {
    const auto index = readIndex(prefs(), kLegacyFontFamilyKey, kAppFontFamilyCount);
    return index ? static_cast<AppFontFamily>(*index) : AppFontFamily::segoeUI;
}

AppThemeColor ThemePersistence::loadThemeColor() {
    const auto index = readIndex(prefs(), kLegacyThemeColorKey, kAppThemeColorCount);
    return index ? static_cast<AppThemeColor>(*index) : AppThemeColor::windowsBlue;
}

std::optional<ThemeConfig> ThemePersistence::cachedConfig() { return state().cachedConfig; }

void ThemePersistence::reset() {
    auto& s = state();
    s.store = nullptr;
    s.ownStore.reset();
    s.cachedConfig.reset();
}

}  // namespace tolvo
