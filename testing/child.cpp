/*
 * Turns a raw wait status into an exit code or a signal, and makes a crash visible twice: as a
 * failure of the current test and as an entry passed to the replaceable recorder. The end is
 * filled in first, then classified, and its description is used in both reports.
 */
#include "testing/child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>

// Defined in every program of a tree with tests (cmake/crash_ledger.cpp): writes a line into the
// test runner's crash ledger. Weak, so that a program without it still links.
extern "C" __attribute__((weak)) void tolvo_record_crash(const char* what);

namespace tolvo::testkit {

// Returns a reference to one static function, so assigning to it redirects later crashes; the
// replacement must be callable.
std::function<void(const std::string&)>& crashRecorder() {
    static std::function<void(const std::string&)> record = [](const std::string& what) {
        if (tolvo_record_crash) tolvo_record_crash(what.c_str());
    };
    return record;
}

bool ChildEnd::crashed() const {
    if (killedByTest) return false;
    switch (signal) {
        case SIGSEGV:
        case SIGBUS:
        case SIGABRT:
        case SIGILL:
        case SIGFPE:
        case SIGTRAP:
        case SIGSYS:
            return true;
        // SIGKILL, SIGTERM and the 0 of a normal exit land here.
        default:
            return false;
    }
}

std::string ChildEnd::describe() const {
    if (signal == 0) return "exited with " + std::to_string(exitCode);
    const char* name = sigabbrev_np(signal);
    return "died of signal " + std::to_string(signal) + " (" + (name ? name : "?") + ")" +
           (killedByTest ? ", sent by the test" : "");
}

ChildEnd childEnd(int waitStatus, const std::string& program, pid_t pid, bool killedByTest) {
    ChildEnd end;
    if (WIFEXITED(waitStatus)) {
        end.exitCode = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        end.signal = WTERMSIG(waitStatus);
        end.killedByTest = killedByTest;
    }
    // Non-fatal, so the caller still gets the end. A SIGSEGV in /opt/tool with pid 42 reads "child
    // tool (pid 42) died of signal 11 (SEGV)".
    if (end.crashed()) {
        const std::string base = program.substr(program.find_last_of('/') + 1);
        const std::string what = "child " + base + " (pid " + std::to_string(pid) + ") " + end.describe();
        ADD_FAILURE() << "CRASH: " << what;
        crashRecorder()(what);
    }
    return end;
}

}  // namespace tolvo::testkit
