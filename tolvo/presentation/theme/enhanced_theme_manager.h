#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/theme/platform_brightness.h"
#include "core/theme/theme_config.h"
#include "presentation/theme/accent_color_source.h"
#include "presentation/theme/fluent_theme.h"
#include "presentation/theme/window_backdrop.h"

namespace tolvo {

// The backdrop of a window on Windows build `build`: mica from 22000, acrylic from 17134, else
// a solid colour.
BackdropRequest backdropFor(bool dark, int build);

// The one holder of the theme state for the whole run. Screens follow `changed`.
class EnhancedThemeManager : public QObject {
    Q_OBJECT

public:
    // The platform facilities the manager drives; missing ones get their default form.
    struct Platform {
        std::shared_ptr<WindowBackdrop> backdrop;
        std::shared_ptr<const AccentColorSource> accentSource;
        std::function<int()> windowsBuildNumber;
    };

    explicit EnhancedThemeManager(Platform platform = {}, QObject* parent = nullptr);

    static EnhancedThemeManager& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(EnhancedThemeManager* object);

    void initialize();
    void setThemeMode(AppThemeMode mode);
    void setThemeColor(AppThemeColor color);
    void setBaseFontSize(double size);
    void setFontFamily(AppFontFamily family);
    void setContext(QWidget* root);

    static void markEarlyMicaApplied();
    static bool earlyMicaApplied();
    static bool micaAvailable();
    static void setMicaAvailable(bool available);

    void didChangeAppLifecycleState(Qt::ApplicationState state);
    void didChangePlatformBrightness();

    FluentTheme generateDarkTheme() const;
    FluentTheme generateLightTheme() const;

    const ThemeConfig& config() const { return config_; }
    bool isInitialized() const { return initialized_; }
    QWidget* context() const { return context_; }
    // The scale of the kit's text sizes: the base font size, times the window's text scaling.
    double fontScale() const { return config_.baseFontSize / 14.0 * textScale_; }
    // The window's text scaling (its zoom): every text is drawn this many times its size.
    double textScale() const { return textScale_; }
    void setTextScale(double scale);
    bool isDark() const { return tolvo::isDark(config_); }
    AccentSwatch accentColor() const;
    AccentSwatch systemAccentColor() const;
    PlatformBrightness lastPlatformBrightness() const { return lastBrightness_; }

    static AccentSwatch fallbackAccentColor();

signals:
    void changed();

private:
    void save();
    void updateWindowEffect();

    Platform platform_;
    ThemeConfig config_;
    bool initialized_ = false;
    double textScale_ = 1.0;
    bool observing_ = false;
    QPointer<QWidget> context_;
    PlatformBrightness lastBrightness_ = PlatformBrightness::light;
};

}  // namespace tolvo
