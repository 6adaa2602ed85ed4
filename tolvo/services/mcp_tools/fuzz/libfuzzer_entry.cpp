// The libFuzzer entry of the MCP tools' walks of outside JSON: a wrong answer ends the run.
#include <cstdio>
#include <cstdlib>

#include "services/mcp_tools/fuzz/body_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto problem = tolvo::mcp::fuzz::checkBodyWalks(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "MCP body walks: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
