/*
 * Holds the theme configuration for the running program and pushes its consequences outwards. A
 * setter ignores an unchanged value, otherwise stores it, saves it if it belongs to the
 * configuration, and emits `changed`, on which listeners regenerate their theme. The window
 * backdrop is driven separately: it is requested again when the mode, the platform brightness or
 * the application's active state changes, once a root widget has been attached. `initialize`
 * replaces the configuration with the stored one.
 */
#include "presentation/theme/enhanced_theme_manager.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "core/installed_instance.h"
#include "core/theme/theme_persistence.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/colors.h"

namespace tolvo {
namespace {

struct ProcessFlags {
    bool earlyMicaApplied = false;
    bool micaAvailable = false;
};

// These flags belong to the process, not to a manager, so they can be set before any manager
// exists.
ProcessFlags& flags() {
    static ProcessFlags f;
    return f;
}

// Fills every empty slot, so the rest of the class calls the backdrop, accent source and build
// function without null checks. The default build number 0 leads to the solid backdrop.
EnhancedThemeManager::Platform completed(EnhancedThemeManager::Platform platform) {
    if (!platform.backdrop) platform.backdrop = std::make_shared<SolidColorBackdrop>();
    if (!platform.accentSource) platform.accentSource = std::make_shared<UnavailableAccentColorSource>();
    if (!platform.windowsBuildNumber) platform.windowsBuildNumber = [] { return 0; };
    return platform;
}

}  // namespace

// Build 19045, for example, gets acrylic with its tint at alpha 204 (0.8 of 255).
BackdropRequest backdropFor(bool dark, int build) {
    if (build >= 22000) return {WindowEffect::mica, QColor(), dark};
    if (build < 17134) return {WindowEffect::solid, pick(dark, 0xFF202020, 0xFFF6F6F6), dark};
    return {WindowEffect::acrylic, withOpacity(pick(dark, 0xFF2D2D2D, 0xFFFFFFFF), 0.8), dark};
}

EnhancedThemeManager::EnhancedThemeManager(Platform platform, QObject* parent)
    : QObject(parent), platform_(completed(std::move(platform))) {}

// An installed manager wins on every call, even if the fallback was created earlier. The fallback
// is never deleted, so references to it stay valid until the process ends.
EnhancedThemeManager& EnhancedThemeManager::instance() {
    if (auto* installed = InstalledInstance<EnhancedThemeManager>::installed()) return *installed;
    static auto* manager = new EnhancedThemeManager();
    return *manager;
}

void EnhancedThemeManager::install(EnhancedThemeManager* object) {
    InstalledInstance<EnhancedThemeManager>::install(object);
}

void EnhancedThemeManager::initialize() {
    try {
        // `observing_` keeps a repeated call from connecting twice, which would request the
        // backdrop twice per activation.
        if (!observing_ && qGuiApp) {
            connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                    &EnhancedThemeManager::didChangeAppLifecycleState);
            observing_ = true;
        }
        ThemePersistence::initialize();
        config_ = ThemePersistence::loadThemeConfig();
        lastBrightness_ = currentPlatformBrightness();
    } catch (...) {
        // A failed load falls back to the default configuration; the manager still counts as
        // initialized and listeners are still told.
        config_ = ThemeConfig{};
    }
    initialized_ = true;
    emit changed();
}

void EnhancedThemeManager::save() {
    try {
        ThemePersistence::saveThemeConfig(config_);
    } catch (...) {
    }
}

void EnhancedThemeManager::setThemeMode(AppThemeMode mode) {
    if (config_.themeMode == mode) return;
    config_ = config_.copyWith({.themeMode = mode});
    save();
    // The backdrop is requested before `changed` goes out, so listeners react after the window has
    // been asked to switch.
    if (context_) updateWindowEffect();
    emit changed();
}

void EnhancedThemeManager::setThemeColor(AppThemeColor color) {
    if (config_.themeColor == color) return;
    config_ = config_.copyWith({.themeColor = color});
    save();
    emit changed();
}

void EnhancedThemeManager::setBaseFontSize(double size) {
    // A size that is not a finite number would make every text style unusable.
    if (!std::isfinite(size)) return;
    // A request for 25 becomes 18; if the size is already 18, nothing is saved or emitted.
    const double clamped = std::clamp(size, 11.0, 18.0);
    if (config_.baseFontSize == clamped) return;
    config_ = config_.copyWith({.baseFontSize = clamped});
    save();
    emit changed();
}

void EnhancedThemeManager::setTextScale(double scale) {
    // Written as `!(scale > 0)` so that NaN is rejected along with zero and negative values. The
    // scale is not part of the configuration and is not saved.
    if (scale == textScale_ || !(scale > 0)) return;
    textScale_ = scale;
    emit changed();
}

void EnhancedThemeManager::setFontFamily(AppFontFamily family) {
    if (config_.fontFamily == family) return;
    config_ = config_.copyWith({.fontFamily = family});
    save();
    emit changed();
}

void EnhancedThemeManager::setContext(QWidget* root) {
    const bool hadContext = !context_.isNull();
    context_ = root;
    // Replacing a live root does not request the backdrop again. A destroyed root reads as null
    // through the `QPointer`, so its successor does get one.
    if (hadContext) return;
    // The early backdrop stands in for one request only: the flag is consumed here, and later
    // roots take the normal path.
    if (flags().earlyMicaApplied) {
        flags().earlyMicaApplied = false;
        return;
    }
    updateWindowEffect();
}

void EnhancedThemeManager::markEarlyMicaApplied() {
    flags().earlyMicaApplied = true;
}
bool EnhancedThemeManager::earlyMicaApplied() {
    return flags().earlyMicaApplied;
}
bool EnhancedThemeManager::micaAvailable() {
    return flags().micaAvailable;
}
void EnhancedThemeManager::setMicaAvailable(bool available) {
    flags().micaAvailable = available;
}

void EnhancedThemeManager::didChangeAppLifecycleState(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && context_) updateWindowEffect();
}

void EnhancedThemeManager::didChangePlatformBrightness() {
    const PlatformBrightness now = currentPlatformBrightness();
    if (now == lastBrightness_) return;
    // Recorded in every mode, so a later call compares against the latest brightness even if this
    // change had no visible effect.
    lastBrightness_ = now;
    if (config_.themeMode == AppThemeMode::system && context_) {
        updateWindowEffect();
        emit changed();
    }
}

// Failures of the backdrop are swallowed, so a caller still goes on to emit `changed`.
void EnhancedThemeManager::updateWindowEffect() {
    try {
        const BackdropRequest request = backdropFor(isDark(), platform_.windowsBuildNumber());
        platform_.backdrop->setEffect(context_, request);
    } catch (...) {
    }
}

AccentSwatch EnhancedThemeManager::fallbackAccentColor() {
    return AccentSwatch::uniform(argb(0xFF0078D4));
}

AccentSwatch EnhancedThemeManager::systemAccentColor() const {
    try {
        // An empty result and an exception both end in the fallback colour, so callers always have
        // a swatch.
        if (auto shades = platform_.accentSource->readShades()) return *shades;
    } catch (...) {
    }
    return fallbackAccentColor();
}

AccentSwatch EnhancedThemeManager::accentColor() const {
    // This choice follows the system accent rather than a fixed blue.
    if (config_.themeColor == AppThemeColor::windowsBlue) return systemAccentColor();
    return AppColors::getThemeAccentColor(config_.themeColor);
}

FluentTheme EnhancedThemeManager::generateDarkTheme() const {
    return generateFluentTheme(*this, true);
}
FluentTheme EnhancedThemeManager::generateLightTheme() const {
    return generateFluentTheme(*this, false);
}

}  // namespace tolvo
