/*
 * Drives the environment picker and the selector bar with simulated clicks and keys, and checks
 * what the widgets then show against the state of the environment holder. A choice in a widget
 * travels to that holder as an event, so the tests wait with settle() until activeId() or a label
 * has caught up before they go on. The tests share one fixture that loads three environments
 * first, apart from the plain text checks, which need no widgets. Row 0 of a picker is "No
 * Environment", so the environment at ids[n] sits in row n + 1. The theme manager is one instance
 * for the whole process, so a test that changes its text scale sets it back to 1.0.
 */
#include "presentation/context_selector/context_selector.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <map>

#include "presentation/context_selector/environment_picker.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/widgets/common_views.h"
#include "tests/presentation_environment/environment_fixture.h"

namespace tolvo::testing {
namespace {

// Workspace 1 with "Dev", "Staging" and "Prod", on the real environment list holder.
struct ContextSelectorTest : EnvironmentWorld {
    // Ids in creation order: ids[0] is "Dev", ids[1] "Staging", ids[2] "Prod". Tests rely on this
    // order both for the ids and for the picker rows.
    std::vector<std::int64_t> ids;

    // A fatal assertion leaves just the function it stands in, so the helper call is wrapped to
    // make a failed workspace selection end the set-up as well.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(selectWorkspace(1));
        for (const char* name : {"Dev", "Staging", "Prod"})
            ids.push_back(offline->createEnvironmentOffline(name, 1).id);
        // The environments were created directly in the offline store, so the holder has to be
        // asked to load them. Waiting for all three keeps a test from building a picker on a
        // half-filled list.
        environments->add(GetEnvironments{1, true});
        ASSERT_TRUE(settle([&] { return environments->currentEnvironments().size() == 3; }));
    }
    // Returns once the holder reports the new id, so widgets built afterwards start from it. Call
    // it through ASSERT_NO_FATAL_FAILURE, or a timed-out switch would not stop the calling test.
    void activate(std::optional<std::int64_t> id) {
        environments->add(SetActiveEnvironment{1, id});
        ASSERT_TRUE(settle([&] { return activeId() == id; }));
    }
    // Gives -1 while the holder is in any state other than loaded. That keeps "not loaded" apart
    // from "no environment active", which is nullopt: a wait for !activeId() cannot end early
    // during loading.
    std::optional<std::int64_t> activeId() const {
        const auto* loaded = std::get_if<LoadEnvironment>(&environments->state());
        return loaded ? loaded->activeEnvironmentId : std::optional<std::int64_t>(-1);
    }
    static void key(QWidget* w, int k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(w, static_cast<Qt::Key>(k), mods);
    }
};

// The owner's onDismiss merely counts here and does not close the card, so one picker can be
// driven through several choices in a row.
TEST_F(ContextSelectorTest, ThePickerStartsOnTheActiveEnvironmentWrapsRoundAndChoosesWithEnter) {
    ASSERT_NO_FATAL_FAILURE(activate(ids[1]));
    int dismissed = 0;
    EnvironmentPickerPopover picker(
        {.environments = environments.get(), .workspace = world.workspace.get(), .onDismiss = [&] { ++dismissed; }});
    picker.show();
    ASSERT_TRUE(settle());
    // Three environments and the "No Environment" row make 4. "Staging" is ids[1], so focus and
    // the active mark are both expected on row 2.
    EXPECT_EQ(picker.itemCount(), 4);
    EXPECT_EQ(picker.focusedIndex(), 2);
    EXPECT_TRUE(picker.isActiveRow(2));
    EXPECT_FALSE(picker.isActiveRow(0));
    EXPECT_EQ(picker.rowOf(2)->accessibleName(), QStringLiteral("Staging"));

    key(&picker, Qt::Key_A);  // not the picker's
    // Enter on the number pad carries KeypadModifier and is expected to choose nothing, unlike
    // Key_Return further down.
    key(&picker, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(dismissed, 0);
    // Focus goes from 2 to 3, then wraps to 0.
    key(&picker, Qt::Key_Down);
    key(&picker, Qt::Key_Down);  // from the last environment back to "No Environment"
    EXPECT_EQ(picker.focusedIndex(), 0);
    key(&picker, Qt::Key_Up);
    EXPECT_EQ(picker.focusedIndex(), 3);
    // Up has just wrapped from 0 to 3; this one moves to 2, the row of "Staging", which is still
    // active.
    key(&picker, Qt::Key_Up);
    key(&picker, Qt::Key_Return);  // the active one again: sent again, then closed
    EXPECT_EQ(dismissed, 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(activeId(), ids[1]);

    // Clearing the choice is a switch too: the active id becomes nullopt and the active mark moves
    // to row 0 of the same card.
    QTest::mouseClick(picker.rowOf(0), Qt::LeftButton);  // "No Environment"
    ASSERT_TRUE(settle([&] { return !activeId(); }));
    EXPECT_EQ(dismissed, 2);
    EXPECT_TRUE(picker.isActiveRow(0));
    // Escape dismisses without choosing, so the count rises once more, to 3.
    key(&picker, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 3);
}

// A click whose choice draws the card anew before it has returned (here the window's zoom
// changes as the card is dismissed) still ends in the row it was delivered to: the old rows go
// only after it, and the card then holds the new ones alone.
TEST_F(ContextSelectorTest, ARowThatTheCardDrawsAnewDuringItsOwnClickLastsUntilTheClickHasReturned) {
    // Changing the scale inside onDismiss makes the card rebuild its rows while the clicked row is
    // still handling the mouse release.
    auto& theme = EnhancedThemeManager::instance();
    EnvironmentPickerPopover picker({.environments = environments.get(),
                                     .workspace = world.workspace.get(),
                                     .onDismiss = [&] { theme.setTextScale(1.2); }});
    picker.show();
    ASSERT_TRUE(settle());
    // A QPointer becomes null when its widget is destroyed, so it tells whether the old row is
    // still alive without touching freed memory.
    const QPointer<QWidget> clicked = picker.rowOf(3);  // "Prod"
    ASSERT_TRUE(clicked);
    QTest::mouseClick(clicked, Qt::LeftButton);
    EXPECT_TRUE(clicked) << "the row was destroyed inside its own click";
    // The card already hands out the new row for index 3 while the old one still exists.
    EXPECT_NE(picker.rowOf(3), clicked.data());
    // The choice itself must survive the rebuild: "Prod" is ids[2].
    EXPECT_TRUE(settle([&] { return activeId() == ids[2]; }));
    // What the application's event loop does between two events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The old row was waiting for deferred deletion, which has now been carried out.
    EXPECT_FALSE(clicked);
    EXPECT_EQ(picker.rowOf(3)->accessibleName(), QStringLiteral("Prod"));
    // The search covers all descendants by object name, so a leftover old row would make this 2.
    EXPECT_EQ(picker.findChildren<QWidget*>(QStringLiteral("environmentPickerRow_Prod")).size(), 1);
    // Later tests in the same process would otherwise run at 1.2.
    theme.setTextScale(1.0);
}

// Workspace 2 is selected in place of the fixture's workspace 1, whose three environments must not
// show up here.
TEST_F(ContextSelectorTest, AWorkspaceWithoutEnvironmentsOffersOnlyNoEnvironment) {
    ASSERT_NO_FATAL_FAILURE(selectWorkspace(2));
    EnvironmentPickerPopover picker({.environments = environments.get(), .workspace = world.workspace.get()});
    picker.show();
    ASSERT_TRUE(settle());
    EXPECT_NE(picker.findChild<QWidget*>(QStringLiteral("environmentPickerEmpty")), nullptr);
    EXPECT_EQ(picker.itemCount(), 1);
    // With a single row, moving down wraps straight back to row 0.
    key(&picker, Qt::Key_Down);
    EXPECT_EQ(picker.focusedIndex(), 0);
    EXPECT_TRUE(picker.isActiveRow(0));
}

// The limit counts the three dots. 20 characters fit a limit of 20, while 21 are cut to 17 plus
// "..."; with a limit of 12, "Organization abcd" keeps its first 9 characters.
TEST(ContextTexts, NamesAreCutAtTheirLimitAndFallBackByState) {
    for (const auto& [text, max, shown] : std::vector<std::tuple<QString, int, QString>>{
             {QStringLiteral("12345678901234567890"), 20, QStringLiteral("12345678901234567890")},
             {QStringLiteral("123456789012345678901"), 20, QStringLiteral("12345678901234567...")},
             {QStringLiteral("Organization abcd"), 12, QStringLiteral("Organizat...")},
             {QStringLiteral("Work 6"), 12, QStringLiteral("Work 6")}})
        EXPECT_EQ(context_text::truncate(text, max), shown);
    // With no organization loaded, the flag alone decides between "Personal" and the prompt to
    // select one.
    EXPECT_EQ(context_text::organizationName(CurrentOrganizationInitial{}, true), QStringLiteral("Personal"));
    EXPECT_EQ(context_text::organizationName(CurrentOrganizationInitial{}, false),
              QStringLiteral("Select Organization"));
    EXPECT_EQ(context_text::organizationName(CurrentOrganizationLoading{}, false), QStringLiteral("Loading..."));
    EXPECT_EQ(
        context_text::organizationName(
            CurrentOrganizationLoaded{
                .organization = {.id = 3, .name = "Acme", .domain = std::nullopt, .isDisabled = false}, .userId = 1},
            false),
        QStringLiteral("Acme"));
    EXPECT_EQ(context_text::workspaceLabel(CurrentWorkspaceNone{}), QStringLiteral("Select Workspace"));
}

// Runs the bar at both sides of its width limit: at 1000 pixels it has separate segments, at 999
// the compact one.
TEST_F(ContextSelectorTest, TheEnvironmentSegmentFollowsTheActiveOneAndItsPickerSwitchesIt) {
    // The function is static and has to find a selector by itself, so it must also cope with there
    // being none.
    HierarchicalContextSelector::openEnvironmentSelector();  // none on screen: nothing happens

    QWidget window;
    window.resize(1000, 60);
    // The window is the parent and deletes the selector; no separate delete is needed.
    auto* selector = new HierarchicalContextSelector(
        {.workspace = world.workspace.get(), .environments = environments.get()}, &window);
    window.show();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(selector->isCompact());
    auto* env = selector->segment(QStringLiteral("environment_segment"));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->text(), QStringLiteral("No Environment"));
    EXPECT_EQ(selector->segment(QStringLiteral("workspace_segment"))->text(), QStringLiteral("Alpha"));

    QTest::mouseClick(env, Qt::LeftButton);
    ASSERT_TRUE(settle());
    auto* picker = selector->environmentPicker();
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->rowOf(3), Qt::LeftButton);  // "Prod"
    ASSERT_TRUE(settle([&] { return activeId() == ids[2]; }));
    // Choosing a row closes the flyout as well as switching the environment.
    EXPECT_EQ(selector->openFlyout(), nullptr);
    // The segment is looked up again instead of read through env, so the check does not depend on
    // the old widget having outlived the switch.
    EXPECT_EQ(selector->segment(QStringLiteral("environment_segment"))->text(), QStringLiteral("Prod"));

    HierarchicalContextSelector::openEnvironmentSelector();
    ASSERT_NE(selector->environmentPicker(), nullptr);
    key(selector->environmentPicker(), Qt::Key_Escape);
    EXPECT_EQ(selector->openFlyout(), nullptr);

    window.resize(999, 60);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(selector->isCompact());
    // In compact form the separate segment is gone altogether, not just hidden from view. The
    // tooltip names organization and workspace but leaves out the environment, although "Prod" is
    // active.
    EXPECT_EQ(selector->segment(QStringLiteral("environment_segment")), nullptr);
    EXPECT_EQ(selector->segment(QStringLiteral("compact_segment"))->toolTip(), QStringLiteral("Personal > Alpha"));
}

// Walks through the flyout's views in one run, since each step starts from the view that the step
// before left open.
TEST_F(ContextSelectorTest, TheCompactFlyoutOpensOnItsMenuAndEachLevelHasItsViewWithABackButton) {
    ASSERT_NO_FATAL_FAILURE(activate(ids[2]));
    QWidget window;
    window.resize(999, 60);
    auto* selector = new HierarchicalContextSelector(
        {.workspace = world.workspace.get(), .environments = environments.get()}, &window);
    window.show();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(selector->isCompact());
    // Gives an empty string when no view is open, so a failed opening shows up as a mismatch and
    // not as a crash.
    auto view = [&] { return selector->compactViewWidget() ? selector->compactViewWidget()->objectName() : QString(); };
    // Looks only inside the current view and needs the flyout to be open. The parameter hides the
    // fixture's key() within this lambda.
    auto item = [&](const char* key) {
        return selector->compactViewWidget()->findChild<QAbstractButton*>(QStringLiteral("compactItem_") +
                                                                          QString::fromLatin1(key));
    };
    // Returns the result of settle() so that the caller can assert it; a fatal assertion cannot
    // stand in a lambda that returns a value.
    auto back = [&] {
        QTest::mouseClick(selector->compactViewWidget()->findChild<QAbstractButton*>(QStringLiteral("compactBack")),
                          Qt::LeftButton);
        return settle();
    };

    QTest::mouseClick(selector->segment(QStringLiteral("compact_segment")), Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(view(), QStringLiteral("compact_main"));
    EXPECT_EQ(selector->compactView(), HierarchicalContextSelector::CompactView::main);
    EXPECT_EQ(item("organization")->text(), QStringLiteral("Personal"));
    EXPECT_EQ(item("workspace")->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(item("environment")->text(), QStringLiteral("Prod"));

    // Local mode: the organization and workspace views hold the fixed local flyouts.
    QTest::mouseClick(item("organization"), Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(view(), QStringLiteral("compact_org"));
    EXPECT_NE(selector->compactViewWidget()->findChild<QWidget*>(QStringLiteral("localOrganizationFlyout")), nullptr);
    // The local flyout's title is left out when it is shown inside the compact view.
    EXPECT_EQ(selector->compactViewWidget()->findChild<QWidget*>(QStringLiteral("localFlyoutTitle")), nullptr);
    ASSERT_TRUE(back());
    EXPECT_EQ(view(), QStringLiteral("compact_main"));
    QTest::mouseClick(item("workspace"), Qt::LeftButton);
    ASSERT_TRUE(settle());
    ASSERT_NE(selector->compactViewWidget()->findChild<QWidget*>(QStringLiteral("localFlyoutName")), nullptr);
    EXPECT_EQ(selector->compactViewWidget()->findChild<TextLabel*>(QStringLiteral("localFlyoutName"))->text(),
              QStringLiteral("Alpha"));
    ASSERT_TRUE(back());

    // Choosing an environment in its view switches it and closes the flyout.
    QTest::keyClick(item("environment"), Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_EQ(view(), QStringLiteral("compact_env"));
    ASSERT_NE(selector->environmentPicker(), nullptr);
    // Fatal, because the next step clicks a row of this picker.
    ASSERT_EQ(selector->environmentPicker()->itemCount(), 4);
    QTest::mouseClick(selector->environmentPicker()->rowOf(1), Qt::LeftButton);  // "Dev"
    ASSERT_TRUE(settle([&] { return activeId() == ids[0]; }));
    EXPECT_EQ(selector->openFlyout(), nullptr);

    // The next opening starts on the menu again, which shows the new environment.
    QTest::mouseClick(selector->segment(QStringLiteral("compact_segment")), Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(view(), QStringLiteral("compact_main"));
    EXPECT_EQ(item("environment")->text(), QStringLiteral("Dev"));
    // Closes the menu first, so that the shortcut is tried from a closed flyout.
    selector->closeFlyouts();

    // The shortcut opens the compact flyout on its environment view.
    HierarchicalContextSelector::openEnvironmentSelector();
    ASSERT_TRUE(settle());
    EXPECT_EQ(view(), QStringLiteral("compact_env"));
    key(selector->environmentPicker(), Qt::Key_Escape);
    EXPECT_EQ(selector->openFlyout(), nullptr);
}

TEST_F(ContextSelectorTest, AFlyoutStaysOnTheScreenAtEitherEdge) {
    // A window as wide as the screen and more, at its left edge: the organization segment sits at
    // the very left, the environment segment past the right edge.
    QWidget window;
    const QRect area = window.screen()->availableGeometry();
    // The 200 extra pixels push the last segment off the screen, and the floor of 1000 keeps the
    // bar out of its compact form on small screens. An area 1920 wide gives 2120; one 700 wide
    // gives 1000.
    window.setGeometry(area.left(), area.top(), std::max(1000, area.width() + 200), 60);
    auto* selector = new HierarchicalContextSelector(
        {.workspace = world.workspace.get(), .environments = environments.get()}, &window);
    selector->setGeometry(0, 0, window.width(), 60);
    window.show();
    ASSERT_TRUE(settle());
    ASSERT_FALSE(selector->isCompact());
    for (const char* name : {"org_segment", "environment_segment"}) {
        auto* segment = selector->segment(QString::fromLatin1(name));
        ASSERT_NE(segment, nullptr) << name;
        QTest::mouseClick(segment, Qt::LeftButton);
        ASSERT_TRUE(settle());
        QWidget* flyout = selector->openFlyout();
        ASSERT_NE(flyout, nullptr) << name;
        // Both sides are in screen coordinates, and right() is the last pixel inside a rectangle,
        // so equality still counts as on the screen.
        EXPECT_GE(flyout->geometry().left(), area.left()) << name;
        EXPECT_LE(flyout->geometry().right(), area.right()) << name;
        // Each segment starts with nothing open; otherwise openFlyout() could return the one
        // before.
        selector->closeFlyouts();
    }
}

// Measures the same flyouts at scale 1.0 and 1.2. Names already cut at 1.0 may stay cut; what
// counts is that zooming adds no new ones.
TEST_F(ContextSelectorTest, ZoomedInTheFlyoutsCutNoNameThatTheFirstZoomShowsWhole) {
    // Names from short to long, so that some fit the picker and some are cut at the first zoom.
    for (int length = 16; length <= 34; ++length)
        offline->createEnvironmentOffline(
            QStringLiteral("Production eu-west-1 primary region").left(length).toStdString(), 1);
    environments->add(GetEnvironments{1, true});
    // Lengths 16 to 34 give 19 different names on top of the fixture's three.
    ASSERT_TRUE(settle([&] { return environments->currentEnvironments().size() == 3 + 19; }));
    QWidget window;
    window.resize(1200, 60);
    auto* selector = new HierarchicalContextSelector(
        {.workspace = world.workspace.get(), .environments = environments.get()}, &window);
    window.show();
    ASSERT_TRUE(settle());
    // Whether each name of each flyout has the room its text asks for.
    auto wholeNames = [&] {
        // Keys are "segment/text", so the two runs can be matched by name. Labels with equal text
        // in one flyout share an entry, and the last one visited decides it.
        std::map<std::string, bool> whole;
        for (const char* name : {"org_segment", "workspace_segment", "environment_segment"}) {
            auto* segment = selector->segment(QString::fromLatin1(name));
            EXPECT_NE(segment, nullptr) << name;
            // The lambda returns a value, so it cannot use ASSERT_NE; a missing segment is
            // reported and then skipped.
            if (!segment) continue;
            QTest::mouseClick(segment, Qt::LeftButton);
            EXPECT_TRUE(settle());
            QWidget* flyout = selector->openFlyout();
            EXPECT_NE(flyout, nullptr) << name;
            // A missing flyout gives an empty list. Hidden and empty labels are passed over, and
            // one pixel of shortfall is allowed for rounding.
            for (auto* widget : flyout ? flyout->findChildren<QWidget*>() : QList<QWidget*>{})
                if (auto* label = dynamic_cast<TextLabel*>(widget);
                    label && label->isVisibleTo(flyout) && !label->text().isEmpty())
                    whole[std::string(name) + "/" + label->text().toStdString()] =
                        label->width() >= label->sizeHint().width() - 1;
            selector->closeFlyouts();
            EXPECT_TRUE(settle());
        }
        return whole;
    };
    const auto first = wholeNames();
    // Guards against an empty comparison: if hardly any name were whole at the first zoom, the
    // final check would prove nothing.
    ASSERT_GT(std::ranges::count_if(first, [](const auto& entry) { return entry.second; }), 3);
    // The zoom of the window: every text 1.2 times its size.
    auto& theme = EnhancedThemeManager::instance();
    theme.setTextScale(1.2);
    const auto zoomed = wholeNames();
    // Reset before the comparison, so a failing expectation there does not leave the scale
    // changed.
    theme.setTextScale(1.0);
    std::vector<std::string> cut;
    // at() is reached just for names that were whole at first, and throws if such a name is absent
    // from the zoomed run.
    for (const auto& [name, whole] : first)
        if (whole && !zoomed.at(name)) cut.push_back(name);
    // Comparing with an empty list, not testing a flag, makes a failure print the names that were
    // cut.
    EXPECT_EQ(cut, std::vector<std::string>{});
}

}  // namespace
}  // namespace tolvo::testing
