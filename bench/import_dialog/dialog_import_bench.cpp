// Importing a 10,000-request Postman collection through the application's Import dialog, the way a
// user does: the running application (its own window, databases and tolvo-cli), the file handed
// to the dialog, the "Import" button pressed, until the collection tree shows the collection.
// Reported per import: the time from the press to the tree, the longest time the UI loop did not
// turn (sampled by a 5 ms timer), and how many different progress figures the dialog showed.
// The goals: under 3 s from the press to the tree, no stall of the UI loop over 50 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "app/application.h"
#include "app/import_wiring.h"
#include "core/credential_store.h"
#include "core/event_loop.h"
#include "core/preferences_store.h"
#include "presentation/home/home_page.h"
#include "presentation/import_dialog/unified_import_dialog.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvo;

constexpr int kFolders = 500;
constexpr int kRequestsPerFolder = 20;  // 10,000 requests

fs::path writeCollection(const fs::path& dir, const std::string& name) {
    nlohmann::ordered_json folders = nlohmann::ordered_json::array();
    for (int f = 0; f < kFolders; ++f) {
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        for (int r = 0; r < kRequestsPerFolder; ++r) {
            const std::string n = std::to_string(f) + "-" + std::to_string(r);
            items.push_back({{"name", "Request " + n},
                             {"request",
                              {{"method", r % 2 ? "POST" : "GET"},
                               {"header", {{{"key", "Accept"}, {"value", "application/json"}}}},
                               {"body", {{"mode", "raw"}, {"raw", "{\"id\": \"" + n + "\"}"}}},
                               {"url", "{{baseUrl}}/items/" + n + "?page=1"}}}});
        }
        folders.push_back({{"name", "Folder " + std::to_string(f)}, {"item", items}});
    }
    nlohmann::ordered_json doc = {
        {"info", {{"name", name}, {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
        {"item", folders}};
    const fs::path file = dir / (name + ".postman_collection.json");
    std::ofstream(file) << doc.dump();
    return file;
}

bool treeShows(const CollectionBloc& tree, const std::string& name) {
    const auto* loaded = std::get_if<CollectionLoaded>(&tree.state());
    if (!loaded) return false;
    return std::any_of(loaded->collectionModelList.begin(), loaded->collectionModelList.end(),
                       [&](const auto& item) { return item.type == NodeType::collection && item.name == name; });
}

struct RunningApp {
    fs::path home = fs::temp_directory_path() / ("tolvo_dialog_import_bench_" + std::to_string(::getpid()));
    InMemoryPreferencesStore preferences;
    InMemoryCredentialStore credentials;
    std::unique_ptr<TolvoApplication> app;

    RunningApp() {
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        setenv("APPDATA", home.c_str(), 1);
        app = std::make_unique<TolvoApplication>(TolvoApplication::Options{
            .stores = {.preferences = &preferences, .credentials = &credentials},
            .linkServerName = QStringLiteral("tolvo-import-bench-") + QString::number(::getpid()),
            .showWindow = false,
        });
        app->start();
        app->rootWindow()->resize(1280, 800);
        app->rootWindow()->show();
        runEventLoopUntil(
            [&] {
                auto* page = MyWindowsHomePage::current();
                auto* layout = page ? page->findChild<QWidget*>(QStringLiteral("workspaceLayout")) : nullptr;
                return layout && layout->isVisible();
            },
            60000);
    }
    ~RunningApp() {
        app->shutDown();
        app.reset();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
};

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "tolvo_dialog_import_bench";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

void BM_ImportThroughTheDialog(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qtApp();
    RunningApp running;
    auto& workspace = *running.app->holders().currentWorkspace;
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&workspace.state());
    if (!loaded) {
        state.SkipWithError("the application did not reach its home page");
        return;
    }
    const std::int64_t workspaceId = loaded->workspace.id;
    CollectionBloc& tree = *running.app->holders().collections;
    double worstStall = 0, worstTotal = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "Bench " + std::to_string(++round);
        const fs::path file = writeCollection(running.home, name);
        double pressToTree = -1, stall = 0;
        std::set<int> progressShown;
        bool failed = false;
        ModalDialogs::setDriver([&](QDialog& dialog) {
            auto* import = dynamic_cast<UnifiedImportDialog*>(&dialog);
            if (!import) return;
            import->chooseFiles({{ QString::fromStdString(file.string()), QString::fromStdString(file.filename()) }});
            runEventLoopUntil([&] { return !import->isAnalyzing() && !import->analyses().empty(); }, 60000);
            ButtonWidget* button =
                import->actionRow()->findChild<ButtonWidget*>(QStringLiteral("import button Import"));
            if (!button || !button->props().onPressed) {
                failed = true;
                return;
            }
            // The UI loop's turns, from the press on.
            QElapsedTimer sinceTurn;
            QTimer sampler;
            sampler.setInterval(5);
            QObject::connect(&sampler, &QTimer::timeout, [&] {
                stall = std::max(stall, sinceTurn.nsecsElapsed() / 1e6);
                sinceTurn.restart();
                if (import->isImporting()) progressShown.insert(static_cast<int>(import->progress()));
            });
            QElapsedTimer clock;
            state.ResumeTiming();
            clock.start();
            sinceTurn.start();
            sampler.start();
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
            runEventLoopUntil([&] { return import->answer().has_value() && treeShows(tree, name); }, 120000);
            pressToTree = clock.nsecsElapsed() / 1e6;
            state.PauseTiming();
            sampler.stop();
        });
        importOpener(running.app->services(), running.app->processObjects(), running.app->holders())(
            running.app->rootWindow(), workspaceId, ImportTabType::file);
        ModalDialogs::setDriver({});
        if (failed || pressToTree < 0 || !treeShows(tree, name)) {
            state.SkipWithError("the collection did not reach the tree");
            break;
        }
        worstStall = std::max(worstStall, stall);
        worstTotal = std::max(worstTotal, pressToTree);
        state.counters["progress_figures"] = static_cast<double>(progressShown.size());
        state.ResumeTiming();
    }
    state.counters["requests"] = kFolders * kRequestsPerFolder;
    state.counters["worst_press_to_tree_ms"] = worstTotal;
    state.counters["worst_ui_stall_ms"] = worstStall;
}

BENCHMARK(BM_ImportThroughTheDialog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
