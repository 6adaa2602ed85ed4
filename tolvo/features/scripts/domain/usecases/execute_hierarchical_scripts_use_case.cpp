/*
 * Runs the pre-request or post-response scripts of one request in sequence and combines their
 * results. The builder splits each node's pair of scripts into two lists, and the params carry one
 * of those lists to the use case. Both run methods keep a running variable map that starts from
 * the context and takes in each script's changes before the next one starts. Pre-request scripts
 * also pass on their changes to the request itself, while post-response scripts pass on variables
 * only.
 */
#include "features/scripts/domain/usecases/execute_hierarchical_scripts_use_case.h"

#include "common/lumo/prelude.h"

namespace tolvo {

// The post script comes before the pre script in the parameter list; both are strings, so a swap
// would compile unnoticed.
void HierarchicalScriptParamsBuilder::add(ScriptSource source, std::int64_t id, const std::string& postScript,
                                          const std::string& preScript) {
    if (!isBlankScript(preScript)) pre_.push_back({source, id, preScript});
    if (!isBlankScript(postScript)) post_.push_back({source, id, postScript});
}

void HierarchicalScriptParamsBuilder::addCollectionScript(std::int64_t id, const std::string& post,
                                                          const std::string& pre) {
    add(ScriptSource::collection, id, post, pre);
}
void HierarchicalScriptParamsBuilder::addFolderScript(std::int64_t id, const std::string& post,
                                                      const std::string& pre) {
    add(ScriptSource::folder, id, post, pre);
}
void HierarchicalScriptParamsBuilder::addRequestScript(std::int64_t id, const std::string& post,
                                                       const std::string& pre) {
    add(ScriptSource::request, id, post, pre);
}

namespace {

// The request as the next script of the hierarchy sees it: with what this one changed.
void applyToView(RequestForScript& view, const PreScriptResult& result) {
    // A field the script left unset keeps the value of the view, including one set by an earlier
    // script.
    if (const auto& m = result.modifiedRequest) {
        if (m->url) view.url = *m->url;
        if (m->method) view.method = *m->method;
        if (m->body) view.body = *m->body;
        if (m->headers) view.headers = *m->headers;
        if (m->queryParams) view.queryParams = *m->queryParams;
    }
    if (const auto& b = result.modifiedBody) {
        // A changed body without a type is shown as "raw".
        const std::string kind = b->bodyType.value_or("raw");
        view.bodyType = common::lumo::shownBodyType(kind);
        view.bodyContentType = common::lumo::shownContentType(kind, b->contentType.value_or(""));
    }
    if (const auto& a = result.modifiedAuth; a && a->authType) {
        view.authType = *a->authType;
        // Missing auth data becomes an empty map, so the fields of the previous auth type do not
        // linger under the new one.
        view.authData = a->authData.value_or(OrderedTextMap{});
        view.isAuthInherited = false;
    }
}

}  // namespace

CombinedPreScriptResult ExecuteHierarchicalScriptsUseCase::executePreScripts(
    const HierarchicalScriptParams& params) const {
    std::vector<PreScriptResultWithSource> outcomes;
    OrderedTextMap running = params.context.variables;
    // A copy, because applyToView rewrites its request between scripts while params stays const.
    ScriptExecutionContext context = params.context;
    for (const auto& s : params.scripts) {
        // Params can also be filled without the builder, so blank scripts are skipped here too.
        if (isBlankScript(s.script)) continue;
        auto result = engine_->executePreScript(s.script, context.withVariables(running), params.timeout);
        running.merge(result.modifiedVariables);
        applyToView(context.request, result);
        // The result is moved away here, so the merge and applyToView have to come first.
        outcomes.push_back({s.source, s.nodeId, std::move(result)});
    }
    return CombinedPreScriptResult::combine(outcomes);
}

CombinedPostScriptResult ExecuteHierarchicalScriptsUseCase::executePostScripts(
    const HierarchicalScriptParams& params) const {
    std::vector<PostScriptResultWithSource> outcomes;
    OrderedTextMap running = params.context.variables;
    // Reversed hierarchy: the request's script runs first, then folders from the innermost, then
    // the collection.
    for (const auto& s : params.postScriptOrder()) {
        if (isBlankScript(s.script)) continue;
        auto result = engine_->executePostScript(s.script, params.context.withVariables(running), params.timeout);
        running.merge(result.modifiedVariables);
        outcomes.push_back({s.source, s.nodeId, std::move(result)});
    }
    return CombinedPostScriptResult::combine(outcomes);
}

}  // namespace tolvo
