/*
 * Small display widgets for states, roles, methods and errors. What they show is fixed by the
 * constructor, and no setters are declared, so different content means a new widget. Those built
 * on Themed work from the current theme, while RoleBadge and MethodLabel are told isDark once and
 * must be created anew to follow a theme switch. Apart from the scrolling empty view, they paint
 * themselves in paintEvent, so sizeHint has to agree with what is drawn there.
 */
#pragma once

#include <QScrollArea>
#include <QWidget>
#include <optional>

#include "core/validation/auth_error_types.h"
#include "presentation/theme/themed.h"

namespace tolvo {

// What a list or tab shows when it has nothing: a large glyph, a title and a subtitle,
// centred; a short view stays centred and a tall one scrolls.
class EmptyStateView : public Themed<QScrollArea> {
public:
    EmptyStateView(char32_t icon, QString title, std::optional<QString> subtitle = std::nullopt,
                   QWidget* parent = nullptr);
    // Gives access to the inner widget, which this view keeps a plain pointer to; callers must not
    // delete it.
    QWidget* column() const { return column_; }
    bool hasSubtitle() const { return subtitle_.has_value(); }
    QSize sizeHint() const override;

protected:
    void onThemeChanged() override;

private:
    QWidget* column_;
    // Kept as an optional so that hasSubtitle() tells no subtitle from an empty one: an empty
    // string still counts as present.
    std::optional<QString> subtitle_;
};

enum class StatusPillVariant { success, info, warning, error, neutral };

struct StatusPillColors {
    QColor background, foreground, dot;
};
// A free function of variant and brightness, so the colours can be looked up without a pill.
StatusPillColors statusPillColors(StatusPillVariant variant, bool isDark);

class StatusPill : public Themed<QWidget> {
public:
    StatusPill(QString label, StatusPillVariant variant, std::optional<char32_t> icon = std::nullopt,
               bool showDot = false, QWidget* parent = nullptr);
    bool showsIcon() const { return icon_.has_value(); }
    // An icon takes precedence over the dot: with showDot true and an icon given, this is false
    // and showsIcon() is true.
    bool showsDot() const { return showDot_ && !icon_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    StatusPillVariant variant_;
    std::optional<char32_t> icon_;
    bool showDot_;
};

class RoleBadge : public QWidget {
public:
    RoleBadge(QString role, bool isDark, QWidget* parent = nullptr);
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString role_;
    // A copy of the brightness given at construction; this class derives from plain QWidget and
    // has no theme hook.
    bool isDark_;
};

class ViewOnlyBadge : public Themed<QWidget> {
public:
    explicit ViewOnlyBadge(std::optional<QString> label = std::nullopt, QWidget* parent = nullptr);
    // The fallback applies only when no label was given; an empty string passed in is returned as
    // it is.
    QString label() const { return label_.value_or(QStringLiteral("View Only")); }
    QColor amber() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QString> label_;
};

// The short, coloured name of an HTTP method.
class MethodLabel : public QWidget {
    Q_OBJECT

public:
    MethodLabel(const QString& method, bool isDark, double width = 0,
                Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QColor color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor color_;
    double width_;
    Qt::Alignment alignment_;
};

QString authErrorTitle(AuthOperation operation);

class AuthErrorBanner : public Themed<QWidget> {
public:
    explicit AuthErrorBanner(AuthOperation operation, QWidget* parent = nullptr);
    // Derived from the operation on each call, so the banner stores no text that could disagree
    // with authErrorTitle.
    QString title() const { return authErrorTitle(operation_); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AuthOperation operation_;
};

// A tiny sun or moon for the theme mode; nothing until the manager is initialized.
class ThemeIndicator : public Themed<QWidget> {
public:
    explicit ThemeIndicator(QWidget* parent = nullptr);
    char32_t glyph() const;
    QColor glyphColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void onThemeChanged() override;

private:
    void refresh();
};

}  // namespace tolvo
