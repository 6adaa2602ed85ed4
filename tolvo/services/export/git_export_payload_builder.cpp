/*
 * Turns the rows of a workspace database into one JSON payload of collections, folders, requests,
 * environments and runner presets, for a whole workspace or for one collection. Both ways in end
 * in build(), which loads the nodes once, narrows them by their parent links and then writes list
 * after list, passing the stored auth, body, variable and id texts through the helpers at the top.
 * Those helpers turn malformed stored variables, auth and id lists into empty or default values,
 * so that one bad text does not end the export. A single environment takes a separate, shorter
 * path that leaves out ids.
 */
#include "services/export/git_export_payload_builder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>

#include "common/json/bounded_json.h"
#include "data/workspace_database.h"
#include "model/auth.h"
#include "model/body_fields.h"
#include "model/request_data.h"
#include "model/variable.h"
#include "repository/settings/request_run_settings.h"

namespace tolvo {
namespace {

// Null gives an empty text, true gives "true" and 5 gives "5"; an array or object is kept as its
// serialised JSON.
std::string asText(const Json& v) {
    if (v.is_null()) return "";
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    return v.dump();
}

// Reads leniently: an empty, unparsable or non-array text gives an empty array, and an entry that
// is not an object is skipped while the others are kept.
Json variablesFrom(const std::string& text) {
    Json out = Json::array();
    if (text.empty()) return out;
    Json list;
    try {
        list = common::parseJson<Json>(text);
    } catch (const std::exception&) {
        return out;
    }
    if (!list.is_array()) return out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& e = list[i];
        if (!e.is_object()) continue;
        Json v;
        v["id"] = asText(e.value("id", Json()));
        v["key"] = asText(e.value("key", Json()));
        v["value"] = asText(e.value("value", Json()));
        const Json order = e.value("order", Json());
        // The fallback is the position in the stored list, with skipped entries counted: in [7,
        // {"key":"a"}] the object gets order 1, not 0.
        v["order"] = order.is_number() ? order.get<double>() : static_cast<double>(i);
        // The app's rows say "isEnabled" (and "isSecret"); other writers "enabled" (and a type).
        Variable read;
        // An entry that fromJson throws on is still exported: read then keeps the flags of a new
        // Variable, while id, key, value and order were already taken from the entry itself.
        try {
            read = Variable::fromJson(e);
        } catch (const std::exception&) {
        }
        v["enabled"] = read.isEnabled;
        if (read.isSecret) v["isSecret"] = true;
        out.push_back(std::move(v));
    }
    return out;
}

// A missing text, malformed JSON, a document that is no object and one that fromMap throws on all
// give a default-constructed Auth. A caller that must tell "nothing stored" from the rest has to
// test the optional itself, as the folder loop in build() does.
Auth authFromDbJson(const std::optional<std::string>& text) {
    if (!text) return {};
    try {
        Json map = common::parseJson<Json>(*text);
        if (!map.is_object()) return {};
        return Auth::fromMap(map);
    } catch (const std::exception&) {
        return {};
    }
}

// The config is JSON serialised to a text, and it enters the payload as a string rather than as a
// nested object. It is empty for a scheme without settings.
struct AuthSplit {
    std::string type;
    std::string config;
};

// Basic, bearer, API key and JWT settings are written flat under prefixed names such as
// "basicUsername". The later schemes wrap theirs in an object named after the scheme, so a digest
// user ends up under "digest", then "username". A reader has to pick the layout by the type.
AuthSplit splitAuth(const Auth& a) {
    // Leaves the key out when the value is empty. Fields given in an initialiser list below are
    // written even when empty, so moving a field from one form to the other changes the exported
    // document.
    auto put = [](Json& o, const char* key, const std::string& value) {
        if (!value.empty()) o[key] = value;
    };
    auto nested = [](const char* scheme, Json settings) {
        Json o;
        o[scheme] = std::move(settings);
        return json_read::dump(o);
    };
    switch (a.type) {
        case AuthType::none:
            return {"none", ""};
        case AuthType::inheritFromParent:
            return {"inherit", ""};
        case AuthType::basic:
            return {"basic", json_read::dump(Json{{"basicUsername", a.username}, {"basicPassword", a.password}})};
        case AuthType::bearer:
            // Without a token the config is an empty text, not an object holding an empty
            // bearerToken.
            return {"bearer", a.token.empty() ? "" : json_read::dump(Json{{"bearerToken", a.token}})};
        case AuthType::apiKey:
            return {"apiKey", json_read::dump(Json{
                                  {"apiKeyName", a.apiKey}, {"apiKeyValue", a.apiValue}, {"apiKeyLocation", a.apiIn}})};
        case AuthType::jwt: {
            Json o = Json::object();
            put(o, "jwtAlgorithm", a.jwtAlgorithm);
            put(o, "jwtSecret", a.jwtSecret);
            if (a.jwtSecretBase64) o["jwtSecretIsBase64"] = true;
            put(o, "jwtPayload", a.jwtPayload);
            put(o, "jwtHeaderName", a.jwtHeaderName);
            put(o, "jwtPrefix", a.jwtPrefix);
            return {"jwt", json_read::dump(o)};
        }
        case AuthType::oauth2: {
            Json s{{"grantType", a.oauth2GrantType},       {"authorizationURL", a.oauth2AuthorizationURL},
                   {"tokenURL", a.oauth2TokenURL},         {"clientId", a.oauth2ClientId},
                   {"clientSecret", a.oauth2ClientSecret}, {"scope", a.oauth2Scope}};
            put(s, "accessToken", a.oauth2AccessToken);
            put(s, "refreshToken", a.oauth2RefreshToken);
            put(s, "redirectURI", a.oauth2RedirectURI);
            put(s, "username", a.oauth2Username);
            put(s, "password", a.oauth2Password);
            put(s, "tokenExpiresAt", a.oauth2TokenExpiresAt);
            put(s, "tokenType", a.oauth2TokenType);
            put(s, "clientAuthentication", a.oauth2ClientAuthentication);
            return {"oauth2", nested("oauth2", std::move(s))};
        }
        case AuthType::digest: {
            Json s{{"username", a.digestUsername}, {"password", a.digestPassword}};
            put(s, "realm", a.digestRealm);
            put(s, "algorithm", a.digestAlgorithm);
            return {"digest", nested("digest", std::move(s))};
        }
        case AuthType::awsSigV4: {
            Json s{{"accessKey", a.awsSigV4AccessKey},
                   {"secretKey", a.awsSigV4SecretKey},
                   {"region", a.awsSigV4Region},
                   {"service", a.awsSigV4Service}};
            put(s, "sessionToken", a.awsSigV4SessionToken);
            return {"awsSigV4", nested("awsSigV4", std::move(s))};
        }
        case AuthType::oauth1: {
            Json s{{"consumerKey", a.oauth1ConsumerKey},
                   {"consumerSecret", a.oauth1ConsumerSecret},
                   {"token", a.oauth1Token},
                   {"tokenSecret", a.oauth1TokenSecret}};
            put(s, "signatureMethod", a.oauth1SignatureMethod);
            put(s, "realm", a.oauth1Realm);
            return {"oauth1", nested("oauth1", std::move(s))};
        }
        case AuthType::hawk: {
            Json s{{"hawkId", a.hawkId}, {"hawkKey", a.hawkKey}, {"algorithm", a.hawkAlgorithm}};
            put(s, "ext", a.hawkExt);
            put(s, "app", a.hawkApp);
            put(s, "dlg", a.hawkDlg);
            return {"hawk", nested("hawk", std::move(s))};
        }
        case AuthType::ntlm:
            return {"ntlm",
                    nested("ntlm",
                           Json{{"username", a.ntlmUsername}, {"password", a.ntlmPassword}, {"domain", a.ntlmDomain}})};
    }
    // Reached only when the type matches none of the cases above; such an auth is exported as
    // "none".
    return {"none", ""};
}

// What data holds depends on type: a document of form fields, the raw text, a file path or a
// GraphQL object as JSON. The contentType is filled for raw and GraphQL bodies only.
struct BodySplit {
    std::string type, contentType, data;
};

BodySplit splitBody(const Body& b) {
    switch (b.type) {
        case BodyType::none:
            return {"none", "", ""};
        // Form rows go as the stored body document, so that disabled rows, file rows and values
        // holding "&" or "=" come back as they were.
        case BodyType::formData:
            return {"form_data", "", formDataFieldsDocument(b.formData)};
        case BodyType::urlEncoded:
            return {"x_www_form_urlencoded", "", urlEncodedFieldsDocument(b.urlEncoded)};
        case BodyType::raw: {
            // Lower-cases the letters A to Z only, whatever the locale: "JSON" becomes "json" and
            // other characters stay as they are.
            std::string mode = b.rawMode;
            for (char& c : mode)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            return {"raw", mode, b.rawContent};
        }
        case BodyType::binary:
            // Only the path is exported; the file itself is not opened here.
            return {"binary", "", b.binaryFilePath};
        case BodyType::graphql: {
            Json o{{"query", b.graphqlQuery}};
            if (!b.graphqlVariables.empty()) o["variables"] = b.graphqlVariables;
            return {"graphql", "json", json_read::dump(o)};
        }
    }
    return {"none", "", ""};
}

// Entries that give no exact integer are skipped and the order of the rest is kept: [3, "4", 5.0,
// "6x", 7.5, true] gives [3, 4, 5]. An empty, malformed or non-array text gives an empty list.
Json idList(const std::string& text) {
    Json out = Json::array();
    if (text.empty()) return out;
    try {
        Json list = common::parseJson<Json>(text);
        if (!list.is_array()) return out;
        // Ids are read exactly, from a number or a text: a trip through a double would round
        // a large id onto its neighbour's, and a preset would run fewer requests than it lists.
        for (const Json& v : list) {
            if (v.is_number_integer()) {
                out.push_back(v.get<std::int64_t>());
            } else if (v.is_string()) {
                const std::string text = v.get<std::string>();
                std::int64_t id = 0;
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
                // The parse must use up the whole text: "12" passes, "12a" stops before its end, "
                // 12" and "+12" match nothing, and a number too large for 64 bits reports an
                // error.
                if (error == std::errc() && end == text.data() + text.size() && !text.empty()) out.push_back(id);
            } else if (v.is_number_float()) {
                const double d = v.get<double>();
                // The limit is 2 to the power 53, up to which a double holds each integer exactly.
                // Beyond it two neighbouring ids can share one double, so the entry is dropped
                // instead of guessed. The trunc test drops fractions such as 7.5.
                if (std::trunc(d) == d && std::fabs(d) <= 9007199254740992.0)
                    out.push_back(static_cast<std::int64_t>(d));
            }
        }
    } catch (const std::exception&) {
    }
    return out;
}

Json nullable(std::optional<std::int64_t> v) {
    return v ? Json(*v) : Json(nullptr);
}

// Equal order_index values fall back on id, so unchanged rows come out in the same order on each
// export. The "enabled" field is read from the visible column, and a row without that value counts
// as enabled.
Json environmentVariables(WorkspaceDatabase& db, std::int64_t environmentId, bool withIds) {
    auto vars = db.environmentVariables().select({.where = "environment_id = ? AND deleted_at IS NULL",
                                                  .params = {db::SqlValue(environmentId)},
                                                  .orderBy = "order_index, id"});
    Json out = Json::array();
    for (const auto& v : vars) {
        Json e;
        if (withIds) e["id"] = v.id;
        e["key"] = v.variableKey.value_or("");
        e["value"] = v.initialValue.value_or("");
        e["type"] = v.type.value_or("default");
        e["enabled"] = v.visible.value_or(true);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace

GitExportPayloadBuilder::GitExportPayloadBuilder(std::shared_ptr<WorkspaceDatabase> db) : db_(std::move(db)) {
    // Tests the member because the parameter has been moved from by now. The build methods
    // dereference db_ without a check of their own and rely on this one.
    if (!db_) throw std::invalid_argument("GitExportPayloadBuilder: a workspace database is required");
}

// Passing no collection id switches off the narrowing, so the nodes and presets of the whole
// workspace are written.
Json GitExportPayloadBuilder::buildForWorkspace(std::int64_t workspaceId, const ExportOptions& options) const {
    return build(std::nullopt, workspaceId, options);
}

// Narrows collections, folders, requests and presets to the one collection; the environments
// written are still those of the whole workspace.
Json GitExportPayloadBuilder::buildForCollection(std::int64_t collectionId, std::int64_t workspaceId,
                                                 const ExportOptions& options) const {
    return build(collectionId, workspaceId, options);
}

Json GitExportPayloadBuilder::build(std::optional<std::int64_t> collectionId, std::int64_t workspaceId,
                                    const ExportOptions& options) const {
    auto& db = *db_;
    const auto workspace = db.workspaces().selectFirst({.where = "id = ?", .params = {db::SqlValue(workspaceId)}});
    const auto nodes = db.nodes().select({.where = "work_space_id = ? AND deleted_at IS NULL",
                                          .params = {db::SqlValue(workspaceId)},
                                          .orderBy = "sort_order, id"});
    // These lists point into nodes, which must stay alive and unchanged until the last list is
    // written. They take over its sort order, and the filtering below keeps it.
    std::vector<const db::Node*> collections, folders, requests;
    for (const auto& n : nodes) {
        if (n.type == "collection") collections.push_back(&n);
        if (n.type == "folder") folders.push_back(&n);
        if (n.type == "request") requests.push_back(&n);
    }
    // Filled for a collection export only, and read again when the presets are chosen. Unlike
    // containers, it does not hold the collection's own id.
    std::set<std::int64_t> keptFolders;
    if (collectionId) {
        std::erase_if(collections, [&](const db::Node* c) { return c->id != *collectionId; });
        std::set<std::int64_t> containers{*collectionId};
        // Passes repeat until one adds nothing, because a folder can be listed before its parent.
        // With folder 3 inside folder 2 inside collection 1, listed as 3, 2, the first pass takes
        // 2, the second takes 3 and the third ends the loop. An id is added once at most, so
        // parent links that form a ring cannot keep it running.
        for (bool added = true; added;) {
            added = false;
            for (const auto* f : folders)
                if (!keptFolders.contains(f->id) && f->parentId && containers.contains(*f->parentId)) {
                    keptFolders.insert(f->id);
                    containers.insert(f->id);
                    added = true;
                }
        }
        std::erase_if(folders, [&](const db::Node* f) { return !keptFolders.contains(f->id); });
        // The test uses containers, not keptFolders, so that requests lying directly in the
        // collection stay. A request without a parent is dropped.
        std::erase_if(requests, [&](const db::Node* r) { return !r->parentId || !containers.contains(*r->parentId); });
    }
    std::set<std::int64_t> collectionIds;
    for (const auto* c : collections) collectionIds.insert(c->id);
    // Looks at the direct parent only: a node inside a folder gives false, even when that folder
    // lies in an exported collection.
    auto underCollection = [&](const db::Node& n) { return n.parentId && collectionIds.contains(*n.parentId); };
    // Switching an option off empties the values but keeps the keys, so the payload has the same
    // shape either way.
    const auto scripts = [&](const std::string& s) { return options.includeScripts ? s : std::string(); };
    const auto variables = [&](const std::string& text) {
        return options.includeVariables ? variablesFrom(text) : Json::array();
    };

    Json collectionList = Json::array();
    for (const auto* c : collections) {
        // With auth left out a collection is written as "none", while folders and requests fall
        // back on "inherit".
        const auto auth = options.includeAuth ? splitAuth(authFromDbJson(c->authData)) : AuthSplit{"none", ""};
        Json e;
        e["id"] = c->id;
        e["name"] = c->name;
        e["authType"] = auth.type;
        e["authConfigData"] = auth.config;
        e["prescript"] = scripts(c->prescript);
        e["postscript"] = scripts(c->postscript);
        e["sortOrder"] = c->sortOrder;
        e["isHidden"] = false;
        e["isSharedWithAI"] = c->isSharedWithAI;
        e["variables"] = variables(c->variablesData);
        collectionList.push_back(std::move(e));
    }
    Json folderList = Json::array();
    for (const auto* f : folders) {
        // A folder without a stored auth inherits; one set to "No auth" is written as "none" chosen
        // on the folder, so that the run and the next import stop there too.
        const Auth auth = options.includeAuth && f->authData ? authFromDbJson(f->authData)
                                                             : Auth{.type = AuthType::inheritFromParent};
        // Also true for each folder when auth is left out of the export. The three auth fields
        // below depend on it and have to agree.
        const bool inherits = auth.type == AuthType::inheritFromParent;
        const bool inCollection = underCollection(*f);
        Json e;
        e["id"] = f->id;
        e["name"] = f->name;
        // Folder 12 directly in collection 5 gets parentCollectionId 5 and a null parentFolderId;
        // folder 13 inside folder 12 gets 0 and 12. Here 0 stands for "no collection", whereas
        // requests use null for that.
        e["parentCollectionId"] = inCollection ? *f->parentId : 0;
        e["parentFolderId"] = inCollection ? Json(nullptr) : nullable(f->parentId);
        e["authType"] = inherits ? "inherit" : splitAuth(auth).type;
        e["isAuthOverridden"] = !inherits;
        e["authConfigData"] = inherits ? "" : splitAuth(auth).config;
        e["prescript"] = scripts(f->prescript);
        e["postscript"] = scripts(f->postscript);
        e["sortOrder"] = f->sortOrder;
        e["variables"] = variables(f->variablesData);
        folderList.push_back(std::move(e));
    }
    Json requestList = Json::array();
    RequestRunSettingsReader runSettings(db);
    for (const auto* r : requests) {
        // Method, URL, auth, body, rows and scripts come from the stored document, while id, name,
        // sort order and description come from the node's own row. A node without a document is
        // read from an empty text.
        const RequestData record = RequestData::fromJson(r->requestJson.value_or(""));
        const Auth auth = options.includeAuth ? record.auth : Auth{.type = AuthType::inheritFromParent};
        const auto a = splitAuth(auth);
        const auto b = splitBody(record.body);
        const bool inCollection = underCollection(*r);
        Json e;
        e["id"] = r->id;
        e["name"] = r->name;
        e["method"] = record.method.empty() ? "GET" : record.method;
        e["url"] = record.url;
        // At most one of collectionId and folderId is set. For a request inside a folder, the
        // collection is found by following the folder's parent links.
        e["collectionId"] = inCollection ? Json(*r->parentId) : Json(nullptr);
        e["folderId"] = inCollection ? Json(nullptr) : nullable(r->parentId);
        e["bodyType"] = b.type;
        e["bodyContentType"] = b.contentType;
        e["bodyData"] = b.data;
        e["authType"] = a.type;
        e["isAuthOverridden"] = auth.type != AuthType::inheritFromParent;
        e["authConfigData"] = a.config;
        e["prescript"] = scripts(record.prescript);
        e["postscript"] = scripts(record.postscript);
        e["skipParentScripts"] = record.skipParentScripts;
        // Time-outs, redirects and certificate checking are taken from the settings reader for
        // this request and workspace, not from the request document.
        const RequestRunSettings own = runSettings.forRequest(r->id, workspaceId);
        e["timeout"] = own.timeoutSeconds;
        e["receiveTimeout"] = own.receiveTimeoutSeconds;
        e["followRedirects"] = own.followRedirects;
        e["verifySsl"] = own.verifySsl;
        // The transport entries are merged into the request object itself, not nested. An entry
        // replaces a field of the same name written above, and fields written below, such as
        // sortOrder, replace an entry.
        for (const auto& [key, value] : own.transport.items()) e[key] = value;
        e["sortOrder"] = r->sortOrder;
        e["description"] = r->description.value_or("");
        // A row with neither name nor value (the tables' own empty last row) is no part of the
        // request; a sync leaves such rows out too.
        const auto blank = [](const std::string& key, const std::string& value) {
            // The name may hold white space and still count as empty, but the value may not: a row
            // with no name and a single space as its value is kept.
            return key.find_first_not_of(" \t\r\n") == std::string::npos && value.empty();
        };
        // Disabled rows are exported as well, with isEnabled false; only blank ones are left out.
        Json headers = Json::array();
        for (const auto& h : record.headers)
            if (!blank(h.key, h.value))
                headers.push_back({{"id", h.id},
                                   {"key", h.key},
                                   {"value", h.value},
                                   {"isEnabled", h.active},
                                   {"isSecret", false},
                                   {"order", h.order}});
        e["headers"] = std::move(headers);
        Json params = Json::array();
        for (const auto& p : record.params) {
            if (blank(p.key, p.value)) continue;
            Json param{{"id", p.id}, {"key", p.key}, {"value", p.value}, {"isEnabled", p.active}, {"order", p.order}};
            // A flag row that does hold a value is written without the mark, so that its value
            // still counts.
            if (p.isFlag && p.value.empty()) param["isFlag"] = true;  // written without "=" ("?debug")
            params.push_back(std::move(param));
        }
        e["parameters"] = std::move(params);
        e["variables"] = variables(record.variablesData);
        requestList.push_back(std::move(e));
    }
    Json environmentList = Json::array();
    for (const auto& env : db.environments().select({.where = "workspace_id = ? AND deleted_at IS NULL",
                           .params = {db::SqlValue(workspaceId)},
                           .orderBy = "id"})) {
        environmentList.push_back(
            {{"id", env.id}, {"name", env.name}, {"variables", environmentVariables(db, env.id, true)}});
    }
    Json presetList = Json::array();
    for (const auto& p : db.runnerPresets().select({.where = "workspace_id = ? AND deleted_at IS NULL",
                         .params = {db::SqlValue(workspaceId)},
                         .orderBy = "sort_order, id"})) {
        // Both sides are optionals, so a preset without a collection id differs from the wanted
        // one and is kept only if its folder was kept above. In a workspace export the first test
        // is false and no preset is skipped.
        if (collectionId && p.collectionId != collectionId && !(p.folderId && keptFolders.contains(*p.folderId)))
            continue;
        Json e;
        e["id"] = p.id;
        e["name"] = p.name;
        e["description"] = p.description.value_or("");
        e["collectionId"] = nullable(p.collectionId);
        e["folderId"] = nullable(p.folderId);
        e["executionMode"] = p.executionMode;
        e["delayBetweenRequests"] = p.delayBetweenRequests;
        e["parallelLimit"] = p.parallelLimit;
        e["isDefault"] = p.isDefault;
        e["selectedRequestIds"] = idList(p.selectedRequestIdsData);
        e["requestOrder"] = idList(p.requestOrderData);
        e["sortOrder"] = p.sortOrder;
        e["version"] = 1;
        presetList.push_back(std::move(e));
    }

    Json payload;
    payload["version"] = kPayloadVersion;
    // A missing workspace row does not stop the export: the name falls back on "Workspace" and the
    // id is the one the caller gave.
    payload["workspace"] = {{"id", workspaceId}, {"name", workspace ? workspace->name : std::string("Workspace")}};
    payload["collections"] = std::move(collectionList);
    payload["folders"] = std::move(folderList);
    payload["requests"] = std::move(requestList);
    payload["environments"] = std::move(environmentList);
    // Without presets the key is absent rather than an empty list, unlike the four lists above,
    // which are written even when empty. A reader has to accept both forms.
    if (!presetList.empty()) payload["runnerPresets"] = std::move(presetList);
    return payload;
}

Json GitExportPayloadBuilder::buildEnvironmentOnly(std::int64_t environmentId) const {
    const auto env = db_->environments().selectFirst({.where = "id = ?", .params = {db::SqlValue(environmentId)}});
    // An unknown id throws here, because without the row there is no name or description to write.
    if (!env) throw std::invalid_argument("Environment " + std::to_string(environmentId) + " not found");
    Json doc;
    doc["name"] = env->name;
    doc["description"] = env->description.value_or("");
    // Passing false leaves out the variables' row ids, and the document does not carry the
    // environment's own id either.
    doc["variables"] = environmentVariables(*db_, environmentId, false);
    return doc;
}

}  // namespace tolvo
