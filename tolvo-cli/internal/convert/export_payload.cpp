/*
 * Decodes the application's flat JSON payload and nests it into the Intermediate model.
 * parseGitExportPayload fills plain lists whose rows refer to each other by numeric id;
 * flatPayloadToIntermediate then takes one collection and lets Nesting gather its folders and
 * requests into a tree. Auth settings and bodies arrive as text that may hold JSON of its own, and
 * flatAuthToIntermediate and flatBodyToIntermediate decode them item by item. A DecodeError in the
 * outer payload fails the whole parse, while the inner texts are read leniently and do not stop
 * the export.
 */
#include "internal/convert/export_payload.h"

#include <algorithm>
#include <map>
#include <set>

#include "internal/convert/json_input.h"
#include "internal/convert/text_util.h"

namespace tolvo::cli::convert {

namespace {

// Keeps an absent key apart from a number, so that a folder without "parentFolderId" has no parent
// instead of a parent with id 0. A value that is found has to pass requireInt.
std::optional<std::int64_t> optionalInt(const Json& o, const char* key) {
    const Json* v = member(o, key);
    if (!v) return std::nullopt;
    return requireInt(*v, key);
}

// The brace list is positional and must follow the field order of VariableExport. Enabled and
// IsSecret are both bool, so swapping them would still compile; the other brace lists in the
// decoders need the same care.
std::vector<VariableExport> variables(const Json& o) {
    std::vector<VariableExport> out;
    if (const Json* list = listOf(o, "variables")) {
        for (const auto& v : *list) {
            requireObject(v, "variable");
            out.push_back({textOf(v, "id"), textOf(v, "key"), textOf(v, "value"), realOf(v, "order"),
                           boolOf(v, "enabled"), boolOf(v, "isSecret")});
        }
    }
    return out;
}

// Serves both "headers" and "parameters", whose rows have the same shape.
std::vector<HeaderExport> headers(const Json& o, const char* key) {
    std::vector<HeaderExport> out;
    if (const Json* list = listOf(o, key)) {
        for (const auto& h : *list) {
            requireObject(h, key);
            out.push_back({textOf(h, "id"), textOf(h, "key"), textOf(h, "value"), boolOf(h, "isEnabled"),
                           boolOf(h, "isSecret"), realOf(h, "order"), boolOf(h, "isFlag")});
        }
    }
    return out;
}

// Hands the elements of the list under key to read in JSON order, which thereby becomes the order
// of the payload's vectors and later of siblings in the tree.
template <typename Read>
void eachObject(const Json& doc, const char* key, Read read) {
    if (const Json* list = listOf(doc, key)) {
        for (const auto& o : *list) {
            requireObject(o, key);
            read(o);
        }
    }
}

// The lenient way to read text, used for auth and body data: a missing member or one of another
// kind gives an empty string, so {"token": 5} reads as "" and does not throw.
std::string jsonText(const Json& o, const char* key) {
    const Json* v = member(o, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// An empty text leaves the item's script field untouched, so no empty script is stored.
void addScripts(IntermediateItem& item, const std::string& pre, const std::string& post) {
    if (!pre.empty()) item.PreScript = IntermediateScript{"", "", pre, false, std::nullopt};
    if (!post.empty()) item.PostScript = IntermediateScript{"", "", post, false, std::nullopt};
}

// "none" is a choice of its own: the item does not inherit its parent's credentials. An item
// whose auth is not overridden inherits, whatever its type says: the entity stream writes such an
// item as "none".
bool itemAuthApplies(const std::string& type, bool overridden) {
    // The override flag matters only for "none": with it "none" applies, without it the item
    // inherits. "bearer" applies either way, while "" and "inherit" never do.
    return !type.empty() && type != "inherit" && (overridden || type != "none");
}

// Picks one collection's folders and requests out of the flat payload and builds their tree. The
// constructor fills the tables and items() walks them. The tables hold pointers into the payload,
// which must outlive this object and keep its vectors unchanged.
class Nesting {
public:
    Nesting(const GitExportPayload& p, const CollectionExport& c) : p_(p) {
        for (const auto& f : p.Folders) {
            // Seeds the set with the collection's top folders. A nested folder is found through
            // its parent instead, and its own ParentCollectionId is not consulted.
            if (!f.ParentFolderId && f.ParentCollectionId == c.ID) members_.insert(f.ID);
        }
        // A folder may be listed before its parent, so passes repeat until one adds nothing. With
        // A at the top, B in A and C in B, listed as C, B, A, the first pass adds B, the second
        // adds C and the third ends the loop. Folders that only point at each other and never
        // reach a top folder stay out.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& f : p.Folders) {
                if (f.ParentFolderId && !members_.contains(f.ID) && members_.contains(*f.ParentFolderId)) {
                    members_.insert(f.ID);
                    grew = true;
                }
            }
        }
        // Runs once membership is settled, and in payload order, so siblings keep that order.
        // SortOrder is copied to the items but nothing is sorted by it here.
        for (const auto& f : p.Folders) {
            if (!members_.contains(f.ID)) continue;
            if (f.ParentFolderId) {
                children_[*f.ParentFolderId].push_back(&f);
            } else {
                topFolders_.push_back(&f);
            }
        }
        for (const auto& r : p.Requests) {
            // A matching collection id is enough: a request of this collection whose folder is not
            // a member lands at the top level. A request with no collection id, or another one, is
            // taken only if its folder is a member.
            const bool inFolder = r.FolderId && members_.contains(*r.FolderId);
            if (r.CollectionId && *r.CollectionId == c.ID) {
                (inFolder ? folderRequests_[*r.FolderId] : topRequests_).push_back(&r);
            } else if (inFolder) {
                folderRequests_[*r.FolderId].push_back(&r);
            }
        }
    }

    // Folders come before requests at the top level, and buildFolderItem keeps the same order
    // inside a folder.
    std::vector<IntermediateItem> items() {
        std::vector<IntermediateItem> out;
        for (const auto* f : topFolders_) out.push_back(buildFolderItem(*f));
        for (const auto* r : topRequests_) out.push_back(flatRequestToItem(*r));
        return out;
    }

    // Holds for folders at any depth, which lets a preset tied only to a nested folder find its
    // collection. The set does not change after construction.
    bool isMember(std::int64_t folderId) const { return members_.contains(folderId); }

private:
    IntermediateItem buildFolderItem(const FolderExport& f) {
        IntermediateItem item;
        item.Type = "folder";
        item.OriginalID = f.ID;
        item.Name = f.Name;
        item.SortOrder = f.SortOrder;
        // Repeated folder ids could tie the tables into a loop: each folder is built once per path.
        if (building_.insert(f.ID).second) {
            // The lookup adds an empty list for a folder without entries, which is why this method
            // is not const. The recursion can add entries while this loop runs; std::map leaves
            // the list being iterated in place when that happens.
            for (const auto* child : children_[f.ID]) item.Items.push_back(buildFolderItem(*child));
            for (const auto* r : folderRequests_[f.ID]) item.Items.push_back(flatRequestToItem(*r));
            building_.erase(f.ID);
        }
        // Also reached for a folder that repeats on its own path, which thus becomes an item with
        // its name, scripts and auth but no contents.
        addScripts(item, f.Prescript, f.Postscript);
        if (itemAuthApplies(f.AuthType, f.IsAuthOverridden))
            item.Auth = flatAuthToIntermediate(f.AuthType, f.AuthConfigData);
        return item;
    }

    const GitExportPayload& p_;
    // members_ holds the ids of the collection's folders at any depth. building_ holds the ids on
    // the current recursion path and is empty again after each top folder.
    std::set<std::int64_t> members_, building_;
    std::vector<const FolderExport*> topFolders_;
    std::map<std::int64_t, std::vector<const FolderExport*>> children_;
    std::vector<const RequestExport*> topRequests_;
    std::map<std::int64_t, std::vector<const RequestExport*>> folderRequests_;
};

}  // namespace

Result<GitExportPayload> parseGitExportPayload(std::string_view data) {
    GitExportPayload p;
    // All reading of the document sits inside this block, so one bad member fails the whole
    // payload and the partly filled p is dropped.
    try {
        const Json doc = parseJsonOrThrow(data);
        if (!doc.is_null()) requireObject(doc, "payload");
        p.Version = textOf(doc, "version");
        if (const Json* ws = objectOf(doc, "workspace")) {
            p.WorkspaceID = intOf(*ws, "id");
            p.WorkspaceName = textOf(*ws, "name");
        }
        eachObject(doc, "collections", [&](const Json& o) {
            p.Collections.push_back({intOf(o, "id"), textOf(o, "name"), textOf(o, "authType"),
                                     textOf(o, "authConfigData"), textOf(o, "prescript"), textOf(o, "postscript"),
                                     realOf(o, "sortOrder"), boolOf(o, "isHidden"), boolOf(o, "isSharedWithAI"),
                                     variables(o)});
        });
        eachObject(doc, "folders", [&](const Json& o) {
            p.Folders.push_back({intOf(o, "id"), textOf(o, "name"), intOf(o, "parentCollectionId"),
                                 optionalInt(o, "parentFolderId"), textOf(o, "authType"), boolOf(o, "isAuthOverridden"),
                                 textOf(o, "authConfigData"), textOf(o, "prescript"), textOf(o, "postscript"),
                                 realOf(o, "sortOrder"), variables(o)});
        });
        eachObject(doc, "requests", [&](const Json& o) {
            RequestExport r;
            r.ID = intOf(o, "id"), r.Name = textOf(o, "name"), r.Method = textOf(o, "method"), r.URL = textOf(o, "url");
            r.CollectionId = optionalInt(o, "collectionId"), r.FolderId = optionalInt(o, "folderId");
            r.BodyType = textOf(o, "bodyType"), r.BodyContentType = textOf(o, "bodyContentType"),
            r.BodyData = textOf(o, "bodyData");
            r.AuthType = textOf(o, "authType"), r.IsAuthOverridden = boolOf(o, "isAuthOverridden");
            r.AuthConfigData = textOf(o, "authConfigData"), r.Prescript = textOf(o, "prescript"),
            r.Postscript = textOf(o, "postscript");
            r.SkipParentScripts = boolOf(o, "skipParentScripts"), r.SortOrder = realOf(o, "sortOrder");
            // A timeout that is absent, zero or negative keeps the default of 30 seconds. The
            // receive timeout differs, since 0 means none there and negative values are raised to
            // it: -5 gives 30 for the first and 0 for the second.
            if (member(o, "timeout") && realOf(o, "timeout") > 0) r.Timeout = realOf(o, "timeout");
            if (member(o, "receiveTimeout")) r.ReceiveTimeout = std::max(0.0, realOf(o, "receiveTimeout"));
            // This setting and the next default to true in RequestExport. Without the member tests
            // an absent key would replace that default with whatever boolOf gives for it.
            if (member(o, "followRedirects")) r.FollowRedirects = boolOf(o, "followRedirects");
            if (member(o, "verifySsl")) r.VerifySsl = boolOf(o, "verifySsl");
            r.Transport = readTransport(o);
            r.Description = textOf(o, "description"), r.Headers = headers(o, "headers"),
            r.Parameters = headers(o, "parameters");
            r.Variables = variables(o);
            p.Requests.push_back(std::move(r));
        });
        eachObject(doc, "environments", [&](const Json& o) {
            // The variables are read by a nested eachObject, so they are checked as strictly as
            // the outer rows. Their type stays plain text here; a consumer decides what counts as
            // secret.
            EnvironmentExport e{intOf(o, "id"), textOf(o, "name"), {}};
            eachObject(o, "variables", [&](const Json& v) {
                e.Variables.push_back(
                    {intOf(v, "id"), textOf(v, "key"), textOf(v, "value"), textOf(v, "type"), boolOf(v, "enabled")});
            });
            p.Environments.push_back(std::move(e));
        });
        eachObject(doc, "runnerPresets", [&](const Json& o) {
            RunnerPresetExport r;
            r.ID = intOf(o, "id"), r.Name = textOf(o, "name"), r.Description = textOf(o, "description");
            r.CollectionId = optionalInt(o, "collectionId"), r.FolderId = optionalInt(o, "folderId");
            r.ExecutionMode = textOf(o, "executionMode"), r.DelayBetweenRequests = realOf(o, "delayBetweenRequests");
            r.ParallelLimit = intOf(o, "parallelLimit"), r.IsDefault = boolOf(o, "isDefault");
            r.SelectedRequestIds = intListOf(o, "selectedRequestIds"), r.RequestOrder = intListOf(o, "requestOrder");
            r.SortOrder = realOf(o, "sortOrder"), r.Version = intOf(o, "version");
            p.RunnerPresets.push_back(std::move(r));
        });
    } catch (const DecodeError& e) {
        return fail(e.what());
    }
    return p;
}

// Keeps the type in the caller's spelling and fills at most one credential block, chosen by the
// normalized type. If the config is empty, does not parse or is not an object, the result still
// carries its type, only without credentials.
IntermediateAuth flatAuthToIntermediate(const std::string& authType, const std::string& authConfigData) {
    IntermediateAuth a;
    a.Type = authType;
    if (authConfigData.empty() || authConfigData == "{}") return a;
    auto parsed = parseJson(authConfigData);
    if (!parsed || !parsed->is_object()) return a;
    const Json& c = *parsed;
    const std::string t = NormalizeAuthType(authType);
    // Basic, bearer, API key and JWT read prefixed keys straight from the config. The other
    // schemes keep their fields in an object named after the normalized type, as in {"digest":
    // {"username": "u"}}; without that object no block is set.
    const auto nested = [&](const char* key) -> const Json* {
        const auto it = c.find(key);
        return it != c.end() && it->is_object() ? &*it : nullptr;
    };
    const auto s = [](const Json* o, const char* key) { return o ? jsonText(*o, key) : std::string(); };
    if (t == "basic") {
        a.Basic = AuthBasic{s(&c, "basicUsername"), s(&c, "basicPassword")};
    } else if (t == "bearer") {
        // An empty token leaves Bearer unset, whereas Basic above is set even when both of its
        // fields are empty.
        if (const auto token = s(&c, "bearerToken"); !token.empty()) a.Bearer = AuthBearer{token};
    } else if (t == "apikey") {
        a.APIKey = AuthAPIKey{s(&c, "apiKeyName"), s(&c, "apiKeyValue"), s(&c, "apiKeyLocation")};
    } else if (t == "jwt") {
        AuthJWT j;
        j.Secret = s(&c, "jwtSecret"), j.Algorithm = s(&c, "jwtAlgorithm"), j.Payload = s(&c, "jwtPayload");
        j.ConfigurationID = s(&c, "jwtConfigurationId"), j.HeaderName = s(&c, "jwtHeaderName"),
        j.Prefix = s(&c, "jwtPrefix");
        // Only a JSON true counts; the text "true" or the number 1 leaves the flag false.
        const auto b64 = c.find("jwtSecretIsBase64");
        j.SecretIsBase64 = b64 != c.end() && b64->is_boolean() && b64->get<bool>();
        a.JWT = j;
    } else if (const Json* o = nested(t.c_str()); o && t == "digest") {
        // The condition above declares o, and the else-if branches that follow still see it, so it
        // has to stay the first of the nested schemes. It looks up t itself, so the object of a
        // newly added scheme must be named exactly as the normalized type.
        a.Digest = AuthDigest{s(o, "username"), s(o, "password"), s(o, "realm"), s(o, "algorithm")};
    } else if (o && t == "oauth1") {
        a.OAuth1 = AuthOAuth1{s(o, "consumerKey"), s(o, "consumerSecret"),  s(o, "token"),
                              s(o, "tokenSecret"), s(o, "signatureMethod"), s(o, "realm")};
    } else if (o && t == "oauth2") {
        AuthOAuth2 x;
        x.GrantType = s(o, "grantType"), x.AuthURL = s(o, "authorizationURL"), x.TokenURL = s(o, "tokenURL");
        x.ClientID = s(o, "clientId"), x.ClientSecret = s(o, "clientSecret"), x.Scope = s(o, "scope");
        x.AccessToken = s(o, "accessToken"), x.RefreshToken = s(o, "refreshToken"), x.RedirectURI = s(o, "redirectURI");
        x.Username = s(o, "username"), x.Password = s(o, "password"), x.TokenExpiresAt = s(o, "tokenExpiresAt");
        x.TokenType = s(o, "tokenType");
        x.ClientAuthentication = s(o, "clientAuthentication");
        // Where and with which prefix the token goes.
        x.AddTokenTo = s(o, "addTokenTo"), x.TokenPrefix = s(o, "tokenPrefix");
        a.OAuth2 = x;
    } else if (o && t == "awsSigV4") {
        a.AWSSigV4 =
            AuthAWSSigV4{s(o, "accessKey"), s(o, "secretKey"), s(o, "region"), s(o, "service"), s(o, "sessionToken")};
    } else if (o && t == "hawk") {
        a.Hawk = AuthHawk{s(o, "hawkId"), s(o, "hawkKey"), s(o, "algorithm"), s(o, "ext"), s(o, "app"), s(o, "dlg")};
    } else if (o && t == "ntlm") {
        a.NTLM = AuthNTLM{s(o, "username"), s(o, "password"), s(o, "domain")};
    }
    return a;
}

// Tries the data as a JSON object first and otherwise treats it as plain text. Inside an object,
// raw text keys come before GraphQL and GraphQL before field lists. Raw text, wherever it was
// found, gets its mode from bodyType at the end.
IntermediateBody flatBodyToIntermediate(const std::string& bodyType, const std::string& bodyContentType,
                                        const std::string& bodyData) {
    IntermediateBody b;
    std::string content;
    if (auto parsed = parseJson(bodyData); parsed && parsed->is_object()) {
        const Json& o = *parsed;
        // The first non-empty key in this order wins: with rawJSON "" and rawText "hi" the content
        // is "hi".
        for (const char* key : {"rawJSON", "rawXML", "rawHTML", "rawText", "rawJavaScript"}) {
            if (content.empty()) content = jsonText(o, key);
        }
        if (content.empty()) {
            // A non-empty graphqlQuery settles the mode, even if bodyType names another one.
            if (const auto query = jsonText(o, "graphqlQuery"); !query.empty()) {
                b.Mode = "graphql";
                b.GraphQL = IntermediateGraphQL{query, jsonText(o, "graphqlVariables"), ""};
                return b;
            }
            // The app's own GraphQL body: {"query": ..., "variables": text or object}.
            if (bodyType == "graphql" && o.contains("query") && o["query"].is_string()) {
                // The condition asks for bodyType "graphql" because an ordinary JSON body can have
                // a "query" member too, and would otherwise be taken for GraphQL.
                b.Mode = "graphql";
                const auto vars = o.find("variables");
                // Variables end up as text however they came: the object {"id": 1} is written as
                // compact JSON, a string is kept as it is, and null or a missing member gives an
                // empty string.
                const std::string variables = vars == o.end() || vars->is_null() ? std::string()
                                              : vars->is_string()                ? vars->get<std::string>()
                                                                                 : compactJson(*vars);
                b.GraphQL = IntermediateGraphQL{o["query"].get<std::string>(), variables, jsonText(o, "operationName")};
                return b;
            }
            // The URL-encoded list is looked at first, so if both lists hold rows, the form-data
            // one is ignored.
            for (const char* key : {"urlEncodedFields", "formDataFields"}) {
                const auto it = o.find(key);
                if (it == o.end() || !it->is_array() || it->empty()) continue;
                const bool form = std::string_view(key) == "formDataFields";
                b.Mode = form ? "formdata" : "urlencoded";
                for (const auto& f : *it) {
                    if (!f.is_object()) continue;
                    IntermediateFormItem item;
                    item.Key = jsonText(f, "key"), item.Value = jsonText(f, "value");
                    const auto enabled = f.find("isEnabled");
                    // A row without a boolean isEnabled counts as disabled, but it is kept in the
                    // list.
                    item.Enabled = enabled != f.end() && enabled->is_boolean() && enabled->get<bool>();
                    if (form) {
                        // A row that names no type is a text field. Type and content type are
                        // filled for form data only.
                        item.Type = jsonText(f, "type").empty() ? "text" : jsonText(f, "type");
                        item.ContentType = jsonText(f, "contentType");
                    }
                    (form ? b.FormData : b.URLEncoded).push_back(std::move(item));
                }
                return b;
            }
        }
    }
    // Reached with empty content for plain text and for objects in which no known key held
    // anything; the data is then passed on whole. A raw body {"a": 1} thus keeps exactly that
    // text.
    if (content.empty()) content = bodyData;
    b.Raw = content;
    if (bodyType == "raw") {
        b.Mode = "raw";
        if (!bodyContentType.empty()) b.Options = {{"language", bodyContentType}};
    } else if (bodyType == "graphql") {
        b.Mode = "graphql";
    } else if (bodyType == "binary" || bodyType == "file") {
        b.Mode = "binary";  // the file's path
    } else if (bodyType == "formData" || bodyType == "form_data") {
        b.Mode = "formdata";
    } else if (bodyType == "urlEncoded" || bodyType == "x_www_form_urlencoded") {
        // The older plain form: enabled fields only, as key=value joined by "&", unencoded.
        b.Mode = "urlencoded";
        // Only the first "=" splits a piece. "a=b=c&flag&=x" gives a with the value "b=c" and flag
        // with an empty value, while "=x" is dropped because it has no key.
        for (const auto& piece : split(content, "&")) {
            if (piece.empty()) continue;
            const auto eq = piece.find('=');
            IntermediateFormItem item;
            item.Key = piece.substr(0, eq);
            item.Value = eq == std::string::npos ? std::string() : piece.substr(eq + 1);
            item.Enabled = true;
            if (!item.Key.empty()) b.URLEncoded.push_back(std::move(item));
        }
        // Raw is cleared only once pairs were found, so text that gave none is still carried
        // along.
        if (!b.URLEncoded.empty()) b.Raw.clear();
    } else {
        // A type not listed above keeps its text as raw, without a language option.
        b.Mode = "raw";
    }
    return b;
}

// Builds the item for one request, both at the top level and inside folders. Parts the request
// does not have are left unset, not filled with empty values.
IntermediateItem flatRequestToItem(const RequestExport& r) {
    IntermediateItem item;
    item.Type = "request";
    item.OriginalID = r.ID;
    item.Name = r.Name;
    item.Description = r.Description;
    item.Method = r.Method;
    item.SortOrder = r.SortOrder;
    // The query rows live inside the URL part, so a request with an empty URL carries neither.
    if (!r.URL.empty()) {
        item.URL = IntermediateURL{};
        item.URL->Raw = r.URL;
        // A parameter is passed on as a flag only while its value is empty: "debug" marked as a
        // flag but holding "1" becomes an ordinary pair.
        for (const auto& p : r.Parameters)
            item.URL->Query.push_back({"", 0, p.Key, p.Value, p.IsEnabled, "", p.IsFlag && p.Value.empty()});
    }
    for (const auto& h : r.Headers) item.Headers.push_back({"", 0, h.Key, h.Value, h.IsEnabled, ""});
    // A body needs both a type other than "none" and some data; with empty data the item has no
    // body, whatever its type.
    if (!r.BodyType.empty() && r.BodyType != "none" && !r.BodyData.empty()) {
        item.Body = flatBodyToIntermediate(r.BodyType, r.BodyContentType, r.BodyData);
    }
    if (itemAuthApplies(r.AuthType, r.IsAuthOverridden))
        item.Auth = flatAuthToIntermediate(r.AuthType, r.AuthConfigData);
    addScripts(item, r.Prescript, r.Postscript);
    // Settings are passed on with defaults included, so a request whose payload named no timeout
    // arrives here with 30.
    item.Settings = {r.Timeout, r.ReceiveTimeout, r.FollowRedirects, r.VerifySsl, r.Transport};
    item.SkipParentScripts = r.SkipParentScripts;
    return item;
}

IntermediateCollection flatPayloadToIntermediate(const GitExportPayload& payload, const CollectionExport& collection) {
    IntermediateCollection c;
    c.OriginalID = collection.ID;
    c.Name = collection.Name;
    // For collection variables the secret mark comes from the IsSecret flag, not from a type text
    // as with environment variables.
    for (const auto& v : collection.Variables) {
        IntermediateVariable var;
        var.Key = v.Key, var.Value = v.Value, var.Enabled = v.Enabled, var.Secret = v.IsSecret;
        c.Variables.push_back(std::move(var));
    }
    // A collection has no override flag, so "none" simply means no auth here, while an overridden
    // item would keep "none" as its choice.
    if (!collection.AuthType.empty() && collection.AuthType != "none") {
        c.Auth = flatAuthToIntermediate(collection.AuthType, collection.AuthConfigData);
    }
    if (!collection.Prescript.empty())
        c.PreScript = IntermediateScript{"", "", collection.Prescript, false, std::nullopt};
    if (!collection.Postscript.empty())
        c.PostScript = IntermediateScript{"", "", collection.Postscript, false, std::nullopt};
    Nesting nesting(payload, collection);
    c.Items = nesting.items();
    for (const auto& p : payload.RunnerPresets) {
        // A preset belongs through its collection id or through any folder of the tree, so one
        // that names only a nested folder is found as well. This needs the Nesting built above.
        const bool belongs =
            (p.CollectionId && *p.CollectionId == collection.ID) || (p.FolderId && nesting.isMember(*p.FolderId));
        if (!belongs) continue;
        IntermediateRunnerPreset r;
        // A preset without a folder gets FolderID 0.
        r.OriginalID = p.ID, r.Name = p.Name, r.Description = p.Description, r.FolderID = p.FolderId.value_or(0);
        r.ExecutionMode = p.ExecutionMode, r.DelayBetweenRequests = p.DelayBetweenRequests,
        r.ParallelLimit = p.ParallelLimit;
        r.IsDefault = p.IsDefault, r.SelectedRequestIds = p.SelectedRequestIds, r.RequestOrder = p.RequestOrder,
        r.SortOrder = p.SortOrder;
        c.RunnerPresets.push_back(std::move(r));
    }
    return c;
}

}  // namespace tolvo::cli::convert
