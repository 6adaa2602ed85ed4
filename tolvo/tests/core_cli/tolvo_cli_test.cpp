/*
 * Runs TolvoCli against shell scripts that stand in for the tool, and in a few tests against the
 * real one. Two kinds of time are in play: processes and pipes work in real time and are waited
 * for on the event loop, while the limits under test hang on a fake clock and pass only when a
 * test advances it. Most scripts first print a line or write a pid file, and the test waits for
 * that before it cancels, advances the clock or drops the owner. Many also start a grandchild, to
 * show whether stopping a child reaches what it started.
 */
#include "core/cli/tolvo_cli.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/cli/cli_child.h"
#include "core/cli/cli_installation.h"
#include "core/event_loop.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Real milliseconds a wait may take before the test counts as failed; unrelated to the limits on
// the fake clock.
constexpr int kLimitMs = 20000;

// True while the process exists and is not a zombie.
bool alive(std::int64_t pid) {
    // Linux keeps the state of a process here; the file cannot be opened once the process has been
    // reaped.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return false;
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in brackets and may itself contain one, so the last bracket is the
    // one that counts. In "123 (sleep) S 1" it is at 10 and the state letter at 12.
    auto close = all.rfind(')');
    return close != std::string::npos && close + 2 < all.size() && all[close + 2] != 'Z';
}

// Polls, because the script writes the file in its own time: a file that is absent or still empty
// fails the extraction and is tried again. After the limit it returns 0, which alive() reports as
// not running.
std::int64_t readPid(const fs::path& file) {
    std::int64_t pid = 0;
    runEventLoopUntil(
        [&] {
            std::ifstream in(file);
            return static_cast<bool>(in >> pid);
        },
        kLimitMs);
    return pid;
}

// A stand-in for the command-line tool: a shell script named like it in a folder of its own.
class FakeCli {
public:
    // The script needs the execute permission to be started, and its folder has to last as long as
    // it may run, so keep the object until the child has ended.
    explicit FakeCli(const std::string& script, const std::string& relative = "tolvo-cli") {
        path_ = dir_.write(relative, "#!/bin/sh\n" + script);
        fs::permissions(path_, fs::perms::owner_all);
    }
    fs::path folder() const { return dir_.path(); }
    fs::path grandchildPidFile() const { return dir_.file("grandchild.pid"); }

private:
    testkit::TempDir dir_;
    fs::path path_;
};

// The script starts a grandchild in the background and records its pid.
const std::string kSpawnsGrandchild = "sleep 1000 &\necho $! > \"$(dirname \"$0\")/grandchild.pid\"\n";

class TolvoCliTest : public ::testing::Test {
protected:
    // Builds a TolvoCli that looks only in the given folder: the build tree is blanked, so a tool
    // built there cannot be picked up by mistake. The entries in `extra` win over the inherited
    // environment. The timers are the fixture's fake clock, so no limit can pass unless a test
    // advances it.
    std::unique_ptr<TolvoCli> cliIn(const fs::path& folder, ChildEnvironment extra = {}) {
        return std::make_unique<TolvoCli>(TolvoCliOptions{
            .applicationDirectory = folder,
            .buildTreeDirectory = {},
            .environment =
                [extra] {
                    auto env = WindowsProxyResolver::processEnvironment();
                    for (const auto& [k, v] : extra) env[k] = v;
                    return env;
                },
            .timers = &clock_,
        });
    }
    std::unique_ptr<TolvoCli> realCli() { return cliIn(TOLVO_BIN_DIR); }

    template <class T>
    std::exception_ptr failureOf(const Future<T>& f) {
        // Waits in real time for the future to end. A future that succeeded has no error to give,
        // and `as` then returns null.
        EXPECT_TRUE(runEventLoopUntil([&] { return f.isReady(); }, kLimitMs));
        return f.error();
    }

    FakeClock clock_;
};

// Rethrows the failure to find its type: a match is returned, no failure gives null, and any other
// exception fails the test. The pointer leads into the exception itself, so the future or handle
// that holds it must be kept while it is used.
template <class E>
const E* as(const std::exception_ptr& error, std::string* what = nullptr) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const E& e) {
        static thread_local std::string kept;
        kept = e.what();
        if (what) *what = kept;
        return &e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected failure: " << e.what();
    }
    return nullptr;
}

TEST_F(TolvoCliTest, FindsTheToolBesideTheApplicationPreferringDataAndNeverOnPath) {
    testkit::TempDir app;
    FakeCli onPath("exit 0\n");
    // Copied into a string first, since setenv may invalidate the pointer that getenv returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (onPath.folder().string() + ":" + oldPath).c_str(), 1);
    auto cli = cliIn(app.path());
    try {
        cli->binaryPath();
        ADD_FAILURE() << "found a tool that is only on PATH";
    } catch (const TolvoCliNotFoundError& e) {
        const std::string what = e.what();
        // The message names the places in the order they were searched, data/ before the folder
        // itself.
        const std::string expected = "tolvo-cli not found. Looked in: " + (app.path() / "data" / "tolvo-cli").string() +
                                     ", " + (app.path() / "tolvo-cli").string() + ".";
        EXPECT_EQ(what.rfind(expected, 0), 0u) << what;
    }
    // PATH belongs to the whole process, so it is put back before anything else is started.
    setenv("PATH", oldPath.c_str(), 1);

    // Added later, it is found without a restart; the copy under data/ wins.
    app.write("tolvo-cli", "#!/bin/sh\n");
    // The same object that just failed is asked again, so a miss must not be remembered.
    EXPECT_EQ(cli->binaryPath(), app.path() / "tolvo-cli");
    auto second = cliIn(app.path());
    app.write("data/tolvo-cli", "#!/bin/sh\n");
    EXPECT_EQ(second->binaryPath(), app.path() / "data" / "tolvo-cli");

    // A developer build finds the tool in its build tree.
    testkit::TempDir elsewhere;
    // Leaves buildTreeDirectory at its default, which cliIn blanks; this is what leads to the tool
    // in the build tree.
    TolvoCli built(TolvoCliOptions{
        .applicationDirectory = elsewhere.path(), .environment = [] { return ChildEnvironment{}; }, .timers = &clock_});
    EXPECT_EQ(built.binaryPath(), fs::path(TOLVO_BIN_DIR) / "tolvo-cli");
}

TEST_F(TolvoCliTest, ARunStreamsNonEmptyLinesAndMapsExitCodes) {
    // The printf gives a, two empty lines, b and an unfinished c, of which the listener should get
    // just a, b and c. The first two arguments go to standard error, where the expected message
    // shows them to be --format ndjson, with no command word before them.
    FakeCli fake(
        "cat >/dev/null\n"
        "printf 'a\\r\\n\\n\\nb\\rc'\n"
        "echo \"boom $1 $2\" >&2\n"
        "exit \"$CODE\"\n");
    struct Case {
        int code;
        bool fails;
    };
    // Exit codes 0 and 1 both count as a completed run and are handed back as values; 2 and above
    // turn into an exception.
    for (const Case& c :
         {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, true}, Case{4, true}, Case{127, true}}) {
        auto cli = cliIn(fake.folder(), {{"CODE", std::to_string(c.code)}});
        std::vector<std::string> lines;
        // 200,000 bytes are more than a Linux pipe holds by default (65,536), so the input cannot
        // be written in one go. The listener throws on the first line, and this must neither stop
        // the later lines nor fail the run.
        auto run = cli->runWithStdin(
            [&](const std::string& line) {
                lines.push_back(line);
                if (line == "a") throw std::runtime_error("listener failed");
            },
            std::string(200000, 'x'));
        auto exit = run->exitCode();
        ASSERT_TRUE(runEventLoopUntil([&] { return exit.isReady(); }, kLimitMs));
        EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c"})) << c.code;
        if (c.fails) {
            std::string what;
            auto* e = as<TolvoCliException>(exit.error(), &what);
            ASSERT_TRUE(e) << c.code;
            EXPECT_EQ(e->exitCode(), c.code);
            EXPECT_EQ(what, "tolvo-cli run failed (exit " + std::to_string(c.code) + "): boom --format ndjson");
        } else {
            EXPECT_EQ(exit.value(), c.code);
        }
        // The child is already off the books when its exit future is ready; there is no further
        // wait here.
        EXPECT_EQ(cli->runningChildren(), 0);
    }
}

TEST_F(TolvoCliTest, ARunGetsItsWholeInputAndEveryLineOfALongOutputComesBackInItsOrder) {
    // The stand-in echoes its input: some 2 MB, more than a pipe holds, so the output fills the
    // pipe many times over while the child is still reading. Then it writes a last burst and
    // ends at once, before that burst can have been read.
    FakeCli fake("cat\nseq 1 100000\n");
    auto cli = cliIn(fake.folder());
    std::string payload;
    std::vector<std::string> sent;
    for (int i = 0; i < 120000; ++i) {
        // The accented letter takes two bytes, so a read may end in the middle of a character as
        // well as in the middle of a line.
        sent.push_back("r\u00e9sultat " + std::to_string(i));
        payload += sent.back() + "\n";
    }
    // The numbers that seq prints after cat has ended; they are lost if reading stops as soon as
    // the child exits.
    for (int i = 1; i <= 100000; ++i) sent.push_back(std::to_string(i));
    std::vector<std::string> lines;
    auto run = cli->runWithStdin([&](const std::string& line) { lines.push_back(line); }, payload);
    auto exit = run->exitCode();
    ASSERT_TRUE(runEventLoopUntil([&] { return exit.isReady(); }, kLimitMs));
    EXPECT_EQ(exit.value(), 0);
    ASSERT_EQ(lines.size(), sent.size());
    EXPECT_TRUE(lines == sent);
    EXPECT_EQ(cli->runningChildren(), 0);
}

TEST_F(TolvoCliTest, ARunEndsWithItsChildEvenWhileSomethingItStartedHoldsItsOutputOpen) {
    // The grandchild keeps the child's standard output open long after the child has ended.
    FakeCli fake(kSpawnsGrandchild + "echo done\n");
    auto cli = cliIn(fake.folder());
    std::vector<std::string> lines;
    auto run = cli->runWithStdin([&](const std::string& line) { lines.push_back(line); }, "{}");
    auto exit = run->exitCode();
    // The sleeping grandchild inherited the output pipe, so waiting for its end of file would
    // outlast the limit. The run has to end with the exit of the child instead.
    ASSERT_TRUE(runEventLoopUntil([&] { return exit.isReady(); }, kLimitMs));
    EXPECT_EQ(exit.value(), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"done"}));
    const auto grandchild = readPid(fake.grandchildPidFile());
    // A run that ends by itself leaves what it started alone, so the test has to end the sleeper
    // itself.
    EXPECT_TRUE(alive(grandchild));
    ::kill(static_cast<pid_t>(grandchild), SIGKILL);
}

TEST_F(TolvoCliTest, ARunBegunBeforeItsPayloadRunsItOnceGivenAndACancelBeforeThatGivesItNone) {
    FakeCli fake("echo ready\ncat\n");
    auto cli = cliIn(fake.folder());
    std::vector<std::string> lines;
    // The child starts without its payload and cat blocks on the open input, which is why the run
    // is not over after "ready".
    auto run = cli->startRun([&](const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(runEventLoopUntil([&] { return !lines.empty(); }, kLimitMs));
    EXPECT_FALSE(run->exitCode().isReady());  // waits for its payload
    run->provideInput("first\nsecond\n");
    // The first payload also closed the input, as cat would not end otherwise, so a second one has
    // nowhere to go and is dropped.
    run->provideInput("ignored\n");
    auto exit = run->exitCode();
    ASSERT_TRUE(runEventLoopUntil([&] { return exit.isReady(); }, kLimitMs));
    EXPECT_EQ(exit.value(), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"ready", "first", "second"}));

    lines.clear();
    auto stopped = cli->startRun([&](const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(runEventLoopUntil([&] { return !lines.empty(); }, kLimitMs));
    // Read before the cancel, while the run still has a child to name.
    const auto child = *stopped->processId();
    stopped->cancelNow();
    // Input is refused as soon as the cancel is made, before its failure has been delivered, and
    // again afterwards. Had it got through, cat would have echoed "never".
    stopped->provideInput("never\n");
    EXPECT_TRUE(as<TolvoCliCancelledException>(failureOf(stopped->exitCode())));
    stopped->provideInput("never\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"ready"}));
    EXPECT_TRUE(runEventLoopUntil([&] { return !alive(child); }, kLimitMs));
    EXPECT_EQ(cli->runningChildren(), 0);
}

TEST_F(TolvoCliTest, CancelEndsTheChildAndWhatItStarted) {
    FakeCli fake(kSpawnsGrandchild + "echo ready\nwait\n");
    auto cli = cliIn(fake.folder());
    bool ready = false;
    auto run = cli->runWithStdin([&](const std::string& line) { ready = line == "ready"; }, "{}");
    // "ready" is printed after the grandchild has been started, so from here on both processes
    // exist.
    ASSERT_TRUE(runEventLoopUntil([&] { return ready; }, kLimitMs));
    const auto child = *run->processId();
    const auto grandchild = readPid(fake.grandchildPidFile());
    ASSERT_TRUE(alive(child));
    ASSERT_TRUE(alive(grandchild));

    run->cancel();
    // A second cancel is allowed and changes nothing about the outcome.
    run->cancel();
    EXPECT_TRUE(as<TolvoCliCancelledException>(failureOf(run->exitCode())));
    // A killed process may stay a zombie for a moment, which alive() counts as gone.
    EXPECT_TRUE(runEventLoopUntil([&] { return !alive(child) && !alive(grandchild); }, kLimitMs));
}

TEST_F(TolvoCliTest, CancelNowKillsAChildThatIgnoresTheRequestToStopWithoutTheGracePeriod) {
    // A signal that the shell ignores stays ignored in the programs it starts, so the sleeper does
    // not react to TERM either.
    FakeCli fake("trap '' TERM\n" + kSpawnsGrandchild + "echo ready\nwhile :; do wait; done\n");
    auto cli = cliIn(fake.folder());
    bool ready = false;
    auto run = cli->runWithStdin([&](const std::string& line) { ready = line == "ready"; }, "");
    ASSERT_TRUE(runEventLoopUntil([&] { return ready; }, kLimitMs));
    const auto child = *run->processId();
    const auto grandchild = readPid(fake.grandchildPidFile());
    // The clock is not advanced after this. If the kill waited for the grace period, neither
    // process would end and the waits below would run out.
    run->cancelNow();
    EXPECT_TRUE(as<TolvoCliCancelledException>(failureOf(run->exitCode())));
    EXPECT_TRUE(runEventLoopUntil([&] { return !alive(child) && !alive(grandchild); }, kLimitMs));
}

TEST_F(TolvoCliTest, ATimedOutRunIsAskedToStopThenKilledFiveSecondsLaterEvenWhenCancelled) {
    // Both ignore the termination request: only the forced kill ends them.
    FakeCli fake("trap '' TERM\n" + kSpawnsGrandchild + "echo ready\nwhile :; do wait; done\n");
    auto cli = cliIn(fake.folder());
    bool ready = false;
    auto run = cli->runWithStdin([&](const std::string& line) { ready = line == "ready"; }, "");
    ASSERT_TRUE(runEventLoopUntil([&] { return ready; }, kLimitMs));
    const auto child = *run->processId();
    const auto grandchild = readPid(fake.grandchildPidFile());

    // Passing the limit only sends the request to stop, which both processes ignore. The cancel
    // that follows must neither shorten the grace period nor turn the time-out into a
    // cancellation.
    clock_.advance(TolvoCli::kRunLimit);
    run->cancel();
    drainEvents();
    // The run is not reported as ended while its child is still alive.
    EXPECT_FALSE(run->exitCode().isReady());
    EXPECT_TRUE(alive(child));

    // The forced kill comes at this point, and the failure is still the time-out that came first.
    clock_.advance(TolvoCli::kForceKillDelay);
    std::string what;
    EXPECT_TRUE(as<TolvoCliTimeoutException>(failureOf(run->exitCode()), &what));
    EXPECT_EQ(what, "tolvo-cli run timed out: no result for 0:05:00.000000");
    EXPECT_TRUE(runEventLoopUntil([&] { return !alive(child) && !alive(grandchild); }, kLimitMs));
}

TEST_F(TolvoCliTest, ARunThatGoesOnWritingResultsIsNeverStoppedOnlyOneThatFallsSilentForTheLimit) {
    // Each USR1 makes the stand-in write a line, as a run writes a result.
    FakeCli fake("trap 'echo result' USR1\n" + kSpawnsGrandchild + "echo ready\nwhile :; do wait; done\n");
    auto cli = cliIn(fake.folder());
    int results = 0;
    bool ready = false;
    auto run = cli->runWithStdin(
        [&](const std::string& line) {
            // Once true it stays true; the result lines that follow must not reset it.
            ready = ready || line == "ready";
            results += line == "result" ? 1 : 0;
        },
        "");
    ASSERT_TRUE(runEventLoopUntil([&] { return ready; }, kLimitMs));
    const auto child = *run->processId();
    // The signal interrupts the shell's wait, the trap prints a line and the loop waits again.
    // Waiting for the count to rise matters twice: signals of one kind that are still pending
    // merge into one, and the line has to be read, which restarts the limit, before the clock
    // moves on.
    const auto oneMoreResult = [&] {
        const int before = results;
        ::kill(static_cast<pid_t>(child), SIGUSR1);
        return runEventLoopUntil([&] { return results > before; }, kLimitMs);
    };

    // Three times the limit in all, never the limit without a result.
    for (int i = 0; i < 3; ++i) {
        // Three steps of 299 s make 897 s in all, but no silence reaches 300 s.
        clock_.advance(TolvoCli::kRunLimit - seconds(1));
        ASSERT_TRUE(oneMoreResult()) << i;
    }
    drainEvents();
    EXPECT_FALSE(run->exitCode().isReady());
    EXPECT_TRUE(alive(child));

    // A full limit counted from the last result. This script does not ignore TERM, so the first
    // request ends it and the clock need not pass the grace period.
    clock_.advance(TolvoCli::kRunLimit);
    std::string what;
    EXPECT_TRUE(as<TolvoCliTimeoutException>(failureOf(run->exitCode()), &what));
    EXPECT_EQ(what, "tolvo-cli run timed out: no result for 0:05:00.000000");
    EXPECT_EQ(results, 3);
    EXPECT_TRUE(runEventLoopUntil([&] { return !alive(child); }, kLimitMs));
}

TEST_F(TolvoCliTest, ARunWithoutTheToolFailsAsASpawnFailure) {
    testkit::TempDir empty;
    // The TolvoCli is a temporary that is gone after this statement, yet the run keeps its
    // failure. The listener may be null.
    auto run = cliIn(empty.path())->runWithStdin(nullptr, "");
    std::string what;
    auto* e = as<TolvoCliException>(failureOf(run->exitCode()), &what);
    ASSERT_TRUE(e);
    // There was no process and so no exit code; -1 stands for that.
    EXPECT_EQ(e->exitCode(), -1);
    EXPECT_NE(what.find("spawn failed: tolvo-cli not found"), std::string::npos) << what;
}

// What a listener received, kept by kind; errors are kept as their messages.
struct Collected {
    std::vector<ImportedEntity> entities;
    std::vector<std::string> errors;
    bool done = false;
};

// A listener on the loop, or on a worker: the same events in the same order either way.
enum class Listening { onTheLoop, onAWorker };
constexpr Listening kListenings[] = {Listening::onTheLoop, Listening::onAWorker};

// Listens to a stream until it is done and returns what came. It also checks the thread: on a
// worker not a single event may arrive on the loop's thread.
Collected collect(const std::shared_ptr<ImportedEntityStream>& stream, Listening listening = Listening::onTheLoop) {
    // Shared by the handlers and the waiting test. In the worker case they run on different
    // threads, so every access takes the mutex.
    struct Shared {
        std::mutex mutex;
        Collected got;
        // Taken on the calling thread, which is the one that runs the event loop below.
        std::thread::id loop = std::this_thread::get_id();
        bool offTheLoop = true;  // every event on a worker
    };
    auto c = std::make_shared<Shared>();
    auto note = [c](auto change) {
        std::lock_guard lock(c->mutex);
        if (std::this_thread::get_id() == c->loop) c->offTheLoop = false;
        change(c->got);
    };
    ImportedEntityStream::Listener listener{
        .onEntity = [note](ImportedEntity e) { note([&](Collected& got) { got.entities.push_back(std::move(e)); }); },
        .onError =
            [note](std::exception_ptr e) { note([&](Collected& got) { got.errors.push_back(exceptionMessage(e)); }); },
        .onDone = [note] { note([](Collected& got) { got.done = true; }); },
    };
    if (listening == Listening::onAWorker)
        stream->listenOnWorker(std::move(listener));
    else
        stream->listen(std::move(listener));
    EXPECT_TRUE(runEventLoopUntil(
        [&] {
            // The wait runs on the loop's thread while a worker may be adding events, so even this
            // look at the flag needs the lock.
            std::lock_guard lock(c->mutex);
            return c->got.done;
        },
        kLimitMs));
    std::lock_guard lock(c->mutex);
    EXPECT_EQ(c->offTheLoop, listening == Listening::onAWorker);
    return c->got;
}

TEST_F(TolvoCliTest, ConvertStreamsTheEntitiesOfTheRealTool) {
    auto cli = realCli();
    for (const auto listening : kListenings) {
        auto got =
            collect(cli->convert(TOLVO_SOURCE_DIR "/tolvo-cli/tests/convert/data/postman_collection.json"), listening);
        EXPECT_TRUE(got.errors.empty());
        ASSERT_FALSE(got.entities.empty());
        EXPECT_EQ(got.entities.front().type, "collection");
        EXPECT_EQ(got.entities.front().name, "Shop API");
        EXPECT_EQ(got.entities.back().type, "summary");

        // A missing file is not thrown by convert: the stream still comes back and delivers one
        // error and then done.
        auto missing = collect(cli->convert("/no/such/file.json"), listening);
        EXPECT_EQ(missing.errors,
                  (std::vector<std::string>{"tolvo-cli convert failed (exit -1): file not found: /no/such/file.json"}));
    }
    EXPECT_EQ(cli->runningChildren(), 0);
}

TEST_F(TolvoCliTest, ConvertReportsUndecodableLinesAndGoesOnThenTheExitCode) {
    // Four lines: an entity, valid JSON that is not an object, an empty line and a second entity
    // without a name. The array is reported as an error, the empty line is skipped in silence, and
    // the entity after both still arrives.
    FakeCli fake(
        "printf '%s\\n' '{\"type\":\"collection\",\"id\":1,\"name\":\"A\"}' '[1]' '' '{\"type\":\"folder\",\"id\":2}'\n"
        "echo 'bad input' >&2\n"
        "exit \"$CODE\"\n");
    for (const auto listening : kListenings) {
        for (int code : {0, 2}) {
            // The script itself serves as the file to convert, since convert refuses a path that
            // does not exist. The temporary TolvoCli lives to the end of the whole expression and
            // so outlasts the listening; its destruction would end the child.
            auto got =
                collect(cliIn(fake.folder(), {{"CODE", std::to_string(code)}})->convert(fake.folder() / "tolvo-cli"),
                        listening);
            ASSERT_EQ(got.entities.size(), 2u);
            EXPECT_EQ(got.entities[1].type, "folder");
            // Exit code 0 leaves the one decoding error. Code 2 adds a second, which comes last
            // and carries what the script wrote to standard error.
            ASSERT_EQ(got.errors.size(), code == 0 ? 1u : 2u);
            EXPECT_EQ(got.errors[0].rfind("tolvo-cli convert failed (exit -1): NDJSON decode failed: ", 0), 0u);
            EXPECT_NE(got.errors[0].find("\nline: [1]"), std::string::npos);
            if (code) {
                EXPECT_EQ(got.errors[1], "tolvo-cli convert failed (exit 2): bad input");
            }
        }
    }
}

TEST_F(TolvoCliTest, AListenerOnAWorkerSlowerThanTheDecodingGetsEveryEventInOrderOneAtATime) {
    // Far more lines than are decoded ahead of the listener, with undecodable ones among them.
    FakeCli fake(
        "i=1\n"
        "while [ $i -le 1500 ]; do\n"
        "  echo \"{\\\"type\\\":\\\"request\\\",\\\"id\\\":$i,\\\"name\\\":\\\"R$i\\\"}\"\n"
        "  if [ $((i % 400)) -eq 0 ]; then echo '[broken'; fi\n"
        "  i=$((i + 1))\n"
        "done\n");
    // Runs one conversion and returns its events as text in the order they reached the listener.
    auto events = [&](Listening listening, bool slow) {
        struct Shared {
            std::mutex mutex;
            std::vector<std::string> log;
            std::atomic<int> inside = 0;
            bool overlapped = false;
            bool done = false;
        };
        auto c = std::make_shared<Shared>();
        auto note = [c, slow](std::string event) {
            // The counter is raised on entry and lowered on leaving, so a value other than 0 here
            // means that another event is still being handled.
            if (c->inside.fetch_add(1) != 0) c->overlapped = true;
            // 30 microseconds an event are meant to hold the listener behind the decoding, so that
            // decoded events have to queue up for it.
            if (slow) std::this_thread::sleep_for(std::chrono::microseconds(30));
            {
                // The lock covers only the log and the flag, not the sleep. Holding it throughout
                // would make events take turns and hide an overlap.
                std::lock_guard lock(c->mutex);
                if (event == "done") c->done = true;
                c->log.push_back(std::move(event));
            }
            c->inside.fetch_sub(1);
        };
        ImportedEntityStream::Listener listener{
            .onEntity = [note](ImportedEntity e) { note(std::to_string(e.id.value_or(-1))); },
            .onError = [note](std::exception_ptr) { note("error"); },
            .onDone = [note] { note("done"); },
        };
        auto cli = cliIn(fake.folder());
        auto stream = cli->convert(fake.folder() / "tolvo-cli");
        if (listening == Listening::onAWorker)
            stream->listenOnWorker(std::move(listener));
        else
            stream->listen(std::move(listener));
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                std::lock_guard lock(c->mutex);
                return c->done;
            },
            kLimitMs));
        std::lock_guard lock(c->mutex);
        EXPECT_FALSE(c->overlapped) << "two events reached the listener at once";
        return c->log;
    };

    std::vector<std::string> expected;
    // An undecodable line follows 400, 800 and 1200, so with the final "done" there are 1504
    // events.
    for (int i = 1; i <= 1500; ++i) {
        expected.push_back(std::to_string(i));
        if (i % 400 == 0) expected.push_back("error");
    }
    expected.push_back("done");
    EXPECT_EQ(events(Listening::onTheLoop, false), expected);
    EXPECT_EQ(events(Listening::onAWorker, true), expected);
    EXPECT_EQ(events(Listening::onAWorker, false), expected);
}

TEST_F(TolvoCliTest, AConversionPastItsLimitIsKilledAtOnceAfterTheEntitiesReadSoFar) {
    FakeCli fake("trap '' TERM\n" + kSpawnsGrandchild + "echo '{\"type\":\"collection\",\"id\":1}'\nwait\n");
    auto cli = cliIn(fake.folder());
    auto stream = cli->convert(fake.folder() / "tolvo-cli");
    // Needs no mutex, unlike the collector above: listen delivers on the loop's thread, which is
    // also the one that waits.
    auto c = std::make_shared<Collected>();
    stream->listen({
        .onEntity = [c](ImportedEntity e) { c->entities.push_back(std::move(e)); },
        .onError = [c](std::exception_ptr e) { c->errors.push_back(exceptionMessage(e)); },
        .onDone = [c] { c->done = true; },
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return c->entities.size() == 1; }, kLimitMs));
    const auto child = *stream->processId();
    const auto grandchild = readPid(fake.grandchildPidFile());
    // One advance is enough although the script ignores TERM: a conversion gets no grace period as
    // a run does. The entity read before stays, and the time-out is the single error.
    clock_.advance(TolvoCli::kConvertLimit);
    ASSERT_TRUE(runEventLoopUntil([&] { return c->done; }, kLimitMs));
    EXPECT_EQ(c->errors, (std::vector<std::string>{"tolvo-cli convert timed out after 0:01:00.000000"}));
    EXPECT_TRUE(runEventLoopUntil([&] { return !alive(child) && !alive(grandchild); }, kLimitMs));
}

TEST_F(TolvoCliTest, OneShotCallsPassTheirFlagsAndInputAndCheckTheExitCode) {
    // Prints its arguments and then its input, so the output shows exactly what the call passed
    // on.
    FakeCli fake("echo \"$@\"\ncat\n");
    auto cli = cliIn(fake.folder());
    auto out = cli->exportTolvo(Json::parse(R"({"version":"1.0","a":[1, 2]})"), false, true);
    ASSERT_TRUE(runEventLoopUntil([&] { return out.isReady(); }, kLimitMs));
    // The JSON goes out without spaces and with its keys in the order given; both flags are
    // written out, the false one included.
    EXPECT_EQ(out.value(), "export-tolvo --pretty=false --mask-secrets=true\n{\"version\":\"1.0\",\"a\":[1,2]}");

    auto real = realCli();
    auto parsed = real->parseCurl("curl -X POST https://api.example.com/items -H 'Accept: text/plain'");
    ASSERT_TRUE(runEventLoopUntil([&] { return parsed.isReady(); }, kLimitMs));
    EXPECT_EQ(parsed.value().value("method", ""), "POST");

    auto refused = real->parseCurl("curl 'unterminated");
    auto* e = as<TolvoCliException>(failureOf(refused));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->command(), "parse-curl");
    // Exit code 1 is a failure for this call, while a run accepts it as a result.
    EXPECT_EQ(e->exitCode(), 1);
    EXPECT_NE(e->stderrText().find("unclosed ' quote"), std::string::npos);

    auto version = real->version();
    ASSERT_TRUE(runEventLoopUntil([&] { return version.isReady(); }, kLimitMs));
    EXPECT_FALSE(version.value().empty());

    auto missing = real->analyze("/no/such.json");
    EXPECT_NE(exceptionMessage(failureOf(missing)).find("file not found: /no/such.json"), std::string::npos);
}

TEST_F(TolvoCliTest, AOneShotCallPastItsLimitKillsTheChildAndWhatItStarted) {
    FakeCli fake(kSpawnsGrandchild + "wait\n");
    auto cli = cliIn(fake.folder());
    auto analysis = cli->analyze(fake.folder() / "tolvo-cli");
    // Waits until the script is really running; only then is there a grandchild for the time-out
    // to end.
    const auto grandchild = readPid(fake.grandchildPidFile());
    ASSERT_TRUE(alive(grandchild));
    clock_.advance(TolvoCli::kAnalyzeLimit);
    std::string what;
    EXPECT_TRUE(as<TolvoCliTimeoutException>(failureOf(analysis), &what));
    EXPECT_EQ(what, "tolvo-cli analyze timed out after 0:00:30.000000");
    // The child count is waited for along with the grandchild, since the future may end before the
    // child has been reaped.
    EXPECT_TRUE(runEventLoopUntil([&] { return !alive(grandchild) && cli->runningChildren() == 0; }, kLimitMs));
}

// The owner of the children goes (the application quits) while they still run: each one is
// killed with what it started and reaped before the owner is gone, and what waited on it ends as
// cancelled instead of waiting on an object that nothing owns any more.
TEST_F(TolvoCliTest, ChildrenStillRunningWhenTheirOwnerGoesAreKilledAndReapedAndTheirCallersCancelled) {
    // Holds the only reference to the owner once a case has returned, so that resetting it
    // destroys the owner. A shared_ptr<void> still runs the right destructor, which lets one type
    // hold a TolvoCli or a bare CliChildren.
    struct Started {
        std::shared_ptr<void> owner;
        std::function<bool()> cancelled;  // none: the call hands back no future
    };
    // The check keeps its own copy of the future, so it can be asked after the owner has gone.
    const auto cancelledFuture = [](auto future) {
        return [future] { return future.isReady() && isFutureCancelled(future.error()); };
    };
    const std::vector<std::pair<const char*, std::function<Started(const fs::path&)>>> cases{
        {"the version probe",
         [&](const fs::path& folder) {
             std::shared_ptr<TolvoCli> cli = cliIn(folder);
             return Started{cli, cancelledFuture(cli->version(seconds(3)))};
         }},
        {"a run whose handle was dropped",
         [&](const fs::path& folder) {
             std::shared_ptr<TolvoCli> cli = cliIn(folder);
             // The run handle is a temporary dropped here; the child then belongs to the TolvoCli
             // alone.
             return Started{cli, cancelledFuture(cli->runWithStdin({}, "{}")->exitCode())};
         }},
        {"a conversion",
         [&](const fs::path& folder) {
             std::shared_ptr<TolvoCli> cli = cliIn(folder);
             auto stream = cli->convert(folder / "tolvo-cli");
             // Listens with no handlers at all; this case is judged by its processes only.
             stream->listen({});
             return Started{cli, {}};
         }},
        {"the identity probe of a program on PATH",
         [&](const fs::path& folder) {
             auto children = std::make_shared<detail::CliChildren>();
             auto answer =
                 answersAsTolvoCli(folder / "tolvo-cli", WindowsProxyResolver::processEnvironment(), clock_, *children);
             return Started{children, cancelledFuture(answer)};
         }},
    };
    for (const auto& [what, start] : cases) {
        SCOPED_TRACE(what);
        // The script records its own pid as well, because not every case has a handle that could
        // be asked for it.
        FakeCli fake("echo $$ > \"$(dirname \"$0\")/child.pid\"\n" + kSpawnsGrandchild + "wait\n");
        auto started = start(fake.folder());
        const auto child = readPid(fake.folder() / "child.pid");
        const auto grandchild = readPid(fake.grandchildPidFile());
        ASSERT_TRUE(alive(child));
        ASSERT_TRUE(alive(grandchild));

        started.owner.reset();
        // Looked at straight after the reset and without a wait: a killed child that was not
        // reaped would still have its entry here as a zombie, so the destructor itself has to
        // collect it.
        EXPECT_FALSE(fs::exists("/proc/" + std::to_string(child))) << "the child was not reaped";
        // The grandchild is not a child of this process, so something else collects it in its own
        // time and the test has to poll.
        EXPECT_TRUE(runEventLoopUntil([&] { return !alive(grandchild); }, kLimitMs));
        if (started.cancelled) {
            EXPECT_TRUE(runEventLoopUntil(started.cancelled, kLimitMs));
        }
    }
}

TEST(TimeLimitTextTest, WritesHoursMinutesSecondsAndMicroseconds) {
    EXPECT_EQ(formatTimeLimit(seconds(300)), "0:05:00.000000");
    EXPECT_EQ(formatTimeLimit(seconds(60)), "0:01:00.000000");
    // 3,723,500 ms are 3600 + 120 + 3 seconds and a half. Hours are not padded, minutes and
    // seconds take two digits and the fraction six.
    EXPECT_EQ(formatTimeLimit(std::chrono::milliseconds(3723500)), "1:02:03.500000");
}

}  // namespace
}  // namespace tolvo
