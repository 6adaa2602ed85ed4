// Every command's help, as the built tolvo-cli prints it, says what the command reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/cmd/dispatch.h"
#include "testing/process.h"
#include "tolvo-cli/tests/convert/cli_run.h"

namespace {

using convert_tests::cli;

TEST(CommandHelp, EveryCommandNamesItsInput) {
    auto commands = tolvo::cli::cmd::commandNames();
    ASSERT_GE(commands.size(), 15u);
    for (const auto& command : commands) {
        const auto r = cli({command, "--help"});
        // validate ends a help request as every flag error, with 2.
        EXPECT_EQ(r.exitCode, command == "validate" ? 2 : 0) << command << "\n" << r.err;
        EXPECT_NE(r.err.find("\nInput: "), std::string::npos) << command << "\n" << r.err;
        EXPECT_EQ(r.out, "") << command;
    }
    // The default run's flag set, printed with a flag error.
    const auto r = cli({"--nope"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("\nInput: a git sync directory"), std::string::npos) << r.err;
}

// git-export and export name what a release build's user has: the exchange file and convert's
// entity stream.
TEST(CommandHelp, TheExportsNameTheExchangeFileAndTheEntityStream) {
    for (const char* command : {"git-export", "git-diff", "export"}) {
        const auto r = cli({command, "--help"});
        EXPECT_NE(r.err.find(".tolvo.json"), std::string::npos) << command << "\n" << r.err;
        EXPECT_NE(r.err.find("entity stream"), std::string::npos) << command << "\n" << r.err;
    }
}

}  // namespace
