/*
 * Builds the contexts that scripts run in and turns the response part into JSON or a short text.
 * The post-script context is the pre-script one plus a response, so both kinds share one path for
 * filling in the common fields.
 */
#include "features/scripts/data/models/script_context.h"

namespace tolvo {

Json ResponseForScript::toJson() const {
    return Json{{"statusCode", statusCode},         {"statusText", statusText},
                {"headers", headers.toJson()},      {"body", body},
                {"responseTimeMs", responseTimeMs}, {"size", size}};
}

std::string ResponseForScript::toString() const {
    // Counts the bytes of body, not the separate size field, so the two may differ.
    return "ResponseForScript(" + std::to_string(statusCode) + " " + statusText + ", " + std::to_string(body.size()) +
           " bytes)";
}

// Leaves response empty, which is what marks a context as made before the send.
ScriptExecutionContext ScriptExecutionContext::forPreScript(RequestForScript request, std::int64_t requestId,
                                                            OrderedTextMap variables, Ids ids) {
    ScriptExecutionContext c;
    c.request = std::move(request);
    c.requestId = requestId;
    c.variables = std::move(variables);
    c.collectionId = ids.collectionId;
    c.environmentId = ids.environmentId;
    c.folderId = ids.folderId;
    return c;
}

ScriptExecutionContext ScriptExecutionContext::forPostScript(RequestForScript request, std::int64_t requestId,
                                                             OrderedTextMap variables, ResponseForScript response,
                                                             Ids ids) {
    // A field added to forPreScript reaches post-response contexts through this call.
    ScriptExecutionContext c = forPreScript(std::move(request), requestId, std::move(variables), ids);
    c.response = std::move(response);
    return c;
}

std::string ScriptExecutionContext::toString() const {
    return "ScriptExecutionContext(requestId: " + std::to_string(requestId) +
           ", hasResponse: " + (response ? "true" : "false") + ", variablesCount: " + std::to_string(variables.size()) +
           ")";
}

}  // namespace tolvo
