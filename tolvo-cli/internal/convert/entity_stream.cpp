/*
 * Walks a parsed import depth first and writes it as a stream of entity lines, each parent ahead
 * of its children. ToNDJSON drives one StreamWriter per call, which holds the ids in use, the
 * replaced source ids and the counts; the free functions turn auth, body, URL and rows into the
 * fields of a line's data. Errors travel as optional text: a value is the error and ends the walk,
 * nullopt means success. Order matters, because runner presets look up folder ids settled while
 * the items were written, and the summary reports counts that are final once everything else is
 * out.
 */
#include "internal/convert/entity_stream.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "common/crypto/digest.h"
#include "common/json/ordered_json.h"
#include "common/text/ascii_case.h"
#include "common/text/percent.h"
#include "internal/convert/imported_entity.h"
#include "internal/convert/json_input.h"
#include "internal/convert/text_util.h"
#include "internal/output/json_text.h"
#include "internal/snowflake/generator.h"

namespace tolvo::cli::convert {

namespace {

using nlohmann::json;

// A request's own settings as a run request carries them ("timeout", "receiveTimeout",
// "followRedirects", "verifySsl" and the transport keys), each only where it differs from a
// request without settings: the application keeps them as the request's own settings.
json runSettingsObject(const IntermediateRequestSettings& s) {
    // A default-constructed value supplies the defaults to compare with, so a changed default
    // timeout in the struct is followed here without an edit.
    const IntermediateRequestSettings d;
    json o = json::object();
    if (s.Timeout != d.Timeout) o["timeout"] = s.Timeout;
    if (s.ReceiveTimeout != d.ReceiveTimeout) o["receiveTimeout"] = s.ReceiveTimeout;
    if (!s.FollowRedirects) o["followRedirects"] = false;
    if (!s.VerifySsl) o["verifySsl"] = false;
    writeTransport(s.Transport, o);
    return o;
}

// A branch needs both the type name and the matching details. A type without its details falls
// through to an empty object, which intermediateAuthConfigJSON turns into an empty string. Basic,
// bearer, API key and JWT write flat prefixed keys; the other types nest theirs under one key.
json authConfigObject(const IntermediateAuth& auth) {
    json o = json::object();
    const auto& t = auth.Type;
    if (t == "basic" && auth.Basic) {
        o["basicUsername"] = auth.Basic->Username;
        o["basicPassword"] = auth.Basic->Password;
    } else if (t == "bearer" && auth.Bearer) {
        o["bearerToken"] = auth.Bearer->Token;
    } else if (t == "apikey" && auth.APIKey) {
        o["apiKeyName"] = auth.APIKey->Key;
        o["apiKeyValue"] = auth.APIKey->Value;
        putText(o, "apiKeyLocation", auth.APIKey->In);
    } else if (t == "jwt" && auth.JWT) {
        const auto& j = *auth.JWT;
        putText(o, "jwtConfigurationId", j.ConfigurationID);
        putText(o, "jwtPayload", j.Payload);
        putText(o, "jwtSecret", j.Secret);
        putText(o, "jwtAlgorithm", j.Algorithm);
        putText(o, "jwtHeaderName", j.HeaderName);
        putText(o, "jwtPrefix", j.Prefix);
        if (j.SecretIsBase64) o["jwtSecretIsBase64"] = true;
    } else if (t == "digest" && auth.Digest) {
        // nlohmann reads a brace list as an object when each element is a pair led by a string. An
        // element of another shape would turn the whole value into an array.
        json d = {{"username", auth.Digest->Username}, {"password", auth.Digest->Password}};
        putText(d, "realm", auth.Digest->Realm);
        putText(d, "algorithm", auth.Digest->Algorithm);
        o["digest"] = d;
    } else if (t == "oauth1" && auth.OAuth1) {
        const auto& a = *auth.OAuth1;
        json d = {{"consumerKey", a.ConsumerKey},
                  {"consumerSecret", a.ConsumerSecret},
                  {"token", a.Token},
                  {"tokenSecret", a.TokenSecret}};
        putText(d, "signatureMethod", a.SignatureMethod);
        putText(d, "realm", a.Realm);
        o["oauth1"] = d;
    } else if (t == "oauth2" && auth.OAuth2) {
        const auto& a = *auth.OAuth2;
        json d = {{"grantType", a.GrantType}, {"authorizationURL", a.AuthURL},  {"tokenURL", a.TokenURL},
                  {"clientId", a.ClientID},   {"clientSecret", a.ClientSecret}, {"scope", a.Scope}};
        putText(d, "accessToken", a.AccessToken);
        putText(d, "refreshToken", a.RefreshToken);
        putText(d, "tokenPrefix", a.TokenPrefix);
        putText(d, "addTokenTo", a.AddTokenTo);
        putText(d, "redirectURI", a.RedirectURI);
        putText(d, "username", a.Username);
        putText(d, "password", a.Password);
        putText(d, "tokenExpiresAt", a.TokenExpiresAt);
        putText(d, "tokenType", a.TokenType);
        putText(d, "clientAuthentication", a.ClientAuthentication);
        o["oauth2"] = d;
    } else if (t == "awsSigV4" && auth.AWSSigV4) {
        const auto& a = *auth.AWSSigV4;
        json d = {{"accessKey", a.AccessKey}, {"secretKey", a.SecretKey}, {"region", a.Region}, {"service", a.Service}};
        putText(d, "sessionToken", a.SessionToken);
        o["awsSigV4"] = d;
    } else if (t == "hawk" && auth.Hawk) {
        json d = {{"hawkId", auth.Hawk->HawkID}, {"hawkKey", auth.Hawk->HawkKey}, {"algorithm", auth.Hawk->Algorithm}};
        putText(d, "ext", auth.Hawk->Ext);
        putText(d, "app", auth.Hawk->App);
        putText(d, "dlg", auth.Hawk->Dlg);
        o["hawk"] = d;
    } else if (t == "ntlm" && auth.NTLM) {
        o["ntlm"] = {
            {"username", auth.NTLM->Username}, {"password", auth.NTLM->Password}, {"domain", auth.NTLM->Domain}};
    }
    return o;
}

// Matches by substring, so the order of the list decides: "text/html" gives "html" because "text"
// is tried last, and "application/xhtml+xml" gives "xml" because "xml" comes before "html". A
// language that matches none is returned in lower case.
std::string contentTypeOfLanguage(const std::string& language) {
    const std::string l = common::asciiLower(language);
    for (const char* known : {"json", "xml", "html", "javascript", "text"}) {
        if (contains(l, known)) return known;
    }
    return l;
}

// Guesses from how the trimmed text begins, without parsing it. Malformed JSON, or a body that
// starts with a "{{name}}" reference, therefore still counts as "json".
std::string contentTypeOfRawText(const std::string& raw) {
    const std::string t = trim(raw);
    if (t.empty()) return "text";
    if (t[0] == '{' || t[0] == '[') return "json";
    if (t[0] == '<') {
        // The search for an HTML marker stops after 200 characters, so a large body is not lowered
        // as a whole. A marker further in is not seen and the text counts as "xml".
        const std::string head = common::asciiLower(t.substr(0, 200));
        return contains(head, "<!doctype html") || contains(head, "<html") ? "html" : "xml";
    }
    // The blank after "var", "const" and "let" keeps prose such as "letter" from being taken for a
    // script.
    for (const char* start : {"function", "var ", "const ", "let "}) {
        if (startsWith(t, start)) return "javascript";
    }
    return "text";
}

// `request` has to be the id the request's line carries, since the row ids are hashed from it.
// They also depend on the position, so a header inserted in front changes the ids of those after
// it. Disabled headers keep their place in the list.
json headerObjects(std::int64_t request, const std::vector<IntermediateHeader>& headers) {
    json list = json::array();
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const auto& h = headers[i];
        list.push_back({{"id", rowId(request, "header", i)},
                        {"isEnabled", h.Enabled},
                        {"isSecret", false},
                        {"key", h.Key},
                        {"order", static_cast<std::int64_t>(i)},
                        {"value", h.Value}});
    }
    return list;
}

// A request without a URL gets an empty array rather than null. The rows come from the merged
// list, so pairs that stand in the raw URL alone get an id and an order too.
json parameterObjects(std::int64_t request, const std::optional<IntermediateURL>& url) {
    json list = json::array();
    if (!url) return list;
    const auto params = intermediateQueryParams(*url);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto& q = params[i];
        json row = {{"id", rowId(request, "parameter", i)},
                    {"isEnabled", q.Enabled},
                    {"key", q.Key},
                    {"order", static_cast<std::int64_t>(i)},
                    {"value", q.Value}};
        if (q.Flag) row["isFlag"] = true;
        list.push_back(std::move(row));
    }
    return list;
}

// The fields of a form body as the stored body documents hold them, so that every one of them
// (disabled ones, file fields, values with "&" or "=") reaches the application as it was.
std::string formFieldsDocument(const std::vector<IntermediateFormItem>& items, bool multipart) {
    json fields = json::array();
    for (const auto& f : items) {
        json field = {{"isEnabled", f.Enabled}, {"key", f.Key}, {"value", f.Value}};
        if (multipart) {
            // Any type other than "file", an empty one included, is written as "text".
            const bool file = common::asciiLower(f.Type) == "file";
            field["type"] = file ? "file" : "text";
            // A file field carries its source path as the value; when the path is empty, the value
            // set above stays.
            if (file && !f.Src.empty()) field["value"] = f.Src;
            if (!f.ContentType.empty()) field["contentType"] = f.ContentType;
        }
        fields.push_back(std::move(field));
    }
    return jsonText(json{{multipart ? "formDataFields" : "urlEncodedFields", std::move(fields)}});
}

// A secret stays one in every scope: the app keeps a collection's secret variable masked too.
json variableObjects(const std::vector<IntermediateVariable>& variables) {
    json list = json::array();
    for (std::size_t i = 0; i < variables.size(); ++i) {
        const auto& v = variables[i];
        // Either the flag or the type name "secret" makes a variable secret. Other type names from
        // the source are written as "default".
        list.push_back({{"enabled", v.Enabled},
                        {"key", v.Key},
                        {"order", static_cast<std::int64_t>(i)},
                        {"type", v.Secret || v.Type == "secret" ? "secret" : "default"},
                        {"value", v.Value}});
    }
    return list;
}

// A missing script and an empty one give the same empty string.
std::string scriptSource(const std::optional<IntermediateScript>& s) {
    return s ? s->Source : std::string();
}

// Importers give each item its position among its siblings, counting from 0
// or from the source's own keys. Those positions are kept as they are when
// they order the siblings unambiguously: all finite and no two alike. Else
// (none set, ties, NaN) the siblings are numbered in the order the importer
// listed them, which is the source's order.
bool positionsOrderSiblings(const std::vector<IntermediateItem>& siblings) {
    // The finite check has to come before the insert: NaN has no place in the ordering std::set
    // relies on. Positions 0, 1, 2 are kept, while 0, 0, 0 fail at the second item. An empty list
    // counts as ordered.
    std::set<double> seen;
    for (const auto& item : siblings) {
        if (!std::isfinite(item.SortOrder) || !seen.insert(item.SortOrder).second) return false;
    }
    return true;
}

// A folder or request without an auth of its own inherits its parent's: its line says so
// ("inherit", not overridden), as the app's export writes one. A collection without one has none.
void putAuth(json& data, const std::optional<IntermediateAuth>& auth, bool inheritsWithoutOne) {
    // Without an auth the config is an empty string. An auth that is present counts as overridden
    // whatever its type, so one of type "none" stops the inheritance instead of continuing it.
    data["authConfigData"] = intermediateAuthConfigJSON(auth);
    data["authType"] = !auth && inheritsWithoutOne ? std::string("inherit") : intermediateAuthType(auth);
    data["isAuthOverridden"] = auth.has_value();
}

// One call's id state and counts; the stream writes through it line by line.
class StreamWriter {
public:
    // The stream is held by reference and must outlive the writer. `newId` must be callable, as
    // calling an empty std::function throws; ToNDJSON puts in a default before it gets here.
    StreamWriter(std::ostream& out, std::function<std::int64_t()> newId) : out_(out), newId_(std::move(newId)) {}

    std::optional<std::string> collection(const IntermediateCollection& c, bool main) {
        const std::int64_t id = assignID(c.OriginalID);
        json data = json::object();
        putAuth(data, c.Auth, false);
        // putAuth is shared with folders and requests and sets this key each time; a collection
        // has no parent to override, so its line goes without it.
        data.erase("isAuthOverridden");
        data["description"] = c.Description;
        data["isHidden"] = false;
        data["isSharedWithAI"] = false;
        data["name"] = c.Name;
        data["postscript"] = scriptSource(c.PostScript);
        data["prescript"] = scriptSource(c.PreScript);
        // Counted before use, so the number doubles as the position of an extra collection: after
        // the main one, which takes 1, the first extra gets 2.
        ++collections_;
        data["sortOrder"] = main ? 1 : collections_;
        data["variables"] = variableObjects(c.Variables);
        if (auto e = entity("collection", id, c.Name, std::move(data))) return e;
        // Raised before each use and passed by reference through all nested folders, so numbering
        // runs on across the tree instead of restarting. Where no positions are kept, a first
        // folder gets 2, its two requests 3 and 4, and the folder's next sibling 5.
        double counter = 1;
        // Decided for one list of siblings at a time: a folder can keep its positions while the
        // list around it is renumbered.
        const bool keepPositions = positionsOrderSiblings(c.Items);
        for (const auto& item : c.Items) {
            if (auto e = emitItem(id, std::nullopt, counter, keepPositions, item)) return e;
        }
        // Presets follow the items because a folder they refer to may have received a new id while
        // the items were written.
        for (const auto& preset : c.RunnerPresets) {
            if (auto e = emitRunnerPreset(id, preset)) return e;
        }
        return std::nullopt;
    }

    // Takes a fresh id directly instead of going through assignID, so there is no source id to
    // keep or to remap.
    std::optional<std::string> environment(const IntermediateEnvironment& env) {
        const std::int64_t id = newId_();
        ids_.insert(id);
        json data = {{"name", env.Name}, {"variables", variableObjects(env.Variables)}};
        ++environments_;
        return entity("environment", id, env.Name, std::move(data));
    }

    // The entity's type names the kind of line, so the warning's own type goes into the category.
    std::optional<std::string> warning(const ParseWarning& w) {
        ImportedEntity e;
        e.Type = "warning";
        e.Message = w.Message;
        e.Category = w.Type;
        // The variable a warning is about, so the app can name it (the masked secrets).
        if (w.Details.is_object())
            if (auto it = w.Details.find("variable"); it != w.Details.end() && it->is_string())
                e.EntityName = it->get<std::string>();
        ++warnings_;
        return write(e);
    }

    std::optional<std::string> summary() {
        ImportedEntity e;
        e.Type = "summary";
        e.Collections = collections_;
        e.Folders = folders_;
        e.Requests = requests_;
        e.Environments = environments_;
        e.RunnerPresets = presets_;
        e.WarningCount = warnings_;
        return write(e);
    }

private:
    // A source id is kept when it is not 0 and not yet taken. If two items both carry 7, the first
    // keeps 7, the second gets a fresh id, and remapID(7) then returns that fresh id. An id of 0
    // means the source gave none; it is not recorded, as nothing can refer to it.
    std::int64_t assignID(std::int64_t source) {
        if (source != 0 && !ids_.contains(source)) {
            ids_.insert(source);
            return source;
        }
        const std::int64_t fresh = newId_();
        ids_.insert(fresh);
        if (source != 0) remap_[source] = fresh;
        return fresh;
    }

    // An id without an entry was kept as it was, or did not occur among the items, and is returned
    // unchanged.
    std::int64_t remapID(std::int64_t id) const {
        const auto it = remap_.find(id);
        return it == remap_.end() ? id : it->second;
    }

    // Writes exactly one of the two keys: the nearest folder if there is one, else the collection.
    // An item inside a folder does not name its collection.
    static void putParent(json& data, std::int64_t collectionId, std::optional<std::int64_t> folderId) {
        if (folderId) {
            data["parentFolderId"] = *folderId;
        } else {
            data["parentCollectionId"] = collectionId;
        }
    }

    // Writes the item's line and then, for a folder, its children with the folder's final id as
    // their parent. The fields set before the folder check are common to both kinds; those after
    // it belong to requests alone.
    std::optional<std::string> emitItem(std::int64_t collectionId, std::optional<std::int64_t> folderId,
                                        double& counter, bool keepPosition, const IntermediateItem& item) {
        // Raised even when the item keeps its own position, so a renumbered list deeper in the
        // tree continues from the number of items passed so far.
        counter += 1;
        const double sortOrder = keepPosition ? item.SortOrder : counter;
        const std::int64_t id = assignID(item.OriginalID);
        json data = json::object();
        putAuth(data, item.Auth, true);
        data["description"] = item.Description;
        data["name"] = item.Name;
        putParent(data, collectionId, folderId);
        data["postscript"] = scriptSource(item.PostScript);
        data["prescript"] = scriptSource(item.PreScript);
        data["sortOrder"] = sortOrder;
        data["variables"] = json::array();
        if (item.isFolder()) {
            if (auto e = entity("folder", id, item.Name, std::move(data))) return e;
            // Counted once the line is out, so the children that follow are written under a folder
            // already in the summary's total.
            ++folders_;
            const bool keepPositions = positionsOrderSiblings(item.Items);
            for (const auto& child : item.Items) {
                if (auto e = emitItem(collectionId, id, counter, keepPositions, child)) return e;
            }
            return std::nullopt;
        }
        data["bodyContentType"] = intermediateBodyContentType(item.Body);
        data["bodyData"] = intermediateBodyContent(item.Body);
        data["bodyType"] = intermediateBodyType(item.Body);
        // Uses the id just assigned rather than the source's, so two requests that shared a source
        // id do not get the same row ids.
        data["headers"] = headerObjects(id, item.Headers);
        data["method"] = item.Method;
        data["parameters"] = parameterObjects(id, item.URL);
        if (!item.Settings.isDefault()) data["settings"] = runSettingsObject(item.Settings);
        data["skipParentScripts"] = item.SkipParentScripts;
        // The address and its query are split: the pairs went into "parameters" above, and the URL
        // here comes with its path variables filled in.
        data["url"] = intermediateBaseURL(item.URL);
        if (auto e = entity("request", id, item.Name, std::move(data))) return e;
        ++requests_;
        return std::nullopt;
    }

    std::optional<std::string> emitRunnerPreset(std::int64_t collectionId, const IntermediateRunnerPreset& p) {
        const std::int64_t id = assignID(p.OriginalID);
        json data = {{"collectionId", collectionId},
                     {"delayBetweenRequests", p.DelayBetweenRequests},
                     {"description", p.Description},
                     {"executionMode", p.ExecutionMode},
                     {"isDefault", p.IsDefault},
                     {"name", p.Name},
                     {"parallelLimit", p.ParallelLimit},
                     {"requestOrder", p.RequestOrder},
                     {"selectedRequestIds", p.SelectedRequestIds},
                     {"sortOrder", p.SortOrder}};
        // Must run after the collection's items, which fill the remap table. If the folder came
        // with 7 and was given 900, the preset has to say 900. A folder id of 0 means the preset
        // covers no particular folder, and the key is left out.
        if (p.FolderID != 0) data["folderId"] = remapID(p.FolderID);
        if (auto e = entity("runner_preset", id, p.Name, std::move(data))) return e;
        ++presets_;
        return std::nullopt;
    }

    std::optional<std::string> entity(const char* type, std::int64_t id, const std::string& name, json data) {
        ImportedEntity e;
        e.Type = type;
        e.ID = id;
        e.Name = name;
        e.Data = std::move(data);
        return write(e);
    }

    // The line is built in full before any of it is written, so a failed conversion leaves no
    // partial line. The stream is checked but not flushed; with a buffered stream, a failure may
    // surface at a later line.
    std::optional<std::string> write(const ImportedEntity& e) {
        std::string line;
        if (auto error = entityLine(e, line)) return error;
        out_.write(line.data(), static_cast<std::streamsize>(line.size()));
        if (!out_) return "write error";
        return std::nullopt;
    }

    std::ostream& out_;
    std::function<std::int64_t()> newId_;
    // Ids already given out, both kept and fresh ones; assignID checks source ids against it.
    std::set<std::int64_t> ids_;
    // From a source id that was already taken to the fresh id drawn in its place.
    std::map<std::int64_t, std::int64_t> remap_;
    std::int64_t collections_ = 0, folders_ = 0, requests_ = 0, presets_ = 0, environments_ = 0, warnings_ = 0;
};

}  // namespace

// Goes by the type name alone and does not check for details. Two names are mapped to the
// application's spelling, and an unknown type passes through unchanged.
std::string intermediateAuthType(const std::optional<IntermediateAuth>& auth) {
    if (!auth) return "none";
    if (auth->Type == "aws" || auth->Type == "awsSigV4") return "awsSigV4";
    if (auth->Type == "apikey") return "apiKey";
    return auth->Type;
}

// No auth and an auth without usable details both give an empty string, so a reader does not meet
// a bare "{}".
std::string intermediateAuthConfigJSON(const std::optional<IntermediateAuth>& auth) {
    if (!auth) return {};
    const json o = authConfigObject(*auth);
    return o.empty() ? std::string() : jsonText(o);
}

// The text modes all collapse into "raw"; which of them it was survives in the content type. An
// unknown mode gives "none".
std::string intermediateBodyType(const std::optional<IntermediateBody>& body) {
    if (!body) return "none";
    const auto& m = body->Mode;
    if (m == "raw" || m == "xml" || m == "html" || m == "json" || m == "text") return "raw";
    if (m == "binary") return "binary";
    if (m == "graphql") return "graphql";
    if (m == "formdata") return "form_data";
    if (m == "urlencoded") return "x_www_form_urlencoded";
    return "none";
}

// A language set by the source wins over a guess from the text. GraphQL counts as "json" because
// its content is written as a JSON document. Form, binary and unknown modes have no content type
// here.
std::string intermediateBodyContentType(const std::optional<IntermediateBody>& body) {
    if (!body) return {};
    const auto& m = body->Mode;
    if (m == "raw") {
        const std::string language = body->language();
        return language.empty() ? contentTypeOfRawText(body->Raw) : contentTypeOfLanguage(language);
    }
    if (m == "xml" || m == "html" || m == "json" || m == "text") return m;
    if (m == "graphql") return "json";
    return {};
}

std::string intermediateBodyContent(const std::optional<IntermediateBody>& body) {
    if (!body) return {};
    if (body->Mode == "graphql" && body->GraphQL) {
        tolvo::common::OrderedJson o = {{"query", body->GraphQL->Query}};
        // As text: the variables are the user's to keep as written, also where they are JSON only
        // once their references are resolved ({"id": {{noteId}}}).
        if (!body->GraphQL->Variables.empty()) o["variables"] = body->GraphQL->Variables;
        return jsonText(o);
    }
    // Raw text takes precedence over the field list in this mode, while a multipart list with
    // entries is used whatever the raw text holds. All remaining cases, including GraphQL without
    // details, fall through to the raw text.
    if (body->Mode == "urlencoded" && body->Raw.empty() && !body->URLEncoded.empty())
        return formFieldsDocument(body->URLEncoded, false);
    if (body->Mode == "formdata" && !body->FormData.empty()) return formFieldsDocument(body->FormData, true);
    return body->Raw;
}

namespace {

// A path variable's value as it stands in the path: percent-encoded, unless it refers to a
// variable itself.
std::string pathValue(const std::string& value) {
    // Encoding the braces would make the reference unrecognizable, so a value containing one is
    // left entirely as written, the text around the reference included.
    return value.find("{{") != std::string::npos ? value : common::percentEncode(value);
}

// The path with each placeholder of a variable that has a value replaced by it: "{id}" (not a
// "{{id}}" reference) and a ":id" segment. Placeholders without a value stay as written.
std::string withPathVariables(std::string path, const std::vector<IntermediatePathVar>& variables) {
    for (const auto& v : variables) {
        // An empty key would search for "{}" and ":", and an empty value would delete the
        // placeholder from the path.
        if (v.Key.empty() || v.Value.empty()) continue;
        const std::string value = pathValue(v.Value);
        const std::string braced = "{" + v.Key + "}";
        for (std::size_t at = path.find(braced); at != std::string::npos; at = path.find(braced, at)) {
            // A brace on either side is enough to leave the match alone. In "/{{id}}" the search
            // finds "{id}" at 2, sees "{" at 1 and moves on. The bounds are tested first, so a
            // match at either end of the path does not read outside it.
            const bool reference = (at > 0 && path[at - 1] == '{') ||
                                   (at + braced.size() < path.size() && path[at + braced.size()] == '}');
            if (reference) {
                at += braced.size();
                continue;
            }
            path.replace(at, braced.size(), value);
            // Continues behind the inserted text. A value such as "{{id}}" for the key "id"
            // contains its own placeholder and would otherwise be found again.
            at += value.size();
        }
        const std::string colon = ":" + v.Key;
        for (std::size_t at = path.find(colon); at != std::string::npos; at = path.find(colon, at)) {
            const std::size_t end = at + colon.size();
            // The name has to fill a whole segment: with the key "id", "/:id/notes" matches but
            // "/:idx" does not, and with the key "80" the port in "host:80/" stays, since no slash
            // stands before the colon.
            const bool segment = at > 0 && path[at - 1] == '/' && (end == path.size() || path[end] == '/');
            if (!segment) {
                at = end;
                continue;
            }
            path.replace(at, colon.size(), value);
            at += value.size();
        }
    }
    return path;
}

}  // namespace

// The app's requests have no path variables of their own: the values the source gives them
// are put into the path, so the request as imported sends what its source describes.
std::string intermediateBaseURL(const std::optional<IntermediateURL>& url) {
    if (!url) return {};
    // The fragment stays on the URL; only the path takes the variables' values.
    const std::string base = baseOfRawUrl(url->Raw);
    // Cutting at "#" first also lets ":id" in "/notes/:id#top" count as the last segment, which
    // ends at the end of the path.
    const auto hash = base.find('#');
    // As a length, npos takes the whole string; as a start it would throw, hence the test before
    // the second substr.
    return withPathVariables(base.substr(0, hash), url->Variables) +
           (hash == std::string::npos ? std::string() : base.substr(hash));
}

// Keeps the listed entries first and in their order, then appends unmatched pairs from the raw
// URL. A list with a=1 and a URL ending in "?a=1&a=1&b=2" gives a=1, a=1, b=2: the first pair uses
// up the entry and the other two are added.
std::vector<IntermediateQueryParam> intermediateQueryParams(const IntermediateURL& url) {
    std::vector<IntermediateQueryParam> params = url.Query;
    // A pair of the URL's own query that the list already holds (written alike, or alike once
    // both are decoded) is not added twice; each entry of the list stands for one pair. The URL
    // shows how the pair was written, escapes and a key without "=" included, and that is what
    // a send of the imported request has to repeat.
    std::vector<bool> matched(params.size(), false);
    // Compares the written forms first, so text that does not decode can still match itself.
    // Otherwise both sides must decode: "a b" equals "a%20b".
    const auto same = [](const std::string& listed, const std::string& written) {
        if (listed == written) return true;
        const auto a = common::percentDecode(listed, true);
        const auto b = common::percentDecode(written, true);
        return a && b && *a == *b;
    };
    for (auto& pair : queryPairsOfRawUrl(url.Raw)) {
        bool found = false;
        // Compares with the untouched list rather than `params`, whose entries are rewritten and
        // which grows during the loop. The listed entries keep their indexes in both, and
        // `matched` covers just those.
        for (std::size_t i = 0; i < url.Query.size() && !found; ++i) {
            if (matched[i] || !same(url.Query[i].Key, pair.key) || !same(url.Query[i].Value, pair.value)) continue;
            // Only key, value and flag are taken over, so an entry the source lists as disabled
            // stays disabled even though the URL contains it.
            matched[i] = found = true;
            // A list that holds the pair decoded (HAR's queryString) takes it as the URL wrote it.
            params[i].Key = pair.key;
            params[i].Value = pair.value;
            if (pair.flag) params[i].Flag = true;
        }
        if (!found) params.push_back({"", 0, std::move(pair.key), std::move(pair.value), true, "", pair.flag});
    }
    // A flag is a key written without "=", which rules out a value. An entry with an empty value
    // keeps its flag, so "?a" and "?a=" stay distinct.
    for (auto& p : params)
        if (!p.Value.empty()) p.Flag = false;
    return params;
}

// The line breaks keep the three parts apart in the hashed text. Groups of 8, 4, 4, 4 and 12 use
// the first 32 of the hash's 64 hex digits. Changing the text or the grouping would give existing
// rows new ids at the next conversion.
std::string rowId(std::int64_t owner, std::string_view kind, std::size_t index) {
    const std::string hash = common::asciiUpper(
        common::sha256Hex(std::to_string(owner) + "\n" + std::string(kind) + "\n" + std::to_string(index)));
    return hash.substr(0, 8) + "-" + hash.substr(8, 4) + "-" + hash.substr(12, 4) + "-" + hash.substr(16, 4) + "-" +
           hash.substr(20, 12);
}

// The counter is shared through a pointer because std::function copies its target: copies continue
// one sequence instead of each repeating the same ids. The id depends on how many were drawn
// before it, so the order of draws must stay the same for a repeatable result.
std::function<std::int64_t()> idsDerivedFrom(std::string_view input) {
    auto seed = std::make_shared<const std::string>(common::sha256Hex(input));
    auto drawn = std::make_shared<std::uint64_t>(0);
    return [seed, drawn] {
        const std::string hash = common::sha256Hex(*seed + ":" + std::to_string(++*drawn));
        // Sixteen hex digits fill 64 bits, and the mask keeps the lower 62. Adding 1 gives a range
        // from 1 to 2^62, which fits a signed 64-bit integer and leaves out 0, the value assignID
        // reads as no id.
        const std::uint64_t bits = std::stoull(hash.substr(0, 16), nullptr, 16) & 0x3FFFFFFFFFFFFFFFULL;
        return static_cast<std::int64_t>(bits) + 1;
    };
}

// Both refusals come before the writer exists, so they leave the stream untouched. Later errors
// can leave a stream without a summary line, which is how a reader can tell it is incomplete.
std::optional<std::string> ToNDJSON(const ParseResult* result, std::ostream& out, std::function<std::int64_t()> newId) {
    if (!result) return "no data to convert";
    if (!result->Collection && result->Environments.empty()) return "no collection or environments to convert";
    StreamWriter w(out, newId ? std::move(newId) : std::function<std::int64_t()>(snowflake::Generate));
    if (result->Collection) {
        if (auto e = w.collection(*result->Collection, true)) return e;
    }
    for (const auto& extra : result->ExtraCollections) {
        // Null entries are skipped and not counted, so they leave no gap in the order of the
        // collections.
        if (!extra) continue;
        if (auto e = w.collection(*extra, false)) return e;
    }
    for (const auto& env : result->Environments) {
        if (auto e = w.environment(env)) return e;
    }
    for (const auto& warning : result->Warnings) {
        if (auto e = w.warning(warning)) return e;
    }
    return w.summary();
}

}  // namespace tolvo::cli::convert
