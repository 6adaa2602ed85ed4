// The script engine under load: parallel runs of the real console tool (8 script workers each),
// several at once, on payloads of 20,000 requests with two tests apiece, until two million
// requests have run. Once, a run like these aborted in the engine's watchdog some twice in 22
// runs on a loaded machine. Prints the machine's load, the runs, and the count of aborted runs
// (the goal is none); exits 1 when a run aborted or ended without every result.
//
//   tolvo_script_stress [--requests N] [--per-run N] [--at-once N] [--program PATH]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/script_stress/stress_run.h"

int main(int argc, char** argv) {
    tolvo::bench::StressOptions options;
    options.program = TOLVO_CLI_PROGRAM;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--requests")
            options.requests = std::atol(value);
        else if (flag == "--per-run")
            options.perRun = std::atoi(value);
        else if (flag == "--at-once")
            options.atOnce = std::atoi(value);
        else if (flag == "--program")
            options.program = value;
        else {
            std::fprintf(stderr, "unknown flag %s\n", argv[i]);
            return 2;
        }
    }
    if (options.requests <= 0 || options.perRun <= 0 || options.atOnce <= 0) {
        std::fprintf(stderr, "--requests, --per-run and --at-once take numbers above 0\n");
        return 2;
    }
    std::printf("script engine stress: %ld requests in runs of %d (parallel 8), %d runs at once; load %s\n",
                options.requests, options.perRun, options.atOnce, tolvo::bench::loadAverages().c_str());
    std::fflush(stdout);
    const auto figures = tolvo::bench::runStress(options, [](const tolvo::bench::StressFigures& f) {
        if (f.runs % 10 == 0) {
            std::printf("  %d runs, %ld requests, %d aborted, %.0f s, load %s\n", f.runs, f.requests, f.aborts,
                        f.seconds, tolvo::bench::loadAverages().c_str());
            std::fflush(stdout);
        }
    });
    std::printf(
        "script engine stress: %ld requests in %d runs, %.0f s, load %s: aborted runs %d (goal 0), runs that ended "
        "without every result %d, runs in which a request or test failed %d, results %ld\n",
        figures.requests, figures.runs, figures.seconds, tolvo::bench::loadAverages().c_str(), figures.aborts,
        figures.incomplete, figures.withFailedRequests, figures.results);
    if (!figures.firstFailure.empty())
        std::printf("  first run that was not clean: %s\n", figures.firstFailure.c_str());
    return figures.aborts == 0 && figures.incomplete == 0 ? 0 : 1;
}
