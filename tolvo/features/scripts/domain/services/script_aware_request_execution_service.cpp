#include "features/scripts/domain/services/script_aware_request_execution_service.h"

#include <chrono>

#include "common/json/bounded_json.h"
#include "features/scripts/domain/services/request_data_from_script.h"
#include "features/scripts/domain/services/request_substitution.h"
#include "network/dio_request_data_source.h"

namespace tolvo {
namespace {

using SteadyClock = std::chrono::steady_clock;

template <class Row>
OrderedTextMap enabledRows(const std::vector<Row>& rows) {
    OrderedTextMap out;
    for (const auto& r : rows)
        if (r.active) out.set(r.key, r.value);
    return out;
}

bool anyScript(const std::string& collection, const std::vector<FolderScripts>& folders, const std::string& request,
               std::string FolderScripts::*member) {
    if (!isBlankScript(collection) || !isBlankScript(request)) return true;
    for (const auto& f : folders)
        if (!isBlankScript(f.*member)) return true;
    return false;
}

HierarchicalScriptParamsBuilder builderFor(const ScriptAwareExecuteArgs& a, const std::vector<FolderScripts>& folders,
                                           const std::string& collectionScript, bool post) {
    HierarchicalScriptParamsBuilder b;
    if (a.collectionId && !isBlankScript(collectionScript))
        b.addCollectionScript(*a.collectionId, post ? collectionScript : "", post ? "" : collectionScript);
    for (const auto& f : folders) {
        const std::string& s = post ? f.postscript : f.prescript;
        if (!isBlankScript(s)) b.addFolderScript(f.folderId, post ? s : "", post ? "" : s);
    }
    const std::string& own = post ? a.requestPostScript : a.requestPreScript;
    if (!isBlankScript(own)) b.addRequestScript(a.requestId.value_or(0), post ? own : "", post ? "" : own);
    return b;
}

}  // namespace

ScriptAwareRequestExecutionService::ScriptAwareRequestExecutionService(
    std::shared_ptr<ExecuteHierarchicalScriptsUseCase> scripts, ScriptContextBuilder contextBuilder,
    BuiltInFunctionsService& builtIns, ScriptSendFunction send)
    : scripts_(std::move(scripts)), contextBuilder_(contextBuilder), builtIns_(builtIns), send_(std::move(send)) {}

RequestForScript ScriptAwareRequestExecutionService::buildModifiedRequestForScript(const RequestData& request,
                                                                                   const ModifiedRequest& modified) {
    RequestForScript r;
    r.url = modified.url.value_or(request.url);
    r.method = modified.method.value_or(request.method);
    r.headers = modified.headers ? *modified.headers : enabledRows(request.headers);
    r.queryParams = modified.queryParams ? *modified.queryParams : enabledRows(request.params);
    r.body = modified.body;
    return r;
}

RequestData ScriptAwareRequestExecutionService::applyPreScriptModifications(const RequestData& request,
                                                                            const CombinedPreScriptResult& pre) const {
    if (!pre.hasModifications()) return request;
    std::optional<RequestForScript> carrier;
    if (pre.modifiedRequest) carrier = buildModifiedRequestForScript(request, *pre.modifiedRequest);
    return RequestDataFromScript::applyScriptModifications(request, pre.modifiedAuth, pre.modifiedBody, carrier,
                                                           pre.modifiedRequest.value_or(ModifiedRequest{}));
}

RequestData ScriptAwareRequestExecutionService::substituteVariables(const RequestData& request,
                                                                    const OrderedTextMap& variables) const {
    return substituteScriptVariables(request, variables, builtIns_);
}

ResponseForScript ScriptAwareRequestExecutionService::convertToResponseForScript(const ResponseWithMetrics& response) {
    ResponseForScript r;
    for (const auto& [name, value] : response.response.headers.entries())
        if (!r.headers.contains(name)) r.headers.set(name, value);
    r.body = response.response.body;
    if (response.bodyIsJson) {
        const Json decoded = common::parseJson<Json>(response.response.body, false);
        if (decoded.is_object() || decoded.is_array()) r.body = decoded.dump();
    }
    r.statusCode = response.statusCode;
    r.statusText = response.statusMessage;
    r.responseTimeMs = response.durationMs;
    r.size = static_cast<std::int64_t>(response.sizeKb * 1024);
    return r;
}

ScriptAwareExecutionResult ScriptAwareRequestExecutionService::execute(const ScriptAwareExecuteArgs& a) const {
    const auto start = SteadyClock::now();
    const auto elapsed = [&] { return std::chrono::duration_cast<ScriptDuration>(SteadyClock::now() - start); };
    const auto phase = [&](RequestExecutionPhase p) {
        if (a.onPhaseChange) a.onPhaseChange(p);
    };
    try {
        const bool skip = a.config.skipParentScripts;
        const std::string collectionPre = skip ? std::string() : a.collectionPreScript;
        const std::string collectionPost = skip ? std::string() : a.collectionPostScript;
        const std::vector<FolderScripts> folders = skip ? std::vector<FolderScripts>{} : a.folderScripts;
        phase(RequestExecutionPhase::preparing);

        OrderedTextMap variables = a.environmentVariables;
        variables.merge(a.collectionVariables);
        for (const auto& f : a.folderVariables) variables.merge(f);
        variables.merge(a.requestVariables);
        variables.merge(a.runtimeVariables);

        const std::int64_t requestId = a.requestId.value_or(0);
        std::optional<CombinedPreScriptResult> pre;
        RequestData request = a.request;
        if (anyScript(collectionPre, folders, a.requestPreScript, &FolderScripts::prescript)) {
            phase(RequestExecutionPhase::executingPreScript);
            const auto context = contextBuilder_.buildPreScriptContext(a.collectionId, a.environmentId, a.folderId,
                                                                       a.request, requestId, variables);
            pre = scripts_->executePreScripts(
                builderFor(a, folders, collectionPre, false).buildPreScriptParams(context, a.config.timeout));
            if (pre->error && a.config.failOnPreRequestScriptError)
                return ScriptAwareExecutionResult::preScriptFailed(*pre, elapsed());
            request = applyPreScriptModifications(request, *pre);
            variables.merge(pre->modifiedVariables);
        }
        // A reference without a value is not sent, with scripts as without (their variables are
        // all there now): the send would put nothing in its place.
        if (const auto missing = DioRequestDataSource::unresolvedReferences(
                request, [&variables](std::string_view name) { return variables.contains(std::string(name)); });
            !missing.empty())
            return ScriptAwareExecutionResult::success(std::nullopt, std::move(pre),
                                                       DioRequestDataSource::unresolvedRecord(missing), elapsed());
        const RequestData sent = substituteVariables(request, variables);

        phase(RequestExecutionPhase::sendingRequest);
        std::map<std::string, std::string> extra;
        for (const auto& [k, v] : variables) extra[k] = v;
        std::optional<Result<ResponseWithMetrics>> sendOutcome;
        try {
            sendOutcome = send_(sent, a.cancelToken, extra, a.settings, a.workspaceId);
        } catch (const std::exception& e) {
            return ScriptAwareExecutionResult::requestFailed(e.what(), pre, elapsed());
        }
        if (!*sendOutcome)
            return ScriptAwareExecutionResult::requestFailed(sendOutcome->error().message, pre, elapsed());
        ResponseWithMetrics& response = **sendOutcome;

        std::optional<CombinedPostScriptResult> post;
        if (anyScript(collectionPost, folders, a.requestPostScript, &FolderScripts::postscript)) {
            phase(RequestExecutionPhase::executingPostScript);
            const auto context =
                contextBuilder_.buildPostScriptContext(a.collectionId, a.environmentId, a.folderId, sent, requestId,
                                                       variables, convertToResponseForScript(response));
            post = scripts_->executePostScripts(
                builderFor(a, folders, collectionPost, true).buildPostScriptParams(context, a.config.timeout));
        }
        phase(RequestExecutionPhase::completed);
        return ScriptAwareExecutionResult::success(std::move(post), std::move(pre), std::move(response), elapsed());
    } catch (const std::exception& e) {
        log_.error("Script-aware execution error",
                   {.function = "execute", .error = LogError(e), .metadata = LogMetadata{{"stackTrace", e.what()}}});
        return ScriptAwareExecutionResult::unexpected(e.what(), elapsed());
    }
}

}  // namespace tolvo
