/*
 * Exercises the help dialog: its expandable answers, its shortcut card and its links. Clicks and
 * key presses go to real widgets, and links end in a callback that records the address instead of
 * opening it. The last test reads the key names back out of the displayed text and looks each
 * combination up among the default bindings, so help text and bindings cannot drift apart
 * unnoticed.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "core/shortcuts/shortcut_definitions.h"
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
            // The last row of a section has no divider: with three rows, indexes 0 and 1 have one
            // and index 2 does not. Adding to i avoids size() - 1, which would wrap for an empty
            // list.
            EXPECT_EQ(rows[i]->hasDivider(), i + 1 < rows.size()) << c << "/" << i;
        }
    }
    const auto rows = dialog.faqRows(0);
    QTest::mouseClick(rows[0]->question(), Qt::LeftButton);
    // The third question is opened by keyboard, so it takes the focus before Return is sent to it.
    rows[2]->question()->setFocus();
    QTest::keyClick(rows[2]->question(), Qt::Key_Return);
    EXPECT_TRUE(rows[0]->answer()->isVisible());
    EXPECT_TRUE(rows[2]->answer()->isVisible());
    EXPECT_FALSE(rows[1]->answer()->isVisible());
    // A second click closes its own answer and leaves the third one open, so the rows do not act
    // as a group.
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
    EXPECT_EQ(dialog.shortcutKeys(QStringLiteral("Save")), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("S")}));
    EXPECT_EQ(dialog.shortcutKeys(QStringLiteral("Settings")),
              (QStringList{QStringLiteral("Ctrl"), QStringLiteral(",")}));
    for (const auto* title : {"Documentation", "Report a bug", "Contact support"}) {
        auto* row = dialog.linkRow(QString::fromLatin1(title));
        ASSERT_NE(row, nullptr) << title;
        row->click();
    }
    // The support address is configured bare and gains its mailto: scheme in the dialog. The order
    // follows the titles clicked above.
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(QStringLiteral("https://docs.example.test/guide")),
                                         QUrl(QStringLiteral("https://issues.example.test/tolvo")),
                                         QUrl(QStringLiteral("mailto:help@example.test"))}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.barrierDismissible());
}

// The action whose default binding the key labels name ("Ctrl", "Shift", "F"), if any.
std::optional<ShortcutAction> boundAction(const QStringList& keys) {
    // Modifiers not named by a label keep their defaults, and so does the key if no label can be
    // read as one.
    KeyBinding binding;
    for (const auto& key : keys) {
        if (key == QStringLiteral("Ctrl")) {
            binding.control = true;
        } else if (key == QStringLiteral("Shift")) {
            binding.shift = true;
        } else if (key == QStringLiteral("Alt")) {
            binding.alt = true;
        } else if (const auto trigger = ShortcutSerializer::stringToKey(key.toLower().toStdString())) {
            // Key names are looked up in lower case first, so "Enter" is tried as "enter".
            binding.key = *trigger;
        } else if (key.size() == 1) {
            // For a single character the upper-case code serves as the key, which agrees with Qt's
            // key codes for ASCII: "s" becomes 0x53 and "," stays 0x2C.
            binding.key = key.toUpper().at(0).unicode();
        }
    }
    // The whole binding is compared, so Ctrl+Shift+F does not match an action bound to Ctrl+F.
    // With equal bindings the first entry wins.
    for (const auto& entry : ShortcutDefinitions::all())
        if (entry.defaultBinding == binding) return entry.action;
    return std::nullopt;
}

// The help promises only keys that do something: every shortcut of its card and every key
// combination its answers name is the binding of one of the application's actions.
TEST(HelpFaqDialog, EveryKeyItNamesIsBoundToAnAction) {
    HelpFaqDialog dialog({}, nullptr);
    const auto labels = dialog.shortcutLabels();
    ASSERT_FALSE(labels.empty());
    for (const auto& label : labels) EXPECT_TRUE(boundAction(dialog.shortcutKeys(label))) << label.toStdString();
    // Takes Ctrl, any run of Shift and Alt, then one key. Enter stands before the character class
    // because alternatives are tried from the left; the other way round "Ctrl+Enter" would be
    // captured as "Ctrl+E".
    const QRegularExpression combination(QStringLiteral(R"(Ctrl(\+(Shift|Alt))*\+(Enter|[A-Za-z0-9,]))"));
    int named = 0;
    for (int c = 0; c < 3; ++c)
        for (auto* row : dialog.faqRows(c))
            for (auto it = combination.globalMatch(row->answer()->text()); it.hasNext(); ++named) {
                // The captured text splits at the plus signs into the labels boundAction expects:
                // "Ctrl+Shift+F" gives "Ctrl", "Shift" and "F".
                const QString text = it.next().captured(0);
                EXPECT_TRUE(boundAction(text.split(QLatin1Char('+')))) << text.toStdString();
            }
    // Answers that named no combination would let the loops pass without checking anything.
    EXPECT_GT(named, 0);
}

}  // namespace
}  // namespace tolvo::testing
