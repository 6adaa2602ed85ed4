#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <functional>
#include <optional>

#include "presentation/theme/themed.h"
#include "presentation/widgets/paint_helpers.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {

enum class ButtonVariant { primary, secondary, danger };
enum class ButtonSize { small, medium, large };

struct ButtonProps {
    QString text{};
    std::function<void()> onPressed{};  // none disables the button
    ButtonVariant variant = ButtonVariant::primary;
    ButtonSize size = ButtonSize::medium;
    std::optional<char32_t> icon{};
    bool isLoading = false;
    bool isDisabled = false;
    bool autofocus = false;
};

// The application's push button, drawn in the kit's colours. With the keyboard focus, Space,
// Return and Enter press it; the focus shows as a ring that stands out on every variant.
class ButtonWidget : public Themed<QAbstractButton> {
    Q_OBJECT

public:
    explicit ButtonWidget(ButtonProps props, QWidget* parent = nullptr);

    void setProps(ButtonProps props);
    const ButtonProps& props() const { return props_; }

    bool isInactive() const;  // disabled, loading or without an action
    bool isHovered() const { return hovered_; }
    QColor backgroundColor() const;
    QColor captionColor() const;
    QColor shadowColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void applyState();

    ButtonProps props_;
    bool hovered_ = false;
    bool focusedOnce_ = false;
    QVariantAnimation spinner_;
};

// A small outlined text action; with an action it takes the focus.
class ActionTextButton : public PointerControl {
public:
    ActionTextButton(QString label, std::function<void()> onTap, QColor color, QWidget* parent = nullptr);
    QColor targetBackground() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void hoverChanged() override { background_.setTarget(targetBackground()); }
    void tapped(QMouseEvent*) override { activated(); }
    bool activated() override {
        if (!onTap_) return false;
        onTap_();
        return true;
    }

private:
    QString label_;
    std::function<void()> onTap_;
    QColor color_;
    ColorAnimator background_;
};

// An inline link; enabled, it takes the focus.
class LinkText : public PointerControl {
public:
    LinkText(QString text, std::function<void()> onTap, bool isPrimary = false, QWidget* parent = nullptr);
    bool isLinkEnabled() const { return static_cast<bool>(onTap_); }
    QColor textColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool acceptsHover() const override { return isLinkEnabled(); }
    void tapped(QMouseEvent*) override { activated(); }
    bool activated() override {
        if (!isLinkEnabled()) return false;
        onTap_();
        return true;
    }

private:
    QString text_;
    std::function<void()> onTap_;
    bool isPrimary_;
};

}  // namespace tolvo
