#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <functional>
#include <optional>
#include <vector>

#include "domain/auth/oauth_use_case.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/pointer_control.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvo {

class TextLabel;

// An inline link of the sign-in screens whose text and action change with the screen's state;
// without an action it is shown greyed and takes no focus.
class AuthLink : public PointerControl {
public:
    AuthLink(QString text, std::function<void()> onTap, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setAction(std::function<void()> onTap);
    QString text() const { return text_; }
    bool isLinkEnabled() const { return static_cast<bool>(onTap_); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool acceptsHover() const override { return isLinkEnabled(); }
    void tapped(QMouseEvent*) override { activated(); }
    bool activated() override;

private:
    QString text_;
    std::function<void()> onTap_;
};

// The product mark: the icon in a rounded square with a glow, and a ring with three dots that
// goes round every 12 seconds while the mark is shown.
class HeroIcon : public Themed<QWidget> {
public:
    explicit HeroIcon(int size, QWidget* parent = nullptr);
    bool isAnimating() const { return orbit_.state() == QAbstractAnimation::Running; }
    double progress() const { return progress_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int size_;
    double progress_ = 0;
    QVariantAnimation orbit_;
};

struct AuthParticle {
    double x, y, size, opacity, amplitudeX, amplitudeY, phase;
    bool isCircle;
    bool operator==(const AuthParticle&) const = default;
};

// Six faint dots and bars drifting on ellipses, one turn in 45 seconds while shown. The layout
// comes from a generator with a fixed seed, so every start draws the same field.
class AnimatedParticles : public QWidget {
public:
    explicit AnimatedParticles(QColor color, int count = 6, QWidget* parent = nullptr);
    const std::vector<AuthParticle>& particles() const { return particles_; }
    bool isAnimating() const { return clock_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor color_;
    std::vector<AuthParticle> particles_;
    double progress_ = 0;
    QVariantAnimation clock_;
};

// The left panel of the wide sign-in window: the mark, the tagline, the four feature cards and
// the badges over a tinted gradient with drifting particles.
class AuthBrandingPanel : public Themed<QWidget> {
public:
    static constexpr int kWidth = 480;
    explicit AuthBrandingPanel(QWidget* parent = nullptr);
    AnimatedParticles* particles() const { return particles_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    AnimatedParticles* particles_;
};

struct AuthFormCardProps {
    QString title{};
    QString subtitle{};
    bool showProgress = false;
    double progress = 1.0;
    bool showBack = false;
    std::function<void()> onBack{};  // none: the back link does nothing of its own
    std::optional<char32_t> icon{};
    bool footer = false;
};

// The card of a sign-in screen: back link, progress bar, badge, title, subtitle, the form and an
// optional legal footer, at most 464 wide; the content scrolls when it does not fit.
class AuthFormCard : public Themed<QWidget> {
public:
    static constexpr int kMaxWidth = 464;
    AuthFormCard(AuthFormCardProps props, QWidget* content, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    void setShowBack(bool show);
    QString title() const;
    QString subtitle() const;
    AuthLink* backLink() const { return back_; }
    QWidget* progressBar() const { return progressBar_; }
    double progressFraction() const;
    // As tall as its content, so the frame gives it the room it needs (and scrolls beyond that).
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void onThemeChanged() override;
    // What the card holds grows (a message shown above the form): the card asks for the room.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();

    AuthFormCardProps props_;
    QWidget* inner_ = nullptr;
    AuthLink* back_ = nullptr;
    QWidget* progressBar_ = nullptr;
    QLabel* title_;
    QLabel* subtitle_;
};

// The frame of every full-window sign-in screen: the gradient background with the card in the
// middle, the branding panel at the left once the window is 1000 wide, and a 48-high title bar
// that drags the window and carries its buttons.
class AuthScaffold : public Themed<QWidget> {
public:
    static constexpr int kWideWidth = 1000;
    explicit AuthScaffold(QWidget* card, QWidget* parent = nullptr);
    bool isWide() const { return width() >= kWideWidth; }
    AuthBrandingPanel* brandingPanel() const { return panel_; }
    QWidget* titleMark() const { return mark_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutForWidth();

    AuthBrandingPanel* panel_;
    QWidget* titleBar_;
    QWidget* mark_;
    QWidget* area_;
    QPoint dragOffset_;
};

// A rule with a label in its middle.
class AuthDivider : public Themed<QWidget> {
public:
    explicit AuthDivider(QString text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

// The legal line under the older sign-in card.
QWidget* makeAuthFormFooter(QWidget* parent);

struct PasswordRequirement {
    QString text;
    bool met;
};

// The five password rules under a new password, each with a check or a cross.
class PasswordRequirementsIndicator : public Themed<QWidget> {
public:
    explicit PasswordRequirementsIndicator(QWidget* parent = nullptr);
    void setPassword(const QString& password);
    static std::vector<PasswordRequirement> requirements(const QString& password);
    static bool isPasswordValid(const QString& password);
    const std::vector<PasswordRequirement>& shown() const { return shown_; }

protected:
    void onThemeChanged() override;

private:
    void rebuild();

    QString password_;
    std::vector<PasswordRequirement> shown_;
    QVBoxLayout* rows_;
};

// The full-width "Continue with Google" or "Continue with GitHub" button.
class SocialLoginButton : public Themed<QAbstractButton> {
public:
    SocialLoginButton(OAuthProvider provider, QWidget* parent = nullptr);
    void setState(std::function<void()> onPressed, bool loading);
    bool isLoading() const { return loading_; }
    OAuthProvider provider() const { return provider_; }
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    OAuthProvider provider_;
    std::function<void()> onPressed_;
    bool loading_ = false;
    bool hovered_ = false;
    QVariantAnimation spinner_;
};

// A round badge with a check mark in the success green (the "sent" and "done" contents).
QWidget* makeSuccessBadge(QWidget* parent);

}  // namespace tolvo
