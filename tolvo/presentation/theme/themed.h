#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <type_traits>
#include <utility>

#include "presentation/theme/enhanced_theme_manager.h"

namespace tolvo {

// Hands a theme manager to a window and everything inside it; widgets find the nearest
// one up their parent chain, or the process-wide instance.
void provideThemeManager(QWidget* root, EnhancedThemeManager* manager);
EnhancedThemeManager& themeManagerOf(const QWidget* widget);

// Keeps a widget subscribed to the theme manager it finds, following reparenting.
class ThemeFollower : public QObject {
    Q_OBJECT
public:
    ThemeFollower(QWidget* owner, std::function<void()> onChange);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resubscribe();

    QWidget* owner_;
    std::function<void()> onChange_;
    QPointer<EnhancedThemeManager> current_;
    QMetaObject::Connection connection_;
};

// A widget base that redraws whenever its theme manager changes.
template <class Base>
class Themed : public Base {
public:
    // Any constructor of the base, but never a copy or a move: widgets are not copied, and the
    // meta-type of a class with Q_OBJECT asks whether it can be.
    template <class... Args>
    requires(!(sizeof...(Args) == 1 &&
               (std::is_base_of_v<Themed, std::remove_cvref_t<Args>> && ...))) explicit Themed(Args&&... args)
        : Base(std::forward<Args>(args)...) {
        new ThemeFollower(this, [this] { onThemeChanged(); });
    }
    Themed(const Themed&) = delete;
    Themed& operator=(const Themed&) = delete;
    EnhancedThemeManager& theme() const { return themeManagerOf(this); }
    bool isDarkTheme() const { return theme().isDark(); }

protected:
    virtual void onThemeChanged() {
        this->updateGeometry();
        this->update();
    }
};

// A colour that moves to each new target over 150 ms with an ease-out curve; the first
// target is taken at once.
class ColorAnimator : public QObject {
    Q_OBJECT
public:
    explicit ColorAnimator(QWidget* owner, int durationMs = 150);
    void setTarget(const QColor& target);
    QColor current() const { return current_; }
    QColor target() const { return target_; }

private:
    QWidget* owner_;
    QVariantAnimation animation_;
    QColor current_;
    QColor target_;
    bool hasTarget_ = false;
};

}  // namespace tolvo
