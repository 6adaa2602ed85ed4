/*
 * Answers reads of the runner's preset list, a single preset and the schedule list as JSON for AI
 * agents. A URI is first claimed by matchesUri; read then fixes the active workspace, moves to the
 * background and picks one of three static builders by URI. Each builder reads its repository
 * anew, leaves out what isPresetVisible hides and wraps its object through single. An empty result
 * means there is nothing to show under that URI, whatever the reason.
 */
#include "services/mcp_tools/runner_resource.h"

#include <charconv>
#include <map>

#include "core/logging/app_logger.h"
#include "core/mcp/mcp_protocol.h"
#include "features/runner/data/repositories/runner_preset_repository.h"
#include "features/runner/data/repositories/runner_schedule_repository.h"
#include "repository/collections/collection_repository.h"
#include "repository/common/entity_ids.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/runner_presets.h"

namespace tolvo::mcp {
namespace {

constexpr const char* kPresets = "tolvo://runner/presets";
// The list URI plus a slash. The list URI itself does not start with this, so list and detail
// cannot be confused.
constexpr const char* kPresetPrefix = "tolvo://runner/presets/";
constexpr const char* kSchedules = "tolvo://runner/schedules";

const AppLogger& logger() {
    // Created at first use and kept, so no logger is built during static initialisation.
    static const AppLogger log = AppLogger::shared().scoped("mcp", "RunnerResource");
    return log;
}

// Schedules hold plain time points while presets hold database times; this converts the former so
// both come out in the same format.
std::string isoTime(std::chrono::system_clock::time_point time) {
    return tool::isoTime(db::DateTime::fromTimePoint(time));
}

// The URI given here is repeated in the content, so the detail view passes the one that was
// requested.
McpResourceResult single(const std::string& uri, const Json& out) {
    return McpResourceResult{
        .contents = {McpResourceContent{.uri = uri, .text = wireText(out), .mimeType = "application/json"}}};
}

// Only a plain positive decimal names a preset.
std::optional<std::int64_t> positiveId(std::string_view text) {
    // The digit test comes first because from_chars alone would accept "-5". It also turns away
    // "+5", " 5" and "5/x"; leading zeros pass, so "007" means 7.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow 64 bits, which sets the error code, and 0 is refused as
    // well.
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

// The resource keeps no data between reads: its one member is the set of dependencies, and each
// read queries the database again.
class RunnerResource : public McpResource {
public:
    explicit RunnerResource(McpToolDependencies deps) : deps_(std::move(deps)) {}

    std::vector<McpResourceDescription> descriptions() const override {
        // With no active workspace nothing is offered, matching read, which would answer with
        // nothing.
        if (!deps_.workspaceId || !deps_.workspaceId()) return {};
        return {{.uri = kPresets,
                 .name = "Runner presets",
                 .description = "List of saved Runner presets in the active workspace. Each entry exposes id, name, "
                                "mode, request count, default flag, and last-run aggregates. URLs are NOT included.",
                 .mimeType = "application/json"},
                {.uri = "tolvo://runner/presets/{id}",
                 .name = "Runner preset detail",
                 .description = "Full configuration of a single preset — execution mode, delay, parallelLimit, "
                                "selected requests (name + method only), last-run stats. Variables are not resolved, "
                                "URLs not returned.",
                 .mimeType = "application/json"},
                {.uri = kSchedules,
                 .name = "Runner schedules",
                 .description = "Recurring-run schedules in the active workspace — interval, next run, last status, "
                                "consecutive failures.",
                 .mimeType = "application/json"}};
    }
    bool matchesUri(const std::string& uri) const override {
        // Anything after the prefix is claimed, even "abc". Whether it names a preset is settled
        // in read.
        return uri == kPresets || uri == kSchedules || uri.starts_with(kPresetPrefix);
    }
    Future<std::optional<McpResourceResult>> read(const std::string& uri) override {
        // The workspace is read before the work moves to the background, so a switch in the
        // meantime cannot mix two workspaces in one answer.
        const auto ws = deps_.workspaceId ? deps_.workspaceId() : std::nullopt;
        if (!ws) return makeReadyFuture(std::optional<McpResourceResult>());
        // deps is copied into the closure and this is not captured, so the resource may be
        // destroyed while a read is still running.
        return runInBackground([deps = deps_, ws = *ws, uri]() -> std::optional<McpResourceResult> {
            if (uri == kPresets) return presetList(deps, ws);
            if (uri == kSchedules) return scheduleList(deps, ws);
            // Expects a URI that matchesUri has accepted. Having ruled out both lists, what
            // remains starts with the prefix, and the text after it is the ID; substr would throw
            // on a URI shorter than the prefix.
            const auto id = positiveId(std::string_view(uri).substr(std::string_view(kPresetPrefix).size()));
            if (!id) return std::nullopt;
            return presetDetail(deps, ws, *id, uri);
        });
    }

private:
    static McpResourceResult presetList(const McpToolDependencies& deps, std::int64_t ws) {
        Json presets = Json::array();
        for (const auto& preset : runnerPresets(deps).getPresetsForWorkspace(ws)) {
            // The repository returns presets by workspace alone, so sharing is checked here for
            // each one.
            if (!isPresetVisible(deps, preset)) continue;
            Json row = Json::object();
            row["id"] = std::to_string(preset.id);
            row["name"] = preset.name;
            row["executionMode"] = std::string(presetExecutionModeName(preset.executionMode));
            // This is the number of requests selected in the preset. The detail view can list
            // fewer, because it leaves out deleted and unshared ones: 5 here may face 3 there.
            row["requestCount"] = preset.selectedRequestIds.size();
            row["isDefault"] = preset.isDefault;
            // Optional values are left out when unset rather than sent as null.
            if (preset.collectionId) row["collectionId"] = std::to_string(*preset.collectionId);
            if (preset.folderId) row["folderId"] = std::to_string(*preset.folderId);
            if (preset.lastRunAt) row["lastRunAt"] = tool::isoTime(*preset.lastRunAt);
            row["lastRunSuccessCount"] = preset.lastRunSuccessCount;
            row["lastRunFailureCount"] = preset.lastRunFailureCount;
            row["lastRunTotalCount"] = preset.lastRunTotalCount;
            // Gives the agent the exact URI to read next, for example the prefix followed by 12
            // for preset 12.
            row["detailUri"] = kPresetPrefix + std::to_string(preset.id);
            presets.push_back(std::move(row));
        }
        Json out = Json::object();
        out["workspaceId"] = std::to_string(ws);
        // The array is copied, not moved, so its size can still be read for the count, which
        // covers visible presets only.
        out["presets"] = presets;
        out["count"] = presets.size();
        return single(kPresets, out);
    }

    static std::optional<McpResourceResult> presetDetail(const McpToolDependencies& deps, std::int64_t ws,
                                                         std::int64_t id, const std::string& uri) {
        const auto preset = runnerPresets(deps).getPresetById(id);
        // The ID comes from the URI and may belong to another workspace: with workspace 4 active,
        // a preset of workspace 3 is not returned. A missing, foreign or hidden preset gives the
        // same empty answer.
        if (!preset || preset->workspaceId != ws || !isPresetVisible(deps, *preset)) return std::nullopt;
        Json selected = Json::array();
        for (const auto requestId : preset->selectedRequestIds) {
            // The guard is around a single request, so a failed lookup is logged and costs that
            // entry alone; the rest of the preset is still returned.
            try {
                const auto node = deps.collections->getNodeById(requestId);
                // Sharing is checked per request as well as per preset, because a preset bound to
                // no collection or folder is visible and may still select requests from a
                // collection that is not shared.
                if (!node || node->deletedAt || !deps.resolver->isUnderSharedCollection(requestId)) continue;
                selected.push_back(Json{{"id", std::to_string(requestId)}, {"name", node->name}});
            } catch (const std::exception& e) {
                logger().warning("Failed to load request name for preset detail",
                                 {.error = LogError(e), .metadata = {{"requestId", std::to_string(requestId)}}});
            }
        }
        Json out = Json::object();
        out["id"] = std::to_string(preset->id);
        out["name"] = preset->name;
        // An empty description is treated like a missing one.
        if (preset->description && !preset->description->empty()) out["description"] = *preset->description;
        out["workspaceId"] = std::to_string(preset->workspaceId);
        if (preset->collectionId) out["collectionId"] = std::to_string(*preset->collectionId);
        if (preset->folderId) out["folderId"] = std::to_string(*preset->folderId);
        out["executionMode"] = std::string(presetExecutionModeName(preset->executionMode));
        out["delayBetweenRequests"] = preset->delayBetweenRequests;
        out["parallelLimit"] = preset->parallelLimit;
        out["isDefault"] = preset->isDefault;
        out["selectedRequests"] = std::move(selected);
        if (preset->lastRunAt) out["lastRunAt"] = tool::isoTime(*preset->lastRunAt);
        out["lastRunSuccessCount"] = preset->lastRunSuccessCount;
        out["lastRunFailureCount"] = preset->lastRunFailureCount;
        out["lastRunTotalCount"] = preset->lastRunTotalCount;
        out["lastRunAvgResponseTime"] = preset->lastRunAvgResponseTime;
        out["createdAt"] = tool::isoTime(preset->createdAt);
        out["updatedAt"] = tool::isoTime(preset->updatedAt);
        return single(uri, out);
    }

    static McpResourceResult scheduleList(const McpToolDependencies& deps, std::int64_t ws) {
        // One clock serves both the repository and the relative text for the next run, so a clock
        // set in deps governs both.
        const Clock& clock = deps.clock ? *deps.clock : Clock::system();
        RunnerScheduleRepository schedules(RunnerScheduleRepositoryOptions{
            .database = [collections = deps.collections] { return collections->database(); },
            .newId = &newEntityId,
            .clock = &clock});
        auto presets = runnerPresets(deps);
        // Each preset is read once: its name, and whether its schedules may be shown.
        struct PresetSeen {
            std::optional<std::string> name;
            bool hidden = false;
        };
        // Remembers presets by ID for this one read: three schedules on the same preset cost one
        // lookup and one visibility check.
        std::map<std::int64_t, PresetSeen> seen;
        Json rows = Json::array();
        for (const auto& schedule : schedules.getForWorkspace(ws)) {
            auto found = seen.find(schedule.presetId);
            if (found == seen.end()) {
                PresetSeen entry;
                try {
                    // A schedule can refer to a preset that is not found. Its name then stays
                    // unset and the row goes out without presetName.
                    if (const auto preset = presets.getPresetById(schedule.presetId)) {
                        entry.name = preset->name;
                        entry.hidden = !isPresetVisible(deps, *preset);
                    }
                } catch (const std::exception&) {
                    // The name stays out; the schedule is still listed.
                }
                // found must point at the new entry, since the code below reads it whether or not
                // the preset was already known.
                found = seen.emplace(schedule.presetId, std::move(entry)).first;
            }
            // A schedule has no sharing state of its own; it follows its preset, and skipping it
            // here keeps it out of the count too.
            if (found->second.hidden) continue;
            Json row = Json::object();
            row["id"] = std::to_string(schedule.id);
            row["presetId"] = std::to_string(schedule.presetId);
            if (found->second.name) row["presetName"] = *found->second.name;
            row["interval"] = schedule.interval;
            row["intervalDisplayName"] = schedule.intervalDisplayName();
            row["isEnabled"] = schedule.isEnabled;
            row["isAutoDisabled"] = schedule.isAutoDisabled();
            row["consecutiveFailureCount"] = schedule.consecutiveFailureCount;
            row["nextRunAt"] = isoTime(schedule.nextRunAt);
            // The current time is passed in because the text describes the next run relative to
            // now, while nextRunAt above is absolute.
            row["nextRunDescription"] = schedule.nextRunDescription(clock.now());
            if (schedule.lastRunAt) row["lastRunAt"] = isoTime(*schedule.lastRunAt);
            if (schedule.lastRunStatus) row["lastRunStatus"] = *schedule.lastRunStatus;
            row["notifyOnCompletion"] = schedule.notifyOnCompletion;
            rows.push_back(std::move(row));
        }
        Json out = Json::object();
        out["workspaceId"] = std::to_string(ws);
        out["schedules"] = rows;
        out["count"] = rows.size();
        return single(kSchedules, out);
    }

    McpToolDependencies deps_;
};

}  // namespace

// The dependencies are taken by value and moved in, so the resource owns its copy.
std::shared_ptr<McpResource> buildRunnerResource(McpToolDependencies deps) {
    return std::make_shared<RunnerResource>(std::move(deps));
}

}  // namespace tolvo::mcp
