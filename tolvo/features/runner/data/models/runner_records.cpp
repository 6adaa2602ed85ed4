#include "features/runner/data/models/runner_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/cli/tolvo_cli.h"
#include "features/scripts/data/models/iso_time.h"

namespace tolvo {

std::string_view runnerModeName(RunnerMode mode) {
    return mode == RunnerMode::parallel ? "parallel" : "sequential";
}

std::string_view runnerModeLabel(RunnerMode mode) {
    return mode == RunnerMode::parallel ? "Parallel" : "Sequential";
}

RunnerMode runnerModeFromName(std::string_view name) {
    return name == "parallel" ? RunnerMode::parallel : RunnerMode::sequential;
}

std::string_view runnerStatusName(RunnerStatus status) {
    switch (status) {
        case RunnerStatus::idle:
            return "idle";
        case RunnerStatus::running:
            return "running";
        case RunnerStatus::completed:
            return "completed";
        case RunnerStatus::cancelled:
            return "cancelled";
        case RunnerStatus::error:
            return "error";
    }
    return "idle";
}

std::string_view runnerStatusLabel(RunnerStatus status) {
    switch (status) {
        case RunnerStatus::idle:
            return "Idle";
        case RunnerStatus::running:
            return "Running";
        case RunnerStatus::completed:
            return "Completed";
        case RunnerStatus::cancelled:
            return "Cancelled";
        case RunnerStatus::error:
            return "Error";
    }
    return "Idle";
}

namespace {

// 1.5 -> "1.5", 2 -> "2.0".
std::string shortestDecimal(double value) {
    char text[64];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    std::string out = text;
    if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
    return out;
}

Json idArray(const std::vector<std::int64_t>& ids) {
    Json out = Json::array();
    for (const auto id : ids) out.push_back(id);
    return out;
}

}  // namespace

RunnerConfig RunnerConfig::copyWith(RunnerConfigChanges changes) const {
    RunnerConfig next = *this;
    if (changes.mode) next.mode = *changes.mode;
    if (changes.delaySeconds) next.delaySeconds = *changes.delaySeconds;
    if (changes.selectedRequestIds) next.selectedRequestIds = std::move(*changes.selectedRequestIds);
    next.iterations = 1;
    return next;
}

Json RunnerConfig::toJson() const {
    return Json{{"mode", runnerModeName(mode)},
                {"delaySeconds", delaySeconds},
                {"selectedRequestIds", idArray(selectedRequestIds)},
                {"iterations", 1}};
}

std::string RunnerConfig::toString() const {
    std::string out = "RunnerConfig(mode: " + std::string(runnerModeLabel(mode));
    if (mode == RunnerMode::sequential && delaySeconds > 0) out += ", delay: " + shortestDecimal(delaySeconds) + "s";
    if (!selectedRequestIds.empty()) out += ", selected: " + std::to_string(selectedRequestIds.size());
    return out + ")";
}

std::optional<std::string> runnerConfigProblem(const RunnerConfig& config) {
    if (std::isnan(config.delaySeconds) || config.delaySeconds < 0)
        return "The delay between requests cannot be negative.";
    if (std::isinf(config.delaySeconds)) return "The delay between requests must be a number of seconds.";
    // A run that reports no result for the tool's limit is stopped: with such a delay it never ends.
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(TolvoCli::kRunLimit).count();
    if (config.mode == RunnerMode::sequential && config.delaySeconds >= static_cast<double>(limit))
        return "A delay of " + std::to_string(limit) + " seconds or more cannot finish: a run is stopped after " +
               std::to_string(limit) + " seconds without a result.";
    return std::nullopt;
}

int RunnerRequestResult::passedTestCount() const {
    int n = 0;
    for (const auto& t : testResults) n += t.passed ? 1 : 0;
    return n;
}

int RunnerRequestResult::failedTestCount() const {
    return static_cast<int>(testResults.size()) - passedTestCount();
}

Json RunnerRequestResult::toJson() const {
    Json out{{"requestId", requestId},   {"requestName", requestName}, {"method", method},  {"url", url},
             {"statusCode", statusCode}, {"durationMs", durationMs()}, {"success", success}};
    if (error) out["error"] = *error;
    if (errorName) out["errorName"] = *errorName;
    if (notSent) out["notSent"] = true;
    Json tests = Json::array();
    for (const auto& t : testResults) tests.push_back(t.toJson());
    out["testResults"] = std::move(tests);
    Json console = Json::array();
    for (const auto& c : consoleOutput) console.push_back(c.toJson());
    out["consoleOutput"] = std::move(console);
    if (responseSize) out["responseSize"] = *responseSize;
    out["orderIndex"] = orderIndex;
    out["startedAt"] = isoLocalTimestamp(startedAt);
    if (completedAt) out["completedAt"] = isoLocalTimestamp(*completedAt);
    return out;
}

std::string RunnerRequestResult::toString() const {
    std::string out = std::string("[") + (success ? "SUCCESS" : "FAILED") + "] " + method + " " + requestName + " (" +
                      std::to_string(statusCode) + ") " + std::to_string(durationMs()) + "ms";
    if (hasTests())
        out += " (" + std::to_string(passedTestCount()) + "/" + std::to_string(testResults.size()) + " tests)";
    if (error) out += " - " + *error;
    return out;
}

RunnerProgress RunnerProgress::running(int totalRequests, RunnerTime startedAt) {
    RunnerProgress p;
    p.totalRequests = totalRequests;
    p.status = RunnerStatus::running;
    p.startedAt = startedAt;
    return p;
}

RunnerProgress RunnerProgress::nothingToRun() {
    return failed("No requests to execute");
}

RunnerProgress RunnerProgress::failed(std::string message) {
    RunnerProgress p;
    p.status = RunnerStatus::error;
    p.errorMessage = std::move(message);
    return p;
}

RunnerProgress RunnerProgress::copyWith(RunnerStatus nextStatus, std::optional<RunnerTime> nextCompletedAt) const {
    RunnerProgress p = *this;
    p.status = nextStatus;
    p.completedAt = nextCompletedAt;
    return p;
}

int RunnerProgress::notSentRequests() const {
    return static_cast<int>(
        std::count_if(results.begin(), results.end(), [](const RunnerRequestResult& r) { return r.notSent; }));
}

// A request whose script failed counts as one failed test: the tests it did not reach would
// otherwise leave the totals all passed.
int RunnerProgress::totalTests() const {
    int n = 0;
    for (const auto& r : results) n += static_cast<int>(r.testResults.size()) + (r.scriptError ? 1 : 0);
    return n;
}

int RunnerProgress::totalPassedTests() const {
    int n = 0;
    for (const auto& r : results) n += r.passedTestCount();
    return n;
}

int RunnerProgress::totalFailedTests() const {
    int n = 0;
    for (const auto& r : results) n += r.failedTestCount() + (r.scriptError ? 1 : 0);
    return n;
}

// Of the requests that left: one that never did took no time, and would pull the average down.
std::chrono::milliseconds RunnerProgress::averageDuration() const {
    std::int64_t sum = 0, sent = 0;
    for (const auto& r : results) {
        if (r.notSent) continue;
        sum += r.duration.count();
        ++sent;
    }
    if (sent == 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(sum / sent);
}

std::chrono::milliseconds RunnerProgress::elapsedTime(RunnerTime now) const {
    if (!startedAt) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(completedAt.value_or(now) - *startedAt);
}

Json RunnerProgress::toJson() const {
    Json out{{"totalRequests", totalRequests},
             {"completedRequests", completedRequests},
             {"passedRequests", passedRequests},
             {"failedRequests", failedRequests},
             {"totalDurationMs", totalDuration.count()}};
    Json list = Json::array();
    for (const auto& r : results) list.push_back(r.toJson());
    out["results"] = std::move(list);
    out["status"] = runnerStatusName(status);
    if (errorMessage) out["errorMessage"] = *errorMessage;
    if (currentRequestIndex) out["currentRequestIndex"] = *currentRequestIndex;
    if (currentRequestName) out["currentRequestName"] = *currentRequestName;
    if (startedAt) out["startedAt"] = isoLocalTimestamp(*startedAt);
    if (completedAt) out["completedAt"] = isoLocalTimestamp(*completedAt);
    out["currentIteration"] = 1;
    out["totalIterations"] = 1;
    return out;
}

std::string RunnerProgress::toString() const {
    return "RunnerProgress(" + std::string(runnerStatusLabel(status)) + ", " + std::to_string(completedRequests) + "/" +
           std::to_string(totalRequests) + " - " + std::to_string(passedRequests) + " passed, " +
           std::to_string(failedRequests) + " failed, " + std::to_string(totalDuration.count()) + "ms)";
}

std::string formatRunnerDuration(std::chrono::milliseconds duration) {
    const auto ms = std::max<std::int64_t>(0, duration.count());
    if (ms < 1000) return std::to_string(ms) + "ms";
    if (ms < 60000) return std::to_string(ms / 1000) + "." + std::to_string((ms % 1000) / 100) + "s";
    return std::to_string(ms / 60000) + "m " + std::to_string((ms % 60000) / 1000) + "s";
}

}  // namespace tolvo
