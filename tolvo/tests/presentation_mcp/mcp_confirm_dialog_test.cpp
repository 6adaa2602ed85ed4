// The confirmation dialog answered through the modal seam, on the fake clock.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "core/event_loop.h"
#include "core/preferences_store.h"
#include "presentation/mcp/mcp_confirm_dialog.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/modal_open.h"
#include "services/mcp/mcp_settings.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using mcp::McpConfirmation;
using mcp::McpConfirmationResponse;

// Puts questions to McpConfirmation and answers the dialogs from a driver callback, so no user is
// needed. SetUp installs an in-memory preferences store and a presenter in static places, and
// TearDown takes them out again. A test sets the driver first and then asks; the driver receives
// the dialog and clicks, presses keys or moves the fake clock. The answer comes back as a result
// that is polled while the event loop runs.
class McpConfirmDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(900, 700);
        window.show();
        mcp::McpSettings::installStore(&preferences);
        McpConfirmation::installPresenter(&presenter);
    }
    // The store and the presenter are members of this fixture and were installed by address, so
    // they must be withdrawn before it is destroyed. Otherwise the next user of either static
    // would reach a dead object.
    void TearDown() override {
        ModalDialogs::setDriver({});
        McpConfirmation::installPresenter(nullptr);
        mcp::McpSettings::installStore(nullptr);
    }
    // Asks one fixed question and runs the event loop until it is answered. The driver has to be
    // set beforehand, unless no dialog is expected.
    McpConfirmationResponse ask(bool alwaysConfirm = false) {
        auto answer = McpConfirmation::requestWithResponse("An AI assistant wants to send GET /orders.", "Send request",
                                                           "send_request", alwaysConfirm);
        EXPECT_TRUE(runEventLoopUntil([&] { return answer.isReady(); }, 30000));
        return answer.value();
    }
    // Casts to a reference, so a dialog of another type throws std::bad_cast instead of giving a
    // null pointer.
    static McpConfirmDialog& asConfirm(QDialog& dialog) { return dynamic_cast<McpConfirmDialog&>(dialog); }

    QWidget window;
    FakeClock clock;
    InMemoryPreferencesStore preferences;
    // The presenter asks for this through the lambda each time, so a test can take the window away
    // by setting it to null, without installing another presenter.
    QWidget* shownOver = &window;
    WindowConfirmationPresenter presenter{[this] { return shownOver; }, clock};
};

TEST_F(McpConfirmDialogTest, TheDialogNamesTheActionAndTheToolAndAllowApproves) {
    ModalDialogs::setDriver([&](QDialog& dialog) {
        auto& confirm = asConfirm(dialog);
        auto* tool = dialog.findChild<QLabel*>(QStringLiteral("mcpConfirmToolName"));
        // Inside the driver an ASSERT leaves only the lambda. The dialog then closes unanswered,
        // which counts as denied, and the check on ask() fails as well.
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->text(), QStringLiteral("Tool: send_request"));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("mcpConfirmDescription"))->text(),
                  QStringLiteral("An AI assistant wants to send GET /orders."));
        EXPECT_EQ(dialog.findChild<TextLabel*>(QStringLiteral("mcpConfirmActionTitle"))->text(),
                  QStringLiteral("Send request"));
        // The fake clock hasn't moved since the dialog opened, so the full 45 seconds are shown.
        EXPECT_EQ(dialog.findChild<TextLabel*>(QStringLiteral("mcpConfirmCountdown"))->text(),
                  QStringLiteral("Auto-denies in 45s"));
        EXPECT_EQ(confirm.allowButton()->accessibleName(), QStringLiteral("Allow"));
        confirm.allowButton()->click();
    });
    EXPECT_EQ(ask(), McpConfirmationResponse::approved);
}

TEST_F(McpConfirmDialogTest, DenyAndTheCloseControlRefuse) {
    ModalDialogs::setDriver([&](QDialog& dialog) { asConfirm(dialog).denyButton()->click(); });
    EXPECT_EQ(ask(), McpConfirmationResponse::denied);
    ModalDialogs::setDriver(
        [&](QDialog& dialog) { static_cast<QAbstractButton*>(asConfirm(dialog).closeButton())->click(); });
    EXPECT_EQ(ask(), McpConfirmationResponse::denied);
    ModalDialogs::setDriver([&](QDialog&) {});  // closed without an answer
    EXPECT_EQ(ask(), McpConfirmationResponse::denied);
}

// 45 seconds: the answer reaches a client that gives up on its call after 60.
TEST_F(McpConfirmDialogTest, TheCountdownDeniesAfterFortyFiveSecondsAndALateAllowChangesNothing) {
    ModalDialogs::setDriver([&](QDialog& dialog) {
        auto& confirm = asConfirm(dialog);
        // One second short of the limit: the dialog is still open to an answer, with 45 - 44 = 1
        // left. The label is read with no event loop run in between, so the countdown must follow
        // the clock directly.
        clock.advance(std::chrono::seconds(44));
        EXPECT_EQ(confirm.remainingSeconds(), 1);
        EXPECT_EQ(dialog.findChild<TextLabel*>(QStringLiteral("mcpConfirmCountdown"))->text(),
                  QStringLiteral("Auto-denies in 1s"));
        clock.advance(std::chrono::seconds(1));
        EXPECT_EQ(confirm.response(), McpConfirmationResponse::timedOut);
        // The first answer stands: once timed out, a click on Allow must not turn it into an
        // approval.
        confirm.allowButton()->click();
        EXPECT_EQ(confirm.response(), McpConfirmationResponse::timedOut);
    });
    EXPECT_EQ(ask(), McpConfirmationResponse::timedOut);
}

TEST_F(McpConfirmDialogTest, AutoApproveSkipsTheDialogExceptForActionsThatAlwaysAsk) {
    preferences.setBool(mcp::McpSettings::kAutoApproveActionsKey, true);
    int shown = 0;
    ModalDialogs::setDriver([&](QDialog& dialog) {
        ++shown;
        asConfirm(dialog).denyButton()->click();
    });
    // Approved without a dialog: the counter stays at 0.
    EXPECT_EQ(ask(), McpConfirmationResponse::approved);
    EXPECT_EQ(shown, 0);
    // alwaysConfirm outranks the preference, so the dialog appears and its Deny decides.
    EXPECT_EQ(ask(true), McpConfirmationResponse::denied);
    EXPECT_EQ(shown, 1);
}

TEST_F(McpConfirmDialogTest, WithoutAWindowTheAnswerIsUnresponsiveAtOnce) {
    // Read when the next question is asked, so the presenter finds no window to show a dialog
    // over.
    shownOver = nullptr;
    EXPECT_EQ(ask(), McpConfirmationResponse::mainAppUnresponsive);
    McpConfirmation::installPresenter(nullptr);
    // Ready on return, before any event loop has run.
    EXPECT_TRUE(McpConfirmation::requestWithResponse("d", "t", "create_request").isReady()) << "no dialog to wait for";
    // request() gives a plain yes or no. Having nobody to ask must come out as no.
    auto approved = McpConfirmation::request("d", "t", "create_request");
    ASSERT_TRUE(runEventLoopUntil([&] { return approved.isReady(); }, 30000));
    EXPECT_FALSE(approved.value());
}

TEST_F(McpConfirmDialogTest, TwoQuestionsAtOnceGetTwoDialogsAndTwoAnswers) {
    std::vector<McpConfirmDialog*> seen;
    ModalDialogs::setDriver([&](QDialog& dialog) {
        auto& confirm = asConfirm(dialog);
        seen.push_back(&confirm);
        // The driver runs once for each dialog and tells them apart by order of arrival: the first
        // is allowed, the second denied. Different answers show that neither caller gets the
        // other's.
        if (seen.size() == 1) {
            confirm.allowButton()->click();
        } else {
            confirm.denyButton()->click();
        }
    });
    // Both are asked before the event loop runs, so the second doesn't wait for the first to be
    // answered.
    auto first = McpConfirmation::requestWithResponse("one", "Create request", "create_request");
    auto second = McpConfirmation::requestWithResponse("two", "Update request", "update_request");
    ASSERT_TRUE(runEventLoopUntil([&] { return first.isReady() && second.isReady(); }, 30000));
    EXPECT_EQ(first.value(), McpConfirmationResponse::approved);
    EXPECT_EQ(second.value(), McpConfirmationResponse::denied);
    EXPECT_EQ(seen.size(), 2u);
}

// Questions left open stack: each one's answer reaches its caller when it is given, the lower
// one's too while the one above it is still open, and each counts down on its own.
TEST_F(McpConfirmDialogTest, StackedQuestionsAreEachAnsweredWhenTheirAnswerIsGiven) {
    std::vector<McpConfirmDialog*> seen;
    ModalDialogs::setDriver([&](QDialog& dialog) {
        seen.push_back(&asConfirm(dialog));
        // Without this the dialog would close when the driver returns and count as denied, and
        // nothing would stack.
        leaveOpenAfterDriver(dialog);
    });
    auto lower = McpConfirmation::requestWithResponse("one", "Create request", "create_request");
    ASSERT_TRUE(runEventLoopUntil([&] { return seen.size() == 1; }, 30000));
    // Gives the lowest a head start of ten seconds. Counted from its opening, it runs out at 45
    // and the two opened after this at 55.
    clock.advance(std::chrono::seconds(10));
    auto upper = McpConfirmation::requestWithResponse("two", "Update request", "update_request");
    auto top = McpConfirmation::requestWithResponse("three", "Send request", "send_request");
    ASSERT_TRUE(runEventLoopUntil([&] { return seen.size() == 3; }, 30000));

    // The lowest runs out first, while the two above it stay open and unanswered.
    clock.advance(std::chrono::seconds(35));
    // Now at second 45: the lowest is due, and the others have 55 - 45 = 10 seconds left.
    ASSERT_TRUE(runEventLoopUntil([&] { return lower.isReady(); }, 30000));
    EXPECT_EQ(lower.value(), McpConfirmationResponse::timedOut);
    EXPECT_FALSE(upper.isReady());
    EXPECT_FALSE(top.isReady());
    EXPECT_EQ(seen[1]->remainingSeconds(), 10);
    EXPECT_EQ(seen[2]->remainingSeconds(), 10);

    // The middle one refused by the pointer while the top one is open: answered at once.
    auto* deny = seen[1]->denyButton();
    // Sends a mouse press and release to the button, where click() would call it directly and say
    // nothing about input reaching a dialog below another.
    QTest::mouseClick(deny, Qt::LeftButton, Qt::NoModifier, deny->rect().center());
    ASSERT_TRUE(runEventLoopUntil([&] { return upper.isReady(); }, 30000));
    EXPECT_EQ(upper.value(), McpConfirmationResponse::denied);
    EXPECT_FALSE(top.isReady());
    EXPECT_TRUE(seen[2]->isVisible());

    // Second 55, when the top dialog's own countdown ends.
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(runEventLoopUntil([&] { return top.isReady(); }, 30000));
    EXPECT_EQ(top.value(), McpConfirmationResponse::timedOut);
}

TEST_F(McpConfirmDialogTest, WhatAClientWroteShowsItsHiddenCharactersAndNoKeyAllows) {
    ModalDialogs::setDriver([&](QDialog& dialog) {
        auto& confirm = asConfirm(dialog);
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("mcpConfirmDescription"))->text(),
                  QStringLiteral("Delete \"Invoices \\u202Etxt.exe\\u202C safe\"?\n\nIt goes to x.test."));
        EXPECT_EQ(dialog.findChild<TextLabel*>(QStringLiteral("mcpConfirmActionTitle"))->text(),
                  QStringLiteral("Send \\u2067request"));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("mcpConfirmToolName"))->text(),
                  QStringLiteral("Tool: send\\u200Frequest"));
        // Keys pressed out of habit reach the focused control, which is Deny: Return presses it,
        // as it presses any focused button, and never allows.
        ASSERT_EQ(dialog.focusWidget(), confirm.denyButton());
        // Goes to whatever has the focus, as a real key press would, so the check above on which
        // control that is decides what Return does.
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        EXPECT_EQ(confirm.response(), McpConfirmationResponse::denied);
    });
    // Asked directly because ask() always uses its own fixed texts.
    auto answer =
        McpConfirmation::requestWithResponse("Delete \"Invoices \u202Etxt.exe\u202C safe\"?\n\nIt goes to x.test.",
                                             "Send \u2067request", "send\u200Frequest");
    ASSERT_TRUE(runEventLoopUntil([&] { return answer.isReady(); }, 30000));
    EXPECT_EQ(answer.value(), McpConfirmationResponse::denied);

    // Esc denies: closing the question by the keyboard gives the safe answer.
    ModalDialogs::setDriver([&](QDialog& dialog) {
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(asConfirm(dialog).response(), McpConfirmationResponse::denied);
    });
    EXPECT_EQ(ask(), McpConfirmationResponse::denied);
}

}  // namespace
}  // namespace tolvo
