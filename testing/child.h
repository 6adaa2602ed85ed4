#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace tolvo::testkit {

// How a child program of a test ended. Every helper that runs a program for a test (runProcess,
// InteractiveProcess, a test's own spawn) reads its end through `childEnd`, so that a child that
// crashed is never taken for one that failed: the test fails naming the crash, and the test
// runner is told of it and does not run the test again.
struct ChildEnd {
    int exitCode = -1;          // -1 when a signal ended it
    int signal = 0;             // the signal that ended it, 0 when it exited
    bool killedByTest = false;  // the test sent that signal (its time-out, its end)

    // Ended by a crash signal (a bad access, an abort, a trap) that the test did not send.
    bool crashed() const;
    // "exited with 2", "died of signal 11 (SEGV)".
    std::string describe() const;
};

// The end of `program` (pid `pid`) from its wait status. A crash fails the current test and is
// recorded for the test runner.
ChildEnd childEnd(int waitStatus, const std::string& program, pid_t pid, bool killedByTest = false);

// Where a child's crash is recorded: the test runner's crash ledger. The tests of this very
// helper put another recorder in its place, so that their deliberate crashes fail no run.
std::function<void(const std::string&)>& crashRecorder();

}  // namespace tolvo::testkit
