/*
 * Drives a runner dialog with simulated clicks and keys, then checks what the user sees, what the
 * bloc holds and what reaches the database. DialogWorld supplies the database, queue and clock,
 * and its open() hands back a dialog after waiting for it to leave its loading view. Tests then
 * act, run the event loop until a condition holds, and compare texts. Confirmation questions are
 * answered by a driver set through ModalDialogs, which has to be in place before the action that
 * raises the question.
 */
#include "presentation/runner/runner_dialog.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include "presentation/runner/runner_progress_view.h"
#include "presentation/runner/runner_tab_view.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/info_bar_notice.h"
#include "services/runner/runner_execution_queue.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"
#include "testing/slow_server.h"
#include "tests/services_runner/runner_world.h"

namespace tolvo::testing {
namespace {

// ASSERT_TRUE returns from this helper alone, so a null widget is recorded as a failure and the
// calling test goes on without a click.
void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// Members are destroyed in reverse order, so what others point at comes first: the presets capture
// the id counter and RunnerWorld's clock, and go before them. A test declares its dialog after
// this struct, so the dialog goes before the window that is its parent; Qt then takes it off the
// parent's child list, and it is not deleted twice.
struct DialogWorld {
    RunnerWorld w;
    RunnerExecutionQueue queue;
    QWidget window;
    std::atomic<std::int64_t> ids{90000};
    std::shared_ptr<RunnerPresetRepository> presets =
        std::make_shared<RunnerPresetRepository>(RunnerPresetRepositoryOptions{
            .database = [db = w.db] { return db; }, .newId = [this] { return ids++; }, .clock = &w.clock});
    RunnerNode node{
        .id = RunnerWorld::kCollection, .name = QStringLiteral("Shop"), .workspaceId = RunnerWorld::kWorkspace};

    DialogWorld() { window.resize(1000, 760); }
    // The driver is set through a static call and outlives a test unless cleared. Drivers here
    // capture locals by reference, so one left in place would reach variables that no longer
    // exist.
    ~DialogWorld() { ModalDialogs::setDriver({}); }

    // Sets the node after the caller's options, so those cannot choose another one. EXPECT is used
    // because a function that returns a value cannot hold a fatal assertion; the dialog therefore
    // comes back even when the wait runs out.
    std::unique_ptr<RunnerDialog> open(RunnerDialogArgs args = {}) {
        args.nodeId = RunnerWorld::kCollection;
        args.workspaceId = RunnerWorld::kWorkspace;
        args.nodeName = QStringLiteral("Shop");
        auto d = std::make_unique<RunnerDialog>(std::move(args), services(), &window);
        d->show();
        EXPECT_TRUE(runEventLoopUntil([&] { return d->view() != QStringLiteral("loading"); }, kRunLimitMs));
        return d;
    }
    RunnerDialogServices services() {
        return {.database = [db = w.db] { return db; },
                .cli = &w.cli,
                .queue = &queue,
                .clock = &w.clock,
                .timers = &w.clock};
    }
    std::vector<RunnerPreset> stored() const { return presets->getPresetsForCollection(RunnerWorld::kCollection); }
    bool waitFor(RunnerDialog&, const std::function<bool()>& done) {
        return runEventLoopUntil([&] { return done(); }, kRunLimitMs);
    }
};

TEST(RunnerDialogTest, RunsTwentyRequestsWithTestsAndShowsEveryResultAndTheSummary) {
    DialogWorld d;
    testkit::EchoServer echo;
    echo.start();
    // Request r3 expects 404 where the others expect 200. With 200 as the answer to all of them,
    // 19 tests pass and one fails, which gives the 19, 1 and 19/20 checked below.
    for (int i = 0; i < 20; ++i) {
        const std::string expected = i == 3 ? "404" : "200";
        d.w.addRequest(
            "r" + std::to_string(i),
            RunnerWorld::get(echo.baseUrl() + "/r" + std::to_string(i),
                             "lumo.test('ok', () => lumo.expect(lumo.response.status).toBe(" + expected + "))"));
    }
    // Both variables are declared before the dialog, whose callbacks write to them by reference,
    // so they are still there when it is destroyed.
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
    // The callback can come before the widgets have taken in the final state, so pending events
    // are handled before their texts are read.
    drainEvents();
    auto* view = dialog->progressView();
    EXPECT_EQ(view->title(), QStringLiteral("Run Complete"));
    EXPECT_EQ(view->subtitle(), QStringLiteral("20 of 20 completed"));
    EXPECT_EQ(view->pillText(), QStringLiteral("Completed with errors"));
    EXPECT_EQ(view->percentText(), QStringLiteral("100%"));
    EXPECT_EQ(view->results()->rowCount(), 20);
    // The ended run is shown from its first result, right under the header; a method in bold fits.
    EXPECT_EQ(view->results()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(view->results()->rowAt(0), 0);
    // The width is measured with the table's own font made bold, so the check follows whatever
    // font the platform gives, plus eight pixels of room.
    QFont bold = view->results()->font();
    bold.setBold(true);
    EXPECT_GE(view->results()->columnWidth(1), QFontMetrics(bold).horizontalAdvance(QStringLiteral("DELETE")) + 8);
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
    // The process id is taken while the slow request holds the run open. It is copied because the
    // test asks about this process after the run has ended, when the bloc may have let go of the
    // id.
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return dialog->bloc().runProcessId().has_value(); }));
    const auto pid = *dialog->bloc().runProcessId();

    // Escape asks; keeping the run changes nothing.
    QString asked;
    // The driver stands in for the user when a question opens. The variable stays empty if no
    // question came, so the check below tells an answered question from an Escape that was
    // ignored.
    ModalDialogs::setDriver([&](QDialog& confirm) {
        asked = confirm.findChild<QLabel*>() ? QStringLiteral("shown") : QString();
        if (auto* keep = buttonWidgetWithText(confirm, QStringLiteral("Keep running"))) keep->click();
    });
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(asked, QStringLiteral("shown"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(processAlive(pid));

    ModalDialogs::setDriver([&](QDialog& confirm) {
        if (auto* stop = buttonWidgetWithText(confirm, QStringLiteral("Cancel run"))) stop->click();
    });
    click(dialog->action(QStringLiteral("Cancel")));
    // The title and the end of the process are waited for separately: the dialog may say cancelled
    // before the process is gone.
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return dialog->progressView()->title() == QStringLiteral("Run Cancelled"); }));
    EXPECT_EQ(dialog->progressView()->pillText(), QStringLiteral("Cancelled"));
    EXPECT_TRUE(d.waitFor(*dialog, [&] { return !processAlive(pid); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->actionCaptions(), (QStringList{QStringLiteral("Back"), QStringLiteral("Run Again")}));
}

TEST(RunnerDialogTest, ACancelConfirmedAfterTheRunEndedKeepsTheFinishedResults) {
    DialogWorld d;
    testkit::SlowServer server;
    d.w.addRequest("fast", RunnerWorld::get(server.baseUrl() + "/fast"));
    d.w.addRequest("slow", RunnerWorld::get(server.baseUrl() + "/slow"));
    auto dialog = d.open({.mode = RunnerDialogMode::quickRun});
    QTest::keyClick(dialog.get(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(
        runEventLoopUntil([&] { return server.waitForSlowRequests(1, std::chrono::milliseconds(0)); }, kRunLimitMs));

    // The user reads the question while the run ends, then confirms.
    bool endedFirst = false;
    // Sets up the order on purpose: the question is already open when the server lets the held
    // request go, and an inner event loop runs until the bloc is in RunnerCompleted. The button is
    // pressed after that, so the confirmation arrives for a run that is over.
    ModalDialogs::setDriver([&](QDialog& confirm) {
        server.release();
        endedFirst = runEventLoopUntil([&] { return std::holds_alternative<RunnerCompleted>(dialog->bloc().state()); },
                                       kRunLimitMs);
        click(buttonWidgetWithText(confirm, QStringLiteral("Cancel run")));
    });
    click(dialog->action(QStringLiteral("Cancel")));
    // Gives a late cancel the chance to change the state before it is inspected; without this the
    // checks could pass too early.
    drainEvents();
    ASSERT_TRUE(endedFirst);
    const auto* done = std::get_if<RunnerCompleted>(&dialog->bloc().state());
    ASSERT_TRUE(done) << dialog->view().toStdString();
    EXPECT_EQ(done->progress.status, RunnerStatus::completed);
    EXPECT_EQ(dialog->progressView()->title(), QStringLiteral("Run Complete"));
    EXPECT_EQ(dialog->progressView()->results()->rowCount(), 2);
    EXPECT_EQ(dialog->progressView()->summaryValue(QStringLiteral("Success")), QStringLiteral("2"));
}

TEST(RunnerDialogTest, ADelayThatCannotRunOrCannotFinishIsRefusedInWordsAndTheSelectionControlsTheRunButton) {
    DialogWorld d;
    d.w.addRequest("a", RunnerWorld::get("http://127.0.0.1:9/a"));
    d.w.addRequest("b", RunnerWorld::get("http://127.0.0.1:9/b"));
    auto dialog = d.open();
    auto* run = dialog->action(QStringLiteral("Run"));
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->isInactive());

    // A run that reports no result for five minutes is stopped: a delay that long never ends.
    const QString endless = QStringLiteral(
        "A delay of 300 seconds or more cannot finish: a run is stopped after 300 seconds without a result.");
    // Keys arrive one at a time, so the field passes through other values first: typing 300 goes
    // through 3 and 30, which are under the limit. The wait therefore asks for the expected text
    // and not just for a visible problem.
    for (const auto& [typed, problem] :
         {std::pair{QStringLiteral("-1"), QStringLiteral("The delay between requests cannot be negative.")},
          std::pair{QStringLiteral("300"), endless}}) {
        dialog->delayField()->clear();
        QTest::keyClicks(dialog->delayField(), typed);
        ASSERT_TRUE(d.waitFor(*dialog, [&] {
            return dialog->problemLabel()->isVisible() && dialog->problemLabel()->text() == problem;
        })) << dialog->problemLabel()->text().toStdString();
        EXPECT_TRUE(dialog->action(QStringLiteral("Run"))->isInactive());
        // The shortcut is a second way to start a run and has to be refused like the button. The
        // drain gives a wrongly started run the chance to leave the configuring view.
        QTest::keyClick(dialog.get(), Qt::Key_R, Qt::ControlModifier);
        drainEvents();
        EXPECT_EQ(dialog->view(), QStringLiteral("configuring"));
    }
    // 299.5 lies just under the limit of 300 and is accepted with its fraction. Waiting for the
    // exact number skips the values on the way, such as 2, 29 and 299.
    dialog->delayField()->clear();
    QTest::keyClicks(dialog->delayField(), QStringLiteral("299.5"));
    ASSERT_TRUE(d.waitFor(*dialog, [&] {
        return std::get<RunnerConfiguring>(dialog->bloc().state()).config.delaySeconds == 299.5 &&
               !dialog->problemLabel()->isVisible();
    }));
    EXPECT_FALSE(dialog->action(QStringLiteral("Run"))->isInactive());

    // Letters give no number: the delay falls from 299.5 to 0, with no problem shown.
    dialog->delayField()->clear();
    QTest::keyClicks(dialog->delayField(), QStringLiteral("abc"));
    ASSERT_TRUE(d.waitFor(*dialog, [&] {
        return std::get<RunnerConfiguring>(dialog->bloc().state()).config.delaySeconds == 0.0 &&
               !dialog->problemLabel()->isVisible();
    }));
    // With no problem beside them, "Delay:" and its field stand side by side.
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("runner_delay_label"));
    ASSERT_TRUE(label);
    // The end of the text is the label's left edge plus the width of its text, not the label's
    // right edge, since a stretched label would hide a gap. Both positions are mapped to the
    // dialog: if the text ends at x = 100, the field has to start at 116 or before.
    const int textEnd =
        label->mapTo(dialog.get(), QPoint(0, 0)).x() + label->fontMetrics().horizontalAdvance(label->text());
    EXPECT_LE(dialog->delayField()->mapTo(dialog.get(), QPoint(0, 0)).x() - textEnd, 16);

    // A click on a row toggles it; the header box goes partial, then selects all again.
    auto* table = dialog->requestTable();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(table->model()->index(0, 2)).center());
    ASSERT_TRUE(
        d.waitFor(*dialog, [&] { return dialog->footer()->text() == QStringLiteral("1 of 2 requests selected"); }));
    EXPECT_EQ(dialog->selectAll()->checkState(), Qt::PartiallyChecked);
    // Some rows ticked is drawn as such, not as the tick of all of them.
    const QImage partial = dialog->selectAll()->grab().toImage();
    // From the partial state a click selects everything, and the click after that clears
    // everything: the footer goes from 1 to 2 to 0 of 2.
    dialog->selectAll()->click();
    ASSERT_TRUE(
        d.waitFor(*dialog, [&] { return dialog->footer()->text() == QStringLiteral("2 of 2 requests selected"); }));
    EXPECT_NE(dialog->selectAll()->grab().toImage(), partial);
    dialog->selectAll()->click();
    ASSERT_TRUE(
        d.waitFor(*dialog, [&] { return dialog->footer()->text() == QStringLiteral("0 of 2 requests selected"); }));
    EXPECT_TRUE(dialog->action(QStringLiteral("Run"))->isInactive());

    // Where the user chooses parallel, the dialog says what such a run leaves out.
    EXPECT_FALSE(dialog->parallelScriptsNote()->isVisible());
    click(dialog->modeCard(RunnerMode::parallel));
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return dialog->concurrencyField()->isVisible(); }));
    EXPECT_FALSE(dialog->delayField()->isVisible());
    EXPECT_TRUE(dialog->parallelScriptsNote()->isVisible());
    EXPECT_TRUE(dialog->parallelScriptsNote()->text().startsWith(
        QStringLiteral("A parallel run runs no collection or folder script")));
    click(dialog->modeCard(RunnerMode::sequential));
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return !dialog->parallelScriptsNote()->isVisible(); }));
}

TEST(RunnerDialogTest, AnEmptyFolderSaysSoAndOffersNothingToRun) {
    DialogWorld d;
    // The node opened is still the collection, which has no requests here; isCollection = false is
    // what makes the footer speak of a folder.
    auto dialog = d.open({.isCollection = false});
    EXPECT_EQ(dialog->footer()->text(), QStringLiteral("Add requests to this folder to run them"));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("runner_empty"))->isVisible());
    EXPECT_TRUE(dialog->action(QStringLiteral("Run"))->isInactive());
    EXPECT_TRUE(dialog->action(QStringLiteral("Save"))->isInactive());
}

// Answers the save question: checks what it offers, types the name and description, confirms.
struct SaveAnswer {
    // Name, description and confirm are the reply a test sets. The fields after them are filled in
    // by the driver, and assigning a new SaveAnswer empties them, so a check reads what the latest
    // question offered.
    QString name;
    QString description;
    bool confirm = true;
    QString offeredName{};
    QString offeredDescription{};
    QString title{};
    QString selectedLine{};
};

// The returned driver holds a reference, so the answer must live as long as the driver is in use.
// In return a test changes the next reply by assigning to the same variable, without installing a
// driver again.
ModalDialogs::Driver answering(SaveAnswer& answer) {
    return [&answer](QDialog& d) {
        // Other dialogs can reach the driver too; without this check the lookups below would give
        // null for them.
        if (d.objectName() != QStringLiteral("save_preset_dialog")) return;
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("save_preset_name"));
        auto* description = d.findChild<QLineEdit*>(QStringLiteral("save_preset_description"));
        answer.title = d.windowTitle();
        // What the dialog offers is read before the fields are cleared, or the typed text would be
        // recorded instead.
        answer.offeredName = name->text();
        answer.offeredDescription = description->text();
        answer.selectedLine = d.findChild<QLabel*>(QStringLiteral("save_preset_summary_selected"))->accessibleName();
        name->clear();
        QTest::keyClicks(name, answer.name);
        description->clear();
        QTest::keyClicks(description, answer.description);
        click(d.findChild<ButtonWidget*>(answer.confirm ? QStringLiteral("save_preset_confirm")
                                                        : QStringLiteral("save_preset_cancel")));
    };
}

QStringList infoBarTitles(QWidget* context) {
    QStringList out;
    for (auto* bar : shownInfoBars(context)) out << bar->title();
    return out;
}

TEST(RunnerDialogTest, SavingAsksForNameAndDescriptionTheFirstPresetBecomesTheDefaultAndSavedShowsBriefly) {
    DialogWorld d;
    const auto a = d.w.addRequest("a", RunnerWorld::get("http://127.0.0.1:9/a"));
    const auto b = d.w.addRequest("b", RunnerWorld::get("http://127.0.0.1:9/b"));
    const auto c = d.w.addRequest("c", RunnerWorld::get("http://127.0.0.1:9/c"));
    auto dialog = d.open(presetDialogArgs(d.node, RunnerDialogMode::create, std::nullopt, d.presets));
    dialog->bloc().add(ToggleRequestSelection{b});
    ASSERT_TRUE(
        d.waitFor(*dialog, [&] { return dialog->footer()->text() == QStringLiteral("2 of 3 requests selected"); }));

    // Cancelling writes nothing; the blank name is refused with a warning.
    SaveAnswer answer{.name = QStringLiteral("   "), .description = {}};
    ModalDialogs::setDriver(answering(answer));
    // The question is opened and answered inside this click, so the recorded fields can be checked
    // right after it.
    click(dialog->action(QStringLiteral("Save")));
    EXPECT_EQ(answer.title, QStringLiteral("Save Preset"));
    EXPECT_EQ(answer.offeredName, QStringLiteral("Runner 1"));
    EXPECT_EQ(answer.selectedLine, QStringLiteral("Selected requests: 2"));
    ASSERT_TRUE(d.waitFor(
        *dialog, [&] { return infoBarTitles(dialog.get()).contains(QStringLiteral("Please enter a preset name")); }));
    // This reply has a valid name, so it is the cancel button alone that keeps it from being
    // stored. The empty store below covers the blank name too.
    answer = {.name = QStringLiteral("x"), .description = {}, .confirm = false};
    click(dialog->action(QStringLiteral("Save")));
    drainEvents();
    EXPECT_TRUE(d.stored().empty());

    answer = {.name = QStringLiteral("  Smoke  "), .description = QStringLiteral(" quick ")};
    QTest::keyClick(dialog.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return dialog->savedMark()->isVisible(); }));
    auto presets = d.stored();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].name, "Smoke");
    EXPECT_EQ(presets[0].description, std::optional<std::string>("quick"));
    EXPECT_TRUE(presets[0].isDefault);
    // The deselected b is missing from the selection but keeps its place in the order, so {a, c}
    // and {a, b, c} are stored side by side.
    EXPECT_EQ(presets[0].selectedRequestIds, (std::vector<std::int64_t>{a, c}));
    EXPECT_EQ(presets[0].requestOrder, (std::vector<std::int64_t>{a, b, c}));
    // The clock also serves as the dialog's timers, so the test moves it on by the mark's full
    // time instead of waiting.
    d.w.clock.advance(PresetSaveBloc::kSavedMark);
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return !dialog->savedMark()->isVisible(); }));

    // Creating again makes a second preset, which is not the default; the name typed last is offered.
    answer = {.name = QStringLiteral("Second"), .description = {}};
    click(dialog->action(QStringLiteral("Save")));
    EXPECT_EQ(answer.offeredName, QStringLiteral("Smoke"));
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return d.stored().size() == 2u; }));
    EXPECT_FALSE(d.stored()[1].isDefault);
}

TEST(RunnerDialogTest, UpdatingOffersThePresetsNameEachTimeAndAPresetGoneMeanwhileIsAFailure) {
    DialogWorld d;
    const auto a = d.w.addRequest("a", RunnerWorld::get("http://127.0.0.1:9/a"));
    // No request ids are given here, yet the updated preset holds {a}: a preset without a list
    // opens with the whole collection selected, and saving writes that selection down.
    const auto preset = d.presets->createPreset({.workspaceId = RunnerWorld::kWorkspace,
                                                 .name = "Nightly",
                                                 .description = "all of it",
                                                 .collectionId = RunnerWorld::kCollection,
                                                 .isDefault = true});
    auto dialog = d.open(presetDialogArgs(d.node, RunnerDialogMode::edit, preset, d.presets));
    // An empty description clears the old one: it is stored as nullopt and not as an empty string.
    SaveAnswer answer{.name = QStringLiteral("Renamed"), .description = QString()};
    ModalDialogs::setDriver(answering(answer));
    click(dialog->action(QStringLiteral("Update")));
    EXPECT_EQ(answer.title, QStringLiteral("Update Preset"));
    EXPECT_EQ(answer.offeredDescription, QStringLiteral("all of it"));
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return d.stored().at(0).name == "Renamed"; }));
    EXPECT_TRUE(d.stored().at(0).isDefault);
    EXPECT_EQ(d.stored().at(0).description, std::nullopt);
    EXPECT_EQ(d.stored().at(0).selectedRequestIds, std::vector<std::int64_t>{a});

    // The renamed row can be read before the bloc has finished its save, so the test waits for
    // saving to end before it asks for another.
    ASSERT_TRUE(d.waitFor(*dialog, [&] { return !dialog->saveBloc()->state().saving; }));
    // The row is removed while the dialog still holds the preset it was opened with. Hence Nightly
    // is offered again and not Renamed, and the save finds no row to update.
    d.presets->deletePreset(preset.id);
    answer = {.name = QStringLiteral("Again"), .description = {}};
    click(dialog->action(QStringLiteral("Update")));
    EXPECT_EQ(answer.offeredName, QStringLiteral("Nightly"));
    ASSERT_TRUE(d.waitFor(*dialog, [&] {
        return infoBarTitles(dialog.get())
            .contains(QStringLiteral("Failed to save preset: The preset no longer exists."));
    }));
    EXPECT_FALSE(dialog->savedMark()->isVisible());
}

TEST(RunnerDialogTest, RunAllRunsTheDefaultPresetAndWithoutOneCreatesAPreset) {
    DialogWorld d;
    d.w.addRequest("a", RunnerWorld::get("http://127.0.0.1:9/a"));
    std::vector<std::pair<QString, QStringList>> shown;
    ModalDialogs::setDriver([&](QDialog& dialog) {
        auto* runner = dynamic_cast<RunnerDialog*>(&dialog);
        if (!runner) return;
        runEventLoopUntil([&] { return runner->view() != QStringLiteral("loading"); }, kRunLimitMs);
        shown.emplace_back(runner->windowTitle(), runner->actionCaptions());
    });
    openNodeRunner(&d.window, d.node, d.services(), d.presets);
    // The dialog need not open within the call, so the test waits for the first entry. This also
    // keeps the default preset created next from being found by the first call.
    ASSERT_TRUE(runEventLoopUntil([&] { return shown.size() == 1u; }, kRunLimitMs));
    d.presets->createPreset({.workspaceId = RunnerWorld::kWorkspace,
                             .name = "Smoke",
                             .collectionId = RunnerWorld::kCollection,
                             .isDefault = true});
    openNodeRunner(&d.window, d.node, d.services(), d.presets);
    ASSERT_TRUE(runEventLoopUntil([&] { return shown.size() == 2u; }, kRunLimitMs));
    EXPECT_EQ(shown[0], std::make_pair(QStringLiteral("Create Runner"),
                                       QStringList{QStringLiteral("Save"), QStringLiteral("Run")}));
    EXPECT_EQ(shown[1], std::make_pair(QStringLiteral("Run Shop"), QStringList{QStringLiteral("Run")}));
}

}  // namespace
}  // namespace tolvo::testing
