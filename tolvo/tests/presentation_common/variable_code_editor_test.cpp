/*
 * Runs the variable-aware code editor as a real widget, with typed keys, mouse clicks and direct
 * Scintilla messages. Each test first calls make(), which creates the editor, gives it the focus
 * and records reported text changes; the other helpers read through the view it sets. The tests
 * cover colouring of references, the suggestion list, the hover card and a switch of environment.
 * Expected colours come from variableReferenceColors, so they follow the palette.
 */
#include <QTest>

#include "presentation/common/environment_variable_code_forge_editor.h"
#include "presentation/common/variable_option_row.h"
#include "presentation/widgets/code_editor/variable_reference.h"
#include "testing/event_loop_wait.h"
#include "variable_input_fixture.h"

namespace tolvo {
namespace {

using Sci = QsciScintillaBase;
using namespace std::chrono_literals;

QString q(const char* s) {
    return QString::fromUtf8(s);
}

class VariableCodeEditorTest : public VariableInputTest {
protected:
    EnvironmentVariableCodeForgeEditor* make(const QString& content, HierarchyVariablesSource* hierarchy = nullptr) {
        view = place(new EnvironmentVariableCodeForgeEditor(
                         services(hierarchy), {.language = q("JSON"),
                                               .initialContent = content,
                                               .onChanged = [this](const QString& t) { reported.push_back(t); }}),
                     QRect(10, 10, 700, 400));
        view->editor()->control()->setFocus();
        drainEvents();
        return view;
    }
    CodeEditorControl* control() const { return view->editor()->control(); }
    // Null while no list is open, so tests use it both to check for the list and to reach it.
    SuggestDropdown* dropdown() const { return view->suggestions()->dropdown(); }
    // The colour that the editor's text indicator gives the character at UTF-16 `offset`.
    QColor colourAt(int offset) {
        view->editor()->grab();
        // Scintilla addresses text by UTF-8 byte, so the offset is converted by walking that many
        // UTF-16 units from the start.
        const long byte = control()->SendScintilla(Sci::SCI_POSITIONRELATIVECODEUNITS, 0UL, static_cast<long>(offset));
        // Scintilla leaves indicators 8 to 31 to the application. Those that do not recolour text
        // are skipped, and the first one with a value here decides.
        for (int indicator = 8; indicator < 32; ++indicator) {
            if (control()->SendScintilla(Sci::SCI_INDICGETSTYLE, static_cast<unsigned long>(indicator)) !=
                Sci::INDIC_TEXTFORE)
                continue;
            const long v =
                control()->SendScintilla(Sci::SCI_INDICATORVALUEAT, static_cast<unsigned long>(indicator), byte);
            // Scintilla keeps red in the lowest byte: 0x563412 gives red 0x12, green 0x34 and blue
            // 0x56. A value of 0 means that the indicator does not cover this position.
            if (v) return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
        }
        // An invalid colour tells the caller that no indicator recolours the character.
        return {};
    }

    EnvironmentVariableCodeForgeEditor* view = nullptr;
    QStringList reported;
};

TEST_F(VariableCodeEditorTest, ReferencesAreColouredByKindAfterNonAsciiText) {
    // "ü😀" takes 3 UTF-16 units but 6 bytes, so mixing up the two counts would shift the colours
    // after it by 3.
    make(q("{\"ü😀\": \"{{host}}\",\n \"b\": {{ host }}, \"c\": {{nope}}, \"d\": {{}}, \"e\": {{$randomInt}}}"));
    const QString text = view->editor()->text();
    const auto defined = variableReferenceColors(VariableReferenceKind::defined, false).text;
    const auto undefined = variableReferenceColors(VariableReferenceKind::undefined, false).text;
    const auto builtIn = variableReferenceColors(VariableReferenceKind::builtIn, false).text;
    EXPECT_EQ(colourAt(static_cast<int>(text.indexOf(q("{{host}}"))) + 3), defined);
    EXPECT_EQ(colourAt(static_cast<int>(text.indexOf(q("{{ host }}"))) + 4), defined);  // the name is trimmed
    EXPECT_EQ(colourAt(static_cast<int>(text.indexOf(q("{{nope}}"))) + 3), undefined);
    // Empty braces count as a reference to an undefined name.
    EXPECT_EQ(colourAt(static_cast<int>(text.indexOf(q("{{}}"))) + 1), undefined);
    EXPECT_EQ(colourAt(static_cast<int>(text.indexOf(q("{{$randomInt}}"))) + 5), builtIn);
    // Ordinary JSON text, such as this key, must get no reference colour.
    EXPECT_FALSE(colourAt(static_cast<int>(text.indexOf(q("\"b\"")))).isValid());
}

TEST_F(VariableCodeEditorTest, TypingAReferenceInAStringOpensTheListAndEnterInsertsOnce) {
    make(q("{\"auth\": \"\"}"));
    // Offset 10 lies between the two quotes of the empty value.
    view->editor()->setCaretOffset(10);
    typeInto(control(), q("{{to"));
    ASSERT_TRUE(dropdown());
    ASSERT_EQ(dropdown()->items().size(), 1u);
    // Mapped into the host's coordinates to compare it with the dropdown's geometry, which must
    // lie below the caret's top.
    const QPoint caret = view->editor()->mapTo(host.get(), view->editor()->caretRect().topLeft());
    EXPECT_GT(dropdown()->geometry().top(), caret.y());
    press(control(), Qt::Key_Return);
    EXPECT_FALSE(dropdown());  // the insertion did not reopen it
    EXPECT_EQ(view->editor()->text(), q("{\"auth\": \"{{token}}\"}"));
    // "{{token}}" is 9 long, so the caret goes from 10 to 19, after the braces and before the
    // closing quote.
    EXPECT_EQ(view->editor()->caretOffset(), 19);
    EXPECT_EQ(reported.back(), view->editor()->text());
    EXPECT_EQ(std::count(reported.begin(), reported.end(), QString()), 0);  // no half-done edit reported
}

TEST_F(VariableCodeEditorTest, CtrlSpaceListsEverythingAfterBracesAndNothingElsewhere) {
    make(q("a {{"));
    view->editor()->setCaretOffset(4);
    press(control(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(dropdown());
    // Nothing is typed after the braces, so the query is empty and filters nothing out.
    EXPECT_EQ(dropdown()->items().size(), 18u);
    // Functions are listed after environment variables: row 0 is still ENV, row 3 already FN.
    EXPECT_EQ(static_cast<VariableOptionRow*>(dropdown()->row(3))->badgeText(), q("FN"));
    EXPECT_EQ(static_cast<VariableOptionRow*>(dropdown()->row(0))->badgeText(), q("ENV"));
    press(control(), Qt::Key_Escape);
    EXPECT_FALSE(dropdown());
    view->editor()->setCaretOffset(1);
    press(control(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(dropdown());
    EXPECT_EQ(view->editor()->text(), q("a {{"));  // no blank typed
}

TEST_F(VariableCodeEditorTest, PickingAfterThreeBracesKeepsTheFirst) {
    make(q(""));
    // Typed in full, because the suggestion list reacts to the text before the caret; only the
    // last two braces belong to the reference.
    typeInto(control(), q("{{{to"));
    ASSERT_TRUE(dropdown());
    QTest::mouseClick(dropdown()->row(0), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(view->editor()->text(), q("{{{token}}"));
}

TEST_F(VariableCodeEditorTest, AHierarchyVariableHidesTheEnvironmentOneAndGoesLast) {
    HierarchyVariablesValue hierarchy;
    // Uses the name of an existing environment variable on purpose: the scoped one must replace
    // it, so "host" is counted once.
    hierarchy.set({RequestUrlOptionModel::fromScopedVariable(q("host"), q("f"), q("Folder"))});
    make(q(""), &hierarchy);
    EXPECT_EQ(view->options().back().name, q("host"));
    EXPECT_EQ(view->options().back().scope, q("Folder"));
    EXPECT_EQ(std::count_if(view->options().begin(), view->options().end(),
                            [](const auto& o) { return o.name == q("host"); }),
              1);
}

TEST_F(VariableCodeEditorTest, TheHoverCardShowsAndTypingHidesIt) {
    make(q("{\"u\": \"{{host}}\"}"));
    auto* c = control();
    // Offset 9 is the "h" of host. The few pixels added below put the point inside that letter
    // instead of on its corner.
    const long byte = c->SendScintilla(Sci::SCI_POSITIONRELATIVECODEUNITS, 0UL, 9L);
    const int x = static_cast<int>(c->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, byte)) + 2;
    const int y = static_cast<int>(c->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, byte)) + 4;
    // Sends the control's dwell signal directly, so the test does not depend on a resting mouse
    // pointer.
    emit c->SCN_DWELLSTART(static_cast<int>(byte), x, y);
    // The card does not open at once; this gives its delay time to pass.
    rest(300ms);
    ASSERT_TRUE(view->hoverCard() && view->hoverCard()->card());
    EXPECT_EQ(view->hoverCard()->card()->option().name, q("host"));
    EXPECT_EQ(view->hoverCard()->card()->valueText(), q("dev.test"));
    typeInto(c, q("x"));
    EXPECT_FALSE(view->hoverCard()->card());
}

TEST_F(VariableCodeEditorTest, SwitchingTheActiveEnvironmentRecoloursItsReferences) {
    make(q("{{host}} {{$uuid}}"));
    EXPECT_EQ(colourAt(3), variableReferenceColors(VariableReferenceKind::defined, false).text);
    // The new environment gets no variables here, so "host" loses its definition while the
    // built-in name keeps its own.
    const auto prod = repo->insertEnvironment("Prod", 1);
    environments.set({true, prod});
    environments.set({true, prod});
    // Waits until the search follows the new environment, and then for the work to settle, before
    // names and colours are read.
    ASSERT_TRUE(runEventLoopUntil([&] { return search->watchedEnvironmentId() == prod; }, 10000));
    ASSERT_TRUE(probe->settle());
    EXPECT_FALSE(view->resolvedNames()->contains(q("host")));
    EXPECT_EQ(colourAt(3), variableReferenceColors(VariableReferenceKind::undefined, false).text);
    // Offset 11 is the "$" of the second reference: 8 for "{{host}}", one blank and two braces.
    EXPECT_EQ(colourAt(11), variableReferenceColors(VariableReferenceKind::builtIn, false).text);
}

}  // namespace
}  // namespace tolvo
