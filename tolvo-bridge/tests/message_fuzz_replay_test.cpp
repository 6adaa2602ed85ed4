// The bridge's fuzz target under the ordinary build: its seed corpus (nesting recipes of 100,000
// levels among them), cuts and changed bytes of each seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/json/nested_json_recipe.h"
#include "fuzz/message_fuzz_target.h"

namespace {

namespace fs = std::filesystem;

// Binary mode and a copy of the whole buffer keep zero bytes and line ends as they are in the
// seed.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(BridgeFuzzReplay, EveryReaderSurvivesTheCorpusAndItsMutations) {
    const tolvo::common::ScopedNestedJsonByteCap cap(tolvo::common::kReplayNestedJsonBytes);
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(fs::path(TOLVO_SOURCE_DIR) / "tolvo-bridge/fuzz/corpus")) {
        const auto seed = readAll(entry.path());
        inputs.push_back(seed);
        // Cuts at k ninths of the length: a seed of 90 bytes gives prefixes of 10, 20 and so on up
        // to 80.
        for (std::size_t k = 1; k <= 8 && seed.size() > 1; ++k) inputs.push_back(seed.substr(0, seed.size() * k / 9));
        for (std::size_t k = 0; k < 8 && seed.size() > 1; ++k) {
            std::string changed = seed;
            // The index is 1 plus a remainder below size - 1, so it stays in range and the first
            // byte never changes. With 11 bytes, k = 0 gives 1 + 13 % 10 = 4.
            changed[1 + (k * 7919 + 13) % (changed.size() - 1)] = "\"{}[]:,\\\n"[k % 9];
            inputs.push_back(std::move(changed));
        }
    }
    // A seed longer than one byte adds 17 inputs, so an almost empty corpus folder fails here
    // instead of passing unnoticed.
    ASSERT_GE(inputs.size(), 40u);
    for (const auto& input : inputs) {
        EXPECT_EQ(
            tolvo::bridge::fuzz::checkMessageReaders(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
            "")
            << input.substr(0, 120);
    }
}

}  // namespace
