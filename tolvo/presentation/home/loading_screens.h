#pragma once

#include <QLinearGradient>
#include <QWidget>

#include "presentation/theme/themed.h"

namespace tolvo {

// The background of the loading and sign-in screens: top left to bottom right, ending in the
// accent colour mixed 70 % toward black (dark) or white (light).
QLinearGradient buildGradient(bool dark, const QColor& accent, const QRectF& area);

// The product mark, name, "API CLIENT" label, a spinning ring and a status line over the
// gradient. The plain form is shown before the theme is ready (platform brightness, Windows
// blue); the themed form while a workspace loads (the theme manager's look, following it).
class LoadingScreen : public Themed<QWidget> {
public:
    enum class Kind { plain, themed };
    explicit LoadingScreen(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    QString statusText() const;
    bool darkLook() const;
    QColor accent() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    Kind kind_;
    int spinTimer_ = 0;
    int angle_ = 0;
};

// What a press on a custom title bar's drag area does to its window: a left press moves the
// window with the system, a double click maximizes or restores it. For an event filter.
void moveWindowByTitleBar(QWidget* bar, QEvent* event);

// Minimize, maximize or restore, and close, drawn for the window's custom title bar (138 by 50).
class WindowButtons : public Themed<QWidget> {
public:
    explicit WindowButtons(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onThemeChanged() override;

private:
    void refresh();
    class CaptionButton* minimize_;
    class CaptionButton* maximize_;
    class CaptionButton* close_;
};

}  // namespace tolvo
