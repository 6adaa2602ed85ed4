// Importing a 10,000-request Postman collection through the application's Import dialog, the way a
// user does: the running application (its window, databases and tolvo-cli), the file handed to the
// dialog, "Import" pressed, until the collection tree holds the collection. Reported: the time from
// the press to the tree, the longest stall of the UI loop in it (a 1 ms ticker) with its longest
// single event, how many different progress figures the dialog showed on the way, and when (since
// the press) the dialog first showed each step: the file being imported, the rows written (90),
// the sync (95) and the tree holding the collection.
// The baseline, in the same run: the longest stall of the same ticker on the idle loop (nothing
// imported) for as long as an import takes, which is what the machine's load alone does to it.
// The goals: under 2 s from the press to the tree, no stall of the UI loop over 50 ms.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/application.h"
#include "app/import_wiring.h"
#include "bench/app_common/running_app.h"
#include "bench/common/benchmark_main.h"
#include "bench/common/large_collection.h"
#include "bench/common/ui_loop_probe.h"
#include "core/event_loop.h"
#include "presentation/import_dialog/unified_import_dialog.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"
#include "testing/event_loop_wait.h"
#include "windows_os_app.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvo;
using bench::StallWatch;
using bench::TimedApplication;

constexpr int kFolders = 500;
constexpr int kRequestsPerFolder = 20;  // 10,000 requests

bool treeShows(const CollectionBloc& tree, const std::string& name) {
    const auto* loaded = std::get_if<CollectionLoaded>(&tree.state());
    return loaded &&
           std::any_of(loaded->collectionModelList.begin(), loaded->collectionModelList.end(),
                       [&](const auto& item) { return item.type == NodeType::collection && item.name == name; });
}

void BM_ImportThroughTheDialog(benchmark::State& state) {
    bench::RunningApp running("dialog_import", QSize(1280, 800));
    if (!running.ready) {
        state.SkipWithError("the application did not reach its home page");
        return;
    }
    const std::int64_t workspaceId = running.workspaceId();
    CollectionBloc& tree = *running.app->holders().collections;
    auto* timed = TimedApplication::instance();
    double worstTotal = 0, worstTree = 0, worstStall = 0, worstEvent = 0, worstIdleStall = 0;
    QByteArray worstEventWhat;
    // The worst stall's own longest event, what it was, and the stall's time in events.
    double worstStallEvent = 0, worstStallInEvents = 0;
    QByteArray worstStallEventWhat;
    std::size_t fewestFigures = SIZE_MAX;
    // When each step was first seen, in the last round.
    double fileAt = -1, writtenAt = -1, syncAt = -1, treeAt = -1;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "Bench " + std::to_string(++round);
        const fs::path file = running.home / (name + ".postman_collection.json");
        bench::writeLargePostmanCollection(file, name, kFolders, kRequestsPerFolder);
        double pressToTree = -1;
        std::string why = "the import dialog did not open";
        std::set<int> figures;
        ModalDialogs::setDriver([&](QDialog& dialog) {
            auto* import = dynamic_cast<UnifiedImportDialog*>(&dialog);
            if (!import) return;
            import->chooseFiles({{ QString::fromStdString(file.string()), QString::fromStdString(file.filename()) }});
            runEventLoopUntil([&] { return !import->isAnalyzing() && !import->analyses().empty(); }, 60000);
            ButtonWidget* button = nullptr;
            runEventLoopUntil(
                [&] {
                    for (auto* b : buttonWidgets(*import->actionRow(), QStringLiteral("import button Import")))
                        if (b->props().onPressed) button = b;
                    return button != nullptr;
                },
                10000);
            why = "the file was not taken for import";
            if (import->isAnalyzing()) why += " (still analysing)";
            if (import->analyses().empty()) why += " (no analysis)";
            for (const auto& info : import->analyses())
                if (!info.valid) why += " (not valid)";
            for (const auto& info : import->analyses())
                if (info.error) why += ": " + *info.error;
            if (!button || !button->props().onPressed) return;
            // The figures the dialog shows while it imports.
            QElapsedTimer clock;
            fileAt = writtenAt = syncAt = treeAt = -1;
            auto firstSeen = [&](double& at, bool now) {
                if (now && at < 0) at = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            };
            QTimer progress;
            progress.setInterval(5);
            QObject::connect(&progress, &QTimer::timeout, [&] {
                if (!import->isImporting()) return;
                const double figure = import->progress();
                figures.insert(static_cast<int>(figure));
                firstSeen(fileAt, figure > 5);
                firstSeen(writtenAt, figure >= 90);
                firstSeen(syncAt, figure >= 95);
                firstSeen(treeAt, treeShows(tree, name));
            });
            state.ResumeTiming();
            clock.start();
            timed->startMeasuring();
            StallWatch stall(clock);
            progress.start();
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
            stall.note();
            runEventLoopUntil([&] { return import->answer().has_value() && treeShows(tree, name); }, 120000);
            stall.note();
            firstSeen(treeAt, true);
            pressToTree = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            worstTree = std::max(worstTree, treeAt);
            why = import->errorText() ? import->errorText()->toStdString() : "the tree did not show the collection";
            state.PauseTiming();
            timed->stopMeasuring();
            progress.stop();
            if (static_cast<double>(stall.longest) > worstStall) {
                worstStall = static_cast<double>(stall.longest);
                worstStallEvent = stall.longestHeaviestMs;
                worstStallEventWhat = stall.longestHeaviestWhat;
                worstStallInEvents = stall.longestInEvents;
            }
            if (timed->longestEvent > worstEvent) {
                worstEvent = static_cast<double>(timed->longestEvent);
                worstEventWhat = timed->longestEventWhat;
            }
        });
        // The idle loop, for as long as the import took, before it.
        {
            QElapsedTimer idle;
            idle.start();
            StallWatch quiet(idle);
            runEventLoopUntil([&] { return idle.elapsed() >= std::max<qint64>(2000, static_cast<qint64>(worstTotal)); },
                              120000);
            quiet.note();
            worstIdleStall = std::max(worstIdleStall, static_cast<double>(quiet.longest));
        }
        importOpener(running.app->services(), running.app->processObjects(), running.app->holders())(
            running.app->rootWindow(), workspaceId, ImportTabType::file);
        ModalDialogs::setDriver({});
        if (pressToTree < 0 || !treeShows(tree, name)) {
            state.SkipWithError(why.c_str());
            break;
        }
        worstTotal = std::max(worstTotal, pressToTree);
        fewestFigures = std::min(fewestFigures, figures.size());
        state.ResumeTiming();
    }
    state.counters["requests"] = kFolders * kRequestsPerFolder;
    state.counters["worst_press_to_tree_ms"] = worstTree;
    state.counters["worst_press_to_close_ms"] = worstTotal;
    state.counters["worst_ui_stall_ms"] = worstStall;
    state.counters["worst_idle_stall_ms"] = worstIdleStall;
    state.counters["worst_ui_event_ms"] = worstEvent;
    state.counters["fewest_progress_figures"] = fewestFigures == SIZE_MAX ? 0.0 : static_cast<double>(fewestFigures);
    state.counters["last_file_shown_ms"] = fileAt;
    state.counters["last_written_ms"] = writtenAt;
    state.counters["last_sync_ms"] = syncAt;
    state.counters["last_tree_ms"] = treeAt;
    std::fprintf(stderr, "longest event: %s\n", worstEventWhat.constData());
    std::fprintf(stderr, "longest stall: %.0f ms, %.1f ms of it in events, its longest %.1f ms: %s\n", worstStall,
                 worstStallInEvents, worstStallEvent, worstStallEventWhat.constData());
    std::printf(
        "Import of %d requests through the dialog, worst of %d:\n"
        "  press to tree:        %7.0f ms (goal 2000 ms: %s)\n"
        "  longest UI stall:     %7.0f ms (goal 50 ms: %s); the idle loop's own: %.0f ms, ratio %.2f\n"
        "  longest single event: %7.0f ms\n",
        kFolders * kRequestsPerFolder, round, worstTree, worstTree < 2000 ? "met" : "not met", worstStall,
        worstStall <= 50 ? "met" : "not met", worstIdleStall, worstIdleStall > 0 ? worstStall / worstIdleStall : 0.0,
        worstEvent);
}

BENCHMARK(BM_ImportThroughTheDialog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return tolvo::bench::runUiLoopBenchmarks(argc, argv);
}
