/*
 * Puts buttons, links, checkboxes, radio buttons and segmented controls in the fixture's window,
 * drives them with simulated pointer and key input, and compares the colours, borders, focus
 * policies and callback reports that result. The checkbox, radio button and segmented control do
 * not change their own value: an activation hands the wanted value to the callback, and the owner
 * answers with new props. Hover and theme carry over from step to step within a test, so an
 * expected colour depends on the hover, unhover and dark calls before it. The lookup helpers are
 * checked against a window that also holds other kinds of button.
 */
#include "presentation/widgets/buttons.h"

#include <QTest>
#include <QToolButton>

#include "presentation/theme/glyph.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/selection_controls.h"
#include "widget_fixture.h"

namespace tolvo {
namespace {

using ButtonTest = WidgetFixture;

TEST_F(ButtonTest, ColoursFollowVariantThemeAndState) {
    int pressed = 0;
    auto* secondary = place(new ButtonWidget({QStringLiteral("Save"), [&] { ++pressed; }, ButtonVariant::secondary}));
    EXPECT_EQ(secondary->backgroundColor(), argb(0xFFFFFFFF));
    EXPECT_EQ(secondary->captionColor(), argb(0xFF1A1A1A));
    hover(secondary);
    EXPECT_EQ(secondary->backgroundColor(), argb(0xFFEDEBE9));
    // The button is still hovered when the theme turns dark, so unhover has to come before the
    // resting dark background can be read.
    dark();
    unhover(secondary);
    EXPECT_EQ(secondary->backgroundColor(), argb(0xFF2D2D2D));
    EXPECT_EQ(secondary->captionColor(), argb(0xFFFFFFFF));

    // With no variant named the button fills with the accent colour. The theme is still dark from
    // the steps above, so the colours expected of this button and of the danger one are those of
    // the dark theme.
    auto* primary = place(new ButtonWidget({QStringLiteral("Send"), [] {}}));
    EXPECT_EQ(primary->backgroundColor(), accent());
    hover(primary);
    EXPECT_EQ(primary->backgroundColor(), withAlpha(accent(), 220));
    EXPECT_EQ(primary->shadowColor(), withAlpha(argb(0xFF202020), 50));
    auto* danger = place(new ButtonWidget({QStringLiteral("Delete"), [] {}, ButtonVariant::danger}));
    EXPECT_EQ(danger->backgroundColor(), argb(0xFFFF6B6B));
}

TEST_F(ButtonTest, ClicksAndKeyboardActivationReachTheActionOnlyWhileActive) {
    int pressed = 0;
    auto* button = place(new ButtonWidget({QStringLiteral("Send"), [&] { ++pressed; }}));
    click(button);
    button->setFocus();
    key(button, Qt::Key_Space, QStringLiteral(" "));
    // One click and one Space make two. The count then has to stay at 2 through the click on the
    // loading button.
    EXPECT_EQ(pressed, 2);

    // Starting from a copy of the current props keeps the caption and the action, so isLoading
    // alone accounts for the button turning inactive and swallowing the click.
    ButtonProps loading = button->props();
    loading.isLoading = true;
    button->setProps(loading);
    EXPECT_TRUE(button->isInactive());
    EXPECT_EQ(button->backgroundColor(), withAlpha(argb(0xFFA19F9D), 50));
    EXPECT_EQ(button->captionColor(), argb(0xFFA19F9D));
    click(button);
    EXPECT_EQ(pressed, 2);

    // An empty callback is enough to make a button inactive, with no flag set. It is then disabled
    // as a QWidget too, so Qt itself withholds pointer and key input from it.
    auto* withoutAction = place(new ButtonWidget({QStringLiteral("Send"), {}}));
    EXPECT_TRUE(withoutAction->isInactive());
    EXPECT_FALSE(withoutAction->isEnabled());
}

TEST_F(ButtonTest, ActionTextButtonAndLinkText) {
    int taps = 0;
    auto* action = place(new ActionTextButton(
        QStringLiteral("Beautify"), [&] { ++taps; }, argb(0xFF123456)));
    // At rest the background is fully transparent; comparing the alpha is enough, because the
    // other channels of an invisible colour never show.
    EXPECT_EQ(action->targetBackground().alpha(), 0);
    hover(action);
    EXPECT_EQ(action->targetBackground(), argb(0xFFF3F2F1));
    click(action);
    EXPECT_EQ(taps, 1);

    auto* link = place(new LinkText(
        QStringLiteral("Sign up"), [&] { ++taps; }, true));
    EXPECT_EQ(link->textColor(), accent());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    hover(link);
    EXPECT_EQ(link->textColor(), withOpacity(accent(), 0.8));
    click(link);
    EXPECT_EQ(taps, 2);

    // A link with an empty callback counts as disabled: it does not record the hover, keeps the
    // arrow cursor and leaves taps at 2, the total from the action button and the first link.
    auto* disabled = place(new LinkText(QStringLiteral("Sign up"), {}));
    hover(disabled);
    EXPECT_FALSE(disabled->isHovered());
    EXPECT_EQ(disabled->textColor(), argb(0xFFA19F9D));
    EXPECT_EQ(disabled->cursor().shape(), Qt::ArrowCursor);
    click(disabled);
    EXPECT_EQ(taps, 2);
}

TEST_F(ButtonTest, CheckboxLooksAndReportsTheNegation) {
    std::vector<bool> reported;
    auto onChanged = [&](bool v) { reported.push_back(v); };
    // Just the callback is given, so the box starts unticked, and the click further down reports
    // true, the negation of that.
    auto* box = place(new CheckboxWidget({onChanged}));
    CheckboxLook look = box->look();
    EXPECT_EQ(look.borderColor, accent());
    EXPECT_EQ(look.borderWidth, 1.5);
    EXPECT_FALSE(look.glyph);
    hover(box);
    EXPECT_EQ(box->look().borderColor, withOpacity(accent(), 0.6));
    EXPECT_EQ(box->look().background, argb(0xFFF3F2F1));
    click(box);
    EXPECT_EQ(reported, std::vector<bool>{true});

    // The value is now true, so the next click reports false. The third field swaps the tick for a
    // dash, and a filled box draws no border. No unhover comes in between, so the fill is read
    // with the earlier hover still in place.
    box->setProps({onChanged, true, true});
    look = box->look();
    EXPECT_EQ(look.glyph, glyph::kDash);
    EXPECT_EQ(look.borderWidth, 0);
    EXPECT_EQ(look.background, withOpacity(accent(), 0.9));
    click(box);
    EXPECT_EQ(reported.back(), false);

    // The last field disables the box although it has a callback and is ticked. Hover is not
    // recorded, the shadow is gone, and the report count stays at the 2 made by the first box.
    auto* disabled = place(new CheckboxWidget({onChanged, true, false, std::nullopt, CheckboxSize::medium, true}));
    hover(disabled);
    EXPECT_FALSE(disabled->isHovered());
    EXPECT_FALSE(disabled->look().shadow);
    EXPECT_EQ(disabled->look().glyphColor, argb(0xFFA19F9D));
    click(disabled);
    EXPECT_EQ(reported.size(), 2u);
}

// With or without a label an enabled box is a Tab stop that Space and Enter tick; a labelled one
// takes clicks on its label too.
TEST_F(ButtonTest, ACheckboxTakesTheFocusAndItsKeysWithOrWithoutALabel) {
    std::vector<bool> reported;
    auto* labelled =
        place(new CheckboxWidget({[&](bool v) { reported.push_back(v); }, false, false, QStringLiteral("Secure")}));
    EXPECT_EQ(labelled->focusPolicy(), Qt::StrongFocus);
    click(labelled, QPoint(labelled->width() - 3, labelled->height() / 2));  // on the label, away from the box
    labelled->setFocus();
    key(labelled, Qt::Key_Space, QStringLiteral(" "));
    // Both entries are true because the box does not tick itself: nobody passed new props after
    // the click, so Space negates the same false again. The ticked box below reports false twice
    // for the same reason.
    EXPECT_EQ(reported, (std::vector<bool>{true, true}));

    auto* bare = place(new CheckboxWidget({[&](bool v) { reported.push_back(v); }, true}));
    EXPECT_EQ(bare->focusPolicy(), Qt::StrongFocus);
    bare->setFocus();
    key(bare, Qt::Key_Space, QStringLiteral(" "));
    key(bare, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(reported, (std::vector<bool>{true, true, false, false}));
    // New props replace the old ones as a whole, so the callback and the value are passed again
    // along with the disabled flag. The focus policy has to follow on the live widget, not just at
    // construction.
    bare->setProps({[&](bool v) { reported.push_back(v); }, true, false, std::nullopt, CheckboxSize::medium, true});
    EXPECT_EQ(bare->focusPolicy(), Qt::NoFocus) << "a disabled box is no Tab stop";
}

TEST_F(ButtonTest, RadioButtonReportsTheNegationAndDisabledSkipsHover) {
    std::vector<bool> reported;
    auto* radio = place(new RadioButtonWidget({[&](bool v) { reported.push_back(v); }, true, QString()}));
    EXPECT_EQ(radio->borderColor(), accent());
    EXPECT_EQ(radio->borderWidth(), 2.5);
    click(radio);
    // The radio button negates as well: clicked while selected it reports false, so a caller that
    // wants a plain one-of-many choice has to deal with that value.
    EXPECT_EQ(reported, std::vector<bool>{false});
    auto* disabled = place(new RadioButtonWidget({{}, false, QString(), RadioButtonSize::medium, true}));
    hover(disabled);
    EXPECT_FALSE(disabled->isHovered());
    EXPECT_EQ(disabled->borderColor(), argb(0xFFE1DFDD));
}

TEST_F(ButtonTest, SegmentsShareBordersAndIgnoreTheSelectedOne) {
    std::vector<int> chosen;
    auto* three = place(
        new SegmentedWidget<int>(20, {{10, QStringLiteral("A")}, {20, QStringLiteral("B")}, {30, QStringLiteral("C")}},
                                 [&](int v) { chosen.push_back(v); }));
    click(three->segment(1));
    click(three->segment(2));
    // Segment 1 holds the selected value 20, so its click reports nothing; the click on segment 2
    // reports 30, the option's value and not its index.
    EXPECT_EQ(chosen, std::vector<int>{30});
    // Rounding depends on the place in the row: the first of several segments rounds two of its
    // four corners, a middle one none, and a lone segment all four. A middle segment also leaves
    // out its left border, so that the line shared with its neighbour is not drawn twice.
    EXPECT_EQ(three->segment(1)->cornerRadii(), (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(three->segment(1)->drawsLeftBorder());
    EXPECT_EQ(three->segment(0)->cornerRadii(), (std::array<double, 4>{6, 0, 0, 6}));
    EXPECT_EQ(three->segment(1)->background(), accent());
    EXPECT_EQ(three->segment(1)->contentColor(), argb(0xFFFFFFFF));

    auto* one = place(new SegmentedWidget<int>(1, {{1, QStringLiteral("Only")}}, [](int) {}));
    EXPECT_EQ(one->segment(0)->cornerRadii(), (std::array<double, 4>{6, 6, 6, 6}));
    EXPECT_TRUE(one->segment(0)->drawsLeftBorder());

    // A disabled segmented control differs from the other disabled controls here: its segments
    // still record the hover, which goes with the forbidden cursor they show, but the content
    // stays grey and the click adds nothing to the single choice recorded above.
    auto* disabled = place(new SegmentedWidget<int>(
        1, {{1, QStringLiteral("A")}, {2, QStringLiteral("B")}}, [&](int v) { chosen.push_back(v); },
        SegmentedSize::medium, true));
    SegmentButton* other = disabled->segment(1);
    hover(other);
    EXPECT_TRUE(other->isHovered());
    EXPECT_EQ(other->contentColor(), argb(0xFFA19F9D));
    EXPECT_EQ(other->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(disabled->segment(0)->background(), withOpacity(argb(0xFFA19F9D), 0.1));
    click(other);
    EXPECT_EQ(chosen.size(), 1u);
}

// A control at its own size gives each segment the room its label asks for: shared out evenly,
// a long label ("For Sharing" beside "Backup") lost its padding and touched the segment's edges.
TEST_F(ButtonTest, EverySegmentOfAControlAtItsSizeHasTheRoomItsLabelAsks) {
    for (const auto& [first, second] :
         std::vector<std::pair<QString, QString>>{{QStringLiteral("For Sharing"), QStringLiteral("Backup")},
                                                  {QStringLiteral("Default"), QStringLiteral("Secret")},
                                                  {QStringLiteral("Tolvo Collection"), QStringLiteral("YAML")}}) {
        // Either segment may be the selected one, so both cases are measured for each pair of
        // labels.
        for (const int chosen : {1, 2}) {
            auto* segments = place(new SegmentedWidget<int>(chosen, {{1, first}, {2, second}}, [](int) {}));
            // Layout requests are merely posted, so they are delivered here by hand; without this
            // the widths could be read before the segments had been laid out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            for (int i = 0; i < segments->count(); ++i)
                EXPECT_GE(segments->segment(i)->width(), segments->segment(i)->sizeHint().width())
                    << segments->segment(i)->accessibleName().toStdString() << ", chosen " << chosen;
            // Each control is removed before the next is placed, so that they do not pile up in
            // the window. Deleting a child widget also takes it off its parent's list, so the host
            // does not delete it again.
            delete segments;
        }
    }
}

// The custom-drawn controls take the focus and act on Space, Return and Enter as on a tap.
TEST_F(ButtonTest, KitControlsTakeTheFocusAndActOnSpaceAndEnter) {
    // Qt gives a widget the keyboard focus only in the active window, so the hasFocus checks below
    // would fail without this wait. The assertion ends the test at once if the window does not
    // become active.
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    int actions = 0;
    std::vector<bool> radioReports;
    std::vector<int> segmentChoices;
    auto* action = place(new ActionTextButton(
        QStringLiteral("Beautify"), [&] { ++actions; }, argb(0xFF123456)));
    auto* link = place(new LinkText(QStringLiteral("Sign up"), [&] { ++actions; }));
    auto* radio =
        place(new RadioButtonWidget({[&](bool v) { radioReports.push_back(v); }, false, QStringLiteral("A")}));
    auto* segments = place(new SegmentedWidget<int>(1, {{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}},
                                                    [&](int v) { segmentChoices.push_back(v); }));
    const std::vector<QWidget*> controls{action, link, radio, segments->segment(1)};
    for (auto* control : controls) {
        EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus);
        control->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(control->hasFocus());
        QTest::keyClick(control, Qt::Key_Space);
        QTest::keyClick(control, Qt::Key_Return);
        // The keypad's Enter arrives with KeypadModifier set and must still act, so a handler
        // cannot simply turn down every key press that carries a modifier; Control on Space does
        // have to be turned down.
        QTest::keyClick(control, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(control, Qt::Key_A);
        QTest::keyClick(control, Qt::Key_Space, Qt::ControlModifier);  // left to shortcuts
    }
    // Three of the five keys act. The action button and the link share one counter, which gives 2
    // * 3 = 6, while the radio button and the segment report three times each. The values repeat
    // because no new props arrive between the key presses.
    EXPECT_EQ(actions, 6);
    EXPECT_EQ(radioReports, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(segmentChoices, (std::vector<int>{2, 2, 2}));

    // The chosen segment takes the focus too, so that Tab walks the whole row, but does nothing.
    segments->segment(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(segments->segment(0), Qt::Key_Space);
    EXPECT_EQ(segmentChoices.size(), 3u);
    QTest::keyClick(segments->segment(0), Qt::Key_Tab);
    EXPECT_TRUE(segments->segment(1)->hasFocus());
}

// Two ways of having nothing to do are covered: an empty callback for the text button and the
// link, and the disabled flag for the radio button and the segments, whose callbacks are set and
// would raise the count if called.
TEST_F(ButtonTest, KitControlsWithoutAnActionStayOutOfTheFocusChainAndIgnoreKeysAndClicks) {
    int reports = 0;
    auto* action = place(new ActionTextButton(QStringLiteral("Beautify"), {}, argb(0xFF123456)));
    auto* link = place(new LinkText(QStringLiteral("Sign up"), {}));
    auto* radio = place(
        new RadioButtonWidget({[&](bool) { ++reports; }, false, QStringLiteral("A"), RadioButtonSize::medium, true}));
    auto* segments = place(new SegmentedWidget<int>(
        1, {{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}}, [&](int) { ++reports; }, SegmentedSize::medium,
        true));
    for (QWidget* control : std::vector<QWidget*>{action, link, radio, segments->segment(1)}) {
        EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
        // keyClick delivers to the widget it is given even when that widget lacks the focus, so
        // this tests the key handling itself and not just the absence from the Tab chain.
        QTest::keyClick(control, Qt::Key_Space);
        QTest::keyClick(control, Qt::Key_Return);
        click(control);
    }
    EXPECT_EQ(reports, 0) << "a disabled radio button reports nothing, also when clicked";

    // The focus policy must follow the props in both directions on a live radio button: back to
    // StrongFocus when enabled, and to NoFocus when disabled again.
    RadioButtonProps enabled{[&](bool) { ++reports; }, false, QStringLiteral("A")};
    radio->setProps(enabled);
    EXPECT_EQ(radio->focusPolicy(), Qt::StrongFocus);
    enabled.isDisabled = true;
    radio->setProps(enabled);
    EXPECT_EQ(radio->focusPolicy(), Qt::NoFocus);
}

TEST_F(ButtonTest, SwitchingTheThemeRestylesOpenControls) {
    auto* button = place(new ButtonWidget({QStringLiteral("Save"), [] {}, ButtonVariant::secondary}));
    unhover(button);  // whatever the pointer happened to be over when the window appeared
    int repaints = 0;
    // Counts paint events as they pass. Returning false lets each event go on to the button, which
    // therefore still paints normally.
    struct Counter : QObject {
        int* n;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*n;
            return false;
        }
    } counter;
    counter.n = &repaints;
    button->installEventFilter(&counter);
    // Painting once before the count is stored gives a baseline, so that a paint seen after the
    // theme switch is an additional one.
    button->repaint();
    const int before = repaints;
    dark();
    // A repaint asked for with update() is only queued, so the events have to be processed before
    // the counter can show it.
    QApplication::processEvents();
    EXPECT_GT(repaints, before);
    EXPECT_EQ(button->captionColor(), argb(0xFFFFFFFF));
    unhover(button);
    EXPECT_EQ(button->backgroundColor(), argb(0xFF2D2D2D));
}

// Other buttons stand before the kit's in the same window (a glyph button, a tool button, one of
// the same name and caption): the lookups skip them instead of taking them for ButtonWidgets,
// which findChild<ButtonWidget*>() does, since ButtonWidget has no meta-object of its own.
TEST_F(ButtonTest, LookupsFindTheKitsButtonsAndNoOtherButtonOfTheWindow) {
    auto* glyph = place(new GlyphButton(U'x', 12, 2));
    glyph->setObjectName(QStringLiteral("save"));
    auto* tool = place(new QToolButton);
    tool->setObjectName(QStringLiteral("save"));
    tool->setText(QStringLiteral("Save"));
    auto* cancel = place(new ButtonWidget({QStringLiteral("Cancel"), [] {}}));
    auto* save = place(new ButtonWidget({QStringLiteral("Save"), [] {}}));
    save->setObjectName(QStringLiteral("save"));
    // Confirms that the setup really is a trap: a plain search by name must hit one of the earlier
    // buttons. If it found the right button, the checks below would prove little.
    ASSERT_NE(host->findChild<QAbstractButton*>(QStringLiteral("save")), save);  // the hazard is there

    // The list follows the order in which the buttons were placed. The GlyphButton and the
    // QToolButton are left out, even though both share the name and the latter the caption too.
    EXPECT_EQ(buttonWidgets(*host), (QList<ButtonWidget*>{cancel, save}));
    EXPECT_EQ(buttonWidgets(*host, QStringLiteral("save")), QList<ButtonWidget*>{save});
    EXPECT_EQ(buttonWidget(*host, QStringLiteral("save")), save);
    // Cancel has a caption but no object name, so searching by name yields null, while searching
    // by caption finds it. A search without a match returns null in both helpers.
    EXPECT_EQ(buttonWidget(*host, QStringLiteral("cancel")), nullptr);
    EXPECT_EQ(buttonWidgetWithText(*host, QStringLiteral("Save")), save);
    EXPECT_EQ(buttonWidgetWithText(*host, QStringLiteral("Cancel")), cancel);
    EXPECT_EQ(buttonWidgetWithText(*host, QStringLiteral("Close")), nullptr);
}

}  // namespace
}  // namespace tolvo
