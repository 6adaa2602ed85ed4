/*
 * Checks the export of a runner preset, from the helpers for folder names and result lines up to
 * the sheet on screen. ExportWorld sets up a collection with one folder and two requests, and its
 * open() shows a sheet for a given preset and output folder. The sheet starts in exporting and
 * ends in success or failure, so tests run the event loop until view() changes and then read its
 * texts. The last test enters through the static show and stops at the folder question.
 */
#include "presentation/runner/runner_export_sheet.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <fstream>

#include "presentation/widgets/info_bar_notice.h"
#include "testing/event_loop_wait.h"
#include "testing/temp_dir.h"
#include "tests/services_runner/runner_world.h"

namespace tolvo::testing {
namespace {

struct ExportWorld {
    RunnerWorld w;
    testkit::TempDir out;
    QWidget window;
    // These initializers run in declaration order and use RunnerWorld, so it has to be declared
    // above them, and the folder before the request put into it. The two URLs name baseUrl twice
    // and apiKey once, hence the two variables the export reports.
    std::int64_t folder = w.addFolder("Admin");
    std::int64_t a = w.addRequest("Users", RunnerWorld::get("{{baseUrl}}/users?key={{apiKey}}"), folder, 1);
    std::int64_t b = w.addRequest("Health", RunnerWorld::get("{{baseUrl}}/health"), RunnerWorld::kCollection, 2);

    ExportWorld() { window.resize(900, 760); }
    ~ExportWorld() { ModalDialogs::setDriver({}); }

    RunnerExportServices services() {
        return {.database = [db = w.db] { return db; }, .cli = &w.cli, .clock = &w.clock, .timers = &w.clock};
    }
    // An empty selection stands for the whole collection: the export made with it writes both
    // requests.
    RunnerPreset preset(std::vector<std::int64_t> selected = {}) const {
        return {.id = 7,
                .name = "Nightly Smoke",
                .workspaceId = RunnerWorld::kWorkspace,
                .collectionId = RunnerWorld::kCollection,
                .selectedRequestIds = std::move(selected)};
    }
    // The parameter folder is the output path and hides the member of the same name, which is an
    // id in the collection.
    std::unique_ptr<RunnerExportSheet> open(const RunnerPreset& p, const std::filesystem::path& folder) {
        auto sheet = std::make_unique<RunnerExportSheet>(RunnerExportOptions{.database = [db = w.db] { return db; },
                                                                             .cli = &w.cli,
                                                                             .clock = &w.clock,
                                                                             .preset = p,
                                                                             .collectionName = "Shop",
                                                                             .workspaceId = RunnerWorld::kWorkspace,
                                                                             .outputFolder = folder},
                                                         services(), &window);
        sheet->show();
        return sheet;
    }
};

TEST(RunnerExportSheetTest, TheOutputFolderIsOneFolderNamedAfterThePreset) {
    const std::filesystem::path parent = "/ci";
    // Spaces and slashes become dashes and letters go to lower case. In the third name both
    // backslashes turn into dashes, and the dots stay as part of one folder name. A name that is
    // just two dots, or empty, is replaced by preset.
    for (const auto& [name, folder] :
         std::vector<std::pair<std::string, std::string>>{{"Smoke Tests/API Checks", "smoke-tests-api-checks"},
                                                          {"..", "preset"},
                                                          {"a\\..\\b", "a-..-b"},
                                                          {"", "preset"}})
        EXPECT_EQ(runnerExportFolder(parent, name), parent / folder) << name;
    EXPECT_EQ(exportResultLine(1, 0), QStringLiteral("Wrote 1 request."));
    EXPECT_EQ(exportResultLine(5, 2), QStringLiteral("Wrote 5 requests in 2 folders."));
    EXPECT_EQ(exportResultLine(2, 1), QStringLiteral("Wrote 2 requests in 1 folder."));
}

TEST(RunnerExportSheetTest, AnExportThroughTheRealToolShowsWhatWasWrittenAndCopiesTheVariablesAsEnvLines) {
    ExportWorld e;
    const auto folder = e.out.path() / "nightly-smoke";
    auto sheet = e.open(e.preset(), folder);
    EXPECT_EQ(sheet->view(), QStringLiteral("exporting"));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Exporting \"Nightly Smoke\"\u2026"));
    // Nothing closes it while it works.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());

    // Waits for the end of the work, not for success, so a failed export shows its error in the
    // next line instead of using up the time limit.
    ASSERT_TRUE(runEventLoopUntil([&] { return sheet->view() != QStringLiteral("exporting"); }, kRunLimitMs));
    ASSERT_EQ(sheet->view(), QStringLiteral("success")) << sheet->bloc().state().error;
    EXPECT_EQ(sheet->heading(), QStringLiteral("Export ready"));
    EXPECT_EQ(sheet->line(), QStringLiteral("Wrote 2 requests in 1 folder."));
    EXPECT_EQ(sheet->sections(), QStringList{QStringLiteral("Variables to set in CI")});
    EXPECT_TRUE(std::filesystem::exists(folder / "runners" / "nightly-smoke.runner.yaml"));

#ifndef Q_OS_WIN
    EXPECT_EQ(sheet->button(QStringLiteral("export_open"))->toolTip(), QStringLiteral("Open in File Manager"));
#endif

    QTest::mouseClick(sheet->button(QStringLiteral("export_copy_env")), Qt::LeftButton);
    const QString lines = QApplication::clipboard()->text();
    // Names are copied with nothing after the equals sign. Lines are looked up singly, so their
    // order is not fixed here.
    EXPECT_TRUE(lines.contains(QStringLiteral("TOLVO_VAR_apiKey=\n")));
    EXPECT_TRUE(lines.contains(QStringLiteral("TOLVO_VAR_baseUrl=\n")));
    const auto bars = shownInfoBars(sheet.get());
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.back()->content(),
              std::optional(QStringLiteral("2 environment variables ready to paste into your CI .env file.")));

    QTest::mouseClick(sheet->button(QStringLiteral("export_close")), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
}

TEST(RunnerExportSheetTest, FailuresEndInTheFailureDialogWithTheirText) {
    ExportWorld e;
    // The temporary stream is closed at the end of this statement, so the file is there before the
    // cases run. A regular file cannot hold a folder, which makes the path below it fail.
    std::ofstream(e.out.file("taken")) << "a file";
    struct Case {
        RunnerPreset preset;
        std::filesystem::path folder;
        QString starts;
    };
    // Without its collection this preset has no source left, as preset() sets no folder either.
    RunnerPreset orphan = e.preset();
    orphan.collectionId.reset();
    for (const auto& c : std::vector<Case>{
             // A preset that names a request the collection lacks is not exported with fewer.
             {e.preset({424242}), e.out.path() / "none",
              QStringLiteral("1 of the 1 chosen requests cannot be found (ids 424242)")},
             {e.preset(), e.out.file("taken") / "below", QStringLiteral("Failed to create output folder \"")},
             {orphan, e.out.path() / "orphan", QStringLiteral("Preset has neither collectionId nor folderId")}}) {
        auto sheet = e.open(c.preset, c.folder);
        ASSERT_TRUE(runEventLoopUntil([&] { return sheet->view() == QStringLiteral("failure"); }, kRunLimitMs));
        EXPECT_EQ(sheet->heading(), QStringLiteral("Couldn't export"));
        auto* error = sheet->findChild<QLabel*>(QStringLiteral("export_error"));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->text().startsWith(c.starts)) << error->text().toStdString();
    }
}

TEST(RunnerExportSheetTest, ACancelledFolderChoiceOpensNothing) {
    ExportWorld e;
    auto services = e.services();
    int asked = 0;
    services.pickFolder = [&](QWidget*, const QString& title) -> std::optional<QString> {
        EXPECT_EQ(title, QStringLiteral("Select export folder"));
        ++asked;
        return std::nullopt;
    };
    bool opened = false;
    ModalDialogs::setDriver([&](QDialog&) { opened = true; });
    // The picker returns nullopt, as when the user cancels. The driver would note a dialog, so an
    // unchanged flag shows that no sheet was opened.
    RunnerExportSheet::show(&e.window, QStringLiteral("Shop"), e.preset(), RunnerWorld::kWorkspace, services);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace tolvo::testing
