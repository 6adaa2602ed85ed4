#pragma once

// Runs one of the client scripts of testing/mcp_client (the official MCP client library) against a
// server of the test, while the test's event loop goes on serving it. The test program gives the
// node program and the scripts' folder as TOLVO_NODE and TOLVO_MCP_CLIENT_DIR
// (tolvo_mcp_client_definitions in testing/CMakeLists.txt).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/json/ordered_json.h"
#include "core/future.h"
#include "testing/event_loop_wait.h"
#include "testing/process.h"

#if !defined(TOLVO_NODE) || !defined(TOLVO_MCP_CLIENT_DIR)
#error "a test program that runs the MCP client scripts calls tolvo_mcp_client_definitions()"
#endif

namespace tolvo::testkit {

struct McpClientScript {
    std::string script{};             // "calls.mjs", "listing.mjs", ...
    std::vector<std::string> args{};  // after the script's path
    std::string input{};              // its standard input
    // The calls the input makes, which the script answers in "results", one each, in order.
    std::size_t calls = 0;
    std::chrono::seconds timeout{150};
};

// Fails the calling test (under ASSERT_NO_FATAL_FAILURE) when node or the client library is missing.
inline void requireMcpClient() {
    ASSERT_TRUE(std::filesystem::exists(TOLVO_NODE)) << "node was not found when the build was configured";
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(TOLVO_MCP_CLIENT_DIR) / "node_modules" /
                                        "@modelcontextprotocol" / "sdk"))
        << "the MCP client library is missing: run scripts/install-deps.sh";
}

// Starts the script in a child process and returns at once.
inline Future<ProcessResult> startMcpClient(const McpClientScript& run) {
    std::vector<std::string> argv{TOLVO_NODE, (std::filesystem::path(TOLVO_MCP_CLIENT_DIR) / run.script).string()};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    return runInBackground([argv, input = run.input, timeout = run.timeout] {
        return runProcess(argv, {.input = input,
                                 .env = {{"http_proxy", std::nullopt}, {"HTTP_PROXY", std::nullopt}},
                                 .workingDirectory = TOLVO_MCP_CLIENT_DIR,
                                 .timeout = timeout});
    });
}

// Waits for a script started so, calling `whileWaiting` between events, and gives the JSON object
// it printed. Whatever went wrong fails the test once, with what the script printed: it did not
// end in time, it exited other than 0 (a session that failed prints its "failure" and "cause"),
// it printed no JSON object, or it answered fewer calls than `calls`. The object given then still
// holds `calls` results, each one lost reading as an error both ways a test reads a result
// ({"rpcError": {...}, "isError": true, "text": "no answer ..."}): a test reading them by index
// reads a failure, never past the end or a member that is not there.
inline common::OrderedJson mcpClientResult(Future<ProcessResult>& done, const McpClientScript& run,
                                           const std::function<void()>& whileWaiting = {}) {
    using Json = common::OrderedJson;
    const auto limitMs = static_cast<int>(std::chrono::milliseconds(run.timeout + std::chrono::seconds(30)).count());
    const bool ended = runEventLoopUntil(
        [&] {
            if (whileWaiting) whileWaiting();
            return done.isReady();
        },
        limitMs);
    Json out;
    std::string printed;
    if (!ended) {
        ADD_FAILURE() << run.script << " did not end in time";
    } else {
        const auto& result = done.value();
        printed = result.out.substr(0, 4000) + result.err.substr(0, 4000);
        if (result.exitCode != 0) ADD_FAILURE() << run.script << " exited " << result.exitCode << ": " << printed;
        out = Json::parse(result.out, nullptr, false);
        if (!out.is_object()) {
            if (result.exitCode == 0) ADD_FAILURE() << run.script << " printed no JSON object: " << printed;
            out = Json::object();
        }
    }
    if (!out.is_object()) out = Json::object();
    if (run.calls == 0) return out;
    if (!out["results"].is_array()) out["results"] = Json::array();
    auto& results = out["results"];
    if (results.size() != run.calls && ended && done.value().exitCode == 0)
        ADD_FAILURE() << run.script << " answered " << results.size() << " of " << run.calls << " calls: " << printed;
    const std::string lost = "no answer: the client's session failed";
    while (results.size() < run.calls)
        results.push_back(Json{{"rpcError", {{"code", 0}, {"message", lost}}}, {"isError", true}, {"text", lost}});
    return out;
}

// Runs the script to its end: startMcpClient and mcpClientResult.
inline common::OrderedJson runMcpClient(const McpClientScript& run, const std::function<void()>& whileWaiting = {}) {
    auto done = startMcpClient(run);
    return mcpClientResult(done, run, whileWaiting);
}

}  // namespace tolvo::testkit
