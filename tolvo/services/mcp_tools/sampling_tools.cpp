// analyze_response and generate_test_script: work on the stored response of a saved request
// and ask the calling client's own model when its session offers sampling; otherwise (and when
// sampling fails in a known way) a rule-based analysis or a template script answers.
#include <QString>
#include <algorithm>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "core/mcp/mcp_server.h"
#include "core/mcp/sampling/sampling_service.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "repository/collections/collection_repository.h"
#include "repository/history/response_history_repository.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/prompt_builder.h"
#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {
namespace {

using B = McpPromptBuilder;
using Stored = std::optional<tolvo::common::OrderedJson>;

// Shared by both prompts and by the "bodyExcerpt" of the fallback, so a change here alters what
// the model and the agent see alike.
constexpr std::size_t kExcerptUnits = 2000;

// How a sampling attempt ended when it did not give a text.
struct SamplingOutcome {
    // Set means the client's model answered. Empty sends both tools to their fallback, whether the
    // client was never asked, cannot sample or failed.
    std::optional<std::string> text;
    std::optional<std::string> error;  // for the analysis: "timeout" or the client's failure
};

// The history entry an agent picked, with the request it belongs to.
struct Picked {
    std::int64_t requestId = 0;
    db::ResponseHistoryData entry;
    std::optional<RequestData> request;  // generate_test_script only
};

// What the tools read of the stored response.
struct LoadedResponse {
    // False when there was no stored response or it was not an object. The fallbacks then work
    // from the history entry alone: status, duration and size.
    bool loaded = false;
    std::optional<std::string> bodyText;
    Json body;                                                 // as stored: a text, or a JSON value of an older file
    std::vector<std::pair<std::string, std::string>> headers;  // values joined with ", "

    // Compares names exactly, case included, and returns the first match.
    std::optional<std::string> header(const char* name) const {
        for (const auto& [n, v] : headers) {
            if (n == name) return v;
        }
        return std::nullopt;
    }
    // As header is case-sensitive, the two usual spellings are tried in turn; the lower-case one
    // wins if both are stored.
    std::optional<std::string> contentType() const {
        if (auto v = header("content-type")) return v;
        return header("Content-Type");
    }
};

// Never fails on odd input: a missing or non-object response gives the empty value with `loaded`
// false, and a missing or null body leaves bodyText unset, which mayAsk reads as nothing to ask
// about.
LoadedResponse readStored(const Stored& stored) {
    LoadedResponse out;
    if (!stored || !stored->is_object()) return out;
    out.loaded = true;
    if (const auto body = stored->find("body"); body != stored->end() && !body->is_null()) {
        // The value is kept beside its text: the fallbacks need the structure, the prompts need
        // text. A stored object {"a":1} becomes the text {"a":1}, and a stored string is taken as
        // it is. The replace handler keeps broken UTF-8 from making dump throw.
        out.body = *body;
        out.bodyText =
            body->is_string() ? body->get<std::string>() : body->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    // A header can be stored as one value or as a list. ["a", "b"] is joined to "a, b", and values
    // that are not strings are written as JSON.
    if (const auto headers = stored->find("headers"); headers != stored->end() && headers->is_object()) {
        for (const auto& [name, values] : headers->items()) {
            std::string joined;
            if (values.is_array()) {
                for (const auto& v : values) {
                    if (!joined.empty()) joined += ", ";
                    joined += v.is_string() ? v.get<std::string>() : wireText(v);
                }
            } else {
                joined = values.is_string() ? values.get<std::string>() : wireText(values);
            }
            out.headers.emplace_back(name, std::move(joined));
        }
    }
    return out;
}

// The entry whose id is `responseId`, else the newest.
const db::ResponseHistoryData& choose(const std::vector<db::ResponseHistoryData>& rows,
                                      const std::optional<std::string>& responseId) {
    // Ids are compared as text, so "42" finds entry 42 but "042" does not. An id that is not among
    // the rows, perhaps because it lies beyond the caller's limit, leads to the first row just as
    // a missing id does. The rows must not be empty, and the returned reference lives only as long
    // as they do, which is why both callers copy it.
    if (responseId) {
        for (const auto& r : rows) {
            if (std::to_string(r.id) == *responseId) return r;
        }
    }
    return rows.front();
}

// Only a string counts; a number or another type is treated as if no id had been given, and choose
// then takes the first row.
std::optional<std::string> responseIdOf(const Json& args) {
    const auto& v = tool::member(args, "response_id");
    return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
}

// Header lines for the client's model, sensitive values masked.
std::string headerLines(const LoadedResponse& response) {
    std::string out;
    for (const auto& [name, value] : response.headers) out += name + ": " + B::redactHeaderValue(name, value) + "\n";
    return out;
}

// The gate for sampling. It also guards what follows: ask dereferences the server and the prompts
// dereference bodyText without checks of their own, so neither may be reached unless this returned
// true.
bool mayAsk(const McpToolContext& context, const LoadedResponse& response) {
    return context.session && context.server && context.session->supportsSampling() && response.bodyText &&
           !response.bodyText->empty();
}

// Asks the client; a known sampling failure gives the fallback's cue instead of an error.
Future<SamplingOutcome> ask(const McpToolContext& context, int maxTokens, const std::string& prompt,
                            const std::string& systemPrompt) {
    McpSamplingService service(*context.server, context.session);
    return service.createMessage(maxTokens, prompt, systemPrompt)
        .then([](const SamplingResult& r) { return SamplingOutcome{.text = r.text, .error = std::nullopt}; })
        .onError([](std::exception_ptr error) -> SamplingOutcome {
            // Rethrown so that the type of the failure can be told. An unsupported client gives an
            // empty outcome, as if sampling had not been tried; a timeout or a failure adds its
            // reason. Exceptions of other types are not caught here and do not lead to the
            // fallback.
            try {
                std::rethrow_exception(error);
            } catch (const SamplingUnsupportedException&) {
                return {};
            } catch (const SamplingTimeoutException&) {
                return {.text = std::nullopt, .error = std::string("timeout")};
            } catch (const SamplingFailedException& e) {
                return {.text = std::nullopt, .error = e.message()};
            }
        });
}

// Resolves the request and picks its entry among the `limit` newest. Blocks.
std::variant<McpToolResult, Picked> pickEntry(const McpToolDependencies& deps, const std::string& idArg,
                                              std::int64_t ws, const std::optional<std::string>& responseId,
                                              std::int64_t limit, const std::string& noHistory) {
    Picked picked;
    try {
        picked.requestId = deps.resolver->resolveRequest(idArg, ws);
    } catch (const McpEntityResolveError& e) {
        return McpToolResult::error(e.message());
    }
    const auto rows = deps.history->getResponsesByNodeId(picked.requestId, limit);
    if (rows.empty()) return McpToolResult::error(noHistory);
    // Copied out of the rows, which end with this function.
    picked.entry = choose(rows, responseId);
    return picked;
}

Future<LoadedResponse> loadResponse(const McpToolDependencies& deps, const db::ResponseHistoryData& entry) {
    // Starts as a ready empty response, so that the catch below can leave it untouched and still
    // have a valid future to continue from.
    Future<Stored> load = makeReadyFuture(Stored());
    try {
        load = deps.history->loadResponseFromHistory(entry);
    } catch (const std::exception&) {
        // An unreadable file reads as no response.
    }
    // The try block catches what is thrown at the call, onError what fails later. Both end as an
    // empty response, so callers get a LoadedResponse with `loaded` false and never an error to
    // handle.
    return load.onError([](std::exception_ptr) { return Stored(); }).then([](const Stored& s) {
        return readStored(s);
    });
}

// ---- analyze_response ----

const char* statusCategory(std::optional<std::int64_t> code) {
    // A missing code and 0 both mean that no HTTP status was received. 204 gives "success" and 404
    // "client_error", while codes outside 100 to 599, such as 99 or 600, give "unknown".
    if (!code || *code == 0) return "network";
    if (*code >= 100 && *code <= 199) return "informational";
    if (*code >= 200 && *code <= 299) return "success";
    if (*code >= 300 && *code <= 399) return "redirect";
    if (*code >= 400 && *code <= 499) return "client_error";
    if (*code >= 500 && *code <= 599) return "server_error";
    return "unknown";
}

// Each limit belongs to the slower class: 199 ms is "fast", 200 is "normal", 1000 is "slow" and
// 3000 is "very_slow".
const char* timeAssessment(std::optional<std::int64_t> ms) {
    if (!ms) return "unknown";
    if (*ms < 200) return "fast";
    if (*ms < 1000) return "normal";
    if (*ms < 3000) return "slow";
    return "very_slow";
}

// Builds the answer without a model. Status, time and size come from the history entry and are
// present even when the stored response could not be read; content type and structure need the
// response itself.
Json basicAnalysis(const db::ResponseHistoryData& entry, const LoadedResponse& response,
                   const std::optional<std::string>& samplingError) {
    Json a = Json::object();
    a["type"] = "basic";
    a["statusCategory"] = statusCategory(entry.statusCode);
    a["responseTimeAssessment"] = timeAssessment(entry.durationMs);
    a["bodySize"] =
        entry.sizeKb ? QString::number(*entry.sizeKb, 'f', 1).toStdString() + " KB" : std::string("unknown");
    if (response.loaded) {
        if (const auto ct = response.contentType()) {
            a["contentType"] = *ct;
            // A substring test, so "application/problem+json" counts as JSON too. A body that
            // turns out to be neither object nor array adds no structure fields.
            if (ct->find("json") != std::string::npos) {
                // Stored bodies are texts: a JSON response is read for its shape here.
                const Json body = response.body.is_string()
                                      ? common::parseJson<Json>(response.body.get<std::string>(), false)
                                      : response.body;
                if (body.is_object()) {
                    a["jsonStructure"] = "object with " + std::to_string(body.size()) + " keys";
                    Json keys = Json::array();
                    for (const auto& [key, value] : body.items()) {
                        // Caps the names, not the count: an object with 25 keys reports "object
                        // with 25 keys" and lists the first 10.
                        if (keys.size() == 10) break;
                        keys.push_back(key);
                    }
                    a["topLevelKeys"] = std::move(keys);
                } else if (body.is_array()) {
                    a["jsonStructure"] = "array with " + std::to_string(body.size()) + " elements";
                }
            }
        }
    }
    // Present only when sampling was tried and failed for a known reason, so the agent can tell a
    // failed attempt from a client without sampling.
    if (samplingError) a["samplingError"] = *samplingError;
    return a;
}

std::string excerptOf(const std::string& body) {
    // Sanitised first and cut afterwards: the sanitiser then sees the body whole, whereas a value
    // cut in half might no longer be recognised as sensitive.
    return B::truncate(McpResponseSanitizer::sanitizeBody(body).sanitizedBody, kExcerptUnits);
}

// Needs a bodyText, which mayAsk has checked. Header values pass through headerLines and the body
// through excerptOf, so a new part of the prompt should take the same route. A missing status is
// written as 0.
std::string analysisPrompt(const db::ResponseHistoryData& entry, const LoadedResponse& response) {
    return "Analyze this API response:\n\nStatus Code: " + std::to_string(entry.statusCode.value_or(0)) +
           "\n\nResponse Headers:\n```\n" + headerLines(response) + "```\n\nResponse Body:\n```\n" +
           excerptOf(*response.bodyText) +
           "\n```\n\nPlease provide:\n1. A brief summary of what this response contains\n"
           "2. Whether this appears to be a success or error response\n3. Any notable patterns or issues\n";
}

// Picks a history entry in the background, loads its response, then answers either with the
// model's text or with basicAnalysis. The steps are chained as futures, and an error found early
// travels along as a finished result that the next step just passes on.
class AnalyzeResponseTool : public McpToolWithContext {
public:
    explicit AnalyzeResponseTool(McpToolDependencies deps) : deps_(std::move(deps)) {}

    const McpToolDescription& description() const override {
        // Built on the first call and kept for the life of the program, so the returned reference
        // stays valid.
        static const McpToolDescription d{
            .name = "analyze_response",
            .description =
                "Analyze an API response for a saved request. Uses LLM-powered analysis when sampling is "
                "available (content summary, error assessment, pattern detection); falls back to basic structural "
                "analysis otherwise. Sensitive headers are redacted before the response is shown to the LLM.",
            .inputSchema = tool::schema(
                Json{{"request_id",
                      tool::property("string",
                                     "The request \xE2\x80\x94 accepts numeric node ID, exact request name, or "
                                     "\"FolderName/RequestName\" path. Omit to list available requests.")},
                     {"response_id", tool::property("string",
                                                    "Optional: specific response row id to analyze. Defaults to "
                                                    "the latest response.")}},
                std::nullopt)};
        return d;
    }

    Future<McpToolResult> callWithContext(const Json& args, const McpToolContext& context) override {
        const auto ws = deps_.workspaceId();
        if (!ws) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto idArg = tool::nonEmpty(args, "request_id");
        // The continuations run after this method has returned, so they capture this copy and not
        // `this`.
        auto deps = deps_;
        // Leaving out the request is a supported call, not an error: the agent gets the requests
        // it can choose from.
        if (idArg.empty()) {
            return tool::offLoop([deps, ws = *ws] {
                return McpToolResult::text(McpDiscoveryHelper::requestDiscoveryText(*deps.collections, ws));
            });
        }
        const auto responseId = responseIdOf(args);
        // Resolving and reading history block, so they are kept off the calling thread. Up to 500
        // entries are searched for a given response_id.
        auto picked = runInBackground([deps, idArg, ws = *ws, responseId] {
            return pickEntry(
                deps, idArg, ws, responseId, 500,
                "No responses found for request " + idArg + ". Execute the request first to generate a response.");
        });
        return picked.then(
            [deps, idArg, context](const std::variant<McpToolResult, Picked>& v) -> Future<McpToolResult> {
                if (const auto* done = std::get_if<McpToolResult>(&v)) return tool::ready(*done);
                const auto entry = std::get<Picked>(v).entry;
                return loadResponse(deps, entry).then([idArg, entry, context](const LoadedResponse& response) {
                    // One function writes the answer for both routes, so the model's analysis and
                    // the fallback share the same fields. It captures copies because with sampling
                    // it runs only when the client has replied.
                    const auto answer = [idArg, entry, response](const SamplingOutcome& outcome) {
                        Json out = Json::object();
                        out["requestId"] = idArg;
                        out["responseId"] = std::to_string(entry.id);
                        // A missing status becomes 0, but a missing duration or size becomes null,
                        // so that an unknown value is not mistaken for a measured zero.
                        out["statusCode"] = entry.statusCode.value_or(0);
                        out["durationMs"] = entry.durationMs ? Json(*entry.durationMs) : Json();
                        out["sizeKb"] = entry.sizeKb ? Json(*entry.sizeKb) : Json();
                        out["timestamp"] = tool::isoTime(entry.timestamp);
                        out["samplingUsed"] = outcome.text.has_value();
                        if (outcome.text) {
                            out["analysis"] = Json{{"type", "llm"}, {"content", *outcome.text}};
                        } else {
                            out["analysis"] = basicAnalysis(entry, response, outcome.error);
                            if (response.bodyText && !response.bodyText->empty())
                                out["bodyExcerpt"] = excerptOf(*response.bodyText);
                        }
                        // Model text and body excerpts can hold invalid UTF-8, on which a plain
                        // dump would throw; here the bad bytes are replaced and the answer still
                        // goes out.
                        return McpToolResult::text(out.dump(-1, ' ', false, Json::error_handler_t::replace));
                    };
                    // The empty outcome stands for "not asked": samplingUsed is false and no
                    // samplingError is written.
                    if (!mayAsk(context, response)) return tool::ready(answer({}));
                    // The 500 is the token limit for the reply; the script tool allows 1500, as a
                    // script runs longer than a summary.
                    return ask(context, 500, analysisPrompt(entry, response),
                               "You are an API response analyzer. Provide concise, technical analysis.")
                        .then(answer);
                });
            });
    }

private:
    McpToolDependencies deps_;
};

// ---- generate_test_script ----

// A text as a JavaScript string literal: JSON's escapes, and the two line separators that
// older engines end a literal at.
std::string jsLiteral(const std::string& text) {
    // The result includes its surrounding quotes, so callers insert it as it is: a"b becomes
    // "a\"b". JSON leaves the two separators unescaped, which is why they are replaced afterwards.
    auto out = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    for (const auto& [raw, escaped] : {std::pair<std::string, std::string>{"\xE2\x80\xA8", "\\u2028"},
                                       std::pair<std::string, std::string>{"\xE2\x80\xA9", "\\u2029"}}) {
        // The search goes on behind the inserted escape, so each separator is replaced once and
        // the loop moves forward.
        for (auto at = out.find(raw); at != std::string::npos; at = out.find(raw, at + escaped.size()))
            out.replace(at, raw.size(), escaped);
    }
    return out;
}

// A text for a line comment: every line terminator written as its escape, so the comment
// cannot end early and what follows cannot run.
std::string commentSafe(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            // Near the end of the text compare looks only at the bytes that are left, so a
            // truncated sequence does not match and is copied byte by byte.
            out += "\\r";
        } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // The separator is three bytes long: two are skipped here and the third by the loop's
            // own step.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Deliberately narrow, with ASCII letters, digits, "_" and "$" only. A key such as "user-id",
// "2nd" or one with an accent is refused and goes through the bracket form, which works for every
// key.
bool isIdentifier(const std::string& key) {
    if (key.empty()) return false;
    const auto start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; };
    if (!start(key[0])) return false;
    return std::all_of(key.begin() + 1, key.end(), [&](char c) { return start(c) || (c >= '0' && c <= '9'); });
}

// `body.key`, or `body["key"]` for a key that is not a plain name.
std::string member(const std::string& key) {
    // Keys come from the response body, so the bracket form has to go through jsLiteral; a quote
    // inside a key would otherwise end the string and spill into the script.
    return isIdentifier(key) ? "body." + key : "body[" + jsLiteral(key) + "]";
}

std::string upper(const std::string& text) {
    return QString::fromStdString(text).toUpper().toStdString();
}

// Breaks go between lines only, and an empty entry becomes a blank line: {"a", "", "b"} gives a, a
// blank line, then b.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\n";
        out += lines[i];
    }
    return out;
}

// Writes one lumo.test block. The name must already be a literal from jsLiteral, and the body
// lines are inserted as given apart from their indentation, so the caller has to escape whatever
// comes from the response.
void addBlock(std::vector<std::string>& lines, const std::string& nameLiteral, const std::vector<std::string>& body,
              bool blankAfter = true) {
    lines.push_back("lumo.test(" + nameLiteral + ", () => {");
    for (const auto& line : body) lines.push_back("    " + line);
    lines.push_back("});");
    if (blankAfter) lines.emplace_back();
}

// Writes a script from the stored response without a model, and the same input gives the same
// script. The status check is always there, content type and body checks need a loaded response,
// and `comprehensive` adds key and time checks.
std::string templateScript(const RequestData& request, const db::ResponseHistoryData& entry,
                           const LoadedResponse& response, bool comprehensive) {
    std::vector<std::string> lines;
    // The method and URL come from the saved request, so they pass through commentSafe; a line
    // break in them would end the comment and turn the rest into script code.
    lines.push_back("// Auto-generated test script for " +
                    commentSafe(upper(request.method) + " " + McpSensitiveDataRedactor::redactUrl(request.url)));
    lines.emplace_back();
    // Without a stored status the test expects 200.
    const auto status = std::to_string(entry.statusCode.value_or(200));
    addBlock(lines, jsLiteral("Status is " + status), {"lumo.expect(lumo.response.status).toBe(" + status + ");"});
    if (response.loaded) {
        if (auto ct = response.contentType()) {
            // Only the media type is tested, not its parameters: "application/json; charset=utf-8"
            // becomes "application/json". Without a semicolon the whole value is kept.
            auto type = ct->substr(0, ct->find(';'));
            type = tool::trimmed(type);
            addBlock(lines, jsLiteral("Content-Type is " + type),
                     {"lumo.expect(lumo.response.getHeader(\"Content-Type\")).toContain(" + jsLiteral(type) + ");"});
        }
        Json body = response.body;
        // Bodies are normally stored as text and are parsed here; text that gives neither an
        // object nor an array adds no body test.
        if (body.is_string()) body = common::parseJson<Json>(body.get<std::string>(), false);
        if (body.is_object()) {
            addBlock(lines, jsLiteral("Response is valid JSON object"),
                     {"const body = lumo.response.json();", "lumo.expect(body).toBeTruthy();"});
            if (comprehensive && !body.empty()) {
                // The body is read again in this block because each test has its own function
                // scope, so the constant of the block above is not visible.
                std::vector<std::string> checks{"const body = lumo.response.json();"};
                for (const auto& [key, value] : body.items()) {
                    // Six lines are the constant plus five key checks, so an object with 12 keys
                    // has its first five tested. The check is for presence, and a key whose value
                    // is null passes.
                    if (checks.size() == 6) break;
                    checks.push_back("lumo.expect(" + member(key) + " !== undefined).toBeTruthy();");
                }
                addBlock(lines, jsLiteral("Response has expected keys"), checks);
            }
        } else if (body.is_array()) {
            std::vector<std::string> checks{"const body = lumo.response.json();",
                                            "lumo.expect(Array.isArray(body)).toBeTruthy();"};
            if (comprehensive) checks.emplace_back("lumo.expect(body.length).toBeTruthy();");
            addBlock(lines, jsLiteral("Response is JSON array"), checks);
        }
    }
    if (comprehensive) {
        // Twice the recorded time, held between 500 and 10000 ms: 120 ms gives 240, raised to 500;
        // 900 gives 1800; 7000 gives 14000, lowered to 10000. Without a recorded time the limit is
        // 2000. The lower bound keeps fast requests from failing on small delays.
        const auto limit = std::clamp<std::int64_t>(entry.durationMs ? *entry.durationMs * 2 : 2000, 500, 10000);
        // No blank line afterwards, as this is the last block of the script.
        addBlock(lines, jsLiteral("Response under " + std::to_string(limit) + "ms"),
                 {"lumo.expect(lumo.response.responseTime).toBeLessThan(" + std::to_string(limit) + ");"}, false);
    }
    return joinLines(lines);
}

// Needs a bodyText, which mayAsk has checked. `comprehensive` changes only the paragraph on what
// to cover; the API list tells the model which calls it may use.
std::string scriptPrompt(const RequestData& request, const db::ResponseHistoryData& entry,
                         const LoadedResponse& response, bool comprehensive) {
    // The client's model sees the body's shape, never its values: a response can carry tokens.
    return "Generate a Lumo test script for this API request:\n\nRequest: " + upper(request.method) + " " +
           McpSensitiveDataRedactor::redactUrl(request.url) +
           "\nStatus Code: " + std::to_string(entry.statusCode.value_or(0)) + "\n\nResponse Headers:\n" +
           headerLines(response) + "\nResponse Body:\n```\n" + excerptOf(*response.bodyText) + "\n```\n\n" +
           (comprehensive ? "Generate comprehensive tests covering: status code, content type, response time, body "
                            "structure, field types, required fields, and edge cases."
                          : "Generate basic tests covering: status code verification, content type check, and "
                            "essential body validation.") +
           "\n\nUse the Lumo scripting API:\n- lumo.test(name, callback) for test blocks\n"
           "- lumo.expect(value) with matchers: .toBe(), .toEqual(), .toContain(), .toBeTruthy()\n"
           "- lumo.response.status, lumo.response.json(), lumo.response.getHeader()\n"
           "- lumo.response.responseTime for response time in ms\n\n"
           "Return ONLY the JavaScript code, no markdown fences or explanation.\n";
}

// Works in the same stages as AnalyzeResponseTool, but also loads the saved request, whose method
// and URL the script needs. A missing model or a known sampling failure leads to templateScript.
class GenerateTestScriptTool : public McpToolWithContext {
public:
    explicit GenerateTestScriptTool(McpToolDependencies deps) : deps_(std::move(deps)) {}

    const McpToolDescription& description() const override {
        static const McpToolDescription d{
            .name = "generate_test_script",
            .description =
                "Generate a Lumo test script (JavaScript) for a saved API request using its latest response as the "
                "oracle. Uses LLM sampling when available for richer coverage; falls back to a deterministic "
                "template otherwise. Returns only JavaScript \xE2\x80\x94 no markdown fences.",
            .inputSchema = tool::schema(
                Json{
                    {"request_id", tool::property("string",
                                                  "The request \xE2\x80\x94 numeric node ID, exact request name, or "
                                                  "\"FolderName/RequestName\" path. Omit to list available requests.")},
                    {"response_id", tool::property("string",
                                                   "Optional: specific response row id to use as the oracle. "
                                                   "Defaults to the latest response.")},
                    {"style", Json{{"type", "string"},
                                   {"enum", Json::array({"basic", "comprehensive"})},
                                   {"description",
                                    "basic: status + content-type + body-type checks. comprehensive: adds "
                                    "body-structure, field presence, response-time. Default: basic."}}}},
                std::nullopt)};
        return d;
    }

    Future<McpToolResult> callWithContext(const Json& args, const McpToolContext& context) override {
        const auto ws = deps_.workspaceId();
        if (!ws) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto idArg = tool::nonEmpty(args, "request_id");
        auto deps = deps_;
        if (idArg.empty()) {
            return tool::offLoop([deps, ws = *ws] {
                return McpToolResult::text(McpDiscoveryHelper::requestDiscoveryText(*deps.collections, ws));
            });
        }
        const auto style = tool::text(args, "style").value_or("basic");
        const auto responseId = responseIdOf(args);
        auto picked =
            runInBackground([deps, idArg, ws = *ws, responseId, style]() -> std::variant<McpToolResult, Picked> {
                // Does its own checks instead of calling pickEntry, because the request's data
                // must be read as well. Their order decides which message the agent gets: an
                // unknown request is reported before a wrong style, and both before a missing
                // history.
                std::int64_t id = 0;
                try {
                    id = deps.resolver->resolveRequest(idArg, ws);
                } catch (const McpEntityResolveError& e) {
                    return McpToolResult::error(e.message());
                }
                if (style != "basic" && style != "comprehensive")
                    return McpToolResult::error("\"style\" must be \"basic\" or \"comprehensive\".");
                const auto node = deps.collections->getNodeById(id);
                // The id alone is not enough: the node must still exist and be a request.
                if (!node || node->type != "request") return McpToolResult::error("Request " + idArg + " not found.");
                // Prepared once for the two ways the data can be unusable: blank, or text that
                // fromJson rejects.
                const auto unreadable = McpToolResult::error("Request " + idArg + " has no parseable request data.");
                if (!node->requestJson || tool::isBlank(*node->requestJson)) return unreadable;
                Picked picked;
                picked.requestId = id;
                try {
                    picked.request = RequestData::fromJson(*node->requestJson);
                } catch (const std::exception&) {
                    return unreadable;
                }
                // Only the 50 newest responses are considered, so an older response_id falls back
                // to the newest one here.
                const auto rows = deps.history->getResponsesByNodeId(id, 50);
                if (rows.empty())
                    return McpToolResult::error("No response history for request " + idArg + ". Execute it first.");
                picked.entry = choose(rows, responseId);
                return picked;
            });
        // Computed before the style is known to be valid, which does not matter: a wrong style
        // ends as an error result and never reaches the script.
        const bool comprehensive = style == "comprehensive";
        return picked.then([deps, idArg, context, style,
                            comprehensive](const std::variant<McpToolResult, Picked>& v) -> Future<McpToolResult> {
            if (const auto* done = std::get_if<McpToolResult>(&v)) return tool::ready(*done);
            const auto p = std::get<Picked>(v);
            return loadResponse(deps, p.entry)
                .then([idArg, p, context, style, comprehensive](const LoadedResponse& response) {
                    // The dereference relies on the background step, which sets the request before
                    // it returns a Picked; the other ways out return an error result.
                    const auto& request = *p.request;
                    // As in the analysis tool, one function serves both routes and owns copies of
                    // all it needs, since the client's reply may come much later.
                    const auto answer = [idArg, p, response, style, comprehensive,
                                         request](const SamplingOutcome& outcome) {
                        Json out = Json::object();
                        out["requestId"] = idArg;
                        if (outcome.text) {
                            out["script"] = tool::trimmed(*outcome.text);
                            out["description"] = "LLM-generated " + style + " test script for " + request.method + " " +
                                                 McpSensitiveDataRedactor::redactUrl(request.url);
                        } else {
                            out["script"] = templateScript(request, p.entry, response, comprehensive);
                            out["description"] = "Template-generated " + style + " test script for " +
                                                 upper(request.method) + " " +
                                                 McpSensitiveDataRedactor::redactUrl(request.url);
                        }
                        // The style and samplingUsed are written on both routes, so the agent can
                        // tell a model's script from the template without reading the description.
                        out["style"] = style;
                        out["samplingUsed"] = outcome.text.has_value();
                        return McpToolResult::text(out.dump(-1, ' ', false, Json::error_handler_t::replace));
                    };
                    if (!mayAsk(context, response)) return tool::ready(answer({}));
                    return ask(context, 1500, scriptPrompt(request, p.entry, response, comprehensive),
                               "You are a test script generator for the Lumo API testing framework. Output only valid "
                               "JavaScript code using the Lumo API. No markdown fences.")
                        .then(answer);
                });
        });
    }

private:
    McpToolDependencies deps_;
};

}  // namespace

// Each tool gets its own copy of `deps`, so neither depends on the caller's object after this
// returns.
std::vector<std::shared_ptr<McpTool>> buildSamplingTools(const McpToolDependencies& deps) {
    return {std::make_shared<AnalyzeResponseTool>(deps), std::make_shared<GenerateTestScriptTool>(deps)};
}

}  // namespace tolvo::mcp
