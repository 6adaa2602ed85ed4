/*
 * Drives the command-line smoke test dialog through its own run button, once with the binary found
 * in TOLVO_BIN_DIR and once with a folder that is not there. A small world object supplies the
 * clock, the CLI and the export folders, and the dialog borrows them through its dependencies, so
 * the world is declared first and must outlive the dialog. The tests click, let the event loop
 * turn until the bloc's state shows the outcome, then read the results, the summary and the
 * buttons.
 */
#include <gtest/gtest.h>
#include <algorithm>

#include <QLabel>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>

#include "core/cli/tolvo_cli.h"
#include "core/event_loop.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/settings/cli_smoke_test_dialog.h"
#include "testing/bloc_probe.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace tolvo::testing {
namespace {

namespace fs = std::filesystem;

// The CLI holds a pointer to clock, so clock is declared before it and destroyed after it. The
// dependencies capture this and a raw pointer to the CLI, so the object must stay where it was
// built.
struct SmokeWorld {
    FakeClock clock;
    testkit::TempDir home;
    std::unique_ptr<TolvoCli> cli;
    std::vector<fs::path> folders;

    explicit SmokeWorld(fs::path appDir = TOLVO_BIN_DIR) {
        cli = std::make_unique<TolvoCli>(
            TolvoCliOptions{.applicationDirectory = std::move(appDir),
                            .buildTreeDirectory = {},
                            .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                            .timers = &clock});
    }
    CliSmokeTestDependencies deps() {
        return {.cli = cli.get(), .newExportFolder = [this] {
                    // The number is the count of folders handed out so far: the first is
                    // tolvo_export_0, the next tolvo_export_1. Recording the path afterwards keeps
                    // the names distinct and lets a test look for it in the output.
                    auto folder = home.path() / ("tolvo_export_" + std::to_string(folders.size()));
                    fs::create_directories(folder);
                    folders.push_back(folder);
                    return folder;
                }};
    }
};

// Flattens results to "name ok" or "name failed", so one vector comparison covers order, names and
// outcomes.
std::vector<std::string> names(const CliSmokeTestState& s) {
    std::vector<std::string> out;
    for (const auto& r : s.results) out.push_back(r.name + (r.passed ? " ok" : " failed"));
    return out;
}

TEST(CliSmokeTestDialogTest, TheRealCliPassesAllFourChecksAndARerunStartsAfresh) {
    SmokeWorld w;
    TolvoCliSmokeTestDialog dialog(w.deps(), nullptr);
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("smokeEmpty")) != nullptr);
    BlocProbe probe(dialog.bloc());

    dialog.runButton()->click();
    // Queued work runs first, so the buttons are read while they show the running state.
    drainEvents();
    EXPECT_EQ(dialog.runButton()->props().text, QStringLiteral("Running\u2026"));
    EXPECT_TRUE(dialog.closeButton()->isInactive()) << "no closing while the checks run";
    ASSERT_TRUE(probe.waitUntil([&] { return !dialog.bloc().state().running; }, 60000));
    const auto& s = dialog.bloc().state();
    EXPECT_EQ(names(s), (std::vector<std::string>{"Binary path resolves ok", "tolvo-cli --version ok",
                                                  "export-curl roundtrip ok", "git-export (empty payload) ok"}))
        << (s.results.empty() ? "" : s.results.back().detail);
    EXPECT_EQ(s.results[0].detail, (fs::path(TOLVO_BIN_DIR) / "tolvo-cli").string());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(s.results[1].detail.rfind("tolvo-cli", 0), 0u) << s.results[1].detail;
    EXPECT_NE(s.results[2].detail.find("curl"), std::string::npos) << s.results[2].detail;
    EXPECT_NE(s.results[2].detail.find("https://api.example.com/health"), std::string::npos);
    // One run asks for exactly one export folder. The assertion also guards the index used just
    // below.
    ASSERT_EQ(w.folders.size(), 1u);
    EXPECT_EQ(s.results[3].detail.rfind("output=" + w.folders[0].string() + "\n", 0), 0u) << s.results[3].detail;
    EXPECT_EQ(dialog.summaryText(), QStringLiteral("All 4 tests passed"));
    // Cards of earlier renders may still wait for their deferred deletion: count the shown ones.
    const auto cards = dialog.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^smokeCard ")));
    EXPECT_EQ(std::count_if(cards.begin(), cards.end(), [&](QWidget* card) { return card->isVisibleTo(&dialog); }), 4);

    // States are counted from zero, so this count is also the index of the first state of the
    // rerun: with 6 recorded, the rerun fills 6 to 11.
    const auto before = probe.states().size();
    dialog.runButton()->click();
    // The start, four results and the end.
    ASSERT_TRUE(probe.waitUntil([&] { return probe.states().size() == before + 6; }, 60000));
    EXPECT_TRUE(probe.states()[before].results.empty())
        << "the old results go before the first new check: " << probe.states()[before].results.size() << " "
        << probe.states()[before].running << " of " << probe.states().size() - before;
    EXPECT_EQ(dialog.bloc().state().results.size(), 4u);
}

TEST(CliSmokeTestDialogTest, AMissingCliFailsEveryCheckWithItsReason) {
    SmokeWorld w(fs::path("/nonexistent/tolvo-app"));
    TolvoCliSmokeTestDialog dialog(w.deps(), nullptr);
    dialog.runButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog.bloc().state().results.size() == 4; }, 30000));
    // The fourth result can arrive before the state that ends the run, so pending events are
    // handled before the button is expected to be active again.
    drainEvents();
    const auto& s = dialog.bloc().state();
    EXPECT_EQ(s.failedCount(), 4);
    for (const auto& r : s.results) EXPECT_FALSE(r.detail.empty()) << r.name;
    EXPECT_EQ(dialog.summaryText(), QStringLiteral("0 passed \u00B7 4 failed"));
    EXPECT_FALSE(dialog.runButton()->isInactive());
}

}  // namespace
}  // namespace tolvo::testing
