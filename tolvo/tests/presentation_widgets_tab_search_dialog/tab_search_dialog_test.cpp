/*
 * Drives the tab search dialog with real key presses, clicks and typed text over a live tab bloc.
 * Each test opens some tabs, calls open(), and compares listed() for what the dialog shows. Once a
 * tab has been chosen, strip() shows what became of the tabs themselves. The selected row and the
 * active tab are separate things, and most expectations turn on that difference.
 */
#include "presentation/widgets/tab_search_dialog/tab_search_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"
#include "tests/presentation_widgets/widget_fixture.h"

namespace tolvo::testing {
namespace {

using ::testing::ElementsAre;

class TabSearchDialogTest : public WidgetFixture, public TabsWorld {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        send(WorkspaceChangedEvent{1});
    }
    void TearDown() override {
        // The dialog was built on the host and the bloc, so it is destroyed before the base
        // tear-down runs.
        dialog.reset();
        WidgetFixture::TearDown();
    }
    TabSearchDialog& open() {
        dialog = std::make_unique<TabSearchDialog>(*bloc, host.get());
        dialog->show();
        // Handles the pending show and layout events, so that focus, row heights and the scroll
        // range are settled before a test reads them.
        QApplication::processEvents();
        return *dialog;
    }
    void type(const QString& text) {
        // Selecting everything first makes the insertion replace the old text instead of adding to
        // it.
        dialog->searchBox()->selectAll();
        dialog->searchBox()->insert(text);
    }
    // Marks the selected row with " <" and the active tab with " *", so "User roles < *" is both
    // at once.
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (auto* row : dialog->rows())
            out.push_back(row->tab().tabName + (row->isSelected() ? " <" : "") + (row->tab().isActive ? " *" : ""));
        return out;
    }

    std::unique_ptr<TabSearchDialog> dialog;
};

TEST_F(TabSearchDialogTest, WithoutTabsItSaysSoAndTypingSaysNothingMatches) {
    open();
    EXPECT_TRUE(dialog->rows().empty());
    EXPECT_EQ(dialog->emptyCaption()->text(), QStringLiteral("No open tabs"));
    EXPECT_EQ(dialog->focusWidget(), dialog->searchBox());
    type(QStringLiteral("users"));
    EXPECT_EQ(dialog->emptyCaption()->text(), QStringLiteral("No matching tabs"));
    EXPECT_EQ(dialog->searchBox()->placeholderText(), QStringLiteral("Type to search tabs..."));
}

TEST_F(TabSearchDialogTest, EnterAtOnceActivatesTheFirstTabAndCloses) {
    openRequests({"Users", "Orders", "Health"});
    open();
    // Health was opened last and is active, yet the selection starts on the first row, so Enter
    // switches to Users.
    EXPECT_THAT(listed(), ElementsAre("Users <", "Orders", "Health *"));
    key(dialog->searchBox(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_THAT(strip(), ElementsAre("Users *", "Orders", "Health"));
}

TEST_F(TabSearchDialogTest, ArrowsWrapAndTypingNarrowsIgnoringCase) {
    openRequests({"Users", "Orders", "User roles"});
    open();
    // Up from row 0 wraps to row 2, and the next Down wraps back to row 0.
    key(dialog->searchBox(), Qt::Key_Up);
    EXPECT_THAT(listed(), ElementsAre("Users", "Orders", "User roles < *"));
    key(dialog->searchBox(), Qt::Key_Down);
    EXPECT_THAT(listed(), ElementsAre("Users <", "Orders", "User roles *"));
    // Moves the selection to Orders, which the filter then removes, so the selection lands on the
    // first match.
    key(dialog->searchBox(), Qt::Key_Down);
    type(QStringLiteral("USER"));
    EXPECT_THAT(listed(), ElementsAre("Users <", "User roles *"));
    key(dialog->searchBox(), Qt::Key_Down);
    click(dialog->rows()[1]);  // the active one: chosen, it stays active
    settle();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_THAT(strip(), ElementsAre("Users", "Orders", "User roles *"));
}

TEST_F(TabSearchDialogTest, ItFollowsTheTabListWhileOpen) {
    openRequests({"A", "B", "C"});
    open();
    key(dialog->searchBox(), Qt::Key_Up);  // the last row
    // The selected row, index 2, disappears and the selection falls to the new last row, B. The
    // active mark moves to A independently.
    send(RemoveTabEvent{idOf("C")});
    EXPECT_THAT(listed(), ElementsAre("A *", "B <"));
}

TEST_F(TabSearchDialogTest, TheSelectedRowIsScrolledIntoView) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back("Tab " + std::to_string(i));
    openRequests(names);
    open();
    EXPECT_EQ(dialog->list()->height(), TabSearchDialog::kMaxListHeight);
    key(dialog->searchBox(), Qt::Key_Up);  // wraps to the last of twelve
    QScrollBar* bar = dialog->list()->verticalScrollBar();
    // The furthest scroll position is the height of all twelve rows less the part that is visible.
    EXPECT_EQ(bar->value(), 12 * TabSearchDialog::kRowHeight - dialog->list()->viewport()->height());
    key(dialog->searchBox(), Qt::Key_Down);
    EXPECT_EQ(bar->value(), 0);
    key(dialog->searchBox(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace tolvo::testing
