#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/temp_dir.h"

namespace {

using tolvo::testkit::programPath;
using tolvo::testkit::runProcess;

constexpr int kLevels = 100'000;
const std::string kTooDeep = "the content is nested too deep (more than 256 levels)";

// YAML nested far deeper than any reader takes, in block style (sequences in sequences, two bytes a
// level) and in flow style: every command that reads YAML says so, and none passes on the YAML
// parser's "bad file" (which is about a file that does not open).
TEST(DeepYaml, EveryReaderSaysTheContentIsNestedTooDeep) {
    std::string block;
    for (int i = 0; i < kLevels; ++i) block += "- ";
    block += "x\n";
    const std::string flow = std::string(kLevels, '[') + "\n";
    for (const auto& [style, text] : {std::pair{"block", block}, std::pair{"flow", flow}}) {
        tolvo::testkit::TempDir dir;
        const auto file = dir.write("deep.yaml", text);
        dir.write("collection/collection.yaml", text);
        const auto collection = (dir.path() / "collection").string();
        const std::vector<std::vector<std::string>> commands{
            {"convert", "--from", "openapi", file.string()},
            {"convert", "--from", "insomnia", file.string()},
            {"run", "--file", file.string()},
            {"validate", collection},
            {collection},
            {"git-import", collection},
        };
        for (auto args : commands) {
            const std::string shown = style + std::string(": ") + args.front();
            args.insert(args.begin(), programPath("tolvo-cli").string());
            const auto r = runProcess(args);
            EXPECT_NE(r.exitCode, -1) << shown << ": ended by a signal";
            const std::string said = r.out + r.err;
            EXPECT_NE(said.find(kTooDeep), std::string::npos) << shown << ": " << said.substr(0, 500);
            EXPECT_EQ(said.find("bad file"), std::string::npos) << shown << ": " << said.substr(0, 500);
        }
    }
}

}  // namespace
