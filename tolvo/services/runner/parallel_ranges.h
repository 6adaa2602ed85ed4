#pragma once

// Runs `work(from, to)` over [0, count) in a few slices at once, the first on the calling thread,
// and returns once every slice is done. Under `perThread` items it is one call on this thread.
// `work` must not throw.

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace tolvo {

template <class Work>
void forSlicesAtOnce(std::size_t count, std::size_t perThread, const Work& work) {
    constexpr std::size_t kMaxThreads = 4;
    const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    const std::size_t threads =
        std::clamp<std::size_t>(count / std::max<std::size_t>(1, perThread), 1, std::min(kMaxThreads, cores));
    const std::size_t step = (count + threads - 1) / threads;
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(
            [&work, from = std::min(count, t * step), to = std::min(count, (t + 1) * step)] { work(from, to); });
    work(0, std::min(count, step));
}

}  // namespace tolvo
