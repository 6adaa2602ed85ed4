/*
 * Clicks and types on the theme settings panel and checks that each choice reaches the manager's
 * configuration, the stored configuration and the panel's own display. The fixture puts the panel
 * in a shown window that carries the manager, but leaves the manager uninitialised, so each test
 * calls initialize() itself before it uses the controls.
 */
#include "presentation/theme/widgets/theme_settings_panel.h"

#include <QTest>

#include "presentation/theme/app_typography.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/selection_controls.h"
#include "tests/presentation_theme/theme_fixture.h"

namespace tolvo {
namespace {

class Panel : public ThemeFixture {
protected:
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, so it goes when the window is reset.
    ThemeSettingsPanel* panel = nullptr;

    void SetUp() override {
        ThemeFixture::SetUp();
        window = std::make_unique<QWidget>();
        // The manager is attached to the window before the panel is built under it, so the panel's
        // constructor can already find it through its parent.
        provideThemeManager(window.get(), manager.get());
        panel = new ThemeSettingsPanel(window.get());
        panel->resize(640, 720);
        window->resize(640, 720);
        window->show();
    }
    void TearDown() override {
        // The window goes first because the base TearDown destroys the manager that the window and
        // panel refer to.
        window.reset();
        ThemeFixture::TearDown();
    }
    ThemeConfig stored() const { return ThemePersistence::loadThemeConfig(); }
    // The raw stored text, which shows whether anything at all was rewritten; a missing key reads
    // as empty text.
    std::string storedText() const { return settings->getString(ThemePersistence::kConfigKey).value_or(""); }
};

TEST_F(Panel, ShowsAProgressRingUntilTheThemeManagerIsInitialised) {
    EXPECT_TRUE(panel->showsProgress());
    manager->initialize();
    EXPECT_FALSE(panel->showsProgress());
    EXPECT_TRUE(panel->modeEntry(AppThemeMode::system)->isSelected()) << "the default configuration";
}

TEST_F(Panel, ChoosingAModeAppliesAndStoresItAndTheChosenOneStoresNothing) {
    manager->initialize();
    ChangeCounter changes(*manager);
    QTest::mouseClick(panel->modeEntry(AppThemeMode::dark), Qt::LeftButton);
    EXPECT_EQ(manager->config().themeMode, AppThemeMode::dark);
    EXPECT_TRUE(manager->isDark());
    EXPECT_EQ(stored().themeMode, AppThemeMode::dark);
    EXPECT_TRUE(panel->modeEntry(AppThemeMode::dark)->isSelected());
    EXPECT_FALSE(panel->modeEntry(AppThemeMode::light)->isSelected());

    const auto before = storedText();
    // The chosen mode is picked again in two ways, by a click on its radio button and by the Space
    // key on the entry, and neither may signal or write.
    QTest::mouseClick(panel->modeEntry(AppThemeMode::dark)->radio(), Qt::LeftButton);
    panel->modeEntry(AppThemeMode::dark)->setFocus();
    QTest::keyClick(panel->modeEntry(AppThemeMode::dark), Qt::Key_Space);
    // The one change counted is the first click on dark.
    EXPECT_EQ(changes.count(), 1) << "the selected mode again changes nothing";
    EXPECT_EQ(storedText(), before);

    // "System" follows the platform's brightness at once.
    brightness = PlatformBrightness::light;
    panel->modeEntry(AppThemeMode::system)->setFocus();
    QTest::keyClick(panel->modeEntry(AppThemeMode::system), Qt::Key_Return);
    EXPECT_EQ(manager->config().themeMode, AppThemeMode::system);
    EXPECT_FALSE(manager->isDark());
}

TEST_F(Panel, TheSizeSliderSnapsToWholeSizesAndStopsAtItsEnds) {
    manager->initialize();
    auto* slider = panel->fontSizeSlider();
    const int y = slider->height() / 2;
    // The click lands 40 pixels past the right end, so the value must clamp to the largest size,
    // 18; the click at -40 below clamps to the smallest, 11.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() + 40, y));
    EXPECT_EQ(manager->config().baseFontSize, 18.0);
    QTest::mouseClick(panel->fontSizeSlider(), Qt::LeftButton, {}, QPoint(-40, y));
    EXPECT_EQ(manager->config().baseFontSize, 11.0);
    EXPECT_EQ(stored().baseFontSize, 11.0);
    EXPECT_EQ(panel->fontSizeSlider(), slider) << "a size change keeps the slider being dragged";
    // Labels round to the nearest whole pixel: 14.4 reads 14px and 17.6 reads 18px.
    for (const auto& [size, label] : std::vector<std::pair<double, QString>>{
             {11, QStringLiteral("11px")}, {14.4, QStringLiteral("14px")}, {17.6, QStringLiteral("18px")}})
        EXPECT_EQ(ThemeSettingsPanel::fontSizeLabel(size), label);
}

TEST_F(Panel, FontFamiliesAreListedInTheirOwnFontAndChosenFromTheBox) {
    manager->initialize();
    auto* box = panel->fontFamilyBox();
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->currentIndex(), 0);
    for (int i = 0; i < box->count(); ++i) {
        const auto family = static_cast<AppFontFamily>(box->itemData(i).toInt());
        EXPECT_EQ(box->itemText(i), QString::fromUtf8(displayLabel(family).data()));
        EXPECT_EQ(box->itemData(i, Qt::FontRole).value<QFont>().families().value(0),
                  AppTypography::getFontFamily(family));
    }
    // Qt emits activated when a user picks an entry, not when code sets the index, so the signal
    // is raised by hand. It does not move the box itself; the index of 2 checked below comes from
    // the panel following the new configuration.
    emit box->activated(2);
    EXPECT_EQ(manager->config().fontFamily, AppFontFamily::sourceSans3);
    EXPECT_EQ(stored().fontFamily, AppFontFamily::sourceSans3);
    EXPECT_EQ(box->currentIndex(), 2);
}

TEST_F(Panel, ATilePerColourAndAClickChoosesIt) {
    manager->initialize();
    auto* purple = panel->colorTile(AppThemeColor::purple);
    ASSERT_NE(purple, nullptr);
    // The widget is larger than the visible tile because it keeps room for the glow on both sides,
    // hence twice kGlow in each direction.
    EXPECT_EQ(purple->size(), QSize(ThemeColorTile::kWidth + 2 * ThemeColorTile::kGlow,
                                    ThemeColorTile::kHeight + 2 * ThemeColorTile::kGlow));
    EXPECT_TRUE(panel->colorTile(AppThemeColor::windowsBlue)->isSelected());
    QTest::mouseClick(purple, Qt::LeftButton);
    EXPECT_EQ(manager->config().themeColor, AppThemeColor::purple);
    EXPECT_EQ(stored().themeColor, AppThemeColor::purple);
    EXPECT_TRUE(purple->isSelected());
    EXPECT_FALSE(panel->colorTile(AppThemeColor::windowsBlue)->isSelected());
    auto* teal = panel->colorTile(AppThemeColor::teal);
    // Key events reach a tile like a click does: Space on the focused tile chooses it.
    teal->setFocus();
    QTest::keyClick(teal, Qt::Key_Space);
    EXPECT_EQ(manager->config().themeColor, AppThemeColor::teal);
}

}  // namespace
}  // namespace tolvo
