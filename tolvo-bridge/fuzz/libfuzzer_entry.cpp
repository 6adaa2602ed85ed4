// The libFuzzer entry of the bridge's readers of outside bytes: a wrong answer ends the run.
#include <cstdio>
#include <cstdlib>

#include "fuzz/message_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto problem = tolvo::bridge::fuzz::checkMessageReaders(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "tolvo-bridge readers: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
