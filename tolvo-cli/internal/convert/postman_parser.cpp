/*
 * Reads Postman collections and environments into the intermediate model in two passes. The check
 * functions first walk the document and raise DecodeError where a declared field has the wrong
 * kind; the convert functions then build the result and count on that walk having passed. Parse
 * hands the parsed JSON to ParseDocument, which runs both passes and turns a DecodeError into a
 * failure text. Headers, URLs and descriptions stay outside the strict walk and are read
 * leniently: a value of an unexpected kind is skipped or counts as empty. The ParseResult is
 * passed down the recursion so that nested bodies can add warnings.
 */
#include "internal/convert/postman_parser.h"

#include <algorithm>
#include <optional>

#include "common/http/oauth2_client_auth.h"
#include "common/text/ascii_case.h"
#include "common/text/base64.h"
#include "internal/convert/format_names.h"
#include "internal/convert/text_util.h"
#include "internal/output/number_text.h"

namespace tolvo::cli::convert {

namespace {

// These are compared with a lowered header name, so an entry holding a capital letter would match
// nothing.
const std::vector<std::string> kApiKeyHeaderNames = {"x-api-key", "api-key",      "api_key",
                                                     "apikey",    "x-auth-token", "x-access-token"};

bool isApiKeyHeader(const std::string& name) {
    const std::string lower = common::asciiLower(name);
    for (const auto& n : kApiKeyHeaderNames) {
        if (lower == n) return true;
    }
    return false;
}

// A description is either plain text or an object with the text under "content". Null and every
// other shape give an empty text instead of failing the import.
std::string descriptionText(const Json* value) {
    if (!value) return {};
    if (value->is_string()) return value->get<std::string>();
    if (value->is_object()) {
        const auto it = value->find("content");
        if (it != value->end() && it->is_string()) return it->get<std::string>();
    }
    return {};
}

// A missing key and a value that is not a string both come out as an empty text. It serves the
// parts the check pass does not visit, where a strange value must not stop the import.
std::string lenientText(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Reading the typed records: every declared field must have its kind even
// when it is not used.
void checkKV(const Json& kv) {
    requireObject(kv, "auth parameter");
    // The "value" is not checked, because getStringValue later turns any JSON kind into text.
    textOf(kv, "key");
    textOf(kv, "type");
}

// Schema v2.1 writes a scheme's parameters as a list of key/value items,
// v2.0 as an object of them; both are read.
void checkAuthRecord(const Json& auth) {
    requireObject(auth, "\"auth\"");
    textOf(auth, "type");
    for (const char* scheme :
         {"apikey", "awsv4", "basic", "bearer", "digest", "hawk", "jwt", "ntlm", "oauth1", "oauth2"}) {
        const Json* params = member(auth, scheme);
        // The object form needs no closer look, since kvValue finds a name in it directly and
        // renders any value as text. In the list form kvValue reads "key" from each entry with
        // textOf, so each entry has to be checked first.
        if (!params || params->is_object()) continue;
        requireList(*params, "\"" + std::string(scheme) + "\"");
        for (const auto& kv : *params) checkKV(kv);
    }
}

void checkFormItems(const Json* list) {
    if (!list) return;
    for (const auto& f : *list) {
        requireObject(f, "form item");
        // "src" is left out here: it may be a string or a list, and convertFormItems tests its
        // kind itself.
        textOf(f, "key");
        textOf(f, "value");
        textOf(f, "type");
        boolOf(f, "disabled");
        textOf(f, "contentType");
    }
}

void checkBody(const Json& body) {
    requireObject(body, "\"body\"");
    // The values read are dropped; the calls matter for the DecodeError they raise. The fields of
    // all modes are checked whichever mode is named, so a badly typed "graphql" also stops a body
    // whose mode is "raw".
    textOf(body, "mode");
    textOf(body, "raw");
    checkFormItems(listOf(body, "formdata"));
    checkFormItems(listOf(body, "urlencoded"));
    if (const Json* file = objectOf(body, "file")) {
        textOf(*file, "src");
        textOf(*file, "content");
    }
    if (const Json* g = objectOf(body, "graphql")) {
        textOf(*g, "query");
        textOf(*g, "variables");
    }
    boolOf(body, "disabled");
}

void checkRequest(const Json& request) {
    requireObject(request, "\"request\"");
    textOf(request, "method");
    // "url" and "header" are not checked, since each has more than one accepted shape; convertURL
    // and convertHeaders sort those out.
    if (const Json* body = member(request, "body")) checkBody(*body);
    if (const Json* auth = member(request, "auth")) checkAuthRecord(*auth);
}

void checkEvents(const Json* events) {
    if (!events) return;
    for (const auto& e : *events) {
        requireObject(e, "event");
        textOf(e, "listen");
        boolOf(e, "disabled");
        if (const Json* s = objectOf(e, "script")) {
            // "exec" is missing from this list because it may be one string or a list of lines,
            // which extractScriptSource tells apart.
            for (const char* k : {"id", "type", "name", "src"}) textOf(*s, k);
        }
    }
}

void checkVariables(const Json* vars) {
    if (!vars) return;
    for (const auto& v : *vars) {
        requireObject(v, "variable");
        // "value" is not in the list: a variable may hold any JSON kind, and convertVariables
        // stores its text.
        for (const char* k : {"id", "key", "type", "name"}) textOf(v, k);
        boolOf(v, "disabled");
        boolOf(v, "system");
    }
}

// Declared ahead because checkItem and checkItems call each other, one folder level per round; a
// missing list ends the descent.
void checkItems(const Json* items, int depth);

void checkItem(const Json& item, int depth) {
    requireObject(item, "item");
    textOf(item, "name");
    checkItems(listOf(item, "item"), depth + 1);
    if (const Json* r = member(item, "request")) checkRequest(*r);
    if (const Json* responses = listOf(item, "response")) {
        for (const auto& resp : *responses) {
            requireObject(resp, "response");
            textOf(resp, "id");
            textOf(resp, "name");
            textOf(resp, "status");
            intOf(resp, "code");
            textOf(resp, "body");
            // The request saved with an example passes the same check as a live one, so
            // convertExamples can read its method and body with the strict helpers.
            if (const Json* r = member(resp, "originalRequest")) checkRequest(*r);
        }
    }
    checkEvents(listOf(item, "event"));
    if (const Json* auth = member(item, "auth")) checkAuthRecord(*auth);
}

void checkItems(const Json* items, int depth) {
    if (!items) return;
    for (const auto& item : *items) checkItem(item, depth);
}

void checkCollection(const Json& doc) {
    requireObject(doc, "collection");
    if (const Json* info = objectOf(doc, "info")) {
        for (const char* k : {"_postman_id", "name", "schema", "version"}) textOf(*info, k);
    }
    // The walk covers the whole tree before anything is converted, so one badly typed field deep
    // in a folder fails the import and no partial collection is returned.
    checkItems(listOf(doc, "item"), 0);
    checkVariables(listOf(doc, "variable"));
    if (const Json* auth = member(doc, "auth")) checkAuthRecord(*auth);
    checkEvents(listOf(doc, "event"));
}

// Converting, once the document is known to be well-typed.

std::string extractScriptSource(const Json* exec) {
    // The lines ["a", "b"] become the text "a", a line break and "b". Lines that are not strings
    // are skipped, and any shape other than a string or a list gives an empty script.
    if (!exec) return {};
    if (exec->is_string()) return exec->get<std::string>();
    if (!exec->is_array()) return {};
    std::vector<std::string> lines;
    for (const auto& line : *exec) {
        if (line.is_string()) lines.push_back(line.get<std::string>());
    }
    return join(lines, "\n");
}

// Fills the two script slots of a collection, folder or request. A slot is written only when a
// usable script for it is found, so the caller's empty optional stays empty otherwise.
void applyEvents(const Json* events, std::optional<IntermediateScript>& pre, std::optional<IntermediateScript>& post) {
    if (!events) return;
    for (const auto& e : *events) {
        if (boolOf(e, "disabled")) continue;
        const Json* script = member(e, "script");
        auto s = javascriptScript(extractScriptSource(script ? member(*script, "exec") : nullptr));
        // Skipping here, before the assignments below, keeps an event without a usable script from
        // replacing one that an earlier event has set.
        if (!s) continue;
        const std::string listen = textOf(e, "listen");
        // A "test" script runs after the response and so becomes the post script. When several
        // events listen for the same moment, the last one wins. The two moves cannot both happen,
        // as "listen" equals at most one of the names.
        if (listen == "test") post = std::move(s);
        if (listen == "prerequest") pre = std::move(s);
    }
}

// Accepts both shapes of a header block, a list of objects or one text with a header per line.
// Order and duplicates are kept; null and other shapes give no headers.
std::vector<IntermediateHeader> convertHeaders(const Json* value) {
    std::vector<IntermediateHeader> headers;
    if (!value) return headers;
    if (value->is_array()) {
        for (const auto& h : *value) {
            if (!h.is_object()) continue;
            IntermediateHeader header;
            header.Key = lenientText(h, "key");
            header.Value = lenientText(h, "value");
            const auto d = h.find("disabled");
            // A header is on unless "disabled" is exactly the boolean true, so a missing flag or
            // one of another kind leaves it enabled.
            header.Enabled = !(d != h.end() && d->is_boolean() && d->get<bool>());
            header.Description = descriptionText(h.contains("description") ? &h["description"] : nullptr);
            headers.push_back(std::move(header));
        }
    } else if (value->is_string()) {
        for (const auto& raw : split(value->get<std::string>(), "\n")) {
            const std::string line = trim(raw);
            // Only the first colon splits the line: "Host: example:8080" gives the key "Host" and
            // the value "example:8080". Blank lines and lines without a colon are dropped.
            const auto colon = line.find(':');
            if (line.empty() || colon == std::string::npos) continue;
            IntermediateHeader header;
            header.Key = trim(line.substr(0, colon));
            header.Value = trim(line.substr(colon + 1));
            header.Enabled = true;
            headers.push_back(std::move(header));
        }
    }
    return headers;
}

// A single string becomes one part and is not split, so the host "api.example" stays one element
// while ["api", "example"] gives two. List entries that are not strings are left out.
std::vector<std::string> textParts(const Json& o, const char* key) {
    std::vector<std::string> parts;
    const auto it = o.find(key);
    if (it == o.end()) return parts;
    if (it->is_string()) parts.push_back(it->get<std::string>());
    if (it->is_array()) {
        for (const auto& p : *it) {
            if (p.is_string()) parts.push_back(p.get<std::string>());
        }
    }
    return parts;
}

bool disabledFlag(const Json& o) {
    const auto d = o.find("disabled");
    return d != o.end() && d->is_boolean() && d->get<bool>();
}

// A key that is present with null gives a pointer to that null, not nullptr, so callers have to
// test the kind of what they get.
const Json* find(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

std::optional<IntermediateURL> convertURL(const Json* url) {
    if (!url || url->is_null()) return std::nullopt;
    IntermediateURL out;
    if (url->is_string()) {
        // A URL given as plain text is kept whole in Raw and returned at once; its query is not
        // taken apart here, unlike that of the object form below.
        out.Raw = url->get<std::string>();
        return out;
    }
    if (!url->is_object()) return std::nullopt;
    out.Raw = lenientText(*url, "raw");
    out.Protocol = lenientText(*url, "protocol");
    out.Port = lenientText(*url, "port");
    out.Host = textParts(*url, "host");
    out.Path = textParts(*url, "path");
    if (const Json* query = find(*url, "query"); query && query->is_array()) {
        for (const auto& q : *query) {
            if (!q.is_object()) continue;
            // Postman writes a key that stood without "=" with a null value.
            const Json* value = find(q, "value");
            // The last field marks a key that stood without "=". {"key": "a", "value": null} sets
            // it and {"key": "a", "value": ""} does not, though the stored value is empty in both
            // cases.
            out.Query.push_back({"", 0, lenientText(q, "key"), lenientText(q, "value"), !disabledFlag(q),
                                 descriptionText(find(q, "description")), !value || value->is_null()});
        }
    }
    // The raw text is consulted only when the "query" list gave nothing, because otherwise each
    // parameter would be entered twice. Disabled entries count as present too, so they are not
    // replaced by the raw ones.
    if (out.Query.empty() && contains(out.Raw, "?")) {
        for (auto& pair : queryPairsOfRawUrl(out.Raw))
            out.Query.push_back({"", 0, pair.key, pair.value, true, "", pair.flag});
    }
    if (const Json* vars = find(*url, "variable"); vars && vars->is_array()) {
        for (const auto& v : *vars) {
            if (!v.is_object()) continue;
            // The value passes through getStringValue rather than lenientText, so a number or
            // boolean given for a path variable is kept as text.
            out.Variables.push_back({"", 0, lenientText(v, "key"), getStringValue(find(v, "value")),
                                     descriptionText(find(v, "description"))});
        }
    }
    return out;
}

std::vector<IntermediateFormItem> convertFormItems(const Json* list) {
    std::vector<IntermediateFormItem> items;
    if (!list) return items;
    for (const auto& f : *list) {
        IntermediateFormItem item;
        // The strict reads rely on checkFormItems having visited this same list; "description" and
        // "src" were not checked there and are read by kind.
        item.Key = textOf(f, "key");
        item.Value = textOf(f, "value");
        item.Type = textOf(f, "type");
        item.Enabled = !boolOf(f, "disabled");
        item.Description = descriptionText(find(f, "description"));
        item.ContentType = textOf(f, "contentType");
        if (const Json* src = find(f, "src")) {
            if (src->is_string()) item.Src = src->get<std::string>();
            // For a list of files the first path is taken, and only if it is a string. An empty
            // list leaves Src empty.
            if (src->is_array() && !src->empty() && (*src)[0].is_string()) item.Src = (*src)[0].get<std::string>();
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Returns nothing only when the request has no body at all. A body with an absent or unknown mode
// still gives a value, with the mode "none". The path serves only to place a warning.
std::optional<IntermediateBody> convertBody(const Json* body, const std::string& path, ParseResult& result) {
    if (!body) return std::nullopt;
    IntermediateBody out;
    const std::string mode = textOf(*body, "mode");
    if (mode == "raw") {
        out.Mode = "raw";
        // The text is kept as it is; nothing reads it as JSON (a sorted copy of a wide body cost
        // more than the whole rest of the import).
        out.Raw = textOf(*body, "raw");
        if (const Json* options = find(*body, "options"); options && options->is_object()) {
            if (const Json* raw = find(*options, "raw"); raw && raw->is_object()) {
                // The language is carried along only when it is named, so Options stays unset for
                // a raw body that does not say what it holds.
                const std::string language = lenientText(*raw, "language");
                if (!language.empty()) out.Options = {{"language", language}};
            }
        }
    } else if (mode == "urlencoded") {
        out.Mode = "urlencoded";
        out.URLEncoded = convertFormItems(listOf(*body, "urlencoded"));
    } else if (mode == "formdata") {
        out.Mode = "formdata";
        out.FormData = convertFormItems(listOf(*body, "formdata"));
    } else if (mode == "graphql") {
        out.Mode = "graphql";
        if (const Json* g = objectOf(*body, "graphql"))
            out.GraphQL = IntermediateGraphQL{textOf(*g, "query"), textOf(*g, "variables"), ""};
    } else if (mode == "file") {
        // The body is the file Postman names: it stays the request's file to send.
        out.Mode = "binary";
        if (const Json* file = objectOf(*body, "file")) out.Raw = textOf(*file, "src");
        // With a "src" the file can be sent later, so there is nothing to warn about. Without one
        // the warning names the place, for example "/item[2]/item[0]/body".
        if (out.Raw.empty())
            result.Warnings.push_back({"unsupported_feature", "", path + "/body",
                                       "Binary file upload body type has limited portability", nullptr});
    } else {
        out.Mode = "none";
    }
    return out;
}

// Looks up one auth parameter in either schema form and gives its text, or an empty text when it
// is absent. In the list form the first entry with the key wins.
std::string kvValue(const Json* params, const char* key) {
    if (!params) return {};
    if (params->is_object()) return getStringValue(find(*params, key));
    for (const auto& kv : *params) {
        if (textOf(kv, "key") == key) return getStringValue(find(kv, "value"));
    }
    return {};
}

std::optional<IntermediateAuth> convertAuth(const Json* auth) {
    if (!auth) return std::nullopt;
    const std::string type = textOf(*auth, "type");
    IntermediateAuth out;
    // "No auth" is a choice of its own: the node does not inherit its parent's credentials.
    if (type == "noauth") {
        out.Type = "none";
        return out;
    }
    // The parameters lie under a member named like the type itself, for example "bearer". The
    // lambda below is called only in branches for schemes that checkAuthRecord has checked, which
    // is what makes the strict reads in kvValue hold.
    const Json* l = type.empty() ? nullptr : member(*auth, type);
    const auto v = [&](const char* key) { return kvValue(l, key); };
    if (type == "bearer") {
        out.Type = "bearer", out.Bearer = AuthBearer{v("token")};
    } else if (type == "basic") {
        out.Type = "basic", out.Basic = AuthBasic{v("username"), v("password")};
    } else if (type == "apikey") {
        out.Type = "apikey", out.APIKey = AuthAPIKey{v("key"), v("value"), v("in")};
    } else if (type == "digest") {
        out.Type = "digest", out.Digest = AuthDigest{v("username"), v("password"), v("realm"), v("algorithm")};
    } else if (type == "oauth1") {
        out.Type = "oauth1";
        out.OAuth1 = AuthOAuth1{v("consumerKey"), v("consumerSecret"),  v("token"),
                                v("tokenSecret"), v("signatureMethod"), v("realm")};
    } else if (type == "oauth2") {
        out.Type = "oauth2";
        AuthOAuth2 o;
        // Postman's names of the grants are stored under ours; without one Postman uses the
        // authorization code.
        const std::string grant = v("grant_type");
        o.GrantType = grant.empty() ? std::string("authorization_code") : common::oauth2CanonicalGrant(grant);
        o.AuthURL = v("authUrl"), o.TokenURL = v("accessTokenUrl"), o.ClientID = v("clientId");
        o.ClientSecret = v("clientSecret"), o.Scope = v("scope"), o.AccessToken = v("accessToken");
        o.RefreshToken = v("refreshToken"), o.TokenPrefix = v("headerPrefix"), o.AddTokenTo = v("addTokenTo");
        // Every setting the source holds: the redirect address, the password grant's user, the
        // browser choice and the type of the stored token.
        o.RedirectURI = v("redirect_uri"), o.Username = v("username"), o.Password = v("password");
        // getStringValue writes the boolean true as "true", so the flag is recognized both as a
        // JSON boolean and as text; anything else, a missing value included, counts as false.
        o.UseBrowserForAuth = v("useBrowser") == "true";
        o.TokenType = v("tokenType");
        // Postman sends the client as HTTP Basic unless told to put it in the body.
        o.ClientAuthentication = v("client_authentication") == common::kOAuth2ClientAuthBody
                                     ? std::string(common::kOAuth2ClientAuthBody)
                                     : std::string(common::kOAuth2ClientAuthHeader);
        out.OAuth2 = o;
    } else if (type == "hawk") {
        out.Type = "hawk",
        out.Hawk = AuthHawk{v("authId"), v("authKey"), v("algorithm"), v("extraData"), v("app"), v("delegation")};
    } else if (type == "awsv4") {
        out.Type = "awsSigV4";
        out.AWSSigV4 = AuthAWSSigV4{v("accessKey"), v("secretKey"), v("region"), v("service"), v("sessionToken")};
    } else if (type == "ntlm") {
        out.Type = "ntlm", out.NTLM = AuthNTLM{v("username"), v("password"), v("domain")};
    } else if (type == "jwt") {
        out.Type = "jwt";
        AuthJWT j;
        j.Secret = v("secret"), j.Algorithm = v("algorithm"), j.Payload = v("payload"), j.HeaderName = v("headerName");
        j.Prefix = v("headerPrefix"), j.SecretIsBase64 = v("isSecretBase64Encoded") == "true";
        out.JWT = j;
    } else if (type == "inherit") {
        out.Type = "inherit";
    } else {
        // An empty or unknown type ends up as "none" instead of an absent auth, so convertRequest
        // will not search the headers of such a request for credentials.
        out.Type = "none";
    }
    return out;
}

// The header an auth scheme itself writes when the request is sent; none for a scheme that
// writes no header of its own (inherit, an API key in the query).
std::optional<std::string> headerWrittenBy(const IntermediateAuth& auth) {
    const std::string& t = auth.Type;
    if (t == "none" || t == "inherit") return std::nullopt;
    if (t == "apikey") {
        // An API key without a name writes no header. Any place other than "query", an empty one
        // included, is treated as a header.
        if (!auth.APIKey || auth.APIKey->Key.empty() || auth.APIKey->In == "query") return std::nullopt;
        return common::asciiLower(auth.APIKey->Key);
    }
    if (t == "jwt" && auth.JWT && !auth.JWT->HeaderName.empty()) return common::asciiLower(auth.JWT->HeaderName);
    // Reached by every remaining type, and by a JWT that names no header of its own.
    return std::string("authorization");
}

// Only the header the chosen auth writes is folded into it; any other header (an extra key
// beside a Bearer token) stays a header of the request.
std::vector<IntermediateHeader> removeHeaderOfAuth(const std::vector<IntermediateHeader>& headers,
                                                   const IntermediateAuth& auth) {
    const auto written = headerWrittenBy(auth);
    if (!written) return headers;
    std::vector<IntermediateHeader> kept;
    for (const auto& h : headers) {
        // The written name is already lower case, so only the request's own key needs lowering.
        // Every header of that name goes, not just the first.
        if (common::asciiLower(h.Key) != *written) kept.push_back(h);
    }
    return kept;
}

// Takes the first header that can be read as credentials out of the list and returns it as an
// auth. The other headers keep their order, including later ones that would also have matched.
std::optional<IntermediateAuth> extractAuthFromHeaders(std::vector<IntermediateHeader>& headers) {
    std::optional<IntermediateAuth> auth;
    std::vector<IntermediateHeader> kept;
    for (const auto& h : headers) {
        if (!auth && common::asciiLower(h.Key) == "authorization") {
            // The assignment is intended. When the value has a scheme that is not understood, auth
            // stays empty, the header falls through to the kept ones, and a later API key header
            // can still be chosen.
            if ((auth = parseAuthorizationHeader(h.Value))) continue;
        } else if (!auth && isApiKeyHeader(h.Key)) {
            IntermediateAuth a;
            a.Type = "apikey";
            // The key keeps the spelling it had in the request, because lowering is used only for
            // the comparison.
            a.APIKey = AuthAPIKey{h.Key, h.Value, "header"};
            auth = a;
            continue;
        }
        kept.push_back(h);
    }
    headers = std::move(kept);
    return auth;
}

// Serves collections and environments alike; both run checkVariables on the list first. A missing
// list gives no variables.
std::vector<IntermediateVariable> convertVariables(const Json* vars) {
    std::vector<IntermediateVariable> out;
    if (!vars) return out;
    for (const auto& v : *vars) {
        IntermediateVariable var;
        var.Key = textOf(v, "key");
        var.Value = getStringValue(find(v, "value"));
        const std::string type = textOf(v, "type");
        // Three type names are carried over as they are; any other, such as "string" or an empty
        // one, is stored as "default".
        var.Type = type == "number" || type == "boolean" || type == "secret" ? type : "default";
        var.Secret = type == "secret";
        var.Enabled = !boolOf(v, "disabled");
        var.Description = descriptionText(find(v, "description"));
        out.push_back(std::move(var));
    }
    return out;
}

// Turns saved responses into examples. The request of an example is set only when the source holds
// an "originalRequest".
std::vector<IntermediateExample> convertExamples(const Json* responses) {
    std::vector<IntermediateExample> out;
    if (!responses) return out;
    for (const auto& r : *responses) {
        IntermediateExample ex;
        ex.Name = textOf(r, "name");
        ex.Response =
            IntermediateExampleResponse{intOf(r, "code"), convertHeaders(find(r, "header")), textOf(r, "body")};
        if (const Json* orig = member(r, "originalRequest")) {
            IntermediateExampleRequest req;
            req.Method = textOf(*orig, "method");
            if (const Json* url = find(*orig, "url")) {
                if (url->is_string()) req.URL = url->get<std::string>();
                // An example stores its URL as one text, so of the object form only "raw" is used
                // and the query and variable lists are not read.
                if (url->is_object()) req.URL = lenientText(*url, "raw");
            }
            req.Headers = convertHeaders(find(*orig, "header"));
            if (const Json* body = member(*orig, "body")) req.Body = textOf(*body, "raw");
            ex.Request = req;
        }
        out.push_back(std::move(ex));
    }
    return out;
}

// What a collection, folder or request says of how its requests travel: the nearest one's
// key wins, as Postman reads them.
Json behaviorOf(const Json& entry, const Json& inherited) {
    // The inherited settings are copied and then overwritten key by key. With {"followRedirects":
    // false, "strictSSL": false} inherited and {"strictSSL": true} of its own, an entry ends up
    // with followRedirects false and strictSSL true.
    Json merged = inherited;
    const auto own = entry.is_object() ? entry.find("protocolProfileBehavior") : entry.end();
    if (own != entry.end() && own->is_object())
        for (auto it = own->begin(); it != own->end(); ++it) merged[it.key()] = it.value();
    return merged;
}

// The request settings the behavior names that have one of their own here. "maxRedirects" 0
// follows none; a TLS range is taken only when the disabled protocols leave one end of TLS 1.2
// to 1.3 (the versions below are never offered). Cookies, URL encoding, body pruning and the
// like have no request setting: they are left as they are.
IntermediateRequestSettings settingsOfBehavior(const Json& b) {
    IntermediateRequestSettings s;
    // Returns nothing for a missing key or a value that is not a boolean, so the setting stays
    // untouched instead of being forced to false.
    const auto flagOf = [&](const char* key) -> std::optional<bool> {
        const auto it = b.find(key);
        if (it == b.end() || !it->is_boolean()) return std::nullopt;
        return it->get<bool>();
    };
    if (const auto follow = flagOf("followRedirects")) s.FollowRedirects = *follow;
    if (const auto it = b.find("maxRedirects"); it != b.end() && it->is_number()) {
        const double hops = it->get<double>();
        // Only NaN differs from itself. Such a value is left out before the cast to int below,
        // which has no defined result for it.
        if (hops == hops) {
            // This comes after "followRedirects" and overrides it: {"followRedirects": true,
            // "maxRedirects": 0} ends with redirects off. Negative numbers and fractions below 1
            // do the same.
            if (hops < 1) {
                s.FollowRedirects = false;
            } else {
                // The bound is applied while the number is still a double, since casting a value
                // too large for an int is undefined. A fraction is cut off, so 3.7 becomes 3.
                s.Transport.maxRedirects = static_cast<int>(std::min(hops, double{kMaxRedirectsBound}));
            }
        }
    }
    if (const auto strict = flagOf("strictSSL")) s.VerifySsl = *strict;
    if (const auto it = b.find("tlsDisabledProtocols"); it != b.end() && it->is_array()) {
        bool without12 = false, without13 = false;
        for (const auto& p : *it) {
            if (!p.is_string()) continue;
            const std::string name = common::asciiLower(p.get<std::string>());
            without12 = without12 || name == "tlsv1_2" || name == "tlsv1.2";
            without13 = without13 || name == "tlsv1_3" || name == "tlsv1.3";
        }
        // Disabling only "TLSv1_2" raises the minimum to "tls13", and disabling only "TLSv1_3"
        // lowers the maximum to "tls12". When both are disabled no range is left to express, and
        // neither limit is set.
        if (without12 && !without13) s.Transport.tlsMinimum = "tls13";
        if (without13 && !without12) s.Transport.tlsMaximum = "tls12";
    }
    return s;
}

IntermediateItem convertRequest(const Json& entry, const std::string& path, ParseResult& result, const Json& behavior) {
    // The pointer is used without a test because convertItems calls this only after finding a
    // "request" in the entry.
    const Json& request = *member(entry, "request");
    IntermediateItem item;
    item.Type = "request";
    item.Name = textOf(entry, "name");
    item.Description = descriptionText(find(entry, "description"));
    item.Method = common::asciiUpper(textOf(request, "method"));
    item.URL = convertURL(find(request, "url"));
    item.Headers = convertHeaders(find(request, "header"));
    item.Auth = convertAuth(member(request, "auth"));
    // A request set to no auth keeps its headers as written, an Authorization header included.
    if (!item.Auth) {
        // The headers have to be converted before this point, as the call both reads and edits the
        // list: a header that becomes the auth is removed from it.
        item.Auth = extractAuthFromHeaders(item.Headers);
    } else {
        item.Headers = removeHeaderOfAuth(item.Headers, *item.Auth);
    }
    item.Body = convertBody(member(request, "body"), path, result);
    item.Examples = convertExamples(listOf(entry, "response"));
    applyEvents(listOf(entry, "event"), item.PreScript, item.PostScript);
    // The entry's own behavior is merged over what its folders and the collection have passed
    // down, and only the merged result is turned into settings.
    item.Settings = settingsOfBehavior(behaviorOf(entry, behavior));
    return item;
}

// Converts one level of the tree and calls itself for folders. Path holds the position in the
// source, such as "/item[2]/item[0]", and behavior is what the levels above have merged so far.
std::vector<IntermediateItem> convertItems(const Json* items, const std::string& parentPath, ParseResult& result,
                                           const Json& behavior) {
    std::vector<IntermediateItem> out;
    if (!items) return out;
    for (std::size_t i = 0; i < items->size(); ++i) {
        const Json& entry = (*items)[i];
        const std::string path = parentPath + "/item[" + std::to_string(i) + "]";
        // An entry with a request is treated as a request even if it also lists children; those
        // children are then not converted.
        if (member(entry, "request")) {
            auto item = convertRequest(entry, path, result, behavior);
            // The order is the index in the source list, not in the output. If the second of three
            // entries is dropped, the remaining ones have 0 and 2, which still sorts them
            // correctly.
            item.SortOrder = static_cast<double>(i);
            out.push_back(std::move(item));
            continue;
        }
        const Json* children = listOf(entry, "item");
        // A folder without children produces no item, and neither does an entry that has no
        // request and no list.
        if (!children || children->empty()) continue;
        IntermediateItem folder;
        folder.Type = "folder";
        folder.Name = textOf(entry, "name");
        folder.Description = descriptionText(find(entry, "description"));
        folder.Auth = convertAuth(member(entry, "auth"));
        // Folders hold no request settings themselves, so their behavior only takes effect by
        // being merged here and handed to the requests below.
        folder.Items = convertItems(children, path, result, behaviorOf(entry, behavior));
        applyEvents(listOf(entry, "event"), folder.PreScript, folder.PostScript);
        folder.SortOrder = static_cast<double>(i);
        out.push_back(std::move(folder));
    }
    return out;
}

}  // namespace

// Gives any JSON value as text: null and a missing value are empty, while lists and objects become
// compact JSON. Numbers go through a double, so 1 and 1.0 read the same.
std::string getStringValue(const Json* value) {
    if (!value || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
    if (value->is_number()) return generalNumberText(value->get<double>());
    return compactJson(*value);
}

// Picks the first path piece that starts with "v" and contains a dot, for example "v2.1.0". An
// empty schema, or one without such a piece, gives "v2.1".
std::string extractSchemaVersion(const std::string& schema) {
    for (const auto& piece : split(schema, "/")) {
        if (!piece.empty() && piece[0] == 'v' && contains(piece, ".")) return piece;
    }
    return "v2.1";
}

// Understands the Bearer and Basic schemes, in any letter case. Nothing is returned for other
// schemes, and the caller then keeps the header as it was written.
std::optional<IntermediateAuth> parseAuthorizationHeader(const std::string& value) {
    const std::string v = trim(value);
    if (v.empty()) return std::nullopt;
    const std::string lower = common::asciiLower(v);
    // Lowering ASCII letters does not change the length, so the offsets 7 and 6, the lengths of
    // "bearer " and "basic ", also fit the original text, from which the token is cut with its
    // case intact.
    if (startsWith(lower, "bearer ") && !trimView(std::string_view(v).substr(7)).empty()) {
        IntermediateAuth a;
        a.Type = "bearer";
        a.Bearer = AuthBearer{trim(v.substr(7))};
        return a;
    }
    if (startsWith(lower, "basic ") && !trimView(std::string_view(v).substr(6)).empty()) {
        const std::string rest = trim(v.substr(6));
        IntermediateAuth a;
        a.Type = "basic";
        if (const auto decoded = common::base64Decode(rest); decoded && contains(*decoded, ":")) {
            // Only the first colon separates the two, because a password may contain colons:
            // "user:pa:ss" gives the user "user" and the password "pa:ss".
            const auto colon = decoded->find(':');
            a.Basic = AuthBasic{decoded->substr(0, colon), decoded->substr(colon + 1)};
        } else {
            // Text that does not decode to a pair, such as a variable placeholder, is kept whole
            // as the user name with an empty password.
            a.Basic = AuthBasic{rest, ""};
        }
        return a;
    }
    return std::nullopt;
}

// Recognizes a collection by the schema named in its "info" object. Invalid JSON and other
// documents give false rather than an error, so it can be tried on arbitrary input.
bool PostmanParser::CanParse(std::string_view data) const {
    auto doc = parseJson(data);
    if (!doc || !doc->is_object()) return false;
    const auto info = doc->find("info");
    if (info == doc->end() || !info->is_object()) return false;
    return contains(common::asciiLower(lenientText(*info, "schema")), kPostmanSchemaDomain);
}

// The text prefix is the same as in ParseDocument, so syntax errors and badly typed fields are
// reported alike.
Result<ParseResult> PostmanParser::Parse(std::string_view data) const {
    return parseJsonThen(data,
                         "failed to parse JSON content: ", [&](const Json& doc) { return ParseDocument(data, doc); });
}

Result<ParseResult> PostmanParser::ParseDocument(std::string_view, const Json& doc) const {
    try {
        // This has to come first: the conversions below dereference and iterate on the strength of
        // it.
        checkCollection(doc);
        const Json* info = objectOf(doc, "info");
        const std::string name = info ? textOf(*info, "name") : std::string();
        // A missing "info" also leaves the name empty and returns here, which is why info can be
        // dereferenced without a test from this line on.
        if (name.empty()) return fail("required field is missing: collection name is required");
        ParseResult result;
        const std::string schema = textOf(*info, "schema");
        result.Metadata = {{"postman_id", textOf(*info, "_postman_id")},
                           {"schema", schema},
                           {"source_format", "postman_v2.1"},
                           {"source_version", extractSchemaVersion(schema)}};
        IntermediateCollection c;
        c.Name = name;
        c.Description = descriptionText(find(*info, "description"));
        c.Variables = convertVariables(listOf(doc, "variable"));
        c.Auth = convertAuth(member(doc, "auth"));
        // The collection's own behavior, merged over an empty object, is the starting point that
        // folders and requests build on.
        c.Items = convertItems(listOf(doc, "item"), "", result, behaviorOf(doc, Json::object()));
        applyEvents(listOf(doc, "event"), c.PreScript, c.PostScript);
        result.Collection = std::move(c);
        return result;
    } catch (const DecodeError& e) {
        return fail(std::string("failed to parse JSON content: ") + e.what());
    }
}

// Reads an exported environment rather than a collection; the result holds one environment and no
// collection. A missing "values" list is accepted and gives an environment without variables.
Result<ParseResult> PostmanParser::ParseEnvironment(std::string_view data) const {
    try {
        const Json doc = parseJsonOrThrow(data);
        requireObject(doc, "environment");
        // These reads only check the kinds; of the listed fields just the name is used afterwards.
        for (const char* k :
             {"id", "name", "_postman_variable_scope", "_postman_exported_at", "_postman_exported_using"})
            textOf(doc, k);
        const Json* values = listOf(doc, "values");
        checkVariables(values);
        const std::string name = textOf(doc, "name");
        if (name.empty()) return fail("required field is missing: environment name is required");
        ParseResult result;
        // Replaces the empty object that ParseResult starts with by null, so a reader of the
        // metadata cannot assume an object here.
        result.Metadata = nullptr;
        IntermediateEnvironment env;
        env.Name = name;
        env.Variables = convertVariables(values);
        env.IsActive = true;
        result.Environments.push_back(std::move(env));
        return result;
    } catch (const DecodeError& e) {
        return fail(std::string("failed to parse JSON content: ") + e.what());
    }
}

}  // namespace tolvo::cli::convert
