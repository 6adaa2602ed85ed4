// The JSON-RPC entry point's fuzz target under the ordinary build: its seed corpus, cuts and
// changed bytes of each seed, and a few inputs built to hurt, so that every CI run goes through
// the target even where no fuzzer runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/json/nested_json_recipe.h"
#include "core/mcp/fuzz/jsonrpc_fuzz_target.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> seeds() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(fs::path(TOLVO_SOURCE_DIR) / "tolvo/core/mcp/fuzz/corpus")) {
        if (entry.is_regular_file()) out.push_back(tolvo::testkit::readFile(entry.path()));
    }
    return out;
}

// The seed, a dozen cuts of it and a dozen single-byte changes.
std::vector<std::string> variants(const std::string& seed) {
    std::vector<std::string> out = {seed};
    for (std::size_t k = 1; k <= 12 && !seed.empty(); ++k) out.push_back(seed.substr(0, seed.size() * k / 13));
    for (std::size_t k = 0; k < 12 && seed.size() > 1; ++k) {
        std::string changed = seed;
        const std::size_t at = 1 + (k * 7919 + 13) % (changed.size() - 1);
        changed[at] = "\"{}[]:,\\\n\xff\0'\x80"[k % 13];
        out.push_back(std::move(changed));
    }
    return out;
}

std::vector<std::string> hostileInputs() {
    const std::string call = "\x01{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":";
    return {std::string("\x01") + std::string(100000, '['),
            call + std::string(50000, '{'),
            call + "{\"name\":\"echo\",\"arguments\":{\"x\":\"" + std::string(900000, 'a') + "\"}}}",
            std::string("\x01\0\0\0", 4),
            "\x01{\"jsonrpc\":\"2.0\",\"id\":1e400,\"method\":\"ping\"}",
            "\x01{\"jsonrpc\":\"2.0\",\"id\":-0,\"method\":\"ping\"}",
            "\x01{\"jsonrpc\":\"2.0\",\"id\":\"\",\"method\":\"\"}",
            ""};
}

TEST(McpJsonRpcFuzzReplay, EveryReplyToTheCorpusAndItsMutationsIsValid) {
    const tolvo::common::ScopedNestedJsonByteCap cap(tolvo::common::kReplayNestedJsonBytes);
    const auto corpus = seeds();
    ASSERT_GE(corpus.size(), 10u);
    std::vector<std::string> inputs = hostileInputs();
    for (const auto& seed : corpus) {
        for (auto& v : variants(seed)) inputs.push_back(std::move(v));
    }
    for (const auto& input : inputs) {
        const auto problem =
            tolvo::mcp::fuzz::checkJsonRpcEntry(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        EXPECT_EQ(problem, "") << input.substr(0, 200);
    }
}

}  // namespace
