#include "services/mcp/mcp_resources.h"

#include <charconv>
#include <map>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "core/mcp/mcp_protocol.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "data/workspace_database.h"
#include "repository/collections/collection_repository.h"
#include "repository/environments/environment_repository.h"
#include "repository/history/response_history_repository.h"

namespace tolvo::mcp {
namespace {

using R = McpSensitiveDataRedactor;
constexpr const char* kJson = "application/json";
constexpr const char* kMarkdown = "text/markdown";

// Accepts a whole decimal number and nothing around it: "42" and "+42" give 42, while "", "+",
// "42x" and a number too large for 64 bits give nullopt. Callers turn nullopt into an empty
// result, so a malformed id looks the same to the agent as one with nothing behind it.
std::optional<std::int64_t> parseId(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* begin = text.data();
    // std::from_chars takes a minus sign but no plus, so a leading plus has to be stepped over by
    // hand.
    if (*begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use and still reports success, so "42x"
    // gives 42 with ptr at the x. Comparing ptr with the end of the text is what rejects it; ec
    // catches overflow and text without digits.
    if (ec != std::errc() || ptr != text.data() + text.size() || begin == text.data() + text.size())
        return std::nullopt;
    return value;
}

// Only the first space is replaced, the one between date and time; a text without a space is
// returned unchanged.
std::string isoText(const db::DateTime& time) {
    auto text = time.toString();
    if (auto space = text.find(' '); space != std::string::npos) text[space] = 'T';
    return text;
}

// Wraps one text as a complete result. The URI put in is the one the client gets back, so callers
// with several URIs pass the one that was asked for.
McpResourceResult single(const std::string& uri, std::string text, const char* mimeType = kJson) {
    return McpResourceResult{
        .contents = {McpResourceContent{.uri = uri, .text = std::move(text), .mimeType = mimeType}}};
}

// Hands the database reads of a resource to a background task, so that read() returns its future
// at once. The callable is copied into the task and runs after read() has returned: it must
// capture by value, shared_ptr copies included, and never the resource itself or a reference to
// the uri argument.
template <class F>
Future<std::optional<McpResourceResult>> offLoop(F read) {
    // The spelled-out return type lets a callable return either a plain result or an optional one.
    return runInBackground([read]() -> std::optional<McpResourceResult> { return read(); });
}

// Absent and empty text become a discarded value, which is neither object nor array. Callers
// therefore need a single is_object() test to cover null, empty and wrongly shaped text together.
Json parsedOrDiscarded(const std::optional<std::string>& text) {
    if (!text || text->empty()) return Json(Json::value_t::discarded);
    return common::parseJson<Json>(*text, false);
}

// Tells whether the node defines authentication itself. {"type":"bearer"} counts; "none",
// "inherit", a missing type and text that is not a JSON object do not.
bool hasOwnAuth(const db::Node& node) {
    const auto auth = parsedOrDiscarded(node.authData);
    if (!auth.is_object()) return false;
    const auto type = auth.value("type", std::string());
    return !type.empty() && type != "none" && type != "inherit";
}

// ---- discovery ----

class DiscoveryResource : public McpResource {
public:
    explicit DiscoveryResource(McpResourceDependencies deps) : deps_(std::move(deps)) {}
    std::vector<McpResourceDescription> descriptions() const override {
        return {{.uri = "tolvo://discovery",
                 .name = "Workspace discovery",
                 .description = "High-level overview of the active workspace: collection names, environment names, "
                                "active environment, tool and resource hints. Fetch this first to orient on a new "
                                "workspace.",
                 .mimeType = kJson}};
    }
    bool matchesUri(const std::string& uri) const override { return uri == "tolvo://discovery"; }
    Future<std::optional<McpResourceResult>> read(const std::string&) override {
        // Both getters may be empty functions, hence the tests. They are called here, before the
        // background task starts, so the whole answer is built for one workspace and one active
        // environment even if the user switches meanwhile.
        const auto workspace = deps_.workspaceId ? deps_.workspaceId() : std::nullopt;
        const auto active = deps_.activeEnvironmentId ? deps_.activeEnvironmentId() : std::nullopt;
        // A copy for the task to own: it keeps the repositories alive should this resource be
        // destroyed before the read ends.
        auto deps = deps_;
        return offLoop([deps, workspace, active]() -> std::optional<McpResourceResult> {
            Json out = Json::object();
            // Having no workspace is answered with a message, not with an empty result, so the
            // agent learns what to do. No repository is touched on this path.
            if (!workspace) {
                out["workspaceLoaded"] = false;
                out["message"] = "No workspace is loaded. Open a workspace in Tolvo first.";
                return single("tolvo://discovery", wireText(out));
            }
            Json collections = Json::array();
            try {
                auto database = deps.collections->database();
                // One query fetches every live node of the workspace, and the counts below are
                // worked out in memory rather than with a query per folder.
                const auto nodes = database->nodes().select({.where = R"("work_space_id" = ? AND "deleted_at" IS NULL)",
                                                             .params = {*workspace},
                                                             .orderBy = {},
                                                             .limit = {}});
                // Child lists by parent id. The pointers lead into nodes, which must stay
                // unchanged and in scope for as long as this map is used.
                std::map<std::int64_t, std::vector<const db::Node*>> children;
                for (const auto& n : nodes) {
                    if (n.parentId) children[*n.parentId].push_back(&n);
                }
                // Counts requests at any depth: a request adds 1, anything else adds what lies
                // below it. A collection with one request of its own and a folder of two gives 3.
                // children[id] inserts an empty list for a node without children; that is fine
                // during the loops because inserting into a std::map leaves references to its
                // other entries valid.
                std::function<std::int64_t(std::int64_t)> requestsBelow = [&](std::int64_t id) -> std::int64_t {
                    std::int64_t count = 0;
                    for (const auto* c : children[id]) count += c->type == "request" ? 1 : requestsBelow(c->id);
                    return count;
                };
                // Collections not shared with AI are left out of the overview altogether, so their
                // names and sizes do not appear either.
                for (const auto& c : deps.collections->getSharedWithAICollections(*workspace)) {
                    std::int64_t folders = 0;
                    // Unlike the request count, this looks at direct children only: a folder
                    // inside another folder is not counted.
                    for (const auto* child : children[c.id]) folders += child->type == "folder" ? 1 : 0;
                    // An empty column is read as an empty list. Text that is not a JSON array also
                    // ends up as a count of 0, without failing the entry.
                    const auto variables =
                        common::parseJson<Json>(c.variablesData.empty() ? "[]" : c.variablesData, false);
                    const auto variableCount = variables.is_array() ? static_cast<std::int64_t>(variables.size()) : 0;
                    Json entry = Json::object();
                    entry["id"] = std::to_string(c.id);
                    entry["name"] = c.name;
                    entry["requestCount"] = requestsBelow(c.id);
                    entry["folderCount"] = folders;
                    // The auth and scripts are reported as yes or no only; their contents are
                    // served by the collection resource.
                    entry["hasCollectionAuth"] = hasOwnAuth(c);
                    entry["hasCollectionScripts"] = !c.prescript.empty() || !c.postscript.empty();
                    entry["hasCollectionVariables"] = variableCount > 0;
                    entry["collectionVariableCount"] = variableCount;
                    collections.push_back(std::move(entry));
                }
            } catch (const std::exception&) {
                // A failure halfway would leave some collections listed and others not. The
                // partial list is dropped, and the answer goes on with the environments.
                collections = Json::array();
            }
            Json environments = Json::array();
            // Gives id, name and active flag only. Variables are left to the environment resource,
            // which masks the secret ones.
            for (const auto& e : deps.environments->fetchEnvironments(*workspace)) {
                environments.push_back(
                    Json{{"id", std::to_string(e.id)}, {"name", e.name}, {"isActive", active && *active == e.id}});
            }
            out["workspaceId"] = std::to_string(*workspace);
            out["collections"] = std::move(collections);
            out["environments"] = std::move(environments);
            // The URIs named in these tips have to stay in step with what
            // ScriptingReferenceResource and AuditResource match.
            out["tips"] = Json::array({"Use list_collections / list_requests tools to drill into contents.",
                                       "Use send_request to execute a saved request by ID.",
                                       "Read tolvo://scripting/reference for the Lumo script API.",
                                       "Read tolvo://audit/{collectionId} to check AI-readiness."});
            return single("tolvo://discovery", wireText(out));
        });
    }

private:
    McpResourceDependencies deps_;
};

// ---- scripting reference ----

const char* kScriptingReference = R"(# Lumo Scripting API Reference

Pre-request and post-response scripts run in a sandboxed JavaScript runtime. They can modify the outgoing request, extract data from the response, set variables and run assertions.

## Logging
- `lumo.log(...args)` — log at info level.
- `lumo.info(...args)`, `lumo.warn(...args)`, `lumo.error(...args)` — log at that level.
- `console.log(...args)` — alias of `lumo.log`.

## Utilities
- `lumo.guid()` — a UUID version 4 text (8-4-4-4-12 hexadecimal).
- `lumo.uuid()` — alias of `lumo.guid`.
- `lumo.timestamp()` — Unix time in seconds.
- `lumo.isoTimestamp()` — the current time as ISO 8601 text.
- `lumo.randomInt(min, max)` — an integer in the closed range.
- `lumo.randomHex(length)` — random hexadecimal digits.

## Crypto / Encoding
- `lumo.md5(text)`, `lumo.sha256(text)`, `lumo.sha512(text)` — digests of a text.
- `lumo.hmacSHA256(message, secret)` — HMAC-SHA256.
- `lumo.base64Encode(text)`, `lumo.base64Decode(text)` — Base64.
- `lumo.urlEncode(text)`, `lumo.urlDecode(text)` — percent-encoding.

## Variables
- `lumo.setVar(key, value)` — set a variable, usable afterwards as `{{key}}`.
- `lumo.getVar(key)` — read a variable (undefined when absent).
- `lumo.unsetVar(key)` — remove a variable.
- `lumo.collectionVariables.set(key, value)`, `lumo.collectionVariables.get(key)` — collection scope.

## Request (pre-script)
- `lumo.request.url` — the request URL.
- `lumo.request.method` — the HTTP method.
- `lumo.request.headers` — the header map.
- `lumo.request.addHeader(name, value)` — add a header.

## Response (post-script)
- `lumo.response.status` — the status code (number).
- `lumo.response.body` — the body as text.
- `lumo.response.json()` — the body parsed as JSON; throws on invalid JSON.
- `lumo.response.headers` — the header map.
- `lumo.response.responseTime` — milliseconds.
- `lumo.response.getHeader(name)` — one header, case-insensitive.

## Assertions (post-script)
- `lumo.test(name, fn)` — register a named test.
- `lumo.expect(value)` — matchers: toBe (strict equality), toEqual (deep equality), toContain (array or text), toBeTruthy, toBeFalsy, toBeNull, toBeUndefined, toBeDefined, toBeGreaterThan, toBeLessThan, toMatch (regular expression).

## Typical post-response pattern
```javascript
lumo.test("Status is 200", () => {
  lumo.expect(lumo.response.status).toBe(200);
});
const body = lumo.response.json();
lumo.collectionVariables.set("access_token", body.data.access_token);
```
)";

// Serves one constant text under two URIs. It needs neither workspace nor database, so the answer
// is ready at once without a background task.
class ScriptingReferenceResource : public McpResource {
public:
    std::vector<McpResourceDescription> descriptions() const override {
        const std::string what =
            "Reference for pre-request and post-response scripts. Covers lumo.log/info/warn/error, "
            "lumo.guid/uuid/timestamp, lumo.md5/sha256/hmacSHA256/base64Encode/urlEncode, lumo.setVar/getVar/unsetVar, "
            "lumo.request.*, lumo.response.*, lumo.test/expect matchers.";
        return {{.uri = "tolvo://scripting/reference",
                 .name = "Lumo Scripting API reference",
                 .description = what,
                 .mimeType = kMarkdown},
                {.uri = "tolvo://lumo/scripting/reference",
                 .name = "Lumo Scripting API reference (alias)",
                 .description = "Compatibility alias for tolvo://scripting/reference. Same content, served under "
                                "tolvo://lumo/ for cross-client compatibility.",
                 .mimeType = kMarkdown}};
    }
    // Has to list the same URIs as descriptions(): one that is advertised but not matched here
    // could not be read from this resource.
    bool matchesUri(const std::string& uri) const override {
        return uri == "tolvo://scripting/reference" || uri == "tolvo://lumo/scripting/reference";
    }
    Future<std::optional<McpResourceResult>> read(const std::string& uri) override {
        // Passes on the URI that was asked for, so a client that used the alias finds the alias in
        // the answer.
        return makeReadyFuture(std::optional<McpResourceResult>(single(uri, kScriptingReference, kMarkdown)));
    }
};

// ---- workspace ----

class WorkspaceResource : public McpResource {
public:
    explicit WorkspaceResource(WorkspaceIdGetter workspaceId) : workspaceId_(std::move(workspaceId)) {}
    std::vector<McpResourceDescription> descriptions() const override {
        // Advertises the loaded workspace under its concrete id. With none loaded the list is
        // empty, and since the getter is asked on each call, the list follows a switch of
        // workspace.
        const auto id = workspaceId_ ? workspaceId_() : std::nullopt;
        if (!id) return {};
        return {{.uri = "tolvo://workspaces/" + std::to_string(*id),
                 .name = "Active workspace",
                 .description = "Metadata about the currently-active Tolvo workspace.",
                 .mimeType = kJson}};
    }
    // Claims any id below the prefix, not just the advertised one, so that read() can explain why
    // another workspace has no contents here.
    bool matchesUri(const std::string& uri) const override { return uri.starts_with("tolvo://workspaces/"); }
    Future<std::optional<McpResourceResult>> read(const std::string& uri) override {
        // The cut relies on matchesUri having accepted the URI: on one shorter than the prefix,
        // substr throws std::out_of_range.
        const std::string idText = uri.substr(std::string_view("tolvo://workspaces/").size());
        const auto id = parseId(idText);
        if (!id) return makeReadyFuture(std::optional<McpResourceResult>());
        const auto loaded = workspaceId_ ? workspaceId_() : std::nullopt;
        Json out = Json::object();
        out["id"] = idText;
        // With workspace 3 loaded, a read of id 3 gives true and a read of id 7 gives false plus
        // the note. The id is only compared, not looked up, so the note does not tell whether
        // workspace 7 exists.
        out["isActive"] = loaded && *loaded == *id;
        if (!(loaded && *loaded == *id)) {
            out["note"] =
                "This is not the active workspace; MCP server surfaces only the active one. Switch in Tolvo UI to "
                "access its contents.";
        }
        return makeReadyFuture(std::optional<McpResourceResult>(single(uri, wireText(out))));
    }

private:
    WorkspaceIdGetter workspaceId_;
};

// ---- collections, folders, requests ----

class NodeBackedResource : public McpResource {
public:
    NodeBackedResource(std::shared_ptr<CollectionRepository> collections, std::string type)
        : collections_(std::move(collections)), type_(std::move(type)), prefix_("tolvo://" + pluralOf(type_) + "/") {}
    std::vector<McpResourceDescription> descriptions() const override {
        return {
            {.uri = prefix_ + "{id}",
             .name = "Tolvo " + type_,
             .description = "Read a " + type_ +
                            " by ID. Returns full node detail (name, parent, request data, auth, scripts, variables).",
             .mimeType = kJson}};
    }
    bool matchesUri(const std::string& uri) const override { return uri.starts_with(prefix_); }
    Future<std::optional<McpResourceResult>> read(const std::string& uri) override {
        // Needs a URI that matchesUri accepted, as substr throws when the text is shorter than the
        // prefix. The view points into uri and is used up before the call returns.
        const auto id = parseId(std::string_view(uri).substr(prefix_.size()));
        if (!id) return makeReadyFuture(std::optional<McpResourceResult>());
        auto collections = collections_;
        const auto type = type_;
        const auto nodeId = *id;
        return offLoop([collections, type, nodeId, uri]() -> std::optional<McpResourceResult> {
            auto described = describeNodeForAgent(collections, nodeId, type);
            if (!described) return std::nullopt;
            return single(uri, wireText(*described));
        });
    }

private:
    static std::string pluralOf(const std::string& type) { return type == "folder" ? "folders" : type + "s"; }

    std::shared_ptr<CollectionRepository> collections_;
    std::string type_;
    std::string prefix_;
};

// ---- environments ----

class EnvironmentResource : public McpResource {
public:
    EnvironmentResource(std::shared_ptr<EnvironmentRepository> environments, WorkspaceIdGetter workspaceId)
        : environments_(std::move(environments)), workspaceId_(std::move(workspaceId)) {}
    std::vector<McpResourceDescription> descriptions() const override {
        return {
            {.uri = "tolvo://environments/{id}",
             .name = "Environment detail",
             .description = "Read an environment's metadata and all its variables (key, value, type, enabled flag).",
             .mimeType = kJson}};
    }
    bool matchesUri(const std::string& uri) const override { return uri.starts_with("tolvo://environments/"); }
    Future<std::optional<McpResourceResult>> read(const std::string& uri) override {
        const std::string idText = uri.substr(std::string_view("tolvo://environments/").size());
        const auto id = parseId(idText);
        if (!id) return makeReadyFuture(std::optional<McpResourceResult>());
        auto environments = environments_;
        const auto environmentId = *id;
        // Taken before the task starts, so the ownership check runs against the workspace loaded
        // at the time of the request.
        const auto workspace = workspaceId_ ? workspaceId_() : std::nullopt;
        return offLoop([environments, environmentId, workspace, idText, uri]() -> std::optional<McpResourceResult> {
            // Only the loaded workspace's environments are read: the database also holds those of
            // the user's other workspaces, which the server never surfaces.
            bool ours = false;
            if (workspace) {
                // Once true, the flag stays true for the rest of the loop. Without a loaded
                // workspace it stays false and no variables are read.
                for (const auto& e : environments->fetchEnvironments(*workspace)) ours = ours || e.id == environmentId;
            }
            // An environment of another workspace gets an empty list here, and so the same note as
            // a missing or empty one. The answer does not reveal that it exists.
            const auto variables = ours ? environments->getVariablesForEnvironment(environmentId)
                                        : std::vector<EnvironmentVariableModel>{};
            Json out = Json::object();
            out["id"] = idText;
            Json list = Json::array();
            for (const auto& v : variables) {
                // Either sign is enough: the type "secret" in any letter case, or a key the
                // redactor regards as sensitive. A variable stored with an ordinary type is thus
                // still masked because of its name.
                const bool redacted =
                    common::asciiLower(v.type) == "secret" || R::isVariableNameSensitive(v.variableKey);
                Json entry = Json::object();
                entry["id"] = std::to_string(v.id);
                entry["key"] = v.variableKey;
                entry["type"] = v.type;
                // The key and type stay readable while both values are masked, since masking only
                // the current one would still show a secret kept as the initial one.
                entry["initialValue"] = redacted ? std::string(R::kRedacted) : v.initialValue;
                entry["currentValue"] = redacted ? std::string(R::kRedacted) : v.currentValue;
                // A variable with no stored flag counts as visible.
                entry["visible"] = v.visible.value_or(true);
                entry["order"] = v.orderIndex;
                if (redacted) entry["isRedacted"] = true;
                list.push_back(std::move(entry));
            }
            // The empty answer carries a note in place of a count, so a client must not rely on
            // count being there.
            if (list.empty()) {
                out["variables"] = Json::array();
                out["note"] = "No variables found. The environment may not exist or may be empty.";
            } else {
                // The size has to be taken before the list is moved away on the next step.
                out["count"] = list.size();
                out["variables"] = std::move(list);
                // keys in the documented order: id, variables, count
                Json ordered = Json::object();
                ordered["id"] = out["id"];
                ordered["variables"] = out["variables"];
                ordered["count"] = out["count"];
                out = std::move(ordered);
            }
            return single(uri, wireText(out));
        });
    }

private:
    std::shared_ptr<EnvironmentRepository> environments_;
    WorkspaceIdGetter workspaceId_;
};

// ---- history ----

class HistoryResource : public McpResource {
public:
    // The collections repository serves only the share check; the rows themselves come from the
    // history repository.
    HistoryResource(std::shared_ptr<ResponseHistoryRepository> history,
                    std::shared_ptr<CollectionRepository> collections)
        : history_(std::move(history)), share_(std::move(collections)) {}
    std::vector<McpResourceDescription> descriptions() const override {
        return {{.uri = "tolvo://history/{requestId}",
                 .name = "Request history",
                 .description = "Recent execution history for a request \u2014 status, duration, size, and timestamp "
                                "per entry. Up to 5 latest.",
                 .mimeType = kJson}};
    }
    bool matchesUri(const std::string& uri) const override { return uri.starts_with("tolvo://history/"); }
    Future<std::optional<McpResourceResult>> read(const std::string& uri) override {
        const std::string idText = uri.substr(std::string_view("tolvo://history/").size());
        const auto id = parseId(idText);
        if (!id) return makeReadyFuture(std::optional<McpResourceResult>());
        auto history = history_;
        auto share = share_;
        const auto requestId = *id;
        return offLoop([history, share, requestId, idText, uri]() -> std::optional<McpResourceResult> {
            // Comes before the history is read: a request outside a shared collection gives an
            // empty result, not an empty list, so its answer does not differ from that for an
            // unknown id.
            if (!share.isUnderSharedCollection(requestId)) return std::nullopt;
            Json entries = Json::array();
            for (const auto& row : history->getResponsesByNodeId(requestId)) {
                Json e = Json::object();
                e["id"] = std::to_string(row.id);
                e["requestName"] = row.requestName;
                e["method"] = row.requestMethod;
                // Recorded URLs can carry keys in their query, so they go through the redactor as
                // URLs do elsewhere.
                e["url"] = R::redactUrl(row.requestUrl);
                // Missing status, duration and size values are written as null, so these keys are
                // present in each entry.
                e["statusCode"] = row.statusCode ? Json(*row.statusCode) : Json(nullptr);
                e["statusMessage"] = row.statusMessage ? Json(*row.statusMessage) : Json(nullptr);
                e["durationMs"] = row.durationMs ? Json(*row.durationMs) : Json(nullptr);
                e["sizeKb"] = row.sizeKb ? Json(*row.sizeKb) : Json(nullptr);
                e["timestamp"] = isoText(row.timestamp);
                // Here the key is left out when there is no value, unlike the null fields above.
                if (row.environmentId) e["environmentId"] = std::to_string(*row.environmentId);
                entries.push_back(std::move(e));
            }
            Json out = Json::object();
            out["requestId"] = idText;
            // Read before the move below, which would leave entries without its rows. The second
            // object then sets the key order: requestId, entries, count.
            out["count"] = entries.size();
            out["entries"] = std::move(entries);
            Json ordered = Json::object();
            ordered["requestId"] = out["requestId"];
            ordered["entries"] = out["entries"];
            ordered["count"] = out["count"];
            return single(uri, wireText(ordered));
        });
    }

private:
    std::shared_ptr<ResponseHistoryRepository> history_;
    McpShareCheck share_;
};

// ---- AI-readiness audit of a collection ----

class AuditResource : public McpResource {
public:
    AuditResource(std::shared_ptr<CollectionRepository> collections, WorkspaceIdGetter workspaceId)
        : collections_(std::move(collections)), workspaceId_(std::move(workspaceId)) {}
    std::vector<McpResourceDescription> descriptions() const override {
        return {{.uri = "tolvo://audit/{collectionId}",
                 .name = "AI-readiness audit",
                 .description = "Audit a collection for issues that would confuse an AI: missing URLs, inherited auth "
                                "with no parent config, folders with zero requests, unresolved variables in URLs.",
                 .mimeType = kJson}};
    }
    bool matchesUri(const std::string& uri) const override { return uri.starts_with("tolvo://audit/"); }
    Future<std::optional<McpResourceResult>> read(const std::string& uri) override {
        const std::string idText = uri.substr(std::string_view("tolvo://audit/").size());
        const auto id = parseId(idText);
        const auto workspace = workspaceId_ ? workspaceId_() : std::nullopt;
        // Without a loaded workspace there is nothing to hold the collection against, so the read
        // ends here as it does for a malformed id.
        if (!id || !workspace) return makeReadyFuture(std::optional<McpResourceResult>());
        auto collections = collections_;
        const auto collectionId = *id;
        const auto ws = *workspace;
        return offLoop([collections, collectionId, ws, idText, uri]() -> std::optional<McpResourceResult> {
            const auto root = collections->getNodeById(collectionId);
            // The missing-node test has to stay first, as the others dereference root. The id must
            // name a live collection of the loaded workspace that is shared with AI; any other
            // case gives the same empty result.
            if (!root || root->type != "collection" || root->workSpaceId != ws || root->deletedAt ||
                !root->isSharedWithAI) {
                return std::nullopt;
            }
            auto database = collections->database();
            // Sorted by sort_order, and the child lists are filled in that order, so findings
            // among siblings come out in sort order.
            const auto nodes = database->nodes().select({.where = R"("work_space_id" = ? AND "deleted_at" IS NULL)",
                                                         .params = {ws},
                                                         .orderBy = R"("sort_order")",
                                                         .limit = {}});
            // Holds pointers into nodes, so nodes must outlive the walk. The root itself is taken
            // from the lookup above; only what lies below it is found through this map.
            std::map<std::int64_t, std::vector<const db::Node*>> children;
            for (const auto& n : nodes) {
                if (n.parentId) children[*n.parentId].push_back(&n);
            }
            Json findings = Json::array();
            Json summary = Json::object();
            // Records one finding and keeps the per-severity totals in step. The url key is
            // written only when a URL is passed.
            auto add = [&](const db::Node& node, const char* severity, const char* kind, const char* message,
                           std::optional<std::string> url) {
                Json f = Json::object();
                f["severity"] = severity;
                f["kind"] = kind;
                f["nodeId"] = std::to_string(node.id);
                f["nodeName"] = node.name;
                f["message"] = message;
                if (url) f["url"] = *url;
                findings.push_back(std::move(f));
                // Starts from 0 when the severity is new: two warnings and one info give
                // {"warning":2,"info":1}. A severity without findings has no key at all.
                summary[severity] = summary.value(severity, 0) + 1;
            };
            // Goes depth first and reports a node before its children. It is a std::function
            // because the lambda has to call itself by name.
            std::function<void(const db::Node&)> walk = [&](const db::Node& node) {
                // Looks at direct children only. A folder that holds just an empty folder is not
                // reported, but the inner one is. The lookup may insert an empty list, which
                // leaves other std::map entries in place.
                if (node.type == "folder" && children[node.id].empty()) {
                    add(node, "info", "empty_folder", "Folder has no children.", std::nullopt);
                } else if (node.type == "request") {
                    const auto request = parsedOrDiscarded(node.requestJson);
                    const bool blank =
                        !node.requestJson || node.requestJson->find_first_not_of(" \t\r\n") == std::string::npos;
                    // No text, blank text, unreadable JSON and JSON that is not an object all give
                    // this one finding, and the URL checks are then skipped.
                    if (blank || !request.is_object()) {
                        add(node, "warning", "missing_request_data", "Request has no request data stored.",
                            std::nullopt);
                    } else {
                        const auto url = request.value("url", std::string());
                        // A missing url member reads as empty text and is reported the same way as
                        // an empty one.
                        if (url.empty()) {
                            add(node, "error", "missing_url", "Request URL is empty.", std::nullopt);
                        } else if (url.find("{{") != std::string::npos && url.find("}}") != std::string::npos) {
                            // As every tool shows a URL: a secret in its query ("api_key=...") is masked.
                            add(node, "info", "url_uses_variables",
                                "URL contains {{placeholders}}. Ensure the active environment or collection variables "
                                "define them.",
                                R::redactUrl(url));
                        }
                    }
                }
                // Runs for every node type, so the walk also passes through nodes that gave no
                // finding, the root collection among them.
                for (const auto* child : children[node.id]) walk(*child);
            };
            walk(*root);
            Json out = Json::object();
            out["collectionId"] = idText;
            out["collectionName"] = root->name;
            // Has to come before findings is moved into the answer.
            out["findingsCount"] = findings.size();
            out["summary"] = std::move(summary);
            out["findings"] = std::move(findings);
            return single(uri, wireText(out));
        });
    }

private:
    std::shared_ptr<CollectionRepository> collections_;
    WorkspaceIdGetter workspaceId_;
};

}  // namespace

// Only the flag on the root collection decides; one set on a folder or request in between has no
// effect. It does not look at whether the node itself is deleted, so callers that care test that
// themselves, as describeNodeForAgent does.
bool McpShareCheck::isUnderSharedCollection(std::int64_t nodeId) const {
    const auto root = collections_->findRootCollectionId(nodeId);
    // No root found means no access, which also covers ids for which there is no node.
    if (!root) return false;
    const auto node = collections_->getNodeById(*root);
    return node && node->isSharedWithAI && !node->deletedAt;
}

namespace {

// A variables text as agents see it: the rows, each secret value masked; text that does not read
// holds nothing an agent may see.
Json variablesViewForAgent(const std::string& variablesData) {
    // Empty text stands for no variables and is shown as an empty list, not as the mask.
    const auto variables = common::parseJson<Json>(variablesData.empty() ? std::string("[]") : variablesData, false);
    try {
        // Thrown only to reach the handler below, so that a value of the wrong shape and a failure
        // while masking end the same way: the whole text is replaced by the mask and no part of it
        // is passed on.
        if (!variables.is_array()) throw std::invalid_argument("not a list");
        return R::redactVariableList(variables);
    } catch (const std::exception&) {
        return R::kRedacted;
    }
}

}  // namespace

// Builds the view field by field, each with the redactor call that fits its shape: URL, parameter
// rows, header rows, body, auth. A field added to RequestData stays hidden until it is added here,
// and it then needs its own choice of masking.
Json requestViewForAgent(const RequestData& request) {
    Json out = Json::object();
    out["url"] = R::redactUrl(request.url);
    out["method"] = request.method;
    out["params"] = R::redactParamList(json_read::rowMaps(request.params));
    out["headers"] = R::redactHeaderList(json_read::rowMaps(request.headers));
    // Works on the map made for this view, so masking leaves the request itself unchanged.
    auto body = request.body.toMap();
    // A stored body keeps both row lists whatever its type; the raw text and the GraphQL
    // variables are JSON more often than not: a member named like a secret ("password", "pin")
    // loses its value there as in a response body.
    for (const char* key : {"formData", "urlEncoded"})
        if (body.contains(key) && body[key].is_array()) body[key] = R::redactFormFieldList(body[key]);
    // contains() is tested first because operator[] on a JSON object would add a missing key with
    // a null value, and the view would then show a field the body does not have.
    for (const char* key : {"rawContent", "graphqlVariables"})
        if (body.contains(key) && body[key].is_string()) body[key] = R::redactJsonText(body[key].get<std::string>());
    out["body"] = std::move(body);
    out["auth"] = R::redactAuthConfig(request.auth.toMap());
    out["prescript"] = request.prescript;
    out["postscript"] = request.postscript;
    out["variables"] = variablesViewForAgent(request.variablesData);
    out["skipParentScripts"] = request.skipParentScripts;
    return out;
}

// Describes a node without checking whether the agent may see it: that is for the caller, as in
// describeNodeForAgent. Optional fields with no content are left out, so a missing key means there
// is nothing stored.
Json nodeViewForAgent(const db::Node& node) {
    Json out = Json::object();
    out["id"] = std::to_string(node.id);
    out["name"] = node.name;
    out["type"] = node.type;
    if (node.description && !node.description->empty()) out["description"] = *node.description;
    if (node.parentId) out["parentId"] = std::to_string(*node.parentId);
    out["sortOrder"] = node.sortOrder;
    out["version"] = node.version;
    if (node.requestJson && !node.requestJson->empty()) {
        try {
            // The stored text is parsed into RequestData and shown through requestViewForAgent,
            // never copied as it is, because masking needs to know the fields.
            out["request"] = requestViewForAgent(RequestData::fromJson(*node.requestJson));
        } catch (const std::exception&) {
            // Text that cannot be parsed cannot be masked field by field, so the mask replaces all
            // of it. The different key, requestJson instead of request, tells the reader that data
            // exists but could not be shown.
            out["requestJson"] = R::kRedacted;
        }
    }
    if (node.authData && !node.authData->empty()) {
        const auto auth = common::parseJson<Json>(*node.authData, false);
        try {
            // Sends unreadable text and JSON of another shape to the handler below, where authData
            // with the mask takes the place of auth.
            if (!auth.is_object()) throw std::invalid_argument("not an object");
            // The round trip through Auth hands the redactor the map form that Auth writes,
            // instead of whatever the stored text happens to contain.
            out["auth"] = R::redactAuthConfig(Auth::fromMap(auth).toMap());
        } catch (const std::exception&) {
            out["authData"] = R::kRedacted;
        }
    }
    if (!node.prescript.empty()) out["prescript"] = node.prescript;
    if (!node.postscript.empty()) out["postscript"] = node.postscript;
    if (!node.variablesData.empty()) out["variables"] = variablesViewForAgent(node.variablesData);
    return out;
}

// The guarded way to a node view: it checks first and builds the view last. A missing node,
// another type, a deleted node and one outside a shared collection all give nullopt, so the caller
// cannot tell them apart.
std::optional<Json> describeNodeForAgent(const std::shared_ptr<CollectionRepository>& collections, std::int64_t nodeId,
                                         const std::string& type) {
    const auto node = collections->getNodeById(nodeId);
    if (!node || node->type != type || node->deletedAt) return std::nullopt;
    // Needed besides the deletion test above, which covers the node alone; this one covers the
    // sharing flag and deletion of its root collection.
    if (!McpShareCheck(collections).isUnderSharedCollection(nodeId)) return std::nullopt;
    return nodeViewForAgent(*node);
}

// Workspace and environment getters may be empty, as the resources test them before calling. The
// repositories are dereferenced without a test, so they must be set before a read reaches them. No
// URI is matched by two of these resources, so their order affects the listing but not which one
// answers; a new resource should keep its prefix distinct too.
std::vector<std::shared_ptr<McpResource>> buildMcpResources(const McpResourceDependencies& deps) {
    return {std::make_shared<DiscoveryResource>(deps),
            std::make_shared<ScriptingReferenceResource>(),
            std::make_shared<WorkspaceResource>(deps.workspaceId),
            std::make_shared<NodeBackedResource>(deps.collections, "collection"),
            std::make_shared<NodeBackedResource>(deps.collections, "folder"),
            std::make_shared<NodeBackedResource>(deps.collections, "request"),
            std::make_shared<EnvironmentResource>(deps.environments, deps.workspaceId),
            std::make_shared<HistoryResource>(deps.history, deps.collections),
            std::make_shared<AuditResource>(deps.collections, deps.workspaceId)};
}

}  // namespace tolvo::mcp
