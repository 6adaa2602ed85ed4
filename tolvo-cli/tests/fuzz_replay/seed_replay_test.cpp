#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/importer_fuzz_targets.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tolvo::cli::fuzz::fuzzTargets;

std::vector<std::string> seeds() {
    std::vector<std::string> out;
    for (const char* dir : {TOLVO_FUZZ_CORPUS_DIR, TOLVO_CONVERT_FIXTURES_DIR}) {
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (entry.is_regular_file()) out.push_back(tolvo::testkit::readFile(entry.path()));
        }
    }
    return out;
}

// The seed, a dozen truncations of it and a dozen single-byte changes.
std::vector<std::string> variants(const std::string& seed) {
    std::vector<std::string> out = {seed};
    for (std::size_t k = 1; k <= 12 && !seed.empty(); ++k) out.push_back(seed.substr(0, seed.size() * k / 13));
    for (std::size_t k = 0; k < 12 && !seed.empty(); ++k) {
        std::string changed = seed;
        const std::size_t at = (k * 7919 + 13) % changed.size();
        changed[at] = "\"{}[]:,\\\n\xff\0'-"[k % 13];
        out.push_back(std::move(changed));
    }
    return out;
}

std::vector<std::string> hostileInputs() {
    std::string aliases = "type: collection.insomnia.rest/5.0\nname: n\na0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 10; ++i) {
        aliases += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
        for (int k = 0; k < 10; ++k) aliases += std::string(k ? ", " : "") + "*a" + std::to_string(i - 1);
        aliases += "]\n";
    }
    std::string deepItems = R"({"info":{"name":"d","schema":"getpostman.com"},"item":)";
    for (int i = 0; i < 5000; ++i) deepItems += R"([{"name":"f","item":)";
    return {std::string(200000, '['),
            std::string(100000, '{'),
            aliases,
            deepItems,
            std::string(50000, '-') + " x",
            "curl " + std::string(100000, '\''),
            std::string("\0\0\0", 3)};
}

TEST(FuzzSeedReplay, EveryTargetSurvivesTheCorpusAndItsMutations) {
    const auto corpus = seeds();
    ASSERT_GT(corpus.size(), 10u);
    for (const auto& target : fuzzTargets()) {
        for (const auto& seed : corpus) {
            for (const auto& input : variants(seed)) {
                EXPECT_NO_THROW(target.run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()))
                    << target.name;
            }
        }
    }
}

TEST(FuzzSeedReplay, HostileInputsEndInErrorsNotCrashes) {
    for (const auto& target : fuzzTargets()) {
        for (const auto& input : hostileInputs()) {
            EXPECT_NO_THROW(target.run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()))
                << target.name;
        }
    }
}

}  // namespace
