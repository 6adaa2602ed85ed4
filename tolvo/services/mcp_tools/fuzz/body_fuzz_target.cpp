#include "services/mcp_tools/fuzz/body_fuzz_target.h"

#include <string_view>

#include "common/json/bounded_json.h"
#include "common/json/nested_json_recipe.h"
#include "common/text/utf8.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "model/request_data.h"
#include "network/response_with_metrics.h"
#include "services/cookies/cookie_import_adapters.h"
#include "services/mcp/mcp_resources.h"
#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp::fuzz {
namespace {

using R = McpSensitiveDataRedactor;

std::string textOf(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    return (data[0] & 1) ? common::nestedJsonFromRecipe(rest) : std::string(rest);
}

// A tool's answer as the server would send it: one text, UTF-8.
std::string checkToolAnswer(McpTool& tool, const Json& arguments) {
    auto answer = tool.call(arguments);
    if (!answer.isReady()) return tool.description().name + " did not answer at once";
    const auto& result = answer.value();
    if (result.content.size() != 1) return tool.description().name + " answered without one text";
    if (!common::isValidUtf8(result.content.front().text)) return tool.description().name + " answered non-UTF-8";
    if (!result.isError && !common::tryParseJson<Json>(result.content.front().text))
        return tool.description().name + " answered text that is not JSON";
    return {};
}

}  // namespace

std::string checkBodyWalks(const std::uint8_t* data, std::size_t size) {
    const auto text = textOf(data, size);
    try {
        const auto skeleton = McpResponseSanitizer::sanitizeBody(text);
        if (!common::isValidUtf8(wireText(Json(skeleton.sanitizedBody)))) return "a skeleton that is not UTF-8";
        if (skeleton.fieldsReplaced > 0 && !common::tryParseJson<Json>(skeleton.sanitizedBody))
            return "a skeleton that is not JSON";

        // The masking of a stored body never makes more of it readable than it was.
        const auto masked = R::redactJsonText(text);
        if (masked.size() > text.size() + 16 * (text.size() / 2 + 1)) return "masking grew the text beyond bounds";
        (void)R::redactSensitiveBodyContent(masked);

        const auto parsed = common::parseJson<Json>(text, false);
        if (!parsed.is_discarded()) {
            (void)wireText(R::sanitizeAuditDetails(parsed));
            (void)wireText(R::maskValues(parsed, {"secret-value", "ab"}));
            if (parsed.is_object()) {
                try {
                    (void)wireText(requestViewForAgent(RequestData::fromJsonValue(parsed)));
                } catch (const std::exception&) {
                }
            }
        }
        // The application's other readers of outside JSON: a stored request, a response kept in
        // a request's history, an imported cookie file.
        try {
            (void)RequestData::fromJson(text);
        } catch (const std::exception&) {
        }
        ResponseWithMetrics response;
        response.response.body = text;
        response.bodyIsJson = true;
        (void)response.toJson();
        // Every cookie of a file is checked against the domain rules, which takes seconds a
        // megabyte under the sanitizers: the cookie readers get files of a cookie file's size.
        if (text.size() <= 64 * 1024) {
            (void)JsonCookieAdapter().parse(text, ImportOptions{});
            (void)PostmanCookieAdapter().parse(text, ImportOptions{});
        }

        static const auto tools = buildJsonShapeTools(McpToolDependencies{});
        for (const auto& tool : tools) {
            Json arguments = Json::object();
            if (tool->description().name == "infer_schema") {
                arguments["body"] = common::toValidUtf8(text);
            } else {
                arguments["body_a"] = common::toValidUtf8(text);
                arguments["body_b"] = R"({"a":[1,{"b":null}],"c":"d"})";
            }
            if (auto problem = checkToolAnswer(*tool, arguments); !problem.empty()) return problem;
        }
    } catch (const std::exception& e) {
        return std::string("an exception escaped: ") + e.what();
    }
    return {};
}

}  // namespace tolvo::mcp::fuzz
