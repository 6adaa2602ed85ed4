/*
 * Carries one request send from the workspace reads to the saving of what scripts changed.
 * executeWithScripts drives the rest: the load helpers read ancestry, inherited auth, scripts and
 * variables from the database it hands them, and persistVariables, keepForTheSession and
 * persistParentAuth work on the finished result. The reads happen together in one call on the
 * database, and the execution service runs after that call has returned. Exceptions caught in
 * executeWithScripts become failed results, while stored JSON of a node that cannot be parsed is
 * logged and the next source is tried.
 */
#include "features/scripts/data/repositories/script_aware_request_repository.h"

#include <algorithm>

#include "common/text/ascii_case.h"
#include "features/scripts/domain/services/variable_list_parsing.h"
#include "features/scripts/domain/services/workspace_reads.h"
#include "features/scripts/domain/usecases/persist_parent_auth_use_case.h"
#include "features/scripts/domain/usecases/persist_script_variables_use_case.h"
#include "model/text_case.h"

namespace tolvo {
namespace {

// Also serves exceptions that escape the run or the saving after it, so the zero duration does not
// measure the time spent.
ScriptAwareExecutionResult failedBeforeRun(std::string error, RequestExecutionPhase phase) {
    return ScriptAwareExecutionResult::unexpected(std::move(error), ScriptDuration{0}, phase);
}

// Tries key a, then key b. A missing or null member moves on to the next key, so {"prescript":
// null, "preScript": "x"} gives x, but an empty text counts as found and ends the search. A member
// of another type throws, which loadNodeScripts catches and logs.
std::string stringMember(const Json& o, const char* a, const char* b) {
    for (const char* key : {a, b}) {
        const auto it = o.find(key);
        if (it == o.end() || it->is_null()) continue;
        if (!it->is_string()) throw std::runtime_error(std::string(key) + " is not a text");
        return it->get<std::string>();
    }
    return "";
}

// Variables stored as a list text under "variablesData", else as "variables" (a list or an
// object of name to value).
OrderedTextMap variablesMember(const Json& o) {
    // A non-null variablesData settles the answer: "variables" is then not looked at, even when
    // the parsed text holds no variable.
    if (const auto it = o.find("variablesData"); it != o.end() && !it->is_null()) {
        if (!it->is_string()) throw std::runtime_error("variablesData is not a text");
        return parseVariablesText(it->get<std::string>());
    }
    const auto it = o.find("variables");
    if (it == o.end() || it->is_null()) return {};
    if (it->is_array()) return parseVariablesList(*it);
    OrderedTextMap out;
    // Values that are not text keep their JSON form, so 5 becomes the text 5 and true becomes the
    // text true. A member that is neither list nor object gives no variables.
    if (it->is_object())
        for (const auto& [k, v] : it->items()) out.set(k, v.is_string() ? v.get<std::string>() : v.dump());
    return out;
}

// The getter's database; a getter that answers nothing counts as no open workspace.
std::shared_ptr<WorkspaceDatabase> currentDatabase(const WorkspaceDatabaseGetter& getter) {
    // Calling an empty std::function would throw std::bad_function_call, so it is tested first and
    // ends in the same error as a getter that returns null.
    auto db = getter ? getter() : nullptr;
    if (!db) throw std::logic_error("No workspace is currently loaded. Reopen a workspace in Tolvo and retry.");
    return db;
}

}  // namespace

ScriptAwareRequestRepository::ScriptAwareRequestRepository(WorkspaceDatabaseGetter database,
                                                           std::shared_ptr<ScriptAwareRequestExecutionService> service,
                                                           std::shared_ptr<EffectiveSettingsSource> settings,
                                                           ScriptSettings& scriptSettings,
                                                           ScriptRuntimeVariables* runtime)
    : database_(std::move(database)),
      service_(std::move(service)),
      settings_(std::move(settings)),
      scriptSettings_(scriptSettings),
      runtime_(runtime) {}

std::optional<NodeHierarchyInfo> ScriptAwareRequestRepository::loadNodeHierarchy(WorkspaceDatabase& db,
                                                                                 std::int64_t nodeId) const {
    // No value means that the node does not exist; executeWithScripts reports that as a failed
    // preparation. The walk starts at the node's parent, not at the node.
    const auto row = readNode(db, nodeId);
    if (!row) return std::nullopt;
    const NodeAncestry a = walkUp(db, row->parentId, nodeId);
    return NodeHierarchyInfo{a.collectionId, a.folderIds};
}

// Looks at authData first and at the "auth" object inside requestJson second. Text that fails to
// parse is logged and treated like a missing source, so a damaged authData still lets requestJson
// answer. No value means that neither source gave an auth.
std::optional<Auth> ScriptAwareRequestRepository::loadNodeAuth(WorkspaceDatabase& db, std::int64_t nodeId) const {
    const auto row = readNode(db, nodeId);
    if (!row) return std::nullopt;
    if (row->authData && !row->authData->empty()) {
        try {
            return Auth::fromMap(json_read::parseObject(*row->authData));
        } catch (const std::exception& e) {
            log_.warning("Error parsing authData for node " + std::to_string(nodeId),
                         {.function = "_loadNodeAuth", .error = LogError(e)});
        }
    }
    if (row->requestJson && !row->requestJson->empty()) {
        try {
            const Json request = json_read::parseObject(*row->requestJson);
            if (const auto it = request.find("auth"); it != request.end() && it->is_object()) return Auth::fromMap(*it);
        } catch (const std::exception& e) {
            log_.warning("Error parsing requestJson auth for node " + std::to_string(nodeId),
                         {.function = "_loadNodeAuth", .error = LogError(e)});
        }
    }
    return std::nullopt;
}

Auth ScriptAwareRequestRepository::resolveInheritedAuth(WorkspaceDatabase& db, const NodeHierarchyInfo& h) const {
    // folderIds runs outermost first, so it is reversed to let the nearest folder win, with the
    // collection last. Folders {3, 8} in collection 1 are asked in the order 8, 3, 1.
    std::vector<std::int64_t> order(h.folderIds.rbegin(), h.folderIds.rend());
    if (h.collectionId) order.push_back(*h.collectionId);
    for (const auto id : order) {
        const auto auth = loadNodeAuth(db, id);
        if (auth && decidesInheritedAuth(*auth)) return *auth;
    }
    // No ancestor settled the question, so a default-constructed auth replaces the inherit marker.
    return Auth{};
}

// Picks the first source that has something. A request node is answered by requestJson alone once
// that parses, even if it holds no scripts. Otherwise the row's own fields are read, then
// requestJson when scripts and variables are all empty, then authData when both scripts are still
// empty. A missing node gives empty data, the same as a node without scripts.
NodeScriptsData ScriptAwareRequestRepository::loadNodeScripts(WorkspaceDatabase& db, std::int64_t nodeId) const {
    NodeScriptsData out;
    const auto row = readNode(db, nodeId);
    if (!row) return out;
    const bool hasJson = row->requestJson && !row->requestJson->empty();
    const auto fromObject = [&](const Json& o, bool variablesToo) {
        out.prescript = stringMember(o, "prescript", "preScript");
        out.postscript = stringMember(o, "postscript", "postScript");
        if (variablesToo) out.variables = variablesMember(o);
    };
    if (common::asciiLower(row->type) == "request" && hasJson) {
        try {
            fromObject(json_read::parseObject(*row->requestJson), true);
            return out;
        } catch (const std::exception& e) {
            log_.warning("Error parsing request scripts for node " + std::to_string(nodeId),
                         {.function = "_loadNodeScripts", .error = LogError(e)});
            out = {};
        }
    }
    out.prescript = row->prescript;
    out.postscript = row->postscript;
    try {
        out.variables = parseVariablesText(row->variablesData);
    } catch (const std::exception& e) {
        log_.warning("Error parsing variablesData", {.function = "_parseVariablesData", .error = LogError(e)});
    }
    // One variable or one script in the row's own fields is enough to keep requestJson out.
    if (out.prescript.empty() && out.postscript.empty() && out.variables.empty() && hasJson) {
        try {
            fromObject(json_read::parseObject(*row->requestJson), true);
        } catch (const std::exception& e) {
            log_.warning("Error parsing node scripts for node " + std::to_string(nodeId),
                         {.function = "_loadNodeScripts", .error = LogError(e)});
        }
    }
    if (out.prescript.empty() && out.postscript.empty() && row->authData && !row->authData->empty()) {
        try {
            const Json auth = json_read::parseObject(*row->authData);
            fromObject(auth, false);
            // Variables found earlier are kept; this is why fromObject was told above to leave
            // them alone.
            if (out.variables.empty()) out.variables = variablesMember(auth);
        } catch (const std::exception& e) {
            log_.warning("Error parsing authData for node " + std::to_string(nodeId),
                         {.function = "_loadNodeScripts", .error = LogError(e)});
        }
    }
    return out;
}

ScriptAwareExecutionResult ScriptAwareRequestRepository::executeWithScripts(const ExecuteWithScriptsArgs& args) const {
    NodeHierarchyInfo hierarchy;
    NodeScriptsData collection;
    std::vector<FolderScripts> folders;
    OrderedTextMap storedRequestVariables;
    // A copy, because the inherited auth is written into it. The scripts and variables of the
    // draft are still read from args.request.
    RequestData request = args.request;
    std::shared_ptr<WorkspaceDatabase> db;
    const auto failure = [&](const std::exception& e) {
        log_.error("Error executing request with scripts", {.function = "executeWithScripts",
                                                            .error = LogError(e),
                                                            .metadata = LogMetadata{{"stackTrace", e.what()}}});
        return failedBeforeRun(e.what(), RequestExecutionPhase::error);
    };
    ActiveEnvironment environment;
    std::optional<RequestSettingsModel> settings;
    // What the run reads of the workspace is read in one visit to the database worker.
    const auto gather = [&]() -> std::optional<ScriptAwareExecutionResult> {
        // Without a node id the hierarchy, the parent scripts and the stored variables stay empty,
        // and the send goes on with the draft, the environment and the runtime variables.
        if (args.nodeId) {
            try {
                const auto found = loadNodeHierarchy(*db, *args.nodeId);
                if (!found)
                    return failedBeforeRun("Node not found: " + std::to_string(*args.nodeId),
                                           RequestExecutionPhase::preparing);
                hierarchy = *found;
                // Any other auth type goes to the service as the draft has it, and the ancestors
                // are not asked.
                if (request.auth.type == AuthType::inheritFromParent)
                    request.auth = resolveInheritedAuth(*db, hierarchy);
                if (hierarchy.collectionId) collection = loadNodeScripts(*db, *hierarchy.collectionId);
                for (const auto id : hierarchy.folderIds) {
                    // loadNodeScripts cannot tell a missing node from one without scripts, so
                    // existence is checked apart. A folder that is gone gets no entry and
                    // therefore cannot become folders.back() below.
                    if (!readNode(*db, id)) continue;
                    NodeScriptsData f = loadNodeScripts(*db, id);
                    folders.push_back({id, f.prescript, f.postscript, f.variables});
                }
                storedRequestVariables = loadNodeScripts(*db, *args.nodeId).variables;
            } catch (const std::exception& e) {
                return failure(e);
            }
        }
        // This is read for requests without a node id too, and a failure ends the send, unlike a
        // failure to read the settings.
        try {
            environment = readActiveEnvironment(*db, args.workspaceId);
        } catch (const std::exception& e) {
            return failure(e);
        }
        try {
            // Settings are optional: with no source, or with one that throws, the field stays
            // empty and the send goes on.
            if (settings_)
                settings = settings_->getEffectiveSettings(hierarchy.collectionId, args.nodeId, args.workspaceId);
        } catch (const std::exception& e) {
            log_.warning("Failed to load effective settings for script-aware execution; continuing without settings",
                         {.function = "executeWithScripts", .error = LogError(e)});
        }
        // No value tells the caller that gathering succeeded; a value is the failed result to hand
        // back at once.
        return std::nullopt;
    };
    try {
        db = currentDatabase(database_);
        // gather fills the locals above by reference and the code below reads them, so this call
        // has to finish the lambda before it returns.
        if (auto early = db->database().run([&](db::Connection&) { return gather(); })) return *early;
    } catch (const std::exception& e) {
        return failure(e);
    }
    try {
        OrderedTextMap requestVariables;
        for (const auto& [k, v] : args.request.parsedVariables()) requestVariables.set(k, v);
        // The stored variables are a fallback and are not merged in: a draft with a single
        // variable hides all the stored ones.
        if (requestVariables.empty()) requestVariables = storedRequestVariables;
        log_.debug(std::string("Using draft preScript=") + (args.request.prescript.empty() ? "false" : "true") +
                       ", postScript=" + (args.request.postscript.empty() ? "false" : "true") +
                       ", variables=" + std::to_string(requestVariables.size()),
                   {.function = "executeWithScripts"});
        const ScriptExecutionConfig config = args.config.copyWith(args.request.skipParentScripts);
        ScriptAwareExecuteArgs run;
        run.cancelToken = args.cancelToken;
        run.collectionId = hierarchy.collectionId;
        run.collectionPreScript = collection.prescript;
        run.collectionPostScript = collection.postscript;
        run.collectionVariables = collection.variables;
        run.config = config;
        run.environmentId = environment.id;
        run.environmentVariables = environment.variables;
        // The last entry is the folder nearest to the request, for example 8 for folders {3, 8}.
        // persistParentAuth later gets the same id as the target of a changed folder auth.
        if (!folders.empty()) run.folderId = folders.back().folderId;
        run.folderScripts = folders;
        for (const auto& f : folders) run.folderVariables.push_back(f.variables);
        run.onPhaseChange = args.onPhaseChange;
        run.request = request;
        run.requestId = args.nodeId;
        // The request's own scripts come from the draft, so edits not yet saved take effect,
        // whereas collection and folder scripts come from the database.
        run.requestPreScript = args.request.prescript;
        run.requestPostScript = args.request.postscript;
        run.requestVariables = requestVariables;
        // What scripts kept for the environment this send resolves with, not for the one active now.
        if (runtime_) run.runtimeVariables = runtime_->forEnvironment(args.workspaceId, run.environmentId);
        run.settings = settings;
        run.workspaceId = args.workspaceId;
        ScriptAwareExecutionResult result = service_->execute(run);
        // Environment, collection and folder ids were fixed before the run, so switching the
        // active environment during a send does not redirect what is saved. The database write
        // comes before keepForTheSession, which in persist mode drops the stored names from the
        // runtime variables.
        persistVariables(result, args.workspaceId, run.environmentId);
        keepForTheSession(result, args.workspaceId, run.environmentId);
        persistParentAuth(result, hierarchy.collectionId, run.folderId);
        return result;
    } catch (const std::exception& e) {
        return failure(e);
    }
}

// With "Runtime Only" every value the scripts set is kept for the later sends and runs; with
// "Persist to Database" those stored in a scope are read from there, and only the others are kept.
// A value set on the environment is kept for the environment the send ran with.
void ScriptAwareRequestRepository::keepForTheSession(const ScriptAwareExecutionResult& result, std::int64_t workspaceId,
                                                     std::optional<std::int64_t> environmentId) const {
    // Without a runtime store nothing is kept in memory after the send; persistVariables is not
    // affected by that.
    if (!runtime_) return;
    OrderedTextMap set;
    std::vector<std::string> stored;
    std::vector<std::string> onEnvironment;
    const auto add = [&](const auto& combined) {
        if (!combined) return;
        set.merge(combined->modifiedVariables);
        // The merged set holds names without their scopes. The scopes are found only in the single
        // results, so the names that were stored, and those set on the environment, are collected
        // from there.
        for (const auto& r : combined->results)
            for (const auto& [scope, vars] : r.result.persistedVariables) {
                // A value of the runtime scope is not written to the database, so counting it as
                // stored would lose it in persist mode.
                if (scope.kind() == VariablePersistenceScope::Kind::runtime) continue;
                for (const auto& [name, value] : vars) {
                    stored.push_back(name);
                    if (scope.kind() == VariablePersistenceScope::Kind::environment) onEnvironment.push_back(name);
                }
            }
    };
    add(result.preScriptResult);
    add(result.postScriptResult);
    if (scriptSettings_.variablePersistenceMode() == VariablePersistenceMode::persist) {
        // If scripts store a in a collection and set b for the run only, persist mode keeps just b
        // here, while the other mode keeps both. Forgetting the stored names also removes values
        // kept by earlier sends, so no old copy stays beside the one in the database.
        set.eraseIf(
            [&](const std::string& name) { return std::find(stored.begin(), stored.end(), name) != stored.end(); });
        runtime_->forget(workspaceId, stored);
    }
    OrderedTextMap any;
    OrderedTextMap environment;
    // A name set on the environment goes to the environment part even if it was set in another
    // scope too. In persist mode that part comes out empty, since the names in onEnvironment are
    // also in stored and were erased above.
    for (const auto& [name, value] : set)
        (std::find(onEnvironment.begin(), onEnvironment.end(), name) != onEnvironment.end() ? environment : any)
            .set(name, value);
    runtime_->remember(workspaceId, any);
    runtime_->rememberForEnvironment(workspaceId, environmentId, environment);
}

void ScriptAwareRequestRepository::persistVariables(const ScriptAwareExecutionResult& result, std::int64_t workspaceId,
                                                    std::optional<std::int64_t> environmentId) const {
    if (scriptSettings_.variablePersistenceMode() != VariablePersistenceMode::persist) {
        log_.debug("Variable persistence disabled, skipping", {.function = "_persistVariables"});
        return;
    }
    PersistedVariables collected;
    const auto add = [&](const PersistedVariables& scopes) {
        for (const auto& [scope, vars] : scopes) {
            if (scope.kind() == VariablePersistenceScope::Kind::runtime) continue;
            // Scopes are equal when kind and node id both match: two scripts writing to folder(7)
            // share one entry, while collection(7) stays apart. The list is searched in order, so
            // scopes keep the order in which they first appeared.
            auto it = std::find_if(collected.begin(), collected.end(), [&](const auto& e) { return e.first == scope; });
            if (it == collected.end()) {
                collected.emplace_back(scope, vars);
            } else {
                it->second.merge(vars);
            }
        }
    };
    // Pre-request results are added before post-response ones, so merge receives the values of the
    // later scripts last.
    if (result.preScriptResult)
        for (const auto& r : result.preScriptResult->results) add(r.result.persistedVariables);
    if (result.postScriptResult)
        for (const auto& r : result.postScriptResult->results) add(r.result.persistedVariables);
    if (collected.empty()) {
        log_.debug("No variables to persist", {.function = "_persistVariables"});
        return;
    }
    // A false answer is only logged; the result of the send stays as it was. The environment
    // passed on is the one the send ran with.
    if (PersistScriptVariablesUseCase().call({.scopedVariables = collected,
                                              .database = currentDatabase(database_),
                                              .workspaceId = workspaceId,
                                              .environment = environmentId})) {
        log_.info("Successfully persisted variables from " + std::to_string(collected.size()) + " scopes",
                  {.function = "_persistVariables"});
    } else {
        log_.warning("Some variables failed to persist", {.function = "_persistVariables"});
    }
}

void ScriptAwareRequestRepository::persistParentAuth(const ScriptAwareExecutionResult& result,
                                                     std::optional<std::int64_t> collectionId,
                                                     std::optional<std::int64_t> folderId) const {
    // Auth changes are taken from pre-request results only; those of post-response results are not
    // looked at.
    if (!result.preScriptResult) return;
    std::optional<ModifiedAuth> collectionAuth, folderAuth;
    for (const auto& r : result.preScriptResult->results) {
        // A later result overwrites an earlier one, so when several scripts change the auth of the
        // same parent, the last change is stored.
        if (r.result.collectionAuth) collectionAuth = r.result.collectionAuth;
        if (r.result.folderAuth) folderAuth = r.result.folderAuth;
    }
    if (!collectionAuth && !folderAuth) return;
    log_.debug(std::string("Persisting parent auth modifications (collection: ") + (collectionAuth ? "true" : "false") +
                   ", folder: " + (folderAuth ? "true" : "false") + ")",
               {.function = "_persistParentAuth"});
    if (PersistParentAuthUseCase().call(
            {collectionId, folderId, collectionAuth, folderAuth, currentDatabase(database_)})) {
        log_.info("Successfully persisted parent auth", {.function = "_persistParentAuth"});
    } else {
        log_.warning("Some parent auth failed to persist", {.function = "_persistParentAuth"});
    }
}

}  // namespace tolvo
