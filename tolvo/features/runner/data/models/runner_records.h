#pragma once

// The records every layer of the collection runner passes around: how to run (RunnerConfig), a
// request loaded for a run (LoadedRequest), one request's outcome (RunnerRequestResult) and one
// immutable snapshot of a whole run (RunnerProgress).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/scripts/data/models/console_entry.h"
#include "features/scripts/data/models/test_result.h"
#include "model/json_read.h"
#include "model/request_data.h"

namespace tolvo {

enum class RunnerMode { sequential, parallel };
enum class RunnerStatus { idle, running, completed, cancelled, error };

std::string_view runnerModeName(RunnerMode mode);
std::string_view runnerModeLabel(RunnerMode mode);  // "Sequential"
// Unknown text reads as sequential.
RunnerMode runnerModeFromName(std::string_view name);
std::string_view runnerStatusName(RunnerStatus status);
std::string_view runnerStatusLabel(RunnerStatus status);  // "Completed"

using RunnerTime = std::chrono::system_clock::time_point;

struct RunnerConfigChanges {
    std::optional<RunnerMode> mode{};
    std::optional<double> delaySeconds{};
    std::optional<std::vector<std::int64_t>> selectedRequestIds{};
};

struct RunnerConfig {
    RunnerMode mode = RunnerMode::sequential;
    double delaySeconds = 0.0;
    // In run order; empty: every request of the node.
    std::vector<std::int64_t> selectedRequestIds{};
    int iterations = 1;

    bool operator==(const RunnerConfig&) const = default;
    bool hasSelectedRequests() const { return !selectedRequestIds.empty(); }
    RunnerConfig copyWith(RunnerConfigChanges changes) const;
    Json toJson() const;
    std::string toString() const;
};

// The text that refuses a configuration the command-line tool would refuse, if any.
std::optional<std::string> runnerConfigProblem(const RunnerConfig& config);

struct LoadedRequest {
    std::int64_t id = 0;
    std::string name{};
    std::string method{};
    std::string url{};
    std::string parentName{};
    double sortOrder = 0.0;
    RequestData request{};

    bool operator==(const LoadedRequest&) const = default;
};

struct RunnerRequestResult {
    std::int64_t requestId = 0;
    std::string requestName{};
    std::string method{};
    std::string url{};
    int statusCode = 0;  // 0: no response
    std::chrono::milliseconds duration{0};
    bool success = false;
    std::optional<std::string> error{};
    // With a transport failure, its kind as tolvo-cli names it ("Incomplete Response").
    std::optional<std::string> errorName{};
    // The request never left: refused before any connection (an unresolved variable in its URL,
    // a header that cannot be sent). A request that left and got no usable answer failed.
    bool notSent = false;
    // The request's scripts failed: what the first failure said.
    std::optional<std::string> scriptError{};
    std::vector<TestResult> testResults{};
    std::vector<ConsoleEntry> consoleOutput{};
    std::optional<std::int64_t> responseSize{};
    int orderIndex = 0;
    RunnerTime startedAt{};
    std::optional<RunnerTime> completedAt{};

    bool operator==(const RunnerRequestResult&) const = default;
    std::int64_t durationMs() const { return duration.count(); }
    int passedTestCount() const;
    int failedTestCount() const;
    bool hasTests() const { return !testResults.empty(); }
    Json toJson() const;
    std::string toString() const;
};

struct RunnerProgress {
    int totalRequests = 0;
    int completedRequests = 0;
    int passedRequests = 0;
    int failedRequests = 0;
    std::chrono::milliseconds totalDuration{0};
    std::vector<RunnerRequestResult> results{};
    RunnerStatus status = RunnerStatus::idle;
    std::optional<std::string> errorMessage{};
    std::optional<int> currentRequestIndex{};
    std::optional<std::string> currentRequestName{};
    std::optional<RunnerTime> startedAt{};
    std::optional<RunnerTime> completedAt{};
    int currentIteration = 1;
    int totalIterations = 1;

    bool operator==(const RunnerProgress&) const = default;

    static RunnerProgress running(int totalRequests, RunnerTime startedAt);
    // The snapshot of a run that had nothing to run.
    static RunnerProgress nothingToRun();
    static RunnerProgress failed(std::string message);
    RunnerProgress copyWith(RunnerStatus status, std::optional<RunnerTime> completedAt) const;

    bool isFinished() const {
        return status == RunnerStatus::completed || status == RunnerStatus::cancelled || status == RunnerStatus::error;
    }
    // Of the failed requests, those that never left.
    int notSentRequests() const;
    // Each request whose script failed adds one failed test.
    int totalTests() const;
    int totalPassedTests() const;
    int totalFailedTests() const;
    std::chrono::milliseconds averageDuration() const;
    std::chrono::milliseconds elapsedTime(RunnerTime now) const;
    Json toJson() const;
    std::string toString() const;
};

// "850ms", "12.3s", "2m 5s".
std::string formatRunnerDuration(std::chrono::milliseconds duration);

}  // namespace tolvo
