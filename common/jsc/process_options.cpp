#include "common/jsc/process_options.h"

#include <cstdlib>
#include <mutex>

namespace tolvo::jsc {
namespace {

std::once_flag optionsSet;

}  // namespace

// The engine stops scripts at their time limit through its VM traps. Its default signal-based
// traps race with a thread that is leaving the engine just as the watchdog fires and abort the
// whole process; polling traps (checks at loop back-edges and calls) stop scripts the same way
// without that race.
//
// Our engines are small and many: one per script runtime, a fresh global object per request,
// and in a parallel run one VM per worker thread. The engine's first collection waits for a
// megabyte of garbage by default, and a fresh global object leaves about a hundred kilobytes,
// so each VM grew to over ten megabytes before it collected, all of it memory touched for the
// first time (page faults) and kept. A quarter of a megabyte keeps the heaps near what is live;
// a heap that holds more grows as before. Parallel marking hands each collection of such a
// small heap to helper threads shared by all VMs, which costs more in wake-ups than it saves.
//
// Our scripts are short: the optimizing compilers (DFG, and FTL above it) compiled what a long
// run calls again and again (the expectation functions of every test) on helper threads at a
// cost they never earned back, and their code and the compilers' own pages came to some eight
// megabytes of the run's memory. The interpreter and the baseline compiler run such scripts as
// fast; a run of 20,000 requests took a fifth less processor time without them. The baseline
// compiler waits for five thousand calls of a function (or turns of its loops) instead of five
// hundred: the prelude's functions reached five hundred in every worker's VM of a parallel run,
// and compiling each of them again in each VM cost more than it saved; at five thousand only
// what a whole run calls without end, or a script's long loop, is compiled. A parallel run of
// 2,000 requests peaked 4 to 7 MiB lower for the same processor time or less.
//
// A value the user set in the environment is kept. A thread that calls this while another sets
// the options waits until they are all set: where main did not set them (test programs), the
// first engines may be made by several threads at once, and one that went on early would read
// the environment while it is written and could start the engine without them.
void setProcessOptions() {
    std::call_once(optionsSet, [] {
        setenv("JSC_usePollingTraps", "true", 0);
        setenv("JSC_smallHeapSize", "262144", 0);
        setenv("JSC_numberOfGCMarkers", "1", 0);
        setenv("JSC_useDFGJIT", "false", 0);
        setenv("JSC_thresholdForJITAfterWarmUp", "5000", 0);
        setenv("JSC_thresholdForJITSoon", "5000", 0);
    });
}

}  // namespace tolvo::jsc
