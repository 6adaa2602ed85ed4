// Start-up of the desktop application up to the home page of the local workspace, on a fresh
// profile (the first start creates the databases) and on one that exists. Each start runs in a
// child process of its own, as a real start does: the application's singletons live per process.
// The goal is under one second in a release build.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/application.h"
#include "core/credential_store.h"
#include "core/event_loop.h"
#include "core/preferences_store.h"
#include "presentation/home/home_page.h"

extern char** environ;

namespace {

std::string self;

// The child: one start, then the milliseconds it took on standard output.
int runOneStart() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "tolvo_startup_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();
    tolvo::InMemoryPreferencesStore preferences;
    tolvo::InMemoryCredentialStore credentials;
    tolvo::TolvoApplication tolvo(tolvo::TolvoApplication::Options{
        .stores = {.preferences = &preferences, .credentials = &credentials},
        .linkServerName = QStringLiteral("tolvo-bench-") + QString::number(getpid()),
    });
    tolvo.start();
    const bool shown = tolvo::runEventLoopUntil(
        [&] {
            auto* home = tolvo::MyWindowsHomePage::current();
            auto* layout = home ? home->findChild<QWidget*>(QStringLiteral("workspaceLayout")) : nullptr;
            return layout && layout->isVisible();
        },
        30000);
    const auto elapsed = timer.nsecsElapsed();
    tolvo.shutDown();
    if (!shown) return 1;
    std::printf("%lld\n", static_cast<long long>(elapsed));
    return 0;
}

double childStart(const std::filesystem::path& home) {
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
    char* argv[] = {self.data(), flag.data(), nullptr};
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
    return std::stod(out) / 1e9;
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

void BM_StartupFreshProfile(benchmark::State& state) {
    startOn(state, true);
}
void BM_StartupExistingProfile(benchmark::State& state) {
    startOn(state, false);
}
BENCHMARK(BM_StartupFreshProfile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartupExistingProfile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    self = std::filesystem::canonical("/proc/self/exe").string();
    if (argc > 1 && std::string(argv[1]) == "--one-start") return runOneStart();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
