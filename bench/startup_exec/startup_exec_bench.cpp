// Start-up of the desktop application from exec, the way a user's click starts it: the real
// `tolvo` program, on a display of its own (an Xvfb server this benchmark starts), on an empty
// profile (made anew for each start) and on one whose workspace holds 10,000 requests (500
// folders of 20 in one collection, every node expanded). Each start is timed from just before
// exec: until the X server maps its window (MapNotify), and until the first frame of the home
// page has gone to the display (the program tells that moment through TOLVO_HOME_FRAME_FD).
// The baseline, started the same way in the same rounds: this program as a bare Qt window (a
// QApplication and one widget) until its first frame. The starts take turns round by round,
// so that a change in the machine's load reaches all three alike.
// The goal: the home page within 0.5 s of exec with either profile. A third profile, timed apart
// (BM_StartFromExecOnAWideSettingsFile), holds a settings file of values of 200,000 members.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/event_loop.h"
#include "core/keychain_credential_store.h"
#include "core/settings_preferences_store.h"
#include "data/workspace_database.h"
#include "presentation/workspace/current_workspace_bloc.h"
#include "testing/event_loop_wait.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 500;
constexpr int kRequestsPerFolder = 20;
constexpr int kRounds = 5;
constexpr int kReportFd = 3;
constexpr int kStartLimitMs = 60000;

std::string self;

// The program measured: the one built beside the bench, or TOLVO_BENCH_APP (a build to compare
// with).
std::string appBinary() {
    const char* other = std::getenv("TOLVO_BENCH_APP");
    return other && *other ? other : TOLVO_APP_BINARY;
}

std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// ---- the children ----

// Writes the moment of `widget`'s first frame to the report descriptor, then quits.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(QWidget* widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (seen_ || event->type() != QEvent::Paint) return false;
        seen_ = true;
        QTimer::singleShot(0, this, [] {
            const std::string line = std::to_string(monotonicNs()) + "\n";
            if (::write(kReportFd, line.data(), line.size()) < 0) std::perror("report");
            ::close(kReportFd);
            QCoreApplication::quit();
        });
        return false;
    }

private:
    bool seen_ = false;
};

int bareWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1280, 800);
    FirstFrame frame(&window);
    window.show();
    return QApplication::exec();
}

// Makes the profile the real program will open: the application with the program's own stores,
// its local workspace filled with one collection of folders of requests, every node expanded.
int fillProfile(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvo"));
    QApplication::setOrganizationName(QStringLiteral("Tolvo"));
    tolvo::SettingsPreferencesStore preferences;
    tolvo::KeychainCredentialStore credentials;
    tolvo::TolvoApplication tolvo(tolvo::TolvoApplication::Options{
        .stores = {.preferences = &preferences, .credentials = &credentials},
        .linkServerName = QStringLiteral("tolvo-startup-exec-fill-%1").arg(::getpid()),
        .showWindow = false,
    });
    tolvo.start();
    bool ok = tolvo::runEventLoopUntil(
        [&] {
            return std::holds_alternative<tolvo::CurrentWorkspaceLoaded>(tolvo.holders().currentWorkspace->state());
        },
        kStartLimitMs);
    try {
        const auto* loaded = std::get_if<tolvo::CurrentWorkspaceLoaded>(&tolvo.holders().currentWorkspace->state());
        auto db = tolvo.services().workspaceDatabase();
        if (ok && loaded && db) {
            const std::int64_t workspace = loaded->workspace.id;
            const auto now = tolvo::db::DateTime::now();
            std::int64_t id = 900'000'000'000'000;
            const auto node = [&](const char* type, std::string name, std::optional<std::int64_t> parent,
                                  double order) {
                auto n = tolvo::db::NodesCompanion::insert(type, std::move(name), "bench-" + std::to_string(id),
                                                           workspace, now, now);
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
        } else {
            ok = false;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "filling the workspace failed: %s\n", e.what());
        ok = false;
    }
    tolvo.shutDown();
    return ok ? 0 : 1;
}

// ---- the display ----

struct Display {
    pid_t server = -1;
    std::string name;
    xcb_connection_t* connection = nullptr;

    bool start() {
        int ends[2];
        if (::pipe(ends) != 0) return false;
        const std::string fd = std::to_string(ends[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (spawned != 0) {
            ::close(ends[0]);
            server = -1;
            return false;
        }
        std::string number;
        char c;
        while (::read(ends[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(ends[0]);
        if (number.empty()) return false;
        name = ":" + number;
        connection = xcb_connect(name.c_str(), nullptr);
        if (xcb_connection_has_error(connection)) return false;
        // Every window made at the top level is told of: the application's window among them.
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        return true;
    }

    ~Display() {
        if (connection) xcb_disconnect(connection);
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
    }
};

// ---- one start ----

struct Start {
    double mappedMs = -1;  // the first top-level window mapped
    double frameMs = -1;   // the first frame of what was waited for
};

void endGroup(pid_t pid) {
    ::kill(-pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            ::kill(-pid, SIGKILL);  // whatever it started
            return;
        }
        ::usleep(50000);
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::vector<std::string> childEnvironment(const Display& display, const fs::path& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        if (name == "HOME" || name.rfind("XDG_", 0) == 0 || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
            name == "QT_QPA_PLATFORM" || name == "APPDATA")
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("DISPLAY=" + display.name);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("TOLVO_HOME_FRAME_FD=" + std::to_string(kReportFd));
    return env;
}

// Starts `program` with `args` on the display, HOME at `home`, and waits for its report.
Start startOnce(Display& display, const std::string& program, std::vector<std::string> args, const fs::path& home) {
    Start got;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return got;
    auto env = childEnvironment(display, home);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], kReportFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // Events of an earlier start are not this one's.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(display.connection)) std::free(stale);
    pid_t pid = -1;
    const std::int64_t started = monotonicNs();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return got;
    }
    const auto since = [started](std::int64_t at) { return static_cast<double>(at - started) / 1e6; };
    std::string report;
    const std::int64_t limit = started + std::int64_t{kStartLimitMs} * 1000000;
    while (got.frameMs < 0 && monotonicNs() < limit) {
        pollfd fds[2] = {{xcb_get_file_descriptor(display.connection), POLLIN, 0}, {ends[0], POLLIN, 0}};
        if (::poll(fds, 2, 100) < 0 && errno != EINTR) break;
        while (xcb_generic_event_t* event = xcb_poll_for_event(display.connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && got.mappedMs < 0) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!map->override_redirect) got.mappedMs = since(monotonicNs());
            }
            std::free(event);
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[64];
            const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
            if (n <= 0) break;  // ended without a report
            report.append(buffer, static_cast<std::size_t>(n));
            if (report.find('\n') != std::string::npos) got.frameMs = since(std::stoll(report));
        }
    }
    ::close(ends[0]);
    endGroup(pid);
    return got;
}

// ---- the benchmark ----

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double worst(const std::vector<double>& values) {
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

void BM_StartFromExec(benchmark::State& state) {
    Display display;
    if (!display.start()) {
        state.SkipWithError("no X server: Xvfb could not be started");
        return;
    }
    const fs::path root = fs::temp_directory_path() / ("tolvo-startup-exec-" + std::to_string(::getpid()));
    const fs::path empty = root / "empty";
    const fs::path filled = root / "filled";
    fs::remove_all(root);
    fs::create_directories(filled);
    {
        // The filled profile: made by the application with the program's own stores, then opened
        // once by the program itself, so that what a first start does once is not timed.
        int status = 0;
        pid_t pid = -1;
        std::vector<std::string> env = childEnvironment(display, filled);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string flag = "--fill-profile";
        char* argv[] = {self.data(), flag.data(), nullptr};
        if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0 ||
            ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the 10,000-request profile could not be made");
            fs::remove_all(root);
            return;
        }
        if (startOnce(display, appBinary(), {}, filled).frameMs < 0) {
            state.SkipWithError("the program did not show the home page of the filled profile");
            fs::remove_all(root);
            return;
        }
    }
    std::vector<double> bare, bareMapped, emptyHome, emptyMapped, filledHome, filledMapped;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const Start b = startOnce(display, self, {"--bare-window"}, root);
            fs::remove_all(empty);
            fs::create_directories(empty);
            const Start e = startOnce(display, appBinary(), {}, empty);
            const Start f = startOnce(display, appBinary(), {}, filled);
            if (b.frameMs < 0 || e.frameMs < 0 || f.frameMs < 0) {
                state.SkipWithError(b.frameMs < 0 ? "the bare window did not paint"
                                                  : "the program did not show its home page within 60 s");
                fs::remove_all(root);
                return;
            }
            bare.push_back(b.frameMs);
            bareMapped.push_back(b.mappedMs);
            emptyHome.push_back(e.frameMs);
            emptyMapped.push_back(e.mappedMs);
            filledHome.push_back(f.frameMs);
            filledMapped.push_back(f.mappedMs);
        }
        state.SetIterationTime(median(emptyHome) / 1e3);
    }
    fs::remove_all(root);
    state.counters["bare_window_ms"] = median(bare);
    state.counters["empty_mapped_ms"] = median(emptyMapped);
    state.counters["empty_home_ms"] = median(emptyHome);
    state.counters["filled_mapped_ms"] = median(filledMapped);
    state.counters["filled_home_ms"] = median(filledHome);
    std::printf(
        "Start from exec, median (worst) of %zu starts each, taking turns:\n"
        "  a bare Qt window, first frame:            %7.1f ms (%7.1f)   [mapped %6.1f ms]\n"
        "  tolvo, empty profile, home page frame:    %7.1f ms (%7.1f)   [mapped %6.1f ms] = %.2f x the bare window\n"
        "  tolvo, 10,000 requests, home page frame:  %7.1f ms (%7.1f)   [mapped %6.1f ms] = %.2f x the bare window\n"
        "  goal: the home page within 500 ms of exec with either profile: %s\n",
        emptyHome.size(), median(bare), worst(bare), median(bareMapped), median(emptyHome), worst(emptyHome),
        median(emptyMapped), median(emptyHome) / median(bare), median(filledHome), worst(filledHome),
        median(filledMapped), median(filledHome) / median(bare),
        median(emptyHome) <= 500 && median(filledHome) <= 500 ? "met" : "not met");
}

BENCHMARK(BM_StartFromExec)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A settings file whose stored shortcuts, theme and import history each hold an object of 200,000
// members (hand-edited or damaged): the settings the program reads before its window.
void writeWideSettings(const fs::path& home) {
    std::string wide;
    for (int i = 0; i < 200000; ++i) wide += "\"member" + std::to_string(i) + "\":\"Ctrl+" + std::to_string(i) + "\",";
    fs::create_directories(home / ".config" / "Tolvo");
    QSettings conf(QString::fromStdString((home / ".config" / "Tolvo" / "Tolvo.conf").string()), QSettings::IniFormat);
    conf.setValue(QStringLiteral("tolvo_keyboard_shortcuts"),
                  QString::fromStdString(R"({"enabled":true,"bindings":{)" + wide + R"("closeTab":"Ctrl+Alt+W"}})"));
    conf.setValue(QStringLiteral("lumo_theme_config"), QString::fromStdString("{" + wide + R"("themeMode":2})"));
    conf.setValue(QStringLiteral("import_history"), QString::fromStdString("[{" + wide + R"("importId":"x"}])"));
    conf.sync();
}

// The start on such a settings file beside the start on a profile as fresh (its databases made by
// a first start, untimed, as for the wide one), taking turns: the home page's first frame from
// exec. The goal is every start's: within 500 ms of exec, and no more than the plain profile's
// start by 100 ms.
void BM_StartFromExecOnAWideSettingsFile(benchmark::State& state) {
    Display display;
    if (!display.start()) {
        state.SkipWithError("no X server: Xvfb could not be started");
        return;
    }
    const fs::path root = fs::temp_directory_path() / ("tolvo-startup-exec-wide-" + std::to_string(::getpid()));
    const fs::path plain = root / "plain";
    const fs::path wide = root / "wide";
    fs::remove_all(root);
    fs::create_directories(plain);
    writeWideSettings(wide);
    for (const auto& home : {plain, wide}) {
        if (startOnce(display, appBinary(), {}, home).frameMs < 0) {
            state.SkipWithError("the program did not show its home page within 60 s");
            fs::remove_all(root);
            return;
        }
    }
    std::vector<double> plainHome, wideHome, wideMapped;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const Start p = startOnce(display, appBinary(), {}, plain);
            const Start w = startOnce(display, appBinary(), {}, wide);
            if (p.frameMs < 0 || w.frameMs < 0) {
                state.SkipWithError("the program did not show its home page within 60 s");
                fs::remove_all(root);
                return;
            }
            plainHome.push_back(p.frameMs);
            wideHome.push_back(w.frameMs);
            wideMapped.push_back(w.mappedMs);
        }
        state.SetIterationTime(median(wideHome) / 1e3);
    }
    fs::remove_all(root);
    state.counters["plain_home_ms"] = median(plainHome);
    state.counters["wide_home_ms"] = median(wideHome);
    state.counters["wide_mapped_ms"] = median(wideMapped);
    std::printf(
        "Start from exec on a settings file of three 200,000-member values, median (worst) of %zu starts:\n"
        "  tolvo, plain profile, home page frame:    %7.1f ms (%7.1f)\n"
        "  tolvo, wide settings, home page frame:    %7.1f ms (%7.1f)   [mapped %6.1f ms]\n"
        "  goal: within 500 ms, and within 100 ms of the plain profile's: %s\n",
        wideHome.size(), median(plainHome), worst(plainHome), median(wideHome), worst(wideHome), median(wideMapped),
        median(wideHome) <= 500 && median(wideHome) - median(plainHome) <= 100 ? "met" : "not met");
}

BENCHMARK(BM_StartFromExecOnAWideSettingsFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    self = fs::canonical("/proc/self/exe").string();
    if (argc > 1 && std::string(argv[1]) == "--bare-window") return bareWindow(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--fill-profile") return fillProfile(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
