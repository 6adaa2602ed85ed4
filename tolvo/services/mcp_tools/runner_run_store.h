#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/mcp/mcp_protocol.h"

namespace tolvo::mcp {

enum class McpRunStatus { running, completed, failed };

struct RunnerMcpTestResult {
    std::string name;
    bool passed = false;
    std::optional<std::string> error;
    bool operator==(const RunnerMcpTestResult&) const = default;
};

// One finished request of an agent's run: what it may learn, never a URL or a body.
struct RunnerMcpRunResult {
    std::string name;
    std::string method;
    std::optional<int> statusCode;
    std::int64_t responseTime = 0;  // milliseconds
    bool passed = false;
    std::optional<std::string> error;
    std::optional<std::string> errorName;  // the transport failure's kind, "Incomplete Response"
    bool notSent = false;                  // the request never left
    std::vector<RunnerMcpTestResult> tests;

    bool operator==(const RunnerMcpRunResult&) const = default;
    Json toJson() const;
};

struct RunnerMcpRunSummary {
    int success = 0;
    int failure = 0;
    int total = 0;
    int notSent = 0;      // of the failures, the requests that never left
    double duration = 0;  // seconds
    int passedTests = 0;
    int failedTests = 0;
    int totalTests = 0;

    bool operator==(const RunnerMcpRunSummary&) const = default;
    Json toJson() const;
};

struct RunnerMcpRunState {
    McpRunStatus status = McpRunStatus::running;
    std::vector<RunnerMcpRunResult> results;
    std::optional<RunnerMcpRunSummary> summary;
    std::optional<std::string> error;  // sanitised
};

// What agents know of the runs they started, for as long as the server runs: only the latest
// run of each preset is kept. UI loop only.
class RunnerMcpRunStore {
public:
    void startRun(std::int64_t presetId, const std::string& runId);
    const RunnerMcpRunState* getRun(const std::string& runId) const;
    // Only while the run is known and running.
    void appendResult(const std::string& runId, RunnerMcpRunResult result);
    void completeRun(const std::string& runId, RunnerMcpRunSummary summary);
    void failRun(const std::string& runId, const std::string& message);
    void clear();

private:
    std::map<std::string, RunnerMcpRunState> runs_;
    std::map<std::int64_t, std::string> latestByPreset_;
};

}  // namespace tolvo::mcp
