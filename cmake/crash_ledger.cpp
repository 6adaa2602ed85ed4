// Built into every program of a tree with tests. When TOLVO_CRASH_LEDGER names a folder (the test
// runner, scripts/run-tests.py, sets it), a program that dies of a crash signal, or whose
// sanitizer reports a fault, writes a line into a file of its own there before it ends
// (crash-<pid>), and a sanitizer's whole report beside it (report-<pid>). The runner reads that
// folder after each run: a crash is then known however the program was started (by a test, by the
// application, under a wrapper script) and whatever its parent made of its end or its output, and
// the runner prints each report whole.
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define TOLVO_LEDGER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVO_LEDGER_SANITIZED 1
#endif
#endif

namespace {

char ledgerFolder[2048];
char programName[256];

// What follows runs in a signal handler: only async-signal-safe calls, no allocation.
struct Line {
    char text[1024];
    size_t size = 0;
    void add(const char* part) {
        for (; *part && size + 1 < sizeof text; ++part) text[size++] = *part;
    }
    void add(long number) {
        char digits[24];
        int n = 0;
        const bool negative = number < 0;
        unsigned long rest = negative ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
        do {
            digits[n++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest && n < 23);
        if (negative) add("-");
        while (n > 0 && size + 1 < sizeof text) text[size++] = digits[--n];
    }
};

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SEGV";
        case SIGBUS:
            return "BUS";
        case SIGABRT:
            return "ABRT";
        case SIGILL:
            return "ILL";
        case SIGFPE:
            return "FPE";
        case SIGTRAP:
            return "TRAP";
        case SIGSYS:
            return "SYS";
        default:
            return "?";
    }
}

// "<program> (pid N, test T): <what>", on standard error and in <ledger>/crash-<pid>.
void record(const char* what) {
    if (!ledgerFolder[0]) return;
    const char* test = getenv("TOLVO_TEST_NAME");  // not async-signal-safe in theory; reads only
    Line line;
    line.add("*** CRASH: ");
    line.add(programName);
    line.add(" (pid ");
    line.add(static_cast<long>(getpid()));
    if (test && *test) {
        line.add(", test ");
        line.add(test);
    }
    line.add("): ");
    line.add(what);
    line.add("\n");
    (void)!write(2, line.text, line.size);
    Line path;
    path.add(ledgerFolder);
    path.add("/crash-");
    path.add(static_cast<long>(getpid()));
    path.text[path.size] = '\0';
    const int fd = open(path.text, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!write(fd, line.text + 11, line.size - 11);  // without the "*** CRASH: " mark
    close(fd);
}

void onCrash(int signal) {
    Line what;
    what.add("died of signal ");
    what.add(static_cast<long>(signal));
    what.add(" (");
    what.add(signalName(signal));
    what.add(")");
    what.text[what.size] = '\0';
    record(what.text);
    if (ledgerFolder[0]) {
        void* frames[64];
        const int n = backtrace(frames, 64);
        backtrace_symbols_fd(frames, n, 2);
    }
    // The default action then ends the program as the signal would have (a core, the status).
    ::signal(signal, SIG_DFL);
    raise(signal);
}

struct Install {
    Install() {
        const char* folder = getenv("TOLVO_CRASH_LEDGER");
        if (!folder || !*folder || std::strlen(folder) >= sizeof ledgerFolder) return;
        std::strcpy(ledgerFolder, folder);
        char self[1024];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        const char* base = "program";
        if (n > 0) {
            self[n] = '\0';
            const char* slash = std::strrchr(self, '/');
            base = slash ? slash + 1 : self;
        }
        const std::size_t length = std::min(std::strlen(base), sizeof programName - 1);
        std::memcpy(programName, base, length);
        programName[length] = '\0';
        // The unwinder is loaded now, not first in the handler.
        void* frame[1];
        backtrace(frame, 1);
        // A stack of its own, so that a stack overflow is recorded too.
        static char alternate[64 * 1024];
        stack_t stack{};
        stack.ss_sp = alternate;
        stack.ss_size = sizeof alternate;
        sigaltstack(&stack, nullptr);
        struct sigaction action {};
        action.sa_handler = onCrash;
        action.sa_flags = SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        // AddressSanitizer handles the faults of memory itself and reports them (below): only the
        // signals it leaves alone are taken here.
#ifdef TOLVO_LEDGER_SANITIZED
        const int signals[] = {SIGABRT, SIGILL, SIGTRAP, SIGSYS};
#else
        const int signals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGTRAP, SIGSYS};
#endif
        for (const int s : signals) {
            struct sigaction before {};
            // A handler the program set before (none of ours do) stays.
            if (sigaction(s, nullptr, &before) == 0 && before.sa_handler != SIG_DFL) continue;
            sigaction(s, &action, nullptr);
        }
    }
};
const Install install;

#ifdef TOLVO_LEDGER_SANITIZED
// What the sanitizer runtime printed (it goes to standard error too), kept from the program's
// start until its first report's summary, then written to <ledger>/report-<pid>; what it prints
// after that (the rest of that report, the next reports) goes straight there. The parent's
// standard error may be a pipe nobody reads, or a test's capture that it shows only when it fails.
struct ReportKeeper {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    char kept[1 << 20];
    size_t size = 0;
    bool cut = false;
    int fd = -1;
    pid_t owner = 0;

    void print(const char* text) {
        if (!ledgerFolder[0]) return;
        while (busy.test_and_set(std::memory_order_acquire)) {
        }
        adopt();
        const size_t length = std::strlen(text);
        if (fd >= 0) {
            (void)!write(fd, text, length);
        } else {
            const size_t room = sizeof kept - size;
            std::memcpy(kept + size, text, std::min(length, room));
            size += std::min(length, room);
            cut = cut || length > room;
        }
        busy.clear(std::memory_order_release);
    }
    // A report ended with `summary` (which the runtime leaves to its hook to print): what was kept
    // goes to the report's file, and the summary after it.
    void summarised(const char* summary) {
        if (!ledgerFolder[0]) return;
        while (busy.test_and_set(std::memory_order_acquire)) {
        }
        adopt();
        if (fd < 0) {
            Line path;
            path.add(ledgerFolder);
            path.add("/report-");
            path.add(static_cast<long>(getpid()));
            path.text[path.size] = '\0';
            fd = open(path.text, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd >= 0) {
                if (cut) {
                    static const char note[] = "[the first MiB of the sanitizer's output; the rest is lost]\n";
                    (void)!write(fd, note, sizeof note - 1);
                }
                (void)!write(fd, kept, size);
            }
        }
        if (fd >= 0) {
            (void)!write(fd, summary, std::strlen(summary));
            (void)!write(fd, "\n", 1);
        }
        busy.clear(std::memory_order_release);
    }
    // A forked child starts a report of its own.
    void adopt() {
        const pid_t pid = getpid();
        if (pid == owner) return;
        owner = pid;
        size = 0;
        cut = false;
        fd = -1;
    }
};
ReportKeeper reports;
#endif

}  // namespace

extern "C" {

// Called by tests' own helpers (testing/child.cpp) for a child they ran that crashed.
void tolvo_record_crash(const char* what) {
    record(what);
}

#ifdef TOLVO_LEDGER_SANITIZED
// The sanitizers call this with each piece of text they print.
void __sanitizer_on_print(const char* text) {
    reports.print(text);
}

// The sanitizers call this with the last line of every report they print.
void __sanitizer_report_error_summary(const char* summary) {
    (void)!write(2, summary, std::strlen(summary));
    (void)!write(2, "\n", 1);
    reports.summarised(summary);
    record(summary);
}
#endif
}
