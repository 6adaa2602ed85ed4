#pragma once

// The main of a benchmark that measures the UI loop: a TimedApplication on the offscreen
// platform, then the benchmarks named on the command line.

namespace tolvo::bench {

int runUiLoopBenchmarks(int argc, char** argv);

}  // namespace tolvo::bench
