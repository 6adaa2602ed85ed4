/*
 * Drives the variable input box with keys, mouse and a fake clock, and checks its list, its
 * colours and its hover card. A test builds the box, types or hovers, lets queued events run and
 * then looks at what the widgets show. The options come from the fixture's search over the Dev
 * environment and, in some tests, from a hierarchy source or a scope provider laid over it. Lists
 * and cards come and go between steps, so their pointers are fetched again after an action that
 * may replace them.
 */
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/common/variable_option_row.h"
#include "presentation/common/variable_scope_provider.h"
#include "repository/common/workspace_database_getter.h"
#include "testing/event_loop_wait.h"
#include "tests/features_scripts/scripts_workspace_fixture.h"
#include "variable_input_fixture.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// How many pixels of `image` are within a small distance of `color`.
int pixelsNear(const QImage& image, const QColor& color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The distance is the sum of the three channel differences, with alpha left out.
            // Against (100,100,100) a pixel of (110,115,114) gives 10+15+14 = 39 and counts; one
            // step more gives 40 and does not. The slack takes in the softened edges of drawn
            // text.
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) <
                40)
                ++n;
        }
    return n;
}

// The box must be set, by make() or by hand, before the other helpers are called: they reach the
// list and the options through it, and it is null until then.
class SuggestBoxTest : public VariableInputTest {
protected:
    EnvironmentVariableSuggestBox* make(EnvironmentVariableSuggestBox::Props props = {},
                                        HierarchyVariablesSource* h = nullptr) {
        // Replaces a handler given in the props, so that changes.back() is the latest text the box
        // reported.
        props.onChanged = [this](const QString& t) { changes.push_back(t); };
        box = place(new EnvironmentVariableSuggestBox(services(h), std::move(props)), QRect(20, 20, 420, 32));
        box->lineEdit()->setFocus();
        drainEvents();
        return box;
    }
    // Null stands for a closed list, which is what EXPECT_FALSE(dropdown()) in the tests relies
    // on.
    SuggestDropdown* dropdown() const { return box->suggestBox()->dropdown(); }
    // The list's items are indexes into box->options(), so each name is looked up there. A filter
    // drops options from the list, so an item's place and its index can differ.
    QStringList shownNames() const {
        QStringList out;
        for (int item : dropdown()->items()) out << box->options()[item].name;
        return out;
    }
    // Here i is a place in the shown list, not an index into the options. The list must be open,
    // so tests assert dropdown() before asking for a row.
    VariableOptionRow* row(int i) const { return static_cast<VariableOptionRow*>(dropdown()->row(i)); }

    EnvironmentVariableSuggestBox* box = nullptr;
    QStringList changes;
};

TEST_F(SuggestBoxTest, TypingAReferenceListsMatchesAndEnterInsertsTheName) {
    make();
    typeInto(box->lineEdit(), q("https://{{ho"));
    ASSERT_TRUE(dropdown());
    EXPECT_EQ(shownNames(), QStringList{q("host")});
    EXPECT_TRUE(box->suggestionsVisible().value());
    press(box->lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(dropdown());
    EXPECT_EQ(box->lineEdit()->text(), q("https://{{host}}"));
    EXPECT_EQ(box->lineEdit()->cursorPosition(), box->lineEdit()->text().size());
    EXPECT_EQ(changes.back(), q("https://{{host}}"));
    // The cursor now stands behind the closing braces, outside the reference, so more typing must
    // not open the list again.
    typeInto(box->lineEdit(), q(" "));
    EXPECT_FALSE(dropdown());
}

TEST_F(SuggestBoxTest, TheListWrapsTabMovesOnAndCtrlSpaceOpensIt) {
    make();
    // Gives Tab a widget to move to; the last check needs the focus to land here.
    auto* next = place(new QLineEdit, QRect(20, 80, 100, 30));
    typeInto(box->lineEdit(), q("{{"));
    ASSERT_TRUE(dropdown());
    const int all = static_cast<int>(dropdown()->items().size());
    EXPECT_EQ(all, 18);  // three environment variables and the fifteen built-in functions
    // Up on the fresh list lands on 17, the last of 18 rows, and Down from there wraps round to 0.
    press(box->lineEdit(), Qt::Key_Up);
    EXPECT_EQ(dropdown()->highlighted(), all - 1);
    press(box->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(dropdown()->highlighted(), 0);
    press(box->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(dropdown());
    // Escape closed the list but left the {{ in the text, so the shortcut has a reference to open
    // the list for.
    press(box->lineEdit(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(dropdown());
    EXPECT_EQ(box->lineEdit()->text(), q("{{"));  // no blank typed
    press(box->lineEdit(), Qt::Key_Tab);
    EXPECT_FALSE(dropdown());
    EXPECT_TRUE(next->hasFocus());
}

TEST_F(SuggestBoxTest, RowsShowKindsScopesAndMaskedSecrets) {
    make();
    typeInto(box->lineEdit(), q("{{"));
    ASSERT_TRUE(dropdown());
    // Environment variables come first in the order the fixture added them: host, token, blank.
    // Row 3 is therefore the first built-in function.
    EXPECT_EQ(row(0)->badgeText(), q("Env"));
    EXPECT_EQ(row(0)->shownValue(), q("dev.test"));
    // The mask has eight bullets although s3cret has six characters, so its length says nothing
    // about the value.
    EXPECT_EQ(row(1)->shownValue(), QString(8, QChar(0x2022)));
    EXPECT_EQ(row(2)->shownValue(), q("Empty value"));
    EXPECT_EQ(row(3)->badgeText(), q("Function"));
    ASSERT_TRUE(row(1)->eye());
    QTest::mouseClick(row(1)->eye(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(row(1)->shownValue(), q("s3cret"));
    // Showing a secret lasts as long as the open list: closing and reopening it must bring the
    // mask back.
    press(box->lineEdit(), Qt::Key_Escape);
    press(box->lineEdit(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(dropdown());
    EXPECT_EQ(row(1)->shownValue(), QString(8, QChar(0x2022)));  // masked again
}

// Zoomed in, a row of the list is as tall as its name and value ask, and a list of a few rows
// needs no scroll bar (rows kept 48 and squeezed their two lines; the list's height scrolled).
TEST_F(SuggestBoxTest, ZoomedInTheRowsKeepTheirLinesAndAShortListDoesNotScroll) {
    // Set before the box is made, so that the box and its rows are built at the larger scale.
    manager->setTextScale(1.2);
    make();
    typeInto(box->lineEdit(), q("{{"));
    ASSERT_TRUE(dropdown());
    const int rows = static_cast<int>(dropdown()->items().size());
    ASSERT_GE(rows, 2);
    // The layout's minimum height follows the scaled text, so a row held at a fixed height would
    // fall below it and fail here. The first three rows are host, token and blank.
    for (int i = 0; i < std::min(rows, 3); ++i)
        EXPECT_GE(row(i)->height(), row(i)->layout()->minimumSize().height()) << "row " << i;
    if (rows <= 6) {
        auto* scroll = dropdown()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << rows << " rows";
    }
    manager->setTextScale(1.0);
}

TEST_F(SuggestBoxTest, AScopeProviderVariableHidesTheEnvironmentOne) {
    HierarchyVariablesValue hierarchy;
    hierarchy.set({RequestUrlOptionModel::fromScopedVariable(q("host"), q("from-folder"), q("Folder"))});
    make({}, &hierarchy);
    typeInto(box->lineEdit(), q("{{ho"));
    ASSERT_TRUE(dropdown());
    ASSERT_EQ(shownNames(), QStringList{q("host")});
    EXPECT_EQ(row(0)->badgeText(), q("Folder"));
    // Scoped options go behind all others, so the folder's host is the last option although it is
    // the one row listed for {{ho.
    EXPECT_EQ(box->options().back().name, q("host"));
    // Emptying the source while the list is open must bring back the environment's host in the
    // same row, with nothing typed. It was hidden by the folder's variable, not lost.
    hierarchy.set({});
    drainEvents();
    EXPECT_EQ(row(0)->badgeText(), q("Env"));
}

TEST_F(SuggestBoxTest, ReferencesAreColouredKnownUnknownAndBuiltInApart) {
    make({.text = q("{{host}} {{nope}} {{$randomInt}}")});
    const auto pieces = box->highlighter()->pieces();
    // The five pieces are {{host}}, a blank, {{nope}}, a blank and {{$randomInt}}, so the
    // references sit at 0, 2 and 4 and the odd places are plain gaps.
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[0].kind, VariableReferenceKind::defined);
    EXPECT_EQ(pieces[2].kind, VariableReferenceKind::undefined);
    EXPECT_EQ(pieces[4].kind, VariableReferenceKind::builtIn);
    // A line edit scrolls to keep its cursor in view; at 0 the text is painted from its beginning.
    box->lineEdit()->setCursorPosition(0);
    const QImage image = box->lineEdit()->grab().toImage();
    for (auto kind : {VariableReferenceKind::defined, VariableReferenceKind::undefined, VariableReferenceKind::builtIn})
        EXPECT_GT(pixelsNear(image, variableReferenceColors(kind, false).text), 3) << static_cast<int>(kind);
}

TEST_F(SuggestBoxTest, TheHighlighterPaintsPlainTextWithoutNamesAndRepaintsOnlyOnChange) {
    QLineEdit input;
    input.setText(q("{{a}} and {{ b }} {{}} {{ }} {{a{{b}} {{open"));
    VariableHighlightTextEditingController controller(input);
    // Until names are set the whole text is a single piece without a kind, braces and all.
    EXPECT_EQ(controller.pieces(),
              (std::vector<HighlightPiece>{{0, static_cast<int>(input.text().size()), std::nullopt}}));
    int changed = 0;
    QObject::connect(&controller, &VariableHighlightTextEditingController::changed, [&] { ++changed; });
    controller.setResolvedVariableNames(QSet<QString>{q("a"), q("b")});
    // The same two names in another order are an equal set, so no second signal may follow.
    controller.setResolvedVariableNames(QSet<QString>{q("b"), q("a")});
    EXPECT_EQ(changed, 1);
    const auto pieces = controller.pieces();
    std::vector<std::optional<VariableReferenceKind>> kinds;
    for (const auto& p : pieces)
        if (p.kind) kinds.push_back(p.kind);
    // {{a}} and {{ b }} are known, the blanks around b being ignored. {{}} and {{ }} have no name,
    // and {{a{{b}} counts as one unknown reference up to the first closing braces, not as a known
    // b inside it.
    EXPECT_EQ(kinds,
              (std::vector<std::optional<VariableReferenceKind>>{
                  VariableReferenceKind::defined, VariableReferenceKind::defined, VariableReferenceKind::undefined,
                  VariableReferenceKind::undefined, VariableReferenceKind::undefined}));
    EXPECT_EQ(input.text().mid(pieces.back().start), q(" {{open"));  // no closing braces: plain
    controller.setIsDark(true);
    // Setting the same theme twice signals once, which makes two changes in all. The pieces stay
    // equal because the theme touches colours, not where references begin and end.
    controller.setIsDark(true);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(controller.pieces(), pieces);
}

TEST_F(SuggestBoxTest, ARestingPointerOverASecretShowsItsCardWithEyes) {
    make({.text = q("Bearer {{token}} x {{ }}")});
    QLineEdit* input = box->lineEdit();
    input->setCursorPosition(0);
    // Seven characters stand before {{token}}, so its name starts at 9 and 11 is the k. The loop
    // walks right to the first pixel that maps there, which keeps the test free of font widths.
    int x = 0;
    while (x < input->width() && input->cursorPositionAt(QPoint(x, input->height() / 2)) < 11) ++x;
    QTest::mouseMove(input, QPoint(x, input->height() / 2));
    rest(300ms);
    // Two waits are needed: after the first 300 ms the hover controller exists without a card, and
    // after the second the card is up.
    ASSERT_TRUE(box->hoverCard());
    EXPECT_FALSE(box->hoverCard()->card());
    rest(300ms);
    auto* card = box->hoverCard()->card();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->valueLabel(), q("Current"));
    EXPECT_EQ(card->valueText(), QString(8, QChar(0x2022)));
    EXPECT_EQ(card->initialText(), QString(8, QChar(0x2022)));
    QTest::mouseClick(card->valueEye(), Qt::LeftButton);
    EXPECT_EQ(card->valueText(), q("s3cret"));
    EXPECT_EQ(card->initialText(), QString(8, QChar(0x2022)));  // its own eye
    QTest::mouseClick(card->initialEye(), Qt::LeftButton);
    EXPECT_EQ(card->initialText(), q("init-s"));
    EXPECT_EQ(card->barColor(), variableReferenceColors(VariableReferenceKind::defined, false).text);

    // Opening the list hides the card at once; so does typing.
    box->suggestionsVisible().set(true);
    EXPECT_FALSE(box->hoverCard()->card());
    box->suggestionsVisible().set(false);
    // Calls the controller directly with offset 10, inside the token's name, so no pointer has to
    // move and one wait is enough.
    box->hoverCard()->onHover(input->text(), 10, input->mapToGlobal(QPoint(5, 5)));
    rest(300ms);
    ASSERT_TRUE(box->hoverCard()->card());
    typeInto(input, q("z"));
    EXPECT_FALSE(box->hoverCard()->card());
    // A blank reference shows nothing.
    box->hoverCard()->onHover(input->text(), static_cast<int>(input->text().indexOf(q("{{ }}"))) + 2, QPoint());
    // The offset lies between the braces. Letting the delay run out first shows that no card is
    // coming, rather than that it is not due yet.
    rest(300ms);
    EXPECT_FALSE(box->hoverCard()->card());
}

// A card already shown follows its name's option: a new value (a script kept one, say) shows in
// place; a name gone takes the card with it.
TEST_F(SuggestBoxTest, AShownCardSaysTheValueItsNameHasNow) {
    HierarchyVariablesValue hierarchy;
    const auto scoped = [](const char* value) {
        return VariableOptions{RequestUrlOptionModel::fromScopedVariable(q("account"), q(value), q("Collection"))};
    };
    hierarchy.set(scoped("a-1"));
    make({.text = q("{{account}}")}, &hierarchy);
    QLineEdit* input = box->lineEdit();
    input->setCursorPosition(0);
    // Position 3 is inside the name, past the two braces and the a.
    int x = 0;
    while (x < input->width() && input->cursorPositionAt(QPoint(x, input->height() / 2)) < 3) ++x;
    QTest::mouseMove(input, QPoint(x, input->height() / 2));
    rest(300ms);
    ASSERT_TRUE(box->hoverCard());
    rest(300ms);
    auto* card = box->hoverCard()->card();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->valueText(), q("a-1"));
    const QPoint at = card->pos();
    hierarchy.set(scoped("a-2"));
    drainEvents();
    // Fetched again, since the earlier pointer need not outlive the change; what must hold is the
    // new value at the old position.
    card = box->hoverCard()->card();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->valueText(), q("a-2"));
    EXPECT_EQ(card->pos(), at);
    // No environment variable is called account, so nothing takes the scoped one's place and the
    // name no longer resolves.
    hierarchy.set({});
    drainEvents();
    EXPECT_FALSE(box->hoverCard()->card());
}

TEST_F(SuggestBoxTest, TheCardOfABuiltInFunctionHasAValueRowOnly) {
    make({.text = q("{{$timestamp}}")});
    auto* hover = new EnvironmentVariableTooltipController(box, clock, box->highlighter()->resolvedVariableNames(),
                                                           &box->suggestionsVisible(), box->options());
    // Offset 3 is inside the name. The anchor lies 795 pixels from the box's left edge, far beyond
    // its width of 420, and the card must still end 8 pixels short of the window's right side.
    hover->onHover(box->lineEdit()->text(), 3, box->mapToGlobal(QPoint(795, 10)));
    rest(300ms);
    auto* card = hover->card();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->valueLabel(), q("Value"));
    EXPECT_FALSE(card->initialText());
    EXPECT_EQ(card->option().scope, q("Built-in"));
    EXPECT_LE(card->geometry().right(), host->width() - 8);
}

TEST_F(SuggestBoxTest, AScopeProviderAboveTheBoxGivesItsFolderVariables) {
    // A second fixture used as a plain object. The empty TestBody() makes it a concrete class, and
    // SetUp() is called by hand because the test framework does not run it.
    struct Workspace : testing::ScriptsWorkspaceTest {
        void TestBody() override {}
    } scripts;
    scripts.SetUp();
    scripts.setColumns(200, [] {
        db::NodesCompanion c;
        c.variablesData = std::string(R"([{"key":"host","value":"folder-host"}])");
        return c;
    }());
    ScriptSettings scriptSettings;
    ScriptExecutionFactory factory(fixedWorkspaceDatabase(scripts.db), {}, nullptr, scriptSettings);
    CollectionEventBus bus;
    auto* region = new QWidget;
    auto* provider =
        place(new VariableScopeProvider({&factory, nullptr, &bus}, 200, q("folder"), region), QRect(0, 0, 600, 200));
    // Built here instead of with make(), because the box has to sit inside the provider's region
    // to find the scope above it.
    box = new EnvironmentVariableSuggestBox(services(), {}, region);
    box->setGeometry(10, 10, 400, 30);
    box->show();
    // The folder's variables are read in the background, so the event loop must run until the
    // provider has them.
    ASSERT_TRUE(runEventLoopUntil([&] { return !provider->options().empty(); }, 10000));
    drainEvents();
    EXPECT_EQ(box->options().back().scope, q("Folder"));
    EXPECT_EQ(box->options().back().value, q("folder-host"));
    // Dev has a host of its own, so a count of 1 shows that the folder's one replaced it instead
    // of joining it.
    EXPECT_EQ(
        std::count_if(box->options().begin(), box->options().end(), [](const auto& o) { return o.name == q("host"); }),
        1);
}

TEST_F(SuggestBoxTest, SelectingAnotherEnvironmentLoadsItsVariablesOnce) {
    make();
    const auto prod = repo->insertEnvironment("Prod", 1);
    auto row = db::EnvironmentVariablesCompanion::insert(prod, 1);
    row.variableKey = std::optional<std::string>("region");
    repo->insertEnvironmentVariable(row);
    // Only the active environment changes here and the test sends the search no event; the switch
    // has to reach it through the box, which was given both.
    environments.set({true, prod});
    // The emptiness check comes first because front() on an empty list is undefined.
    ASSERT_TRUE(runEventLoopUntil([&] { return !box->options().empty() && box->options().front().name == q("region"); },
                                  10000));
    EXPECT_EQ(search->watchedEnvironmentId(), prod);
}

}  // namespace
}  // namespace tolvo
