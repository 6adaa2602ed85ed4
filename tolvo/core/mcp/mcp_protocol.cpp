/*
 * Builds the JSON that MCP replies are made of and checks the JSON-RPC requests that come in. A
 * request object passes through one shared check, which throws McpFormatError for a bad shape,
 * before either fromJson overload fills a JsonRpcRequest. On the way out, the toJson methods nest
 * (a result calls those of its items), jsonRpcResult or jsonRpcError puts the envelope with the
 * request's id around a value, and wireText turns a value into text. Nothing here keeps state
 * between calls.
 */
#include "core/mcp/mcp_protocol.h"

#include "common/text/utf8.h"
#include "core/mcp/security/sensitive_data_redactor.h"

namespace tolvo::mcp {

Json McpToolDescription::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["description"] = description;
    j["inputSchema"] = inputSchema;
    return j;
}

Json McpToolContent::toJson() const {
    Json j = Json::object();
    j["type"] = type;
    j["text"] = text;
    return j;
}

McpToolResult McpToolResult::text(std::string text) {
    return McpToolResult{.content = {McpToolContent{.text = std::move(text)}}, .isError = false, .auditExtras = {}};
}

// A tool's failure is an ordinary result with isError set, not a JSON-RPC error. The UTF-8 repair
// comes first, so the redactor works on whole characters.
McpToolResult McpToolResult::error(const std::string& message) {
    // Error texts quote what failed (a parser's last bytes read, a cut name): never half a character.
    const auto text = McpSensitiveDataRedactor::sanitizeErrorMessage(common::toValidUtf8(message));
    return McpToolResult{.content = {McpToolContent{.text = text}}, .isError = true, .auditExtras = {}};
}

McpToolResult McpToolResult::jsonWithAudit(std::string text, McpToolAuditExtras extras) {
    auto result = McpToolResult::text(std::move(text));
    result.auditExtras = std::move(extras);
    return result;
}

// auditExtras is left out on purpose of the reply: what jsonWithAudit attaches stays on the
// server's side of this conversion.
Json McpToolResult::toJson() const {
    Json items = Json::array();
    for (const auto& c : content) items.push_back(c.toJson());
    Json j = Json::object();
    j["content"] = std::move(items);
    j["isError"] = isError;
    return j;
}

Json McpResourceDescription::toJson() const {
    Json j = Json::object();
    j["uri"] = uri;
    j["name"] = name;
    j["description"] = description;
    // A missing type is written as an explicit null, so the key is there either way;
    // McpPromptResult::toJson instead drops its description when it has none.
    j["mimeType"] = mimeType ? Json(*mimeType) : Json(nullptr);
    return j;
}

Json McpResourceContent::toJson() const {
    Json j = Json::object();
    j["uri"] = uri;
    j["mimeType"] = mimeType;
    j["text"] = text;
    return j;
}

Json McpResourceResult::toJson() const {
    Json items = Json::array();
    for (const auto& c : contents) items.push_back(c.toJson());
    Json j = Json::object();
    j["contents"] = std::move(items);
    return j;
}

Json McpPromptArgument::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["description"] = description;
    j["required"] = required;
    return j;
}

Json McpPromptDescription::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["description"] = description;
    // A prompt without arguments gets no "arguments" key at all, rather than an empty array.
    if (!arguments.empty()) {
        Json args = Json::array();
        for (const auto& a : arguments) args.push_back(a.toJson());
        j["arguments"] = std::move(args);
    }
    return j;
}

Json McpPromptMessage::toJson() const {
    Json content = Json::object();
    content["type"] = "text";
    content["text"] = text;
    Json j = Json::object();
    j["role"] = role;
    j["content"] = std::move(content);
    return j;
}

McpPromptResult McpPromptResult::userPrompt(std::string text, std::optional<std::string> description) {
    return McpPromptResult{.messages = {McpPromptMessage{.role = "user", .text = std::move(text)}},
                           .description = std::move(description)};
}

Json McpPromptResult::toJson() const {
    Json j = Json::object();
    if (description) j["description"] = *description;
    Json items = Json::array();
    for (const auto& m : messages) items.push_back(m.toJson());
    j["messages"] = std::move(items);
    return j;
}

namespace {

// Checks a request object; gives its method, and where its params and id are (end() for none).
std::string checkedMethod(const Json& object, Json::const_iterator& params, Json::const_iterator& id) {
    // find gives end() on a value that is no object, so an array or a number is refused here with
    // the version error. In each test is_string stands before get, which would otherwise throw the
    // library's own type error instead of McpFormatError.
    const auto version = object.find("jsonrpc");
    if (version == object.end() || !version->is_string() || version->get<std::string>() != "2.0") {
        throw McpFormatError("missing or invalid jsonrpc version");
    }
    const auto method = object.find("method");
    if (method == object.end() || !method->is_string() || method->get<std::string>().empty()) {
        throw McpFormatError("missing method");
    }
    params = object.find("params");
    // Null params pass and count as none; an array (parameters by position) is refused.
    if (params != object.end() && !params->is_null() && !params->is_object())
        throw McpFormatError("params must be an object");
    id = object.find("id");
    if (id != object.end() && !isValidJsonRpcId(*id)) throw McpFormatError("id must be a string, a number or null");
    return method->get<std::string>();
}

}  // namespace

JsonRpcRequest JsonRpcRequest::fromJson(const Json& object) {
    Json::const_iterator params, id;
    JsonRpcRequest request;
    request.method = checkedMethod(object, params, id);
    if (params != object.end() && !params->is_null()) request.params = *params;
    // Unlike null params, an id of null is stored, so it stays distinct from an id that was not
    // sent.
    if (id != object.end()) request.id = *id;
    return request;
}

// Takes the params over instead of copying them, which leaves the caller's object without their
// content. The check has run by then, so a refused object is still whole.
JsonRpcRequest JsonRpcRequest::fromJson(Json&& object) {
    Json::const_iterator params, id;
    JsonRpcRequest request;
    request.method = checkedMethod(object, params, id);
    // The key is known to exist, so operator[] inserts nothing and the id iterator read below
    // stays valid.
    if (params != object.end() && !params->is_null()) request.params = std::move(object["params"]);
    if (id != object.end()) request.id = *id;
    return request;
}

// what() carries the code as well, message_ the bare text: code 7 with "x" gives "McpToolError(7):
// x" and "x". The base is built first, so message is moved only after it was read.
McpToolError::McpToolError(int code, std::string message)
    : std::runtime_error("McpToolError(" + std::to_string(code) + "): " + message),
      code_(code),
      message_(std::move(message)) {}

McpToolError McpToolError::rateLimited(const std::string& detail) {
    return McpToolError(rpc::kRateLimited, "Rate limit exceeded: " + detail);
}

McpToolError McpToolError::accessDenied(const std::string& detail) {
    return McpToolError(rpc::kAccessDenied, "Access denied: " + detail);
}

// Without an id the reply still has the key, set to null.
Json jsonRpcResult(const std::optional<Json>& id, Json result) {
    Json j = Json::object();
    j["jsonrpc"] = "2.0";
    j["id"] = id ? *id : Json(nullptr);
    j["result"] = std::move(result);
    return j;
}

Json jsonRpcError(int code, const std::optional<Json>& id, const std::string& message) {
    Json error = Json::object();
    error["code"] = code;
    error["message"] = message;
    Json j = Json::object();
    j["jsonrpc"] = "2.0";
    j["id"] = id ? *id : Json(nullptr);
    j["error"] = std::move(error);
    return j;
}

// Numbers with a fraction pass too; booleans, arrays and objects do not.
bool isValidJsonRpcId(const Json& id) {
    return id.is_string() || id.is_number() || id.is_null();
}

// Bytes that are not valid UTF-8 become the replacement character; with the library's default
// handler dump would throw on them. Other non-ASCII text is written unescaped. A negative indent
// gives one line, 0 or more breaks lines.
std::string wireText(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string wireText(const nlohmann::json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tolvo::mcp
