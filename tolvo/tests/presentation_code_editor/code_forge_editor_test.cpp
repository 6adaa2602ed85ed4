/*
 * Drives a real CodeForgeEditor in a hosted window: keys, clicks and clipboard text go in through
 * Qt, and results are read from the widget, its Scintilla control and the texts it reported. Tests
 * build the editor with make, act, then drain the event loop, since a report can arrive after the
 * event that caused it. Delayed formatting waits on a fake clock and needs an explicit advance,
 * while worker formatting needs the real event loop. Scintilla positions are UTF-8 bytes and the
 * editor's offsets are UTF-16 units, so checks past non-ASCII text convert between them.
 */
#include "presentation/widgets/code_editor/code_forge_editor.h"

#include <Qsci/qscicommandset.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

#include "core/event_loop.h"
#include "presentation/widgets/code_editor/editor_toolbar.h"
#include "presentation/widgets/code_editor/find_bar.h"
#include "presentation/widgets/code_editor/mode_lexer.h"
#include "presentation/widgets/code_editor/variable_reference.h"
#include "presentation/widgets/info_bar_notice.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "tests/presentation_widgets/widget_fixture.h"

namespace tolvo {
namespace {

using Sci = QsciScintillaBase;
using namespace std::chrono_literals;

QString q(const char* s) {
    return QString::fromUtf8(s);
}

class CodeForgeEditorTest : public WidgetFixture {
protected:
    // Replaces any onChanged the caller set, so that reports land in `reported`. The member
    // `editor` points only at the newest editor, so a test that builds several deletes the old one
    // first.
    CodeForgeEditor* make(CodeForgeEditorOptions options) {
        options.onChanged = [this](const QString& t) { reported.push_back(t); };
        editor = place(new CodeForgeEditor({manager.get(), &clock}, std::move(options)), QRect(0, 0, 760, 420));
        host->activateWindow();
        editor->control()->setFocus();
        drainEvents();
        return editor;
    }
    CodeForgeEditor* make(const char* language, const QString& content = {}, bool toolbar = false) {
        CodeForgeEditorOptions o;
        o.language = QString::fromLatin1(language);
        o.initialContent = content;
        o.showToolbar = toolbar;
        return make(std::move(o));
    }
    // Types `text` key by key (characters beyond ASCII as the text of a key event).
    static void typeInto(QWidget* target, const QString& text) {
        // Goes by UTF-16 unit, so only characters of a single unit can be typed this way; an emoji
        // would be split into two events.
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80) {
                QTest::keyClick(target, ch.toLatin1());
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &release);
        }
    }
    void type(const QString& text) {
        typeInto(editor->control(), text);
        drainEvents();
    }
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget* to = nullptr) {
        QTest::keyClick(to ? to : editor->control(), static_cast<Qt::Key>(key), mods);
        drainEvents();
    }
    // The grammar scope the control's styling gave the character at UTF-16 `offset`.
    QString scopeAt(int offset) {
        auto* c = editor->control();
        // Scintilla styles text lazily, mostly what is on screen. Colouring from 0 to -1 covers
        // the whole document, so an offset far below the window has a valid style too.
        c->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
        // Turns the UTF-16 offset into a byte position. In `{"é"` the closing quote is at offset 3
        // but at byte 4, because "é" takes two bytes.
        const long byte = c->SendScintilla(Sci::SCI_POSITIONRELATIVECODEUNITS, 0UL, static_cast<long>(offset));
        const int style = static_cast<int>(c->SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(byte)));
        // The lexer's description of a style is its scope name, which lets tests compare with
        // words such as "attr" instead of style numbers.
        return c->lexer()->description(style);
    }

    FakeClock clock;
    CodeForgeEditor* editor = nullptr;
    // Texts passed to onChanged, oldest first. Building another editor does not clear the list.
    QStringList reported;
};

TEST_F(CodeForgeEditorTest, TypingIsReportedAndContentFromTheParentIsNot) {
    make("JSON", q("{}"));
    EXPECT_EQ(editor->text(), q("{}"));
    EXPECT_EQ(editor->caretOffset(), 0);
    editor->setCaretOffset(1);
    type(q("\"é\": 1"));
    // Only the last report is compared, so the test does not fix how many reports the six keys
    // produce.
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.back(), q("{\"é\": 1}"));

    // The parent passes back what was just reported: nothing moves.
    const int caret = editor->caretOffset();
    // A parent that stores each report and hands it back would otherwise send the caret to the
    // start after every keystroke, as different content does below.
    const auto count = reported.size();
    editor->setContent(reported.back());
    EXPECT_EQ(editor->caretOffset(), caret);

    // New content from the parent replaces the text, caret at the start, without a report.
    editor->setContent(q("[1, 2]"));
    EXPECT_EQ(editor->text(), q("[1, 2]"));
    EXPECT_EQ(editor->caretOffset(), 0);
    EXPECT_EQ(reported.size(), count);
}

// Text from the parent is shown from its start, wherever the old text had been scrolled to.
TEST_F(CodeForgeEditorTest, NewContentFromTheParentIsShownFromItsStart) {
    // Each line repeats the word 60 times, 360 characters for "first ", and there are 200 lines,
    // so the text overflows the 760 by 420 editor in both directions.
    const auto wideLines = [](const char* word) {
        QString text;
        for (int line = 0; line < 200; ++line) text += QString::fromLatin1(word).repeated(60) + QStringLiteral("\n");
        return text;
    };
    make("JSON", wideLines("first "));
    auto* c = editor->control();
    // Two before the end is still on the last long line. The very end would be the empty line
    // after the final break, which needs no sideways scrolling.
    editor->setCaretOffset(static_cast<int>(editor->text().size()) - 2);
    drainEvents();
    // Without these two checks the zeros expected later could pass on a view that had never
    // scrolled.
    ASSERT_GT(c->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 0);
    ASSERT_GT(c->SendScintilla(Sci::SCI_GETXOFFSET), 0);

    editor->setContent(wideLines("second "));
    drainEvents();
    EXPECT_EQ(editor->text(), wideLines("second "));
    EXPECT_EQ(editor->caretOffset(), 0);
    EXPECT_EQ(editor->anchorOffset(), 0);
    EXPECT_EQ(c->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 0);
    EXPECT_EQ(c->SendScintilla(Sci::SCI_GETXOFFSET), 0);
}

// A minified body of megabytes on one line is shown plain (colouring it would hold the window);
// the lines after it are coloured from where they start.
TEST_F(CodeForgeEditorTest, ALineOfAMinifiedBodyStaysPlainAndTheLinesAfterItAreColoured) {
    // The 3000 pairs make one line of about 40,000 characters.
    QString wide = q("{");
    for (int i = 0; i < 3000; ++i) wide += (i ? q(",") : QString()) + QStringLiteral("\"k%1\": %1").arg(i);
    wide += q("}");
    make("JSON", wide + q("\n{\"after\": 12}"));
    const QString text = editor->text();
    // The last key of the long line is probed, so the plain scope is shown to hold right to its
    // end. The next line must then start afresh and recognise "after" as a key.
    EXPECT_EQ(scopeAt(static_cast<int>(text.indexOf(q("\"k2999\"")))), q("root"));
    EXPECT_EQ(scopeAt(static_cast<int>(text.indexOf(q("\"after\"")))), q("attr"));
    EXPECT_EQ(scopeAt(static_cast<int>(text.indexOf(q("12}")))), q("number"));
}

// The bracket at the caret and its pair are shown matched in a text too large for folding as in
// a small one, on a minified line of it too: the background behind the bracket at the caret is the
// matched pair's.
TEST_F(CodeForgeEditorTest, BracketsOfALargeTextAreMatchedAsInASmallOne) {
    // Returns the colour behind the character at position 0. The caret goes to 1 first so that the
    // move to 0 is a real one even if it was already there, and the bracket match is worked out
    // again.
    const auto behindCaretBracket = [this] {
        auto* c = editor->control();
        c->SendScintilla(Sci::SCI_GOTOPOS, 1UL);
        drainEvents();
        c->SendScintilla(Sci::SCI_GOTOPOS, 0UL);
        drainEvents();
        const int x = static_cast<int>(c->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, 0L));
        const int y = static_cast<int>(c->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, 0L));
        // One pixel in from the character's top left corner is inside its cell but normally clear
        // of the strokes of the bracket, so it gives the background.
        return c->viewport()->grab().toImage().pixelColor(x + 1, y + 1);
    };
    make("JSON", q("{\"a\": [1]}"));
    // The small text supplies the reference colour, so no theme colour is written into the test.
    const QColor matched = behindCaretBracket();
    // This point is in the empty lower right of the view. If both colours were equal, the
    // comparisons below could not tell a matched bracket from plain paper.
    const QColor paper = editor->control()->viewport()->grab().toImage().pixelColor(700, 400);
    ASSERT_NE(matched, paper);
    delete editor;

    // Both texts grow until they pass the folding limit and are then closed properly: one is a
    // single line, the other has an entry per line.
    QString minified = q("{");
    for (int i = 0; minified.size() <= CodeForgeEditor::kFoldingLimit; ++i)
        minified += QStringLiteral("\"k%1\":[%1],").arg(i);
    minified += q("\"end\":0}");
    QString lines = q("{\n");
    for (int i = 0; lines.size() <= CodeForgeEditor::kFoldingLimit; ++i)
        lines += QStringLiteral("  \"k%1\": [%1],\n").arg(i);
    lines += q("  \"end\": 0\n}\n");
    for (const QString& text : {minified, lines}) {
        make("JSON", text);
        // Confirms that the text really takes the large-text path; otherwise the colour check
        // would only repeat the small case.
        ASSERT_FALSE(editor->foldingEnabled());
        EXPECT_EQ(behindCaretBracket(), matched) << text.left(20).toStdString();
        // An unpaired bracket is not shown as a pair.
        editor->setContent(text.chopped(text.endsWith(u'\n') ? 2 : 1));
        // Cutting one character, or two where a line break follows the brace, removes the final
        // brace and leaves the opening one without a partner.
        EXPECT_NE(behindCaretBracket(), matched) << text.left(20).toStdString();
        delete editor;
    }
    // The last editor was deleted in the loop, so the pointer must not be left dangling.
    editor = nullptr;
}

TEST_F(CodeForgeEditorTest, TheGrammarFollowsTheLanguageName) {
    // In this key "ï" takes one byte more than its UTF-16 units and the emoji two more, so
    // everything after it lies three bytes further on. A mix-up of units would read the wrong
    // scope.
    make("JSON", q("{\"naïve😀\": \"v\", \"n\": 12, \"t\": {{token}}}"));
    const QString text = editor->text();
    EXPECT_EQ(scopeAt(static_cast<int>(text.indexOf(q("\"n\"")))), q("attr"));
    EXPECT_EQ(scopeAt(static_cast<int>(text.indexOf(q("12")))), q("number"));
    EXPECT_EQ(scopeAt(static_cast<int>(text.indexOf(q("\"v\"")))), q("string"));
    EXPECT_EQ(scopeAt(static_cast<int>(text.indexOf(q("{{token")))), q("variable"));
    delete editor;
    make("GQL", q("query ($id: ID!) { a }"));
    // Offset 7 is the "$" of `$id` and offset 12 the "I" of `ID`.
    EXPECT_EQ(scopeAt(7), q("variable"));
    EXPECT_EQ(scopeAt(12), q("type"));
    delete editor;
    make("YAML", q("a: {{b}}"));
    // Offset 4 is the second opening brace. In YAML even a reference keeps the plain scope, unlike
    // in JSON above.
    EXPECT_EQ(scopeAt(4), q("root"));
}

TEST_F(CodeForgeEditorTest, BeautifyFormatsAndReportsOnlyWhenTheTextChanges) {
    make("JSON", q("{\"a\":[1,2]}"), true);
    editor->beautify();
    drainEvents();
    EXPECT_EQ(editor->text(), q("{\n  \"a\": [\n    1,\n    2\n  ]\n}"));
    ASSERT_EQ(reported.size(), 1);
    // The second run gets text that is already formatted, so there is no edit and the count stays
    // at 1.
    editor->beautify();
    drainEvents();
    EXPECT_EQ(reported.size(), 1);
    editor->control()->undo();
    EXPECT_EQ(editor->text(), q("{\"a\":[1,2]}"));  // a beautify is one undoable edit
}

TEST_F(CodeForgeEditorTest, ALargeJsonPasteIsFormattedAMomentLaterAndOnlyInJson) {
    // Builds valid JSON of just over 20,000 characters; the comma after the last item is cut
    // before the closing brackets go on.
    QString minified = q("{\"items\":[");
    for (int i = 0; minified.size() < 20000; ++i) minified += q("{\"id\":") + QString::number(i) + q(",\"v\":\"x\"},");
    minified.chop(1);
    minified += q("]}");
    // The same paste into a Text editor is the control case: it has to stay as pasted after the
    // same delay.
    for (const char* language : {"JSON", "Text"}) {
        // Reports from the editor of the previous round would otherwise still be in the list.
        reported.clear();
        make(language);
        QApplication::clipboard()->setText(minified);
        editor->control()->paste();
        drainEvents();
        // The paste lands as it is. The clock has not moved yet, so the delayed format cannot have
        // run.
        EXPECT_EQ(editor->text(), minified) << language;
        clock.advance(100ms);
        drainEvents();
        const bool formatted = editor->text().startsWith(q("{\n  \"items\": [\n"));
        EXPECT_EQ(formatted, QString::fromLatin1(language) == q("JSON")) << language;
        // After formatting, the parent must hold the formatted text and not the pasted one; in
        // Text the two are the same.
        EXPECT_EQ(reported.back(), editor->text());
        delete editor;
    }
}

TEST_F(CodeForgeEditorTest, AVeryLargeTextLosesFoldingAndReportsAfterTheEvent) {
    make("JSON", q("{}"));
    EXPECT_TRUE(editor->foldingEnabled());
    EXPECT_NE(editor->control()->folding(), QsciScintilla::NoFoldStyle);
    // A single line of 400,002 characters, which replaces the whole of "{}" through the select-all
    // and paste below.
    const QString big = q("[") + QString(400000, u'1') + q("]");
    QApplication::clipboard()->setText(big);
    editor->control()->selectAll();
    editor->control()->paste();
    EXPECT_TRUE(reported.isEmpty());  // not inside the triggering event
    drainEvents();
    ASSERT_FALSE(reported.isEmpty());
    // Comparing sizes means a failure prints two numbers, not two texts of 400,000 characters.
    EXPECT_EQ(reported.back().size(), big.size());
    EXPECT_FALSE(editor->foldingEnabled());
    EXPECT_EQ(editor->control()->folding(), QsciScintilla::NoFoldStyle);
    EXPECT_FALSE(editor->control()->indentationGuides());
}

TEST_F(CodeForgeEditorTest, TheShellsKeysAreNotBoundInTheControl) {
    make("Text", q("line one\nline two"));
    auto* commands = editor->control()->standardCommands();
    // By default Scintilla binds Ctrl+D to duplicating and Ctrl+L to cutting a line. Left bound,
    // they would change the text in the presses below.
    for (const char* key : {"Ctrl+L", "Ctrl+D", "Ctrl+Shift+T", "Ctrl+/", "Ctrl+\\"})
        EXPECT_EQ(commands->boundTo(QKeySequence(QString::fromLatin1(key))[0].toCombined()), nullptr) << key;
    // Undo is still bound, which shows that the lookup works and that the key map was not simply
    // emptied.
    EXPECT_NE(commands->boundTo(QKeySequence(QStringLiteral("Ctrl+Z"))[0].toCombined()), nullptr);
    press(Qt::Key_D, Qt::ControlModifier);
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), q("line one\nline two"));
}

TEST_F(CodeForgeEditorTest, FindCountsMatchesAndReplaces) {
    QString text;
    // Twelve words with an accented letter, so the totals below are out of 12 and ignoring case
    // has to work beyond ASCII.
    for (int i = 0; i < 12; ++i) text += q("héllo ");
    make("Text", text);
    press(Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = editor->findBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->replaceField()->isVisible());
    EXPECT_EQ(bar->counter()->text(), q("No results"));
    typeInto(bar->findField(), q("HÉLLO"));
    EXPECT_EQ(bar->counter()->text(), q("1/12"));
    // Each Return in the find field goes one match further: from 1 to 3 after two presses.
    press(Qt::Key_Return, Qt::NoModifier, bar->findField());
    press(Qt::Key_Return, Qt::NoModifier, bar->findField());
    EXPECT_EQ(bar->counter()->text(), q("3/12"));
    QTest::mouseClick(bar->caseOption(), Qt::LeftButton);
    EXPECT_TRUE(bar->caseOption()->isOn());
    EXPECT_EQ(bar->caseOption()->fillColor().rgb(), accent().rgb());
    // With case respected, "HÉLLO" matches none of the lower-case words. The next click turns the
    // option off again, which the replacing below depends on.
    EXPECT_EQ(bar->counter()->text(), q("No results"));
    QTest::mouseClick(bar->caseOption(), Qt::LeftButton);
    EXPECT_EQ(bar->caseOption()->fillColor(), QColor(Qt::transparent));

    QTest::mouseClick(bar->replaceToggle(), Qt::LeftButton);
    EXPECT_TRUE(bar->replaceField()->isVisible());
    EXPECT_EQ(bar->replaceToggle()->toolTip(), q("Hide replace"));
    QTest::keyClicks(bar->replaceField(), q("bye"));
    press(Qt::Key_Return, Qt::NoModifier, bar->replaceField());
    EXPECT_EQ(editor->text().count(q("bye")), 1);
    // Replacing one of the 12 leaves 11 matches, so the search has been run again on the changed
    // text. Replace all then brings the count of "bye" to 12.
    EXPECT_EQ(editor->findState().matches().size(), 11u);
    QTest::mouseClick(bar->replaceAllButton(), Qt::LeftButton);
    EXPECT_EQ(editor->text().count(q("bye")), 12);
    EXPECT_EQ(bar->counter()->text(), q("No results"));
    press(Qt::Key_Escape, Qt::NoModifier, bar->findField());
    EXPECT_FALSE(bar->isVisible());
    // Ctrl+H must bring the bar back with its replace field, whereas Ctrl+F opened it at first
    // with that field hidden.
    press(Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->replaceField()->isVisible());
}

TEST_F(CodeForgeEditorTest, DecorationsLandOnTheRightBytesAfterNonAsciiText) {
    CodeForgeEditorOptions o;
    o.language = q("JSON");
    o.initialContent = q("{\"ü😀\": \"{{host}}\", \"b\": {{$uuid}}}");
    // The callback gets one line and answers in UTF-16 offsets within it. The "ü" and the emoji
    // ahead of the references put their bytes three further on, so the editor must convert before
    // it marks them.
    o.decorateLine = [](QStringView line) {
        std::vector<TextDecoration> out;
        for (const auto& ref : findVariableReferences(line)) {
            const auto colors = variableReferenceColors(classifyVariable(ref.name, QSet<QString>{q("host")}), false);
            out.push_back({ref.start, ref.length, colors.text, colors.background});
        }
        return out;
    };
    make(std::move(o));
    // Paints the editor before the indicators are read.
    editor->grab();
    auto* c = editor->control();
    const QString text = editor->text();
    // The mask keeps the 24 colour bits of an indicator's value and drops the flag Scintilla sets
    // above them.
    const auto valueAt = [&](int utf16, int indicator) {
        const long byte = c->SendScintilla(Sci::SCI_POSITIONRELATIVECODEUNITS, 0UL, static_cast<long>(utf16));
        return c->SendScintilla(Sci::SCI_INDICATORVALUEAT, static_cast<unsigned long>(indicator), byte) & 0xFFFFFF;
    };
    // Scintilla keeps red in the lowest byte, so pure red is 0x0000FF and not 0xFF0000.
    const auto bgr = [](QColor col) { return static_cast<long>(col.red() | (col.green() << 8) | (col.blue() << 16)); };
    int found = 0;
    // Scintilla leaves numbers below 8 to lexers. The loop searches the rest, so the test does not
    // depend on which number the editor picked.
    for (int indicator = 8; indicator < 32; ++indicator) {
        // The added 2 and 3 step over "{{" and "{{$", so that the probe falls on the name itself.
        const long host = valueAt(static_cast<int>(text.indexOf(q("{{host}}"))) + 2, indicator);
        const long uuid = valueAt(static_cast<int>(text.indexOf(q("{{$uuid}}"))) + 3, indicator);
        if (host == bgr(variableReferenceColors(VariableReferenceKind::defined, false).text)) {
            EXPECT_EQ(uuid, bgr(variableReferenceColors(VariableReferenceKind::builtIn, false).text));
            // The key "b" is no reference, so the indicator must hold nothing there; a range that
            // ran too far would show up here.
            EXPECT_EQ(valueAt(static_cast<int>(text.indexOf(q("\"b\""))), indicator), 0);
            ++found;
        }
    }
    // Exactly one indicator may carry the text colour. Zero would mean that the loop's checks
    // never ran.
    EXPECT_EQ(found, 1);
}

TEST_F(CodeForgeEditorTest, ARestingPointerReportsTheUtf16OffsetOfTheCharacter) {
    std::vector<int> hovers;
    int ends = 0;
    CodeForgeEditorOptions o;
    o.initialContent = q("é😀 {{name}}");
    o.onHover = [&](int offset, QPoint) { hovers.push_back(offset); };
    o.onHoverEnd = [&] { ++ends; };
    make(std::move(o));
    auto* c = editor->control();
    // UTF-16 offset 6 is byte 9: two bytes for "é", four for the emoji, one for the space and two
    // for the braces.
    const long byte = c->SendScintilla(Sci::SCI_POSITIONRELATIVECODEUNITS, 0UL, 6L);  // the "n" of name
    const int x = static_cast<int>(c->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, byte)) + 2;
    const int y = static_cast<int>(c->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, byte)) + 4;
    // The signal is emitted by hand, so the test does not wait for Scintilla's real dwell time.
    emit c->SCN_DWELLSTART(static_cast<int>(byte), x, y);
    ASSERT_EQ(hovers.size(), 1u);
    EXPECT_EQ(hovers[0], 6);
    // Position -1 means that the pointer is over no character. It counts as the end of a hover,
    // and so does the dwell end after it, which gives two.
    emit c->SCN_DWELLSTART(-1, 700, 400);
    emit c->SCN_DWELLEND(-1, 700, 400);
    EXPECT_EQ(ends, 2);
}

TEST_F(CodeForgeEditorTest, TheToolbarCountsAndJudgesTheContent) {
    make("JSON", q("{\"a\": {{v}}}"), true);
    EditorToolbar* bar = editor->toolbar();
    EXPECT_EQ(bar->linesItem()->text(), q("1 lines"));
    EXPECT_EQ(bar->validityMark()->toolTip(), q("Code is valid"));
    EXPECT_FALSE(bar->wordsItem()->isVisible());
    // Set on the control itself, this acts as an edit, and the toolbar must follow it without
    // setContent. The value after "a" is missing, and the final break opens a second line.
    editor->control()->setText(q("{\"a\": }\n"));
    drainEvents();
    EXPECT_EQ(bar->validityMark()->toolTip(), q("Code has syntax errors"));
    EXPECT_EQ(bar->linesItem()->text(), q("2 lines"));

    // Above 50,000 characters only the line breaks and the length are counted.
    editor->setContent(q("{\"a\": ") + QString(60000, u'x') + q("\n\n"));
    drainEvents();
    // This text is broken JSON but counts as valid, since its validity is not judged at this size.
    EXPECT_EQ(bar->validityMark()->toolTip(), q("Code is valid"));
    EXPECT_EQ(bar->linesItem()->text(), q("3 lines"));
    // The length is 6 + 60,000 + 2 = 60,008, which is shown with one decimal.
    EXPECT_EQ(bar->charactersItem()->text(), q("60.0K"));

    QTest::mouseClick(bar->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), editor->text());
    // Calling back() on an empty list would be undefined, so the test stops here if no notice was
    // shown.
    ASSERT_FALSE(shownInfoBars(editor).empty());
    EXPECT_EQ(shownInfoBars(editor).back()->title(), q("Copied to clipboard"));
    delete editor;

    make("Text", q("one two three"), true);
    EXPECT_TRUE(editor->toolbar()->wordsItem()->isVisible());
    EXPECT_EQ(editor->toolbar()->wordsItem()->text(), q("3"));
    // A Text editor has no beautify button at all, so code that uses this accessor must expect
    // null.
    EXPECT_EQ(editor->toolbar()->beautifyButton(), nullptr);
}

TEST_F(CodeForgeEditorTest, TheBeautifyButtonShowsItsBusyStateUntilTheFormatHasRun) {
    make("JSON", q("{\"a\":1}"), true);
    ButtonWidget* button = editor->toolbar()->beautifyButton();
    QTest::mouseClick(button, Qt::LeftButton);
    // The click only schedules the format on the fake clock, so the busy state can be observed
    // before the advance lets the work run.
    EXPECT_TRUE(editor->toolbar()->isBeautifying());
    EXPECT_TRUE(button->props().isLoading);
    clock.advance(100ms);
    drainEvents();
    EXPECT_FALSE(editor->toolbar()->isBeautifying());
    EXPECT_EQ(editor->text(), q("{\n  \"a\": 1\n}"));
}

TEST_F(CodeForgeEditorTest, ALargeBodyIsBeautifiedOnAWorker) {
    // Each item has 8 characters, so 7500 of them bring the body past 60,000. The last comma is
    // cut to keep the array valid.
    QString body = q("[");
    while (body.size() < 60000) body += q("{\"k\":1},");
    body.chop(1);
    body += q("]");
    make("JSON", body);
    bool done = false;
    editor->beautify([&] { done = true; });
    EXPECT_FALSE(done);  // not on the UI loop
    // The worker runs in real time and the fake clock does not drive it, so the loop must really
    // wait here, with a limit in case it never finishes.
    ASSERT_TRUE(runEventLoopUntil([&] { return done; }, 20000));
    drainEvents();
    EXPECT_TRUE(editor->text().startsWith(q("[\n  {\n    \"k\": 1\n  },")));
    EXPECT_EQ(reported.back(), editor->text());
}

}  // namespace
}  // namespace tolvo
