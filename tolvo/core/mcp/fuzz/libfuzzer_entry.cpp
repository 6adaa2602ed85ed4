// The libFuzzer entry of the MCP server's JSON-RPC entry point: a wrong answer ends the run.
#include <cstdio>
#include <cstdlib>

#include "core/mcp/fuzz/jsonrpc_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto problem = tolvo::mcp::fuzz::checkJsonRpcEntry(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "MCP JSON-RPC entry: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
