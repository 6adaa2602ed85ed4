// The bridge's answer to a client line that is JSON but no object ("batches are not supported"),
// for a batch of 10,000, 20,000 and 40,000 siblings `{},[]`, the line a fuzz recipe of six bytes
// makes. Each width reports the median processor time of one refusal (`ms`) and that time per
// 10,000 siblings (`ms_per_10k`). Goal: `ms_per_10k` the same at every width (one pass over the
// line); it grew fourfold with each doubling while the reader walked the array at every `{}`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "bridge.h"

namespace {

std::string batchOf(std::int64_t siblings) {
    std::string line = "[";
    for (std::int64_t i = 0; i < siblings; ++i) line += "{},[],";
    return line + "1]";
}

double cpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_RefusalOfABatchOfSiblings(benchmark::State& state) {
    const std::string line = batchOf(state.range(0));
    std::vector<double> ms;
    for (auto _ : state) {
        const double start = cpuMs();
        const auto refusal = tolvo::bridge::refusalOfClientLine(line);
        ms.push_back(cpuMs() - start);
        if (refusal.find("batches are not supported") == std::string::npos) {
            state.SkipWithError("the batch was not refused as a batch");
            return;
        }
        benchmark::DoNotOptimize(refusal);
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["ms"] = median;
    state.counters["ms_per_10k"] = median * 10000.0 / static_cast<double>(state.range(0));
}

BENCHMARK(BM_RefusalOfABatchOfSiblings)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
