#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/jsc/engine.h"
#include "common/jsc/process_options.h"
#include "testing/process.h"

namespace tolvo::jsc {
namespace {

using namespace std::chrono_literals;

std::string valueOf(Engine& engine, std::string_view script) {
    const auto result = engine.evaluate(script, Clock::time_point::max());
    return result ? engine.toText(*result) : "threw: " + result.error().message;
}

struct RunawayCase {
    std::string name;
    std::string script;
};

class RunawayScripts : public ::testing::TestWithParam<RunawayCase> {};

// Each is stopped by its deadline, also work that runs in promise jobs after the script and
// endless chains of jobs that each end at once, and the same engine then runs the next script.
TEST_P(RunawayScripts, StopAtTheirDeadlineAndLeaveTheEngineUsable) {
    Engine engine;
    const auto result = engine.evaluate(GetParam().script, 200ms);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().timedOut);
    EXPECT_EQ(valueOf(engine, "globalThis.after = 6 * 7; after"), "42");
    // Jobs of the stopped script do not come back to run in a later evaluation.
    EXPECT_EQ(valueOf(engine, "typeof leaked"), "undefined");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunawayScripts,
    ::testing::Values(
        RunawayCase{"loop", "while (true) {}"},
        RunawayCase{"loopInAJob", "(async () => { await null; while (true) {} })();"},
        RunawayCase{"loopsInTwoJobs",
                    "for (let i = 0; i < 2; i++) (async () => { await null; for (;;) {} globalThis.leaked = 1; })();"},
        RunawayCase{"loopInACallback", "[1, 2, 3].forEach(() => { for (;;) {} });"},
        RunawayCase{"awaitLoop", "(async () => { while (true) { await null; } })();"},
        RunawayCase{"twoAwaitLoops", "for (let i = 0; i < 2; i++) (async () => { for (;;) await null; })();"},
        RunawayCase{"promiseChain", "(function next() { return Promise.resolve().then(next); })();"},
        RunawayCase{"jobsLeftByALoop",
                    "Promise.resolve().then(() => { globalThis.leaked = 1; });"
                    " (async () => { for (;;) await null; })(); while (true) {}"}),
    [](const auto& info) { return info.param.name; });

TEST(Engine, DeepRecursionIsAnErrorNotATimeOut) {
    Engine engine;
    const auto result = engine.evaluate("function down(n) { return down(n + 1) + 1; } down(0);", 5s);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().timedOut);
    EXPECT_NE(result.error().message.find("RangeError"), std::string::npos) << result.error().message;
}

TEST(Engine, PromiseJobsRunBeforeTheEvaluationReturns) {
    Engine engine;
    for (const auto deadline : {Clock::now() + 5s, Clock::time_point::max()}) {
        ASSERT_TRUE(
            engine.evaluate("globalThis.v = 0; (async () => { await null; await null; v = 7; })(); 1", deadline));
        EXPECT_EQ(valueOf(engine, "v"), "7");
    }
}

TEST(Engine, AThrowingScriptGivesItsMessage) {
    Engine engine;
    const auto result = engine.evaluate("throw new TypeError('nope')", 5s);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().timedOut);
    EXPECT_EQ(result.error().message, "TypeError: nope");
    EXPECT_EQ(valueOf(engine, "'x' + 1"), "x1");
}

TEST(Engine, APassedDeadlineRunsNothing) {
    Engine engine;
    const auto result = engine.evaluate("globalThis.ran = true", Clock::now() - 1ms);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().timedOut);
    EXPECT_EQ(valueOf(engine, "typeof ran"), "undefined");
}

// A VM lets go of its compiled code after enough new texts: functions made before, on its
// engines old and new, still run (compiled again), and values they made stay.
TEST(Engine, FunctionsOutliveTheVMsReleaseOfCompiledCode) {
    const ContextGroup group;
    Engine kept(&group);
    ASSERT_EQ(valueOf(kept,
                      "globalThis.add = (a, b) => a + b; function twice(x) { return add(x, x); }"
                      " globalThis.seen = []; 0"),
              "0");
    for (std::size_t i = 0; i < 3 * CompiledTexts::kSharedTextsBeforeRelease + 7; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_EQ(valueOf(kept, "seen.push(" + n + "); twice(" + n + ")"), std::to_string(2 * i));
        if (i % 50 == 0) {
            Engine other(&group);
            EXPECT_EQ(valueOf(other, "(function (v) { return v * 3; })(" + n + ")"), std::to_string(3 * i));
        }
    }
    EXPECT_EQ(valueOf(kept, "seen.length + ':' + seen[0] + ':' + seen[300]"), "307:0:300");
}

// The same on a VM of the engine's own, which lets its code go after more texts.
TEST(Engine, FunctionsOutliveTheReleaseOfCompiledCodeOnAVMOfTheEnginesOwn) {
    Engine engine;
    ASSERT_EQ(valueOf(engine, "globalThis.add = (a, b) => a + b; function twice(x) { return add(x, x); } 0"), "0");
    const std::size_t texts = 2 * CompiledTexts::kOwnTextsBeforeRelease + 7;
    for (std::size_t i = 0; i < texts; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_EQ(valueOf(engine, "var last = " + n + "; twice(" + n + ")"), std::to_string(2 * i));
    }
    EXPECT_EQ(valueOf(engine, "last"), std::to_string(texts - 1));
}

// The engine keeps the last text it was handed made: the same text again, texts in turns, and a
// text evaluated from inside another script (by a native function, while the outer text runs)
// each run as themselves.
TEST(Engine, EachTextRunsAsItselfWhateverRanBeforeOrInside) {
    Engine engine;
    engine.set(engine.global(), "inner", engine.newFunction([&engine](const Engine::Args& a, JSValueRef*) {
        const auto r = engine.evaluate(engine.toText(engine.arg(a, 0)), Clock::time_point::max());
        return r ? *r : engine.undefined();
    }));
    const std::string outer = "var n = (globalThis.n || 0) + 1; inner('\"in\" + n') + ':' + n";
    EXPECT_EQ(valueOf(engine, outer), "in1:1");
    EXPECT_EQ(valueOf(engine, outer), "in2:2");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(valueOf(engine, "'a' + n"), "a2");
        EXPECT_EQ(valueOf(engine, "'b' + n"), "b2");
    }
    EXPECT_EQ(valueOf(engine, outer), "in3:3");
}

// How often each thread of this process has given up its processor to wait, by thread id: a
// timer thread wakes once for each timer it fires.
std::map<long, long> waitsByThread() {
    std::map<long, long> waits;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return waits;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream status(std::string("/proc/self/task/") + task->d_name + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                waits[std::atol(task->d_name)] = std::atol(line.c_str() + line.find(':') + 1);
    }
    closedir(tasks);
    return waits;
}

// Many short scripts under a deadline far away, as a parallel run has them: one engine after
// another on each worker's VM. The engine's watchdog is armed once per evaluation and fires only
// at a deadline, so its timer thread (made by the engine, shared by every VM) stays asleep. A
// watchdog armed in slices of a few milliseconds fired hundreds of times a second on every VM,
// and on a loaded machine two firings close together could abort the process.
TEST(Engine, ScriptsUnderAFarDeadlineLeaveTheWatchdogAsleep) {
    constexpr int kWorkers = 2;
    constexpr int kEngines = 400;
    const auto before = waitsByThread();
    std::mutex mutex;
    std::set<long> ours{static_cast<long>(::syscall(SYS_gettid))};
    std::map<long, long> after;
    std::condition_variable countedThem;
    int done = 0;
    bool counted = false;
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            {
                std::lock_guard lock(mutex);
                ours.insert(static_cast<long>(::syscall(SYS_gettid)));
            }
            const ContextGroup vm;
            for (int i = 0; i < kEngines; ++i) {
                Engine engine(&vm);
                for (int script = 0; script < 2; ++script) {
                    const auto result =
                        engine.evaluate("var s = 0; for (let k = 0; k < 40000; k++) s += k % 7; s", Clock::now() + 30s);
                    if (!result) failures.fetch_add(1);
                }
            }
            // Counted while every worker still runs: the engine's own threads of a VM end with it.
            std::unique_lock lock(mutex);
            if (++done == kWorkers) {
                after = waitsByThread();
                counted = true;
                countedThem.notify_all();
            } else {
                countedThem.wait(lock, [&] { return counted; });
            }
        });
    for (auto& t : workers) t.join();
    EXPECT_EQ(failures.load(), 0);
    long engineWaits = 0;
    for (const auto& [thread, waits] : after) {
        if (ours.contains(thread)) continue;
        const auto it = before.find(thread);
        engineWaits += waits - (it == before.end() ? 0 : it->second);
    }
    EXPECT_LT(engineWaits, 40) << "the engine's threads woke " << engineWaits << " times for "
                               << kWorkers * kEngines * 2 << " evaluations";
}

// A program that did not set the options in main leaves them to its first engines, which several
// threads may make at once: none of them goes on before every option is set. Test programs set
// them in main, so the test runs again in a program told to leave them.
TEST(ProcessOptions, EveryThreadThatAsksFindsThemAllSet) {
    if (!std::getenv("TOLVO_TEST_LEAVE_ENGINE_OPTIONS")) {
        const auto self = std::filesystem::read_symlink("/proc/self/exe");
        testkit::ProcessOptions options;
        options.env = {{"TOLVO_TEST_LEAVE_ENGINE_OPTIONS", "1"},
                       {"JSC_useDFGJIT", std::nullopt},
                       {"JSC_usePollingTraps", std::nullopt}};
        const auto run = testkit::runProcess(
            {self.string(), "--gtest_filter=ProcessOptions.EveryThreadThatAsksFindsThemAllSet"}, options);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
        return;
    }
    ASSERT_EQ(std::getenv("JSC_usePollingTraps"), nullptr) << "the options were set before the test";
    constexpr int kThreads = 16;
    std::atomic<int> waiting{kThreads};
    std::atomic<int> early{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            setProcessOptions();
            if (!std::getenv("JSC_useDFGJIT") || !std::getenv("JSC_usePollingTraps")) early.fetch_add(1);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(early.load(), 0);
    Engine engine;
    EXPECT_EQ(valueOf(engine, "1 + 1"), "2");
}

}  // namespace
}  // namespace tolvo::jsc
