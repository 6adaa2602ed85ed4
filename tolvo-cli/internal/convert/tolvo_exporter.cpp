/*
 * Turns the intermediate model of collections, items and environments into JSON documents and
 * encodes them as text with a file name. The exporting methods settle the options, then call the
 * build methods, which put an envelope of schema, version and `info` around the content and
 * descend through the item tree, where `convertItems` and `convertItem` call each other for nested
 * folders. Rows are masked while they are converted, whereas auth is first built in full and then
 * passed through `maskAuth`. The clock is the exporter's one piece of state, and it is asked again
 * for each envelope.
 */
#include "internal/convert/tolvo_exporter.h"

#include <ctime>

#include "common/secrets/secret_rules.h"
#include "common/text/utf8.h"
#include "internal/convert/format_names.h"
#include "internal/convert/request_settings_form.h"
#include "internal/convert/text_util.h"
#include "internal/output/json_text.h"

namespace tolvo::cli::convert {

namespace {

// The kind stands twice in the path: "collection" gives
// ".../collection/v1.0.0/collection.schema.json". `TolvoParser::CanParse` looks for the host
// followed by "/collection" or "/workspace", so a change to this order also changes which files
// are recognised.
std::string schemaUrl(const char* kind) {
    return "https://" + std::string(kSchemaHost) + "/" + kind + "/v1.0.0/" + kind + ".schema.json";
}

// The embedded JSON value of a text, or nothing when it is not valid JSON.
std::optional<Json> embedded(const std::string& text) {
    if (text.empty()) return std::nullopt;
    auto parsed = parseJson(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

// A value that is secret by the rule the application's masking follows, and that is no mere
// reference to a variable: a file for sharing leaves it out (empty), not written as a reference,
// which a reader would take for a variable to set.
bool leftOut(const ExportOptions& options, bool secret, const std::string& value) {
    return options.MaskSecrets && secret && !value.empty() && !common::onlyPlaceholders(value);
}

// `isSecret`: which rows' values are secret by their name (none: every row is kept).
Json headerList(const std::vector<IntermediateHeader>& headers, const ExportOptions* options = nullptr,
                bool (*isSecret)(std::string_view) = nullptr) {
    Json list = Json::array();
    for (const auto& h : headers) {
        const bool masked = options && isSecret && leftOut(*options, isSecret(h.Key), h.Value);
        Json o = {{"key", h.Key}, {"value", masked ? std::string() : h.Value}, {"enabled", h.Enabled}};
        putText(o, "description", h.Description);
        // The test uses the value from before masking. A row whose value was just emptied for
        // sharing therefore does not turn into a key without "=".
        putFlag(o, "flag", h.Flag && h.Value.empty());  // a query key written without "="
        list.push_back(std::move(o));
    }
    return list;
}

Json convertURL(const IntermediateURL& url, const ExportOptions& options) {
    // The work is done on a copy, so the model keeps its password. Passing `true` for `secret`
    // skips any judgement by name, and a password made only of placeholders still stays in the
    // text.
    std::string raw = url.Raw;
    // The password of "user:password@" is left out as a secret of the request's own.
    if (const auto span = common::urlPasswordSpan(raw);
        span && leftOut(options, true, raw.substr(span->offset, span->length)))
        raw.erase(span->offset, span->length);
    // Of this record the parser reads back "raw", "query" and "variables". The address itself thus
    // travels in "raw", and the split parts beside it do not restore it.
    Json o = {{"raw", raw}};
    putText(o, "protocol", url.Protocol);
    if (!url.Host.empty()) o["host"] = url.Host;
    putText(o, "port", url.Port);
    if (!url.Path.empty()) o["path"] = url.Path;
    // Without a "query" list the parser derives the rows from what follows "?" in "raw", so
    // leaving out an empty list does not mean that the URL has no query.
    if (!url.Query.empty()) o["query"] = headerList(url.Query, &options, common::isSecretParamName);
    if (!url.Variables.empty()) {
        Json vars = Json::array();
        for (const auto& v : url.Variables) {
            Json pv = {{"key", v.Key}, {"value", v.Value}};
            putText(pv, "description", v.Description);
            vars.push_back(std::move(pv));
        }
        o["variables"] = std::move(vars);
    }
    return o;
}

Json formItems(const std::vector<IntermediateFormItem>& items) {
    Json list = Json::array();
    for (const auto& f : items) {
        Json o = {{"key", f.Key}};
        putText(o, "value", f.Value);
        putText(o, "type", f.Type);
        // Written for true and false alike, so a switched-off row stays off without relying on a
        // reader's default.
        o["enabled"] = f.Enabled;
        putText(o, "description", f.Description);
        putText(o, "content_type", f.ContentType);
        putText(o, "src", f.Src);
        list.push_back(std::move(o));
    }
    return list;
}

Json withContent(const char* mode, const char* key, const std::string& text) {
    Json o = {{"mode", mode}};
    putText(o, key, text);
    return o;
}

// A JSON body: the value embedded for readers that take it as data, and the text as the user
// wrote it (spacing, key order, numbers of any size), which this tool's reader takes back.
std::optional<Json> jsonBody(const std::string& text) {
    // Gives nothing for empty or invalid JSON, such as {"id": {{noteId}}} with its unresolved
    // reference. The callers then store the body in "text" mode, and it comes back as raw text
    // with the language "text".
    auto json = embedded(text);
    if (!json) return std::nullopt;
    return Json{{"mode", "json"}, {"json", std::move(*json)}, {"text", text}};
}

// Folds the model's mode and language into a single file mode: "raw" with the language "xml"
// becomes {"mode": "xml", "xml": ...}, which the parser unfolds to "raw" plus language again. A
// raw body in any language other than xml, html or valid json is stored as "text".
Json convertBody(const IntermediateBody& body) {
    const std::string& m = body.Mode;
    const std::string language = body.language();
    if (m == "raw") {
        if (language == "xml") return withContent("xml", "xml", body.Raw);
        if (language == "html") return withContent("html", "html", body.Raw);
        if (language == "json") {
            if (auto json = jsonBody(body.Raw)) return std::move(*json);
        }
        return withContent("text", "text", body.Raw);
    }
    if (m == "xml" || m == "html" || m == "text") return withContent(m.c_str(), m.c_str(), body.Raw);
    if (m == "json") {
        // This has to come before `jsonBody`, which gives nothing for empty text and would let an
        // empty JSON body end up as "text". The parser reads the bare mode back as an empty raw
        // body with the language "json".
        if (body.Raw.empty()) return Json{{"mode", "json"}};
        if (auto json = jsonBody(body.Raw)) return std::move(*json);
        return withContent("text", "text", body.Raw);
    }
    if (m == "binary") return withContent("binary", "raw", body.Raw);
    // The mode is set before any content is looked at, so a "graphql" body without its record, or
    // a form without rows, still keeps its mode.
    Json o = {{"mode", m}};
    if (m == "graphql") {
        if (body.GraphQL) {
            Json g = {{"query", body.GraphQL->Query}};
            // The text as written comes back from "variables_text"; variables that are JSON only
            // once their references are resolved ({"id": {{noteId}}}) have no embedded value.
            if (auto vars = embedded(body.GraphQL->Variables)) g["variables"] = std::move(*vars);
            putText(g, "variables_text", body.GraphQL->Variables);
            putText(g, "operationName", body.GraphQL->OperationName);
            o["graphql"] = std::move(g);
        }
        return o;
    }
    if (m == "formdata" || m == "urlencoded") {
        const auto& items = m == "formdata" ? body.FormData : body.URLEncoded;
        // The mode doubles as the key of the list, "formdata" or "urlencoded", and these are the
        // keys the parser looks up for the two modes.
        if (!items.empty()) o[m] = formItems(items);
        return o;
    }
    // Modes not handled above keep their name and carry their text under "text", which the last
    // branch of the parser's `convertBody` reads back in the same way.
    putText(o, "text", body.Raw);
    return o;
}

Json convertScript(const IntermediateScript& s) {
    return Json{{"language", s.Language}, {"source", s.Source}, {"enabled", s.Enabled}};
}

void putScripts(Json& o, const std::optional<IntermediateScript>& pre, const std::optional<IntermediateScript>& post,
                const ExportOptions& options) {
    if (!options.IncludeScripts) return;
    // A script with an empty source is left out, and the parser likewise drops one, so such a
    // script does not survive a round trip even if it was enabled.
    if (pre && !pre->Source.empty()) o["pre_request_script"] = convertScript(*pre);
    if (post && !post->Source.empty()) o["post_response_script"] = convertScript(*post);
}

Json convertExamples(const std::vector<IntermediateExample>& examples) {
    Json list = Json::array();
    for (const auto& ex : examples) {
        Json o = {{"name", ex.Name}};
        if (ex.Request) {
            Json r = Json::object();
            putText(r, "method", ex.Request->Method);
            putText(r, "url", ex.Request->URL);
            if (!ex.Request->Headers.empty()) r["headers"] = headerList(ex.Request->Headers);
            putText(r, "body", ex.Request->Body);
            o["request"] = std::move(r);
        }
        if (ex.Response) {
            Json r = {{"status", ex.Response->Status}};
            if (!ex.Response->Headers.empty()) r["headers"] = headerList(ex.Response->Headers);
            putText(r, "body", ex.Response->Body);
            o["response"] = std::move(r);
        }
        list.push_back(std::move(o));
    }
    return list;
}

// An item that is neither folder nor request gets just the common fields written first. An id or
// sort order of 0 counts as unset and is left out.
Json convertItem(const IntermediateItem& item, const ExportOptions& options) {
    Json o = {{"type", item.Type}};
    if (item.OriginalID != 0) o["id"] = item.OriginalID;
    o["name"] = item.Name;
    putText(o, "description", item.Description);
    if (item.SortOrder != 0) o["sort_order"] = item.SortOrder;
    if (item.isFolder()) {
        if (!item.Items.empty()) o["items"] = TolvoExporter::convertItems(item.Items, options);
        // A folder's own auth (its "none" included) decides for the requests below it that inherit.
        if (options.IncludeAuth && item.Auth) {
            Json auth = TolvoExporter::convertAuth(*item.Auth);
            o["auth"] = options.MaskSecrets ? TolvoExporter::maskAuth(auth) : auth;
        }
        putScripts(o, item.PreScript, item.PostScript, options);
    } else if (item.isRequest()) {
        putText(o, "method", item.Method);
        if (item.URL) o["url"] = convertURL(*item.URL, options);
        if (!item.Headers.empty()) o["headers"] = headerList(item.Headers, &options, common::isSecretHeaderName);
        if (item.Body) o["body"] = convertBody(*item.Body);
        if (options.IncludeAuth && item.Auth) {
            Json auth = TolvoExporter::convertAuth(*item.Auth);
            o["auth"] = options.MaskSecrets ? TolvoExporter::maskAuth(auth) : auth;
        }
        putScripts(o, item.PreScript, item.PostScript, options);
        if (Json settings = requestSettingsObject(item.Settings, options.MaskSecrets); !settings.empty())
            o["settings"] = std::move(settings);
        // Only true is written. The parser changes the model's default only when it finds a
        // boolean here.
        if (item.SkipParentScripts) o["skip_parent_scripts"] = true;
        if (options.IncludeExamples && !item.Examples.empty()) o["examples"] = convertExamples(item.Examples);
    }
    return o;
}

// There are two ways to be masked. A row marked secret or typed "secret" loses any value that is
// not empty, while a row that is secret by its name alone goes through `leftOut` and keeps a value
// made only of placeholders.
Json convertVariable(const IntermediateVariable& v, const ExportOptions& options) {
    // Marked secret, or secret by its name (an "apiKey" of the default type), as agents are shown it.
    const bool mask =
        options.MaskSecrets && !v.Value.empty() &&
        (v.Secret || v.Type == "secret" || leftOut(options, common::isSecretVariable(v.Type, v.Key), v.Value));
    Json o = {{"key", v.Key}, {"value", mask ? std::string() : v.Value}};
    // The flag fills in a missing type but does not overrule a given one: an empty type with
    // `Secret` set becomes "secret", whereas "default" with `Secret` set stays "default" and
    // relies on the "secret" flag below.
    putText(o, "type", v.Type.empty() && v.Secret ? std::string("secret") : v.Type);
    o["enabled"] = v.Enabled;
    putFlag(o, "secret", v.Secret);
    // This mark lets the parser tell a value left out on export from one that was empty all along:
    // it warns about the first and says nothing of the second.
    putFlag(o, "masked", mask);
    putText(o, "description", v.Description);
    return o;
}

Json variableList(const std::vector<IntermediateVariable>& variables, const ExportOptions& options) {
    Json list = Json::array();
    for (const auto& v : variables) list.push_back(convertVariable(v, options));
    return list;
}

Json runnerPresets(const std::vector<IntermediateRunnerPreset>& presets) {
    Json list = Json::array();
    for (const auto& p : presets) {
        Json o = Json::object();
        if (p.OriginalID != 0) o["id"] = p.OriginalID;
        o["name"] = p.Name;
        putText(o, "description", p.Description);
        o["execution_mode"] = p.ExecutionMode;
        o["delay_between_requests"] = p.DelayBetweenRequests;
        o["parallel_limit"] = p.ParallelLimit;
        o["is_default"] = p.IsDefault;
        if (!p.SelectedRequestIds.empty()) o["selected_request_ids"] = p.SelectedRequestIds;
        if (!p.RequestOrder.empty()) o["request_order"] = p.RequestOrder;
        o["sort_order"] = p.SortOrder;
        list.push_back(std::move(o));
    }
    return list;
}

void maskFields(Json& auth, const char* scheme, std::initializer_list<const char*> fields) {
    // The test comes first because `operator[]` on a missing key would add it to the document as
    // null.
    if (!auth.contains(scheme)) return;
    for (const char* f : fields) {
        Json& record = auth[scheme];
        // A masked value is left out (empty), not written as a reference: a reader would take
        // that for a variable to set.
        if (record.contains(f) && record[f].is_string() && !record[f].get<std::string>().empty() &&
            !common::onlyReferences(record[f].get<std::string>()))
            record[f] = "";
    }
}

bool anyText(std::initializer_list<const std::string*> values) {
    for (const auto* v : values) {
        if (!v->empty()) return true;
    }
    return false;
}

}  // namespace

TolvoExporter::TolvoExporter() : clock_(localRfc3339Now) {}

// The result is an array even for no items. A collection writes it as it is, while a folder
// without items leaves the key out.
Json TolvoExporter::convertItems(const std::vector<IntermediateItem>& items, const ExportOptions& options) {
    Json list = Json::array();
    for (const auto& item : items) list.push_back(convertItem(item, options));
    return list;
}

Json TolvoExporter::convertVariables(const std::vector<IntermediateVariable>& variables, const ExportOptions& options) {
    return variableList(variables, options);
}

// Writes the type and then each scheme's record that has content, not just the record the type
// names; the parser later reads back only the one for the type it detects. Nothing is masked here,
// so callers that share the result have to pass it through `maskAuth`.
Json TolvoExporter::convertAuth(const IntermediateAuth& a) {
    Json o = {{"type", a.Type}};
    // The double braces make an object with one member, {"token": ...}. Single braces would make
    // an array of two strings.
    if (a.Bearer && !a.Bearer->Token.empty()) o["bearer"] = {{"token", a.Bearer->Token}};
    if (a.Basic && anyText({&a.Basic->Username, &a.Basic->Password})) {
        Json r = Json::object();
        putText(r, "username", a.Basic->Username);
        putText(r, "password", a.Basic->Password);
        o["basic"] = std::move(r);
    }
    if (a.APIKey && anyText({&a.APIKey->Key, &a.APIKey->Value})) {
        Json r = Json::object();
        putText(r, "key", a.APIKey->Key);
        putText(r, "value", a.APIKey->Value);
        putText(r, "in", a.APIKey->In);
        o["apikey"] = std::move(r);
    }
    // Any setting makes the record: an access token alone is the credential that is sent.
    if (const auto& x = a.OAuth2;
        x && (x->UseBrowserForAuth ||
              anyText({&x->GrantType, &x->AuthURL, &x->TokenURL, &x->ClientID, &x->ClientSecret, &x->Scope,
                       &x->AccessToken, &x->RefreshToken, &x->TokenPrefix, &x->AddTokenTo, &x->RedirectURI,
                       &x->Username, &x->Password, &x->TokenExpiresAt, &x->TokenType, &x->ClientAuthentication}))) {
        // A text field added to this record also needs a place in the test above, or a record that
        // holds nothing but that field would be dropped.
        Json r = Json::object();
        putText(r, "grant_type", x->GrantType);
        putText(r, "auth_url", x->AuthURL);
        putText(r, "token_url", x->TokenURL);
        putText(r, "client_id", x->ClientID);
        putText(r, "client_secret", x->ClientSecret);
        putText(r, "scope", x->Scope);
        putText(r, "access_token", x->AccessToken);
        putText(r, "refresh_token", x->RefreshToken);
        putText(r, "token_prefix", x->TokenPrefix);
        putText(r, "add_token_to", x->AddTokenTo);
        putText(r, "redirect_uri", x->RedirectURI);
        putText(r, "username", x->Username);
        putText(r, "password", x->Password);
        putText(r, "token_expires_at", x->TokenExpiresAt);
        putFlag(r, "use_browser", x->UseBrowserForAuth);
        putText(r, "token_type", x->TokenType);
        putText(r, "client_authentication", x->ClientAuthentication);
        o["oauth2"] = std::move(r);
    }
    // The header name, the prefix, the custom headers and the base64 flag do not make a record by
    // themselves; with only a `Prefix` set, no "jwt" is written.
    if (const auto& x = a.JWT; x && anyText({&x->Secret, &x->Algorithm, &x->Payload, &x->ConfigurationID})) {
        Json r = Json::object();
        putText(r, "secret", x->Secret);
        putText(r, "algorithm", x->Algorithm);
        putText(r, "payload", x->Payload);
        putText(r, "configuration_id", x->ConfigurationID);
        if (x->CustomHeaders.is_object() && !x->CustomHeaders.empty()) r["custom_headers"] = Json(x->CustomHeaders);
        putText(r, "header_name", x->HeaderName);
        putText(r, "prefix", x->Prefix);
        putFlag(r, "secret_is_base64", x->SecretIsBase64);
        o["jwt"] = std::move(r);
    }
    if (const auto& x = a.Digest; x && anyText({&x->Username, &x->Password})) {
        Json r = Json::object();
        putText(r, "username", x->Username);
        putText(r, "password", x->Password);
        putText(r, "realm", x->Realm);
        putText(r, "algorithm", x->Algorithm);
        o["digest"] = std::move(r);
    }
    if (const auto& x = a.AWSSigV4; x && anyText({&x->AccessKey, &x->SecretKey})) {
        Json r = Json::object();
        putText(r, "access_key", x->AccessKey);
        putText(r, "secret_key", x->SecretKey);
        putText(r, "region", x->Region);
        putText(r, "service", x->Service);
        putText(r, "session_token", x->SessionToken);
        // The record's key differs from the type the parser settles on: its detection turns "aws",
        // "awsv4" and "awssigv4" into "awsSigV4" and then reads this "awsv4" record.
        o["awsv4"] = std::move(r);
    }
    if (const auto& x = a.OAuth1; x && anyText({&x->ConsumerKey, &x->Token})) {
        Json r = Json::object();
        putText(r, "consumer_key", x->ConsumerKey);
        putText(r, "consumer_secret", x->ConsumerSecret);
        putText(r, "token", x->Token);
        putText(r, "token_secret", x->TokenSecret);
        putText(r, "signature_method", x->SignatureMethod);
        putText(r, "realm", x->Realm);
        o["oauth1"] = std::move(r);
    }
    if (const auto& x = a.Hawk; x && anyText({&x->HawkID, &x->HawkKey})) {
        Json r = Json::object();
        putText(r, "hawk_id", x->HawkID);
        putText(r, "hawk_key", x->HawkKey);
        putText(r, "algorithm", x->Algorithm);
        putText(r, "ext", x->Ext);
        putText(r, "app", x->App);
        putText(r, "dlg", x->Dlg);
        o["hawk"] = std::move(r);
    }
    if (const auto& x = a.NTLM; x && anyText({&x->Username, &x->Password})) {
        Json r = Json::object();
        putText(r, "username", x->Username);
        putText(r, "password", x->Password);
        putText(r, "domain", x->Domain);
        o["ntlm"] = std::move(r);
    }
    return o;
}

// Works on a copy and empties the listed fields, leaving the type and everything unlisted as it
// was. The names must match the keys `convertAuth` writes, since `maskFields` passes over a field
// it does not find without any sign. Masking a second time changes nothing.
Json TolvoExporter::maskAuth(const Json& auth) {
    if (auth.is_null()) return auth;
    Json masked = auth;
    maskFields(masked, "bearer", {"token"});
    maskFields(masked, "basic", {"password"});
    maskFields(masked, "apikey", {"value"});
    maskFields(masked, "oauth2", {"client_secret", "access_token", "refresh_token", "password"});
    maskFields(masked, "jwt", {"secret"});
    maskFields(masked, "digest", {"password"});
    maskFields(masked, "awsv4", {"access_key", "secret_key", "session_token"});
    maskFields(masked, "oauth1", {"consumer_secret", "token", "token_secret"});
    maskFields(masked, "hawk", {"hawk_key"});
    maskFields(masked, "ntlm", {"password"});
    return masked;
}

Json TolvoExporter::info(std::string_view sourceVersion) const {
    // The clock runs on every call, so in a bundle the envelope and the files inside it may carry
    // times that differ by a second. An empty `Clock` handed to the constructor would throw
    // `std::bad_function_call` here.
    return Json{{"exported_at", clock_()}, {"source", {{"app", "tolvo-cli"}, {"version", sourceVersion}}}};
}

Json TolvoExporter::buildTolvoFile(const IntermediateCollection& c, const ExportOptions& options) const {
    Json inner = Json::object();
    if (c.OriginalID != 0) inner["id"] = c.OriginalID;
    inner["name"] = c.Name;
    putText(inner, "description", c.Description);
    if (options.IncludeAuth && c.Auth) {
        Json auth = convertAuth(*c.Auth);
        inner["auth"] = options.MaskSecrets ? maskAuth(auth) : auth;
    }
    if (options.IncludeVariables && !c.Variables.empty()) inner["variables"] = variableList(c.Variables, options);
    putScripts(inner, c.PreScript, c.PostScript, options);
    if (c.Settings) {
        Json s = Json::object();
        // A timeout of 0 is left out, while the two switches below are written either way so that
        // a false is not lost.
        if (c.Settings->RequestTimeout != 0) s["timeout_ms"] = c.Settings->RequestTimeout;
        s["follow_redirects"] = c.Settings->FollowRedirects;
        s["verify_ssl"] = c.Settings->SSLVerify;
        inner["settings"] = std::move(s);
    }
    inner["items"] = convertItems(c.Items, options);
    if (!c.RunnerPresets.empty()) inner["runner_presets"] = runnerPresets(c.RunnerPresets);
    // `CanParse` recognises a collection file by the quoted keys "tolvo" and "collection", so
    // renaming either one affects detection as well as reading.
    return Json{{"$schema", schemaUrl("collection")},
                {"tolvo", kExchangeFormatVersion},
                {"info", info(kExchangeFormatVersion)},
                {"collection", std::move(inner)}};
}

Json TolvoExporter::buildTolvoEnvFile(const IntermediateEnvironment& e, const ExportOptions& options) const {
    Json inner = {{"name", e.Name}};
    putText(inner, "description", e.Description);
    // With variables switched off the key stays as an empty array, unlike in a collection file,
    // where it is left out.
    inner["variables"] = options.IncludeVariables ? variableList(e.Variables, options) : Json::array();
    return Json{{"$schema", schemaUrl("environment")},
                {"tolvo_env", kExchangeFormatVersion},
                {"info", info(kExchangeFormatVersion)},
                {"environment", std::move(inner)}};
}

Result<ExportResult> TolvoExporter::Export(const IntermediateCollection* collection,
                                           const ExportOptions* options) const {
    if (!collection) return fail("collection is required");
    const ExportOptions o = options ? *options : DefaultExportOptions();
    const std::string name = sanitizeExportFilename(collection->Name);
    return ExportResult{encodeDocument(buildTolvoFile(*collection, o), o.PrettyPrint),
                        (name.empty() ? std::string("collection") : name) + ".tolvo.json"};
}

Result<ExportResult> TolvoExporter::ExportEnvironment(const IntermediateEnvironment* environment,
                                                      const ExportOptions* options) const {
    if (!environment) return fail("environment is required");
    const ExportOptions o = options ? *options : DefaultExportOptions();
    const std::string name = sanitizeExportFilename(environment->Name);
    return ExportResult{encodeDocument(buildTolvoEnvFile(*environment, o), o.PrettyPrint),
                        (name.empty() ? std::string("environment") : name) + ".tolvo-env.json"};
}

Result<ExportResult> TolvoExporter::ExportParsed(const ParseResult& result, const ExportOptions* options) const {
    const ExportOptions o = options ? *options : DefaultExportOptions();
    // These pointers refer into `result` and are used up before the method returns.
    std::vector<const IntermediateCollection*> collections;
    if (result.Collection) collections.push_back(&*result.Collection);
    for (const auto& extra : result.ExtraCollections) {
        if (extra) collections.push_back(&*extra);
    }
    if (collections.empty() && result.Environments.empty()) return fail("no collection or environments to convert");
    // This must precede the next test: one environment without a collection would otherwise count
    // as "not exactly one collection" and become a bundle. Two environments alone do go on to the
    // bundle.
    if (collections.empty() && result.Environments.size() == 1) return ExportEnvironment(&result.Environments[0], &o);
    if (collections.size() != 1) return ExportWorkspace(collections, result.Environments, &o);
    // The first call supplies the file name and the plain document. With environments present the
    // document is built once more, extended, and put in place of the first text.
    auto file = Export(collections.front(), &o);
    if (!file || result.Environments.empty()) return file;
    Json doc = buildTolvoFile(*collections.front(), o);
    Json environments = Json::array();
    // Only the inner "environment" object is taken, without its envelope, because
    // `parseSingleCollection` expects bare environments here. A workspace bundle holds whole
    // environment files instead.
    for (const auto& e : result.Environments) environments.push_back(buildTolvoEnvFile(e, o)["environment"]);
    doc["environments"] = std::move(environments);
    file->Data = encodeDocument(doc, o.PrettyPrint);
    return file;
}

Result<ExportResult> TolvoExporter::ExportWorkspace(const std::vector<const IntermediateCollection*>& collections,
                                                    const std::vector<IntermediateEnvironment>& environments,
                                                    const ExportOptions* options) const {
    const ExportOptions o = options ? *options : DefaultExportOptions();
    Json bundle = {
        {"$schema", schemaUrl("workspace")}, {"tolvo_workspace", kExchangeFormatVersion}, {"info", info("1.0.0")}};
    Json files = Json::array();
    // Order matters: when the bundle is read, its first collection becomes the main one and the
    // rest become extras. Null entries are skipped.
    for (const auto* c : collections) {
        if (c) files.push_back(buildTolvoFile(*c, o));
    }
    Json envs = Json::array();
    for (const auto& e : environments) envs.push_back(buildTolvoEnvFile(e, o));
    bundle["collections"] = std::move(files);
    bundle["environments"] = std::move(envs);
    return ExportResult{encodeDocument(bundle, o.PrettyPrint), "workspace-export.tolvo-workspace.json"};
}

std::string encodeDocument(const Json& document, bool pretty) {
    return readableJsonText(document, {.indent = pretty ? 2 : 0});
}

std::string localRfc3339Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff;
    if (offset == 0) return std::string(text) + "Z";
    char zone[24];
    // The sign is taken off before dividing so that neither part comes out negative. An offset of
    // -12600 seconds gives 210 minutes and so "-03:30"; 19800 gives "+05:30".
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return std::string(text) + zone;
}

// Spaces become underscores and characters with a special meaning in paths are dropped: "My API:
// v1/v2" gives "My_API_v1v2". An empty result tells the callers to use their default name.
std::string sanitizeExportFilename(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == ' ') {
            out += '_';
        } else if (c == '\r' || c == '\n' || c == '"' || c == '\'' || c == '<' || c == '>' || c == ':' || c == '/' ||
                   c == '\\' || c == '|' || c == '?' || c == '*' || (static_cast<unsigned char>(c) < 0x20)) {
            continue;
        } else {
            // Bytes of multi-byte UTF-8 characters arrive here thanks to the unsigned cast in the
            // test above. As negative `char` values they would count as below 0x20 and vanish.
            out += c;
        }
    }
    const auto first = out.find_first_not_of(". ");
    if (first == std::string::npos) return {};
    // Dots at both ends go, so "..notes." gives "notes" and the file does not start out hidden.
    // The +1 is there because the last position found belongs to the name.
    out = out.substr(first, out.find_last_not_of(". ") - first + 1);
    if (out.size() > 200) {
        // The limit counts bytes, before the extension is added. If a two-byte character occupies
        // bytes 199 and 200, byte 200 is a continuation byte, so the cut moves back to 199 and the
        // whole character goes. If a character starts at 200, the cut stays there.
        std::size_t cut = 200;
        // Drop a character cut in half rather than leave broken UTF-8.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

}  // namespace tolvo::cli::convert
