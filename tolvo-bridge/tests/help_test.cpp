/*
 * Runs the tolvo-bridge program as a child process and checks that asking for help ends with exit
 * code 0, an empty standard output and the help text on standard error. One test puts an argument
 * after the help flag, the other puts some before it.
 */
#include <gtest/gtest.h>

#include "testing/process.h"

namespace {

using tolvo::testkit::programPath;
using tolvo::testkit::runProcess;

TEST(BridgeHelp, GoesToStandardErrorWithTheProgramPath) {
    const auto self = programPath("tolvo-bridge").string();
    for (const char* flag : {"--help", "-h"}) {
        const auto r = runProcess({self, flag, "--not-examined"});
        EXPECT_EQ(r.exitCode, 0) << flag;
        EXPECT_EQ(r.out, "") << flag;
        EXPECT_TRUE(r.err.starts_with("tolvo-bridge \u2014 MCP server bridge for Tolvo\n")) << r.err;
        // The suggested command must carry the path the program was started with, so that it can
        // be pasted as it stands.
        EXPECT_NE(r.err.find("claude mcp add tolvo -- " + self + "\n"), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.ends_with("  --help, -h      Show this help\n")) << r.err;
    }
}

}  // namespace

namespace {

TEST(BridgeHelp, WinsOverEveryOtherArgumentBeforeIt) {
    const auto self = tolvo::testkit::programPath("tolvo-bridge").string();
    for (const std::vector<std::string>& flags :
         {std::vector<std::string>{"-v", "-h"}, {"--bogus", "--verbose", "--help"}}) {
        std::vector<std::string> argv{self};
        argv.insert(argv.end(), flags.begin(), flags.end());
        const auto r = tolvo::testkit::runProcess(argv);
        EXPECT_EQ(r.exitCode, 0) << flags.back();
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("tolvo-bridge \u2014 MCP server bridge for Tolvo\n")) << r.err;
        // Log lines start with this prefix, so its absence shows that nothing was logged besides
        // the help.
        EXPECT_EQ(r.err.find("[tolvo-bridge]"), std::string::npos) << r.err;
    }
}

}  // namespace
