#include "features/scripts/domain/services/lumo_api/lumo_api_generator.h"

#include <initializer_list>
#include <string_view>

#include "features/scripts/domain/services/lumo_api/lumo_prelude_sections.h"

namespace tolvo {
namespace {

using namespace lumo_prelude;

std::string join(std::initializer_list<std::string_view> sections) {
    std::string out;
    for (const auto s : sections) {
        out += s;
        out += '\n';
    }
    return out;
}

const std::string& preRequestText() {
    static const std::string text =
        join({kState, kConsole, kLumo, kVariables, kScopedVariables, kParentAuth, kCrypto, kPreRequest,
              kRequestVariables, kEnvironment, kUtilities, kAliases, kBase64Globals});
    return text;
}

const std::string& postResponseText(bool withResponse) {
    static const std::string with =
        join({kState, kConsole, kLumo, kVariables, kScopedVariables, kCrypto, kPostRequest, kRequestVariables,
              kResponse, kTests, kEnvironment, kUtilities, kAliases, kBase64Globals});
    static const std::string without =
        join({kState, kConsole, kLumo, kVariables, kScopedVariables, kCrypto, kPostRequest, kRequestVariables, kTests,
              kEnvironment, kUtilities, kAliases, kBase64Globals});
    return withResponse ? with : without;
}

Json optionalId(const std::optional<std::int64_t>& id) {
    return id ? Json(*id) : Json(nullptr);
}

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
    if (mode == ScriptExecutionMode::postResponse && context.response) out["response"] = context.response->toJson();
    return out;
}

LumoPrelude LumoAPIGenerator::generateBaseAPI(const ScriptExecutionContext& context, ScriptExecutionMode mode) const {
    const std::string& text =
        mode == ScriptExecutionMode::preRequest ? preRequestText() : postResponseText(context.response.has_value());
    return LumoPrelude{text, contextValues(context, mode).dump(-1, ' ', false, Json::error_handler_t::replace)};
}

LumoPrelude LumoAPIGenerator::generatePreScriptAPI(const ScriptExecutionContext& context) const {
    return generateBaseAPI(context, ScriptExecutionMode::preRequest);
}

LumoPrelude LumoAPIGenerator::generatePostScriptAPI(const ScriptExecutionContext& context) const {
    return generateBaseAPI(context, ScriptExecutionMode::postResponse);
}

}  // namespace tolvo
