/*
 * Saves variables set by scripts into the workspace database, scope by scope. Collection, folder
 * and request scopes are merged into a JSON list held by the node, while the environment scope
 * updates or creates rows of its own. call picks the path for each scope and turns an exception
 * into a logged error and a false result, so one failing scope does not stop the others. Skipped
 * work, such as a missing node or no active environment, is logged and does not count as a
 * failure.
 */
#include "features/scripts/domain/usecases/persist_script_variables_use_case.h"

#include <stdexcept>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "core/clock.h"
#include "core/events/event_buses.h"
#include "features/scripts/domain/services/workspace_reads.h"
#include "model/text_case.h"
#include "repository/environments/environment_offline_repository.h"

namespace tolvo {
namespace {

db::DateTime nowLocal() {
    return db::DateTime::fromTimePoint(std::chrono::system_clock::now());
}

// The stored list as objects; nothing when it cannot be read (it is then left as it is).
std::optional<Json> parseStoredList(const std::string& text) {
    if (text.empty() || text == "[]") return Json::array();
    Json list = common::parseJson<Json>(text, false);
    if (!list.is_array()) return std::nullopt;
    // One element that is not an object rejects the whole list, so mergeInto can index every
    // element by member name.
    for (const auto& e : list)
        if (!e.is_object()) return std::nullopt;
    return list;
}

// With a list holding a = 1 (disabled) and vars a = 2, b = 3, a becomes 2 and stays disabled, and
// b is appended as enabled. Entries that vars does not name keep their place and content.
void mergeInto(Json& list, const OrderedTextMap& vars) {
    for (const auto& [name, value] : vars) {
        bool found = false;
        for (auto& e : list) {
            const auto key = e.find("key");
            // Entries with a missing or non-text key are passed over and stay in the list.
            if (key != e.end() && key->is_string() && key->get<std::string>() == name) {
                e["value"] = value;
                found = true;
                break;
            }
        }
        if (!found) list.push_back(Json{{"key", name}, {"value", value}, {"enabled", true}});
    }
}

}  // namespace

bool PersistScriptVariablesUseCase::call(const PersistScriptVariablesParams& params) const {
    bool allWritten = true;
    for (const auto& [scope, vars] : params.scopedVariables) {
        // An empty scope is skipped before any read, so it neither touches the update time nor
        // raises an event.
        if (vars.empty()) continue;
        try {
            switch (scope.kind()) {
                case VariablePersistenceScope::Kind::collection:
                case VariablePersistenceScope::Kind::folder:
                case VariablePersistenceScope::Kind::request:
                    // The database pointer is dereferenced without a check, so it must be set
                    // whenever a scope has variables.
                    persistNodeVariables(*params.database, scope.nodeId(), vars);
                    break;
                case VariablePersistenceScope::Kind::environment:
                    persistEnvironmentVariables(params.database, params.workspaceId, params.environment, vars);
                    break;
                // Runtime variables have no place in the database, so this scope counts as done.
                case VariablePersistenceScope::Kind::runtime:
                    break;
            }
        } catch (const std::exception& e) {
            log_.error("Error persisting " + std::string(scope.displayName()) + " variables",
                       {.function = "call", .error = LogError(e), .metadata = LogMetadata{{"stackTrace", e.what()}}});
            allWritten = false;
        }
    }
    return allWritten;
}

// Reads the current list, merges vars into it and writes it back to the place it belongs to. For a
// request that is the "variablesData" member inside request_json; for other nodes it is the
// variablesData column.
void PersistScriptVariablesUseCase::persistNodeVariables(WorkspaceDatabase& db, std::int64_t nodeId,
                                                         const OrderedTextMap& vars) const {
    const auto row = readNode(db, nodeId);
    if (!row) {
        log_.warning("Node " + std::to_string(nodeId) + " not found, skipping variable persistence",
                     {.function = "_persistNodeVariables"});
        return;
    }
    // The type is compared without regard to ASCII case here, so "Request" counts as a request
    // too.
    const bool isRequest = common::asciiLower(row->type) == "request";
    std::optional<Json> requestJson;
    // The column's list is the starting point for a request as well, used when its JSON has no
    // text member "variablesData".
    std::string listText = row->variablesData;
    if (isRequest && row->requestJson && !row->requestJson->empty()) {
        Json decoded = common::parseJson<Json>(*row->requestJson, false);
        if (decoded.is_object()) {
            requestJson = decoded;
            if (const auto it = decoded.find("variablesData"); it != decoded.end() && it->is_string())
                listText = it->get<std::string>();
        }
    }
    const std::string logLine =
        "Persisted " + std::to_string(vars.size()) + " variables to node " + std::to_string(nodeId);
    std::optional<Json> list = parseStoredList(listText);
    if (!list) {
        // Merging into an empty list would replace the stored variables with the script's alone.
        log_.warning("Error parsing variables", {.function = "_parseVariablesData"});
        log_.info(logLine, {.function = "_persistNodeVariables"});
        return;
    }
    mergeInto(*list, vars);
    // For a request this text goes in as a string member, so the list is JSON encoded inside JSON;
    // the read above expects a string and would ignore a plain array.
    const std::string newText = list->dump();
    db::NodesCompanion change;
    change.updatedAt = nowLocal();
    if (isRequest) {
        // Without a readable request object there is nothing to put the list into. Writing a new
        // object with only the variables would wipe out the rest of the stored request, so the row
        // stays as it is.
        if (!requestJson) {
            if (row->requestJson && !row->requestJson->empty())
                log_.warning("Error updating requestJson", {.function = "_persistNodeVariables"});
            log_.info(logLine, {.function = "_persistNodeVariables"});
            return;
        }
        (*requestJson)["variablesData"] = newText;
        change.requestJson = std::optional<std::string>(requestJson->dump());
    } else {
        change.variablesData = newText;
    }
    db.nodes().update(change, "id = ?", {db::SqlValue(nodeId)});
    // Sent after the update, so a listener that reads the node again finds the new list. The early
    // returns above send nothing, as nothing changed.
    CollectionEventBus::instance().emitEvent(NodeVariablesChanged{nodeId});
    log_.info(logLine, {.function = "_persistNodeVariables"});
}

// Takes the shared pointer rather than a reference because the repository below is given a getter
// that returns it.
void PersistScriptVariablesUseCase::persistEnvironmentVariables(const std::shared_ptr<WorkspaceDatabase>& database,
                                                                std::int64_t workspaceId,
                                                                std::optional<std::optional<std::int64_t>> environment,
                                                                const OrderedTextMap& vars) const {
    WorkspaceDatabase& db = *database;
    // The outer optional tells whether the caller chose at all: unset means the workspace's active
    // environment, set but empty means no environment and ends in the return below.
    const auto environmentId = environment ? *environment : db.getActiveEnvironmentId(workspaceId);
    if (!environmentId) {
        log_.debug("No active environment, skipping environment variable persistence");
        return;
    }
    // Only an environment named by the caller is checked, as it may have been deleted while the
    // script ran.
    if (environment && !db.environments().selectFirst(
                           {.where = "id = ? AND deleted_at IS NULL", .params = {db::SqlValue(*environmentId)}})) {
        log_.debug("The environment of the run is gone, skipping environment variable persistence");
        return;
    }
    int written = 0;
    for (const auto& [name, value] : vars) {
        const auto rows = db.environmentVariables().select(
            db::Query{.where = "environment_id = ? AND variable_key = ? AND deleted_at IS NULL",
                      .params = {db::SqlValue(*environmentId), db::SqlValue(name)}});
        // With several live rows of one name there is no single row to update. The exception ends
        // the loop: variables handled before it stay written, later ones are not tried, and call
        // returns false.
        if (rows.size() > 1) throw std::runtime_error("More than one live variable named " + name);
        if (rows.empty()) {
            // A value the script saves is kept: the environment gets the variable, its value as the
            // current value of this device (its shared initial value stays empty).
            static const SystemClock clock;
            EnvironmentOfflineRepository environments([database] { return database; }, clock);
            // The order index is the number of live variables at that moment: with three of them
            // the new one gets 3, and the next one created in the same loop gets 4.
            environments.createVariableOffline(*environmentId,
                                               {.initialValue = "",
                                                .variableKey = name,
                                                .type = "default",
                                                .visible = true,
                                                .currentValue = value,
                                                .orderIndex = static_cast<std::int64_t>(db.environmentVariables().count(
                                                    {.where = "environment_id = ? AND deleted_at IS NULL",
                                                     .params = {db::SqlValue(*environmentId)}}))});
            log_.info("Environment variable \"" + name + "\" created by a script",
                      {.function = "_persistEnvironmentVariables"});
            ++written;
            continue;
        }
        // The initial value is left alone; only the current value and the update time are set.
        db::EnvironmentVariablesCompanion change;
        change.currentValue = std::optional<std::string>(value);
        change.updatedAt = nowLocal();
        db.environmentVariables().update(change, "id = ?", {db::SqlValue(rows.front().id)});
        ++written;
    }
    if (written > 0)
        log_.info("Persisted " + std::to_string(written) + " of " + std::to_string(vars.size()) +
                  " environment variables");
}

}  // namespace tolvo
