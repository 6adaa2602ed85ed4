#pragma once

#include <chrono>

namespace tolvo {

// Quitting ends the transfers still under way. While a `StoppedTransfers` lives (the
// application's quit holds one while it waits for its workers), every HTTP transfer that runs or
// starts ends at once as cancelled, and the waits between attempts end too: a send to a server
// that never answers would otherwise hold its worker, and whatever its job uses, for as long as
// its own time-outs allow, longer than the quit waits. Once it has gone, transfers run as before
// (the next application of the process starts its own).
class StoppedTransfers {
public:
    StoppedTransfers();
    ~StoppedTransfers();
    StoppedTransfers(const StoppedTransfers&) = delete;
    StoppedTransfers& operator=(const StoppedTransfers&) = delete;

    // True while one lives; read by the transfers' progress callbacks on any thread.
    static bool now();
    // Sleeps for `delay`, or less once transfers are stopped.
    static void sleepUnlessStopped(std::chrono::milliseconds delay);
};

}  // namespace tolvo
