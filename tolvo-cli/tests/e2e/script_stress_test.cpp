#include <gtest/gtest.h>

#include "bench/script_stress/stress_run.h"
#include "testing/process.h"

namespace {

// The stress program of bench/ (two million requests through parallel runs of the console tool,
// several at once) at a size a test run affords: every run ends by itself with every result and
// its summary, none by a signal. (A request that fails on a machine loaded past its time-out is
// told in its result; that is no fault of the engine.)
TEST(ScriptEngineStress, ParallelRunsSeveralAtOnceEndWholeAndNoneAborts) {
    tolvo::bench::StressOptions options;
    options.program = tolvo::testkit::programPath("tolvo-cli").string();
    options.requests = 40'000;
    options.perRun = 10'000;
    options.atOnce = 4;
    const auto figures = tolvo::bench::runStress(options, {});
    EXPECT_EQ(figures.aborts, 0) << figures.firstFailure;
    EXPECT_EQ(figures.incomplete, 0) << figures.firstFailure;
    EXPECT_EQ(figures.results, options.requests);
}

}  // namespace
