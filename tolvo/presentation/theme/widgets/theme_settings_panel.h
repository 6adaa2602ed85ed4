#pragma once

#include <QComboBox>
#include <QLayout>
#include <QStackedWidget>
#include <vector>

#include "core/theme/theme_config.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {

class GlyphView;
class HollowDotSlider;
class RadioButtonWidget;
class TextLabel;
class ThemeColorTile;
class ThemeModeEntry;

// "Appearance Settings", the first page of the settings dialog: theme mode, font family, base
// font size and accent colour. It shows the theme manager's configuration and sends every
// choice to it; the manager stores it and the whole application follows at once.
class ThemeSettingsPanel : public Themed<QWidget> {
public:
    explicit ThemeSettingsPanel(QWidget* parent = nullptr);

    bool showsProgress() const;
    ThemeModeEntry* modeEntry(AppThemeMode mode) const;
    QComboBox* fontFamilyBox() const { return fontFamily_; }
    HollowDotSlider* fontSizeSlider() const { return fontSize_; }
    ThemeColorTile* colorTile(AppThemeColor color) const;
    // The slider's label: the size rounded to a whole number and "px".
    static QString fontSizeLabel(double size);

protected:
    void onThemeChanged() override;

private:
    QWidget* buildContent();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildThemeModeSection(QWidget* parent);
    QWidget* buildFontSection(QWidget* parent);
    QWidget* buildThemeColorSection(QWidget* parent);
    TextLabel* heading(const QString& text, QWidget* parent);
    void rebuildSlider();
    void refresh();

    QStackedWidget* pages_ = nullptr;
    QWidget* progress_ = nullptr;
    QWidget* content_ = nullptr;
    GlyphView* headerIcon_ = nullptr;
    TextLabel* title_ = nullptr;
    std::vector<TextLabel*> headings_{};
    std::vector<TextLabel*> fieldLabels_{};
    std::vector<ThemeModeEntry*> modes_{};
    QComboBox* fontFamily_ = nullptr;
    QWidget* sliderHost_ = nullptr;
    HollowDotSlider* fontSize_ = nullptr;
    QColor sliderAccent_{};
    bool sliderDark_ = false;
    std::vector<ThemeColorTile*> tiles_{};
};

// One theme mode: a radio button, its icon and its name; a press anywhere on it chooses it.
class ThemeModeEntry : public PointerControl {
public:
    ThemeModeEntry(AppThemeMode mode, QWidget* parent);
    AppThemeMode mode() const { return mode_; }
    bool isSelected() const { return selected_; }
    RadioButtonWidget* radio() const { return radio_; }
    void refresh();

protected:
    void tapped(QMouseEvent*) override { choose(); }
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void choose();

    AppThemeMode mode_;
    bool selected_ = false;
    RadioButtonWidget* radio_ = nullptr;
    GlyphView* icon_ = nullptr;
    TextLabel* label_ = nullptr;
};

// One accent colour: a tile in its fixed colour with its name; the chosen one has a check mark,
// a border and a glow.
class ThemeColorTile : public PointerControl {
public:
    static constexpr int kWidth = 75;
    static constexpr int kHeight = 60;
    static constexpr int kGlow = 6;  // room around the tile for the glow

    ThemeColorTile(AppThemeColor color, QWidget* parent);
    AppThemeColor color() const { return color_; }
    bool isSelected() const;
    QSize sizeHint() const override;

protected:
    void tapped(QMouseEvent*) override { choose(); }
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void choose();

    AppThemeColor color_;
};

// Lays its items out left to right, wrapping onto the next line when the width runs out.
class WrapLayout : public QLayout {
public:
    WrapLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> items_{};
    int hSpacing_;
    int vSpacing_;
};

}  // namespace tolvo
