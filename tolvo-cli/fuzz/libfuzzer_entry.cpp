// The libFuzzer entry of one target, chosen at build time with
// -DTOLVO_FUZZ_TARGET="name" (see build_fuzzers.sh).
#include "fuzz/importer_fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto target = tolvo::cli::fuzz::fuzzTarget(TOLVO_FUZZ_TARGET);
    return target(data, size);
}
