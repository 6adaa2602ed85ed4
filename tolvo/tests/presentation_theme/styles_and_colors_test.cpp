/*
 * Compares text styles, colour tables and drawn glyphs with fixed expected values. The style tests
 * change the fixture's theme manager and ask for a style again, because a style is worked out from
 * the manager's state at the time of the call. The colour functions keep no such state and take
 * the theme as a flag, where true means dark. The last test draws a glyph into a picture and reads
 * single pixels from it.
 */
#include <QPainter>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "theme_fixture.h"

namespace tolvo {
namespace {

using StylesTest = ThemeFixture;

TEST_F(StylesTest, ScaledStylesFollowTheBaseFontSizeAndFixedOnesDoNot) {
    manager->initialize();
    // The factor is 18 / 14, so a caption of 12 becomes 15.4286, while the secondary text keeps
    // its 14.
    manager->setBaseFontSize(18);
    EXPECT_DOUBLE_EQ(AppTextStyles::fluentBody(*manager).size, 18.0);
    EXPECT_NEAR(AppTextStyles::fluentCaption(*manager).size, 15.428, 1e-3);
    EXPECT_DOUBLE_EQ(AppTextStyles::secondaryText(*manager).size, 14.0);
    // A size given by the caller is used as it is: 20 stays 20 and is not scaled to 25.7.
    EXPECT_DOUBLE_EQ(AppTextStyles::primaryText(*manager, 20).size, 20.0);
    EXPECT_EQ(AppTextStyles::fluentTitle(*manager).weight, 600);
    EXPECT_EQ(AppTextStyles::fluentTitle(*manager).height, 1.4);
}

TEST_F(StylesTest, StylesTakeTheThemeColoursAndTheChosenFont) {
    manager->initialize();
    manager->setFontFamily(AppFontFamily::ibmPlexSans);
    manager->setThemeMode(AppThemeMode::dark);
    EXPECT_EQ(AppTextStyles::fluentBody(*manager).color, argb(0xFFFFFFFF));
    EXPECT_EQ(AppTextStyles::fluentBody(*manager).family, QStringLiteral("IBM Plex Sans"));
    EXPECT_EQ(AppTextStyles::errorText(*manager).color, argb(0xFFFF6B6B));
    // This style names no font even though one was chosen, unlike the body text above.
    EXPECT_TRUE(AppTextStyles::validationError(*manager).family.isEmpty());
    EXPECT_EQ(AppTextStyles::codeText(*manager).background, argb(0xFF2D2D2D));
    manager->setThemeMode(AppThemeMode::light);
    EXPECT_EQ(AppTextStyles::fluentCaption(*manager).color, argb(0xFF5C5C5C));
    EXPECT_EQ(AppTextStyles::inputHint(*manager).color, argb(0xFF8A8886));
    // A colour given by the caller wins over the theme's.
    EXPECT_EQ(AppTextStyles::fluentBody(*manager, argb(0xFF123456)).color, argb(0xFF123456));
    // White in the light mode too, so this style does not follow the theme's text colour.
    EXPECT_EQ(AppTextStyles::authTagline(*manager).color, argb(0xFFFFFFFF));
}

TEST(AppColorsTest, MethodColoursIgnoreCase) {
    EXPECT_EQ(AppColors::getHttpMethodColor(QStringLiteral("get"), true), argb(0xFF2BA360));
    EXPECT_EQ(AppColors::getHttpMethodColor(QStringLiteral("Get"), false), argb(0xFF1F8047));
    EXPECT_EQ(AppColors::getHttpMethodColor(QStringLiteral("options"), false), argb(0xFF7C4A18));
    // A method without a colour of its own gets one grey, the same in both themes.
    EXPECT_EQ(AppColors::getHttpMethodColor(QStringLiteral("TRACE"), true), argb(0xFF6B7280));
    EXPECT_EQ(AppColors::getHttpMethodColor(QStringLiteral("TRACE"), false), argb(0xFF6B7280));
}

TEST(AppColorsTest, RoleColoursIgnoreCaseAndFallBackToViewer) {
    EXPECT_EQ(RoleColors::getRoleColor(QStringLiteral("Owner"), true), argb(0xFFFF6B6B));
    EXPECT_EQ(RoleColors::getRoleColor(QStringLiteral("ADMIN"), false), argb(0xFF008A80));
    // "Manager" shares the colour of "ADMIN", and an unknown role such as "Guest" is treated as a
    // viewer.
    EXPECT_EQ(RoleColors::getRoleColor(QStringLiteral("Manager"), false), argb(0xFF008A80));
    EXPECT_EQ(RoleColors::getRoleColor(QStringLiteral("Guest"), true),
              RoleColors::getRoleColor(QStringLiteral("viewer"), true));
    EXPECT_EQ(RoleColors::getRoleBackgroundColor(QStringLiteral("editor"), true), withOpacity(argb(0xFF9B59B6), 0.15));
}

// The last check mixes each channel on its own and rounds it: red 15 - 0.15 * 15 = 12.75 gives 13,
// green 15 + 0.15 * 123 = 33.45 gives 33, and blue 26 + 0.15 * 102 = 41.3 gives 41.
TEST(AppColorsTest, DerivedSurfaceColours) {
    const QColor hover = AppColors::getHoverColorTransparent(true);
    EXPECT_EQ(hover.alpha(), 0);
    // The transparent colour keeps the red, green and blue of the visible one, so a fade between
    // the two changes only the opacity. The rgb() call leaves the alpha out of the comparison.
    EXPECT_EQ(hover.rgb(), argb(0xFF383838).rgb());
    EXPECT_EQ(AppColors::getHoverColorTransparent(false).rgb(), argb(0xFFF3F2F1).rgb());
    EXPECT_EQ(AppColors::getErrorBackgroundColor(false), argb(0xFFFDF2F2));
    const AccentSwatch teal = AppColors::getThemeAccentColor(AppThemeColor::teal);
    EXPECT_EQ(teal.normal, argb(0xFF008A80));
    EXPECT_EQ(teal.lightest, argb(0xFF99F2E6));
    EXPECT_EQ(AppColors::getTreeItemSelectedColor(false, teal), withOpacity(teal.normal, 0.12));
    // 15 % of the way from 0xFF0F0F1A towards 0xFF008A80.
    EXPECT_EQ(AppColors::getAuthPanelBackground(true, teal), QColor(13, 33, 41, 255));
}

TEST(GlyphTest, EveryGlyphOfTheKitIsBundledAndDrawnInItsColour) {
    for (char32_t code :
         {glyph::kAdd,         glyph::kSun,          glyph::kChevronDown, glyph::kMore,       glyph::kCheckMark,
          glyph::kDelete,      glyph::kView,         glyph::kWarning,     glyph::kOpenFolder, glyph::kClose,
          glyph::kCopy,        glyph::kDash,         glyph::kInfo,        glyph::kErrorBadge, glyph::kCircleRing,
          glyph::kStatusError, glyph::kCompleted,    glyph::kMoon,        glyph::kHide,       glyph::kEdit,
          glyph::kSearch,      glyph::kChevronRight, glyph::kGlobe,       glyph::kPaste,      glyph::kImport,
          glyph::kChevronLeft, glyph::kPage,         glyph::kHistory,     glyph::kFolder,     glyph::kLibrary,
          glyph::kLightning,   glyph::kClosePane,    char32_t(0xE715),    char32_t(0xE8FA),   char32_t(0xECE4),
          char32_t(0xE72A),    char32_t(0xE72B),     char32_t(0xE74B),    char32_t(0xE751),   char32_t(0xE7A7),
          char32_t(0xE8EC),    char32_t(0xE8EE),     char32_t(0xE916),    char32_t(0xEB41),   char32_t(0xEC05),
          char32_t(0xEC4A),    char32_t(0xE78B),     char32_t(0xE8F4),    char32_t(0xE968)}) {
        // On failure the code is printed in hexadecimal, which tells which entry of the list is
        // missing.
        EXPECT_TRUE(hasGlyph(code)) << std::hex << static_cast<unsigned>(code);
    }
    // 0x41 is the letter A: ordinary text characters are not part of the glyph set.
    EXPECT_FALSE(hasGlyph(0x41));
    const QImage image = glyphPixmap(glyph::kStatusError, 32, argb(0xFFD13438)).toImage();
    // In a picture of 32 by 32, this point lies near the left rim at half height. Colour and
    // opacity are checked apart because rgb() drops the alpha.
    EXPECT_EQ(image.pixelColor(4, 16).rgb(), argb(0xFFD13438).rgb());  // the disc
    EXPECT_GT(image.pixelColor(4, 16).alpha(), 200);
    // The limit is above zero to leave room for soft edges around the centre.
    EXPECT_LT(image.pixelColor(16, 16).alpha(), 60);  // the cross inside is left clear
    // The corner lies outside the disc, so the picture's background must be fully transparent.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

}  // namespace
}  // namespace tolvo
