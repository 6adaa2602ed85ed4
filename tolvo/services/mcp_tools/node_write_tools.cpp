// create_*, update_* and delete_* of collections, folders and requests. Changes the screens
// show go through the window's tree (McpWorkspaceUi); the rest is written through the
// repositories after the user allowed the action.
#include <algorithm>
#include <iterator>
#include <variant>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "core/logging/app_logger.h"
#include "core/mcp/security/masked_values.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "features/scripts/domain/services/variable_list_parsing.h"
#include "repository/collections/collection_repository.h"
#include "repository/requests/request_repository.h"
#include "services/mcp/mcp_confirmation.h"
#include "services/mcp_tools/confirmation_notes.h"
#include "services/mcp_tools/curl_text.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/field_mappers.h"
#include "services/mcp_tools/masked_writes.h"
#include "services/mcp_tools/stored_request.h"
#include "services/mcp_tools/tool_support.h"
#include "services/mcp_tools/workspace_ui.h"

namespace tolvo::mcp {
namespace {

using F = McpFieldMappers;
using R = McpSensitiveDataRedactor;
// A step that either ends the call with a result or hands a value to the next one.
template <class T>
using Step = std::variant<McpToolResult, T>;

// The name, URL and body limits are compared with tool::utf16Length, so they count UTF-16 units,
// not bytes. The error messages spell the numbers out and have to be changed along with these
// constants.
constexpr std::size_t kMaxName = 500;
constexpr std::size_t kMaxUrl = 10000;
// 10,485,760 units: a body of exactly that length passes and one unit more is refused.
constexpr std::size_t kMaxBody = 10 * 1024 * 1024;
constexpr std::size_t kMaxHeaders = 200;

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
    return out;
}

// The name rules of the create tools: missing, then too long.
std::optional<McpToolResult> nameProblem(const Json& args) {
    // Once this returns nothing, the caller may read args["name"] as a string without another
    // check. The length is taken before trimming, so surrounding blanks count towards the limit
    // although they are not stored.
    const auto& name = tool::member(args, "name");
    if (!name.is_string() || tool::isBlank(name.get<std::string>())) {
        return McpToolResult::error("Missing required \"name\" parameter.");
    }
    if (tool::utf16Length(name.get<std::string>()) > kMaxName) {
        return McpToolResult::error("Name exceeds maximum length of 500 characters.");
    }
    return std::nullopt;
}

// A value that is not a string counts as absent. An empty string is kept as a value, which lets an
// update tell "clear the script" from "leave it alone".
std::optional<std::string> textMember(const Json& args, const char* key) {
    const auto& v = tool::member(args, key);
    return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
}

// These two are shown under the names the tool arguments use; the others go by their type name.
std::string authLabel(AuthType type) {
    if (type == AuthType::apiKey) return "apikey";
    if (type == AuthType::inheritFromParent) return "inherit";
    return std::string(authTypeName(type));
}

// Chains a lookup to what follows it. If the lookup ended with a result, such as an error or a
// list of candidates, that result is the answer and `next` does not run; otherwise `next` gets the
// value. `next` is copied into the callback, because it may run after the caller has returned.
template <class T, class G>
Future<McpToolResult> thenStep(Future<Step<T>> step, G next) {
    return step.then([next](const Step<T>& s) -> Future<McpToolResult> {
        if (const auto* done = std::get_if<McpToolResult>(&s)) return tool::ready(*done);
        return next(std::get<T>(s));
    });
}

// Inserts through the window's tree, then stores the rest; `finish` gives the result text.
Future<McpToolResult> insertThroughUi(const McpToolDependencies& deps, McpNewNode node,
                                      std::function<std::string(std::int64_t)> storeRest,
                                      const std::string& failurePrefix) {
    // The tree gives the new node its id, and everything stored besides it needs that id, so the
    // insert comes first. storeRest works on the repositories and is moved off the event loop. The
    // error handler stands behind both steps: either failure comes back with failurePrefix, and if
    // it was the second, the node has already been added.
    if (!deps.ui || !deps.ui->isAvailable()) return tool::ready(McpToolResult::error("App UI is not available."));
    return deps.ui->addNode(std::move(node))
        .then([storeRest](std::int64_t id) {
            return tool::offLoop([storeRest, id] { return McpToolResult::text(storeRest(id)); });
        })
        .onError([failurePrefix](std::exception_ptr e) {
            return McpToolResult::error(failurePrefix + exceptionMessage(e));
        });
}

std::string storeNodeExtras(CollectionRepository& repo, std::int64_t id, const std::optional<std::string>& pre,
                            const std::optional<std::string>& post, const std::optional<std::string>& variables) {
    // Empty scripts are skipped because a new node has none to clear; writeNodeChanges, which
    // serves updates, does write them. Variables are written whenever they were given, even as an
    // empty list.
    if (pre && !pre->empty()) repo.updateNodePreScript(id, *pre);
    if (post && !post->empty()) repo.updateNodePostScript(id, *post);
    if (variables) repo.updateNodeVariables(id, *variables);
    return {};
}

Json rowItemsSchema(bool withFile = false) {
    Json props = Json{
        {"key", Json{{"type", "string"}}}, {"value", Json{{"type", "string"}}}, {"enabled", Json{{"type", "boolean"}}}};
    if (withFile) props["isFile"] = Json{{"type", "boolean"}};
    Json items = Json{{"type", "object"}, {"properties", props}};
    // Plain rows must have a key. Form field rows, which may carry a file, leave every member
    // optional and gain isFile.
    if (!withFile) items["required"] = Json::array({"key"});
    return items;
}

Json arrayProperty(const std::string& description, bool withFile = false) {
    return Json{{"type", "array"}, {"items", rowItemsSchema(withFile)}, {"description", description}};
}

Json enumProperty(std::vector<std::string> values, const std::string& description) {
    return Json{{"type", "string"}, {"enum", values}, {"description", description}};
}

// Leaves out "inherit", because a collection has no parent to take its auth from. updateFolder
// puts it in front of its own copy.
const std::vector<std::string> kAuthNames{"none",   "basic",    "bearer", "apikey", "jwt", "oauth2",
                                          "digest", "awsSigV4", "oauth1", "hawk",   "ntlm"};
const char* kAuthConfigText =
    "Auth credentials matching `authType`. e.g. bearer: `{token}`; basic: `{username, password}`.";

// ---- create ----

std::shared_ptr<McpTool> createCollection(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["name"] = tool::property("string", "Name for the new collection.");
    props["shareWithAI"] = tool::property(
        "boolean",
        "When true, the collection is immediately exposed to MCP clients (AI assistants). Defaults to false so "
        "collections stay private until the user opts in.");
    props["authType"] = enumProperty(
        kAuthNames, "Collection-level auth type. Child requests / folders that use `inherit` will pick this up.");
    props["authConfig"] = tool::property("object", kAuthConfigText);
    props["prescript"] = tool::property("string",
                                        "Collection-level pre-request JavaScript. Runs before every child request "
                                        "unless the request sets `skipParentScripts`.");
    props["postscript"] = tool::property("string", "Collection-level post-response JavaScript.");
    props["variables"] = arrayProperty(
        "Collection-level variables. Each item: `{key, value, enabled?}`. Override environment vars and are "
        "overridden by folder / request variables.");
    McpToolDescription d{.name = "create_collection",
                         .description =
                             "Create a new API collection in the active workspace. Optionally set "
                             "shareWithAI, collection-level auth, variables, and pre/post scripts. "
                             "Requires user confirmation.",
                         .inputSchema = tool::schema(props, std::vector<std::string>{"name"})};
    // The handler runs later, once per call, so it holds its own copy of the dependencies. It
    // settles everything that can fail on the arguments alone before asking the user, and writes
    // nothing until the answer is yes.
    return tool::make(std::move(d), [deps](const Json& args) {
        if (auto problem = nameProblem(args)) return tool::ready(*problem);
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto name = args["name"].get<std::string>();
        // As the schema says: a collection stays private unless the agent asks to share it.
        const auto& shareArg = tool::member(args, "shareWithAI");
        const bool share = shareArg.is_boolean() && shareArg.get<bool>();
        // Stays empty when no auth was given, and the storing step below then leaves the node's
        // auth untouched.
        const auto auth = F::buildAuth(tool::member(args, "authConfig"), tool::text(args, "authType"));
        const auto pre = textMember(args, "prescript");
        const auto post = textMember(args, "postscript");
        const auto variables = F::buildVariablesJson(tool::member(args, "variables"));
        // Sharing is told in both cases, so the list has at least one entry and the sentence after
        // "with" is complete: "... with shared with AI: no, pre-script."
        std::vector<std::string> parts{std::string("shared with AI: ") + (share ? "yes" : "no")};
        if (auth && auth->type != AuthType::none)
            parts.push_back("auth (" + std::string(authTypeName(auth->type)) + ")");
        if (pre && !pre->empty()) parts.push_back("pre-script");
        if (post && !post->empty()) parts.push_back("post-script");
        // "[]" is a list without rows and not worth a word in the question; it is stored all the
        // same.
        if (variables && *variables != "[]") parts.push_back("variables");
        const auto where = "in " + quotedName(tool::trimmed(name));
        const auto summary = "An AI client wants to create a new collection \"" + name + "\" with " + joined(parts) +
                             "." + (pre && !pre->empty() ? scriptNote(pre, true, where) : "") +
                             (post && !post->empty() ? scriptNote(post, false, where) : "");
        return tool::afterApproval(
            summary, "Create collection", "create_collection", false,
            [=] {
                // The stored name is the trimmed one, while the question and the answer repeat the
                // name as the agent gave it.
                McpNewNode node{.name = tool::trimmed(name),
                                .type = NodeType::collection,
                                .parentId = std::nullopt,
                                .workspaceId = *workspace,
                                .request = std::nullopt};
                return insertThroughUi(
                    deps, std::move(node),
                    [=](std::int64_t id) {
                        // Written for "no" as well as "yes", so the stored flag is the one the
                        // user was shown.
                        deps.collections->updateShareWithAI(id, share);
                        if (auth) deps.collections->updateNodeAuth(id, wireText(auth->toMap()));
                        storeNodeExtras(*deps.collections, id, pre, post, variables);
                        return "Collection \"" + name + "\" created successfully (id: " + std::to_string(id) + ").";
                    },
                    "Failed to create: ");
            },
            scriptBlocks(pre, post));
    });
}

// A parent given in one argument: the id of a shared collection or folder, else a collection
// name, else a folder name inside the collection `scope` names; `scopeHint` ends the message for
// a folder name without a scope.
Step<std::int64_t> parentByIdOrName(const McpEntityResolver& r, const std::string& parent, const std::string& scope,
                                    std::int64_t ws, const std::string& scopeHint) {
    // Ids are tried before names, and a collection name before a folder name, so a name carried by
    // both means the collection. With parent "Users" and scope "Shop", no collection "Users" is
    // found, the inner handler lets the search go on, and the folder "Users" is looked up in
    // "Shop". If "Shop" is not found either, the outer handler reports it.
    try {
        if (auto id = r.sharedNodeById(parent, "collection")) return *id;
        if (auto id = r.sharedNodeById(parent, "folder")) return *id;
        try {
            return r.resolveCollection(parent, ws);
        } catch (const McpEntityResolveError&) {
            if (scope.empty()) {
                return McpToolResult::error("Parent \"" + parent +
                                            "\" is not a collection. For a folder name, supply " + scopeHint);
            }
        }
        return r.resolveFolder(parent, r.resolveCollection(scope, ws));
    } catch (const McpEntityResolveError& e) {
        return McpToolResult::error(e.message());
    }
}

// A resolved parent with what the confirmation says of it besides its id: an id alone does not
// tell the user where the new item goes.
struct NamedParent {
    std::int64_t id = 0;
    std::string described;      // ` (folder "Users")`; empty when the node cannot be read
    std::string destination{};  // for a request to be made in it: where it goes when sent
};

// Adds the wording for the question to a resolved id and hands an error on unchanged. The id is
// what the later steps work with, so a failure while reading the name costs the description and
// nothing else.
Step<NamedParent> named(const McpEntityResolver& r, const Step<std::int64_t>& step) {
    if (const auto* done = std::get_if<McpToolResult>(&step)) return *done;
    NamedParent parent{.id = std::get<std::int64_t>(step), .described = {}, .destination = {}};
    try {
        if (const auto node = r.collections().getNodeById(parent.id))
            parent.described = " (" + node->type + " \"" + node->name + "\")";
    } catch (const std::exception&) {
        // The id alone, as before.
    }
    return parent;
}

// The parent of a new folder: a numeric id taken as it stands, or names resolved.
Step<std::int64_t> folderParent(const McpToolDependencies& deps, const Json& args, std::int64_t ws) {
    // The newer arguments win over the legacy ones: parent_id is looked at when neither
    // parent_folder_id nor collection_id is given.
    const auto& r = *deps.resolver;
    const auto parentFolder = tool::nonEmpty(args, "parent_folder_id");
    const auto collection = tool::nonEmpty(args, "collection_id");
    const auto legacy = tool::nonEmpty(args, "parent_id");
    const auto legacyCollection = tool::nonEmpty(args, "parent_collection_id");
    try {
        // A folder has to come with its collection, even when it is given by an id that could be
        // found without one. The collection's name is resolved only when the folder argument is
        // not the id of a shared folder.
        if (!parentFolder.empty()) {
            if (collection.empty()) {
                return McpToolResult::error("`collection_id` is required when `parent_folder_id` is set.");
            }
            if (auto id = r.sharedNodeById(parentFolder, "folder")) return *id;
            return r.resolveFolder(parentFolder, r.resolveCollection(collection, ws));
        }
        if (!collection.empty()) {
            if (auto id = r.sharedNodeById(collection, "collection")) return *id;
            return r.resolveCollection(collection, ws);
        }
        if (legacy.empty()) {
            return McpToolResult::error(
                "Provide either `collection_id` (optionally with `parent_folder_id`) or the legacy `parent_id`.");
        }
    } catch (const McpEntityResolveError& e) {
        return McpToolResult::error(e.message());
    }
    // Stands outside the try block because parentByIdOrName turns its own lookup errors into
    // results.
    return parentByIdOrName(r, legacy, legacyCollection, ws,
                            "`parent_collection_id` (or use the newer `collection_id` + `parent_folder_id` pair).");
}

std::shared_ptr<McpTool> createFolder(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["name"] = tool::property("string", "Name for the new folder.");
    props["collection_id"] = tool::property("string",
                                            "Containing collection \xE2\x80\x94 numeric node ID or exact collection "
                                            "name. Required unless `parent_id` is used.");
    props["parent_folder_id"] = tool::property(
        "string",
        "Optional parent folder (for nested folders) \xE2\x80\x94 numeric node ID or exact folder name, scoped by "
        "`collection_id`. Omit for a top-level folder.");
    props["parent_id"] = tool::property("string",
                                        "Legacy alias \xE2\x80\x94 polymorphic parent (collection or folder) by ID or "
                                        "name. Prefer `collection_id` (+ optional `parent_folder_id`).");
    props["parent_collection_id"] =
        tool::property("string", "Legacy alias \xE2\x80\x94 collection scope for a folder-named `parent_id`.");
    McpToolDescription d{
        .name = "create_folder",
        .description = "Create a new folder inside a collection or another folder. Requires user confirmation.",
        .inputSchema = tool::schema(props, std::vector<std::string>{"name"})};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        if (auto problem = nameProblem(args)) return tool::ready(*problem);
        const auto name = args["name"].get<std::string>();
        // Names are looked up in the repositories, so this runs in the background. The task takes
        // copies of the arguments, since the handler returns before it is finished.
        auto parent = runInBackground(
            [deps, args, ws = *workspace] { return named(*deps.resolver, folderParent(deps, args, ws)); });
        // The question is put after the lookup, so the user sees the id and name of the node that
        // was found, not just what the agent wrote.
        return thenStep<NamedParent>(parent, [=](const NamedParent& named) {
            const std::int64_t parentId = named.id;
            const auto summary = "An AI client wants to create a folder named \"" + name + "\" under node " +
                                 std::to_string(parentId) + named.described + ".";
            return tool::afterApproval(summary, "Create folder", "create_folder", false, [=] {
                McpNewNode node{.name = tool::trimmed(name),
                                .type = NodeType::folder,
                                .parentId = parentId,
                                .workspaceId = *workspace,
                                .request = std::nullopt};
                // A folder is complete once it is in the tree. The callback therefore stores
                // nothing and just words the answer.
                return insertThroughUi(
                    deps, std::move(node),
                    [name](std::int64_t id) {
                        return "Folder \"" + name + "\" created (id: " + std::to_string(id) + ").";
                    },
                    "Failed: ");
            });
        });
    });
}

// Shared by create_request and update_request so that the two take the same body, auth, script and
// variable arguments. They differ in how the target is given, id against parent_id, and in
// wording: an update replaces whole lists and clears a script with an empty string. Which
// arguments are required is left to the caller.
Json requestProperties(bool update) {
    Json props = Json::object();
    const auto methods = std::vector<std::string>{"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"};
    if (update) {
        props["id"] = tool::property("string",
                                     "The request \xE2\x80\x94 numeric node ID, exact request name, or "
                                     "\"FolderName/RequestName\" path. Omit to list available requests.");
        props["name"] = tool::property("string", "New name for the request.");
        props["method"] = enumProperty(methods, "New HTTP method.");
        props["url"] = tool::property("string", "New URL.");
        props["headers"] = arrayProperty("Replaces the header list. Each item: `{key, value, enabled?}`.");
        props["params"] = arrayProperty("Replaces the query parameter list. Each item: `{key, value, enabled?}`.");
    } else {
        props["name"] = tool::property("string", "Name for the new request.");
        props["parent_id"] = tool::property("string",
                                            "Parent collection or folder \xE2\x80\x94 numeric node ID or exact name. "
                                            "For a folder name, also supply `parent_collection_id` to disambiguate.");
        props["parent_collection_id"] = tool::property(
            "string",
            "Collection scope for a folder-named `parent_id` \xE2\x80\x94 numeric node ID or exact collection name.");
        props["method"] = enumProperty(methods, "HTTP method. Defaults to GET.");
        props["url"] = tool::property("string", "The request URL. Defaults to empty.");
        props["headers"] = arrayProperty("HTTP headers. Each item: `{key, value, enabled?}`.");
        props["params"] = arrayProperty("Query parameters. Each item: `{key, value, enabled?}`.");
    }
    props["bodyType"] = enumProperty({"none", "json", "raw", "form", "multipart", "graphql"},
                                     "Body encoding. `json`/`raw` use the `body` string; `form`/`multipart` use "
                                     "`formFields`; `graphql` uses `body` for the query text.");
    props["bodyContentType"] = enumProperty({"json", "text", "xml", "html", "javascript"},
                                            "Content type for `raw` body. Ignored for other body types.");
    props["body"] = tool::property("string", "Body content (for raw/json/graphql types).");
    props["formFields"] = arrayProperty(
        "Form field entries (for `form` / `multipart` body). Each item: `{key, value, enabled?, isFile?}`.", true);
    props["authType"] = enumProperty(
        {"inherit", "none", "basic", "bearer", "apikey", "jwt", "oauth2", "digest", "awsSigV4", "oauth1", "hawk",
         "ntlm"},
        update ? "New request-level auth type. `inherit` defers to the parent folder or collection."
               : "Request-level auth type. `inherit` defers to the parent folder or collection; omitted means none.");
    props["authConfig"] = tool::property("object", kAuthConfigText);
    props["prescript"] =
        tool::property("string", update ? "New request-level pre-request JavaScript. Pass empty string to clear."
                                        : "Request-level pre-request JavaScript.");
    props["postscript"] =
        tool::property("string", update ? "New request-level post-response JavaScript. Pass empty string to clear."
                                        : "Request-level post-response JavaScript.");
    props["variables"] =
        arrayProperty(update ? "Replaces the request-level variables. Each item: `{key, value, enabled?}`."
                             : "Request-level variables. Each item: `{key, value, enabled?}`.");
    props["skipParentScripts"] =
        tool::property("boolean", "When true, collection and folder scripts are skipped for this request.");
    return props;
}

// The size limits of request arguments, in the order they are checked.
std::optional<McpToolResult> requestLimitProblem(const Json& args) {
    // The limits are inclusive: 10000 units of URL or 200 headers pass. An argument of another
    // type is passed over here, because it has no length to measure.
    if (const auto url = textMember(args, "url"); url && tool::utf16Length(*url) > kMaxUrl) {
        return McpToolResult::error("URL exceeds maximum length of 10000 characters.");
    }
    if (const auto body = textMember(args, "body"); body && tool::utf16Length(*body) > kMaxBody) {
        return McpToolResult::error("Body size exceeds maximum of 10 MB.");
    }
    if (const auto& h = tool::member(args, "headers"); h.is_array() && h.size() > kMaxHeaders) {
        return McpToolResult::error("Header count exceeds maximum of 200.");
    }
    return std::nullopt;
}

Step<std::int64_t> requestParent(const McpToolDependencies& deps, const std::string& parentArg,
                                 const std::string& scope, std::int64_t ws) {
    return parentByIdOrName(*deps.resolver, parentArg, scope, ws,
                            "`parent_collection_id` so the folder can be resolved unambiguously.");
}

// Where a request with `url` goes when it is sent from under node `nodeId` (itself, or the parent
// of a new one): the variables of the node's hierarchy, with `ownVariables` (the request's own
// rows as they will be stored) over them. Blocks on the database.
std::string requestDestination(const McpToolDependencies& deps, const std::string& url, std::int64_t nodeId,
                               const std::optional<std::string>& ownVariables, std::int64_t ws) {
    // A blank URL leads nowhere, so the question gets no sentence about a destination and the
    // variable lookup is saved.
    if (tool::isBlank(url)) return {};
    auto variables = hierarchyVariables(deps, nodeId, ws, "RequestDestination",
                                        "Variable hierarchy resolution failed for node " + std::to_string(nodeId));
    if (ownVariables) {
        try {
            variables.merge(parseVariablesText(*ownVariables));
        } catch (const std::exception&) {
            // Rows that do not read are not stored either.
        }
    }
    return destinationNote(url, variables);
}

std::shared_ptr<McpTool> createRequest(const McpToolDependencies& deps) {
    McpToolDescription d{
        .name = "create_request",
        .description =
            "Create a new API request inside a collection or folder. Accepts full request "
            "configuration (headers, params, body, auth, pre/post scripts, variables). "
            "Requires user confirmation.",
        .inputSchema = tool::schema(requestProperties(false), std::vector<std::string>{"name", "parent_id"})};
    // The order is deliberate: argument checks first, then the record, then the attached files,
    // then the parent lookup, then the question. A call that cannot succeed ends before the user
    // is disturbed.
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        if (auto problem = nameProblem(args)) return tool::ready(*problem);
        const auto name = args["name"].get<std::string>();
        const auto parentArg = tool::nonEmpty(args, "parent_id");
        if (parentArg.empty()) return tool::ready(McpToolResult::error("Missing required \"parent_id\" parameter."));
        if (auto problem = requestLimitProblem(args)) return tool::ready(*problem);

        RequestData request;
        // The record holds the method in capitals: "post" is stored and shown as "POST", and a
        // missing one becomes "GET".
        request.method = common::asciiUpper(tool::text(args, "method").value_or("GET"));
        request.url = tool::text(args, "url").value_or("");
        request.headers = F::buildHeaders(tool::member(args, "headers")).value_or(std::vector<Header>{});
        request.params = F::buildParams(tool::member(args, "params")).value_or(std::vector<Param>{});
        const auto body = F::buildBody(tool::text(args, "body"), tool::text(args, "bodyContentType"),
                                       tool::text(args, "bodyType"), tool::member(args, "formFields"));
        // The record needs a body in any case, but `body` itself is kept, since the summary below
        // has to tell a body the agent gave from the default. Auth is handled the same way.
        request.body = body.value_or(Body{});
        const auto auth = F::buildAuth(tool::member(args, "authConfig"), tool::text(args, "authType"));
        request.auth = auth.value_or(Auth{});
        const auto& skip = tool::member(args, "skipParentScripts");
        // Anything but a literal true, a text "true" included, leaves the parent scripts running.
        request.skipParentScripts = skip.is_boolean() && skip.get<bool>();
        const auto pre = textMember(args, "prescript");
        const auto post = textMember(args, "postscript");
        const auto variables = F::buildVariablesJson(tool::member(args, "variables"));
        // Kept in the request record: that is where the editor, a send and a run read a request's
        // variables and scripts.
        if (variables) request.variablesData = *variables;
        if (pre) request.prescript = *pre;
        if (post) request.postscript = *post;

        std::vector<std::string> parts;
        if (!request.headers.empty()) parts.push_back(std::to_string(request.headers.size()) + " header(s)");
        if (!request.params.empty()) parts.push_back(std::to_string(request.params.size()) + " param(s)");
        if (body && body->type != BodyType::none)
            parts.push_back("body (" + std::string(bodyTypeName(body->type)) + ")");
        if (auth && auth->type != AuthType::none) parts.push_back("auth (" + authLabel(auth->type) + ")");
        if (pre && !pre->empty()) parts.push_back("pre-script");
        if (post && !post->empty()) parts.push_back("post-script");
        if (variables && *variables != "[]") parts.push_back("variables");
        std::string summary = "An AI client wants to create a " + request.method + " request \"" + name + "\"";
        if (!request.url.empty()) summary += " (" + request.url + ")";
        // The question is put together in pieces because the parent, which belongs in the middle,
        // is not known yet. The whole reads: An AI client wants to create a POST request "Login"
        // ({{base}}/login) inside node 12 (folder "Users") with 1 header(s).
        const std::string sentence = parts.empty() ? "." : " with " + joined(parts) + ".";
        // Names the files that sending would upload, so the user allows that knowingly. If the
        // note cannot be made, the call ends here, before any lookup or question.
        const auto files =
            uploadedFilesNote(request.body, "Each time it is sent, it uploads these files of this computer");
        if (!files) return tool::ready(McpToolResult::error("Cannot attach the file: " + files.error()));
        std::string rest = *files;
        if (pre && !pre->empty()) rest += scriptNote(pre, true, "with this request");
        if (post && !post->empty()) rest += scriptNote(post, false, "for this request");

        const auto scope = tool::nonEmpty(args, "parent_collection_id");
        // The destination depends on the variables of the parent's hierarchy, so it is worked out
        // in the same task, as soon as the parent is known. A lookup that ended in an error has no
        // NamedParent and goes through as it is.
        auto parent = runInBackground([deps, parentArg, scope, url = request.url, variables, ws = *workspace] {
            auto step = named(*deps.resolver, requestParent(deps, parentArg, scope, ws));
            if (auto* found = std::get_if<NamedParent>(&step))
                found->destination = requestDestination(deps, url, found->id, variables, ws);
            return step;
        });
        return thenStep<NamedParent>(parent, [=](const NamedParent& named) {
            const std::int64_t parentId = named.id;
            const std::string confirm =
                summary + " inside node " + parentArg + named.described + sentence + named.destination + rest;
            return tool::afterApproval(
                confirm, "Create request", "create_request", false,
                [=] {
                    McpNewNode node{.name = tool::trimmed(name),
                                    .type = NodeType::request,
                                    .parentId = parentId,
                                    .workspaceId = *workspace,
                                    .request = request};
                    return insertThroughUi(
                        deps, std::move(node),
                        [=](std::int64_t id) {
                            // The scripts are left out on purpose, since the request record
                            // already carries them. The variables are written to the node too,
                            // which keeps its own rows equal to those in the record.
                            storeNodeExtras(*deps.collections, id, std::nullopt, std::nullopt, variables);
                            return request.method + " request \"" + name + "\" created (id: " + std::to_string(id) +
                                   ").";
                        },
                        "Failed: ");
                },
                scriptBlocks(pre, post));
        });
    });
}

// ---- update ----

struct NodeChanges {
    // In all these members, absent means the stored field stays as it is, and present but empty
    // means it is cleared. The two must not be folded into one.
    std::optional<std::string> name;  // trimmed, non-blank
    std::optional<bool> share;
    std::optional<Auth> auth;
    std::optional<std::string> pre;
    std::optional<std::string> post;
    std::optional<std::string> variables;

    // Asks whether a value is present, not what it is: share set to false is a change like any
    // other.
    bool any() const { return name || share || auth || pre || post || variables; }
};

NodeChanges nodeChanges(const Json& args, bool withShare) {
    NodeChanges c;
    // A blank name counts as not given. An update whose sole argument is a name of spaces is
    // therefore answered as one without any field to change.
    if (const auto name = tool::text(args, "name"); name && !tool::isBlank(*name)) c.name = tool::trimmed(*name);
    if (withShare && tool::member(args, "shareWithAI").is_boolean()) c.share = args["shareWithAI"].get<bool>();
    c.auth = F::buildAuth(tool::member(args, "authConfig"), tool::text(args, "authType"));
    c.pre = textMember(args, "prescript");
    c.post = textMember(args, "postscript");
    c.variables = F::buildVariablesJson(tool::member(args, "variables"));
    return c;
}

std::optional<McpToolResult> updateNameTooLong(const Json& args) {
    // The update tools ask this after the target has been resolved, so an unknown id is reported
    // before an overlong name.
    const auto name = tool::text(args, "name");
    if (name && tool::utf16Length(*name) > kMaxName) {
        return McpToolResult::error("Name exceeds maximum length of 500 characters.");
    }
    return std::nullopt;
}

// Says which fields change, for the question and for the answer. Auth, scripts and variables are
// just named; notesOf and scriptNotes supply the details. `rawName` is the name as the agent wrote
// it, while `c.name` is the trimmed one that gets stored.
std::vector<std::string> nodeParts(const NodeChanges& c, const std::string& rawName) {
    std::vector<std::string> parts;
    if (c.name) parts.push_back("name\xE2\x86\x92\"" + rawName + "\"");
    if (c.share) parts.push_back(std::string("shareWithAI\xE2\x86\x92") + (*c.share ? "true" : "false"));
    if (c.auth) parts.push_back("auth (" + std::string(authTypeName(c.auth->type)) + ")");
    if (c.pre) parts.push_back("pre-script");
    if (c.post) parts.push_back("post-script");
    if (c.variables) parts.push_back("variables");
    return parts;
}

// A node an update names, with the name the user knows it by and what it stores now.
struct NamedNode {
    std::int64_t id = 0;
    std::string name;
    Auth auth;
    std::string variables;
};

NamedNode namedNode(CollectionRepository& repo, std::int64_t id) {
    const auto node = repo.getNodeById(id);
    // A node that cannot be found is called by its id and has no stored auth or variables. A mask
    // written for it then matches nothing, and the update is refused.
    NamedNode named{.id = id, .name = node ? node->name : std::to_string(id), .auth = {}, .variables = {}};
    if (!node) return named;
    named.variables = node->variablesData;
    if (node->authData && !node->authData->empty()) {
        const auto stored = common::parseJson<Json>(*node->authData, false);
        try {
            if (stored.is_object()) named.auth = Auth::fromMap(stored);
        } catch (const std::exception&) {
            // An auth that cannot be read has no secret to keep.
        }
    }
    return named;
}

// The changes of an update of a collection or folder with the stored secrets kept where the
// agent wrote their masks back; the question's notes say what changes.
MaskedWrite restoreNodeMasks(NodeChanges& changes, const NamedNode& stored) {
    // Changes `changes` in place, so it has to run before the question is worded and before
    // anything is written. Fields the agent left out are not touched. The caller must look at
    // problem() before going on.
    MaskedWrite masks;
    if (changes.auth) masks.restoreAuth(*changes.auth, stored.auth);
    if (changes.variables) masks.restoreVariables(*changes.variables, stored.variables);
    return masks;
}

std::string notesOf(const MaskedWrite& masks) {
    std::string out;
    // The first note is set off from the sentence before it by an empty line and the others follow
    // line by line. Without notes the result is empty and the question stays in one piece.
    for (const auto& line : masks.notes()) out += (out.empty() ? "\n\n" : "\n") + line;
    return out;
}

std::string scriptNotes(const NodeChanges& c, const std::string& where) {
    return scriptNote(c.pre, true, where) + scriptNote(c.post, false, where);
}

void writeNodeChanges(CollectionRepository& repo, std::int64_t id, const NodeChanges& c) {
    // Writes the fields that are present, empty scripts and lists included, as that is how they
    // are cleared. The name is missing here on purpose: a rename goes through the window's tree in
    // handOffChanges, so that the screens show it.
    if (c.share) repo.updateShareWithAI(id, *c.share);
    if (c.auth) repo.updateNodeAuth(id, wireText(c.auth->toMap()));
    if (c.pre) repo.updateNodePreScript(id, *c.pre);
    if (c.post) repo.updateNodePostScript(id, *c.post);
    if (c.variables) repo.updateNodeVariables(id, *c.variables);
}

// Sends the rename (and a method refresh) to the tree, then answers with `text`.
Future<McpToolResult> handOffChanges(const McpToolDependencies& deps, std::int64_t id, std::optional<std::string> name,
                                     std::optional<std::pair<std::string, RequestData>> method, std::string text) {
    // With neither a rename nor a method to show, the tree is not involved, and an update of
    // scripts or variables alone succeeds without a window. The callers have written to the
    // repositories by this point, so those changes stand even if an error is returned from here.
    if (!name && !method) return tool::ready(McpToolResult::text(text));
    if (!deps.ui || !deps.ui->isAvailable()) return tool::ready(McpToolResult::error("App context lost."));
    // Starting from a finished future lets the two optional steps share one chain: the refresh
    // waits for the rename if there is one and runs directly if not.
    Future<void> done = makeReadyFuture();
    if (name) done = deps.ui->renameNode(id, *name);
    if (method) {
        done = done.then(
            [ui = deps.ui, id, method] { return ui->refreshRequestMethod(id, method->first, method->second); });
    }
    return done.then([text] { return McpToolResult::text(text); }).onError([](std::exception_ptr e) {
        try {
            // Thrown again to tell the cases apart by type. A lost window brings its own complete
            // message, while other failures get the "Failed: " prefix.
            std::rethrow_exception(e);
        } catch (const McpUiContextLost& lost) {
            return McpToolResult::error(lost.what());
        } catch (...) {
            return McpToolResult::error("Failed: " + exceptionMessage(e));
        }
    });
}

std::shared_ptr<McpTool> updateCollection(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["id"] = tool::property("string",
                                 "The collection \xE2\x80\x94 numeric node ID or exact collection name. Omit to list "
                                 "available collections.");
    props["name"] = tool::property("string", "New name for the collection.");
    props["shareWithAI"] =
        tool::property("boolean", "Toggle whether the collection is exposed to MCP clients (AI assistants).");
    props["authType"] = enumProperty(kAuthNames, "Collection-level auth type. Pass \"none\" to clear.");
    props["authConfig"] = tool::property("object", kAuthConfigText);
    props["prescript"] =
        tool::property("string", "New collection-level pre-request JavaScript. Pass empty string to clear.");
    props["postscript"] =
        tool::property("string", "New collection-level post-response JavaScript. Pass empty string to clear.");
    props["variables"] =
        arrayProperty("Replaces collection variables. Each item: `{key, value, enabled?}`. Pass empty array to clear.");
    McpToolDescription d{.name = "update_collection",
                         .description =
                             "Update a collection's fields \xE2\x80\x94 name, shareWithAI, "
                             "collection-level auth, pre/post scripts, or variables. All fields optional; "
                             "at least one required. Requires user confirmation.",
                         .inputSchema = tool::schema(props, std::nullopt)};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto idArg = tool::nonEmpty(args, "id");
        const auto rawName = tool::text(args, "name").value_or("");
        const auto given = nodeChanges(args, true);
        // An omitted id is not an error here: the answer is a text listing the collections, and as
        // it is a finished result, thenStep goes no further. This is also why the check for
        // updatable fields comes later, so that a call without any arguments gets the list.
        auto target = runInBackground([deps, idArg, ws = *workspace, args]() -> Step<NamedNode> {
            if (idArg.empty())
                return McpToolResult::text(McpDiscoveryHelper::collectionDiscoveryText(*deps.collections, ws, "id"));
            try {
                const auto id = deps.resolver->resolveCollection(idArg, ws);
                if (auto problem = updateNameTooLong(args)) return *problem;
                return namedNode(*deps.collections, id);
            } catch (const McpEntityResolveError& e) {
                return McpToolResult::error(e.message());
            }
        });
        return thenStep<NamedNode>(target, [=](const NamedNode& named) {
            const auto id = named.id;
            if (!given.any())
                return tool::ready(McpToolResult::error("At least one updatable field must be provided."));
            // A copy, because what the callback captured is const and the masks are filled in
            // place. From here on `changes` must be used and not `given`, which still holds the
            // masks.
            auto changes = given;
            const auto masks = restoreNodeMasks(changes, named);
            if (const auto problem = masks.problem()) return tool::ready(McpToolResult::error(*problem));
            const auto parts = joined(nodeParts(changes, rawName));
            return tool::afterApproval(
                "Update collection " + quotedName(named.name) + " (" + std::to_string(id) + "): " + parts + "." +
                    notesOf(masks) + scriptNotes(changes, "in " + quotedName(named.name)),
                "Update collection", "update_collection", false,
                [=] {
                    // The repository writes have to finish before the rename is handed to the
                    // tree, since that step also produces the final answer.
                    auto written =
                        runInBackground([deps, id, changes] { writeNodeChanges(*deps.collections, id, changes); });
                    return written.then([=] {
                        return handOffChanges(deps, id, changes.name, std::nullopt,
                                              "Collection " + idArg + " updated: " + parts + ".");
                    });
                },
                scriptBlocks(changes.pre, changes.post));
        });
    });
}

std::shared_ptr<McpTool> updateFolder(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["id"] = tool::property("string",
                                 "The folder \xE2\x80\x94 numeric node ID, or exact folder name (requires "
                                 "`collection_id` for disambiguation).");
    props["collection_id"] = tool::property("string",
                                            "Collection containing the folder \xE2\x80\x94 numeric node ID or exact "
                                            "name. Required when `id` is a folder name.");
    props["name"] = tool::property("string", "New name for the folder.");
    // Copied because the shared list is const and also serves the collection tools, where
    // inheriting makes no sense.
    auto authNames = kAuthNames;
    authNames.insert(authNames.begin(), "inherit");
    props["authType"] =
        enumProperty(authNames, "Folder-level auth type. `inherit` defers to the parent collection's auth at runtime.");
    props["authConfig"] = tool::property("object", kAuthConfigText);
    props["prescript"] =
        tool::property("string", "New folder-level pre-request JavaScript. Pass empty string to clear.");
    props["postscript"] =
        tool::property("string", "New folder-level post-response JavaScript. Pass empty string to clear.");
    props["variables"] =
        arrayProperty("Replaces folder variables. Each item: `{key, value, enabled?}`. Pass empty array to clear.");
    McpToolDescription d{.name = "update_folder",
                         .description =
                             "Update a folder's fields \xE2\x80\x94 name, auth, pre/post scripts, or "
                             "variables. All fields optional; at least one required. Requires user "
                             "confirmation.",
                         .inputSchema = tool::schema(props, std::vector<std::string>{"id"})};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto idArg = tool::nonEmpty(args, "id");
        // Unlike the collection and request tools, this one has no list to offer when the id is
        // omitted, because a folder is searched for inside a collection.
        if (idArg.empty()) return tool::ready(McpToolResult::error("Missing required \"id\" parameter."));
        const auto rawName = tool::text(args, "name").value_or("");
        const auto given = nodeChanges(args, false);
        const auto collection = tool::nonEmpty(args, "collection_id");
        auto target = runInBackground([deps, idArg, collection, ws = *workspace, args]() -> Step<NamedNode> {
            try {
                // The id of a shared folder is enough by itself. Anything else is taken as a name,
                // and then the collection is needed: "42" can stand alone, while "Users" without
                // collection_id is refused.
                auto id = deps.resolver->sharedNodeById(idArg, "folder");
                if (!id) {
                    if (collection.empty()) {
                        return McpToolResult::error(
                            "When passing a folder name, `collection_id` is required to disambiguate across "
                            "collections.");
                    }
                    id = deps.resolver->resolveFolder(idArg, deps.resolver->resolveCollection(collection, ws));
                }
                if (auto problem = updateNameTooLong(args)) return *problem;
                return namedNode(*deps.collections, *id);
            } catch (const McpEntityResolveError& e) {
                return McpToolResult::error(e.message());
            }
        });
        return thenStep<NamedNode>(target, [=](const NamedNode& named) {
            const auto id = named.id;
            if (!given.any())
                return tool::ready(McpToolResult::error("At least one updatable field must be provided."));
            auto changes = given;
            // Same sequence as for a collection: fill the masks, stop if one cannot be filled, and
            // only then put the question, which describes the filled changes.
            const auto masks = restoreNodeMasks(changes, named);
            if (const auto problem = masks.problem()) return tool::ready(McpToolResult::error(*problem));
            const auto parts = joined(nodeParts(changes, rawName));
            return tool::afterApproval(
                "Update folder " + quotedName(named.name) + " (" + std::to_string(id) + "): " + parts + "." +
                    notesOf(masks) + scriptNotes(changes, "in " + quotedName(named.name)),
                "Update folder", "update_folder", false,
                [=] {
                    auto written =
                        runInBackground([deps, id, changes] { writeNodeChanges(*deps.collections, id, changes); });
                    return written.then([=] {
                        return handOffChanges(deps, id, changes.name, std::nullopt,
                                              "Folder " + idArg + " updated: " + parts + ".");
                    });
                },
                scriptBlocks(changes.pre, changes.post));
        });
    });
}

struct RequestTarget {
    // Holds all that the second half of the update needs from the database, so that half can run
    // without blocking. `variables` is the stored text that masks are filled from; `sent` is the
    // resolved set, parents included, that URLs are resolved with.
    std::int64_t id = 0;
    std::string name;
    RequestData current;
    std::string variables;  // the node's variable rows as stored
    OrderedTextMap sent{};  // the variables a send of it reads now
};

// The credentials a request's auth holds, as typed (a "{{placeholder}}" is no secret of its own).
std::vector<std::string> authSecrets(const Auth& auth) {
    // Gives the values to be masked in the audit record. A value such as "{{token}}" merely names
    // a variable, and masking it would hide the name without protecting anything.
    auto out = credentialsOf(auth);
    std::erase_if(out, [](const std::string& value) { return McpSensitiveDataRedactor::isOnlyPlaceholders(value); });
    return out;
}

// The origin a request to `url` goes to, its variables resolved as its send resolves them.
std::string destinationOrigin(const std::string& url, const OrderedTextMap& variables) {
    // The placeholders are replaced before the origin is taken, because "{{base}}/users" has none
    // until `base` is known. Two requests with the same URL text can thus have different origins.
    // The variables are copied into the map type that substitute() takes.
    const std::map<std::string, std::string> values(variables.begin(), variables.end());
    return urlOrigin(curl_text::substitute(url, values));
}

// What the user must know before allowing a request to go elsewhere: the secrets stored with it
// that it keeps (those the agent did not write) go along to the new server.
std::string secretsThatMoveNote(const RequestData& stored, const RequestData& next, const std::string& storedFor,
                                const std::string& goesTo) {
    // Nothing moves while the origin stays the same, and a request without a stored URL had no
    // server its secrets belonged to.
    if (storedFor == goesTo || tool::isBlank(stored.url)) return {};
    std::vector<std::string> moving;
    // Inherited credentials are not in this record, so they are named as a whole instead of field
    // by field.
    if (next.auth.type == AuthType::inheritFromParent) {
        moving.push_back("the auth it inherits");
    } else {
        // A credential counts as moving when it is set and equal to the stored one, which is how
        // fields the agent left out look. Masks that were filled in do not get this far, because
        // putBackOnlyFor has already refused them for another origin.
        for (const auto& field : authCredentialFields())
            if (!(next.auth.*field.member).empty() && next.auth.*field.member == stored.auth.*field.member)
                moving.push_back("auth " + std::string(field.name));
    }
    // The same test for lists: a row moves along when its name is a sensitive one for that kind of
    // field and a stored row has the same name and value. A row with a new value is the agent's
    // own and is left out.
    const auto sameRows = [&](const auto& now, const auto& was, const char* kind, auto secret) {
        for (const auto& row : now) {
            if (row.value.empty() || !secret(row.key)) continue;
            for (const auto& old : was)
                if (old.key == row.key && old.value == row.value) moving.push_back(kind + (" " + row.key));
        }
    };
    sameRows(next.headers, stored.headers, "header", [](const std::string& k) { return R::isHeaderSensitive(k); });
    sameRows(next.params, stored.params, "param", [](const std::string& k) { return R::isParamSensitive(k); });
    sameRows(next.body.formData, stored.body.formData, "form field",
             [](const std::string& k) { return R::isFormFieldSensitive(k); });
    sameRows(next.body.urlEncoded, stored.body.urlEncoded, "form field",
             [](const std::string& k) { return R::isFormFieldSensitive(k); });
    if (moving.empty()) return {};
    return "\n\nIt then goes to " + goesTo + " instead of " + storedFor + ", and these secrets stored for " +
           storedFor + " go with it: " + joined(moving) + ".";
}

std::shared_ptr<McpTool> updateRequest(const McpToolDependencies& deps) {
    McpToolDescription d{.name = "update_request",
                         .description =
                             "Update a request's fields \xE2\x80\x94 name, method, url, headers, params, "
                             "body, auth, scripts, variables, or skipParentScripts. All fields optional; "
                             "at least one required. Requires user confirmation.",
                         .inputSchema = tool::schema(requestProperties(true), std::nullopt)};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto idArg = tool::nonEmpty(args, "id");
        // Type checks of the text arguments come before any work.
        const auto method = tool::text(args, "method");
        const auto url = tool::text(args, "url");
        const auto bodyText = tool::text(args, "body");
        const auto contentType = tool::text(args, "bodyContentType");
        const auto bodyType = tool::text(args, "bodyType");
        const auto authType = tool::text(args, "authType");
        const auto rawName = tool::text(args, "name").value_or("");
        auto target = runInBackground([deps, idArg, ws = *workspace, args]() -> Step<RequestTarget> {
            if (idArg.empty())
                return McpToolResult::text(McpDiscoveryHelper::requestDiscoveryText(*deps.collections, ws, "id"));
            std::int64_t id = 0;
            try {
                id = deps.resolver->resolveRequest(idArg, ws);
            } catch (const McpEntityResolveError& e) {
                return McpToolResult::error(e.message());
            }
            const auto node = deps.collections->getNodeById(id);
            if (!node) return McpToolResult::error("Request " + idArg + " not found.");
            // The steps below read and replace a request record, which a folder or collection does
            // not have, so a node of another type is turned away by name.
            if (node->type != "request") {
                return McpToolResult::error("Node " + idArg + " is a " + node->type + ", not a request.");
            }
            RequestTarget t{.id = id, .name = node->name, .current = {}, .variables = node->variablesData, .sent = {}};
            try {
                // The update starts from the stored record and writes a whole one back. If the
                // stored one cannot be read, going on would lose the fields the agent did not
                // mention, so the call ends here.
                t.current = RequestData::fromJson(node->requestJson.value_or(""));
            } catch (const std::exception& e) {
                return McpToolResult::error(std::string("Failed to parse existing request data: ") + e.what());
            }
            if (auto problem = updateNameTooLong(args)) return *problem;
            if (auto problem = requestLimitProblem(args)) return *problem;
            // Looked up here, in the background, because the callback needs it for two things:
            // where the request goes now and where it will go after the change.
            t.sent = hierarchyVariables(deps, id, ws, "UpdateRequestTool",
                                        "Variable hierarchy resolution failed for node " + std::to_string(id));
            return t;
        });
        return thenStep<RequestTarget>(target, [=](const RequestTarget& t) {
            NodeChanges node = nodeChanges(args, false);
            const auto auth = node.auth;
            // A request's auth and scripts live in its request record, where the editor, a send
            // and a run read them.
            node.auth.reset();
            // exchange() takes the script and leaves the member empty. Otherwise writeNodeChanges
            // would also store it on the node, beside the copy in the request record. After these
            // lines `node` can hold just a name and variables.
            const auto pre = std::exchange(node.pre, std::nullopt);
            const auto post = std::exchange(node.post, std::nullopt);
            const auto headers = F::buildHeaders(tool::member(args, "headers"));
            const auto params = F::buildParams(tool::member(args, "params"));
            const auto body =
                F::buildBody(bodyText, contentType, bodyType, tool::member(args, "formFields"), t.current.body);
            const auto& skipArg = tool::member(args, "skipParentScripts");
            // Kept apart from the value, since turning the flag off is a change as well; testing
            // `skip` alone would miss it.
            const bool skipGiven = skipArg.is_boolean();
            const bool skip = skipGiven && skipArg.get<bool>();
            const bool requestChange = method || url || headers || params || body || auth || skipGiven || pre || post;
            if (!node.any() && !requestChange) {
                return tool::ready(McpToolResult::error("At least one updatable field must be provided."));
            }
            std::vector<std::string> parts;
            if (node.name) parts.push_back("name\xE2\x86\x92\"" + rawName + "\"");
            if (method) parts.push_back("method\xE2\x86\x92" + *method);
            if (url) parts.push_back("url\xE2\x86\x92" + *url);
            if (headers) parts.push_back("headers (" + std::to_string(headers->size()) + ")");
            if (params) parts.push_back("params (" + std::to_string(params->size()) + ")");
            if (body) parts.push_back("body");
            if (auth) parts.push_back("auth (" + authLabel(auth->type) + ")");
            if (pre) parts.push_back("pre-script");
            if (post) parts.push_back("post-script");
            if (skipGiven) parts.push_back(std::string("skipParentScripts\xE2\x86\x92") + (skip ? "true" : "false"));
            if (node.variables) parts.push_back("variables");
            const auto summary = joined(parts);
            // Starts as a copy of the stored record because persistToNode gets a whole one: a
            // field the agent did not give has to be in it with its old value.
            RequestData next = t.current;
            if (method) next.method = common::asciiUpper(*method);
            if (url) next.url = *url;
            if (headers) next.headers = *headers;
            if (params) next.params = *params;
            if (body) next.body = *body;
            if (auth) next.auth = *auth;
            if (skipGiven) next.skipParentScripts = skip;
            if (pre) next.prescript = *pre;
            if (post) next.postscript = *post;
            // Where the agent wrote back a mask it was shown, the stored secret stays.
            MaskedWrite masks;
            std::vector<std::string> wrote;
            // These names must be spelled as restoreRequest looks them up; under another spelling
            // a field would keep the masks the agent wrote.
            for (const auto& [given, field] : {std::pair{url.has_value(), "url"},
                                               {headers.has_value(), "headers"},
                                               {params.has_value(), "params"},
                                               {body.has_value(), "body"},
                                               {auth.has_value(), "auth"}})
                if (given) wrote.push_back(field);
            masks.restoreRequest(next, t.current, wrote);
            if (node.variables) masks.restoreVariables(*node.variables, t.variables);
            // Where it goes once changed: its own new variables over those of its hierarchy.
            auto sent = t.sent;
            if (node.variables) {
                try {
                    sent.merge(parseVariablesText(*node.variables));
                } catch (const std::exception&) {
                    // Rows that do not read are not stored either.
                }
            }
            // Each URL is resolved with its own set of variables, the old with the stored ones and
            // the new with the changed ones. A call that leaves "{{host}}/me" alone but gives
            // `host` a new value therefore counts as a move to another server, just as a new URL
            // does.
            const auto storedFor = destinationOrigin(t.current.url, t.sent);
            const auto goesTo = destinationOrigin(next.url, sent);
            // Has to follow both restore calls, because it judges the secrets they put back, and
            // precede problem(), which reports its refusal.
            masks.putBackOnlyFor(storedFor, goesTo);
            if (const auto problem = masks.problem()) return tool::ready(McpToolResult::error(*problem));
            // A send reads a request's variables from its request record: they are written there too.
            if (node.variables) next.variablesData = *node.variables;
            // Variables alone are enough to rewrite the record, since the line above has just put
            // them into it.
            const bool writesRequest = requestChange || node.variables.has_value();
            std::optional<std::pair<std::string, RequestData>> refresh;
            if (method || url) {
                RequestData shown;
                shown.method = common::asciiUpper(method.value_or(t.current.method));
                shown.url = next.url;
                refresh = std::make_pair(shown.method, shown);
            }
            const auto id = t.id;
            // The request's credentials, kept and given, are masked wherever the arguments repeat them.
            auto secrets = authSecrets(t.current.auth);
            if (auth) std::ranges::copy(authSecrets(*auth), std::back_inserter(secrets));
            // The question goes from what changes to where the request then goes, what the notes
            // say of each field, and which secrets move along. Files and scripts follow below. It
            // is worded from `next`, so the user is asked about the record that is actually
            // written.
            std::string question = "Update request " + quotedName(t.name) + " (" + std::to_string(id) +
                                   "): " + summary + "." + destinationNote(next.url, sent) + notesOf(masks) +
                                   secretsThatMoveNote(t.current, next, storedFor, goesTo);
            // Files are checked only when the body is part of the update, so renaming a request
            // does not fail because of a file it already had.
            if (body) {
                const auto files =
                    uploadedFilesNote(next.body, "Each time it is sent, it uploads these files of this computer");
                if (!files) return tool::ready(McpToolResult::error("Cannot attach the file: " + files.error()));
                question += *files;
            }
            question += scriptNote(pre, true, "with this request") + scriptNote(post, false, "for this request");
            return tool::withAuditSecrets(tool::afterApproval(
                                              question, "Update request", "update_request", false,
                                              [=] {
                                                  auto written = runInBackground([deps, id, next, node, writesRequest] {
                                                      // Skipped for a pure rename, which leaves the record
                                                      // as it is. The call after it then has at most the
                                                      // variables to write, since auth and scripts were
                                                      // taken out of `node` above.
                                                      if (writesRequest) deps.requests->persistToNode(id, next);
                                                      writeNodeChanges(*deps.collections, id, node);
                                                  });
                                                  return written.then([=] {
                                                      return handOffChanges(
                                                          deps, id, node.name, refresh,
                                                          "Request " + idArg + " updated: " + summary + ".");
                                                  });
                                              },
                                              scriptBlocks(pre, post)),
                                          std::move(secrets));
        });
    });
}

// ---- delete ----

std::string capitalized(std::string text) {
    if (!text.empty()) text[0] = common::asciiUpper(text[0]);
    return text;
}

// Always the application's own deletion dialog: a deletion is never auto-approved.
Future<McpToolResult> deleteWithDialog(const McpToolDependencies& deps, const std::string& name, std::int64_t id,
                                       const std::string& kind) {
    static const AppLogger log = AppLogger::shared().scoped("mcp", "DeleteNodeHelper");
    // Without a window there is no dialog, and without the dialog nothing is deleted, so the call
    // ends with an error.
    if (!deps.ui || !deps.ui->isAvailable()) {
        return tool::ready(McpToolResult::error("App UI is not available for confirmation dialog."));
    }
    const auto idText = std::to_string(id);
    const auto message = "An AI client wants to delete the " + kind + " \"" + name + "\" (ID " + idText +
                         ") and all its children. This action cannot be undone.";
    const auto title = "Delete " + common::asciiUpper(kind);
    // No repository call follows in this function: the window both asks and deletes, and a true
    // answer is taken to mean that the node is gone.
    return deps.ui->confirmDeletion(title, message, id)
        .then([=](bool deleted) {
            // Attached to the result in both cases, so a refusal leaves a record of the answer
            // just as an approval does.
            const McpConfirmationRecord answer{.title = title, .outcome = deleted ? "approved" : "denied"};
            if (!deleted) return tool::withConfirmation(McpToolResult::error("User denied the deletion."), answer);
            log.info(capitalized(kind) + " \"" + name + "\" (" + idText + ") deleted via MCP");
            return tool::withConfirmation(
                McpToolResult::text(capitalized(kind) + " \"" + name + "\" deleted successfully."), answer);
        })
        .onError([=](std::exception_ptr e) {
            // A lost window is reported in its own words and not logged. Any other exception falls
            // through the empty handler to the log entry and the general message below.
            try {
                std::rethrow_exception(e);
            } catch (const McpUiContextLost& lost) {
                return McpToolResult::error(lost.what());
            } catch (...) {
            }
            log.error("Failed to delete " + kind + " " + idText, {.error = LogError(exceptionMessage(e))});
            return McpToolResult::error("Failed to delete " + kind + ": " + exceptionMessage(e));
        });
}

struct DeleteTarget {
    std::string name;
    std::int64_t id = 0;
};

// Builds the three deletion tools from one body. `kind` goes into the tool's name, its schema, the
// lookup and the texts; any value other than "collection" and "folder" is treated as a request.
std::shared_ptr<McpTool> deleteTool(const McpToolDependencies& deps, const std::string& kind) {
    Json props = Json::object();
    // Stays empty for collections and requests, where leaving the id out is a valid call that
    // lists what can be chosen.
    std::optional<std::vector<std::string>> required;
    std::string description;
    if (kind == "collection") {
        props["id"] = tool::property("string",
                                     "The collection \xE2\x80\x94 numeric node ID or exact collection name. Omit to "
                                     "list available collections.");
        description = "Delete an API collection and all its folders and requests. Requires user confirmation.";
    } else if (kind == "folder") {
        props["id"] = tool::property("string",
                                     "The folder \xE2\x80\x94 numeric node ID, or exact folder name (requires "
                                     "`collection_id` for disambiguation).");
        props["collection_id"] = tool::property("string",
                                                "Collection containing the folder \xE2\x80\x94 numeric node ID or "
                                                "exact name. Required when `id` is a folder name.");
        required = std::vector<std::string>{"id"};
        description = "Delete a folder and all its child requests and sub-folders. Requires user confirmation.";
    } else {
        props["id"] = tool::property("string",
                                     "The request \xE2\x80\x94 numeric node ID, exact request name, or "
                                     "\"FolderName/RequestName\" path. Omit to list available requests.");
        description = "Delete a single API request. Requires user confirmation.";
    }
    McpToolDescription d{
        .name = "delete_" + kind, .description = description, .inputSchema = tool::schema(props, required)};
    return tool::make(std::move(d), [deps, kind](const Json& args) {
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto idArg = tool::nonEmpty(args, "id");
        if (idArg.empty() && kind == "folder") {
            return tool::ready(McpToolResult::error("Missing required \"id\" parameter."));
        }
        const auto collection = tool::nonEmpty(args, "collection_id");
        auto target = runInBackground([deps, kind, idArg, collection, ws = *workspace]() -> Step<DeleteTarget> {
            auto& repo = *deps.collections;
            // A folder without an id was turned away above, so the choice here is between
            // collections and requests.
            if (idArg.empty()) {
                return McpToolResult::text(kind == "collection"
                                               ? McpDiscoveryHelper::collectionDiscoveryText(repo, ws, "id")
                                               : McpDiscoveryHelper::requestDiscoveryText(repo, ws, "id"));
            }
            try {
                std::int64_t id = 0;
                if (kind == "collection") {
                    id = deps.resolver->resolveCollection(idArg, ws);
                    const auto c = repo.getCollectionById(id);
                    // For a collection a missing record ends the call. For a folder or request
                    // further down, the argument itself stands in as the name, so the dialog still
                    // has something to show.
                    if (!c) return McpToolResult::error("Collection " + std::to_string(id) + " not found.");
                    return DeleteTarget{.name = c->name, .id = id};
                }
                if (kind == "folder") {
                    auto found = deps.resolver->sharedNodeById(idArg, "folder");
                    if (!found) {
                        if (collection.empty()) {
                            return McpToolResult::error(
                                "When passing a folder name, `collection_id` is required to disambiguate across "
                                "collections.");
                        }
                        found = deps.resolver->resolveFolder(idArg, deps.resolver->resolveCollection(collection, ws));
                    }
                    id = *found;
                } else {
                    id = deps.resolver->resolveRequest(idArg, ws);
                }
                const auto node = repo.getNodeById(id);
                return DeleteTarget{.name = node ? node->name : idArg, .id = id};
            } catch (const McpEntityResolveError& e) {
                return McpToolResult::error(e.message());
            }
        });
        // Goes straight to the dialog and not through afterApproval, which the create and update
        // tools use.
        return thenStep<DeleteTarget>(
            target, [deps, kind](const DeleteTarget& t) { return deleteWithDialog(deps, t.name, t.id, kind); });
    });
}

}  // namespace

std::vector<std::shared_ptr<McpTool>> buildCreateTools(const McpToolDependencies& deps) {
    return {createCollection(deps), createFolder(deps), createRequest(deps)};
}

std::vector<std::shared_ptr<McpTool>> buildUpdateTools(const McpToolDependencies& deps) {
    return {updateCollection(deps), updateFolder(deps), updateRequest(deps)};
}

std::vector<std::shared_ptr<McpTool>> buildDeleteTools(const McpToolDependencies& deps) {
    return {deleteTool(deps, "collection"), deleteTool(deps, "folder"), deleteTool(deps, "request")};
}

}  // namespace tolvo::mcp
