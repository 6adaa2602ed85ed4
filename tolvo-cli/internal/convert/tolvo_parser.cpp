/*
 * Reads collection files, workspace bundles and environment files into the intermediate model.
 * `ParseDocument` picks between the first two by the shape of the document, and the converters
 * then descend from the file header through collection, items, URL, body and auth. A value of the
 * wrong kind raises a `DecodeError`, which the outermost parse functions turn into a failed
 * result, so a document is not returned half read. A list of warnings is handed down along the way
 * and gathers the variables whose values were masked on export.
 */
#include "internal/convert/tolvo_parser.h"

#include "common/text/ascii_case.h"
#include "internal/convert/format_names.h"
#include "internal/convert/request_settings_form.h"
#include "internal/convert/text_util.h"
#include "internal/output/quote_text.h"

namespace tolvo::cli::convert {

namespace {

using Warnings = std::vector<ParseWarning>;

// `context` labels the owner, for example "collection Shop", and is joined to the key in a
// warning: a masked "token" is reported at "collection Shop.token". A missing list gives no
// variables.
std::vector<IntermediateVariable> convertSpecVariables(const Json* list, const std::string& context,
                                                       Warnings& warnings) {
    std::vector<IntermediateVariable> out;
    if (!list) return out;
    for (const auto& v : *list) {
        requireObject(v, "variable");
        IntermediateVariable var;
        var.Key = textOf(v, "key");
        var.Value = textOf(v, "value");
        const std::string type = textOf(v, "type");
        var.Description = textOf(v, "description");
        var.Enabled = boolOf(v, "enabled");
        // Either mark is enough, the flag or the literal text. The variable itself stays in the
        // list with an empty value, so that its name is there to be filled in.
        if (boolOf(v, "masked") || var.Value == "{{REDACTED}}") {
            var.Value.clear();
            warnings.push_back({"redacted_secret", "variable", context + "." + var.Key,
                                tolvo::cli::quoted(var.Key) + " (in " + context +
                                    ") was masked on export \xE2\x80\x94 enter a value after import.",
                                nlohmann::json{{"variable", var.Key}, {"context", context}}});
        }
        var.Secret = type == "secret" || boolOf(v, "secret");
        // Any type other than "secret" ends up as "default", and the "secret" flag alone is enough
        // to make the type "secret".
        var.Type = common::asciiLower(type) == "secret" || var.Secret ? "secret" : "default";
        out.push_back(std::move(var));
    }
    return out;
}

std::optional<IntermediateScript> convertScript(const Json* script) {
    if (!script) return std::nullopt;
    requireObject(*script, "script");
    IntermediateScript s;
    s.Language = textOf(*script, "language");
    s.Source = textOf(*script, "source");
    s.Enabled = boolOf(*script, "enabled");
    // The check comes after all fields have been read, so a field of the wrong kind is reported
    // even for a script that is then dropped as empty.
    if (s.Source.empty()) return std::nullopt;
    return s;
}

// Takes a null pointer as an empty text, which lets callers pass on the result of `objectOf`
// without checking it.
std::string text(const Json* o, const char* key) {
    return o ? textOf(*o, key) : std::string();
}

// A given type wins, whatever its letter case, and an unknown one such as "foo" means "none"
// without a look at the records. Only without a type do the records decide, by the first scheme
// that has text in one of its telling keys.
std::string detectSpecAuthType(const Json& auth) {
    const std::string type = common::asciiLower(textOf(auth, "type"));
    if (!type.empty()) {
        // The mixed-case spelling returned here is the one `convertSpecAuth` compares with, so the
        // two must change together.
        if (type == "aws" || type == "awsv4" || type == "awssigv4") return "awsSigV4";
        for (const char* known :
             {"apikey", "bearer", "basic", "digest", "oauth1", "oauth2", "jwt", "hawk", "ntlm", "none", "inherit"}) {
            if (type == known) return type;
        }
        return "none";
    }
    const auto any = [&](const char* scheme, std::initializer_list<const char*> keys) {
        const Json* o = objectOf(auth, scheme);
        if (!o) return false;
        for (const char* k : keys) {
            if (!textOf(*o, k).empty()) return true;
        }
        return false;
    };
    // The order of these tests settles a file that holds several records: with both a basic
    // username and an API key, the result is "basic". With no telling text at all it is "none",
    // not "inherit".
    if (any("bearer", {"token"})) return "bearer";
    if (any("basic", {"username", "password"})) return "basic";
    if (any("apikey", {"key", "value"})) return "apikey";
    if (any("oauth2", {"grant_type", "access_token", "token_url", "client_id", "client_secret", "scope"}))
        return "oauth2";
    if (any("jwt", {"secret", "algorithm", "payload", "configuration_id"})) return "jwt";
    if (any("digest", {"username", "password"})) return "digest";
    if (any("awsv4", {"access_key", "secret_key"})) return "awsSigV4";
    if (any("oauth1", {"consumer_key", "token"})) return "oauth1";
    if (any("hawk", {"hawk_id", "hawk_key"})) return "hawk";
    if (any("ntlm", {"username", "password"})) return "ntlm";
    return "none";
}

// Files of earlier versions wrote a masked auth value as "{{REDACTED}}": it is no variable to
// set, and comes back empty, as the value is written now.
Json withoutMaskMarks(const Json& auth) {
    Json out = auth;
    for (auto& [scheme, record] : out.items()) {
        // Skips plain members such as "type". Only strings directly inside a scheme's record are
        // looked at, not those nested deeper, as in "custom_headers".
        if (!record.is_object()) continue;
        for (auto& [key, value] : record.items())
            if (value.is_string() && value.get<std::string>() == "{{REDACTED}}") value = "";
    }
    return out;
}

IntermediateAuth convertSpecAuth(const Json& given) {
    requireObject(given, "\"auth\"");
    // The marks have to go before the type is detected, or a mark would count as a credential. A
    // bearer record holding just a mark gives "none" when no type is stated; with the type
    // "bearer" it stays "bearer" but gets no `Bearer` record.
    const Json auth = withoutMaskMarks(given);
    IntermediateAuth a;
    a.Type = detectSpecAuthType(auth);
    // Only the record that belongs to this type is read, and records of other schemes in the file
    // are dropped. "none" and "inherit" match no branch and leave the type standing alone.
    const auto& t = a.Type;
    if (t == "bearer") {
        const Json* o = objectOf(auth, "bearer");
        if (o && !text(o, "token").empty()) a.Bearer = AuthBearer{text(o, "token")};
    } else if (t == "basic") {
        const Json* o = objectOf(auth, "basic");
        if (o && (!text(o, "username").empty() || !text(o, "password").empty()))
            a.Basic = AuthBasic{text(o, "username"), text(o, "password")};
    } else if (t == "apikey") {
        const Json* o = objectOf(auth, "apikey");
        if (o && (!text(o, "key").empty() || !text(o, "value").empty()))
            a.APIKey = AuthAPIKey{text(o, "key"), text(o, "value"), text(o, "in")};
    } else if (t == "oauth2") {
        // From here on a record that is present is taken even if its fields are all empty, whereas
        // bearer, basic and apikey above need some text first.
        if (const Json* o = objectOf(auth, "oauth2")) {
            AuthOAuth2 x;
            x.GrantType = text(o, "grant_type"), x.AuthURL = text(o, "auth_url"), x.TokenURL = text(o, "token_url");
            x.ClientID = text(o, "client_id"), x.ClientSecret = text(o, "client_secret"), x.Scope = text(o, "scope");
            x.AccessToken = text(o, "access_token"), x.RefreshToken = text(o, "refresh_token");
            x.TokenPrefix = text(o, "token_prefix"), x.AddTokenTo = text(o, "add_token_to");
            x.UseBrowserForAuth = boolOf(*o, "use_browser"), x.RedirectURI = text(o, "redirect_uri");
            x.Username = text(o, "username"), x.Password = text(o, "password"),
            x.TokenExpiresAt = text(o, "token_expires_at"), x.TokenType = text(o, "token_type");
            x.ClientAuthentication = text(o, "client_authentication");
            a.OAuth2 = x;
        }
    } else if (t == "jwt") {
        if (const Json* o = objectOf(auth, "jwt")) {
            AuthJWT x;
            x.Secret = text(o, "secret"), x.Algorithm = text(o, "algorithm"), x.Payload = text(o, "payload");
            x.ConfigurationID = text(o, "configuration_id");
            if (const Json* h = objectOf(*o, "custom_headers")) x.CustomHeaders = nlohmann::json(*h);
            x.HeaderName = text(o, "header_name"), x.Prefix = text(o, "prefix"),
            x.SecretIsBase64 = boolOf(*o, "secret_is_base64");
            a.JWT = x;
        }
    } else if (t == "digest") {
        if (const Json* o = objectOf(auth, "digest")) {
            a.Digest = AuthDigest{text(o, "username"), text(o, "password"), text(o, "realm"), text(o, "algorithm")};
        }
    } else if (t == "awsSigV4") {
        // The type is "awsSigV4" but the file's record is called "awsv4", as the exporter writes
        // it.
        if (const Json* o = objectOf(auth, "awsv4")) {
            a.AWSSigV4 = AuthAWSSigV4{text(o, "access_key"), text(o, "secret_key"), text(o, "region"),
                                      text(o, "service"), text(o, "session_token")};
        }
    } else if (t == "oauth1") {
        if (const Json* o = objectOf(auth, "oauth1")) {
            a.OAuth1 = AuthOAuth1{text(o, "consumer_key"), text(o, "consumer_secret"),  text(o, "token"),
                                  text(o, "token_secret"), text(o, "signature_method"), text(o, "realm")};
        }
    } else if (t == "hawk") {
        if (const Json* o = objectOf(auth, "hawk")) {
            a.Hawk = AuthHawk{text(o, "hawk_id"), text(o, "hawk_key"), text(o, "algorithm"),
                              text(o, "ext"),     text(o, "app"),      text(o, "dlg")};
        }
    } else if (t == "ntlm") {
        if (const Json* o = objectOf(auth, "ntlm"))
            a.NTLM = AuthNTLM{text(o, "username"), text(o, "password"), text(o, "domain")};
    }
    return a;
}

// Serves request headers, query rows and the headers of examples. Examples pass false for
// `withDescription`, so a description given there is dropped.
std::vector<IntermediateHeader> readHeaders(const Json* list, bool withDescription) {
    std::vector<IntermediateHeader> out;
    if (!list) return out;
    for (const auto& h : *list) {
        requireObject(h, "header");
        // "flag": a query key written without "=" ("?debug").
        out.push_back({"", 0, textOf(h, "key"), textOf(h, "value"), boolOf(h, "enabled"),
                       withDescription ? textOf(h, "description") : std::string(),
                       boolOf(h, "flag") && textOf(h, "value").empty()});
    }
    return out;
}

// The "query" list takes precedence over the text of the URL, and "raw" is kept unchanged in both
// cases.
IntermediateURL convertURL(const Json& url) {
    requireObject(url, "\"url\"");
    IntermediateURL u;
    u.Raw = textOf(url, "raw");
    u.Query = readHeaders(listOf(url, "query"), true);
    if (u.Query.empty()) {
        const auto q = u.Raw.find('?');
        // The second condition passes over a URL that ends in its "?", where there is nothing to
        // split.
        if (q != std::string::npos && q + 1 < u.Raw.size()) {
            for (auto& p : queryPairsOfRawUrl(u.Raw)) u.Query.push_back({"", 0, p.key, p.value, true, "", p.flag});
        }
    }
    if (const Json* vars = listOf(url, "variables")) {
        for (const auto& v : *vars) {
            requireObject(v, "path variable");
            u.Variables.push_back({"", 0, textOf(v, "key"), textOf(v, "value"), textOf(v, "description")});
        }
    }
    return u;
}

std::vector<IntermediateFormItem> formItems(const Json* list, bool full) {
    std::vector<IntermediateFormItem> out;
    if (!list) return out;
    for (const auto& f : *list) {
        requireObject(f, "form item");
        IntermediateFormItem item;
        item.Key = textOf(f, "key");
        item.Value = textOf(f, "value");
        item.Enabled = boolOf(f, "enabled");
        // These are read before `full` is consulted, so a wrong kind fails the file for
        // url-encoded rows too, even though such rows keep just key, value and enabled state.
        const std::string type = textOf(f, "type"), src = textOf(f, "src"), description = textOf(f, "description");
        const std::string contentType = textOf(f, "content_type");
        if (full) item.Type = type, item.Src = src, item.Description = description, item.ContentType = contentType;
        out.push_back(std::move(item));
    }
    return out;
}

// Undoes the exporter's folding of mode and language: "xml", "html", "text" and "json" all become
// "raw" with that language in `Options`. The mode is compared in lower case, and a "graphql" body
// without its record keeps the mode alone.
IntermediateBody convertBody(const Json& body) {
    requireObject(body, "\"body\"");
    IntermediateBody b;
    const std::string mode = common::asciiLower(textOf(body, "mode"));
    // Every declared key must have its kind, whichever mode is read.
    for (const char* k : {"text", "xml", "html", "raw"}) textOf(body, k);
    const Json* graphql = objectOf(body, "graphql");
    // The results are thrown away on purpose; the calls are there for their check of the kind,
    // which applies even when another mode is being read.
    if (graphql) textOf(*graphql, "query"), textOf(*graphql, "operationName");
    const auto asRaw = [&](const char* key, const char* language) {
        b.Mode = "raw";
        b.Raw = textOf(body, key);
        b.Options = {{"language", language}};
    };
    if (mode == "xml" || mode == "html" || mode == "text") {
        asRaw(mode.c_str(), mode.c_str());
    } else if (mode == "json") {
        // While "text" is present as a string it wins over "json", so changing just the embedded
        // value in a file has no effect on the body that is read.
        b.Mode = "raw";
        // The text as written when the file keeps it; files without it carry only the value.
        if (const Json* t = member(body, "text"); t && t->is_string())
            b.Raw = t->get<std::string>();
        else if (const Json* j = member(body, "json"))
            b.Raw = compactJson(*j);
        b.Options = {{"language", "json"}};
    } else if (mode == "binary") {
        b.Mode = "binary";
        b.Raw = textOf(body, "raw");
    } else if (mode == "graphql") {
        b.Mode = "graphql";
        if (graphql) {
            const Json* vars = member(*graphql, "variables");
            const Json* varsText = member(*graphql, "variables_text");
            // The written text goes first because variables such as {"id": {{noteId}}} are not
            // valid JSON and exist in the file only in that form. The embedded value serves files
            // without it, and with neither the variables are empty.
            std::string variables = varsText && varsText->is_string() ? varsText->get<std::string>()
                                    : vars                            ? compactJson(*vars)
                                                                      : std::string();
            b.GraphQL =
                IntermediateGraphQL{textOf(*graphql, "query"), std::move(variables), textOf(*graphql, "operationName")};
        }
    } else if (mode == "formdata") {
        b.Mode = "formdata";
        b.FormData = formItems(listOf(body, "formdata"), true);
    } else if (mode == "urlencoded") {
        b.Mode = "urlencoded";
        b.URLEncoded = formItems(listOf(body, "urlencoded"), false);
    } else {
        // Covers modes not named above, an empty one included, and keeps the mode in lower case
        // along with whatever "text" holds.
        b.Mode = mode;
        b.Raw = textOf(body, "text");
    }
    return b;
}

std::vector<IntermediateExample> convertExamples(const Json* list) {
    std::vector<IntermediateExample> out;
    if (!list) return out;
    for (const auto& e : *list) {
        requireObject(e, "example");
        IntermediateExample ex;
        ex.Name = textOf(e, "name");
        if (const Json* r = objectOf(e, "request")) {
            ex.Request = IntermediateExampleRequest{textOf(*r, "method"), textOf(*r, "url"),
                                                    readHeaders(listOf(*r, "headers"), false), textOf(*r, "body")};
        }
        if (const Json* r = objectOf(e, "response")) {
            ex.Response = IntermediateExampleResponse{intOf(*r, "status"), readHeaders(listOf(*r, "headers"), false),
                                                      textOf(*r, "body")};
        }
        out.push_back(std::move(ex));
    }
    return out;
}

// Declared ahead because `convertItem` and `convertItems` call each other, one level per folder.
std::vector<IntermediateItem> convertItems(const Json* list, int depth);

IntermediateItem convertItem(const Json& o, int depth) {
    requireObject(o, "item");
    IntermediateItem item;
    item.OriginalID = intOf(o, "id");
    item.Name = textOf(o, "name");
    item.Description = textOf(o, "description");
    item.SortOrder = realOf(o, "sort_order");
    const std::string type = textOf(o, "type");
    if (const Json* vars = listOf(o, "variables")) {
        // Variables on an item are not kept. They are converted just so that a malformed list
        // fails the file, and the warnings raised on the way are discarded with them.
        Warnings ignored;
        convertSpecVariables(vars, "", ignored);
    }
    if (type == "folder") {
        item.Type = "folder";
        item.Items = convertItems(listOf(o, "items"), depth + 1);
    } else if (type == "request") {
        item.Type = "request";
        item.Method = textOf(o, "method");
        if (const Json* url = member(o, "url")) item.URL = convertURL(*url);
        item.Headers = readHeaders(listOf(o, "headers"), true);
        if (const Json* body = member(o, "body")) item.Body = convertBody(*body);
        item.Examples = convertExamples(listOf(o, "examples"));
        if (const Json* settings = member(o, "settings")) item.Settings = requestSettingsOf(*settings);
        // Anything but a boolean is passed over here and the model's default stays, instead of
        // failing the file.
        if (const Json* skip = member(o, "skip_parent_scripts"); skip && skip->is_boolean())
            item.SkipParentScripts = skip->get<bool>();
    }
    // Auth and scripts are read outside the branches because folders have them too. An item
    // without "auth" is left without a value, which is not the same as an auth of type "none".
    if (const Json* auth = member(o, "auth")) item.Auth = convertSpecAuth(*auth);
    item.PreScript = convertScript(member(o, "pre_request_script"));
    item.PostScript = convertScript(member(o, "post_response_script"));
    return item;
}

std::vector<IntermediateItem> convertItems(const Json* list, int depth) {
    std::vector<IntermediateItem> out;
    if (!list) return out;
    for (const auto& item : *list) out.push_back(convertItem(item, depth));
    return out;
}

// A missing collection is no error and gives an empty one.
IntermediateCollection convertCollection(const Json* o, Warnings& warnings) {
    IntermediateCollection c;
    if (!o) return c;
    requireObject(*o, "\"collection\"");
    c.OriginalID = intOf(*o, "id");
    c.Name = textOf(*o, "name");
    c.Description = textOf(*o, "description");
    // The name has to be read before this line, since the warnings use it to say which collection
    // a variable belongs to.
    c.Variables = convertSpecVariables(listOf(*o, "variables"), "collection " + c.Name, warnings);
    c.PreScript = convertScript(member(*o, "pre_request_script"));
    c.PostScript = convertScript(member(*o, "post_response_script"));
    if (const Json* auth = member(*o, "auth")) c.Auth = convertSpecAuth(*auth);
    c.Items = convertItems(listOf(*o, "items"), 0);
    // Without a "settings" object the collection's settings stay unset, and the exporter then
    // writes none, rather than a set of defaults.
    if (const Json* s = objectOf(*o, "settings")) {
        c.Settings =
            IntermediateSettings{intOf(*s, "timeout_ms"), boolOf(*s, "follow_redirects"), boolOf(*s, "verify_ssl")};
    }
    if (const Json* presets = listOf(*o, "runner_presets")) {
        for (const auto& p : *presets) {
            requireObject(p, "runner preset");
            IntermediateRunnerPreset r;
            r.OriginalID = intOf(p, "id");
            r.Name = textOf(p, "name");
            r.Description = textOf(p, "description");
            r.ExecutionMode = textOf(p, "execution_mode");
            r.DelayBetweenRequests = realOf(p, "delay_between_requests");
            r.ParallelLimit = intOf(p, "parallel_limit");
            r.IsDefault = boolOf(p, "is_default");
            r.SelectedRequestIds = intListOf(p, "selected_request_ids");
            r.RequestOrder = intListOf(p, "request_order");
            r.SortOrder = realOf(p, "sort_order");
            c.RunnerPresets.push_back(std::move(r));
        }
    }
    return c;
}

IntermediateEnvironment convertEnvironment(const Json* o, Warnings& warnings) {
    IntermediateEnvironment env;
    env.IsActive = true;
    std::string name;
    if (o) {
        requireObject(*o, "\"environment\"");
        name = trim(textOf(*o, "name"));
        env.Description = textOf(*o, "description");
    }
    env.Name = name.empty() ? "Imported Environment" : name;
    if (o) env.Variables = convertSpecVariables(listOf(*o, "variables"), "environment " + env.Name, warnings);
    return env;
}

// Called for its checks alone: a header field of the wrong kind raises an error, while the texts
// themselves are not compared with anything.
void checkFileHeader(const Json& doc, const char* versionKey) {
    textOf(doc, "$schema");
    textOf(doc, versionKey);
    if (const Json* info = objectOf(doc, "info")) textOf(*info, "exported_at");
}

Result<ParseResult> parseSingleCollection(const Json& doc) {
    try {
        checkFileHeader(doc, "tolvo");
        ParseResult r;
        r.Collection = convertCollection(objectOf(doc, "collection"), r.Warnings);
        r.Metadata = {{"source_format", "tolvo"}, {"source_version", textOf(doc, "tolvo")}};
        if (const Json* envs = listOf(doc, "environments")) {
            // These elements are bare environment objects without an envelope of their own, as
            // `ExportParsed` writes them.
            for (const auto& e : *envs) r.Environments.push_back(convertEnvironment(&e, r.Warnings));
        }
        return r;
    } catch (const DecodeError& e) {
        return fail(std::string("failed to parse tolvo file: ") + e.what());
    }
}

Result<ParseResult> parseWorkspaceBundle(const Json& doc) {
    try {
        checkFileHeader(doc, "tolvo_workspace");
        ParseResult r;
        // Starts as an empty object, and the format and version are filled in with the first
        // collection. A bundle that holds only environments keeps it empty.
        r.Metadata = nlohmann::json::object();
        const Json* files = listOf(doc, "collections");
        for (std::size_t i = 0; files && i < files->size(); ++i) {
            const Json& file = (*files)[i];
            requireObject(file, "collection file");
            checkFileHeader(file, "tolvo");
            // Checks the kind of the list and nothing more; environments inside a contained
            // collection file are not taken over. Those of the bundle come from its own list
            // below.
            listOf(file, "environments");
            auto c = convertCollection(objectOf(file, "collection"), r.Warnings);
            if (i == 0) {
                r.Collection = std::move(c);
                r.Metadata = {{"source_format", "tolvo_workspace"}, {"source_version", textOf(doc, "tolvo_workspace")}};
            } else {
                r.ExtraCollections.push_back(std::move(c));
            }
        }
        if (const Json* envs = listOf(doc, "environments")) {
            for (const auto& file : *envs) {
                requireObject(file, "environment file");
                checkFileHeader(file, "tolvo_env");
                // Each entry is a whole environment file here, so its header is checked and the
                // "environment" object taken out of it.
                r.Environments.push_back(convertEnvironment(objectOf(file, "environment"), r.Warnings));
            }
        }
        return r;
    } catch (const DecodeError& e) {
        return fail(std::string("failed to parse tolvo workspace bundle: ") + e.what());
    }
}

}  // namespace

bool TolvoParser::CanParse(std::string_view data) const {
    // A quick search of the text without parsing it, where one of the four signs is enough. The
    // closing quote keeps "tolvo_env" from passing for "tolvo". A match is no proof of a valid
    // file; that is for `Parse` to find out.
    return (contains(data, "\"tolvo\"") && contains(data, "\"collection\"")) ||
           contains(data, std::string(kSchemaHost) + "/collection") || contains(data, "\"tolvo_workspace\"") ||
           contains(data, std::string(kSchemaHost) + "/workspace");
}

Result<ParseResult> TolvoParser::Parse(std::string_view data) const {
    auto doc = parseJson(data);
    if (!doc) return fail("failed to parse tolvo file: " + doc.error());
    return ParseDocument(data, *doc);
}

Result<ParseResult> TolvoParser::ParseDocument(std::string_view, const Json& doc) const {
    // A document that is just null is read like {} and so gives an empty collection instead of an
    // error.
    if (doc.is_null()) return parseSingleCollection(Json::object());
    if (!doc.is_object())
        return fail("failed to parse tolvo file: cannot read document: expected an object, found " + kindName(doc));
    const auto collections = doc.find("collections");
    // The shape decides, not the version key: a "collections" array makes a bundle, and everything
    // else is read as a single collection file.
    if (collections != doc.end() && collections->is_array()) return parseWorkspaceBundle(doc);
    return parseSingleCollection(doc);
}

Result<ParseResult> TolvoEnvParser::Parse(std::string_view data) const {
    try {
        const Json doc = parseJsonOrThrow(data);
        // Null is let past the object check, in line with how `ParseDocument` accepts it.
        if (!doc.is_null()) requireObject(doc, "document");
        checkFileHeader(doc, "tolvo_env");
        ParseResult r;
        r.Environments.push_back(convertEnvironment(objectOf(doc, "environment"), r.Warnings));
        const Json* info = objectOf(doc, "info");
        // Unlike the two collection readers, this one also passes on the export time; it is empty
        // when the file has no "info".
        r.Metadata = {{"source_format", "tolvo_env"},
                      {"source_version", textOf(doc, "tolvo_env")},
                      {"exported_at", text(info, "exported_at")}};
        return r;
    } catch (const DecodeError& e) {
        return fail(std::string("failed to parse tolvo environment: ") + e.what());
    }
}

}  // namespace tolvo::cli::convert
