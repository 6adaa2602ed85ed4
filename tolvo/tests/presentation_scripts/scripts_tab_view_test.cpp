/*
 * Drives the scripts panel and the snippet picker as real widgets, with a fake clock and a
 * scripted dialog driver in place of a waiting user. State goes in through setInputs and the
 * editors, mouse and key events act on it, and the results are read from the widgets and from the
 * lists that the panel's callbacks fill. The panel tests call make first, since the view is null
 * until then. The picker tests build the dialog themselves and leave the view null.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <set>

#include "presentation/scripts/scripts_tab_view.h"
#include "presentation/widgets/dialogs.h"
#include "testing/fake_clock.h"
#include "tests/presentation_widgets/widget_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

// The scripts panel on its own, with a host that records what the panel reports.
class ScriptsTabViewTest : public WidgetFixture {
protected:
    // The driver goes first, so that no later dialog meets a function from a finished test. The
    // view goes before the base class tears down, because it was given a pointer to the theme
    // manager. For tests that never call make, the delete meets a null pointer and does nothing.
    void TearDown() override {
        ModalDialogs::setDriver({});
        delete view;
        WidgetFixture::TearDown();
    }
    // Meant to be called once per test: a second call would overwrite the view pointer, and
    // TearDown would delete only the last panel. The callbacks capture the fixture and append to
    // its lists, so a test can compare both the values and their order.
    ScriptsTabView* make(bool withSkip) {
        ScriptsTabView::Props props{
            .onPreScriptChanged = [this](const QString& t) { preReported.push_back(t); },
            .onPostScriptChanged = [this](const QString& t) { postReported.push_back(t); },
            .onRunScript = [this](ScriptKind kind) { runs.push_back(kind); },
            .onClearConsole = [this] { ++clears; },
        };
        // Leaving this callback empty is what makes the panel come without its "Skip parent"
        // control.
        if (withSkip) props.onSkipParentScriptsChanged = [this](bool on) { skips.push_back(on); };
        view = place(new ScriptsTabView({.theme = manager.get(), .timers = &clock}, props), QRect(0, 0, 900, 500));
        return view;
    }

    // The panel keeps this address for its timers. As a member it outlives the view, which
    // TearDown deletes before the fixture's members are destroyed.
    FakeClock clock;
    ScriptsTabView* view = nullptr;
    std::vector<QString> preReported, postReported;
    std::vector<ScriptKind> runs;
    std::vector<bool> skips;
    int clears = 0;
};

TEST_F(ScriptsTabViewTest, TheToolbarFollowsTheScriptsTheConsoleAndTheHost) {
    make(false);
    EXPECT_EQ(view->skipParent(), nullptr);  // collections and folders have no "Skip parent"
    view->setInputs("  \n\t ", "lumo.test('ok', () => {});", {}, false);
    // Blank (white space only) is no script: no dot and nothing to test.
    EXPECT_EQ(view->segment(ScriptKind::preRequest)->text(), QStringLiteral("Pre-req"));
    EXPECT_EQ(view->segment(ScriptKind::postResponse)->text(), QStringLiteral("Post-res •"));
    // The pre-request script is shown at the start, and the button judges only the shown script:
    // the post-response one has text, yet the button stays disabled until that segment is
    // selected.
    EXPECT_FALSE(view->testButton()->isEnabled());

    // Text and caret are set here so that the trip to the other segment and back can show that
    // both survive. Offset 4 lies just before the "a".
    view->editor(ScriptKind::preRequest)->setContent(QStringLiteral("let a = 1;"));
    view->editor(ScriptKind::preRequest)->setCaretOffset(4);
    QTest::mouseClick(view->segment(ScriptKind::postResponse), Qt::LeftButton);
    EXPECT_EQ(view->selected(), ScriptKind::postResponse);
    EXPECT_TRUE(view->testButton()->isEnabled());
    QTest::mouseClick(view->segment(ScriptKind::preRequest), Qt::LeftButton);
    EXPECT_EQ(view->editor(ScriptKind::preRequest)->text(), QStringLiteral("let a = 1;"));
    EXPECT_EQ(view->editor(ScriptKind::preRequest)->caretOffset(), 4);
    // Back to the post-response script, so that the run asked for below can only be reported as
    // that kind.
    QTest::mouseClick(view->segment(ScriptKind::postResponse), Qt::LeftButton);

    // Testing with the console hidden shows it first, then asks for the shown script's run.
    ASSERT_FALSE(view->consoleShown());
    QTest::mouseClick(view->testButton(), Qt::LeftButton);
    EXPECT_TRUE(view->consoleShown());
    EXPECT_EQ(runs, std::vector<ScriptKind>{ScriptKind::postResponse});
    EXPECT_EQ(view->consoleButton()->toolTip(), QStringLiteral("Hide console"));

    // Lines while the console is hidden: the button carries a dot until it is shown again.
    QTest::mouseClick(view->consoleButton(), Qt::LeftButton);
    // The console was hidden by the click above, so this new line can only be announced by the dot
    // on the button.
    view->setInputs("let a = 1;", "lumo.test('ok', () => {});", {ConsoleEntry(ConsoleLevel::log, "hello")}, false);
    EXPECT_EQ(view->consoleButton()->text(), QStringLiteral("Console •"));
    QTest::mouseClick(view->consoleButton(), Qt::LeftButton);
    EXPECT_EQ(view->consoleButton()->text(), QStringLiteral("Console"));
    view->clearButton()->click();
    EXPECT_EQ(clears, 1);
}

TEST_F(ScriptsTabViewTest, SkipParentFollowsTheHostAndReportsItsClicks) {
    make(true);
    ASSERT_NE(view->skipParent(), nullptr);
    // The host's value ticks the box and the click turns it off again, so the one report is false.
    // A report made by setInputs itself would show up as an extra entry in the list.
    view->setInputs("", "", {}, true);  // e.g. a sync changed it
    EXPECT_TRUE(view->skipParent()->isChecked());
    QTest::mouseClick(view->skipParent(), Qt::LeftButton);
    EXPECT_EQ(skips, std::vector<bool>{false});
}

TEST_F(ScriptsTabViewTest, APickedSnippetGoesInAtTheSelectionBaseAndIsReported) {
    make(false);
    auto* pre = view->editor(ScriptKind::preRequest);
    // Plays the user while the dialog is open: search, pick, insert. A failed ASSERT in here
    // leaves only this function and not the test, so the text checks after the click still run.
    const auto pickAddHeader = [](QDialog& dialog) {
        auto* picker = dynamic_cast<ScriptSnippetPickerDialog*>(&dialog);
        ASSERT_NE(picker, nullptr);
        QTest::keyClicks(picker->search(), QStringLiteral("Add Header"));
        const auto found = picker->list()->findItems(QStringLiteral("Add Header"), Qt::MatchContains);
        ASSERT_FALSE(found.isEmpty());
        // More than one row may contain the title, so the last match is taken.
        picker->list()->setCurrentItem(found.back());
        picker->findChild<QPushButton*>(QStringLiteral("snippetInsert"))->click();
    };
    const QString code = QStringLiteral("lumo.request.setHeader('X-Custom-Header', 'value');");

    struct Case {
        // The anchor is where the selection starts and the caret is its moving end. Equal values
        // mean a plain caret with nothing selected.
        int anchor, caret;
        QString expected;
    };
    // The code goes on a line of its own: a line feed before and after it where the text goes on.
    for (const auto& c : {Case{5, 5, QStringLiteral("01234\n") + code + QStringLiteral("\n56789")},
                          // A selection is not replaced: the code lands at its base.
                          Case{2, 8, QStringLiteral("01\n") + code + QStringLiteral("\n23456789")}}) {
        // Each case starts from the same ten digits, otherwise the second would work on the text
        // left by the first.
        pre->setContent(QStringLiteral("0123456789"));
        // Scintilla counts positions in bytes. The content is plain ASCII, so here they equal
        // character offsets.
        pre->control()->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(c.anchor),
                                      static_cast<long>(c.caret));
        preReported.clear();
        // The driver must be in place before the click, because the dialog opens and is answered
        // while the click is being handled.
        ModalDialogs::setDriver(pickAddHeader);
        QTest::mouseClick(view->snippetButton(), Qt::LeftButton);
        EXPECT_EQ(pre->text(), c.expected);
        // The caret ends right behind the code and before the line feed that follows it. The 1 is
        // the line feed put in front: with anchor 5 and 51 characters of code the offset is 5 + 1
        // + 51 = 57.
        EXPECT_EQ(pre->caretOffset(), c.anchor + 1 + code.size());
        // One insertion gives exactly one report, and it carries the whole new text, not just the
        // piece that was added.
        EXPECT_EQ(preReported, std::vector<QString>{c.expected});
    }

    // Cancelled: nothing changes.
    ModalDialogs::setDriver([](QDialog& dialog) { dialog.reject(); });
    preReported.clear();
    QTest::mouseClick(view->snippetButton(), Qt::LeftButton);
    EXPECT_TRUE(preReported.empty());
}

TEST_F(ScriptsTabViewTest, ThePickerSearchesFoldsAndPreviewsTheSnippetsOfItsKind) {
    // Shown without a modal loop, so the test can look at the dialog between the steps.
    ScriptSnippetPickerDialog picker(ScriptKind::preRequest, host.get());
    picker.show();
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Script Snippets"));
    // With no snippet chosen there is nothing to insert, and a placeholder stands where the
    // preview will be.
    EXPECT_FALSE(picker.insertButton()->isEnabled());
    EXPECT_TRUE(picker.previewEmpty()->isVisible());
    EXPECT_EQ(picker.categoryHeader(ScriptTemplateCategory::response), nullptr) << "no response snippets before a send";

    // Typed in capitals to show that the search ignores case. Groups with a match keep their
    // header, while the variables group has none and loses its header.
    QTest::keyClicks(picker.search(), QStringLiteral("BEARER"));
    EXPECT_NE(picker.categoryHeader(ScriptTemplateCategory::request), nullptr);
    EXPECT_NE(picker.categoryHeader(ScriptTemplateCategory::authentication), nullptr);
    EXPECT_EQ(picker.categoryHeader(ScriptTemplateCategory::variables), nullptr);
    const auto found = picker.list()->findItems(QStringLiteral("Set Folder Bearer Token"), Qt::MatchContains);
    ASSERT_EQ(found.size(), 1);
    picker.list()->setCurrentItem(found.front());
    EXPECT_TRUE(picker.insertButton()->isEnabled());
    EXPECT_EQ(picker.categoryBadge()->text(), QStringLiteral("Authentication"));
    EXPECT_TRUE(picker.preview()->toPlainText().contains(QStringLiteral("lumo.folderAuth.setBearerToken")));
    // The keyword is coloured apart from the plain text.
    const QTextBlock first = picker.preview()->document()->firstBlock();
    // Collects the text colour of each run of equally formatted characters in the first line. One
    // single colour would mean that nothing was highlighted.
    std::set<QRgb> colours;
    for (auto it = first.begin(); !it.atEnd(); ++it)
        colours.insert(it.fragment().charFormat().foreground().color().rgb());
    EXPECT_GT(colours.size(), 1u);

    // A folded group keeps its header; a search that hides the selection keeps it selected.
    emit picker.list()->itemClicked(picker.categoryHeader(ScriptTemplateCategory::authentication));
    // The item model is searched here, not the screen, so an empty result means that folding takes
    // the rows out of the list and does not merely hide them.
    EXPECT_TRUE(picker.list()->findItems(QStringLiteral("Set Folder Bearer Token"), Qt::MatchContains).isEmpty());
    EXPECT_NE(picker.categoryHeader(ScriptTemplateCategory::authentication), nullptr);
    // Replaces the earlier search text as a whole, where typed keys would be added to it.
    picker.search()->setText(QStringLiteral("no snippet says this"));
    EXPECT_TRUE(picker.noMatches()->isVisible());
    EXPECT_TRUE(picker.insertButton()->isEnabled());
    // The chosen snippet no longer has a row at this point, so the result must come from what the
    // dialog remembers, not from the list's current item.
    picker.insertButton()->click();
    ASSERT_TRUE(picker.chosen());
    EXPECT_EQ(picker.chosen()->id, "folder_set_bearer");
}

// A snippet's row holds its title and, under it, its description, whether it is the chosen one
// or not (the chosen row lost its description to an ellipsis); the chosen title is in the accent.
TEST_F(ScriptsTabViewTest, ASnippetRowShowsItsTitleAndItsDescriptionChosenOrNot) {
    ScriptSnippetPickerDialog picker(ScriptKind::preRequest, host.get());
    picker.resize(550, 480);
    picker.show();
    // Lets the pending layout and paint events run, since the rows are measured and photographed
    // next.
    QCoreApplication::processEvents();
    const auto found = picker.list()->findItems(QStringLiteral("Add Header"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    QListWidgetItem* item = found.front();
    // Counts the pixels from top up to, but not including, bottom whose lightness is more than 60
    // away from the background's. On a background of 32, a pixel of 120 counts (88 away) and one
    // of 90 does not (58 away).
    const auto inkIn = [](const QImage& picture, int top, int bottom, const QColor& ground) {
        int ink = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (std::abs(c.lightness() - ground.lightness()) > 60) ++ink;
            }
        return ink;
    };
    // The unchosen state must come first, because nothing in the loop takes the choice away again.
    for (const bool chosen : {false, true}) {
        if (chosen) picker.list()->setCurrentItem(item);
        // The row has to lie inside the viewport before it can be grabbed. The rectangle below is
        // in viewport coordinates, which is why the viewport and not the list is grabbed.
        picker.list()->scrollToItem(item);
        QCoreApplication::processEvents();
        const QRect row = picker.list()->visualItemRect(item);
        const QImage picture = picker.list()->viewport()->grab(row).toImage();
        // Taken from each picture anew, near the right edge at half height, so a background that
        // changes with the choice does not upset the count.
        const QColor ground = picture.pixelColor(picture.width() - 12, picture.height() / 2);
        const int middle = picture.height() / 2;
        // The upper half should hold the title and the lower half the description, with three
        // pixels left out at the top and bottom edges. A row 48 high is read from 3 to 23 and from
        // 25 to 44.
        EXPECT_GT(inkIn(picture, 3, middle, ground), 20) << "no title, chosen " << chosen;
        EXPECT_GT(inkIn(picture, middle + 1, picture.height() - 3, ground), 20) << "no description, chosen " << chosen;
        if (chosen) {
            // A pixel counts as accent when its red, green and blue differences add up to less
            // than 60. The first 20 columns are skipped, so that colour drawn at the left edge is
            // not taken for the title.
            const QColor tone = accent();
            int accentInk = 0;
            for (int y = 3; y < middle; ++y)
                for (int x = 20; x < picture.width() / 2; ++x) {
                    const QColor c = picture.pixelColor(x, y);
                    if (std::abs(c.red() - tone.red()) + std::abs(c.green() - tone.green()) +
                            std::abs(c.blue() - tone.blue()) <
                        60)
                        ++accentInk;
                }
            EXPECT_GT(accentInk, 20) << "the chosen title is not in the accent colour";
        }
    }
}

TEST_F(ScriptsTabViewTest, CopyLogsTakesEveryLineAndConfirmsForAMoment) {
    make(false);
    std::vector<ConsoleEntry> lines;
    // All lines share one fixed moment, so the expected time stamp can be worked out below.
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    // Only the first line is a warning, so the first and last copied lines show two different
    // level labels. With 3000 lines, a copy that was cut short would be noticed.
    for (int i = 0; i < 3000; ++i)
        lines.push_back(ConsoleEntry(i == 0 ? ConsoleLevel::warn : ConsoleLevel::log, "line " + std::to_string(i),
                                     ConsoleSource::requestPre, at));
    view->setInputs("x", "", lines, false);
    QTest::mouseClick(view->consoleButton(), Qt::LeftButton);
    view->copyButton()->click();
    const QStringList copied = QApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(copied.size(), 3000);
    // Worked out in local time, as the copied text is, so the test holds in whatever time zone it
    // runs.
    const QString time =
        QDateTime::fromSecsSinceEpoch(1'700'000'000).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(copied.front(), QStringLiteral("[%1] [WARN] line 0").arg(time));
    EXPECT_EQ(copied.back(), QStringLiteral("[%1] [LOG] line 2999").arg(time));
    EXPECT_EQ(view->copyButton()->toolTip(), QStringLiteral("Copied!"));
    // Moves the fake clock, so the confirmation runs out without real waiting.
    clock.advance(1500ms);
    EXPECT_EQ(view->copyButton()->toolTip(), QStringLiteral("Copy logs"));
}

}  // namespace
}  // namespace tolvo::testing
