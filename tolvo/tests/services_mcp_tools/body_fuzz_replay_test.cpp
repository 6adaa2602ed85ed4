// The MCP tools' fuzz target of outside JSON under the ordinary build: its seed corpus (nesting
// recipes of 100,000 levels among them), cuts and changed bytes of each seed, so that every CI
// run goes through every walk even where no fuzzer runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/json/nested_json_recipe.h"
#include "services/mcp_tools/fuzz/body_fuzz_target.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(McpBodyFuzzReplay, EveryWalkSurvivesTheCorpusAndItsMutations) {
    const tolvo::common::ScopedNestedJsonByteCap cap(tolvo::common::kReplayNestedJsonBytes);
    std::vector<std::string> inputs;
    for (const auto& entry :
         fs::directory_iterator(fs::path(TOLVO_SOURCE_DIR) / "tolvo/services/mcp_tools/fuzz/corpus")) {
        const auto seed = tolvo::testkit::readFile(entry.path());
        inputs.push_back(seed);
        for (std::size_t k = 1; k <= 8 && seed.size() > 1; ++k) inputs.push_back(seed.substr(0, seed.size() * k / 9));
        for (std::size_t k = 0; k < 8 && seed.size() > 1; ++k) {
            std::string changed = seed;
            changed[1 + (k * 7919 + 13) % (changed.size() - 1)] = "\"{}[]:,\\\xff"[k % 9];
            inputs.push_back(std::move(changed));
        }
    }
    ASSERT_GE(inputs.size(), 40u);
    for (const auto& input : inputs) {
        EXPECT_EQ(tolvo::mcp::fuzz::checkBodyWalks(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
                  "")
            << input.substr(0, 120);
    }
}

}  // namespace
