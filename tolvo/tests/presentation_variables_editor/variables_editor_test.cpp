/*
 * Tests the variables editor from the inside out: the list container alone, then the bloc that
 * edits the list and hands it to a host callback, then the view with its rows. Edits go in as bloc
 * events or as clicks, key presses and mouse events, and the tests wait for the bloc before they
 * look. Results are mostly read from `handed`, the lists the host received. A list with clashing
 * keys is not handed over, so an empty `handed` can be the expected result.
 */
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>

#include "presentation/variables_editor/variables_editor_view.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/text_inputs.h"
#include "testing/bloc_probe.h"
#include "testing/event_loop_wait.h"
#include "tests/presentation_widgets/widget_fixture.h"
#include "utils/fractional_index.h"

namespace tolvo::testing {
namespace {

constexpr std::int64_t kUser = 42;

Variable var(std::string id, std::string key, double order, std::string value = "v") {
    return Variable{.id = std::move(id), .key = std::move(key), .value = std::move(value), .order = order};
}

std::vector<std::string> keysOf(const std::vector<Variable>& list) {
    std::vector<std::string> out;
    for (const auto& v : list) out.push_back(v.key);
    return out;
}

TEST(VariablesContainerTest, DuplicateKeysAreExactAndInTheOrderOfTheirSecondUse) {
    // "a" is used again in the third row and "b" only in the fourth, so "a" is reported first
    // although "b" appears first. The two empty keys do not clash, and neither do "Token", "token"
    // and " token", since case and spaces count.
    const VariablesContainer c({var("1", "b", 1), var("2", "a", 2), var("3", "a", 3), var("4", "b", 4), var("5", "", 5),
                                var("6", "", 6), var("7", "Token", 7), var("8", "token", 8), var("9", " token", 9)});
    EXPECT_EQ(c.duplicateKeys(), (std::vector<std::string>{"a", "b"}));
    // The list has nine rows, so -1 and 9 are both just outside it; these indexes and an unknown
    // id give back an equal list.
    EXPECT_EQ(c.updateAt(-1, var("x", "x", 0)), c);
    EXPECT_EQ(c.updateAt(9, var("x", "x", 0)), c);
    EXPECT_EQ(c.updateById("nope", var("x", "x", 0)), c);
    EXPECT_EQ(c.removeById("2").length(), 8u);
}

// The holder alone, with a host that records what it was handed.
struct VariablesEditorBlocTest : ::testing::Test {
    // One entry for each hand-over, holding the whole list as it was then: the size counts the
    // hand-overs and back() is the latest list.
    std::vector<std::vector<Variable>> handed;
    std::unique_ptr<VariablesEditorBloc> make(std::vector<Variable> initial) {
        // The callback writes to the fixture, so the bloc must not outlive it; the tests keep the
        // bloc as a local and declare its probe afterwards, so that the probe goes first.
        return std::make_unique<VariablesEditorBloc>(
            std::move(initial), [this](const std::vector<Variable>& l) { handed.push_back(l); }, [] { return kUser; });
    }
};

TEST_F(VariablesEditorBlocTest, NewRowsGoAfterTheHighestOrderAndAreHandedOverAtOnce) {
    // What appendPosition adds for this user beyond the whole step of 1, measured here so that the
    // expected orders need no fixed fraction.
    const double offset = FractionalIndex::appendPosition(0.0, kUser) - 1;
    auto bloc = make({});
    BlocProbe<VariablesEditorBloc> probe(*bloc);
    bloc->add(AddVariable{});
    probe.settle();
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_EQ(handed[0].size(), 1u);
    EXPECT_DOUBLE_EQ(handed[0][0].order, 1 + offset);
    EXPECT_EQ(handed[0][0].key, "");
    EXPECT_TRUE(handed[0][0].isEnabled);
    EXPECT_EQ(handed[0][0].id.size(), 36u);

    auto other = make({var("a", "x", 3.2), var("b", "y", 1.5)});
    BlocProbe<VariablesEditorBloc> otherProbe(*other);
    other->add(AddVariable{});
    otherProbe.settle();
    // The highest order is 3.2, in the first row, so the new row gets 3.2 + 1 + offset. Counting
    // from the last row's 1.5 would give 2.5 + offset and place it before the first.
    EXPECT_DOUBLE_EQ(handed.back().back().order, 4.2 + offset);
}

TEST_F(VariablesEditorBlocTest, AClashHoldsEveryEditBackUntilItIsResolved) {
    auto bloc = make({var("1", "token", 1), var("2", "other", 2)});
    BlocProbe<VariablesEditorBloc> probe(*bloc);
    // Row 2 takes the key of row 1. The next edit changes just the value of row 1, yet it is held
    // back too, because the clash is judged for the whole list.
    bloc->add(UpdateVariable{var("2", "token", 2)});
    bloc->add(UpdateVariable{var("1", "token", 1, "edited meanwhile")});
    probe.settle();
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(probe.last().duplicateKeys(), std::vector<std::string>{"token"});
    // Removing row 2 ends the clash, and a single hand-over then carries everything that was
    // edited while it lasted.
    bloc->add(DeleteVariable{"2"});
    probe.settle();
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_EQ(handed[0].size(), 1u);
    EXPECT_EQ(handed[0][0].value, "edited meanwhile");
}

TEST_F(VariablesEditorBlocTest, ReorderMovesOneRowAndChangesOnlyItsOrder) {
    const double offset = FractionalIndex::appendPosition(0.0, kUser) - 1;
    auto bloc = make({var("a", "a", 1), var("b", "b", 2), var("c", "c", 3)});
    BlocProbe<VariablesEditorBloc> probe(*bloc);
    bloc->add(ReorderVariables{0, 3});  // the first row dropped below the last
    probe.settle();
    const auto& list = probe.last().variables.variables();
    EXPECT_EQ(keysOf(list), (std::vector<std::string>{"b", "c", "a"}));
    // Dropped at the end, row "a" gets the append position after the 3 of row "c", while "b" and
    // "c" keep 2 and 3.
    EXPECT_DOUBLE_EQ(list[2].order, 3 + 1 + offset);
    EXPECT_DOUBLE_EQ(list[0].order, 2);
    EXPECT_DOUBLE_EQ(list[1].order, 3);
    EXPECT_EQ(handed.back(), list);

    // Equal orders elsewhere are left as they are.
    auto equal = make({var("x", "x", 5), var("y", "y", 5), var("z", "z", 5)});
    BlocProbe<VariablesEditorBloc> equalProbe(*equal);
    equal->add(ReorderVariables{2, 0});
    equalProbe.settle();
    const auto& moved = equalProbe.last().variables.variables();
    EXPECT_EQ(keysOf(moved), (std::vector<std::string>{"z", "x", "y"}));
    EXPECT_DOUBLE_EQ(moved[1].order, 5);
    EXPECT_DOUBLE_EQ(moved[2].order, 5);
}

// The editor on screen, driven by its controls.
class VariablesEditorViewTest : public WidgetFixture {
protected:
    // The view goes first, while the base fixture is still set up and `handed`, which its callback
    // writes to, still exists. Deleting a null view does nothing, so a test that never called
    // make() can end here too.
    void TearDown() override {
        delete view;
        WidgetFixture::TearDown();
    }
    VariablesEditorView* make(std::vector<Variable> initial) {
        view =
            place(new VariablesEditorView({.initial = std::move(initial),
                                           .onChanged = [this](const std::vector<Variable>& l) { handed.push_back(l); },
                                           .title = QStringLiteral("Request Variables"),
                                           .emptyMessage = QStringLiteral("No request-level variables defined"),
                                           .userId = [] { return kUser; }}),
                  QRect(0, 0, 700, 400));
        settle();
        return view;
    }
    // Waits up to 5000 ms for the bloc to run out of work, then delivers the events still queued.
    // Call it after each input and before reading the rows or `handed`.
    void settle() {
        runEventLoopUntil([&] { return view->bloc().idle(); }, 5000);
        drainEvents();
    }
    // Sends one left-button event straight to the widget, mapping the global point into it. On
    // release the set of held buttons is empty, as Qt reports it once the button is up.
    void press(QWidget* w, QEvent::Type type, QPoint global) {
        QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    VariablesEditorView* view = nullptr;
    std::vector<std::vector<Variable>> handed;
};

TEST_F(VariablesEditorViewTest, TypingAddingAndDeletingGoThroughTheRows) {
    make({});
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_EQ(view->emptyText()->text(), QStringLiteral("No request-level variables defined"));

    view->addButton()->click();
    settle();
    ASSERT_EQ(view->rows().size(), 1u);
    EXPECT_FALSE(view->emptyState()->isVisible());
    auto* key = view->row(0)->keyField()->lineEdit();
    key->setFocus();
    QTest::keyClicks(key, QStringLiteral("token"));
    settle();
    EXPECT_EQ(key->cursorPosition(), 5);  // each key is written back, the caret stays
    QTest::keyClicks(view->row(0)->valueField()->lineEdit(), QStringLiteral("abc"));
    settle();
    // back() on an empty vector is undefined, so the test has to stop here if nothing was handed
    // over.
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(handed.back().at(0).key, "token");
    EXPECT_EQ(handed.back().at(0).value, "abc");

    // The enabled box.
    QTest::mouseClick(view->row(0)->enabledBox(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(handed.back().at(0).isEnabled);

    view->row(0)->setHovered(true);
    view->row(0)->deleteButton()->click();
    settle();
    EXPECT_TRUE(view->rows().empty());
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_TRUE(handed.back().empty());
}

TEST_F(VariablesEditorViewTest, KeysAreMarkedForAClashOrAnInvalidName) {
    // Both rows of a clash are marked, not just the later one. "1abc" counts as an invalid name,
    // "_x1" does not, and an empty key gets no mark.
    make({var("1", "token", 1), var("2", "token", 2), var("3", "1abc", 3), var("4", "_x1", 4), var("5", "", 5)});
    const QString clash = QStringLiteral("Duplicate key 'token' — resolve to enable saving");
    EXPECT_EQ(view->row(0)->keyError()->toolTip(), clash);
    EXPECT_EQ(view->row(1)->keyError()->toolTip(), clash);
    EXPECT_EQ(view->row(2)->keyError()->toolTip(), QStringLiteral("Invalid variable name"));
    // isVisibleTo(view) tells whether the mark would show along with the view, so it does not
    // depend on the window being on screen.
    EXPECT_FALSE(view->row(3)->keyError()->isVisibleTo(view));
    EXPECT_FALSE(view->row(4)->keyError()->isVisibleTo(view));

    auto* second = view->row(1)->keyField()->lineEdit();
    second->setFocus();
    // Puts the caret behind the last character with nothing selected, so that typing "2" gives
    // "token2" and does not replace the key.
    second->end(false);
    QTest::keyClicks(second, QStringLiteral("2"));
    settle();
    EXPECT_FALSE(view->row(0)->keyError()->isVisibleTo(view));
    // The third row still has its invalid name, so an invalid name does not hold the list back as
    // a clash does. The single entry also shows that opening the view with a clash handed over
    // nothing.
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].at(1).key, "token2");
}

TEST_F(VariablesEditorViewTest, DraggingARowByItsGripReordersIt) {
    make({var("1", "first", 1), var("2", "second", 2), var("3", "third", 3)});
    auto* first = view->row(0);
    first->setHovered(true);
    const auto* last = view->row(2);
    const QPoint start = first->grip()->mapToGlobal(first->grip()->rect().center());
    // Two pixels above the bottom edge of the last row, so that the drop lands below that row and
    // not before it.
    const QPoint below = last->mapToGlobal(QPoint(10, last->height() - 2));
    press(first->grip(), QEvent::MouseButtonPress, start);
    // The move and the release go to the grip although the pointer is over another row, because Qt
    // keeps sending mouse events to the pressed widget until the button is released.
    press(first->grip(), QEvent::MouseMove, below);
    press(first->grip(), QEvent::MouseButtonRelease, below);
    settle();
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(keysOf(handed.back()), (std::vector<std::string>{"second", "third", "first"}));
    EXPECT_EQ(view->row(2)->keyField()->text(), QStringLiteral("first"));
}

}  // namespace
}  // namespace tolvo::testing
