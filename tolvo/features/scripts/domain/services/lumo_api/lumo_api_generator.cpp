/*
 * Builds the two halves of a script run's prelude: a text chosen by execution mode and by whether
 * a response exists, and the run's values dumped as JSON. The two public generators differ only in
 * the mode they pass on, which also decides which values go in. Request data travels in the JSON
 * and is not spliced into the text here.
 */
#include "features/scripts/domain/services/lumo_api/lumo_api_generator.h"

#include "common/lumo/prelude.h"

namespace tolvo {
namespace {

Json optionalId(const std::optional<std::int64_t>& id) {
    return id ? Json(*id) : Json(nullptr);
}

// A missing body becomes an empty text, so a script cannot tell the two apart. Body type and auth
// members exist in pre-request runs only.
Json requestValues(const RequestForScript& r, ScriptExecutionMode mode) {
    Json out{{"url", r.url},
             {"method", r.method},
             {"headers", r.headers.toJson()},
             {"body", r.body.value_or("")},
             {"queryParams", r.queryParams.toJson()}};
    if (mode == ScriptExecutionMode::preRequest) {
        out["bodyType"] = r.bodyType;
        out["bodyContentType"] = r.bodyContentType;
        out["authType"] = r.authType;
        out["authData"] = r.authData.toJson();
        out["isAuthInherited"] = r.isAuthInherited;
    }
    return out;
}

}  // namespace

Json LumoAPIGenerator::contextValues(const ScriptExecutionContext& context, ScriptExecutionMode mode) {
    Json out{{"variables", context.variables.toJson()},
             {"requestId", context.requestId},
             {"collectionId", optionalId(context.collectionId)},
             {"folderId", optionalId(context.folderId)},
             {"environmentId", optionalId(context.environmentId)},
             {"request", requestValues(context.request, mode)}};
    // A post-response run without a response lacks this member altogether rather than holding
    // null.
    if (mode == ScriptExecutionMode::postResponse && context.response) out["response"] = context.response->toJson();
    return out;
}

LumoPrelude LumoAPIGenerator::generateBaseAPI(const ScriptExecutionContext& context, ScriptExecutionMode mode) const {
    const std::string& text =
        common::lumo::preludeText(mode == ScriptExecutionMode::preRequest ? common::lumo::ScriptKind::preRequest
                                                                          : common::lumo::ScriptKind::postResponse,
                                  context.response.has_value());
    // Bytes that are not UTF-8 become the replacement character; with the strict default, dump
    // would throw on them.
    return LumoPrelude{text, contextValues(context, mode).dump(-1, ' ', false, Json::error_handler_t::replace)};
}

LumoPrelude LumoAPIGenerator::generatePreScriptAPI(const ScriptExecutionContext& context) const {
    return generateBaseAPI(context, ScriptExecutionMode::preRequest);
}

LumoPrelude LumoAPIGenerator::generatePostScriptAPI(const ScriptExecutionContext& context) const {
    return generateBaseAPI(context, ScriptExecutionMode::postResponse);
}

}  // namespace tolvo
