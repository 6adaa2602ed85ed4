// Opens a workspace of 10,000 requests in 500 folders (25 collections of 20 folders with 20
// requests each; collections expanded, folders folded) in the sidebar's collection tree, on an
// encrypted workspace database, and measures on the UI loop: the time from the load until the
// tree first paints its rows, then the time from "expand all" until all 10,525 rows are in the
// view and painted, and for each the longest stall of the loop and its longest single event (by the
// clock and by the UI thread's processor time, which holds on a loaded machine too).
// Goals (release build): first paint under 300 ms, no stall over 50 ms. Each figure is the worst
// of the runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/common/benchmark_main.h"
#include "bench/common/ui_loop_probe.h"
#include "core/cache/tab_caches.h"
#include "core/cache/tab_operation_queue.h"
#include "core/event_loop.h"
#include "core/preferences_store.h"
#include "core/responses/response_file_manager.h"
#include "core/theme/theme_persistence.h"
#include "data/database_log.h"
#include "data/database_manager.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/tree/collection_tree_view.h"
#include "presentation/workspace/current_workspace_bloc.h"
#include "services/context/workspace_context_manager.h"
#include "services/local_mode/local_mode_service.h"
#include "services/sync_apply/auto_commit_service.h"
#include "testing/event_loop_wait.h"
#include "utils/snowflake_id_generator.h"

namespace {

using namespace tolvo;
using bench::PaintWatch;
using bench::StallWatch;
using bench::TimedApplication;

// The tree has one fixed shape, and both row counts below are derived from these three numbers, so
// changing one moves the paint conditions with it.
constexpr int kCollections = 25;
constexpr int kFoldersPerCollection = 20;
constexpr int kRequestsPerFolder = 20;
// With everything open, a collection is 1 + 20 * (1 + 20) = 421 rows, and 25 of them make 10,525.
constexpr int kAllRows = kCollections * (1 + kFoldersPerCollection * (1 + kRequestsPerFolder));
// With folders folded, a collection is 1 + 20 = 21 rows, and 25 of them make 525.
constexpr int kFoldedRows = kCollections * (1 + kFoldersPerCollection);

// Owns a directory of its own for one run of the program and deletes it, with all its contents, on
// destruction.
struct BenchDirectory {
    std::filesystem::path path;
    BenchDirectory() {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvo-tree-view-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~BenchDirectory() { std::filesystem::remove_all(path); }
};

// Builds one node to insert. The id comes from the caller and not from the database, so children
// can name their parent without reading anything back. The name joins type and id, as in "folder
// 2".
db::NodesCompanion row(std::int64_t id, const char* type, std::optional<std::int64_t> parent, double position,
                       bool expanded) {
    const auto now = db::DateTime::now();
    auto n = db::NodesCompanion::insert(type, std::string(type) + " " + std::to_string(id), "uuid", 1, now, now);
    n.id = id;
    n.parentId = parent;
    n.sortOrder = position;
    n.isExpanded = expanded;
    // The comparison goes through string_view because == on two char pointers would compare
    // addresses. Only requests carry JSON; collections and folders leave the field as insert()
    // made it.
    if (std::string_view(type) == "request")
        n.requestJson = std::optional<std::string>(
            R"({"method":"POST","url":"https://api.example/items","headers":[{"key":"Accept","value":"application/json"}],"body":{"type":"json","raw":"{\"name\":\"a fairly long body that the sidebar never needs\"}"}})");
    return n;
}

// An account store with nobody signed in: reads give nullopt and writes are dropped, so no account
// database is needed behind it.
class NoAccount : public AccountContextStore {
public:
    std::optional<AccountUserRecord> getCurrentUser() override { return std::nullopt; }
    std::optional<ActiveContextRecord> getActiveContext() override { return std::nullopt; }
    void updateActiveContext(std::optional<std::int64_t>, const std::string&, std::int64_t,
                             std::optional<std::int64_t>) override {}
    void clearActiveContext() override {}
    void clearActiveWorkspaceId() override {}
};

// Stands in for synchronisation, so that no network work can get into the measured times.
class NoSync : public WorkspaceSyncStarter {
public:
    void registerWorkspace(std::int64_t) override {}
    Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t) override {
        // The future is complete when returned, so whoever waits for it can go on at once.
        return makeReadyFuture(Result<InitialSyncOutcome>(InitialSyncOutcome{true, ""}));
    }
};

// The encrypted workspace database with its tree, built once, and everything the tree view and
// the tabs holder beside it need, as the application builds them.
struct TreeWorld {
    // Declared first so that it is destroyed last: the directory is removed only after the members
    // below, the database among them, have been destroyed.
    BenchDirectory dir;
    DatabaseKeyService keys{[] { return DeviceIdentity{"bench-device", ""}; }, DatabaseLog::shared()};
    // Holds pointers and a callback into this object once the constructor has filled it, so a
    // TreeWorld has to stay at one address.
    WorkspaceDatabase::Options options;
    std::shared_ptr<WorkspaceDatabase> db;
    std::shared_ptr<NoAccount> accounts = std::make_shared<NoAccount>();
    DatabaseManager holder{[] { return std::shared_ptr<AccountDatabase>(); }, DatabaseLog::shared()};
    std::unique_ptr<LocalModeService> localMode;
    std::unique_ptr<WorkspaceContextManager> manager;
    std::unique_ptr<CurrentWorkspaceBloc> workspace;
    TabContentCache content{Clock::system()};
    ResponseFileManager responseFiles{dir.path / "responses", nullptr, Clock::system()};
    CollectionEventBus collectionBus;
    EnvironmentEventBus environmentBus;
    HistoryEventBus historyBus;
    BroadcastChannel<SyncCoordinatorEvent> sync;
    EnhancedCacheManager tabLists;
    // Comes before the debounced manager, which is built from it; members are initialised in the
    // order of declaration.
    TabOperationQueue queue{TimerFactory::system()};
    DebouncedTabManager debounced{queue, TimerFactory::system()};
    TabLifecycleManager lifecycle;
    TabUIStateCache uiState;
    // Last, so it is destroyed first, while the caches, buses and queue whose addresses it was
    // given still exist.
    std::unique_ptr<TabsBloc> tabs;

    TreeWorld() {
        // The options have to be complete before the next step, since the database is opened from
        // them and the local mode service and context manager later receive them too.
        options.directory = [this] { return dir.path; };
        options.keys = &keys;
        options.log = &DatabaseLog::shared();
        options.clock = &Clock::system();
        db = std::make_shared<WorkspaceDatabase>(WorkspaceType::local, "local", options);
        auto w = db::WorkspacesCompanion::insert("Bench", db::DateTime::now());
        w.id = 1;
        db->workspaces().insert(w);
        // Ids are handed out depth first. The first collection is 1, its first folder 2, that
        // folder's requests 3 to 22, the next folder 23; the second collection starts at 422 and
        // the last row is 10,525.
        std::int64_t next = 1;
        // One transaction for all rows spares a commit for each of the 10,525 inserts. A parent is
        // inserted before its children, so a parent id refers to a row already there.
        db->transaction([&] {
            for (int c = 0; c < kCollections; ++c) {
                const auto collection = next++;
                db->nodes().insert(row(collection, "collection", std::nullopt, 1.0, true));
                for (int f = 0; f < kFoldersPerCollection; ++f) {
                    const auto folder = next++;
                    db->nodes().insert(row(folder, "folder", collection, f + 1.0, false));
                    for (int r = 0; r < kRequestsPerFolder; ++r)
                        db->nodes().insert(row(next++, "request", folder, r + 1.0, false));
                }
            }
        });
        // Has to run before the tabs bloc can ask for an id, as the newTabId callback below
        // dereferences the generator's instance.
        SnowflakeIDGenerator::initializeOffline();
        localMode = std::make_unique<LocalModeService>(options, Clock::system());
        manager = std::make_unique<WorkspaceContextManager>(
            WorkspaceContextManager::Options{.accounts = accounts,
                                             .databases = options,
                                             .holder = &holder,
                                             .localMode = localMode.get(),
                                             .timers = &TimerFactory::system()});
        workspace = std::make_unique<CurrentWorkspaceBloc>(
            CurrentWorkspaceBloc::Dependencies{.accounts = accounts,
                                               .manager = manager.get(),
                                               .database = [this] { return db; },
                                               .sync = std::make_shared<NoSync>(),
                                               .clock = &Clock::system()});
        // The three repositories share this one source, so they all work on the database filled
        // above.
        auto fixed = fixedWorkspaceDatabase(db);
        tabs = std::make_unique<TabsBloc>(TabsBlocDependencies{
            .tabEntries = std::make_shared<TabEntryRepository>(fixed),
            .collections = std::make_shared<CollectionRepository>(
                fixed,
                CollectionRepositoryOptions{
                    .tabContent = &content, .clock = &Clock::system(), .timers = &TimerFactory::system()}),
            .requests = std::make_shared<RequestRepository>(
                fixed, RequestRepositoryOptions{.files = &responseFiles,
                                                .collections = {.tabContent = &content,
                                                                .clock = &Clock::system(),
                                                                .timers = &TimerFactory::system()},
                                                .clock = &Clock::system()}),
            .currentWorkspace = workspace.get(),
            .collectionEvents = &collectionBus,
            .environmentEvents = &environmentBus,
            .historyEvents = &historyBus,
            .tabListCache = &tabLists,
            .debouncedTabs = &debounced,
            .lifecycle = &lifecycle,
            .uiState = &uiState,
            .tabContent = &content,
            .timers = &TimerFactory::system(),
            .newTabId = [] { return SnowflakeIDGenerator::instance()->generate(); }});
    }
};

// Built on the first call, inside the benchmark, and not during static initialisation before main.
// It lives until the program exits.
TreeWorld& treeWorld() {
    static TreeWorld instance;
    return instance;
}

void BM_OpenAndExpandATreeOf10000Requests(benchmark::State& state) {
    // Static because the theme persistence is given its address, which has to stay valid after
    // this function returns.
    static InMemoryPreferencesStore prefs;
    ThemePersistence::initialize(&prefs);
    EnhancedThemeManager theme;
    theme.initialize();
    auto& world = treeWorld();
    auto* app = TimedApplication::instance();
    // Each figure keeps its maximum over the runs, so two counters may come from different runs.
    double firstPaint = 0, loadStall = 0, loadEvent = 0, loadEventCpu = 0, expandPaint = 0, expandStall = 0,
           expandEvent = 0, expandEventCpu = 0;
    for (auto _ : state) {
        // A fresh repository and holder each run: nothing of the tree is cached yet.
        auto repository = makeAutoCommittingCollectionRepository(
            fixedWorkspaceDatabase(world.db), CollectionRepositoryOptions{.userId = [] { return std::int64_t{0}; },
                                                                          .tabContent = &world.content,
                                                                          .clock = &Clock::system(),
                                                                          .timers = &TimerFactory::system()});
        // Declared before the window, so the window and the view in it are destroyed first, while
        // the bloc they point to is still alive.
        CollectionBloc collections(CollectionBlocDependencies{.repository = std::move(repository),
                                                              .collectionEvents = &world.collectionBus,
                                                              .syncEvents = &world.sync,
                                                              .timers = &TimerFactory::system()});
        QWidget window;
        window.resize(300, 900);
        // The window is the view's parent and deletes it, so there is no delete here.
        auto* view = new CollectionTreeView({.collections = &collections,
                                             .tabs = world.tabs.get(),
                                             .workspace = world.workspace.get(),
                                             .currentUserId = [] { return std::int64_t{0}; }},
                                            &window);
        view->setGeometry(window.rect());
        window.show();
        // Showing the window causes events and a paint of its own; they are handled here, before
        // the clock starts, so they don't count towards the load.
        drainEvents();

        QElapsedTimer clock;
        auto* viewport = view->list()->viewport();
        // A paint counts only once the model holds all 525 rows, so painting an empty or partly
        // filled tree does not stop the clock. Until then "at" stays negative.
        PaintWatch loadPaint(
            viewport, [&] { return view->model().rowCount() == kFoldedRows; }, clock);
        app->startMeasuring();
        clock.start();
        {
            StallWatch stall(clock);
            collections.add(GetCollectionDataEvent{1, false});
            // Both conditions are needed: the bloc can be idle before its rows are painted, and a
            // paint can come while it still has work. The wait gives up after 60 seconds, with
            // "at" still negative if nothing was painted.
            runEventLoopUntil([&] { return collections.idle() && loadPaint.at >= 0; }, 60000);
            stall.note();
            loadStall = std::max(loadStall, static_cast<double>(stall.longest));
        }
        app->stopMeasuring();
        firstPaint = std::max(firstPaint, static_cast<double>(loadPaint.at));
        loadEvent = std::max(loadEvent, static_cast<double>(app->longestEvent));
        loadEventCpu = std::max(loadEventCpu, app->longestEventCpu);
        // SkipWithError does not leave the loop body: the rest of this run still executes, and
        // then the loop ends.
        if (loadPaint.at < 0) state.SkipWithError("the tree never painted");

        // The same viewport and clock, but now only a paint with all 10,525 rows counts.
        PaintWatch expandedPaint(
            viewport, [&] { return view->model().rowCount() == kAllRows; }, clock);
        app->startMeasuring();
        // Restarted so that the second paint is timed from the expand request and not from the
        // load.
        clock.restart();
        {
            StallWatch stall(clock);
            collections.add(ExpandAllNodes{});
            runEventLoopUntil([&] { return collections.idle() && expandedPaint.at >= 0; }, 60000);
            stall.note();
            expandStall = std::max(expandStall, static_cast<double>(stall.longest));
        }
        app->stopMeasuring();
        expandPaint = std::max(expandPaint, static_cast<double>(expandedPaint.at));
        expandEvent = std::max(expandEvent, static_cast<double>(app->longestEvent));
        expandEventCpu = std::max(expandEventCpu, app->longestEventCpu);
        if (expandedPaint.at < 0) state.SkipWithError("the expanded tree never painted");

        // Back to the stored layout for the next run: collections open, folders folded.
        state.PauseTiming();
        // Waits in steps of 10 ms and handles events in between, so pool work that needs the UI
        // loop can finish; one long blocking wait would hold that loop up.
        if (auto* pool = QThreadPool::globalInstance())
            while (!pool->waitForDone(10)) drainEvents(1);
        // Handles what the last pool tasks posted just before they ended.
        drainEvents();
        // The comparison gives 1 for collections and 0 for other rows. The database outlives the
        // run, so with folders left open the next load would not show exactly 525 rows and its
        // paint condition would never hold. It runs after the pool is done, so that no late write
        // there can undo it.
        world.db->database().execute("UPDATE nodes SET is_expanded = (type = 'collection')", {});
        state.ResumeTiming();
    }
    // These counters are the results. The library's own time for an iteration also includes
    // building the window and the view, as only the reset is paused.
    state.counters["rows"] = kAllRows;
    state.counters["first_paint_ms"] = firstPaint;
    state.counters["load_longest_stall_ms"] = loadStall;
    state.counters["load_longest_event_ms"] = loadEvent;
    state.counters["load_longest_event_cpu_ms"] = loadEventCpu;
    state.counters["expand_all_paint_ms"] = expandPaint;
    state.counters["expand_longest_stall_ms"] = expandStall;
    state.counters["expand_longest_event_ms"] = expandEvent;
    state.counters["expand_longest_event_cpu_ms"] = expandEventCpu;
}
// The count is fixed because each figure is a maximum: with more runs the worst one can only stay
// or grow, so results compare only at equal counts.
BENCHMARK(BM_OpenAndExpandATreeOf10000Requests)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// A main of its own, because the benchmark needs a running TimedApplication, whose instance it
// dereferences.
int main(int argc, char** argv) {
    return tolvo::bench::runUiLoopBenchmarks(argc, argv);
}
