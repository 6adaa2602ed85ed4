// The program's exit with script workers about: it waits, for a bounded time, for a script that
// runs, runs none after, and no engine string made once is released while it ends (a worker left
// in the engine may still use them). Each case ends a child process of its own: the test runs
// again in a fresh process up to the exit it checks.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/jsc/engine.h"
#include "features/scripts/domain/services/script_engine/script_worker_runner.h"

namespace {

std::atomic<bool> exiting{false};
std::atomic<int> releasedWhileExiting{0};

}  // namespace

// Every engine string this program releases passes here on its way to the engine library, so that
// a release during the exit is counted.
extern "C" void JSStringRelease(JSStringRef string) {
    using Release = void (*)(JSStringRef);
    static const auto next = reinterpret_cast<Release>(dlsym(RTLD_NEXT, "JSStringRelease"));
    if (exiting.load()) releasedWhileExiting.fetch_add(1);
    next(string);
}

namespace tolvo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPrelude = "var __state = { consoleOutput: [] };";

std::atomic<bool> scriptStarted{false};
std::atomic<bool> scriptEnded{false};
std::atomic<bool> scriptFinishedWell{false};

// The state of each thread named `name` ('R' running, 'S' sleeping, ...).
std::vector<char> threadStates(const std::string& name) {
    std::vector<char> states;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return states;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (comm != name) continue;
        std::string stat;
        std::getline(std::ifstream(task + "/stat"), stat);
        const auto nameEnd = stat.rfind(')');
        if (nameEnd != std::string::npos && nameEnd + 2 < stat.size()) states.push_back(stat[nameEnd + 2]);
    }
    closedir(dir);
    return states;
}

// Whether every script worker has been asleep for a while: done with the engine it prepares for
// the next script.
bool workersAsleep() {
    for (int quiet = 0, polls = 0; polls < 500; ++polls) {
        bool asleep = true;
        for (const char state : threadStates("script-executor")) asleep = asleep && state == 'S';
        quiet = asleep ? quiet + 1 : 0;
        if (quiet == 5) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Runs last at exit: registered before any worker or engine string was made.
void reportTheScriptAtExit() {
    // The script's caller is woken by the worker's answer; a moment for it to note the answer.
    for (int i = 0; i < 100 && !scriptEnded.load(); ++i) std::this_thread::sleep_for(10ms);
    std::fputs(scriptEnded && scriptFinishedWell ? "the script ended before the program\n"
                                                 : "the program ended under a running script\n",
               stderr);
    const auto later = runScriptInWorker(ScriptWorkerRequest{"__state.late = 1;", kPrelude, "{}", 5000});
    std::fputs(later.timedOut && !later.stateJson ? "a script after the exit began was not run\n"
                                                  : "a script ran after the exit began\n",
               stderr);
    std::fflush(stderr);
}

// A script of three seconds is under way when the program calls exit.
[[noreturn]] void exitWhileAScriptRuns() {
    std::atexit(reportTheScriptAtExit);
    std::thread([] {
        scriptStarted = true;
        const auto result = runScriptInWorker(
            ScriptWorkerRequest{"var start = Date.now(); while (Date.now() - start < 3000) {} __state.done = true;",
                                kPrelude, "{}", 30000});
        scriptFinishedWell = result.stateJson.has_value() && !result.timedOut;
        scriptEnded = true;
    }).detach();
    while (!scriptStarted) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(500ms);
    std::exit(0);
}

TEST(ScriptExit, TheProgramsExitWaitsForARunningScriptAndRunsNoneAfterIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileAScriptRuns(), ::testing::ExitedWithCode(0),
                "the script ended before the program\na script after the exit began was not run");
}

void reportReleasesAtExit() {
    std::fprintf(stderr, "%d engine strings released while the program ended\n", releasedWhileExiting.load());
    std::fflush(stderr);
}

// The engine strings a script worker and an engine make once are made, then the program exits.
[[noreturn]] void exitAfterTheStringsMadeOnce() {
    std::atexit(reportReleasesAtExit);
    const auto result = runScriptInWorker(ScriptWorkerRequest{"__state.x = 1;", kPrelude, "{}", 30000});
    if (!result.stateJson) {
        std::fputs("the script did not run\n", stderr);
        std::_Exit(3);
    }
    {
        jsc::Engine engine;
        engine.defineAccessor(
            engine.global(), "answer", [&engine](const jsc::Engine::Args&, JSValueRef*) { return engine.number(42); },
            {}, true);
        if (engine.toText(engine.get(engine.global(), "answer")) != "42") {
            std::fputs("the accessor was not defined\n", stderr);
            std::_Exit(3);
        }
    }
    // The kept worker prepares the next script's engine, which makes and releases strings of its
    // own: the exit is measured from when it is done.
    if (!workersAsleep()) {
        std::fputs("the script worker never went to sleep\n", stderr);
        std::_Exit(3);
    }
    std::atexit([] { exiting = true; });  // runs first at exit
    std::exit(0);
}

TEST(ScriptExit, NoEngineStringMadeOnceIsReleasedWhileTheProgramEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitAfterTheStringsMadeOnce(), ::testing::ExitedWithCode(0),
                "(^|\n)0 engine strings released while the program ended");
}

}  // namespace
}  // namespace tolvo
