/*
 * Feeds stored seeds, small mutations of them and hand-built hostile inputs to each fuzz target
 * and fails when a target throws; a crash would end the test program itself. The corpus goes from
 * seeds() through variants() to target.run, while hostileInputs() goes there unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "common/json/nested_json_recipe.h"
#include "fuzz/importer_fuzz_targets.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tolvo::cli::fuzz::fuzzTargets;

// Each seed once: the nesting recipes stand in every target's folder, and every target runs on
// every seed.
std::vector<std::string> seeds() {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const char* dir : {TOLVO_FUZZ_CORPUS_DIR, TOLVO_CONVERT_FIXTURES_DIR}) {
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            auto seed = tolvo::testkit::readFile(entry.path());
            // The set keeps a copy, so the seed can still be moved into the list.
            if (seen.insert(seed).second) out.push_back(std::move(seed));
        }
    }
    return out;
}

// The seed, a dozen truncations of it and a dozen single-byte changes. A nesting recipe is the
// seed alone: a changed byte of it is another depth of megabytes, which the fuzzer explores.
std::vector<std::string> variants(const std::string& seed) {
    std::vector<std::string> out = {seed};
    if (seed.starts_with(std::string_view(tolvo::cli::fuzz::kNestingRecipeMagic, 5))) return out;
    // Lengths are thirteenths of the seed: 26 bytes give 2, 4, up to 24. Seeds under 13 bytes
    // repeat some lengths, zero included.
    for (std::size_t k = 1; k <= 12 && !seed.empty(); ++k) out.push_back(seed.substr(0, seed.size() * k / 13));
    for (std::size_t k = 0; k < 12 && !seed.empty(); ++k) {
        std::string changed = seed;
        // The large step scatters the changes without randomness, so a failure repeats: in 100
        // bytes, k = 0 hits 13 and k = 1 hits 32.
        const std::size_t at = (k * 7919 + 13) % changed.size();
        changed[at] = "\"{}[]:,\\\n\xff\0'-"[k % 13];
        out.push_back(std::move(changed));
    }
    return out;
}

std::vector<std::string> hostileInputs() {
    // Each level names the one before ten times: a0 holds 10 scalars, a1 stands for 100 and a9 for
    // 10^10, from a few hundred bytes of text.
    std::string aliases = "type: collection.insomnia.rest/5.0\nname: n\na0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 10; ++i) {
        aliases += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
        for (int k = 0; k < 10; ++k) aliases += std::string(k ? ", " : "") + "*a" + std::to_string(i - 1);
        aliases += "]\n";
    }
    std::string deepItems = R"({"info":{"name":"d","schema":"getpostman.com"},"item":)";
    for (int i = 0; i < 5000; ++i) deepItems += R"([{"name":"f","item":)";
    // The last entry needs its explicit length, as a string built without it would stop at the
    // first zero byte.
    return {std::string(200000, '['),
            std::string(100000, '{'),
            aliases,
            deepItems,
            std::string(50000, '-') + " x",
            "curl " + std::string(100000, '\''),
            std::string("\0\0\0", 3)};
}

TEST(FuzzSeedReplay, EveryTargetSurvivesTheCorpusAndItsMutations) {
    // Named so that it lives until the test ends; an unnamed temporary would be gone after this
    // statement.
    const tolvo::common::ScopedNestedJsonByteCap cap(tolvo::common::kReplayNestedJsonBytes);
    const auto corpus = seeds();
    // Without this check an empty corpus would pass, since the loops below would run nothing.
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
