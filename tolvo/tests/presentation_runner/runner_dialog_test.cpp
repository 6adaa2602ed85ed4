#include "presentation/runner/runner_dialog.h"

#include <gtest/gtest.h>
#include <QTest>

#include "presentation/runner/runner_progress_view.h"
#include "services/runner/runner_execution_queue.h"
#include "testing/loopback_server.h"
#include "testing/slow_server.h"
#include "tests/services_runner/runner_world.h"

namespace tolvo::testing {
namespace {

ButtonWidget* buttonLabelled(QWidget& root, const QString& text) {
    for (auto* w : root.findChildren<QWidget*>())
        if (auto* b = dynamic_cast<ButtonWidget*>(w); b && b->props().text == text) return b;
    return nullptr;
}

void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

struct DialogWorld {
    RunnerWorld w;
    RunnerExecutionQueue queue;
    QWidget window;

    DialogWorld() { window.resize(1000, 760); }
    ~DialogWorld() { ModalDialogs::setDriver({}); }

    std::unique_ptr<RunnerDialog> open(RunnerDialogArgs args = {}) {
        args.nodeId = RunnerWorld::kCollection;
        args.workspaceId = RunnerWorld::kWorkspace;
        args.nodeName = QStringLiteral("Shop");
        auto d = std::make_unique<RunnerDialog>(
            std::move(args),
            RunnerDialogServices{
                .database = [db = w.db] { return db; }, .cli = &w.cli, .queue = &queue, .clock = &w.clock},
            &window);
        d->show();
        EXPECT_TRUE(runEventLoopUntil([&] { return d->view() != QStringLiteral("loading"); }, kRunLimitMs));
        return d;
    }
    bool waitFor(RunnerDialog&, const std::function<bool()>& done) {
        return runEventLoopUntil([&] { return done(); }, kRunLimitMs);
    }
};

TEST(RunnerDialogTest, RunsTwentyRequestsWithTestsAndShowsEveryResultAndTheSummary) {
    DialogWorld d;
    testkit::EchoServer echo;
    echo.start();
    for (int i = 0; i < 20; ++i) {
        const std::string expected = i == 3 ? "404" : "200";
        d.w.addRequest(
            "r" + std::to_string(i),
            RunnerWorld::get(echo.baseUrl() + "/r" + std::to_string(i),
                             "lumo.test('ok', () => lumo.expect(lumo.response.status).toBe(" + expected + "))"));
    }
    bool started = false;
    std::optional<RunnerProgress> finished;
    auto dialog = d.open(
        {.onRunStarted = [&] { started = true; }, .onRunCompleted = [&](const RunnerProgress& p) { finished = p; }});
    ASSERT_EQ(dialog->view(), QStringLiteral("configuring"));
    EXPECT_EQ(dialog->requestTable()->model()->rowCount(), 20);
    EXPECT_EQ(dialog->footer()->text(), QStringLiteral("20 of 20 requests selected"));
    EXPECT_EQ(dialog->actionCaptions(), (QStringList{QStringLiteral("Save"), QStringLiteral("Run")}));

    click(dialog->action(QStringLiteral("Run")));
    EXPECT_TRUE(started);
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return finished.has_value(); }));
    drainEvents();
    auto* view = dialog->progressView();
    EXPECT_EQ(view->title(), QStringLiteral("Run Complete"));
    EXPECT_EQ(view->subtitle(), QStringLiteral("20 of 20 completed"));
    EXPECT_EQ(view->pillText(), QStringLiteral("Completed with errors"));
    EXPECT_EQ(view->percentText(), QStringLiteral("100%"));
    EXPECT_EQ(view->results()->rowCount(), 20);
    EXPECT_EQ(view->summaryValue(QStringLiteral("Success")), QStringLiteral("19"));
    EXPECT_EQ(view->summaryValue(QStringLiteral("Failed")), QStringLiteral("1"));
    EXPECT_EQ(view->summaryValue(QStringLiteral("Tests")), QStringLiteral("19/20"));
    EXPECT_EQ(view->summaryColor(QStringLiteral("Tests")), runnerColor(RunnerColorRole::warning, false));
    EXPECT_EQ(dialog->actionCaptions(), (QStringList{QStringLiteral("Back"), QStringLiteral("Run Again")}));

    click(dialog->action(QStringLiteral("Back")));
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return dialog->view() == QStringLiteral("configuring"); }));
    EXPECT_EQ(dialog->footer()->text(), QStringLiteral("20 of 20 requests selected"));
}

TEST(RunnerDialogTest, CancelAndCloseDuringARunAskFirstAndStopTheChild) {
    DialogWorld d;
    testkit::SlowServer server;
    d.w.addRequest("fast", RunnerWorld::get(server.baseUrl() + "/fast"));
    d.w.addRequest("slow", RunnerWorld::get(server.baseUrl() + "/slow"));
    auto dialog = d.open({.mode = RunnerDialogMode::quickRun});
    EXPECT_EQ(dialog->actionCaptions(), QStringList{QStringLiteral("Run")});
    QTest::keyClick(dialog.get(), Qt::Key_R, Qt::ControlModifier);
    // The loop keeps running while the child reaches the held request.
    ASSERT_TRUE(
        runEventLoopUntil([&] { return server.waitForSlowRequests(1, std::chrono::milliseconds(0)); }, kRunLimitMs));
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return dialog->bloc().runProcessId().has_value(); }));
    const auto pid = *dialog->bloc().runProcessId();

    // Escape asks; keeping the run changes nothing.
    QString asked;
    ModalDialogs::setDriver([&](QDialog& confirm) {
        asked = confirm.findChild<QLabel*>() ? QStringLiteral("shown") : QString();
        if (auto* keep = buttonLabelled(confirm, QStringLiteral("Keep running"))) keep->click();
    });
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(asked, QStringLiteral("shown"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(processAlive(pid));

    ModalDialogs::setDriver([&](QDialog& confirm) {
        if (auto* stop = buttonLabelled(confirm, QStringLiteral("Cancel run"))) stop->click();
    });
    click(dialog->action(QStringLiteral("Cancel")));
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return dialog->progressView()->title() == QStringLiteral("Run Cancelled"); }));
    EXPECT_EQ(dialog->progressView()->pillText(), QStringLiteral("Cancelled"));
    EXPECT_TRUE(d.waitFor(*dialog, [&] { return !processAlive(pid); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->actionCaptions(), (QStringList{QStringLiteral("Back"), QStringLiteral("Run Again")}));
}

TEST(RunnerDialogTest, ANegativeDelayIsRefusedWithAClearMessageAndTheSelectionControlsTheRunButton) {
    DialogWorld d;
    d.w.addRequest("a", RunnerWorld::get("http://127.0.0.1:9/a"));
    d.w.addRequest("b", RunnerWorld::get("http://127.0.0.1:9/b"));
    auto dialog = d.open();
    auto* run = dialog->action(QStringLiteral("Run"));
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->isInactive());

    dialog->delayField()->clear();
    QTest::keyClicks(dialog->delayField(), QStringLiteral("-1"));
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return dialog->problemLabel()->isVisible(); }));
    EXPECT_EQ(dialog->problemLabel()->text(), QStringLiteral("The delay between requests cannot be negative."));
    EXPECT_TRUE(dialog->action(QStringLiteral("Run"))->isInactive());
    QTest::keyClick(dialog.get(), Qt::Key_R, Qt::ControlModifier);
    drainEvents();
    EXPECT_EQ(dialog->view(), QStringLiteral("configuring"));

    dialog->delayField()->clear();
    QTest::keyClicks(dialog->delayField(), QStringLiteral("abc"));
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return !dialog->problemLabel()->isVisible(); }));
    EXPECT_EQ(std::get<RunnerConfiguring>(dialog->bloc().state()).config.delaySeconds, 0.0);

    // A click on a row toggles it; the header box goes partial, then selects all again.
    auto* table = dialog->requestTable();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(table->model()->index(0, 2)).center());
    ASSERT_TRUE(
        d.waitFor(*dialog, [&] { return dialog->footer()->text() == QStringLiteral("1 of 2 requests selected"); }));
    EXPECT_EQ(dialog->selectAll()->checkState(), Qt::PartiallyChecked);
    dialog->selectAll()->click();
    ASSERT_TRUE(
        d.waitFor(*dialog, [&] { return dialog->footer()->text() == QStringLiteral("2 of 2 requests selected"); }));
    dialog->selectAll()->click();
    ASSERT_TRUE(
        d.waitFor(*dialog, [&] { return dialog->footer()->text() == QStringLiteral("0 of 2 requests selected"); }));
    EXPECT_TRUE(dialog->action(QStringLiteral("Run"))->isInactive());

    click(dialog->modeCard(RunnerMode::parallel));
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return dialog->concurrencyField()->isVisible(); }));
    EXPECT_FALSE(dialog->delayField()->isVisible());
}

TEST(RunnerDialogTest, AnEmptyFolderSaysSoAndOffersNothingToRun) {
    DialogWorld d;
    auto dialog = d.open({.isCollection = false});
    EXPECT_EQ(dialog->footer()->text(), QStringLiteral("Add requests to this folder to run them"));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("runner_empty"))->isVisible());
    EXPECT_TRUE(dialog->action(QStringLiteral("Run"))->isInactive());
    EXPECT_TRUE(dialog->action(QStringLiteral("Save"))->isInactive());
}

}  // namespace
}  // namespace tolvo::testing
