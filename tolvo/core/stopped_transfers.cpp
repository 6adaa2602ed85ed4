/*
 * Counts the living StoppedTransfers objects in one atomic for the whole process, so now() turns
 * false only when the last of them has gone.
 */
#include "core/stopped_transfers.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace tolvo {

namespace {

std::atomic<int>& stops() {
    static std::atomic<int> count{0};
    return count;
}

}  // namespace

StoppedTransfers::StoppedTransfers() {
    stops().fetch_add(1);
}

StoppedTransfers::~StoppedTransfers() {
    stops().fetch_sub(1);
}

bool StoppedTransfers::now() {
    return stops().load() > 0;
}

void StoppedTransfers::sleepUnlessStopped(std::chrono::milliseconds delay) {
    const auto until = std::chrono::steady_clock::now() + delay;
    while (!now()) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        // Naps of at most 20 ms let a stop be noticed soon: a 50 ms delay takes about 20, 20 and
        // 10.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(20), left));
    }
}

}  // namespace tolvo
