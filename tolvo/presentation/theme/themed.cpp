/*
 * Lets widgets find the theme manager that governs them and react when it changes. The manager is
 * kept as a dynamic property on a root widget, and a lookup climbs the parents to the nearest one.
 * A follower filters its owner's events to repeat that lookup, and a colour animator repaints its
 * owner as the colour moves.
 */
#include "presentation/theme/themed.h"

#include <QCoreApplication>
#include <QEvent>

namespace tolvo {
namespace {
constexpr const char* kManagerProperty = "tolvoThemeManager";
}

void provideThemeManager(QWidget* root, EnhancedThemeManager* manager) {
    // Stored as a QObject pointer because the lookup reads that type back. A null manager is
    // passed over, and the search goes on upwards.
    root->setProperty(kManagerProperty, QVariant::fromValue(static_cast<QObject*>(manager)));
    // Widgets already inside pick up the new manager on their next parent or show event;
    // tell them now.
    for (QWidget* child : root->findChildren<QWidget*>()) {
        QEvent event(QEvent::ParentChange);
        QCoreApplication::sendEvent(child, &event);
    }
}

EnhancedThemeManager& themeManagerOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kManagerProperty);
        if (auto* manager = qobject_cast<EnhancedThemeManager*>(value.value<QObject*>())) return *manager;
    }
    return EnhancedThemeManager::instance();
}

ThemeFollower::ThemeFollower(QWidget* owner, std::function<void()> onChange)
    : QObject(owner), owner_(owner), onChange_(std::move(onChange)) {
    owner_->installEventFilter(this);
    resubscribe();
}

bool ThemeFollower::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        resubscribe();
    }
    // The event is watched, not consumed: the owner still receives it.
    return false;
}

void ThemeFollower::resubscribe() {
    EnhancedThemeManager* manager = &themeManagerOf(owner_);
    if (manager == current_) return;
    QObject::disconnect(connection_);
    const bool hadManager = !current_.isNull();
    current_ = manager;
    connection_ = connect(manager, &EnhancedThemeManager::changed, this, [this] { onChange_(); });
    // The first subscription makes no call, as it happens while the owner is being constructed; a
    // later move to another manager does.
    if (hadManager) onChange_();
}

ColorAnimator::ColorAnimator(QWidget* owner, int durationMs) : QObject(owner), owner_(owner) {
    animation_.setDuration(durationMs);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        current_ = value.value<QColor>();
        owner_->update();
    });
}

void ColorAnimator::setTarget(const QColor& target) {
    if (hasTarget_ && target == target_) return;
    target_ = target;
    // A hidden widget has nobody to show the movement to, so it takes the colour at once.
    if (!hasTarget_ || !owner_->isVisible()) {
        hasTarget_ = true;
        animation_.stop();
        current_ = target;
        owner_->update();
        return;
    }
    animation_.stop();
    // Starts from the colour now shown, so a new target in mid-course causes no jump.
    animation_.setStartValue(current_);
    animation_.setEndValue(target);
    animation_.start();
}

}  // namespace tolvo
