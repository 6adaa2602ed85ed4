// Start-up of the desktop application up to the home page of the local workspace, on a fresh
// profile (the first start creates the databases) and on one that exists. Each start runs in a
// child process of its own, as a real start does: the application's singletons live per process.
// The goal is under one second in a release build. A profile whose workspace holds 10,000
// requests (500 folders of 20 in one collection, all expanded) is timed until the tree has
// painted its rows: the goal there is 0.5 s.
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "app/application.h"
#include "bench/app_common/running_app.h"
#include "bench/common/ui_loop_probe.h"
#include "core/event_loop.h"
#include "data/workspace_database.h"
#include "presentation/tree/collection_tree_view.h"
#include "testing/event_loop_wait.h"

extern char** environ;

namespace {

std::string self;

constexpr int kFolders = 500;
constexpr int kRequestsPerFolder = 20;
constexpr int kTreeRows = 1 + kFolders * (1 + kRequestsPerFolder);

// Fills the local workspace with one collection of folders of requests, every node expanded.
bool fillWorkspace(tolvo::TolvoApplication& tolvo) {
    const auto* loaded = std::get_if<tolvo::CurrentWorkspaceLoaded>(&tolvo.holders().currentWorkspace->state());
    auto db = tolvo.services().workspaceDatabase();
    if (!loaded || !db) return false;
    const std::int64_t workspace = loaded->workspace.id;
    const auto now = tolvo::db::DateTime::now();
    std::int64_t id = 900'000'000'000'000;
    const auto node = [&](const char* type, std::string name, std::optional<std::int64_t> parent, double order) {
        auto n = tolvo::db::NodesCompanion::insert(type, std::move(name), "bench-" + std::to_string(id), workspace, now,
                                                   now);
        n.id = id++;
        n.parentId = parent;
        n.sortOrder = order;
        n.isExpanded = true;
        if (std::string(type) == "request")
            n.requestJson = std::optional<std::string>(R"({"method":"GET","url":"https://api.example/items"})");
        db->nodes().insert(n);
        return id - 1;
    };
    db->transaction([&] {
        const auto collection = node("collection", "Large API", std::nullopt, 0);
        for (int f = 0; f < kFolders; ++f) {
            const auto folder = node("folder", "Folder " + std::to_string(f), collection, f);
            for (int r = 0; r < kRequestsPerFolder; ++r)
                node("request", "Request " + std::to_string(f) + "." + std::to_string(r), folder, r);
        }
    });
    return true;
}

// The child: one start, then the nanoseconds it took on standard output. `mode` is "start" (until
// the home page shows), "tree" (until the tree has painted a filled workspace) or "fill" (a
// start that fills the workspace, not timed).
int runOneStart(const std::string& mode) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "tolvo_startup_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();
    tolvo::bench::BenchStores stores;
    tolvo::TolvoApplication tolvo(tolvo::bench::benchAppOptions(stores, "startup"));
    // The first paint of the tree's viewport once it holds every row.
    std::optional<tolvo::bench::PaintWatch> treePaint;
    if (mode == "tree")
        treePaint.emplace(
            [] {
                auto* tree = tolvo::CollectionTreeView::current();
                return tree ? tree->list()->viewport() : nullptr;
            },
            [] { return tolvo::CollectionTreeView::current()->model().rowCount({}) >= kTreeRows; }, timer);
    tolvo.start();
    bool shown = tolvo::runEventLoopUntil(
        [&] {
            return tolvo::bench::homePageShown() &&
                   (mode != "fill" ||
                    std::holds_alternative<tolvo::CurrentWorkspaceLoaded>(tolvo.holders().currentWorkspace->state()));
        },
        30000);
    const auto homeAt = timer.nsecsElapsed();
    if (shown && mode == "tree") shown = tolvo::runEventLoopUntil([&] { return treePaint->atNs >= 0; }, 60000);
    const auto elapsed = mode == "tree" ? treePaint->atNs : timer.nsecsElapsed();
    try {
        if (shown && mode == "fill") shown = fillWorkspace(tolvo);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "filling the workspace failed: %s\n", e.what());
        shown = false;
    }
    tolvo.shutDown();
    if (!shown) return 1;
    std::printf("%lld %lld\n", static_cast<long long>(elapsed), static_cast<long long>(homeAt));
    return 0;
}

// The seconds a start took, and when its home page showed; negative when it failed.
double childStart(const std::filesystem::path& home, const std::string& mode = "start", double* homeAt = nullptr) {
    const std::string homeVar = "HOME=" + home.string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("HOME=", 0) != 0 && std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0)
            env.emplace_back(*e);
    env.push_back(homeVar);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string flag = "--one-start";
    std::string modeArg = mode;
    char* argv[] = {self.data(), flag.data(), modeArg.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string out;
    char buffer[64];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    std::istringstream numbers(out);
    double elapsed = -1, homeNs = -1;
    numbers >> elapsed >> homeNs;
    if (homeAt) *homeAt = homeNs / 1e9;
    return elapsed / 1e9;
}

void startOn(benchmark::State& state, bool freshProfile) {
    const auto root = std::filesystem::temp_directory_path() / ("tolvo-startup-" + std::to_string(getpid()));
    for (auto _ : state) {
        if (freshProfile) std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        if (!freshProfile && !std::filesystem::exists(root / ".local")) childStart(root);  // make the profile once
        const double seconds = childStart(root);
        if (seconds < 0) {
            state.SkipWithError("the application did not reach its home page");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove_all(root);
}

void BM_StartupWithATenThousandRequestTree(benchmark::State& state) {
    const auto root = std::filesystem::temp_directory_path() / ("tolvo-startup-tree-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    if (childStart(root) < 0 || childStart(root, "fill") < 0) {
        state.SkipWithError("the workspace could not be filled");
        std::filesystem::remove_all(root);
        return;
    }
    double worst = 0, worstHome = 0;
    for (auto _ : state) {
        double homeAt = 0;
        const double seconds = childStart(root, "tree", &homeAt);
        if (seconds < 0) {
            state.SkipWithError("the tree did not paint its rows");
            break;
        }
        worst = std::max(worst, seconds * 1e3);
        worstHome = std::max(worstHome, homeAt * 1e3);
        state.SetIterationTime(seconds);
    }
    state.counters["tree_rows"] = kTreeRows;
    state.counters["worst_ms"] = worst;
    state.counters["worst_home_page_ms"] = worstHome;
    std::filesystem::remove_all(root);
}

void BM_StartupFreshProfile(benchmark::State& state) {
    startOn(state, true);
}
void BM_StartupExistingProfile(benchmark::State& state) {
    startOn(state, false);
}
BENCHMARK(BM_StartupFreshProfile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartupExistingProfile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartupWithATenThousandRequestTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    self = std::filesystem::canonical("/proc/self/exe").string();
    if (argc > 1 && std::string(argv[1]) == "--one-start") return runOneStart(argc > 2 ? argv[2] : "start");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
