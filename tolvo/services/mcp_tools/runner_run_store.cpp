/*
 * Keeps agents' runs in memory and renders their results and summaries as JSON. startRun files a
 * run under its preset and drops the preset's previous one; appendResult then collects results
 * until completeRun or failRun ends the run, and getRun reads the state back. The two maps move
 * together: latestByPreset_ names the run id that runs_ holds for a preset, so a change to one
 * needs the matching change to the other. Reports for an id no longer held are ignored, so a
 * replaced run that is still executing goes unrecorded.
 */
#include "services/mcp_tools/runner_run_store.h"

#include "core/logging/app_logger.h"
#include "core/mcp/security/sensitive_data_redactor.h"

namespace tolvo::mcp {
namespace {

const AppLogger& logger() {
    static const AppLogger log = AppLogger::shared().scoped("mcp", "RunnerMcpRunStore");
    return log;
}

}  // namespace

Json RunnerMcpRunResult::toJson() const {
    Json out = Json::object();
    out["name"] = name;
    out["method"] = method;
    if (statusCode) out["statusCode"] = *statusCode;
    out["responseTime"] = responseTime;
    out["passed"] = passed;
    if (error && !error->empty()) out["error"] = *error;
    if (errorName) out["errorName"] = *errorName;
    if (notSent) out["notSent"] = true;
    if (!tests.empty()) {
        Json list = Json::array();
        for (const auto& t : tests) {
            Json entry = Json::object();
            entry["name"] = t.name;
            entry["passed"] = t.passed;
            if (!t.passed && t.error) entry["error"] = *t.error;
            list.push_back(std::move(entry));
        }
        out["tests"] = std::move(list);
    }
    return out;
}

Json RunnerMcpRunSummary::toJson() const {
    Json out = Json::object();
    out["success"] = success;
    out["failure"] = failure;
    out["total"] = total;
    if (notSent > 0) out["notSent"] = notSent;
    out["duration"] = duration;
    if (totalTests > 0) {
        Json tests = Json::object();
        tests["passed"] = passedTests;
        tests["failed"] = failedTests;
        tests["total"] = totalTests;
        out["tests"] = std::move(tests);
    }
    return out;
}

void RunnerMcpRunStore::startRun(std::int64_t presetId, const std::string& runId) {
    // The old id is needed for the erase, so this comes before the entry is overwritten; in the
    // other order the old run would stay in runs_ with nothing pointing to it.
    if (const auto it = latestByPreset_.find(presetId); it != latestByPreset_.end()) runs_.erase(it->second);
    latestByPreset_[presetId] = runId;
    runs_[runId] = RunnerMcpRunState{};
    logger().debug("startRun", {.metadata = LogMetadata{{"runId", runId}, {"presetId", std::to_string(presetId)}}});
}

// The pointer leads into the map: it stays valid while other runs are added, but not past a
// startRun for the same preset or a clear.
const RunnerMcpRunState* RunnerMcpRunStore::getRun(const std::string& runId) const {
    const auto it = runs_.find(runId);
    return it == runs_.end() ? nullptr : &it->second;
}

void RunnerMcpRunStore::appendResult(const std::string& runId, RunnerMcpRunResult result) {
    const auto it = runs_.find(runId);
    // A result that arrives after completeRun or failRun is dropped, so the list matches the state
    // the run ended with.
    if (it == runs_.end() || it->second.status != McpRunStatus::running) return;
    it->second.results.push_back(std::move(result));
}

void RunnerMcpRunStore::completeRun(const std::string& runId, RunnerMcpRunSummary summary) {
    const auto it = runs_.find(runId);
    if (it == runs_.end()) return;
    logger().debug("completeRun", {.metadata = LogMetadata{
                                       {"runId", runId}, {"success", summary.success}, {"failure", summary.failure}}});
    it->second.status = McpRunStatus::completed;
    it->second.summary = summary;
}

void RunnerMcpRunStore::failRun(const std::string& runId, const std::string& message) {
    const auto it = runs_.find(runId);
    if (it == runs_.end()) return;
    it->second.status = McpRunStatus::failed;
    it->second.error = McpSensitiveDataRedactor::sanitizeErrorMessage(message);
    logger().debug("failRun", {.metadata = LogMetadata{{"runId", runId}}});
}

void RunnerMcpRunStore::clear() {
    const auto n = runs_.size();
    runs_.clear();
    latestByPreset_.clear();
    if (n > 0) logger().info("Cleared " + std::to_string(n) + " MCP run(s) (workspace switch / logout)");
}

}  // namespace tolvo::mcp
