// The runner of a test's child programs: a child that crashed fails the test that ran it and is
// recorded for the suite's runner, whichever helper ran it; a child the test itself ended, or one
// that failed, is an ordinary end.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/child.h"
#include "testing/interactive_process.h"
#include "testing/process.h"

namespace tolvo::testkit {
namespace {

// The crashes recorded while it lives, kept here instead of in the suite's ledger.
struct RecordedCrashes {
    std::vector<std::string> seen;
    std::function<void(const std::string&)> before = crashRecorder();
    RecordedCrashes() {
        crashRecorder() = [this](const std::string& what) { seen.push_back(what); };
    }
    ~RecordedCrashes() { crashRecorder() = before; }
};

TEST(ChildRunner, AChildsEndIsACrashOnlyWhenACrashSignalTheTestDidNotSendEndedIt) {
    struct Case {
        const char* script;
        int exitCode;
        int signal;
        bool crash;
    };
    for (const Case& c : {Case{"exit 3", 3, 0, false}, Case{"kill -TERM $$", -1, SIGTERM, false},
                          Case{"kill -SEGV $$", -1, SIGSEGV, true}, Case{"kill -ABRT $$", -1, SIGABRT, true}}) {
        RecordedCrashes crashes;
        ProcessResult result;
        const auto run = [&] { result = runProcess({"/bin/sh", "-c", c.script}); };
        if (c.crash) {
            EXPECT_NONFATAL_FAILURE(run(), "CRASH: child sh (pid");
        } else {
            run();
        }
        EXPECT_EQ(result.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(result.signal, c.signal) << c.script;
        ASSERT_EQ(crashes.seen.size(), c.crash ? 1u : 0u) << c.script;
        if (c.crash) {
            EXPECT_NE(crashes.seen[0].find("died of signal " + std::to_string(c.signal)), std::string::npos)
                << crashes.seen[0];
        }
    }
}

TEST(ChildRunner, AChildKilledAtItsTimeOutIsNoCrash) {
    RecordedCrashes crashes;
    ProcessOptions options;
    options.timeout = std::chrono::milliseconds(200);
    const auto result = runProcess({"/bin/sh", "-c", "exec sleep 30"}, options);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_TRUE(crashes.seen.empty());
}

TEST(ChildRunner, AnInteractiveChildThatCrashesFailsTheTestAndOneTheTestEndsDoesNot) {
    RecordedCrashes crashes;
    {
        InteractiveProcess child({"/bin/sh", "-c", "read line; kill -BUS $$"});
        child.writeLine("go");
        std::optional<int> status;
        EXPECT_NONFATAL_FAILURE(status = child.wait(), "died of signal 7 (BUS)");
        EXPECT_EQ(status, -1);
        EXPECT_EQ(child.endSignal(), SIGBUS);
    }
    ASSERT_EQ(crashes.seen.size(), 1u);
    { InteractiveProcess running({"/bin/sh", "-c", "exec sleep 30"}); }  // killed as it goes
    EXPECT_EQ(crashes.seen.size(), 1u);
}

}  // namespace
}  // namespace tolvo::testkit

namespace tolvo::testkit {
namespace {

// A test program sets the script engine's options before its tests start threads, as the
// programs do in main: a worker that set them later wrote the environment while other threads
// read it.
TEST(TestProgram, TheEngineOptionsAreSetBeforeAnyTestRuns) {
    const char* traps = std::getenv("JSC_usePollingTraps");
    ASSERT_NE(traps, nullptr);
    EXPECT_STREQ(traps, "true");
}

}  // namespace
}  // namespace tolvo::testkit
