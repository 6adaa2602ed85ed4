/*
 * Builds the JSON document that a run hands to tolvo-cli from the loaded requests and the
 * workspace database. The build drops requests with a blank URL, walks each remaining one up to
 * its collection, gathers the scripts and variables of the parents it met, and then converts the
 * requests one by one. The kept requests, their hierarchies and their inherited auth are parallel
 * vectors, so all three must keep the same order. The toJson methods and encodeUtf8 then turn the
 * finished payload into text.
 */
#include "services/runner/runner_payload_builder.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "common/http/uploadable_file.h"
#include "common/json/bounded_json.h"
#include "common/text/base64.h"
#include "core/validation/url_param_utils.h"
#include "data/workspace_database.h"
#include "repository/settings/request_run_settings.h"
#include "services/runner/parallel_ranges.h"

namespace tolvo {

namespace {

// Empty text counts as blank too, since the search then finds nothing and returns npos.
bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

std::optional<std::string> scriptOrNone(const std::string& text) {
    return isBlank(text) ? std::nullopt : std::optional(text);
}

// Changes ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters pass
// through as they are.
std::string upper(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string lower(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The mode is compared without regard to case; one that is not listed, the empty one included,
// goes out as text/plain.
std::string rawContentType(const std::string& mode) {
    const std::string m = lower(mode);
    if (m == "xml") return "application/xml";
    if (m == "html") return "text/html";
    if (m == "javascript") return "application/javascript";
    if (m == "json") return "application/json";
    return "text/plain";
}

// Both separators count on every platform: "C:\a\b.txt" and "/a/b.txt" both give "b.txt". A path
// that ends in a separator gives an empty name.
std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty value leaves the key out altogether, so the output has no empty strings for fields that
// do not apply.
void putIfSet(Json& out, const char* key, const std::string& value) {
    if (!value.empty()) out[key] = value;
}

// The parents of one request. The collection is absent when the walk up ends before reaching one;
// folders met until then are still listed.
struct Hierarchy {
    std::optional<std::int64_t> collectionId;
    std::vector<std::int64_t> folderIds;  // outermost first
};

// What the walk up from a request reads of a tree row.
struct TreeLink {
    std::int64_t id = 0;
    std::optional<std::int64_t> parentId;
    std::string type;
};

// The rows of one payload's build, each read once: the requests of a run share their parents.
// Only the columns the walk needs are read (deleted rows too).
class NodeRows {
public:
    explicit NodeRows(WorkspaceDatabase& db) : db_(db) {}
    // Reads many rows in a few statements: each statement is a trip to the database's worker.
    void preload(const std::vector<std::int64_t>& ids) {
        // Keeps a statement to at most 500 placeholders: 1200 ids are read in statements of 500,
        // 500 and 200. An empty list runs no statement.
        constexpr std::size_t kBatch = 500;
        for (std::size_t start = 0; start < ids.size(); start += kBatch) {
            const std::size_t end = std::min(ids.size(), start + kBatch);
            std::string sql = "SELECT id, parent_id, type FROM nodes WHERE id IN (";
            std::vector<db::SqlValue> params;
            for (std::size_t i = start; i < end; ++i) {
                sql += i == start ? "?" : ", ?";
                params.emplace_back(ids[i]);
                // Entered as absent before the query runs, so an id without a row is remembered as
                // missing and get does not ask for it again.
                rows_.try_emplace(ids[i], std::nullopt);
            }
            sql += ")";
            read(std::move(sql), std::move(params));
        }
    }
    // An empty optional means the table has no such row. The reference stays good while further
    // ids are read, because an unordered_map does not move its elements when it grows.
    const std::optional<TreeLink>& get(std::int64_t id) {
        auto it = rows_.find(id);
        if (it == rows_.end()) {
            rows_.emplace(id, std::nullopt);
            read("SELECT id, parent_id, type FROM nodes WHERE id = ?", {db::SqlValue(id)});
            // The iterator was end() before the insertion, so the entry has to be looked up anew.
            it = rows_.find(id);
        }
        return it->second;
    }

private:
    void read(std::string sql, std::vector<db::SqlValue> params) {
        const auto result = db_.database().query(std::move(sql), std::move(params));
        for (const auto& r : result.rows) {
            TreeLink link;
            link.id = db::ValueTraits<std::int64_t>::fromSql(r[0]);
            // A null parent stays empty, which ends the walk at this row. A null type stays an
            // empty string, which is neither a collection nor a folder.
            if (!db::isNull(r[1])) link.parentId = db::ValueTraits<std::int64_t>::fromSql(r[1]);
            if (!db::isNull(r[2])) link.type = db::ValueTraits<std::string>::fromSql(r[2]);
            rows_[link.id] = std::move(link);
        }
    }

    WorkspaceDatabase& db_;
    std::unordered_map<std::int64_t, std::optional<TreeLink>> rows_;
};

// Follows parent ids upwards until the first collection. For request 9 in folder 5, in folder 3,
// in collection 1, it visits 5, 3 and 1; each folder is inserted at the front, so folderIds
// becomes 3, 5 and collectionId 1. A parent of another type is passed through without being
// recorded.
Hierarchy walkParents(NodeRows& rows, std::int64_t requestId) {
    Hierarchy h;
    const auto& self = rows.get(requestId);
    if (!self) return h;
    std::set<std::int64_t> visited;
    for (auto id = self->parentId; id;) {
        // A parent met twice means the parent ids form a circle; without this stop the walk would
        // never end.
        if (!visited.insert(*id).second) break;
        const auto& node = rows.get(*id);
        if (!node) break;
        if (node->type == "collection") {
            h.collectionId = node->id;
            break;
        }
        if (node->type == "folder") h.folderIds.insert(h.folderIds.begin(), node->id);
        id = node->parentId;
    }
    return h;
}

// The id settles ties in order_index, so repeated reads give the rows in the same order.
std::vector<db::EnvironmentVariable> variableRows(WorkspaceDatabase& db, std::int64_t environmentId) {
    return db.environmentVariables().select({.where = "environment_id = ? AND deleted_at IS NULL",
                                             .params = {db::SqlValue(environmentId)},
                                             .orderBy = "order_index, id"});
}

// The value a send uses: the current value, else the initial one.
std::string valueOf(const db::EnvironmentVariable& row) {
    // A current value that is present but empty counts as not set and lets the initial one
    // through.
    if (row.currentValue && !row.currentValue->empty()) return *row.currentValue;
    return row.initialValue.value_or("");
}

OrderedTextMap environmentVariables(WorkspaceDatabase& db, std::optional<std::int64_t> environmentId) {
    OrderedTextMap out;
    if (!environmentId) return out;
    for (const auto& row : variableRows(db, *environmentId)) {
        // Only a stored false hides a variable: a null in `visible` does not equal false, so such
        // a row is kept.
        if (row.visible == false || !row.variableKey || row.variableKey->empty()) continue;
        out.set(*row.variableKey, valueOf(row));
    }
    return out;
}

// Gives the auth resolver its view of the tree. Unlike NodeRows it leaves deleted nodes out, so a
// deleted parent is absent here although walkParents still passes through it.
class DatabaseAuthNodeLookup : public AuthNodeLookup {
public:
    explicit DatabaseAuthNodeLookup(WorkspaceDatabase& db) : db_(db) {}
    // A lookup serves one payload's build, so a row read once stays as it was read.
    std::optional<AuthTreeNode> nodeById(std::int64_t id) override {
        auto it = nodes_.find(id);
        // A node that was not found is stored as an empty optional as well, which spares a second
        // query for it.
        if (it == nodes_.end()) it = nodes_.emplace(id, read(id)).first;
        return it->second;
    }
    std::vector<CollectionItemModel> nodesHierarchy(std::int64_t) override { return {}; }

private:
    std::optional<AuthTreeNode> read(std::int64_t id) const {
        const auto node =
            db_.nodes().selectFirst({.where = "id = ? AND deleted_at IS NULL", .params = {db::SqlValue(id)}});
        if (!node) return std::nullopt;
        return AuthTreeNode{.id = node->id,
                            .parentId = node->parentId,
                            .type = node->type,
                            .name = node->name,
                            .workspaceId = node->workSpaceId,
                            .requestJson = node->requestJson,
                            .authData = node->authData};
    }

    WorkspaceDatabase& db_;
    std::unordered_map<std::int64_t, std::optional<AuthTreeNode>> nodes_;
};

}  // namespace

// Lists the environments of a workspace with their variables. Hidden variables stay in the list
// with "enabled" false, whereas environmentVariables drops them. The active environment is given
// by name, and that name is empty when none is active or the active one is not among the rows
// read.
Json exportedEnvironments(WorkspaceDatabase& db, std::int64_t workspaceId) {
    const auto active = db.getActiveEnvironmentId(workspaceId);
    Json list = Json::array();
    std::string activeName;
    for (const auto& env : db.environments().select({.where = "workspace_id = ? AND deleted_at IS NULL",
                           .params = {db::SqlValue(workspaceId)},
                           .orderBy = "id"})) {
        Json variables = Json::array();
        for (const auto& row : variableRows(db, env.id)) {
            if (!row.variableKey || row.variableKey->empty()) continue;
            variables.push_back({{"id", row.id},
                                 {"key", *row.variableKey},
                                 {"value", valueOf(row)},
                                 {"type", row.type.value_or("default")},
                                 {"enabled", row.visible.value_or(true)}});
        }
        // With their ids, as the git sync directory keeps them: the suite's files are told apart by them.
        list.push_back({{"id", env.id}, {"name", env.name}, {"variables", std::move(variables)}});
        if (active && env.id == *active) activeName = env.name;
    }
    return Json{{"environments", std::move(list)}, {"activeEnvironment", activeName}};
}

std::shared_ptr<AuthNodeLookup> databaseAuthNodeLookup(WorkspaceDatabase& db) {
    return std::make_shared<DatabaseAuthNodeLookup>(db);
}

Json CliHeader::toJson() const {
    Json out{{"key", key}, {"value", value}, {"enabled", enabled}};
    if (flag) out["flag"] = true;
    return out;
}

Json CliBody::toJson() const {
    Json out{{"type", type}, {"content", content}, {"contentType", contentType}};
    if (!filePath.empty()) out["filePath"] = filePath;
    return out;
}

// Only the type is written in every case. toCliAuth fills just the fields that belong to the type,
// and the empty rest is left out, so an auth of type "none" is a single key.
Json CliAuth::toJson() const {
    Json out{{"type", type}};
    putIfSet(out, "token", token);
    putIfSet(out, "username", username);
    putIfSet(out, "password", password);
    putIfSet(out, "key", key);
    putIfSet(out, "value", value);
    putIfSet(out, "in", in);
    putIfSet(out, "secret", secret);
    putIfSet(out, "algorithm", algorithm);
    putIfSet(out, "payload", payload);
    putIfSet(out, "headers", headers);
    putIfSet(out, "clientId", clientId);
    putIfSet(out, "clientSecret", clientSecret);
    putIfSet(out, "tokenUrl", tokenUrl);
    putIfSet(out, "scope", scope);
    putIfSet(out, "grantType", grantType);
    putIfSet(out, "accessKey", accessKey);
    putIfSet(out, "secretKey", secretKey);
    putIfSet(out, "sessionToken", sessionToken);
    putIfSet(out, "region", region);
    putIfSet(out, "service", service);
    putIfSet(out, "clientAuthentication", clientAuthentication);
    putIfSet(out, "refreshToken", refreshToken);
    putIfSet(out, "tokenExpiresAt", tokenExpiresAt);
    return out;
}

Json CliScriptPair::toJson() const {
    return Json{{"prescript", prescript}, {"postscript", postscript}};
}

Json CliFolderScript::toJson() const {
    return Json{
        {"folderId", std::to_string(folderId)}, {"name", name}, {"prescript", prescript}, {"postscript", postscript}};
}

// Ids are written as text. folderId is the innermost folder, and folderPath appears only from two
// folders on, since with one it would repeat folderId: folders 3 and 5 give folderId "5" and
// folderPath "3", "5".
Json CliRequest::toJson() const {
    Json out{{"id", std::to_string(id)}, {"name", name}};
    if (folderId) out["folderId"] = std::to_string(*folderId);
    if (folderPath.size() > 1) {
        Json path = Json::array();
        for (const auto id : folderPath) path.push_back(std::to_string(id));
        out["folderPath"] = std::move(path);
    }
    if (!variables.empty()) out["variables"] = variables.toJson();
    out["method"] = method;
    out["url"] = url;
    Json list = Json::array();
    for (const auto& h : headers) list.push_back(h.toJson());
    out["headers"] = std::move(list);
    list = Json::array();
    for (const auto& p : parameters) list.push_back(p.toJson());
    out["parameters"] = std::move(list);
    // A missing body or auth is written as null, while missing scripts have no key at all.
    out["body"] = body ? body->toJson() : Json(nullptr);
    out["auth"] = auth ? auth->toJson() : Json(nullptr);
    if (prescript) out["prescript"] = *prescript;
    if (postscript) out["postscript"] = *postscript;
    out["timeout"] = timeout;
    out["receiveTimeout"] = receiveTimeout;
    out["followRedirects"] = followRedirects;
    out["verifySsl"] = verifySsl;
    if (skipParentScripts) out["skipParentScripts"] = true;
    // Comes last on purpose of order: a transport key with the same name as one set above replaces
    // that value.
    for (const auto& [key, value] : transport.items()) out[key] = value;
    return out;
}

Json CliInputPayload::toJson() const {
    Json out{{"version", "1.0"},
             {"mode", runnerModeName(mode)},
             {"delay", delay},
             {"parallelLimit", parallelLimit},
             {"variables", variables.toJson()},
             {"environmentVariables", environmentVariables.toJson()}};
    if (!environmentName.empty()) out["environmentName"] = environmentName;
    if (!folderVariables.empty()) {
        Json folders = Json::object();
        for (const auto& [id, vars] : folderVariables) folders[std::to_string(id)] = vars.toJson();
        out["folderVariables"] = std::move(folders);
    }
    // Without collection scripts the key is still there with null, and folderScripts is then a
    // list that may be empty; environmentName and folderVariables are left out when they are
    // empty.
    out["collectionScripts"] = collectionScripts ? collectionScripts->toJson() : Json(nullptr);
    Json folders = Json::array();
    for (const auto& f : folderScripts) folders.push_back(f.toJson());
    out["folderScripts"] = std::move(folders);
    Json list = Json::array();
    for (const auto& r : requests) list.push_back(r.toJson());
    // This has to stay the last key written, because encodeUtf8 cuts the empty list off the end of
    // the text and appends the real one.
    out["requests"] = std::move(list);
    return out;
}

std::string CliInputPayload::encodeUtf8() const {
    // The requests are most of the text: each is written on its own, a few at once, and put in
    // place of the empty list that ends the rest of the document.
    CliInputPayload head = *this;
    head.requests.clear();
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character;
    // the default handler would throw. The dump of each request below needs the same setting.
    std::string out = head.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    constexpr std::string_view kEmptyList = "[]}";
    // Removes the three closing characters, so the text now stops right after the colon of
    // "requests".
    out.resize(out.size() - kEmptyList.size());
    std::vector<std::string> texts(requests.size());
    // The vector already has its full size and each index writes its own element, so slices that
    // do not overlap need no lock. The texts are joined by index afterwards, so the order of the
    // requests does not depend on which slice finishes first.
    forSlicesAtOnce(requests.size(), 250, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            texts[i] = requests[i].toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    });
    // Counts the brackets and one comma for each text, which is one more than needed when there
    // are any: three texts take two commas. The appends below then never have to grow the string.
    std::size_t size = out.size() + kEmptyList.size() + texts.size();
    for (const auto& t : texts) size += t.size();
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ',';
        out += texts[i];
    }
    out += "]}";
    return out;
}

// Copies the fields of the chosen type into the flat form tolvo-cli reads. An auth that still
// inherits when it arrives here goes out as "none", so the parent's has to be looked up before the
// call, as build does.
std::optional<CliAuth> toCliAuth(const Auth& a) {
    CliAuth out;
    switch (a.type) {
        case AuthType::none:
        case AuthType::inheritFromParent:
            out.type = "none";
            break;
        case AuthType::basic:
            out.type = "basic";
            out.username = a.username;
            out.password = a.password;
            break;
        case AuthType::bearer:
            out.type = "bearer";
            out.token = a.token;
            break;
        case AuthType::apiKey:
            out.type = "apikey";
            out.key = a.apiKey;
            out.value = a.apiValue;
            out.in = a.apiIn;
            break;
        case AuthType::jwt:
            out.type = "jwt";
            out.secret = a.jwtSecret;
            out.algorithm = a.jwtAlgorithm;
            out.payload = a.jwtPayload;
            // The header is passed on only when it is not the usual Authorization one. It is an
            // object dumped to text, with the header's name as key and, as value, the prefix
            // followed by a literal placeholder for the token.
            if (!a.jwtHeaderName.empty() && a.jwtHeaderName != "Authorization")
                out.headers = Json{{a.jwtHeaderName, a.jwtPrefix + " <token>"}}.dump();
            break;
        case AuthType::oauth2:
            out.type = "oauth2";
            out.token = a.oauth2AccessToken;
            out.clientId = a.oauth2ClientId;
            out.clientSecret = a.oauth2ClientSecret;
            out.tokenUrl = a.oauth2TokenURL;
            out.scope = a.oauth2Scope;
            out.grantType = a.oauth2GrantType;
            out.clientAuthentication = a.oauth2ClientAuthentication;
            // What renews an expiring token in the run, as Send renews it.
            out.refreshToken = a.oauth2RefreshToken;
            out.tokenExpiresAt = a.oauth2TokenExpiresAt;
            break;
        case AuthType::digest:
            out.type = "digest";
            out.username = a.digestUsername;
            out.password = a.digestPassword;
            break;
        case AuthType::awsSigV4:
            out.type = "aws_v4";
            out.accessKey = a.awsSigV4AccessKey;
            out.secretKey = a.awsSigV4SecretKey;
            out.sessionToken = a.awsSigV4SessionToken;
            out.region = a.awsSigV4Region;
            out.service = a.awsSigV4Service;
            break;
        // These types give no value, which CliRequest::toJson writes as a null auth, distinct from
        // an auth of type "none".
        case AuthType::oauth1:
        case AuthType::hawk:
        case AuthType::ntlm:
            return std::nullopt;
    }
    return out;
}

// Content is always a string: for both form types and for GraphQL it is itself a JSON document
// dumped to text, so it ends up as JSON inside JSON. A request without a body gives no value.
std::optional<CliBody> toCliBody(const Body& body) {
    switch (body.type) {
        case BodyType::none:
            return std::nullopt;
        case BodyType::formData: {
            Json fields = Json::array();
            for (const auto& f : body.formData) {
                // As Send does: a file row with no file chosen yet is left out, not an error of the run.
                if (!f.active || f.key.empty() || (f.type == "File" && f.value.empty())) continue;
                if (f.type == "File") {
                    Json field{{"key", f.key},
                               {"fileName", fileNameOf(f.value)},
                               {"contentType", f.contentType.empty() ? "application/octet-stream" : f.contentType}};
                    // The file's bytes travel inside the payload where they can be read here;
                    // otherwise the field carries the path instead, so it still names its file.
                    if (const auto bytes = http_wire::readUploadableFile(f.value))
                        field["contentBase64"] = common::base64Encode(*bytes);
                    else
                        field["filePath"] = f.value;
                    fields.push_back(std::move(field));
                } else {
                    Json field{{"key", f.key}, {"value", f.value}};
                    if (!f.contentType.empty()) field["contentType"] = f.contentType;
                    fields.push_back(std::move(field));
                }
            }
            return CliBody{"formdata", fields.dump(), "multipart/form-data"};
        }
        case BodyType::urlEncoded: {
            Json fields = Json::array();
            // Inactive rows are dropped here, as they are for form data. Headers and parameters
            // differ: build keeps their inactive rows and passes the flag on.
            for (const auto& f : body.urlEncoded)
                if (f.active && !f.key.empty()) fields.push_back(Json{{"key", f.key}, {"value", f.value}});
            return CliBody{"form", fields.dump(), "application/x-www-form-urlencoded"};
        }
        case BodyType::raw:
            return CliBody{"raw", body.rawContent, rawContentType(body.rawMode)};
        case BodyType::binary: {
            // There are three outcomes: no file chosen gives empty content and no path, a file
            // that gives no bytes object is passed on by its path, and any other goes as base64. A
            // file of zero bytes takes the last way, with empty content and no path.
            if (body.binaryFilePath.empty()) return CliBody{"binary", "", "application/octet-stream"};
            const auto bytes = http_wire::readUploadableFile(body.binaryFilePath);
            if (!bytes) return CliBody{"binary", "", "application/octet-stream", body.binaryFilePath};
            return CliBody{"binary", common::base64Encode(*bytes), "application/octet-stream"};
        }
        case BodyType::graphql: {
            // The variables' text as written: the tool resolves both and puts them together as
            // Send does (variables that are no JSON object fail the request, as on Send).
            const Json doc{{"query", body.graphqlQuery}, {"variables", body.graphqlVariables}};
            return CliBody{"graphql", doc.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json"};
        }
    }
    return std::nullopt;
}

// Appends one entry to `origins`, unless it is null, for each request it puts in the payload. The
// caller has to pass an empty vector for the positions in both to match.
CliInputPayload RunnerPayloadBuilder::build(const RunnerConfig& config, int parallelLimit,
                                            const std::vector<LoadedRequest>& requests, std::int64_t workspaceId,
                                            std::vector<PayloadRowOrigins>* origins) const {
    CliInputPayload payload;
    payload.mode = config.mode;
    payload.delay = config.delaySeconds;
    payload.parallelLimit = parallelLimit;

    // Points into the caller's vector, so nothing is copied; `requests` has to stay unchanged
    // during the build.
    std::vector<const LoadedRequest*> kept;
    for (const auto& r : requests)
        if (!isBlank(r.url)) kept.push_back(&r);
    // With nothing to run, the payload has only its mode, delay and limit: no scripts, variables
    // or environment are read.
    if (kept.empty()) return payload;

    std::vector<Hierarchy> hierarchies;
    hierarchies.reserve(kept.size());
    NodeRows rows(db_);
    std::vector<std::int64_t> ids;
    ids.reserve(kept.size());
    for (const auto* r : kept) ids.push_back(r->id);
    // Fetches the requests' own rows in batches. Their parents are then read one at a time during
    // the walks, each on its first use.
    rows.preload(ids);
    for (const auto* r : kept) hierarchies.push_back(walkParents(rows, r->id));
    // Only an inheriting request needs its auth looked up; the others send their own.
    std::vector<std::optional<Auth>> inherited(kept.size());
    // The entry of a request with its own auth stays empty, which is how the last loop tells the
    // two cases apart.
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i]->request.auth.type == AuthType::inheritFromParent)
            inherited[i] = auth_.resolveAuthForRequest(kept[i]->request, kept[i]->id);

    std::vector<std::int64_t> collections;
    std::vector<std::int64_t> folders;
    // Collects each parent once, in the order first met. Folder lists start at the outermost, so
    // hierarchies 3, 5 and 3, 6 give 3, 5, 6, and a folder comes before those inside it.
    for (const auto& h : hierarchies) {
        if (h.collectionId && std::ranges::find(collections, *h.collectionId) == collections.end())
            collections.push_back(*h.collectionId);
        for (const auto id : h.folderIds)
            if (std::ranges::find(folders, id) == folders.end()) folders.push_back(id);
    }

    OrderedTextMap variables;
    for (const auto id : collections) {
        const auto scripts = scripts_.loadNodeScripts(db_, id);
        variables.merge(scripts.variables);
        // The payload has room for one pair of collection scripts, so the first collection with a
        // script that is not blank supplies it. Variables are merged from every collection.
        if (!payload.collectionScripts && (!isBlank(scripts.prescript) || !isBlank(scripts.postscript)))
            payload.collectionScripts = CliScriptPair{scripts.prescript, scripts.postscript};
    }
    for (const auto id : folders) {
        const auto scripts = scripts_.loadNodeScripts(db_, id);
        // Folder variables stay apart by folder id instead of joining the merged ones, and a
        // folder without any gets no entry.
        if (!scripts.variables.empty()) payload.folderVariables.emplace_back(id, scripts.variables);
        if (!isBlank(scripts.prescript) || !isBlank(scripts.postscript))
            payload.folderScripts.push_back({id, scripts.name, scripts.prescript, scripts.postscript});
    }
    payload.environmentId = db_.getActiveEnvironmentId(workspaceId);
    payload.environmentVariables = environmentVariables(db_, payload.environmentId);
    // The name stays empty when there is no active environment or its row is deleted, and toJson
    // then leaves it out.
    if (payload.environmentId)
        if (const auto env = db_.environments().selectFirst(
                {.where = "id = ? AND deleted_at IS NULL", .params = {db::SqlValue(*payload.environmentId)}}))
            payload.environmentName = env->name;
    payload.variables = std::move(variables);

    RequestRunSettingsReader settings(db_);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const LoadedRequest& r = *kept[i];
        // The URL's query and the parameter rows are one value: the rows go as parameters and the
        // URL without the query they repeat, which tolvo-cli would otherwise send twice.
        const RequestData data = UrlParamUtils::withQueryAsParams(r.request);
        CliRequest out;
        out.id = r.id;
        out.name = r.name;
        // The last id is the innermost folder, the one that directly holds the request when no
        // node of another type lies between.
        if (!hierarchies[i].folderIds.empty()) out.folderId = hierarchies[i].folderIds.back();
        out.folderPath = hierarchies[i].folderIds;
        for (const auto& [k, v] : data.parsedVariables()) out.variables.set(k, v);
        out.method = upper(data.method);
        out.url = data.url;
        PayloadRowOrigins from;
        // Notes the table row beside each header kept, so a payload position can be traced back.
        // With rows A, blank, B the payload has two headers and `from.headers` is 0, 2: header[1]
        // of the payload is row 2 of the table.
        for (std::size_t row = 0; row < data.headers.size(); ++row)
            if (const auto& h = data.headers[row]; !isBlank(h.key)) {
                out.headers.push_back({h.key, h.value, h.active});
                from.headers.push_back(row);
            }
        // Rows without a name are what Send leaves out too (the table's own empty last row among
        // them); tolvo-cli would refuse the whole run for one.
        for (std::size_t row = 0; row < data.params.size(); ++row)
            if (const auto& p = data.params[row]; !isBlank(p.key)) {
                out.parameters.push_back({p.key, p.value, p.active, p.isFlag});
                from.parameters.push_back(row);
            }
        // Happens once for each request in the same pass that adds it to the payload, which keeps
        // both lists in step.
        if (origins) origins->push_back(std::move(from));
        out.body = toCliBody(data.body);
        // Where the lookup left no value, the request's own auth is used; if that one inherits,
        // toCliAuth turns it into "none".
        out.auth = toCliAuth(inherited[i] ? *inherited[i] : data.auth);
        out.prescript = scriptOrNone(data.prescript);
        out.postscript = scriptOrNone(data.postscript);
        const RequestRunSettings own = settings.forRequest(r.id, workspaceId);
        out.timeout = own.timeoutSeconds;
        out.receiveTimeout = own.receiveTimeoutSeconds;
        out.followRedirects = own.followRedirects;
        out.verifySsl = own.verifySsl;
        out.transport = own.transport;
        out.skipParentScripts = data.skipParentScripts;
        payload.requests.push_back(std::move(out));
    }
    return payload;
}

}  // namespace tolvo
