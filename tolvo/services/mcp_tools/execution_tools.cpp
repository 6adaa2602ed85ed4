// send_request, send_curl, re_execute_request and export_as_curl. What an agent gets back is
// the exchange with headers redacted and the body reduced to its value-free skeleton; the
// body as received goes to the audit log only.
#include <algorithm>
#include <filesystem>

#include "common/http/failure_names.h"
#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "common/text/visible.h"
#include "core/cli/tolvo_cli.h"
#include "core/cookies/i_cookie_repository.h"
#include "core/logging/app_logger.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "core/validation/secret_forms.h"
#include "features/scripts/domain/services/node_scripts_service.h"
#include "network/cookies/cookie_interceptor.h"
#include "network/transfer_options.h"
#include "repository/collections/collection_repository.h"
#include "repository/environments/environment_repository.h"
#include "repository/history/response_history_repository.h"
#include "repository/requests/request_repository.h"
#include "services/export/curl_request_context.h"
#include "services/import/curl_request_translator.h"
#include "services/mcp/mcp_confirmation.h"
#include "services/mcp_tools/confirmation_notes.h"
#include "services/mcp_tools/curl_text.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/sent_secrets.h"
#include "services/mcp_tools/stored_request.h"
#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {
namespace {

using R = McpSensitiveDataRedactor;

// Counted in UTF-16 units, not bytes: "é" takes two bytes but counts 1, and a character outside
// the basic plane takes four bytes and counts 2. The note that cutForWire appends comes on top of
// this limit.
constexpr std::size_t kWireLimit = 65536;

// One scoped logger per component name, made at its first use. Tool work runs on background
// threads, so the lookup and the insertion share one lock. The returned reference outlives the
// lock: std::map keeps its elements in place when others are added, and nothing is erased here. A
// container that moves its elements would break this.
const AppLogger& logger(const char* component) {
    static std::map<std::string, AppLogger> loggers;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto it = loggers.find(component);
    if (it == loggers.end()) it = loggers.emplace(component, AppLogger::shared().scoped("mcp", component)).first;
    return it->second;
}

// The first 65,536 UTF-16 units, and a note of how many were cut.
std::string cutForWire(const std::string& text) {
    // A text of exactly 65,536 units is returned unchanged; the walk below runs only from one unit
    // more.
    const auto units = tool::utf16Length(text);
    if (units <= kWireLimit) return text;
    std::size_t counted = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length of the UTF-8 sequence: 0x41 gives 1, 0xC3 gives 2, 0xE2
        // gives 3 and 0xF0 gives 4. Stepping by whole sequences keeps the cut from falling inside
        // a character.
        const std::size_t width = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::size_t weight = width == 4 ? 2 : 1;
        // A character that needs two units is not split. With 65,535 units counted, a four-byte
        // character would make 65,537, so the walk stops one unit short and that character counts
        // as cut.
        if (counted + weight > kWireLimit) break;
        counted += weight;
        i += width;
    }
    // For 70,000 ASCII characters, i and counted both end at 65,536 and the note reads "[truncated
    // 4464 chars]". The figure is in UTF-16 units, as the limit is.
    return text.substr(0, i) + "\xE2\x80\xA6[truncated " + std::to_string(units - counted) + " chars]";
}

// The files of this computer the request reads when it is sent, for the user to see in the question.
std::expected<std::string, std::string> filesNote(const RequestData& request) {
    // There are three outcomes for the callers: an error refuses the request before the user is
    // asked, an empty text means there is nothing to mention, and any other text joins the
    // question and makes the confirmation mandatory.
    return mcp::uploadedFilesNote(request.body, "It uploads these files of this computer");
}

// What allowing a command with -b cookies also does: they stay in the workspace's jar, and every
// later request to that host sends them, the user's own included.
std::string cookieJarNote(const std::string& cookieHeader, const std::string& url) {
    // Splits the header at semicolons and keeps the names only. "a=1; b=2" gives the pieces "a=1"
    // and " b=2", which trim to the names a and b; the values do not reach the question.
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < cookieHeader.size()) {
        auto end = cookieHeader.find(';', at);
        // The last pair has no semicolon after it, so it runs to the end of the text. `at` then
        // becomes size + 1, which ends the loop.
        if (end == std::string::npos) end = cookieHeader.size();
        const auto pair = tool::trimmed(cookieHeader.substr(at, end - at));
        // Without "=" find returns npos and the whole piece is taken as the name. A piece such as
        // "=x", or the blank after a trailing semicolon, has an empty name and is skipped.
        const auto name = tool::trimmed(pair.substr(0, pair.find('=')));
        if (!name.empty()) names.push_back(common::withControlsShown(name));
        at = end + 1;
    }
    // An empty note lets the caller append the result without a check of its own.
    if (names.empty()) return {};
    std::string listed;
    for (std::size_t i = 0; i < names.size(); ++i) listed += (i ? ", " : "") + names[i];
    return "\n\nIt also stores " + std::string(names.size() == 1 ? "this cookie" : "these cookies") + " (" + listed +
           ") in this workspace's cookie jar for " + curl_text::hostOf(url) +
           ": every later request to that host sends " + (names.size() == 1 ? "it" : "them") +
           ", yours included, until " + (names.size() == 1 ? "it is" : "they are") + " deleted in the cookie manager.";
}

// The cookies of the workspace's jar that a request to `url` carries besides what the agent
// wrote, named for the question; their values stay out of it. Reads the jar: call off the UI loop.
std::string jarCookiesNote(const McpToolDependencies& deps, const std::string& url, std::int64_t ws) {
    // Without a cookie repository there is no jar to report, and the question is asked without
    // this paragraph.
    if (!deps.cookies) return {};
    std::vector<std::string> names;
    try {
        // The pairs come from CookieInterceptor, which also supplies the jar to the cURL export,
        // so the choice of cookies for a URL is not repeated here. `url` must have its variables
        // substituted already, since the matching needs the real host.
        const auto jar = std::make_shared<CookieInterceptor>(deps.cookies);
        for (const auto& pair : jar->jarPairs(url, ws)) {
            auto name = common::withControlsShown(pair.substr(0, pair.find('=')));
            // Two cookies of one name are listed once. The comparison uses the displayed form of
            // the name, the one the user sees.
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        }
    } catch (const std::exception& e) {
        // A jar that cannot be read does not stop the tool: the failure goes to the log, and the
        // question appears without the cookie paragraph.
        logger("CookieJar").warning("Could not read the cookie jar for the confirmation", {.error = LogError(e)});
        return {};
    }
    if (names.empty()) return {};
    std::string listed;
    for (std::size_t i = 0; i < names.size(); ++i) listed += (i ? ", " : "") + names[i];
    const bool one = names.size() == 1;
    return "\n\nIt also sends " + std::string(one ? "this cookie" : "these cookies") +
           " of this workspace's cookie jar to " + curl_text::hostOf(url) + ": " + listed + " (" +
           (one ? "its value is" : "their values are") + " not shown).";
}

// The request as an agent may read it: secret-named members of its JSON body and of its GraphQL
// variables hold "[REDACTED]".
RequestData withBodySecretsMasked(RequestData request) {
    // Works on its own copy, taken by value, so the stored request keeps its real body. Use it
    // only for text that an agent reads: a request that is sent after this would carry
    // "[REDACTED]" as its data.
    request.body.rawContent = R::redactJsonText(request.body.rawContent);
    request.body.graphqlVariables = R::redactJsonText(request.body.graphqlVariables);
    return request;
}

// Groups the headers by name. A name that occurs once becomes a string, a repeated one an array in
// the order received: two X-Tag headers with a and b give ["a","b"]. Names are compared as they
// are spelled, so two spellings that differ in case stay separate members.
Json headerObject(const HttpHeaders& headers) {
    Json out = Json::object();
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> values;
    for (const auto& [k, v] : headers.entries()) {
        // This check has to come before the next line, because values[k] creates the entry and the
        // name would then never be added to `order`. `order` holds the names as they first
        // appeared, which the sorted map does not.
        if (!values.contains(k)) order.push_back(k);
        values[k].push_back(v);
    }
    for (const auto& k : order) out[k] = values[k].size() == 1 ? Json(values[k].front()) : Json(values[k]);
    // Redaction takes the finished object, so single and repeated headers go through the same
    // pass.
    return R::redactResponseHeaders(out);
}

std::string failureKind(const ResponseWithMetrics& r) {
    // summarise asks for a kind only when the exchange has an errorRecord. No failure at that
    // point means that an answer did arrive but was recorded as an error.
    if (!r.failure) return "badResponse";
    // The request tab titles its failure with the name of the one table every program uses.
    const auto failure = http_failure::named(r.statusMessage);
    // A status message that the table does not know becomes "unknown", so the agent still gets a
    // value in "error".
    return std::string(failure ? http_failure::agentKind(*failure) : std::string_view("unknown"));
}

// The summary of one exchange (or of its failure) and what the audit log keeps of it.
// `notStored`: why the answer could not be kept in the request's history, for the agent to know
// that the request went out all the same.
// Every text of `value` with the request's secrets masked where it repeats them.
Json withSecretsMasked(const Json& value, const std::vector<std::string>& forms) {
    // Without forms there is nothing to look for, and the copy of the whole tree is saved.
    if (forms.empty()) return value;
    if (value.is_string()) return maskSecretForms(value.get<std::string>(), forms);
    if (value.is_object()) {
        Json out = Json::object();
        // Only values are masked. The keys stay as they are, so the agent still finds the members
        // under their usual names.
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = withSecretsMasked(it.value(), forms);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& element : value) out.push_back(withSecretsMasked(element, forms));
        return out;
    }
    // Numbers, booleans and null come back unchanged.
    return value;
}

// `secretForms`: the forms of every secret the request sent (`withEchoForms`), masked wherever the
// answer repeats them: its headers (a redirect's Location, an upstream's echo of the request), its
// status text, its body and a failure's message.
McpToolResult summarise(const ResponseWithMetrics& r, const std::optional<std::string>& notStored = std::nullopt,
                        const std::vector<std::string>& secretForms = {}) {
    // `reached` means that an answer came back, whatever its status: a 500 counts as reached. It
    // decides whether there is a body to sanitise and whether the audit log gets anything to keep.
    const bool reached = !r.failure;
    McpToolAuditExtras extras;
    Json body = nullptr;
    if (reached) {
        // The body leaves here in two versions. The extras hold the raw and the sanitised text
        // uncut, while the agent's copy is the sanitised text after cutForWire. A long body is
        // therefore shortened for the agent but not in the extras.
        const auto sanitised = McpResponseSanitizer::sanitizeBody(r.response.body);
        extras = {.originalBody = sanitised.rawBody,
                  .sanitizedBody = sanitised.sanitizedBody,
                  .fieldsReplaced = sanitised.fieldsReplaced};
        body = cutForWire(sanitised.sanitizedBody);
    }
    Json out = Json::object();
    // Three shapes of answer follow. Without an errorRecord it is the plain exchange with its
    // timing and size; with one and no answer, only "error" and "message"; with one and an answer,
    // the status, headers and body as received, plus the kind of error.
    if (!r.errorRecord) {
        out["statusCode"] = r.statusCode;
        out["statusMessage"] = r.statusMessage;
        out["durationMs"] = r.durationMs;
        out["sizeKb"] = r.sizeKb;
        out["headers"] = headerObject(r.response.headers);
        out["body"] = body;
    } else if (!reached) {
        out["error"] = failureKind(r);
        // r.failure holds a value in this branch, since `reached` is false, but the text may be
        // empty; the agent then gets a fixed sentence in place of a blank message.
        out["message"] = r.failure->empty() ? std::string("Request failed before response") : *r.failure;
    } else {
        out["statusCode"] = r.response.statusCode;
        out["statusMessage"] = r.response.statusMessage;
        out["error"] = failureKind(r);
        // No failure text exists when an answer came. The member is still written, as null, so
        // "message" accompanies "error" in both error shapes.
        out["message"] = nullptr;
        out["headers"] = headerObject(r.response.headers);
        out["body"] = body;
    }
    // Masks the assembled object in one pass, so status text, headers, body and failure message
    // are covered without a call for each. A member added above this line is masked too; one added
    // below it is not.
    out = withSecretsMasked(out, secretForms);
    if (reached && r.response.bodyTruncated) {
        // The body above is the beginning of a cut one: its size and skeleton are not the whole.
        out["bodyTruncated"] = true;
        // The cap is turned into whole megabytes of 1024 * 1024 bytes by integer division, which
        // drops any remainder.
        out["bodyNote"] = "The response body was larger than " +
                          std::to_string(kDefaultResponseBodyCapBytes / (1024 * 1024)) +
                          " MB and was cut: only its beginning was received.";
    }
    // Present only when saving failed. It tells the agent that a retry would send the request a
    // second time.
    if (notStored) {
        out["historyNotStored"] =
            "The request was sent and answered, but its response could not be kept in the "
            "request's history: " +
            *notStored;
    }
    // A failure without an answer passes empty extras, as there was no body to keep.
    return McpToolResult::jsonWithAudit(wireText(out), reached ? extras : McpToolAuditExtras{});
}

// Shared by the three tools that take a saved request. Their schemas list no required members, so
// a call without "id" is valid and gets the list of requests as its answer.
Json requestIdProperty() {
    return tool::property("string",
                          "The request \xE2\x80\x94 numeric node ID, exact request name, or \"FolderName/RequestName\" "
                          "path. Omit to list available requests.");
}

// Variables an agent may see resolved: neither named like a secret nor an environment secret.
ExtraVariables shareableVariables(const McpToolDependencies& deps, const OrderedTextMap& all,
                                  std::optional<std::int64_t> activeEnvironment) {
    // Secrecy goes by key, not by where the value came from. If the active environment marks
    // `region` as secret, a `region` set on a folder or collection is held back too.
    std::set<std::string> secrets;
    if (activeEnvironment && deps.environments) {
        for (const auto& v : deps.environments->getVariablesForEnvironment(*activeEnvironment)) {
            // The type is compared without regard to case, so "Secret" and "secret" both count.
            if (common::asciiLower(v.type) == "secret") secrets.insert(v.variableKey);
        }
    }
    ExtraVariables out;
    for (const auto& [k, v] : all) {
        // The name check applies even with no active environment; the set above is then empty and
        // the name alone decides.
        if (!secrets.contains(k) && !R::isVariableNameSensitive(k)) out[k] = v;
    }
    return out;
}

// The log lines of one execution tool: history not stored, the exchange failed, the call failed.
struct ExecutionLogTexts {
    // These texts go to the application log only; the agent's error text starts with
    // `failurePrefix` instead. persistFailed may stay empty when no history name is passed,
    // because the branch that logs it is not entered then.
    std::string persistFailed;
    std::string transportFailed;
    std::string failed;
};

// Executes after approval, stores the response in the node's history when asked, and answers
// with the summary.
McpToolResult executeAndSummarise(const McpToolDependencies& deps, const RequestData& request, std::int64_t ws,
                                  std::optional<std::int64_t> nodeId, const ExtraVariables& variables,
                                  const std::optional<std::string>& historyName, const char* component,
                                  const ExecutionLogTexts& texts, const std::string& failurePrefix) {
    // Shared last step of the three sending tools; call it only after approval and off the loop.
    // It runs in a fixed order: execute, store in the history, collect the secrets, then word the
    // answer with those secrets masked. The active environment is read now, not when the question
    // was prepared.
    const auto active = deps.activeEnvironmentId ? deps.activeEnvironmentId() : std::nullopt;
    try {
        auto result = deps.requests->execute(RequestExecution{.request = request,
                                                              .cancel = nullptr,
                                                              .activeEnvironmentId = active.value_or(0),
                                                              .workspaceId = ws,
                                                              .nodeId = nodeId,
                                                              .ephemeralSourceId = std::nullopt,
                                                              .extraVariables = variables});
        // Turns an error result into an exception, so that it is logged and answered by the outer
        // catch like every other failure here.
        if (!result) throw std::runtime_error(result.error().message);
        std::optional<std::string> notStored;
        // Without a history name nothing is stored, as for send_curl, whose request belongs to no
        // saved node. Storing comes before the notSent check, so a request that was refused before
        // it left is handed over as well.
        if (historyName) {
            // This inner try keeps a storage error away from the outer catch. The request has
            // already run, and reporting the call as failed would invite the agent to send it
            // again; the reason travels in `notStored` instead.
            try {
                deps.requests->saveRequestResponse(
                    RecordedResponse{.workspaceId = ws,
                                     .nodeId = nodeId,
                                     .environmentId = active && *active > 0 ? active : std::nullopt,
                                     .request = request,
                                     .requestName = *historyName,
                                     .response = RequestRepository::storedResponseOf(*result),
                                     .breadcrumbPath = std::nullopt,
                                     .extras = {},
                                     .sentUrl = result->sentUrl,
                                     .sessionValues = variables});
            } catch (const std::exception& e) {
                logger(component).warning(texts.persistFailed, {.error = LogError(e)});
                notStored = e.what();
            }
        }
        // What the audit log keeps of the answer is masked as the agent's copy is: a server that
        // echoes the request repeats its secrets (a password of the body, a cookie of the jar).
        auto secrets = secretsOfSentRequest(result->response.request);
        // Two sources are joined: the secrets found in the request as it was sent, and those the
        // repository reports for this run with its node, environment and variables. One list of
        // forms is built from both and serves the refusal text, the summary and the audit extras.
        for (auto& secret : deps.requests->runSecrets(request, nodeId, active, variables))
            secrets.push_back(std::move(secret.value));
        const auto forms = withEchoForms(secrets);
        // A request refused before it left failed the call; an exchange that failed on its way is
        // the call's answer (what the server or the network did), for the agent to read.
        if (result->notSent) {
            // The reason for a refusal can quote parts of the request, so it is masked before it
            // reaches either the log or the agent.
            const auto why = maskSecretForms(result->failure.value_or(""), forms);
            logger(component).error(texts.failed, {.error = LogError(why)});
            return McpToolResult::error(failurePrefix + why);
        }
        // Logged as a warning only. The flow goes on to summarise, which describes the error to
        // the agent as a normal result.
        if (result->errorRecord) logger(component).warning(texts.transportFailed);
        auto summary = summarise(*result, notStored, forms);
        // Hands over the forms with the extras, because originalBody still holds the text as
        // received and can only be masked by whoever has this list.
        if (summary.auditExtras) summary.auditExtras->secretValues = forms;
        return summary;
    } catch (const std::exception& e) {
        logger(component).error(texts.failed, {.error = LogError(e)});
        return McpToolResult::error(failurePrefix + e.what());
    }
}

// Works in three stages: prepare in the background, ask the user, execute off the loop. The first
// stage yields either a finished McpToolResult, which ends the call without a question, or a
// Prepared with what the other two need.
std::shared_ptr<McpTool> sendRequest(const McpToolDependencies& deps) {
    McpToolDescription d{.name = "send_request",
                         .description =
                             "Execute a saved API request by ID. Returns status, headers, body, and timing. "
                             "Requires user confirmation unless auto-approve is enabled.",
                         .inputSchema = tool::schema(Json{{"id", requestIdProperty()}}, std::nullopt)};
    return tool::make(std::move(d), [deps](const Json& args) {
        // The workspace is read once and passed on by value as `ws`. If the user switches
        // workspace while the question is open, the approved request still runs in the one it was
        // prepared for.
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto idArg = tool::nonEmpty(args, "id");
        struct Prepared {
            StoredRequest target;
            OrderedTextMap variables;
            std::string files;
            std::string cookies;
        };
        auto prepared = runInBackground([deps, idArg, ws = *workspace]() -> std::variant<McpToolResult, Prepared> {
            // No id means discovery: the agent gets the list of requests, and nothing is asked or
            // sent.
            if (idArg.empty())
                return McpToolResult::text(McpDiscoveryHelper::requestDiscoveryText(*deps.collections, ws, "id"));
            auto resolved = resolveStoredRequest(deps, idArg, ws, StoredRequestWording::execution);
            // The variant already holds a worded answer when no request was settled on, so it is
            // passed on as it is.
            if (auto* done = std::get_if<McpToolResult>(&resolved)) return *done;
            auto& target = std::get<StoredRequest>(resolved);
            auto variables =
                hierarchyVariables(deps, target.id, ws, "SendRequestTool",
                                   "Variable hierarchy resolution failed for node " + std::to_string(target.id) +
                                       ", executing without hierarchy variables");
            auto files = filesNote(target.request);
            // Refused here, before any question, so the user is not asked to approve a request
            // whose files cannot be listed.
            if (!files) return McpToolResult::error("Request " + idArg + " cannot be sent: " + files.error());
            const ExtraVariables values(variables.begin(), variables.end());
            // Substitution comes first because the jar is matched by URL: "{{base}}/users" names
            // no host until `base` is filled in. It also reads target.request.url, so it must stay
            // above the move of `target` below.
            auto cookies = jarCookiesNote(deps, curl_text::substitute(target.request.url, values), ws);
            return Prepared{.target = std::move(target),
                            .variables = std::move(variables),
                            .files = std::move(*files),
                            .cookies = std::move(cookies)};
        });
        return prepared.then([deps, idArg, ws = *workspace](const std::variant<McpToolResult, Prepared>& p) {
            if (const auto* done = std::get_if<McpToolResult>(&p)) return tool::ready(*done);
            const auto& prep = std::get<Prepared>(p);
            const auto& request = prep.target.request;
            ExtraVariables variables(prep.variables.begin(), prep.variables.end());
            // The question shows the URL as it is saved, placeholders included, and beside it the
            // host that the substituted URL leads to. The user can thus recognise the request and
            // still see where it goes.
            const auto summary = "An AI client wants to execute the request \"" + prep.target.node.name + "\" (" +
                                 request.method + " " + request.url + "). It goes to " +
                                 curl_text::hostOf(curl_text::substitute(request.url, variables)) + "." + prep.files +
                                 prep.cookies;
            const auto id = prep.target.id;
            const auto name = prep.target.node.name;
            // Files of the user's leave the machine only with the user's own yes, auto-approve or not.
            const bool uploads = !prep.files.empty();
            // The fourth argument demands the question even under auto-approve. [=] copies the
            // objects behind the references `prep` and `request`, not the references themselves;
            // the callback runs after this function has returned and `p` may be gone, so capturing
            // by reference would leave it dangling.
            return tool::afterApproval(summary, "Send request", "send_request", uploads, [=] {
                return tool::offLoop([=] {
                    return executeAndSummarise(
                        deps, request, ws, id, variables, name, "SendRequestTool",
                        {.persistFailed = "send_request: failed to persist response history for " + idArg,
                         .transportFailed = "Request " + idArg + " failed",
                         .failed = "send_request " + idArg + " failed"},
                        "Failed to send request: ");
                });
            });
        });
    });
}

// Takes the request from the latest history record rather than from the collection, so edits made
// to the saved request since then do not apply. The variables are the exception: they are resolved
// anew from the current hierarchy.
std::shared_ptr<McpTool> reExecuteRequest(const McpToolDependencies& deps) {
    McpToolDescription d{.name = "re_execute_request",
                         .description =
                             "Re-run the most recent execution of a saved request using the exact request "
                             "data stored in history. Requires user confirmation unless auto-approve is "
                             "enabled.",
                         .inputSchema = tool::schema(Json{{"id", requestIdProperty()}}, std::nullopt)};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto idArg = tool::nonEmpty(args, "id");
        struct Prepared {
            std::int64_t id = 0;
            RequestData request;
            std::string name;
            std::string when;
            OrderedTextMap variables;
            std::string files;
            std::string cookies;
        };
        auto prepared = runInBackground([deps, idArg, ws = *workspace]() -> std::variant<McpToolResult, Prepared> {
            if (idArg.empty())
                return McpToolResult::text(McpDiscoveryHelper::requestDiscoveryText(*deps.collections, ws, "id"));
            std::int64_t id = 0;
            try {
                // Only the id is needed here, since the request itself comes from the history. The
                // resolver reports a failed lookup by throwing, and its message goes to the agent
                // as it is.
                id = deps.resolver->resolveRequest(idArg, ws);
            } catch (const McpEntityResolveError& e) {
                return McpToolResult::error(e.message());
            }
            // A missing history repository is treated like a request that has never run: both lead
            // to the hint to use send_request.
            const auto latest = deps.history ? deps.history->getLatestResponseByNodeId(id) : std::nullopt;
            if (!latest) {
                return McpToolResult::error("No previous execution found for request " + idArg +
                                            ". Use send_request to execute it for the first time.");
            }
            Prepared p;
            p.id = id;
            try {
                // Rebuilding throws when the recorded data cannot be read. It is caught here so
                // that the agent learns that the record is the cause, not the network.
                p.request = RequestData::fromJson(latest->requestData);
            } catch (const std::exception& e) {
                return McpToolResult::error(std::string("Failed to rebuild request from history: ") + e.what());
            }
            // The recorded name is reused for the new history entry, even if the request has been
            // renamed in the meantime.
            p.name = latest->requestName;
            p.when = tool::isoTime(latest->timestamp);
            auto files = filesNote(p.request);
            if (!files) return McpToolResult::error("Request " + idArg + " cannot be sent: " + files.error());
            p.files = std::move(*files);
            p.variables = hierarchyVariables(deps, id, ws, "ReExecuteRequestTool",
                                             "Variable hierarchy resolution failed for node " + std::to_string(id));
            const ExtraVariables values(p.variables.begin(), p.variables.end());
            // Uses the recorded URL with today's variable values, the same pair that the question
            // below uses to show the host.
            p.cookies = jarCookiesNote(deps, curl_text::substitute(p.request.url, values), ws);
            return p;
        });
        return prepared.then([deps, idArg, ws = *workspace](const std::variant<McpToolResult, Prepared>& v) {
            if (const auto* done = std::get_if<McpToolResult>(&v)) return tool::ready(*done);
            // A copy, not a reference, so that the nested callbacks can take the request,
            // variables and name along past the end of this function.
            const auto p = std::get<Prepared>(v);
            ExtraVariables variables(p.variables.begin(), p.variables.end());
            const auto summary = "Re-run " + p.request.method + " " + p.request.url + " (last executed " + p.when +
                                 "). It goes to " + curl_text::hostOf(curl_text::substitute(p.request.url, variables)) +
                                 "." + p.files + p.cookies;
            return tool::afterApproval(summary, "Re-execute request", "re_execute_request", !p.files.empty(), [=] {
                return tool::offLoop([=] {
                    return executeAndSummarise(
                        deps, p.request, ws, p.id, variables, p.name, "ReExecuteRequestTool",
                        {.persistFailed = "re_execute: failed to persist response history for " + idArg,
                         .transportFailed = "re_execute " + idArg + " failed",
                         .failed = "re_execute " + idArg + " failed"},
                        "Failed to re-execute: ");
                });
            });
        });
    });
}

// Runs as a chain of futures: the CLI parses the command, local sources and an unusable URL are
// refused, the target is resolved in the background, the user is asked, and only then are cookies
// stored and the request sent. An early return in the chain ends the call before anything has been
// changed.
std::shared_ptr<McpTool> sendCurl(const McpToolDependencies& deps) {
    McpToolDescription d{
        .name = "send_curl",
        .description =
            "Parse a cURL command and execute the resulting HTTP request. Always requires user "
            "confirmation, even with auto-approve enabled, because the AI can construct arbitrary requests.",
        .inputSchema = tool::schema(Json{{"curl", tool::property("string", "The cURL command as a single string.")}},
                                    std::vector<std::string>{"curl"})};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto& curlArg = tool::member(args, "curl");
        // The type is tested first, because reading a string out of another JSON type would throw.
        // A blank command counts as missing.
        if (!curlArg.is_string() || tool::isBlank(curlArg.get<std::string>())) {
            return tool::ready(McpToolResult::error("Missing required \"curl\" parameter."));
        }
        // A CLI given through the dependencies takes precedence; otherwise the shared instance
        // does the parsing.
        auto& cli = deps.cli ? *deps.cli : TolvoCli::instance();
        return cli.parseCurl(curlArg.get<std::string>())
            .then([deps](const Json& parsed) -> Future<McpToolResult> {
                // A command from an agent sends only what it holds itself: a file of the user's
                // (an SSH key, say) must not leave the machine behind a harmless-looking URL.
                if (const auto local = curl_text::localSources(parsed); !local.empty()) {
                    std::string named;
                    for (const auto& l : local) named += "\n- " + l;
                    return tool::ready(McpToolResult::error(
                        "send_curl does not read local files or sockets; the command uses:" + named +
                        "\nPut the content in the command itself (for example -d '...' or -F 'field=value')."));
                }
                RequestData request;
                try {
                    request = CurlRequestTranslator::translate(parsed);
                } catch (const std::exception& e) {
                    return tool::ready(McpToolResult::error(std::string("Failed to parse cURL command: ") + e.what()));
                }
                if (request.url.empty()) {
                    return tool::ready(McpToolResult::error("Failed to parse cURL command: missing URL."));
                }
                // cURL sends a form (-F) as a POST; a GET would drop it.
                if (request.body.type == BodyType::formData && request.method == "GET") request.method = "POST";
                const auto workspace = deps.workspaceId();
                if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
                const auto active = deps.activeEnvironmentId ? deps.activeEnvironmentId() : std::nullopt;
                // The target as it will be sent, environment variables resolved, for the user to judge.
                auto resolved = runInBackground([deps, url = request.url, active, ws = *workspace] {
                    ExtraVariables values;
                    // Without an active environment `values` stays empty, and the URL keeps its
                    // placeholders in the question.
                    if (active && deps.environments) {
                        for (const auto& v : deps.environments->getVariablesForEnvironment(*active)) {
                            // The current value wins and the initial one is the fallback: initial
                            // "dev" with current "" gives "dev", with current "test" it gives
                            // "test".
                            values[v.variableKey] = v.currentValue.empty() ? v.initialValue : v.currentValue;
                        }
                    }
                    auto target = curl_text::substitute(url, values);
                    // Has to run before the return below, which moves `target` away.
                    auto jar = jarCookiesNote(deps, target, ws);
                    return std::pair{std::move(target), std::move(jar)};
                });
                // The type is checked as well as the presence, so a parsed command with no
                // cookies, or with cookies in another form, gives an empty text and the steps on
                // cookies are skipped.
                const auto cookies = parsed.is_object() && parsed.contains("cookies") && parsed["cookies"].is_string()
                                         ? parsed["cookies"].get<std::string>()
                                         : std::string();
                return resolved.then(
                    [deps, request, cookies, ws = *workspace](const std::pair<std::string, std::string>& target) {
                        const auto& url = target.first;
                        // Shows the URL as the agent wrote it and the host after substitution, so
                        // a host hidden behind a variable is still visible to the user.
                        auto summary = "An AI client wants to execute:\n\n" + request.method + " " + request.url +
                                       "\nHost: " + curl_text::hostOf(url) +
                                       "\n\nReview the target URL before allowing." + target.second;
                        // The same condition guards the storing step below. Keep the two alike, so
                        // that the question announces the cookies exactly when they are going to
                        // be stored.
                        if (deps.cookies && !cookies.empty()) summary += cookieJarNote(cookies, url);
                        // `true` makes the question unconditional. The other two sending tools
                        // pass true only when files are uploaded.
                        return tool::afterApproval(summary, "Execute cURL command", "send_curl", true, [=] {
                            return tool::offLoop([=] {
                                // The command's -b cookies join the workspace's jar, as a pasted command's do.
                                if (deps.cookies && !cookies.empty()) {
                                    // Happens after the approval, so a declined command leaves the
                                    // jar as it was, and before the execution, so that this
                                    // request already finds the cookies there. The resolved URL is
                                    // used because the cookies are filed under its host.
                                    CurlCookiePersister::persist(cookies, *deps.cookies, url, ws);
                                }
                                // No node, no extra variables and no history name: the request
                                // exists only for this call. That is why persistFailed is empty.
                                return executeAndSummarise(deps, request, ws, std::nullopt, {}, std::nullopt,
                                                           "SendCurlTool",
                                                           {.persistFailed = {},
                                                            .transportFailed = "send_curl failed",
                                                            .failed = "send_curl failed"},
                                                           "Failed to send curl: ");
                            });
                        });
                    });
            })
            .onError([](std::exception_ptr e) -> McpToolResult {
                // The error arrives as an exception_ptr, and rethrowing it is the way to get at
                // its type. The CLI's own exception comes first because it carries the parser's
                // stderr, which tells the agent more than a general message.
                try {
                    std::rethrow_exception(e);
                } catch (const TolvoCliException& x) {
                    return McpToolResult::error("Failed to parse cURL command: " + tool::trimmed(x.stderrText()));
                } catch (const std::exception& x) {
                    return McpToolResult::error(std::string("Failed to parse cURL command: ") + x.what());
                }
            });
    });
}

// "a, b and c".
std::string inWords(const std::vector<std::string>& items) {
    // The separator is chosen by position: none before the first item, " and " before the last, ",
    // " between the others. One item stands alone, two give "a and b", and an empty list gives an
    // empty text.
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return out;
}

// What the agent must know of a command it got: which secrets it does not hold, and that it does
// not run as it stands until they are put in.
std::string heldBackNote(const std::vector<std::string>& placeholders, const std::vector<std::string>& redacted) {
    // With the placeholder {{token}} and one redacted item X, the middle part reads "{{token}}
    // stays a placeholder (its value is secret), and X reads [REDACTED]". Two empty lists give an
    // empty text, which the caller takes as no note at all.
    if (placeholders.empty() && redacted.empty()) return {};
    std::string note = "\n\nSecrets were held back from this command: ";
    if (!placeholders.empty()) {
        note += inWords(placeholders) + (placeholders.size() == 1 ? " stays a placeholder (its value is secret)"
                                                                  : " stay placeholders (their values are secret)");
    }
    if (!redacted.empty()) {
        // ", and " joins the two halves only if the first was written; with redacted items alone
        // the sentence starts directly with them.
        note += std::string(placeholders.empty() ? "" : ", and ") + inWords(redacted) +
                (redacted.size() == 1 ? " reads [REDACTED]" : " read [REDACTED]");
    }
    return note + ". Put the real values in their place before running it.";
}

// Asks for no approval, because it only produces text and sends nothing. It keeps two sets of
// variables apart: the full one, for finding out what the send would do, and the shareable one,
// for what is written into the command.
std::shared_ptr<McpTool> exportAsCurl(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["id"] = requestIdProperty();
    props["multi_line"] =
        tool::property("boolean", "Format the cURL across multiple lines with backslash continuations. Default true.");
    props["include_auth"] = tool::property("boolean", "Include auth headers. Default true.");
    props["resolve_variables"] = tool::property(
        "boolean",
        "Substitute {{placeholders}} with their resolved values (collection/folder/request/environment hierarchy). "
        "Default true.");
    McpToolDescription d{.name = "export_as_curl",
                         .description = "Convert a saved API request to a cURL command string.",
                         .inputSchema = tool::schema(props, std::nullopt)};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto idArg = tool::nonEmpty(args, "id");
        // All three switches default to true, and an explicit null counts as absent. Any other
        // type throws instead of being converted, so "false" as a string is not mistaken for a
        // value.
        const auto flag = [&](const char* key) {
            const auto& v = tool::member(args, key);
            if (v.is_null()) return true;
            if (!v.is_boolean()) throw std::invalid_argument(std::string("`") + key + "` must be a boolean");
            return v.get<bool>();
        };
        CurlExportOptions options;
        options.compressRequest = true;  // as the export dialog opens: the send offers compressed answers
        options.multiLine = flag("multi_line");
        options.includeAuth = flag("include_auth");
        options.resolveVariables = flag("resolve_variables");
        const auto active = deps.activeEnvironmentId ? deps.activeEnvironmentId() : std::nullopt;
        return tool::offLoop([deps, idArg, options, active, ws = *workspace] {
            if (idArg.empty())
                return McpToolResult::text(McpDiscoveryHelper::requestDiscoveryText(*deps.collections, ws, "id"));
            auto resolved = resolveStoredRequest(deps, idArg, ws, StoredRequestWording::execution);
            if (auto* done = std::get_if<McpToolResult>(&resolved)) return *done;
            const auto& target = std::get<StoredRequest>(resolved);
            // Includes secret values. Use it for lookups and for the context below, not for the
            // text given to the agent; `variables` is the set for that.
            const auto all =
                hierarchyVariables(deps, target.id, ws, "ExportAsCurlTool",
                                   "Variable hierarchy resolution failed for node " + std::to_string(target.id));
            // What an agent reads never carries a secret: those stay placeholders.
            const ExtraVariables variables =
                options.resolveVariables ? shareableVariables(deps, all, active) : ExtraVariables{};
            try {
                // The command the export dialog shows, then redacted: the inherited auth and the
                // jar's cookies (for the URL the send makes) come the same way.
                CurlRequestContext context;
                // Without collections the context stays empty, and the command is built from the
                // request alone.
                if (deps.collections) {
                    const auto jar = deps.cookies ? std::make_shared<CookieInterceptor>(deps.cookies) : nullptr;
                    // The full set is needed here: the jar's cookies are matched to the URL as it
                    // is sent, and a host built from a withheld variable would otherwise not
                    // match.
                    const CurlGenerator::Variables sent(all.begin(), all.end());
                    context = curlRequestContext(target.request, target.id, ws, sent, *deps.collections, jar.get());
                }
                // "-L" as the request's own settings follow redirects, as the export dialog starts.
                CurlExportOptions own = options;
                // The effective settings of the request replace the starting values, including
                // compressRequest set above. Without a request repository the starting values
                // stand.
                if (deps.requests) {
                    const auto effective = deps.requests->effectiveSettingsFor(target.id, ws);
                    own.followRedirects = effective.httpConfiguration.followRedirects;
                    // The two flags have opposite senses: verification switched off in the
                    // settings becomes ignoreSSLErrors switched on in the command.
                    own.ignoreSSLErrors = !effective.securityConfiguration.sslVerification;
                    own.compressRequest = effective.performanceConfiguration.compressionEnabled;
                    context.settings = effective;
                }
                const auto curl =
                    curl_text::generateForAgent(withBodySecretsMasked(target.request), own, variables, context);
                auto result = McpToolResult::text(curl.command);
                std::vector<std::string> withheld;
                // When the agent asked for no substitution, placeholders are what it expects, and
                // none of them is reported as withheld.
                if (options.resolveVariables) {
                    for (const auto& p : curl.placeholders)
                        if (all.contains(p.substr(2, p.size() - 4))) withheld.push_back(p);
                }
                if (const auto note = heldBackNote(withheld, curl.redacted); !note.empty())
                    result.content.push_back(McpToolContent{.type = "text", .text = note});
                return result;
            } catch (const std::exception& e) {
                return McpToolResult::error(std::string("Failed to generate cURL: ") + e.what());
            }
        });
    });
}

}  // namespace

std::vector<std::shared_ptr<McpTool>> buildExecutionTools(const McpToolDependencies& deps) {
    // Each tool's handler holds its own copy of `deps`, so the argument need not outlive this
    // call.
    return {sendRequest(deps), sendCurl(deps), reExecuteRequest(deps), exportAsCurl(deps)};
}

}  // namespace tolvo::mcp
