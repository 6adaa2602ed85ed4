/*
 * Runs tolvo-cli as a child process once per spelling of the flag and compares exit code, standard
 * output and standard error exactly.
 */
#include <gtest/gtest.h>

#include "testing/process.h"

namespace {

using tolvo::testkit::programPath;
using tolvo::testkit::runProcess;

TEST(CliVersion, PrintsTheVersionLineOnStandardOutput) {
    for (const char* flag : {"--version", "-version"}) {
        const auto r = runProcess({programPath("tolvo-cli").string(), flag});
        EXPECT_EQ(r.exitCode, 0) << flag;
        EXPECT_EQ(r.out, "tolvo-cli 0.8.1\n") << flag;
        EXPECT_EQ(r.err, "") << flag;
    }
}

}  // namespace
