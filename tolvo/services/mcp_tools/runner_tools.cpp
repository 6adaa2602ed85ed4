// list_presets, get_run_status and execute_preset: agents see the runner presets of the shared
// collections and start them in the application's run queue; what they learn of a run is kept
// in the run store, without URLs or bodies.
#include <charconv>

#include "common/crypto/digest.h"
#include "core/cli/tolvo_cli.h"
#include "core/logging/app_logger.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "features/runner/data/repositories/runner_preset_repository.h"
#include "repository/collections/collection_repository.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/runner_presets.h"
#include "services/mcp_tools/runner_run_store.h"
#include "services/mcp_tools/tool_support.h"
#include "services/runner/runner_execution_queue.h"
#include "services/runner/runner_execution_service.h"

namespace tolvo::mcp {
namespace {

// Picks by component name: "ListPresetsTool" gets the list logger, and a different name gets the
// execute logger. Both are built on the first call.
const AppLogger& logger(const char* component) {
    static const AppLogger list = AppLogger::shared().scoped("mcp", "ListPresetsTool");
    static const AppLogger execute = AppLogger::shared().scoped("mcp", "ExecutePresetTool");
    return std::string_view(component) == "ListPresetsTool" ? list : execute;
}

// Captures the collections handle and not the database itself, so the database is looked up each
// time the getter is called. The getter does not depend on `deps` outliving this call.
WorkspaceDatabaseGetter databaseOf(const McpToolDependencies& deps) {
    return [collections = deps.collections] { return collections->database(); };
}

// Decimal with an optional sign, or 0x-prefixed hexadecimal; blanks around it ignored.
std::optional<std::int64_t> parseId(const std::string& raw) {
    // The sign and the 0x prefix are taken off by hand because std::from_chars reads neither a
    // plus sign nor a prefix. " -0x1F " is trimmed, marked negative, read from "1F" in base 16 as
    // 31 and returned as -31.
    const auto text = tool::trimmed(raw);
    if (text.empty()) return std::nullopt;
    std::size_t at = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        at = 1;
    }
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" therefore stays in base 10, where
    // the parse stops at the "x" and the text is refused.
    if (text.size() > at + 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    std::uint64_t value = 0;
    const auto* first = text.data() + at;
    const auto* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, base);
    // The whole text must be consumed: "12ab" stops early and gives nothing. As the target type is
    // unsigned, a second sign such as "--5" is refused too.
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    // The magnitude is capped at the largest signed value, 9223372036854775807, so the cast and
    // the negation below cannot overflow.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    const auto signedValue = static_cast<std::int64_t>(value);
    return negative ? -signedValue : signedValue;
}

// An id argument as the other tools hand ids out, a decimal text ("1234567890123456789"), or a JSON
// number: a 64-bit id as a number loses its last digits in a JavaScript client, so the text is
// the form to use.
std::optional<std::int64_t> idArgument(const Json& args, const char* key) {
    // Three outcomes: a missing, null or blank argument means "no filter", a readable id is
    // returned, and the rest throws. So "abc", 1.5 or true end in the exception and are not taken
    // for an absent filter.
    const auto& v = tool::member(args, key);
    if (v.is_null()) return std::nullopt;
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_string()) {
        if (tool::isBlank(v.get<std::string>())) return std::nullopt;
        if (const auto id = parseId(v.get<std::string>())) return id;
    }
    throw std::invalid_argument(std::string("`") + key + "` must be an id (its decimal text, as the tools give it)");
}

// Ids go out as decimal text, the form idArgument and parseId read back. Description, source ids
// and last-run time appear only when set, while the last-run counts are written in every row, also
// for a preset without a last-run time.
Json presetRow(const RunnerPreset& p) {
    Json row = Json::object();
    row["id"] = std::to_string(p.id);
    row["name"] = p.name;
    row["executionMode"] = std::string(presetExecutionModeName(p.executionMode));
    row["requestCount"] = p.selectedRequestIds.size();
    row["isDefault"] = p.isDefault;
    if (p.description && !p.description->empty()) row["description"] = *p.description;
    if (p.collectionId) row["collectionId"] = std::to_string(*p.collectionId);
    if (p.folderId) row["folderId"] = std::to_string(*p.folderId);
    if (p.lastRunAt) row["lastRunAt"] = tool::isoTime(*p.lastRunAt);
    row["lastRunSuccessCount"] = p.lastRunSuccessCount;
    row["lastRunFailureCount"] = p.lastRunFailureCount;
    row["lastRunTotalCount"] = p.lastRunTotalCount;
    return row;
}

// An empty text counts as no error, so the result's JSON has no blank "error" field. Other texts
// are sanitised here, before they reach the run store and through it the agent.
std::optional<std::string> sanitisedOrNone(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return McpSensitiveDataRedactor::sanitizeErrorMessage(*text);
}

// Reduces the runner's own result to the fields an agent may see; a new field reaches agents only
// if it is copied here and written by toJson. A status code of 0 becomes an absent one, so the
// JSON leaves "statusCode" out and does not show a 0.
RunnerMcpRunResult resultOf(const RunnerRequestResult& r) {
    RunnerMcpRunResult out{.name = r.requestName,
                           .method = r.method,
                           .statusCode = r.statusCode == 0 ? std::nullopt : std::optional<int>(r.statusCode),
                           .responseTime = r.durationMs(),
                           .passed = r.success,
                           .error = sanitisedOrNone(r.error),
                           .errorName = r.errorName,
                           .notSent = r.notSent,
                           .tests = {}};
    for (const auto& t : r.testResults) {
        out.tests.push_back({.name = t.name, .passed = t.passed, .error = sanitisedOrNone(t.error)});
    }
    return out;
}

// The total is the number of completed requests, not of selected ones: a preset of 10 requests
// that ended after 4 reports 4. The duration is turned into seconds, so a count of 1500 becomes
// 1.5. Test counts start at zero and are added up over the results below.
RunnerMcpRunSummary summaryOf(const RunnerProgress& p) {
    RunnerMcpRunSummary s{.success = p.passedRequests,
                          .failure = p.failedRequests,
                          .total = p.completedRequests,
                          .notSent = p.notSentRequests(),
                          .duration = static_cast<double>(p.totalDuration.count()) / 1000.0,
                          .passedTests = 0,
                          .failedTests = 0,
                          .totalTests = 0};
    for (const auto& r : p.results) {
        s.passedTests += r.passedTestCount();
        s.failedTests += r.failedTestCount();
        s.totalTests += static_cast<int>(r.testResults.size());
    }
    return s;
}

// The queued task of one agent's run; it calls `done` once, whatever happens.
void runInQueue(const McpToolDependencies& deps, const RunnerPreset& preset, std::int64_t ws, const std::string& runId,
                std::function<void()> done) {
    // The listeners below may run after this function has returned, so they capture copies and
    // shared state, never the `deps` reference.
    auto runs = deps.runs;
    struct Run {
        std::shared_ptr<RunnerExecutionService> service;
        std::size_t taken = 0;
        bool finished = false;
    };
    // Shared by the listeners and by finish, so that they agree on how many results were stored
    // and whether the run has ended.
    auto run = std::make_shared<Run>();
    // Ends the run once: the service is let go on a later turn, after its listener has returned.
    auto finish = [run, done] {
        // The flag lets a second ending through without effect, for example when onFailure has
        // fired and executeRequests then throws as well. Without it `done` would be called twice.
        if (run->finished) return;
        run->finished = true;
        // The progress listener captures `run`, and `run` owns the service, so this reset is also
        // what stops the two from keeping each other alive once the run is over.
        postToEventLoop([run] { run->service.reset(); });
        done();
    };
    // The store is updated before finish calls `done`, so whatever the queue does next,
    // get_run_status already shows the failure.
    const auto fail = [runs, runId, finish](const std::string& message) {
        runs->failRun(runId, message);
        finish();
    };
    try {
        // A collection takes precedence over a folder when a preset has both. With neither there
        // is nothing to run against; the run is then marked failed and `done` is still called,
        // because fail ends in finish.
        const auto node = preset.collectionId ? preset.collectionId : preset.folderId;
        if (!node) return fail("Preset has neither collectionId nor folderId \xE2\x80\x94 cannot run.");
        // Stored in `run` before executeRequests is called, so that even a listener invoked at
        // once finds the service there to be released.
        run->service = std::make_shared<RunnerExecutionService>(
            RunnerExecutorOptions{.database = databaseOf(deps),
                                  .cli = deps.cli ? deps.cli : &TolvoCli::instance(),
                                  .clock = &Clock::system(),
                                  .snapshotTimers = nullptr,
                                  .scriptVariables = deps.runScriptVariables});
        run->service->executeRequests(
            preset.toRunnerConfig(), *node, ws,
            RunnerStreamListener{.onProgress =
                                     [runs, runId, run, finish, fail](const RunnerProgress& p) {
                                         // Progress that comes after the end is ignored, as it
                                         // would otherwise append or complete a second time.
                                         if (run->finished) return;
                                         // Each progress report carries the results so far, and
                                         // `taken` marks how many were already stored. With taken
                                         // at 2 and 5 results, indexes 2, 3 and 4 are appended.
                                         // This must come before the status is handled: once
                                         // completeRun or failRun has run, the store refuses
                                         // further results, and the last ones would be lost.
                                         for (; run->taken < p.results.size(); ++run->taken) {
                                             runs->appendResult(runId, resultOf(p.results[run->taken]));
                                         }
                                         switch (p.status) {
                                             case RunnerStatus::completed:
                                                 runs->completeRun(runId, summaryOf(p));
                                                 return finish();
                                             case RunnerStatus::cancelled:
                                                 return fail("Run was cancelled.");
                                             case RunnerStatus::error:
                                                 return fail(p.errorMessage.value_or("Execution failed"));
                                             // In the other states the run goes on, so `done`
                                             // stays uncalled and the next report continues from
                                             // `taken`.
                                             default:
                                                 return;
                                         }
                                     },
                                 .onFailure =
                                     [runId, fail](std::exception_ptr e) {
                                         const auto text = exceptionMessage(e);
                                         logger("ExecutePresetTool")
                                             .warning(
                                                 "execute_preset background failure",
                                                 {.error = LogError(text), .metadata = LogMetadata{{"runId", runId}}});
                                         fail(text);
                                     }},
            preset.parallelLimit);
    } catch (const std::exception& e) {
        logger("ExecutePresetTool")
            .warning("execute_preset background failure",
                     {.error = LogError(e), .metadata = LogMetadata{{"runId", runId}}});
        // Covers what is thrown while the run is being set up or started; failures during the run
        // arrive through onFailure. Both go through fail, so the agent sees a failed run and not
        // one that stays "running".
        fail(e.what());
    }
}

std::shared_ptr<McpTool> listPresets(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["collectionId"] = tool::property("string", "Filter presets by collection ID (optional).");
    props["folderId"] = tool::property("string", "Filter presets by folder ID (optional).");
    McpToolDescription d{
        .name = "list_presets",
        .description =
            "List Runner presets in the active workspace. Optional collectionId / folderId filters narrow "
            "to presets bound to a specific source. Returns id, name, executionMode, requestCount, "
            "isDefault, last-run stats. No URLs or response bodies are exposed. Read-only \xE2\x80\x94 no "
            "confirmation required.",
        .inputSchema = tool::schema(props)};
    // The handler is called long after listPresets has returned, so it holds its own copy of
    // `deps`. The workspace and both ids are read before the work moves off the loop, which fixes
    // them for this call even if the user switches workspace meanwhile.
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) {
            return tool::ready(McpToolResult::error(
                "No workspace is currently loaded. Open a workspace in Tolvo before invoking this tool."));
        }
        const auto collectionId = idArgument(args, "collectionId");
        const auto folderId = idArgument(args, "folderId");
        return tool::offLoop([deps, collectionId, folderId, ws = *workspace] {
            std::vector<RunnerPreset> presets;
            try {
                auto repository = runnerPresets(deps);
                // One query is chosen, not an intersection: with both filters given, the
                // collection decides and the folder id is ignored.
                presets = collectionId ? repository.getPresetsForCollection(*collectionId)
                          : folderId   ? repository.getPresetsForFolder(*folderId)
                                       : repository.getPresetsForWorkspace(ws);
            } catch (const std::exception& e) {
                logger("ListPresetsTool").warning("Failed to load presets", {.error = LogError(e)});
                return McpToolResult::error(std::string("Failed to load presets: ") + e.what());
            }
            Json rows = Json::array();
            for (const auto& p : presets) {
                // The workspace id is passed only to the unfiltered query, so this check is what
                // keeps a collection or folder id of another workspace from listing its presets.
                if (p.workspaceId == ws && isPresetVisible(deps, p)) rows.push_back(presetRow(p));
            }
            // Taken before the rows are moved into the output, since a moved-from array no longer
            // has a count to rely on.
            const auto count = rows.size();
            Json out = Json::object();
            out["presets"] = std::move(rows);
            out["count"] = count;
            return McpToolResult::text(wireText(out));
        });
    });
}

std::shared_ptr<McpTool> getRunStatus(const McpToolDependencies& deps) {
    McpToolDescription d{
        .name = "get_run_status",
        .description =
            "Check the status of a Runner preset execution started via execute_preset. Returns running "
            "progress, the final summary, or a not_found state if the runId has expired. Read-only "
            "\xE2\x80\x94 no confirmation required.",
        .inputSchema = tool::schema(
            Json{{"runId",
                  tool::property("string", "The run ID returned by execute_preset when execution was started.")}},
            std::vector<std::string>{"runId"})};
    // Answers directly and not through offLoop, because the run store may be used on the UI loop
    // only.
    return tool::make(std::move(d), [runs = deps.runs](const Json& args) {
        const auto runId = tool::nonEmpty(args, "runId");
        if (runId.empty()) return tool::ready(McpToolResult::error("Missing or empty \"runId\" parameter."));
        Json out = Json::object();
        out["runId"] = runId;
        const auto* run = runs->getRun(runId);
        // Dereferences `run` without a check, so it may be called only in the branches below the
        // null test. It is a lambda so that the list is built only where it is sent.
        const auto results = [&] {
            Json list = Json::array();
            for (const auto& r : run->results) list.push_back(r.toJson());
            return list;
        };
        if (!run) {
            out["status"] = "not_found";
            out["error"] =
                "No run found with ID \"" + runId + "\". Run IDs are valid for the current app session only.";
        } else if (run->status == McpRunStatus::running) {
            out["status"] = "running";
            // A running run shows just the number of finished requests, for example {"completed":
            // 3}; their results follow once it has ended.
            out["progress"] = Json{{"completed", run->results.size()}};
        } else if (run->status == McpRunStatus::completed) {
            out["status"] = "completed";
            if (run->summary) out["summary"] = run->summary->toJson();
            out["results"] = results();
        } else {
            out["status"] = "failed";
            if (run->error) out["error"] = *run->error;
            // A failed or cancelled run still hands out the results collected before it stopped.
            if (!run->results.empty()) out["results"] = results();
        }
        return tool::ready(McpToolResult::text(wireText(out)));
    });
}

std::shared_ptr<McpTool> executePreset(const McpToolDependencies& deps) {
    McpToolDescription d{
        .name = "execute_preset",
        .description =
            "Execute a saved Runner preset \xE2\x80\x94 sends real HTTP requests to the target API. Returns "
            "immediately with a runId; execution continues in the background. Use get_run_status to "
            "check progress. Requires user confirmation. Response bodies are never included in results.",
        .inputSchema =
            tool::schema(Json{{"presetId", tool::property("integer", "ID of the Runner preset to execute.")}},
                         std::vector<std::string>{"presetId"})};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto& arg = tool::member(args, "presetId");
        std::int64_t presetId = 0;
        // The schema announces an integer, but decimal or hexadecimal text is read too, since
        // large ids lose digits as numbers in some clients. "12x" gives the invalid message, a
        // missing value the missing one.
        if (arg.is_number_integer()) {
            presetId = arg.get<std::int64_t>();
        } else if (arg.is_string()) {
            const auto parsed = parseId(arg.get<std::string>());
            if (!parsed) {
                return tool::ready(McpToolResult::error("Invalid \"presetId\" \xE2\x80\x94 expected integer."));
            }
            presetId = *parsed;
        } else {
            return tool::ready(McpToolResult::error("Missing or invalid \"presetId\" parameter."));
        }
        const auto ws = *workspace;
        // The lookup gives either a finished error or the preset, and the continuation tells them
        // apart by the variant's type. Nothing is recorded or queued at this stage.
        auto loaded = runInBackground([deps, presetId, ws]() -> std::variant<McpToolResult, RunnerPreset> {
            const auto preset = runnerPresets(deps).getPresetById(presetId);
            // A hidden preset is answered with the same words as a missing one, so the agent does
            // not learn that it exists. This is tested before the workspace, whose message would
            // give that away.
            if (!preset || !isPresetVisible(deps, *preset)) {
                return McpToolResult::error("Preset not found: " + std::to_string(presetId));
            }
            if (preset->workspaceId != ws) {
                return McpToolResult::error("Preset " + std::to_string(presetId) +
                                            " belongs to a different workspace and is not accessible from the "
                                            "active session.");
            }
            return *preset;
        });
        return loaded.then([deps, ws](const std::variant<McpToolResult, RunnerPreset>& v) -> Future<McpToolResult> {
            if (const auto* done = std::get_if<McpToolResult>(&v)) return tool::ready(*done);
            // This copy feeds both the approval text and the run, so what is executed has the
            // name, request count and mode the user was shown, even if the stored preset is edited
            // while the dialog is open.
            const auto preset = std::get<RunnerPreset>(v);
            const auto scope = preset.collectionId ? "Collection ID " + std::to_string(*preset.collectionId)
                               : preset.folderId   ? "Folder ID " + std::to_string(*preset.folderId)
                                                   : std::string("Workspace");
            const auto summary =
                "An AI assistant wants to send real HTTP requests using a Runner preset.\nPreset: " + preset.name +
                "\nRequests: " + std::to_string(preset.selectedRequestIds.size()) +
                "\nMode: " + (preset.executionMode == PresetExecutionMode::parallel ? "Parallel" : "Sequential") +
                "\nScope: " + scope;
            return tool::afterApproval(summary, "Execute Preset?", "execute_preset", true, [deps, preset, ws] {
                const auto runId = common::uuidV4();
                // The run is entered before it is queued: while it waits behind others,
                // get_run_status already finds it as "running", and the first result has a run to
                // be added to. It also replaces the preset's previous run.
                deps.runs->startRun(preset.id, runId);
                // A queue given in `deps` is preferred; without one the run joins the
                // application's shared queue.
                auto& queue = deps.runQueue ? *deps.runQueue : RunnerExecutionQueue::instance();
                queue.enqueue("MCP:" + preset.name, [deps, preset, ws, runId](std::function<void()> done) {
                    runInQueue(deps, preset, ws, runId, std::move(done));
                });
                // Answers without waiting for the queued task, so "running" here can also mean
                // that the run has yet to start.
                Json out = Json::object();
                out["runId"] = runId;
                out["presetId"] = std::to_string(preset.id);
                out["presetName"] = preset.name;
                out["status"] = "running";
                out["message"] = "Execution started \xE2\x80\x94 use get_run_status with runId to check progress.";
                return tool::ready(McpToolResult::text(wireText(out)));
            });
        });
    });
}

}  // namespace

std::vector<std::shared_ptr<McpTool>> buildRunnerTools(const McpToolDependencies& deps) {
    return {listPresets(deps), getRunStatus(deps), executePreset(deps)};
}

}  // namespace tolvo::mcp
