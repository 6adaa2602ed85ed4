// security_audit, optimize_request, debug_api_error, generate_tests and
// generate_collection_from_code: markdown briefs for the calling agent to reason over, built
// from the shared collections; nothing in the workspace changes.
#include <map>
#include <set>

#include "common/json/ordered_json.h"
#include "common/text/ascii_case.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "repository/collections/collection_repository.h"
#include "repository/history/response_history_repository.h"
#include "services/mcp_tools/collection_inventory.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/prompt_builder.h"
#include "services/mcp_tools/stored_request.h"
#include "services/mcp_tools/tool_support.h"
#include "services/mcp_tools/workspace_nodes.h"

namespace tolvo::mcp {
namespace {

using B = McpPromptBuilder;

// Counted in UTF-16 units, not bytes: 200 * 1024. Source text with many non-ASCII characters can
// therefore take more bytes than this and still be accepted.
constexpr std::size_t kMaxCodeUnits = 204800;
constexpr std::size_t kBodyExcerptUnits = 1500;

// Shared by the three tools that take a request_id. The dash is spelled as UTF-8 bytes in hex
// escapes; such an escape swallows any hex digit that follows it directly, so keep a space or
// another non-hex character after it.
const char* const kRequestIdText =
    "The request \xE2\x80\x94 numeric node ID, exact request name, or \"FolderName/RequestName\" path. Omit to list "
    "available requests.";

using Target = StoredRequest;

// The steps every request brief starts with: the listing when no request is named, else the
// request with its stored data, or why not.
std::variant<McpToolResult, Target> requestPreamble(const McpToolDependencies& deps, const std::string& idArg,
                                                    std::int64_t ws) {
    // An empty id is a normal outcome, not an error: the caller gets the listing as a finished
    // result. Callers test the variant for McpToolResult first and return it unchanged, and only
    // then read the Target.
    if (idArg.empty()) return McpToolResult::text(McpDiscoveryHelper::requestDiscoveryText(*deps.collections, ws));
    return resolveStoredRequest(deps, idArg, ws, StoredRequestWording::parseable);
}

// Wraps a handler so that it runs only with a workspace selected. The workspace id is read on each
// call rather than when the tool is built, so a later switch of workspace is picked up. The
// dependencies are captured by value because the tool outlives the reference passed in here.
template <class Build>
std::shared_ptr<McpTool> requestTool(const McpToolDependencies& deps, McpToolDescription d, Build build) {
    return tool::make(std::move(d), [deps, build](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        return build(deps, args, *workspace);
    });
}

// Returns the names, never the values, of query parameters that look like credentials, spelled as
// in the URL and in order of first appearance. The lookup ignores ASCII case, but the duplicate
// check is exact: "token=1&token=2" gives one entry, "token=1&Token=2" gives two.
std::vector<std::string> sensitiveQueryNames(const std::string& url) {
    // Entries must be lower case, since names are lowered before the lookup. Only whole names
    // match, so "key" does not catch "monkey".
    static const std::set<std::string> kNames = {"api_key",      "apikey", "key",      "token",
                                                 "access_token", "secret", "password", "auth"};
    std::vector<std::string> out;
    const auto q = url.find('?');
    if (q == std::string::npos) return out;
    auto query = url.substr(q + 1);
    // The fragment is cut off first, otherwise its text would be read as part of the last
    // parameter.
    if (const auto hash = query.find('#'); hash != std::string::npos) query.resize(hash);
    std::size_t start = 0;
    // Splits on '&'. For "a=1&token=x" the first pass ends at 3 and the second starts at 4 and
    // ends at 11, the length; start then becomes 12 and the loop stops. When no '&' is left, find
    // returns npos, which std::min turns into the length. Adding 1 to the end is what guarantees
    // progress, also across empty pairs such as "&&".
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const auto pair = query.substr(start, end - start);
        // A pair without '=' is taken whole as the name, because substr clamps npos to the end of
        // the string. An empty name, as in "=x", is dropped by the check below.
        const auto name = pair.substr(0, pair.find('='));
        if (!name.empty() && kNames.contains(common::asciiLower(name)) &&
            std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
        start = end + 1;
    }
    return out;
}

// Builds the whole audit brief in one pass over the endpoints: an inventory entry for each, with
// auth types tallied on the way, then the tally and the fixed instructions. The tally has to be
// printed after the loop, since it is complete only then.
std::string securityAuditText(const db::Node& collection, const std::vector<CollectionEndpoint>& endpoints) {
    std::string out = "Perform a security audit of the \"" + collection.name + "\" collection.\n\n";
    out += "## Endpoint Inventory (" + std::to_string(endpoints.size()) + " endpoints)\n\n";
    if (endpoints.empty()) out += "(no requests found in this collection)\n";
    std::map<std::string, int> authCounts;
    for (const auto& e : endpoints) {
        const auto& r = e.request;
        // An endpoint may come without request data. It is still listed, with "?" as its method
        // and an empty URL, and counts as "none" in the auth tally, so the counts add up to the
        // number of endpoints in the heading.
        const auto method = r ? common::asciiUpper(r->method) : std::string("?");
        const auto url = r ? McpSensitiveDataRedactor::redactUrl(r->url) : std::string();
        out += "### " + method + " `" + url + "` \xE2\x80\x94 \"" + e.name + "\"\n";
        const auto type = r ? std::string(authTypeName(r->auth.type)) : std::string("none");
        ++authCounts[type];
        out += "- **Auth Type**: " + (type == "none" ? std::string("NONE") : type) + "\n";
        std::string headers;
        if (r) {
            // Header names alone are listed, so no header value enters the brief. Inactive headers
            // and those with an empty key are left out; if nothing remains, the line reads
            // "(none)".
            for (const auto& h : r->headers) {
                if (!h.active || h.key.empty()) continue;
                headers += (headers.empty() ? "" : ", ") + h.key;
            }
        }
        out += "- **Headers**: " + (headers.empty() ? std::string("(none)") : headers) + "\n";
        if (r) {
            // The raw URL is searched here rather than the redacted one printed above, so the
            // check does not depend on how redaction rewrites the query. Only parameter names go
            // into the warning.
            const auto names = sensitiveQueryNames(r->url);
            if (!names.empty()) {
                std::string joined;
                for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
                out += "- **WARNING**: Sensitive data in query params: " + joined + "\n";
            }
            if (common::asciiLower(r->url).rfind("http://", 0) == 0 && r->url.find("localhost") == std::string::npos &&
                r->url.find("127.0.0.1") == std::string::npos)
                out += "- **WARNING**: Using HTTP (not HTTPS)\n";
        }
        out += "\n";
    }
    out += "## Authentication Summary\n";
    // Types come out sorted by name because the tally is a std::map, so equal input gives equal
    // text. The warning sign is attached to "none" alone.
    for (const auto& [type, count] : authCounts) {
        out += "- **" + type + "**: " + std::to_string(count) + " endpoints" + (type == "none" ? " \xE2\x9A\xA0" : "") +
               "\n";
    }
    out +=
        "\n## Security Analysis Requested\n\nPlease analyze the above endpoints for:\n\n"
        "1. **Missing authentication** \xE2\x80\x94 Which endpoints have no auth? Write operations "
        "(POST/PUT/PATCH/DELETE) without auth are high priority.\n"
        "2. **Inconsistent auth across folders** \xE2\x80\x94 Different auth types within one folder suggest a "
        "misconfiguration.\n"
        "3. **Missing security headers** \xE2\x80\x94 Look for Content-Security-Policy, X-Content-Type-Options, "
        "Strict-Transport-Security, X-Frame-Options and CORS headers.\n"
        "4. **Sensitive data in query parameters** \xE2\x80\x94 Keys, tokens and passwords in URLs end up in logs "
        "and browser history.\n"
        "5. **HTTP vs HTTPS** \xE2\x80\x94 Flag endpoints on plain HTTP that are not on localhost.\n"
        "6. **Auth token exposure** \xE2\x80\x94 Tokens in headers are good; tokens in query parameters are bad.\n"
        "\nFor each finding, provide:\n- **Severity**: Critical / High / Medium / Low\n- **Description**\n"
        "- **Recommendation**\n- **MCP tool command**: `update_request` call to apply the fix, if applicable.\n";
    return out;
}

std::shared_ptr<McpTool> securityAudit(const McpToolDependencies& deps) {
    McpToolDescription d{
        .name = "security_audit",
        .description =
            "Security review of a collection's authentication setup, header patterns, and endpoint "
            "protection. Returns a detailed audit prompt (endpoint inventory + analysis instructions) "
            "that the calling LLM should reason over to produce findings.",
        .inputSchema =
            tool::schema(Json{{"collection_id",
                               tool::property("string",
                                              "The collection \xE2\x80\x94 numeric node ID or exact collection name. "
                                              "Omit to list available collections.")}},
                         std::nullopt)};
    // The argument is read before the work is handed to offLoop, and the inner lambda takes its
    // own copies of everything it uses. It must not hold on to the args or deps references, which
    // belong to this call.
    return requestTool(deps, std::move(d), [](const McpToolDependencies& deps, const Json& args, std::int64_t ws) {
        const auto idArg = tool::nonEmpty(args, "collection_id");
        return tool::offLoop([deps, idArg, ws] {
            auto inventory = collectionInventory(deps, idArg, ws);
            // The inventory step may already have produced the final answer, such as a message for
            // the user; that is returned as it is. The reference taken below points into the local
            // variant, so the text has to be built before the lambda returns.
            if (const auto* done = std::get_if<McpToolResult>(&inventory)) return *done;
            const auto& found = std::get<CollectionInventory>(inventory);
            return McpToolResult::text(securityAuditText(found.collection, found.endpoints));
        });
    });
}

std::shared_ptr<McpTool> optimizeRequest(const McpToolDependencies& deps) {
    McpToolDescription d{
        .name = "optimize_request",
        .description =
            "Analyze a saved API request's response history for performance issues and produce an "
            "optimization prompt covering caching, compression, pagination, and timeout tuning. Returns "
            "markdown text the calling LLM should reason over.",
        .inputSchema = tool::schema(Json{{"request_id", tool::property("string", kRequestIdText)}}, std::nullopt)};
    // Combines the request details with statistics over its history, asking the repository for 10
    // rows. A request without history still yields a full brief: the statistics part then says
    // that nothing has been recorded and the instructions follow as usual.
    return requestTool(deps, std::move(d), [](const McpToolDependencies& deps, const Json& args, std::int64_t ws) {
        return tool::offLoop([deps, idArg = tool::nonEmpty(args, "request_id"), ws] {
            auto target = requestPreamble(deps, idArg, ws);
            if (const auto* done = std::get_if<McpToolResult>(&target)) return *done;
            const auto& t = std::get<Target>(target);
            const auto rows = deps.history->getResponsesByNodeId(t.id, 10);
            std::string out = "Please analyze this API request for performance issues and suggest optimizations:\n\n";
            out += B::renderRequestDetails(t.request) + "\n" + B::renderResponseHistoryStats(rows) + "\n";
            out +=
                "## Optimization Analysis\nPlease analyze the above and suggest optimizations for:\n\n"
                "1. **Caching strategies** \xE2\x80\x94 Are Cache-Control, ETag or If-Modified-Since missing? Should "
                "this endpoint be cached?\n"
                "2. **Pagination** \xE2\x80\x94 For large responses, which pagination parameters should be used?\n"
                "3. **Field selection** \xE2\x80\x94 Can the response be reduced with field filtering (for example "
                "`?fields=id,name`)?\n"
                "4. **Compression** \xE2\x80\x94 Is `Accept-Encoding` set? Request gzip or br.\n"
                "5. **Timeout tuning** \xE2\x80\x94 Which timeout suits the response-time distribution above?\n"
                "\nFor each suggestion, explain the expected improvement and give the exact header or parameter "
                "changes to make through the `update_request` MCP tool.\n";
            return McpToolResult::text(out);
        });
    });
}

// Works in two stages. The first resolves the request and chooses a history row in the background;
// the second loads the stored body of that row and completes the text. Either a finished result or
// the chosen row passes between them, so an early answer skips the body load.
std::shared_ptr<McpTool> debugApiError(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["request_id"] = tool::property("string", kRequestIdText);
    props["response_id"] =
        tool::property("string", "Optional: specific response row to diagnose. Defaults to the latest error response.");
    McpToolDescription d{
        .name = "debug_api_error",
        .description =
            "Produce a diagnostic prompt for the most recent error response on a saved request (status >= "
            "400 or network failure). Includes request shape, error details, and a checklist of likely "
            "causes for the LLM to rank.",
        .inputSchema = tool::schema(props, std::nullopt)};
    return requestTool(deps, std::move(d), [](const McpToolDependencies& deps, const Json& args, std::int64_t ws) {
        // Only a JSON string counts as a response id. Any other type, a number included, is
        // treated as if the argument had been left out, and the row is then chosen by status.
        const auto& responseArg = tool::member(args, "response_id");
        const auto responseId =
            responseArg.is_string() ? std::optional<std::string>(responseArg.get<std::string>()) : std::nullopt;
        // Holds copies on purpose: the rows the choice is made from are local to the background
        // lambda and are gone by the time the second stage runs.
        struct Chosen {
            Target target;
            db::ResponseHistoryData row;
        };
        const auto idArg = tool::nonEmpty(args, "request_id");
        // The return type is spelled out because the lambda returns both McpToolResult and Chosen,
        // from which the compiler could not deduce a single type.
        auto chosen = runInBackground([deps, idArg, responseId, ws]() -> std::variant<McpToolResult, Chosen> {
            auto target = requestPreamble(deps, idArg, ws);
            if (const auto* done = std::get_if<McpToolResult>(&target)) return *done;
            const auto rows = deps.history->getResponsesByNodeId(std::get<Target>(target).id, 50);
            // This check also makes the call to rows.front() below valid.
            if (rows.empty()) return McpToolResult::error("No response history for request " + idArg + ".");
            const db::ResponseHistoryData* pick = nullptr;
            // Ids are compared as decimal text, so the argument never has to be parsed and a
            // non-numeric one simply matches nothing. In that case pick stays null and the search
            // by status below takes over.
            if (responseId) {
                for (const auto& r : rows) {
                    if (std::to_string(r.id) == *responseId) pick = &r;
                }
            }
            // Takes the first row in repository order that failed: no status, status 0, or 400 and
            // above. With statuses 200, 503, 404 it picks the 503. The null test comes first in
            // the body so that a row found by id is never replaced.
            for (const auto& r : rows) {
                if (pick) break;
                if (!r.statusCode || *r.statusCode == 0 || *r.statusCode >= 400) pick = &r;
            }
            // When no row failed, the first one is used. From here on pick is not null, which the
            // dereference below relies on.
            if (!pick) pick = &rows.front();
            return Chosen{.target = std::get<Target>(target), .row = *pick};
        });
        return chosen.then([deps](const std::variant<McpToolResult, Chosen>& v) -> Future<McpToolResult> {
            if (const auto* done = std::get_if<McpToolResult>(&v)) return tool::ready(*done);
            const auto c = std::get<Chosen>(v);
            // The text is held in a shared_ptr because it is completed by continuations that run
            // after this function has returned. All of them append to the same string. A missing
            // status prints as "0 (network failure)", a stored 0 as plain "0", and a missing
            // duration as "?".
            auto text = std::make_shared<std::string>(
                "Please help debug this API error. The request below returned an error response \xE2\x80\x94 "
                "identify the most likely causes and suggest fixes.\n\n" +
                B::renderRequestDetails(c.target.request) + "\n## Error Response\n- **Status Code**: " +
                std::to_string(c.row.statusCode.value_or(0)) + (c.row.statusCode ? "" : " (network failure)") +
                "\n- **Duration**: " + (c.row.durationMs ? std::to_string(*c.row.durationMs) : std::string("?")) +
                " ms\n- **Timestamp**: " + tool::isoTime(c.row.timestamp) + "\n");
            // Appends the closing instructions and wraps up the result. It has to be called last,
            // after the body or the note about its absence, and once per path, or the instructions
            // would land in the wrong place or appear twice.
            const auto finish = [text] {
                *text +=
                    "\n## Diagnosis Requested\nList the likely causes ranked from most to least probable. For "
                    "each:\n\n- **Cause**: what went wrong\n- **Evidence**: what in the request or response points "
                    "to it\n- **Fix**: concrete steps, including any `update_request` MCP tool call\n"
                    "\nConsider these categories:\n"
                    "1. **Auth** \xE2\x80\x94 expired, missing or wrong token; invalid scope; clock skew.\n"
                    "2. **Input** \xE2\x80\x94 malformed body, wrong content type, missing or extra fields.\n"
                    "3. **Resource** \xE2\x80\x94 wrong URL, missing resource id, deleted resource.\n"
                    "4. **Server** \xE2\x80\x94 transient 5xx, rate limit, open circuit breaker.\n"
                    "5. **Network/TLS** \xE2\x80\x94 DNS, proxy, certificate or unreachable host (status 0 or "
                    "495).\n";
                return McpToolResult::text(*text);
            };
            // The brief is worth having even without a body, so a missing file and a failed load
            // both end in the same note followed by the instructions, rather than in a tool error.
            return deps.history->loadResponseFromHistory(c.row)
                .then([text, finish](const std::optional<tolvo::common::OrderedJson>& stored) {
                    if (!stored) {
                        *text += "\n(response body file is unavailable)\n";
                        return finish();
                    }
                    std::string body;
                    // A missing "body" member, a null and an empty string all leave body empty,
                    // and the section is then omitted without a note. A string is taken as its
                    // plain content, without JSON quotes; other JSON values are turned into text
                    // by wireText.
                    if (stored->contains("body")) {
                        const auto& b = (*stored)["body"];
                        body = b.is_string() ? b.get<std::string>() : b.is_null() ? std::string() : wireText(b);
                    }
                    if (!body.empty()) {
                        // Sanitizing has to come before truncating. A cut at 1500 units could
                        // split a JSON document or a secret in the middle, and the sanitizer would
                        // then no longer see it in a form it can recognise.
                        const auto excerpt =
                            B::truncate(McpResponseSanitizer::sanitizeBody(body).sanitizedBody, kBodyExcerptUnits);
                        *text += "\n### Response Body (redacted & truncated)\n```\n" + excerpt + "\n```\n";
                    }
                    return finish();
                })
                .onError([text, finish](std::exception_ptr) {
                    *text += "\n(response body file is unavailable)\n";
                    return finish();
                });
        });
    });
}

std::shared_ptr<McpTool> generateTests(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["request_id"] = tool::property("string", kRequestIdText);
    props["test_type"] = Json{{"type", "string"},
                              {"enum", Json::array({"functional", "edge_cases", "security", "all"})},
                              {"description", "Which categories to emphasize. Default: all."}};
    McpToolDescription d{.name = "generate_tests",
                         .description =
                             "Suggest comprehensive test scenarios for a saved request. Returns a prompt that covers "
                             "functional cases, edge cases, and optionally security cases. The LLM should reason about "
                             "what to test; use `generate_test_script` afterwards to produce runnable Lumo scripts.",
                         .inputSchema = tool::schema(props, std::nullopt)};
    return requestTool(deps, std::move(d), [](const McpToolDependencies& deps, const Json& args, std::int64_t ws) {
        // Without a test_type the coverage is "all". The value is also printed in the coverage
        // heading, so the reader sees which selection was made.
        const auto type = tool::text(args, "test_type").value_or("all");
        return tool::offLoop([deps, idArg = tool::nonEmpty(args, "request_id"), type, ws] {
            auto target = requestPreamble(deps, idArg, ws);
            if (const auto* done = std::get_if<McpToolResult>(&target)) return *done;
            std::string out =
                "Suggest test cases for the following API endpoint. Describe each as a short scenario with the "
                "expected assertion \xE2\x80\x94 do NOT write JavaScript here; another tool (`generate_test_script`) "
                "will produce the code.\n\n" +
                B::renderRequestDetails(std::get<Target>(target).request) + "\n## Requested Coverage: `" + type +
                "`\n\n";
            // With "security" only the security section is added; with "all" each of the three is.
            // The sections are independent tests rather than an else chain, so that "all" can pass
            // through them together. The names used below must match the enum in the schema.
            const auto wants = [&](const char* name) { return type == name || type == "all"; };
            if (wants("functional"))
                out +=
                    "### Functional \xE2\x80\x94 the happy path and its typical variants: status code, content "
                    "type and the essential body fields.\n";
            if (wants("edge_cases"))
                out +=
                    "### Edge cases \xE2\x80\x94 empty inputs, boundary values, missing required fields, oversized "
                    "payloads, malformed JSON, redirects and pagination boundaries.\n";
            if (wants("security"))
                out +=
                    "### Security \xE2\x80\x94 missing, expired or wrongly scoped auth; SQL-injection-shaped "
                    "payloads; path traversal; XSS in query parameters; rate-limit behaviour.\n";
            out +=
                "\nFor each test give **Name**, **Precondition**, **Input** and **Expected** (status + body "
                "assertion), as plain markdown without JavaScript.\n";
            return McpToolResult::text(out);
        });
    });
}

// Takes no dependencies and goes straight to tool::make instead of requestTool: it uses nothing
// but its arguments, so it works without a selected workspace.
std::shared_ptr<McpTool> generateCollectionFromCode() {
    Json props = Json::object();
    props["code"] = tool::property("string", "The source code to parse.");
    props["language"] = tool::property(
        "string", "Optional language hint: \"go\", \"python\", \"node\", \"openapi\", \"spring\", \"rails\", etc.");
    props["base_url"] = tool::property(
        "string", "Optional: base URL prefix to apply to all extracted endpoints (e.g. https://api.example.com)");
    McpToolDescription d{.name = "generate_collection_from_code",
                         .description =
                             "Parse source code (Go / Python / Node / etc. handlers, or OpenAPI YAML) and generate a "
                             "Postman-format collection JSON that `import_collection` can consume. Returns a prompt "
                             "containing the code + extraction instructions; the LLM produces the actual JSON.",
                         .inputSchema = tool::schema(props, std::vector<std::string>{"code"})};
    return tool::make(std::move(d), [](const Json& args) {
        const auto& code = tool::member(args, "code");
        // The type test must stay first, because get_ref throws when the value is not a string. A
        // missing argument, a non-string and blank text all get the same message.
        if (!code.is_string() || tool::isBlank(code.get_ref<const std::string&>())) {
            return tool::ready(McpToolResult::error("Missing or empty \"code\" parameter."));
        }
        const auto& source = code.get_ref<const std::string&>();
        // Oversized source is refused rather than cut, as a partial file would silently lose
        // endpoints. Exactly 204800 units still pass. Because of this check, the truncate call
        // further down returns the source unchanged.
        if (tool::utf16Length(source) > kMaxCodeUnits) {
            return tool::ready(McpToolResult::error("Code exceeds maximum size of 200 KB."));
        }
        const auto language = tool::text(args, "language").value_or("");
        const auto baseUrl = tool::text(args, "base_url").value_or("");
        std::string out =
            "Parse the source code below and emit a Postman 2.1 collection JSON that covers every HTTP endpoint you "
            "find.\n\n";
        // Both hints are optional and leave no trace in the brief when empty. They are passed on
        // as text only: the base URL is not applied here, the reader of the brief is told to
        // prepend it.
        if (!language.empty()) out += "**Language hint**: " + language + "\n";
        if (!baseUrl.empty()) out += "**Base URL**: `" + baseUrl + "` \xE2\x80\x94 prepend to every endpoint.\n";
        out += "\n## Source\n```\n" + B::truncate(source, kMaxCodeUnits) + "\n```\n\n";
        // A raw string keeps the quotes and braces of the JSON sample free of escapes. It ends at
        // the first closing parenthesis followed directly by a double quote, so that pair must not
        // appear inside the text.
        out += R"(## Output Format
Return ONLY valid Postman 2.1 Collection JSON (no markdown fences, no preamble). Required shape:

```json
{
  "info": {
    "name": "<derived name>",
    "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"
  },
  "item": [
    {
      "name": "<endpoint name>",
      "request": {
        "method": "GET|POST|PUT|PATCH|DELETE",
        "header": [{ "key": "", "value": "" }],
        "url": { "raw": "<full url>", "host": [], "path": [] },
        "body": { "mode": "raw", "raw": "" }
      }
    }
  ]
}
```

Guidance:
- Group endpoints into folders by controller or route file when that mapping is obvious.
- Keep path parameters as `{variable}` segments.
- Add a realistic example body for POST/PUT/PATCH handlers, taken from the request struct or DTO in the code.
- Skip endpoints clearly marked internal, admin or deprecated unless the user asked for them.

After you produce the JSON, the user can pass it directly to the `import_collection` tool with `format: "postman"`.
)";
        return tool::ready(McpToolResult::text(out));
    });
}

}  // namespace

// Each tool keeps its own copy of the dependencies it needs, so the argument has to live only for
// the duration of this call. A new prompt tool becomes available by being added to this list.
std::vector<std::shared_ptr<McpTool>> buildPromptTools(const McpToolDependencies& deps) {
    return {securityAudit(deps), optimizeRequest(deps), debugApiError(deps), generateTests(deps),
            generateCollectionFromCode()};
}

}  // namespace tolvo::mcp
