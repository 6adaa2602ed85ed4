#include "common/jsc/process_options.h"

#include <atomic>
#include <cstdlib>

namespace tolvo::jsc {
namespace {

std::atomic<bool> optionsSet{false};

}  // namespace

// The engine stops scripts at their time limit through its VM traps. Its default signal-based
// traps race with a thread that is leaving the engine just as the watchdog fires and abort the
// whole process; polling traps (checks at loop back-edges and calls) stop scripts the same way
// without that race. A value the user set in the environment is kept.
void setProcessOptions() {
    if (optionsSet.exchange(true)) return;
    setenv("JSC_usePollingTraps", "true", 0);
}

}  // namespace tolvo::jsc
