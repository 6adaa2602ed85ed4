#pragma once

#include <functional>
#include <string>

namespace tolvo::bench {

// Parallel runs of the real console tool, many at once, each on a payload of requests with two
// tests apiece read from standard input, against a loopback server: the load under which a run
// of the script engine once aborted.
struct StressOptions {
    std::string program;        // the tolvo-cli binary
    long requests = 2'000'000;  // in all, over as many runs as it takes
    int perRun = 20'000;        // requests of one run
    int atOnce = 4;             // runs at the same time (each has 8 script workers)
};

struct StressFigures {
    long requests = 0;  // of the runs that ended
    long results = 0;   // result lines the runs printed
    int runs = 0;
    int aborts = 0;              // runs ended by a signal (an abort is SIGABRT, exit status 134)
    int incomplete = 0;          // runs that ended by themselves without every result and the summary
    int withFailedRequests = 0;  // whole runs in which a request or a test failed (exit status 1)
    std::string firstFailure;    // how the first run that was not clean ended, and what it printed
    double seconds = 0;
};

// Runs until `requests` requests have been run; `progress` is told after every run.
StressFigures runStress(const StressOptions& options, const std::function<void(const StressFigures&)>& progress);

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
std::string loadAverages();

}  // namespace tolvo::bench
