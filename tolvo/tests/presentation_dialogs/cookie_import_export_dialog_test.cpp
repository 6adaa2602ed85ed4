#include "presentation/dialogs/cookie_import_export_dialog.h"

#include <gmock/gmock.h>
#include <QLabel>
#include <QTest>
#include <fstream>

#include "cookie_dialog_fixture.h"
#include "presentation/theme/colors.h"
#include "testing/temp_dir.h"

namespace tolvo {
namespace {

class CookieImportExportDialogTest : public CookieDialogFixture {
protected:
    QWidget* owner = nullptr;  // stands for the cookie manager the dialog opens from
    CookieImportExportDialog* dialog = nullptr;
    testkit::TempDir dir;

    void open() {
        owner = place(new QWidget, QRect(0, 0, 800, 600));
        dialog = new CookieImportExportDialog(1, services(), owner);
        dialog->show();
        ASSERT_TRUE(wait([this] { return std::holds_alternative<CookieStatisticsLoaded>(dialog->bloc().state()); }));
    }
    void storeSecure(const std::string& name) {
        HttpCookieModel c;
        c.name = name;
        c.value = "v";
        c.domain = "example.com";
        c.secure = true;
        c.workspaceId = 1;
        c.createdAt = c.updatedAt = cookieNow();
        repository->saveCookie(c);
    }
};

TEST_F(CookieImportExportDialogTest, TheKeyboardMovesAlongTheTabStripAndChoosesWithSpaceOrEnter) {
    open();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    ChoiceStrip* strip = dialog->tabStrip();
    EXPECT_EQ(strip->focusPolicy(), Qt::StrongFocus);
    strip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(strip, Qt::Key_Right);
    EXPECT_EQ(dialog->selectedTab(), 0) << "moving does not choose";
    EXPECT_EQ(strip->focusedPart(), 1);
    QTest::keyClick(strip, Qt::Key_Right);
    EXPECT_EQ(strip->focusedPart(), 1) << "the last part is the end";
    QTest::keyClick(strip, Qt::Key_Space);
    EXPECT_EQ(dialog->selectedTab(), 1);
    QTest::keyClick(strip, Qt::Key_Left);
    QTest::keyClick(strip, Qt::Key_Return);
    EXPECT_EQ(dialog->selectedTab(), 0);
    QTest::keyClick(strip, Qt::Key_Left);
    QTest::keyClick(strip, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(dialog->selectedTab(), 0);

    // Each time the strip gets the focus the keyboard starts on the chosen part.
    click(strip, strip->partRect(1).center());
    strip->clearFocus();
    QTest::keyClick(strip, Qt::Key_Left);
    strip->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(strip->focusedPart(), 1);
}

TEST_F(CookieImportExportDialogTest, EmptyWorkspaceDisablesExportAndImportFollowsThePasteField) {
    open();
    click(dialog->tabStrip(), dialog->tabStrip()->partRect(1).center());
    EXPECT_EQ(dialog->selectedTab(), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dialog->countLabel(i)->text(), QStringLiteral("0"));
        EXPECT_EQ(dialog->countLabel(i)->palette().color(QPalette::WindowText), argb(0xFF5C5C5C));
    }
    EXPECT_TRUE(dialog->copyButton()->isInactive());
    EXPECT_TRUE(dialog->exportButton()->isInactive());
    EXPECT_FALSE(dialog->importButton()->isVisible());

    click(dialog->tabStrip(), dialog->tabStrip()->partRect(0).center());
    EXPECT_TRUE(dialog->importButton()->isInactive());
    dialog->pasteField()->setText(QStringLiteral("   \n "));
    EXPECT_TRUE(dialog->importButton()->isInactive());
    dialog->pasteField()->setText(QStringLiteral(" x"));
    EXPECT_FALSE(dialog->importButton()->isInactive());
    dialog->pasteField()->setText(QString());
    picker->nextOpen = {{QString::fromStdString((dir.path() / "c.json").string()), QStringLiteral("c.json")}};
    dialog->chooseFileButton()->click();
    EXPECT_EQ(dialog->fileCaption(), QStringLiteral("c.json"));
    EXPECT_FALSE(dialog->importButton()->isInactive());

    // Tabs keep the formats, the file and the text.
    click(dialog->importFormatStrip(), dialog->importFormatStrip()->partRect(2).center());
    click(dialog->tabStrip(), dialog->tabStrip()->partRect(1).center());
    click(dialog->exportFormatStrip(), dialog->exportFormatStrip()->partRect(1).center());
    click(dialog->tabStrip(), dialog->tabStrip()->partRect(0).center());
    EXPECT_EQ(dialog->importFormat(), CookieImportFormat::netscape);
    EXPECT_EQ(dialog->exportFormat(), CookieExportFormat::netscape);
    EXPECT_EQ(dialog->fileCaption(), QStringLiteral("c.json"));
}

TEST_F(CookieImportExportDialogTest, PastedImportReloadsTheListAndReportsAfterClosing) {
    open();
    dialog->pasteField()->setText(
        QStringLiteral("[{\"name\":\"a\",\"value\":\"1\",\"domain\":\"x.example\"},{\"name\":\"b\",\"value\":\"2\","
                       "\"domain\":\"x.example\"},"
                       "{\"name\":\"c\",\"value\":\"3\",\"domain\":\"x.example\"}]"));
    dialog->importButton()->click();
    EXPECT_EQ(dialog->importButton()->props().text, QStringLiteral("Importing..."));
    ASSERT_TRUE(wait([this] { return !dialog->isVisible(); }));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(barTexts(owner), QStringList{QStringLiteral("Import Successful \u2014 3 cookies imported")});
    ASSERT_TRUE(wait([this] {
        const auto* loaded = std::get_if<CookieManagementLoaded>(&bloc->state());
        return loaded && loaded->cookies.size() == 3;
    }));
    clock.advance(std::chrono::seconds(3));
    EXPECT_TRUE(barTexts(owner).isEmpty());
}

TEST_F(CookieImportExportDialogTest, ImportErrorsOpenTheErrorDialogAndKeepTheDialogOpen) {
    const auto file = dir.path() / "broken.json";
    std::ofstream(file) << "{ not json";
    open();
    picker->nextOpen = {{QString::fromStdString(file.string()), QStringLiteral("broken.json")}};
    dialog->chooseFileButton()->click();
    QString message;
    answerWith([&message](QDialog& d) {
        for (auto* label : d.findChildren<QLabel*>())
            if (label->objectName() != QStringLiteral("dialogTitle")) message = label->text();
        press(d, QStringLiteral("OK"));
    });
    dialog->importButton()->click();
    ASSERT_TRUE(wait([this] { return !shownTitles.isEmpty(); }));
    EXPECT_EQ(shownTitles, QStringList{QStringLiteral("Operation Failed")});
    EXPECT_THAT(message.toStdString(), ::testing::StartsWith("Import"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->importButton()->isInactive());
    EXPECT_EQ(dialog->importButton()->props().text, QStringLiteral("Import"));
}

TEST_F(CookieImportExportDialogTest, CopyAndExportToAFile) {
    for (const char* name : {"a", "b", "c", "d", "e"}) storeSecure(name);
    open();
    EXPECT_EQ(dialog->statistics().total, 5);
    EXPECT_EQ(dialog->countLabel(2)->text(), QStringLiteral("5"));
    EXPECT_EQ(dialog->countLabel(2)->palette().color(QPalette::WindowText), argb(0xFF0F7B0F));

    // A cancelled save dialog leaves everything as it was.
    click(dialog->tabStrip(), dialog->tabStrip()->partRect(1).center());
    dialog->exportButton()->click();
    ASSERT_EQ(picker->suggestedNames.size(), 1u);
    EXPECT_THAT(picker->suggestedNames[0].toStdString(), ::testing::MatchesRegex("cookies_.*\\.json"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->exportButton()->props().text, QStringLiteral("Export"));

    const auto target = dir.path() / "out.txt";
    click(dialog->exportFormatStrip(), dialog->exportFormatStrip()->partRect(1).center());
    picker->nextSave = QString::fromStdString(target.string());
    dialog->exportButton()->click();
    EXPECT_EQ(dialog->exportButton()->props().text, QStringLiteral("Exporting..."));
    ASSERT_TRUE(wait([this] { return !dialog->isVisible(); }));
    EXPECT_THAT(picker->suggestedNames[1].toStdString(), ::testing::MatchesRegex("cookies_.*\\.txt"));
    EXPECT_NE(testkit::readFile(target).find("example.com"), std::string::npos);
    EXPECT_EQ(barTexts(owner), QStringList{QStringLiteral("Export Successful \u2014 Cookies exported to file")});

    auto* second = new CookieImportExportDialog(1, services(), owner);
    second->show();
    ASSERT_TRUE(wait([second] { return second->statistics().total == 5; }));
    second->copyButton()->click();
    ASSERT_TRUE(wait([second] { return !second->isVisible(); }));
    ASSERT_EQ(clipboard->texts.size(), 1u);
    EXPECT_TRUE(barTexts(owner).contains(QStringLiteral("Copied \u2014 5 cookies copied to clipboard")));
}

}  // namespace
}  // namespace tolvo
