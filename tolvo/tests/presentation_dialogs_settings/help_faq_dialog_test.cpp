#include <gtest/gtest.h>

#include <QPushButton>

#include "presentation/dialogs/settings/help_faq_dialog.h"
#include "settings_world.h"

namespace tolvo::testing {
namespace {

TEST(HelpFaqDialog, AnswersOpenIndependentlyAndOnlyInnerRowsHaveDividers) {
    HelpFaqDialog dialog({}, nullptr);
    dialog.show();
    for (int c = 0; c < 3; ++c) {
        const auto rows = dialog.faqRows(c);
        ASSERT_FALSE(rows.empty()) << c;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_FALSE(rows[i]->isExpanded());
            EXPECT_FALSE(rows[i]->answer()->isVisible());
            EXPECT_EQ(rows[i]->hasDivider(), i + 1 < rows.size()) << c << "/" << i;
        }
    }
    const auto rows = dialog.faqRows(0);
    QTest::mouseClick(rows[0]->question(), Qt::LeftButton);
    rows[2]->question()->setFocus();
    QTest::keyClick(rows[2]->question(), Qt::Key_Return);
    EXPECT_TRUE(rows[0]->answer()->isVisible());
    EXPECT_TRUE(rows[2]->answer()->isVisible());
    EXPECT_FALSE(rows[1]->answer()->isVisible());
    QTest::mouseClick(rows[0]->question(), Qt::LeftButton);
    EXPECT_FALSE(rows[0]->answer()->isVisible());
    EXPECT_TRUE(rows[2]->answer()->isVisible());
}

TEST(HelpFaqDialog, ShortcutsAreFixedAndLinksLeadToTheConfiguredAddresses) {
    std::vector<QUrl> opened;
    HelpFaqDialog dialog({.documentation = QStringLiteral("https://docs.example.test/guide"),
                          .issues = QStringLiteral("https://issues.example.test/tolvo"),
                          .supportEmail = QStringLiteral("help@example.test"),
                          .open =
                              [&](const QUrl& url) {
                                  opened.push_back(url);
                                  return false;  // no application takes it: nothing else happens
                              }},
                         nullptr);
    dialog.show();
    EXPECT_EQ(dialog.shortcutKeys(QStringLiteral("New tab")),
              (QStringList{QStringLiteral("Ctrl"), QStringLiteral("T")}));
    EXPECT_EQ(dialog.shortcutKeys(QStringLiteral("Settings")),
              (QStringList{QStringLiteral("Ctrl"), QStringLiteral(",")}));
    for (const auto* title : {"Documentation", "Report a bug", "Contact support"}) {
        auto* row = dialog.linkRow(QString::fromLatin1(title));
        ASSERT_NE(row, nullptr) << title;
        row->click();
    }
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(QStringLiteral("https://docs.example.test/guide")),
                                         QUrl(QStringLiteral("https://issues.example.test/tolvo")),
                                         QUrl(QStringLiteral("mailto:help@example.test"))}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.barrierDismissible());
}

}  // namespace
}  // namespace tolvo::testing
