#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "core/future.h"
#include "core/mcp/mcp_hooks.h"
#include "core/mcp/mcp_protocol.h"
#include "data/sql_value.h"
#include "features/scripts/domain/services/script_runtime_variables.h"
#include "services/mcp/mcp_confirmation.h"

namespace tolvo {
class CollectionRepository;
class ICookieRepository;
class EnvironmentRepository;
class RequestRepository;
class ResponseHistoryRepository;
class RunnerExecutionQueue;
class RunScriptVariables;
class TolvoCli;
}  // namespace tolvo

namespace tolvo::mcp {

class McpEntityResolver;
class McpWorkspaceUi;
class RunnerMcpRunStore;

// What the application's tools are built with, once per server start.
struct McpToolDependencies {
    std::shared_ptr<CollectionRepository> collections;
    std::shared_ptr<EnvironmentRepository> environments;
    std::shared_ptr<RequestRepository> requests;
    std::shared_ptr<McpEntityResolver> resolver;
    WorkspaceIdGetter workspaceId;
    // Nothing when there is no window (the write tools then answer that the UI is unavailable).
    std::shared_ptr<McpWorkspaceUi> ui;
    std::shared_ptr<ResponseHistoryRepository> history{};
    std::function<std::optional<std::int64_t>()> activeEnvironmentId{};
    // The command-line tool for cURL parsing and imports; the installed one when not given.
    TolvoCli* cli = nullptr;
    // What agents learn of the runs they start; emptied whenever the server stops.
    std::shared_ptr<RunnerMcpRunStore> runs{};
    // The application's run queue; the installed one when not given.
    RunnerExecutionQueue* runQueue = nullptr;
    // What "now" is for the windows of the history tools; the system clock when not given.
    const Clock* clock = nullptr;
    // The workspace's cookie jar, where the cookies of a sent cURL command are kept; none keeps them nowhere.
    std::shared_ptr<ICookieRepository> cookies{};
    // What scripts set for the session and did not store; every later send of the workspace reads
    // these over the stored values. None leaves the stored values alone.
    const ScriptRuntimeVariables* sessionVariables = nullptr;
    // The same for the runs an agent starts: what they start from, and where what their scripts
    // set goes, as for the user's own runs. None: a run's values stay in the run.
    const RunScriptVariables* runScriptVariables = nullptr;
};

// A tool made of its description and one function.
class McpFunctionTool : public McpTool {
public:
    using Call = std::function<Future<McpToolResult>(const Json& arguments)>;
    McpFunctionTool(McpToolDescription description, Call call)
        : description_(std::move(description)), call_(std::move(call)) {}
    const McpToolDescription& description() const override { return description_; }
    Future<McpToolResult> call(const Json& arguments) override { return call_(arguments); }

private:
    McpToolDescription description_;
    Call call_;
};

namespace tool {

inline std::shared_ptr<McpTool> make(McpToolDescription description, McpFunctionTool::Call call) {
    return std::make_shared<McpFunctionTool>(std::move(description), std::move(call));
}

// Work that reads or writes the database, run off the event loop.
template <class F>
Future<McpToolResult> offLoop(F f) {
    return runInBackground(std::move(f));
}

inline Future<McpToolResult> ready(McpToolResult result) {
    return makeReadyFuture(std::move(result));
}

inline Json property(const char* type, const std::string& description) {
    return Json{{"type", type}, {"description", description}};
}

inline Json schema(Json properties, std::optional<std::vector<std::string>> required = std::vector<std::string>{}) {
    Json out = Json::object();
    out["type"] = "object";
    out["properties"] = std::move(properties);
    if (required) out["required"] = *required;
    return out;
}

// An argument that must be a text when given: nothing when absent or null; another type fails the call.
inline std::optional<std::string> text(const Json& args, const char* key) {
    if (!args.is_object() || !args.contains(key) || args[key].is_null()) return std::nullopt;
    if (!args[key].is_string()) throw std::invalid_argument(std::string("`") + key + "` must be a string");
    return args[key].get<std::string>();
}

// A text argument when it is a non-empty text; anything else reads as absent.
inline std::string nonEmpty(const Json& args, const char* key) {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return {};
    return args[key].get<std::string>();
}

inline Json member(const Json& args, const char* key) {
    return args.is_object() && args.contains(key) ? args[key] : Json();
}

inline bool isBlank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

inline std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A stored time as payloads carry it: "2025-03-01T09:15:00.000".
inline std::string isoTime(const db::DateTime& time) {
    auto text = time.toString();
    if (const auto space = text.find(' '); space != std::string::npos) text[space] = 'T';
    return text;
}

// Length in UTF-16 units, as the limits count them.
std::size_t utf16Length(const std::string& text);

inline constexpr const char* kNoWorkspace = "No workspace is currently loaded.";
inline constexpr const char* kDenied = "User denied the action.";
inline constexpr const char* kNoWindow = "The action was not taken: Tolvo has no window open to ask the user in.";

// `result` carrying the user's answer for the audit log.
inline McpToolResult withConfirmation(McpToolResult result, McpConfirmationRecord record) {
    auto extras = result.auditExtras.value_or(McpToolAuditExtras{});
    extras.confirmation = std::move(record);
    result.auditExtras = std::move(extras);
    return result;
}

inline std::string outcomeText(McpConfirmationResponse response) {
    switch (response) {
        case McpConfirmationResponse::approved:
            return "approved";
        case McpConfirmationResponse::denied:
            return "denied";
        case McpConfirmationResponse::timedOut:
            return "timed out";
        case McpConfirmationResponse::mainAppUnresponsive:
            break;
    }
    return "no window";
}

// What an agent is told when the action was not taken: the user's refusal, a question nobody
// answered in time, or no window to ask in are three different things.
inline std::string refusalText(McpConfirmationResponse response) {
    switch (response) {
        case McpConfirmationResponse::timedOut:
            return "The user did not answer within " + std::to_string(kUserAnswerLimit.count()) +
                   " seconds, so the action was not taken. Ask again when the user is there.";
        case McpConfirmationResponse::mainAppUnresponsive:
            return kNoWindow;
        case McpConfirmationResponse::approved:
        case McpConfirmationResponse::denied:
            break;
    }
    return kDenied;
}

// Asks the user (with `blocks` shown whole below the summary), then runs `next`; anything but
// approval ends with `refusalText`. A question the user saw (not one auto-approve answered) goes
// into the audit log with its answer.
inline Future<McpToolResult> afterApproval(const std::string& summary, const std::string& title,
                                           const std::string& toolName, bool alwaysConfirm,
                                           std::function<Future<McpToolResult>()> next,
                                           std::vector<McpConfirmationBlock> blocks = {}) {
    const bool asked = alwaysConfirm || !McpConfirmation::answersWithoutAsking();
    return McpConfirmation::requestWithResponse(summary, title, toolName, alwaysConfirm, std::move(blocks))
        .then([next = std::move(next), title, asked](McpConfirmationResponse response) -> Future<McpToolResult> {
            auto recorded = [title, asked, response](McpToolResult result) {
                return asked ? withConfirmation(std::move(result), {.title = title, .outcome = outcomeText(response)})
                             : result;
            };
            if (response != McpConfirmationResponse::approved)
                return ready(recorded(McpToolResult::error(refusalText(response))));
            return next().then(recorded);
        });
}

// The outcome of `call`, whatever it is (done, denied, failed), carrying `secrets` for the audit
// log: values the tool knows to be secret that the call's arguments may hold.
inline Future<McpToolResult> withAuditSecrets(Future<McpToolResult> call, std::vector<std::string> secrets) {
    std::erase_if(secrets, [](const std::string& s) { return s.empty(); });
    if (secrets.empty()) return call;
    return call.then([secrets = std::move(secrets)](McpToolResult result) {
        auto extras = result.auditExtras.value_or(McpToolAuditExtras{});
        extras.secretValues.insert(extras.secretValues.end(), secrets.begin(), secrets.end());
        result.auditExtras = std::move(extras);
        return result;
    });
}

}  // namespace tool

// The tools in their listing order, after ping (which the server registers itself).
std::vector<std::shared_ptr<McpTool>> buildReadTools(const McpToolDependencies& deps);
std::vector<std::shared_ptr<McpTool>> buildCreateTools(const McpToolDependencies& deps);
std::vector<std::shared_ptr<McpTool>> buildUpdateTools(const McpToolDependencies& deps);
std::vector<std::shared_ptr<McpTool>> buildDeleteTools(const McpToolDependencies& deps);
std::vector<std::shared_ptr<McpTool>> buildExecutionTools(const McpToolDependencies& deps);
std::vector<std::shared_ptr<McpTool>> buildRunnerTools(const McpToolDependencies& deps);
std::vector<std::shared_ptr<McpTool>> buildJsonShapeTools(const McpToolDependencies& deps);
std::vector<std::shared_ptr<McpTool>> buildHistoryTools(const McpToolDependencies& deps);
// save_readiness_report, list_readiness_reports and get_readiness_report.
std::vector<std::shared_ptr<McpTool>> buildReadinessTools(const McpToolDependencies& deps);
// audit_agent_readiness, listed among the briefs.
std::shared_ptr<McpTool> buildReadinessAuditTool(const McpToolDependencies& deps);
// analyze_response and generate_test_script, which ask the calling client's model when they can.
std::vector<std::shared_ptr<McpTool>> buildSamplingTools(const McpToolDependencies& deps);
// security_audit, optimize_request and debug_api_error, then generate_tests and
// generate_collection_from_code (audit_agent_readiness goes between the two groups).
std::vector<std::shared_ptr<McpTool>> buildPromptTools(const McpToolDependencies& deps);

}  // namespace tolvo::mcp
